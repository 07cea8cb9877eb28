#ifndef BASE_SETTING_DIALOG_H
#define BASE_SETTING_DIALOG_H

// The basic monitoring settings: the agent search interval and loss count,
// the polling of the selected agent's function status and bandwidth usage,
// the terminal information interval, the alive check, the PoE stop time, the
// map's print size and whether terminals take part in the snapshot
// comparison. The dialog checks and hands out the values; the main window
// takes them over.

#include "ui_base_setting_dialog.h"

#include <QDialog>
#include <QMap>

class QLineEdit;

class BaseSettingDialog : public QDialog
{
    Q_OBJECT
public:
    BaseSettingDialog(int timeIntervalSlave, int numLossSlave, bool funcStatus, bool bandwidthUsage,
                      int funcStatusInterval, int bandwidthUsageInterval, int timeIntervalTermInfo,
                      int timeIntervalExecution, int timeWaitResponce, int numDownDetect, int timeStopPoe,
                      bool snapshotDeviceCompare, int wholeMapPrintSize, QWidget *parent = nullptr);
    ~BaseSettingDialog() override;

    // Until the dialog is accepted, the values it was made with.
    int GetTimeIntervalSlave() const { return m_timeIntervalSlave; }
    int GetNumLossSlave() const { return m_numLossSlave; }
    bool IsFuncStatusEnabled() const { return m_funcStatus; }
    // 0 while the polling is off.
    int GetFuncStatusInterval() const { return m_funcStatusInterval; }
    bool IsBandwidthUsageEnabled() const { return m_bandwidthUsage; }
    int GetBandwidthUsageInterval() const { return m_bandwidthUsageInterval; }
    int GetTimeIntervalTermInfo() const { return m_timeIntervalTermInfo; }
    int GetTimeIntervalExecution() const { return m_timeIntervalExecution; }
    int GetTimeWaitResponce() const { return m_timeWaitResponce; }
    int GetNumDownDetect() const { return m_numDownDetect; }
    int GetTimeStopPoe() const { return m_timeStopPoe; }
    bool IsSnapshotDeviceCompare() const { return m_snapshotDeviceCompare; }
    int GetWholeMapPrintSize() const { return m_wholeMapPrintSize; }

    // One bit per numeric input that is acceptable now; kAllValid enables OK.
    static constexpr int kAllValid = 0x1FF;
    int GetValidBits() const { return m_validBits; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    // Joined by name to the edits' textChanged.
    void on_lineEditTimeIntervalSlave_textChanged(const QString &text);
    void on_lineEditNumLossSlave_textChanged(const QString &text);
    void on_lineEditTimeIntervalExecution_textChanged(const QString &text);
    void on_lineEditTimeWaitResponce_textChanged(const QString &text);
    void on_lineEditNumDownDetect_textChanged(const QString &text);
    void on_lineEditTimeStopPoe_textChanged(const QString &text);
    void on_lineEditFuncStatus_textChanged(const QString &text);
    void on_lineEditBandwidthUsage_textChanged(const QString &text);

private:
    struct StEditLimit
    {
        QLineEdit *edit;
        int defaultValue;
        int minimum;
        int maximum;
        int validBit;
    };
    // Receivers joined by the constructor: their names match no object of
    // the form (the terminal edit's object is lineEditTimeIntervalTermlInfo).
    void on_lineEditTimeIntervalTermInfo_textChanged(const QString &text);
    void on_checkBoxFuncStatus(bool checked);
    void on_checkBoxBandwidthUsage(bool checked);
    void Jdg_FuncStatus_Changed(bool checked);
    void Jdg_BandwidthUsage_Changed(bool checked);

    void SetupValidators();
    // An edit left empty gets its default back: true when it was empty.
    bool RestoreDefaultIfEmpty(QObject *edit);
    // The validity bit of a plain edit follows its text.
    void JudgePlainEdit(int key, const char *handler);
    // The bit of an interval with its own on/off box: always set while off.
    void JudgeSwitchedEdit(int key, bool checked);
    void UpdateOkButton();

    Ui::BaseSettingDialog ui;
    QMap<int, StEditLimit> m_limits;
    int m_validBits = 0;
    bool m_funcStatusChecked;
    bool m_bandwidthUsageChecked;

    int m_timeIntervalSlave;
    int m_numLossSlave;
    bool m_funcStatus;
    bool m_bandwidthUsage;
    int m_funcStatusInterval;
    int m_bandwidthUsageInterval;
    int m_timeIntervalTermInfo;
    int m_timeIntervalExecution;
    int m_timeWaitResponce;
    int m_numDownDetect;
    int m_timeStopPoe;
    bool m_snapshotDeviceCompare;
    int m_wholeMapPrintSize;
};

#endif // BASE_SETTING_DIALOG_H
