#ifndef AVAHI_RIG_H
#define AVAHI_RIG_H

// Two network namespaces joined by a veth pair, each with its own system bus
// and its own avahi-daemon (never the machine's). The far side publishes
// services with avahi-publish; this process reaches the near daemon through
// the near bus's socket path (DBUS_SYSTEM_BUS_ADDRESS), so a browser in this
// process sees what the near daemon learns over the link.
//
// The daemons are started through ns_private_run (TZN_NS_PRIVATE_RUN), which
// enters the side's namespace and gives the daemon a private /run, without a
// shell. Bus and daemon are configured as the demo network's are
// (tests/sim/avahi_ns.py).

#include "aud_dnssd.h"
#include "netns_link.h"
#include "test_helpers.h"
#include "timing_slack.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

class CAvahiRig
{
public:
    // The far side's IPv4 address (the near side is .2 of the same /24).
    static constexpr const char *kFarAddress = "10.231.7.1";

    ~CAvahiRig() { Stop(); }

    // An empty text when the rig cannot be had here (no root, tools or
    // library missing): the test then skips with it.
    static QString MissingPrerequisite()
    {
        if (!CNetnsLink::HasPrivileges())
            return QStringLiteral("network namespaces need root");
        for (const char *tool : {"avahi-daemon", "avahi-publish", "avahi-browse", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
                && QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                                  {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                       .isEmpty())
                return QStringLiteral("%1 is not installed (scripts/install-deps.sh --test)").arg(tool);
        if (!aud_dnssd_api_get())
            return QStringLiteral("libdns_sd.so.1 (Avahi's DNS-SD compatibility library) is not installed");
        return QString();
    }

    // Link, addresses (IPv4 and IPv6: Avahi then reports every instance
    // twice), buses and daemons; points this process at the near bus.
    // An error text, or empty on success.
    QString Start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        if (!m_link.Create())
            return m_link.ErrorText();
        const char *const addr[2] = {"10.231.7.2/24", "10.231.7.1/24"};
        for (int side = 0; side < 2; side++) {
            const auto ns = side ? CNetnsLink::eFar : CNetnsLink::eNear;
            if (!CNetnsLink::RunIp({QStringLiteral("-n"), m_link.Namespace(ns), QStringLiteral("addr"),
                                    QStringLiteral("add"), QString::fromLatin1(addr[side]), QStringLiteral("dev"),
                                    m_link.Interface(ns)}))
                return QStringLiteral("ip addr add failed");
            if (!CNetnsLink::RunIp(m_link.ExecArguments(
                    ns, QStringLiteral("sysctl"),
                    {QStringLiteral("-qw"),
                     QStringLiteral("net.ipv6.conf.%1.disable_ipv6=0").arg(m_link.Interface(ns))})))
                return QStringLiteral("sysctl failed");
        }
        QString out;
        if (!CNetnsLink::RunIp({QStringLiteral("-n"), m_link.Namespace(CNetnsLink::eNear), QStringLiteral("-o"),
                                QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("dev"),
                                m_link.Interface(CNetnsLink::eNear)},
                               &out))
            return QStringLiteral("ip link show failed");
        // The output is stdout and stderr together: take the index from the
        // link's own line ("5: name@if4: <...>"), whatever else ip printed.
        m_nearIndex = 0;
        const QRegularExpression linkLine(QStringLiteral("^(\\d+):\\s"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = linkLine.match(out);
        if (match.hasMatch())
            m_nearIndex = match.captured(1).toUInt();
        if (m_nearIndex == 0)
            return QStringLiteral("no interface index in: ") + out.trimmed();
        // Avahi reports every instance on IPv6 too only once each end has a
        // link-local address that is no longer tentative (duplicate address
        // detection takes one to two seconds, longer on a loaded machine).
        const QString notReady = WaitForLinkLocal(10000 * TimingSlack());
        if (!notReady.isEmpty())
            return notReady;
        for (int side = 0; side < 2; side++)
            if (!StartBus(side))
                return QStringLiteral("dbus-daemon did not start");
        for (int side = 0; side < 2; side++)
            if (!StartDaemon(side))
                return QStringLiteral("avahi-daemon did not start");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", BusEnv(0).value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")).toUtf8());
        qputenv("AVAHI_COMPAT_NOWARN", "1");
        return QString();
    }

    void Stop()
    {
        StopPublishers();
        for (int side = 0; side < 2; side++) {
            for (auto *p : {m_daemon[side].get(), m_bus[side].get()}) {
                if (!p || p->state() == QProcess::NotRunning)
                    continue;
                p->terminate();
                if (!p->waitForFinished(3000)) {
                    p->kill();
                    p->waitForFinished(1000);
                }
            }
        }
        m_link.Destroy();
    }

    QProcessEnvironment BusEnv(int side) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=%1/bus%2").arg(m_dir.path()).arg(side));
        env.insert(QStringLiteral("AVAHI_COMPAT_NOWARN"), QStringLiteral("1"));
        return env;
    }

    bool StartBus(int side)
    {
        const QString conf = QStringLiteral("%1/bus%2.conf").arg(m_dir.path()).arg(side);
        // A system bus of this test's own: avahi-daemon wants the system bus,
        // and the machine's must not see this test's daemons.
        if (!WriteConf(conf, {QStringLiteral("--bus-conf"), QStringLiteral("%1/bus%2").arg(m_dir.path()).arg(side)}))
            return false;
        m_bus[side].reset(new QProcess);
        m_bus[side]->setProcessChannelMode(QProcess::MergedChannels);
        m_bus[side]->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + conf,
                                                          QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
        if (!m_bus[side]->waitForStarted(60000))
            return false;
        const QString socket = QStringLiteral("%1/bus%2").arg(m_dir.path()).arg(side);
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(socket) && t.elapsed() < 3000)
            QTest::qWait(20);
        return QFile::exists(socket);
    }

    bool StartDaemon(int side)
    {
        const CNetnsLink::ESide ns = side ? CNetnsLink::eFar : CNetnsLink::eNear;
        const QString conf = QStringLiteral("%1/avahi%2.conf").arg(m_dir.path()).arg(side);
        const QString host = side ? QStringLiteral("tznavfar") : QStringLiteral("tznavnear");
        if (!WriteConf(conf, {QStringLiteral("--avahi-conf"), host, m_link.Interface(ns), QStringLiteral("--ipv6")}))
            return false;
        // ns_private_run enters the side's namespace and gives the daemon a
        // mount namespace of its own whose /run (pid file, socket) is a
        // private tmpfs, so the two daemons (and a daemon of the machine, if
        // any) never meet; it then becomes the daemon, so terminating it
        // stops the daemon.
        m_daemon[side].reset(new QProcess);
        m_daemon[side]->setProcessChannelMode(QProcess::MergedChannels);
        m_daemon[side]->setProcessEnvironment(BusEnv(side));
        m_daemon[side]->start(QStringLiteral(TZN_NS_PRIVATE_RUN),
                              {m_link.Namespace(ns), QStringLiteral("avahi-daemon"), QStringLiteral("--no-drop-root"),
                               QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits"), QStringLiteral("-f"),
                               conf});
        if (!m_daemon[side]->waitForStarted(60000))
            return false;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("Server startup complete") && t.elapsed() < 8000 * TimingSlack()) {
            m_daemon[side]->waitForReadyRead(100);
            out += m_daemon[side]->readAll();
            if (m_daemon[side]->state() == QProcess::NotRunning)
                break;
        }
        if (!out.contains("Server startup complete"))
            qWarning("avahi-daemon %d: %s", side, out.constData());
        return out.contains("Server startup complete");
    }

    // Publishes one service on the far side (avahi-publish -s args...) and
    // waits until it is established.
    bool StartPublisher(const QStringList &args)
    {
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setProcessEnvironment(BusEnv(1));
        p->start(QStringLiteral("avahi-publish"), QStringList{QStringLiteral("-s")} + args);
        m_publishers << p;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("Established") && t.elapsed() < 5000 * TimingSlack()
               && p->state() != QProcess::NotRunning) {
            p->waitForReadyRead(100);
            out += p->readAll();
        }
        if (!out.contains("Established"))
            qWarning("avahi-publish %s: %s", qPrintable(args.join(' ')), out.constData());
        return out.contains("Established");
    }

    // Publishes device as a Dante device on the far side: its routing
    // service (ARCP 2.7.41, router 4.2.1) and its ConMon service (device id
    // 0a0b0c0d0e0f0001, process 257), each waited for.
    bool PublishDanteDevice(const QString &device)
    {
        return StartPublisher({device, QStringLiteral("_netaudio-arc._udp"), QStringLiteral("4440"),
                               QStringLiteral("arcp_vers=2.7.41"), QStringLiteral("router_vers=4.2.1")})
               && StartPublisher({device, QStringLiteral("_netaudio-cmc._udp"), QStringLiteral("8800"),
                                  QStringLiteral("id=0a0b0c0d0e0f0001"), QStringLiteral("process=257")});
    }

    // What one side's daemon knows right now, resolved (avahi-browse's
    // parsable cache dump), for a test's failure message.
    QString Browse(int side) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setProcessEnvironment(BusEnv(side));
        p.start(QStringLiteral("avahi-browse"), {QStringLiteral("-a"), QStringLiteral("-r"), QStringLiteral("-p"),
                                                 QStringLiteral("-t")});
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(1000);
        }
        return QString::fromUtf8(p.readAll());
    }

    void StopPublishers()
    {
        // SIGTERM: avahi-publish withdraws its services, so the daemon says
        // goodbye for them.
        for (QProcess *p : m_publishers) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(1000);
            }
            delete p;
        }
        m_publishers.clear();
    }

    QProcess *Daemon(int side) { return m_daemon[side].get(); }
    const CNetnsLink &Link() const { return m_link; }
    uint32_t NearIndex() const { return m_nearIndex; }

private:
    // Waits, bounded by timeoutMs, until both ends of the link have an IPv6
    // link-local address and none of their IPv6 addresses is still
    // tentative. An error text with the last listing, or empty.
    QString WaitForLinkLocal(int timeoutMs) const
    {
        QString listing;
        QString failure;
        const auto ready = [&] {
            listing.clear();
            for (int side = 0; side < 2; side++) {
                const auto ns = side ? CNetnsLink::eFar : CNetnsLink::eNear;
                QString out;
                if (!CNetnsLink::RunIp({QStringLiteral("-n"), m_link.Namespace(ns), QStringLiteral("-6"),
                                        QStringLiteral("-o"), QStringLiteral("addr"), QStringLiteral("show"),
                                        QStringLiteral("dev"), m_link.Interface(ns)},
                                       &out)) {
                    failure = QStringLiteral("ip -6 addr show failed: ") + out.trimmed();
                    return true;
                }
                listing += out;
                // "inet6 fe80::.../64 scope link" on a line of its own, and
                // no line with the flag "tentative" (nor "dadfailed").
                if (!out.contains(QStringLiteral(" scope link")) || out.contains(QStringLiteral("tentative"))
                    || out.contains(QStringLiteral("dadfailed")))
                    return false;
            }
            return true;
        };
        if (!WaitFor(ready, timeoutMs, WaitTurn::RunEvents))
            return QStringLiteral("no usable IPv6 link-local address after %1 ms: %2").arg(timeoutMs).arg(listing.trimmed());
        return failure;
    }

    // Writes the configuration that tests/sim/avahi_ns.py prints for these
    // arguments to path.
    static bool WriteConf(const QString &path, const QStringList &args)
    {
        QProcess tool;
        tool.setStandardOutputFile(path);
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral("python3"),
                   QStringList{QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/sim/avahi_ns.py")} + args);
        if (!tool.waitForFinished(60000)) {
            tool.kill();
            tool.waitForFinished(1000);
            return false;
        }
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 && QFileInfo(path).size() > 0;
    }

    CNetnsLink m_link;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_bus[2];
    std::unique_ptr<QProcess> m_daemon[2];
    QList<QProcess *> m_publishers;
    uint32_t m_nearIndex = 0;
};

#endif // AVAHI_RIG_H
