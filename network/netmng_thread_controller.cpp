#include "netmng_thread_controller.h"

#include "network_manager.h"

void CNetmngThreadController::run()
{
    while (!m_stop.load()) {
        m_manager->TerminateVlanInfoUpdateThread();
        m_manager->TerminateIpAddrUpdateThread();
        m_manager->TerminatePortInfoUpdateThread();
        m_manager->TerminatePortInfoGetThread();
        QThread::msleep(10);
    }
    m_stop.store(0);
}
