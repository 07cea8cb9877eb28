#include "network_monitor_thread.h"

#include "main_window_services.h"
#include "network_controller.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

#include <QElapsedTimer>

#include <algorithm>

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
    m_request.store(1);
    if (!isRunning())
        start(QThread::InheritPriority);
}

void CNetworkMonitorThread::StopRequest()
{
    if (isRunning())
        m_stop.store(1);
}

void CNetworkMonitorThread::SleepTurn(int ms)
{
    // An event (a switch's notification or trap) is taken within a few
    // milliseconds instead of at the end of the turn, so that its caution
    // and history row do not wait for the next search turn.
    constexpr qint64 kEventStepMs = 5;
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CNetworkController *controller = services ? services->GetCNetworkController() : nullptr;
    QElapsedTimer timer;
    timer.start();
    while (!m_stop.load()) {
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            break;
        if (controller && controller->EventDataCount() > 0)
            break;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, controller ? kEventStepMs : 20)));
    }
}

void CNetworkMonitorThread::run()
{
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
                const int bits = m_manager->DeleteConnectInfoListLostCntOver() | m_manager->UpdateEventInfo(nullptr);
                m_manager->SendNotifyRequest(bits, QStringLiteral("Retry Over."));
                SendSearch();
                timer.restart();
            }
        }
        SleepTurn(m_manager->MonitorTurnMs());
    }
    m_stop.store(0);
}
