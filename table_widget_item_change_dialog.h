#ifndef TABLE_WIDGET_ITEM_CHANGE_DIALOG_H
#define TABLE_WIDGET_ITEM_CHANGE_DIALOG_H

// The cell edit dialog of the main window's tables: a text, or a choice
// among icons. Only OK and Cancel end it: it has no close button, and
// Escape, Enter and Return do nothing.

#include "icon_item.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

namespace Ui {
class TableWidgetItemChangeDialog;
}
class QKeyEvent;

struct StTableWidgetItemChangeInfo
{
    StTableWidgetItemChangeInfo() = default;
    // Kind EDIT_TYPE_ICON takes value as a QList<CIconItem>, any other kind
    // as a text.
    StTableWidgetItemChangeInfo(int kind, const QVariant &value, bool dark)
        : editType(kind), isDarkStyle(dark)
    {
        if (kind == EDIT_TYPE_ICON)
            iconList = value.value<QList<CIconItem>>();
        else
            text = value.toString();
    }
    QString GetText() const { return text; }
    QList<CIconItem> GetIconItemList() const { return iconList; }

    int editType = EDIT_TYPE_TEXT;
    QString text;              // any kind but EDIT_TYPE_ICON
    QList<CIconItem> iconList; // EDIT_TYPE_ICON
    bool isDarkStyle = false;
};

class CTableWidgetItemChangeDialog : public QDialog
{
    Q_OBJECT
public:
    CTableWidgetItemChangeDialog(const StTableWidgetItemChangeInfo &info, const QString &title,
                                 QWidget *parent = nullptr);
    ~CTableWidgetItemChangeDialog() override;

    // Runs the dialog; true after OK, with the entered text (QString) or the
    // chosen icon (CIconItem, as the caller gave it) in value. After Cancel,
    // value is left untouched. An empty icon list has nothing to choose: OK
    // is disabled.
    bool ExecAndGetValue(QVariant &value);

private slots:
    void on_okButtonClicked();
    void on_cancelButtonClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::TableWidgetItemChangeDialog *ui;
    bool m_result = false;
    StTableWidgetItemChangeInfo m_info;
};

#endif // TABLE_WIDGET_ITEM_CHANGE_DIALOG_H
