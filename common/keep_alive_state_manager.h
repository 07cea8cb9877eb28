#ifndef KEEP_ALIVE_STATE_MANAGER_H
#define KEEP_ALIVE_STATE_MANAGER_H

// The keep-alive list: the switch ports whose attached device is under the
// alive check. The main window adds and removes entries; the network manager
// follows devices that moved to another port and learns from the updated
// flag that the list changed.
//
// Users read a copy, change the copy and store it back whole; the manager
// does not merge, so a store replaces whatever another thread stored in
// between. Its mutex is a leaf: no operation calls out while holding it.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

// One watched port: the switch (parent), its port in the stack numbering, and
// the device attached to it.
class CKeepAliveConnectInfo
{
public:
    CKeepAliveConnectInfo() = default;
    CKeepAliveConnectInfo(const CKeepAliveConnectInfo &) = default;
    CKeepAliveConnectInfo &operator=(const CKeepAliveConnectInfo &) = default;
    virtual ~CKeepAliveConnectInfo() = default;

    QByteArray GetParentMacAddr() const { return m_parentMacAddr; }
    int GetPort() const { return m_port; }
    QByteArray GetMacAddr() const { return m_macAddr; }

    int SetParentMacAddr(const QByteArray &mac);
    int SetPort(int port);
    int SetMacAddr(const QByteArray &mac);

private:
    QByteArray m_parentMacAddr;
    int m_port = 0;
    QByteArray m_macAddr;
};

class CKeepAliveStateManager : public QObject
{
    Q_OBJECT
public:
    // mainWindow is the owner; it is deliberately not made the QObject parent,
    // the owner deletes the manager itself.
    explicit CKeepAliveStateManager(QObject *mainWindow = nullptr);
    ~CKeepAliveStateManager() override;

    // A copy of the list, taken under the lock.
    QList<CKeepAliveConnectInfo> GetKeepAliveConnectInfoList();
    // Replaces the whole list and sets the updated flag (also for an equal
    // list); returns 0.
    int SetKeepAliveConnectInfoList(const QList<CKeepAliveConnectInfo> &list);
    // Returns the updated flag and clears it.
    bool isInformationUpdate();
    // Called once the network manager has started; nothing else to do. 0.
    int Start();

private:
    QList<CKeepAliveConnectInfo> m_keepAliveConnectInfoList;
    bool m_updated = false;
    QMutex m_mutex;
};

// True and the position of the first entry whose parent MAC and port equal
// the given ones (the device MAC plays no part); false when none does.
bool FindKeepAliveConnectInfoByParentAndPort(const QByteArray &parentMac, int port,
                                             const QList<CKeepAliveConnectInfo> &list,
                                             int &position);

#endif // KEEP_ALIVE_STATE_MANAGER_H
