#ifndef NETWORK_UPDATE_THREADS_H
#define NETWORK_UPDATE_THREADS_H

// The one-shot worker threads of the network manager that refresh a part of
// the store's device records while the network runs: one port's state
// (CPortInfoUpdateThread), the IP addresses around one switch
// (CIpAddrUpdateThread) and the per-port VLAN lists of one switch
// (CVlanInfoUpdateThread). The manager's registry starts at most one of a
// kind per target and deletes them once they have ended. Each takes no lock
// of the manager itself; a stop request is seen between device requests.

#include "tzn_port_records.h"

#include <QByteArray>
#include <QList>
#include <QThread>

#include <atomic>
#include <cstdint>

class CNetworkManager;
struct StBulkVlanPortVlanGroup;

// What the three have in common: the manager and target switch they were
// made for, and a stop byte that a stop request sets only while the thread
// runs.
class CNetworkWorkerThread : public QThread
{
public:
    CNetworkWorkerThread(CNetworkManager *manager, const QByteArray &mac) : m_manager(manager), m_macAddr(mac) {}

    QByteArray GetMacAddr() const { return m_macAddr; }
    int StartThread()
    {
        start(QThread::InheritPriority);
        return 0;
    }
    int StopRequest()
    {
        if (isRunning())
            m_stop.store(1);
        return 0;
    }

protected:
    bool Stopped() const { return m_stop.load() != 0; }

    std::atomic<uint8_t> m_stop{0};
    CNetworkManager *m_manager;
    QByteArray m_macAddr;
};

class CPortInfoUpdateThread : public CNetworkWorkerThread
{
public:
    // tableMask: bit 0 the switch's link words (unit status table 1) are in
    // its detail record, bit 1 the PoE words (table 2), bit 2 the PoE supply
    // power words (table 3).
    CPortInfoUpdateThread(CNetworkManager *manager, const QByteArray &mac, uint32_t port, uint8_t tableMask)
        : CNetworkWorkerThread(manager, mac), m_port(port), m_tableMask(tableMask)
    {
    }

    uint32_t GetPort() const { return m_port; }
    // Reads the port and stores its record: 0, or -1 when it gave up.
    int GetPortInfo();

protected:
    void run() override;

private:
    uint32_t m_port;
    uint8_t m_tableMask;
};

class CIpAddrUpdateThread : public CNetworkWorkerThread
{
public:
    CIpAddrUpdateThread(CNetworkManager *manager, const QByteArray &mac) : CNetworkWorkerThread(manager, mac) {}

    // Refreshes the addresses of the devices and terminals below the
    // switch: 0, or -1 when it stopped early.
    int GetConnectModelIpAddr();

protected:
    void run() override;
};

class CVlanInfoUpdateThread : public CNetworkWorkerThread
{
public:
    CVlanInfoUpdateThread(CNetworkManager *manager, const QByteArray &mac, int portCount)
        : CNetworkWorkerThread(manager, mac), m_portCount(portCount)
    {
    }

    // Reads every port's VLANs and stores them: 0, or -1 when nothing was
    // stored.
    int GetVlanInfo();
    // The bulk read; result is appended to.
    int GetVlanInfoExtFunction(const uint8_t *macBytes, QList<StPortVlanInfo> &result);

    // A bulk reply turned into per-port lists (ports without a record up to
    // portCount get [(-2, access)], numbered by stack unit when counts are
    // given); exposed for the tests of the reply's shapes.
    static QList<StPortVlanInfo> BuildFromVlanPortVlanAll(const QList<StBulkVlanPortVlanGroup> &reply, int portCount,
                                                        const QList<int> &counts, const QList<int> &offsets);
    // Sorts by VLAN id, then tag mode.
    static void SortVlanIdList(QList<StVlanIdInfo> &list);

protected:
    void run() override;

private:
    int m_portCount;
};

#endif // NETWORK_UPDATE_THREADS_H
