/*
 * Exercises the plain data records for ports, cautions, events, devices, labels and Dante settings
 * through their own methods, with readings and times supplied by the tests. Qt Test calls the
 * private slots of the test class as tests, and a slot with a matching _data slot runs once per
 * row of that table. The traffic tests follow the order the port record needs: a first sample sets
 * the baseline, and a later one is turned into a usage level from 0 to 10. Records are built
 * inside the slot that uses them, so tests do not depend on one another; the device table
 * singleton is the one shared object.
 */
#include "add_device_info.h"
#include "tzn_device_records.h"
#include "tzn_network_records.h"
#include "tzn_port_records.h"

#include "test_main.h"

#include <QtTest>

namespace {

// Places counters just below the wrap: kTop - 9 is 2^64 - 10. Added to a reading it acts as minus
// one, because unsigned addition wraps.
const quint64 kTop = ~quint64(0); // 2^64 - 1

// A port of the given link code after one sample at t = 1000 ms.
StModelPortInfo SampledPort(int portStatus, quint64 rx, quint64 tx)
{
    // The status goes in before the sample because the link code decides how the sample is
    // handled: for a stack link the time is not kept as a baseline. Other codes leave here with t
    // = 1000 as the start of the next interval.
    StModelPortInfo port;
    port.SetPortStatus(portStatus);
    port.UpdateTrafficLevelsAt(rx, tx, 1000);
    return port;
}

// Runs the same checks on any record type that offers these port methods. A failing QCOMPARE or
// QVERIFY returns only from this helper, so the caller has to look at QTest::currentTestFailed()
// before it goes on.
template <typename T>
void CheckSortedPortList()
{
    T info;
    info.AddPort(5);
    info.AddPort(3);
    info.AddPort(5);
    // Ports come back in ascending order whatever the order of insertion, and duplicates are kept:
    // 5, 3, 5 gives 3, 5, 5 and a count of 3.
    QCOMPARE(info.GetPortList(), (QList<uint>{3, 5, 5}));
    QCOMPARE(info.GetPortCount(), 3);
    QVERIFY(info.ContainsPort(5));
    // Removal takes out every copy of the port, not just the first, so 3, 5, 5 becomes 3 alone.
    info.RemovePort(5);
    QCOMPARE(info.GetPortList(), (QList<uint>{3}));
    QVERIFY(!info.ContainsPort(5));
    info.RemovePort(7); // absent: no change
    QCOMPARE(info.GetPortList(), (QList<uint>{3}));
}

} // namespace

// Qt Test finds tests through the meta-object, so a new test has to be declared under private
// slots to run. A _data slot must carry the exact name of its test plus the suffix, or the rows
// are not fed to it.
class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void trafficLevel_data();
    void trafficLevel();
    void trafficFirstSampleOnlyStores();
    void trafficSameMillisecondChangesNothing();
    void trafficWrap_data();
    void trafficWrap();

    void portLists();

    void serialNo_data();
    void serialNo();
    void peripheralList();
    void findPort();
    void colorModelNameWithoutVariants();

    void labelLimit_data();
    void labelLimit();
    void labelConstructor();

    void danteReset();
};

// ---- Bandwidth-usage levels -------------------------------------------------

void TestRecords::trafficLevel_data()
{
    // The column names and types must match the QFETCH lines in trafficLevel(). The octets are the
    // distance moved since the baseline, not the reading itself.
    QTest::addColumn<int>("portStatus");
    QTest::addColumn<quint64>("octets");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("level");

    // 1 Gbps compares bits per second with 10^9.
    QTest::newRow("1G 10%") << 6 << quint64(12500000) << qint64(1000) << 1;
    // The lower bound of a level belongs to it: 9,375,000 octets x 8 = 75,000,000 bits per second
    // is exactly 7.5 % of 10^9 and already gives level 1.
    QTest::newRow("1G exactly 7.5%") << 6 << quint64(9375000) << qint64(1000) << 1;
    // One octet fewer is 74,999,992 bits per second, so rounding the percentage before the
    // comparison would wrongly lift this row to level 1.
    QTest::newRow("1G just below 7.5%") << 6 << quint64(9374999) << qint64(1000) << 0;
    QTest::newRow("1G 15%") << 6 << quint64(18750000) << qint64(1000) << 2;
    // Level 2 covers 15 % up to, but not including, 25 %. The steps are not even: level 1 starts
    // at 7.5 %, level 2 at 15 % and level 3 at 25 %.
    QTest::newRow("1G just below 25%") << 6 << quint64(31249999) << qint64(1000) << 2;
    QTest::newRow("1G 25%") << 6 << quint64(31250000) << qint64(1000) << 3;
    QTest::newRow("1G 50%") << 6 << quint64(62500000) << qint64(1000) << 5;
    QTest::newRow("1G just below 95%") << 6 << quint64(118749999) << qint64(1000) << 9;
    // The top level starts at 95 %, not at full rate: 118,750,000 x 8 = 950,000,000 bits per
    // second.
    QTest::newRow("1G 95%") << 6 << quint64(118750000) << qint64(1000) << 10;
    // This is 4 Gbps on a 1 Gbps link, and the level stays capped at 10.
    QTest::newRow("1G over line rate") << 6 << quint64(500000000) << qint64(1000) << 10;
    // The elapsed time has to enter the rate: 25,000,000 octets over 2 s and 3,125,000 over 250 ms
    // are both 12,500,000 octets per second, or 10 %.
    QTest::newRow("1G 10% over 2 s") << 6 << quint64(25000000) << qint64(2000) << 1;
    QTest::newRow("1G 10% over 250 ms") << 6 << quint64(3125000) << qint64(250) << 1;
    // Slow links: bits per second.
    QTest::newRow("10M code 2 full") << 2 << quint64(1250000) << qint64(1000) << 10;
    // Codes 2 and 3 are both measured against 10 Mbps, and codes 4 and 5 against 100 Mbps. Here
    // 187,500 x 8 = 1,500,000 bits per second is 15 %.
    QTest::newRow("10M code 3 15%") << 3 << quint64(187500) << qint64(1000) << 2;
    QTest::newRow("100M code 4 25%") << 4 << quint64(3125000) << qint64(1000) << 3;
    QTest::newRow("100M code 5 35%") << 5 << quint64(4375000) << qint64(1000) << 4;
    // Fast links compare octets per second.
    QTest::newRow("10G 50%") << 7 << quint64(625000000) << qint64(1000) << 5;
    // In octets, 2.5 Gbps is 312,500,000 per second, so this row is at 100 %.
    QTest::newRow("2.5G full") << 9 << quint64(312500000) << qint64(1000) << 10;
    QTest::newRow("5G 10%") << 10 << quint64(62500000) << qint64(1000) << 1;
    // 25 Gbps is 3,125,000,000 octets per second, and 65 % of that is 2,031,250,000. The capacity
    // no longer fits a signed 32-bit integer.
    QTest::newRow("25G 65%") << 13 << quint64(2031250000) << qint64(1000) << 7;
    QTest::newRow("100G 10%") << 16 << quint64(1250000000) << qint64(1000) << 1;
    // The capacity is 12,500,000,000 octets per second, beyond even an unsigned 32-bit integer.
    // Cut to 32 bits it would be a much smaller number, and this 7.5 % row would get too high a
    // level.
    QTest::newRow("100G 7.5% needs 64-bit capacity") << 16 << quint64(937500000) << qint64(1000) << 1;
    // No known line speed: any traffic is level 1, none is level 0.
    QTest::newRow("link down, moved") << 0 << quint64(1) << qint64(1000) << 1;
    QTest::newRow("link down, still") << 0 << quint64(0) << qint64(1000) << 0;
    // A stack link has no counters of its own: no level, whatever it reads.
    QTest::newRow("stack link, heavy") << 8 << quint64(1000000000) << qint64(1000) << 0;
    QTest::newRow("abnormal") << 11 << quint64(5) << qint64(1000) << 1;
    QTest::newRow("code 17") << 17 << quint64(5) << qint64(1000) << 1;
    // Device counters are outside input: absurd rates stay well defined.
    QTest::newRow("2^63 - 1 octets in 1 ms") << 6 << ((quint64(1) << 63) - 1) << qint64(1) << 10;
    // Half the range or more is a counter that went backwards: a restart or
    // a clear, not traffic.
    QTest::newRow("2^63 octets: a reset") << 6 << (quint64(1) << 63) << qint64(1) << 0;
    // Adding kTop to the base of 1,000,000 wraps to 999,999, so the counter reads one less than
    // before. Taken as traffic it would be almost 2^64 octets and level 10.
    QTest::newRow("one below the last reading: a reset") << 7 << kTop << qint64(1) << 0;
}

void TestRecords::trafficLevel()
{
    QFETCH(int, portStatus);
    QFETCH(quint64, octets);
    QFETCH(qint64, ms);
    QFETCH(int, level);

    // The bases are not zero and differ from each other, so a level computed from the raw reading,
    // or from the other direction's baseline, would show up as a wrong result.
    const quint64 rxBase = 1000000;
    const quint64 txBase = 77;
    StModelPortInfo port = SampledPort(portStatus, rxBase, txBase);
    // The return value is 0 for every row, including resets and link codes without a known speed;
    // only the stored levels tell these cases apart.
    QCOMPARE(port.UpdateTrafficLevelsAt(rxBase + octets, txBase, 1000 + ms), 0);
    QCOMPARE(port.GetRxUsageLevel(), level);
    QCOMPARE(port.GetTxUsageLevel(), 0); // the transmit counter did not move
    // The new reading is stored even when the step was judged a reset, so the next interval is
    // measured from the restarted counter. Large readings are kept bit for bit in the signed
    // field.
    QCOMPARE(port.GetLastRxOctets(), qint64(rxBase + octets));
    QCOMPARE(port.GetLastTxOctets(), qint64(txBase));
    // A stack link keeps no baseline for the next sample.
    QCOMPARE(port.GetLastSampleTime(), portStatus == StModelPortInfo::kStackLinkCode ? qint64(0) : 1000 + ms);

    // The same traffic on the transmit side gives the same level.
    StModelPortInfo txPort = SampledPort(portStatus, rxBase, txBase);
    // A fresh port is used so that the receive result above cannot leak into this check. Here only
    // the transmit counter moves, and the receive level must stay 0.
    txPort.UpdateTrafficLevelsAt(rxBase, txBase + octets, 1000 + ms);
    QCOMPARE(txPort.GetTxUsageLevel(), level);
    QCOMPARE(txPort.GetRxUsageLevel(), 0);
}

void TestRecords::trafficFirstSampleOnlyStores()
{
    StModelPortInfo port;
    // A sample time of 0 marks a record that has no baseline yet.
    QCOMPARE(port.GetLastSampleTime(), qint64(0));
    port.SetPortStatus(6);
    // Old levels and an old octet count are planted without a sample time. The first sample must
    // clear the levels and must not treat the step from 10 to 500,000,000 as traffic.
    port.SetRxUsageLevel(7);
    port.SetTxUsageLevel(3);
    port.SetLastRxOctets(10);
    QCOMPARE(port.UpdateTrafficLevelsAt(500000000, 700, 42), 0);
    QCOMPARE(port.GetRxUsageLevel(), 0);
    QCOMPARE(port.GetTxUsageLevel(), 0);
    QCOMPARE(port.GetLastRxOctets(), qint64(500000000));
    QCOMPARE(port.GetLastTxOctets(), qint64(700));
    // The time is now 42, so the next sample has a baseline to measure from.
    QCOMPARE(port.GetLastSampleTime(), qint64(42));

    // The timer-driven form works the same way on a fresh record.
    StModelPortInfo live;
    // This form takes no time argument, so the stored time is not compared with a fixed number;
    // the octets and the level can be.
    QCOMPARE(live.UpdateTrafficLevels(123, 456), 0);
    QCOMPARE(live.GetLastRxOctets(), qint64(123));
    QCOMPARE(live.GetLastTxOctets(), qint64(456));
    QCOMPARE(live.GetRxUsageLevel(), 0);
}

void TestRecords::trafficSameMillisecondChangesNothing()
{
    // Zero is a valid counter baseline: what makes the next sample a real one is the stored time
    // of 1000, not the octet values.
    StModelPortInfo port = SampledPort(6, 0, 0);
    port.UpdateTrafficLevelsAt(62500000, 12500000, 2000); // 50 % and 10 %
    QCOMPARE(port.GetRxUsageLevel(), 5);
    QCOMPARE(port.GetTxUsageLevel(), 1);

    // A second sample at 2000 ms cannot give a rate: nothing changes, so the
    // octets seen now are still counted by the next real sample.
    port.UpdateTrafficLevelsAt(80000000, 30000000, 2000);
    QCOMPARE(port.GetRxUsageLevel(), 5);
    QCOMPARE(port.GetTxUsageLevel(), 1);
    // The baseline must stay at the earlier reading. Had it moved to 80,000,000, the 17,500,000
    // octets in between would be missing from the next rate.
    QCOMPARE(port.GetLastRxOctets(), qint64(62500000));
    QCOMPARE(port.GetLastTxOctets(), qint64(12500000));
    QCOMPARE(port.GetLastSampleTime(), qint64(2000));

    // One direction without time is enough to keep both.
    port.UpdateTrafficLevelsAt(62500000, 99999999, 2000);
    QCOMPARE(port.GetTxUsageLevel(), 1);
    QCOMPARE(port.GetLastTxOctets(), qint64(12500000));
}

void TestRecords::trafficWrap_data()
{
    QTest::addColumn<int>("portStatus");
    QTest::addColumn<quint64>("lastCounter");
    QTest::addColumn<quint64>("newCounter");
    QTest::addColumn<qint64>("lastTime");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("level");

    // 10 Mbps: level 1 starts at exactly 93,750 octets per second. A wrap
    // from 2^64 - 50,000 to 43,750 is 93,750 octets; one octet fewer would
    // give level 0.
    QTest::newRow("counter wrap counts the full distance")
        << 2 << (kTop - 49999) << quint64(43750) << qint64(1000) << qint64(2000) << 1;
    // From 2^64 - 50,000 to 43,749 is 93,749 octets, or 749,992 bits per second, just under 7.5 %
    // of 10 Mbps. With the row above, this fixes the distance across the wrap to the octet.
    QTest::newRow("counter wrap, one octet short")
        << 2 << (kTop - 49999) << quint64(43749) << qint64(1000) << qint64(2000) << 0;
    // Without a known line speed any movement across the wrap is level 1.
    QTest::newRow("2^64-10 to 5 on a link without speed")
        << 0 << (kTop - 9) << quint64(5) << qint64(1000) << qint64(1001) << 1;
    // A clock that wrapped: from 2^64 - 1 ms to 999 ms is 1000 ms. At
    // 1 Gbps 9,374,999 octets in 1000 ms is below 7.5 %; in 999 ms it is not.
    QTest::newRow("time wrap counts the full distance")
        << 6 << quint64(0) << quint64(9374999) << qint64(-1) << qint64(999) << 0;
}

void TestRecords::trafficWrap()
{
    // State is planted through the setters instead of SampledPort(), because these rows need their
    // own start time, which that helper fixes at 1000.
    QFETCH(int, portStatus);
    QFETCH(quint64, lastCounter);
    QFETCH(quint64, newCounter);
    QFETCH(qint64, lastTime);
    QFETCH(qint64, now);
    QFETCH(int, level);

    StModelPortInfo port;
    port.SetPortStatus(portStatus);
    // The time -1 is the signed form of 2^64 - 1. It is not 0, so the record still counts as
    // having a baseline, and 999 - (-1) gives 1000 ms.
    port.SetLastSampleTime(lastTime);
    port.SetLastRxOctets(static_cast<qint64>(lastCounter));
    port.SetLastTxOctets(static_cast<qint64>(lastCounter));
    // The transmit side is given its own last counter again, so its distance is 0 and its level
    // must be 0 even though the value lies next to the wrap.
    QCOMPARE(port.UpdateTrafficLevelsAt(newCounter, lastCounter, now), 0);
    QCOMPARE(port.GetRxUsageLevel(), level);
    QCOMPARE(port.GetTxUsageLevel(), 0);
    QCOMPARE(static_cast<quint64>(port.GetLastRxOctets()), newCounter);
    QCOMPARE(port.GetLastSampleTime(), now);
}

// ---- Port lists of cautions and events --------------------------------------

void TestRecords::portLists()
{
    // The checks sit in a helper, and a failure there does not end this slot by itself; hence the
    // test for failure after each call.
    CheckSortedPortList<StNetworkCautionInfo>();
    if (QTest::currentTestFailed())
        return;
    CheckSortedPortList<StNetworkEventInfo>();
    if (QTest::currentTestFailed())
        return;

    StNetworkCautionInfo caution;
    caution.AddPort2(5);
    caution.AddPort2(3);
    caution.AddPort2(5);
    // Unlike the first list, the second one keeps the order of insertion and drops repeats: 5, 3,
    // 5 gives 5, 3.
    QCOMPARE(caution.GetPortList2(), (QList<uint>{5, 3}));
    QVERIFY(caution.ContainsPort2(3));
    QVERIFY(!caution.ContainsPort2(4));
    QVERIFY(caution.GetPortList().isEmpty()); // the two lists are separate

    // Fields given up to the last one needed; the rest keep their defaults.
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
    StNetworkEventInfo event(t, 42, QByteArray(6, '\x11'));
    QCOMPARE(event.GetCode(), 42);
    QVERIFY(event.GetMacAddr2().isEmpty());
    QVERIFY(event.GetPortList().isEmpty());
    // A bitwise OR of integers is 0 only if every operand is 0, so one comparison covers the five
    // values and the port number.
    QCOMPARE(event.GetValue1() | event.GetValue2() | event.GetValue3() | event.GetValue4() |
                 event.GetValue5() | event.GetMacPortInfo().GetPort(),
             0);
}

// ---- Device records ---------------------------------------------------------

void TestRecords::serialNo_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    // Only a text that is exactly "@" is special; the next two rows make sure that an "@" at the
    // start or end of a longer text is left alone.
    QTest::newRow("@ alone means none") << "@" << "";
    QTest::newRow("@ with more text is kept") << "@1" << "@1";
    QTest::newRow("@ later in the text") << "S1@" << "S1@";
    QTest::newRow("plain serial") << "S12345678" << "S12345678";
}

void TestRecords::serialNo()
{
    QFETCH(QString, given);
    QFETCH(QString, stored);
    StModelDetailInfo detail;
    // An earlier serial is stored first, so a call that merely ignored its input would leave OLD
    // behind and fail.
    detail.SetSerialNo(QStringLiteral("OLD"));
    QCOMPARE(detail.SetSerialNo(given), 0);
    QCOMPARE(detail.GetSerialNo(), stored);
}

void TestRecords::peripheralList()
{
    StPeripheralInfo unit1;
    unit1.m_unitId = 1;
    unit1.m_state = 0;
    unit1.m_level = -25;
    unit1.m_code = 0;
    unit1.m_slotValueList = {qMakePair(1, quint16(3000))};
    StPeripheralModuleInfo module;
    module.m_number = 1;
    module.m_name = QStringLiteral("PSU");
    module.m_statusText = QStringLiteral("Powered");
    unit1.m_moduleList = {module};
    // The second unit is a copy that differs only in its id, so a lookup or comparison that
    // ignores the id would be noticed.
    StPeripheralInfo unit2 = unit1;
    unit2.m_unitId = 2;

    StModelDetailInfo detail;
    QCOMPARE(detail.SetPeripheralList({unit1, unit2}), 0);
    // The pair holds the level first and the code second.
    QCOMPARE(detail.GetPeripheralLevel(1), qMakePair(-25, 0));
    QCOMPARE(detail.GetPeripheralModuleList(2).size(), 1);

    // A unit that is not listed gives the not-found entry.
    const StPeripheralInfo none = detail.FindPeripheralInfo(5);
    QCOMPARE(none.m_unitId, -1);
    QCOMPARE(detail.GetPeripheralState(5), -1);
    // Callers must recognise an unlisted unit by these values: 255 and -1 here, and -1 for the
    // state. The level of 255 is not an error return.
    QCOMPARE(detail.GetPeripheralLevel(5), qMakePair(255, -1));
    QVERIFY(detail.GetPeripheralSlotValueList(5).isEmpty());

    // Any field of any entry, down to a module's status text, is a change.
    QCOMPARE(detail.IsPeripheralListChanged({unit1, unit2}), 0);
    QCOMPARE(detail.IsPeripheralListChanged({unit1}), -1);
    // The comparison goes by position: the same two units in another order count as a change.
    QCOMPARE(detail.IsPeripheralListChanged({unit2, unit1}), -1);
    StPeripheralInfo changed = unit2;
    changed.m_moduleList[0].m_statusText = QStringLiteral("Failed(In)");
    QCOMPARE(detail.IsPeripheralListChanged({unit1, changed}), -1);
    // The copy is restored from unit2 first, so that the slot value, 3000 against 2999, is the
    // only difference under test.
    changed = unit2;
    changed.m_slotValueList[0].second = 2999;
    QCOMPARE(detail.IsPeripheralListChanged({unit1, changed}), -1);

    // An empty list is refused and leaves the record without entries.
    QCOMPARE(detail.SetPeripheralList({}), -1);
    QVERIFY(detail.GetPeripheralList().isEmpty());
}

void TestRecords::findPort()
{
    StModelDataInfo record;
    QCOMPARE(record.GetStackStatus(), 0);
    QCOMPARE(record.GetPortCount(), 0);
    QVERIFY(record.GetModuleNameList().isEmpty());

    // The start value can be neither a valid index nor a usual default, which shows that a failed
    // search leaves the output argument untouched.
    int position = -7;
    QVERIFY(!record.FindPortInfo(1, position));
    QCOMPARE(position, -7);

    record.AddPortInfo(StModelPortInfo(3, 6, false, 0, 0, 0, 0, 0, 0));
    record.AddPortInfo(StModelPortInfo(205, 6, false, 0, 0, 0, 0, 0, 0));
    record.AddPortInfo(StModelPortInfo(205, 4, true, 0, 0, 0, 0, 0, 0)); // no duplicate check
    QVERIFY(record.FindPortInfo(205, position));
    QCOMPARE(position, 1); // the first one
    // The position is an index into m_portInfoList, not a port number: port 205 sits at index 1.
    // Writing through it changes the stored entry, which the getter then shows.
    record.m_portInfoList[position].SetLoopStatus(true);
    QVERIFY(record.GetPortInfoList().at(1).GetLoopStatus());

    record.AddPortSurvivalInfo(StPortSurvivalInfo(7, true, 1, 1, 0));
    QVERIFY(record.FindPortSurvivalInfo(7, position));
    // The position was 1 before this call, so 0 proves that the search wrote it. Each search
    // reports an index into its own list.
    QCOMPARE(position, 0);
    record.SetVlanInfoList({StPortVlanInfo(1, {}), StPortVlanInfo(2, {StVlanIdInfo(10, 1)})});
    QVERIFY(record.FindPortVlanInfo(2, position));
    QCOMPARE(position, 1);
    QVERIFY(!record.FindPortVlanInfo(3, position));
}

void TestRecords::colorModelNameWithoutVariants()
{
    CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    int plainRow = -1;
    // The first row without colour variants is looked up at run time, so the test does not depend
    // on the order of the table.
    for (int i = 0; i < CAddDeviceInfoManager::kRowCount && plainRow < 0; ++i) {
        if (!table->HasColorVariants(i))
            plainRow = i;
    }
    QVERIFY(plainRow >= 0);

    StModelDataInfo record;
    // An old name and a serial number are both present, so the empty result has to come from an
    // active clearing of the name.
    record.SetColorModelName(QStringLiteral("STALE_B"));
    StModelDetailInfo detail;
    detail.SetSerialNo(QStringLiteral("B123"));
    record.SetDetailInfo(detail);
    QCOMPARE(record.UpdateColorModelName(plainRow), 0);
    QCOMPARE(record.GetColorModelName(), QString());
    // An index outside the table is no variant either.
    record.SetColorModelName(QStringLiteral("STALE_B"));
    // A negative index must be handled before any table access. It returns 0 and clears the name
    // just like a row without variants.
    QCOMPARE(record.UpdateColorModelName(-1), 0);
    QCOMPARE(record.GetColorModelName(), QString());
}

// ---- Label settings ----------------------------------------------------------

void TestRecords::labelLimit_data()
{
    QTest::addColumn<int>("field"); // 0 label, 1 maker, 2 model name
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");

    const QString jp = QString::fromUtf8("\xe3\x83\xa9"); // one UTF-16 unit
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // two UTF-16 units
    for (int field = 0; field < 3; ++field) {
        // The field number goes into the row name to keep names unique across the three passes,
        // such as "1: 129".
        const QByteArray name = QByteArray::number(field);
        QTest::newRow(name + ": 128") << field << QString(128, QLatin1Char('a')) << 0;
        QTest::newRow(name + ": 129") << field << QString(129, QLatin1Char('a')) << -1;
    }
    // These characters take 384 bytes in UTF-8 but 128 UTF-16 units, so a limit counted in bytes
    // would refuse them.
    QTest::newRow("128 Japanese characters") << 0 << jp.repeated(128) << 0;
    QTest::newRow("64 emoji are 128 units") << 0 << emoji.repeated(64) << 0;
    // 64 x 2 + 1 = 129 units is refused although there are only 65 visible characters: the limit
    // counts units, not characters.
    QTest::newRow("64 emoji and one more unit") << 0 << emoji.repeated(64) + QLatin1Char('a') << -1;
    QTest::newRow("empty") << 1 << QString() << 0;
}

void TestRecords::labelLimit()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, result);

    StModelLabelInfo info;
    const QString old = QStringLiteral("old");
    // All three fields start with a known text, so a refused call can be told from one that cut or
    // cleared the field.
    info.SetModelLabel(old);
    info.SetModelMaker(old);
    info.SetModelName(old);

    int ret = 0;
    QString now;
    switch (field) {
    case 0:
        ret = info.SetModelLabel(text);
        now = info.GetModelLabel();
        break;
    case 1:
        ret = info.SetModelMaker(text);
        now = info.GetModelMaker();
        break;
    default:
        ret = info.SetModelName(text);
        now = info.GetModelName();
        break;
    }
    QCOMPARE(ret, result);
    // An over-long text changes nothing: the setter returns -1 and the old value survives. It is
    // not shortened to 128 units.
    QCOMPARE(now, result == 0 ? text : old);

    // The constructor leaves an over-long text empty instead.
    const StModelLabelInfo built(QByteArray(6, '\x01'), field == 0 ? text : QString(), QString(),
                                 field == 1 ? text : QString(), field == 2 ? text : QString(),
                                 true, 0.0, false, false, false, QString());
    const QString builtText = field == 0 ? built.GetModelLabel()
                              : field == 1 ? built.GetModelMaker()
                                           : built.GetModelName();
    // A constructor has no return value to report a refusal, so an empty field is the only sign
    // that the text was too long.
    QCOMPARE(builtText, result == 0 ? text : QString());
}

void TestRecords::labelConstructor()
{
    const StModelLabelInfo fresh;
    QVERIFY(fresh.GetSnapShotEnable());
    // The default constructor fills these two fields with "-", while the full constructor below
    // leaves them empty. Code that displays them meets both forms.
    QCOMPARE(fresh.GetConfigApplyTime(), QStringLiteral("-"));
    QCOMPARE(fresh.GetConfigApplyFile(), QStringLiteral("-"));
    QVERIFY(fresh.GetAccessBrowseUrl().isNull());

    const StModelLabelInfo built(QByteArray(6, '\x01'), QStringLiteral("L"), QStringLiteral("I"),
                                 QStringLiteral("M"), QStringLiteral("N"), false, 12.5, true,
                                 true, true, QString(QLatin1String("")));
    // isNull() is stricter than isEmpty(): an empty but non-null QString would fail here. The
    // constructor and the setter both have to store the null form.
    QVERIFY(built.GetAccessBrowseUrl().isNull());
    QVERIFY(built.GetConfigApplyTime().isEmpty());
    QVERIFY(built.GetConfigApplyFile().isEmpty());
    QVERIFY(built.GetColorModelName().isEmpty());
    QCOMPARE(built.GetPowerConsumption(), 12.5);

    StModelLabelInfo url;
    QCOMPARE(url.SetAccessBrowseUrl(QStringLiteral("http://192.0.2.1/")), 0);
    QCOMPARE(url.GetAccessBrowseUrl(), QStringLiteral("http://192.0.2.1/"));
    QCOMPARE(url.SetAccessBrowseUrl(QString(QLatin1String(""))), 0);
    QVERIFY(url.GetAccessBrowseUrl().isNull());
}

// ---- Dante information ------------------------------------------------------

void TestRecords::danteReset()
{
    StDanteInfo info;
    // Nearly every field gets a value different from its reset value, so one that the reset
    // forgets shows up in the comparison below.
    info.SetDeviceName(QStringLiteral("dev-1"));
    info.SetProductType(QStringLiteral("Amp"));
    info.SetActiveInterface(1);
    info.SetRxFlowValue(1);
    info.SetRxFlowMax(32);
    info.SetRxFlowUsed1(2);
    info.SetRxFlowUsed2(3);
    info.SetTxFlowValue(4);
    info.SetTxFlowMax(32);
    info.SetTxFlowUsed1(5);
    info.SetTxFlowUsed2(6);
    info.SetSampleRate(48000);
    info.SetBitDepth(24);
    info.SetLatency(1000);
    info.SetPrimarySpeed(1000);
    info.SetPrimaryLink(1);
    info.SetSecondarySpeed(100);
    info.SetSecondaryLink(1);
    info.SetRxUtilization(10);
    info.SetRxErrors(11);
    info.SetTxUtilization(12);
    info.SetTxErrors(13);
    info.SetNodeMode(1);
    info.SetMute(true);
    info.SetClockLocked(false);
    // Two entries are fewer than the six expected after the reset, so the list must be rebuilt and
    // not just overwritten in place.
    info.SetClockStatusList({QStringLiteral("a"), QStringLiteral("b")});
    info.SetPullUpDown(2);

    StModelDataInfo record;
    record.SetDanteInfo(info);
    // The reset is reached through the record, which proves that it acts on the stored information
    // and not on a copy.
    QCOMPARE(record.ClearDanteInfo(), 0);
    const StDanteInfo r = record.GetDanteInfo();

    const StDanteInfo d;
    // Name, product type and active interface survive the clearing; the values checked after them
    // go back to their defaults.
    QCOMPARE(r.GetDeviceName(), QStringLiteral("dev-1"));
    QCOMPARE(r.GetProductType(), QStringLiteral("Amp"));
    QCOMPARE(r.GetActiveInterface(), 1);
    const QList<qint32> got = {r.GetRxFlowValue(), r.GetRxFlowMax(), r.GetRxFlowUsed1(),
                               r.GetRxFlowUsed2(), r.GetTxFlowValue(), r.GetTxFlowMax(),
                               r.GetTxFlowUsed1(), r.GetTxFlowUsed2(), r.GetSampleRate(),
                               r.GetBitDepth(), r.GetLatency(), r.GetPrimarySpeed(),
                               r.GetPrimaryLink(), r.GetSecondarySpeed(), r.GetSecondaryLink(),
                               r.GetRxUtilization(), r.GetRxErrors(), r.GetTxUtilization(),
                               r.GetTxErrors(), r.GetNodeMode(), r.GetPullUpDown()};
    // The order must follow the list above. The -1 entries are the two speeds at indexes 11 and 13
    // and the last two, node mode and pull-up/down; the rest return to 0.
    const QList<qint32> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0,
                                0, 0, 0, 0, -1, -1};
    QCOMPARE(got, want);
    QCOMPARE(r.GetMute(), false);
    // The reset value here is true, unlike the other flag, so clearing all flags to false would be
    // wrong.
    QCOMPARE(r.GetClockLocked(), true);
    const QStringList six = {QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                             QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
    QCOMPARE(r.GetClockStatusList(), six);
    QCOMPARE(d.GetClockStatusList(), six);

    // Six entries also when the list held more than six.
    StDanteInfo longer;
    // This builds 1 + 6 + 6 = 13 entries with a foreign one in front; cutting the list to six
    // without refilling it would leave "x" at the start.
    longer.SetClockStatusList(QStringList(QStringLiteral("x")) + six + six);
    longer.Reset();
    QCOMPARE(longer.GetClockStatusList(), six);
}

// The Q_OBJECT class is defined in a source file and not in a header, so the generated moc file
// has to be included here, after the class.
TZN_TEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
