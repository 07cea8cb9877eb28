/*
 * Builds a veth link between two named network namespaces by running the ip command, and moves
 * threads and raw sockets into those namespaces with setns. The constructor only derives names;
 * Create() first clears what dead processes left behind, then adds the namespaces and lets
 * AddLink() join them, and a failed step goes through Fail(), which tears down again. Enter(),
 * Leave() and OpenRawSocket() depend on the namespaces existing, so they come after Create().
 * Namespace membership belongs to a thread, so the object remembers which thread entered and keeps
 * a descriptor of the namespace it came from.
 */
#include "netns_link.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
// Tells apart several links of one process, whose PID part is the same; atomic, so links may be
// constructed on different threads.
std::atomic<int> g_linkCounter{0};

// The constructor builds names from this and RemoveStaleNamespaces() matches on it; a changed name
// layout must be changed in both places.
const char kNamePrefix[] = "tzntest-";

int OpenNamespaceFd(const QString &name)
{
    const QByteArray path = QByteArrayLiteral("/var/run/netns/") + name.toLocal8Bit();
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
}
// True while the process exists and is not a zombie.
bool OwnerRuns(pid_t pid)
{
    // Signal 0 only probes. Any error other than ESRCH, such as EPERM for another user's process,
    // still means that the process exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // In doubt the owner counts as running, so its namespaces are kept rather than deleted under a
    // live test.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (comm) S ...": the state follows the last ')'.
    const QByteArray text = stat.readAll();
    // The command name may itself hold a ')': in "12 (a) b) Z 1" only the last one leads to the
    // state Z, two characters further on.
    const int close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
}
} // namespace

CNetnsLink::CNetnsLink()
{
    const int seq = g_linkCounter.fetch_add(1);
    const QString pid = QString::number(::getpid());
    const QString base = QString::fromLatin1(kNamePrefix) + pid + QLatin1Char('-') + QString::number(seq);
    m_ns[eNear] = base + QStringLiteral("-near");
    m_ns[eFar] = base + QStringLiteral("-far");
    // Interface names live inside the private namespaces but must fit in 15 bytes.
    const QString ifBase = QStringLiteral("t") + pid.right(7) + QLatin1Char('s') + QString::number(seq % 100);
    // With PID 1234567 and sequence 3 this gives "t1234567s3n". The longest case is 1 + 7 + 1 + 2
    // + 1 = 12 characters, within the 15 allowed.
    m_if[eNear] = ifBase + QLatin1Char('n');
    m_if[eFar] = ifBase + QLatin1Char('f');
    // The leading 02 marks a locally administered unicast address, so it cannot equal a
    // vendor-assigned one.
    m_mac[eNear] = QByteArray::fromHex("02545a000001");
    m_mac[eFar] = QByteArray::fromHex("02545a000002");
}

CNetnsLink::~CNetnsLink()
{
    Destroy();
}

bool CNetnsLink::HasPrivileges()
{
    return ::geteuid() == 0;
}

bool CNetnsLink::RunIp(const QStringList &args, QString *output, int timeoutMs)
{
    QProcess ip;
    // Puts ip's error messages into the same output, which callers quote in their own error text.
    ip.setProcessChannelMode(QProcess::MergedChannels);
    ip.start(QStringLiteral("ip"), args);
    // The limit applies to starting and to finishing separately, so a call can take up to twice
    // timeoutMs, plus a second after a kill.
    if (!ip.waitForStarted(timeoutMs)) {
        if (output)
            *output = QStringLiteral("ip cannot be started: ") + ip.errorString();
        return false;
    }
    if (!ip.waitForFinished(timeoutMs)) {
        ip.kill();
        ip.waitForFinished(1000);
        if (output)
            *output = QStringLiteral("ip did not finish: ") + args.join(QLatin1Char(' '));
        return false;
    }
    const QString text = QString::fromLocal8Bit(ip.readAll());
    if (output)
        *output = text;
    return ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

void CNetnsLink::RemoveStaleNamespaces()
{
    QString list;
    if (!RunIp({QStringLiteral("netns"), QStringLiteral("list")}, &list))
        return;
    // Group 1 is the whole namespace name, group 2 the owner's PID; the closing \b tolerates text
    // that ip prints after the name.
    const QRegularExpression re(QStringLiteral("^(%1(\\d+)-\\d+-(?:near|far))\\b")
                                    .arg(QRegularExpression::escape(QString::fromLatin1(kNamePrefix))));
    for (const QString &line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = re.match(line.trimmed());
        if (!m.hasMatch())
            continue;
        const pid_t owner = static_cast<pid_t>(m.captured(2).toLongLong());
        // Other links of this same process may be in use.
        if (owner == ::getpid())
            continue;
        if (OwnerRuns(owner))
            continue;
        RunIp({QStringLiteral("netns"), QStringLiteral("delete"), m.captured(1)});
    }
}

bool CNetnsLink::Fail(const QString &text)
{
    m_error = text;
    Destroy();
    return false;
}

bool CNetnsLink::Create(int mtu)
{
    // A second call changes nothing, not even the MTU, until Destroy() has run.
    if (m_created)
        return true;
    m_error.clear();
    m_mtu = mtu;
    RemoveStaleNamespaces();
    QString out;
    for (int side = eNear; side <= eFar; ++side) {
        if (!RunIp({QStringLiteral("netns"), QStringLiteral("add"), m_ns[side]}, &out))
            return Fail(QStringLiteral("ip netns add %1: %2").arg(m_ns[side], out.trimmed()));
        m_created = true; // from here on Destroy() has something to remove
        RunIp({QStringLiteral("-n"), m_ns[side], QStringLiteral("link"), QStringLiteral("set"),
               QStringLiteral("lo"), QStringLiteral("up")});
    }
    if (!AddLink())
        return Fail(m_error);
    return true;
}

bool CNetnsLink::AddLink()
{
    QString out;
    // Both ends are born inside their namespaces, so neither interface ever shows up in the
    // caller's own.
    if (!RunIp({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("name"), m_if[eNear],
                QStringLiteral("netns"), m_ns[eNear], QStringLiteral("type"), QStringLiteral("veth"),
                QStringLiteral("peer"), QStringLiteral("name"), m_if[eFar], QStringLiteral("netns"),
                m_ns[eFar]},
               &out)) {
        m_error = QStringLiteral("ip link add veth: ") + out.trimmed();
        return false;
    }
    // IPv6 goes off before the interface comes up, since an interface coming up would already send
    // IPv6 frames. The sysctl result is not checked.
    for (int side = eNear; side <= eFar; ++side) {
        // No IPv6 on the test link: no router or neighbour chatter in captures.
        RunIp({QStringLiteral("netns"), QStringLiteral("exec"), m_ns[side], QStringLiteral("sysctl"),
               QStringLiteral("-qw"), QStringLiteral("net.ipv6.conf.%1.disable_ipv6=1").arg(m_if[side])});
        QString mac = QString::fromLatin1(m_mac[side].toHex(':'));
        if (!RunIp({QStringLiteral("-n"), m_ns[side], QStringLiteral("link"), QStringLiteral("set"),
                    QStringLiteral("dev"), m_if[side], QStringLiteral("address"), mac,
                    QStringLiteral("mtu"), QString::number(m_mtu), QStringLiteral("up")},
                   &out)) {
            m_error = QStringLiteral("ip link set %1: %2").arg(m_if[side], out.trimmed());
            return false;
        }
    }
    return true;
}

bool CNetnsLink::RemoveLink()
{
    // Deleting one end of a veth pair removes both.
    QString out;
    // The namespaces and m_created stay as they are, which is what lets AddLink() make the pair
    // again.
    if (!RunIp({QStringLiteral("-n"), m_ns[eNear], QStringLiteral("link"), QStringLiteral("delete"),
                QStringLiteral("dev"), m_if[eNear]},
               &out)) {
        m_error = QStringLiteral("ip link delete: ") + out.trimmed();
        return false;
    }
    return true;
}

void CNetnsLink::Destroy()
{
    // Only the thread that entered can move itself back. Called from another thread, this leaves
    // m_entered set and the descriptor below open, so that thread can still call Leave().
    if (m_entered && std::this_thread::get_id() == m_enteredThread)
        Leave();
    if (m_created) {
        // After a Create() that stopped early the far namespace may not exist; its failed delete
        // is ignored.
        for (int side = eNear; side <= eFar; ++side)
            RunIp({QStringLiteral("netns"), QStringLiteral("delete"), m_ns[side]});
        m_created = false;
    }
    if (m_origNsFd >= 0 && !m_entered) {
        ::close(m_origNsFd);
        m_origNsFd = -1;
    }
}

QString CNetnsLink::Namespace(ESide side) const
{
    return m_ns[side];
}

QString CNetnsLink::Interface(ESide side) const
{
    return m_if[side];
}

QByteArray CNetnsLink::Mac(ESide side) const
{
    return m_mac[side];
}

bool CNetnsLink::Enter(ESide side)
{
    // One thread at a time, and no nesting: switching sides takes a Leave() first.
    if (m_entered) {
        m_error = QStringLiteral("a thread is already inside a namespace of this link");
        return false;
    }
    if (m_origNsFd < 0) {
        // thread-self, not self: the latter would name the main thread's namespace. The descriptor
        // is kept for later Enter() calls until Destroy() closes it.
        m_origNsFd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_origNsFd < 0) {
            m_error = QStringLiteral("open own namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    const int fd = OpenNamespaceFd(m_ns[side]);
    if (fd < 0) {
        m_error = QStringLiteral("open namespace %1: %2").arg(m_ns[side], QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const int rc = ::setns(fd, CLONE_NEWNET);
    // Saved at once, because close() may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        m_error = QStringLiteral("setns %1: %2").arg(m_ns[side], QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    m_entered = true;
    m_enteredThread = std::this_thread::get_id();
    return true;
}

bool CNetnsLink::Leave()
{
    if (!m_entered)
        return true;
    // setns() moves only its caller, so another thread must not get that far; on failure m_entered
    // stays set.
    if (std::this_thread::get_id() != m_enteredThread || ::setns(m_origNsFd, CLONE_NEWNET) != 0) {
        m_error = QStringLiteral("cannot leave the namespace from this thread");
        return false;
    }
    m_entered = false;
    return true;
}

int CNetnsLink::OpenRawSocket(ESide side) const
{
    const QByteArray ifName = m_if[side].toLocal8Bit();
    const int nsFd = OpenNamespaceFd(m_ns[side]);
    if (nsFd < 0)
        return -1;
    // Stays -1 through every early return of the helper.
    int result = -1;
    // A helper thread enters the namespace, so the caller's thread stays where it is.
    std::thread helper([&]() {
        if (::setns(nsFd, CLONE_NEWNET) != 0)
            return;
        const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        if (fd < 0)
            return;
        sockaddr_ll addr;
        std::memset(&addr, 0, sizeof(addr));
        addr.sll_family = AF_PACKET;
        addr.sll_protocol = htons(ETH_P_ALL);
        addr.sll_ifindex = static_cast<int>(::if_nametoindex(ifName.constData()));
        // Index 0 means the name was not found; binding with it would take frames from every
        // interface of the namespace.
        if (addr.sll_ifindex == 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            ::close(fd);
            return;
        }
        // A socket keeps the namespace it was created in, so it goes on working there after the
        // helper has ended.
        result = fd;
    });
    // The helper uses this function's locals by reference, so it must have ended before nsFd is
    // closed and result is read.
    helper.join();
    ::close(nsFd);
    return result;
}

bool CNetnsLink::SendRawFrame(int fd, const QByteArray &frame)
{
    if (fd < 0)
        return false;
    const ssize_t sent = ::send(fd, frame.constData(), static_cast<size_t>(frame.size()), 0);
    return sent == frame.size();
}

QStringList CNetnsLink::ExecArguments(ESide side, const QString &program, const QStringList &args) const
{
    QStringList all{QStringLiteral("netns"), QStringLiteral("exec"), m_ns[side], program};
    all += args;
    return all;
}
