#ifndef QUERY_SUPPORT_H
#define QUERY_SUPPORT_H

// Small helpers that the store's device queries share: how they reach the
// main window's services, the controller and the network manager, how they
// watch the caller's stop and request bytes, how they log a failed request
// and how they read the fixed-size text fields of a reply.

#include "model_info.h"

#include <QByteArray>
#include <QString>

class CMainWindowServices;
class CNetworkController;
class CNetworkManager;

namespace query {

// Size of the text buffers of system name, serial number and firmware revision.
constexpr int kTextFieldSize = 65;

CMainWindowServices *Services();
CNetworkController *Controller();
CNetworkManager *Manager();
// The device selected in the tree ("" when none).
QByteArray SelectedMac();

// The controller a query to one device talks through, with the device's
// address copied into the six bytes the controller takes. Null when the
// address is not six bytes long or there is no controller: the query then
// has nothing to ask and gives up.
CNetworkController *ControllerFor(const QByteArray &mac, unsigned char (&macBytes)[6]);

// True when either byte reads 1: the query must give up.
inline bool Aborted(const TznThreadFlag *stop, const TznThreadFlag *request)
{
    return (stop && stop->load() == 1) || (request && request->load() == 1);
}

// "[ERR][<where>][<line>] <what> Failed. (code:0x%08X)"
void LogFailure(const char *where, int line, const char *what, int code);

// After one request of a query: true when the query must end there, because
// the request failed (logged as LogFailure does) or the caller's stop or
// request byte is set. The caller then returns -1.
inline bool StepEnds(int ret, const char *where, int line, const char *what, const TznThreadFlag *stop,
                     const TznThreadFlag *request)
{
    if (ret != 0) {
        LogFailure(where, line, what, ret);
        return true;
    }
    return Aborted(stop, request);
}

} // namespace query

#endif // QUERY_SUPPORT_H
