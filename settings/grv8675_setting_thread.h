#ifndef GRV8675_SETTING_THREAD_H
#define GRV8675_SETTING_THREAD_H

// The settings thread of the switch settings window: it turns an accepted
// edit into setting requests to the shown switch. Each request compares the
// edited values with the display's current-value records, sends only the
// differences through the controller in a fixed order, writes each value the
// switch took into the records at once (under the display's data lock, never
// held across a request), stops at the first failure and ends with one result
// text (MessageUpdate).
//
// The requests run on the thread itself, by a worker object that only this
// thread uses, one at a time in the order they were emitted; the window's
// thread only queues them and is never held up by a switch. The display
// window connects its execCommand_Switch and execCommand_Port signals to the
// two slots, calls Start with its records and Stop when it closes; a parent
// with a slot updateMessage(QString) gets MessageUpdate connected to it (and
// tells there a result of its own opening from a late one).

#include "setting_display_access.h"
#include "setting_records.h"

#include <QThread>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

class CNetworkController;
class CGRV8675SettingWorker;
class CSettingDisplayAccess;
struct StBulkMirroringAll;

// The mirroring groups of a mirroring-all answer: each entry a group of its
// sniffer port and its (port, direction) pairs.
QList<StMirroringGroup> MirroringGroupsFromWire(const StBulkMirroringAll &wire);

// Result codes of a request.
enum SETTING_MESSAGE {
    SETTING_MESSAGE_DONE = 1,
    SETTING_MESSAGE_FAILED = 2,
    SETTING_MESSAGE_NEIGHBOUR_TRUNK = 4,
    SETTING_MESSAGE_RESTARTED = 6,
    SETTING_MESSAGE_RESET_VLAN_KEPT = 9,
    SETTING_MESSAGE_RESET = 10,
    SETTING_MESSAGE_ABNORMAL = 12,
};

class CGRV8675SettingThread : public QThread
{
    Q_OBJECT
public:
    explicit CGRV8675SettingThread(QObject *parent = nullptr);
    // Stops the thread and waits for the request in progress to end (each
    // device request is bounded by the controller's time-out).
    ~CGRV8675SettingThread() override;

    // Keeps the display and its three records and starts the thread. 0, or
    // 2 when the display or a record is missing.
    int Start(CSettingDisplayAccess *display, nowData_Switch *nowSwitch, nowData_Port *nowPort,
              StMirroringAll *editedMirroringAll);
    // Asks the thread to end: requests not yet begun are dropped, a factory
    // reset stops waiting for the switch. 0.
    int Stop();
    bool IsStopRequested() const { return m_stop.load(); }
    // The switch the thread sets (the display's at Start); GUI thread.
    QByteArray MacAddress() const { return m_macAddress; }

    // Pause between the factory reset's attempts to give the restarted
    // switch its name back (3000 ms by default).
    void SetRetryIntervalMs(int ms) { m_retryIntervalMs.store(ms); }
    int RetryIntervalMs() const { return m_retryIntervalMs.load(); }

    // Waits up to ms for Stop; true when the thread is to stop.
    bool WaitForStop(int ms);

signals:
    void MessageUpdate(const QString &text);

public slots:
    // Queue one request; the thread takes them in this order.
    void execKaldoMessage_Switch(int item, const QVariant &value);
    void execKaldoMessage_Port(int item, const QVariant &value, bool explicitPort, int port);

protected:
    void run() override;

private:
    struct StRequest
    {
        bool portItem;
        int item;
        QVariant value;
        bool explicitPort;
        int port;
    };
    void Queue(StRequest request);

    CGRV8675SettingWorker *m_worker = nullptr;
    QByteArray m_macAddress;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_retryIntervalMs{3000};
    std::mutex m_mutex;                    // guards m_requests and the stop hand-over
    std::condition_variable m_condition;   // a request queued, or Stop
    std::deque<StRequest> m_requests;
};

// The requests themselves, run on the settings thread.
class CGRV8675SettingWorker
{
public:
    CGRV8675SettingWorker(CGRV8675SettingThread *owner, CSettingDisplayAccess *display, nowData_Switch *nowSwitch,
                          nowData_Port *nowPort, StMirroringAll *editedMirroringAll);

    void execKaldoMessage_Switch(int item, const QVariant &value);
    void execKaldoMessage_Port(int item, const QVariant &value, bool explicitPort, int port);

    // Steps of the port items; each leaves result unchanged on success.
    void execPortActionMessage_GRV8675(const nowData_Port &edited, int i, unsigned p, int &result);
    void execPortActionMessage_GRV6958(const nowData_Port &edited, int i, unsigned p, int &result);
    void execTagVlanSetMessage_GRV8675(const nowData_Port *edited, int i, unsigned p, int &result);
    void execTagVlanSetMessage_GRV6958(const nowData_Port *edited, int i, unsigned p, int &result);

private:
    // Switch items (grv8675_setting_thread.cpp).
    int SwitchPowerSaving(int value);
    int SwitchLoopDetect(const nowData_Switch &edited);
    int SwitchMirroring(const nowData_Switch &edited);
    int SwitchVlanList(const QList<vlanData> &received);
    int SwitchSystemUse(int item, int value);
    int SwitchMirroringAll();
    QString FactoryReset(const InitReqSetval &request);
    int CleanUpVlan(const vlanData &vlan, int portCount);

    // Port items (grv8675_setting_port.cpp).
    void PortQos(const QosSetval &q, int i, unsigned p, int &result);
    void PortMultipleVlan(const QList<int> &groups, int i, unsigned p, int &result);
    void PortFrameCounter(const nowData_Port &edited, int i, unsigned p, int &result);
    void PortPoe(int item, int value, int i, unsigned p, int &result);

    // Reads or writes the records under the display's data lock.
    template <class F>
    auto Locked(F &&f) -> decltype(f());
    int PortCount() const;
    static void RequestStoreRefresh();
    QString ResultText(int code) const;

    CGRV8675SettingThread *m_owner;
    CSettingDisplayAccess *m_display;
    nowData_Switch *m_nowSwitch;
    nowData_Port *m_nowPort;
    StMirroringAll *m_editedMirroringAll;
    CNetworkController *m_controller = nullptr;
    unsigned char m_mac[6] = {};
};

template <class F>
auto CGRV8675SettingWorker::Locked(F &&f) -> decltype(f())
{
    struct Guard {
        CSettingDisplayAccess *display;
        explicit Guard(CSettingDisplayAccess *d) : display(d) { display->LockData(); }
        ~Guard() { display->UnlockData(); }
    } guard(m_display);
    return f();
}

#endif // GRV8675_SETTING_THREAD_H
