// How soon the program's workers act on a request, a stop or a timer: the
// figures the tests used to hold as time limits and now leave to this
// benchmark (a test judges what happened, never how fast). Each figure is
// measured several times beside a baseline taken in the same run on the same
// machine: a bare thread, process or timer doing only the mechanics the
// program's own path cannot avoid. Goal: the old limit, for the median.
//
//  - function-status poll: from a request to the thread's signal (a started
//    thread); baseline: a bare thread's start to its first statement;
//  - alive check: from the stop request to the thread's end while its ping
//    hangs; baseline: a bare process terminated and reaped;
//  - network manager dropped while its threads run; address watcher stopped
//    in its wait; Dante manager reset without a ConMon service: the stop and
//    join; baseline: a bare thread woken from its wait and joined;
//  - Dante status getter without a ConMon service: bounded by its two waits
//    (6 s), goal the old limit beside it;
//  - ConMon client: keepalive after the last request (its rule: 3 s), the
//    next connect attempt after a refused one (its rule: 5 s) and the refusal
//    itself; baseline: the rule plus how late the same loop of 20 ms turns
//    notices a deadline;
//  - CONFIG cancel confirmation: from the per-switch thread's end to the
//    dialog closed (its rule: the next poll, 1 s); baseline: a bare coarse
//    timer of the poll's interval (offscreen);
//  - firmware update dialog: the GUI thread's time in the abort click while
//    a transfer runs, against the compiled benchmark peer (needs root);
//    baseline: a click on a button without a handler;
//  - Dante event loop on the system's clock and wait: how late a timer due
//    in 30 ms fires in a pass that may wait a minute (goal: fired within
//    900 ms of its start, so under 870 ms late); baseline: how late a bare
//    poll() sleep of 30 ms wakes;
//  - Dante status queries in a network namespace of this process's own
//    (needs root; last, as the process stays in that namespace): the eight
//    getters with nobody on the service's port, each ended by itself (its
//    rule: within its two waits; goal: under three); baseline: a bare UDP
//    socket learning the port's refusal; then, against the stand-in ConMon
//    service, from the abort to the query's return while the device's answer
//    is held back (goal: 1 500 ms); baseline: a bare thread waiting in poll()
//    woken through a pipe.
//
// Exit status: 0 when nothing failed (every request, stop and timer ended
// as it should, every answer was the one asked for); 1 otherwise. A missed
// goal is reported, not counted as a failure: the figures are read beside
// their baselines, which a loaded machine slows as well.
//   bench_worker_latencies [repetitions, default 5]

#include "aud_event_loop.h"
#include "bare_baselines.h"
#include "bench_peer.h"
#include "cancelmsgdialog.h"
#include "conmon_client.h"
#include "conmon_drive.h"
#include "conmon_service_rig.h"
#include "dante_audinate_listener.h"
#include "dante_control_client.h"
#include "dante_event.h"
#include "dante_manager.h"
#include "detail_polling_threads.h"
#include "file_chooser.h"
#include "firmupdatedialog.h"
#include "network_controller.h"
#include "network_manager.h"
#include "notify_addr_change_thread.h"
#include "ping_execute_thread.h"
#include "test_helpers.h"
#include "test_services.h"
#include "tzn_result.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Max(const std::vector<double> &v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

int g_failed = 0;

void Report(const char *what, const std::vector<double> &ours, const std::vector<double> &base, double goalMs,
            bool failed = false)
{
    const double median = Median(ours);
    const bool met = !failed && !ours.empty() && median < goalMs;
    const QByteArray baseline = base.empty() ? QByteArray("      -   ") : QByteArray::number(Median(base), 'f', 2) + " ms";
    std::printf("%-62s median %8.2f ms  max %8.2f ms | baseline median %10s | goal < %6.0f ms  %s\n", what, median,
                Max(ours), baseline.constData(), goalMs, failed ? "FAILED" : met ? "met" : "MISSED");
    std::fflush(stdout);
    if (failed)
        ++g_failed;
}

void QuietHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// A one-shot event another thread can wait for with a bound.
class CLatch
{
public:
    void Set()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_set = true;
        m_when = Clock::now();
        m_cv.notify_all();
    }
    bool Wait(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mx);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_set; });
    }
    Clock::time_point When()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_when;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_set = false;
    }

private:
    std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_set = false;
    Clock::time_point m_when{};
};

class CBenchStore : public CTestStore
{
public:
    int GetModelType(const QByteArray &) override { return 0; }
};

class CBenchServices : public CTestServices
{
public:
    void EmitUpdateFuncStatus() override { m_funcStatus.Set(); }
    int GetMoniTimeIntExecution() const override { return 1; }
    int GetMoniTimeWaitResponse() const override { return 20; }
    int GetMoniNumDownDetect() const override { return 3; }
    bool GetSlavesOperateRunning() const override
    {
        // The thread ends right after a poll: the next poll closes the dialog.
        if (m_running.load() && m_polls.fetch_add(1) + 1 >= m_endAtPoll.load()) {
            m_running.store(false);
            m_threadEnded.Set();
            return true;
        }
        return m_running.load();
    }

    mutable CLatch m_funcStatus;
    mutable CLatch m_threadEnded;
    mutable std::atomic<int> m_polls{0};
    mutable std::atomic<bool> m_running{false};
    std::atomic<int> m_endAtPoll{2};
};

void PollRequest(CBenchServices &services, int reps)
{
    std::vector<double> ours, base;
    bool failed = false;
    for (int i = 0; i < reps; ++i) {
        services.m_funcStatus.Reset();
        CUpdateFuncStatus thread(nullptr);
        const auto t0 = Clock::now();
        thread.UpdateRequest();
        if (services.m_funcStatus.Wait(30000))
            ours.push_back(std::chrono::duration<double, std::milli>(services.m_funcStatus.When() - t0).count());
        else
            failed = true;
        thread.StopRequest();
        thread.wait();

        CLatch started;
        std::unique_ptr<QThread> bare(QThread::create([&] { started.Set(); }));
        const auto b0 = Clock::now();
        bare->start();
        started.Wait(30000);
        base.push_back(std::chrono::duration<double, std::milli>(started.When() - b0).count());
        bare->wait();
    }
    Report("function-status poll: request -> signal", ours, base, 1000, failed);
}

void PingStop(const QString &folder, int reps)
{
    // A ping that hangs: the stand-in notes that it runs, then sleeps.
    const QString marker = folder + QStringLiteral("/ping-runs");
    const QString script = folder + QStringLiteral("/ping-stand-in");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Report("alive check: stop while its ping hangs", {}, {}, 1500, true);
        return;
    }
    file.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\nexec sleep 30\n").arg(marker).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    std::vector<double> ours, base;
    bool failed = false;
    for (int i = 0; i < reps; ++i) {
        QFile::remove(marker);
        CPingExecuteThread thread(nullptr, QByteArray::fromHex("0a0000000001"), QByteArray::fromHex("0a0000000002"), 1,
                                  "127.0.0.1", 1);
        thread.SetPingProgram(script);
        thread.StartThread();
        QElapsedTimer wait;
        wait.start();
        while (!QFile::exists(marker) && wait.elapsed() < 30000)
            QThread::msleep(5);
        QThread::msleep(100); // the stand-in is in its sleep by now
        const auto t0 = Clock::now();
        thread.StopRequest();
        if (!thread.wait(30000))
            failed = true;
        ours.push_back(MsSince(t0));

        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        sleeper.waitForStarted(30000);
        QThread::msleep(100);
        const auto b0 = Clock::now();
        sleeper.terminate();
        sleeper.waitForFinished(30000);
        base.push_back(MsSince(b0));
    }
    Report("alive check: stop while its ping hangs", ours, base, 1500, failed);
}

void StopsAndJoins(CBenchServices &services, int reps)
{
    std::vector<double> drop, watch, reset, getter, base;
    for (int i = 0; i < reps; ++i) {
        {
            auto manager = std::make_unique<CNetworkManager>();
            manager->SetMonitorTiming(20, 100);
            manager->StartAllThread();
            QThread::msleep(50);
            const auto t0 = Clock::now();
            manager.reset();
            drop.push_back(MsSince(t0));
        }
        {
            CNotifyAddrChangeThread watcher;
            watcher.start();
            QThread::msleep(200);
            const auto t0 = Clock::now();
            watcher.StopRequest();
            watcher.wait();
            watch.push_back(MsSince(t0));
        }
        {
            services.m_danteEnable = true;
            CDanteManager dante;
            dante.GetClient()->SetServerPort(FreePort());
            dante.Start();
            QThread::msleep(200);
            int value = 0;
            const auto g0 = Clock::now();
            dante.GetSampleRate(QStringLiteral("amp-1"), &value);
            getter.push_back(MsSince(g0));
            const auto t0 = Clock::now();
            dante.Reset();
            reset.push_back(MsSince(t0));
        }
        base.push_back(BareStopJoinMs());
    }
    Report("network manager dropped while its threads run", drop, base, 2000);
    Report("address watcher: stop -> end", watch, base, 100);
    Report("Dante manager reset without a ConMon service", reset, base, 3000);
    Report("Dante status getter without a ConMon service (rule 6 s)", getter, base, 6500);
}

// ---- ConMon client -----------------------------------------------------------------------

struct StConmonJournal {
    std::vector<std::pair<conmon_client_state, Clock::time_point>> states;
};
StConmonJournal *g_conmon = nullptr;

void OnConmonState(conmon_client *c)
{
    g_conmon->states.push_back({conmon_client_get_state(c), Clock::now()});
}

void OnConmonDone(conmon_client *, conmon_client_request_id, aud_error) {}

// The same loop with nothing but a deadline: how late it notices one.
double LoopLatenessMs(double afterMs)
{
    const auto deadline = Clock::now() + std::chrono::microseconds(static_cast<long long>(afterMs * 1000));
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        QThread::usleep(static_cast<unsigned long>(std::max<long long>(0, std::min<long long>(20000, left))));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - deadline).count();
}

void Conmon(int reps)
{
    StConmonJournal journal;
    g_conmon = &journal;
    std::vector<double> keepalive, keepBase, refusal, reconnect, reconnectBase;
    bool failed = false;
    {
        const quint16 port = FreePort();
        CConmonServiceRig svc;
        aud_env *env = nullptr;
        conmon_client *c = nullptr;
        if (!svc.start(port) || aud_env_open(&env) != AUD_SUCCESS
            || conmon_client_new_named(env, &c, "TZN_DanteListener") != AUD_SUCCESS) {
            failed = true;
        } else {
            conmon_client_set_server_port(c, port);
            conmon_client_set_state_changed_callback(c, OnConmonState);
            conmon_client_auto_connect(c);
            if (!DriveConmonClient(c, [&] { return conmon_client_get_state(c) == CONMON_CLIENT_CONNECTED; }, 30000))
                failed = true;
            // One request, then idle: keepalives 3 s after it and after each other.
            const QByteArray query = QByteArray::fromHex("0001003200000000");
            conmon_client_send_control_message(c, OnConmonDone, nullptr, "amp-2", 0xFFFF, &CONMON_VENDOR_ID_AUDINATE,
                                               query.constData(), query.size(), nullptr);
            const int want = std::max(2, reps);
            if (!DriveConmonClient(c, [&] { return svc.received(0x0000).size() >= want; }, 3000 * want + 30000))
                failed = true;
            const QList<QJsonObject> alive = svc.received(0x0000);
            const QList<QJsonObject> sent = svc.received(0x0400);
            double last = sent.isEmpty() ? 0 : sent.last().value("t").toDouble();
            for (const QJsonObject &k : alive) {
                const double t = k.value("t").toDouble();
                keepalive.push_back((t - last) * 1000.0);
                last = t;
                keepBase.push_back(3000.0 + LoopLatenessMs(50));
            }
            conmon_client_disconnect(c);
        }
        if (c)
            conmon_client_free(c);
        if (env)
            aud_env_close(env);
    }
    {
        // Nobody on the port: each attempt is refused, the next one is 5 s on.
        aud_env *env = nullptr;
        conmon_client *c = nullptr;
        if (aud_env_open(&env) == AUD_SUCCESS && conmon_client_new_named(env, &c, "TZN_DanteListener") == AUD_SUCCESS) {
            conmon_client_set_server_port(c, FreePort());
            conmon_client_set_state_changed_callback(c, OnConmonState);
            journal.states.clear();
            const int attempts = std::max(2, std::min(reps, 3));
            conmon_client_auto_connect(c);
            auto count = [&](conmon_client_state s) {
                return std::count_if(journal.states.begin(), journal.states.end(),
                                     [s](const std::pair<conmon_client_state, Clock::time_point> &e) {
                                         return e.first == s;
                                     });
            };
            const auto pending = [&] { return count(CONMON_CLIENT_RECONNECT_PENDING) >= attempts; };
            if (!DriveConmonClient(c, pending, 6000 * attempts + 30000))
                failed = true;
            for (size_t i = 1; i < journal.states.size(); ++i) {
                const auto &prev = journal.states[i - 1];
                const auto &cur = journal.states[i];
                const double ms = std::chrono::duration<double, std::milli>(cur.second - prev.second).count();
                if (prev.first == CONMON_CLIENT_CONNECTING && cur.first == CONMON_CLIENT_RECONNECT_PENDING)
                    refusal.push_back(ms);
                if (prev.first == CONMON_CLIENT_RECONNECT_PENDING && cur.first == CONMON_CLIENT_CONNECTING) {
                    reconnect.push_back(ms);
                    reconnectBase.push_back(5000.0 + LoopLatenessMs(50));
                }
            }
            conmon_client_disconnect(c);
        } else {
            failed = true;
        }
        if (c)
            conmon_client_free(c);
        if (env)
            aud_env_close(env);
    }
    g_conmon = nullptr;
    Report("ConMon keepalive after the last word (rule 3 s)", keepalive, keepBase, 3500, failed);
    Report("ConMon refused connect attempt", refusal, {}, 500, failed);
    Report("ConMon next attempt after a refused one (rule 5 s)", reconnect, reconnectBase, 5500, failed);
}

// ---- Dialogs -----------------------------------------------------------------------------

void CancelConfirmation(CBenchServices &services, int reps)
{
    std::vector<double> ours, base;
    bool failed = false;
    for (int i = 0; i < reps; ++i) {
        QWidget owner;
        CancelMsgDialog dialog(CancelMsgDialog::KindConfigImportQuestion, &owner);
        services.m_threadEnded.Reset();
        services.m_polls.store(0);
        services.m_running.store(true);
        dialog.show();
        dialog.findChild<QPushButton *>(QStringLiteral("pushButtonYes"))->click();
        QElapsedTimer wait;
        wait.start();
        while (dialog.isVisible() && wait.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (dialog.isVisible() || dialog.result() != QDialog::Accepted || !services.m_threadEnded.Wait(0))
            failed = true;
        else
            ours.push_back(MsSince(services.m_threadEnded.When()));
        services.m_running.store(false);

        QElapsedTimer timer;
        bool fired = false;
        timer.start();
        QTimer::singleShot(1000, Qt::CoarseTimer, [&] { fired = true; });
        while (!fired)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        base.push_back(timer.nsecsElapsed() / 1e6);
    }
    Report("CONFIG cancel: thread ended -> dialog closed (rule 1 poll, 1 s)", ours, base, 1500, failed);
}

QByteArray Image(const QString &path, int kib)
{
    QProcess builder;
    builder.start(QStringLiteral("python3"),
                  {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/sim/fw_image.py"), QStringLiteral("--model"),
                   QStringLiteral("GRV9768-10KZ"), QStringLiteral("--fields"), QStringLiteral("2,1,5,0"),
                   QStringLiteral("--size"), QString::number(kib * 1024), QStringLiteral("--out"), path});
    if (!builder.waitForFinished(120000) || builder.exitCode() != 0)
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FirmwareAbort(const QString &folder, int reps)
{
    const char *what = "firmware dialog: GUI thread in the abort click";
    if (!CNetnsLink::HasPrivileges()) {
        std::printf("%-62s skipped: needs root (network namespaces)\n", what);
        return;
    }
    const QString path = folder + QStringLiteral("/image.bin");
    if (Image(path, 8192).isEmpty()) {
        Report(what, {}, {}, 1000, true);
        return;
    }
    const QByteArray mac = QByteArray::fromHex("024700000001");
    CBenchRig rig;
    QString error;
    if (!rig.Start(mac, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        Report(what, {}, {}, 1000, true);
        return;
    }
    rig.m_services.m_store = &rig.m_store;
    rig.m_store.Add(mac, QStringLiteral("GRV9768-10KZ"), QStringLiteral("Rev.1.00.00"));
    // Small windows: many progress notices, and the transfer takes a while.
    rig.m_services.m_settingIni[0] = QStringLiteral("1");
    std::vector<double> ours, base, whole;
    bool failed = !rig.StartController<CNetworkController>(&error);
    SetFileChooserFunction([path](QWidget *, EChooserKind, const QString &, const QString &, const QString &) {
        return path;
    });
    auto waitState = [](firmupdatedialog &d, int state) {
        QElapsedTimer t;
        t.start();
        while (d.GetState() != state && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return d.GetState() == state;
    };
    for (int i = 0; i < reps && !failed; ++i) {
        firmupdatedialog dialog(mac);
        dialog.show();
        dialog.on_pushButtonFileSelect_clicked();
        auto *update = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonUpdate"));
        update->click();
        if (!waitState(dialog, 3)) {
            failed = true;
            break;
        }
        const auto t0 = Clock::now();
        update->click();
        ours.push_back(MsSince(t0));
        if (dialog.GetState() != 4 || !waitState(dialog, 1)) {
            failed = true;
            break;
        }
        whole.push_back(MsSince(t0));

        QPushButton plain;
        const auto b0 = Clock::now();
        plain.click();
        base.push_back(MsSince(b0));
    }
    SetFileChooserFunction(nullptr);
    rig.Stop(&error);
    Report(what, ours, base, 1000, failed);
    std::printf("%-62s median %8.1f ms (the abort's whole course, for reference)\n", "firmware dialog: abort -> ready",
                Median(whole));
}

// ---- Dante event loop and status query ---------------------------------------------------

struct StLoopTimer {
    aud_event_loop *loop = nullptr;
    Clock::time_point fired{};
    bool done = false;
};

void OnLoopWake(int, aud_event_loop *, uint32_t, void *) {}

void OnLoopTimer(int, aud_timer *timer)
{
    auto *state = static_cast<StLoopTimer *>(aud_timer_get_user_data(timer));
    state->fired = Clock::now();
    state->done = true;
    // The pass that fired the timer waits next: a wake handler ends that wait
    // at once, so that a repetition costs the timer's 30 ms, not the minute.
    uint32_t id = 0;
    aud_event_loop_add_wake_handler(state->loop, &id, OnLoopWake, nullptr);
}

void EventLoopTimer(int reps)
{
    constexpr int kDueMs = 30;
    constexpr int kOldLimitMs = 900; // the whole course, from before the timer was made to its call
    std::vector<double> ours, base, firedAt;
    bool failed = false;
    for (int i = 0; i < reps && !failed; ++i) {
        aud_event_loop *loop = nullptr;
        if (aud_event_loop_new(&loop) != AUD_SUCCESS) {
            failed = true;
            break;
        }
        StLoopTimer state;
        state.loop = loop;
        aud_timer *timer = nullptr;
        const aud_utime delay{0, kDueMs * 1000};
        const aud_utime most{60, 0};
        const auto t0 = Clock::now();
        failed = aud_timer_new_scheduled(loop, OnLoopTimer, nullptr, &delay, &state, &timer) != AUD_SUCCESS;
        // A pass may wait a minute: only the timer ends it early. Bounded by
        // 30 s of passes in all.
        while (!failed && !state.done && MsSince(t0) < 30000)
            failed = aud_event_loop_run(loop, &most, nullptr) != AUD_SUCCESS;
        aud_event_loop_free(loop);
        const double at = std::chrono::duration<double, std::milli>(state.fired - t0).count();
        // Early or never: the loop got its clock or its wait wrong.
        if (failed || !state.done || at < kDueMs) {
            failed = true;
            break;
        }
        ours.push_back(at - kDueMs);
        firedAt.push_back(at);

        const auto b0 = Clock::now();
        ::poll(nullptr, 0, kDueMs);
        base.push_back(MsSince(b0) - kDueMs);
    }
    Report("Dante event loop: timer due in 30 ms, how late it fires", ours, base, kOldLimitMs - kDueMs, failed);
    std::printf("%-62s median %8.2f ms (from before the timer was made; old limit %d ms)\n",
                "Dante event loop: the timer's call", Median(firedAt), kOldLimitMs);
}

// The Dante access as the status query and its listener see it: two devices
// that the stand-in service also knows, able to be asked everything.
class CBenchDanteHost : public CDanteHost, public CDanteEventSink
{
public:
    bool CanQuery(const std::string &name, int) const override { return name == "amp-1" || name == "amp-2"; }
    bool GetDeviceNameById(const uint8_t *id, std::string *name) const override
    {
        static const uint8_t amp[7] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x00};
        if (std::memcmp(id, amp, sizeof amp) != 0 || (id[7] != 1 && id[7] != 2))
            return false;
        *name = id[7] == 1 ? "amp-1" : "amp-2";
        return true;
    }
    void LockDanteLibrary() override { m_library.lock(); }
    void UnlockDanteLibrary() override { m_library.unlock(); }
    void PostDanteEventRecord(const StDanteEvent &) override {}

private:
    std::mutex m_library;
};

// Milliseconds from a write to a pipe to the return of a bare thread that
// waits in poll() on it.
double BarePollWakeMs()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::atomic<bool> waiting{false};
    Clock::time_point woke{};
    std::thread waiter([&] {
        pollfd p{fds[0], POLLIN, 0};
        waiting.store(true);
        ::poll(&p, 1, 30000);
        woke = Clock::now();
    });
    while (!waiting.load())
        QThread::msleep(1);
    QThread::msleep(50); // in its poll by now
    const auto t0 = Clock::now();
    const char byte = 1;
    const bool written = ::write(fds[1], &byte, 1) == 1;
    waiter.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return written ? std::chrono::duration<double, std::milli>(woke - t0).count() : -1;
}

// Milliseconds to learn that nobody listens on a loopback UDP port: a bare
// socket sends a datagram there and waits for the refusal.
double BareRefusalMs(quint16 port)
{
    const auto t0 = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool refused = false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 && ::send(fd, "x", 1, 0) == 1) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        refused = ::poll(&p, 1, 3000) == 1 && ::recv(fd, &byte, 1, 0) < 0 && errno == ECONNREFUSED;
    }
    ::close(fd);
    return refused ? MsSince(t0) : -1;
}

// The status getters with nobody on the service's port: each ends by itself
// with its error, within its two waits, and writes nothing.
void NoServiceQueries(int reps)
{
    constexpr int kOldLimitMs = 3 * CDanteControlClient::kWaitMs;
    CBenchDanteHost host;
    CDanteControlClient query(&host);
    const std::string name = "amp-1";
    const std::vector<std::function<int()>> getters = {
        [&] { int v = -5; return query.GetSampleRate(name, &v) + (v != -5 ? 1 : 0); },
        [&] { int v = -5; return query.GetBitDepth(name, &v) + (v != -5 ? 1 : 0); },
        [&] { int v = -5; return query.GetPullUpDown(name, &v) + (v != -5 ? 1 : 0); },
        [&] {
            std::string a = "x", b = "y";
            return query.GetManufacturerName(name, &a, &b) + (a != "x" ? 1 : 0);
        },
        [&] { int v[6] = {}; return query.GetMode(name, v, nullptr); },
        [&] {
            bool m = false, l = false;
            std::vector<std::string> c;
            return query.GetMuteStatus(name, &m, &l, &c);
        },
        [&] { int v[8] = {}; return query.GetPortStatus(name, v, 0); },
        [&] { std::vector<std::vector<uint8_t>> m; return query.GetInterfaceMacList(name, &m); },
    };
    std::vector<double> ours, base;
    bool failed = false;
    for (int i = 0; i < reps; ++i) {
        for (const auto &getter : getters) {
            const auto t0 = Clock::now();
            const int ret = getter();
            ours.push_back(MsSince(t0));
            if (ret != int(TZN_RET_DANTE_NOT_SENT) && ret != int(TZN_RET_DANTE_NO_ANSWER))
                failed = true;
        }
        const double refusal = BareRefusalMs(8900);
        if (refusal < 0)
            failed = true; // something listens there after all
        else
            base.push_back(refusal);
    }
    char what[96];
    std::snprintf(what, sizeof what, "Dante status getters, no ConMon service (rule %d s)",
                  2 * CDanteControlClient::kWaitMs / 1000);
    Report(what, ours, base, kOldLimitMs, failed);
}

void DanteQueryAbort(int reps)
{
    const char *what = "Dante status query: abort -> return";
    constexpr int kOldLimitMs = 1500; // from the abort; an unaborted query would wait out its answer
    // The query talks to the service's usual port: in a namespace of its own
    // that port is this benchmark's alone.
    if (!CNetnsLink::HasPrivileges() || ::unshare(CLONE_NEWNET) != 0) {
        std::printf("%-62s skipped: needs root (network namespace)\n", what);
        return;
    }
    QString output;
    if (!CNetnsLink::RunIp({"link", "set", "lo", "up"}, &output)) {
        std::fprintf(stderr, "loopback: %s\n", qPrintable(output));
        Report(what, {}, {}, kOldLimitMs, true);
        return;
    }
    NoServiceQueries(reps);
    CConmonServiceRig service;
    if (!service.start() || !service.command("answer on")) {
        std::fprintf(stderr, "the ConMon stand-in did not start\n");
        Report(what, {}, {}, kOldLimitMs, true);
        return;
    }
    CBenchDanteHost host;
    CDanteControlClient query(&host);
    CDanteAudinateListener listener(&host, &query, &host);
    listener.Start();
    // The service sends status answers only to a registered listener.
    QElapsedTimer wait;
    wait.start();
    while (!(listener.IsRegistered() && service.countOpcode(0x0300) >= 5) && wait.elapsed() < 30000)
        QThread::msleep(20);
    bool failed = !listener.IsRegistered();
    // One answered query first: the rig answers, and with amp-2's own values.
    uint32_t values[3] = {};
    if (!failed && (query.GetSampleRateStatus("amp-2", values) != 0 || values[1] != 44100u))
        failed = true;
    // amp-1's answers are held back far beyond the query's own waits.
    if (!failed && !service.command("delay amp-1 60000"))
        failed = true;
    std::vector<double> ours, base;
    int sent = service.countOpcode(0x0400);
    for (int i = 0; i < reps && !failed; ++i) {
        std::atomic<int> ret{1};
        Clock::time_point returned{};
        std::thread caller([&] {
            uint32_t v[3] = {};
            ret.store(query.GetSampleRateStatus("amp-1", v));
            returned = Clock::now();
        });
        // The abort comes once the service has the request: the query then
        // waits for an answer that is held back.
        QElapsedTimer started;
        started.start();
        while (service.countOpcode(0x0400) <= sent && started.elapsed() < 30000)
            QThread::msleep(2);
        QThread::msleep(20);
        const bool underWay = query.GetQueryType() == CDanteControlClient::kSampleRate;
        const auto t0 = Clock::now();
        query.RequestAbort();
        caller.join();
        sent = service.countOpcode(0x0400);
        // Ended by the abort (-1) and after it, not by its own wait running out.
        if (!underWay || ret.load() != -1 || returned < t0)
            failed = true;
        else
            ours.push_back(std::chrono::duration<double, std::milli>(returned - t0).count());
        query.ResumeAfterAbort();
        base.push_back(BarePollWakeMs());
    }
    listener.Stop();
    Report(what, ours, base, kOldLimitMs, failed);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(QuietHandler);
    const int reps = argc > 1 ? std::max(1, std::min(50, std::atoi(argv[1]))) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    CBenchStore store;
    CBenchServices services;
    services.m_store = &store;
    services.m_selectedMac = QByteArray::fromHex("024700000009");
    services.m_moniTimeIntFuncStatus.store(600);
    CMainWindowServices::SetServices(&services);

    std::printf("worker latencies, %d repetitions each (median and max; baseline in the same run)\n", reps);
    PollRequest(services, reps);
    PingStop(dir.path(), reps);
    StopsAndJoins(services, reps);
    Conmon(reps);
    CancelConfirmation(services, reps);
    CMainWindowServices::SetServices(nullptr);
    FirmwareAbort(dir.path(), reps);
    EventLoopTimer(reps);
    DanteQueryAbort(reps);
    return g_failed == 0 ? 0 : 1;
}
