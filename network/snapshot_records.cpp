/*
 * Linear searches over the saved links and the users' comments that stop at the first match in
 * list order. They write position only on a hit, so the result must be tested before the index is
 * used, and they take no lock, so the list must not change meanwhile.
 */
#include "snapshot_records.h"

bool SearchSnapConnectInfoByMac(const QByteArray &parentMacAddr, const QByteArray &macAddr,
                                const QList<StSnapConnectInfo> &list, int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        const StSnapConnectInfo &link = list.at(i);
        // The port is not compared: a device saved on ports 3 and 7 of one parent yields whichever
        // link stands first.
        if (link.m_parentMacAddr == parentMacAddr && link.m_macAddr == macAddr) {
            position = i;
            return true;
        }
    }
    return false;
}

bool SearchSnapConnectInfoByMacPort(const QByteArray &parentMacAddr, int port, const QByteArray &macAddr,
                                    const QList<StSnapConnectInfo> &list, int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        const StSnapConnectInfo &link = list.at(i);
        if (link.m_parentMacAddr == parentMacAddr && link.m_port == port && link.m_macAddr == macAddr) {
            position = i;
            return true;
        }
    }
    return false;
}

bool SearchSnapConnectInfoByParent(const QByteArray &parentMacAddr, const QList<StSnapConnectInfo> &list,
                                   int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).m_parentMacAddr == parentMacAddr) {
            position = i;
            return true;
        }
    }
    return false;
}

bool SearchModelCommentInfo(const QByteArray &macAddr, const QList<StModelCommentInfo> &list, int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        // A record with an empty comment text is still a hit.
        if (list.at(i).m_macAddr == macAddr) {
            position = i;
            return true;
        }
    }
    return false;
}
