// The detail text of the selected device: one builder per device kind, made
// of one-line items, and the switch's blocks for fans, temperature, PoE
// supply, link aggregation and power supply units.
#include "tznmonitor.h"

#include "add_device_info.h"
#include "model_info.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "snapshot.h"
#include "event_queue.h"
#include "tzn_standard_c_lib.h"

#include <QMap>
#include <QMetaObject>

#include <cmath>
#include <cstring>

namespace {

// The function value that is 1 when the switch reports fans, temperature and
// power supplies per unit, and the stack state of a stacked switch.
constexpr int kPeripheralPerUnitValue = 4;
// Compared with the second value of the switch's stack info when the detail text picks the unit to
// show.
constexpr int kStacked = 2;
// Units are numbered from the switch itself at 1. Stack members follow from 2, so stack ID 0 is
// unit 2 and stack ID 3 is unit 5.
constexpr int kSwitchUnit = 1;
constexpr int kFirstMemberUnit = 2;
// A reading of 255 stands for no temperature, and the temperature line is then left out.
constexpr int kUnknownTemperature = 255;
// The "two values" that go with the over-budget state.
constexpr int kPoeReportPort = 0;
constexpr int kPoeReportValue = 11;

// Link codes of a port that has a link to a device (not down, not a stack
// link, not an abnormal link).
bool HasDeviceLink(int code)
{
    // Within 2 to 16 this leaves out 8, 11 and 12. CreateOutputPoeBlock uses the answer to tell a
    // port still waiting for its device from one with nothing attached.
    return (code >= 2 && code <= 7) || code == 9 || code == 10 || (code >= 13 && code <= 16);
}

// The key is the position of the value in the clock status list, so the order of that list decides
// which caption a value gets.
const QMap<int, QString> &ClockStatusCaptions()
{
    static const QMap<int, QString> captions{{0, QStringLiteral("Primary v1 Multicast : ")},
                                             {1, QStringLiteral("Primary v2 Multicast : ")},
                                             {2, QStringLiteral("Secondary v1 Multicast : ")},
                                             {3, QStringLiteral("Secondary v2 Multicast : ")}};
    return captions;
}

} // namespace

// ---- Item lines ------------------------------------------------------------

QString TZNmonitor::CreateOutputItemLabel(const QString &label)
{
    // The label, model, comment, maker and MAC address lines end with their own newline, so the
    // builders can join them without separators.
    return tr("ラベル：%1").arg(label) + QLatin1Char('\n');
}

QString TZNmonitor::CreateOutputItemDeviceModel(const QString &model)
{
    return tr("機種名：%1").arg(model) + QLatin1Char('\n');
}

QString TZNmonitor::CreateOutputItemComment(const QString &comment)
{
    return tr("コメント：%1").arg(comment) + QLatin1Char('\n');
}

QString TZNmonitor::CreateOutputItemMaker(const QString &maker)
{
    return tr("メーカー：%1").arg(maker) + QLatin1Char('\n');
}

QString TZNmonitor::CreateOutputItemMacAddress(const QString &mac)
{
    return tr("MACアドレス：%1").arg(mac) + QLatin1Char('\n');
}

// Unlike the item lines above, this one has no newline at its end. Whatever is appended after it
// has to begin with one, as the clock status, fan, temperature and link aggregation lines do.
QString TZNmonitor::CreateOutputItemSnapshot(bool enabled)
{
    return tr("スナップショット機能：%1").arg(enabled ? tr("On") : tr("Off"));
}

QString TZNmonitor::CreateOutputPowerSaving(int modelNo, int energySaving)
{
    return CAddDeviceInfoManager::GetInstance()->GetPowerSavingText(modelNo, energySaving);
}

// Gives one line per known position, each starting with a newline because it follows the snapshot
// line. An empty list gives an empty string, so the text then ends with the snapshot line.
QString TZNmonitor::CreateOutputDanteClockStatus(const QStringList &clockStatus)
{
    QString text;
    const QMap<int, QString> &captions = ClockStatusCaptions();
    for (int i = 0; i < clockStatus.size(); ++i) {
        const auto caption = captions.constFind(i);
        // Positions without a caption are skipped: with five entries, the one at index 4 adds
        // nothing.
        if (caption != captions.constEnd())
            text += QLatin1Char('\n') + *caption + clockStatus.at(i);
    }
    return text;
}

// Looks up the wattage for a port's class code. The code is one higher than the class shown to the
// user: code 1 is class 0 with 15.4 W, and code 5 is class 4 with 30 W. Returns 0 on success. For
// an unknown code or a null pointer it returns -1 and leaves the output untouched, so callers must
// set their own default.
int TZNmonitor::ConvertPoeClassToPower(double *watts, int classCode)
{
    static const QMap<int, double> power{{0, 0.0}, {10, 0.0}, {1, 15.4}, {4, 15.4}, {2, 4.0}, {3, 7.0},
                                         {5, 30.0}, {6, 45.0}, {7, 60.0}, {8, 75.0}, {9, 90.0}};
    const auto found = power.constFind(classCode);
    if (found == power.constEnd() || !watts)
        return -1;
    *watts = *found;
    return 0;
}

// ---- Builders ------------------------------------------------------------------

QString TZNmonitor::CreateOutputDetailDeviceInfo4Term(const QByteArray &mac)
{
    // Label and comment start as default objects, and the comment keeps its default when there is
    // no snapshot object. The text therefore has the same lines for every device, some possibly
    // with nothing after the caption.
    StModelLabelInfo label;
    m_modelInfo->GetModelLabelInfo(mac, label);
    StModelCommentInfo comment;
    if (m_snapshot)
        m_snapshot->GetModelCommentInfo(mac, comment);
    return CreateOutputItemLabel(label.GetModelLabel()) + CreateOutputItemDeviceModel(label.GetModelName())
           + CreateOutputItemComment(comment.GetComment()) + CreateOutputItemMaker(label.GetModelMaker())
           + CreateOutputItemMacAddress(ConvertMacAddressToString(mac))
           + CreateOutputItemSnapshot(label.GetSnapShotEnable());
}

// The terminal text with the clock lines added at its end. This relies on the terminal text ending
// without a newline.
QString TZNmonitor::CreateOutputDetailDeviceInfo4Dante(const QByteArray &mac)
{
    StDanteInfo dante;
    m_modelInfo->GetDanteInfo(mac, dante);
    return CreateOutputDetailDeviceInfo4Term(mac) + CreateOutputDanteClockStatus(dante.GetClockStatusList());
}

// Builds the switch text from four records: label, comment, detail and model data. The fixed lines
// come first, then the optional blocks. An optional block is added only when its value is
// reported, and brings its own leading newline.
QString TZNmonitor::CreateOutputDetailDeviceInfo4Slave(const QByteArray &mac)
{
    StModelLabelInfo label;
    m_modelInfo->GetModelLabelInfo(mac, label);
    StModelCommentInfo comment;
    if (m_snapshot)
        m_snapshot->GetModelCommentInfo(mac, comment);
    StModelDetailInfo detail;
    m_modelInfo->GetModelDetailInfo(mac, detail);
    StModelDataInfo record;
    m_modelInfo->GetModelDataInfo(mac, record);
    const int modelNo = m_modelInfo->GetModelNo(mac);
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();

    QString text = CreateOutputItemLabel(label.GetModelLabel()) + CreateOutputItemDeviceModel(label.GetModelName())
                   + CreateOutputItemComment(comment.GetComment()) + CreateOutputItemMaker(label.GetModelMaker());
    text += tr("IPアドレス：%1").arg(detail.GetIpAddr()) + QLatin1Char('\n');
    text += CreateOutputItemMacAddress(ConvertMacAddressToString(mac));
    text += tr("シリアル番号：%1").arg(detail.GetSerialNo()) + QLatin1Char('\n');
    text += tr("ファームウェア：%1").arg(detail.GetFirmwareRevision()) + QLatin1Char('\n');
    text += CreateOutputItemSnapshot(label.GetSnapShotEnable());
    text += CreateOutputPowerSaving(modelNo, detail.GetEnergySaving());

    // A stack that reports per unit shows the member chosen with the stack
    // buttons; everything else shows the switch itself.
    int unit = kSwitchUnit;
    // Both conditions are needed: a switch that does not report per unit, or is not stacked, has
    // its values read from unit 1 whatever stack ID is selected.
    if (record.GetFuncInfo().GetValue(kPeripheralPerUnitValue) == 1 && record.GetStackInfo().GetValue2() == kStacked) {
        const int stackId = detail.GetSelectStackID();
        if (stackId >= 0 && stackId <= 3) {
            // Stack IDs 0 to 3 become units 2 to 5. With ID 2 selected, the fan, temperature and
            // power supply blocks below all read unit 4.
            unit = stackId + kFirstMemberUnit;
        } else {
            // An ID outside 0 to 3 is only logged. The unit stays 1, so the text shows the switch
            // itself.
            OutputDebugLog(QStringLiteral("[Inf][%1][%2]SelectStackID Error. MAC:%3 StackID:%4")
                               .arg(QStringLiteral("TZNmonitor::CreateOutputDetailDeviceInfo4Slave"))
                               .arg(__LINE__)
                               .arg(ConvertMacAddressToString(mac))
                               .arg(stackId));
        }
    }

    const int fanStatus = detail.GetUnitFanStatus(unit);
    // A negative status leaves out the whole fan block, speeds included. A status above 1 still
    // prints the caption and the speeds, but no state word.
    if (fanStatus >= 0) {
        text += QLatin1Char('\n') + tr("ファンの状態：");
        if (fanStatus == 0)
            text += tr("正常");
        else if (fanStatus == 1)
            text += tr("異常");
        for (const QPair<int, int> &fan : detail.GetUnitFanList(unit))
            text += QLatin1Char('\n') + tr("ファン%1回転数：%2rpm").arg(fan.first).arg(fan.second);
    }
    const int temperature = detail.GetUnitTemperature(unit);
    if (temperature != kUnknownTemperature)
        text += QLatin1Char('\n') + tr("内部温度：%1℃").arg(temperature);

    if (table->IsPoePowerReported(modelNo))
        text += CreateOutputPoeBlock(mac, modelNo);

    // A negative type leaves the line out, while 0 or a value above 3 is shown as disabled.
    const int lag = detail.GetLinkAggregationType();
    if (lag >= 0) {
        QString type;
        switch (lag) {
        case 1:
            type = tr("タイプA (ポート21-22)");
            break;
        case 2:
            type = tr("タイプB (ポート21-22・ポート23-24)");
            break;
        case 3:
            type = tr("タイプC (ポート21-24)");
            break;
        default:
            type = tr("無効 ");
            break;
        }
        text += QLatin1Char('\n') + tr("リンクアグリゲーション：%1").arg(type);
    }
    for (const StModelDetailInfo::StPowerSupply &supply : detail.GetUnitPowerSupplyList(unit)) {
        text += QLatin1Char('\n') + tr("電源ユニット") + QLatin1Char('\n')
                + tr("  Power slot %1 : %2(FAN : %3rpm)").arg(supply.slot).arg(supply.status).arg(supply.fanRpm);
    }
    return text;
}

// Makes one pass over the ports for two separate sums. maxDraw is what the connected devices may
// draw at most and is compared with the budget, while supplied is what the ports deliver now. As a
// side effect, a completed pass queues the over-budget state for reporting.
QString TZNmonitor::CreateOutputPoeBlock(const QByteArray &mac, int modelNo)
{
    QList<StModelPortInfo> ports;
    m_modelInfo->GetModelPortInfo(mac, ports);
    double maxDraw = 0.0;
    double supplied = 0.0;
    bool pending = false;
    // Collected apart from the text because both totals are printed above the port lines and are
    // known only after the loop.
    QList<QPair<int, QString>> lines;   // (port, line), in port order

    for (const StModelPortInfo &port : qAsConst(ports)) {
        double draw = 0.0;
        QByteArray device;
        if (GetConnectMacAddress(mac, port.GetPort(), &device) != 0) {
            // A linked port whose device is not known yet may draw anything;
            // a port without a link draws nothing.
            if (HasDeviceLink(port.GetPortStatus()))
                pending = true;
        } else {
            // A consumption set for the device wins over its PoE class. Otherwise the class
            // decides: with code 3 the port counts as 7 W. A code missing from the table counts as
            // 0 W.
            StModelLabelInfo label;
            m_modelInfo->GetModelLabelInfo(device, label);
            if (label.GetPowerConsumptionSet())
                draw = label.GetPowerConsumption();
            else if (ConvertPoeClassToPower(&draw, port.GetPoeClass()) != 0)
                draw = 0.0;
        }
        // Added before the class check below, so a device with a set consumption counts towards
        // the maximum even when its port gets no line of its own.
        maxDraw += draw;

        const int classCode = port.GetPoeClass();
        if (classCode < 1 || classCode > 9)
            continue;
        // The delivered power is separate from the maximum draw. A port with class code 3 that
        // delivers 5.2 W adds 7 to maxDraw and 5.2 to supplied.
        const double power = port.GetPoeSupply();
        QString powerText;
        // A single NaN added to supplied would turn the whole sum into NaN, so such a port shows
        // dashes and is left out of the sum.
        if (std::isnan(power)) {
            OutputDebugLog(QStringLiteral("!!!!!!!!!! dPortPowerSupply is Nan. !!!!!!!!!!"));
            powerText = QStringLiteral("----");
        } else {
            powerText = QString::number(power);
            supplied += power;
        }
        // The two strings are filled in by one arg call, so a percent sign in the port name cannot
        // be taken for a placeholder. The class is shown as code minus 1, so code 5 reads as class
        // 4.
        const QString line = QLatin1Char('\n')
                             + tr("    ポート%1：%2W (クラス%3)")
                                   .arg(ConvertPortNumberToString(mac, port.GetPort()), powerText)
                                   .arg(classCode - 1);
        // Insertion by port number, since the port list may come in another order. Comparing with
        // <= puts a repeated port number after the earlier one. With ports 3 and 7 in the list,
        // port 5 goes in at index 1.
        int at = 0;
        while (at < lines.size() && lines.at(at).first <= port.GetPort())
            ++at;
        lines.insert(at, qMakePair(port.GetPort(), line));
    }

    // The budget belongs to the model, not to the single device. A draw equal to it is not over:
    // 370 W against 370 W reports false.
    const double budget = CAddDeviceInfoManager::GetInstance()->GetPoeMaxSupplyPower(modelNo);
    QString text = QStringLiteral("\n");
    if (pending)
        text += tr("接続機器への最大供給電力量の合計：%1").arg(tr("取得中"));
    else
        text += tr("接続機器への最大供給電力量の合計：%1W").arg(maxDraw);
    text += QLatin1Char('\n') + tr("供給電力量：%1W / %2W").arg(supplied).arg(budget);
    for (const auto &line : qAsConst(lines))
        text += line.second;

    // While a total is pending the last reported state stands: a device
    // still being learned would otherwise report "below" and "above" in turn.
    if (!pending)
        QueuePoeOverBudgetReport(mac, maxDraw > budget);
    return text;
}

// ---- Over-budget report --------------------------------------------------------

void TZNmonitor::QueuePoeOverBudgetReport(const QByteArray &mac, bool over)
{
    // The text is built under m_mutex, and the report's notification may
    // reach a slot that takes it: the report is sent once the current slot
    // has returned and released the lock.
    m_poeOverBudgetReports.insert(mac, over);
    // A call already on its way will pick up this entry too. Several texts built before it runs
    // therefore cause one sending round, with the last state given for each device.
    if (m_poeReportQueued)
        return;
    m_poeReportQueued = true;
    QMetaObject::invokeMethod(this, [this] { SendPoeOverBudgetReports(); }, Qt::QueuedConnection);
}

// Runs from the event loop, after the slot that queued it has returned. Sends one update and one
// notification per device collected since the last round.
void TZNmonitor::SendPoeOverBudgetReports()
{
    // The flag and the table are reset before anything is sent. A report queued by a slot that a
    // notification reaches then lands in the emptied table and starts a new round, and the loop
    // below walks its own copy undisturbed.
    m_poeReportQueued = false;
    const QHash<QByteArray, bool> reports = m_poeOverBudgetReports;
    m_poeOverBudgetReports.clear();
    // Without a network manager the collected reports are dropped, not kept for later.
    if (!m_networkManager)
        return;
    StEventData zero;
    std::memset(&zero, 0, sizeof(zero));
    for (auto it = reports.constBegin(); it != reports.constEnd(); ++it) {
        // The over-budget state goes in as 1 or 0, and the value returned by the update decides
        // what the notification asks for.
        const int bits = m_networkManager->UpdateEventInfo(it.key(), EV_POE_MAX_SUPPLY_LEVEL, kPoeReportPort,
                                                           kPoeReportValue, zero, it.value() ? 1 : 0);
        m_networkManager->SendNotifyRequest(bits, QStringLiteral("PoE Over Max Supply State."));
    }
}

// ---- Connected device of a port --------------------------------------------------

int TZNmonitor::GetConnectMacAddress(const QByteArray &parent, int port, QByteArray *mac)
{
    // Looks for a device link on the port first and for a terminal second, so a device link wins
    // if both exist. Returns 0 when one is found, otherwise -1 with the output untouched. The
    // output pointer may be null when only the existence matters.
    StConnectInfo link;
    if (GetConnectInfoByPort(parent, port, &link) == 0) {
        if (mac)
            *mac = link.GetMacAddr();
        return 0;
    }
    StTermConnectInfo term;
    if (GetTermConnectInfoByPort(parent, port, &term) == 0) {
        if (mac)
            *mac = term.GetMacAddr();
        return 0;
    }
    return -1;
}

// Returns the first link whose parent and port both match. On -1, for no match or no network
// manager, the output object is left as it was.
int TZNmonitor::GetConnectInfoByPort(const QByteArray &parent, int port, StConnectInfo *info)
{
    if (!m_networkManager)
        return -1;
    QList<StConnectInfo> links;
    m_networkManager->GetConnectInfo(parent, links);
    for (const StConnectInfo &link : qAsConst(links)) {
        // The parent is compared as well as the port, so an entry recorded under another parent
        // cannot match by its port number alone.
        if (link.GetParentMacAddr() == parent && link.GetPort() == port) {
            if (info)
                *info = link;
            return 0;
        }
    }
    return -1;
}

// The same search as GetConnectInfoByPort, over the terminals. A terminal that is not among the
// shown ones counts as not connected here.
int TZNmonitor::GetTermConnectInfoByPort(const QByteArray &parent, int port, StTermConnectInfo *info)
{
    if (!m_networkManager)
        return -1;
    QList<StTermConnectInfo> terms;
    m_networkManager->GetTermConnectInfo(parent, terms);   // the shown ones
    for (const StTermConnectInfo &term : qAsConst(terms)) {
        if (term.GetParentMacAddr() == parent && term.GetPort() == port) {
            if (info)
                *info = term;
            return 0;
        }
    }
    return -1;
}
