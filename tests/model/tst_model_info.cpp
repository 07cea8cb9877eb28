// The store's record copies and the model number by model name.

#include "add_device_info.h"
#include "main_window_services.h"
#include "model_info.h"
#include "test_services.h"

#include "test_main.h"

#include <QtTest>

namespace {
const QByteArray kMac("\x00\x11\x22\x33\x44\x55", 6);

class FilledStore : public CModelInfo
{
public:
    void Add(const StModelDataInfo &record)
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        m_modelDataInfoList.append(record);
    }
};

} // namespace

class TestModelInfo : public QObject
{
    Q_OBJECT
private slots:
    void recordCopy();
    void modelNo_data();
    void modelNo();
    void unitStatusTablesOnly();
};

void TestModelInfo::recordCopy()
{
    FilledStore store;
    StModelDataInfo record;
    record.SetMacAddr(kMac);
    record.SetModelName(QStringLiteral("TZN9"));
    store.Add(record);

    StModelDataInfo out;
    QCOMPARE(store.GetModelDataInfo(kMac, out), 0);
    QCOMPARE(out.GetModelName(), QStringLiteral("TZN9"));

    // Unknown MAC (also a MAC that only shares a prefix): out stays as passed.
    StModelDataInfo untouched;
    untouched.SetModelName(QStringLiteral("mine"));
    QCOMPARE(store.GetModelDataInfo(kMac.left(5), untouched), 0);
    QCOMPARE(untouched.GetModelName(), QStringLiteral("mine"));
}

void TestModelInfo::modelNo_data()
{
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<bool>("danteFlag");
    QTest::addColumn<bool>("danteSupport");
    QTest::addColumn<int>("expected"); // -1: the table's index of the name
    QTest::newRow("known name") << "TZN9" << false << false << -1;
    QTest::newRow("unknown name") << "NoSuchModel" << false << false << 67;
    QTest::newRow("empty name") << "" << false << false << 0;
    QTest::newRow("Dante device") << "Mic 1" << true << true << 66;
    QTest::newRow("Dante marking without Dante support") << "Mic 1" << true << false << 67;
}

void TestModelInfo::modelNo()
{
    QFETCH(QString, modelName);
    QFETCH(bool, danteFlag);
    QFETCH(bool, danteSupport);
    QFETCH(int, expected);
    if (expected < 0) {
        expected = CAddDeviceInfoManager::GetInstance()->GetIndex(modelName);
        QVERIFY(expected > 0 && expected < 66);
    }

    // The services outlive the store, whose threads ask them.
    CTestServices services;
    services.m_danteEnable = danteSupport;
    CMainWindowServices::SetServices(&services);
    FilledStore store;
    StModelDataInfo record;
    record.SetMacAddr(kMac);
    record.SetModelName(modelName);
    record.SetDanteFlag(danteFlag);
    store.Add(record);
    QCOMPARE(store.GetModelNo(kMac), expected);
    // The tests' stand-in store answers the same.
    CTestStore fake;
    fake.AddRecord(record);
    QCOMPARE(fake.GetModelNo(kMac), expected);
    CMainWindowServices::SetServices(nullptr);
}

// The bulk status read replaces only the tables it read; the rest of the
// detail record, which other threads may have changed, stays.
void TestModelInfo::unitStatusTablesOnly()
{
    auto table = [](int marker) {
        StUnitStatusTable t;
        t.m_value1 = marker;
        return t;
    };
    FilledStore store;
    StModelDataInfo record;
    record.SetMacAddr(kMac);
    StModelDetailInfo detail;
    detail.SetSerialNo(QStringLiteral("S1"));
    detail.SetUnitStatusTable1(table(1));
    detail.SetUnitStatusTable2(table(2));
    detail.SetUnitStatusTable3(table(3));
    record.SetDetailInfo(detail);
    store.Add(record);

    QCOMPARE(store.SetModelDetailUnitStatusTables(kMac, 0x05, table(11), table(12), table(13)), 0);
    StModelDetailInfo out;
    store.GetModelDetailInfo(kMac, out);
    QCOMPARE(out.GetSerialNo(), QStringLiteral("S1"));
    QCOMPARE(out.GetUnitStatusTable1().m_value1, 11);
    QCOMPARE(out.GetUnitStatusTable2().m_value1, 2);
    QCOMPARE(out.GetUnitStatusTable3().m_value1, 13);

    QCOMPARE(store.SetModelDetailUnitStatusTables(kMac.left(5), 0x07, table(21), table(22), table(23)), -1);
}

TZN_TEST_GUILESS_MAIN(TestModelInfo)
#include "tst_model_info.moc"
