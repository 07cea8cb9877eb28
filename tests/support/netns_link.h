#ifndef NETNS_LINK_H
#define NETNS_LINK_H

// A private Ethernet link for tests: two network namespaces of this process
// (named with its PID, so parallel test processes never meet), joined by a
// veth pair with fixed MAC addresses. The near end is where the program under
// test captures and sends; the far end is where a test plays the other party
// (raw sockets, tshark, later a simulated switch).
//
// The namespaces are removed by Destroy() and by the destructor. Namespaces
// left behind by a test process that died are removed by the next Create().
// Creating namespaces needs root (or CAP_SYS_ADMIN and CAP_NET_ADMIN);
// HasPrivileges() tells whether to try.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <thread>

class CNetnsLink
{
public:
    enum ESide { eNear = 0, eFar = 1 };

    CNetnsLink();
    ~CNetnsLink();
    CNetnsLink(const CNetnsLink &) = delete;
    CNetnsLink &operator=(const CNetnsLink &) = delete;

    // True when this process may create network namespaces.
    static bool HasPrivileges();

    // Makes both namespaces and the link, both ends up with the given MTU.
    // False with ErrorText() set when anything fails (what was made is removed).
    bool Create(int mtu = 1800);
    // Leaves a namespace the calling thread entered, removes both namespaces.
    void Destroy();
    // Removes the veth pair only / makes it again (same names, MACs, MTU):
    // lets a test pull the cable under an open capture handle.
    bool RemoveLink();
    bool AddLink();

    QString ErrorText() const { return m_error; }
    bool IsCreated() const { return m_created; }

    QString Namespace(ESide side) const;
    QString Interface(ESide side) const;
    QByteArray Mac(ESide side) const;   // 6 bytes
    int Mtu() const { return m_mtu; }

    // Moves the calling thread into the side's namespace; sockets it opens
    // afterwards, and threads it starts, live there. Leave() moves it back.
    bool Enter(ESide side);
    bool Leave();

    // An AF_PACKET raw socket bound to the side's interface (opened on a
    // helper thread inside that namespace), or -1. The caller closes it.
    int OpenRawSocket(ESide side) const;
    // Sends one whole Ethernet frame (header included) on such a socket.
    static bool SendRawFrame(int fd, const QByteArray &frame);

    // Arguments for QProcess("ip", ...) that run program inside the side's namespace.
    QStringList ExecArguments(ESide side, const QString &program, const QStringList &args) const;

    // Runs "ip" with the arguments, waiting at most timeoutMs; true on exit code 0.
    static bool RunIp(const QStringList &args, QString *output = nullptr, int timeoutMs = 60000);

private:
    static void RemoveStaleNamespaces();
    bool Fail(const QString &text);

    QString m_ns[2];
    QString m_if[2];
    QByteArray m_mac[2];
    int m_mtu = 1500;
    bool m_created = false;
    QString m_error;
    int m_origNsFd = -1;               // the entering thread's own namespace
    std::thread::id m_enteredThread;   // the thread that is inside, if any
    bool m_entered = false;
};

#endif // NETNS_LINK_H
