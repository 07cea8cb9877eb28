#include "setting_common.h"

#include "setting_item_tables.h"

#include <QDebug>
#include <QHash>

namespace {

QString Indent(const QMap<int, StItemLayout> &layouts, int item, bool indented, bool oneStep)
{
    if (!indented)
        return QString();
    const QString step = QStringLiteral("    ");
    return oneStep ? step : step.repeated(layouts.value(item).indent);
}

void NotRegistered(const char *method, int key)
{
    qDebug("[%s]No Regist String : %d", method, key);
}

} // namespace

QString CGRV8675SettingCommon::getItemNameTableSwitch(int item, bool indented, bool oneStep) const
{
    static const QHash<int, const char *> kTexts = [] {
        QHash<int, const char *> t{
            {SW_ITEM_SWITCH_NAME, QT_TR_NOOP("スイッチの名称")},
            {SW_ITEM_LABEL, QT_TR_NOOP("ラベル")},
            {SW_ITEM_COMMENT, QT_TR_NOOP("コメント")},
            {SW_ITEM_SNAPSHOT, QT_TR_NOOP("スナップショット")},
            {SW_ITEM_POWER_SAVING, QT_TR_NOOP("省電力機能")},
            {SW_ITEM_LOOP_DETECT_TITLE, QT_TR_NOOP("ループ検出機能")},
            {SW_ITEM_LOOP_DETECT_THRESHOLD, QT_TR_NOOP("MACアドレス移動回数閾値")},
            {SW_ITEM_LOOP_DETECT_ACTION, QT_TR_NOOP("ループ検出時の動作")},
            {SW_ITEM_MIRRORING_TITLE, QT_TR_NOOP("ポートミラーリング機能")},
            {SW_ITEM_MIRRORING_MODE, QT_TR_NOOP("動作モード")},
            {SW_ITEM_VLAN_ID, QT_TR_NOOP("VLAN ID")},
            {SW_ITEM_LED_MODE, QT_TR_NOOP("LEDモード")},
            {SW_ITEM_EEE, QT_TR_NOOP("EEE")},
            {SW_ITEM_FLOW_CONTROL, QT_TR_NOOP("フロー制御")},
            {SW_ITEM_LOOP_DETECT, QT_TR_NOOP("ループ検出機能")},
            {SW_ITEM_PORT_MIRRORING, QT_TR_NOOP("ポートミラーリング機能")},
            {SW_ITEM_QOS, QT_TR_NOOP("QoS")},
            {SW_ITEM_IGMP_SNOOPING, QT_TR_NOOP("IGMPスヌーピング")},
            {SW_ITEM_FRAME_COUNTER_RESET, QT_TR_NOOP("フレームカウンターのリセット")},
            {SW_ITEM_FIRMWARE_UPDATE, QT_TR_NOOP("ファームウェア更新")},
            {SW_ITEM_CONFIG_EXPORT, QT_TR_NOOP("CONFIGのエクスポート")},
            {SW_ITEM_CONFIG_IMPORT, QT_TR_NOOP("CONFIGのインポート")},
            {SW_ITEM_RESTART, QT_TR_NOOP("再起動")},
            {SW_ITEM_FACTORY_RESET, QT_TR_NOOP("工場出荷時の状態に戻す")},
        };
        return t;
    }();
    QString text;
    if (item >= SW_ITEM_MIRRORING_PORT_1 && item <= SW_ITEM_MIRRORING_PORT_24)
        text = tr("ポート%1").arg(item - SW_ITEM_MIRRORING_PORT_1 + 1);
    else if (item >= SW_ITEM_VLAN_1 && item <= SW_ITEM_VLAN_33)
        text = tr("VLAN %1").arg(item - SW_ITEM_VLAN_1 + 1);
    else if (kTexts.contains(item))
        text = tr(kTexts.value(item));
    else {
        NotRegistered("CGRV8675SettingCommon::getItemNameTableSwitch", item);
        return QString();
    }
    return Indent(g_switchItemLayoutTable, item, indented, oneStep) + text;
}

QString CGRV8675SettingCommon::getItemNameTablePort(int item, bool indented, bool oneStep) const
{
    static const QHash<int, const char *> kTexts{
        {PORT_ITEM_BASIC_TITLE, QT_TR_NOOP("基本機能")},
        {PORT_ITEM_PORT_ACTION, QT_TR_NOOP("ポートの動作")},
        {PORT_ITEM_AUTO_CROSSOVER, QT_TR_NOOP("クロスストレート自動判別")},
        {PORT_ITEM_SPEED, QT_TR_NOOP("速度")},
        {PORT_ITEM_SPEED_DOWNSHIFT, QT_TR_NOOP("リンクスピードダウンシフト")},
        {PORT_ITEM_FLOW_CONTROL, QT_TR_NOOP("フロー制御")},
        {PORT_ITEM_LOOP_DETECT, QT_TR_NOOP("ループ検出機能")},
        {PORT_ITEM_KALDO_BLOCK, QT_TR_NOOP("Kaldoフレームの遮断")},
        {PORT_ITEM_NON_KALDO_BLOCK, QT_TR_NOOP("Kaldo以外のフレームの遮断")},
        {PORT_ITEM_QOS_TITLE, QT_TR_NOOP("QoS")},
        {PORT_ITEM_DSCP_REMARKING, QT_TR_NOOP("DSCPリマーキング")},
        {PORT_ITEM_TX_SHAPING, QT_TR_NOOP("送信シェーピング")},
        {PORT_ITEM_RX_POLICING, QT_TR_NOOP("受信ポリシング")},
        {PORT_ITEM_TAG_VLAN_TITLE, QT_TR_NOOP("タグVLAN")},
        {PORT_ITEM_VLAN_MODE, QT_TR_NOOP("動作モード")},
        {PORT_ITEM_ACCESS_VLAN, QT_TR_NOOP("アクセスVLAN ID")},
        {PORT_ITEM_TRUNK_VLAN, QT_TR_NOOP("トランクVLAN ID")},
        {PORT_ITEM_MULTIPLE_VLAN_TITLE, QT_TR_NOOP("マルチプルVLAN")},
        {PORT_ITEM_MULTIPLE_VLAN_GROUP, QT_TR_NOOP("参加グループ")},
        {PORT_ITEM_FRAME_COUNTER_TITLE, QT_TR_NOOP("フレームカウンター")},
        {PORT_ITEM_TX_FRAME_COUNTER, QT_TR_NOOP("送信フレーム")},
        {PORT_ITEM_RX_FRAME_COUNTER, QT_TR_NOOP("受信フレーム")},
        {PORT_ITEM_POE_CLASS, QT_TR_NOOP("給電クラス")},
        {PORT_ITEM_POE_SUPPLY, QT_TR_NOOP("PoE給電")},
    };
    if (item >= 0 && item < PORT_ITEM_COUNT && !kTexts.contains(item))
        return Indent(g_portItemLayoutTable, item, indented, oneStep);   // a continuation row
    if (!kTexts.contains(item)) {
        NotRegistered("CGRV8675SettingCommon::getItemNameTablePort", item);
        return QString();
    }
    return Indent(g_portItemLayoutTable, item, indented, oneStep) + tr(kTexts.value(item));
}

QString CGRV8675SettingCommon::getItemNameTablePort_GRV6958(int item, bool indented, bool oneStep) const
{
    if (item == PORT_ITEM_KALDO_BLOCK)
        return Indent(g_portItemLayoutTable, item, indented, oneStep) + tr("Kaldoフィルター");
    return getItemNameTablePort(item, indented, oneStep);
}

QString CGRV8675SettingCommon::getMessageTable(int code) const
{
    static const QHash<int, const char *> kTexts{
        {1, QT_TR_NOOP("設定が完了しました。")},
        {2, QT_TR_NOOP("設定に失敗しました。")},
        {3, QT_TR_NOOP("VLANは32個までしか登録できません。")},
        {4, QT_TR_NOOP("隣接機器ポートはトランクポートに設定できません。")},
        {6, QT_TR_NOOP("再起動を実行しました。")},
        {9, QT_TR_NOOP("工場出荷時の状態に戻しました。\n使用しているVLANがあるため、以下のVLAN IDは削除されませんでした。\n")},
        {10, QT_TR_NOOP("工場出荷時の状態に戻しました。")},
        {12, QT_TR_NOOP("異常です。")},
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
        {24, QT_TR_NOOP("設定できるVLAN IDは2～4096です。")},
        {25, QT_TR_NOOP("すでに登録されているIDです。")},
        {26, QT_TR_NOOP("選択されていません。")},
        {27, QT_TR_NOOP("設定できるMACアドレス移動回数閾値は3～65535です。")},
        {28, QT_TR_NOOP("設定できる自動解除までの時間は1-86400です。")},
        {29, QT_TR_NOOP("使用しているVLANがあるため、以下のVLAN IDは削除されませんでした。\n")},
        {30, QT_TR_NOOP("各ポートのVLAN設定情報取得中のため、VLANを削除できません。\nVLAN設定情報の取得が完了してから再度実行してください。\n")},
    };
    if (!kTexts.contains(code)) {
        NotRegistered("CGRV8675SettingCommon::getMessageTable", code);
        return QString();
    }
    return tr(kTexts.value(code));
}
