// The caution and event lists and the event intake in memory: identity and
// bound of the lists, the end-of-condition rows, the handlers of the event
// codes fed as event-queue records, the Dante handlers, the stack links read
// from a detail record and the duplicate management masters.

#include "add_device_info.h"
#include "event_queue.h"
#include "history_file.h"
#include "manager_rows.h"
#include "network_manager.h"
#include "search_reply.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Builds a six-byte address from five fixed bytes and n as two hex digits: 0x33 gives 02 50 00 00
// 00 33 and 1 is padded to 01. Keep n within 0 to 0xff; a third digit would make the array longer
// than the six bytes Record() copies.
QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("0250000000") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

const QByteArray kSwitch = MacOf(1);
const QByteArray kDev3 = MacOf(0x33); // on port 3 of kSwitch
const QByteArray kDev5 = MacOf(0x55); // on port 5 of kSwitch
const QByteArray kPc = MacOf(0xfe);

// Reads the list afresh on each call, because a change can move a caution to another place. An
// index past the end yields a default-built entry, so a missing caution shows up as a failed
// comparison and not as a crash.
StNetworkCautionInfo CautionAt(CNetworkManager &m, int i)
{
    QList<StNetworkCautionInfo> list;
    m.GetNetowrkCautionInfo(list);
    return list.value(i);
}

// Clears the whole record first, so a field the test does not set reads as zero. The address must
// hold at least six bytes; events about no device pass six zero bytes, not an empty array.
StEventData Record(const QByteArray &mac, int code, int port = 0, int value = 0)
{
    StEventData e;
    std::memset(&e, 0, sizeof(e));
    std::memcpy(e.deviceMac, mac.constData(), 6);
    e.eventCode = code;
    e.port = port;
    e.argument1 = value;
    return e;
}

// One queued event of the table: code, port, value, transmit queue, trap
// argument.
struct Ev {
    // The tables fill these fields by position, so their order is part of every row: {50, 4, 0, 1,
    // 0} is code 50 on port 4 with queue 1.
    int code;
    int port;
    int value;
    int queue;
    int argument;
};

// The name of a switch model with (or without) the over-budget caution.
QString SwitchModel(bool overBudgetCaution)
{
    // The store is given a model by name, so an entry is taken only if its name leads back to the
    // same index. Otherwise a name shared by two entries could resolve to the one with the other
    // caution flag.
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    for (int i = 1; i <= 65; ++i) {
        if (table->GetCategory(i) == 0 && table->IsPoeOverBudgetCaution(i) == overBudgetCaution
            && table->GetIndex(table->GetDeviceInfo(i).m_modelName) == i)
            return table->GetDeviceInfo(i).m_modelName;
    }
    // Null when no entry fits; initTestCase() stops on that before a test relies on the name.
    return QString();
}

} // namespace

// Lets QList<Ev> be a column type for addColumn and QFETCH. The macro specializes a Qt template,
// so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Ev>)

class TestNetworkEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cautionPortsSortedAndMoved();
    void loopRepeatsAndEndRows();
    void listsBoundedAndEndRowsWritten();
    void qosQueueChangesInPlace();
    void onePortOneRowNeedsDeviceOnPort();
    void poeLevelOnlyOnChange();
    void endOfConditionByCode_data();
    void endOfConditionByCode();
    void deviceGoneKeepsOtherCautions();
    void dispatchTable_data();
    void dispatchTable();
    void filterAndGate();
    void recheckByMarks();
    void danteHandlers();
    void stackLinksFromUnitTable();
    void duplicateMasterOnceEach();

private:
    void Dispatch(const QList<Ev> &events);

    // Removes the folder when the test object goes. As the first member it is destroyed last,
    // after the manager.
    QTemporaryDir m_dataHome;
    CTestStore m_store;
    CTestServices m_services;
    // Built anew by init() for each test and data row, so no caution, event row or mark carries
    // over.
    std::unique_ptr<CNetworkManager> m_manager;
};

void TestNetworkEvents::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    // The history files go to a folder of the test's own.
    qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    QVERIFY(!SwitchModel(true).isEmpty());
    QVERIFY(!SwitchModel(false).isEmpty());
}

// Runs before each test and each data row. The services are installed before the manager is built,
// and cleanup() withdraws them only after it is destroyed, so the manager does not outlive them.
void TestNetworkEvents::init()
{
    // Drops the rows of the preceding test, since listsBoundedAndEndRowsWritten() counts the lines
    // of this file.
    QFile::remove(HistoryCsvPath());
    m_store.Clear();
    m_store.Add(kSwitch, SwitchModel(false));
    m_services.m_store = &m_store;
    m_services.m_selectedMac.clear();
    m_services.ClearEmitted();
    m_services.SetNetworkIF(QStringLiteral("none"), kPc);
    CMainWindowServices::SetServices(&m_services);
    m_manager.reset(new CNetworkManager);
    // The switch with the PC on port 1 and two devices on ports 3 and 5.
    m_manager->UpdateNetworkInfo(MakeSearchReply(kSwitch, {kPc, QByteArray(), kDev3, QByteArray(), kDev5}).get());
}

void TestNetworkEvents::cleanup()
{
    m_manager.reset();
    CMainWindowServices::SetServices(nullptr);
}

// Sends every event as coming from kSwitch, in list order, through the overload that takes a queue
// record. The results are dropped; callers judge by the lists left behind. The value travels as
// argument1, the queue as argument2 and the trap argument as argument3.
void TestNetworkEvents::Dispatch(const QList<Ev> &events)
{
    for (const Ev &ev : events) {
        StEventData e = Record(kSwitch, ev.code, ev.port, ev.value);
        e.argument2 = ev.queue;
        e.argument3 = ev.argument;
        m_manager->UpdateEventInfo(&e);
    }
}

// The results here and below are bits: 2 when the caution list changed, 4 when an event row was
// added, 6 for both and 0 for neither. The expected rows read as code@ports, so "1@2,5" is code 1
// on ports 2 and 5.
void TestNetworkEvents::cautionPortsSortedAndMoved()
{
    CNetworkManager &m = *m_manager;
    QCOMPARE(m.RegistNetworkCautionInfoListCmn(kSwitch, 1, 5, 0), 2);
    QCOMPARE(m.RegistNetworkCautionInfoListCmn(kDev3, 17, 0, 0), 2);
    // A new port: the caution moves to the end with its ports sorted.
    QCOMPARE(m.RegistNetworkCautionInfoListCmn(kSwitch, 1, 2, 0), 2);
    // The list was 1@5, 17@0. Adding port 2 takes the first entry out and appends it as 1@2,5,
    // which leaves 17@0 in front.
    QCOMPARE(CautionRows(m), QStringList({"17@0", "1@2,5"}));
    // A port it holds: only the mark.
    QCOMPARE(m.RegistNetworkCautionInfoListCmn(kSwitch, 1, 5, 0), 0);
    QCOMPARE(CautionRows(m), QStringList({"17@0", "1@2,5"}));
    // Removing a port keeps the rest; the last port removes the caution.
    QCOMPARE(m.DeleteNetworkCautionInfoListCmn(kSwitch, 1, 2), 2);
    QCOMPARE(CautionRows(m), QStringList({"17@0", "1@5"}));
    // Port 9 is not in the caution, so nothing changes and the result is 0.
    QCOMPARE(m.DeleteNetworkCautionInfoListCmn(kSwitch, 1, 9), 0);
    QCOMPARE(m.DeleteNetworkCautionInfoListCmn(kSwitch, 1, 5), 2);
    QCOMPARE(CautionRows(m), QStringList({"17@0"}));
}

// A loop caution keeps two port lists: the ports in a loop, and those reported again since they
// joined. The first report of port 3 gives 6; the second gives 0 yet puts 3 in the second list.
// recheckByMarks() shows what that list decides.
void TestNetworkEvents::loopRepeatsAndEndRows()
{
    CNetworkManager &m = *m_manager;
    StEventData loop3 = Record(kSwitch, EV_LOOP_DETECT, 3);
    StEventData loop7 = Record(kSwitch, EV_LOOP_DETECT, 7);
    QCOMPARE(m.UpdateEventInfo(&loop3), 6);
    QCOMPARE(m.UpdateEventInfo(&loop3), 0);
    QCOMPARE(CautionAt(m, 0).GetPortList2(), QList<uint>({3}));
    m.UpdateEventInfo(&loop7);
    // Port 7 joins the present ports at once, but enters the second list only with its next
    // report.
    QCOMPARE(CautionAt(m, 0).GetPortList(), QList<uint>({3, 7}));
    QCOMPARE(CautionAt(m, 0).GetPortList2(), QList<uint>({3}));
    m.UpdateEventInfo(&loop7);
    QCOMPARE(CautionAt(m, 0).GetPortList2(), QList<uint>({3, 7}));
    // The store is told as well; the recorded text is address, port and state, with 1 for a loop
    // and 0 for its end.
    QVERIFY(m_store.PortStatusCalls().contains(QStringLiteral("loop %1/7/1").arg(QString::fromLatin1(kSwitch.toHex()))));
    // One row per change, each with the ports present at that moment.
    QCOMPARE(m.DeleteEventCaution(kSwitch, EV_LOOP_DETECT, 3), 6);
    QCOMPARE(m.DeleteEventCaution(kSwitch, EV_LOOP_DETECT, 7), 6);
    // Port 3 went first and left the row 2@7, then port 7 left 2@ with no port. A third removal
    // finds no caution and must not add another row.
    QCOMPARE(m.DeleteEventCaution(kSwitch, EV_LOOP_DETECT, 7), 0);
    QCOMPARE(EventRows(m), QStringList({"2@3", "2@3,7", "2@7", "2@"}));
    QVERIFY(CautionRows(m).isEmpty());
}

// Both lists hold at most 1000 entries. Ports 0 to 1000 make 1001 cautions, so the oldest, port 0,
// is dropped and the list begins with 47@1. The registration with one caution per port is needed
// here, as the common one would gather all ports into a single entry.
void TestNetworkEvents::listsBoundedAndEndRowsWritten()
{
    CNetworkManager &m = *m_manager;
    for (int i = 0; i < 1001; ++i)
        m.RegistNetworkCautionInfoListCmn1Port(kSwitch, EV_SFP_RX_LOW, i, 0);
    const QStringList cautions = CautionRows(m);
    QCOMPARE(cautions.size(), 1000);
    QCOMPARE(cautions.first(), QStringLiteral("47@1"));

    // The writer runs from here on; end rows must reach the file on their
    // own, and must not push the history over its bound.
    m.StartAllThread();
    m.RegistNetworkEventInfoListLoopTrap(kSwitch, EV_FAN_STOP, 0);
    // Together with the fan row this makes exactly 1000 events, so the end row that follows is the
    // first to exceed the bound.
    for (int i = 0; i < 999; ++i)
        m.RegistNetworkEventInfoListCmn(kSwitch, EV_POE_STOP, i, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m.HistoryWriter()->PendingRequests(), 0, 5000);
    // Read only after the queue has drained; otherwise a rewrite still pending from the filling
    // could pass for the one the end row causes.
    const int rewrites = m.HistoryWriter()->RewriteCount();
    QCOMPARE(m.DeleteEventCaution(kSwitch, EV_FAN_STOP, 0), 4);
    const QStringList events = EventRows(m);
    QCOMPARE(events.size(), 1000);
    QCOMPARE(events.last(), QStringLiteral("1@"));
    QTRY_VERIFY_WITH_TIMEOUT(m.HistoryWriter()->RewriteCount() > rewrites, 5000);
    // A file of 1000 lines, each closed by a newline, splits into 1001 parts with an empty last
    // one, so index 999 is the newest row. A missing file or another length gives an empty array,
    // which lets the caller go on polling while the writer works.
    const auto lastLine = [] {
        QFile csv(HistoryCsvPath());
        if (!csv.open(QIODevice::ReadOnly))
            return QByteArray();
        const QList<QByteArray> lines = csv.readAll().split('\n');
        return lines.size() == 1001 ? lines.at(999) : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(lastLine().split(',').value(1) == "1", 5000);
    // The threads must have ended before cleanup() destroys the manager they belong to.
    m.StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(m.IsFinishAllThread(), 10000);
}

// A send caution is kept per device, port and queue, while the port's status is the worst of its
// queues: 0 normal, 1 high, 2 at the limit.
void TestNetworkEvents::qosQueueChangesInPlace()
{
    CNetworkManager &m = *m_manager;
    Dispatch({{EV_QOS_SEND_HIGH, 4, 0, 2, 0}, {EV_FAN_STOP, 0, 0, 0, 0}});
    QCOMPARE(m.GetQosSendPortStatus(kSwitch, 4), 1);
    // The limit on the same queue changes the caution where it stands.
    QCOMPARE(m.RegistNetworkCautionInfoListCmn1PortQueue(kSwitch, EV_QOS_SEND_LIMIT, 4, 2), 2);
    // Code 51 takes the place of 50 ahead of the fan caution, unlike an added port, which moves
    // its caution to the end.
    QCOMPARE(CautionRows(m), QStringList({"51@4", "1@0"}));
    QCOMPARE(m.GetQosSendPortStatus(kSwitch, 4), 2);
    // Another queue of the port is a caution of its own.
    Dispatch({{EV_QOS_SEND_HIGH, 4, 0, 5, 0}, {EV_QOS_SEND_NORMAL, 4, 0, 2, 0}});
    // Queue 5 appended 50@4, then the return to normal on queue 2 removed 51@4. Only the high
    // level is left, so the port drops from 2 to 1.
    QCOMPARE(CautionRows(m), QStringList({"1@0", "50@4"}));
    QCOMPARE(m.GetQosSendPortStatus(kSwitch, 4), 1);
    Dispatch({{EV_QOS_SEND_NORMAL, 4, 0, 5, 0}});
    QCOMPARE(m.GetQosSendPortStatus(kSwitch, 4), 0);
    const QString sw = QString::fromLatin1(kSwitch.toHex());
    // The store hears of changes in the port's status, not of each event. Queue 5 going high while
    // queue 2 was at its limit left the status at 2, hence four calls.
    QCOMPARE(m_store.PortStatusCalls(),
             QStringList({"sfpsend " + sw + "/4/1", "sfpsend " + sw + "/4/2", "sfpsend " + sw + "/4/1",
                          "sfpsend " + sw + "/4/0"}));
    QList<StNetworkEventInfo> events;
    m.GetNetworkEventInfo(events);
    // Four QoS events and the fan stop; the limit was registered straight into the caution list
    // and so has no event row.
    QCOMPARE(events.size(), 5);
    QCOMPARE(events.at(0).GetValue1(), 2); // the queue
}

// These cautions name the device on the port, so a port without one is refused: port 4 gives 0.
// Ports 3 and 5 get a caution each instead of sharing one, and a repeat on port 3 gives 0.
void TestNetworkEvents::onePortOneRowNeedsDeviceOnPort()
{
    CNetworkManager &m = *m_manager;
    StModelDetailInfo detail;
    detail.m_ipAddr = QStringLiteral("192.168.0.33");
    m_store.Add(kDev3, QString());
    m_store.SetModelDetailInfo(kDev3, detail);
    QCOMPARE(m.RegistNetworkCautionInfoList1Port1Row(kSwitch, EV_POE_OVER_SUPPLY, 4, 0, 0, QByteArray()), 0);
    QCOMPARE(m.RegistNetworkCautionInfoList1Port1Row(kSwitch, EV_POE_OVER_SUPPLY, 3, 0, 0, QByteArray()), 2);
    QCOMPARE(m.RegistNetworkCautionInfoList1Port1Row(kSwitch, EV_POE_OVER_SUPPLY, 3, 0, 0, QByteArray()), 0);
    QCOMPARE(m.RegistNetworkCautionInfoList1Port1Row(kSwitch, EV_POE_OVER_SUPPLY, 5, 0, 0, QByteArray()), 2);
    const StNetworkCautionInfo c = CautionAt(m, 0);
    // The call passed an empty address; the device was found through the port, and the text is its
    // IP address from the store.
    QCOMPARE(c.GetMacAddr2(), kDev3);
    QCOMPARE(c.GetText(), QStringLiteral("192.168.0.33"));
    // The start of a class supply ends the caution of its own port only,
    // even when another port's caution came first.
    Dispatch({{EV_POE_START_CLASS2, 5, 0, 0, 0}});
    QCOMPARE(CautionRows(m), QStringList({"12@3"}));
    // The alive check needs the device still on that port.
    QCOMPARE(m.RegistNetworkEventInfoListPoeStartStop(kSwitch, EV_ALIVE_LOST, 3, 11, kDev5), 0);
    QCOMPARE(m.RegistNetworkEventInfoListPoeStartStop(kSwitch, EV_ALIVE_LOST, 3, 11, kDev3), 4);
}

// A level is recorded only when it differs from the last one, and an unseen level counts as 0. The
// sequence 0, 1, 1, 0 therefore gives rows for the second and fourth call only. The maximum level
// is tracked under its own code, so its first 1 is a change too.
void TestNetworkEvents::poeLevelOnlyOnChange()
{
    CNetworkManager &m = *m_manager;
    const StEventData zero = Record(QByteArray(6, 0), 0);
    QCOMPARE(m.UpdateEventInfo(kSwitch, EV_POE_SUPPLY_LEVEL, 0, 11, zero, 0), 0);
    QCOMPARE(m.UpdateEventInfo(kSwitch, EV_POE_SUPPLY_LEVEL, 0, 11, zero, 1), 4);
    QCOMPARE(m.UpdateEventInfo(kSwitch, EV_POE_SUPPLY_LEVEL, 0, 11, zero, 1), 0);
    QCOMPARE(m.UpdateEventInfo(kSwitch, EV_POE_MAX_SUPPLY_LEVEL, 0, 11, zero, 1), 4);
    QCOMPARE(m.UpdateEventInfo(kSwitch, EV_POE_SUPPLY_LEVEL, 0, 11, zero, 0), 4);
    QCOMPARE(EventRows(m), QStringList({"54@0", "60@0", "54@0"}));
    QList<StNetworkEventInfo> events;
    m.GetNetworkEventInfo(events);
    // The maximum level is kept in the fourth value and the supply level in the third.
    QCOMPARE(events.at(1).GetValue4(), 1);
    QCOMPARE(events.at(2).GetValue3(), 0);
}

// Each row starts a condition with events, then ends it by code and port. The bits tell the
// endings apart: 6 removes the caution and writes a row, 4 only writes a row, 2 removes the
// caution silently, and 0 finds nothing to end.
void TestNetworkEvents::endOfConditionByCode_data()
{
    QTest::addColumn<QList<Ev>>("start");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QStringList>("cautions");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("backup path ends as master path") << QList<Ev>{{EV_BACKUP_PATH, 2, 0, 0, 0}} << 19 << 2 << 6
                                                     << QStringList() << QStringList({"19@2", "20@2"});
    // The end of code 19 is written as code 20 whether or not a caution stood, so the result is 4,
    // not 0.
    QTest::newRow("master path even without a caution") << QList<Ev>{} << 19 << 2 << 4 << QStringList()
                                                        << QStringList({"20@2"});
    QTest::newRow("over-current: hidden caution and row") << QList<Ev>{{EV_POE_OVER_CURRENT, 3, 0, 0, 0}} << 11 << 3
                                                          << 6 << QStringList() << QStringList({"11@3", "11@"});
    QTest::newRow("power failure") << QList<Ev>{{EV_POWER_FAIL, 0, 0, 0, 0}} << 17 << 0 << 6 << QStringList()
                                   << QStringList({"17@0", "17@"});
    // Direct removal writes no row for an SFP level; the row 49 seen in dispatchTable_data() comes
    // from the event that reports the normal level.
    QTest::newRow("SFP level") << QList<Ev>{{EV_SFP_RX_HIGH, 9, 0, 0, 0}} << 48 << 9 << 2 << QStringList()
                               << QStringList({"48@9"});
    QTest::newRow("code without an end") << QList<Ev>{{EV_POE_STOP, 3, 0, 0, 0}} << 3 << 3 << 0 << QStringList()
                                         << QStringList({"3@3"});
}

void TestNetworkEvents::endOfConditionByCode()
{
    QFETCH(QList<Ev>, start);
    QFETCH(int, code);
    QFETCH(int, port);
    QFETCH(int, bits);
    QFETCH(QStringList, cautions);
    QFETCH(QStringList, events);
    Dispatch(start);
    // This call makes the change, so it has to come before both lists are compared.
    QCOMPARE(m_manager->DeleteEventCaution(kSwitch, code, port), bits);
    QCOMPARE(CautionRows(*m_manager), cautions);
    QCOMPARE(EventRows(*m_manager), events);
}

// When a device goes, its duplicate-master and SFP cautions go with it but the fan caution stays.
// The result is 2, so no end row is written, and a second call finds nothing to do.
void TestNetworkEvents::deviceGoneKeepsOtherCautions()
{
    CNetworkManager &m = *m_manager;
    const QByteArray other = MacOf(0x99);
    StEventData dup = Record(kSwitch, EV_KALDO_MASTER_DUPLICATE, 5);
    std::memcpy(dup.peerMac, other.constData(), 6);
    m.UpdateEventInfo(&dup);
    Dispatch({{EV_FAN_STOP, 0, 0, 0, 0}, {EV_SFP_RX_LOW, 9, 0, 0, 0}});
    QMap<QByteArray, qint64> map;
    m_store.GetKaldoDuplicateDataMap(kSwitch, map);
    // The store maps the other master's address to the port it was reported on.
    QCOMPARE(map.value(other), qint64(5));
    QCOMPARE(m.DeleteCautionEventTermLinkdown(kSwitch), 2);
    QCOMPARE(CautionRows(m), QStringList({"1@0"}));
    // The map still holds the earlier answer, so the next check passes only if the store replaces
    // the contents with an empty map.
    m_store.GetKaldoDuplicateDataMap(kSwitch, map);
    QVERIFY(map.isEmpty());
    QCOMPARE(m.DeleteCautionEventTermLinkdown(kSwitch), 0);
}

// Codes are written as numbers to pin the values carried by the queue records. Trap codes show up
// in decimal in the rows: 0x20030000 is 537067520. Trap rows carry no port, so nothing follows the
// @.
void TestNetworkEvents::dispatchTable_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<Ev>>("events");
    QTest::addColumn<QStringList>("cautions");
    QTest::addColumn<QStringList>("rows");
    const QString plain = SwitchModel(false);
    const QString budget = SwitchModel(true);
    QTest::newRow("fan stop") << plain << QList<Ev>{{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}} << QStringList({"1@0"})
                              << QStringList({"1@0"});
    QTest::newRow("PoE system stop, power fail, over supply")
        << plain << QList<Ev>{{16, 0, 0, 0, 0}, {17, 0, 0, 0, 0}, {18, 0, 0, 0, 0}}
        << QStringList({"16@0", "17@0", "18@0"}) << QStringList({"16@0", "17@0", "18@0"});
    QTest::newRow("over-current: one row per port") << plain
                                                    << QList<Ev>{{11, 3, 0, 0, 0}, {11, 3, 0, 0, 0}, {11, 5, 0, 0, 0}}
                                                    << QStringList({"11@3", "11@5"}) << QStringList({"11@3", "11@5"});
    // The same event is always a history row, but it becomes a caution only for a model with the
    // flag; the next entry sends it to such a model.
    QTest::newRow("over budget without the model's caution") << plain << QList<Ev>{{12, 3, 0, 0, 0}}
                                                             << QStringList() << QStringList({"12@3"});
    QTest::newRow("over budget with the model's caution") << budget << QList<Ev>{{12, 3, 0, 0, 0}}
                                                          << QStringList({"12@3"}) << QStringList({"12@3"});
    QTest::newRow("class start ends over budget") << budget << QList<Ev>{{12, 3, 0, 0, 0}, {5, 3, 0, 0, 0}}
                                                  << QStringList() << QStringList({"12@3", "5@3"});
    QTest::newRow("PoE one-off events") << plain
                                        << QList<Ev>{{3, 2, 0, 0, 0}, {9, 2, 0, 0, 0}, {10, 2, 0, 0, 0}, {53, 0, 0, 0, 0}}
                                        << QStringList() << QStringList({"3@2", "9@2", "10@2", "53@0"});
    QTest::newRow("backup path, then master path") << plain << QList<Ev>{{19, 2, 0, 0, 0}, {20, 2, 0, 0, 0}}
                                                   << QStringList() << QStringList({"19@2", "20@2"});
    // A repeated SFP level writes a row each time, unlike the fan stop above, yet the port holds
    // one caution, and code 48 replaces 47.
    QTest::newRow("SFP low, high, normal")
        << plain << QList<Ev>{{47, 9, 0, 0, 0}, {47, 9, 0, 0, 0}, {48, 9, 0, 0, 0}} << QStringList({"48@9"})
        << QStringList({"47@9", "47@9", "48@9"});
    QTest::newRow("SFP back to normal") << plain << QList<Ev>{{47, 9, 0, 0, 0}, {49, 9, 0, 0, 0}} << QStringList()
                                        << QStringList({"47@9", "49@9"});
    QTest::newRow("QoS high and limit") << plain << QList<Ev>{{50, 4, 0, 1, 0}, {51, 4, 0, 1, 0}}
                                        << QStringList({"51@4"}) << QStringList({"50@4", "51@4"});
    QTest::newRow("links leave no trace") << plain << QList<Ev>{{21, 4, 5, 0, 0}, {22, 4, 0, 0, 0}}
                                          << QStringList() << QStringList();
    // The two stops carry different trap arguments and are kept apart. The end carries argument 2,
    // as the first stop does, so one of the two cautions remains.
    QTest::newRow("trap: fan stopped and runs again")
        << plain << QList<Ev>{{0x20030000, 0, 0, 0, 2}, {0x20030000, 0, 0, 0, 3}, {0x20030001, 0, 0, 0, 2}}
        << QStringList({"537067520@"}) << QStringList({"537067520@", "537067520@", "537067521@"});
    QTest::newRow("trap: supply unit inserted, no caution")
        << plain << QList<Ev>{{0x201D0000, 0, 0, 0, 1}} << QStringList() << QStringList({"538771456@"});
    QTest::newRow("trap: over voltage has no end") << plain << QList<Ev>{{0x20000000, 0, 0, 0, 7}}
                                                   << QStringList({"536870912@"}) << QStringList({"536870912@"});
    QTest::newRow("code without a handler") << plain << QList<Ev>{{31, 0, 0, 0, 0}, {0x1000000D, 0, 0, 0, 0}}
                                            << QStringList() << QStringList();
}

void TestNetworkEvents::dispatchTable()
{
    QFETCH(QString, model);
    QFETCH(QList<Ev>, events);
    QFETCH(QStringList, cautions);
    QFETCH(QStringList, rows);
    // Replaces the model set by init(). It must precede the events, since the handling of code 12
    // depends on the model.
    m_store.Add(kSwitch, model);
    Dispatch(events);
    QCOMPARE(CautionRows(*m_manager), cautions);
    QCOMPARE(EventRows(*m_manager), rows);
}

// An event passes two checks: its device must be in the network tree, or be the all-zero address,
// and a switch-only code must come from a known switch model. A refused event gives 0.
void TestNetworkEvents::filterAndGate()
{
    CNetworkManager &m = *m_manager;
    // A device outside the network tree.
    StEventData stranger = Record(MacOf(0x77), EV_FAN_STOP);
    QCOMPARE(m.UpdateEventInfo(&stranger), 0);
    // A device in the tree that is no switch: switch-only codes are dropped,
    // the others pass.
    m_store.Add(kDev3, QStringLiteral("no such model"));
    StEventData fromDevice = Record(kDev3, EV_LOOP_DETECT, 1);
    QCOMPARE(m.UpdateEventInfo(&fromDevice), 0);
    StEventData clock = Record(kDev3, EV_DANTE_CLOCK_UNLOCK, 0);
    QCOMPARE(m.UpdateEventInfo(&clock), 6);
    // Events about no device pass the filter.
    const StEventData zero = Record(QByteArray(6, 0), 0);
    QCOMPARE(m.UpdateEventInfo(QByteArray(6, 0), EV_SNAPSHOT_SAVE_START, 0, 11, zero), 4);
    QCOMPARE(m.UpdateEventInfo(QByteArray(6, 0), EV_SNAPSHOT_SAVE_BUSY, 0, 11, zero), 0);
    // The alive check needs the device on the port.
    QCOMPARE(m.UpdateEventInfo(kSwitch, EV_ALIVE_LOST, 3, 11, zero), 0);
    // The same event gave 0 without a device address; with the address of the device on port 3 it
    // is accepted. EV_ALIVE_OK then ends that caution, so the one left at the end is the clock
    // caution of kDev3.
    QCOMPARE(m.UpdateEventInfo(kSwitch, EV_ALIVE_LOST, 3, 11, zero, kDev3), 6);
    QCOMPARE(m.UpdateEventInfo(kSwitch, EV_ALIVE_OK, 3, 11, zero, kDev3), 6);
    QCOMPARE(CautionRows(m), QStringList({"40@0"}));
}

// The call without arguments is a periodic pass that ends every marked kind of caution not
// reported since the pass before. Each pass uses up the marks, so a lasting condition has to be
// reported again between two passes.
void TestNetworkEvents::recheckByMarks()
{
    CNetworkManager &m = *m_manager;
    Dispatch({{EV_LOOP_DETECT, 3, 0, 0, 0}, {EV_LOOP_DETECT, 7, 0, 0, 0}, {EV_POE_SYSTEM_OVER_SUPPLY, 0, 0, 0, 0},
              {EV_POWER_FAIL, 0, 0, 0, 0}});
    // A port added to a present loop carries no repeat mark yet: it ends at
    // the next pass unless the switch reports it again. The registrations
    // marked everything else.
    QVERIFY(m.UpdateEventInfo() & CNetworkManager::kNotifyNetworkState);
    // Losing port 7 moves the loop caution behind the other two, as 2@3.
    QCOMPARE(CautionRows(m), QStringList({"18@0", "17@0", "2@3"}));
    QVERIFY(m_store.PortStatusCalls().contains(QStringLiteral("loop %1/7/0").arg(QString::fromLatin1(kSwitch.toHex()))));
    // Only port 3's loop and the power failure are reported again.
    Dispatch({{EV_LOOP_DETECT, 3, 0, 0, 0}, {EV_POWER_FAIL, 0, 0, 0, 0}});
    m.UpdateEventInfo();
    QCOMPARE(CautionRows(m), QStringList({"17@0", "2@3"}));
    // Nothing repeated: both end.
    m.UpdateEventInfo();
    QVERIFY(CautionRows(m).isEmpty());
    // The first four rows are the starts. The first pass adds 2@3 for the loss of port 7, the
    // second 18@, and the third 17@ and 2@.
    QCOMPARE(EventRows(m), QStringList({"2@3", "2@3,7", "18@0", "17@0", "2@3", "18@", "17@", "2@"}));
    // The alive check of a device that left its port ends at the next pass.
    const StEventData zero = Record(QByteArray(6, 0), 0);
    m.UpdateEventInfo(kSwitch, EV_ALIVE_LOST, 5, 11, zero, kDev5);
    m.UpdateEventInfo();
    // This caution depends on the device's place and not on a repeat, so it outlives a pass while
    // kDev5 is still on port 5. The next reply puts the device on port 6.
    QCOMPARE(CautionRows(m), QStringList({"56@5"}));
    m.UpdateNetworkInfo(MakeSearchReply(kSwitch, {kPc, QByteArray(), kDev3, QByteArray(), QByteArray(), kDev5}).get());
    m.UpdateEventInfo();
    QVERIFY(CautionRows(m).isEmpty());
}

// Dante events are compared with the state held in the store, so both devices start with both
// links up (1). A link event arriving on one interface is judged by the other interface's link.
void TestNetworkEvents::danteHandlers()
{
    CNetworkManager &m = *m_manager;
    const QByteArray primary = kDev3;
    const QByteArray secondary = kDev5;
    StDanteInfo stored;
    stored.m_nodeMode = 1;
    stored.m_primaryLink = 1;
    stored.m_secondaryLink = 1;
    m_store.SetDanteInfo(primary, stored);
    m_store.SetDanteInfo(secondary, stored);
    StEventData link = Record(secondary, EV_DANTE_INTERFACE);
    link.danteValues[0] = 1;   // redundant
    link.danteValues[1] = 1000;
    link.danteValues[2] = 2;   // primary down
    link.danteValues[3] = 1000;
    link.danteValues[4] = 1;   // secondary up
    link.interfaceIndex = 1;
    // The primary's own event tests the secondary's transitions only.
    StEventData onPrimary = link;
    std::memcpy(onPrimary.deviceMac, primary.constData(), 6);
    onPrimary.interfaceIndex = 0;
    // Interface 0 looks at the secondary link, which is still up, so the primary's drop raises
    // nothing here. The record for the other device arrives on interface 1 and sees the primary go
    // from 1 to 2.
    QCOMPARE(m.UpdateEventInfo(&onPrimary), 0);
    QCOMPARE(m.UpdateEventInfo(&link), 6);
    QCOMPARE(CautionRows(m), QStringList({"42@0"}));
    StDanteInfo after;
    m_store.GetDanteInfo(secondary, after);
    QCOMPARE(after.m_primaryLink, 2);

    // Clocking on the secondary interface: stored, signalled, no caution.
    StEventData clock = Record(secondary, EV_DANTE_CLOCK);
    // The lock flag is the second byte of the first value, hence the byte pointer.
    reinterpret_cast<uint8_t *>(clock.danteValues)[1] = 0; // unlocked
    clock.danteValues[1] = 2;
    clock.interfaceIndex = 1;
    QCOMPARE(m.UpdateEventInfo(&clock), 0);
    QCOMPARE(CautionRows(m), QStringList({"42@0"}));
    QVERIFY(m_services.Emitted().contains(QStringLiteral("NotifyDanteClockStatus")));
    m_store.GetDanteInfo(secondary, after);
    QVERIFY(!after.m_clockLocked);
    QCOMPARE(after.m_clockStatusList.value(0), QStringLiteral("Follower"));

    // The latency tells the Dante view only for the selected device.
    StEventData latency = Record(primary, EV_DANTE_LATENCY);
    latency.danteValues[0] = 1000;
    // init() cleared the selection, so the first call returns 0; the same record returns 8 once
    // its device is selected.
    QCOMPARE(m.UpdateEventInfo(&latency), 0);
    m_services.m_selectedMac = primary;
    QCOMPARE(m.UpdateEventInfo(&latency), 8);
    m_store.GetDanteInfo(primary, after);
    QCOMPARE(after.m_latency, 1000);

    // The safe-mode notice about no device carries the name into the history.
    StEventData safe = Record(QByteArray(6, 0), EV_DANTE_SAFE_MODE_NOTICE);
    safe.danteValues[0] = 1;
    std::strcpy(safe.deviceName, "stage-box, left");
    QCOMPARE(m.UpdateEventInfo(&safe), 4);
    QList<StNetworkEventInfo> events;
    m.GetNetworkEventInfo(events);
    // The notice is stored under the safe-mode code, not its own, and the name keeps its comma.
    QCOMPARE(events.last().GetCode(), int(EV_DANTE_SAFE_MODE));
    QCOMPARE(events.last().GetText1(), QStringLiteral("stage-box, left"));
}

void TestNetworkEvents::stackLinksFromUnitTable()
{
    CNetworkManager &m = *m_manager;
    // Packs the link state into the low 16 bits and the combination from bit 16 up; it must stay
    // below 512 to keep clear of the bits from 25 on. word(6, 17) is 168886278.
    const auto word = [](int link, int combo) { return qint32(link | (combo << 16) | (5 << 25)); };
    // Stores two units of 28 ports, all with link state 2, and puts w at one position of the
    // second unit. Positions count from 1, so valid ones are 1 to 28.
    const auto table = [&](int unitId, int position, qint32 w) {
        StModelDetailInfo detail;
        StUnitStatusTable &t = detail.m_unitStatusTable1;
        t.m_value3 = 3;
        StUnitStatusEntry first;
        first.m_unitId = 2;
        first.m_listA = QVector<qint32>(28, word(2, 0)).toList();
        StUnitStatusEntry second;
        second.m_unitId = unitId;
        second.m_listA = QVector<qint32>(28, word(2, 0)).toList();
        second.m_listA[position - 1] = w;
        t.m_unitList = {first, second};
        m_store.SetModelDetailInfo(kSwitch, detail);
    };
    // Unit id 3 counts from 201: position 27 is port 227.
    table(3, 27, word(6, 0));
    QCOMPARE(m.UpdateStackLinkState(kSwitch), 6);
    QCOMPARE(m.UpdateStackLinkState(kSwitch), 0);
    QCOMPARE(CautionRows(m), QStringList({"268435466@227"}));
    // The link state stays 6; the combination 17 alone turns the fault into its end, code
    // 268435467.
    table(3, 27, word(6, 17));
    QCOMPARE(m.UpdateStackLinkState(kSwitch), 6);
    QVERIFY(CautionRows(m).isEmpty());
    QCOMPARE(EventRows(m), QStringList({"268435466@227", "268435467@227"}));
    // A caution whose port the table no longer lists ends without a row.
    table(3, 27, word(11, 0));
    m.UpdateStackLinkState(kSwitch);
    // With unit id 4 the table has no port 227 any more, so only the caution goes (2) and the rows
    // stay at three: start, end and second start.
    table(4, 27, word(2, 0));
    QCOMPARE(m.UpdateStackLinkState(kSwitch), 2);
    QVERIFY(CautionRows(m).isEmpty());
    QCOMPARE(EventRows(m).size(), 3);
}

// A duplicate is known by the other master's address, so a repeated report or a repeated end gives
// 0.
void TestNetworkEvents::duplicateMasterOnceEach()
{
    CNetworkManager &m = *m_manager;
    const QByteArray other = MacOf(0x99);
    StEventData seen = Record(kSwitch, EV_KALDO_MASTER_DUPLICATE, 5);
    std::memcpy(seen.peerMac, other.constData(), 6);
    StEventData gone = seen;
    gone.eventCode = EV_KALDO_MASTER_DUPLICATE_END;
    QCOMPARE(m.UpdateEventInfo(&seen), 6);
    QCOMPARE(m.UpdateEventInfo(&seen), 0);
    QCOMPARE(m.UpdateEventInfo(&gone), 6);
    QCOMPARE(m.UpdateEventInfo(&gone), 0);
    QCOMPARE(EventRows(m), QStringList({"67@5", "68@5"}));
    QVERIFY(CautionRows(m).isEmpty());
    // One the store's status reader reported on another port ends the same
    // way, caution and all.
    QCOMPARE(m.UpdateKaldoMasterDuplicate(kSwitch, 7, 0, other), 6);
    // The end event says port 5, but the duplicate was recorded on port 7. It is matched by
    // address and the row takes the recorded port, giving 68@7.
    QCOMPARE(m.UpdateEventInfo(&gone), 6);
    QVERIFY(CautionRows(m).isEmpty());
    QCOMPARE(EventRows(m), QStringList({"67@5", "68@5", "67@7", "68@7"}));
}

TZN_TEST_GUILESS_MAIN(TestNetworkEvents)
#include "tst_network_events.moc"
