#ifndef HISTORY_FILE_H
#define HISTORY_FILE_H

// The history's files in the application data folder: "history.csv" (the
// event list, read back at start-up) and "history.txt" (the same as readable
// text). CHistoryFileWriteThread is the only writer of both; the network
// manager queues requests to it whenever an event is registered.

#include "tzn_network_records.h"

#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>

class CNetworkManager;

// Result codes of the history files.
constexpr int kHistoryFileOpenError = 0x60000001;
constexpr int kHistoryFileInvalidLine = 0x60000002;
// A save asked for while the writer thread does not run.
constexpr int kHistoryWriterNotRunning = 0x60000003;

// One queued write request.
struct StHistoryWriteRequest {
    QString m_path;       // the text history file (target bit 1)
    uint8_t m_target = 0; // bit 0: rewrite "history.csv"; bit 1: write the text history to m_path
    // A save the user asked for: written on its own, and its result told to
    // the main window (CMainWindowServices::EmitNotifyHistoryFileSaved).
    bool m_report = false;
};

// The full paths of the two files in the data folder.
QString HistoryCsvPath();
QString HistoryTextPath();

// One event as a line of "history.csv" (without the line end): fourteen
// fields, each one that holds a comma, a double quote or a line break put in
// double quotes with its quotes doubled.
QString FormatHistoryCsvLine(const StNetworkEventInfo &event);
// One parsed record of "history.csv": its fields, or ok false for a record
// that cannot be an event (more than fourteen fields, a quote that does not
// close, text after a closing quote).
struct StHistoryCsvRecord {
    QStringList m_fields;
    bool m_ok = true;
};
// Splits the file's text (byte-order mark already removed) into records.
// Quoted fields may hold commas, quotes and line breaks; a bad record is
// reported as such and reading goes on at the line after it.
QList<StHistoryCsvRecord> ParseHistoryCsv(const QString &text);
// The event of a record's fields; missing or unreadable fields stay empty or 0.
StNetworkEventInfo HistoryCsvFieldsToEvent(const QStringList &fields);
// How many rows the history keeps, and how many bytes from the end of
// "history.csv" the start-up read takes at most to find them.
constexpr int kHistoryKeptRows = 1000;
constexpr qint64 kHistoryReadBytes = 8 * 1024 * 1024;
// Reads the last rows of a "history.csv" from the end of device (open,
// seekable): at most keep events, oldest first, from at most maxBytes at the
// end of the file. A record of other than fourteen fields is dropped; an
// empty line holds no record and is skipped. 0, or kHistoryFileInvalidLine
// when a dropped record lay among the rows kept (records older than those
// are not looked at).
int ReadHistoryCsv(QIODevice &device, int keep, qint64 maxBytes, QList<StNetworkEventInfo> &events);
// One line of the text history (without the line end).
QString FormatHistoryTextLine(const StNetworkEventInfo &event);

class CHistoryFileWriteThread : public QThread
{
public:
    explicit CHistoryFileWriteThread(CNetworkManager *manager);
    ~CHistoryFileWriteThread() override;

    int StartThread();
    int StopRequest();
    void SetWriteHold(bool hold);
    bool IsWriteHold() const { return m_hold.load(); }
    // Both files are rewritten from the event list.
    void RequestHistoryFileSave();
    // Only the text history is written, to path. With report, the file is
    // written apart from the data folder's files, so that a path the user
    // chose cannot hold up their rewrite, and the result is told to the
    // main window.
    void RequestHistoryTextSave(const QString &path, bool report = false);

    // How many times the writer has rewritten files, and how many times it
    // has taken requests off the queue (a failed or empty write included).
    int RewriteCount() const { return m_rewriteCount.load(); }
    // How many rewrites failed (a file that could not be opened or written
    // whole); the files stayed as they were.
    int FailedWriteCount() const { return m_failedCount.load(); }
    int ServedCount() const { return m_servedCount.load(); }
    // Requests not served yet: waiting, or taken by the rewrite that runs now.
    int PendingRequests();
    // True once the writer has read the history back at its start (the
    // rows of "history.csv" are in the event list from then on).
    bool IsHistoryRead() const { return m_historyRead.load(); }

    // A stream of requests is written at most once per kRewriteGapMs, after
    // up to kRewriteBurst rewrites at once.
    static constexpr int kRewriteGapMs = 50;
    static constexpr int kRewriteBurst = 2;

protected:
    void run() override;

private:
    void Queue(const StHistoryWriteRequest &request);
    // Takes every queued request and writes what they ask for once, from
    // one copy of the event list. 0, or kHistoryFileOpenError.
    int WriteHistoryFile();
    // The text history of events written whole to path. 0, or
    // kHistoryFileOpenError.
    int WriteReportedTextFile(const QString &path, const QList<StNetworkEventInfo> &events);

    CNetworkManager *m_manager;
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rewriteCount{0};
    std::atomic<int> m_servedCount{0};
    std::atomic<int> m_failedCount{0};
    std::atomic<bool> m_historyRead{false};
    // A standard mutex and condition: the writer sleeps on the condition
    // until a request, a stop or the end of the hold (each notifies it).
    std::mutex m_mxQueue;
    std::condition_variable m_queued;
    QList<StHistoryWriteRequest> m_queue;
    int m_inService = 0; // requests taken by the rewrite that runs now (m_mxQueue)
};

#endif // HISTORY_FILE_H
