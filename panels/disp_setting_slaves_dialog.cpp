/*
 * Loads ten display flags into check boxes and, on OK, passes their states to the main window. The
 * constructor and the OK slot both go through CheckBoxes(), so a flag keeps the same index on the
 * way in and out. Cancel and closing the window end as rejected and pass nothing on.
 */
#include "disp_setting_slaves_dialog.h"
#include "ui_disp_setting_slaves_dialog.h"

#include "tznmonitor.h"
#include "tzn_standard_c_lib.h"

#include <QCloseEvent>
#include <QKeyEvent>

DispSettingSlavesDialog::DispSettingSlavesDialog(const bool *flags, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::DispSettingSlavesDialog)
{
    m_ui->setupUi(this);
    const auto boxes = CheckBoxes();
    // A null flags pointer ticks every box; otherwise it must point to at least kFlagCount values.
    for (int i = 0; i < kFlagCount; ++i)
        boxes[i]->setChecked(flags ? flags[i] : true);
}

DispSettingSlavesDialog::~DispSettingSlavesDialog()
{
    delete m_ui;
}

std::array<QCheckBox *, DispSettingSlavesDialog::kFlagCount> DispSettingSlavesDialog::CheckBoxes() const
{
    // The position here is the flag index, so reordering the boxes would switch the wrong columns.
    return {{m_ui->checkBoxSlaveKind, m_ui->checkBoxSlaveModelName, m_ui->checkBoxSlaveDeviceIdLabel,
             m_ui->checkBoxSlaveSerialNum, m_ui->checkBoxSlaveMacAddress, m_ui->checkBoxSlaveIPAddress,
             m_ui->checkBoxSlaveFwRev, m_ui->checkBoxSlaveConfigApplyTime, m_ui->checkBoxSlaveConfigFile,
             m_ui->checkBoxSlaveComment}};
}

void DispSettingSlavesDialog::on_pushButtonOK_clicked()
{
    bool flags[kFlagCount];
    const auto boxes = CheckBoxes();
    for (int i = 0; i < kFlagCount; ++i)
        flags[i] = boxes[i]->isChecked();
    if (TZNmonitor *window = TZNmonitor::GetInstance())
        window->SetListDisplaySetting(flags);
    accept();
}

void DispSettingSlavesDialog::on_pushButtonCancel_clicked()
{
    reject();
}

void DispSettingSlavesDialog::closeEvent(QCloseEvent *event)
{
    OutputDebugLog(QStringLiteral("%1:L%2:").arg(QLatin1String(__func__)).arg(__LINE__));
    event->accept();
    setResult(QDialog::Rejected);
    QDialog::closeEvent(event);
}

void DispSettingSlavesDialog::keyPressEvent(QKeyEvent *event)
{
    // No key closes the dialog or presses a button.
    if (event->key() == Qt::Key_Escape)
        OutputDebugLog(QStringLiteral("%1:L%2: Escape").arg(QLatin1String(__func__)).arg(__LINE__));
    // Accepted without calling QDialog, whose own handling would reject on Escape and press the
    // default button on Enter.
    event->accept();
}

void DispSettingSlavesDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
}
