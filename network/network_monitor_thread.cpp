#include "network_monitor_thread.h"

#include "main_window_services.h"
#include "network_controller.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

#include <QElapsedTimer>

namespace {

void SendSearch()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CNetworkController *controller = services ? services->GetCNetworkController() : nullptr;
    // A failed send is not retried before the next interval, but the log
    // says that it failed: a search that never reached the wire must not
    // read as sent.
    const int result = controller ? controller->SendNetworkSearchRequest() : TZN_RET_ABORTED;
    if (result == 0)
        OutputDebugLog(QStringLiteral("-> [Send] NetworkSearch Request ------------------------------------------>"));
    else
        OutputDebugLog(QStringLiteral("-> [Send] NetworkSearch Request failed (0x%1) ------------------------------>")
                           .arg(static_cast<uint>(result), 8, 16, QLatin1Char('0')));
}

} // namespace

CNetworkMonitorThread::CNetworkMonitorThread(CNetworkManager *manager) : m_manager(manager) {}

void CNetworkMonitorThread::RequestSearch()
{
    m_wake.Set(m_request, 1);
    if (!isRunning())
        start(QThread::InheritPriority);
}

void CNetworkMonitorThread::StopRequest()
{
    if (isRunning())
        m_wake.Set(m_stop, 1);
}

void CNetworkMonitorThread::SleepTurn(int ms)
{
    // An event (a switch's notification or trap) is taken at once instead
    // of at the end of the turn, so that its caution and history row do not
    // wait for the next search turn.
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CNetworkController *controller = services ? services->GetCNetworkController() : nullptr;
    m_wake.SleepFor(ms, [this, controller] {
        return m_stop.load() != 0 || m_request.load() != 0 || (controller && controller->HasEventData());
    });
}

void CNetworkMonitorThread::run()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CNetworkController *controller = services ? services->GetCNetworkController() : nullptr;
    if (controller)
        controller->SetEventArrivalWake(&m_wake);
    qint64 intervalMs = m_manager->MonitorIntervalMs();
    QElapsedTimer timer;
    timer.start();
    while (!m_stop.load()) {
        if (m_request.exchange(0) != 0) {
            // A changed interval takes effect here only.
            intervalMs = m_manager->MonitorIntervalMs();
            SendSearch();
            timer.restart();
        } else {
            m_manager->ReceiveNetworkData();
            if (timer.elapsed() >= intervalMs) {
                // Logged before the search it leads to, so the log tells a
                // periodic search from the one asked for (at start or by a
                // refresh) by order alone.
                OutputDebugLog(QStringLiteral("NetworkMonitor: search interval passed"));
                const int bits = m_manager->DeleteConnectInfoListLostCntOver() | m_manager->UpdateEventInfo(nullptr);
                m_manager->SendNotifyRequest(bits, QStringLiteral("Retry Over."));
                SendSearch();
                timer.restart();
            }
        }
        SleepTurn(m_manager->MonitorTurnMs());
    }
    if (controller)
        controller->SetEventArrivalWake(nullptr);
    m_stop.store(0);
}
