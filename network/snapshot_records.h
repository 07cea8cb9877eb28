#ifndef SNAPSHOT_RECORDS_H
#define SNAPSHOT_RECORDS_H

// One link of the saved network snapshot and the lookups that the comparison
// with the live network uses.

#include <QByteArray>
#include <QList>
#include <QString>

// The device m_macAddr seen on port m_port of the switch (or access point)
// m_parentMacAddr, as saved. Ports use the stack numbering (units from 0,
// 200, 400, 600); a stored link never has port 0.
struct StSnapConnectInfo {
    QByteArray m_parentMacAddr;
    int m_port = 0;
    QByteArray m_macAddr;

    StSnapConnectInfo() = default;
    StSnapConnectInfo(const QByteArray &parentMacAddr, int port, const QByteArray &macAddr)
        : m_parentMacAddr(parentMacAddr), m_port(port), m_macAddr(macAddr) {}

    QByteArray GetParentMacAddr() const { return m_parentMacAddr; }
    int GetPort() const { return m_port; }
    QByteArray GetMacAddr() const { return m_macAddr; }
    int SetParentMacAddr(const QByteArray &v) { m_parentMacAddr = v; return 0; }
    int SetPort(int v) { m_port = v; return 0; }
    int SetMacAddr(const QByteArray &v) { m_macAddr = v; return 0; }
};

// The user's comment of one device, kept in the snapshot file.
struct StModelCommentInfo {
    static constexpr int kMaxCommentLength = 128;
    QByteArray m_macAddr;
    QString m_comment;

    StModelCommentInfo() = default;
    StModelCommentInfo(const QByteArray &macAddr, const QString &comment)
        : m_macAddr(macAddr), m_comment(comment.size() > kMaxCommentLength ? QString() : comment) {}
    QByteArray GetMacAddr() const { return m_macAddr; }
    QString GetComment() const { return m_comment; }
    // -1 and no change for a text over 128 characters, else 0.
    int SetComment(const QString &v)
    {
        if (v.size() > kMaxCommentLength)
            return -1;
        m_comment = v;
        return 0;
    }
};

// True and the position of the first link with the given parent MAC and MAC
// (any port); false, position untouched, when none. MACs compare by bytes.
bool SearchSnapConnectInfoByMac(const QByteArray &parentMacAddr, const QByteArray &macAddr,
                                const QList<StSnapConnectInfo> &list, int &position);
// The same for the given parent MAC, port and MAC.
bool SearchSnapConnectInfoByMacPort(const QByteArray &parentMacAddr, int port, const QByteArray &macAddr,
                                    const QList<StSnapConnectInfo> &list, int &position);
// The same for the first link below the given parent MAC.
bool SearchSnapConnectInfoByParent(const QByteArray &parentMacAddr, const QList<StSnapConnectInfo> &list,
                                   int &position);
// The first comment record of the given MAC.
bool SearchModelCommentInfo(const QByteArray &macAddr, const QList<StModelCommentInfo> &list, int &position);

#endif // SNAPSHOT_RECORDS_H
