#ifndef PING_COLLECTOR_THREAD_H
#define PING_COLLECTOR_THREAD_H

// The ping sweep: hands the addresses from a first to a last one to ten
// CPingSendThread workers through one bounded queue, passes every result on
// to the dialog and tells it when every address has been reported.
//
// The collector object and its workers live on the GUI thread (their slots
// run there); the distribution runs on the collector's thread and each ping
// on its worker's thread. The results are counted on the GUI thread only,
// against the number of addresses of the sweep, which is known when it
// starts.
//
// slotStop() returns at once: it drops the queued addresses and kills the
// running pings; the threads then end on their own, and
// signalAllThreadsEnded() tells when they have (the owner deletes the
// collector then, without waiting for it).

#include "ping_address_queue.h"
#include "ping_runner.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <mutex>

class CPingSendThread;

enum ePingStatus : qint32 {
    PING_STATUS_SINGLE = 0,         // one address
    PING_STATUS_RANGE = 1,          // an address range typed by the user
    PING_STATUS_NETWORK_SEARCH = 2, // every host address of the current network
    PING_STATUS_IDLE = 3,           // nothing to do
    PING_STATUS_NO_IPV4 = 4         // the chosen interface has no IPv4 address (dialog only)
};
Q_DECLARE_METATYPE(ePingStatus)

class CPingCollectorThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kWorkerCount = 10;
    static constexpr int kQueueCapacity = 32;

    // waitSeconds: each ping's reply wait; program: the ping program (tests
    // give a stand-in). The workers start at once and wait for addresses.
    explicit CPingCollectorThread(QObject *parent, int waitSeconds = 1,
                                  const QString &program = QString::fromLatin1(CPingRunner::kDefaultProgram));
    ~CPingCollectorThread() override;

    // Addresses of the sweep and results passed on so far (GUI thread).
    qint64 GetTotalCount() const { return m_totalCount; }
    qint64 GetReportedCount() const { return m_reportedCount; }
    bool IsAllThreadsEnded() const { return m_endedThreads == kWorkerCount + 1; }

signals:
    // result: CPingRunner::EResult; text: for a ping that could not be run,
    // what went wrong.
    void signalPingDoneOne(int result, const QString &text, const QString &address);
    void signalPingDoneAll();
    void signalStop();
    void signalAllThreadsEnded();

public slots:
    // Starts the sweep (once): the status (ePingStatus in the variant), the
    // first and the last address. A sweep that is no valid single address or
    // ascending range of at most PingSweep::kMostAddresses addresses is
    // refused: nothing runs, and signalPingDoneAll follows at once.
    void slotSetPingData(const QVariant &status, const QString &first, const QString &last);
    void slotStop();
    void slotPingSendFinished(const QVariant &data);

protected:
    void run() override;

private slots:
    void slotThreadEnded();

private:
    CPingAddressQueue m_queue{kQueueCapacity};
    QList<CPingSendThread *> m_workers;
    std::atomic<bool> m_stop{false};

    // Handed from slotSetPingData to the distribution.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_hasData = false;
    ePingStatus m_pingStatus = PING_STATUS_IDLE;
    quint32 m_startAddr = 0;
    quint32 m_endAddr = 0;

    // GUI thread only.
    qint64 m_totalCount = 0;
    qint64 m_reportedCount = 0;
    int m_endedThreads = 0;
    bool m_isStarted = false;
};

#endif // PING_COLLECTOR_THREAD_H
