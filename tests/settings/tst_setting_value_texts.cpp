/*
 * Pins the exact Japanese texts that the switch and port tables show for given records, without a
 * window or a switch. The fixtures build one switch record and two port records, one with normal
 * values and one with values out of range; a record left as constructed stands for "not read yet".
 * The table-driven tests pass these to SwitchRowValueText and PortRowValueText and compare the
 * return value as well as the text, since a row can have an empty text or no text at all. Further
 * tests cover the device's own rows, the GRV6958 trunk rows, which share a cursor between calls,
 * and line wrapping.
 */
#include "grv8675_setting_display.h"

#include "test_main.h"

#include <QFont>
#include <QFontMetrics>
#include <QtTest>

namespace {

// A switch record as the refresh thread leaves it on a GRV8675 switch with
// port 2 as sniffer port.
nowData_Switch FixtureSwitch()
{
    nowData_Switch sw;
    sw.loopDetectCount = 5;
    sw.loopDetectAction = 2;
    sw.loopDetectRecoveryTime = 300;
    sw.mirroringUse = 1;
    sw.mirroringDestPort = 2;
    // Zero means read and not mirrored. Left as constructed, the ports would show 取得中 instead, as
    // the "port 24 unread" case does.
    std::fill(std::begin(sw.mirroringSource), std::end(sw.mirroringSource), 0);
    // Arrays count from 0 and ports from 1, so index 2 is port 3; the switch table shows port n in
    // row 9 + n, here row 12.
    sw.mirroringSource[2] = 3;
    sw.vlanList = {vlanData{1, 1, "default", 0}, vlanData{2, 10, "office", 0}};
    sw.ledMode = 1;
    sw.eee = 0;
    sw.mirroringAllUse = 0;
    return sw;
}

nowData_Port FixturePort()
{
    nowData_Port pd;
    // Ports other than port 3 keep what they have after this call. The Class3 case of port 2 below
    // rests on that, as nothing here sets a PoE class.
    ResetPortDataToDefault(&pd, 16);
    const int i = 2;   // port 3
    pd.speed[i] = 6;
    pd.dscpRemarking[i] = 1;
    pd.txShaping[i] = 9;
    pd.multipleVlan[i][2] = 1;
    // Slots count from 0: transmit slot 1 is shown in row 75 + 1 = 76, and receive slot 4 below in
    // row 80 + 4 = 84.
    pd.txCounterType[i][1] = 27;
    pd.rxCounterType[i][4] = 25;
    // For the PoE supply 0 is the enabled state, shown as 有効.
    pd.poeSupply[i] = 0;
    pd.vlan[i].mode = 1;
    pd.vlan[i].access = vlanData{2, 10, "office", 0};
    // The last number of each entry is the port's membership: 1 joined, 0 not joined, -2 a failed
    // read. The GRV8675 rows from 16 on show the entries by position, so these three give rows 16
    // to 18, and row 19 lies past the end.
    pd.vlan[i].vlanList = {vlanData{2, 10, "office", 1}, vlanData{3, 20, "-", 0}, vlanData{4, 30, "x", -2}};
    return pd;
}

// Port 4: every value outside its domain, or a failed read.
nowData_Port OutOfDomainPort()
{
    nowData_Port pd;
    const int i = 3;
    // The arrays decay to pointers here, so one loop can put the same undefined value 3 into the
    // port's element of each of them.
    for (int *a : {pd.portUse, pd.autoCrossover, pd.speedDownshift, pd.flowControl, pd.loopDetect,
                   pd.blockKaldoFrames, pd.blockOtherFrames})
        a[i] = 3;
    pd.speed[i] = 255;
    pd.dscpRemarking[i] = 255;
    // -2 marks a failed read and is shown as 取得失敗, unlike an undefined value such as 3 or 255,
    // which gives an empty text or none.
    pd.txShaping[i] = -2;
    pd.vlan[i].mode = 7;
    pd.multipleVlan[i][0] = 3;
    pd.txCounterType[i][0] = 255;
    pd.rxCounterType[i][0] = -2;
    pd.poeClass[i] = 3;
    pd.poeSupply[i] = -2;
    return pd;
}

} // namespace

class TestSettingValueTexts : public QObject
{
    Q_OBJECT
private slots:
    // QTest calls this first and then runs switchRows once per row. The column names and types
    // here must match the QFETCH lines there.
    void switchRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<nowData_Switch>("record");
        QTest::addColumn<bool>("has");
        QTest::addColumn<QString>("text");
        const nowData_Switch fx = FixtureSwitch();
        nowData_Switch unread;
        // The copy keeps the values that are not overwritten, so each failing case differs from
        // the good record just in the fields set below.
        nowData_Switch odd = fx;
        odd.loopDetectCount = -2;
        odd.loopDetectAction = 3;
        odd.mirroringUse = 255;
        odd.ledMode = 255;
        odd.eee = -2;
        odd.mirroringAllUse = -2;
        odd.mirroringDestPort = -2;
        QTest::newRow("count 5") << 6 << fx << true << "    5 回";
        QTest::newRow("count unread") << 6 << unread << true << "    取得中";
        QTest::newRow("count failed") << 6 << odd << true << "    取得失敗";
        QTest::newRow("action 2, 300 s") << 7 << fx << true
                                         << "    ポートを自動シャットダウンして自動解除する\n    300 秒";
        // The copied recovery time is still 300 here, but with an undefined action it is not
        // shown; the row counts as having a text, made of the indent alone.
        QTest::newRow("action 3: empty text") << 7 << odd << true << "    ";
        QTest::newRow("mirroring mode 255") << 9 << odd << true << "    ";
        QTest::newRow("sniffer port 2") << 11 << fx << true << "    監視しない スニファポート";
        QTest::newRow("port 3 both ways") << 12 << fx << true << "    送信, 受信";
        // Port 1 has a valid source value of 0, yet a failed read of the sniffer port makes its
        // whole row read as failed.
        QTest::newRow("port 1 dest failed") << 10 << odd << true << "    取得失敗";
        QTest::newRow("port 24 unread") << 33 << unread << true << "    取得中";
        // VLAN number n sits in row 34 + n. VLAN 1 has its text even when the record is unread,
        // while an unregistered number has none.
        QTest::newRow("VLAN 1 fixed") << 35 << unread << true << "    VLAN ID : 1\n    名前 : default";
        QTest::newRow("VLAN office") << 36 << fx << true << "    VLAN ID : 10\n    名前 : office";
        QTest::newRow("VLAN 3 absent") << 37 << fx << false << "";
        QTest::newRow("VLAN 33 absent") << 67 << fx << false << "";
        QTest::newRow("LED off mode") << 68 << fx << true << "    OFFモード";
        // The LED mode treats 255 as a failed read, whereas the mirroring mode above gives an
        // empty text for the same number.
        QTest::newRow("LED 255") << 68 << odd << true << "    取得失敗";
        QTest::newRow("EEE failed") << 69 << odd << true << "    取得失敗";
        QTest::newRow("EEE unread") << 69 << unread << true << "    取得中";
        QTest::newRow("mirroring off") << 72 << fx << true << "    使用しない";
        QTest::newRow("mirroring failed") << 72 << odd << true << "    取得失敗";
        // Rows that are headings or mere buttons carry no value: the function returns false and
        // the text stays empty.
        QTest::newRow("heading 8") << 8 << fx << false << "";
        QTest::newRow("restart") << 79 << fx << false << "";
    }
    void switchRows()
    {
        QFETCH(int, row);
        QFETCH(nowData_Switch, record);
        QFETCH(bool, has);
        QFETCH(QString, text);
        QString got;
        QCOMPARE(SwitchRowValueText(row, record, StSwitchDeviceTexts(), false, &got), has);
        QCOMPARE(got, text);
    }

    void deviceRows()
    {
        StSwitchDeviceTexts device;
        device.label = "rack 3";
        device.snapshotEnabled = true;
        device.energySaving = 1;
        // The switch record stays unread on purpose: label, snapshot state and energy saving must
        // come from the device texts alone.
        const nowData_Switch sw;
        QString text;
        QVERIFY(SwitchRowValueText(0, sw, device, false, &text));
        QCOMPARE(text, QStringLiteral("    取得中"));   // no system name yet
        QVERIFY(SwitchRowValueText(1, sw, device, false, &text));
        QCOMPARE(text, QStringLiteral("    rack 3"));
        QVERIFY(SwitchRowValueText(3, sw, device, false, &text));
        QCOMPARE(text, QStringLiteral("    On"));
        QVERIFY(SwitchRowValueText(4, sw, device, false, &text));
        QCOMPARE(text, QStringLiteral("    エコノミーモード"));
        // Not drawn while the window is being built.
        QVERIFY(!SwitchRowValueText(4, sw, device, true, &text));
        QVERIFY(!SwitchRowValueText(70, sw, device, true, &text));
    }

    void portRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("port");
        QTest::addColumn<nowData_Port>("record");
        QTest::addColumn<bool>("grv6958");
        QTest::addColumn<bool>("has");
        QTest::addColumn<QString>("text");
        // Stays empty except for row 15, whose title depends on the model: access VLAN on the
        // GRV8675, native VLAN on the GRV6958.
        QTest::addColumn<QString>("rowName");
        const nowData_Port fx = FixturePort();
        const nowData_Port odd = OutOfDomainPort();
        const nowData_Port unread;
        auto row = [](const char *n, int r, int port, const nowData_Port &pd, bool g, bool has, const QString &text,
                      const QString &name = QString()) {
            // The values must be streamed in the order of the addColumn calls above. The port is
            // counted from 1, so port 3 reads index 2 of the record.
            QTest::newRow(n) << r << port << pd << g << has << text << name;
        };
        row("speed 1000", 3, 3, fx, false, true, "    1000BASE-T全二重(1000-fdx)");
        row("dscp 1", 10, 3, fx, false, true, "    優先度4(最高優先度)");
        row("shaping 540", 11, 3, fx, false, true, "    540Mbps");
        // The same stored value is worded differently per model, so this row is checked with both
        // settings of the flag.
        row("kaldo block GRV8675", 7, 3, fx, false, true, "    遮断しない");
        row("kaldo filter GRV6958", 7, 3, fx, true, true, "    使用しない");
        row("mode trunk", 14, 3, fx, false, true, "    トランクポート");
        row("group 3 joined", 52, 3, fx, false, true, "    グループ3 : 参加");
        row("group 1 not joined", 50, 3, fx, false, true, "    グループ1 : 未参加");
        row("tx counter 27", 76, 3, fx, false, true, "    collisions");
        // Row 79 is transmit slot 5. portRows lowers the slot count to 3 for this row, so the slot
        // does not exist and no text is expected.
        row("tx slot 5 beyond 3 slots", 79, 3, fx, false, false, "");
        row("rx counter 25", 84, 3, fx, false, true, "    control-packets");
        row("poe class 4 is Class3", 85, 2, fx, false, true, "    Class3(15.4W)");
        row("poe supply enabled", 86, 3, fx, false, true, "    有効");
        row("poe supply unread", 86, 3, unread, false, true, "    取得中");
        row("poe supply failed", 86, 4, odd, false, true, "    取得失敗");
        row("access VLAN GRV8675", 15, 3, fx, false, true, "    office[VID=10]", "        アクセスVLAN ID");
        row("trunk member GRV8675", 16, 3, fx, false, true, "    office[VID=10] : 参加");
        row("trunk not member GRV8675", 17, 3, fx, false, true, "    -[VID=20] : 未参加");
        row("trunk failed read GRV8675", 18, 3, fx, false, true, "    取得失敗");
        // The list has three entries and this row asks for a fourth, which counts as not read yet
        // rather than as absent.
        row("trunk beyond list GRV8675", 19, 3, fx, false, true, "    取得中");
        row("native VLAN GRV6958", 15, 3, fx, true, true, "    10(office)", "        ネイティブVLAN ID");
        row("trunk member GRV6958", 16, 3, fx, true, true, "    10(office)");
        row("VLAN rows unread GRV6958", 16, 3, unread, true, true, "    取得中");
        // Values outside their domains give an empty text or none, never a crash.
        row("port use 3", 1, 4, odd, false, true, "    ");
        row("kaldo 3", 7, 4, odd, false, true, "    ");
        row("speed 255", 3, 4, odd, false, true, "    ");
        row("dscp 255", 10, 4, odd, false, true, "    ");
        row("shaping failed", 11, 4, odd, false, true, "    取得失敗");
        // An undefined VLAN mode, group value or PoE class gives no text at all, while the
        // undefined speed and DSCP values above give the bare indent.
        row("mode 7", 14, 4, odd, false, false, "");
        row("group value 3", 50, 4, odd, false, false, "");
        row("tx counter 255", 75, 4, odd, false, true, "    ");
        row("rx counter failed", 80, 4, odd, false, true, "    取得失敗");
        row("poe class 3", 85, 4, odd, false, false, "");
        // Port numbers on both sides of the range 1 to 24 must be turned down before they are used
        // as an index.
        row("port 25", 1, 25, fx, false, false, "");
        row("port 0", 1, 0, fx, false, false, "");
        row("heading 13", 13, 3, fx, false, false, "");
    }
    void portRows()
    {
        QFETCH(int, row);
        QFETCH(int, port);
        QFETCH(nowData_Port, record);
        QFETCH(bool, grv6958);
        QFETCH(bool, has);
        QFETCH(QString, text);
        QFETCH(QString, rowName);
        // A fresh cursor for each case makes trunk row 16 start at the first member, whatever case
        // ran before.
        int cursor = 0;
        StPortTextContext ctx;
        ctx.port = port;
        ctx.grv6958 = grv6958;
        ctx.macKnown = true;
        ctx.frameCounterCount = (row == 79) ? 3 : 5;
        ctx.trunkCursor = &cursor;
        QString got;
        QString name;
        QCOMPARE(PortRowValueText(row, FixtureSwitch(), record, ctx, &got, &name), has);
        QCOMPARE(got, text);
        QCOMPARE(name, rowName);
    }

    // The GRV6958 trunk rows list the member VLANs one per row, skipping the
    // native one, and start over after row 48.
    void grv6958TrunkRows()
    {
        nowData_Switch sw = FixtureSwitch();
        // The VLAN names come from the switch record, as the port's own entries below have empty
        // names. VLAN 50 is registered here and 77 is not, so 77 is shown with "-" for its name.
        sw.vlanList << vlanData{5, 50, "stage", 0};
        nowData_Port pd;
        pd.vlan[0].mode = 1;
        pd.vlan[0].access = vlanData{0, 1, "default", 0};
        pd.vlan[0].vlanList = {vlanData{0, 1, "", 0}, vlanData{0, 10, "", 1}, vlanData{0, 50, "", 1},
                               vlanData{0, 77, "", 1}};
        // PortRowValueText keeps its place in the member list here between calls, so the rows have
        // to be asked for in order, from 16 to 48.
        int cursor = 0;
        StPortTextContext ctx;
        ctx.port = 1;
        ctx.grv6958 = true;
        ctx.macKnown = true;
        ctx.trunkCursor = &cursor;
        QStringList texts;
        // The second round gets the same texts only if row 48 has put the cursor back to 0.
        for (int round = 0; round < 2; ++round) {
            texts.clear();
            for (int row = 16; row <= 48; ++row) {
                QString text, name;
                QVERIFY(PortRowValueText(row, sw, pd, ctx, &text, &name));
                texts << text.trimmed();
            }
            QCOMPARE(cursor, 0);
            // VLAN 1 is not joined and takes no row, so 10, 50 and 77 fill rows 16 to 18. The
            // first row after the last member shows "-", and the next one 取得中.
            QCOMPARE(texts.mid(0, 5), (QStringList{"10(office)", "50(stage)", "77(-)", "-", "取得中"}));
        }
        // An access port shows "-" in every trunk row.
        pd.vlan[0].mode = 0;
        QString text, name;
        QVERIFY(PortRowValueText(16, sw, pd, ctx, &text, &name));
        QCOMPARE(text, QStringLiteral("    -"));
    }

    void wrapping()
    {
        // The line widths are checked with the same metrics that do the wrapping, so the test
        // needs no fixed break positions and does not depend on this font being installed.
        const QFontMetrics fm(QFont(QStringLiteral("Meiryo UI")));
        const QString shortText = QStringLiteral("    5 回");
        QCOMPARE(WrapSwitchValueText(fm, 250, shortText, QString()), shortText);
        // A run without blanks forces breaks inside a word.
        const QString longText = QStringLiteral("    ") + QString(80, QLatin1Char('x'));
        const QString wrapped = WrapSwitchValueText(fm, 250, longText, QStringLiteral("         "));
        QVERIFY(wrapped.count('\n') >= 1);
        for (const QString &line : wrapped.split('\n'))
            QVERIFY2(fm.horizontalAdvance(line) < 250, qPrintable(line));
        // With breaks and indents taken out, the 80 characters must be left, none lost or doubled
        // at a break.
        QCOMPARE(QString(wrapped).remove('\n').remove(' '), QString(80, QLatin1Char('x')));
        // The VLAN rows of the port tab break before each "[".
        QCOMPARE(WrapPortValueText(fm, 180, QStringLiteral("    a[VID=2]"), 15, QString()),
                 QStringLiteral("    a\n    [VID=2]"));
        // A character wider than the column does not loop forever.
        QCOMPARE(WrapSwitchValueText(fm, 1, QStringLiteral("ab"), QString()), QStringLiteral("a\n    b"));
    }
};

TZN_TEST_MAIN(TestSettingValueTexts)
#include "tst_setting_value_texts.moc"
