// The bulk status readers against the simulated switch: the unit status
// tables reach the store only when every table the switch announces was
// read, and a switch that announces none, or cannot serve the read, is not
// asked at all. The version-2 read hands back the parsed port counters.

#include "ext_func_readers.h"
#include "network_controller.h"
#include "sim_rig.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <climits>
#include <functional>

namespace {

const QByteArray kTables = QByteArray::fromHex("021000000501");  // GRV8796P-10G, older-form answer
const QByteArray kV2 = QByteArray::fromHex("021000000502");      // GRV8796P-10G, version-2 answer
const QByteArray kNoExt = QByteArray::fromHex("021000000503");   // GRV8675-24G: no extended functions

// Older form: header 9 0 2 0 3, first list 11 12, one unit {1, 2, 1, [5 6], [7]}.
// Version 2: unit 1, error word 0, one port: port 5 with attribute 3 = 1000
// and attribute 4 = 2000.
const char kScenario[] = R"({
  "agents": [
    {"name": "tables", "mac": "02:10:00:00:05:01", "model": "GRV8796P-10G",
     "ext": [{"key": "status-port-all", "parts": [[9, 0, 2, 0, 3, 11, 12, 1, 2, 1, 5, 6, 7]]}]},
    {"name": "v2", "mac": "02:10:00:00:05:02", "model": "GRV8796P-10G",
     "ext": [{"key": "status-port-all", "parts": [[1, 0, 1, 5, 2, 3, 1, 1000, 4, 1, 2000]]}]},
    {"name": "noext", "mac": "02:10:00:00:05:03", "model": "GRV8675-24G",
     "ext": [{"key": "status-port-all", "parts": [[9, 0, 2, 0, 3, 11, 12, 1, 2, 1, 5, 6, 7]]}]}
  ]
})";

// The store with a refusal after a number of requests: the engine asks the
// store whether a firmware update runs on the device before each request,
// and refuses the request (without sending it) while one does.
// It can also run a step of the test before each request, on the thread
// that makes the request: there the test plays another thread that changes
// the store between two exchanges.
class CRefusingStore : public CTestStore
{
public:
    void RefuseAfter(int requests) { m_allowed.store(requests); }
    void BeforeEachRequest(std::function<void()> step) { m_beforeRequest = std::move(step); }

    uint8_t GetModelFwUpdateExec(const QByteArray &mac) override
    {
        if (m_beforeRequest)
            m_beforeRequest();
        if (m_allowed.fetch_sub(1) <= 0)
            return 1;
        return CTestStore::GetModelFwUpdateExec(mac);
    }

private:
    std::atomic<int> m_allowed{INT_MAX};
    std::function<void()> m_beforeRequest;
};

StUnitStatusTable AnsweredTable()
{
    StUnitStatusTable table;
    table.m_value1 = 9;
    table.m_value2 = 0;
    table.m_value3 = 2;
    table.m_value4 = 0;
    table.m_value5 = 3;
    table.m_list = {11, 12};
    StUnitStatusEntry unit;
    unit.m_unitId = 1;
    unit.m_countA = 2;
    unit.m_countB = 1;
    unit.m_listA = {5, 6};
    unit.m_listB = {7};
    table.m_unitList.append(unit);
    return table;
}

// What the store held before a read: a table that no answer gives.
StUnitStatusTable EarlierTable(int marker)
{
    StUnitStatusTable table;
    table.m_value1 = marker;
    return table;
}

bool SameTable(const StUnitStatusTable &a, const StUnitStatusTable &b)
{
    return a.m_value1 == b.m_value1 && a.m_value2 == b.m_value2 && a.m_value3 == b.m_value3
           && a.m_value4 == b.m_value4 && a.m_value5 == b.m_value5 && a.m_list == b.m_list
           && a.m_unitList == b.m_unitList;
}

StModelFuncInfo FuncInfo(int fourthValue, int thirteenthValue)
{
    StModelFuncInfo info;
    info.SetValue(3, fourthValue);
    info.SetValue(12, thirteenthValue);
    return info;
}

// The selector pairs of the status-port-all requests in the log, as text.
QStringList TableSelectors(const QJsonArray &log)
{
    QStringList selectors;
    for (const QJsonValue &entry : log) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("key")).toString() == QLatin1String("status-port-all"))
            selectors.append(CSimSession::JsonText(request.value(QStringLiteral("indexes")).toArray()));
    }
    return selectors;
}

int StatusPortAllRequests(const QJsonArray &log)
{
    int count = 0;
    for (const QJsonValue &entry : log)
        count += entry.toObject().value(QStringLiteral("key")).toString() == QLatin1String("status-port-all") ? 1 : 0;
    return count;
}

} // namespace

class TestExtFuncReaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void unitStatusTables_data();
    void unitStatusTables();
    void laterTableFailingStoresNothing();
    void otherDetailChangesSurvive();
    void versionTwoRead_data();
    void versionTwoRead();

private:
    void SeedDetail(const QByteArray &mac);

    CSimRig m_rig;
    CSimSession &m_session = m_rig.m_session;
    CRefusingStore m_store;
    CNetworkController *m_controller = nullptr;
};

void TestExtFuncReaders::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 300, &error), qPrintable(error));
    // The request engine and the readers reach this store.
    m_rig.m_services.m_store = &m_store;
    m_store.Add(kTables, QStringLiteral("GRV8796P-10G"));
    m_store.Add(kV2, QStringLiteral("GRV8796P-10G"));
    m_store.Add(kNoExt, QStringLiteral("GRV8675-24G"));
    m_controller = m_rig.StartController<CNetworkController>(&error);
    QVERIFY2(m_controller, qPrintable(error));
}

void TestExtFuncReaders::cleanupTestCase()
{
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestExtFuncReaders::init()
{
    QVERIFY(m_session.Clear());
    m_store.RefuseAfter(INT_MAX);
    m_store.BeforeEachRequest(nullptr);
}

void TestExtFuncReaders::SeedDetail(const QByteArray &mac)
{
    StModelDetailInfo detail;
    m_store.GetModelDetailInfo(mac, detail);
    detail.SetUnitStatusTable1(EarlierTable(101));
    detail.SetUnitStatusTable2(EarlierTable(102));
    detail.SetUnitStatusTable3(EarlierTable(103));
    QCOMPARE(m_store.SetModelDetailInfo(mac, detail), 0);
}

void TestExtFuncReaders::unitStatusTables_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<int>("mask");     // fourth function value
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("selectors");
    QTest::addColumn<int>("readTables"); // bit k-1: table k holds the answer, else its earlier content

    const QString t1 = QStringLiteral("[1,0]");
    const QString t2 = QStringLiteral("[1,1]");
    const QString t3 = QStringLiteral("[1,2]");
    QTest::newRow("all three tables") << kTables << 0x07 << 0 << QStringList{t1, t2, t3} << 0x07;
    QTest::newRow("table 2 only") << kTables << 0x02 << 0 << QStringList{t2} << 0x02;
    QTest::newRow("mask in the low bits only") << kTables << 0x105 << 0 << QStringList{t1, t3} << 0x05;
    QTest::newRow("no tables announced") << kTables << 0x00 << -1 << QStringList() << 0;
    QTest::newRow("no tables in the low bits") << kTables << 0x08 << -1 << QStringList() << 0;
    QTest::newRow("model without the function") << kNoExt << 0x07 << -1 << QStringList() << 0;
}

void TestExtFuncReaders::unitStatusTables()
{
    QFETCH(QByteArray, mac);
    QFETCH(int, mask);
    QFETCH(int, result);
    QFETCH(QStringList, selectors);
    QFETCH(int, readTables);

    SeedDetail(mac);
    m_store.SetFuncInfo(mac, FuncInfo(mask, 0));
    QCOMPARE(ExtFunc_GetStatusPortAll(mac), result);
    QCOMPARE(TableSelectors(m_session.Log()), selectors);

    StModelDetailInfo detail;
    m_store.GetModelDetailInfo(mac, detail);
    const StUnitStatusTable stored[] = {detail.GetUnitStatusTable1(), detail.GetUnitStatusTable2(),
                                        detail.GetUnitStatusTable3()};
    for (int k = 0; k < 3; ++k) {
        const StUnitStatusTable expected = (readTables & (1 << k)) ? AnsweredTable() : EarlierTable(101 + k);
        QVERIFY2(SameTable(stored[k], expected), qPrintable(QStringLiteral("table %1").arg(k + 1)));
    }
}

// Table 1 is read, the request for table 2 is refused: the store keeps all
// three earlier tables.
void TestExtFuncReaders::laterTableFailingStoresNothing()
{
    SeedDetail(kTables);
    m_store.SetFuncInfo(kTables, FuncInfo(0x07, 0));
    m_store.RefuseAfter(1);
    QCOMPARE(ExtFunc_GetStatusPortAll(kTables), -1);
    QCOMPARE(TableSelectors(m_session.Log()), QStringList{QStringLiteral("[1,0]")});

    StModelDetailInfo detail;
    m_store.GetModelDetailInfo(kTables, detail);
    QVERIFY(SameTable(detail.GetUnitStatusTable1(), EarlierTable(101)));
    QVERIFY(SameTable(detail.GetUnitStatusTable2(), EarlierTable(102)));
    QVERIFY(SameTable(detail.GetUnitStatusTable3(), EarlierTable(103)));
}

// Another thread changes the detail record (here its serial number) while
// the three tables are read: the read stores its tables and keeps that change.
void TestExtFuncReaders::otherDetailChangesSurvive()
{
    SeedDetail(kTables);
    m_store.SetFuncInfo(kTables, FuncInfo(0x07, 0));
    int requests = 0;
    m_store.BeforeEachRequest([this, &requests] {
        StModelDetailInfo detail;
        m_store.GetModelDetailInfo(kTables, detail);
        detail.SetSerialNo(QStringLiteral("changed %1").arg(++requests));
        m_store.SetModelDetailInfo(kTables, detail);
    });
    QCOMPARE(ExtFunc_GetStatusPortAll(kTables), 0);
    m_store.BeforeEachRequest(nullptr);
    QCOMPARE(StatusPortAllRequests(m_session.Log()), 3);

    StModelDetailInfo detail;
    m_store.GetModelDetailInfo(kTables, detail);
    QCOMPARE(detail.GetSerialNo(), QStringLiteral("changed %1").arg(requests));
    QVERIFY(SameTable(detail.GetUnitStatusTable1(), AnsweredTable()));
    QVERIFY(SameTable(detail.GetUnitStatusTable2(), AnsweredTable()));
    QVERIFY(SameTable(detail.GetUnitStatusTable3(), AnsweredTable()));
}

void TestExtFuncReaders::versionTwoRead_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<int>("thirteenth");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("requests");

    QTest::newRow("served") << kV2 << 0x10 << 0 << 1;
    QTest::newRow("bit 4 clear") << kV2 << 0xEF << -1 << 0;
    QTest::newRow("model without the function") << kNoExt << 0x10 << -1 << 0;
}

void TestExtFuncReaders::versionTwoRead()
{
    QFETCH(QByteArray, mac);
    QFETCH(int, thirteenth);
    QFETCH(int, result);
    QFETCH(int, requests);

    m_store.SetFuncInfo(mac, FuncInfo(0, thirteenth));
    StBulkPortAllV2 answer;
    QCOMPARE(ExtFunc_GetStatusPortAllV2_AttributeID4(mac, 0, 0, 1, 2, {3, 4}, &answer), result);
    const QJsonArray log = m_session.Log();
    QCOMPARE(StatusPortAllRequests(log), requests);
    if (result != 0)
        return;

    // The selector on the wire carries the attribute ids after the six words.
    const QJsonArray indexes = log.at(0).toObject().value(QStringLiteral("indexes")).toArray();
    QVERIFY2(!indexes.isEmpty(), "the request names what it asks for");
    const QString indexText = CSimSession::JsonText(indexes);
    QVERIFY2(indexText.contains(QLatin1String("3,4")), qPrintable(indexText));

    int64_t tx = 0;
    int64_t rx = 0;
    QCOMPARE(CNetworkController::GetPortTrafficFromStatusPortAll(answer, 5, &tx, &rx, 0), 0);
    QCOMPARE(static_cast<qint64>(tx), qint64(2000));
    QCOMPARE(static_cast<qint64>(rx), qint64(1000));
}

TZN_TEST_GUILESS_MAIN(TestExtFuncReaders)
#include "tst_ext_func_readers.moc"
