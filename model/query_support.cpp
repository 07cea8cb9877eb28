/*
 * Looks up the objects a device query needs, starting from the services instance on each call;
 * without one, the lookups give null or an empty address.
 */
#include "query_support.h"

#include "main_window_services.h"
#include "tzn_standard_c_lib.h"

#include <cstring>

namespace query {

CMainWindowServices *Services()
{
    return CMainWindowServices::GetServices();
}

CNetworkController *Controller()
{
    CMainWindowServices *services = Services();
    return services ? services->GetCNetworkController() : nullptr;
}

CNetworkController *ControllerFor(const QByteArray &mac, unsigned char (&macBytes)[6])
{
    // Converted before the controller is looked up, so macBytes may be filled although the result
    // is null.
    if (ConvertByteArrayToMacBytes(mac, macBytes) != 0)
        return nullptr;
    return Controller();
}

CNetworkManager *Manager()
{
    CMainWindowServices *services = Services();
    return services ? services->GetCNetworkManager() : nullptr;
}

QByteArray SelectedMac()
{
    CMainWindowServices *services = Services();
    return services ? services->GetSelectedMacAddress() : QByteArray();
}

void LogFailure(const char *where, int line, const char *what, int code)
{
    // %X takes an unsigned value: a code of -1 is logged as 0xFFFFFFFF.
    OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)", where, line, what,
                                     static_cast<unsigned>(code)));
}

} // namespace query
