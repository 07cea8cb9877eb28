#ifndef SNAPSHOT_SAVE_THREAD_H
#define SNAPSHOT_SAVE_THREAD_H

#include "tzn_network_records.h"

#include <QList>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <cstdint>

// Refreshes the terminals of every switch and access point before a snapshot
// is saved, so that the save writes what hangs on the ports now rather than
// what the last learning run saw. Its result reaches the snapshot file only
// through CSnapshot on the GUI thread, which writes it once the run has ended
// (QThread::finished).
class CSnapshotSaveThread : public QThread
{
    Q_OBJECT
public:
    CSnapshotSaveThread();
    ~CSnapshotSaveThread() override;

    // How long the GUI thread waits for a stopped refresh: a refresh stops
    // between two device queries, and one query in flight may run for its
    // whole reply time-out, which the window must not sit through.
    static constexpr unsigned long kStopWaitMs = 100;

    // Stops a running refresh and waits for it (bounded), then starts a new
    // one. 0, or -1 when the old refresh still ran after the wait (nothing
    // started; it ends by itself as stopped).
    int StartThread();
    // Stops a running refresh and waits for it at most waitMs. 0 when it has
    // ended, -1 when it still runs: the stop byte stays set, so the refresh
    // ends as stopped at its next check and reports that itself.
    int StopThread(unsigned long waitMs = kStopWaitMs);
    // Asks a running refresh to stop; does not wait. 0.
    int StopRequest();
    // True when the last run refreshed every device (not stopped); read it
    // once the run has ended.
    bool IsRefreshCompleted() const { return m_completed.load(); }
    int GetConnectInfoList(QList<StConnectInfo> &out);
    int GetTermConnectInfoList(QList<StTermConnectInfo> &out);

protected:
    void run() override;

private:
    // True when the refresh ran to its end.
    bool UpdateNetworkInfo();

    std::atomic<uint8_t> m_isStopRequest{0};
    std::atomic<bool> m_completed{false};
    QMutex m_mxLists;
    QList<StConnectInfo> m_connectInfoList;
    QList<StTermConnectInfo> m_termConnectInfoList;
};

#endif // SNAPSHOT_SAVE_THREAD_H
