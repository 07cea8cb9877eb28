#include "term_connect_update_thread.h"

#include "device_info_store.h"
#include "main_window_services.h"
#include "network_manager.h"

#include <chrono>

CTermConnectUpdateThread::CTermConnectUpdateThread(const QByteArray &mac, CNetworkManager *manager)
    : m_macAddr(mac), m_manager(manager)
{
}

CTermConnectUpdateThread::~CTermConnectUpdateThread()
{
    StopRequest();
    wait();
}

int CTermConnectUpdateThread::RequestUpdate(int delayMs)
{
    if (!m_running.load())
        return 0;
    m_delayMs.store(delayMs);
    m_wake.Set(m_isUpdateRequest, 1);
    return 0;
}

int CTermConnectUpdateThread::StopRequest()
{
    if (!m_running.load() && !isRunning())
        return 0;
    m_wake.Set(m_isStopRequest, 1);
    return 0;
}

void CTermConnectUpdateThread::run()
{
    m_running.store(true);
    // The first turn learns at once.
    m_isUpdateRequest.store(1);
    m_delayMs.store(0);
    while (!m_isStopRequest.load()) {
        CMainWindowServices *services = CMainWindowServices::GetServices();
        const auto stopped = [this] { return m_isStopRequest.load() != 0; };
        if (services && services->GetThreadConditionChangeIdle()) {
            m_wake.WaitFor(kIdleRecheckMs, stopped);
            continue;
        }
        // A wake for the whole process (the hold, the selection) goes
        // round the loop once.
        if (!m_wake.Wait([this] { return m_isStopRequest.load() != 0 || m_isUpdateRequest.load() != 0; }))
            continue;
        if (m_isStopRequest.load())
            break;
        const int delay = m_delayMs.load();
        // The delay lets a port that just came up learn its addresses; only
        // a stop cuts it short.
        if (delay > 0 && m_wake.SleepFor(delay, stopped))
            break;
        m_isUpdateRequest.store(0);
        CNetworkManager *manager = m_manager;
        CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
        const int kind = store ? store->GetModelType(m_macAddr) : 4;
        if (manager && (kind == 0 || kind == 2))
            manager->UpdateTermConnectInfo(&m_isStopRequest, &m_isUpdateRequest, m_macAddr);
    }
    m_isStopRequest.store(0);
    m_running.store(false);
}
