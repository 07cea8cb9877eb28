/*
 * Turns numeric item ids and setting values into the translated texts of the setting screens. The
 * tables hold untranslated source texts and tr() runs at the lookup, so a translator installed
 * later takes effect at the next call. Item names and button captions come from two shared tables,
 * most value texts from a table private to their getter, and the mirroring summary and port
 * explanations are put together from those getters. An unknown key is logged and gives an empty
 * string, which a caller cannot tell from a text that is blank on purpose. Two style sheets for
 * the widgets close the code.
 */
#include "setting_common.h"

#include "setting_item_tables.h"

#include <QMap>

#include <array>
#include <utility>

namespace {

using TextTable = QMap<int, const char *>;

// Only logs; the caller still has to return its own empty string. The method name is passed in so
// that the log tells which table lacks the key.
void NotRegistered(const char *method, int key)
{
    qDebug("[%s]No Regist String : %d", method, key);
}

// The indentation of an item name: four blanks once, or once per level of
// the item's display table row (nothing for an id the table lacks).
QString Indent(const QMap<int, StItemLayout> &layouts, int item, bool indent, bool singleIndent)
{
    // indent decides first: when it is false, singleIndent has no effect.
    if (!indent)
        return QString();
    const QString unit = CGRV8675SettingCommon::tr("    ");
    // The single indentation does not consult the layout table, so an id without a row there still
    // gets its four blanks.
    if (singleIndent)
        return unit;
    const auto found = layouts.constFind(item);
    if (found == layouts.constEnd()) {
        qDebug("[CGRV8675SettingCommon::Indent]No display table row : %d", item);
        return QString();
    }
    // The level multiplies the unit: level 2 gives eight blanks, and level 0 or below gives none.
    return found->indent > 0 ? unit.repeated(found->indent) : QString();
}

// The port items: name and button caption. Continuation rows are registered
// with empty texts.
const QMap<int, std::pair<const char *, const char *>> &PortItemTable()
{
    // Built once, on the first call, by a lambda because the blank rows are added in a loop. The
    // static map lives until the program ends, so callers may keep iterators into it. The context
    // given to QT_TRANSLATE_NOOP has to match the one tr() searches, or the texts stay
    // untranslated.
    static const QMap<int, std::pair<const char *, const char *>> table = [] {
        QMap<int, std::pair<const char *, const char *>> t{
            {0, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "基本機能"), ""}},
            {1, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "ポートの動作"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "設定")}},
            {2, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "クロスストレート自動判別"), ""}},
            {3, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "速度"), ""}},
            {4, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "リンクスピードダウンシフト"), ""}},
            {5, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "フロー制御"), ""}},
            {6, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "ループ検出機能"), ""}},
            {7, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "Kaldoフレームの遮断"), ""}},
            {8, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "Kaldo以外のフレームの遮断"), ""}},
            {9, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "QoS"), ""}},
            {10, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "DSCPリマーキング"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "設定")}},
            {11, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "送信シェーピング"), ""}},
            {12, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "受信ポリシング"), ""}},
            {13, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "タグVLAN"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "タグVLAN")}},
            {14, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "動作モード"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "設定")}},
            {15, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "アクセスVLAN ID"), ""}},
            {16, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "トランクVLAN ID"), ""}},
            {49, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "マルチプルVLAN"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "マルチプルVLAN")}},
            {50, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "参加グループ"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "設定")}},
            {74, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "フレームカウンター"), ""}},
            {75, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "送信フレーム"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "設定")}},
            {80, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "受信フレーム"), ""}},
            {85, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "給電クラス"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "設定")}},
            {86, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "PoE給電"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "設定")}},
        };
        // These ranges fill the gaps between the named rows, so that keys 0 to 86 are all
        // registered and a continuation row is not logged as unknown. insert() replaces an
        // existing key: a range that ran over a named row, such as 49, would blank its name and
        // caption.
        for (auto range : {std::pair<int, int>{17, 48}, {51, 73}, {76, 79}, {81, 84}})
            for (int key = range.first; key <= range.second; ++key)
                t.insert(key, {"", ""});
        return t;
    }();
    return table;
}

// The switch items with a fixed name, and their button captions (ports and
// VLAN rows are numbered, below).
const QMap<int, std::pair<const char *, const char *>> &SwitchItemTable()
{
    // The two captions shared by many rows. Each is marked for translation once here, and the rows
    // only carry the pointer that tr() gets later.
    static const char *const kSet = QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "設定");
    static const char *const kRun = QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "実行");
    // Keys 10 to 33 and 36 to 67 have no row here. The getters must therefore test for the
    // numbered port and VLAN rows before they search this table, or those rows would be logged as
    // unknown.
    static const QMap<int, std::pair<const char *, const char *>> table{
        {0, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "スイッチの名称"), kSet}},
        {1, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "ラベル"), kSet}},
        {2, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "コメント"), kSet}},
        {3, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "スナップショット"), ""}},
        {4, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "省電力機能"), kSet}},
        {5, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "ループ検出機能"), ""}},
        {6, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "MACアドレス移動回数閾値"), kSet}},
        {7, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "ループ検出時の動作"), ""}},
        {8, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "ポートミラーリング機能"), ""}},
        {9, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "動作モード"), kSet}},
        {34, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "VLAN ID"), QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "新規")}},
        {35, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "VLAN 1"), kSet}},
        {68, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "LEDモード"), kSet}},
        {69, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "EEE"), kSet}},
        {70, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "フロー制御"), kSet}},
        {71, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "ループ検出機能"), kSet}},
        {72, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "ポートミラーリング機能"), kSet}},
        {73, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "QoS"), kSet}},
        {74, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "IGMPスヌーピング"), kSet}},
        {75, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "フレームカウンターのリセット"), kRun}},
        {76, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "ファームウェア更新"), kRun}},
        {77, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "CONFIGのエクスポート"), kRun}},
        {78, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "CONFIGのインポート"), kRun}},
        {79, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "再起動"), kRun}},
        {80, {QT_TRANSLATE_NOOP("CGRV8675SettingCommon", "工場出荷時の状態に戻す"), kRun}},
    };
    return table;
}

// Both ends belong to the range, and the name getter counts from the first id.
bool IsSwitchPortRow(int item) { return item >= SW_ITEM_MIRRORING_PORT_1 && item <= SW_ITEM_MIRRORING_PORT_24; }
// The lower end is left out on purpose of the test: SW_ITEM_VLAN_1 itself goes on to the fixed
// table. If it were accepted here, getButtonNameTableSwitch would return no caption for it.
bool IsSwitchVlanRow(int item) { return item > SW_ITEM_VLAN_1 && item <= SW_ITEM_VLAN_33; }

} // namespace

// The plain lookup of every one-key getter.
#define TZN_LOOKUP(method, key, ...)                                                                          \
    do {                                                                                                       \
        static const TextTable kTable{__VA_ARGS__};                                                           \
        const auto found = kTable.constFind(key);                                                              \
        if (found == kTable.constEnd()) {                                                                      \
            NotRegistered("CGRV8675SettingCommon::" method, key);                                              \
            return QString();                                                                                  \
        }                                                                                                      \
        return **found ? tr(*found) : QString();                                                               \
    } while (false)

// Finds the bare name first and puts the indentation in front at the end. An unknown id returns
// before that, so it gives an empty string and not a string of blanks.
QString CGRV8675SettingCommon::getItemNameTableSwitch(int item, bool indent, bool singleIndent) const
{
    QString name;
    if (IsSwitchPortRow(item)) {
        // The number is the distance from the first port id plus one: the id two after
        // SW_ITEM_MIRRORING_PORT_1 gives 2 + 1, port 3.
        name = tr("ポート%1").arg(item - SW_ITEM_MIRRORING_PORT_1 + 1);
    } else if (IsSwitchVlanRow(item)) {
        // The first id to arrive here is the one after SW_ITEM_VLAN_1, which gives "VLAN 2". The
        // number comes from the row's id alone, not from the VLANs registered on a switch.
        name = tr("VLAN %1").arg(item - SW_ITEM_VLAN_1 + 1);
    } else {
        const auto found = SwitchItemTable().constFind(item);
        if (found == SwitchItemTable().constEnd()) {
            NotRegistered("CGRV8675SettingCommon::getItemNameTableSwitch", item);
            return QString();
        }
        name = tr(found->first);
    }
    return Indent(g_switchItemLayoutTable, item, indent, singleIndent) + name;
}

QString CGRV8675SettingCommon::getButtonNameTableSwitch(int item) const
{
    // The numbered rows are valid ids without a button, so they leave before the lookup and cause
    // no log line.
    if (IsSwitchPortRow(item) || IsSwitchVlanRow(item))
        return QString();
    const auto found = SwitchItemTable().constFind(item);
    if (found == SwitchItemTable().constEnd()) {
        NotRegistered("CGRV8675SettingCommon::getButtonNameTableSwitch", item);
        return QString();
    }
    // A row with a blank caption skips tr() and returns an empty string without a log line.
    return *found->second ? tr(found->second) : QString();
}

// A continuation row is found with a blank name, so its result is the indentation alone. Code that
// tests the result for emptiness gets a different answer depending on indent.
QString CGRV8675SettingCommon::getItemNameTablePort(int item, bool indent, bool singleIndent) const
{
    const auto found = PortItemTable().constFind(item);
    if (found == PortItemTable().constEnd()) {
        NotRegistered("CGRV8675SettingCommon::getItemNameTablePort", item);
        return QString();
    }
    return Indent(g_portItemLayoutTable, item, indent, singleIndent) + (*found->first ? tr(found->first) : QString());
}

// Same names as getItemNameTablePort except for PORT_ITEM_KALDO_BLOCK, which gets its own text but
// keeps the indentation of the shared layout table.
QString CGRV8675SettingCommon::getItemNameTablePort_GRV6958(int item, bool indent, bool singleIndent) const
{
    if (item == PORT_ITEM_KALDO_BLOCK)
        return Indent(g_portItemLayoutTable, item, indent, singleIndent) + tr("Kaldoフィルター");
    // Checked here as well as in getItemNameTablePort so that the log names this method for an
    // unknown id. Past this check the lookup in the called method finds its row.
    const auto found = PortItemTable().constFind(item);
    if (found == PortItemTable().constEnd()) {
        NotRegistered("CGRV8675SettingCommon::getItemNameTablePort_GRV6958", item);
        return QString();
    }
    return getItemNameTablePort(item, indent, singleIndent);
}

// Blank for rows without a button, continuation rows included; only an id outside the table is
// logged.
QString CGRV8675SettingCommon::getButtonNameTablePort(int item) const
{
    const auto found = PortItemTable().constFind(item);
    if (found == PortItemTable().constEnd()) {
        NotRegistered("CGRV8675SettingCommon::getButtonNameTablePort", item);
        return QString();
    }
    return *found->second ? tr(found->second) : QString();
}

// TZN_LOOKUP is the whole body here and in the getters below: it returns on every path, so a
// statement after it would not run. Each use has its own static table, and the method name must be
// a string literal because the macro joins it to the class name.
QString CGRV8675SettingCommon::getHeaderName(int key) const
{
    TZN_LOOKUP("getHeaderName", key, {0, ""}, {1, QT_TR_NOOP("設定項目")}, {2, QT_TR_NOOP("設定値")},
               {3, QT_TR_NOOP("削除")});
}

// Differs from getHeaderName in key 3, which is blank here instead of the delete heading. As the
// key is registered, that blank is not logged.
QString CGRV8675SettingCommon::getHeaderNameTable(int key) const
{
    TZN_LOOKUP("getHeaderNameTable", key, {0, ""}, {1, QT_TR_NOOP("設定項目")}, {2, QT_TR_NOOP("設定値")}, {3, ""});
}

// Some entries are whole messages, others are pieces to be joined: 15 starts with a particle and
// needs a name in front, 17 to 20 end in a colon and need a value behind, and 9 and 29 end in a
// line break because the VLAN IDs they announce follow.
QString CGRV8675SettingCommon::getMessageTable(int code) const
{
    // The limits in 3, 24, 27 and 28 are plain text and check nothing. The ranges 3 to 65535 and 1
    // to 86400 appear again in getOtherStringTable under keys 6 and 7, so a changed limit has to
    // be edited in both tables.
    TZN_LOOKUP("getMessageTable", code,
               {0, QT_TR_NOOP("設定を変更しています。")},
               {1, QT_TR_NOOP("設定が完了しました。")},
               {2, QT_TR_NOOP("設定に失敗しました。")},
               {3, QT_TR_NOOP("VLANは32個までしか登録できません。")},
               {4, QT_TR_NOOP("隣接機器ポートはトランクポートに設定できません。")},
               {5, QT_TR_NOOP("再起動を実施します。")},
               {6, QT_TR_NOOP("再起動を実行しました。")},
               {7, QT_TR_NOOP("削除対象のVLANは使用されているため、削除できません。")},
               {8, QT_TR_NOOP("現在の設定は全て削除されます。")},
               {9, QT_TR_NOOP("工場出荷時の状態に戻しました。\n使用しているVLANがあるため、以下のVLAN IDは削除されませんでした。\n")},
               {10, QT_TR_NOOP("工場出荷時の状態に戻しました。")},
               {11, QT_TR_NOOP("フレームカウンターをリセットします。")},
               {12, QT_TR_NOOP("異常です。")},
               {13, QT_TR_NOOP("QoS機能の設定に失敗しました。\n送信シェーピングと受信ポリシングが使用できない組み合わせです。")},
               {14, QT_TR_NOOP("設定を以下の通り変更します。")},
               {15, QT_TR_NOOP("の設定を以下の通り変更します。")},
               {16, QT_TR_NOOP("実行してもよろしいですか？")},
               {17, QT_TR_NOOP("自動解除までの時間 :")},
               {18, QT_TR_NOOP("MACアドレス移動回数閾値 : ")},
               {19, QT_TR_NOOP("ループ検出時の動作 : ")},
               {20, QT_TR_NOOP("ポートミラーリング : ")},
               {21, QT_TR_NOOP("追加するVLAN ID")},
               {22, QT_TR_NOOP("変更するVLAN ID")},
               {23, QT_TR_NOOP("削除するVLAN ID")},
               // The registration dialog and the wire take 2 to 4094.
               {24, QT_TR_NOOP("設定できるVLAN IDは2～4094です。")},
               {25, QT_TR_NOOP("すでに登録されているIDです。")},
               {26, QT_TR_NOOP("選択されていません。")},
               {27, QT_TR_NOOP("設定できるMACアドレス移動回数閾値は3～65535です。")},
               {28, QT_TR_NOOP("設定できる自動解除までの時間は1-86400です。")},
               {29, QT_TR_NOOP("使用しているVLANがあるため、以下のVLAN IDは削除されませんでした。\n")},
               {30, QT_TR_NOOP("各ポートのVLAN設定情報取得中のため、VLANを削除できません。\nVLAN設定情報の取得が完了してから再度実行してください。\n")});
}

// Holds separators as well as words: the comma, line break, colon and blank also pass through
// tr(). The mirroring summary and the port explanation take their line breaks from here, so
// changing that entry changes their layout too.
QString CGRV8675SettingCommon::getOtherStringTable(int key) const
{
    TZN_LOOKUP("getOtherStringTable", key,
               {0, QT_TR_NOOP("On")}, {1, QT_TR_NOOP("Off")}, {2, QT_TR_NOOP("VLAN ID : ")},
               {3, QT_TR_NOOP("名前 : ")}, {4, QT_TR_NOOP("VLAN ID : 1")}, {5, QT_TR_NOOP("名前 : default")},
               {6, QT_TR_NOOP("回(3～65535)")}, {7, QT_TR_NOOP("秒(1～86400)")}, {8, QT_TR_NOOP("VLAN ID")},
               {9, QT_TR_NOOP("名前")}, {10, QT_TR_NOOP("参加")}, {11, QT_TR_NOOP("未参加")}, {12, QT_TR_NOOP(",")},
               {13, QT_TR_NOOP("取得中")}, {14, QT_TR_NOOP("取得失敗")}, {15, QT_TR_NOOP("\n")},
               {16, QT_TR_NOOP(":")}, {17, QT_TR_NOOP(" ")}, {18, QT_TR_NOOP("ポート")}, {19, QT_TR_NOOP("回")},
               {20, QT_TR_NOOP("秒")}, {21, QT_TR_NOOP("VLAN IDの作成")}, {22, QT_TR_NOOP("キャンセル")},
               {23, QT_TR_NOOP("詳細")}, {24, QT_TR_NOOP("グループ")}, {25, QT_TR_NOOP("なし")});
}

QString CGRV8675SettingCommon::getLedBrihtnessModeString(int key) const
{
    TZN_LOOKUP("getLedBrihtnessModeString", key, {0, QT_TR_NOOP("LINK/ACTモード")}, {1, QT_TR_NOOP("OFFモード")});
}

// Key 0 means enabled and 1 disabled, the reverse of getSystemUseSettingString, where 0 means not
// used. The two must not be exchanged for one another.
QString CGRV8675SettingCommon::getPoESupplyModeString(int key) const
{
    TZN_LOOKUP("getPoESupplyModeString", key, {0, QT_TR_NOOP("有効")}, {1, QT_TR_NOOP("無効")});
}

// The key is a position in the list and not the class number: 1 gives Class3 and 2 gives Class4.
QString CGRV8675SettingCommon::getPoeClassSettingTable(int key) const
{
    TZN_LOOKUP("getPoeClassSettingTable", key, {0, QT_TR_NOOP("給電しない")}, {1, QT_TR_NOOP("Class3(15.4W)")},
               {2, QT_TR_NOOP("Class4(30W)")});
}

QString CGRV8675SettingCommon::getSystemUseSettingString(int key) const
{
    TZN_LOOKUP("getSystemUseSettingString", key, {0, QT_TR_NOOP("使用しない")}, {1, QT_TR_NOOP("使用する")});
}

// The order is not that of the mode set in FillPortVlanSetting: there 0 stands for a port without
// tagged VLANs, while key 0 here names the hybrid port.
QString CGRV8675SettingCommon::getTagVlanModeTable(int key) const
{
    TZN_LOOKUP("getTagVlanModeTable", key, {0, QT_TR_NOOP("ハイブリッドポート")}, {1, QT_TR_NOOP("アクセスポート")},
               {2, QT_TR_NOOP("トランクポート")});
}

QString CGRV8675SettingCommon::getTagVlanTrunkJoinLeaveTable(int key) const
{
    TZN_LOOKUP("getTagVlanTrunkJoinLeaveTable", key, {0, QT_TR_NOOP("未参加")}, {1, QT_TR_NOOP("参加")});
}

// Two labels for the same setting: key 1 gives the native VLAN wording in place of the access VLAN
// wording.
QString CGRV8675SettingCommon::getPortTableRowNameAccessVlan(int key) const
{
    TZN_LOOKUP("getPortTableRowNameAccessVlan", key, {0, QT_TR_NOOP("アクセスVLAN ID")},
               {1, QT_TR_NOOP("ネイティブVLAN ID")});
}

// Keys and priorities run in opposite directions: for 1 to 4 the priority is 5 minus the key, so
// key 1 is priority 4, the highest, and key 4 is priority 1.
QString CGRV8675SettingCommon::getRemarkingTable(int key) const
{
    TZN_LOOKUP("getRemarkingTable", key, {0, QT_TR_NOOP("使用しない")}, {1, QT_TR_NOOP("優先度4(最高優先度)")},
               {2, QT_TR_NOOP("優先度3")}, {3, QT_TR_NOOP("優先度2")}, {4, QT_TR_NOOP("優先度1")});
}

// Keys are steps and not rates: 3 gives 1Mbps and 9 gives 540Mbps. A rate passed as the key, such
// as 128, is logged and gives an empty string.
QString CGRV8675SettingCommon::getShapingTable(int key) const
{
    TZN_LOOKUP("getShapingTable", key, {0, QT_TR_NOOP("使用しない")}, {1, QT_TR_NOOP("128kbps")},
               {2, QT_TR_NOOP("512kbps")}, {3, QT_TR_NOOP("1Mbps")}, {4, QT_TR_NOOP("5Mbps")}, {5, QT_TR_NOOP("10Mbps")},
               {6, QT_TR_NOOP("50Mbps")}, {7, QT_TR_NOOP("100Mbps")}, {8, QT_TR_NOOP("300Mbps")},
               {9, QT_TR_NOOP("540Mbps")});
}

// For 10 and 100 Mbps half duplex comes before full duplex; 1000 Mbps has the full duplex entry
// alone, so the pairs end at key 4.
QString CGRV8675SettingCommon::getSpeedTable(int key) const
{
    TZN_LOOKUP("getSpeedTable", key, {0, QT_TR_NOOP("自動判別(auto)")}, {1, QT_TR_NOOP("10BASE-T半二重(10-hdx)")},
               {2, QT_TR_NOOP("10BASE-T全二重(10-fdx)")}, {3, QT_TR_NOOP("100BASE-TX半二重(100-hdx)")},
               {4, QT_TR_NOOP("100BASE-TX全二重(100-fdx)")}, {5, QT_TR_NOOP("1000BASE-T全二重(1000-fdx)")});
}

// The state of one port, with the sniffer and unmonitored cases ahead of the directions. Its
// direction keys are not those of getMirroringString: receive is 3 here and 1 there, both
// directions are 4 here and 0 there.
QString CGRV8675SettingCommon::getPortMirroringTable(int key) const
{
    TZN_LOOKUP("getPortMirroringTable", key, {0, QT_TR_NOOP("スニファポート")}, {1, QT_TR_NOOP("監視しない")},
               {2, QT_TR_NOOP("送信")}, {3, QT_TR_NOOP("受信")}, {4, QT_TR_NOOP("送信, 受信")});
}

// Keys 0 to 2 are directions and 100 to 102 are labels, kept apart so that one table serves both.
// getMirroringSettingString passes a port's direction straight in, so these three keys must stay
// in step with that value.
QString CGRV8675SettingCommon::getMirroringString(int key) const
{
    TZN_LOOKUP("getMirroringString", key, {0, QT_TR_NOOP("送信, 受信")}, {1, QT_TR_NOOP("受信")},
               {2, QT_TR_NOOP("送信")}, {100, QT_TR_NOOP("スニファポート")}, {101, QT_TR_NOOP("監視ポート")},
               {102, QT_TR_NOOP("監視方向")});
}

// Keys 0 to 17 carry the same names as in getRxFrameCounterTable. From 18 on the tables part, so a
// key has to be used with the table of its own direction: 18 is "drops" here and "backward-drops"
// there.
QString CGRV8675SettingCommon::getTxFrameCounterTable(int key) const
{
    TZN_LOOKUP("getTxFrameCounterTable", key,
               {0, QT_TR_NOOP("packets")}, {1, QT_TR_NOOP("broadcast-and-multicast-packets")},
               {2, QT_TR_NOOP("total-error-packets")}, {3, QT_TR_NOOP("broadcast-packets")},
               {4, QT_TR_NOOP("multicast-packets")}, {5, QT_TR_NOOP("packets-64-octets")},
               {6, QT_TR_NOOP("packets-65-to-127-octets")}, {7, QT_TR_NOOP("packets-128-to-255-octets")},
               {8, QT_TR_NOOP("packets-256-to-511-octets")}, {9, QT_TR_NOOP("packets-512-to-1023-octets")},
               {10, QT_TR_NOOP("packets-1024-to-1526-octets")}, {11, QT_TR_NOOP("pause")},
               {12, QT_TR_NOOP("fifo-drops")}, {13, QT_TR_NOOP("total-good-packets")}, {14, QT_TR_NOOP("class-0")},
               {15, QT_TR_NOOP("class-1")}, {16, QT_TR_NOOP("class-2")}, {17, QT_TR_NOOP("class-3")},
               {18, QT_TR_NOOP("drops")}, {19, QT_TR_NOOP("collisions")}, {20, QT_TR_NOOP("cfi-drop")});
}

// Reaches up to key 25, while the transmit table ends at 20; a loop over both tables needs a
// separate end for each.
QString CGRV8675SettingCommon::getRxFrameCounterTable(int key) const
{
    TZN_LOOKUP("getRxFrameCounterTable", key,
               {0, QT_TR_NOOP("packets")}, {1, QT_TR_NOOP("broadcast-and-multicast-packets")},
               {2, QT_TR_NOOP("total-error-packets")}, {3, QT_TR_NOOP("broadcast-packets")},
               {4, QT_TR_NOOP("multicast-packets")}, {5, QT_TR_NOOP("packets-64-octets")},
               {6, QT_TR_NOOP("packets-65-to-127-octets")}, {7, QT_TR_NOOP("packets-128-to-255-octets")},
               {8, QT_TR_NOOP("packets-256-to-511-octets")}, {9, QT_TR_NOOP("packets-512-to-1023-octets")},
               {10, QT_TR_NOOP("packets-1024-to-1526-octets")}, {11, QT_TR_NOOP("pause")},
               {12, QT_TR_NOOP("fifo-drops")}, {13, QT_TR_NOOP("total-good-packets")}, {14, QT_TR_NOOP("class-0")},
               {15, QT_TR_NOOP("class-1")}, {16, QT_TR_NOOP("class-2")}, {17, QT_TR_NOOP("class-3")},
               {18, QT_TR_NOOP("backward-drops")}, {19, QT_TR_NOOP("classifier-drops")},
               {20, QT_TR_NOOP("crc-align-errors")}, {21, QT_TR_NOOP("under-size-packets")},
               {22, QT_TR_NOOP("over-size-packets")}, {23, QT_TR_NOOP("fragments")}, {24, QT_TR_NOOP("jabbers")},
               {25, QT_TR_NOOP("control-packets")});
}

#undef TZN_LOOKUP

// index1 picks the group of radio buttons and index2 the choice within it. An unknown group or
// choice is logged, while a choice the group merely lacks gives an empty string silently.
QString CGRV8675SettingCommon::getSelectRadiobuttonTable(int index1, int index2) const
{
    // Rows are padded with "" to three places, and the place is the value itself. Row 1 has its
    // gap in the middle: 0 is no shutdown, 2 is shutdown with automatic release, and 1 is blank,
    // so moving the texts together would shift the meaning of 2.
    static const QMap<int, std::array<const char *, 3>> kTable{
        {0, {QT_TR_NOOP("ノーマルモード"), QT_TR_NOOP("エコノミーモード"), ""}},
        {1, {QT_TR_NOOP("ポートを自動シャットダウンしない"), "", QT_TR_NOOP("ポートを自動シャットダウンして自動解除する")}},
        {2, {QT_TR_NOOP("使用しない"), QT_TR_NOOP("使用する"), ""}},
        {3, {QT_TR_NOOP("遮断しない"), QT_TR_NOOP("遮断する"), ""}},
    };
    const auto found = kTable.constFind(index1);
    // index2 is a value read from the switch: a switch answering 3 or 255
    // must not reach past the row.
    if (found == kTable.constEnd() || index2 < 0 || index2 > 2) {
        qDebug("[%s]No Regist String : index1:%d  index2:%d", "CGRV8675SettingCommon::getSelectRadiobuttonTable",
               index1, index2);
        return QString();
    }
    // The cast is sound only after the range check above, since a negative index2 would turn into
    // a huge subscript.
    const char *text = (*found)[static_cast<size_t>(index2)];
    return *text ? tr(text) : QString();
}

// Covers three port items; others are logged and give an empty string. The port goes into the text
// as passed, without a range check or an added one, so the caller supplies the number the user is
// to read.
QString CGRV8675SettingCommon::getPortSettingExplanString(int item, int port) const
{
    switch (item) {
    case PORT_ITEM_PORT_ACTION:
        return tr("ポート%1の基本機能を設定します。").arg(port);
    case PORT_ITEM_VLAN_MODE:
        // Three sentences on three lines; arg() applies to the first alone, as the other two have
        // no place for a number.
        return tr("ポート%1のタグVLANを設定します。").arg(port) + getOtherStringTable(SETTING_TEXT_LINE_BREAK)
            + tr("「VLANの登録」で登録したVLANに参加させることができます。") + getOtherStringTable(SETTING_TEXT_LINE_BREAK)
            + tr("「VLANの登録」はこのダイアログの左下のボタンまたは設定メニューから開くことができます。");
    case PORT_ITEM_POE_SUPPLY:
        return tr("ポート%1のPoE給電を設定します。").arg(port);
    default:
        NotRegistered("CGRV8675SettingCommon::getPortSettingExplanString", item);
        return QString();
    }
}

// Builds the summary as lines with no line break after the last. One group with sniffer 8 watching
// port 3 in direction 1 gives "スニファポート:8", then "監視ポート:3" and "監視方向:受信", each of these two on its
// own line behind four blanks.
QString CGRV8675SettingCommon::getMirroringSettingString(const StMirroringAll &mirroring) const
{
    // When mirroring is off the groups are not looked at, even if some are still filled in. When
    // it is on with no groups, the result is an empty string.
    if (mirroring.use == 0)
        return QStringLiteral("%1").arg(getSystemUseSettingString(0));
    const QString blanks = QStringLiteral("    ");
    const QString colon = getOtherStringTable(SETTING_TEXT_COLON);
    const QString lineBreak = getOtherStringTable(SETTING_TEXT_LINE_BREAK);
    QString text;
    for (int g = 0; g < mirroring.groups.size(); ++g) {
        const StMirroringGroup &group = mirroring.groups.at(g);
        // The first arg() fills label and colon together, and the following calls each fill the
        // lowest place left, so their order must follow the order of the text.
        text += QStringLiteral("%1%2%3%4").arg(getMirroringString(100), colon).arg(group.snifferPort).arg(lineBreak);
        text += blanks;
        for (int p = 0; p < group.ports.size(); ++p) {
            const StMirroringPort &port = group.ports.at(p);
            text += QStringLiteral("%1%2%3%4").arg(getMirroringString(101), colon).arg(port.port).arg(lineBreak);
            text += blanks;
            // A direction outside the keys of getMirroringString leaves nothing behind the colon
            // and adds a log line.
            text += QStringLiteral("%1%2%3").arg(getMirroringString(102), colon, getMirroringString(port.direction));
            // The break and the blanks for the next port are added only when one follows, which
            // keeps the end of the group free of them.
            if (p + 1 < group.ports.size())
                text += QStringLiteral("%1").arg(lineBreak) + blanks;
        }
        // A following group starts behind four blanks as well, so only the very first sniffer line
        // stands at the left edge.
        if (g + 1 < mirroring.groups.size())
            text += QStringLiteral("%1").arg(lineBreak) + blanks;
    }
    return text;
}

// The drop-down list has a rule of its own because it is a separate view inside the combo box.
// Editable and fixed boxes are both named so that the two kinds get the same white background.
QString SettingComboStyle()
{
    return QStringLiteral("QComboBox { selection-background-color:rgb(0, 120, 215); selection-color:white; } "
                          "QComboBox:editable{ background:white; } QComboBox:!editable{ background:white; } "
                          "QComboBox QAbstractItemView {background:white; color:black; "
                          "selection-background-color:rgb(0, 120, 215); selection-color:white;}");
}

// The disabled rule is the more specific one and wins over the first, so a disabled widget turns
// gray and not black. Both rules also reach the children of the widget that gets this sheet.
QString SettingBlackTextStyle()
{
    return QStringLiteral("QWidget { color: black; } QWidget:disabled { color: gray; }");
}
