// The label settings file: what the program writes reads back (also for an
// independent reader), each kind of damage gives its code and event and
// loses nothing for good, imports are checked before they replace the file,
// and concurrent edits never leave a broken file.

#include "model_info.h"
#include "network_manager.h"
#include "private_home.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

// These are the raw six bytes of the keys that GoodLine(1), GoodLine(2) and GoodLine(3) write, so
// a record read from such a line can be looked up by kMacA, kMacB or kMacC.
const QByteArray kMacA = QByteArray::fromHex("0a1b2c3d4e01");
const QByteArray kMacB = QByteArray::fromHex("0a1b2c3d4e02");
const QByteArray kMacC = QByteArray::fromHex("0a1b2c3d4e03");

// It ends right after [USER_SETTING], so a test appends record lines directly to it. The first
// three bytes are the UTF-8 byte order mark, which windowsLineEndsWithoutBom cuts off by that
// length.
const QByteArray kHeader = "\xEF\xBB\xBF[FORMAT]\nTYPE = VESTRA_LABEL_QV\nVERSION = 1.3\n\n[USER_SETTING]\n";

// A good line for MAC 0a1b2c3d4e0<n>, with the label text given.
QByteArray GoodLine(int n, const QByteArray &label = "x")
{
    // The line carries all eleven values, so nothing falls back to a default. The label goes in
    // without escaping, so the caller must pass text that is legal between quotes, and n has to be
    // a single digit for the key to stay at twelve hex digits.
    return "0a1b2c3d4e0" + QByteArray::number(n) + " = \"" + label
           + "\", \"\", \"\", \"\", on, \"\", off, off, \"\", \"-\", \"-\"\n";
}

// The store with its label list in reach.
class CLabelStore : public CModelInfo
{
public:
    QList<StModelLabelInfo> Labels()
    {
        // The returned copy is made before the lock is released, so a test can walk the list while
        // threads of the store go on changing theirs.
        QMutexLocker lock(&m_mutexModelLabelInfo);
        return m_modelLabelInfoList;
    }
};

// The main window's side: the VLAN list, which the label file keeps too.
class CLabelServices : public CTestServices
{
public:
    void GetVlanIdList(QList<vlanData> *list) const override
    {
        QMutexLocker lock(&m_mutexVlans);
        *list = m_vlans;
    }
    // The inner block drops the lock before the save. Saving fetches the VLAN list back through
    // GetVlanIdList, which takes the same non-recursive mutex, so holding it here would deadlock.
    // Reading a file with a [VLAN_LIST] section also ends up here.
    void SetVlanIdList(const QList<vlanData> &list) override
    {
        {
            QMutexLocker lock(&m_mutexVlans);
            m_vlans = list;
        }
        if (m_model)
            m_model->SaveLabelSettingFile();
    }
    CModelInfo *GetCModelInfo() const override { return m_model; }

    // Not owned. The fixture sets it once the store exists and clears it before the store is
    // destroyed; while it is null, SetVlanIdList changes the list without saving.
    CModelInfo *m_model = nullptr;
    // Mutable because the const GetVlanIdList has to lock it.
    mutable QMutex m_mutexVlans;
    QList<vlanData> m_vlans{vlanData{1, 1, QStringLiteral("default"), 0}};
};

// True means that write() took every byte. The file is closed on return, so the next step of the
// test finds the new content on disk.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives the same empty array as an empty one, so tests that care
// about the difference ask QFile::exists or QFileInfo.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// All tests share one temporary home, while init() and cleanup() build and destroy the network
// manager and the store around each test and each data row. Members are destroyed in reverse
// order, so the store would go before the manager and the services it uses, and the home folder
// last.
class TestLabelSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTripKeepsAwkwardTexts();
    void independentReaderAgrees();
    void readRejects_data();
    void readRejects();
    void valueRules_data();
    void valueRules();
    void windowsLineEndsWithoutBom();
    void vlanListReplacedAndDefaultNeverWritten();
    void damagedImportIsRefusedBeforeReplacing();
    void droppedLinesSurviveTheNextRewrite();
    void unreadableFileIsKeptAndReported_data();
    void unreadableFileIsKeptAndReported();
    void editsRewriteOnlyOnChange();
    void powerAndUrlStayReadable();
    void concurrentEditsLeaveAGoodFile();
    void updateFromTreeLeavesOtherRecords();

private:
    // Taken from the program on each call, so the tests follow it if the file moves.
    QString Path() const { return CModelInfo::LabelSettingFilePath(); }

    QTemporaryDir m_home;
    CLabelServices m_services;
    std::unique_ptr<CNetworkManager> m_manager;
    std::unique_ptr<CLabelStore> m_model;
};

void TestLabelSettings::initTestCase()
{
    // The home has to be redirected before the first path is asked for. If a check fails here, Qt
    // Test runs none of the tests, so they cannot touch the label file of whoever runs them.
    QVERIFY(m_home.isValid());
    QVERIFY(UsePrivateHome(m_home.path()));
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
}

void TestLabelSettings::init()
{
    // The kept copy has to go as well as the file: an existing .bak is not replaced by a later
    // one, so a leftover would spoil the tests that compare it.
    QFile::remove(Path());
    QFile::remove(Path() + QStringLiteral(".bak"));
    m_services.m_vlans = {vlanData{1, 1, QStringLiteral("default"), 0}};
    // This MAC stands for the PC's own interface; updateFromTreeLeavesOtherRecords relies on the
    // same value.
    m_services.SetNetworkIF(QStringLiteral("none"), QByteArray::fromHex("0a0000000099"));
    // The services are registered before the manager and the store are built, so they are there
    // for whatever those objects and their threads ask. The pointers inside the services follow as
    // each object comes to exist.
    CMainWindowServices::SetServices(&m_services);
    m_manager.reset(new CNetworkManager);
    m_services.m_manager = m_manager.get();
    m_model.reset(new CLabelStore);
    m_services.m_model = m_model.get();
}

void TestLabelSettings::cleanup()
{
    // Threads are stopped before anything they may use is torn down. From there the order is the
    // reverse of init(), and each pointer in the services is cleared before its object is deleted,
    // so GetCModelInfo cannot hand out a dead store.
    m_model->StopRequestAllThread();
    QElapsedTimer clock;
    clock.start();
    // Polls every 10 ms and gives up after 10 seconds, so a stuck thread cannot hang the whole run
    // here.
    while (!m_model->IsFinishAllThread() && clock.elapsed() < 10000)
        QThread::msleep(10);
    m_services.m_model = nullptr;
    m_model.reset();
    m_services.m_manager = nullptr;
    m_manager.reset();
    CMainWindowServices::SetServices(nullptr);
}

void TestLabelSettings::roundTripKeepsAwkwardTexts()
{
    // Each character is a trap for the format: the comma separates values, the quote ends one, the
    // backslash starts an escape, the tab is a control character and the kana need UTF-8. The tab
    // is the one that does not come back: it is written as a blank.
    const QString label = QStringLiteral("a,b \"c\" \\d\te ラベル");
    // The name comes first because it creates the record; ChangeModelLabel refuses a MAC that has
    // none.
    m_model->ChangeModelName(kMacA, QStringLiteral("model, \"x\""));
    QVERIFY(m_model->ChangeModelLabel(kMacA, label));
    m_model->ChangeModelMaker(kMacA, QStringLiteral("メーカー\\"));
    m_model->ChangeModelIcon(kMacA, QStringLiteral("icon, 1.png"));
    m_model->ChangeModelPowerConsumption(kMacA, true, 12.5);
    m_model->ChangeConfirmExist(kMacA, true);
    m_model->ChangePoEPause(kMacA, true);
    m_model->ChangeAccessBrowseUrl(kMacA, QStringLiteral("https://10.0.0.1/a?b=1,2"));
    // This call toggles. A new record starts with the snapshot on, so one call leaves it off,
    // which the check after the read expects.
    m_model->ChangeModelSnaplShotEnable(kMacA);
    m_model->ChangeConfigApplyInfo(kMacA, QStringLiteral("2026/12/17 05:00:00"),
                                   QStringLiteral("conf\nfile.conf"));

    const QByteArray bytes = ReadBytes(Path());
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF[FORMAT]\n"));
    // In the file a comma is written as \, a quote as \" and a backslash as \\, while the kana
    // stay plain UTF-8.
    QVERIFY2(bytes.contains("\"a\\,b \\\"c\\\" \\\\d e ラベル\""), bytes.constData());
    // Nothing written may break a line: the config file name's line end too.
    QCOMPARE(bytes.count('\n'), 9);

    // A read without problems also writes the file again, which is why the last check can compare
    // it with the bytes saved above.
    QCOMPARE(m_model->ReadLabelSettingFile(), 0);
    StModelLabelInfo read;
    m_model->GetModelLabelInfo(kMacA, read);
    QCOMPARE(read.GetModelLabel(), QStringLiteral("a,b \"c\" \\d e ラベル"));
    QCOMPARE(read.GetModelName(), QStringLiteral("model, \"x\""));
    QCOMPARE(read.GetModelMaker(), QStringLiteral("メーカー\\"));
    QCOMPARE(read.GetModelIcon(), QStringLiteral("icon, 1.png"));
    QVERIFY(read.GetPowerConsumptionSet());
    // 12.5 fits the single decimal of the file, so it can be compared exactly.
    QCOMPARE(read.GetPowerConsumption(), 12.5);
    QVERIFY(read.GetConfirmExist());
    QVERIFY(read.GetPoePause());
    QVERIFY(!read.GetSnapShotEnable());
    QCOMPARE(read.GetAccessBrowseUrl(), QStringLiteral("https://10.0.0.1/a?b=1,2"));
    QCOMPARE(read.GetConfigApplyFile(), QStringLiteral("conf file.conf"));
    QCOMPARE(read.GetConfigApplyTime(), QStringLiteral("2026/12/17 05:00:00"));
    // The rewrite after the read is the same file.
    QCOMPARE(ReadBytes(Path()), bytes);
}

void TestLabelSettings::independentReaderAgrees()
{
    // A mistake made alike in the program's writer and reader would cancel out in a round trip.
    // Here a separate Python parser reads the file, so such a mistake shows.
    m_model->ChangeModelName(kMacA, QStringLiteral("M1"));
    m_model->ChangeModelLabel(kMacA, QStringLiteral("x,\"y\"\\z 日本"));
    m_model->ChangeModelPowerConsumption(kMacA, true, 7.25);
    m_model->ChangeModelName(kMacB, QStringLiteral("M2"));
    m_model->ChangeConfirmExist(kMacB, true);
    // Appending directly goes round SetVlanIdList and its save, so the file has to be written by
    // the explicit call that follows.
    m_services.m_vlans.append(vlanData{2, 100, QStringLiteral("音声, \"main\""), 0});
    QCOMPARE(m_model->SaveLabelSettingFile(), 0);

    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(TZN_SOURCE_DIR "/tests/model/label_reader.py"), Path()});
    // Allows two minutes for the interpreter to start and finish; its standard output is parsed as
    // one JSON object below.
    QVERIFY(python.waitForFinished(120000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject doc = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QJsonArray users = doc.value(QStringLiteral("users")).toArray();
    QCOMPARE(users.size(), 2);
    const QJsonObject a = users.at(0).toObject();
    QCOMPARE(a.value(QStringLiteral("mac")).toString(), QStringLiteral("0a1b2c3d4e01"));
    QCOMPARE(a.value(QStringLiteral("label")).toString(), QStringLiteral("x,\"y\"\\z 日本"));
    QCOMPARE(a.value(QStringLiteral("model")).toString(), QStringLiteral("M1"));
    // 7.25 is kept with the one decimal that the file holds.
    QCOMPARE(a.value(QStringLiteral("power")).toString(), QStringLiteral("7.3"));
    // Nothing set this flag: on is what a new record is written with.
    QCOMPARE(a.value(QStringLiteral("snapshot")).toString(), QStringLiteral("on"));
    const QJsonObject b = users.at(1).toObject();
    QCOMPARE(b.value(QStringLiteral("alive")).toString(), QStringLiteral("on"));
    // A power that was never set is written as an empty value, not as 0, which would be a real
    // setting.
    QCOMPARE(b.value(QStringLiteral("power")).toString(), QString());
    QCOMPARE(b.value(QStringLiteral("config_file")).toString(), QStringLiteral("-"));
    const QJsonArray vlans = doc.value(QStringLiteral("vlans")).toArray();
    // The list in memory holds two entries, but the default one is left out of the file.
    QCOMPARE(vlans.size(), 1);
    QCOMPARE(vlans.at(0).toObject().value(QStringLiteral("id")).toInt(), 100);
    QCOMPARE(vlans.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("音声, \"main\""));
    QCOMPARE(vlans.at(0).toObject().value(QStringLiteral("number")).toInt(), 2);
}

void TestLabelSettings::readRejects_data()
{
    // Each row gives the file's bytes, the code of the check, the caution the import raises (0 for
    // none) and the number of records left. Header damage goes with event 37, a bad value with 38
    // and a repeated MAC with 39.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("records");

    const QByteArray two = GoodLine(1) + GoodLine(2);
    QTest::newRow("good") << kHeader + two << 0 << 0 << 2;
    QTest::newRow("empty file") << QByteArray() << int(TZN_RET_LABEL_FILE_HEADER) << 37 << 0;
    QTest::newRow("two lines") << QByteArray("[FORMAT]\nTYPE = VESTRA_LABEL_QV\n") << int(TZN_RET_LABEL_FILE_HEADER)
                               << 37 << 0;
    // A single blank after [FORMAT] is enough to fail the header, and then none of the records is
    // taken, although both lines are good.
    QTest::newRow("first line blank-ended")
        << QByteArray("[FORMAT] \nTYPE = VESTRA_LABEL_QV\nVERSION = 1.3\n[USER_SETTING]\n") + two
        << int(TZN_RET_LABEL_FILE_HEADER) << 37 << 0;
    QTest::newRow("version without dot")
        << QByteArray("[FORMAT]\nTYPE = VESTRA_LABEL_QV\nVERSION = 13\n[USER_SETTING]\n") + two
        << int(TZN_RET_LABEL_FILE_HEADER) << 37 << 0;
    QTest::newRow("version 1.x")
        << QByteArray("[FORMAT]\nTYPE = VESTRA_LABEL_QV\nVERSION = 1.x\n[USER_SETTING]\n") + two
        << int(TZN_RET_LABEL_FILE_HEADER) << 37 << 0;
    QTest::newRow("other type") << QByteArray("[FORMAT]\nTYPE = OTHER\nVERSION = 1.3\n[USER_SETTING]\n") + two
                                << int(TZN_RET_LABEL_FILE_HEADER) << 37 << 0;
    // The older type name and another version number are accepted. The import then rewrites the
    // file with the current type and version.
    QTest::newRow("version 2.7, older type")
        << QByteArray("[FORMAT]\nTYPE = VESTRA_LABEL\nVERSION = 2.7\n[USER_SETTING]\n") + two << 0 << 0 << 2;
    // The limit is 128 characters. The line that is one over it is dropped as a whole, and the
    // good line after it still counts, so one record remains.
    QTest::newRow("label of 129") << kHeader + GoodLine(1, QByteArray(129, 'L')) + GoodLine(2)
                                  << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 1;
    // The stray line sets the code but costs no record, as both good lines stand in the right
    // section.
    QTest::newRow("data before section")
        << QByteArray("[FORMAT]\nTYPE = VESTRA_LABEL_QV\nVERSION = 1.3\nstray\n[USER_SETTING]\n") + two
        << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 2;
    // The second line is good in itself but stands under a section the reader does not know, so it
    // is not taken.
    QTest::newRow("unknown section") << kHeader + GoodLine(1) + "[OTHER]\n" + GoodLine(2)
                                     << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 1;
    QTest::newRow("key with colons")
        << kHeader + "0a:1b:2c:3d:4e:01 = \"x\"\n" + GoodLine(2) << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 1;
    QTest::newRow("repeated MAC") << kHeader + GoodLine(1, "first") + GoodLine(1, "second")
                                  << int(TZN_RET_LABEL_FILE_DUPLICATE) << 39 << 1;
    // The later short key is a value problem, yet the result keeps the code and event of the
    // duplicate found before it.
    QTest::newRow("first problem wins") << kHeader + GoodLine(1) + GoodLine(1) + "0a1b = \"x\"\n"
                                        << int(TZN_RET_LABEL_FILE_DUPLICATE) << 39 << 1;
    // Not every value with two decimals is refused: .75 passes in valueRules_data.
    QTest::newRow("power 12.25") << kHeader + "0a1b2c3d4e01 = \"\", \"\", \"\", \"\", on, \"12.25\"\n"
                                 << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 0;
    // The missing quotes are not the cause, since an unquoted 12 is accepted in valueRules_data;
    // the number is too large.
    QTest::newRow("power 95") << kHeader + "0a1b2c3d4e01 = \"\", \"\", \"\", \"\", on, 95\n"
                              << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 0;
    // The snapshot word must be unquoted, or the line is dropped. The alive flag differs: quoted,
    // it reads as off without an error.
    QTest::newRow("quoted snapshot word") << kHeader + "0a1b2c3d4e01 = \"\", \"\", \"\", \"\", \"on\"\n"
                                          << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 0;
    QTest::newRow("unquoted url") << kHeader + "0a1b2c3d4e01 = \"\", \"\", \"\", \"\", on, \"\", off, off, http://a\n"
                                  << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 0;
    QTest::newRow("url not web")
        << kHeader + "0a1b2c3d4e01 = \"\", \"\", \"\", \"\", on, \"\", off, off, \"file:///etc/passwd\"\n"
        << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 0;
    // The icon is a plain file name; ChangeModelIcon refuses a path in the same way.
    QTest::newRow("icon with a path") << kHeader + "0a1b2c3d4e01 = \"\", \"../../x.png\"\n"
                                      << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 0;
    // VLAN IDs run from 1 to 4094, so this row and the next lie one step outside either end. A bad
    // VLAN line costs no label record.
    QTest::newRow("vlan 4095") << kHeader + GoodLine(1) + "[VLAN_LIST]\n4095 = \"v\", \"2\"\n"
                               << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 1;
    QTest::newRow("vlan 0") << kHeader + GoodLine(1) + "[VLAN_LIST]\n0 = \"v\", \"2\"\n"
                            << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 1;
    QTest::newRow("vlan abc") << kHeader + GoodLine(1) + "[VLAN_LIST]\nabc = \"v\", \"2\"\n"
                              << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 1;
    QTest::newRow("vlan name unquoted") << kHeader + GoodLine(1) + "[VLAN_LIST]\n10 = v, \"2\"\n"
                                        << int(TZN_RET_LABEL_FILE_VALUE) << 38 << 1;
}

void TestLabelSettings::readRejects()
{
    QFETCH(QByteArray, file);
    QFETCH(int, code);
    QFETCH(int, event);
    QFETCH(int, records);
    QVERIFY(WriteBytes(Path(), file));
    // The check returns the code itself. The import below returns 0 in every row, damaged or not,
    // and tells of the problem through a caution instead.
    QCOMPARE(CModelInfo::CheckLabelSettingFile(Path()), code);
    // The import path: the code becomes its event, the good lines stay.
    QCOMPARE(m_model->ImportLabelSettingFile(), 0);
    QCOMPARE(m_model->Labels().size(), records);
    // The cautions are the visible trace of the import. The whole list is compared, so a second
    // event for the same file would fail the row too.
    QList<StNetworkCautionInfo> cautions;
    m_manager->GetNetowrkCautionInfo(cautions);
    QList<int> codes;
    for (const StNetworkCautionInfo &caution : cautions)
        codes << caution.m_code;
    // value(0) gives 0 on an empty list, so building the message needs no element to be there.
    if (event == 0)
        QVERIFY2(codes.isEmpty(), qPrintable(QString::number(codes.value(0))));
    else
        QCOMPARE(codes, QList<int>{event});
    // Only a read without problems rewrites the file (and brings it to the
    // current format).
    const QByteArray after = ReadBytes(Path());
    // In the row with the older type this shows the upgrade. A file with problems must stay byte
    // for byte, since the dropped lines exist nowhere else yet.
    if (code == 0)
        QVERIFY(after.contains("TYPE = VESTRA_LABEL_QV\nVERSION = 1.3\n"));
    else
        QCOMPARE(after, file);
}

void TestLabelSettings::valueRules_data()
{
    // The values are what follows the equals sign of one record line. The field column tells
    // valueRules which getters to join into the text that is compared with expected.
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("key only gives defaults") << QByteArray("") << 0 << "defaults" << "on off - -";
    QTest::newRow("power .75") << QByteArray("\"\", \"\", \"\", \"\", on, \".75\"") << 0 << "power" << "0.75";
    QTest::newRow("power 12") << QByteArray("\"\", \"\", \"\", \"\", on, 12") << 0 << "power" << "12";
    QTest::newRow("power 0 unquoted") << QByteArray("\"\", \"\", \"\", \"\", on, 0") << 0 << "power" << "0";
    QTest::newRow("power empty") << QByteArray("\"\", \"\", \"\", \"\", on, \"\"") << 0 << "power" << "unset";
    QTest::newRow("ON words") << QByteArray("\"\", \"\", \"\", \"\", ON, \"\", On, oN") << 0 << "flags"
                              << "on on on";
    // The last two words are alive and pause. Pause reads on in the line but is dropped, because
    // it has no effect while alive is off.
    QTest::newRow("pause needs alive") << QByteArray("\"\", \"\", \"\", \"\", on, \"\", off, on") << 0 << "flags"
                                       << "on off off";
    // The quoted "on" counts as off, and with alive off the pause after it falls away as well, so
    // all three flags end up off.
    QTest::newRow("quoted alive is off") << QByteArray("\"\", \"\", \"\", \"\", off, \"\", \"on\", on") << 0
                                         << "flags" << "off off off";
    QTest::newRow("escaped comma") << QByteArray("\"a\\,b\", \"\"") << 0 << "label" << "a,b";
    // Eleven values are read. A twelfth is ignored even when it would be malformed as a value.
    QTest::newRow("text after eleven ignored")
        << QByteArray("\"l\", \"\", \"\", \"\", on, \"\", off, off, \"\", \"f\", \"t\", junk") << 0 << "label"
        << "l";
    // The line is refused, and the label in the record stays empty.
    QTest::newRow("unquoted label") << QByteArray("label") << int(TZN_RET_LABEL_FILE_VALUE) << "label" << "";
}

void TestLabelSettings::valueRules()
{
    QFETCH(QByteArray, values);
    QFETCH(int, code);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    StModelLabelInfo record;
    // One line is parsed straight into a record, with no file or store. The key is taken before
    // the values are judged, so the MAC check below holds for the refused row too.
    QCOMPARE(CModelInfo::SetLabelSettingFileUserData(QStringLiteral("0A1B2C3D4E01 = ") + QString::fromUtf8(values),
                                                     record),
             code);
    QCOMPARE(record.GetMacAddr(), kMacA); // an upper-case key is taken
    auto word = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    QString actual;
    // Power goes through QString::number, which drops trailing zeros: 12.0 compares as "12" and
    // .75 as "0.75".
    if (field == QLatin1String("defaults"))
        actual = word(record.GetSnapShotEnable()) + QLatin1Char(' ') + word(record.GetConfirmExist())
                 + QLatin1Char(' ') + record.GetConfigApplyFile() + QLatin1Char(' ') + record.GetConfigApplyTime();
    else if (field == QLatin1String("power"))
        actual = record.GetPowerConsumptionSet() ? QString::number(record.GetPowerConsumption())
                                                 : QStringLiteral("unset");
    else if (field == QLatin1String("flags"))
        actual = word(record.GetSnapShotEnable()) + QLatin1Char(' ') + word(record.GetConfirmExist())
                 + QLatin1Char(' ') + word(record.GetPoePause());
    else
        actual = record.GetModelLabel();
    QCOMPARE(actual, expected);
}

void TestLabelSettings::windowsLineEndsWithoutBom()
{
    QByteArray unixFile = kHeader + GoodLine(1, "ラベル") + GoodLine(2) + "\n[VLAN_LIST]\n20 = \"v\", \"2\"\n\n";
    // Cutting three bytes removes the byte order mark; the line ends are then changed, so the two
    // files differ in nothing else.
    QByteArray windowsFile = unixFile.mid(3);
    windowsFile.replace("\n", "\r\n");
    QVERIFY(WriteBytes(Path(), windowsFile));
    QCOMPARE(m_model->ReadLabelSettingFile(), 0);
    // Copies are kept because the second read replaces both lists.
    const QList<StModelLabelInfo> fromWindows = m_model->Labels();
    const QList<vlanData> vlansFromWindows = m_services.m_vlans;
    QVERIFY(WriteBytes(Path(), unixFile));
    QCOMPARE(m_model->ReadLabelSettingFile(), 0);
    QCOMPARE(fromWindows.size(), 2);
    QCOMPARE(fromWindows.at(0).GetModelLabel(), QStringLiteral("ラベル"));
    // The apply time comes from the end of the line, where a carriage return left in place would
    // show up first.
    QCOMPARE(fromWindows.at(0).GetConfigApplyTime(), m_model->Labels().at(0).GetConfigApplyTime());
    QCOMPARE(vlansFromWindows, m_services.m_vlans);
}

void TestLabelSettings::vlanListReplacedAndDefaultNeverWritten()
{
    // The extra entry, ID 300, tells whether a read kept the registered list or replaced it.
    m_services.m_vlans = {vlanData{1, 1, QStringLiteral("default"), 0}, vlanData{5, 300, QStringLiteral("old"), 0}};
    // Without the section the registered list stays.
    QVERIFY(WriteBytes(Path(), kHeader + GoodLine(1)));
    QCOMPARE(m_model->ReadLabelSettingFile(), 0);
    QCOMPARE(m_services.m_vlans.size(), 2);
    // With it, the list is the default entry and the file's, in file order.
    QVERIFY(WriteBytes(Path(), kHeader + GoodLine(1) + "[VLAN_LIST]\n30 = \"b\", \"3\"\n20 = \"a\", \"2\"\n"));
    QCOMPARE(m_model->ReadLabelSettingFile(), 0);
    // The entries keep the file's order, 30 before 20, and are not sorted by ID or by number. The
    // old entry 300 is gone.
    const QList<vlanData> expected{vlanData{1, 1, QStringLiteral("default"), 0}, vlanData{3, 30, QStringLiteral("b"), 0},
                                   vlanData{2, 20, QStringLiteral("a"), 0}};
    QCOMPARE(m_services.m_vlans, expected);
    const QByteArray written = ReadBytes(Path());
    QVERIFY(written.contains("[VLAN_LIST]\n30 = \"b\", \"3\"\n20 = \"a\", \"2\"\n\n"));
    QVERIFY(!written.contains("default"));
}

void TestLabelSettings::damagedImportIsRefusedBeforeReplacing()
{
    m_model->ChangeModelName(kMacA, QStringLiteral("M"));
    m_model->ChangeModelLabel(kMacA, QStringLiteral("keep me"));
    // Taken as the baseline: every refused import below must leave exactly these bytes.
    const QByteArray good = ReadBytes(Path());
    const QString candidate = m_home.path() + QStringLiteral("/import.nml");
    // Three kinds of damage: no header at all, one short key after a good line, and an empty file.
    // One bad line is enough to refuse an import, although a normal read would keep the good ones.
    for (const QByteArray &damaged :
         {QByteArray("not a label file"), kHeader + GoodLine(2) + "0a1b2c = \"x\"\n", QByteArray()}) {
        QVERIFY(WriteBytes(candidate, damaged));
        QVERIFY(CModelInfo::CheckLabelSettingFile(candidate) != 0);
    }
    QCOMPARE(CModelInfo::CheckLabelSettingFile(m_home.path() + QStringLiteral("/missing.nml")),
             int(TZN_RET_LABEL_FILE_OPEN));
    // The check read nothing into the store and changed no file.
    QCOMPARE(ReadBytes(Path()), good);
    QCOMPARE(m_model->GetModelLabel(kMacA), QStringLiteral("keep me"));
    // The whole import refuses it as well.
    QVERIFY(WriteBytes(candidate, kHeader + GoodLine(2) + GoodLine(2)));
    // Unlike ImportLabelSettingFile, which returns 0 and keeps the good lines, this call returns
    // the code and takes nothing from a damaged file.
    QCOMPARE(m_model->ImportLabelSettingFileFrom(candidate), int(TZN_RET_LABEL_FILE_DUPLICATE));
    QCOMPARE(ReadBytes(Path()), good);
    QCOMPARE(m_model->GetModelLabel(kMacA), QStringLiteral("keep me"));
    // A good candidate passes, replaces the file and brings its labels.
    QVERIFY(WriteBytes(candidate, kHeader + GoodLine(2, "imported") + "[VLAN_LIST]\n12 = \"v\", \"2\"\n"));
    QCOMPARE(CModelInfo::CheckLabelSettingFile(candidate), 0);
    QCOMPARE(m_model->ImportLabelSettingFileFrom(candidate), 0);
    // An import replaces the records and does not merge them, so the label that was there before
    // is gone.
    QCOMPARE(m_model->GetModelLabel(kMacA), QString());
    QCOMPARE(m_model->GetModelLabel(kMacB), QStringLiteral("imported"));
    // The default entry and the imported 12.
    QCOMPARE(m_services.m_vlans.size(), 2);
    QVERIFY(ReadBytes(Path()).contains("\"imported\""));
    QVERIFY(ReadBytes(Path()).contains("12 = \"v\", \"2\""));
}

void TestLabelSettings::droppedLinesSurviveTheNextRewrite()
{
    const QByteArray original = kHeader + GoodLine(1) + GoodLine(2, QByteArray(129, 'L')) + GoodLine(3);
    QVERIFY(WriteBytes(Path(), original));
    QCOMPARE(m_model->ReadLabelSettingFile(), int(TZN_RET_LABEL_FILE_VALUE));
    QCOMPARE(m_model->Labels().size(), 2);
    // Reading alone makes no copy, because the damaged file is still in place. The copy is made by
    // the first edit that would overwrite it.
    QVERIFY(!QFile::exists(Path() + QStringLiteral(".bak")));

    QVERIFY(m_model->ChangeModelLabel(kMacA, QStringLiteral("edited")));
    QCOMPARE(ReadBytes(Path() + QStringLiteral(".bak")), original);
    QVERIFY(!ReadBytes(Path()).contains(QByteArray(129, 'L')));
    // Later rewrites leave the kept copy alone.
    QVERIFY(m_model->ChangeModelLabel(kMacC, QStringLiteral("more")));
    QCOMPARE(ReadBytes(Path() + QStringLiteral(".bak")), original);

    // A header-damaged file is kept as well before anything replaces it.
    QFile::remove(Path() + QStringLiteral(".bak"));
    // The old copy was removed first, as an existing one is left alone and would hide whether this
    // file is kept.
    QVERIFY(WriteBytes(Path(), "garbage\n"));
    QCOMPARE(m_model->ReadLabelSettingFile(), int(TZN_RET_LABEL_FILE_HEADER));
    m_model->ChangeModelName(kMacB, QStringLiteral("new"));
    QCOMPARE(ReadBytes(Path() + QStringLiteral(".bak")), QByteArray("garbage\n"));
}

void TestLabelSettings::unreadableFileIsKeptAndReported_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("over 32 MiB") << "large";
    // Root can read a file whatever its permission bits say, so for root that row would test
    // nothing.
    if (::geteuid() != 0)
        QTest::newRow("without read permission") << "locked";
}

void TestLabelSettings::unreadableFileIsKeptAndReported()
{
    QFETCH(QString, damage);
    const QString backup = Path() + QStringLiteral(".bak");
    // A good file of the user's, made unreadable as a whole.
    const auto damaged = [&](const QByteArray &label) {
        // The content is good before the damage, so the failure comes from the size or the
        // permission and not from a bad line. One byte over the limit is enough for the large row.
        QVERIFY(WriteBytes(Path(), kHeader + GoodLine(1, label)));
        QFile file(Path());
        if (damage == QLatin1String("large"))
            QVERIFY(file.resize(CModelInfo::kMaxLabelFileSize + 1));
        else
            QVERIFY(file.setPermissions(QFile::WriteOwner));
    };
    damaged("first");
    const qint64 originalSize = QFileInfo(Path()).size();
    // The locked file cannot be read here either, so its row leaves this empty and compares sizes
    // instead of content.
    const QByteArray original = damage == QLatin1String("large") ? ReadBytes(Path()) : QByteArray();

    // The start-up read: the user is told, as for a file with bad lines.
    m_model->InitReadSettingFile();
    QList<StNetworkCautionInfo> cautions;
    m_manager->GetNetowrkCautionInfo(cautions);
    QCOMPARE(cautions.size(), 1);
    // The event is the one for bad values, 38, and not the header's 37, as the header was never
    // judged.
    QCOMPARE(cautions.first().m_code, 38);
    QVERIFY(m_model->Labels().isEmpty());

    // The next rewrite keeps the file itself beside the new one.
    m_model->ChangeModelName(kMacB, QStringLiteral("new"));
    QVERIFY(ReadBytes(Path()).contains("0a1b2c3d4e02"));
    QVERIFY(QFile::exists(backup));
    QCOMPARE(QFileInfo(backup).size(), originalSize);
    if (!original.isEmpty())
        QCOMPARE(ReadBytes(backup), original);

    // A second bad read in the same run never replaces that copy.
    const QDateTime keptTime = QFileInfo(backup).lastModified();
    const qint64 keptSize = QFileInfo(backup).size();
    // The longer label gives the locked file another size, so a replaced copy would show. The
    // large files are equal in size, so that row looks for the first label in the copy instead.
    damaged("second, longer than the first");
    QCOMPARE(m_model->ReadLabelSettingFile(), int(TZN_RET_LABEL_FILE_VALUE));
    m_model->ChangeModelName(kMacC, QStringLiteral("newer"));
    QVERIFY(ReadBytes(Path()).contains("0a1b2c3d4e03"));
    QCOMPARE(QFileInfo(backup).size(), keptSize);
    QCOMPARE(QFileInfo(backup).lastModified(), keptTime);
    if (!original.isEmpty())
        QVERIFY(ReadBytes(backup).contains("\"first\""));
}

void TestLabelSettings::editsRewriteOnlyOnChange()
{
    // A label needs an existing record and does not create one.
    QVERIFY(!m_model->ChangeModelLabel(kMacA, QStringLiteral("no record")));
    // Toggling a MAC without a record returns the default, on, and writes nothing.
    QVERIFY(m_model->ChangeModelSnaplShotEnable(kMacA));
    QVERIFY(!QFile::exists(Path()));
    QVERIFY(m_model->GetSnapShotEnable(QByteArray(6, '\0')));
    QVERIFY(m_model->GetSnapShotEnable(kMacA));

    m_model->ChangeModelName(kMacA, QStringLiteral("M"));
    QVERIFY(QFile::exists(Path()));
    QVERIFY(m_model->ChangeModelLabel(kMacA, QStringLiteral("L")));
    // With the file deleted, any rewrite would bring it back. The same label and an already empty
    // maker change nothing, so the file must still be missing after both.
    QVERIFY(QFile::remove(Path()));
    QVERIFY(!m_model->ChangeModelLabel(kMacA, QStringLiteral("L")));
    QCOMPARE(m_model->ChangeModelMaker(kMacA, QString()), 0);
    QVERIFY(!QFile::exists(Path()));
    // The result is the new state: the record's flag goes from on to off, and this real change
    // writes the file again.
    QVERIFY(!m_model->ChangeModelSnaplShotEnable(kMacA));
    QVERIFY(!m_model->GetSnapShotEnable(kMacA));
    QVERIFY(QFile::exists(Path()));

    // A label over 128 characters is refused, and the file keeps the old one.
    QVERIFY(m_model->ChangeModelLabel(kMacA, QString(129, QLatin1Char('x'))));
    QCOMPARE(m_model->GetModelLabel(kMacA), QStringLiteral("L"));

    // A folder in place of the file: the write fails and says so.
    QVERIFY(QFile::remove(Path()));
    // A directory cannot be opened for writing, which makes the save fail even for root.
    QVERIFY(QDir().mkpath(Path()));
    QCOMPARE(m_model->SaveLabelSettingFile(), int(CModelInfo::kLabelFileWriteFailed));
    // init() removes plain files, so a folder left here would stay in the way of the tests that
    // follow.
    QVERIFY(QDir(Path()).removeRecursively());
}

void TestLabelSettings::powerAndUrlStayReadable()
{
    m_model->ChangeModelName(kMacA, QStringLiteral("M"));
    // The value is accepted and rounded for the file. Written as 12.25 it would be refused by the
    // reader, and the whole record would be lost.
    QCOMPARE(m_model->ChangeModelPowerConsumption(kMacA, true, 12.25), 0);
    // The refused powers must not leave an empty record for kMacB either; the count at the end
    // shows it.
    QCOMPARE(m_model->ChangeModelPowerConsumption(kMacB, true, 90.5), -1);
    QCOMPARE(m_model->ChangeModelPowerConsumption(kMacB, true, -1.0), -1);
    QCOMPARE(m_model->ChangeAccessBrowseUrl(kMacA, QStringLiteral("javascript:alert(1)")), -1);
    QCOMPARE(m_model->ChangeModelIcon(kMacA, QStringLiteral("/etc/passwd")), -1);
    QCOMPARE(m_model->ReadLabelSettingFile(), 0);
    StModelLabelInfo read;
    m_model->GetModelLabelInfo(kMacA, read);
    QVERIFY(read.GetPowerConsumptionSet());
    // The tolerance takes 12.25 rounded either way: 12.2 is 0.1 away from 12.3, just inside
    // 0.1001.
    QVERIFY(qAbs(read.GetPowerConsumption() - 12.3) < 0.1001);
    QCOMPARE(read.GetAccessBrowseUrl(), QString());
    QCOMPARE(m_model->Labels().size(), 1);
}

void TestLabelSettings::concurrentEditsLeaveAGoodFile()
{
    constexpr int kThreads = 4;
    constexpr int kEdits = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            // Each thread edits its own record, with keys ending in 10 to 13, so its last edit is
            // also the final state of that record.
            const QByteArray mac = QByteArray::fromHex("0a1b2c3d4e1" + QByteArray::number(t));
            for (int i = 0; i < kEdits; ++i) {
                m_model->ChangeModelName(mac, QStringLiteral("M%1").arg(i));
                m_model->ChangeModelLabel(mac, QStringLiteral("L%1 ラベル").arg(i));
            }
        });
    }
    // Reading meanwhile never sees half a file.
    for (int i = 0; i < 20; ++i) {
        // The file appears with the first edit, so until then there is nothing to check. After
        // that, each check must find a complete file, however the edits and the reads fall
        // together.
        if (QFile::exists(Path()))
            QCOMPARE(CModelInfo::CheckLabelSettingFile(Path()), 0);
        QThread::msleep(2);
    }
    for (std::thread &thread : threads)
        thread.join();
    // The threads are joined by now, so this reads what the last write left on disk, not what the
    // store still held in memory.
    QCOMPARE(m_model->ReadLabelSettingFile(), 0);
    QCOMPARE(m_model->Labels().size(), kThreads);
    for (int t = 0; t < kThreads; ++t) {
        const QByteArray mac = QByteArray::fromHex("0a1b2c3d4e1" + QByteArray::number(t));
        // The last pass has i = 39, so each record must hold "L39 ラベル". An older number would mean
        // that one thread's save had overwritten another's edit.
        QCOMPARE(m_model->GetModelLabel(mac), QStringLiteral("L%1 ラベル").arg(kEdits - 1));
    }
}

void TestLabelSettings::updateFromTreeLeavesOtherRecords()
{
    m_model->ChangeModelName(kMacA, QStringLiteral("first"));
    StCompareMatchInfo match;
    match.m_macAddr = kMacB;
    match.m_parentMacAddr = kMacC;
    match.m_port = 3;
    // The device has no record yet, so the call adds one behind the existing record.
    QCOMPARE(m_model->UpdateModelLabelInfoList({match}), 0);
    const QList<StModelLabelInfo> labels = m_model->Labels();
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels.at(0).GetModelMaker(), QString());
    QCOMPARE(labels.at(1).GetMacAddr(), kMacB);
    QVERIFY(labels.at(1).GetSnapShotEnable());
    // A record made this way starts with an empty config file name, whereas one read from a line
    // that leaves it out gets "-".
    QCOMPARE(labels.at(1).GetConfigApplyFile(), QString());
    // The PC's own interface is not compared.
    match.m_macAddr = QByteArray::fromHex("0a0000000099");
    m_model->UpdateModelLabelInfoList({match});
    // A MAC without a record normally reads as on, so off here shows that the PC's own interface
    // is treated apart.
    QVERIFY(!m_model->GetSnapShotEnable(match.m_macAddr));
}

TZN_TEST_GUILESS_MAIN(TestLabelSettings)
#include "tst_label_settings.moc"
