// The bandwidth usage of one switch: every linked port's octet counters,
// from one bulk exchange where the switch offers it, else two requests per
// port. The port records turn two samples into the usage levels.

#include "model_info.h"

#include "bulk_status_records.h"
#include "ext_func_readers.h"
#include "main_window_services.h"
#include "network_controller.h"
#include "query_support.h"
#include "tzn_standard_c_lib.h"

#include <QMutexLocker>

using query::Aborted;
using query::LogFailure;

namespace {

const char kName[] = "CModelInfo::GetSwDetailInfo_BandwidthUsage";
// Bit 4 of the thirteenth setting value: the switch answers the version-2
// counter read.
constexpr int kExtFlagsValue = 12;
constexpr int kV2CounterBit = 0x10;
// The link code of a stack link: it has no counters of its own.
constexpr int kStackLinkCode = 8;

} // namespace

// Copies the stored link and PoE fields out under the mutex, which is released on return, so the
// sampling loop does not hold this lock while it waits for the switch. It returns false when the
// switch or the port has no record, and out is then left as it was.
bool CModelInfo::ReadPortForSample(const QByteArray &mac, int port, StPortSampleBase &out)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return false;
    const StModelDataInfo &record = m_modelDataInfoList.at(position);
    int entry = 0;
    if (!record.FindPortInfo(port, entry))
        return false;
    const StModelPortInfo &info = record.m_portInfoList.at(entry);
    out.m_linkCode = info.GetPortStatus();
    out.m_poeClass = info.GetPoeClass();
    out.m_poeStatus = info.GetPoeStatus();
    out.m_poePower = info.GetPoeSupply();
    out.m_comboStatus = info.GetComboMedium();
    return true;
}

// Splits each 64-bit counter into the two 32-bit halves SetModelPortInfo takes, low half first: tx
// = 0x100000005 is passed as 5, then 1. The fields in base go back as they were read, so only the
// counters bring new data.
int CModelInfo::StorePortSample(const QByteArray &mac, int port, const StPortSampleBase &base, quint64 tx,
                                quint64 rx)
{
    return SetModelPortInfo(mac, port, base.m_linkCode, static_cast<quint32>(tx & 0xFFFFFFFFu),
                            static_cast<quint32>(tx >> 32), static_cast<quint32>(rx & 0xFFFFFFFFu),
                            static_cast<quint32>(rx >> 32), base.m_poeClass, base.m_poeStatus, base.m_poePower,
                            base.m_comboStatus, 3);
}

// Returns 0 after a full pass and -1 as soon as a step ends it. On -1 the ports already handled
// keep their new samples, and no update is announced.
int CModelInfo::GetSwDetailInfo_BandwidthUsage(const TznThreadFlag *stop, const TznThreadFlag *request,
                                               const QByteArray &mac)
{
    StModelDataInfo record;
    GetModelDataInfo(mac, record);
    uint8_t macBytes[6];
    CNetworkController *controller = query::ControllerFor(mac, macBytes);
    if (!controller)
        return -1;
    QList<int> unitCounts;
    QList<int> unitOffsets;
    GetStackPortCountList(record, unitCounts, unitOffsets);
    const bool bulk = (record.GetFuncInfo().GetValue(kExtFlagsValue) & kV2CounterBit) != 0;
    const int stackWord = record.GetStackInfo().GetValue2();
    const int portCount = GetModelDataInfoPortCnt(mac);

    StBulkPortAllV2 answer;
    if (bulk) {
        // Asked once, before the loop: this single answer serves every port below.
        const int ret = ExtFunc_GetStatusPortAllV2_AttributeID4(mac, 0, 0, 1, 2, QList<int>{3, 4}, &answer);
        if (query::StepEnds(ret, kName, __LINE__, "ExtFunc_GetStatusPortAllV2_AttributeID4", stop, request))
            return -1;
    }

    for (int serial = 1; serial <= portCount; ++serial) {
        // The loop counts ports serially from 1, while records and requests go by the stack port
        // number, so everything below must use port, not serial.
        const int port = ConvertPortNumberToStackPortNumber(serial, unitCounts, unitOffsets);
        StPortSampleBase base;
        // The link code is looked at only after a successful read. A port without a record or with
        // link code 0 has its port info deleted and is not sampled.
        if (!ReadPortForSample(mac, port, base) || base.m_linkCode == 0) {
            DelModelPortInfo(mac, port, true);
            continue;
        }
        quint64 tx = 0;
        quint64 rx = 0;
        // A stack link skips both ways of reading and is stored with tx and rx at 0.
        if (base.m_linkCode != kStackLinkCode) {
            if (bulk) {
                int64_t first = 0;
                int64_t second = 0;
                if (CNetworkController::GetPortTrafficFromStatusPortAll(answer, port, &first, &second, stackWord)
                    != 0)
                    return -1;
                // The casts keep all 64 bits, so a counter with its top bit set stays a large
                // unsigned number.
                tx = static_cast<quint64>(first);
                rx = static_cast<quint64>(second);
            } else {
                int64_t value = 0;
                int ret = controller->GetPortTxTraffic(macBytes, port, &value);
                if (query::StepEnds(ret, kName, __LINE__, "GetPortTxTraffic", stop, request))
                    return -1;
                // Saved before the next request, which reuses value for the receive counter.
                tx = static_cast<quint64>(value);
                ret = controller->GetPortRxTraffic(macBytes, port, &value);
                if (query::StepEnds(ret, kName, __LINE__, "GetPortRxTraffic", stop, request))
                    return -1;
                rx = static_cast<quint64>(value);
            }
        }
        StorePortSample(mac, port, base, tx, rx);
    }

    // Announced after the loop, so listeners are told once per pass, and only when the sampled
    // switch is the selected one.
    if (mac == query::SelectedMac()) {
        if (CMainWindowServices *services = query::Services()) {
            OutputDebugLog(QStringLiteral("** [Emit] NotifyConnectPortInfoUpdate *****"));
            services->EmitNotifyConnectPortInfoUpdate();
            services->EmitNotifyDetailDevInfoUpdate();
        }
    }
    return 0;
}
