/*
 * Sorts the VLANs of a port into one untagged access VLAN and a list of tagged ones, named from
 * the registered VLANs. GetPortVlanSettingFromServices fetches the store and the registered list,
 * GetPortVlanSettingFromStore collects the stored ports, and FillPortVlanSetting writes the
 * caller's outputs. Ports count from 1, the output arrays from 0.
 */
#include "main_window_services.h"
#include "model_info.h"
#include "setting_display_access.h"

namespace {

vlanData Registered(const QList<vlanData> &registered, int vlanId, int flag)
{
    for (const vlanData &entry : registered) {
        if (entry.vlanId == vlanId)
            return vlanData{entry.entryNumber, vlanId, entry.name, flag};
    }
    // A VLAN missing from the registered list still gets a row, with entry number 0 and "-" as its
    // name.
    return vlanData{0, vlanId, QStringLiteral("-"), flag};
}

} // namespace

bool FillPortVlanSetting(const QList<StPortVlanInfo> &storePorts, const QList<vlanData> &registered,
                         int *accessVlanIds, nowData_Port *ports, QString *text)
{
    // The array must hold kSettingMaxPorts values; -1 stays for a port with no data or no untagged
    // VLAN.
    if (accessVlanIds) {
        for (int i = 0; i < kSettingMaxPorts; ++i)
            accessVlanIds[i] = -1;
    }
    if (ports) {
        for (StPortVlanEntry &entry : ports->vlan)
            entry = StPortVlanEntry();
    }
    bool known = false;
    for (const StPortVlanInfo &info : storePorts) {
        const int i = info.GetPort() - 1;
        if (i < 0 || i >= kSettingMaxPorts)
            continue;
        known = true;
        StPortVlanEntry entry;
        int access = -1;
        for (const StVlanIdInfo &vlan : info.m_vlanIdList) {
            // The first untagged VLAN becomes the access VLAN; later untagged ones are dropped.
            if (vlan.GetTagMode() == 0 && access == -1) {
                access = vlan.GetVlanId();
                entry.access = Registered(registered, access, 0);
            } else if (vlan.GetTagMode() == 1) {
                entry.vlanList.append(Registered(registered, vlan.GetVlanId(), 1));
            }
        }
        // 0 is no tagged VLAN, 1 tagged only, 2 both: untagged 1 with tagged 10 and 20 gives 2.
        entry.mode = entry.vlanList.isEmpty() ? 0 : (access == -1 ? 1 : 2);
        if (accessVlanIds)
            accessVlanIds[i] = access;
        if (ports)
            ports->vlan[i] = entry;
    }
    if (text)
        text->clear();
    return known;
}

bool GetPortVlanSettingFromStore(CModelInfo *store, const QByteArray &mac, int portCount,
                                 const QList<vlanData> &registered, int *accessVlanIds, nowData_Port *ports,
                                 QString *text)
{
    QList<StPortVlanInfo> storePorts;
    if (store) {
        for (int port = 1; port <= qMin(portCount, kSettingMaxPorts); ++port) {
            StPortVlanInfo info;
            store->GetModelVlanInfo(mac, port, info);
            // An info carrying another port number counts as no data, so that port keeps its reset
            // values.
            if (info.GetPort() == port)
                storePorts.append(info);
        }
    }
    return FillPortVlanSetting(storePorts, registered, accessVlanIds, ports, text);
}

bool GetPortVlanSettingFromServices(const QByteArray &mac, int portCount, int *accessVlanIds, nowData_Port *ports,
                                    QString *text)
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    // Here the outputs keep their old contents, whereas a null store still resets them.
    if (!services)
        return false;
    QList<vlanData> registered;
    services->GetVlanIdList(&registered);
    return GetPortVlanSettingFromStore(services->GetCModelInfo(), mac, portCount, registered, accessVlanIds, ports,
                                       text);
}
