#include "slave_info_update_thread.h"

#include "main_window_services.h"
#include "model_info.h"
#include "tzn_network_records.h"
#include "tzn_standard_c_lib.h"

#include <QElapsedTimer>

namespace {

const char kName[] = "CSlaveInfoUpdateThread::run";
// The compare status of an agent that is missing from the network.
constexpr int kCompareLack = 4;

} // namespace

void CSlaveInfoUpdateThread::WaitTurn(qint64 ms)
{
    m_wake.WaitFor(ms, [this] { return m_isStopRequest.load() != 0 || m_isUpdateRequest.load() != 0; });
}

void CSlaveInfoUpdateThread::run()
{
    QElapsedTimer timer;
    timer.start();
    while (m_isStopRequest.load() == 0) {
        CMainWindowServices *services = CMainWindowServices::GetServices();
        if (!services || services->GetThreadConditionChangeIdle()) {
            m_wake.WaitFor(kHoldRecheckMs, [this] { return m_isStopRequest.load() != 0; });
            continue;
        }
        if (m_isUpdateRequest.load() == 0 && timer.elapsed() < kIntervalMs) {
            WaitTurn(kIntervalMs - timer.elapsed());
            continue;
        }
        timer.start();
        // The request is taken before the pass, so one that comes while the
        // agents are read (a click on the refresh button) gets a pass of its
        // own instead of being cleared with this one's.
        const bool requested = m_isUpdateRequest.exchange(0) != 0;
        if (services->GetDispSlavesMode() != 1)
            continue;   // only the agent list view shows these values
        OutputDebugLog(QString::asprintf("[%s][%d] Pass:%s", kName, __LINE__, requested ? "request" : "interval"));
        QList<SlavesInfo> rows;
        services->GetSlavesInfo(kName, __LINE__, &rows);
        CModelInfo *store = services->GetCModelInfo();
        for (const SlavesInfo &row : rows) {
            if (m_isStopRequest.load() != 0)
                break;
            if (row.m_compareStatus == kCompareLack)
                continue; // missing from the network: nothing to ask
            OutputDebugLog(QString::asprintf("[%s][%d] GetInfo Target:%s", kName, __LINE__,
                                             qPrintable(ConvertMacAddressToString(row.m_macAddr))));
            if (store)
                store->GetSlaveInfoData(row.m_macAddr);
        }
        services->EmitNotifyNetworkStateUpdate();
    }
    OutputDebugLog(QString::asprintf("[%s][%d] ThreadFinish", kName, __LINE__));
    m_isStopRequest.store(0);
}
