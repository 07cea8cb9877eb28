/*
 * Passes Dante queries for a device, named by its MAC address, on to the network controller. The
 * methods share no state: each one asks DanteController() for the controller afresh, hands over
 * its arguments and returns the controller's result code unchanged. When DanteController() gives
 * null, the method returns -1 and leaves the caller's outputs as they were. Turning Dante support
 * off therefore takes effect at the next query, without this object being told.
 */
#include "dante_info_source.h"

#include "main_window_services.h"
#include "network_controller.h"

namespace {

// The controller while Dante support is on; null otherwise.
CNetworkController *DanteController()
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services || !services->IsDanteEnable())
        return nullptr;
    // This can be null as well, so callers have one pointer to test for all three cases: no
    // services, Dante off and no controller.
    return services->GetCNetworkController();
}

} // namespace

int CControllerDanteSource::GetDeviceName(const QByteArray &mac, QString *name)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDanteDeviceName(mac, name) : -1;
}

int CControllerDanteSource::GetManufacturerName(const QByteArray &mac, QString *manufacturer, QString *model)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDanteManufacturerName(mac, manufacturer, model) : -1;
}

int CControllerDanteSource::GetInputFlow(const QByteArray &mac, int *values)
{
    CNetworkController *controller = DanteController();
    // Only the pointer is passed on, with no length, so the caller must provide room for four
    // ints, as the interface declares.
    return controller ? controller->GetDanteInputFlow(mac, values) : -1;
}

int CControllerDanteSource::GetOutputFlow(const QByteArray &mac, int *values)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDanteOutputFlow(mac, values) : -1;
}

int CControllerDanteSource::GetSampleRate(const QByteArray &mac, int *value)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDanteSampleRate(mac, value) : -1;
}

int CControllerDanteSource::GetBitDepth(const QByteArray &mac, int *value)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDanteBitDepth(mac, value) : -1;
}

int CControllerDanteSource::GetLatency(const QByteArray &mac, int *value)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDanteLatency(mac, value) : -1;
}

// The caller must provide room for eight ints. The option goes to the controller as given; nothing
// here remembers or resets it.
int CControllerDanteSource::GetPortStatus(const QByteArray &mac, int *values, int option)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDantePortStatus(mac, values, option) : -1;
}

int CControllerDanteSource::GetMode(const QByteArray &mac, int *values)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDanteMode(mac, values) : -1;
}

int CControllerDanteSource::GetMuteStatus(const QByteArray &mac, unsigned char *mute, unsigned char *clockLocked,
                                          QStringList *clockStates)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDanteMuteStatus(mac, mute, clockLocked, clockStates) : -1;
}

int CControllerDanteSource::GetPullUpDown(const QByteArray &mac, int *value)
{
    CNetworkController *controller = DanteController();
    return controller ? controller->GetDantePullUpDown(mac, value) : -1;
}
