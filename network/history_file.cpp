#include "history_file.h"

#include "main_window_services.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"
#include "whole_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

constexpr int kColumns = 14;
constexpr uint8_t kTargetCsv = 0x01;
constexpr uint8_t kTargetText = 0x02;
const QString kTimeFormat = QStringLiteral("yyyyMMddhhmmss");

QString DataFolder()
{
    return GetFolderPath(1);
}

QString Unsigned(int value)
{
    return QString::number(static_cast<quint32>(value));
}

// Fields that hold a separator, a quote or a line break are quoted, so that
// names and addresses from the network cannot split a line.
QString CsvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

int ReadUnsigned(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok ? static_cast<int>(value) : 0;
}

} // namespace

QString HistoryCsvPath()
{
    return DataFolder() + QDir::separator() + QStringLiteral("history.csv");
}

QString HistoryTextPath()
{
    return DataFolder() + QDir::separator() + QStringLiteral("history.txt");
}

QString FormatHistoryCsvLine(const StNetworkEventInfo &event)
{
    QStringList ports;
    for (uint port : event.GetPortList())
        ports << QString::number(port);
    const QStringList fields{
        event.GetTime().toString(kTimeFormat),
        Unsigned(event.GetCode()),
        ConvertMacAddressToHexString(event.GetMacAddr()),
        ConvertMacAddressToHexString(event.GetMacAddr2()),
        ports.join(QLatin1Char('-')),
        ConvertMacAddressToHexString(event.GetMacPortInfo().GetMacAddr()),
        Unsigned(event.GetMacPortInfo().GetPort()),
        Unsigned(event.GetValue1()),
        CsvField(event.GetText1()),
        Unsigned(event.GetValue2()),
        Unsigned(event.GetValue3()),
        CsvField(event.GetText2()),
        Unsigned(event.GetValue4()),
        Unsigned(event.GetValue5()),
    };
    return fields.join(QLatin1Char(','));
}

QList<StHistoryCsvRecord> ParseHistoryCsv(const QString &text)
{
    QList<StHistoryCsvRecord> records;
    const int n = text.size();
    int pos = 0;
    const auto isLineEnd = [&](int at) { return at < n && (text[at] == QLatin1Char('\n') || text[at] == QLatin1Char('\r')); };
    const auto skipLineEnd = [&](int at) {
        if (at < n && text[at] == QLatin1Char('\r'))
            ++at;
        if (at < n && text[at] == QLatin1Char('\n'))
            ++at;
        return at;
    };
    while (pos < n) {
        const int recordStart = pos;
        StHistoryCsvRecord record;
        bool endOfRecord = false;
        while (!endOfRecord) {
            QString field;
            bool bad = false;
            if (pos < n && text[pos] == QLatin1Char('"')) {
                ++pos;
                bool closed = false;
                while (pos < n) {
                    if (text[pos] == QLatin1Char('"')) {
                        if (pos + 1 < n && text[pos + 1] == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        closed = true;
                        break;
                    }
                    field += text[pos++];
                }
                bad = !closed || (pos < n && text[pos] != QLatin1Char(',') && !isLineEnd(pos));
            } else {
                while (pos < n && text[pos] != QLatin1Char(',') && !isLineEnd(pos))
                    field += text[pos++];
            }
            if (bad) {
                // Drop this record only: go on at the line after its start.
                record.m_ok = false;
                record.m_fields.clear();
                pos = recordStart;
                while (pos < n && !isLineEnd(pos))
                    ++pos;
                pos = skipLineEnd(pos);
                break;
            }
            record.m_fields << field;
            if (pos < n && text[pos] == QLatin1Char(',')) {
                ++pos;
            } else {
                pos = skipLineEnd(pos);
                endOfRecord = true;
            }
        }
        if (record.m_fields.size() > kColumns) {
            record.m_ok = false;
            record.m_fields.clear();
        }
        records << record;
    }
    return records;
}

StNetworkEventInfo HistoryCsvFieldsToEvent(const QStringList &fields)
{
    StNetworkEventInfo event;
    const auto field = [&](int column) { return column <= fields.size() ? fields.at(column - 1) : QString(); };
    const int count = fields.size();
    if (count >= 1)
        event.SetTime(QDateTime::fromString(field(1), kTimeFormat));
    if (count >= 2) {
        bool ok = false;
        const qlonglong code = field(2).toLongLong(&ok);
        event.SetCode(ok ? static_cast<int>(static_cast<quint32>(code)) : 0);
    }
    if (count >= 3)
        event.SetMacAddr(ConvertStringToMacAddress(field(3)));
    if (count >= 4)
        event.SetMacAddr2(ConvertStringToMacAddress(field(4)));
    if (count >= 5 && !field(5).isEmpty()) {
        QList<uint> ports;
        for (const QString &part : field(5).split(QLatin1Char('-')))
            ports << static_cast<uint>(ReadUnsigned(part));
        event.SetPortList(ports);
    }
    StMacPortInfo pair;
    if (count >= 6)
        pair.SetMacAddr(ConvertStringToMacAddress(field(6)));
    if (count >= 7)
        pair.SetPort(ReadUnsigned(field(7)));
    event.SetMacPortInfo(pair);
    if (count >= 8)
        event.SetValue1(ReadUnsigned(field(8)));
    if (count >= 9)
        event.SetText1(field(9));
    if (count >= 10)
        event.SetValue2(ReadUnsigned(field(10)));
    if (count >= 11)
        event.SetValue3(ReadUnsigned(field(11)));
    if (count >= 12)
        event.SetText2(field(12));
    if (count >= 13)
        event.SetValue4(ReadUnsigned(field(13)));
    if (count >= 14) {
        bool ok = false;
        const qulonglong value = field(14).toULongLong(&ok);
        event.SetValue5(ok ? static_cast<int>(static_cast<quint32>(value)) : 0);
    }
    return event;
}

int ReadHistoryCsv(QIODevice &device, int keep, qint64 maxBytes, QList<StNetworkEventInfo> &events)
{
    events.clear();
    if (keep <= 0 || maxBytes <= 0)
        return 0;
    const qint64 size = device.size();
    // From the end in growing steps, until the tail holds more whole records
    // than are kept, reaches the file's start or reaches the bound.
    qint64 want = qMin(size, qMin(maxBytes, qint64(64 * 1024)));
    QList<StHistoryCsvRecord> records;
    qint64 start = 0;
    for (;;) {
        start = size - want;
        if (!device.seek(start))
            return kHistoryFileOpenError;
        QString text = QString::fromUtf8(device.read(want));
        if (start == 0) {
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
        } else {
            // The tail begins inside a line: that part is not a record.
            const int lineEnd = text.indexOf(QLatin1Char('\n'));
            text = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
        }
        records = ParseHistoryCsv(text);
        int whole = 0;
        for (const StHistoryCsvRecord &record : qAsConst(records))
            whole += record.m_ok && record.m_fields.size() == kColumns ? 1 : 0;
        if (start == 0 || whole > keep || want >= maxBytes)
            break;
        want = qMin(size, qMin(maxBytes, want * 4));
    }
    // The newest records first, until keep rows are found. A dropped record
    // counts only where an older row is kept too, or the whole file was
    // read: in a tail the first records may be the cut end of a longer one.
    bool broken = false;
    bool brokenPending = false;
    for (int i = records.size() - 1; i >= 0 && events.size() < keep; --i) {
        const StHistoryCsvRecord &record = records.at(i);
        const bool blank = record.m_ok && record.m_fields.size() == 1 && record.m_fields.first().isEmpty();
        if (blank)
            continue;
        if (!record.m_ok || record.m_fields.size() != kColumns) {
            brokenPending = true;
            continue;
        }
        broken = broken || brokenPending;
        brokenPending = false;
        events.prepend(HistoryCsvFieldsToEvent(record.m_fields));
    }
    if (brokenPending && start == 0)
        broken = true;
    return broken ? kHistoryFileInvalidLine : 0;
}

QString FormatHistoryTextLine(const StNetworkEventInfo &event)
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    const QString message = services ? services->ConvertEventToMessage(event)
                                     : CMainWindowServices().ConvertEventToMessage(event);
    return event.GetTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QStringLiteral(": ") + message;
}

// ---------------------------------------------------------------------------
// The writer thread

CHistoryFileWriteThread::CHistoryFileWriteThread(CNetworkManager *manager) : m_manager(manager) {}

CHistoryFileWriteThread::~CHistoryFileWriteThread()
{
    StopRequest();
    wait();
}

int CHistoryFileWriteThread::StartThread()
{
    if (!isRunning()) {
        m_stop.store(false);
        start(QThread::InheritPriority);
    }
    return 0;
}

int CHistoryFileWriteThread::StopRequest()
{
    if (isRunning()) {
        m_stop.store(true);
        std::unique_lock<std::mutex> lock(m_mxQueue);
        m_queued.notify_all();
    }
    return 0;
}

void CHistoryFileWriteThread::SetWriteHold(bool hold)
{
    m_hold.store(hold);
    if (!hold) {
        std::unique_lock<std::mutex> lock(m_mxQueue);
        m_queued.notify_all();
    }
}

void CHistoryFileWriteThread::RequestHistoryFileSave()
{
    StHistoryWriteRequest request;
    request.m_path = HistoryTextPath();
    request.m_target = 0xFF;
    Queue(request);
}

void CHistoryFileWriteThread::RequestHistoryTextSave(const QString &path, bool report)
{
    StHistoryWriteRequest request;
    request.m_path = path;
    request.m_target = kTargetText;
    request.m_report = report;
    Queue(request);
}

int CHistoryFileWriteThread::PendingRequests()
{
    std::unique_lock<std::mutex> lock(m_mxQueue);
    return m_queue.size() + m_inService;
}

void CHistoryFileWriteThread::Queue(const StHistoryWriteRequest &request)
{
    std::unique_lock<std::mutex> lock(m_mxQueue);
    // A request equal to one still waiting adds nothing: the writer takes a
    // fresh copy of the list when it gets to it. This also keeps the queue
    // small while the writer is not running.
    for (const StHistoryWriteRequest &queued : m_queue) {
        if (queued.m_target == request.m_target && queued.m_path == request.m_path
            && queued.m_report == request.m_report)
            return;
    }
    m_queue.append(request);
    m_queued.notify_all();
}

void CHistoryFileWriteThread::run()
{
    // The history is read back here, off the GUI thread, before the first
    // write: no write may replace the file before its rows are in the list.
    if (!m_historyRead.load()) {
        m_manager->ReadHistoryFile();
        m_historyRead.store(true);
    }
    // The pace of the rewrites: a rewrite is due at once while fewer than
    // kRewriteBurst of them fell into the last kRewriteBurst gaps, else at
    // the end of that window. An event after a quiet spell is written at
    // once; a stream of events costs one rewrite per gap, and the requests
    // that came meanwhile are all served by it, so the last event is always
    // written.
    using Clock = std::chrono::steady_clock;
    const auto gap = std::chrono::milliseconds(kRewriteGapMs);
    Clock::time_point paced = Clock::now(); // when the budget is full again
    while (!m_stop.load()) {
        {
            std::unique_lock<std::mutex> lock(m_mxQueue);
            m_queued.wait(lock, [this] { return m_stop.load() || (!m_hold.load() && !m_queue.isEmpty()); });
            if (m_stop.load())
                break;
            const Clock::time_point now = Clock::now();
            const Clock::time_point due = paced - (kRewriteBurst - 1) * gap;
            if (now < due) {
                m_queued.wait_until(lock, due, [this] { return m_stop.load(); });
                continue;
            }
            paced = std::max(paced, now) + gap;
        }
        WriteHistoryFile();
        m_servedCount.fetch_add(1);
        std::lock_guard<std::mutex> lock(m_mxQueue);
        m_inService = 0;
    }
    // Requests left at the stop are dropped.
    std::unique_lock<std::mutex> lock(m_mxQueue);
    m_queue.clear();
}

int CHistoryFileWriteThread::WriteHistoryFile()
{
    OutputDebugLog(QStringLiteral("CHistoryFileWriteThread::run History File Write Start"));
    // Every waiting request is served by this one rewrite. The requests are
    // taken before the copy, so that the copy holds every event whose
    // request is taken here.
    QList<StHistoryWriteRequest> requests;
    {
        std::lock_guard<std::mutex> lock(m_mxQueue);
        requests.swap(m_queue);
        m_inService = requests.size();
    }
    QList<StNetworkEventInfo> events;
    m_manager->GetNetworkEventInfo(events);
    // The user's saves first, each on its own; their results go to the
    // main window. An empty history writes no file.
    QStringList reported;
    for (const StHistoryWriteRequest &request : requests) {
        if (request.m_report && !reported.contains(request.m_path))
            reported << request.m_path;
    }
    for (const QString &path : qAsConst(reported)) {
        const int result = events.isEmpty() ? 0 : WriteReportedTextFile(path, events);
        if (CMainWindowServices *services = CMainWindowServices::GetServices())
            services->EmitNotifyHistoryFileSaved(path, result);
    }
    if (events.isEmpty())
        return 0;

    bool csv = false;
    QStringList textPaths;
    for (const StHistoryWriteRequest &request : requests) {
        if (request.m_report)
            continue;
        csv |= (request.m_target & kTargetCsv) != 0;
        if ((request.m_target & kTargetText) && !textPaths.contains(request.m_path))
            textPaths << request.m_path;
    }
    QDir().mkpath(DataFolder());

    // Every file is opened before any is written; when one cannot be opened
    // none is changed.
    std::unique_ptr<QSaveFile> csvFile;
    QList<std::shared_ptr<QSaveFile>> textFiles;
    bool opened = true;
    if (csv) {
        csvFile.reset(new QSaveFile(HistoryCsvPath()));
        opened = csvFile->open(QIODevice::WriteOnly | QIODevice::Text);
    }
    for (const QString &path : textPaths) {
        if (!opened)
            break;
        auto file = std::make_shared<QSaveFile>(path);
        opened = file->open(QIODevice::WriteOnly | QIODevice::Text);
        textFiles << file;
    }
    // A file that cannot be opened or written: no file changes.
    const auto cancelAll = [&](const char *step) {
        if (csvFile)
            csvFile->cancelWriting();
        for (const auto &file : textFiles)
            file->cancelWriting();
        m_failedCount.fetch_add(1);
        OutputDebugLog(QStringLiteral("[ERR][CHistoryFileWriteThread::WriteHistoryFile] history file %1 failed")
                           .arg(QLatin1String(step)));
        return kHistoryFileOpenError;
    };
    if (!opened)
        return cancelAll("open");

    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    // Each file is written and flushed through its stream; a file that could
    // not take every byte (a full disk) is not committed.
    const auto writeAll = [&](QSaveFile &file, bool asCsv) {
        QTextStream stream(&file);
        stream.setCodec(utf8);
        stream.setGenerateByteOrderMark(true);
        for (const StNetworkEventInfo &event : events)
            stream << (asCsv ? FormatHistoryCsvLine(event) : FormatHistoryTextLine(event)) << '\n';
        stream.flush();
        return stream.status() == QTextStream::Ok && file.flush();
    };
    bool written = !csvFile || writeAll(*csvFile, true);
    for (const auto &file : textFiles)
        written = written && writeAll(*file, false);
    if (!written)
        return cancelAll("write");
    QString error;
    bool committed = !csvFile || CommitWholeFile(*csvFile, &error);
    for (const auto &file : textFiles)
        committed = CommitWholeFile(*file, &error) && committed;
    if (!committed) {
        m_failedCount.fetch_add(1);
        OutputDebugLog(QStringLiteral("[ERR][CHistoryFileWriteThread::WriteHistoryFile] %1").arg(error));
        return kHistoryFileOpenError;
    }
    m_rewriteCount.fetch_add(1);
    OutputDebugLog(QStringLiteral("CHistoryFileWriteThread::run History File Write Finish"));
    return 0;
}

int CHistoryFileWriteThread::WriteReportedTextFile(const QString &path, const QList<StNetworkEventInfo> &events)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        OutputDebugLog(QStringLiteral("[ERR][CHistoryFileWriteThread::WriteReportedTextFile] open %1: %2")
                           .arg(path, file.errorString()));
        return kHistoryFileOpenError;
    }
    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForName("UTF-8"));
    stream.setGenerateByteOrderMark(true);
    for (const StNetworkEventInfo &event : events)
        stream << FormatHistoryTextLine(event) << '\n';
    stream.flush();
    QString error;
    if (stream.status() != QTextStream::Ok || !file.flush() || !CommitWholeFile(file, &error)) {
        file.cancelWriting();
        OutputDebugLog(QStringLiteral("[ERR][CHistoryFileWriteThread::WriteReportedTextFile] write %1: %2")
                           .arg(path, error));
        return kHistoryFileOpenError;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The network manager's side

int CNetworkManager::ReadHistoryFile()
{
    OutputDebugLog(QStringLiteral("CNetworkManager::ReadHistoryFile Start"));
    CHistoryFileWriteThread *writer = m_historyFileWriteThread;
    if (writer)
        writer->SetWriteHold(true);
    int result = 0;
    QList<StNetworkEventInfo> rows;
    QFile file(HistoryCsvPath());
    if (!file.exists()) {
        OutputDebugLog(QStringLiteral("ReadHistoryFile:HistoryFileNotExist"));
    } else if (!file.open(QIODevice::ReadOnly)) {
        OutputDebugLog(QStringLiteral("ReadHistoryFile:HistoryFileOpenError"));
        result = kHistoryFileOpenError;
    } else {
        // Only the rows the list keeps are read, from the end of the file.
        result = ReadHistoryCsv(file, kHistoryKeptRows, kHistoryReadBytes, rows);
        file.close();
    }
    bool registeredMeanwhile = false;
    {
        // Events registered before the read ended come after the file's rows.
        QMutexLocker lock(&m_mxEvent);
        QList<StNetworkEventInfo> registered;
        registered.swap(m_networkEventInfoList);
        registeredMeanwhile = !registered.isEmpty();
        for (const StNetworkEventInfo &event : qAsConst(rows))
            AppendNetworkEventInfo(event);
        for (const StNetworkEventInfo &event : qAsConst(registered))
            AppendNetworkEventInfo(event);
    }
    if (writer)
        writer->SetWriteHold(false);
    if (result == kHistoryFileInvalidLine) {
        // Event 61 tells that a part of the file was discarded; its write
        // request rewrites both files without the broken record.
        QMutexLocker lock(&m_mxEvent);
        AppendNetworkEventInfo(StNetworkEventInfo(QDateTime::currentDateTime(), EV_HISTORY_FILE_INVALID));
    }
    if (writer) {
        if (registeredMeanwhile)
            writer->RequestHistoryFileSave();
        else if (result != kHistoryFileOpenError)
            writer->RequestHistoryTextSave(HistoryTextPath());
    }
    if (!rows.isEmpty() || result == kHistoryFileInvalidLine)
        SendNotifyRequest(kNotifyHistoryArea, QStringLiteral("Read History File."));
    OutputDebugLog(QStringLiteral("CNetworkManager::ReadHistoryFile Finish"));
    return result;
}

int CNetworkManager::SaveHistoryFile(const QString &path)
{
    if (!m_historyFileWriteThread || !m_historyFileWriteThread->isRunning()) {
        OutputDebugLog(QStringLiteral("[ERR][CNetworkManager::SaveHistoryFile] no writer for %1").arg(path));
        return kHistoryWriterNotRunning;
    }
    m_historyFileWriteThread->RequestHistoryTextSave(path, true);
    return 0;
}

int CNetworkManager::DeleteHistoryFile()
{
    OutputDebugLog(QStringLiteral("CNetworkManager::DeleteHistoryFile Start"));
    QFile::remove(HistoryCsvPath());
    QFile::remove(HistoryTextPath());
    OutputDebugLog(QStringLiteral("CNetworkManager::DeleteHistoryFile Finish"));
    return 0;
}
