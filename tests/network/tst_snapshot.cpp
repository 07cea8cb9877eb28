// The snapshot file and the differences it shows: what a save writes (read
// back by a separate reader written from the file's layout), what a read
// reports for each kind of damage, that a failed save keeps the old file,
// and the difference cautions and history rows, each registered once.

#include "event_queue.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "snapshot.h"
#include "snapshot_save_thread.h"
#include "test_helpers.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("0260000000") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

const QByteArray kSwitchA = MacOf(0x0a);
const QByteArray kSwitchB = MacOf(0x0b);
const QByteArray kDev3 = MacOf(0x33);
const QByteArray kDev5 = MacOf(0x55);
const QByteArray kPc = MacOf(0xfe);

QString Hex(const QByteArray &mac)
{
    return QString::fromLatin1(mac.toHex());
}

// A store that keeps the names the snapshot gives it and hands them back as
// records, as the real store does.
class CNameStore : public CTestStore
{
public:
    int GetModelDataInfoList(QList<StModelDataInfo> &out) override
    {
        QMutexLocker lock(&m_mx);
        for (auto it = m_model.cbegin(); it != m_model.cend(); ++it) {
            StModelDataInfo r = MakeRecord(it.key(), it.value());
            r.SetSystemName(m_system.value(it.key()));
            r.SetColorModelName(m_color.value(it.key()));
            out.append(r);
        }
        return 0;
    }
    int SetModelDataModelName(const QByteArray &mac, const QString &name) override
    {
        QMutexLocker lock(&m_mx);
        m_model.insert(mac, name);
        return 0;
    }
    int SetModelDataSystemName(const QByteArray &mac, const QString &name) override
    {
        QMutexLocker lock(&m_mx);
        m_system.insert(mac, name);
        if (!m_model.contains(mac))
            m_model.insert(mac, QString());
        return 0;
    }
    int SetModelDataColorModelName(const QByteArray &mac, const QString &name) override
    {
        QMutexLocker lock(&m_mx);
        m_color.insert(mac, name);
        return 0;
    }
    QString SystemName(const QByteArray &mac) const
    {
        QMutexLocker lock(&m_mx);
        return m_system.value(mac);
    }
    QString ModelName(const QByteArray &mac) const
    {
        QMutexLocker lock(&m_mx);
        return m_model.value(mac);
    }
    QString ColorName(const QByteArray &mac) const
    {
        QMutexLocker lock(&m_mx);
        return m_color.value(mac);
    }
    void ClearNames()
    {
        QMutexLocker lock(&m_mx);
        m_model.clear();
        m_system.clear();
        m_color.clear();
    }
    // While held, the save thread's kind query stands for a device query
    // that takes long: it waits until released (at most 10 s, so that a
    // fault ends the test). Other threads (terminal learning) pass.
    int GetModelType(const QByteArray &mac) override
    {
        if (m_hold.load() && qobject_cast<CSnapshotSaveThread *>(QThread::currentThread())) {
            m_entered.release();
            m_released.tryAcquire(1, 10000);
        }
        return CTestStore::GetModelType(mac);
    }
    std::atomic<bool> m_hold{false};
    QSemaphore m_entered;
    QSemaphore m_released;

private:
    mutable QMutex m_mx;
    QMap<QByteArray, QString> m_model;
    QMap<QByteArray, QString> m_system;
    QMap<QByteArray, QString> m_color;
};

class CSnapServices : public CTestServices
{
public:
    void EmitNotifySnapshotFileSaveComplete() override { m_saveComplete.fetch_add(1); }
    std::atomic<int> m_saveComplete{0};
};

// The reader of snapshot.nms, written from the file's layout only: UTF-8
// with a byte-order mark, bracketed sections, "key = value" lines, values of
// [COMMENT], [MODELTYPE] and [SYSTEMNAME] quoted with backslash escapes.
const char *const kPythonReader = R"PY(
import json, sys
raw = open(sys.argv[1], 'rb').read()
out = {'bom': raw.startswith(b'\xef\xbb\xbf')}
text = raw.decode('utf-8-sig')
sections = {}
order = []
cur = None
for line in text.splitlines():
    if not line:
        continue
    if line.startswith('[') and line.endswith(']'):
        cur = line[1:-1]
        order.append(cur)
        sections.setdefault(cur, [])
        continue
    key, _, value = line.partition(' = ')
    sections[cur].append([key, value])
def unquote(v):
    assert v[0] == '"' and v[-1] == '"', v
    s, res, esc = v[1:-1], '', False
    for c in s:
        if esc:
            res += c; esc = False
        elif c == '\\':
            esc = True
        else:
            res += c
    return res
out['order'] = order
out['format'] = dict(sections.get('FORMAT', []))
out['connection'] = sections.get('CONNECTION', [])
out['comment'] = {k: unquote(v) for k, v in sections.get('COMMENT', [])}
out['modeltype'] = {k: unquote(v) for k, v in sections.get('MODELTYPE', [])}
out['systemname'] = {k: unquote(v) for k, v in sections.get('SYSTEMNAME', [])}
print(json.dumps(out))
)PY";

QJsonObject ReadWithPython(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kPythonReader), path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kHeader = "\xef\xbb\xbf[FORMAT]\nTYPE = NETWORK_SNAPSHOT_QV\nVERSION = 1.1\n\n";

int CountCautions(CNetworkManager &m, int code)
{
    QList<StNetworkCautionInfo> list;
    m.GetNetowrkCautionInfo(list);
    return static_cast<int>(std::count_if(list.cbegin(), list.cend(),
                                          [code](const StNetworkCautionInfo &c) { return c.GetCode() == code; }));
}

QList<StNetworkEventInfo> EventsOf(CNetworkManager &m, int code)
{
    QList<StNetworkEventInfo> list;
    m.GetNetworkEventInfo(list);
    QList<StNetworkEventInfo> out;
    for (const StNetworkEventInfo &e : list) {
        if (e.GetCode() == code)
            out.append(e);
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

class TestSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveWritesWhatAReaderReadsBack();
    void savingWithoutThePcLinkWritesEveryLink();
    void readResults_data();
    void readResults();
    void versionTellsTheNameEscaping_data();
    void versionTellsTheNameEscaping();
    void commentChangeRewritesFromStoredLinks();
    void failedSaveKeepsOldFile();
    void saveWithRefresh_data();
    void saveWithRefresh();
    void differencesRegisteredOnceAndEndWithMatch();
    void differenceKinds_data();
    void differenceKinds();
    void differencesWaitForTheFirstSearch();
    void emptyNetworkSettlesAfterTwoIntervals();

private:
    QString DataPath() const { return CSnapshot::SnapshotFilePath(); }
    // The live network: switch A with the PC on port 1 and the devices on
    // the given ports (index = port - 1).
    void Live(const QList<QByteArray> &slotMacs);
    // The end of the monitor's first search interval (its ageing), after
    // which the switch's terminal learning (no controller here: its read
    // fails at once) lets the differences count.
    bool Settle()
    {
        QTest::qWait(2); // the search interval (1 ms) since the start passes
        m_manager->DeleteConnectInfoListLostCntOver();
        return WaitFor([this] { return m_manager->IsNetworkSettled(); }, 10000);
    }

    QTemporaryDir m_home;
    CNameStore m_store;
    CSnapServices m_services;
    std::unique_ptr<CNetworkManager> m_manager;
    std::unique_ptr<CSnapshot> m_snapshot;
};

void TestSnapshot::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
}

void TestSnapshot::init()
{
    m_store.m_hold.store(false);
    QFile::remove(DataPath());
    QDir(DataPath()).removeRecursively();
    m_store.Clear();
    m_store.ClearNames();
    m_services.m_store = &m_store;
    m_services.SetNetworkIF(QStringLiteral("none"), kPc);
    CMainWindowServices::SetServices(&m_services);
    m_manager.reset(new CNetworkManager);
    // A search interval of 1 ms: the first ageing ends the first search.
    m_manager->SetMonitorTiming(0, 1);
    m_services.m_manager = m_manager.get();
    m_snapshot.reset(new CSnapshot(&m_services));
    m_services.m_snapshot = m_snapshot.get();
}

void TestSnapshot::cleanup()
{
    m_services.m_snapshot = nullptr;
    m_snapshot.reset();
    // The learning threads read the services' manager: they end first.
    if (m_manager) {
        m_manager->StopRequestAllThread();
        QVERIFY(WaitFor([this] { return m_manager->IsFinishAllThread(); }, 10000));
    }
    m_services.m_manager = nullptr;
    m_manager.reset();
    CMainWindowServices::SetServices(nullptr);
}

void TestSnapshot::Live(const QList<QByteArray> &slotMacs)
{
    QList<QByteArray> macs = slotMacs;
    macs.prepend(kPc);
    m_manager->UpdateNetworkInfo(MakeSearchReply(kSwitchA, macs).get());
}

void TestSnapshot::saveWritesWhatAReaderReadsBack()
{
    Live({QByteArray(), kDev3, QByteArray(), kSwitchB});
    m_store.SetModelDataModelName(kSwitchA, QStringLiteral("SWX2310-10G"));
    m_store.SetModelDataColorModelName(kDev3, QStringLiteral("DEV_WHITE"));
    m_store.SetModelDataModelName(kDev3, QStringLiteral("DEV"));
    // A name from a device that tries to add a link of its own.
    const QString hostile = QStringLiteral("evil\n[CONNECTION]\n0260000000aa_7 = 0260000000bb");
    m_store.SetModelDataSystemName(kSwitchB, hostile);
    m_snapshot->ChangeModelComment(kDev3, QStringLiteral("rack \"A\", slot\\2"));

    QCOMPARE(m_snapshot->SaveSnapshotFile(CSnapshot::kSaveLive), 0);
    const QJsonObject file = ReadWithPython(DataPath());
    QVERIFY(!file.isEmpty());
    QVERIFY(file.value(QStringLiteral("bom")).toBool());
    QCOMPARE(file.value(QStringLiteral("order")).toArray(),
             QJsonArray({QStringLiteral("FORMAT"), QStringLiteral("CONNECTION"), QStringLiteral("COMMENT"),
                         QStringLiteral("MODELTYPE"), QStringLiteral("SYSTEMNAME")}));
    QCOMPARE(file.value(QStringLiteral("format")).toObject().value(QStringLiteral("TYPE")).toString(),
             QStringLiteral("NETWORK_SNAPSHOT_QV"));
    const QJsonArray links = file.value(QStringLiteral("connection")).toArray();
    QStringList written;
    for (const QJsonValue &v : links)
        written << v.toArray().at(0).toString() + QLatin1Char('=') + v.toArray().at(1).toString();
    QCOMPARE(written, QStringList({Hex(kSwitchA) + QStringLiteral("_1=") + Hex(kPc),
                                   Hex(kSwitchA) + QStringLiteral("_3=") + Hex(kDev3),
                                   Hex(kSwitchA) + QStringLiteral("_5=") + Hex(kSwitchB)}));
    QCOMPARE(file.value(QStringLiteral("comment")).toObject().value(Hex(kDev3)).toString(),
             QStringLiteral("rack \"A\", slot\\2"));
    QCOMPARE(file.value(QStringLiteral("modeltype")).toObject().value(Hex(kDev3)).toString(),
             QStringLiteral("DEV_WHITE"));
    QCOMPARE(file.value(QStringLiteral("systemname")).toObject().value(Hex(kSwitchB)).toString(),
             QStringLiteral("evil [CONNECTION] 0260000000aa_7 = 0260000000bb"));

    // Read back by the program itself: the same links, the names and the
    // comment, and no link from the system name.
    m_store.ClearNames();
    QCOMPARE(m_snapshot->ReadSnapshotFile(), 0);
    const QList<StSnapConnectInfo> snaps = m_snapshot->GetSnapConnectInfoList();
    QCOMPARE(snaps.size(), 3);
    QCOMPARE(snaps.at(1).GetMacAddr(), kDev3);
    QCOMPARE(snaps.at(1).GetPort(), 3);
    StModelCommentInfo comment;
    m_snapshot->GetModelCommentInfo(kDev3, comment);
    QCOMPARE(comment.GetComment(), QStringLiteral("rack \"A\", slot\\2"));
    QCOMPARE(m_store.SystemName(kSwitchB), QStringLiteral("evil [CONNECTION] 0260000000aa_7 = 0260000000bb"));
    QCOMPARE(m_store.ColorName(kDev3), QStringLiteral("DEV_WHITE"));
    QCOMPARE(m_store.ModelName(kDev3), QStringLiteral("DEV"));
}

void TestSnapshot::savingWithoutThePcLinkWritesEveryLink()
{
    // The PC hangs on a switch that is not managed: its own link is not in
    // the network, and every link is written.
    m_services.SetNetworkIF(QStringLiteral("none"), MacOf(0xfd));
    Live({kSwitchB});
    QCOMPARE(m_snapshot->SaveSnapshotFile(CSnapshot::kSaveLive), 0);
    const QJsonArray links = ReadWithPython(DataPath()).value(QStringLiteral("connection")).toArray();
    QCOMPARE(links.size(), 2);
}

void TestSnapshot::readResults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("links");

    const QByteArray link = "[CONNECTION]\n" + Hex(kSwitchA).toLatin1() + "_3 = " + Hex(kDev3).toLatin1() + "\n";
    QTest::newRow("good, CR LF") << QByteArray(kHeader + link).replace("\n", "\r\n") << 0 << 0 << 1;
    QTest::newRow("truncated header") << QByteArray("\xef\xbb\xbf[FORMAT]\nTYPE = NETWORK_SNAPSHOT_QV\n")
                                      << int(CSnapshot::kFileBadHeader) << int(EV_SNAPSHOT_FILE_INVALID) << 0;
    QTest::newRow("blank after [FORMAT]") << QByteArray("[FORMAT] \nTYPE = NETWORK_SNAPSHOT_QV\nVERSION = 1.1\n" + link)
                                          << int(CSnapshot::kFileBadHeader) << int(EV_SNAPSHOT_FILE_INVALID) << 0;
    QTest::newRow("type lower case") << QByteArray("[FORMAT]\nTYPE = network_snapshot_qv\nVERSION = 1.1\n" + link)
                                     << int(CSnapshot::kFileBadHeader) << int(EV_SNAPSHOT_FILE_INVALID) << 0;
    QTest::newRow("version without point") << QByteArray("[FORMAT]\nxTYPEx=NETWORK_SNAPSHOT\nVERSION = 11\n" + link)
                                           << int(CSnapshot::kFileBadHeader) << int(EV_SNAPSHOT_FILE_INVALID) << 0;
    QTest::newRow("old type, loose key") << QByteArray("[FORMAT]\nxTYPEx=NETWORK_SNAPSHOT\nVERSION=3.7\n" + link)
                                         << 0 << 0 << 1;
    QTest::newRow("port 0") << QByteArray(kHeader + link + Hex(kSwitchA).toLatin1() + "_0 = " + Hex(kDev5).toLatin1()
                                          + "\n")
                            << int(CSnapshot::kFileBadLine) << int(EV_SNAPSHOT_FILE_BAD_VALUE) << 1;
    QTest::newRow("line without = ignored") << QByteArray(kHeader + link + "nothing here\n") << 0 << 0 << 1;
    QTest::newRow("unknown section drops its lines")
        << QByteArray(kHeader + "[OTHER]\n" + Hex(kSwitchA).toLatin1() + "_3 = " + Hex(kDev3).toLatin1() + "\n" + link)
        << int(CSnapshot::kFileBadLine) << int(EV_SNAPSHOT_FILE_BAD_VALUE) << 1;
    QTest::newRow("duplicate comment, later lines read")
        << QByteArray(kHeader + "[COMMENT]\n" + Hex(kDev3).toLatin1() + " = \"one\"\n" + Hex(kDev3).toLatin1()
                      + " = \"two\"\n" + link)
        << int(CSnapshot::kFileDupComment) << int(EV_SNAPSHOT_FILE_DUP_MAC) << 1;
    // What a snapshot may hold, and one link more: that file is refused
    // whole, nothing of it stored.
    const auto links = [](int count) {
        QByteArray body = "[CONNECTION]\n";
        for (int i = 0; i < count; ++i)
            body += Hex(kSwitchA).toLatin1() + "_3 = 0261" + QByteArray::number(i, 16).rightJustified(8, '0') + "\n";
        return body;
    };
    QTest::newRow("as many links as a snapshot may hold")
        << QByteArray(kHeader + links(CSnapshot::kMaxEntries)) << 0 << 0 << int(CSnapshot::kMaxEntries);
    QTest::newRow("one link too many") << QByteArray(kHeader + links(CSnapshot::kMaxEntries + 1))
                                       << int(CSnapshot::kFileTooLarge) << int(EV_SNAPSHOT_FILE_INVALID) << 0;
    QTest::newRow("too many bytes") << QByteArray("big") << int(CSnapshot::kFileTooLarge)
                                    << int(EV_SNAPSHOT_FILE_INVALID) << 0;
    QTest::newRow("unreadable") << QByteArray() << int(CSnapshot::kFileOpenFailed) << int(EV_SNAPSHOT_NONE) << 0;
    QTest::newRow("missing") << QByteArray("-") << int(CSnapshot::kFileNotFound) << 0 << 0;
}

void TestSnapshot::readResults()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(int, event);
    QFETCH(int, links);
    if (content == "-") {
        QFile::remove(DataPath());
    } else if (content.isEmpty()) {
        // A folder in the file's place exists but cannot be read as a file.
        QVERIFY(QDir().mkpath(DataPath()));
    } else if (content == "big") {
        // A good start, then a hole up to one byte over the bound.
        QVERIFY(WriteFile(DataPath(), kHeader + "[CONNECTION]\n" + Hex(kSwitchA).toLatin1() + "_3 = "
                                          + Hex(kDev3).toLatin1() + "\n"));
        QVERIFY(QFile::resize(DataPath(), CSnapshot::kMaxFileBytes + 1));
    } else {
        QVERIFY(WriteFile(DataPath(), content));
    }
    QCOMPARE(m_snapshot->ReadSnapshotFile(), result);
    QCOMPARE(m_snapshot->GetSnapConnectInfoList().size(), links);
    QCOMPARE(m_store.Neighbours().size(), links);
    if (result == CSnapshot::kFileDupComment) {
        StModelCommentInfo c;
        m_snapshot->GetModelCommentInfo(kDev3, c);
        QCOMPARE(c.GetComment(), QStringLiteral("one"));
    }
    m_snapshot->ImportSnapshotFile();
    // A file error shows as a caution of its code.
    const int posted = event ? CountCautions(*m_manager, event) + EventsOf(*m_manager, event).size() : 0;
    QCOMPARE(posted, event ? 1 : 0);
    // Opening another snapshot ends it.
    if (event) {
        QFile::remove(DataPath());
        QDir(DataPath()).removeRecursively();
        m_snapshot->NotifySnapshotOpen();
        QCOMPARE(CountCautions(*m_manager, event), 0);
    }
}

void TestSnapshot::versionTellsTheNameEscaping_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("1.1 keeps names raw") << QByteArray("1.1") << QStringLiteral("a\\\"b");
    QTest::newRow("1.2 escapes them") << QByteArray("1.2") << QStringLiteral("a\"b");
    // Later formats escape them too, however large their numbers.
    QTest::newRow("a major beyond int with the thousands") << QByteArray("2599991.2") << QStringLiteral("a\"b");
    QTest::newRow("a major beyond 64 bits with the thousands") << QByteArray("99999999999999999.0")
                                                              << QStringLiteral("a\"b");
}

void TestSnapshot::versionTellsTheNameEscaping()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, name);
    QVERIFY(WriteFile(DataPath(), "[FORMAT]\nTYPE = NETWORK_SNAPSHOT_QV\nVERSION = " + version + "\n\n[SYSTEMNAME]\n"
                                      + Hex(kDev3).toLatin1() + " = \"a\\\"b\"\n"));
    QCOMPARE(m_snapshot->ReadSnapshotFile(), 0);
    QCOMPARE(m_store.SystemName(kDev3), name);
}

void TestSnapshot::commentChangeRewritesFromStoredLinks()
{
    QVERIFY(WriteFile(DataPath(), kHeader + "[CONNECTION]\n" + Hex(kSwitchA).toLatin1() + "_1 = " + Hex(kPc).toLatin1()
                                      + "\n" + Hex(kSwitchA).toLatin1() + "_3 = " + Hex(kDev3).toLatin1() + "\n"));
    QCOMPARE(m_snapshot->ReadSnapshotFile(), 0);
    // The live network differs; the rewrite keeps the stored links without
    // the PC's own.
    Live({QByteArray(), QByteArray(), QByteArray(), kDev5});
    m_snapshot->ChangeModelComment(kDev5, QStringLiteral("new"));
    const QJsonObject file = ReadWithPython(DataPath());
    const QJsonArray links = file.value(QStringLiteral("connection")).toArray();
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.at(0).toArray().at(1).toString(), Hex(kDev3));
    QCOMPARE(file.value(QStringLiteral("comment")).toObject().value(Hex(kDev5)).toString(), QStringLiteral("new"));
}

void TestSnapshot::failedSaveKeepsOldFile()
{
    const QByteArray old = kHeader + "[CONNECTION]\n" + Hex(kSwitchA).toLatin1() + "_3 = " + Hex(kDev3).toLatin1()
                           + "\n";
    QVERIFY(WriteFile(DataPath(), old));
    const QString folder = GetFolderPath(1);
    // A read-only folder; root writes through permissions, so it gets a
    // read-only mount of the folder instead.
    bool mounted = false;
    if (geteuid() == 0) {
        const int bind = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder});
        if (bind != 0)
            QSKIP("cannot make a read-only folder");
        mounted = true;
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder})
            != 0) {
            QProcess::execute(QStringLiteral("umount"), {folder});
            QSKIP("cannot make a read-only folder");
        }
    } else {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    Live({QByteArray(), QByteArray(), QByteArray(), kDev5});
    const int before = m_services.m_saveComplete.load();
    QCOMPARE(m_snapshot->NotifySaveSnapshotFile(false), 0);
    const QByteArray after = ReadFile(DataPath());
    if (mounted)
        QProcess::execute(QStringLiteral("umount"), {folder});
    else
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(after, old);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_SAVE_START).size(), 1);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_SAVE_FAIL).size(), 1);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_SAVE_DONE).size(), 0);
    QCOMPARE(m_services.m_saveComplete.load(), before + 1);
    // The old snapshot was read back and compared.
    QCOMPARE(m_snapshot->GetSnapConnectInfoList().size(), 1);
}

// A save that first refreshes the terminals runs on the save thread; a new
// snapshot stops it without waiting for a device query in flight (the GUI
// thread would sit through the query's whole time-out), and the save then
// ends as cancelled on its own.
void TestSnapshot::saveWithRefresh_data()
{
    QTest::addColumn<bool>("stopDuringQuery");
    QTest::newRow("refresh completes") << false;
    QTest::newRow("new snapshot during a query") << true;
}

void TestSnapshot::saveWithRefresh()
{
    QFETCH(bool, stopDuringQuery);
    Live({QByteArray(), QByteArray(), kDev3});
    m_store.m_hold.store(stopDuringQuery);
    const int before = m_services.m_saveComplete.load();
    QCOMPARE(m_snapshot->NotifySaveSnapshotFile(true), 0);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_SAVE_START).size(), 1);
    if (stopDuringQuery) {
        QVERIFY(m_store.m_entered.tryAcquire(1, 10000));
        m_snapshot->NotifySnapshotNew();
        const bool stillQuerying = m_snapshot->IsSnapshotSaveRunning();
        m_store.m_hold.store(false);
        m_store.m_released.release();
        QVERIFY2(stillQuerying, "the new snapshot waited for the query in flight");
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_services.m_saveComplete.load(), before + 1, 10000);
    // Told "done", a caller sees no save running and may start the next.
    QVERIFY(!m_snapshot->IsSnapshotSaveRunning());
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_SAVE_DONE).size(), stopDuringQuery ? 0 : 1);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_SAVE_FAIL).size(), stopDuringQuery ? 1 : 0);
    QCOMPARE(QFileInfo::exists(DataPath()), !stopDuringQuery);
    QCOMPARE(m_snapshot->NotifySaveSnapshotFile(true), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_services.m_saveComplete.load(), before + 2, 10000);
    QVERIFY(!m_snapshot->IsSnapshotSaveRunning());
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_SAVE_DONE).size(), stopDuringQuery ? 1 : 2);
}

void TestSnapshot::differencesRegisteredOnceAndEndWithMatch()
{
    // Saved: kDev3 on port 3. Live: it moved to port 5.
    QVERIFY(WriteFile(DataPath(), kHeader + "[CONNECTION]\n" + Hex(kSwitchA).toLatin1() + "_1 = " + Hex(kPc).toLatin1()
                                      + "\n" + Hex(kSwitchA).toLatin1() + "_3 = " + Hex(kDev3).toLatin1() + "\n"));
    QCOMPARE(m_snapshot->ReadSnapshotFile(), 0);
    Live({QByteArray(), QByteArray(), QByteArray(), kDev3});
    QVERIFY(Settle());
    QCOMPARE(CountCautions(*m_manager, EV_SNAPSHOT_PORT_DIFF), 1);
    QList<StNetworkCautionInfo> cautions;
    m_manager->GetNetowrkCautionInfo(cautions);
    const StNetworkCautionInfo c = cautions.first();
    QCOMPARE(c.GetMacAddr(), kSwitchA);
    QCOMPARE(c.GetMacAddr2(), kDev3);
    QCOMPARE(c.GetPortList(), QList<uint>({5}));
    QCOMPARE(c.GetMacPortInfo().GetMacAddr(), kDev3);
    QCOMPARE(c.GetMacPortInfo().GetPort(), 3);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_PORT_DIFF).size(), 1);

    // Further changes of the network while it stays moved: no new row.
    for (int i = 0; i < 3; ++i)
        m_manager->UpdateNetworkInfo(nullptr);
    Live({QByteArray(), QByteArray(), QByteArray(), kDev3});
    QCOMPARE(CountCautions(*m_manager, EV_SNAPSHOT_PORT_DIFF), 1);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_PORT_DIFF).size(), 1);

    // Back on port 3: the caution ends with one event 23 for the switch.
    Live({QByteArray(), kDev3, QByteArray(), QByteArray()});
    QCOMPARE(CountCautions(*m_manager, EV_SNAPSHOT_PORT_DIFF), 0);
    const QList<StNetworkEventInfo> match = EventsOf(*m_manager, EV_SNAPSHOT_MATCH);
    QCOMPARE(match.size(), 1);
    QCOMPARE(match.first().GetMacAddr(), kSwitchA);
    m_manager->UpdateNetworkInfo(nullptr);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_MATCH).size(), 1);

    // Moved again: registered again, once.
    Live({QByteArray(), QByteArray(), QByteArray(), kDev3});
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_PORT_DIFF).size(), 2);
}

void TestSnapshot::differenceKinds_data()
{
    QTest::addColumn<QList<QByteArray>>("live"); // ports 2.. of switch A
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("second");
    // Saved: kDev3 on port 3.
    QTest::newRow("another device on the port") << QList<QByteArray>{QByteArray(), kDev5} << int(EV_SNAPSHOT_DEVICE_DIFF)
                                                 << 3 << kDev3;
    QTest::newRow("unknown device") << QList<QByteArray>{QByteArray(), kDev3, QByteArray(), kDev5}
                                    << int(EV_SNAPSHOT_UNKNOWN_DEVICE) << 5 << kDev5;
    QTest::newRow("missing device") << QList<QByteArray>{} << int(EV_SNAPSHOT_MISSING) << 3 << kDev3;
}

void TestSnapshot::differenceKinds()
{
    QFETCH(QList<QByteArray>, live);
    QFETCH(int, code);
    QFETCH(int, port);
    QFETCH(QByteArray, second);
    QVERIFY(WriteFile(DataPath(), kHeader + "[CONNECTION]\n" + Hex(kSwitchA).toLatin1() + "_1 = " + Hex(kPc).toLatin1()
                                      + "\n" + Hex(kSwitchA).toLatin1() + "_3 = " + Hex(kDev3).toLatin1() + "\n"));
    QCOMPARE(m_snapshot->ReadSnapshotFile(), 0);
    Live(live);
    QVERIFY(Settle());
    QList<StNetworkCautionInfo> cautions;
    m_manager->GetNetowrkCautionInfo(cautions);
    QCOMPARE(CountCautions(*m_manager, code), 1);
    const auto it = std::find_if(cautions.cbegin(), cautions.cend(),
                                 [code](const StNetworkCautionInfo &c) { return c.GetCode() == code; });
    QCOMPARE(it->GetMacAddr(), kSwitchA);
    QCOMPARE(it->GetPortList(), QList<uint>({static_cast<uint>(port)}));
    QCOMPARE(it->GetMacAddr2(), second);
    QCOMPARE(EventsOf(*m_manager, code).size(), 1);
    m_manager->UpdateNetworkInfo(nullptr);
    QCOMPARE(EventsOf(*m_manager, code).size(), 1);
    // A new (empty) snapshot ends them without event 23.
    m_snapshot->NotifySnapshotNew();
    for (int c = EV_SNAPSHOT_PORT_DIFF; c <= EV_SNAPSHOT_MISSING; ++c)
        QCOMPARE(CountCautions(*m_manager, c), 0);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_MATCH).size(), 0);
}

void TestSnapshot::differencesWaitForTheFirstSearch()
{
    // Saved: kDev3 on port 3 and kDev5 on port 5; the first reply shows
    // kDev3 only.
    QVERIFY(WriteFile(DataPath(), kHeader + "[CONNECTION]\n" + Hex(kSwitchA).toLatin1() + "_1 = " + Hex(kPc).toLatin1()
                                      + "\n" + Hex(kSwitchA).toLatin1() + "_3 = " + Hex(kDev3).toLatin1() + "\n"
                                      + Hex(kSwitchA).toLatin1() + "_5 = " + Hex(kDev5).toLatin1() + "\n"));
    QCOMPARE(m_snapshot->ReadSnapshotFile(), 0);
    Live({QByteArray(), kDev3});
    m_manager->UpdateNetworkInfo(nullptr);
    // The tree marks the device missing, but before the first search is
    // over nothing is a caution or a history row.
    QList<StCompareMatchInfo> tree;
    m_manager->GetCompareMatchInfoList(tree);
    QVERIFY(std::any_of(tree.cbegin(), tree.cend(),
                        [](const StCompareMatchInfo &m) { return m.m_macAddr == kDev5 && m.m_status == LACK; }));
    QVERIFY(!m_manager->IsNetworkSettled());
    QCOMPARE(CountCautions(*m_manager, EV_SNAPSHOT_MISSING), 0);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_MISSING).size(), 0);

    // Once it is, the difference still there counts, without another change.
    QVERIFY(Settle());
    QCOMPARE(CountCautions(*m_manager, EV_SNAPSHOT_MISSING), 1);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_MISSING).size(), 1);

    // Another interface: the lists start again, and so does the wait. An
    // ageing at once after the change ends the search made before it; a
    // first interval without any reply may have lost its search.
    m_manager->NotifyNetworkIFChange();
    QVERIFY(!m_manager->IsNetworkSettled());
    m_manager->SetMonitorTiming(0, 60000);
    m_manager->DeleteConnectInfoListLostCntOver();
    m_manager->SetMonitorTiming(0, 1);
    m_manager->DeleteConnectInfoListLostCntOver();
    QVERIFY(!m_manager->IsNetworkSettled());
    Live({QByteArray()});
    QCOMPARE(CountCautions(*m_manager, EV_SNAPSHOT_MISSING), 0);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_MISSING).size(), 1);
    QVERIFY(Settle());
    QCOMPARE(CountCautions(*m_manager, EV_SNAPSHOT_MISSING), 2);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_MISSING).size(), 3);
}

void TestSnapshot::emptyNetworkSettlesAfterTwoIntervals()
{
    // Nothing answers: after a second search interval the whole snapshot is
    // missing, and says so.
    QVERIFY(WriteFile(DataPath(), kHeader + "[CONNECTION]\n" + Hex(kSwitchA).toLatin1() + "_3 = " + Hex(kDev3).toLatin1()
                                      + "\n"));
    QCOMPARE(m_snapshot->ReadSnapshotFile(), 0);
    QTest::qWait(2); // the first search interval (1 ms) passes
    m_manager->DeleteConnectInfoListLostCntOver();
    QVERIFY(!m_manager->IsNetworkSettled());
    QCOMPARE(CountCautions(*m_manager, EV_SNAPSHOT_MISSING), 0);
    m_manager->DeleteConnectInfoListLostCntOver();
    QVERIFY(m_manager->IsNetworkSettled());
    QCOMPARE(CountCautions(*m_manager, EV_SNAPSHOT_MISSING), 1);
    QCOMPARE(EventsOf(*m_manager, EV_SNAPSHOT_MISSING).size(), 1);
}

TZN_TEST_GUILESS_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
