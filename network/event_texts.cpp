/*
 * Turns a switch or Dante event code and its arguments into the translated sentence shown to the
 * user. Two small functions first copy an event or a caution into one StEventTextArgs, so that
 * Convert handles both alike. Convert tries three sources in turn: the extended-event table, the
 * management-protocol messages, then the table of plain codes. CDerived supplies the names, port
 * texts, speeds and watts that fill the placeholders, reading them from the device store. A code
 * without a text leaves the output string untouched, and the result is false only for snapshot
 * notices about a device that is not a notice target.
 */
#include "event_texts.h"

#include "add_device_info.h"
#include "device_info_store.h"
#include "port_status_word.h"
#include "string_resource_common.h"
#include "tzn_device_records.h"
#include "tzn_port_records.h"
#include "tzn_standard_c_lib.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// The texts are the main window's: they share its translation context.
QString Tr(const char *source)
{
    // The tables hold untranslated source texts marked for this same context, so the lookup
    // happens at each call and follows the language in use. With no translation found, the source
    // text itself comes back.
    return QCoreApplication::translate("TZNmonitor", source);
}

// One plain event code with its wording. Convert decides which of the two texts applies, by the
// port list or by a direction value, so a code needs a second text only when its case there can
// choose it.
struct StCodeTexts
{
    uint32_t m_code;
    // When set, Convert puts the "[MAC] name:" prefix of the event's device in front; the rows
    // without it are about files, snapshots in general or a Dante device that the text names
    // itself.
    bool m_prefixed;
    const char *m_text;
    const char *m_text2; // the text of the other case, or null
};

// One extended event with its wording. Convert reaches a row by its position in the table and not
// by a search, so each row must stand at the index equal to its item value; a row inserted or
// moved out of order would shift the texts of those after it.
struct StExtTexts
{
    uint32_t m_item;
    // Chooses what fills %1: the power supply slot text when set, else the stack ID text, which is
    // empty for a unit value without a stack ID.
    bool m_slot;
    const char *m_text;  // state 0
    const char *m_text2; // state 1, or null
};

// code, form P (prefixed), the text, the second text ("" when none).
const StCodeTexts kCodeTexts[] = {
    {TZN_EVT_FAN_STOP, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのファンが停止しています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのファン停止が解消されました。")},
    {TZN_EVT_LOOP, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でループが発生しています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのループが解消されました。")},
    {TZN_EVT_POE_PORT_STOP, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)の給電が停止しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS0_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass0の機器に給電を開始しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS1_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass1の機器に給電を開始しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS2_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass2の機器に給電を開始しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS3_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass3の機器に給電を開始しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS4_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass4の機器に給電を開始しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS_OVER, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)で給電クラス設定より大きなクラスを認識したため、給電が停止しています。"),
     nullptr},
    {TZN_EVT_POE_CLASS3_PREEMPTED, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass4(30W)給電により、Class3(15.4W)を給電していたポートの給電が停止しました。"),
     nullptr},
    {TZN_EVT_POE_OVERCURRENT, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)で過電流が生じたため、給電が停止しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)の給電停止が解消されました。")},
    {TZN_EVT_POE_PORT_OVERLOAD, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)で供給電力が最大給電能力を超えたため、給電が停止しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)の給電停止が解消されました。")},
    {TZN_EVT_POE_PORT_TEMPERATURE, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)で温度異常が発生したため、給電が停止しました。"),
     nullptr},
    {TZN_EVT_POE_PORT_FAN, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でファンが停止したため、給電が停止しました。"),
     nullptr},
    {TZN_EVT_POE_PORT_POWER_FAIL, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)で電源が故障したため、給電が停止しました。"),
     nullptr},
    {TZN_EVT_POE_SUPPLY_STOP, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの給電が停止しています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの給電停止が解消されました。")},
    {TZN_EVT_POWER_ERROR, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源に異常が発生しています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源異常が解消されました。")},
    {TZN_EVT_POE_OVERLOAD, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの供給電力が最大給電能力を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの供給電力の最大給電能力超過が解消されました。")},
    {TZN_EVT_BACKUP_ROUTE, true, QT_TRANSLATE_NOOP("TZNmonitor", "バックアップ経路で接続されています。(マスター経路:ポート(%1))"),
     nullptr},
    {TZN_EVT_MASTER_ROUTE, true, QT_TRANSLATE_NOOP("TZNmonitor", "マスター経路で接続されました。"),
     nullptr},
    {TZN_EVT_LINK_UP, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)がリンクアップした, 通信速度は(%2)"),
     nullptr},
    {TZN_EVT_LINK_DOWN, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)がリンクダウンした"),
     nullptr},
    {TZN_EVT_SNAPSHOT_MATCH, true, QT_TRANSLATE_NOOP("TZNmonitor", "機器の状態がスナップショットと一致しました。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_PORT_UNMATCH, true, QT_TRANSLATE_NOOP("TZNmonitor", "接続ポートの異なる機器があります。[%1] %2 をポート%3に接続してください。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_DEVICE_UNMATCH, true, QT_TRANSLATE_NOOP("TZNmonitor", "接続機器の異なるポートがあります。ポート%1に [%2] %3を接続してください。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_UNKNOWN, true, QT_TRANSLATE_NOOP("TZNmonitor", "登録されていない機器 [%1] %2 が接続されています。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_LACK, true, QT_TRANSLATE_NOOP("TZNmonitor", "ポート%1に [%2] %3 が接続されていません。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_REQUEST, false, QT_TRANSLATE_NOOP("TZNmonitor", "スナップショットを作成してください。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_START, false, QT_TRANSLATE_NOOP("TZNmonitor", "スナップショットの作成を開始しました。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_COMPLETE, false, QT_TRANSLATE_NOOP("TZNmonitor", "スナップショットの作成が完了しました。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_BUSY, false, QT_TRANSLATE_NOOP("TZNmonitor", "スナップショットの作成中です。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_ABORT, false, QT_TRANSLATE_NOOP("TZNmonitor", "スナップショットの作成を中断しました。"),
     nullptr},
    {TZN_EVT_SNAPSHOT_FAIL, false, QT_TRANSLATE_NOOP("TZNmonitor", "スナップショットの作成に失敗しました。"),
     nullptr},
    {TZN_EVT_SNAPFILE_INVALID, false, QT_TRANSLATE_NOOP("TZNmonitor", "スナップショットファイルが不正です。スナップショットファイルの読み込みを中止しました。"),
     nullptr},
    {TZN_EVT_SNAPFILE_WARDATA, false, QT_TRANSLATE_NOOP("TZNmonitor", "スナップショットファイルの情報に不正値が含まれていました。正常な情報のみ反映しました。"),
     nullptr},
    {TZN_EVT_SNAPFILE_DUPLICATE, false, QT_TRANSLATE_NOOP("TZNmonitor", "スナップショットファイルに重複したMACアドレスがありました。先に記述されているMACアドレスの情報を反映しました。"),
     nullptr},
    {TZN_EVT_LBLFILE_INVALID, false, QT_TRANSLATE_NOOP("TZNmonitor", "ラベル設定ファイルが不正です。ラベル設定ファイルの読み込みを中止しました。"),
     nullptr},
    {TZN_EVT_LBLFILE_WARDATA, false, QT_TRANSLATE_NOOP("TZNmonitor", "ラベル設定ファイルの情報に不正値が含まれていました。正常な情報のみ反映しました。"),
     nullptr},
    {TZN_EVT_LBLFILE_DUPLICATE, false, QT_TRANSLATE_NOOP("TZNmonitor", "ラベル設定ファイルに重複したMACアドレスがありました。先に記述されているMACアドレスの情報を反映しました。"),
     nullptr},
    {TZN_EVT_DANTE_CLOCK_UNLOCK, false, QT_TRANSLATE_NOOP("TZNmonitor", "<%1> のワードクロックがUnlockになりました。"),
     nullptr},
    {TZN_EVT_DANTE_CLOCK_LOCK, false, QT_TRANSLATE_NOOP("TZNmonitor", "<%1> のワードクロックがLockしました。"),
     nullptr},
    {TZN_EVT_DANTE_PRIMARY_DOWN, false, QT_TRANSLATE_NOOP("TZNmonitor", "<%1> のPrimaryポートがリンクダウンしました。DanteはSecondaryポートのみで動作中です。"),
     nullptr},
    {TZN_EVT_DANTE_SECONDARY_DOWN, false, QT_TRANSLATE_NOOP("TZNmonitor", "<%1> のSecondaryポートがリンクダウンしました。DanteはPrimaryポートのみで動作中です。"),
     nullptr},
    {TZN_EVT_DANTE_PRIMARY_UP, false, QT_TRANSLATE_NOOP("TZNmonitor", "<%1> のPrimaryポートがリンクアップしました。"),
     nullptr},
    {TZN_EVT_DANTE_SECONDARY_UP, false, QT_TRANSLATE_NOOP("TZNmonitor", "<%1> のSecondaryポートがリンクアップしました。"),
     nullptr},
    {TZN_EVT_DANTE_SAFE_MODE, false, QT_TRANSLATE_NOOP("TZNmonitor", "<%1> のDanteモジュールがSafeモードで起動しています。"),
     nullptr},
    {TZN_EVT_SFP_RX_LOW, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)のSFP受光レベルが下限閾値を下回っています。"),
     nullptr},
    {TZN_EVT_SFP_RX_HIGH, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)のSFP受光レベルが上限閾値を超えています。"),
     nullptr},
    {TZN_EVT_SFP_RX_NORMAL, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)のSFP受光レベルが正常に戻りました。"),
     nullptr},
    {TZN_EVT_QOS_LOAD_HIGH, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)の送信負荷が高くなっています。(QoS送信キュー:%2)"),
     nullptr},
    {TZN_EVT_QOS_LOAD_LIMIT, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)の送信負荷が上限に達しました。(QoS送信キュー:%2)"),
     nullptr},
    {TZN_EVT_QOS_LOAD_NORMAL, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)の送信負荷が正常に戻りました。(QoS送信キュー:%2)"),
     nullptr},
    {TZN_EVT_POE_GUARD_BAND, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの供給電力量がガードバンドの範囲に入りました。"),
     nullptr},
    {TZN_EVT_POE_GUARD_BAND_LEVEL, true, QT_TRANSLATE_NOOP("TZNmonitor", "供給電力量がガードバンド(%1W)を超えました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "供給電力量がガードバンド(%1W)を下回りました。")},
    {TZN_EVT_ALIVE_LOST, true, QT_TRANSLATE_NOOP("TZNmonitor", "%1 (%2) の生存が確認できません。"),
     nullptr},
    {TZN_EVT_ALIVE_OK, true, QT_TRANSLATE_NOOP("TZNmonitor", "%1 (%2) の生存が確認できました。"),
     nullptr},
    {TZN_EVT_POE_AUTO_STOP, true, QT_TRANSLATE_NOOP("TZNmonitor", "%1 (%2) へのPoE給電を停止しました。"),
     nullptr},
    {TZN_EVT_POE_AUTO_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "%1 (%2) へのPoE給電を開始しました。"),
     nullptr},
    {TZN_EVT_POE_BUDGET_LEVEL, true, QT_TRANSLATE_NOOP("TZNmonitor", "供給する可能性がある電力量が%1Wを超えました。状況によってPoE給電できなくなる機器があります。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "供給する可能性がある電力量が%1Wを下回りました。")},
    {TZN_EVT_HISTFILE_INVALID, false, QT_TRANSLATE_NOOP("TZNmonitor", "Historyファイルが不正です。Historyファイルを破棄しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS5_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass5の機器に給電を開始しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS6_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass6の機器に給電を開始しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS7_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass7の機器に給電を開始しました。"),
     nullptr},
    {TZN_EVT_POE_CLASS8_START, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチのポート(%1)でClass8の機器に給電を開始しました。"),
     nullptr},
    {TZN_EVT_SETTING_RESULT, true, QT_TRANSLATE_NOOP("TZNmonitor", "機器設定の結果：%1"), nullptr},
};

// item, slot text (else stack text) for %1, state 0 text, state 1 text.
const StExtTexts kExtTexts[] = {
    {TZN_EXT_PSU_VOLTAGE, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の電源電圧が上限閾値を超えました。"),
     nullptr},
    {TZN_EXT_PSU_OVERCURRENT, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の電源で過電流が発生しました。"),
     nullptr},
    {TZN_EXT_FAN_SPEED, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のファン回転速度が上がりました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のファン回転速度が下がりました。")},
    {TZN_EXT_FAN, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のファン(FAN%2)が停止しています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のファン(FAN%2)が復旧しました。")},
    {TZN_EXT_CPU_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のCPU温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のCPU温度が正常に戻りました。")},
    {TZN_EXT_CPU_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のCPUで温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のCPUで温度異常が解消されました。")},
    {TZN_EXT_PHY_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY温度が正常に戻りました。")},
    {TZN_EXT_PHY_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHYで温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHYで温度異常が解消されました。")},
    {TZN_EXT_SFP_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のSFPモジュール温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のSFPモジュール温度が正常に戻りました。")},
    {TZN_EXT_SFP_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のSFPモジュールで温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のSFPモジュールで温度異常が解消されました。")},
    {TZN_EXT_BODY_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の本体温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の本体温度が正常に戻りました。")},
    {TZN_EXT_BODY_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の本体で温度異常が発生しました。"),
     nullptr},
    {TZN_EXT_PSE_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPSE温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPSE温度が正常に戻りました。")},
    {TZN_EXT_PSE_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPSEで温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPSEで温度異常が解消されました。")},
    {TZN_EXT_POE_FORCE_STOP_OVERLOAD, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の給電能力オーバーにより給電を強制停止しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の給電強制停止を解除しました。")},
    {TZN_EXT_POE_FORCE_STOP_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の温度異常により給電を強制停止しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の給電強制停止を解除しました。")},
    {TZN_EXT_POE_FORCE_STOP_FAN, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のファン停止により給電を強制停止しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の給電強制停止を解除しました。")},
    {TZN_EXT_POE_FORCE_STOP_POWER, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の電源異常により給電を強制停止しました。"),
     nullptr},
    {TZN_EXT_MAC_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のMAC温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のMAC温度が正常に戻りました。")},
    {TZN_EXT_MAC_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のMACで温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のMACで温度異常が解消されました。")},
    {TZN_EXT_TEMP_SENSOR_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1の温度センサーで異常が発生しました。"),
     nullptr},
    {TZN_EXT_PSU_INPUT_WARNING, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で入力側の電流電圧の警告が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で入力側の電流電圧が正常に戻りました。")},
    {TZN_EXT_PSU_INPUT_ERROR, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で入力側の電流電圧の異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で入力側の電流電圧の異常が解消されました。")},
    {TZN_EXT_PSU_OUTPUT_WARNING, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で出力側の電流電圧の警告が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で出力側の電流電圧が正常に戻りました。")},
    {TZN_EXT_PSU_OUTPUT_ERROR, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で出力側の電流電圧の異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で出力側の電流電圧の異常が解消されました。")},
    {TZN_EXT_PSU_TEMP_WARNING, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で温度の警告が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で温度が正常に戻りました。")},
    {TZN_EXT_PSU_TEMP_ERROR, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で温度の異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)で温度の異常が解消されました。")},
    {TZN_EXT_PSU_FAN_WARNING, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)でファンの警告が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)でファンが正常に戻りました。")},
    {TZN_EXT_PSU_FAN_ERROR, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)でファンの異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)でファンの異常が解消されました。")},
    {TZN_EXT_PSU_INSERT, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの%1に電源ユニットが挿入されました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの%1から電源ユニットが抜去されました。")},
    {TZN_EXT_PSU_CABLE, true, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)に電源ケーブルが挿入されました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチの電源ユニット(%1)から電源ケーブルが抜去されました。")},
    {TZN_EXT_PHY1_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY1温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY1温度が正常に戻りました。")},
    {TZN_EXT_PHY1_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY1で温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY1で温度異常が解消されました。")},
    {TZN_EXT_PHY2_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY2温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY2温度が正常に戻りました。")},
    {TZN_EXT_PHY2_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY2で温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY2で温度異常が解消されました。")},
    {TZN_EXT_PHY3_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY3温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY3温度が正常に戻りました。")},
    {TZN_EXT_PHY3_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY3で温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のPHY3で温度異常が解消されました。")},
    {TZN_EXT_DDR_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のDDR温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のDDR温度が正常に戻りました。")},
    {TZN_EXT_DDR_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のDDRで温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のDDRで温度異常が解消されました。")},
    {TZN_EXT_SFP28_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のSFP28モジュール温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のSFP28モジュール温度が正常に戻りました。")},
    {TZN_EXT_SFP28_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のSFP28モジュールで温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のSFP28モジュールで温度異常が解消されました。")},
    {TZN_EXT_QSFP28_TEMP, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のQSFP28モジュール温度が閾値を超えています。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のQSFP28モジュール温度が正常に戻りました。")},
    {TZN_EXT_QSFP28_TEMP_ERROR, false, QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のQSFP28モジュールで温度異常が発生しました。"),
     QT_TRANSLATE_NOOP("TZNmonitor", "オストレルスイッチ%1のQSFP28モジュールで温度異常が解消されました。")},
};

// Null tells Convert that the code has no text. The pointer refers to the constant table, so it
// stays valid and must not be freed.
const StCodeTexts *FindCodeTexts(uint32_t code)
{
    for (const StCodeTexts &row : kCodeTexts) {
        if (row.m_code == code)
            return &row;
    }
    return nullptr;
}

// The link speed of a port status value; "" for a value without one.
const char *SpeedText(int status)
{
    // The status values are codes and not an ordered scale: 7 means 10Gbps while 9 means 2.5Gbps.
    // The returned text is still the untranslated source, so the caller has to pass it through Tr.
    switch (status) {
    case 2:
    case 3:
        return QT_TRANSLATE_NOOP("TZNmonitor", "10Mbps");
    case 4:
    case 5:
        return QT_TRANSLATE_NOOP("TZNmonitor", "100Mbps");
    case 6:
        return QT_TRANSLATE_NOOP("TZNmonitor", "1000Mbps");
    case 7:
        return QT_TRANSLATE_NOOP("TZNmonitor", "10Gbps");
    case 9:
        return QT_TRANSLATE_NOOP("TZNmonitor", "2.5Gbps");
    case 10:
        return QT_TRANSLATE_NOOP("TZNmonitor", "5Gbps");
    case 13:
        return QT_TRANSLATE_NOOP("TZNmonitor", "25Gbps");
    case 16:
        return QT_TRANSLATE_NOOP("TZNmonitor", "100Gbps");
    default:
        // SpeedOfFirstPort turns null into an empty string, so Tr is not called with it.
        return nullptr;
    }
}

// Watts in the "g" form: 63 prints as 63, 62.5 as 62.5.
QString Watts(double value)
{
    // Six significant digits, with trailing zeros dropped: 62.4999999 prints as 62.5. From a
    // million up this form would switch to an exponent, as in 1e+06.
    return QString::number(value, 'g', 6);
}

// Kind 1 is left out although IsKnownDevice accepts it, so a kind 1 device gets snapshot notices
// only through the second test of IsSnapshotNoticeTarget.
bool IsKaldoKind(int kind)
{
    return kind == 0 || kind == 2 || kind == 3;
}

// The values every template may need, each read from the store once, when
// first asked for.
class CDerived
{
public:
    // Keeps a reference to args and the bare store pointer, so the object must not outlive either.
    // The store may be null; the methods then give empty texts or fallback values.
    CDerived(CDeviceInfoStore *store, const StEventTextArgs &args) : m_store(store), m_args(args) {}

    QString MacText(const QByteArray &mac) const { return ConvertMacAddressToString(mac); }
    QString Label(const QByteArray &mac) const { return m_store ? m_store->GetModelLabel(mac) : QString(); }
    // Without a store the kind is 4, just outside the range 0 to 3 that Prefix and IsKnownDevice
    // treat as known.
    int Kind(const QByteArray &mac) const { return m_store ? m_store->GetModelType(mac) : 4; }

    QString Prefix() const
    {
        const QByteArray &mac = m_args.m_macAddr;
        const int kind = Kind(mac);
        // Kinds 0 to 3 show their display name, others their label. Without a store the name is
        // empty and the prefix becomes "[MAC] :".
        const QString name = (kind >= 0 && kind <= 3 && m_store) ? m_store->GetModelDataDispName(mac) : Label(mac);
        // Both values go in through one arg call, which fills the placeholders in a single pass,
        // so a name that happens to contain %1 is kept as it is.
        return QStringLiteral("[%1] %2:").arg(MacText(mac), name);
    }
    // The port is always worded for the event's own device. The snapshot cases rely on this: they
    // pass the port of the MAC and port pair, yet that port belongs to the switch that reported
    // the event and not to the paired device.
    QString PortText(int port) const { return ConvertPortNumberToString(m_args.m_macAddr, port); }
    QString FirstPortText() const
    {
        // The check keeps first() from being called on an empty list, which is not allowed; the
        // placeholder is then filled with nothing.
        return m_args.m_portList.isEmpty() ? QString() : PortText(static_cast<int>(m_args.m_portList.first()));
    }
    QString AllPortsText() const
    {
        QStringList ports;
        for (uint port : m_args.m_portList)
            ports << PortText(static_cast<int>(port));
        // The separator goes through translation as well, so a language can use its own comma. A
        // single port gives no separator and an empty list gives an empty string.
        return ports.join(Tr(","));
    }
    const StModelDataInfo &Record() const
    {
        // Read at the first call only. The flag is set even when there is no store, in which case
        // callers see the record in its default state.
        if (!m_haveRecord && m_store)
            m_store->GetModelDataInfo(m_args.m_macAddr, m_record);
        m_haveRecord = true;
        return m_record;
    }
    QString DeviceName() const
    {
        const QString name = m_store ? m_store->GetModelDispName(m_args.m_macAddr) : QString();
        // An empty display name falls back to the model name in the record, so the record is read
        // only when it is needed.
        return name.isEmpty() ? Record().GetModelName() : name;
    }
    // Without a store this passes on the empty index, which the power lookups below then receive
    // as their model number.
    int ModelNo() const { return m_store ? m_store->GetModelNo(m_args.m_macAddr) : CAddDeviceInfoManager::kEmptyIndex; }
    double TotalPoePower() const
    {
        return static_cast<double>(CAddDeviceInfoManager::GetInstance()->GetPoeMaxSupplyPower(ModelNo()));
    }
    // The guard band in watts, from one of two sources. When the device's detail yields a supply
    // limit, the level is the part of the model's total above that limit: a total of 370 and a
    // reported 307.5 give 62.5. Otherwise the model's default remaining power is used.
    double GuardBandLevel() const
    {
        StModelDetailInfo detail;
        if (m_store)
            m_store->GetModelDetailInfo(m_args.m_macAddr, detail);
        double reported = 0.0;
        // The value in reported counts only when this call returns true; the 0.0 it starts with
        // never enters the subtraction by itself.
        if (GetPoeMaxSupplyPowerFromDetail(detail, Record().GetFuncInfo().GetValue(3), reported))
            return TotalPoePower() - reported;
        return static_cast<double>(CAddDeviceInfoManager::GetInstance()->GetPoeDefaultRemainingPower(ModelNo()));
    }
    // Looks the speed up in the store while the text is built, since the event arguments carry
    // none. The result is therefore the speed the store holds at that moment.
    QString SpeedOfFirstPort() const
    {
        if (m_args.m_portList.isEmpty() || !m_store)
            return QString();
        QList<StModelPortInfo> ports;
        m_store->GetModelPortInfo(m_args.m_macAddr, ports);
        const int wanted = static_cast<int>(m_args.m_portList.first());
        // qAsConst makes the loop use const iterators, so the list is not detached and copied just
        // to be read.
        for (const StModelPortInfo &port : qAsConst(ports)) {
            if (port.GetPort() == wanted) {
                const char *speed = SpeedText(port.GetPortStatus());
                return speed ? Tr(speed) : QString();
            }
        }
        // The port is not in the store's list. The link-up text is still shown, with its speed
        // left blank.
        return QString();
    }
    // The unit value packs the stack ID in the thousands and the unit in the rest: 2003 gives
    // stack 2. Values from 0 to 999 give 0, which the methods below take as no stack ID.
    uint StackId() const { return static_cast<uint>(m_args.m_unitValue) / 1000; }
    QString StackText() const
    {
        // Empty without a stack ID, so that the sentence closes up around the placeholder and
        // reads as one about a single switch.
        return StackId() == 0 ? QString() : Tr(QT_TRANSLATE_NOOP("TZNmonitor", "(スタックID:%1)")).arg(StackId());
    }
    QString SlotText() const
    {
        // The lowest bit tells the slot, counted from 1. The stack part cannot disturb it because
        // 1000 is even: 3000 gives stack 3 and slot 1, shown as 3.1, and 3001 gives 3.2.
        const int slot = (m_args.m_unitValue & 1) + 1;
        if (StackId() > 0)
            return Tr(QT_TRANSLATE_NOOP("TZNmonitor", "スロット:%1.%2")).arg(StackId()).arg(slot);
        return Tr(QT_TRANSLATE_NOOP("TZNmonitor", "スロット:%1")).arg(slot);
    }
    // The two lowest bits hold the fan, counted from 1, so the result lies between 1 and 4. As
    // 1000 is a multiple of 4, the stack part drops out: 2003 gives fan 4.
    int FanNumber() const { return (m_args.m_unitValue & 3) + 1; }

private:
    CDeviceInfoStore *m_store;
    const StEventTextArgs &m_args;
    // Mutable because Record() fills it from a const method. Only this record is cached; the other
    // values are asked for again at each call.
    mutable StModelDataInfo m_record;
    mutable bool m_haveRecord = false;
};

// One of the management-protocol texts of the message tables.
QString NotificationText(int key, const QString &arg1, const QString &arg2 = QString())
{
    // The UTF-8 copies are held in named variables so that the pointers passed below stay valid
    // for the whole call. An omitted second argument goes in as an empty string.
    const QByteArray a1 = arg1.toUtf8();
    const QByteArray a2 = arg2.toUtf8();
    return GetResourceMsg(QTznVariant(eNotificationMsg, key), a1.constData(), a2.constData());
}

} // namespace

// Gives the event's numbered values their meaning: 1 is the QoS queue, 3 the guard band direction,
// 4 the budget direction and 5 the unit value. Whoever fills an event must use the same places, or
// Convert picks a wrong text or number.
StEventTextArgs EventTextArgsFromEvent(const StNetworkEventInfo &event)
{
    StEventTextArgs args;
    args.m_code = static_cast<uint>(event.GetCode());
    args.m_macAddr = event.GetMacAddr();
    args.m_portList = event.GetPortList();
    args.m_macPortInfo = event.GetMacPortInfo();
    args.m_queue = event.GetValue1();
    args.m_eventText = event.GetText1();
    args.m_guardDirection = event.GetValue3();
    args.m_targetMacAddr = event.GetMacAddr2();
    args.m_targetName = event.GetText2();
    args.m_budgetDirection = event.GetValue4();
    args.m_unitValue = event.GetValue5();
    return args;
}

// The same mapping for a caution, which keeps its fields elsewhere: the unit value is value 3 here
// and value 5 in an event. The event text and both directions are not set, so they keep the
// defaults of StEventTextArgs, and Convert has to cope with that.
StEventTextArgs EventTextArgsFromCaution(const StNetworkCautionInfo &caution)
{
    StEventTextArgs args;
    args.m_code = static_cast<uint>(caution.GetCode());
    args.m_macAddr = caution.GetMacAddr();
    args.m_portList = caution.GetPortList();
    args.m_macPortInfo = caution.GetMacPortInfo();
    args.m_queue = caution.GetValue();
    args.m_targetMacAddr = caution.GetMacAddr2();
    args.m_targetName = caution.GetText();
    args.m_unitValue = caution.GetValue3();
    return args;
}

bool CEventTextCatalogue::IsKnownDevice(const QByteArray &mac) const
{
    // A missing store counts as kind 4, so no device is known then.
    const int kind = m_store ? m_store->GetModelType(mac) : 4;
    return kind >= 0 && kind <= 3;
}

// Decides whether a snapshot notice about this device should be shown. Kinds 0, 2 and 3 always
// qualify; others need both the catalogue's m_compTargetDevice setting and the snapshot flag of
// the device itself. Without a store nothing qualifies.
bool CEventTextCatalogue::IsSnapshotNoticeTarget(const QByteArray &mac) const
{
    if (m_store && IsKaldoKind(m_store->GetModelType(mac)))
        return true;
    return m_compTargetDevice && m_store && m_store->GetSnapShotEnable(mac);
}

// True does not mean that a text was written: for an unknown code, or a state without wording,
// text keeps what it held before. A caller that must tell these apart has to pass an empty string
// and test it afterwards. False comes only from the four snapshot codes that check the paired
// device, and text is filled in that case too.
bool CEventTextCatalogue::Convert(QString &text, const StEventTextArgs &args) const
{
    const CDerived d(m_store, args);
    const uint32_t code = args.m_code;
    // For the codes that word both a fault and its end, a non-empty port list means the fault is
    // present and an empty one that it is resolved.
    const bool hasPorts = !args.m_portList.isEmpty();

    // Extended switch events.
    if (code >= kTznExtEventBase && code <= kTznExtEventBase + (TZN_EXT_QSFP28_TEMP_ERROR << 16) + 1) {
        // The code is the base plus the item shifted left by 16 plus the state, so base + 0x30001
        // is item 3 in state 1. The state is taken from the code itself, which works only while
        // the low 16 bits of the base are zero.
        const uint32_t item = (code - kTznExtEventBase) >> 16;
        const uint32_t state = code & 0xFFFF;
        // A state other than 0 and 1 has no wording, so text is left alone.
        if (state > 1)
            return true;
        // The range check above keeps the index within the table as long as
        // TZN_EXT_QSFP28_TEMP_ERROR is the last row. Items added after it need that upper bound
        // raised together with the table.
        const StExtTexts &row = kExtTexts[item];
        const char *source = state == 0 ? row.m_text : row.m_text2;
        // Some items word only state 0; their state 1 produces no text.
        if (!source)
            return true;
        QString filled = Tr(source).arg(row.m_slot ? d.SlotText() : d.StackText());
        // The fan texts are the only ones here with a %2. The first arg call has filled %1, so
        // this one reaches %2; for other items it would find no placeholder and make Qt print a
        // warning.
        if (item == TZN_EXT_FAN)
            filled = filled.arg(d.FanNumber());
        // The prefix is joined after the placeholders are filled, so a percent sign in a device
        // name is never taken for one. Extended events always carry the prefix.
        text = d.Prefix() + filled;
        return true;
    }

    // These codes take their wording from the message tables by key and have to be handled before
    // the lookup in kCodeTexts. Each pair uses neighbouring keys, such as 4 for the start and 5
    // for the end of a duplicate port.
    switch (code) {
    case TZN_EVT_MANAGER_DUPLICATE_PORT:
    case TZN_EVT_MANAGER_DUPLICATE_PORT_CLEAR:
        // Two devices appear here: the prefix names the one that reported the event, and the first
        // argument is the target MAC.
        text = d.Prefix() + NotificationText(code == TZN_EVT_MANAGER_DUPLICATE_PORT ? 4 : 5,
                                             d.MacText(args.m_targetMacAddr), d.FirstPortText());
        return true;
    case TZN_EVT_STACK_PORT_DOWN:
    case TZN_EVT_STACK_PORT_UP:
        text = d.Prefix() + NotificationText(code == TZN_EVT_STACK_PORT_DOWN ? 0 : 1, d.FirstPortText());
        return true;
    case TZN_EVT_MANAGER_DUPLICATE:
    case TZN_EVT_MANAGER_DUPLICATE_CLEAR:
        // No prefix here: the event's own MAC is already the argument of the message.
        text = NotificationText(code == TZN_EVT_MANAGER_DUPLICATE ? 2 : 3, d.MacText(args.m_macAddr));
        return true;
    default:
        break;
    }

    const StCodeTexts *row = FindCodeTexts(code);
    if (!row)
        return true;
    const QString first = Tr(row->m_text);
    // Stays empty when the row has no second text. A case below that uses it therefore needs a row
    // with both texts, or the user would see a bare prefix.
    const QString second = row->m_text2 ? Tr(row->m_text2) : QString();
    // The MAC and port pair is used by the snapshot cases only; it names the device that was
    // expected or found and the port concerned.
    const QByteArray &pairMac = args.m_macPortInfo.GetMacAddr();
    const int pairPort = args.m_macPortInfo.GetPort();
    bool result = true;
    QString filled;
    switch (code) {
    case TZN_EVT_FAN_STOP:
    case TZN_EVT_POE_SUPPLY_STOP:
    case TZN_EVT_POWER_ERROR:
    case TZN_EVT_POE_OVERLOAD:
        // These faults concern the whole switch, so the port list serves only as the flag between
        // the two texts and its ports are not shown.
        filled = hasPorts ? first : second;
        break;
    case TZN_EVT_LOOP:
        // A loop can span several ports, so all of them are listed, while most other texts show
        // just the first. The resolved text has no placeholder and needs no arg call.
        filled = hasPorts ? first.arg(d.AllPortsText()) : second;
        break;
    case TZN_EVT_POE_OVERCURRENT:
    case TZN_EVT_POE_PORT_OVERLOAD:
        // The resolved form names the port through the event text.
        filled = hasPorts ? first.arg(d.FirstPortText()) : second.arg(args.m_eventText);
        break;
    case TZN_EVT_LINK_UP:
        // One call with two arguments fills %1 and %2 in a single pass. An unknown speed leaves
        // its place empty.
        filled = first.arg(d.FirstPortText(), d.SpeedOfFirstPort());
        break;
    case TZN_EVT_SNAPSHOT_PORT_UNMATCH:
        // The argument order follows the text: device, label, then port. The two codes in the next
        // case put the port first, so the calls cannot be merged.
        filled = first.arg(d.MacText(pairMac), d.Label(pairMac), d.PortText(pairPort));
        // The text is complete even when this is false; the caller learns from the result that the
        // notice is not meant to be shown.
        result = IsSnapshotNoticeTarget(pairMac);
        break;
    case TZN_EVT_SNAPSHOT_DEVICE_UNMATCH:
    case TZN_EVT_SNAPSHOT_LACK:
        filled = first.arg(d.PortText(pairPort), d.MacText(pairMac), d.Label(pairMac));
        result = IsSnapshotNoticeTarget(pairMac);
        break;
    case TZN_EVT_SNAPSHOT_UNKNOWN:
        // An unregistered device has no expected port, so this text takes only the MAC and the
        // label.
        filled = first.arg(d.MacText(pairMac), d.Label(pairMac));
        result = IsSnapshotNoticeTarget(pairMac);
        break;
    case TZN_EVT_DANTE_CLOCK_UNLOCK:
    case TZN_EVT_DANTE_CLOCK_LOCK:
    case TZN_EVT_DANTE_PRIMARY_DOWN:
    case TZN_EVT_DANTE_SECONDARY_DOWN:
    case TZN_EVT_DANTE_PRIMARY_UP:
    case TZN_EVT_DANTE_SECONDARY_UP:
        // The rows of these codes have no prefix, so the name placed between the angle brackets is
        // all that identifies the device.
        filled = first.arg(d.DeviceName());
        break;
    case TZN_EVT_SETTING_RESULT:
        filled = first.arg(args.m_eventText);
        break;
    case TZN_EVT_DANTE_SAFE_MODE:
        // The history passes the name the device reported; the notification
        // list passes none, so the store's name stands in rather than "<>".
        filled = first.arg(args.m_eventText.isEmpty() ? d.DeviceName() : args.m_eventText);
        break;
    case TZN_EVT_QOS_LOAD_HIGH:
    case TZN_EVT_QOS_LOAD_LIMIT:
    case TZN_EVT_QOS_LOAD_NORMAL:
        // The queue number goes in through a second arg call, which then finds %2 as the lowest
        // placeholder left.
        filled = first.arg(d.FirstPortText()).arg(static_cast<uint>(args.m_queue));
        break;
    case TZN_EVT_POE_GUARD_BAND_LEVEL:
        // Only 0 and 1 have a wording. With another direction text stays as it was, so no claim is
        // made about which way the level was crossed.
        if (args.m_guardDirection != 0 && args.m_guardDirection != 1)
            return true;
        // Direction 1 says the guard band was exceeded, 0 that the supply fell below it; both show
        // the same level in watts.
        filled = (args.m_guardDirection == 1 ? first : second).arg(Watts(d.GuardBandLevel()));
        break;
    case TZN_EVT_ALIVE_LOST:
    case TZN_EVT_ALIVE_OK:
    case TZN_EVT_POE_AUTO_STOP:
    case TZN_EVT_POE_AUTO_START:
        // The prefix names the reporting switch, while these arguments name the watched device.
        // Filling both at once keeps a percent sequence in the device's name from being replaced
        // by the MAC.
        filled = first.arg(args.m_targetName, d.MacText(args.m_targetMacAddr));
        break;
    case TZN_EVT_POE_BUDGET_LEVEL:
        // Unlike the guard band, any direction other than 1 gives the text for falling below the
        // limit, so this event always yields a text.
        filled = (args.m_budgetDirection == 1 ? first : second).arg(Watts(d.TotalPoePower()));
        break;
    // Serves the rows without a case of their own, such as link down with its port or the snapshot
    // progress texts with none. A new row that needs %2, or a second text, must get its own case.
    default:
        // One port text, or no placeholder at all.
        filled = first.contains(QLatin1String("%1")) ? first.arg(d.FirstPortText()) : first;
        break;
    }
    // Added last for the same reason as with the extended events: filled text and device name are
    // joined without another placeholder pass.
    text = row->m_prefixed ? d.Prefix() + filled : filled;
    return result;
}
