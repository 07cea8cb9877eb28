#ifndef GRV8675_SETTING_MIRRORING_H
#define GRV8675_SETTING_MIRRORING_H

// The port mirroring screen: one sniffer port and one monitored port with its
// direction, or mirroring switched off ("使用しない"). A top-level widget that
// the settings window shows application-modal while it runs its own event
// loop; the screen quits that loop when it closes, and the window then reads
// the confirmed record with GetSettingData. It works on copies and sends
// nothing itself.

#include "setting_edit_host.h"
#include "setting_records.h"

#include <QWidget>

class QComboBox;
class QEventLoop;
class QMessageBox;
class QRadioButton;

namespace Ui {
class GRV8675SettingUi_SwitchMirroring;
}

class CGRV8675SettingMirroring : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 24;

    CGRV8675SettingMirroring(QEventLoop *loop, const nowData_Switch &nowSwitch, const nowData_Port &nowPort,
                             CSettingEditHost *display);
    ~CGRV8675SettingMirroring() override;

    // After the loop returned: false unless the user confirmed; else out is
    // the record to send. "使用しない" gives use 0 without groups, the form
    // that switches mirroring off, unless the switch's record was never read
    // (then the record comes back as received and nothing is sent).
    bool GetSettingData(StMirroringAll &out) const;
    // The record the widgets describe now.
    StMirroringAll GetMirroringInputData() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onSnifaportTargetChanged(int index);
    void onSettingOkSlot();
    void onSettingCancelSlot();

private:
    friend class TestMirroringScreen;

    void createSnifferTable();
    void createMonitoringPortInfoTable();
    void ConnectMirroringWidgets();
    void SetCurrentMirroring();
    void MonitoringPortToggled(int row, bool checked);
    void AdjustTableSize();
    int ShowSettingConfirmMessage();
    int RowCount(const char *function) const;
    int LastCheckedRow() const;
    void SetOkEnabled(bool enabled);

    Ui::GRV8675SettingUi_SwitchMirroring *m_ui;
    nowData_Switch m_switchData;
    nowData_Port m_portData;
    CSettingEditHost *m_display;
    QEventLoop *m_loop;
    bool m_accepted = false;
    QMessageBox *m_msgBox = nullptr;
    QComboBox *m_snifferCombo = nullptr;
    QRadioButton *m_radio[kMaxRows] = {};
    QComboBox *m_direction[kMaxRows] = {};
    int m_rows = 0;
};

#endif // GRV8675_SETTING_MIRRORING_H
