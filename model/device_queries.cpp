// The Dante device queries: name, the full detail reading, the lighter
// periodic refresh and the clock status. Answers come from the store's
// Dante source (the controller facade unless a test gave another one); a
// query that fails keeps what the record held for that value.

#include "model_info.h"

#include "dante_info_source.h"
#include "main_window_services.h"
#include "network_manager.h"
#include "query_support.h"
#include "tzn_standard_c_lib.h"

using query::Aborted;
using query::LogFailure;

namespace {

const char kCommonName[] = "CModelInfo::GetDanteCommonInfo";
const char kDetailName[] = "CModelInfo::GetDanteDetailInfo";
const char k2ndName[] = "CModelInfo::GetDanteDetailInfo2nd";

// Signals only for the selected device; an update of another one is stored without this signal.
// Without services it does nothing.
void EmitDanteInfoIfSelected(const QByteArray &mac)
{
    if (mac != query::SelectedMac())
        return;
    if (CMainWindowServices *services = query::Services()) {
        OutputDebugLog(QStringLiteral("** [Emit] NotifyDANTEInfoUpdate *****"));
        services->EmitNotifyDANTEInfoUpdate();
    }
}

void EmitDetailDevInfo()
{
    if (CMainWindowServices *services = query::Services()) {
        OutputDebugLog(QStringLiteral("** [Emit] NotifyDetailDevInfoUpdate *****"));
        services->EmitNotifyDetailDevInfoUpdate();
    }
}

} // namespace

// Reads the name alone and stores it in two places, the model data and the Dante record. Returns
// -1 for a MAC address of the wrong length or when StepEnds cuts the pass short; in both cases no
// name has been stored.
int CModelInfo::GetDanteCommonInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return -1;
    QString name;
    const int ret = DanteSource()->GetDeviceName(mac, &name);
    if (query::StepEnds(ret, kCommonName, __LINE__, "GetDanteDeviceName", stop, request))
        return -1;
    // Taken before the setters run, since the comparison below needs the former name.
    StModelDataInfo old;
    GetModelDataInfo(mac, old);
    SetModelDataModelName(mac, name);
    SetDanteDeviceName(mac, name);
    if (mac == query::SelectedMac())
        EmitDetailDevInfo();
    // A changed name is signalled whether or not the device is selected; for a selected one this
    // comes on top of the signal above.
    if (old.GetModelName() != name) {
        if (CNetworkManager *manager = query::Manager())
            manager->SendNotifyRequest(CNetworkManager::kNotifyNetworkState, QStringLiteral("Dante DevName Update."));
        EmitDetailDevInfo();
    }
    return 0;
}

// Collects the readings in a local copy of the Dante record and writes it to the store only at the
// end, so an abort at one of the checks between queries returns -1 and leaves the stored record as
// it was. A failed query does not end the pass: the result is 0 even if all of them fail.
int CModelInfo::GetDanteDetailInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return -1;
    CDanteInfoSource *source = DanteSource();
    // Start from what the record holds: a query that fails leaves its values.
    StDanteInfo info;
    GetDanteInfo(mac, info);

    QString name;
    int ret = source->GetDeviceName(mac, &name);
    const bool nameRead = ret == 0;
    if (!nameRead)
        LogFailure(kDetailName, __LINE__, "GetDanteDeviceName", ret);

    if (Aborted(stop, request))
        return -1;
    // Only the model is used here, as the product type; the manufacturer is read because the call
    // returns both.
    QString manufacturer;
    QString model;
    ret = source->GetManufacturerName(mac, &manufacturer, &model);
    if (ret == 0)
        info.SetProductType(model);
    else
        LogFailure(kDetailName, __LINE__, "GetDanteManufacturerName", ret);

    if (Aborted(stop, request))
        return -1;
    int flows[4] = {};
    ret = source->GetInputFlow(mac, flows);
    if (ret == 0)
        ApplyDanteRxFlows(info, flows);
    else
        LogFailure(kDetailName, __LINE__, "GetDanteInputFlow", ret);

    if (Aborted(stop, request))
        return -1;
    int outFlows[4] = {};
    ret = source->GetOutputFlow(mac, outFlows);
    if (ret == 0)
        ApplyDanteTxFlows(info, outFlows);
    else
        LogFailure(kDetailName, __LINE__, "GetDanteOutputFlow", ret);

    // The whole-number settings are read alike; a failed one is logged and
    // keeps the value the record held.
    const auto readValue = [&](int (CDanteInfoSource::*get)(const QByteArray &, int *),
                               int (StDanteInfo::*set)(qint32), const char *what) {
        // Getter and setter come as member pointers, so one body serves four settings. __LINE__ is
        // the same for all of them; the text in what tells them apart in the log.
        int value = 0;
        const int r = (source->*get)(mac, &value);
        if (r == 0)
            (info.*set)(value);
        else
            LogFailure(kDetailName, __LINE__, what, r);
    };

    if (Aborted(stop, request))
        return -1;
    readValue(&CDanteInfoSource::GetSampleRate, &StDanteInfo::SetSampleRate, "GetDanteSampleRate");
    if (Aborted(stop, request))
        return -1;
    readValue(&CDanteInfoSource::GetBitDepth, &StDanteInfo::SetBitDepth, "GetDanteBitDepth");
    if (Aborted(stop, request))
        return -1;
    readValue(&CDanteInfoSource::GetLatency, &StDanteInfo::SetLatency, "GetDanteLatency");

    if (Aborted(stop, request))
        return -1;
    int stats[8] = {};
    ret = source->GetPortStatus(mac, stats, m_portStatisticsOption.load());
    const bool statsRead = ret == 0;
    if (!statsRead)
        LogFailure(kDetailName, __LINE__, "GetDantePortStatus", ret);
    // The option serves one reading. It is cleared whether or not the call succeeded, and before
    // the abort check, so the next reading passes 0 unless it is set again.
    m_portStatisticsOption.store(0);

    if (Aborted(stop, request))
        return -1;
    int mode[6] = {};
    ret = source->GetMode(mac, mode);
    if (ret == 0)
        ApplyDanteMode(info, mode);
    else
        LogFailure(kDetailName, __LINE__, "GetDanteMode", ret);
    // The statistics of the interface in use, by the active interface the
    // record now holds.
    if (statsRead)
        ApplyDantePortStatus(info, stats);
    else
        MarkDantePortStatusUnknown(info);

    if (Aborted(stop, request))
        return -1;
    unsigned char mute = 0;
    unsigned char locked = 1;
    QStringList states;
    ret = source->GetMuteStatus(mac, &mute, &locked, &states);
    if (ret == 0) {
        info.SetMute(mute != 0);
        info.SetClockLocked(locked != 0);
        info.SetClockStatusList(states);
    } else {
        LogFailure(kDetailName, __LINE__, "GetDanteMuteStatus", ret);
    }

    if (Aborted(stop, request))
        return -1;
    readValue(&CDanteInfoSource::GetPullUpDown, &StDanteInfo::SetPullUpDown, "GetDantePullUpDown");

    // Last chance to abort: past this point the writes and signals run to the end.
    if (Aborted(stop, request))
        return -1;
    // A failed name query keeps the name the device had.
    if (nameRead) {
        SetModelDataModelName(mac, name);
        SetDanteDeviceName(mac, name);
        // info was copied before the name was stored, so it needs the new name too; otherwise
        // SetDanteInfo would put the old one back.
        info.SetDeviceName(name);
    }
    SetDanteInfo(mac, info);
    EmitDanteInfoIfSelected(mac);
    // Unlike the signal before it, this one does not depend on the selected device.
    if (CMainWindowServices *services = query::Services())
        services->EmitNotifyDanteClockStatus();
    return 0;
}

// Refreshes name, latency and port statistics only. Name and latency must both get past StepEnds,
// or the pass ends with -1 and nothing stored; failed statistics are logged and marked unknown
// instead.
int CModelInfo::GetDanteDetailInfo2nd(const TznThreadFlag *stop, const TznThreadFlag *request,
                                      const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return -1;
    CDanteInfoSource *source = DanteSource();
    QString name;
    int ret = source->GetDeviceName(mac, &name);
    if (query::StepEnds(ret, k2ndName, __LINE__, "GetDanteDeviceName", stop, request))
        return -1;
    int latency = 0;
    ret = source->GetLatency(mac, &latency);
    if (query::StepEnds(ret, k2ndName, __LINE__, "GetDanteLatency", stop, request))
        return -1;
    int stats[8] = {};
    ret = source->GetPortStatus(mac, stats, m_portStatisticsOption.load());
    const bool statsRead = ret == 0;
    if (!statsRead)
        LogFailure(k2ndName, __LINE__, "GetDantePortStatus", ret);
    if (Aborted(stop, request))
        return -1;
    // Cleared only after an abort check: a pass stopped just above leaves the option set for the
    // next reading.
    m_portStatisticsOption.store(0);
    if (Aborted(stop, request))
        return -1;

    SetModelDataModelName(mac, name);
    SetDanteDeviceName(mac, name);
    // The record is fetched after the queries and after the name is stored, so the copy carries
    // the new name and the other values as they stand now. Fetched earlier, it would write the old
    // name back.
    StDanteInfo info;
    GetDanteInfo(mac, info);
    info.SetLatency(latency);
    if (statsRead)
        ApplyDantePortStatus(info, stats);
    else
        MarkDantePortStatusUnknown(info);
    SetDanteInfo(mac, info);
    EmitDanteInfoIfSelected(mac);
    return 0;
}
