#include "table_widget_item_change_dialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

CTableWidgetItemChangeDialog::CTableWidgetItemChangeDialog(const StTableWidgetItemChangeInfo &info,
                                                           const QString &title, QWidget *parent)
    : QDialog(parent), m_info(info)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("TableWidgetItemChangeDialog"));
    auto *layout = new QVBoxLayout(this);
    if (info.editType == EDIT_TYPE_ICON) {
        m_iconList = new QListWidget(this);
        m_iconList->setObjectName(QStringLiteral("listWidgetIcon"));
        m_iconList->setViewMode(QListView::IconMode);
        m_iconList->setIconSize(QSize(48, 48));
        m_iconList->setResizeMode(QListView::Adjust);
        if (info.isDarkStyle)
            m_iconList->setStyleSheet(QStringLiteral("QListWidget {background-color:rgb(48, 48, 48);color:white;}"));
        for (int i = 0; i < info.iconList.size(); ++i) {
            const CIconItem &icon = info.iconList.at(i);
            auto *item = new QListWidgetItem(icon.GetIcon(), icon.GetFileName(), m_iconList);
            if (icon.IsCurrent())
                m_iconList->setCurrentItem(item);
        }
        layout->addWidget(m_iconList);
    } else {
        m_lineEdit = new QLineEdit(info.text, this);
        m_lineEdit->setObjectName(QStringLiteral("lineEditValue"));
        m_lineEdit->selectAll();
        layout->addWidget(m_lineEdit);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(info.editType == EDIT_TYPE_ICON ? QSize(420, 300) : QSize(420, 90));
}

bool CTableWidgetItemChangeDialog::ExecAndGetValue(QVariant &value)
{
    if (exec() != QDialog::Accepted)
        return false;
    if (m_iconList) {
        const int row = m_iconList->currentRow();
        if (row < 0 || row >= m_info.iconList.size())
            return false;   // nothing chosen: nothing to store
        value = QVariant::fromValue(m_info.iconList.at(row));
    } else {
        value = m_lineEdit->text();
    }
    return true;
}
