// The demo network (scripts/demo-network.sh) with the real monitor on it:
// the monitor runs in the manager's namespace as a user without root but
// with the capture capabilities of its file, its capture check passes there,
// a copy without the capabilities says what it lacks and keeps running, the
// simulated switches answer a search on the demo interface, and the script
// leaves no namespace, process or folder behind, whether it is interrupted
// or its time is up. Needs root (namespaces, setpriv); skipped otherwise.

#include "capture_check.h"
#include "controller_rig.h"
#include "network_controller.h"
#include "search_reply.h"
#include "tzn_result.h"

#include "test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {
// The name is also spelled out in the refusal text that withoutCapabilitiesItSaysWhatIsMissing()
// waits for, so the two must change together.
const QString kInterface = QStringLiteral("tzndemo0");
// The same address is passed as text, 02:d1:00:00:00:01, to preset_interface.py further down; both
// must name the demo's interface.
const QByteArray kInterfaceMac = QByteArray::fromHex("02d100000001");
// The shared run passes no --switches, so this must equal the number the script starts by default.
// The expected MACs count up from 02:d0:00:00:00:00 to 02:d0:00:00:00:0b.
constexpr int kSwitches = 12;
// Namespaces, the simulators, the terminal hosts, the Dante devices' daemons
// (started one after another) and the monitor, on a loaded machine.
constexpr int kStartMs = 150000;
constexpr int kStepMs = 120000;    // the monitor's search, the demo's teardown

QString Script()
{
    return QStringLiteral(TZN_SOURCE_DIR "/scripts/demo-network.sh");
}

// With a null buffer of size 0, getxattr() only returns the attribute's length. A missing file, a
// file system without extended attributes and a file without capabilities give -1, so they read as
// false.
bool HasFileCapabilities(const QString &path)
{
    return ::getxattr(QFile::encodeName(path).constData(), "security.capability", nullptr, 0) > 0;
}

// Signal 0 delivers nothing and only asks whether the process exists. ESRCH is required because
// another error, such as EPERM, means that the process is there. A pid of 0 addresses the caller's
// own process group, so a pid that could not be parsed counts as not gone.
bool ProcessGone(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

QByteArray ProcStatus(qint64 pid)
{
    // Files under /proc report a size of 0, so the read gives its own limit of 64 KiB. A process
    // that has ended gives an empty text.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.read(1 << 16) : QByteArray();
}

// teardown() searches this list both before and after the stop: the first search shows that the
// run's name does appear here, which gives its later absence a meaning.
QString IpNetnsList()
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    if (!ip.waitForFinished(10000))
        ip.kill();
    return QString::fromLocal8Bit(ip.readAllStandardOutput());
}

// One run of the demo script: its "demo: " lines by their first words, and
// everything the monitor wrote to the error output.
class DemoRun
{
public:
    ~DemoRun()
    {
        if (m_script.state() != QProcess::NotRunning) {
            // SIGTERM comes first because the script cleans up its namespaces and processes on it;
            // SIGKILL cannot be caught and would leave them behind, so it is only the last resort
            // after 20 s.
            m_script.terminate();
            if (!m_script.waitForFinished(20000))
                m_script.kill();
            m_script.waitForFinished(5000);
        }
    }

    // Returns once the simulator pids line has arrived. Callers use MonitorPid(), SimPids() and
    // the namespace name right afterwards, so the script has to print those lines by then. On
    // failure *error carries the start error or all output so far.
    bool Start(const QStringList &args, QString *error)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_script.setProcessEnvironment(env);
        m_script.start(QStringLiteral("bash"), QStringList{Script()} + args);
        if (!m_script.waitForStarted(10000)) {
            *error = m_script.errorString();
            return false;
        }
        if (!WaitFor([this] { return m_lines.contains(QStringLiteral("demo: simulator pids")); }, kStartMs)) {
            *error = QStringLiteral("the demo did not start its monitor:\n%1\n%2")
                         .arg(QString::fromLocal8Bit(m_out), QString::fromLocal8Bit(m_err));
            return false;
        }
        return true;
    }

    // Reads what has arrived until done() holds or timeoutMs has passed.
    bool WaitFor(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            Read();
            if (done())
                return true;
            // A script that has ended can print nothing more, so the wait stops early. Within this
            // loop its state changes while waitForReadyRead() runs, and Read() follows that, so
            // output that came with the script's end is still looked at.
            if (timer.elapsed() >= timeoutMs || m_script.state() == QProcess::NotRunning)
                return done();
            // Only standard output, the current read channel, ends this wait early. Error output
            // is buffered meanwhile, so a condition on m_err is looked at again after about 200
            // ms.
            m_script.waitForReadyRead(200);
        }
    }

    // The raw output only grows, and the map is rebuilt from all of it each time, so a line that
    // arrived in two pieces gets its full value on the next call. When a key is printed twice, the
    // later value wins.
    void Read()
    {
        m_out += m_script.readAllStandardOutput();
        m_err += m_script.readAllStandardError();
        m_lines.clear();
        for (const QByteArray &line : m_out.split('\n')) {
            const QString text = QString::fromLocal8Bit(line);
            // The first two words after the colon's "demo" form the key and the rest the value:
            // "demo: monitor pid 123 as user nobody" is stored as "demo: monitor pid" with "123 as
            // user nobody". Lines that do not fit stay in m_out only.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^(demo: \\S+ \\S+)\\s*(.*)$")).match(text);
            if (m.hasMatch())
                m_lines.insert(m.captured(1), m.captured(2));
        }
    }

    // "demo: monitor pid 123 as user nobody" gives 123.
    qint64 MonitorPid() const { return m_lines.value(QStringLiteral("demo: monitor pid")).section(' ', 0, 0).toLongLong(); }
    QList<qint64> SimPids() const { return Pids(QStringLiteral("demo: simulator pids")); }
    // The Dante devices' and their daemons' session leaders (none without Avahi).
    QList<qint64> DantePids() const { return Pids(QStringLiteral("demo: Dante pids")); }
    // A line that was not printed has an empty value and gives an empty list; a word that is not a
    // number becomes 0.
    QList<qint64> Pids(const QString &line) const
    {
        QList<qint64> out;
        for (const QString &p : m_lines.value(line).split(' ', Qt::SkipEmptyParts))
            out << p.toLongLong();
        return out;
    }
    QString ManagerNamespace() const
    {
        return m_lines.value(QStringLiteral("demo: manager namespace")).section(',', 0, 0);
    }
    // The first three parts between hyphens: "tzn-demo-4711-mgr" gives "tzn-demo-4711", the prefix
    // that the run's namespaces share.
    QString Tag() const { return ManagerNamespace().section('-', 0, 2); }   // tzn-demo-<pid>
    // Takes the first path on the line and cuts its last component, so "/tmp/tzn-demo.ab12/home"
    // gives "/tmp/tzn-demo.ab12", the parent folder whose removal teardown() checks.
    QString Folder() const
    {
        return m_lines.value(QStringLiteral("demo: monitor folders")).section(' ', 0, 0).section('/', 0, -2);
    }

    QProcess m_script;
    QByteArray m_out;
    QByteArray m_err;
    QHash<QString, QString> m_lines;
};

// The program's side on the demo interface, from inside the manager's
// namespace: the calling thread (and the controller's threads it starts)
// move there, and back on Leave().
class CDemoRig : public CControllerRig
{
public:
    CDemoRig() = default;
    ~CDemoRig() override
    {
        // The controller is stopped while this thread is still in the manager's namespace; only
        // then does Leave() move the thread back.
        StopControllerAndServices(nullptr);
        Leave();
    }

    // Must run before StartController(): a network namespace belongs to a thread, and new threads
    // inherit it from the one that creates them. Threads that already exist are not moved.
    bool Join(const QString &ns, QString *error)
    {
        // Opened before the move, since afterwards this path would lead to the manager's
        // namespace. The descriptor is the way back for Leave().
        m_ownNs = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int fd = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + ns).constData(), O_RDONLY | O_CLOEXEC);
        const bool ok = m_ownNs >= 0 && fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
        // The thread stays in the namespace it has entered without this descriptor, so it can be
        // closed whether or not the move succeeded.
        if (fd >= 0)
            ::close(fd);
        // A failed Join() may leave m_ownNs open; Leave(), called by the destructor, closes it and
        // skips the move back because m_joined is still false.
        if (!ok) {
            SetError(error, QStringLiteral("cannot enter %1: %2").arg(ns, QString::fromLocal8Bit(strerror(errno))));
            return false;
        }
        m_joined = true;
        // Comes after the move because the interface is found only from inside the manager's
        // namespace.
        InstallServices(kInterface, kInterfaceMac);
        return true;
    }

    // Can be called again without effect, as both members are reset. It has to run on the thread
    // that called Join(), because setns() moves only its caller.
    void Leave()
    {
        if (m_joined && m_ownNs >= 0)
            ::setns(m_ownNs, CLONE_NEWNET);
        if (m_ownNs >= 0)
            ::close(m_ownNs);
        m_ownNs = -1;
        m_joined = false;
    }

protected:
    // The far end is the demo's simulators, which the script has already started, so being inside
    // their namespace is the only condition here.
    bool FarEndReady(QString *error) const override
    {
        if (!m_joined)
            SetError(error, QStringLiteral("not inside the demo's manager namespace"));
        return m_joined;
    }

private:
    int m_ownNs = -1;
    bool m_joined = false;
};

void CheckEverythingGone(const QString &tag, const QList<qint64> &pids, const QString &folder)
{
    // An empty tag would turn the next search into one for a bare hyphen, which says nothing about
    // this run.
    QVERIFY(!tag.isEmpty());
    const QString left = IpNetnsList();
    // The added hyphen keeps a run with pid 12 from matching another's "tzn-demo-123-mgr".
    QVERIFY2(!left.contains(tag + QLatin1Char('-')), qPrintable(left));
    for (qint64 pid : pids)
        QVERIFY2(ProcessGone(pid), qPrintable(QStringLiteral("process %1 is still there").arg(pid)));
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
}
} // namespace

// Qt Test runs the slots in the order of their declaration. initTestCase() starts one demo that
// the following tests share, and the first row of teardown() takes it away, so a test that needs
// m_demo must be declared before teardown(). A skip in initTestCase() skips them all.
class TestDemoNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void monitorRunsUnprivilegedWithCapabilities();
    void captureCheckPassesInTheManagerNamespace();
    void switchesAnswerASearch();
    void withoutCapabilitiesItSaysWhatIsMissing();
    void monitorFindsTheSwitches();
    void teardown_data();
    void teardown();

private:
    QString m_monitor = QStringLiteral(TZN_MONITOR_EXE);
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::unique_ptr<DemoRun> m_demo;
};

void TestDemoNetwork::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("needs root (network namespaces, setpriv); skipped in this unprivileged run");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv (util-linux) is missing");
    const passwd *pw = ::getpwnam("nobody");
    if (!pw)
        QSKIP("there is no user nobody to run the monitor as");
    // getpwnam() returns static storage that a later call may overwrite, so the ids are copied
    // out.
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
    // If nobody were uid 0, the monitor would run as root and the capability tests would prove
    // nothing.
    QVERIFY(m_uid != 0);
    struct statvfs fs {};
    QVERIFY(::statvfs(QFile::encodeName(m_monitor).constData(), &fs) == 0);
    if (fs.f_flag & ST_NOSUID)
        QSKIP("the build folder is on a file system mounted nosuid, where file capabilities do not count");
    if (!HasFileCapabilities(m_monitor))
        QSKIP("the monitor carries no file capabilities: its build folder's file system keeps no extended "
              "attributes, or setcap (libcap2-bin) is missing");

    m_demo.reset(new DemoRun);
    QString error;
    // The limit of 600 s has to outlast all tests up to the interrupted row of teardown(), which
    // expects this run to be still going when it sends its signal.
    QVERIFY2(m_demo->Start({QStringLiteral("--user"), QStringLiteral("nobody"), QStringLiteral("--seconds"),
                            QStringLiteral("600"), QStringLiteral("--monitor"), m_monitor},
                           &error),
             qPrintable(error));
    QVERIFY(m_demo->MonitorPid() > 0);
    QCOMPARE(m_demo->SimPids().size(), 2);
}

void TestDemoNetwork::monitorRunsUnprivilegedWithCapabilities()
{
    const QByteArray status = ProcStatus(m_demo->MonitorPid());
    // Shows that the announced pid is the monitor itself and not a program that launched it.
    QVERIFY2(status.contains("Name:\tTZNmonitor"), status.constData());
    // Real, effective, saved and file-system ids: all nobody's, none root.
    const QByteArray ids = QByteArray::number(m_uid);
    // The kernel writes the four ids on one line separated by tabs, for uid 65534 "Uid:", then
    // 65534 four times. The surrounding line breaks make the match cover the whole line.
    QVERIFY2(status.contains("\nUid:\t" + ids + '\t' + ids + '\t' + ids + '\t' + ids + '\n'), status.constData());
    QVERIFY2(MissingCaptureCapabilities(status).isEmpty(), status.constData());
    QVERIFY2(m_demo->m_lines.value(QStringLiteral("demo: monitor pid")).endsWith(QStringLiteral("as user nobody")),
             m_demo->m_out.constData());
}

void TestDemoNetwork::captureCheckPassesInTheManagerNamespace()
{
    struct stat own {};
    struct stat manager {};
    QVERIFY(::stat(QFile::encodeName(QStringLiteral("/proc/%1/ns/net").arg(m_demo->MonitorPid())).constData(), &own) == 0);
    QVERIFY(::stat(QFile::encodeName(QStringLiteral("/run/netns/") + m_demo->ManagerNamespace()).constData(), &manager) == 0);
    // stat() follows both paths to the namespace itself, so equal inode numbers mean that the
    // monitor's namespace is the one the script named.
    QCOMPARE(own.st_ino, manager.st_ino);
    // The settings named the demo interface, and the monitor could open it.
    const QByteArray passed = QStringLiteral("キャプチャ可能: %1").arg(kInterface).toLocal8Bit();
    QVERIFY2(m_demo->WaitFor([this, passed] { return m_demo->m_err.contains(passed); }, kStepMs),
             m_demo->m_err.constData());
    // These are words of the refusal that the copy without capabilities prints in
    // withoutCapabilitiesItSaysWhatIsMissing().
    QVERIFY(!m_demo->m_err.contains("cannot capture"));
}

void TestDemoNetwork::switchesAnswerASearch()
{
    // A failed check returns from the function at once; the rig's destructor then still stops the
    // controller and brings the thread back to its own namespace.
    CDemoRig rig;
    QString error;
    QVERIFY2(rig.Join(m_demo->ManagerNamespace(), &error), qPrintable(error));
    CNetworkController *controller = rig.StartController<CNetworkController>(&error);
    QVERIFY2(controller, qPrintable(error));

    QSet<QByteArray> found;
    QByteArray coreModel;
    QElapsedTimer timer;
    timer.start();
    // One search, asked again now and then in case the first went out before
    // the capture was up; bounded in time.
    for (int round = 0; found.size() < kSwitches && timer.elapsed() < 20000; ++round) {
        // Round 0 sends the first search. A round without a reply waits 20 ms, so while nothing
        // arrives the search is repeated about once a second.
        if (round % 50 == 0)
            QCOMPARE(controller->SendNetworkSearchRequest(), 0);
        // A new zeroed record for each round keeps slot names of an earlier reply out of this one.
        std::unique_ptr<StNetworkSearchInfo> info(new StNetworkSearchInfo{});
        if (controller->GetNetworkSearchReply(info.get()) == TZN_RET_SEARCH_REPLY_TAKEN) {
            const QByteArray mac(reinterpret_cast<const char *>(info->agentMac), 6);
            // A repeated search brings repeated replies; the set counts each switch once.
            found.insert(mac);
            if (mac == QByteArray::fromHex("02d000000000"))
                coreModel = QByteArray(info->slotNames[0]) + ' ' + QByteArray(info->slotNames[1]);
        } else {
            QTest::qWait(20);
        }
    }
    // The last two bytes hold the switch's index, high byte first: 11 gives 02:d0:00:00:00:0b.
    // Comparing whole sets also catches a reply from an unexpected MAC, which a count would miss.
    QSet<QByteArray> expected;
    for (int i = 0; i < kSwitches; ++i)
        expected.insert(QByteArray::fromHex("02d00000") + QByteArray(1, char(i >> 8)) + QByteArray(1, char(i)));
    QCOMPARE(found, expected);
    QCOMPARE(coreModel, QByteArray("GRV8796-28GT GRV8796-28GT"));   // the stack of two units
}

void TestDemoNetwork::withoutCapabilitiesItSaysWhatIsMissing()
{
    // A copy of the program is a new file, without the capabilities.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QTemporaryDir makes a folder that only its owner, here root, can enter. The execute bits let
    // nobody pass through to the copy and its settings without being able to list the folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    const QString copy = dir.filePath(QStringLiteral("TZNmonitor"));
    QVERIFY(QFile::copy(m_monitor, copy));
    // QFile::copy() carries over contents and permissions but not the extended attribute; this
    // check makes sure that the test really starts from a program without capabilities.
    QVERIFY(!HasFileCapabilities(copy));
    const QString user = dir.filePath(QStringLiteral("user"));
    // The empty entry comes first so that the parent folder itself also goes to nobody. The
    // folders are made by root, hence the chown; mode 0700 is what a runtime folder must have.
    for (const char *sub : {"", "/home", "/config", "/data", "/run"}) {
        QVERIFY(QDir().mkpath(user + QLatin1String(sub)));
        QVERIFY(::chown(QFile::encodeName(user + QLatin1String(sub)).constData(), m_uid, m_gid) == 0);
        QVERIFY(::chmod(QFile::encodeName(user + QLatin1String(sub)).constData(), 0700) == 0);
    }
    // setpriv wants to be told what to do with the supplementary groups when the group id changes;
    // clearing them also drops root's groups.
    const QStringList asNobody{QStringLiteral("--reuid=%1").arg(m_uid), QStringLiteral("--regid=%1").arg(m_gid),
                               QStringLiteral("--clear-groups"), QStringLiteral("--")};
    // The preset script and the monitor get the same clean environment, so the settings file
    // written by the first is the one the second reads.
    const QStringList env{QStringLiteral("env"), QStringLiteral("-i"), QStringLiteral("HOME=") + user + "/home",
                          QStringLiteral("XDG_CONFIG_HOME=") + user + "/config",
                          QStringLiteral("XDG_DATA_HOME=") + user + "/data",
                          QStringLiteral("XDG_RUNTIME_DIR=") + user + "/run",
                          QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    // Runs as nobody too, so that the settings file belongs to the user the monitor runs as. The
    // MAC is that of kInterfaceMac.
    QCOMPARE(QProcess::execute(QStringLiteral("setpriv"),
                               asNobody + env
                                   + QStringList{QStringLiteral("python3"),
                                                 QStringLiteral(TZN_SOURCE_DIR "/scripts/preset_interface.py"),
                                                 user + "/config/Ostrel/Quorvane.conf",
                                                 QStringLiteral("02:d1:00:00:00:01")}),
             0);

    QProcess monitor;
    // ip enters the namespace while still root, and only then does setpriv drop the ids. Each
    // program in the chain replaces itself with the next, so the state and signals of this
    // QProcess are those of the monitor.
    monitor.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                                                     m_demo->ManagerNamespace(), QStringLiteral("setpriv")}
                                            + asNobody + env + QStringList{copy});
    QVERIFY(monitor.waitForStarted(10000));
    const QByteArray want = "TZNmonitor: cannot capture on tzndemo0: needs cap_net_raw,cap_net_admin (sudo setcap "
                            "cap_net_raw,cap_net_admin+ep "
                            + QFile::encodeName(copy) + ") or root; missing: cap_net_raw,cap_net_admin";
    QByteArray err;
    QElapsedTimer timer;
    timer.start();
    // Also ends when the process dies, so that a crash shows its output at once instead of after
    // 30 s.
    while (!err.contains(want) && timer.elapsed() < 30000 && monitor.state() == QProcess::Running) {
        monitor.waitForReadyRead(200);
        err += monitor.readAllStandardError();
    }
    QVERIFY2(err.contains(want), err.constData());
    // It goes on to its window: no crash, no exit of its own.
    QTest::qWait(2000);
    // qWait() ran the event loop, so an exit during those two seconds would already show in the
    // state.
    QCOMPARE(monitor.state(), QProcess::Running);
    monitor.terminate();
    if (!monitor.waitForFinished(10000))
        monitor.kill();
    monitor.waitForFinished(5000);
}

void TestDemoNetwork::monitorFindsTheSwitches()
{
    // The monitor opened the remembered interface and runs its search: every
    // switch's reply is merged into its network model (the manager logs each
    // reply it merges and each link it learns).
    const auto replied = [this](int i) {
        // Builds the address as the log writes it, in lower-case hex with two digits per byte:
        // switch 11 gives 02:d0:00:00:00:0b.
        const QByteArray mac = QStringLiteral("02:d0:00:00:%1:%2")
                                   .arg(i >> 8, 2, 16, QLatin1Char('0'))
                                   .arg(i & 0xff, 2, 16, QLatin1Char('0'))
                                   .toLatin1();
        return m_demo->m_err.contains("<- [Recv] NetworkSearch Replay Mac:" + mac);
    };
    // m_err keeps everything since the start of the shared run, so replies logged during earlier
    // tests count as well.
    const auto allFound = [&] {
        for (int i = 0; i < kSwitches; ++i) {
            if (!replied(i))
                return false;
        }
        return m_demo->m_err.contains("Model Find(New)!!!");
    };
    QVERIFY2(m_demo->WaitFor(allFound, kStepMs), m_demo->m_err.right(4000).constData());
    QVERIFY(!m_demo->m_err.contains("cannot capture"));
}

void TestDemoNetwork::teardown_data()
{
    QTest::addColumn<bool>("interrupted");
    QTest::newRow("interrupted") << true;   // the shared run, stopped by a signal
    QTest::newRow("time is up") << false;   // a run of its own that ends by itself
}

void TestDemoNetwork::teardown()
{
    QFETCH(bool, interrupted);
    std::unique_ptr<DemoRun> run;
    if (interrupted) {
        // The run now belongs to this function: it ends here even if a check below fails, and
        // m_demo is empty from now on.
        run = std::move(m_demo);
    } else {
        run.reset(new DemoRun);
        QString error;
        QVERIFY2(run->Start({QStringLiteral("--user"), QStringLiteral("nobody"), QStringLiteral("--seconds"),
                             QStringLiteral("3"), QStringLiteral("--switches"), QStringLiteral("4"),
                             QStringLiteral("--monitor"), m_monitor},
                            &error),
                 qPrintable(error));
    }
    QVERIFY(run);
    const QString tag = run->Tag();
    QList<qint64> pids = run->SimPids();
    pids << run->MonitorPid() << run->DantePids();
    const QString folder = run->Folder();
    // The folder and the namespace must be seen now, otherwise their absence after the stop would
    // prove nothing.
    QVERIFY2(folder.startsWith(QStringLiteral("/tmp/tzn-demo.")) && QFileInfo::exists(folder), qPrintable(folder));
    QVERIFY(IpNetnsList().contains(tag + QStringLiteral("-mgr")));

    if (interrupted)
        run->m_script.terminate();
    QVERIFY(run->m_script.waitForFinished(kStepMs));
    // Fetches what the script printed while it was ending, including the closing line checked
    // below.
    run->Read();
    // NormalExit means that the script handled the signal and ended by itself; death by an
    // uncaught SIGTERM would be reported as CrashExit.
    QCOMPARE(run->m_script.exitStatus(), QProcess::NormalExit);
    // The shell convention for an end by signal is 128 plus its number: 128 + 15 for SIGTERM is
    // 143. A run whose time is up ends with 0.
    QCOMPARE(run->m_script.exitCode(), interrupted ? 143 : 0);
    QVERIFY2(run->m_out.contains("demo: stopped; namespaces and processes removed"), run->m_out.constData());
    CheckEverythingGone(tag, pids, folder);
}

TZN_TEST_GUILESS_MAIN(TestDemoNetwork)
#include "tst_demo_network.moc"
