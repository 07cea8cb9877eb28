#ifndef BASE_SETTING_DIALOG_H
#define BASE_SETTING_DIALOG_H

// The basic monitoring settings: the agent search interval and loss count,
// the polling of the selected agent's function status and bandwidth usage,
// the terminal information interval, the alive check, the PoE stop time, the
// map's print size and whether terminals take part in the snapshot
// comparison. The dialog checks and hands out the values; the main window
// takes them over.

#include <QDialog>
#include <QMap>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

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

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct StEditLimit
    {
        QLineEdit *edit;
        int defaultValue;
        int minimum;
        int maximum;
        int validBit;
    };
    QLineEdit *AddEdit(int key, const QString &name, int defaultValue, int minimum, int maximum, int validBit);
    void EditChanged(int key);
    void CheckChanged(int key, bool on);
    void UpdateOkButton();

    QMap<int, StEditLimit> m_limits;
    int m_validBits = 0;
    QCheckBox *m_checkFuncStatus = nullptr;
    QCheckBox *m_checkBandwidthUsage = nullptr;
    QCheckBox *m_checkDevice = nullptr;
    QComboBox *m_comboPrintSize = nullptr;
    QPushButton *m_buttonOk = nullptr;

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
