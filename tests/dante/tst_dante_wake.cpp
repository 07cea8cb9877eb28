// The wait of the Dante threads: a wake from another thread ends it, also one
// given before the wait began (so a flag set before Wake() is never missed),
// and is used up by it; a readable socket ends it and is reported without the
// wake's own descriptor; the library's wall-clock deadlines become times left.

#include "aud_socket.h"
#include "aud_time.h"
#include "dante_wake.h"
#include "scoped_thread.h"

#include "test_main.h"

#include <QtTest>

#include <atomic>

class TestDanteWake : public QObject
{
    Q_OBJECT

private slots:
    void wakeEndsWaitOnce();
    void wakeFromAnotherThreadEndsWait();
    void readableSocketEndsWait();
    void deadlines();
};

void TestDanteWake::wakeEndsWaitOnce()
{
    CDanteWake wake;
    wake.Wake();
    wake.Wake();
    aud_socket_set ready;
    QCOMPARE(int(wake.Wait(nullptr, CDanteWake::kMaxWaitMs, &ready)), int(AUD_SUCCESS));
    QCOMPARE(int(ready.read.count), 0);
    // Both wakes were taken by that one wait.
    QCOMPARE(int(wake.Wait(nullptr, 0, &ready)), int(AUD_ERR_TIMEDOUT));
}

void TestDanteWake::wakeFromAnotherThreadEndsWait()
{
    CDanteWake wake;
    std::atomic<bool> stop{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> woken{false};
    // The thread sleeps on its stop flag as the Dante threads do; each wait
    // is bounded, so a lost wake shows as the thread never seeing one.
    CScopedThread sleeper(
        [&] {
            waiting = true;
            for (int round = 0; round < 60 && !woken; round++)
                if (wake.Wait(nullptr, CDanteWake::kMaxWaitMs) == AUD_SUCCESS && stop)
                    woken = true;
        },
        [&] {
            stop = true;
            wake.Wake();
        });
    QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), 30000);
    stop = true;
    wake.Wake();
    sleeper.Join();
    QVERIFY(woken.load());
}

void TestDanteWake::readableSocketEndsWait()
{
    aud_socket s = AUD_SOCKET_INVALID;
    QCOMPARE(int(aud_socket_open_udp(&s, AF_INET)), int(AUD_SUCCESS));
    aud_sockaddr addr;
    QCOMPARE(int(aud_sockaddr_set_loopback(&addr, AF_INET, 0)), int(AUD_SUCCESS));
    QCOMPARE(int(aud_socket_bind(s, &addr)), int(AUD_SUCCESS));
    QCOMPARE(int(aud_socket_get_local_address(s, &addr)), int(AUD_SUCCESS));
    aud_socket_set set;
    aud_socket_set_zero(&set);
    aud_fd_set_add(&set, s);

    CDanteWake wake;
    const char byte = 'x';
    size_t len = 1;
    QCOMPARE(int(aud_socket_sendto(s, &byte, &len, &addr)), int(AUD_SUCCESS));
    aud_socket_set ready;
    QCOMPARE(int(wake.Wait(&set, CDanteWake::kMaxWaitMs, &ready)), int(AUD_SUCCESS));
    QCOMPARE(int(ready.read.count), 1);
    QCOMPARE(ready.read.fds[0], s);
    char buf[4];
    len = sizeof buf;
    QCOMPARE(int(aud_socket_recv(s, buf, &len)), int(AUD_SUCCESS));

    // Woken with the socket quiet: nothing of the set is reported, and the
    // caller's set is left as it was.
    wake.Wake();
    QCOMPARE(int(wake.Wait(&set, CDanteWake::kMaxWaitMs, &ready)), int(AUD_SUCCESS));
    QCOMPARE(int(ready.read.count), 0);
    QCOMPARE(int(set.read.count), 1);
    aud_socket_close(&s);
}

void TestDanteWake::deadlines()
{
    QCOMPARE(CDanteWake::MsUntilWall(aud_utime{0, 0}), int64_t(-1));
    aud_utime now;
    QCOMPARE(int(aud_time_now(&now)), int(AUD_SUCCESS));
    aud_utime past = now;
    past.tv_sec -= 5;
    QCOMPARE(CDanteWake::MsUntilWall(past), int64_t(0));
    aud_utime later = now;
    later.tv_sec += 60;
    const int64_t left = CDanteWake::MsUntilWall(later);
    QVERIFY2(left > 0 && left <= 60000, qPrintable(QString::number(left)));
    // Times left are rounded up, so that a wait never ends before its deadline.
    QCOMPARE(CDanteWake::MsOf(aud_utime{0, 1}), int64_t(1));
    QCOMPARE(CDanteWake::MsOf(aud_utime{1, 500000}), int64_t(1500));
    QCOMPARE(CDanteWake::MsOf(aud_utime{0, 0}), int64_t(0));
    QCOMPARE(CDanteWake::MsUntil(std::chrono::steady_clock::now() - std::chrono::seconds(1)), int64_t(0));
}

TZN_TEST_GUILESS_MAIN(TestDanteWake)
#include "tst_dante_wake.moc"
