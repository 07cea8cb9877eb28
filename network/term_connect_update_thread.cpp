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
    {
        std::lock_guard<std::mutex> lock(m_mxWake);
        m_delayMs.store(delayMs);
        m_isUpdateRequest.store(1);
    }
    m_wake.notify_all();
    return 0;
}

int CTermConnectUpdateThread::StopRequest()
{
    if (!m_running.load() && !isRunning())
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_mxWake);
        m_isStopRequest.store(1);
    }
    m_wake.notify_all();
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
        if (services && services->GetThreadConditionChangeIdle()) {
            std::unique_lock<std::mutex> lock(m_mxWake);
            m_wake.wait_for(lock, std::chrono::milliseconds(kIdleRecheckMs),
                            [this] { return m_isStopRequest.load() != 0; });
            continue;
        }
        {
            std::unique_lock<std::mutex> lock(m_mxWake);
            m_wake.wait(lock, [this] { return m_isStopRequest.load() != 0 || m_isUpdateRequest.load() != 0; });
            if (m_isStopRequest.load())
                break;
            const int delay = m_delayMs.load();
            if (delay > 0) {
                // The delay lets a port that just came up learn its
                // addresses; only a stop cuts it short.
                m_wake.wait_for(lock, std::chrono::milliseconds(delay),
                                [this] { return m_isStopRequest.load() != 0; });
                if (m_isStopRequest.load())
                    break;
            }
            m_isUpdateRequest.store(0);
        }
        CNetworkManager *manager = m_manager;
        CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
        const int kind = store ? store->GetModelType(m_macAddr) : 4;
        if (manager && (kind == 0 || kind == 2))
            manager->UpdateTermConnectInfo(&m_isStopRequest, &m_isUpdateRequest, m_macAddr);
    }
    m_isStopRequest.store(0);
    m_running.store(false);
}
