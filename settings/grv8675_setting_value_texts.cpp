// The value column of both tables of the settings window: one text per row,
// drawn from the two records (and, for switch rows 0 to 4, from the device
// information store), wrapped to the column and written only when it changed.

#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "device_info_store.h"
#include "main_window_services.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "snapshot.h"
#include "text_rows.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// The indent every finished text starts with; lines begun by a forced or wrapped break repeat it,
// so continuation lines stay aligned with the first.
const QString kBlanks = QStringLiteral("    ");

// -1 "取得中", -2 "取得失敗", anything else the given text.
QString Marked(const CGRV8675SettingCommon &t, int value, const std::function<QString(int)> &text)
{
    // The two markers return before text is called. Callers that have already narrowed the value
    // to -1 or -2 rely on this and pass nullptr; with any other value an empty std::function would
    // throw.
    if (value == -1)
        return t.getOtherStringTable(SETTING_TEXT_READING);
    if (value == -2)
        return t.getOtherStringTable(SETTING_TEXT_READ_FAILED);
    return text(value);
}

// The GRV6958 switch-wide rows: -1 "取得中", other values outside 0 and 1
// "取得失敗".
QString Binary(const CGRV8675SettingCommon &t, int value, const std::function<QString(int)> &text)
{
    // Stricter than Marked: -2, 2 or 7 all end as the failure text, so the callback sees only 0 or
    // 1 and can index a two-entry table.
    if (value == -1)
        return t.getOtherStringTable(SETTING_TEXT_READING);
    if (value != 0 && value != 1)
        return t.getOtherStringTable(SETTING_TEXT_READ_FAILED);
    return text(value);
}

// The first entry with the id wins; an id that is not in the list gives the caller's placeholder.
QString NameOfVlanId(const QList<vlanData> &list, int vlanId, const QString &none)
{
    for (const vlanData &v : list) {
        if (v.vlanId == vlanId)
            return v.name;
    }
    return none;
}

} // namespace

// A false return means there is nothing to write for the row: *out is left as it was and the
// caller keeps the cell's present text.
bool SwitchRowValueText(int row, const nowData_Switch &sw, const StSwitchDeviceTexts &device, bool constructing,
                        QString *out)
{
    const CGRV8675SettingCommon t;
    // While the window is being constructed UpdateSwitchRowValue passes default device texts for
    // rows 0 to 4, so writing them here would show values that were not looked up.
    if (constructing && ((row >= 0 && row <= 4) || (row >= 68 && row <= 74)))
        return false;
    const QString reading = t.getOtherStringTable(SETTING_TEXT_READING);
    const QString failed = t.getOtherStringTable(SETTING_TEXT_READ_FAILED);
    const QString lineBreak = t.getOtherStringTable(SETTING_TEXT_LINE_BREAK);
    const QString blank = QStringLiteral(" ");
    QString text;
    switch (row) {
    case SW_ITEM_SWITCH_NAME:
        // An empty name covers both a failed lookup in DeviceTexts and a name that is not there
        // yet; both show as still being read.
        text = device.systemName.isEmpty() ? reading : device.systemName;
        break;
    case SW_ITEM_LABEL:
        text = device.label;
        break;
    case SW_ITEM_COMMENT:
        text = device.comment;
        break;
    case SW_ITEM_SNAPSHOT:
        text = t.getOtherStringTable(device.snapshotEnabled ? SETTING_TEXT_ON : SETTING_TEXT_OFF);
        break;
    case SW_ITEM_POWER_SAVING:
        text = device.energySaving == -1 ? reading : t.getSelectRadiobuttonTable(0, device.energySaving);
        break;
    case SW_ITEM_LOOP_DETECT_THRESHOLD:
        // The number fills %1 first, then the blank and the unit go in together. A count of 5
        // gives "5", a blank and the unit text.
        text = Marked(t, sw.loopDetectCount, [&](int v) {
            return QStringLiteral("%1%2%3").arg(v).arg(blank, t.getOtherStringTable(SETTING_TEXT_TIMES));
        });
        break;
    case SW_ITEM_LOOP_DETECT_ACTION:
        text = Marked(t, sw.loopDetectAction, [&](int v) { return t.getSelectRadiobuttonTable(1, v); });
        // Only action 2 has a recovery time, so only then is a second line added. The time passes
        // through Marked by itself, so the action can already be shown while its time still reads
        // as pending.
        if (sw.loopDetectAction == 2) {
            text += lineBreak + kBlanks;
            text += Marked(t, sw.loopDetectRecoveryTime, [&](int v) {
                return QStringLiteral("%1%2%3").arg(v).arg(blank, t.getOtherStringTable(SETTING_TEXT_SECONDS));
            });
        }
        break;
    case SW_ITEM_MIRRORING_MODE:
        text = Marked(t, sw.mirroringUse, [&](int v) { return t.getSelectRadiobuttonTable(2, v); });
        break;
    case SW_ITEM_VLAN_1:
        // Fixed texts: the first VLAN row does not look at vlanList, so it has content even while
        // the list is empty.
        text = t.getOtherStringTable(SETTING_TEXT_VLAN1_ID) + QStringLiteral("%1%2").arg(lineBreak, kBlanks)
            + t.getOtherStringTable(SETTING_TEXT_VLAN1_NAME);
        break;
    case SW_ITEM_LED_MODE:
        text = Binary(t, sw.ledMode, [&](int v) { return t.getLedBrihtnessModeString(v); });
        break;
    case SW_ITEM_EEE:
        text = Binary(t, sw.eee, [&](int v) { return t.getSystemUseSettingString(v); });
        break;
    case SW_ITEM_FLOW_CONTROL:
        text = Binary(t, sw.flowControl, [&](int v) { return t.getSystemUseSettingString(v); });
        break;
    case SW_ITEM_LOOP_DETECT:
        text = Binary(t, sw.loopDetect, [&](int v) { return t.getSystemUseSettingString(v); });
        break;
    case SW_ITEM_QOS:
        text = Binary(t, sw.qos, [&](int v) { return t.getSystemUseSettingString(v); });
        break;
    case SW_ITEM_IGMP_SNOOPING:
        text = Binary(t, sw.igmpSnooping, [&](int v) { return t.getSystemUseSettingString(v); });
        break;
    case SW_ITEM_PORT_MIRRORING:
        // -1 is pending and any lower value a failure; MirroringAll() is evaluated only for values
        // from 0 up.
        text = sw.mirroringAllUse == -1 ? reading
            : sw.mirroringAllUse < 0   ? failed
                                       : t.getMirroringSettingString(sw.MirroringAll());
        break;
    default:
        if (row >= SW_ITEM_MIRRORING_PORT_1 && row <= SW_ITEM_MIRRORING_PORT_24) {
            // Ports count from 1 and the source array from 0, so the first mirroring row is port 1
            // and reads mirroringSource[0].
            const int port = row - SW_ITEM_MIRRORING_PORT_1 + 1;
            const int d = sw.mirroringDestPort;
            const int s = sw.mirroringSource[port - 1];
            // Pending is tested before failed, so a pair such as d = -2, s = -1 still shows as
            // being read. Past these tests entry 0 of the table is the text for the destination
            // port and source mode s is entry s + 1; the destination port's own row shows both.
            if (d == -1 || s == -1)
                text = reading;
            else if (d == -2 || s == -2)
                text = failed;
            else if (port == d)
                text = QStringLiteral("%1%2%3").arg(t.getPortMirroringTable(s + 1), blank, t.getPortMirroringTable(0));
            else
                text = QStringLiteral("%1").arg(t.getPortMirroringTable(s + 1));
        } else if (row > SW_ITEM_VLAN_1 && row <= SW_ITEM_VLAN_33) {
            // The offset is also the list index: the row after SW_ITEM_VLAN_1 shows entry 1,
            // because entry 0 belongs to the fixed row above. Rows past the end of the list are
            // refused and keep their text.
            const int k = row - SW_ITEM_VLAN_1;
            if (k >= sw.vlanList.size())
                return false;
            const vlanData &v = sw.vlanList.at(k);
            // The name goes in together with its prefix in one arg call, so a percent sequence
            // inside a name is not taken for a placeholder.
            text = QStringLiteral("%1%2").arg(t.getOtherStringTable(SETTING_TEXT_VLAN_ID_PREFIX)).arg(v.vlanId)
                + QStringLiteral("%1%2").arg(lineBreak, kBlanks)
                + QStringLiteral("%1%2").arg(t.getOtherStringTable(SETTING_TEXT_NAME_PREFIX), v.name);
        } else {
            return false;
        }
    }
    *out = kBlanks + text;
    return true;
}

namespace {

// The access row is resolved through the switch's VLAN list, while the trunk rows read the port's
// own list by position. Only the access row sets *rowName.
bool VlanRowText_GRV8675(int row, const nowData_Switch &sw, const StPortVlanEntry &e, QString *text,
                         QString *rowName)
{
    const CGRV8675SettingCommon t;
    const QString reading = t.getOtherStringTable(SETTING_TEXT_READING);
    if (row == PORT_ITEM_ACCESS_VLAN) {
        *rowName = QStringLiteral("        ") + t.getPortTableRowNameAccessVlan(0);
        *text = reading;
        // Either field being -2 is enough to mark the row as failed, and this is tested before the
        // search so that a failed read is not shown as pending.
        if (e.access.entryNumber == -2 || e.access.vlanId == -2) {
            // The refresh thread could not read the access VLAN.
            *text = t.getOtherStringTable(SETTING_TEXT_READ_FAILED);
            return true;
        }
        // The link is the entry number, not the VLAN id. Entry 3 named "Office" with id 20 gives
        // "Office[VID=20]"; with no matching entry the pending text set above stays.
        // WrapPortValueText later breaks the line at the bracket.
        for (const vlanData &v : sw.vlanList) {
            if (v.entryNumber == e.access.entryNumber) {
                *text = QStringLiteral("%1[VID=%2]").arg(v.name).arg(v.vlanId);
                break;
            }
        }
        return true;
    }
    // Trunk row n shows list entry n, member or not. Flags 0 and 1 pick the leave or join text, -2
    // is a failed read, and other flags or a row past the end of the list show as pending.
    const int i = row - PORT_ITEM_TRUNK_VLAN;
    if (i < e.vlanList.size() && (e.vlanList.at(i).flag == 0 || e.vlanList.at(i).flag == 1)) {
        const vlanData &v = e.vlanList.at(i);
        *text = QStringLiteral("%1[VID=%2] : %3").arg(v.name).arg(v.vlanId).arg(t.getTagVlanTrunkJoinLeaveTable(v.flag));
    } else if (i < e.vlanList.size() && e.vlanList.at(i).flag == -2) {
        // The refresh thread could not read this membership.
        *text = t.getOtherStringTable(SETTING_TEXT_READ_FAILED);
    } else {
        *text = reading;
    }
    return true;
}

// Unlike the other family, trunk rows list only the VLANs the port has joined, packed to the top.
// That works through *cursor, which remembers where the previous row stopped, so the rows must be
// asked for in ascending order, each once per pass.
bool VlanRowText_GRV6958(int row, const nowData_Switch &sw, const StPortVlanEntry &e, int *cursor, QString *text,
                         QString *rowName)
{
    const CGRV8675SettingCommon t;
    const QString reading = t.getOtherStringTable(SETTING_TEXT_READING);
    const QString none = QStringLiteral("-");
    if (row == PORT_ITEM_ACCESS_VLAN) {
        *rowName = QStringLiteral("        ") + t.getPortTableRowNameAccessVlan(e.mode == 1 ? 1 : 0);
        // Id 0 shows as a dash. Another id is shown with its name in parentheses, or with a dash
        // there when the switch's list does not hold it: 20 becomes "20(Office)" or "20(-)".
        const int id = e.access.vlanId;
        if (id == -1)
            *text = reading;
        else if (id == 0)
            *text = none;
        else
            *text = QStringLiteral("%1(%2)").arg(id).arg(NameOfVlanId(sw.vlanList, id, none));
        return true;
    }
    // Modes are settled before the list is touched: unread is pending, mode 0 has no trunk
    // members, and mode 1 with an empty list has none either. A row beyond a filled list is
    // pending.
    if (e.mode == -1)
        *text = reading;
    else if (e.mode == 0 || (e.mode == 1 && e.vlanList.isEmpty()))
        *text = none;
    else if (row - PORT_ITEM_TRUNK_VLAN >= e.vlanList.size())
        *text = reading;
    else {
        *text = none;
        // Bound by reference so that the advance reaches the caller. With ids 1, 10, 20 and flags
        // 1, 0, 1 the first row shows 1, the second skips 10 and shows 20, and the third finds
        // nothing and keeps the dash.
        int &c = *cursor;
        while (c < e.vlanList.size() && e.vlanList.at(c).flag != 1)
            ++c;
        if (c < e.vlanList.size()) {
            const vlanData &v = e.vlanList.at(c);
            *text = QStringLiteral("%1(%2)").arg(v.vlanId).arg(NameOfVlanId(sw.vlanList, v.vlanId, none));
            // Steps past the entry just shown; otherwise the next row would show it again.
            ++c;
        }
    }
    // The last trunk row ends the pass. The reset happens whichever branch ran above, so the next
    // pass starts at the first VLAN again.
    if (row == PORT_ITEM_TRUNK_VLAN_33)
        *cursor = 0;
    return true;
}

} // namespace

// The port counterpart of SwitchRowValueText, with the same meaning of a false return. *rowName is
// filled only for the access VLAN row.
bool PortRowValueText(int row, const nowData_Switch &sw, const nowData_Port &pd, const StPortTextContext &ctx,
                      QString *out, QString *rowName)
{
    // The records hold 24 ports whatever the caller asks.
    if (ctx.port < 1 || ctx.port > kSettingMaxPorts)
        return false;
    const int i = ctx.port - 1;
    const CGRV8675SettingCommon t;
    // index1 is captured by value because it is a parameter of the outer lambda and is gone when
    // the inner one runs; t outlives every use in this function.
    auto radio = [&](int index1) { return [&t, index1](int v) { return t.getSelectRadiobuttonTable(index1, v); }; };
    QString text;
    switch (row) {
    case PORT_ITEM_PORT_ACTION: text = Marked(t, pd.portUse[i], radio(2)); break;
    case PORT_ITEM_AUTO_CROSSOVER: text = Marked(t, pd.autoCrossover[i], radio(2)); break;
    case PORT_ITEM_SPEED_DOWNSHIFT: text = Marked(t, pd.speedDownshift[i], radio(2)); break;
    case PORT_ITEM_FLOW_CONTROL: text = Marked(t, pd.flowControl[i], radio(2)); break;
    case PORT_ITEM_LOOP_DETECT: text = Marked(t, pd.loopDetect[i], radio(2)); break;
    case PORT_ITEM_SPEED:
        // Speed codes count from 1 and the table from 0, so code 1 picks entry 0.
        text = Marked(t, pd.speed[i], [&](int v) { return t.getSpeedTable(v - 1); });
        break;
    case PORT_ITEM_KALDO_BLOCK: text = Marked(t, pd.blockKaldoFrames[i], radio(ctx.grv6958 ? 2 : 3)); break;
    case PORT_ITEM_NON_KALDO_BLOCK: text = Marked(t, pd.blockOtherFrames[i], radio(3)); break;
    case PORT_ITEM_DSCP_REMARKING:
        text = Marked(t, pd.dscpRemarking[i], [&](int v) { return t.getRemarkingTable(v); });
        break;
    case PORT_ITEM_TX_SHAPING:
        text = Marked(t, pd.txShaping[i], [&](int v) { return t.getShapingTable(v); });
        break;
    case PORT_ITEM_RX_POLICING:
        text = Marked(t, pd.rxPolicing[i], [&](int v) { return t.getShapingTable(v); });
        break;
    case PORT_ITEM_VLAN_MODE: {
        const int mode = pd.vlan[i].mode;
        // The record holds access 0, trunk 1, hybrid 2, while the text table starts with hybrid: 0
        // maps to 1, 1 to 2 and 2 to 0. This is the inverse of the mapping ToThreadValue applies,
        // and the two must change together.
        if (mode == 0 || mode == 1 || mode == 2)
            text = t.getTagVlanModeTable(mode == 0 ? 1 : mode == 1 ? 2 : 0);
        else if (mode == -1 || mode == -2)
            text = Marked(t, mode, nullptr);
        else
            return false;
        break;
    }
    case PORT_ITEM_POE_CLASS: {
        // The stored codes are not consecutive, so each is mapped to its table entry by hand. An
        // unknown code returns false and leaves the cell alone.
        const int v = pd.poeClass[i];
        if (v == -1 || v == -2)
            text = Marked(t, v, nullptr);
        else if (v == 0)
            text = t.getPoeClassSettingTable(0);
        else if (v == kPoeClassCode3)
            text = t.getPoeClassSettingTable(1);
        else if (v == kPoeClassCode4)
            text = t.getPoeClassSettingTable(2);
        else
            return false;
        break;
    }
    case PORT_ITEM_POE_SUPPLY: {
        // Unread and failed reads show as every other row does; any other
        // value but 0 (enabled) is "無効".
        const int v = pd.poeSupply[i];
        text = Marked(t, v, [&](int s) { return t.getPoESupplyModeString(s == 0 ? 0 : 1); });
        break;
    }
    default:
        if (row >= PORT_ITEM_ACCESS_VLAN && row <= PORT_ITEM_TRUNK_VLAN_33) {
            if (!ctx.macKnown)
                return false;
            if (ctx.grv6958) {
                // Stands in when the caller gives no cursor. It starts at 0 on each call, so
                // packing the joined VLANs over several rows needs the caller's own cursor.
                int scratch = 0;
                VlanRowText_GRV6958(row, sw, pd.vlan[i], ctx.trunkCursor ? ctx.trunkCursor : &scratch, &text,
                                    rowName);
            } else {
                VlanRowText_GRV8675(row, sw, pd.vlan[i], &text, rowName);
            }
        } else if (row >= PORT_ITEM_MULTIPLE_VLAN_GROUP && row <= PORT_ITEM_MULTIPLE_VLAN_GROUP_24) {
            // Groups count from 1, measured from the title row; the array index is one less.
            const int g = row - PORT_ITEM_MULTIPLE_VLAN_TITLE;
            const int v = pd.multipleVlan[i][g - 1];
            if (v == 0 || v == 1)
                text = QStringLiteral("%1%2 : %3")
                           .arg(t.getOtherStringTable(SETTING_TEXT_GROUP))
                           .arg(g)
                           .arg(t.getTagVlanTrunkJoinLeaveTable(v));
            else if (v == -1 || v == -2)
                text = Marked(t, v, nullptr);
            else {
                qDebug("MultipleVLAM_Unknown_Type");
                return false;
            }
        } else if (row >= PORT_ITEM_TX_FRAME_COUNTER && row <= PORT_ITEM_TX_FRAME_COUNTER_5) {
            // The slot counts from 1, measured from the title row. Slots above the number of
            // counters in use are refused, so their cells are not written.
            const int k = row - PORT_ITEM_FRAME_COUNTER_TITLE;
            if (k > ctx.frameCounterCount)
                return false;
            text = Marked(t, pd.txCounterType[i][k - 1], [&](int code) {
                // Codes 26 to 28 sit at table entries 18 to 20, so 27 reads entry 19.
                // ToThreadValue adds the same 8 on the way out.
                return t.getTxFrameCounterTable(code >= 26 && code <= 28 ? code - 8 : code);
            });
        } else if (row >= PORT_ITEM_RX_FRAME_COUNTER && row <= PORT_ITEM_RX_FRAME_COUNTER_5) {
            // Receive rows are counted from the last transmit row, so the first of them is slot 1;
            // their codes index the table directly.
            const int k = row - PORT_ITEM_TX_FRAME_COUNTER_5;
            if (k > ctx.frameCounterCount)
                return false;
            text = Marked(t, pd.rxCounterType[i][k - 1], [&](int code) { return t.getRxFrameCounterTable(code); });
        } else {
            return false;
        }
    }
    *out = kBlanks + text;
    return true;
}

// Inserts at most one break and returns the text unchanged when none is needed; WrapRepeatedly
// takes that equality as its sign to stop.
QString WrapTextOnce(const QFontMetrics &fm, int width, const QString &text, const QString &prefix)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    QString output;
    QString line;
    bool broken = false;
    for (const QChar c : text) {
        // A break already in the text starts the measurement afresh, so every line is measured on
        // its own.
        if (c == QLatin1Char('\n')) {
            output += line + c;
            line.clear();
            continue;
        }
        // Never break before the first character of a line: a character
        // wider than the column would otherwise break forever.
        if (!broken && !line.trimmed().isEmpty()
            && fm.horizontalAdvance(c) + fm.horizontalAdvance(line) >= width) {
            // The indent goes straight into the output and the remainder is copied unmeasured. On
            // the next pass the indent is part of the text and counts towards the width of its
            // line.
            output += line + QLatin1Char('\n') + kBlanks + prefix;
            line.clear();
            broken = true;
        }
        line += c;
    }
    return output + line;
}

namespace {

// Runs WrapTextOnce until nothing changes. A text that needs two breaks takes three passes: two
// that add a break each and one that returns its input.
QString WrapRepeatedly(const QFontMetrics &fm, int width, QString text, const QString &prefix)
{
    // Each step breaks one line; a text of n characters needs fewer than n.
    for (int step = 0; step <= text.size(); ++step) {
        const QString next = WrapTextOnce(fm, width, text, prefix);
        if (next == text)
            break;
        text = next;
    }
    return text;
}

} // namespace

QString WrapSwitchValueText(const QFontMetrics &fm, int width, const QString &text, const QString &prefix)
{
    return WrapRepeatedly(fm, width, text, prefix);
}

QString WrapPortValueText(const QFontMetrics &fm, int width, const QString &text, int item, const QString &prefix)
{
    QString t = text;
    // Puts the "[VID=...]" part on an indented line of its own before any width is measured, so
    // "Office[VID=20]" takes two lines even in a wide column.
    if (item >= PORT_ITEM_ACCESS_VLAN && item <= PORT_ITEM_TRUNK_VLAN_33)
        t.replace(QLatin1String("["), QStringLiteral("\n%1[").arg(kBlanks));
    return WrapRepeatedly(fm, width, t, prefix);
}

// Every source is optional: when the store, the services or a single lookup is unavailable, the
// fields concerned keep the defaults of StSwitchDeviceTexts. Lookups that return a status use 0
// for success.
StSwitchDeviceTexts CGRV8675SettingDisplay::DeviceTexts() const
{
    StSwitchDeviceTexts texts;
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    if (store) {
        StModelDataInfo data;
        if (store->GetModelDataInfo(m_mac, data) == 0)
            texts.systemName = data.GetSystemName();
        texts.label = store->GetModelLabel(m_mac);
        texts.snapshotEnabled = store->GetSnapShotEnable(m_mac);
        StModelDetailInfo detail;
        if (store->GetModelDetailInfo(m_mac, detail) == 0)
            texts.energySaving = detail.GetEnergySaving();
    }
    CMainWindowServices *services = CMainWindowServices::GetServices();
    if (CSnapshot *snapshot = services ? services->GetCSnapshot() : nullptr) {
        StModelCommentInfo comment;
        if (snapshot->GetModelCommentInfo(m_mac, comment) == 0)
            texts.comment = comment.GetComment();
    }
    return texts;
}

// The cache holds the text before wrapping, so an unchanged row costs no font measurement. It also
// means a new column width alone does not wrap a row again; its cache entry has to go first.
void CGRV8675SettingDisplay::SetRowText(QTableWidget *table, int row, const QString &text, bool switchTable)
{
    QMap<int, QString> &cache = switchTable ? m_switchTextCache : m_portTextCache;
    const auto cached = cache.constFind(row);
    if (cached != cache.constEnd() && *cached == text)
        return;
    int &base = switchTable ? m_switchBaseHeight : m_portBaseHeight;
    const QFontMetrics fm(table->font());
    // A line of the font in use, Japanese included, and the grid line.
    const int line = LinesHeight(fm, 1);
    // Negative means not measured yet. The height is taken once per table, before this function
    // has enlarged any row; measuring later could take an enlarged row for the base.
    if (base < 0)
        base = std::max(table->rowHeight(switchTable ? 0 : 1), line + 3);
    // 250 in the switch table and 180 in the port table at the form's
    // widths, more where the font widened them.
    const int wrapWidth = table->columnWidth(2) - kSettingValueWrapMargin;
    // In the switch table the wrapped lines of rows 36 to 67 are indented by nine more spaces
    // after the usual four; the port table adds no extra indent.
    const QString wrapped = switchTable
        ? WrapSwitchValueText(fm, wrapWidth, text, row >= 36 && row <= 67 ? QStringLiteral("         ") : QString())
        : WrapPortValueText(fm, wrapWidth, text, row, QString());
    const int breaks = wrapped.count(QLatin1Char('\n'));
    // A single line keeps the base height. With breaks, one line height per line is added to the
    // base: base 30, line height 15 and one break give 30 + 2 * 15 = 60.
    table->setRowHeight(row, breaks == 0 ? base : base + (breaks + 1) * std::max(fm.lineSpacing(), line));
    if (QTableWidgetItem *item = table->item(row, 2))
        item->setText(wrapped);
    cache.insert(row, text);
}

void CGRV8675SettingDisplay::UpdateSwitchRowValue(int row)
{
    // Gathered before the mutex is taken, so the store and snapshot lookups do not run while it is
    // held. Other rows do not use these texts and skip the lookups.
    const StSwitchDeviceTexts device = (row >= 0 && row <= 4 && !m_constructing) ? DeviceTexts() : StSwitchDeviceTexts();
    QString text;
    bool has;
    {
        // Held only while the text is built from the shared record; the table is touched after it
        // is released.
        QMutexLocker lock(&m_dataMutex);
        has = SwitchRowValueText(row, m_switchData, device, m_constructing, &text);
    }
    if (has)
        SetRowText(m_ui->tableWidget_switch, row, text, true);
}

void CGRV8675SettingDisplay::UpdatePortRowValue(int row)
{
    StPortTextContext ctx;
    ctx.port = m_currentPort;
    ctx.grv6958 = IsGRV6958Model(m_mac);
    // A MAC of "0" means no switch is set, and the VLAN rows are then left as they are.
    ctx.macKnown = m_mac != "0";
    ctx.frameCounterCount = m_frameCounterCount;
    // The cursor is a member so that it survives from one row's update to the next. Updating trunk
    // rows singly or out of order would shift which VLAN each shows.
    ctx.trunkCursor = &m_trunkCursor;
    QString text;
    QString rowName;
    bool has;
    {
        QMutexLocker lock(&m_dataMutex);
        has = PortRowValueText(row, m_switchData, m_portData, ctx, &text, &rowName);
    }
    // Rows that leave the name empty keep the one already in the table.
    if (!rowName.isEmpty()) {
        if (QTableWidgetItem *name = m_ui->tableWidget_port->item(row, 1))
            name->setText(rowName);
    }
    if (has)
        SetRowText(m_ui->tableWidget_port, row, text, false);
    // The trunk-row visibility rule of an open tagged VLAN section belongs to
    // the display operation.
}
