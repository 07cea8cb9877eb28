// The store's read of a switch's setting, management-protocol status and
// stack information, against the simulated switch: what is asked depends on
// the model and on what the setting answer announces, what is stored stays
// when a later read fails, and every master the status lists reaches the
// network manager.

#include "model_info.h"
#include "network_manager.h"
#include "sim_rig.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

const QByteArray kStack = QByteArray::fromHex("024000000001");     // stacking on, duplicate masters
const QByteArray kSingle = QByteArray::fromHex("024000000002");    // stacking off
const QByteArray kStackLost = QByteArray::fromHex("024000000003"); // stacking on, no stack answer
const QByteArray kNoSetting = QByteArray::fromHex("024000000004"); // no setting answer
const QByteArray kNoExt = QByteArray::fromHex("024000000005");     // a model without the bulk reads

// Setting values: third = stack mode (2 on), sixth bit 0 = read the status.
const char kScenario[] = R"({
  "agents": [
    {"name": "stack", "mac": "02:40:00:00:00:01", "model": "GRV8796P-10G",
     "ext": [
       {"key": "setting-info", "elements": [1, 0, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 9]},
       {"key": "status-kaldo-info", "elements": [7, 2, 1, 20, 30, {"mac": "02:00:00:00:00:aa"},
                                                     1, 21, 31, {"mac": "02:00:00:00:00:bb"}]},
       {"key": "stack-info", "elements": [1, 2, 1, 1, 0, 0, "a", {"mac": "02:40:00:00:00:01"}, "b", 0, 0, 0]}
     ]},
    {"name": "single", "mac": "02:40:00:00:00:02", "model": "GRV8796P-10G",
     "ext": [
       {"key": "setting-info", "elements": [1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 9]},
       {"key": "status-kaldo-info", "elements": [7, 0]},
       {"key": "stack-info", "elements": [1, 2, 0]}
     ]},
    {"name": "stacklost", "mac": "02:40:00:00:00:03", "model": "GRV8796P-10G",
     "ext": [{"key": "setting-info", "elements": [1, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 9]}]},
    {"name": "nosetting", "mac": "02:40:00:00:00:04", "model": "GRV8796P-10G"},
    {"name": "noext", "mac": "02:40:00:00:00:05", "model": "GRV6958-8G",
     "ext": [{"key": "setting-info", "elements": [1, 0, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 9]}]}
  ]
})";

class CRecordingManager : public CNetworkManager
{
public:
    int UpdateKaldoMasterDuplicate(const QByteArray &switchMac, qint64 value, qint64 state,
                                   const QByteArray &otherMac) override
    {
        m_calls.append(QStringLiteral("%1 %2 %3 %4")
                           .arg(QString::fromLatin1(switchMac.toHex()))
                           .arg(value)
                           .arg(state)
                           .arg(QString::fromLatin1(otherMac.toHex())));
        return 0;
    }
    QStringList m_calls;
};

} // namespace

class TestModelStack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void stackRead_data();
    void stackRead();

private:
    CSimRig m_rig;
    CModelInfo *m_store = nullptr;
    CRecordingManager m_manager;
};

void TestModelStack::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 300, &error), qPrintable(error));
    m_store = new CModelInfo;
    // The request engine asks this store for the models it talks to.
    m_rig.m_services.m_store = m_store;
    m_rig.m_services.m_manager = &m_manager;
    QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
}

void TestModelStack::cleanupTestCase()
{
    QString error;
    const bool stopped = m_rig.Stop(&error);
    delete m_store;
    m_store = nullptr;
    QVERIFY2(stopped, qPrintable(error));
}

void TestModelStack::init()
{
    QVERIFY(m_rig.m_session.Clear());
    m_manager.m_calls.clear();
}

void TestModelStack::stackRead_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("lastSetting"); // thirteenth stored setting value (0: none stored)
    QTest::addColumn<int>("stackUnits");  // members of the stored stack record
    QTest::addColumn<QStringList>("masters");

    const QString setting = QStringLiteral("setting-info");
    const QString status = QStringLiteral("status-kaldo-info");
    const QString stack = QStringLiteral("stack-info");
    QTest::newRow("stacking on, two masters")
        << kStack << "stack" << "GRV8796P-10G" << 0 << QStringList{setting, status, stack} << 9 << 1
        << QStringList{QStringLiteral("024000000001 30 20 0200000000aa"),
                       QStringLiteral("024000000001 31 21 0200000000bb")};
    QTest::newRow("stacking off, no status bit") << kSingle << "single" << "GRV8796P-10G" << 0
                                                 << QStringList{setting} << 9 << 0 << QStringList();
    QTest::newRow("stack read fails, setting stays") << kStackLost << "stacklost" << "GRV8796P-10G" << -1
                                                     << QStringList{setting, stack} << 9 << 0 << QStringList();
    QTest::newRow("setting read fails") << kNoSetting << "nosetting" << "GRV8796P-10G" << -1
                                        << QStringList{setting} << 0 << 0 << QStringList();
    QTest::newRow("model without bulk reads") << kNoExt << "noext" << "GRV6958-8G" << 0 << QStringList() << 0
                                              << 0 << QStringList();
}

void TestModelStack::stackRead()
{
    QFETCH(QByteArray, mac);
    QFETCH(QString, agent);
    QFETCH(QString, model);
    QFETCH(int, result);
    QFETCH(QStringList, keys);
    QFETCH(int, lastSetting);
    QFETCH(int, stackUnits);
    QFETCH(QStringList, masters);

    // A MAC the store does not know is not read at all.
    QCOMPARE(m_store->SetModelDataInfoList_Stack(mac), 0);
    QCOMPARE(CSimSession::RequestedKeys(m_rig.m_session.Log(agent)), QStringList());

    QCOMPARE(m_store->SetModelDataModelName(mac, model), 0);
    QCOMPARE(m_store->SetModelDataInfoList_Stack(mac), result);
    // A part the switch does not answer may be asked again; the order and
    // the set of keys are what matter.
    QStringList asked = CSimSession::RequestedKeys(m_rig.m_session.Log(agent));
    asked.removeDuplicates();
    QCOMPARE(asked, keys);

    StModelDataInfo record;
    m_store->GetModelDataInfo(mac, record);
    QCOMPARE(record.GetFuncInfo().GetValue(12), lastSetting);
    QCOMPARE(record.GetStackInfo().GetUnitList().size(), stackUnits);
    if (stackUnits > 0) {
        QCOMPARE(record.GetStackInfo().GetValue2(), 2);
        QCOMPARE(record.GetStackInfo().GetUnitList().at(0).m_macAddr, kStack);
    }
    QCOMPARE(m_manager.m_calls, masters);
}

TZN_TEST_GUILESS_MAIN(TestModelStack)
#include "tst_model_stack.moc"
