// The PoE supply-all pass against simulated PoE switches on a private veth
// link: the start-supply requests reach exactly the ports the model can
// power, numbered by stack unit on a stack; a model without per-port control
// and a pass started while the threads are held idle send nothing; a search
// reply starts a pass only for a new or changed switch record. A pass
// still talking to a switch that does not answer is stopped and waited for
// at close, so the store goes down cleanly. What went on the wire is read
// from the simulator's request log.

#include "log_capture.h"
#include "model_info.h"
#include "network_controller.h"
#include "search_reply.h"
#include "sim_rig.h"
#include "test_helpers.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

const QByteArray kPoe10 = QByteArray::fromHex("025100000001");   // GRV7586-10PoE: port 10 without PoE
const QByteArray kStack = QByteArray::fromHex("025100000002");   // three units stacked
const QByteArray kPlain = QByteArray::fromHex("025100000003");   // GRV8675-24G: no per-port PoE control
const QByteArray kSilent = QByteArray::fromHex("025100000004");  // GRV7586-10PoE that never answers

const QString kModelPoe10 = QStringLiteral("GRV7586-10PoE");
const QString kModelPoe5 = QStringLiteral("GRV7586-5PoE");
const QString kModelPlain = QStringLiteral("GRV8675-24G");

const char kScenario[] = R"({"agents": [
  {"name": "poe10", "mac": "02:51:00:00:00:01", "model": "GRV7586-10PoE", "ports": 10},
  {"name": "stack", "mac": "02:51:00:00:00:02", "model": "GRV7586-10PoE", "ports": 10},
  {"name": "plain", "mac": "02:51:00:00:00:03", "model": "GRV8675-24G", "ports": 24},
  {"name": "silent", "mac": "02:51:00:00:00:04", "model": "GRV7586-10PoE", "ports": 10,
   "behaviour": "silent"}
]})";

// The store as the search-reply update leaves it: the switch's record is in
// place, and the pass is started with the record list held.
class CSupplyStore : public CModelInfo
{
public:
    void Add(const QByteArray &mac, const QString &model, int portCount, const QStringList &units)
    {
        StModelDataInfo record;
        record.SetMacAddr(mac);
        record.SetModelName(model);
        record.SetPortCount(portCount);
        record.SetModuleNameList(units);
        record.SetStackStatus(units.isEmpty() ? 0 : 1);
        QMutexLocker lock(&m_mutexModelDataInfo);
        m_modelDataInfoList.append(record);
    }
    void StartPass(const QByteArray &mac)
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        StartPoESupplyAllLocked(mac);
    }
    // Passes that are running or ended and not yet reaped.
    int Passes()
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        return m_poeSupplyAllStartThreadList.size();
    }
    // Reaps the passes that have ended; true when none is left.
    bool PassesEnded()
    {
        TerminatePoESupplyAllStartThread();
        QMutexLocker lock(&m_mutexModelDataInfo);
        return m_poeSupplyAllStartThreadList.isEmpty();
    }
};


StNetworkSearchInfo Reply(const QByteArray &mac, const char *model, const char *system, int ports)
{
    StNetworkSearchInfo reply;
    std::memset(&reply, 0, sizeof reply);
    std::memcpy(reply.agentMac, mac.constData(), 6);
    qstrncpy(reply.modelName, model, sizeof reply.modelName);
    qstrncpy(reply.systemName, system, sizeof reply.systemName);
    reply.neighbourCount = ports;
    return reply;
}

} // namespace

class TestPoESupplyAll : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void suppliesPoePorts_data();
    void suppliesPoePorts();
    void passPerChangedReply();
    void requestsWhileRunningMerge();
    void closeWithPassRunning_data();
    void closeWithPassRunning();

private:
    // The ports of the start-supply requests that reached the switch, in order.
    QList<int> SuppliedPorts(const QByteArray &mac, int *others);

    bool m_simReady = false;
    CSimRig m_rig;
    CSimSession &m_session = m_rig.m_session;
    CTestStore &m_store = m_rig.m_store;
    CNetworkController *m_controller = nullptr;
};

void TestPoESupplyAll::initTestCase()
{
    TznLogCapture::Install();
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 400, &error), qPrintable(error));
    // What the request engine reads to choose the PoE request of each model.
    m_store.Add(kPoe10, kModelPoe10);
    m_store.Add(kStack, kModelPoe10);
    m_store.Add(kPlain, kModelPlain);
    m_store.Add(kSilent, kModelPoe10);
    m_controller = m_rig.StartController<CNetworkController>(&error);
    QVERIFY2(m_controller, qPrintable(error));
    m_simReady = true;
}

void TestPoESupplyAll::cleanupTestCase()
{
    TznLogCapture::Restore();
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestPoESupplyAll::init()
{
    m_rig.m_services.m_idle.store(false);
    TznLogCapture::Clear();
    if (m_simReady)
        QVERIFY(m_session.Clear());
}

QList<int> TestPoESupplyAll::SuppliedPorts(const QByteArray &mac, int *others)
{
    QList<int> ports;
    *others = 0;
    const QJsonArray log = m_session.Log(CSimSession::MacText(mac));
    for (const QJsonValue &value : log) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("key")).toString() == QLatin1String("start-poe-supply"))
            ports.append(entry.value(QStringLiteral("index")).toArray().at(0).toInt(-1));
        else
            ++*others;
    }
    return ports;
}

void TestPoESupplyAll::suppliesPoePorts_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("portCount");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<QList<uint>>("heldOff");
    QTest::addColumn<QList<int>>("supplied");
    QTest::addColumn<QList<int>>("withoutPoe");

    QTest::newRow("ten ports, the last without PoE")
        << kPoe10 << kModelPoe10 << 10 << QStringList() << false << QList<uint>() << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}
        << QList<int>{10};
    QTest::newRow("ports a PoE pause holds off are left alone")
        << kPoe10 << kModelPoe10 << 10 << QStringList() << false << QList<uint>{3, 7}
        << QList<int>{1, 2, 4, 5, 6, 8, 9} << QList<int>{10};
    // Units of 8, 8 and 3 LAN ports (two stack ports each are not counted).
    QTest::newRow("stack: unit port numbers")
        << kStack << kModelPoe10 << 19 << QStringList{kModelPoe10, kModelPoe10, kModelPoe5} << false
        << QList<uint>() << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 201, 202, 203, 204, 205, 206, 207, 208, 401, 402, 403}
        << QList<int>();
    QTest::newRow("model without per-port PoE control")
        << kPlain << kModelPlain << 24 << QStringList() << false << QList<uint>() << QList<int>() << QList<int>();
    QTest::newRow("threads held idle") << kPoe10 << kModelPoe10 << 10 << QStringList() << true << QList<uint>()
                                       << QList<int>() << QList<int>();
}

void TestPoESupplyAll::suppliesPoePorts()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, mac);
    QFETCH(QString, model);
    QFETCH(int, portCount);
    QFETCH(QStringList, units);
    QFETCH(bool, idle);
    QFETCH(QList<uint>, heldOff);
    QFETCH(QList<int>, supplied);
    QFETCH(QList<int>, withoutPoe);

    m_rig.m_services.m_idle.store(idle);
    m_rig.m_services.m_poeHeldOff.clear();
    for (uint port : heldOff)
        m_rig.m_services.m_poeHeldOff.append(qMakePair(mac, port));
    CSupplyStore store;
    store.Add(mac, model, portCount, units);
    store.StartPass(mac);
    QVERIFY(WaitFor([&] { return store.PassesEnded(); }, 20000, WaitTurn::RunEvents));
    m_rig.m_services.m_poeHeldOff.clear();

    int others = 0;
    QCOMPARE(SuppliedPorts(mac, &others), supplied);
    QCOMPARE(others, 0);
    const QStringList lines = TznLogCapture::LogLines();
    QCOMPARE(lines.filter(QStringLiteral("PoE_Enable_Port : ")).size(), supplied.size());
    QCOMPARE(lines.filter(QStringLiteral("PoE_Disable_Port : ")).size(), withoutPoe.size());
    for (int port : withoutPoe)
        QCOMPARE(lines.filter(QStringLiteral("PoE_Disable_Port : %1").arg(port)).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("PoE_Held_Off_Port : ")).size(), heldOff.size());
}

// Requests for a switch whose pass still runs are merged into it: one pass
// at a time goes over the ports, once more for the requests it took over.
void TestPoESupplyAll::requestsWhileRunningMerge()
{
    REQUIRE_SIM();
    const QList<int> poePorts{1, 2, 3, 4, 5, 6, 7, 8, 9};
    CSupplyStore store;
    store.Add(kPoe10, kModelPoe10, 10, QStringList());
    store.StartPass(kPoe10);
    store.StartPass(kPoe10);
    store.StartPass(kPoe10);
    QCOMPARE(store.Passes(), 1);
    QVERIFY(WaitFor([&] { return store.PassesEnded(); }, 20000, WaitTurn::RunEvents));
    int others = 0;
    QCOMPARE(SuppliedPorts(kPoe10, &others), poePorts + poePorts);
    QCOMPARE(others, 0);

    // Once it has ended, a request starts a pass of its own.
    QVERIFY(m_session.Clear());
    store.StartPass(kPoe10);
    QCOMPARE(store.Passes(), 1);
    QVERIFY(WaitFor([&] { return store.PassesEnded(); }, 20000, WaitTurn::RunEvents));
    QCOMPARE(SuppliedPorts(kPoe10, &others), poePorts);
}

void TestPoESupplyAll::passPerChangedReply()
{
    REQUIRE_SIM();
    const QList<int> poePorts{1, 2, 3, 4, 5, 6, 7, 8, 9};
    CSupplyStore store;
    int others = 0;

    QCOMPARE(store.SetModelDataInfoList(Reply(kPoe10, "GRV7586-10PoE", "edge", 10)), 0);
    QCOMPARE(store.Passes(), 1);
    QVERIFY(WaitFor([&] { return store.PassesEnded(); }, 20000, WaitTurn::RunEvents));
    QCOMPARE(SuppliedPorts(kPoe10, &others), poePorts);

    // The same reply again: nothing changed, no pass.
    QVERIFY(m_session.Clear());
    QCOMPARE(store.SetModelDataInfoList(Reply(kPoe10, "GRV7586-10PoE", "edge", 10)), 0);
    QCOMPARE(store.Passes(), 0);

    // Another system name: another pass over all ports.
    QCOMPARE(store.SetModelDataInfoList(Reply(kPoe10, "GRV7586-10PoE", "edge-2", 10)), 0);
    QCOMPARE(store.Passes(), 1);
    QVERIFY(WaitFor([&] { return store.PassesEnded(); }, 20000, WaitTurn::RunEvents));
    QCOMPARE(SuppliedPorts(kPoe10, &others), poePorts);
    QCOMPARE(others, 0);
}

void TestPoESupplyAll::closeWithPassRunning_data()
{
    QTest::addColumn<bool>("closeSequence");

    QTest::newRow("window close, then the store goes") << true;
    QTest::newRow("the store goes at once") << false;
}

void TestPoESupplyAll::closeWithPassRunning()
{
    REQUIRE_SIM();
    QFETCH(bool, closeSequence);

    // Only the silent switch is asked here: its request gives up after a
    // tenth of the real time-out, inside the main window's 3 s for a close.
    // The other tests keep the real time-outs, as a loaded machine may answer
    // late and a request given up would be sent again.
    QCOMPARE(m_controller->SetTimeoutPercent(10), 0);
    const auto realTimeouts = qScopeGuard([this] { m_controller->SetTimeoutPercent(100); });
    // A plain store, as the window owns it: the destructor itself must wait
    // for the pass.
    auto *store = new CModelInfo;
    QCOMPARE(store->SetModelDataInfoList(Reply(kSilent, "GRV7586-10PoE", "silent", 10)), 0);
    // The pass waits for the first answer that never comes.
    QVERIFY(WaitFor([&] { return !m_session.Log(CSimSession::MacText(kSilent)).isEmpty(); }, 5000,
                    WaitTurn::RunEvents));

    if (closeSequence) {
        // As the main window closes: one stop, then a check every 100 ms for
        // at most 3 s.
        store->StopRequestAllThread();
        bool finished = false;
        for (int i = 0; i < 30 && !finished; ++i) {
            finished = store->IsFinishAllThread();
            if (!finished)
                QTest::qWait(100);
        }
        QVERIFY(finished);
    }
    delete store;

    const QStringList lines = TznLogCapture::LogLines();
    QVERIFY(lines.filter(QStringLiteral("Destroyed while thread is still running")).isEmpty());
    QVERIFY(lines.filter(QStringLiteral("left alive")).isEmpty());
    // The pass ended between ports (after the request in progress) instead
    // of going through all nine.
    int others = 0;
    const QList<int> asked = SuppliedPorts(kSilent, &others);
    QVERIFY(!asked.isEmpty());
    QVERIFY2(QSet<int>(asked.begin(), asked.end()).size() <= 2, qPrintable(QString::number(asked.size())));
}

TZN_TEST_MAIN(TestPoESupplyAll)
#include "tst_poe_supply_all.moc"
