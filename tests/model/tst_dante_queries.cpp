// The Dante queries with a Dante source that the test controls: how the
// answers map into the Dante record, which interface's statistics are shown,
// what a failed query leaves, the port-statistics option that reaches one
// query only, and the aborts by the stop and request bytes.

#include "dante_info_source.h"
#include "model_info.h"
#include "test_services.h"

#include "test_main.h"

#include <QtTest>

namespace {

// Calls the store's Dante queries directly on the test thread and compares what they leave behind.
// A scripted source supplies the answers, the store turns them into a record, and Fields flattens
// that record into strings that a test can compare as a list. Two logs complete the picture: the
// source's calls in order, and the notifications received by the services object. Both helpers are
// members of the test object and are put back to a known state in init, while the store is built
// anew for each test.
const QByteArray kDante = QByteArray::fromHex("001dc1000001");

// Answers fixed values; any query can be made to fail, and every call is
// recorded with the option the port status query got.
class CFakeDanteSource : public CDanteInfoSource
{
public:
    // Holds the names that the methods hand to Fails. The port status entry is plain "portstatus",
    // without the option that its log entry carries.
    QStringList m_failing;
    QStringList m_calls;
    QString m_name = QStringLiteral("stage-box");
    // Becomes the last of the six mode values. It decides which half of the eight port status
    // values the record should show: 0 for the first four, 1 for the last four.
    int m_activeInterface = 0;

    int GetDeviceName(const QByteArray &, QString *name) override
    {
        // Any nonzero return counts as a failure. The output is left unwritten then, so a test can
        // see what the store does without an answer.
        if (Fails("name"))
            return 0x50000002;
        *name = m_name;
        return 0;
    }
    int GetManufacturerName(const QByteArray &, QString *manufacturer, QString *model) override
    {
        if (Fails("manufacturer"))
            return 1;
        *manufacturer = QStringLiteral("Maker");
        *model = QStringLiteral("DIO-8");
        return 0;
    }
    int GetInputFlow(const QByteArray &, int *values) override { return Four("input", values, 10); }
    int GetOutputFlow(const QByteArray &, int *values) override { return Four("output", values, 20); }
    int GetSampleRate(const QByteArray &, int *value) override { return One("rate", value, 48000); }
    int GetBitDepth(const QByteArray &, int *value) override { return One("depth", value, 24); }
    int GetLatency(const QByteArray &, int *value) override { return One("latency", value, 1000); }
    int GetPortStatus(const QByteArray &, int *values, int option) override
    {
        // Logged here rather than through Fails because the entry includes the option, as in
        // "portstatus 1", while the failure key does not. Logging comes before the failure check,
        // so failed calls show up too.
        m_calls.append(QStringLiteral("portstatus %1").arg(option));
        if (m_failing.contains(QStringLiteral("portstatus")))
            return 1;
        // Gives 100 to 107, all different, so a value mapped to the wrong field or taken from the
        // wrong interface shows in the comparison.
        for (int i = 0; i < 8; ++i)
            values[i] = 100 + i;
        return 0;
    }
    int GetMode(const QByteArray &, int *values) override
    {
        if (Fails("mode"))
            return 1;
        // The order is node mode, primary speed and link, secondary speed and link, then active
        // interface. Fields prints the mode entry in this same order.
        const int mode[6] = {1, 1000, 1, 100, 0, m_activeInterface};
        std::copy(mode, mode + 6, values);
        return 0;
    }
    int GetMuteStatus(const QByteArray &, unsigned char *mute, unsigned char *locked, QStringList *states) override
    {
        if (Fails("mute"))
            return 1;
        *mute = 1;
        *locked = 0;
        *states = QStringList{"a", "b", "c", "d", "e", "f"};
        return 0;
    }
    int GetPullUpDown(const QByteArray &, int *value) override { return One("pull", value, 2); }

private:
    // Logs the call before looking it up, so m_calls holds the order of the attempts whether or
    // not they succeed. The tests on aborts rely on this to see how far a query got.
    bool Fails(const char *what)
    {
        m_calls.append(QString::fromLatin1(what));
        return m_failing.contains(QString::fromLatin1(what));
    }
    int One(const char *what, int *value, int answer)
    {
        if (Fails(what))
            return 1;
        *value = answer;
        return 0;
    }
    // Four values: the device's (max, value, used1, used2) order.
    int Four(const char *what, int *values, int base)
    {
        if (Fails(what))
            return 1;
        // With base 10 the values are 10, 11, 12, 13. Fields prints the value before the maximum,
        // so they appear as "rx 11 10 12 13".
        for (int i = 0; i < 4; ++i)
            values[i] = base + i;
        return 0;
    }
};

// The record as the checks read it, one field per entry.
QStringList Fields(const StDanteInfo &info)
{
    // Tests pick entries by position: 0 name, 1 product type, 2 rx, 3 tx, 4 audio, 5 mode, 6
    // stats, 7 clock, 8 pull. Moving or inserting an entry means changing those indexes and the
    // expected lists.
    return {info.GetDeviceName(),
            info.GetProductType(),
            QStringLiteral("rx %1 %2 %3 %4")
                .arg(info.GetRxFlowValue()).arg(info.GetRxFlowMax()).arg(info.GetRxFlowUsed1()).arg(info.GetRxFlowUsed2()),
            QStringLiteral("tx %1 %2 %3 %4")
                .arg(info.GetTxFlowValue()).arg(info.GetTxFlowMax()).arg(info.GetTxFlowUsed1()).arg(info.GetTxFlowUsed2()),
            QStringLiteral("audio %1 %2 %3").arg(info.GetSampleRate()).arg(info.GetBitDepth()).arg(info.GetLatency()),
            QStringLiteral("mode %1 %2 %3 %4 %5 %6")
                .arg(info.GetNodeMode()).arg(info.GetPrimarySpeed()).arg(info.GetPrimaryLink())
                .arg(info.GetSecondarySpeed()).arg(info.GetSecondaryLink()).arg(info.GetActiveInterface()),
            QStringLiteral("stats %1 %2 %3 %4")
                .arg(info.GetRxUtilization()).arg(info.GetRxErrors()).arg(info.GetTxUtilization()).arg(info.GetTxErrors()),
            QStringLiteral("clock %1 %2 %3").arg(info.GetMute()).arg(info.GetClockLocked())
                .arg(info.GetClockStatusList().join(QLatin1Char(','))),
            QStringLiteral("pull %1").arg(info.GetPullUpDown())};
}

// Puts three kinds of notification into one list, so a test checks their relative order as well as
// their number. The list has no lock, so notifications must not arrive from several threads at
// once.
class CRecordingServices : public CTestServices
{
public:
    void EmitNotifyDetailDevInfoUpdate() override { Record("NotifyDetailDevInfoUpdate"); }
    QStringList m_signals;
    void EmitNotifyDANTEInfoUpdate() override { Record("NotifyDANTEInfoUpdate"); }
    void EmitNotifyDanteClockStatus() override { Record("NotifyDanteClockStatus"); }

private:
    void Record(const char *name) { m_signals.append(QString::fromLatin1(name)); }
};

} // namespace

class TestDanteQueries : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void detailMapping_data();
    void detailMapping();
    void failedNameKeepsTheName();
    void stopByteBeforeTheCall();
    void portStatisticsOptionReachesOneQuery();
    void secondStageRefresh();
    void commonInfo();
    void clockStatus();
    void badMac();
    void settersAndClears();

private:
    // Owned by the fixture: created in init and deleted in cleanup, so no record survives from one
    // test or data row to the next.
    CModelInfo *m_store = nullptr;
    CFakeDanteSource m_source;
    CRecordingServices m_services;
};

void TestDanteQueries::init()
{
    // Assigning a fresh object clears the failures, the call log and the active interface of the
    // previous test, while the address handed to the store stays the same.
    m_source = CFakeDanteSource();
    m_services.m_signals.clear();
    // The queried device is also the selected one, which commonInfo depends on for its count of
    // redraws.
    m_services.m_selectedMac = kDante;
    // The store's own update threads rest, so that only the test queries.
    m_services.m_idle.store(true);
    // The services are in place before the store is built and are removed after it is deleted, so
    // they cover its whole lifetime.
    CMainWindowServices::SetServices(&m_services);
    m_store = new CModelInfo;
    m_store->SetDanteInfoSource(&m_source);
}

void TestDanteQueries::cleanup()
{
    m_store->StopRequestAllThread();
    // Waits in steps of 10 ms, at most about 5 seconds, for the store's threads to end before the
    // store is deleted.
    for (int i = 0; i < 500 && !m_store->IsFinishAllThread(); ++i)
        QThread::msleep(10);
    delete m_store;
    m_store = nullptr;
    CMainWindowServices::SetServices(nullptr);
}

void TestDanteQueries::detailMapping_data()
{
    QTest::addColumn<int>("activeInterface");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("fields");

    const QStringList full{"stage-box", "DIO-8", "rx 11 10 12 13", "tx 21 20 22 23", "audio 48000 24 1000",
                           "mode 1 1000 1 100 0 0", "stats 100 101 102 103", "clock 1 0 a,b,c,d,e,f", "pull 2"};
    QTest::newRow("primary interface") << 0 << QStringList() << full;
    QStringList secondary = full;
    // The sixth mode value changes to 1, and the statistics move to values 4 to 7 of the same
    // answer, giving 104 to 107. The other entries do not depend on the active interface.
    secondary[5] = QStringLiteral("mode 1 1000 1 100 0 1");
    secondary[6] = QStringLiteral("stats 104 105 106 107");
    QTest::newRow("secondary interface active") << 1 << QStringList() << secondary;
    // Failed queries leave the record's earlier values (here the defaults);
    // failed statistics show the utilizations as unknown.
    QStringList failed = full;
    failed[2] = QStringLiteral("rx 0 0 0 0");
    // Failures count per query: the rate stays 0 while bit depth and latency, asked separately,
    // are still stored.
    failed[4] = QStringLiteral("audio 0 24 1000");
    // Fields prints utilization and errors in turn for rx and tx, so -1 marks the two utilizations
    // and the error counts keep their 0.
    failed[6] = QStringLiteral("stats -1 0 -1 0");
    failed[8] = QStringLiteral("pull -1");
    QTest::newRow("failed queries") << 0 << QStringList{"input", "rate", "portstatus", "pull"} << failed;
}

void TestDanteQueries::detailMapping()
{
    QFETCH(int, activeInterface);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, fields);

    m_source.m_activeInterface = activeInterface;
    m_source.m_failing = failing;
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    // The result is 0 in the failing row as well: a full reading goes on past single failed
    // queries.
    QCOMPARE(m_store->GetDanteDetailInfo(&stop, &request, kDante), 0);
    StDanteInfo info;
    m_store->GetDanteInfo(kDante, info);
    QCOMPARE(Fields(info), fields);
    StModelDataInfo record;
    m_store->GetModelDataInfo(kDante, record);
    // The device name also becomes the model name of the surrounding record, and the reading sets
    // its Dante flag.
    QCOMPARE(record.GetModelName(), QStringLiteral("stage-box"));
    QVERIFY(record.GetDanteFlag());
    QCOMPARE(m_services.m_signals, (QStringList{"NotifyDANTEInfoUpdate", "NotifyDanteClockStatus"}));
}

void TestDanteQueries::failedNameKeepsTheName()
{
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    // A first good reading stores the name, so that the failing one below has something to keep.
    QCOMPARE(m_store->GetDanteDetailInfo(&stop, &request, kDante), 0);
    m_source.m_failing = QStringList{"name"};
    QCOMPARE(m_store->GetDanteDetailInfo(&stop, &request, kDante), 0);
    StModelDataInfo record;
    m_store->GetModelDataInfo(kDante, record);
    QCOMPARE(record.GetModelName(), QStringLiteral("stage-box"));
    QCOMPARE(record.GetDanteInfo().GetDeviceName(), QStringLiteral("stage-box"));
    // The lighter refresh and the name query give up instead.
    QCOMPARE(m_store->GetDanteDetailInfo2nd(&stop, &request, kDante), -1);
    QCOMPARE(m_store->GetDanteCommonInfo(&stop, &request, kDante), -1);
    m_store->GetModelDataInfo(kDante, record);
    QCOMPARE(record.GetModelName(), QStringLiteral("stage-box"));
}

void TestDanteQueries::stopByteBeforeTheCall()
{
    TznThreadFlag stop{1};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetDanteDetailInfo(&stop, &request, kDante), -1);
    // The name is asked, then the stop is seen before the next query.
    QCOMPARE(m_source.m_calls, QStringList{"name"});
    // An empty MAC address in the fetched record shows that the aborted query created no entry for
    // the device.
    StModelDataInfo record;
    m_store->GetModelDataInfo(kDante, record);
    QVERIFY(record.GetMacAddr().isEmpty());
    QCOMPARE(m_services.m_signals, QStringList());

    // A new request in the middle ends the query as well.
    TznThreadFlag noStop{0};
    TznThreadFlag newRequest{1};
    // Drops the first query's log, so that the list below belongs to the second query alone.
    m_source.m_calls.clear();
    QCOMPARE(m_store->GetDanteDetailInfo2nd(&noStop, &newRequest, kDante), -1);
    QCOMPARE(m_source.m_calls, QStringList{"name"});
}

void TestDanteQueries::portStatisticsOptionReachesOneQuery()
{
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    // The option is used up by the next port status query and falls back to 0. The first query
    // therefore gets 1, the second 0, and the third gets 1 again because the option is set anew
    // before it.
    m_store->SetPortStatisticsOption(1);
    m_store->GetDanteDetailInfo(&stop, &request, kDante);
    m_store->GetDanteDetailInfo2nd(&stop, &request, kDante);
    m_store->SetPortStatisticsOption(1);
    m_store->GetDanteDetailInfo2nd(&stop, &request, kDante);
    QStringList options;
    // The log also holds the other queries of the readings, so the port status entries are
    // filtered out by their prefix.
    for (const QString &call : m_source.m_calls) {
        if (call.startsWith(QLatin1String("portstatus")))
            options.append(call);
    }
    QCOMPARE(options, (QStringList{"portstatus 1", "portstatus 0", "portstatus 1"}));
    QCOMPARE(m_store->GetPortStatisticsOption(), uint8_t(0));
}

void TestDanteQueries::secondStageRefresh()
{
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    m_source.m_activeInterface = 1;
    QCOMPARE(m_store->GetDanteDetailInfo(&stop, &request, kDante), 0);
    m_source.m_failing = QStringList{"portstatus"};
    m_source.m_calls.clear();
    QCOMPARE(m_store->GetDanteDetailInfo2nd(&stop, &request, kDante), 0);
    // The refresh does not ask for the mode, so the active interface is still the one stored by
    // the full reading.
    QCOMPARE(m_source.m_calls, (QStringList{"name", "latency", "portstatus 0"}));
    StDanteInfo info;
    m_store->GetDanteInfo(kDante, info);
    QStringList fields = Fields(info);
    // Only latency and statistics change; the rest is the full reading's.
    QCOMPARE(fields.at(2), QStringLiteral("rx 11 10 12 13"));
    // The full reading stored 104 to 107 for interface 1. The failed query then replaces the
    // utilizations 104 and 106 with -1 and leaves the error counts 105 and 107.
    QCOMPARE(fields.at(6), QStringLiteral("stats -1 105 -1 107"));
}

void TestDanteQueries::commonInfo()
{
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetDanteCommonInfo(&stop, &request, kDante), 0);
    // Selected and renamed: two redraws of the detail panel.
    QCOMPARE(m_services.m_signals, (QStringList{"NotifyDetailDevInfoUpdate", "NotifyDetailDevInfoUpdate"}));
    m_services.m_signals.clear();
    // The name is the same this time, so the redraw for the rename falls away and the one for the
    // selected device remains.
    QCOMPARE(m_store->GetDanteCommonInfo(&stop, &request, kDante), 0);
    QCOMPARE(m_services.m_signals, QStringList{"NotifyDetailDevInfoUpdate"});
}

void TestDanteQueries::clockStatus()
{
    // No record: nothing stored.
    QCOMPARE(m_store->GetClockStatus(kDante, false), 0);
    StModelDataInfo record;
    m_store->GetModelDataInfo(kDante, record);
    QVERIFY(record.GetMacAddr().isEmpty());
    // Setting the name creates the record that the clock answer can then be stored in.
    m_store->SetDanteDeviceName(kDante, QStringLiteral("stage-box"));
    QCOMPARE(m_store->GetClockStatus(kDante, true), 0);
    StDanteInfo info;
    m_store->GetDanteInfo(kDante, info);
    QCOMPARE(Fields(info).at(7), QStringLiteral("clock 1 0 a,b,c,d,e,f"));
    // The list covers both calls so far, so the first one, with false and no record, gave no
    // notification.
    QCOMPARE(m_services.m_signals, QStringList{"NotifyDanteClockStatus"});
    m_source.m_failing = QStringList{"mute"};
    QCOMPARE(m_store->GetClockStatus(kDante, true), -1);
}

void TestDanteQueries::badMac()
{
    // Five bytes instead of six. The empty call log at the end shows that the length is rejected
    // before the source is asked.
    const QByteArray shortMac = QByteArray::fromHex("001dc10000");
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetDanteCommonInfo(&stop, &request, shortMac), -1);
    QCOMPARE(m_store->GetDanteDetailInfo(&stop, &request, shortMac), -1);
    QCOMPARE(m_store->GetDanteDetailInfo2nd(&stop, &request, shortMac), -1);
    QCOMPARE(m_store->GetClockStatus(shortMac, true), -1);
    QCOMPARE(m_source.m_calls, QStringList());
}

void TestDanteQueries::settersAndClears()
{
    const QByteArray other = QByteArray::fromHex("001dc1000002");
    // A product type alone does not make a Dante device.
    m_store->SetDanteProductType(other, QStringLiteral("DIO-8"));
    StModelDataInfo record;
    m_store->GetModelDataInfo(other, record);
    QVERIFY(!record.GetDanteFlag());
    // Clearing an unknown device must not create a record for it.
    m_store->ClearModelTypeDante(QByteArray::fromHex("001dc1000003"));
    // Starts from an empty record, so that the check on the MAC address cannot see what the
    // previous lookup left there.
    record = StModelDataInfo();
    m_store->GetModelDataInfo(QByteArray::fromHex("001dc1000003"), record);
    QVERIFY(record.GetMacAddr().isEmpty());

    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    m_source.m_activeInterface = 1;
    m_store->GetDanteDetailInfo(&stop, &request, kDante);
    m_store->ClearDanteInfo(kDante);
    StDanteInfo info;
    m_store->GetDanteInfo(kDante, info);
    QStringList fields = Fields(info);
    QCOMPARE(fields.at(0), QStringLiteral("stage-box"));
    QCOMPARE(fields.at(1), QStringLiteral("DIO-8"));
    QCOMPARE(fields.at(2), QStringLiteral("rx 0 0 0 0"));
    // Node mode and speeds go to -1 and the links to 0, while the active interface still reads 1
    // as in the reading before. Name and product type survive the clear too.
    QCOMPARE(fields.at(5), QStringLiteral("mode -1 -1 0 -1 0 1"));
    QCOMPARE(fields.at(7), QStringLiteral("clock 0 1 -,-,-,-,-,-"));
    // Goes further than ClearDanteInfo: the Dante flag and the model name are gone afterwards.
    m_store->ClearModelTypeDante(kDante);
    m_store->GetModelDataInfo(kDante, record);
    QVERIFY(!record.GetDanteFlag());
    QCOMPARE(record.GetModelName(), QString());

    // The fields form builds the record by the same mapping.
    const int rx[4] = {10, 11, 12, 13};
    const int tx[4] = {20, 21, 22, 23};
    const int stats[8] = {100, 101, 102, 103, 104, 105, 106, 107};
    const int mode[6] = {1, 1000, 1, 100, 0, 0};
    QCOMPARE(m_store->SetDanteInfo(other, QStringLiteral("x"), rx, tx, 48000, 24, 1000, stats, true, false,
                                   QStringList{"a", "b", "c", "d", "e", "f"}, 2, mode, QStringLiteral("DIO-8")),
             0);
    m_store->GetDanteInfo(other, info);
    // Skips entry 0, so the device name "x" is not part of this comparison.
    QCOMPARE(Fields(info).mid(1), (QStringList{"DIO-8", "rx 11 10 12 13", "tx 21 20 22 23", "audio 48000 24 1000",
                                               "mode 1 1000 1 100 0 0", "stats 100 101 102 103",
                                               "clock 1 0 a,b,c,d,e,f", "pull 2"}));
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this .cpp and
// not in a header.
TZN_TEST_GUILESS_MAIN(TestDanteQueries)
#include "tst_dante_queries.moc"
