#include "snapshot_save_thread.h"

#include "device_info_store.h"
#include "main_window_services.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

#include <QMutexLocker>

CSnapshotSaveThread::CSnapshotSaveThread() = default;

CSnapshotSaveThread::~CSnapshotSaveThread()
{
    // The object may not go while run() uses it: the owner deletes it only
    // once it has ended (IsFinishAllThread), so this join returns at once.
    if (isRunning()) {
        m_isStopRequest.store(1);
        wait();
    }
}

int CSnapshotSaveThread::StartThread()
{
    if (StopThread() != 0)
        return -1;
    // A stop request that came after the last run cleared its byte, just
    // before that run ended, must not stop the new one.
    m_isStopRequest.store(0);
    m_completed.store(false);
    start(QThread::InheritPriority);
    return 0;
}

int CSnapshotSaveThread::StopThread(unsigned long waitMs)
{
    if (!isRunning())
        return 0;
    m_isStopRequest.store(1);
    return wait(waitMs) ? 0 : -1;
}

int CSnapshotSaveThread::StopRequest()
{
    if (isRunning())
        m_isStopRequest.store(1);
    return 0;
}

int CSnapshotSaveThread::GetConnectInfoList(QList<StConnectInfo> &out)
{
    QMutexLocker lock(&m_mxLists);
    out = m_connectInfoList;
    return 0;
}

int CSnapshotSaveThread::GetTermConnectInfoList(QList<StTermConnectInfo> &out)
{
    QMutexLocker lock(&m_mxLists);
    out = m_termConnectInfoList;
    return 0;
}

bool CSnapshotSaveThread::UpdateNetworkInfo()
{
    {
        QMutexLocker lock(&m_mxLists);
        m_connectInfoList.clear();
        m_termConnectInfoList.clear();
    }
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CNetworkManager *manager = services ? services->GetCNetworkManager() : nullptr;
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    if (!manager)
        return m_isStopRequest.load() == 0;
    QList<StConnectInfo> links;
    manager->GetConnectInfoList(links);
    QList<StTermConnectInfo> terms;
    QList<QByteArray> visited;
    const std::atomic<uint8_t> noRequest{0};
    for (const StConnectInfo &link : links) {
        if (m_isStopRequest.load())
            return false;
        const QByteArray parent = link.m_parentMacAddr;
        if (visited.contains(parent))
            continue;
        const int kind = store ? store->GetModelType(parent) : 4;
        // A failed query leaves that device's terminals out, as the learning
        // run would; the stop byte is what makes the refresh a failure.
        if (kind == 0)
            manager->UpdateTermConnectInfoSW(&m_isStopRequest, &noRequest, parent, links, terms);
        else if (kind == 2)
            manager->UpdateTermConnectInfoWLAP(&m_isStopRequest, &noRequest, parent, links, terms);
        visited.append(parent);
    }
    if (m_isStopRequest.load())
        return false;
    QMutexLocker lock(&m_mxLists);
    m_connectInfoList = links;
    m_termConnectInfoList = terms;
    OutputDebugLog(QStringLiteral("-- ConnectList(SnapSave NetworkSearch) ") + QString(40, QLatin1Char('-')));
    if (links.isEmpty())
        OutputDebugLog(QStringLiteral(" (none)"));
    for (int i = 0; i < links.size(); ++i) {
        OutputDebugLog(QStringLiteral("[%1] Parent:%2  Port:%3  MacAddr:%4")
                           .arg(i)
                           .arg(ConvertMacAddressToString(links.at(i).m_parentMacAddr))
                           .arg(links.at(i).m_port, 2, 10, QLatin1Char('0'))
                           .arg(ConvertMacAddressToString(links.at(i).m_macAddr)));
    }
    return true;
}

void CSnapshotSaveThread::run()
{
    OutputDebugLog(QStringLiteral(">> Start Network Update ") + QString(40, QLatin1Char('>')));
    m_completed.store(UpdateNetworkInfo());
    OutputDebugLog(QStringLiteral(">> Complete Network Update ") + QString(40, QLatin1Char('>')));
    m_isStopRequest.store(0);
}
