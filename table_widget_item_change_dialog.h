#ifndef TABLE_WIDGET_ITEM_CHANGE_DIALOG_H
#define TABLE_WIDGET_ITEM_CHANGE_DIALOG_H

// The cell edit dialog of the device list: a text, or a choice among icons.

#include "icon_item.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

class QLineEdit;
class QListWidget;

struct StTableWidgetItemChangeInfo
{
    int editType = EDIT_TYPE_TEXT;
    QString text;              // EDIT_TYPE_TEXT
    QList<CIconItem> iconList; // EDIT_TYPE_ICON
    bool isDarkStyle = false;
};

class CTableWidgetItemChangeDialog : public QDialog
{
    Q_OBJECT
public:
    CTableWidgetItemChangeDialog(const StTableWidgetItemChangeInfo &info, const QString &title,
                                 QWidget *parent = nullptr);

    // Runs the dialog; true when accepted, with the entered text (QString)
    // or the chosen icon (CIconItem) in value.
    bool ExecAndGetValue(QVariant &value);

private:
    StTableWidgetItemChangeInfo m_info;
    QLineEdit *m_lineEdit = nullptr;
    QListWidget *m_iconList = nullptr;
};

#endif // TABLE_WIDGET_ITEM_CHANGE_DIALOG_H
