// The device browser against real Avahi daemons: two network namespaces
// joined by a veth pair, each with its own system bus and its own
// avahi-daemon (never the machine's). The far side publishes a device (its
// media, ConMon and channel services) and a safe-mode device with
// avahi-publish; on the near side the browser, driven by a bounded wait loop
// here, must show them as `avahi-browse -rpt` on that side shows them, lose
// them when the publishers stop, end an unanswered resolve at its time-out
// and come back after its daemon is killed and started again.
//
// The browser talks to the near daemon over the near bus's socket path, so
// it runs in this process; the daemons do the multicast inside the
// namespaces.

#include "aud_env_log.h"
#include "db_browse.h"

#include "avahi_rig.h"

#include "test_main.h"

#include <QRegularExpression>

namespace {

// Filled by onChange() while pump() runs, and cleared by the tests that ask what happened since a
// given step.
QStringList g_events;
// Shared by both browsers of this test, as they use the same environment.
QStringList g_log;

void onChange(db_browse *, const db_browse_change *c, db_browse_action a)
{
    // Indexed by the action, so the order must be that of db_browse_action: add, change, delete.
    static const char *const verbs[] = {"add", "chg", "del"};
    QString what;
    if (c->kind == DB_BROWSE_CHANGE_DEVICE)
        what = QStringLiteral("dev ") + db_device_get_name(static_cast<db_browse_device *>(c->record));
    else if (c->kind == DB_BROWSE_CHANGE_CHANNEL)
        what = QStringLiteral("chan %1").arg(db_channel_get_id(static_cast<db_browse_channel *>(c->record)));
    else
        what = QStringLiteral("label");
    // Gives lines such as "add dev tzn-dev1" or "add chan 1"; a channel is shown by its id, not
    // its name. The tests compare these texts literally.
    g_events << QStringLiteral("%1 %2").arg(verbs[a], what);
}

// One resolved line of `avahi-browse -rpt` ("=;if;proto;name;type;domain;
// host;address;port;txt...") for IPv4.
struct BrowseLine {
    QString name, host;
    int port = 0;
    // An item without '=' is stored with an empty value, so its presence must be asked with
    // contains().
    QMap<QString, QString> txt;
};

// avahi-browse writes every byte outside letters, digits and a few marks of a
// name as \DDD.
QString unescape(const QString &s)
{
    QString out;
    for (int i = 0; i < s.size(); i++) {
        // The code is decimal: "01\064tzn-dev1" becomes "01@tzn-dev1", as 64 is '@'. Three
        // characters must follow the backslash. Where they are no number, toInt() gives 0 and the
        // backslash is kept as it stands.
        if (s[i] == '\\' && i + 3 < s.size() + 0 && s.mid(i + 1, 3).toInt() > 0) {
            out += QChar(s.mid(i + 1, 3).toInt());
            // Skips the three digits; the loop's own step passes the backslash.
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

const char *const kDevice = "tzn-dev1";
const char *const kSafe = "tzn-safe1";
// Sixteen hex digits, the 64-bit id in the text form of the TXT record.
const char *const kId = "001dc1fffe0a0b0c";
const char *const kSafeId = "001dc1fffe0d0e0f";

} // namespace

class TestDbBrowseAvahi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void publishedDevicesAppearAsAvahiShowsThem();
    void oneProtocolGoingLeavesTheDevice();
    void unansweredResolveEndsAtItsTimeOut();
    void daemonRestartDoesNotEndDiscovery();
    // Qt Test runs the slots in this order and they share m_browse and the publishers, so this one
    // has to stay last: after it nothing is published any more.
    void stoppingThePublishersRemovesThem();

private:
    // Runs the browser's loop until done() or ms pass (times the slack).
    bool pump(db_browse *b, const std::function<bool()> &done, int ms);
    QList<BrowseLine> avahiBrowse(const QString &type);
    db_browse *newBrowser(uint32_t mask, uint32_t timeoutSec);
    const db_browse_device *device(const char *name) const
    {
        // Looked up anew on each call, null when absent. Conditions given to pump() go through
        // here rather than keep a record, which processing may have removed.
        return db_browse_tree_find_device(db_browse_get_tree(m_browse), name);
    }

    CAvahiRig m_rig;
    aud_env *m_env = nullptr;
    db_browse *m_browse = nullptr;
};

// Returns true only if done() holds. A failure of the browser ends the loop at once with false
// instead of running out the time.
bool TestDbBrowseAvahi::pump(db_browse *b, const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    // The limit is stretched on slow machines; it bounds the waiting only, as the loop ends as
    // soon as done() holds.
    const qint64 limit = qint64(ms) * TimingSlack();
    while (!done() && t.elapsed() < limit) {
        aud_socket_set set, ready;
        aud_socket_set_zero(&set);
        aud_socket_set_zero(&ready);
        if (db_browse_get_sockets(b, &set) != AUD_SUCCESS)
            return false;
        int has = 0;
        aud_utime wait = db_browse_get_next_timeout(b, &has);
        const aud_utime step = {0, 50000};
        // Waits no longer than the browser's next deadline, and at most 50 ms, so that done() is
        // asked again soon even when nothing arrives.
        if (!has || aud_utime_compare(&wait, &step) > 0)
            wait = step;
        // During a restart pause the browser may have no socket to wait on. It then sleeps the
        // same time, and ready stays empty.
        if (set.count > 0)
            aud_socket_set_wait(&set, &wait, &ready);
        else
            aud_sleep(&wait);
        // Called in each round, also after a wait that ended with nothing ready, because resolve
        // time-outs and restarts are carried out here.
        const aud_error e = db_browse_process(b, &ready, nullptr);
        if (e != AUD_SUCCESS) {
            qWarning("db_browse_process: %d", int(e));
            return false;
        }
    }
    // Asked once more, since the last round may have met the condition just as the time ran out.
    return done();
}

QList<BrowseLine> TestDbBrowseAvahi::avahiBrowse(const QString &type)
{
    QProcess p;
    // Points the tool at the near side's bus, so it asks the same daemon as the browser.
    p.setProcessEnvironment(m_rig.BusEnv(0));
    // -r resolves each instance, -p prints the parsable form, and -t ends the tool once it has
    // listed what it found, so the wait below normally ends by itself.
    p.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rpt"), type});
    p.waitForFinished(10000 * TimingSlack());
    QList<BrowseLine> lines;
    for (const QByteArray &raw : p.readAllStandardOutput().split('\n')) {
        const QStringList f = QString::fromUtf8(raw).split(';');
        // Only resolved lines, marked "=", have the host, port and TXT fields. Keeping IPv4 drops
        // the second report of each instance, which is why the tests may expect exactly one line.
        if (f.size() < 10 || f[0] != QLatin1String("=") || f[2] != QLatin1String("IPv4"))
            continue;
        BrowseLine l;
        l.name = unescape(f[3]);
        l.host = f[6];
        l.port = f[8].toInt();
        // Matches "key=value" and a bare "key", both in quotes: "enc=24 32" gives enc and "24 32",
        // while "default" gives a key with no value.
        static const QRegularExpression item(QStringLiteral("\"([^\"=]*)(?:=([^\"]*))?\""));
        // Joined again with ';', because a semicolon inside a TXT value was split like a field
        // separator.
        auto it = item.globalMatch(f.mid(9).join(';'));
        while (it.hasNext()) {
            const auto m = it.next();
            l.txt.insert(m.captured(1), m.captured(2));
        }
        lines << l;
    }
    return lines;
}

// The caller owns the browser and must free it. Null means that creating or starting it failed;
// one that did not start is freed here.
db_browse *TestDbBrowseAvahi::newBrowser(uint32_t mask, uint32_t timeoutSec)
{
    db_browse *b = nullptr;
    if (db_browse_new(m_env, mask, &b) != AUD_SUCCESS)
        return nullptr;
    // Set before the start, so that the first additions are recorded too.
    db_browse_set_device_changed_callback(b, onChange);
    // One second between restart attempts, short enough for daemonRestartDoesNotEndDiscovery() to
    // see retries while the daemon is down.
    const aud_utime pause = {1, 0};
    db_browse_set_restart_pause(b, &pause);
    db_browse_config config;
    db_browse_config_init(&config);
    config.interface_indexes[0] = m_rig.NearIndex();
    config.resolve_timeout_sec = timeoutSec;
    if (db_browse_start_config(b, &config) != AUD_SUCCESS) {
        db_browse_free(b);
        return nullptr;
    }
    return b;
}

void TestDbBrowseAvahi::initTestCase()
{
    const QString missing = CAvahiRig::MissingPrerequisite();
    // A missing tool or right skips the tests; a rig that is complete but does not start is a
    // failure.
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString error = m_rig.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(NewEnvLoggingTo(&m_env, &g_log), AUD_SUCCESS);

    // Published under the same instance name as the ConMon service below, so the browser has to
    // merge the two into one device.
    QVERIFY(m_rig.StartPublisher({QString::fromLatin1(kDevice), QStringLiteral("_netaudio-arc._udp"), QStringLiteral("4440"),
                            QStringLiteral("arcp_vers=2.7.41"), QStringLiteral("arcp_min=2.7.0"),
                            QStringLiteral("router_vers=4.2.1"), QStringLiteral("router_info=Brooklyn II"),
                            QStringLiteral("mf=_0102"), QStringLiteral("model=AMP4")}));
    QVERIFY(m_rig.StartPublisher({QString::fromLatin1(kDevice), QStringLiteral("_netaudio-cmc._udp"), QStringLiteral("8800"),
                            QStringLiteral("id=") + kId, QStringLiteral("process=5"),
                            QStringLiteral("vid=0000000000000001"), QStringLiteral("vba=239.254.3.3")}));
    // A channel's instance name is "channel@device"; the part after the '@' ties it to the device
    // above.
    QVERIFY(m_rig.StartPublisher({QStringLiteral("01@") + kDevice, QStringLiteral("_netaudio-chan._udp"),
                            QStringLiteral("4455"), QStringLiteral("id=1"), QStringLiteral("rate=48000"),
                            QStringLiteral("enc=24 32"), QStringLiteral("default")}));
    // This device has nothing but its safe-mode service, so its flags must come out as that single
    // bit.
    QVERIFY(m_rig.StartPublisher({QString::fromLatin1(kSafe), QStringLiteral("_dante-safe._udp"), QStringLiteral("8700"),
                            QStringLiteral("id=") + kSafeId, QStringLiteral("process=0"), QStringLiteral("safe=2")}));

    // 0x0F selects all four service types. This browser is then used by all the tests but the one
    // for the time-out, which makes its own.
    m_browse = newBrowser(0x0F, 10);
    QVERIFY2(m_browse, qPrintable(g_log.join('\n')));
}

void TestDbBrowseAvahi::cleanupTestCase()
{
    // The browser goes first, as it uses both the environment and the near daemon's bus.
    db_browse_free(m_browse);
    m_browse = nullptr;
    aud_env_close(m_env);
    m_rig.Stop();
}

void TestDbBrowseAvahi::publishedDevicesAppearAsAvahiShowsThem()
{
    auto complete = [this] {
        const db_browse_device *d = device(kDevice), *s = device(kSafe);
        // 0x05 is 0x01 for media plus 0x04 for ConMon; the channel service sets no flag here and
        // shows in the number of channels. Safe mode alone is 0x08. The services arrive in no
        // fixed order, so all of it is awaited before anything is compared.
        return d && s && db_device_get_flags(d) == 0x05 && db_device_get_num_channels(d) == 1 &&
               db_device_get_flags(s) == 0x08;
    };
    QVERIFY2(pump(m_browse, complete, 8000), qPrintable(g_events.join(", ") + "\n" + g_log.join('\n')));
    QVERIFY(g_events.contains(QStringLiteral("add dev tzn-dev1")));
    QVERIFY(g_events.contains(QStringLiteral("add chan 1")));

    // The judge: what avahi-browse on the same side resolves.
    const QList<BrowseLine> arc = avahiBrowse(QStringLiteral("_netaudio-arc._udp"));
    const QList<BrowseLine> cmc = avahiBrowse(QStringLiteral("_netaudio-cmc._udp"));
    const QList<BrowseLine> chan = avahiBrowse(QStringLiteral("_netaudio-chan._udp"));
    const QList<BrowseLine> safe = avahiBrowse(QStringLiteral("_dante-safe._udp"));
    QCOMPARE(arc.size(), 1);
    QCOMPARE(cmc.size(), 1);
    QCOMPARE(chan.size(), 1);
    QCOMPARE(safe.size(), 1);

    const db_browse_device *d = device(kDevice);
    QCOMPARE(QString::fromLatin1(db_device_get_name(d)), arc[0].name);
    // The browser keeps the host name without its domain, so ".local" is added to match Avahi's.
    QCOMPARE(QString::fromLatin1(db_device_get_host_name(d)) + ".local", arc[0].host);
    const aud_version *v = db_device_get_arcp_version(d);
    QCOMPARE(QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->bugfix), arc[0].txt["arcp_vers"]);
    v = db_device_get_router_version(d);
    QCOMPARE(QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->bugfix), arc[0].txt["router_vers"]);
    QCOMPARE(QString::fromLatin1(db_device_get_router_info(d)), arc[0].txt["router_info"]);

    char text[AUD_PROCESS_ID_TEXT_SIZE];
    // The text form is the id, a colon and the process, here "001dc1fffe0a0b0c:5". The buffer is
    // used again below, which is fine because each result is copied into a QString first.
    QCOMPARE(QString::fromLatin1(aud_process_id_to_text(db_device_get_id(d), text)),
             cmc[0].txt["id"] + ":" + cmc[0].txt["process"]);
    QCOMPARE(QString::fromLatin1(aud_id64_to_hex(db_device_get_vendor_id(d), text)), cmc[0].txt["vid"]);
    const uint32_t vba = db_device_get_vendor_broadcast_address(d);
    // The address is held in network byte order, so its bytes in memory read 239, 254, 3, 3
    // whatever the host's own order.
    const auto *vb = reinterpret_cast<const quint8 *>(&vba);
    QCOMPARE(QStringLiteral("%1.%2.%3.%4").arg(vb[0]).arg(vb[1]).arg(vb[2]).arg(vb[3]), cmc[0].txt["vba"]);

    const db_browse_channel *c = db_device_get_channel(d, 0);
    // Joins the two names again as they were published: "01" and "tzn-dev1" give "01@tzn-dev1".
    QCOMPARE(QStringLiteral("%1@%2").arg(db_channel_get_name(c), db_device_get_name(d)), chan[0].name);
    QCOMPARE(QString::number(db_channel_get_id(c)), chan[0].txt["id"]);
    QCOMPARE(QString::number(db_channel_get_sample_rate(c)), chan[0].txt["rate"]);
    QVERIFY(chan[0].txt.contains(QStringLiteral("default")));
    // The TXT item "enc=24 32" lists two sample sizes, and both must have been taken.
    QVERIFY(aud_formats_supports(db_channel_get_format(c), 24) && aud_formats_supports(db_channel_get_format(c), 32));

    const db_browse_device *s = device(kSafe);
    QCOMPARE(QString::fromLatin1(db_device_get_host_name(s)) + ".local", safe[0].host);
    QCOMPARE(QString::number(db_device_get_safe_value(s)), safe[0].txt["safe"]);
    QCOMPARE(QString::fromLatin1(aud_process_id_to_text(db_device_get_safe_mode_id(s), text)),
             safe[0].txt["id"] + ":" + safe[0].txt["process"]);
}

void TestDbBrowseAvahi::oneProtocolGoingLeavesTheDevice()
{
    // Avahi reports each instance once per address family. Without IPv6 on
    // the near side, the IPv6 reports go; the IPv4 ones still stand, so the
    // device must stay whole.
    const QString ipv6 = QStringLiteral("net.ipv6.conf.%1.disable_ipv6").arg(m_rig.Link().Interface(CNetnsLink::eNear));
    g_events.clear();
    g_log.clear();
    QVERIFY(CNetnsLink::RunIp(m_rig.Link().ExecArguments(CNetnsLink::eNear, QStringLiteral("sysctl"),
                                                   {QStringLiteral("-qw"), ipv6 + "=1"})));
    // Four services are published, and each loses its IPv6 report, so at least four such messages
    // must come.
    auto reported = [] { return g_log.filter(QStringLiteral("still advertised")).size() >= 4; };
    // The result is kept and checked only after IPv6 is on again: a failed check returns from the
    // test and would leave it off for the next ones.
    const bool seen = pump(m_browse, reported, 4000);
    QVERIFY(CNetnsLink::RunIp(m_rig.Link().ExecArguments(CNetnsLink::eNear, QStringLiteral("sysctl"),
                                                   {QStringLiteral("-qw"), ipv6 + "=0"})));
    QVERIFY2(seen, qPrintable(g_log.join('\n')));
    // No deletion of any kind may be reported, neither of a device nor of a channel or label.
    QVERIFY2(!g_events.filter(QStringLiteral("del")).size(), qPrintable(g_events.join(", ")));
    QVERIFY(device(kDevice) && db_device_get_flags(device(kDevice)) == 0x05);
    QVERIFY(device(kSafe));
}

void TestDbBrowseAvahi::unansweredResolveEndsAtItsTimeOut()
{
    // A second browser with a one-second resolve time-out asks for an
    // instance that nobody publishes.
    db_browse *b = newBrowser(0x01, 1);
    QVERIFY(b);
    // The main browser is not run during this test, so what is logged from here on comes from the
    // second one.
    g_log.clear();
    QCOMPARE(db_browse_resolve_device(b, "tzn-nobody", 0, 0x01), AUD_SUCCESS);
    // Asking again for an instance whose resolve is still pending is refused rather than queued
    // twice.
    QCOMPARE(db_browse_resolve_device(b, "tzn-nobody", 0, 0x01), AUD_ERR_INPROGRESS);
    // The clock below starts only once the resolve is running, so time spent in the queue is not
    // taken for part of its time-out.
    QVERIFY(pump(b, [b] { return db_browse_get_num_active_resolves(b) == 1; }, 30000));
    QElapsedTimer t;
    t.start();
    // Both counts must reach zero: a resolve put back into the queue would not have ended.
    const bool ended = pump(
        b, [b] { return db_browse_get_num_active_resolves(b) == 0 && db_browse_get_num_pending_resolves(b) == 0; },
        30000);
    const qint64 took = t.elapsed();
    // Freed before the checks, since a failing one returns at once.
    db_browse_free(b);
    QVERIFY2(ended, qPrintable(g_log.join('\n')));
    // The time-out is one second, but the clock started a little after the resolve did, hence the
    // lower bound of 800 ms.
    QVERIFY2(took >= 800, qPrintable(QString::number(took)));
    QVERIFY2(!g_log.filter(QRegularExpression(QStringLiteral(
                 "^db_browse_process: Resolve media device/tzn-nobody \\(tzn-nobody\\._netaudio-arc\\._udp\\.local\\.?\\) "
                 "timed out, removing and reconfirming$"))).isEmpty(),
             qPrintable(g_log.join('\n')));
    // Avahi cannot reconfirm records: said once, and not an error.
    QCOMPARE(g_log.filter(QStringLiteral("reconfirmation is not supported")).size(), 1);
}

void TestDbBrowseAvahi::daemonRestartDoesNotEndDiscovery()
{
    g_events.clear();
    g_log.clear();
    // Compared at the end: the count must have grown, so the devices came back through a restarted
    // browse.
    const uint32_t restarts = db_browse_get_restart_count(m_browse);
    m_rig.Daemon(0)->kill();
    QVERIFY(m_rig.Daemon(0)->waitForFinished(3000));
    // The browser withdraws what it learnt through the dead daemon...
    QVERIFY2(pump(m_browse, [this] { return !device(kDevice) && !device(kSafe); }, 4000),
             qPrintable(g_log.join('\n')));
    QVERIFY(g_events.contains(QStringLiteral("del dev tzn-dev1")));
    // The daemon's loss comes as a browse error with no names at all.
    QVERIFY2(!g_log.filter(QStringLiteral("db_dnssd_browse: browse (null).(null).(null) failed: ")).isEmpty(),
             qPrintable(g_log.join('\n')));
    // ...keeps trying while no daemon answers...
    QVERIFY(pump(m_browse, [] { return false; }, 1500) == false);
    QVERIFY2(m_rig.StartDaemon(0), "avahi-daemon did not start again");
    // ...and finds everything again once one does.
    auto back = [this] {
        // The device must return as complete as at first, with media, ConMon and its channel, not
        // just by name.
        const db_browse_device *d = device(kDevice);
        return d && device(kSafe) && db_device_get_flags(d) == 0x05 && db_device_get_num_channels(d) == 1;
    };
    QVERIFY2(pump(m_browse, back, 10000), qPrintable(g_log.join('\n')));
    QVERIFY(db_browse_get_restart_count(m_browse) > restarts);
}

void TestDbBrowseAvahi::stoppingThePublishersRemovesThem()
{
    g_events.clear();
    m_rig.StopPublishers();
    // Stopping the publishers leaves the daemons running, so here the devices go by removal
    // reports and not by a browse error.
    QVERIFY2(pump(m_browse, [this] { return db_browse_tree_get_num_devices(db_browse_get_tree(m_browse)) == 0; }, 6000),
             qPrintable(g_events.join(", ") + "\n" + g_log.join('\n')));
    QVERIFY(g_events.contains(QStringLiteral("del dev tzn-dev1")));
    QVERIFY(g_events.contains(QStringLiteral("del dev tzn-safe1")));
    // Avahi's own view from the same side must be empty as well.
    QVERIFY(avahiBrowse(QStringLiteral("_netaudio-arc._udp")).isEmpty());
}

TZN_TEST_GUILESS_MAIN(TestDbBrowseAvahi)
#include "tst_db_browse_avahi.moc"
