/*
 * Checks the texts that CGRV8675SettingCommon returns for numeric keys, and the summary it builds
 * from a mirroring record. Each data row names a getter, its keys, the expected text and the debug
 * line expected with it; the test finds the getter in a map of wrappers and calls it. A temporary
 * Qt message handler collects the output of that one call in a shared list, which tells a key
 * registered with an empty text from an unregistered one. The mirroring test compares the whole
 * multi-line text, blanks included.
 */
#include "setting_common.h"

#include "test_main.h"

#include <QtTest>

#include <functional>

namespace {

// Shared between Capture and lookups, because a Qt message handler is a plain function and cannot
// carry state of its own.
QStringList g_log;

// Keeps the text and drops the message type, so a message of whatever severity during a lookup
// counts as output and has to be expected by the row.
void Capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}

// The getters by name, each taking one or two ints.
const QMap<QString, std::function<QString(const CGRV8675SettingCommon &, int, int)>> &Getters()
{
    using C = CGRV8675SettingCommon;
    // Built once and shared by all rows. Each wrapper has the same signature; those for one-key
    // getters ignore the second int, and the "indented" entries fix the two flags so that a row
    // can choose a variant by name.
    static const QMap<QString, std::function<QString(const C &, int, int)>> getters{
        {"getItemNameTablePort", [](const C &c, int k, int) { return c.getItemNameTablePort(k); }},
        {"getItemNameTablePort_GRV6958", [](const C &c, int k, int) { return c.getItemNameTablePort_GRV6958(k); }},
        {"port indented", [](const C &c, int k, int) { return c.getItemNameTablePort(k, true, false); }},
        {"port single indent", [](const C &c, int k, int) { return c.getItemNameTablePort(k, true, true); }},
        {"getItemNameTableSwitch", [](const C &c, int k, int) { return c.getItemNameTableSwitch(k); }},
        {"switch indented", [](const C &c, int k, int) { return c.getItemNameTableSwitch(k, true, false); }},
        {"getButtonNameTableSwitch", [](const C &c, int k, int) { return c.getButtonNameTableSwitch(k); }},
        {"getButtonNameTablePort", [](const C &c, int k, int) { return c.getButtonNameTablePort(k); }},
        {"getHeaderName", [](const C &c, int k, int) { return c.getHeaderName(k); }},
        {"getHeaderNameTable", [](const C &c, int k, int) { return c.getHeaderNameTable(k); }},
        {"getMessageTable", [](const C &c, int k, int) { return c.getMessageTable(k); }},
        {"getOtherStringTable", [](const C &c, int k, int) { return c.getOtherStringTable(k); }},
        {"getMirroringString", [](const C &c, int k, int) { return c.getMirroringString(k); }},
        {"getSpeedTable", [](const C &c, int k, int) { return c.getSpeedTable(k); }},
        {"getTxFrameCounterTable", [](const C &c, int k, int) { return c.getTxFrameCounterTable(k); }},
        {"getRxFrameCounterTable", [](const C &c, int k, int) { return c.getRxFrameCounterTable(k); }},
        {"getSelectRadiobuttonTable", [](const C &c, int a, int b) { return c.getSelectRadiobuttonTable(a, b); }},
        {"getPortSettingExplanString", [](const C &c, int a, int b) { return c.getPortSettingExplanString(a, b); }},
    };
    return getters;
}

} // namespace

class TestSettingCommon : public QObject
{
    Q_OBJECT
private slots:
    void lookups_data()
    {
        QTest::addColumn<QString>("getter");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("key2");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("log");   // the one debug line expected, or none
        // Leaving out the log argument means the lookup must be silent, not that its output is
        // unchecked.
        auto row = [](const char *name, const QString &getter, int key, int key2, const QString &text,
                      const QString &log = QString()) {
            QTest::newRow(name) << getter << key << key2 << text << log;
        };
        // Keys 20 and 87 both return an empty text; only the debug line of the second shows that
        // the key is missing from the table.
        row("port 20: registered, empty", "getItemNameTablePort", 20, 0, "");
        row("port 87: unregistered", "getItemNameTablePort", 87, 0, "",
            "[CGRV8675SettingCommon::getItemNameTablePort]No Regist String : 87");
        row("port 7", "getItemNameTablePort", 7, 0, "Kaldoフレームの遮断");
        // The same key can have another text for the GRV6958: 7 is "Kaldoフレームの遮断" in the general
        // table and "Kaldoフィルター" here.
        row("port 7 GRV6958", "getItemNameTablePort_GRV6958", 7, 0, "Kaldoフィルター");
        row("port 86 GRV6958", "getItemNameTablePort_GRV6958", 86, 0, "PoE給電");
        row("port 87 GRV6958", "getItemNameTablePort_GRV6958", 87, 0, "",
            "[CGRV8675SettingCommon::getItemNameTablePort_GRV6958]No Regist String : 87");
        // Each level adds four blanks: level 2 gives eight, level 1 four and level 0 none. The
        // single indent variant below cuts the eight blanks of key 14 to four.
        row("indent level 2", "port indented", 14, 0, "        動作モード");
        row("indent level 1", "port indented", 85, 0, "    給電クラス");
        row("indent level 0", "port indented", 13, 0, "タグVLAN");
        row("single indent on level 2", "port single indent", 14, 0, "    動作モード");
        // Both ends of the port names are checked: key 10 is port 1 and key 33 is port 24, so the
        // port is the key minus 9.
        row("switch 33", "getItemNameTableSwitch", 33, 0, "ポート24");
        row("switch 10", "getItemNameTableSwitch", 10, 0, "ポート1");
        // The VLAN names start one key after the "VLAN ID" title at 34, so the number is the key
        // minus 34: 35 gives VLAN 1 and 67 gives VLAN 33.
        row("switch 35", "getItemNameTableSwitch", 35, 0, "VLAN 1");
        row("switch 36", "getItemNameTableSwitch", 36, 0, "VLAN 2");
        row("switch 67", "getItemNameTableSwitch", 67, 0, "VLAN 33");
        row("switch 81", "getItemNameTableSwitch", 81, 0, "",
            "[CGRV8675SettingCommon::getItemNameTableSwitch]No Regist String : 81");
        row("switch 34 indented (level 0)", "switch indented", 34, 0, "VLAN ID");
        row("switch 36 indented (level 2)", "switch indented", 36, 0, "        VLAN 2");
        row("button switch 34", "getButtonNameTableSwitch", 34, 0, "新規");
        // An item without a button is registered with an empty text, so asking for its button name
        // writes no debug line.
        row("button switch 3", "getButtonNameTableSwitch", 3, 0, "");
        row("button switch 20", "getButtonNameTableSwitch", 20, 0, "");
        row("button switch 80", "getButtonNameTableSwitch", 80, 0, "実行");
        row("button port 13", "getButtonNameTablePort", 13, 0, "タグVLAN");
        row("button port 84", "getButtonNameTablePort", 84, 0, "");
        // The two header getters use separate tables: key 3 is "削除" in this one and a registered
        // empty text in the other, whose first missing key here is 4.
        row("header 3", "getHeaderName", 3, 0, "削除");
        row("table header 3", "getHeaderNameTable", 3, 0, "");
        row("table header 4", "getHeaderNameTable", 4, 0, "",
            "[CGRV8675SettingCommon::getHeaderNameTable]No Regist String : 4");
        row("message 24 says 4094", "getMessageTable", 24, 0, "設定できるVLAN IDは2～4094です。");
        row("message 17 no blank", "getMessageTable", 17, 0, "自動解除までの時間 :");
        row("message 31", "getMessageTable", 31, 0, "",
            "[CGRV8675SettingCommon::getMessageTable]No Regist String : 31");
        // The line break and the blank are real entries, so a lookup that trimmed its result would
        // fail these rows.
        row("other 15 line break", "getOtherStringTable", 15, 0, "\n");
        row("other 17 blank", "getOtherStringTable", 17, 0, " ");
        row("mirroring 3", "getMirroringString", 3, 0, "",
            "[CGRV8675SettingCommon::getMirroringString]No Regist String : 3");
        row("mirroring 100", "getMirroringString", 100, 0, "スニファポート");
        // A negative key is handled like any other missing one: empty text and a debug line with
        // the number as passed.
        row("speed -1", "getSpeedTable", -1, 0, "", "[CGRV8675SettingCommon::getSpeedTable]No Regist String : -1");
        row("tx 27", "getTxFrameCounterTable", 27, 0, "",
            "[CGRV8675SettingCommon::getTxFrameCounterTable]No Regist String : 27");
        row("tx 19", "getTxFrameCounterTable", 19, 0, "collisions");
        row("rx 25", "getRxFrameCounterTable", 25, 0, "control-packets");
        // This table takes two keys. The pair 1,1 is registered but empty, while 4,0 fails on the
        // first key and logs both.
        row("radio 1,1 registered empty", "getSelectRadiobuttonTable", 1, 1, "");
        row("radio 1,2", "getSelectRadiobuttonTable", 1, 2, "ポートを自動シャットダウンして自動解除する");
        row("radio 4,0", "getSelectRadiobuttonTable", 4, 0, "",
            "[CGRV8675SettingCommon::getSelectRadiobuttonTable]No Regist String : index1:4  index2:0");
        // Values from the switch outside the row.
        row("radio 2,3", "getSelectRadiobuttonTable", 2, 3, "",
            "[CGRV8675SettingCommon::getSelectRadiobuttonTable]No Regist String : index1:2  index2:3");
        // The first key exists but the second is far beyond its entries. The answer must be an
        // empty text and a log line, not an entry read from somewhere else.
        row("radio 3,255", "getSelectRadiobuttonTable", 3, 255, "",
            "[CGRV8675SettingCommon::getSelectRadiobuttonTable]No Regist String : index1:3  index2:255");
        row("radio 2,-2", "getSelectRadiobuttonTable", 2, -2, "",
            "[CGRV8675SettingCommon::getSelectRadiobuttonTable]No Regist String : index1:2  index2:-2");
        // The second key is not looked up here but put into the text as the port number, so 1 with
        // 7 speaks of ポート7. For the missing key 2 below, the debug line names the first key only.
        row("explain 1", "getPortSettingExplanString", 1, 7, "ポート7の基本機能を設定します。");
        row("explain 14", "getPortSettingExplanString", 14, 3,
            "ポート3のタグVLANを設定します。\n「VLANの登録」で登録したVLANに参加させることができます。\n"
            "「VLANの登録」はこのダイアログの左下のボタンまたは設定メニューから開くことができます。");
        row("explain 2", "getPortSettingExplanString", 2, 3, "",
            "[CGRV8675SettingCommon::getPortSettingExplanString]No Regist String : 2");
    }
    void lookups()
    {
        QFETCH(QString, getter);
        QFETCH(int, key);
        QFETCH(int, key2);
        QFETCH(QString, text);
        QFETCH(QString, log);
        // Catches a mistyped getter name in the data. Without it value() would return an empty
        // std::function, and calling that throws.
        QVERIFY(Getters().contains(getter));
        g_log.clear();
        // The handler is swapped for the one call only. It is put back before the comparisons, so
        // messages from QtTest itself do not end up in g_log.
        const QtMessageHandler previous = qInstallMessageHandler(Capture);
        const QString got = Getters().value(getter)(CGRV8675SettingCommon(), key, key2);
        qInstallMessageHandler(previous);
        QCOMPARE(got, text);
        // Compares the whole list, so a second debug line fails the row just as a missing one
        // does.
        QCOMPARE(g_log, log.isEmpty() ? QStringList() : QStringList{log});
    }

    void mirroringSummary_data()
    {
        QTest::addColumn<StMirroringAll>("record");
        QTest::addColumn<QString>("text");
        // Port 2 has direction 0, shown as "送信, 受信", and port 3 has direction 1, shown as "受信";
        // the two groups row covers direction 2, "送信".
        const StMirroringGroup one{1, 2, {{2, 0}, {3, 1}}};
        QTest::newRow("one group") << StMirroringAll{1, {one}}
                                   << "スニファポート:1\n    監視ポート:2\n    監視方向:送信, 受信\n"
                                      "    監視ポート:3\n    監視方向:受信";
        QTest::newRow("off whatever the groups") << StMirroringAll{0, {one}} << "使用しない";
        // Only use 0 gives "使用しない". A use of -2 goes on to the groups, and as there are none the
        // text is empty.
        QTest::newRow("failed read counts as in use") << StMirroringAll{-2, {}} << "";
        // Every part after the first starts on a new line with four blanks, the second sniffer
        // included. A group without monitored ports therefore ends the text with a line break and
        // four blanks, which the expected string has to keep.
        QTest::newRow("two groups") << StMirroringAll{1, {StMirroringGroup{1, 1, {{2, 2}}}, StMirroringGroup{5, 0, {}}}}
                                    << "スニファポート:1\n    監視ポート:2\n    監視方向:送信\n    スニファポート:5\n    ";
    }
    void mirroringSummary()
    {
        QFETCH(StMirroringAll, record);
        QFETCH(QString, text);
        QCOMPARE(CGRV8675SettingCommon().getMirroringSettingString(record), text);
    }
};

TZN_TEST_GUILESS_MAIN(TestSettingCommon)
#include "tst_setting_common.moc"
