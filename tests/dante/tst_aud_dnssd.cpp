// The DNS-SD layer's shared steps over real sockets: a socket pair stands in
// for the daemon's connection, so a closed peer, a waiting reply and a
// foreign socket are the kernel's own.

#include "aud_dnssd.h"

#include "test_main.h"

#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// The operation behind a reference, as this test's stand-in connection.
struct aud_dnssd_op {
    int fd = -1;
    int peer = -1;
    int processed = 0;
    int deallocated = 0;
};

namespace {
aud_dnssd_op *g_next = nullptr; // what the next CreateConnection hands out

int fakeSockFd(aud_dnssd_ref ref) { return ref->fd; }
int32_t fakeProcess(aud_dnssd_ref ref)
{
    char c;
    // A reply is a byte here; the real call blocks until a reply is in.
    if (recv(ref->fd, &c, 1, 0) != 1)
        return AUD_DNSSD_ERR_BAD_STATE;
    ref->processed++;
    return 0;
}
void fakeDeallocate(aud_dnssd_ref ref) { ref->deallocated++; }
int32_t fakeCreate(aud_dnssd_ref *ref)
{
    *ref = g_next;
    return g_next ? 0 : AUD_DNSSD_ERR_UNSUPPORTED;
}

aud_dnssd_api fakeApi()
{
    aud_dnssd_api api{};
    api.RefSockFD = fakeSockFd;
    api.ProcessResult = fakeProcess;
    api.RefDeallocate = fakeDeallocate;
    api.CreateConnection = fakeCreate;
    return api;
}

bool pending(int fd)
{
    char c;
    return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

QVector<int> g_calls;
void record(void *argumentPtr) { g_calls << *static_cast<int *>(*static_cast<void **>(argumentPtr)); }
dt_dnssd_service *g_adder = nullptr;
int g_late = 99;
void addWhileRunning(void *argumentPtr)
{
    record(argumentPtr);
    dt_dnssd_service_add_deferred(g_adder, record, &g_late);
}
} // namespace

class TestAudDnssd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bindsAvahisLibrary();
    void processResult();
    void processOneWaitsBounded();
    void serviceOnEventLoop();
    void deferredCalls();

private:
    aud_dnssd_api m_api{};
    aud_dnssd_op m_op;
};

void TestAudDnssd::init()
{
    m_api = fakeApi();
    aud_dnssd_api_set(&m_api);
    m_op = aud_dnssd_op();
    int sv[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    m_op.fd = sv[0];
    m_op.peer = sv[1];
    g_calls.clear();
}

void TestAudDnssd::cleanup()
{
    aud_dnssd_api_set(nullptr);
    if (m_op.fd >= 0)
        close(m_op.fd);
    if (m_op.peer >= 0)
        close(m_op.peer);
}

void TestAudDnssd::bindsAvahisLibrary()
{
    aud_dnssd_api_set(nullptr);
    const aud_dnssd_api *api = aud_dnssd_api_get();
    if (!api)
        QSKIP("libdns_sd.so.1 is not installed");
    QVERIFY(api->Browse && api->ProcessResult && api->TXTRecordGetValuePtr);
    char full[AUD_DNSSD_FULLNAME_SIZE];
    QCOMPARE(api->ConstructFullName(full, "Stage Box", "_netaudio-arc._udp", "local"), 0);
    QVERIFY(QString(full).startsWith(QString("Stage\\032Box._netaudio-arc._udp.local")));
    // Avahi's record reader over a record of the library's shape.
    const unsigned char txt[] = "\x0b" "arcp_vers=2" "\x04" "safe";
    uint8_t len = 0;
    const void *v = api->TXTRecordGetValuePtr(sizeof txt - 1, txt, "arcp_vers", &len);
    QVERIFY(v);
    QCOMPARE(QByteArray(static_cast<const char *>(v), len), QByteArray("2"));
    QVERIFY(api->TXTRecordContainsKey(sizeof txt - 1, txt, "safe"));
}

void TestAudDnssd::processResult()
{
    // Nothing waiting (a spurious wake): back at once, nothing processed.
    QCOMPARE(dt_dns_sd_process_result(m_op.fd, &m_op), 0);
    QCOMPARE(m_op.processed, 0);
    QCOMPARE(write(m_op.peer, "r", 1), ssize_t(1));
    // A socket that is not the reference's is refused and the reply stays.
    QCOMPARE(dt_dns_sd_process_result(m_op.peer, &m_op), int32_t(AUD_DNSSD_ERR_BAD_PARAM));
    QVERIFY(pending(m_op.fd));
    QCOMPARE(dt_dns_sd_process_result(m_op.fd, &m_op), 0);
    QCOMPARE(m_op.processed, 1);
    // The peer closed: answered instead of blocking in the read for good
    // (the bound only tells a blocked read from an answer).
    close(m_op.peer);
    m_op.peer = -1;
    QElapsedTimer t;
    t.start();
    QCOMPARE(dt_dns_sd_process_result(m_op.fd, &m_op), int32_t(AUD_DNSSD_ERR_BAD_STATE));
    QVERIFY(t.elapsed() < 30000);
    QCOMPARE(m_op.processed, 1);
}

void TestAudDnssd::processOneWaitsBounded()
{
    const aud_utime limit{0, 80000};
    QElapsedTimer t;
    t.start();
    QCOMPARE(dt_dnssd_sdref_process_one(&m_op, &limit), int32_t(AUD_DNSSD_ERR_NONE_PENDING));
    // Not before its limit; bounded by it rather than blocking for good.
    QVERIFY(t.elapsed() >= 70);
    QVERIFY(t.elapsed() < 30000);
    QCOMPARE(write(m_op.peer, "r", 1), ssize_t(1));
    QCOMPARE(dt_dnssd_sdref_process_one(&m_op, nullptr), 0);
    QCOMPARE(m_op.processed, 1);
}

void TestAudDnssd::serviceOnEventLoop()
{
    aud_event_loop *loop = nullptr;
    QCOMPARE(int(aud_event_loop_new(&loop)), 0);
    dt_dnssd *ctx = nullptr;
    QCOMPARE(dnssd_init(loop, &ctx, 0x1), 0); // shared mode asked for: plain
    QCOMPARE(QString(dt_dnssd_get_domain(ctx)), QString("local"));
    QCOMPARE(int(dt_dnssd_set_domain(ctx, "example.")), 0);
    QCOMPARE(QString(dt_dnssd_get_domain(ctx)), QString("example."));

    dt_dnssd_service svc;
    g_next = nullptr;
    QCOMPARE(dt_dnssd_init_service(ctx, &svc), int32_t(AUD_DNSSD_ERR_CONNECTION));
    g_next = &m_op;
    QCOMPARE(dt_dnssd_init_service(ctx, &svc), 0);
    QCOMPARE(dt_dnssd_service_get_shared(&svc), 0);

    const aud_utime step{0, 100000};
    QCOMPARE(write(m_op.peer, "r", 1), ssize_t(1));
    QCOMPARE(int(aud_event_loop_run(loop, &step, nullptr)), 0);
    QCOMPARE(m_op.processed, 1);
    QCOMPARE(m_op.deallocated, 0);

    // The daemon goes away: the failed processing releases the service, once.
    int cleanup = 7;
    QCOMPARE(dt_dnssd_service_add_deferred(&svc, record, &cleanup), 0);
    close(m_op.peer);
    m_op.peer = -1;
    aud_event_loop_run(loop, &step, nullptr);
    QCOMPARE(m_op.deallocated, 1);
    QVERIFY(svc.context == nullptr && svc.ref == nullptr);
    QVERIFY(g_calls.isEmpty()); // its pending calls were dropped, not run
    aud_event_loop_run(loop, &step, nullptr);
    QCOMPARE(m_op.deallocated, 1);
    QVERIFY(aud_event_loop_find_socket_handler(loop, m_op.fd, AUD_EVENT_SET_READ) == nullptr);

    dt_dnssd_ref_holder holder{1, &m_op};
    dt_dnssd_ref_release(&holder);
    dt_dnssd_ref_release(&holder);
    QCOMPARE(m_op.deallocated, 2);
    dt_dnssd_release(ctx);
    aud_event_loop_free(loop);
}

void TestAudDnssd::deferredCalls()
{
    dt_dnssd_service svc;
    memset(&svc, 0, sizeof svc);
    QCOMPARE(dt_dnssd_service_remove_deferred(&svc, nullptr, nullptr), int32_t(AUD_DNSSD_ERR_NONE_PENDING));
    int values[40];
    for (int i = 0; i < 40; ++i) {
        values[i] = i;
        QCOMPARE(dt_dnssd_service_add_deferred(&svc, record, &values[i]), 0);
    }
    QCOMPARE(dt_dnssd_service_add_deferred(&svc, record, &values[3]), 0); // already there
    QCOMPARE(dt_dnssd_service_remove_deferred(&svc, record, &values[5]), 0);
    QCOMPARE(dt_dnssd_service_remove_deferred(&svc, record, &values[5]), int32_t(AUD_DNSSD_ERR_NONE_PENDING));
    dt_dnssd_service_run_deferred(&svc, 0x1); // held back
    QVERIFY(g_calls.isEmpty());
    dt_dnssd_service_run_deferred(&svc, 0);
    QCOMPARE(g_calls.size(), 39); // over two chunks, each once, in order
    QCOMPARE(g_calls.first(), 0);
    QCOMPARE(g_calls.last(), 39);
    QVERIFY(!g_calls.contains(5));

    // A call added while the calls run waits for the next run.
    g_calls.clear();
    g_adder = &svc;
    int first = 1;
    QCOMPARE(dt_dnssd_service_add_deferred(&svc, addWhileRunning, &first), 0);
    dt_dnssd_service_run_deferred(&svc, 0);
    QCOMPARE(g_calls, QVector<int>({1}));
    dt_dnssd_service_run_deferred(&svc, 0);
    QCOMPARE(g_calls, QVector<int>({1, 99}));
    dt_dnssd_service_release(&svc);
}

TZN_TEST_APPLESS_MAIN(TestAudDnssd)
#include "tst_aud_dnssd.moc"
