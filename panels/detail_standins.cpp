// Stand-ins of the detail panel's image dispatch, port-state tab only, so
// that selection, port notifications and the stack buttons reach the
// front-panel drawing. The detail panel's own dispatch replaces this file.

#include "tznmonitor.h"

#include "model_info.h"

int TZNmonitor::ProcImageDisp(int index)
{
    m_imageTabIndex = index;
    HidePortStateIcons();
    HidePortStateStackButtons();
    const QByteArray mac = GetMacAddressSelectTree();
    if (mac.isEmpty())
        return 0;
    DispFrontPanelImage(mac, m_imageTabIndex);
    DispDeviceImage(mac);
    return 0;
}

int TZNmonitor::DispDeviceImage(const QByteArray &mac)
{
    if (mac.isEmpty())
        return 0x10000001;
    if (ui.tabWidgetSlaveImage->currentIndex() == 0)
        DispPortState(mac);
    return 0;
}

void TZNmonitor::updateConnectPortInfo()
{
    const QByteArray mac = GetMacAddressSelectTree();
    if (IsKaldoDevice(mac))
        DispDeviceImage(mac);
}

void TZNmonitor::updateImageDevice()
{
    ProcImageDisp(m_imageTabIndex);
}

// The access point's picture and icons always belong to one tab: only the
// port-state tab is redrawn, and only while it is current (a later change to
// it redraws it anyway).
void TZNmonitor::updateWirelessAPInfo()
{
    if (ui.tabWidgetSlaveImage->currentIndex() == 0)
        ProcImageDisp(0);
}

// The function-status poller's tick refreshes the selected device at once.
void TZNmonitor::UpdateSelectedSlaveInfo()
{
    m_modelInfo->NotifyModelInfoForceUpdateRequest();
}
