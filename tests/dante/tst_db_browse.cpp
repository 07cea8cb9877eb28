// The browser's queue and its reactions to DNS-SD, with the DNS-SD calls
// played by this test over real socket pairs: what a removal cancels, what
// one bad instance costs, and how a browse error is survived. The reply
// order here is one the live daemon cannot be made to produce on demand.

#include "aud_env_log.h"
#include "db_browse.h"

#include "test_main.h"

#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <functional>

// One DNS-SD operation of the stand-in: a socket pair whose near end is the
// reference's socket, and the replies queued for it.
struct aud_dnssd_op {
    // The browser polls fd[0], handed out by fakeSockFd(), while the test writes to fd[1]. Each
    // byte in the pair stands for one entry in replies, so the browser sees a readable socket just
    // when a reply is due.
    int fd[2] = {-1, -1};
    // Which of browse and resolve is set tells the kind of the operation: fakeBrowse() fills the
    // first, fakeResolve() the second. find() relies on the other one staying null.
    aud_dnssd_browse_reply browse = nullptr;
    aud_dnssd_resolve_reply resolve = nullptr;
    void *ctx = nullptr;
    QByteArray name, type;
    uint32_t ifindex = 0;
    std::deque<std::function<void(aud_dnssd_op *)>> replies;
};

namespace {

const aud_dnssd_api *g_real = nullptr;
// Operations still open: newOp() adds one, and fakeDeallocate() takes it out and deletes it. The
// browser holds the same pointers as its references, so one left here after db_browse_free() is a
// leak, which cleanup() checks.
QList<aud_dnssd_op *> g_ops;
int g_browseCalls = 0;
int g_failBrowse = 0;
int g_reconfirms = 0;
QStringList g_log;

aud_dnssd_op *newOp()
{
    auto *op = new aud_dnssd_op;
    socketpair(AF_UNIX, SOCK_STREAM, 0, op->fd);
    g_ops << op;
    return op;
}

int32_t fakeBrowse(aud_dnssd_ref *ref, uint32_t, uint32_t, const char *type, const char *, aud_dnssd_browse_reply r,
                   void *ctx)
{
    // Counted before the failure check, so refused attempts count too;
    // browseErrorRestartsAfterAPause() measures its retries by this.
    g_browseCalls++;
    if (g_failBrowse) {
        *ref = nullptr;
        return -65537;
    }
    aud_dnssd_op *op = newOp();
    op->browse = r;
    op->ctx = ctx;
    op->type = type;
    *ref = op;
    return 0;
}

int32_t fakeResolve(aud_dnssd_ref *ref, uint32_t, uint32_t ifindex, const char *name, const char *type, const char *,
                    aud_dnssd_resolve_reply r, void *ctx)
{
    aud_dnssd_op *op = newOp();
    op->resolve = r;
    op->ctx = ctx;
    op->ifindex = ifindex;
    op->name = name;
    op->type = type;
    *ref = op;
    return 0;
}

int32_t fakeReconfirm(uint32_t, uint32_t, const char *, uint16_t, uint16_t, uint16_t, const void *)
{
    g_reconfirms++;
    return AUD_DNSSD_ERR_UNSUPPORTED;
}

int fakeFullName(char *out, const char *service, const char *type, const char *domain)
{
    // There is no dot between type and domain because the type brings its own: "Amp-1",
    // "_netaudio-arc._udp." and "local." give "Amp-1._netaudio-arc._udp.local.".
    snprintf(out, AUD_DNSSD_FULLNAME_SIZE, "%s.%s%s", service ? service : "", type, domain);
    return 0;
}

int fakeSockFd(aud_dnssd_ref ref) { return ref->fd[0]; }

// Delivers one reply per call, as one byte is read per call. The read blocks when nothing was
// queued, so the call must follow a wait that reported the socket readable.
int32_t fakeProcess(aud_dnssd_ref ref)
{
    char c;
    if (recv(ref->fd[0], &c, 1, 0) != 1 || ref->replies.empty())
        return AUD_DNSSD_ERR_BAD_STATE;
    // The reply is copied out and popped before it runs, and ref is not touched afterwards: the
    // callback may deallocate the reference, which would destroy the queue together with the
    // function being executed.
    auto reply = ref->replies.front();
    ref->replies.pop_front();
    reply(ref);
    return 0;
}

void fakeDeallocate(aud_dnssd_ref ref)
{
    g_ops.removeOne(ref);
    close(ref->fd[0]);
    close(ref->fd[1]);
    delete ref;
}

// Without a name this finds the browse of that type; with one, the resolve running for that
// instance. A resolve the browser has only queued has no operation yet, so null also means "not
// started".
aud_dnssd_op *find(const char *type, const char *name = nullptr)
{
    for (aud_dnssd_op *op : g_ops)
        if (op->type == type && (name ? op->resolve && op->name == name : op->browse != nullptr))
            return op;
    return nullptr;
}

// The reply goes in before the byte that announces it, so a readable socket has an entry waiting.
// Nothing is delivered here; that happens in a later pass().
void queue(aud_dnssd_op *op, std::function<void(aud_dnssd_op *)> reply)
{
    op->replies.push_back(std::move(reply));
    const char c = 1;
    // A failed check returns from this helper only; the calling test is marked as failed but runs
    // on.
    QVERIFY(write(op->fd[1], &c, 1) == 1);
}

void announce(const char *type, const char *name, bool add, uint32_t ifindex = 2)
{
    aud_dnssd_op *op = find(type);
    QVERIFY(op);
    // Copies, because the reply runs in a later pass(), when a caller's temporary such as
    // QByteArray(32, 'd') is long gone.
    const QByteArray n(name), t(type);
    queue(op, [n, t, add, ifindex](aud_dnssd_op *o) {
        // Flag 0x2 is DNS-SD's "add"; a browse reply without it reports that the instance went
        // away.
        o->browse(o, add ? 0x2 : 0, ifindex, 0, n.constData(), t.constData(), "local.", o->ctx);
    });
}

} // namespace

class TestDbBrowse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void settings();
    void networksAndNames();
    void removalCancelsOnlyItsOwnType();
    void oneBadInstanceIsSkipped();
    void browseErrorRestartsAfterAPause();

private:
    aud_error pass();

    aud_env *m_env = nullptr;
    db_browse *m_browse = nullptr;
    aud_dnssd_api m_api{};
};

// One round of the browser's loop without waiting: collect its sockets, poll them with a zero
// timeout, process what is ready. Each ready socket yields one reply, so two replies queued on the
// same browse need two passes.
aud_error TestDbBrowse::pass()
{
    aud_socket_set set, ready;
    aud_socket_set_zero(&set);
    aud_socket_set_zero(&ready);
    db_browse_get_sockets(m_browse, &set);
    const aud_utime none = {0, 0};
    // With no socket open the poll is skipped, but processing still runs with an empty ready set,
    // so that timed work such as the restart after a pause goes on.
    if (set.count)
        aud_socket_set_wait(&set, &none, &ready);
    return db_browse_process(m_browse, &ready, nullptr);
}

void TestDbBrowse::initTestCase()
{
    // The TXT functions are Avahi's own; only the daemon's calls are played.
    g_real = aud_dnssd_api_get();
    if (!g_real)
        QSKIP("libdns_sd.so.1 (Avahi's DNS-SD compatibility library) is not installed");
    // Starting from a copy of the real table keeps the entries not replaced below, among them the
    // TXT functions.
    m_api = *g_real;
    m_api.Browse = fakeBrowse;
    m_api.Resolve = fakeResolve;
    m_api.ReconfirmRecord = fakeReconfirm;
    m_api.ConstructFullName = fakeFullName;
    m_api.RefSockFD = fakeSockFd;
    m_api.ProcessResult = fakeProcess;
    m_api.RefDeallocate = fakeDeallocate;
    aud_dnssd_api_set(&m_api);
    QCOMPARE(NewEnvLoggingTo(&m_env, &g_log), AUD_SUCCESS);
}

void TestDbBrowse::cleanupTestCase()
{
    aud_dnssd_api_set(nullptr);
    aud_env_close(m_env);
}

void TestDbBrowse::init()
{
    g_log.clear();
    // Runs before each test, so counters and the failure switch never carry over from a test that
    // ended early.
    g_browseCalls = g_failBrowse = g_reconfirms = 0;
    // 0x0D is 0x01 + 0x04 + 0x08: the media, ConMon and safe-mode types. The channel type, 0x02,
    // is left out, so these tests start three browses.
    QCOMPARE(db_browse_new(m_env, 0x0D, &m_browse), AUD_SUCCESS);
}

void TestDbBrowse::cleanup()
{
    db_browse_free(m_browse);
    m_browse = nullptr;
    // Checked after the browser is freed: every browse and resolve it opened must have been
    // deallocated by then, also those never answered.
    QVERIFY2(g_ops.isEmpty(), "a DNS-SD reference was left open");
}

void TestDbBrowse::settings()
{
    db_browse *b = nullptr;
    // 0x80 names none of the service types, and creation refuses it.
    QCOMPARE(db_browse_new(m_env, 0x80, &b), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(db_browse_set_max_sockets(m_browse, 3), AUD_ERR_INVALIDPARAMETER); // 3 types need 4
    QCOMPARE(db_browse_set_max_sockets(m_browse, 18), AUD_SUCCESS);
    QCOMPARE(db_browse_get_max_sockets(m_browse), 18u);
    // The minimum comes from the types, not from the maximum just set: one socket for each of the
    // three browses plus one for a resolve.
    QCOMPARE(db_browse_get_min_sockets(m_browse), 4u);
    QCOMPARE(db_browse_set_dnssd_mode(m_browse, DB_BROWSE_DNSSD_MODE_SHARED), AUD_ERR_NOTSUPPORTED);
    QCOMPARE(db_browse_set_subtype(m_browse, "123456789012345678"), AUD_ERR_TRUNCATED);
    char device[DB_BROWSE_NAME_SIZE], channel[DB_BROWSE_NAME_SIZE];
    QCOMPARE(db_browse_split_channel_name("Left Front@Amp-1", device, channel), 1);
    // The text before the '@' is the channel and the text after it the device, although the device
    // is the first output. Without an '@' the split returns 0.
    QCOMPARE(QByteArray(device) + '|' + QByteArray(channel), QByteArray("Amp-1|Left Front"));
    QCOMPARE(db_browse_split_channel_name("Amp-1", device, channel), 0);
    // Name copies stop at the 32-byte fields.
    const QByteArray longName = QByteArray(40, 'c') + "@" + QByteArray(40, 'd');
    QCOMPARE(db_browse_split_channel_name(longName.constData(), device, channel), 1);
    QCOMPARE(qstrlen(device), 31u);
    QCOMPARE(qstrlen(channel), 31u);
}

void TestDbBrowse::networksAndNames()
{
    // The service mask is fixed at creation, so the browser made by init() is replaced; cleanup()
    // frees the new one. 0x03 selects the media and channel types.
    db_browse_free(m_browse);
    QCOMPARE(db_browse_new(m_env, 0x03, &m_browse), AUD_SUCCESS);
    const uint32_t lo = m_browse->loopback.index;
    QVERIFY(lo != 0);
    // Started without a configuration, so no interface is given and the browser has to take it
    // from what it hears.
    QCOMPARE(db_browse_start(m_browse), AUD_SUCCESS);
    // The first advertisement fixes the network's interface; another
    // interface is then no part of it, the loopback is the local host.
    announce("_netaudio-arc._udp.", "Amp-1", true, 5);
    QCOMPARE(pass(), AUD_SUCCESS);
    QCOMPARE(db_browse_get_interface_index(m_browse, 0), 5u);
    announce("_netaudio-arc._udp.", "Amp-2", true, 7);
    QCOMPARE(pass(), AUD_SUCCESS);
    announce("_netaudio-arc._udp.", "Amp-3", true, lo);
    QCOMPARE(pass(), AUD_SUCCESS);
    // These resolves are never answered, so they stay open and show on which interface each was
    // asked for.
    QVERIFY(find("_netaudio-arc._udp.", "Amp-1") && find("_netaudio-arc._udp.", "Amp-1")->ifindex == 5);
    QVERIFY(!find("_netaudio-arc._udp.", "Amp-2"));
    QVERIFY(find("_netaudio-arc._udp.", "Amp-3") && find("_netaudio-arc._udp.", "Amp-3")->ifindex == lo);
    QVERIFY(!g_log.filter(QStringLiteral("Ignoring advertisement Amp-2")).isEmpty());

    // Device names stay below 32 characters, channel names below 64.
    announce("_netaudio-arc._udp.", QByteArray(32, 'd').constData(), true, 5);
    // 31 + 1 + 31 makes 63 characters, the longest channel instance name accepted. Both
    // announcements arrive in one pass, since each type has its own socket.
    announce("_netaudio-chan._udp.", (QByteArray(31, 'c') + "@" + QByteArray(31, 'd')).constData(), true, 5);
    QCOMPARE(pass(), AUD_SUCCESS);
    QVERIFY(!find("_netaudio-arc._udp.", QByteArray(32, 'd').constData()));
    QVERIFY(find("_netaudio-chan._udp.", (QByteArray(31, 'c') + "@" + QByteArray(31, 'd')).constData()));
}

void TestDbBrowse::removalCancelsOnlyItsOwnType()
{
    // One resolve at a time: the second instance waits in the queue.
    QCOMPARE(db_browse_set_max_sockets(m_browse, 4), AUD_SUCCESS);
    db_browse_config c;
    db_browse_config_init(&c);
    // Fixes the interface to 2, the one announce() uses by default, so its reports are part of the
    // network.
    c.interface_indexes[0] = 2;
    QCOMPARE(db_browse_start_config(m_browse, &c), AUD_SUCCESS);
    QCOMPARE(g_browseCalls, 3);
    announce("_netaudio-arc._udp.", "Amp-1", true);
    announce("_netaudio-cmc._udp.", "Amp-1", true);
    announce("_dante-safe._udp.", "Amp-1", true);
    for (int i = 0; i < 3; i++)
        QCOMPARE(pass(), AUD_SUCCESS);
    // Three of the four sockets belong to the browses, which leaves one for resolving: one runs
    // and two wait.
    QCOMPARE(db_browse_get_num_active_resolves(m_browse), 1u);
    QCOMPARE(db_browse_get_num_pending_resolves(m_browse), 2u);
    QVERIFY(find("_netaudio-arc._udp.", "Amp-1"));

    // The ConMon service of the same name goes: its own queued resolve goes
    // with it, the media and safe-mode ones stay.
    announce("_netaudio-cmc._udp.", "Amp-1", false);
    QCOMPARE(pass(), AUD_SUCCESS);
    QCOMPARE(db_browse_get_num_active_resolves(m_browse), 1u);
    QCOMPARE(db_browse_get_num_pending_resolves(m_browse), 1u);

    // A service reported twice (two address families) and removed once
    // cancels nothing; the second removal does.
    announce("_netaudio-arc._udp.", "Amp-1", true);
    announce("_netaudio-arc._udp.", "Amp-1", false);
    QCOMPARE(pass(), AUD_SUCCESS); // one reply per socket and pass
    QCOMPARE(pass(), AUD_SUCCESS);
    QCOMPARE(db_browse_get_num_active_resolves(m_browse), 1u);
    // The repeated report raised the queue from one to two, and the single removal took nothing
    // back.
    QCOMPARE(db_browse_get_num_pending_resolves(m_browse), 2u);
    announce("_netaudio-arc._udp.", "Amp-1", false);
    QCOMPARE(pass(), AUD_SUCCESS);
    // Only the safe-mode resolve is left, and it is the one now running.
    QCOMPARE(db_browse_get_num_active_resolves(m_browse) + db_browse_get_num_pending_resolves(m_browse), 1u);
    QVERIFY(find("_dante-safe._udp.", "Amp-1"));
}

void TestDbBrowse::oneBadInstanceIsSkipped()
{
    db_browse_config c;
    db_browse_config_init(&c);
    c.interface_indexes[0] = 2;
    QCOMPARE(db_browse_start_config(m_browse, &c), AUD_SUCCESS);
    announce("_netaudio-cmc._udp.", "Bad-1", true);
    announce("_netaudio-cmc._udp.", "Good-1", true);
    // Both instances were announced on the ConMon browse's socket, so it takes two passes to hear
    // of them.
    QCOMPARE(pass(), AUD_SUCCESS);
    QCOMPARE(pass(), AUD_SUCCESS);
    aud_dnssd_op *bad = find("_netaudio-cmc._udp.", "Bad-1"), *good = find("_netaudio-cmc._udp.", "Good-1");
    QVERIFY(bad && good);
    queue(bad, [](aud_dnssd_op *o) { o->resolve(o, 0, 2, -65549, nullptr, nullptr, 0, 0, nullptr, o->ctx); });
    // Each TXT item is preceded by its length: 0x13 = 19 for "id=" and 16 digits, 0x09 = 9 for
    // "process=1". The sizeof txt - 1 below leaves out the literal's terminating zero, giving 20 +
    // 10 = 30 bytes.
    static const unsigned char txt[] = "\x13id=001dc1fffe0a0b0c\x09process=1";
    queue(good, [](aud_dnssd_op *o) {
        o->resolve(o, 0, 2, 0, "Good-1._netaudio-cmc._udp.local.", "good.local.", 0x3022, sizeof txt - 1, txt, o->ctx);
    });
    // Both answers are ready in this one pass, so the failure must neither end it nor keep the
    // good one from being taken.
    QCOMPARE(pass(), AUD_SUCCESS);
    QVERIFY(db_browse_tree_find_device(db_browse_get_tree(m_browse), "Good-1"));
    QVERIFY(!db_browse_tree_find_device(db_browse_get_tree(m_browse), "Bad-1"));
    QVERIFY(!g_log.filter(QStringLiteral("Error resolving 'Bad-1'")).isEmpty());
    QCOMPARE(db_browse_get_num_active_resolves(m_browse), 0u);
}

void TestDbBrowse::browseErrorRestartsAfterAPause()
{
    db_browse_config c;
    db_browse_config_init(&c);
    c.interface_indexes[0] = 2;
    // 200 ms, shorter than the 250 ms sleeps below, so each sleep surely outlasts one pause.
    const aud_utime pause = {0, 200000};
    QCOMPARE(db_browse_set_restart_pause(m_browse, &pause), AUD_SUCCESS);
    QCOMPARE(db_browse_start_config(m_browse, &c), AUD_SUCCESS);
    announce("_netaudio-arc._udp.", "Amp-1", true);
    QCOMPARE(pass(), AUD_SUCCESS);
    aud_dnssd_op *r = find("_netaudio-arc._udp.", "Amp-1");
    QVERIFY(r);
    // An empty TXT record is enough: the device is entered with just its host and port.
    queue(r, [](aud_dnssd_op *o) {
        o->resolve(o, 0, 2, 0, "x", "amp.local.", 0x5c11, 0, nullptr, o->ctx);
    });
    QCOMPARE(pass(), AUD_SUCCESS);
    QVERIFY(db_browse_tree_find_device(db_browse_get_tree(m_browse), "Amp-1"));

    // The daemon goes: an error without names. The pass still succeeds, what
    // was found is withdrawn, and no browse runs until the pause is over.
    aud_dnssd_op *b = find("_netaudio-arc._udp.");
    queue(b, [](aud_dnssd_op *o) { o->browse(o, 0, 0, -65537, nullptr, nullptr, nullptr, o->ctx); });
    // Set before the pass that delivers the error, so that an attempt made at once would fail and
    // be counted.
    g_failBrowse = 1;
    QCOMPARE(pass(), AUD_SUCCESS);
    QCOMPARE(db_browse_tree_get_num_devices(db_browse_get_tree(m_browse)), 0u);
    QVERIFY(g_log.contains(QStringLiteral("db_dnssd_browse: browse (null).(null).(null) failed: -65537")));
    const int calls = g_browseCalls;
    QCOMPARE(pass(), AUD_SUCCESS);
    QCOMPARE(g_browseCalls, calls);
    int has = 0;
    // The rest of the pause is reported as the next time-out, so a loop that sleeps that long
    // wakes in time for the retry.
    const aud_utime left = db_browse_get_next_timeout(m_browse, &has);
    QVERIFY(has && left.tv_sec == 0 && left.tv_usec <= 200000);

    // Still no daemon after the pause: tried once, and again a pause later.
    QTest::qSleep(250);
    QCOMPARE(pass(), AUD_SUCCESS);
    // One call, not three: the first refused browse ends the attempt for all the types. The
    // restart count stays at 0, as only a restart that succeeded counts.
    QCOMPARE(g_browseCalls, calls + 1);
    QCOMPARE(db_browse_get_restart_count(m_browse), 0u);
    g_failBrowse = 0;
    QTest::qSleep(250);
    QCOMPARE(pass(), AUD_SUCCESS);
    QCOMPARE(db_browse_get_restart_count(m_browse), 1u);
    // The restart must bring back the browse of each selected type, not just the one that reported
    // the error.
    QVERIFY(find("_netaudio-arc._udp.") && find("_netaudio-cmc._udp.") && find("_dante-safe._udp."));
}

TZN_TEST_APPLESS_MAIN(TestDbBrowse)
#include "tst_db_browse.moc"
