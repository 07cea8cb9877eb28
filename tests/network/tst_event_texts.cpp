// The event-to-text catalogue over every code, extended item and state, on
// the real device information store: the expected texts are the templates
// filled by hand. Then the catalogue on the history writer thread while the
// GUI thread changes the setting and the labels it reads.

#include "event_texts.h"
#include "history_file.h"
#include "model_info.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "private_home.h"
#include "test_services.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>

namespace {

// Builds a six-byte MAC address that differs from the others in its last byte alone, so Mac(1)
// prints as 02:00:00:00:00:01. Keep last within one byte: the cast drops higher bits, and 257
// would give the same address as 1.
QByteArray Mac(int last)
{
    // The explicit length 6 is needed because the literal holds zero bytes. Built from the bare
    // pointer, the array would end at the first zero and hold one byte, leaving no index 5 to
    // write to.
    QByteArray mac("\x02\x00\x00\x00\x00\x00", 6);
    mac[5] = static_cast<char>(last);
    return mac;
}

const QByteArray kSw = Mac(1);      // GRV5897P-10G, label "core": 124 W, guard band 117 W
const QByteArray kStack = Mac(2);   // GRV8796P-28GT in a stack, label "stack"
const QByteArray kDante = Mac(3);   // Dante device "AVIO", label "mic"
const QByteArray kTerm = Mac(4);    // a terminal of another kind, label "pc"
const QByteArray kSwGuard = Mac(5); // GRV5897P-10G that reports a guard band of 4.5 W
const QByteArray kNobody = Mac(9);  // unknown to the store
// Prefix as the catalogue writes it: the MAC in brackets, a blank, the label and a colon with no
// blank after it. It repeats the address and label of the fixture by hand, so changing Mac(1) or
// the label "core" means changing it here too.
const QString kSwPrefix = QStringLiteral("[02:00:00:00:00:01] core:");
const QString kStackPrefix = QStringLiteral("[02:00:00:00:00:02] stack:");
const QString kGuardPrefix = QStringLiteral("[02:00:00:00:00:05] guard:");
// What the text holds before the call; a code without a text leaves it.
const QString kUnchanged = QStringLiteral("(as passed)");

using A = StEventTextArgs;

// Starts a row from kSw as the sending device; the fields not set here keep the defaults of the
// struct. For codes that have a raised and a resolved text, such as 1, 2 and 16, the port list
// chooses between them: Ev(1, {2}) expects the stopped fan, Ev(1) expects the resolved fan.
A Ev(uint code, const QList<uint> &ports = {})
{
    A a;
    a.m_code = code;
    a.m_macAddr = kSw;
    a.m_portList = ports;
    return a;
}

// Lets a row set further fields inside one streamed expression. The arguments come in by value, so
// the change works on a private copy and the changed copy is returned for the next stream
// operator.
A With(A a, const std::function<void(A &)> &change)
{
    change(a);
    return a;
}

// For the snapshot codes that speak about a second device. kSw stays the sender and appears in the
// prefix, while the other device and its port travel in m_macPortInfo; m_portList stays empty.
A Pair(uint code, const QByteArray &mac, int port)
{
    A a = Ev(code);
    a.m_macPortInfo = StMacPortInfo(mac, port);
    return a;
}

// Gives the tests a way to put ready-made records into the real store, by reaching the list and
// mutex it inherits.
class FilledStore : public CModelInfo
{
public:
    // Appends under the store's own mutex, as the list is shared with the store's readers. There
    // is no check for a MAC that is already present, so adding the same address twice leaves two
    // records in the list.
    void Add(const StModelDataInfo &record)
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        m_modelDataInfoList.append(record);
    }
};

// The smallest record the fixture uses: address and model name. Ports, stack, Dante and guard band
// data are added by the caller where a row needs them.
StModelDataInfo Record(const QByteArray &mac, const QString &model)
{
    StModelDataInfo record;
    record.SetMacAddr(mac);
    record.SetModelName(model);
    return record;
}

// Pairs a port number with the raw status code that the link-up text turns into a speed. The rows
// for code 21 expect 9 to read 2.5Gbps, 6 to read 1000Mbps and 8 to give an empty speed.
StModelPortInfo Port(int port, int status)
{
    StModelPortInfo info;
    info.SetPort(port);
    info.SetPortStatus(status);
    return info;
}

} // namespace

// Lets the struct travel through the test table, since addColumn and QFETCH look the type up as a
// Qt metatype. It has to stand at global scope, outside the unnamed namespace, and before the
// first use of the type in a column.
Q_DECLARE_METATYPE(StEventTextArgs)

class TestEventTexts : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots, and cleanupTestCase once after them. The
    // store filled here is shared by all rows, so a test that changes it has to put it back.
    void initTestCase();
    void cleanupTestCase();
    // Qt Test pairs this with catalogue() through the _data suffix and runs that slot once for
    // each row. Renaming one without the other breaks the link.
    void catalogue_data();
    void catalogue();
    // Runs after the catalogue rows because slots run in the order of declaration. It rewrites the
    // label of kSw in the shared store and restores it at the end.
    void historyWriterThreadReadsWhileTheGuiThreadChanges();

private:
    void Label(const QByteArray &mac, const QString &model, const QString &label);

    // Holds the private home for the whole run; the directory is removed when the test object is
    // destroyed.
    QTemporaryDir m_home;
    // Registered by address with CMainWindowServices, so it has to outlive that registration.
    // cleanupTestCase takes the registration back before this object goes.
    CTestServices m_services;
    // Owns the store. m_services and the services object of the thread test hold plain pointers to
    // it, so it must not be reset while one of them can still be asked for it.
    std::unique_ptr<FilledStore> m_store;
};

// Gives a device the label that the expected texts show. The model name is entered first and the
// label second; the thread test later repeats the second step alone for kSw, which has been
// through both here.
void TestEventTexts::Label(const QByteArray &mac, const QString &model, const QString &label)
{
    m_store->SetLabelSettingDefaultModelName(mac, model);
    m_store->ChangeModelLabel(mac, label);
}

void TestEventTexts::initTestCase()
{
    // Comes before the services and the store exist, so that files placed under the home directory
    // end up in the temporary one. If it fails, the check leaves the function and no store is
    // created.
    QVERIFY(m_home.isValid() && UsePrivateHome(m_home.path()));
    m_services.m_danteEnable = true;
    CMainWindowServices::SetServices(&m_services);
    m_store.reset(new FilledStore);
    // The services get a plain pointer while m_store keeps ownership, so this line can come only
    // after the store has been created.
    m_services.m_store = m_store.get();

    StModelDataInfo sw = Record(kSw, QStringLiteral("GRV5897P-10G"));
    // Ports for the link-up rows: 3 with status 9, 4 with status 8 and 5 with status 6. Port 7 is
    // left out on purpose, as one row expects an empty speed for a port without a record.
    sw.SetPortInfoList({Port(3, 9), Port(4, 8), Port(5, 6)});
    // The list stores a copy, so a record has to be complete before it is added. A setter called
    // on sw after this line would not reach the store.
    m_store->Add(sw);
    Label(kSw, QStringLiteral("GRV5897P-10G"), QStringLiteral("core"));

    StModelDataInfo stack = Record(kStack, QStringLiteral("GRV8796P-28GT"));
    StStackInfo members;
    // The one stack field the fixture fills in; the stacked rows expect unit.port numbers for this
    // device. It does not limit the unit number: with 2 here, the row for port 405 still expects
    // unit 3.
    members.m_value2 = 2;
    stack.SetStackInfo(members);
    m_store->Add(stack);
    Label(kStack, QStringLiteral("GRV8796P-28GT"), QStringLiteral("stack"));

    StModelDataInfo dante = Record(kDante, QStringLiteral("Mic 1"));
    // Makes the store report this record as model type 1, which is checked at the end of the
    // setup. The flag and the product type are both needed for the Dante rows.
    dante.SetDanteFlag(true);
    StDanteInfo danteInfo;
    // The Dante texts name the device by this product type followed by the label in parentheses.
    // The model name "Mic 1" appears in none of the expected texts.
    danteInfo.SetProductType(QStringLiteral("AVIO"));
    dante.SetDanteInfo(danteInfo);
    m_store->Add(dante);
    Label(kDante, QStringLiteral("Mic 1"), QStringLiteral("mic"));

    // A plain record without ports or flags, used as the second device in the snapshot rows and as
    // the target in the alive and power rows. The store has to classify it as type 3.
    m_store->Add(Record(kTerm, QStringLiteral("PC-X")));
    Label(kTerm, QStringLiteral("PC-X"), QStringLiteral("pc"));

    // The guard band of the selected unit in tenths of W, reported when bit
    // 1 of the fourth function value is set.
    StModelDataInfo guard = Record(kSwGuard, QStringLiteral("GRV5897P-10G"));
    StModelFuncInfo func;
    // Index 3 is the fourth value, counting from zero, and the value 2 is binary 10, so bit 1 is
    // set. With the bit clear, the reported guard band would not count and the row for this device
    // would no longer have its 4.5 W.
    func.SetValue(3, 2);
    guard.SetFuncInfo(func);
    StModelDetailInfo detail;
    StUnitStatusTable table;
    // Selects the unit whose entry supplies the guard band. It has to equal the m_unitId below;
    // otherwise the table would have no entry for the selected unit.
    table.m_value3 = 2;
    StUnitStatusEntry unit;
    unit.m_unitId = 2;
    // The third number is the guard band: 45 tenths are 4.5 W. The model's budget is 124 W, so the
    // level named in the text is 124 - 4.5 = 119.5 W. The first two numbers do not show up in an
    // expected text.
    unit.m_listA = {0, 1, 45};
    table.m_unitList = {unit};
    // The parts are nested by copying: the unit goes into the table, the table into the detail and
    // the detail into the record. Each has to be finished before the next step takes it.
    detail.SetUnitStatusTable2(table);
    guard.SetDetailInfo(detail);
    m_store->Add(guard);
    Label(kSwGuard, QStringLiteral("GRV5897P-10G"), QStringLiteral("guard"));

    // Checks the setup before the rows run. The four codes stand for a switch, a Dante device,
    // another kind of terminal and an address without a record; a wrong kind would otherwise
    // surface as many confusing text differences.
    QCOMPARE(m_store->GetModelType(kSw), 0);
    QCOMPARE(m_store->GetModelType(kDante), 1);
    QCOMPARE(m_store->GetModelType(kTerm), 3);
    QCOMPARE(m_store->GetModelType(kNobody), 4);
}

// Undoes the setup in an order that leaves no stale pointer behind: the services let go of the
// store before it is destroyed, and the global registration is dropped before m_services itself
// goes away. It also works when the setup stopped early, since resetting an empty pointer does
// nothing.
void TestEventTexts::cleanupTestCase()
{
    m_services.m_store = nullptr;
    m_store.reset();
    CMainWindowServices::SetServices(nullptr);
}

// One row for each text that can be told apart, with the expected string written out in full
// instead of being computed. A change to a template therefore has to be repeated here by hand,
// which is what makes an accidental change visible.
void TestEventTexts::catalogue_data()
{
    // The columns have to match the streamed values in type and order: arguments, setting, return
    // value, text. Qt Test checks the types while running, not the compiler.
    QTest::addColumn<StEventTextArgs>("args");
    QTest::addColumn<bool>("compTargetDevice");
    // The expected return value does not say whether a text was found: codes without a text expect
    // true as well. False is expected in two rows, for codes 24 and 26 about a Dante device while
    // the setting is off.
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("expected");

    // The port list {2} only marks the event as raised; the fan text names no port. The outer
    // QString(...) fixes the streamed type, because joining two strings can yield a builder object
    // in Qt instead of a QString, and that would not fit the column.
    QTest::newRow("1 TZN_EVT_FAN_STOP, raised") << Ev(1, {2}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのファンが停止しています。"));
    QTest::newRow("1 TZN_EVT_FAN_STOP, resolved") << Ev(1) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのファン停止が解消されました。"));
    // Several ports are joined with commas and no blanks, in the order given: {3, 5, 12} becomes
    // (3,5,12).
    QTest::newRow("2 loop, ports 3, 5 and 12") << Ev(2, {3, 5, 12}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(3,5,12)でループが発生しています。"));
    QTest::newRow("2 loop, resolved") << Ev(2) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのループが解消されました。"));
    QTest::newRow("3 TZN_EVT_POE_PORT_STOP") << Ev(3, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)の給電が停止しました。"));
    QTest::newRow("4 TZN_EVT_POE_CLASS0_START") << Ev(4, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass0の機器に給電を開始しました。"));
    QTest::newRow("5 TZN_EVT_POE_CLASS1_START") << Ev(5, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass1の機器に給電を開始しました。"));
    QTest::newRow("6 TZN_EVT_POE_CLASS2_START") << Ev(6, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass2の機器に給電を開始しました。"));
    QTest::newRow("7 TZN_EVT_POE_CLASS3_START") << Ev(7, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass3の機器に給電を開始しました。"));
    QTest::newRow("8 TZN_EVT_POE_CLASS4_START") << Ev(8, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass4の機器に給電を開始しました。"));
    QTest::newRow("9 TZN_EVT_POE_CLASS_OVER") << Ev(9, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)で給電クラス設定より大きなクラスを認識したため、給電が停止しています。"));
    QTest::newRow("10 TZN_EVT_POE_CLASS3_PREEMPTED") << Ev(10, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass4(30W)給電により、Class3(15.4W)を給電していたポートの給電が停止しました。"));
    QTest::newRow("11 TZN_EVT_POE_OVERCURRENT, raised") << Ev(11, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)で過電流が生じたため、給電が停止しました。"));
    // An empty port list is what marks this event as resolved, so the list cannot carry the port
    // number. It comes from the event text instead: "7" gives port (7). Code 12 follows the same
    // rule.
    QTest::newRow("11 TZN_EVT_POE_OVERCURRENT, resolved with the event text") << With(Ev(11), [](A &a) { a.m_eventText = QStringLiteral("7"); }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(7)の給電停止が解消されました。"));
    // Without an event text there is nothing to put between the parentheses, and the text is
    // expected with an empty pair instead of falling back to another wording.
    QTest::newRow("11 TZN_EVT_POE_OVERCURRENT, resolved without event text") << Ev(11) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート()の給電停止が解消されました。"));
    QTest::newRow("12 TZN_EVT_POE_PORT_OVERLOAD, raised") << Ev(12, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)で供給電力が最大給電能力を超えたため、給電が停止しました。"));
    QTest::newRow("12 TZN_EVT_POE_PORT_OVERLOAD, resolved with the event text") << With(Ev(12), [](A &a) { a.m_eventText = QStringLiteral("7"); }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(7)の給電停止が解消されました。"));
    QTest::newRow("12 TZN_EVT_POE_PORT_OVERLOAD, resolved without event text") << Ev(12) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート()の給電停止が解消されました。"));
    QTest::newRow("13 TZN_EVT_POE_PORT_TEMPERATURE") << Ev(13, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)で温度異常が発生したため、給電が停止しました。"));
    QTest::newRow("14 TZN_EVT_POE_PORT_FAN") << Ev(14, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でファンが停止したため、給電が停止しました。"));
    QTest::newRow("15 TZN_EVT_POE_PORT_POWER_FAIL") << Ev(15, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)で電源が故障したため、給電が停止しました。"));
    // As with the fan, the 2 in the list is not printed for codes 16, 17 and 18. It only selects
    // the raised text over the resolved one.
    QTest::newRow("16 TZN_EVT_POE_SUPPLY_STOP, raised") << Ev(16, {2}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの給電が停止しています。"));
    QTest::newRow("16 TZN_EVT_POE_SUPPLY_STOP, resolved") << Ev(16) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの給電停止が解消されました。"));
    QTest::newRow("17 TZN_EVT_POWER_ERROR, raised") << Ev(17, {2}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源に異常が発生しています。"));
    QTest::newRow("17 TZN_EVT_POWER_ERROR, resolved") << Ev(17) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源異常が解消されました。"));
    QTest::newRow("18 TZN_EVT_POE_OVERLOAD, raised") << Ev(18, {2}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの供給電力が最大給電能力を超えています。"));
    QTest::newRow("18 TZN_EVT_POE_OVERLOAD, resolved") << Ev(18) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの供給電力の最大給電能力超過が解消されました。"));
    // The port in this text belongs to the master route, not to the backup route now in use.
    QTest::newRow("19 TZN_EVT_BACKUP_ROUTE") << Ev(19, {5}) << true << true << QString(kSwPrefix + QStringLiteral("バックアップ経路で接続されています。(マスター経路:ポート(5))"));
    QTest::newRow("20 TZN_EVT_MASTER_ROUTE") << Ev(20) << true << true << QString(kSwPrefix + QStringLiteral("マスター経路で接続されました。"));
    // The speed is not part of the event. It is looked up in the store by sender and port, so this
    // row depends on the port records made in initTestCase: port 3 has status 9.
    QTest::newRow("21 link up, status 9") << Ev(21, {3}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(3)がリンクアップした, 通信速度は(2.5Gbps)"));
    QTest::newRow("21 link up, status 8") << Ev(21, {4}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(4)がリンクアップした, 通信速度は()"));
    QTest::newRow("21 link up, status 6") << Ev(21, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)がリンクアップした, 通信速度は(1000Mbps)"));
    // Port 7 has no record in the store. The text still has to appear, with the same empty speed
    // as the row for status 8.
    QTest::newRow("21 link up, port without a record") << Ev(21, {7}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(7)がリンクアップした, 通信速度は()"));
    QTest::newRow("22 TZN_EVT_LINK_DOWN") << Ev(22, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)がリンクダウンした"));
    QTest::newRow("23 TZN_EVT_SNAPSHOT_MATCH") << Ev(23) << true << true << QString(kSwPrefix + QStringLiteral("機器の状態がスナップショットと一致しました。"));
    // The sender goes into the prefix, while the address, label and port from Pair fill the
    // sentence. The label "pc" comes from the store, as the event carries just the address.
    QTest::newRow("24 port unmatch") << Pair(24, kTerm, 6) << true << true << QString(kSwPrefix + QStringLiteral("接続ポートの異なる機器があります。[02:00:00:00:00:04] pc をポート6に接続してください。"));
    // With the setting off, an event about a Dante device returns false but still fills in the
    // text. The next row has the same arguments and text with the setting on, so the pair isolates
    // the effect on the return value.
    QTest::newRow("24 about a Dante device, CompTargetDevice off") << Pair(24, kDante, 6) << false << false << QString(kSwPrefix + QStringLiteral("接続ポートの異なる機器があります。[02:00:00:00:00:03] mic をポート6に接続してください。"));
    QTest::newRow("24 about a Dante device, CompTargetDevice on") << Pair(24, kDante, 6) << true << true << QString(kSwPrefix + QStringLiteral("接続ポートの異なる機器があります。[02:00:00:00:00:03] mic をポート6に接続してください。"));
    // The blanks differ between these templates: code 25 has none between the label and the
    // following particle, while 24 and 26 have one. The comparison is exact, so the difference has
    // to be kept.
    QTest::newRow("25 TZN_EVT_SNAPSHOT_DEVICE_UNMATCH") << Pair(25, kTerm, 6) << true << true << QString(kSwPrefix + QStringLiteral("接続機器の異なるポートがあります。ポート6に [02:00:00:00:00:04] pcを接続してください。"));
    QTest::newRow("26 unknown device") << Pair(26, kTerm, 6) << true << true << QString(kSwPrefix + QStringLiteral("登録されていない機器 [02:00:00:00:00:04] pc が接続されています。"));
    QTest::newRow("26 unknown Dante device, CompTargetDevice off") << Pair(26, kDante, 6) << false << false << QString(kSwPrefix + QStringLiteral("登録されていない機器 [02:00:00:00:00:03] mic が接続されています。"));
    QTest::newRow("27 TZN_EVT_SNAPSHOT_LACK") << Pair(27, kTerm, 6) << true << true << QString(kSwPrefix + QStringLiteral("ポート6に [02:00:00:00:00:04] pc が接続されていません。"));
    // Codes 28 to 39 are about the program's own snapshot, label and snapshot file handling. They
    // carry no device prefix even though Ev fills in the address of kSw, so a prefix here would be
    // a failure.
    QTest::newRow("28 TZN_EVT_SNAPSHOT_REQUEST (no prefix)") << Ev(28) << true << true << QString(QStringLiteral("スナップショットを作成してください。"));
    QTest::newRow("29 TZN_EVT_SNAPSHOT_START (no prefix)") << Ev(29) << true << true << QString(QStringLiteral("スナップショットの作成を開始しました。"));
    QTest::newRow("30 TZN_EVT_SNAPSHOT_COMPLETE (no prefix)") << Ev(30) << true << true << QString(QStringLiteral("スナップショットの作成が完了しました。"));
    QTest::newRow("31 TZN_EVT_SNAPSHOT_BUSY (no prefix)") << Ev(31) << true << true << QString(QStringLiteral("スナップショットの作成中です。"));
    QTest::newRow("32 TZN_EVT_SNAPSHOT_ABORT (no prefix)") << Ev(32) << true << true << QString(QStringLiteral("スナップショットの作成を中断しました。"));
    QTest::newRow("33 TZN_EVT_SNAPSHOT_FAIL (no prefix)") << Ev(33) << true << true << QString(QStringLiteral("スナップショットの作成に失敗しました。"));
    QTest::newRow("34 TZN_EVT_SNAPFILE_INVALID (no prefix)") << Ev(34) << true << true << QString(QStringLiteral("スナップショットファイルが不正です。スナップショットファイルの読み込みを中止しました。"));
    QTest::newRow("35 TZN_EVT_SNAPFILE_WARDATA (no prefix)") << Ev(35) << true << true << QString(QStringLiteral("スナップショットファイルの情報に不正値が含まれていました。正常な情報のみ反映しました。"));
    QTest::newRow("36 TZN_EVT_SNAPFILE_DUPLICATE (no prefix)") << Ev(36) << true << true << QString(QStringLiteral("スナップショットファイルに重複したMACアドレスがありました。先に記述されているMACアドレスの情報を反映しました。"));
    QTest::newRow("37 TZN_EVT_LBLFILE_INVALID (no prefix)") << Ev(37) << true << true << QString(QStringLiteral("ラベル設定ファイルが不正です。ラベル設定ファイルの読み込みを中止しました。"));
    QTest::newRow("38 TZN_EVT_LBLFILE_WARDATA (no prefix)") << Ev(38) << true << true << QString(QStringLiteral("ラベル設定ファイルの情報に不正値が含まれていました。正常な情報のみ反映しました。"));
    QTest::newRow("39 TZN_EVT_LBLFILE_DUPLICATE (no prefix)") << Ev(39) << true << true << QString(QStringLiteral("ラベル設定ファイルに重複したMACアドレスがありました。先に記述されているMACアドレスの情報を反映しました。"));
    // Codes 40 to 46 name the device inside the sentence instead of in a prefix. The sender has to
    // be kDante, because the name is put together from its product type and its label.
    QTest::newRow("40 TZN_EVT_DANTE_CLOCK_UNLOCK (no prefix)") << With(Ev(40), [](A &a) { a.m_macAddr = kDante; }) << true << true << QString(QStringLiteral("<AVIO (mic)> のワードクロックがUnlockになりました。"));
    QTest::newRow("41 TZN_EVT_DANTE_CLOCK_LOCK (no prefix)") << With(Ev(41), [](A &a) { a.m_macAddr = kDante; }) << true << true << QString(QStringLiteral("<AVIO (mic)> のワードクロックがLockしました。"));
    QTest::newRow("42 TZN_EVT_DANTE_PRIMARY_DOWN (no prefix)") << With(Ev(42), [](A &a) { a.m_macAddr = kDante; }) << true << true << QString(QStringLiteral("<AVIO (mic)> のPrimaryポートがリンクダウンしました。DanteはSecondaryポートのみで動作中です。"));
    QTest::newRow("43 TZN_EVT_DANTE_SECONDARY_DOWN (no prefix)") << With(Ev(43), [](A &a) { a.m_macAddr = kDante; }) << true << true << QString(QStringLiteral("<AVIO (mic)> のSecondaryポートがリンクダウンしました。DanteはPrimaryポートのみで動作中です。"));
    QTest::newRow("44 TZN_EVT_DANTE_PRIMARY_UP (no prefix)") << With(Ev(44), [](A &a) { a.m_macAddr = kDante; }) << true << true << QString(QStringLiteral("<AVIO (mic)> のPrimaryポートがリンクアップしました。"));
    QTest::newRow("45 TZN_EVT_DANTE_SECONDARY_UP (no prefix)") << With(Ev(45), [](A &a) { a.m_macAddr = kDante; }) << true << true << QString(QStringLiteral("<AVIO (mic)> のSecondaryポートがリンクアップしました。"));
    // When the event brings a text of its own, that text replaces the looked-up name completely.
    // The next row leaves it empty and expects the name from the store again.
    QTest::newRow("46 safe mode with the history's event text") << With(Ev(46), [](A &a) { a.m_macAddr = kDante; a.m_eventText = QStringLiteral("Stage box"); }) << true << true << QString(QStringLiteral("<Stage box> のDanteモジュールがSafeモードで起動しています。"));
    QTest::newRow("46 safe mode without event text names the device") << With(Ev(46), [](A &a) { a.m_macAddr = kDante; }) << true << true << QString(QStringLiteral("<AVIO (mic)> のDanteモジュールがSafeモードで起動しています。"));
    QTest::newRow("47 TZN_EVT_SFP_RX_LOW") << Ev(47, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)のSFP受光レベルが下限閾値を下回っています。"));
    QTest::newRow("48 TZN_EVT_SFP_RX_HIGH") << Ev(48, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)のSFP受光レベルが上限閾値を超えています。"));
    QTest::newRow("49 TZN_EVT_SFP_RX_NORMAL") << Ev(49, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)のSFP受光レベルが正常に戻りました。"));
    // The queue number is printed as passed, without an offset: m_queue 2 reads as queue 2. Codes
    // 51 and 52 use the same field.
    QTest::newRow("50 TZN_EVT_QOS_LOAD_HIGH") << With(Ev(50, {5}), [](A &a) { a.m_queue = 2; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)の送信負荷が高くなっています。(QoS送信キュー:2)"));
    QTest::newRow("51 TZN_EVT_QOS_LOAD_LIMIT") << With(Ev(51, {5}), [](A &a) { a.m_queue = 2; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)の送信負荷が上限に達しました。(QoS送信キュー:2)"));
    QTest::newRow("52 TZN_EVT_QOS_LOAD_NORMAL") << With(Ev(52, {5}), [](A &a) { a.m_queue = 2; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)の送信負荷が正常に戻りました。(QoS送信キュー:2)"));
    QTest::newRow("53 TZN_EVT_POE_GUARD_BAND") << Ev(53) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの供給電力量がガードバンドの範囲に入りました。"));
    // The record of kSw has no function or unit data, so the level comes from the model: 124 W
    // budget less a 7 W band gives 117 W. Direction 1 selects the wording for going above, 0 the
    // one for going below.
    QTest::newRow("54 above the guard band (the model's level)") << With(Ev(54), [](A &a) { a.m_guardDirection = 1; }) << true << true << QString(kSwPrefix + QStringLiteral("供給電力量がガードバンド(117W)を超えました。"));
    QTest::newRow("54 below the guard band (the model's level)") << With(Ev(54), [](A &a) { a.m_guardDirection = 0; }) << true << true << QString(kSwPrefix + QStringLiteral("供給電力量がガードバンド(117W)を下回りました。"));
    // Here the unit reports its own band, and 124 - 4.5 gives 119.5 W with the decimal kept. The
    // direction is not set, so the row also relies on it being 0 by default.
    QTest::newRow("54 below the reported guard band") << With(Ev(54), [](A &a) { a.m_macAddr = kSwGuard; }) << true << true << QString(kGuardPrefix + QStringLiteral("供給電力量がガードバンド(119.5W)を下回りました。"));
    // A direction other than 0 and 1 matches neither wording. The string stays as passed and the
    // call still returns true.
    QTest::newRow("54 direction 2 gives no text") << With(Ev(54), [](A &a) { a.m_guardDirection = 2; }) << true << true << QString(kUnchanged);
    // Codes 56 to 59 take name and address from the event itself. The name "cam" differs from the
    // stored label "pc" of the same address, so a lookup in the store would be noticed.
    QTest::newRow("56 TZN_EVT_ALIVE_LOST") << With(Ev(56), [](A &a) { a.m_targetMacAddr = kTerm; a.m_targetName = QStringLiteral("cam"); }) << true << true << QString(kSwPrefix + QStringLiteral("cam (02:00:00:00:00:04) の生存が確認できません。"));
    QTest::newRow("57 TZN_EVT_ALIVE_OK") << With(Ev(57), [](A &a) { a.m_targetMacAddr = kTerm; a.m_targetName = QStringLiteral("cam"); }) << true << true << QString(kSwPrefix + QStringLiteral("cam (02:00:00:00:00:04) の生存が確認できました。"));
    QTest::newRow("58 TZN_EVT_POE_AUTO_STOP") << With(Ev(58), [](A &a) { a.m_targetMacAddr = kTerm; a.m_targetName = QStringLiteral("cam"); }) << true << true << QString(kSwPrefix + QStringLiteral("cam (02:00:00:00:00:04) へのPoE給電を停止しました。"));
    QTest::newRow("59 TZN_EVT_POE_AUTO_START") << With(Ev(59), [](A &a) { a.m_targetMacAddr = kTerm; a.m_targetName = QStringLiteral("cam"); }) << true << true << QString(kSwPrefix + QStringLiteral("cam (02:00:00:00:00:04) へのPoE給電を開始しました。"));
    // The figure is the model's full budget of 124 W, not the guard band level of 117 W.
    QTest::newRow("60 above the budget") << With(Ev(60), [](A &a) { a.m_budgetDirection = 1; }) << true << true << QString(kSwPrefix + QStringLiteral("供給する可能性がある電力量が124Wを超えました。状況によってPoE給電できなくなる機器があります。"));
    QTest::newRow("60 direction 0") << Ev(60) << true << true << QString(kSwPrefix + QStringLiteral("供給する可能性がある電力量が124Wを下回りました。"));
    // Unlike code 54, this code has two cases: direction 1 means above, and another value falls to
    // the text for below. That is why 2 gives a text here and none for the guard band.
    QTest::newRow("60 direction 2") << With(Ev(60), [](A &a) { a.m_budgetDirection = 2; }) << true << true << QString(kSwPrefix + QStringLiteral("供給する可能性がある電力量が124Wを下回りました。"));
    QTest::newRow("61 TZN_EVT_HISTFILE_INVALID (no prefix)") << Ev(61) << true << true << QString(QStringLiteral("Historyファイルが不正です。Historyファイルを破棄しました。"));
    QTest::newRow("63 TZN_EVT_POE_CLASS5_START") << Ev(63, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass5の機器に給電を開始しました。"));
    QTest::newRow("64 TZN_EVT_POE_CLASS6_START") << Ev(64, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass6の機器に給電を開始しました。"));
    QTest::newRow("65 TZN_EVT_POE_CLASS7_START") << Ev(65, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass7の機器に給電を開始しました。"));
    QTest::newRow("66 TZN_EVT_POE_CLASS8_START") << Ev(66, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのポート(5)でClass8の機器に給電を開始しました。"));
    // The address of the other manager comes from m_targetMacAddr, and the prefix names the switch
    // that saw it on its port. The related code 0x1000000C works differently, as it reads the
    // manager's address from m_macAddr.
    QTest::newRow("67 TZN_EVT_MANAGER_DUPLICATE_PORT") << With(Ev(67, {5}), [](A &a) { a.m_targetMacAddr = kTerm; }) << true << true << QString(kSwPrefix + QStringLiteral("このPC以外のKaldoマネージャー(02:00:00:00:00:04)がポート(5)で検出されました。同一ネットワーク内で使用できるKaldoマネージャーは1台のみです。"));
    QTest::newRow("68 TZN_EVT_MANAGER_DUPLICATE_PORT_CLEAR") << With(Ev(68, {5}), [](A &a) { a.m_targetMacAddr = kTerm; }) << true << true << QString(kSwPrefix + QStringLiteral("ポート(5)で検出されたKaldoマネージャー(02:00:00:00:00:04)との重複が解消されました。"));
    // On a switch that is not stacked, the stack port keeps its plain number 5. A row near the end
    // repeats this code on the stacked device and expects the unit.port form.
    QTest::newRow("0x1000000A stack port down") << Ev(0x1000000A, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのスタックポート(5)がリンクダウンしました。"));
    QTest::newRow("0x1000000B stack port up") << Ev(0x1000000B, {5}) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのスタックポート(5)がリンクアップしました。"));
    // Here m_macAddr is the address of the other manager, not of a reporting switch. It therefore
    // goes into the sentence and there is no prefix.
    QTest::newRow("0x1000000C second manager (no prefix)") << Ev(0x1000000C) << true << true << QString(QStringLiteral("このPC以外のKaldoマネージャー(02:00:00:00:00:01)が検出されました。同一ネットワーク内で使用できるKaldoマネージャーは1台のみです。"));
    QTest::newRow("0x1000000D second manager gone (no prefix)") << Ev(0x1000000D) << true << true << QString(QStringLiteral("Kaldoマネージャー(02:00:00:00:00:01)との重複が解消されました。"));
    // Gaps in the plain codes: 0, 55 and 62 leave the string untouched and still return true. The
    // port list is filled in these rows so that an empty list cannot be the reason for the lack of
    // a text.
    QTest::newRow("0 has no text") << Ev(0, {5}) << true << true << QString(kUnchanged);
    QTest::newRow("55 has no text") << Ev(55, {5}) << true << true << QString(kUnchanged);
    QTest::newRow("62 has no text") << Ev(62, {5}) << true << true << QString(kUnchanged);
    QTest::newRow("0x10000001 has no text") << Ev(0x10000001, {5}) << true << true << QString(kUnchanged);
    // The codes just outside the group 0x1000000A to 0x1000000D. This one and 0x1000000E catch a
    // range test that is off by one at either end.
    QTest::newRow("0x10000009 has no text") << Ev(0x10000009, {5}) << true << true << QString(kUnchanged);
    QTest::newRow("0x1000000E has no text") << Ev(0x1000000E, {5}) << true << true << QString(kUnchanged);
    // The whole message arrives in the event text, and the catalogue adds the device prefix and a
    // fixed lead-in. The row after it checks 70, the next number, which has no text.
    QTest::newRow("69 setting result after its window closed") << With(Ev(69), [](A &a) { a.m_eventText = QStringLiteral("再起動を実行しました。"); }) << true << true << QString(kSwPrefix + QStringLiteral("機器設定の結果：再起動を実行しました。"));
    QTest::newRow("70 has no text") << Ev(70, {5}) << true << true << QString(kUnchanged);
    // An extended code has 0x20 in its top byte, the item in the next byte and the state in the
    // low half. 0x20000002 is item 0x00 with state 2, beyond the states 0 and 1 used by the items.
    QTest::newRow("0x20000002 has no text") << Ev(0x20000002, {5}) << true << true << QString(kUnchanged);
    // Item 0x2B, one past the last item 0x2A that has texts.
    QTest::newRow("0x202B0000 has no text") << Ev(0x202B0000, {5}) << true << true << QString(kUnchanged);
    // The unit value packs two numbers: 2001 is stack ID 2 in the thousands and index 1 in the
    // rest. This text names just the stack ID; the fan and slot texts use the index as well.
    QTest::newRow("ext 0x00 TZN_EXT_PSU_VOLTAGE state 0") << With(Ev(0x20000000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の電源電圧が上限閾値を超えました。"));
    // Five items have a text for state 0 but none for state 1: 0x00, 0x01, 0x0B, 0x11 and 0x14.
    // Their state 1 rows expect the untouched string, so adding a recovery text for one of them
    // means changing its row.
    QTest::newRow("ext 0x00 TZN_EXT_PSU_VOLTAGE state 1 has no text") << With(Ev(0x20000001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kUnchanged);
    QTest::newRow("ext 0x01 TZN_EXT_PSU_OVERCURRENT state 0") << With(Ev(0x20010000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の電源で過電流が発生しました。"));
    QTest::newRow("ext 0x01 TZN_EXT_PSU_OVERCURRENT state 1 has no text") << With(Ev(0x20010001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kUnchanged);
    // For this item the states are two directions, faster and slower, and not a fault with its
    // recovery. Items 0x1D and 0x1E are alike, with inserted and removed.
    QTest::newRow("ext 0x02 TZN_EXT_FAN_SPEED state 0") << With(Ev(0x20020000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のファン回転速度が上がりました。"));
    QTest::newRow("ext 0x02 TZN_EXT_FAN_SPEED state 1") << With(Ev(0x20020001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のファン回転速度が下がりました。"));
    // The index counts from zero and the printed fan from one: 2001 gives stack ID 2 and index 1,
    // which reads as FAN2.
    QTest::newRow("ext 0x03 TZN_EXT_FAN state 0") << With(Ev(0x20030000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のファン(FAN2)が停止しています。"));
    QTest::newRow("ext 0x03 TZN_EXT_FAN state 1") << With(Ev(0x20030001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のファン(FAN2)が復旧しました。"));
    QTest::newRow("ext 0x04 TZN_EXT_CPU_TEMP state 0") << With(Ev(0x20040000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のCPU温度が閾値を超えています。"));
    QTest::newRow("ext 0x04 TZN_EXT_CPU_TEMP state 1") << With(Ev(0x20040001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のCPU温度が正常に戻りました。"));
    QTest::newRow("ext 0x05 TZN_EXT_CPU_TEMP_ERROR state 0") << With(Ev(0x20050000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のCPUで温度異常が発生しました。"));
    QTest::newRow("ext 0x05 TZN_EXT_CPU_TEMP_ERROR state 1") << With(Ev(0x20050001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のCPUで温度異常が解消されました。"));
    QTest::newRow("ext 0x06 TZN_EXT_PHY_TEMP state 0") << With(Ev(0x20060000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY温度が閾値を超えています。"));
    QTest::newRow("ext 0x06 TZN_EXT_PHY_TEMP state 1") << With(Ev(0x20060001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY温度が正常に戻りました。"));
    QTest::newRow("ext 0x07 TZN_EXT_PHY_TEMP_ERROR state 0") << With(Ev(0x20070000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHYで温度異常が発生しました。"));
    QTest::newRow("ext 0x07 TZN_EXT_PHY_TEMP_ERROR state 1") << With(Ev(0x20070001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHYで温度異常が解消されました。"));
    QTest::newRow("ext 0x08 TZN_EXT_SFP_TEMP state 0") << With(Ev(0x20080000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のSFPモジュール温度が閾値を超えています。"));
    QTest::newRow("ext 0x08 TZN_EXT_SFP_TEMP state 1") << With(Ev(0x20080001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のSFPモジュール温度が正常に戻りました。"));
    QTest::newRow("ext 0x09 TZN_EXT_SFP_TEMP_ERROR state 0") << With(Ev(0x20090000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のSFPモジュールで温度異常が発生しました。"));
    QTest::newRow("ext 0x09 TZN_EXT_SFP_TEMP_ERROR state 1") << With(Ev(0x20090001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のSFPモジュールで温度異常が解消されました。"));
    QTest::newRow("ext 0x0A TZN_EXT_BODY_TEMP state 0") << With(Ev(0x200A0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の本体温度が閾値を超えています。"));
    QTest::newRow("ext 0x0A TZN_EXT_BODY_TEMP state 1") << With(Ev(0x200A0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の本体温度が正常に戻りました。"));
    QTest::newRow("ext 0x0B TZN_EXT_BODY_TEMP_ERROR state 0") << With(Ev(0x200B0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の本体で温度異常が発生しました。"));
    QTest::newRow("ext 0x0B TZN_EXT_BODY_TEMP_ERROR state 1 has no text") << With(Ev(0x200B0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kUnchanged);
    QTest::newRow("ext 0x0C TZN_EXT_PSE_TEMP state 0") << With(Ev(0x200C0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPSE温度が閾値を超えています。"));
    QTest::newRow("ext 0x0C TZN_EXT_PSE_TEMP state 1") << With(Ev(0x200C0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPSE温度が正常に戻りました。"));
    QTest::newRow("ext 0x0D TZN_EXT_PSE_TEMP_ERROR state 0") << With(Ev(0x200D0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPSEで温度異常が発生しました。"));
    QTest::newRow("ext 0x0D TZN_EXT_PSE_TEMP_ERROR state 1") << With(Ev(0x200D0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPSEで温度異常が解消されました。"));
    QTest::newRow("ext 0x0E TZN_EXT_POE_FORCE_STOP_OVERLOAD state 0") << With(Ev(0x200E0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の給電能力オーバーにより給電を強制停止しました。"));
    // Items 0x0E, 0x0F and 0x10 share one release text, as it does not repeat the cause. Their
    // state 1 rows cannot tell the three apart; the state 0 rows do that.
    QTest::newRow("ext 0x0E TZN_EXT_POE_FORCE_STOP_OVERLOAD state 1") << With(Ev(0x200E0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の給電強制停止を解除しました。"));
    QTest::newRow("ext 0x0F TZN_EXT_POE_FORCE_STOP_TEMP state 0") << With(Ev(0x200F0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の温度異常により給電を強制停止しました。"));
    QTest::newRow("ext 0x0F TZN_EXT_POE_FORCE_STOP_TEMP state 1") << With(Ev(0x200F0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の給電強制停止を解除しました。"));
    QTest::newRow("ext 0x10 TZN_EXT_POE_FORCE_STOP_FAN state 0") << With(Ev(0x20100000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のファン停止により給電を強制停止しました。"));
    QTest::newRow("ext 0x10 TZN_EXT_POE_FORCE_STOP_FAN state 1") << With(Ev(0x20100001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の給電強制停止を解除しました。"));
    QTest::newRow("ext 0x11 TZN_EXT_POE_FORCE_STOP_POWER state 0") << With(Ev(0x20110000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の電源異常により給電を強制停止しました。"));
    QTest::newRow("ext 0x11 TZN_EXT_POE_FORCE_STOP_POWER state 1 has no text") << With(Ev(0x20110001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kUnchanged);
    QTest::newRow("ext 0x12 TZN_EXT_MAC_TEMP state 0") << With(Ev(0x20120000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のMAC温度が閾値を超えています。"));
    QTest::newRow("ext 0x12 TZN_EXT_MAC_TEMP state 1") << With(Ev(0x20120001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のMAC温度が正常に戻りました。"));
    QTest::newRow("ext 0x13 TZN_EXT_MAC_TEMP_ERROR state 0") << With(Ev(0x20130000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のMACで温度異常が発生しました。"));
    QTest::newRow("ext 0x13 TZN_EXT_MAC_TEMP_ERROR state 1") << With(Ev(0x20130001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のMACで温度異常が解消されました。"));
    QTest::newRow("ext 0x14 TZN_EXT_TEMP_SENSOR_ERROR state 0") << With(Ev(0x20140000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)の温度センサーで異常が発生しました。"));
    QTest::newRow("ext 0x14 TZN_EXT_TEMP_SENSOR_ERROR state 1 has no text") << With(Ev(0x20140001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kUnchanged);
    // Power supply items from 0x15 on put stack ID and slot together instead of naming the stack
    // ID separately: 2001 is unit 2, index 1, and the index plus one gives slot 2.2.
    QTest::newRow("ext 0x15 TZN_EXT_PSU_INPUT_WARNING state 0") << With(Ev(0x20150000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で入力側の電流電圧の警告が発生しました。"));
    QTest::newRow("ext 0x15 TZN_EXT_PSU_INPUT_WARNING state 1") << With(Ev(0x20150001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で入力側の電流電圧が正常に戻りました。"));
    QTest::newRow("ext 0x16 TZN_EXT_PSU_INPUT_ERROR state 0") << With(Ev(0x20160000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で入力側の電流電圧の異常が発生しました。"));
    QTest::newRow("ext 0x16 TZN_EXT_PSU_INPUT_ERROR state 1") << With(Ev(0x20160001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で入力側の電流電圧の異常が解消されました。"));
    QTest::newRow("ext 0x17 TZN_EXT_PSU_OUTPUT_WARNING state 0") << With(Ev(0x20170000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で出力側の電流電圧の警告が発生しました。"));
    QTest::newRow("ext 0x17 TZN_EXT_PSU_OUTPUT_WARNING state 1") << With(Ev(0x20170001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で出力側の電流電圧が正常に戻りました。"));
    QTest::newRow("ext 0x18 TZN_EXT_PSU_OUTPUT_ERROR state 0") << With(Ev(0x20180000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で出力側の電流電圧の異常が発生しました。"));
    QTest::newRow("ext 0x18 TZN_EXT_PSU_OUTPUT_ERROR state 1") << With(Ev(0x20180001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で出力側の電流電圧の異常が解消されました。"));
    QTest::newRow("ext 0x19 TZN_EXT_PSU_TEMP_WARNING state 0") << With(Ev(0x20190000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で温度の警告が発生しました。"));
    QTest::newRow("ext 0x19 TZN_EXT_PSU_TEMP_WARNING state 1") << With(Ev(0x20190001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で温度が正常に戻りました。"));
    QTest::newRow("ext 0x1A TZN_EXT_PSU_TEMP_ERROR state 0") << With(Ev(0x201A0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で温度の異常が発生しました。"));
    QTest::newRow("ext 0x1A TZN_EXT_PSU_TEMP_ERROR state 1") << With(Ev(0x201A0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)で温度の異常が解消されました。"));
    QTest::newRow("ext 0x1B TZN_EXT_PSU_FAN_WARNING state 0") << With(Ev(0x201B0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)でファンの警告が発生しました。"));
    QTest::newRow("ext 0x1B TZN_EXT_PSU_FAN_WARNING state 1") << With(Ev(0x201B0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)でファンが正常に戻りました。"));
    QTest::newRow("ext 0x1C TZN_EXT_PSU_FAN_ERROR state 0") << With(Ev(0x201C0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)でファンの異常が発生しました。"));
    QTest::newRow("ext 0x1C TZN_EXT_PSU_FAN_ERROR state 1") << With(Ev(0x201C0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)でファンの異常が解消されました。"));
    // The slot number stands directly in the sentence here, without the parentheses used for the
    // other power supply items.
    QTest::newRow("ext 0x1D TZN_EXT_PSU_INSERT state 0") << With(Ev(0x201D0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのスロット:2.2に電源ユニットが挿入されました。"));
    QTest::newRow("ext 0x1D TZN_EXT_PSU_INSERT state 1") << With(Ev(0x201D0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのスロット:2.2から電源ユニットが抜去されました。"));
    QTest::newRow("ext 0x1E TZN_EXT_PSU_CABLE state 0") << With(Ev(0x201E0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)に電源ケーブルが挿入されました。"));
    QTest::newRow("ext 0x1E TZN_EXT_PSU_CABLE state 1") << With(Ev(0x201E0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2.2)から電源ケーブルが抜去されました。"));
    // Items 0x1F to 0x24 number the PHY from 1 to 3, with a warning and an error item for each.
    // They are separate from items 0x06 and 0x07, whose texts have no number.
    QTest::newRow("ext 0x1F TZN_EXT_PHY1_TEMP state 0") << With(Ev(0x201F0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY1温度が閾値を超えています。"));
    QTest::newRow("ext 0x1F TZN_EXT_PHY1_TEMP state 1") << With(Ev(0x201F0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY1温度が正常に戻りました。"));
    QTest::newRow("ext 0x20 TZN_EXT_PHY1_TEMP_ERROR state 0") << With(Ev(0x20200000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY1で温度異常が発生しました。"));
    QTest::newRow("ext 0x20 TZN_EXT_PHY1_TEMP_ERROR state 1") << With(Ev(0x20200001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY1で温度異常が解消されました。"));
    QTest::newRow("ext 0x21 TZN_EXT_PHY2_TEMP state 0") << With(Ev(0x20210000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY2温度が閾値を超えています。"));
    QTest::newRow("ext 0x21 TZN_EXT_PHY2_TEMP state 1") << With(Ev(0x20210001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY2温度が正常に戻りました。"));
    QTest::newRow("ext 0x22 TZN_EXT_PHY2_TEMP_ERROR state 0") << With(Ev(0x20220000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY2で温度異常が発生しました。"));
    QTest::newRow("ext 0x22 TZN_EXT_PHY2_TEMP_ERROR state 1") << With(Ev(0x20220001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY2で温度異常が解消されました。"));
    QTest::newRow("ext 0x23 TZN_EXT_PHY3_TEMP state 0") << With(Ev(0x20230000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY3温度が閾値を超えています。"));
    QTest::newRow("ext 0x23 TZN_EXT_PHY3_TEMP state 1") << With(Ev(0x20230001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY3温度が正常に戻りました。"));
    QTest::newRow("ext 0x24 TZN_EXT_PHY3_TEMP_ERROR state 0") << With(Ev(0x20240000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY3で温度異常が発生しました。"));
    QTest::newRow("ext 0x24 TZN_EXT_PHY3_TEMP_ERROR state 1") << With(Ev(0x20240001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のPHY3で温度異常が解消されました。"));
    QTest::newRow("ext 0x25 TZN_EXT_DDR_TEMP state 0") << With(Ev(0x20250000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のDDR温度が閾値を超えています。"));
    QTest::newRow("ext 0x25 TZN_EXT_DDR_TEMP state 1") << With(Ev(0x20250001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のDDR温度が正常に戻りました。"));
    QTest::newRow("ext 0x26 TZN_EXT_DDR_TEMP_ERROR state 0") << With(Ev(0x20260000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のDDRで温度異常が発生しました。"));
    QTest::newRow("ext 0x26 TZN_EXT_DDR_TEMP_ERROR state 1") << With(Ev(0x20260001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のDDRで温度異常が解消されました。"));
    QTest::newRow("ext 0x27 TZN_EXT_SFP28_TEMP state 0") << With(Ev(0x20270000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のSFP28モジュール温度が閾値を超えています。"));
    QTest::newRow("ext 0x27 TZN_EXT_SFP28_TEMP state 1") << With(Ev(0x20270001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のSFP28モジュール温度が正常に戻りました。"));
    QTest::newRow("ext 0x28 TZN_EXT_SFP28_TEMP_ERROR state 0") << With(Ev(0x20280000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のSFP28モジュールで温度異常が発生しました。"));
    QTest::newRow("ext 0x28 TZN_EXT_SFP28_TEMP_ERROR state 1") << With(Ev(0x20280001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のSFP28モジュールで温度異常が解消されました。"));
    QTest::newRow("ext 0x29 TZN_EXT_QSFP28_TEMP state 0") << With(Ev(0x20290000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のQSFP28モジュール温度が閾値を超えています。"));
    QTest::newRow("ext 0x29 TZN_EXT_QSFP28_TEMP state 1") << With(Ev(0x20290001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のQSFP28モジュール温度が正常に戻りました。"));
    QTest::newRow("ext 0x2A TZN_EXT_QSFP28_TEMP_ERROR state 0") << With(Ev(0x202A0000), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のQSFP28モジュールで温度異常が発生しました。"));
    QTest::newRow("ext 0x2A TZN_EXT_QSFP28_TEMP_ERROR state 1") << With(Ev(0x202A0001), [](A &a) { a.m_unitValue = 2001; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチ(スタックID:2)のQSFP28モジュールで温度異常が解消されました。"));
    // A value below 1000 has no stack ID, so the stack part disappears from the text while the
    // index is still raised by one: 1 reads as FAN2.
    QTest::newRow("ext fan, unit 1") << With(Ev(0x20030000), [](A &a) { a.m_unitValue = 1; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのファン(FAN2)が停止しています。"));
    // Zero is a valid unit value and not a sign of an absent one: it names the first fan, FAN1.
    QTest::newRow("ext fan, unit 0") << With(Ev(0x20030000), [](A &a) { a.m_unitValue = 0; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのファン(FAN1)が停止しています。"));
    // Without a stack ID the slot loses its leading unit and dot: 1 gives slot 2, where 2001 gives
    // slot 2.2. The next row checks 0, which gives slot 1.
    QTest::newRow("ext slot, unit 1") << With(Ev(0x20150000), [](A &a) { a.m_unitValue = 1; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:2)で入力側の電流電圧の警告が発生しました。"));
    QTest::newRow("ext slot, unit 0") << With(Ev(0x20150000), [](A &a) { a.m_unitValue = 0; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチの電源ユニット(スロット:1)で入力側の電流電圧の警告が発生しました。"));
    // The stack ID is the one detail this text could take from the unit value, so with 0 the text
    // has no parentheses at all.
    QTest::newRow("ext 0x04 CPU, unit 0") << With(Ev(0x20040000), [](A &a) { a.m_unitValue = 0; }) << true << true << QString(kSwPrefix + QStringLiteral("オストレルスイッチのCPU温度が閾値を超えています。"));
    // Ports of a stack count 200 to a unit: 5 is port 5 of unit 1, and 203 is 200 + 3, port 3 of
    // unit 2. The list therefore reads 1.5,2.3.
    QTest::newRow("stacked switch: loop on ports of two units") << With(Ev(2, {5, 203}), [](A &a) { a.m_macAddr = kStack; }) << true << true << QString(kStackPrefix + QStringLiteral("オストレルスイッチのポート(1.5,2.3)でループが発生しています。"));
    // 405 is 2 * 200 + 5, so it reads as port 5 of unit 3. Without the split by unit the text
    // would show the raw 405.
    QTest::newRow("stacked switch: PoE stop on unit 3") << With(Ev(3, {405}), [](A &a) { a.m_macAddr = kStack; }) << true << true << QString(kStackPrefix + QStringLiteral("オストレルスイッチのポート(3.5)の給電が停止しました。"));
    QTest::newRow("stacked switch: stack port down") << With(Ev(0x1000000A, {203}), [](A &a) { a.m_macAddr = kStack; }) << true << true << QString(kStackPrefix + QStringLiteral("オストレルスイッチのスタックポート(2.3)がリンクダウンしました。"));
    // An address without a record still gets a prefix and a text. The label is empty, which leaves
    // the blank after the bracket directly before the colon.
    QTest::newRow("device the store does not know: its (empty) label in the prefix") << With(Ev(1, {1}), [](A &a) { a.m_macAddr = kNobody; }) << true << true << QString(QStringLiteral("[02:00:00:00:00:09] :オストレルスイッチのファンが停止しています。"));
}

// Runs one row against a fresh catalogue. The return value is compared first, and QCOMPARE leaves
// the function on a difference, so a row with a wrong return value does not report its text as
// well.
void TestEventTexts::catalogue()
{
    QFETCH(StEventTextArgs, args);
    QFETCH(bool, compTargetDevice);
    QFETCH(bool, result);
    QFETCH(QString, expected);
    // Starts from the marker instead of an empty string, so that rows for codes without a text can
    // prove that Convert did not write to it.
    QString text = kUnchanged;
    QCOMPARE(CEventTextCatalogue(m_store.get(), compTargetDevice).Convert(text, args), result);
    QCOMPARE(text, expected);
}

// The history writer's own thread turns the events into text lines while
// this thread switches CompTargetDevice and rewrites labels; the race
// detector build reports any unguarded read. Every line of each rewrite is
// one of the texts the two states allow.
class CFlagServices : public CTestServices
{
public:
    // Called for events on the writer thread, while the GUI thread stores new values in the flag.
    // The setting is read once for each event and passed to a catalogue made for that call, so one
    // conversion sees one value throughout. The return value of Convert is not used, and a code
    // without a text gives an empty string.
    QString ConvertEventToMessage(const StNetworkEventInfo &event) const override
    {
        QString text;
        CEventTextCatalogue(m_store, m_compTarget.load()).Convert(text, EventTextArgsFromEvent(event));
        return text;
    }
    // Atomic because two threads use it without a lock: the GUI thread stores and the writer
    // thread loads. A plain bool would be a data race.
    std::atomic<bool> m_compTarget{true};
};

// Runs the writer thread against a GUI thread that keeps changing what the texts are made from,
// then checks the file the writer left behind. The shared state is the flag in the services and
// the label in the store.
void TestEventTexts::historyWriterThreadReadsWhileTheGuiThreadChanges()
{
    // Declared outside the inner block so that it outlives the manager, whose threads call into
    // it. The manager is destroyed at the end of that block, before the registration changes back.
    CFlagServices services;
    services.m_store = m_store.get();
    services.m_danteEnable = true;
    // Registered after its fields are set and before a thread is started, so the writer cannot
    // meet services without a store.
    CMainWindowServices::SetServices(&services);
    {
        CNetworkManager manager;
        manager.StartAllThread();
        CHistoryFileWriteThread *writer = manager.HistoryWriter();
        // Waits until the writer has read the existing history, so that the rewrite count taken
        // next does not include the start-up phase. The limit is 10 seconds multiplied by the
        // slack for slow builds.
        QTRY_VERIFY_WITH_TIMEOUT(writer->IsHistoryRead(), 10000 * TimingSlack());
        const int before = writer->RewriteCount();
        // Forty rounds of one event and two changes. Even rounds set the flag and the label
        // "edge", odd rounds clear the flag and set "core", so the last round, 39, ends with
        // "core". The short waits let the event loop run and give the writer time to work between
        // the changes.
        for (int i = 0; i < 40; ++i) {
            // Registers a power stop on port 3 of kSw, so the lines must carry the text of
            // catalogue code 3 with port (3). That text does not depend on the flag, which leaves
            // the label as the one part that may vary.
            manager.RegistNetworkEventInfoListCmn(kSw, EV_POE_STOP, 3, -1);
            services.m_compTarget.store(i % 2 == 0);
            m_store->ChangeModelLabel(kSw, i % 2 ? QStringLiteral("core") : QStringLiteral("edge"));
            QTest::qWait(3);
        }
        // Both conditions are needed. No pending requests could also be true before the first one
        // is queued, and a higher count alone could be reached with later requests still waiting.
        QTRY_VERIFY_WITH_TIMEOUT(writer->RewriteCount() > before && writer->PendingRequests() == 0,
                                 10000 * TimingSlack());
        // The threads are asked to stop and then waited for, so the file is read after the writer
        // has finished with it and not in the middle of a rewrite.
        manager.StopRequestAllThread();
        QTRY_VERIFY_WITH_TIMEOUT(manager.IsFinishAllThread(), 10000 * TimingSlack());
        QFile file(HistoryTextPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A byte order mark at the start would keep the first line from matching the leading
        // digits, so it is removed. Empty parts are skipped because a newline after the last line
        // would add one.
        const QStringList lines = QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Without this check an empty file would pass, since the loop below would have nothing to
        // compare.
        QVERIFY(!lines.isEmpty());
        // Anchored at both ends, so a line made of two mixed writes or cut short does not match.
        // Either label is allowed because it depends on the moment of conversion; the time stamp
        // is checked for its form and not its value. The brackets around the address and the port
        // are escaped, being special characters in a pattern.
        const QRegularExpression line(
            QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d: \\[02:00:00:00:00:01\\] (core|edge):"
                           "オストレルスイッチのポート\\(3\\)の給電が停止しました。$"));
        // Applies to the whole file, so a line about another device or port fails too. The failing
        // line is printed as the message.
        for (const QString &text : lines)
            QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    }
    // Puts back the label that kSwPrefix and the rows expect. The last round already leaves
    // "core", but this does not depend on the number of rounds staying even.
    m_store->ChangeModelLabel(kSw, QStringLiteral("core"));
    // The local services object ends with this function, so the registration has to go back to the
    // member that lives as long as the test object.
    CMainWindowServices::SetServices(&m_services);
}

// Supplies the entry point that runs the slots of the test class. The include after it pulls in
// the moc output, which is needed because the class with Q_OBJECT is declared in a source file and
// not in a header.
TZN_TEST_GUILESS_MAIN(TestEventTexts)
#include "tst_event_texts.moc"
