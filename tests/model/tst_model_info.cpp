// The store's record copies and the model number by model name.

#include "add_device_info.h"
#include "main_window_services.h"
#include "model_info.h"
#include "test_services.h"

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

    FilledStore store;
    StModelDataInfo record;
    record.SetMacAddr(kMac);
    record.SetModelName(modelName);
    record.SetDanteFlag(danteFlag);
    store.Add(record);
    CTestServices services;
    services.m_danteEnable = danteSupport;
    CMainWindowServices::SetServices(&services);
    QCOMPARE(store.GetModelNo(kMac), expected);
    CMainWindowServices::SetServices(nullptr);
}

QTEST_GUILESS_MAIN(TestModelInfo)
#include "tst_model_info.moc"
