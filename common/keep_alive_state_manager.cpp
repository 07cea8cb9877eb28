/*
 * Keeps a list of connection entries and a changed flag behind one mutex.
 * SetKeepAliveConnectInfoList replaces the list and raises the flag together; a reader polls
 * isInformationUpdate and then fetches a copy of the list.
 */
#include "keep_alive_state_manager.h"

#include "tzn_standard_c_lib.h"

#include <QMutexLocker>

int CKeepAliveConnectInfo::SetParentMacAddr(const QByteArray &mac)
{
    m_parentMacAddr = mac;
    return 0;
}

int CKeepAliveConnectInfo::SetPort(int port)
{
    m_port = port;
    return 0;
}

int CKeepAliveConnectInfo::SetMacAddr(const QByteArray &mac)
{
    m_macAddr = mac;
    return 0;
}

CKeepAliveStateManager::CKeepAliveStateManager(QObject *mainWindow)
    : QObject(nullptr)
{
    Q_UNUSED(mainWindow)
    QMutexLocker lock(&m_mutex);
    m_keepAliveConnectInfoList.clear();
}

CKeepAliveStateManager::~CKeepAliveStateManager() = default;

QList<CKeepAliveConnectInfo> CKeepAliveStateManager::GetKeepAliveConnectInfoList()
{
    QMutexLocker lock(&m_mutex);
    return m_keepAliveConnectInfoList;
}

int CKeepAliveStateManager::SetKeepAliveConnectInfoList(const QList<CKeepAliveConnectInfo> &list)
{
    QMutexLocker lock(&m_mutex);
    m_keepAliveConnectInfoList = list;
    m_updated = true;
    return 0;
}

bool CKeepAliveStateManager::isInformationUpdate()
{
    QMutexLocker lock(&m_mutex);
    const bool updated = m_updated;
    // Reading clears the flag, so one caller alone learns of a change, and two replacements
    // between calls are reported once.
    m_updated = false;
    return updated;
}

int CKeepAliveStateManager::Start()
{
    // Only writes a log line; no thread or timer is started here.
    OutputDebugLog(QStringLiteral("CKeepAliveStateManager::Start:L%1:").arg(__LINE__));
    return 0;
}

// Takes no lock, so pass a list no other thread is changing, such as the getter's copy. The first
// match wins, and position stays as passed when none is found.
bool FindKeepAliveConnectInfoByParentAndPort(const QByteArray &parentMac, int port,
                                             const QList<CKeepAliveConnectInfo> &list,
                                             int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        const CKeepAliveConnectInfo &entry = list.at(i);
        if (entry.GetPort() == port && entry.GetParentMacAddr() == parentMac) {
            position = i;
            return true;
        }
    }
    return false;
}
