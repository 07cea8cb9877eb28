// The history files: what "history.csv" holds as Python's csv module reads
// it (names from the network with commas, quotes and line breaks), the
// history restored at the next start, a broken record that costs only
// itself, the writer's rewrites per burst and per stream, a file that
// cannot be opened, the interface change, the export and the deletion; and
// the monitor thread taking a queued event at once in the middle of a long
// turn.

#include "event_queue.h"
#include "history_file.h"
#include "network_controller.h"
#include "network_manager.h"
#include "search_reply.h"
#include "test_helpers.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// The most rewrites the writer may make for requests that came in over ms:
// one per gap, after the first ones at once, and the one that writes the end.
int RewriteBound(qint64 ms)
{
    return int(ms / CHistoryFileWriteThread::kRewriteGapMs) + CHistoryFileWriteThread::kRewriteBurst + 1;
}

const QByteArray kSwitch = QByteArray::fromHex("025100000001");
const QByteArray kDevice = QByteArray::fromHex("025100000033");

// Every record of the file as Python's csv module reads it.
QJsonArray PythonRows(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))\n"),
                  path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return QJsonArray();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList Codes(CNetworkManager &m)
{
    QList<StNetworkEventInfo> events;
    m.GetNetworkEventInfo(events);
    QStringList out;
    for (const StNetworkEventInfo &e : events)
        out << QString::number(e.GetCode());
    return out;
}

const char kLine1[] = "20260101120000,21,025100000001,025100000001,4,025100000001,4,5,,0,0,,0,0\n";
const char kLine2[] = "20260101120001,46,025100000001,025100000001,0,,0,0,\"stage, \"\"A\"\"\",0,0,,0,0\n";
const char kLine3[] = "20260101120002,2,025100000001,025100000001,3-7,,0,0,,0,0,,0,0\n";

} // namespace

class TestHistoryFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pythonReadsEveryRowAndRestartRestores();
    void brokenRecordCostsOnlyItself_data();
    void brokenRecordCostsOnlyItself();
    void emptyLinesAloneRaiseNothing();
    void hugeFileGivesTheNewestRows();
    void burstGivesAFewRewrites();
    void streamIsPacedAndItsLastEventWritten();
    void queuedEventWakesTheMonitorTurn();
    void unopenableFileChangesNeither();
    void interfaceChangeKeepsHistory();
    void exportAndDelete();
    void userSaveReportsItsResultApartFromTheDataFiles();

private:
    // A manager with its threads running.
    CNetworkManager &Start();
    void Stop();
    // Waits until the writer has served every request queued so far.
    // Waits until the writer has served what was asked since the last wait
    // (or since Start) and nothing is queued.
    bool WaitWriter(CNetworkManager &m);

    QTemporaryDir m_dataHome;
    CTestStore m_store;
    CTestServices m_services;
    std::unique_ptr<CNetworkController> m_controller; // only where a test needs one
    std::unique_ptr<CNetworkManager> m_manager;
    // The writer's served count at the end of the last wait: a request the
    // writer serves before the next wait begins still counts.
    int m_served = 0;
};

void TestHistoryFile::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
}

void TestHistoryFile::init()
{
    QDir(GetFolderPath(1)).removeRecursively();
    m_services.m_store = &m_store;
    CMainWindowServices::SetServices(&m_services);
}

void TestHistoryFile::cleanup()
{
    Stop();
    m_services.m_controller = nullptr;
    m_controller.reset();
    CMainWindowServices::SetServices(nullptr);
}

CNetworkManager &TestHistoryFile::Start()
{
    m_manager.reset(new CNetworkManager);
    m_manager->SetMonitorTiming(20, 60000);
    m_manager->StartAllThread();
    // The writer reads the history back as it starts.
    QElapsedTimer timer;
    timer.start();
    while (!m_manager->HistoryWriter()->IsHistoryRead() && timer.elapsed() < 30000)
        QTest::qWait(5);
    m_served = m_manager->HistoryWriter()->ServedCount();
    return *m_manager;
}

void TestHistoryFile::Stop()
{
    if (!m_manager)
        return;
    m_manager->StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishAllThread(), 30000);
    m_manager.reset();
}

bool TestHistoryFile::WaitWriter(CNetworkManager &m)
{
    QElapsedTimer timer;
    timer.start();
    while (m.HistoryWriter()->PendingRequests() != 0 || m.HistoryWriter()->ServedCount() == m_served) {
        if (timer.elapsed() > 30000)
            return false;
        QTest::qWait(5);
    }
    m_served = m.HistoryWriter()->ServedCount();
    return true;
}

void TestHistoryFile::pythonReadsEveryRowAndRestartRestores()
{
    CNetworkManager &m = Start();
    const QString name = QStringLiteral("Stage \"left\", rack 2\nfront");
    m.RegistNetworkEventInfoListSafemode(kSwitch, EV_DANTE_SAFE_MODE, 0, name);
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 3, -1);
    m.RegistNetworkEventInfoListLoopTrap(kSwitch, EV_LOOP_DETECT, 7);
    m.RegistNetworkEventInfoListLoopTrap(kSwitch, EV_LOOP_DETECT, 3);
    StEventData trap;
    std::memset(&trap, 0, sizeof(trap));
    trap.argument3 = -2;
    m.RegistNetworkEventInfoListCmn(kSwitch, 0x20030000, trap);
    m.DeleteEventCaution(kSwitch, EV_LOOP_DETECT, 7);
    QVERIFY(WaitWriter(m));
    QList<StNetworkEventInfo> written;
    m.GetNetworkEventInfo(written);
    QCOMPARE(written.size(), 6);

    const QJsonArray rows = PythonRows(HistoryCsvPath());
    QCOMPARE(rows.size(), written.size());
    for (const QJsonValue &row : rows)
        QCOMPARE(row.toArray().size(), 14);
    QCOMPARE(rows.at(0).toArray().at(8).toString(), name);
    QCOMPARE(rows.at(1).toArray().at(7).toString(), QStringLiteral("4294967295"));
    QCOMPARE(rows.at(3).toArray().at(4).toString(), QStringLiteral("3-7"));
    QCOMPARE(rows.at(4).toArray().at(4).toString(), QString());
    QCOMPARE(rows.at(4).toArray().at(13).toString(), QStringLiteral("4294967294"));
    QCOMPARE(rows.at(5).toArray().at(4).toString(), QStringLiteral("3"));
    QVERIFY(ReadFile(HistoryTextPath()).startsWith("\xEF\xBB\xBF"));

    // The next start reads the same history back.
    Stop();
    CNetworkManager &again = Start();
    QList<StNetworkEventInfo> read;
    again.GetNetworkEventInfo(read);
    QCOMPARE(read.size(), written.size());
    for (int i = 0; i < read.size(); ++i) {
        const StNetworkEventInfo &a = written.at(i);
        const StNetworkEventInfo &b = read.at(i);
        QCOMPARE(b.GetTime().toString(QStringLiteral("yyyyMMddhhmmss")), a.GetTime().toString(QStringLiteral("yyyyMMddhhmmss")));
        QCOMPARE(b.GetCode(), a.GetCode());
        QCOMPARE(b.GetMacAddr(), a.GetMacAddr());
        QCOMPARE(b.GetPortList(), a.GetPortList());
        QCOMPARE(b.GetMacPortInfo().GetMacAddr(), a.GetMacPortInfo().GetMacAddr());
        QCOMPARE(b.GetValue1(), a.GetValue1());
        QCOMPARE(b.GetText1(), a.GetText1());
        QCOMPARE(b.GetValue5(), a.GetValue5());
    }
}

void TestHistoryFile::brokenRecordCostsOnlyItself_data()
{
    QTest::addColumn<QByteArray>("broken");
    QTest::newRow("a fifteenth field") << QByteArray("20260101120009,1,,,,,0,0,a,b,0,0,,0,0\n");
    QTest::newRow("a short line") << QByteArray("20260101120009,21,025100000001\n");
    QTest::newRow("one field") << QByteArray("20260101120009\n");
    QTest::newRow("a quote that never closes") << QByteArray("20260101120009,46,,,,,0,0,\"name,0,0,,0,0\n");
    QTest::newRow("text after a closing quote") << QByteArray("20260101120009,46,,,,,0,0,\"name\"x,0,0,,0,0\n");
}

void TestHistoryFile::brokenRecordCostsOnlyItself()
{
    QFETCH(QByteArray, broken);
    WriteFile(HistoryCsvPath(), QByteArray("\xEF\xBB\xBF") + kLine1 + broken + kLine2 + "\r\n" + kLine3);
    CNetworkManager &m = Start();
    // The empty line holds no event: it is skipped.
    QCOMPARE(Codes(m), QStringList({"21", "46", "2", "61"}));
    QList<StNetworkEventInfo> events;
    m.GetNetworkEventInfo(events);
    QCOMPARE(events.at(1).GetText1(), QStringLiteral("stage, \"A\""));
    QCOMPARE(events.at(2).GetPortList(), QList<uint>({3, 7}));
    // Event 61's rewrite leaves the broken record and the empty line out.
    QTRY_VERIFY_WITH_TIMEOUT(!ReadFile(HistoryCsvPath()).contains("20260101120009"), 30000);
    QCOMPARE(PythonRows(HistoryCsvPath()).size(), 4);
}

void TestHistoryFile::emptyLinesAloneRaiseNothing()
{
    WriteFile(HistoryCsvPath(), QByteArray("\xEF\xBB\xBF\n") + kLine1 + "\n\r\n" + kLine3 + "\n");
    CNetworkManager &m = Start();
    QCOMPARE(Codes(m), QStringList({"21", "2"}));
}

void TestHistoryFile::hugeFileGivesTheNewestRows()
{
    // Gigabytes of old text (sparse: no disk is spent), a broken record far
    // behind the rows kept, then 1200 rows; the read takes the newest 1000
    // from the end and stays within its bound.
    QByteArray rows;
    for (int i = 0; i < 1200; ++i)
        rows += "20260101120000," + QByteArray::number(1000 + i) + ",025100000001,,,,0,0,\"stage\nleft\",0,0,,0,0\n";
    {
        WriteFile(HistoryCsvPath(), QByteArray());
        QFile file(HistoryCsvPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(qint64(3) << 30));
        QVERIFY(file.seek(file.size()));
        QVERIFY(file.write("broken,line\n" + rows) > 0);
    }
    CNetworkManager &m = Start();
    QVERIFY(m.HistoryWriter()->IsHistoryRead());
    const QStringList codes = Codes(m);
    QCOMPARE(codes.size(), 1000);
    QCOMPARE(codes.first(), QStringLiteral("1200"));
    QCOMPARE(codes.last(), QStringLiteral("2199"));
    QList<StNetworkEventInfo> events;
    m.GetNetworkEventInfo(events);
    QCOMPARE(events.first().GetText1(), QStringLiteral("stage\nleft"));

    // The writer appends after them.
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 1, 0);
    QVERIFY(WaitWriter(m));
    const QJsonArray written = PythonRows(HistoryCsvPath());
    QCOMPARE(written.size(), 1000);
    QCOMPARE(written.at(0).toArray().at(1).toString(), QStringLiteral("1201"));
    QCOMPARE(written.at(999).toArray().at(1).toString(), QString::number(EV_POE_STOP));
}

void TestHistoryFile::burstGivesAFewRewrites()
{
    CNetworkManager &m = Start();
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 1, 0);
    QVERIFY(WaitWriter(m));
    const int before = m.HistoryWriter()->RewriteCount();
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 1000; ++i)
        m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, i, 0);
    const qint64 burstMs = burst.elapsed();
    QVERIFY(WaitWriter(m));
    // At most one rewrite per gap while the burst came in, after the first
    // ones at once, and the one that writes its end (a busy machine
    // stretches the burst, never the rule). How few: bench_history_write.
    const int rewrites = m.HistoryWriter()->RewriteCount() - before;
    const int bound = RewriteBound(burstMs);
    qInfo("1000 events in %lld ms: %d rewrites (at most %d)", static_cast<long long>(burstMs), rewrites, bound);
    QVERIFY(rewrites >= 1);
    QVERIFY2(rewrites <= bound, qPrintable(QStringLiteral("%1 > %2").arg(rewrites).arg(bound)));
    QCOMPARE(PythonRows(HistoryCsvPath()).size(), 1000);
}

void TestHistoryFile::streamIsPacedAndItsLastEventWritten()
{
    CNetworkManager &m = Start();
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 1, 0);
    QVERIFY(WaitWriter(m));

    // A stream of about 500 events a second for half a second.
    const int before = m.HistoryWriter()->RewriteCount();
    QElapsedTimer stream;
    stream.start();
    int sent = 0;
    while (stream.elapsed() < 500) {
        m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 100 + sent++, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const qint64 streamMs = stream.elapsed();
    // The last event of the stream reaches the file without a further event.
    const QByteArray last = QByteArray(",3,025100000001,025100000001,") + QByteArray::number(100 + sent - 1) + ',';
    QTRY_VERIFY_WITH_TIMEOUT(ReadFile(HistoryCsvPath()).contains(last), 30000);
    // One rewrite per gap while the stream ran, the first ones at once, and
    // the one that writes its end.
    const int rewrites = m.HistoryWriter()->RewriteCount() - before;
    const int bound = RewriteBound(streamMs);
    qInfo("%d events in %lld ms: %d rewrites (at most %d)", sent, streamMs, rewrites, bound);
    QVERIFY2(rewrites <= bound, qPrintable(QStringLiteral("%1 > %2").arg(rewrites).arg(bound)));

    // A single event after it is one rewrite of its own.
    QVERIFY(WaitWriter(m));
    const int quiet = m.HistoryWriter()->RewriteCount();
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 7777, 0);
    QTRY_VERIFY_WITH_TIMEOUT(ReadFile(HistoryCsvPath()).contains(",7777,"), 30000);
    // The count follows the text files' commit, after the CSV file's.
    QVERIFY(WaitWriter(m));
    QCOMPARE(m.HistoryWriter()->RewriteCount(), quiet + 1);
}

void TestHistoryFile::queuedEventWakesTheMonitorTurn()
{
    m_controller.reset(new CNetworkController);
    m_services.m_controller = m_controller.get();
    m_manager.reset(new CNetworkManager);
    // A turn far longer than the test may wait: only the queue's wake can
    // bring the event in.
    m_manager->SetMonitorTiming(600000, 600000);
    m_manager->StartAllThread();

    StEventData event;
    std::memset(&event, 0, sizeof event);
    std::memcpy(event.deviceMac, kSwitch.constData(), 6);
    event.eventCode = EV_FAN_STOP;
    QCOMPARE(m_controller->SetEventData(&event), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->EventDataCount(), size_t(0), 30000);
}

void TestHistoryFile::unopenableFileChangesNeither()
{
    CNetworkManager &m = Start();
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 1, 0);
    QVERIFY(WaitWriter(m));
    const QByteArray csvBefore = ReadFile(HistoryCsvPath());
    QVERIFY(!csvBefore.isEmpty());
    // "history.txt" cannot be opened for writing: "history.csv" stays too.
    QVERIFY(QFile::remove(HistoryTextPath()));
    QVERIFY(QDir().mkpath(HistoryTextPath()));
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 2, 0);
    QVERIFY(WaitWriter(m));
    QCOMPARE(ReadFile(HistoryCsvPath()), csvBefore);
    // The next event tries again with the whole list.
    QVERIFY(QDir(HistoryTextPath()).removeRecursively());
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 3, 0);
    QVERIFY(WaitWriter(m));
    QCOMPARE(PythonRows(HistoryCsvPath()).size(), 3);
    QCOMPARE(ReadFile(HistoryTextPath()).count('\n'), 3);
}

void TestHistoryFile::interfaceChangeKeepsHistory()
{
    CNetworkManager &m = Start();
    m.UpdateNetworkInfo(MakeSearchReply(kSwitch, {kDevice}).get());
    m.RegistNetworkCautionInfoListCmn(kSwitch, EV_FAN_STOP, 0, 0);
    m.RegistNetworkEventInfoListLoopTrap(kSwitch, EV_FAN_STOP, 0);
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 1, 0);
    QVERIFY(WaitWriter(m));
    m.NotifyNetworkIFChange();
    QList<StNetworkCautionInfo> cautions;
    m.GetNetowrkCautionInfo(cautions);
    QVERIFY(cautions.isEmpty());
    QCOMPARE(Codes(m), QStringList({"1", "3"}));
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 2, 0);
    QVERIFY(WaitWriter(m));
    QCOMPARE(PythonRows(HistoryCsvPath()).size(), 3);
}

void TestHistoryFile::exportAndDelete()
{
    CNetworkManager &m = Start();
    const QString exported = m_dataHome.filePath(QStringLiteral("export/history.txt"));
    QDir().mkpath(QFileInfo(exported).path());
    // An empty history writes nothing.
    m.SaveHistoryFile(exported);
    QVERIFY(WaitWriter(m));
    QVERIFY(!QFile::exists(exported));
    QVERIFY(!QFile::exists(HistoryCsvPath()));
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 1, 0);
    QVERIFY(WaitWriter(m));
    m.SaveHistoryFile(exported);
    QVERIFY(WaitWriter(m));
    const QByteArray bytes = ReadFile(exported);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d: .+\\n$")).match(text).hasMatch(),
             qPrintable(text));
    // Deleting leaves no files until the next event.
    QCOMPARE(m.DeleteAllNetworkEventInfo(), 0);
    QTest::qWait(50);
    QVERIFY(!QFile::exists(HistoryCsvPath()));
    QVERIFY(!QFile::exists(HistoryTextPath()));
    Stop();
    CNetworkManager &again = Start();
    QVERIFY(Codes(again).isEmpty());
}

// The results of the user's saves, as the writer thread tells them.
class CSaveResultServices : public CTestServices
{
public:
    void EmitNotifyHistoryFileSaved(const QString &path, int result) override
    {
        QMutexLocker lock(&m_mutex);
        m_results << qMakePair(path, result);
    }
    QList<QPair<QString, int>> Results()
    {
        QMutexLocker lock(&m_mutex);
        return m_results;
    }

private:
    QMutex m_mutex;
    QList<QPair<QString, int>> m_results;
};

void TestHistoryFile::userSaveReportsItsResultApartFromTheDataFiles()
{
    CSaveResultServices services;
    services.m_store = &m_store;
    CMainWindowServices::SetServices(&services);
    const QString bad = m_dataHome.filePath(QStringLiteral("no/such/folder/history.txt"));
    const QString good = m_dataHome.filePath(QStringLiteral("saved.txt"));
    {
        // No writer: the save says so at once.
        CNetworkManager idle;
        QCOMPARE(idle.SaveHistoryFile(good), kHistoryWriterNotRunning);
    }
    CNetworkManager &m = Start();
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 1, 0);
    QVERIFY(WaitWriter(m));
    // A save that cannot be written reports its failure; the data files
    // are written apart from it and still take the next event.
    QCOMPARE(m.SaveHistoryFile(bad), 0);
    m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, 2, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!services.Results().isEmpty() && m.HistoryWriter()->PendingRequests() == 0
                                 && PythonRows(HistoryCsvPath()).size() == 2,
                             30000);
    QVERIFY(WaitWriter(m));
    QVERIFY(!QFile::exists(bad));
    QCOMPARE(services.Results(), (QList<QPair<QString, int>>{{bad, kHistoryFileOpenError}}));
    QCOMPARE(m.SaveHistoryFile(good), 0);
    QVERIFY(WaitWriter(m));
    QCOMPARE(services.Results().value(1), qMakePair(good, 0));
    QVERIFY(ReadFile(good).startsWith("\xEF\xBB\xBF"));
    Stop();
    CMainWindowServices::SetServices(&m_services);
}

TZN_TEST_GUILESS_MAIN(TestHistoryFile)
#include "tst_history_file.moc"
