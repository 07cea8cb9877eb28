#ifndef GRV8675_DATA_UPDATE_THREAD_H
#define GRV8675_DATA_UPDATE_THREAD_H

// The refresh thread of the switch settings window: one complete read pass
// over every setting of the shown switch, value by value, into the window's
// two current-value records; then it stays idle until it is stopped. The
// window redraws from the records on its own timer, so values appear as the
// pass reaches them. GRV8675 models (device-model table entries 14 to 16)
// and the others (the GRV6958 models) are read differently.
//
// Each read runs without the window's data lock; the lock is taken only to
// store the value read, after checking that the thread has not been stopped
// and that its opening of the window is still the one shown. So a slow
// switch never holds up the window's redraw, and a pass of an earlier
// opening never writes into the records of a later one. The thread waits on
// its own condition (a 1 ms breather after each read, idle until stopped),
// and each read is bounded by the controller's time-out, so StopUpdate ends
// the thread within one read.

#include "setting_records.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class CNetworkController;
class CSettingDisplayAccess;

class CGRV8675DataUpdateThread : public QThread
{
    Q_OBJECT
public:
    explicit CGRV8675DataUpdateThread(QObject *parent = nullptr);
    // Stops the thread and waits for it (at most one read).
    ~CGRV8675DataUpdateThread() override;

    // Takes the shown switch (MAC, model family, port and frame-counter
    // counts) and the controller now, on the caller's thread, and starts the
    // pass. stillShown, called under the display's data lock before each
    // store, answers whether this opening is still the one the records
    // belong to (none: always). 0, or 2 when the display or a record is
    // missing.
    int StartUpdate(CSettingDisplayAccess *display, nowData_Switch *nowSwitch, nowData_Port *nowPort,
                    std::function<bool()> stillShown = {});
    // Asks the thread to end; it does not wait. 0.
    int StopUpdate();

    // True once a pass has run to its end (failed reads included).
    bool IsPassComplete() const { return m_passComplete.load(); }
    // Reads made so far (every protocol request of the pass).
    int ReadCount() const { return m_readCount.load(); }

    // The stored value of a shaping or policing speed: 0 when use is off,
    // else the speed choice + 1 for choices 0 to 8, -2 for any other choice.
    static int RateValue(int use, int choice);
    // The mirroring source of a port from the receive and transmit answers
    // (each 0 or 1): 0 none, 1 transmit, 2 receive, 3 both; others 0.
    static int MirroringSourceValue(int rx, int tx);

protected:
    void run() override;

private:
    bool UpdateData_GRV6958();
    bool UpdateData_GRV8675();
    // After each read: a 1 ms breather, true when the pass is to end.
    bool PauseCheck();
    // Runs store under the display's lock, unless the thread is stopping or
    // its opening is no longer shown.
    void Store(const std::function<void()> &store);
    void Counted() { m_readCount.fetch_add(1); }
    // One counted read: its value (or the failure mark) stored in slot, then
    // PauseCheck.
    bool StoreRead(int ret, int value, int *slot);
    // A per-port 0/1 read through get, stored as StoreRead does.
    bool ReadPortFlag(int (CNetworkController::*get)(uint8_t *, int32_t, const uint8_t *), int port,
                      const uint8_t *mac, int *slot);
    void BulkVlan(const uint8_t *mac);

    CSettingDisplayAccess *m_display = nullptr;
    nowData_Switch *m_switch = nullptr;
    nowData_Port *m_port = nullptr;
    std::function<bool()> m_stillShown;
    CNetworkController *m_controller = nullptr;
    QByteArray m_mac;
    bool m_grv6958 = true;
    int m_portCount = 0;
    int m_frameCounterCount = 0;

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_pause{0};
    std::atomic<bool> m_request{true};
    std::atomic<bool> m_passComplete{false};
    std::atomic<int> m_readCount{0};
    std::mutex m_waitMutex;               // pairs with m_wake
    std::condition_variable m_wake;       // StopUpdate
};

#endif // GRV8675_DATA_UPDATE_THREAD_H
