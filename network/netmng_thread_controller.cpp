/*
 * Runs the reaping loop: each turn has the manager drop ended worker threads, then waits on its
 * wake object, for kTurnMs at most while reapable threads remain, otherwise with no time limit.
 * StopRequest sets the stop flag through that object, ending either wait.
 */
#include "netmng_thread_controller.h"

#include "network_manager.h"

void CNetmngThreadController::StopRequest()
{
    if (isRunning())
        m_manager->ReaperWake().Set(m_stop, 1);
}

void CNetmngThreadController::run()
{
    CThreadWake &wake = m_manager->ReaperWake();
    const auto stopped = [this] { return m_stop.load() != 0; };
    while (!m_stop.load()) {
        // Noted before looking, so that a thread started meanwhile ends the
        // wait below.
        const uint64_t starts = wake.Pulses();
        m_manager->TerminateVlanInfoUpdateThread();
        m_manager->TerminateIpAddrUpdateThread();
        m_manager->TerminatePortInfoUpdateThread();
        m_manager->TerminatePortInfoGetThread();
        if (m_manager->HasReapableThreads())
            wake.WaitFor(kTurnMs, stopped);
        else
            wake.Wait([&] { return stopped() || wake.Pulses() != starts; });
    }
    // Cleared on the way out, so that a later start does not end at once.
    m_stop.store(0);
}
