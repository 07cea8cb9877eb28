#ifndef DISP_SETTING_SLAVES_DIALOG_H
#define DISP_SETTING_SLAVES_DIALOG_H

// The column chooser of the agent list: ten check boxes, one per column
// that can be hidden, in the order of the main window's display flags
// (Kind, ModelName, Label, SerialNum, MacAddress, IpAddress, FwRev,
// ConfigApplyTime, ConfigFile, Commnet). OK hands them to the main window.

#include <QDialog>

#include <array>

namespace Ui {
class DispSettingSlavesDialog;
}
class QCheckBox;

class DispSettingSlavesDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFlagCount = 10;
    DispSettingSlavesDialog(const bool *flags, QWidget *parent = nullptr);
    ~DispSettingSlavesDialog() override;

    // The boxes in flag order.
    std::array<QCheckBox *, kFlagCount> CheckBoxes() const;

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::DispSettingSlavesDialog *m_ui;
};

#endif // DISP_SETTING_SLAVES_DIALOG_H
