/*
 * Edits one table cell through either a line edit or an icon combo box; the form holds both, and
 * editType decides which is shown. The buttons record the outcome in m_result and close the
 * dialog, and ExecAndGetValue, which runs it, then reads the visible editor. Combo entries are
 * added in the order of the icon list, so a combo index is also an index into m_info.iconList.
 */
#include "table_widget_item_change_dialog.h"
#include "ui_table_widget_item_change_dialog.h"

#include "tzn_standard_c_lib.h"

#include <QKeyEvent>

namespace {

const char kDarkComboStyle[] = "QComboBox {\tbackground-color: rgb(76, 76, 76);\tcolor: white;}"
                               "QComboBox QAbstractItemView{\tbackground-color: rgb(76, 76, 76);\tcolor: white;"
                               "\tselection-background-color: rgb(0, 120, 215);\tselection-color: white;}";
const char kDarkLineEditStyle[] = "QLineEdit { \tbackground-color: rgb(76, 76, 76); \tcolor: white; }";

} // namespace

CTableWidgetItemChangeDialog::CTableWidgetItemChangeDialog(const StTableWidgetItemChangeInfo &info,
                                                           const QString &title, QWidget *parent)
    : QDialog(parent), ui(new Ui::TableWidgetItemChangeDialog)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    setWindowTitle(title);
    ui->lineEdit->hide();
    ui->comboBox->hide();
    if (info.editType == EDIT_TYPE_ICON) {
        // With no entry marked current the first is preselected; with several, the last marked one
        // is.
        int current = 0;
        for (int i = 0; i < info.iconList.size(); ++i) {
            const CIconItem &item = info.iconList.at(i);
            ui->comboBox->addItem(item.GetIcon(), QString(), item.GetFilePath());
            if (item.IsCurrent())
                current = i;
        }
        if (info.isDarkStyle)
            ui->comboBox->setStyleSheet(QLatin1String(kDarkComboStyle));
        ui->comboBox->setIconSize(QSize(65, 32));
        ui->comboBox->setCurrentIndex(info.iconList.isEmpty() ? -1 : current);
        ui->comboBox->show();
        // An empty list has no entry to return.
        ui->OK->setEnabled(!info.iconList.isEmpty());
    } else {
        if (info.isDarkStyle)
            ui->lineEdit->setStyleSheet(QLatin1String(kDarkLineEditStyle));
        ui->lineEdit->setText(info.text);
        ui->lineEdit->show();
    }
    // The dialog keeps its own copy, because the OK handler and ExecAndGetValue need the kind and
    // the icons after the constructor has returned.
    m_info = info;
    connect(ui->OK, &QPushButton::clicked, this, &CTableWidgetItemChangeDialog::on_okButtonClicked);
    connect(ui->Cancel, &QPushButton::clicked, this, &CTableWidgetItemChangeDialog::on_cancelButtonClicked);
}

CTableWidgetItemChangeDialog::~CTableWidgetItemChangeDialog()
{
    delete ui;
}

void CTableWidgetItemChangeDialog::on_okButtonClicked()
{
    // Without a selected icon there is nothing to return, so the dialog stays open.
    if (m_info.editType == EDIT_TYPE_ICON && ui->comboBox->currentIndex() < 0)
        return;
    m_result = true;
    accept();
}

// Cancel closes through accept() too, so the value exec() returns cannot tell the buttons apart;
// only m_result does.
void CTableWidgetItemChangeDialog::on_cancelButtonClicked()
{
    m_result = false;
    accept();
}

// QDialog's own handler is deliberately not called, since it is what turns Escape into reject()
// and Enter into a click on the default button.
void CTableWidgetItemChangeDialog::keyPressEvent(QKeyEvent *event)
{
    // Neither Escape nor Enter ends the dialog: OK and Cancel are the only
    // ways out.
    if (event->key() == Qt::Key_Escape)
        OutputDebugLog(QStringLiteral("CTableWidgetItemChangeDialog::keyPressEvent Escape"));
    event->ignore();
}

// m_result starts as false, so an end by any way other than OK returns false and leaves value as
// it was.
bool CTableWidgetItemChangeDialog::ExecAndGetValue(QVariant &value)
{
    exec();
    if (!m_result)
        return false;
    if (m_info.editType == EDIT_TYPE_ICON) {
        const int index = ui->comboBox->currentIndex();
        // Guards the list access: with three icons, only indexes 0 to 2 pass.
        if (index < 0 || index >= m_info.iconList.size())
            return false;
        value = QVariant::fromValue(m_info.iconList.at(index));
    } else {
        value = ui->lineEdit->text();
    }
    return true;
}
