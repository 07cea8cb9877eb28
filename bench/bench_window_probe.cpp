// The main window as its user meets it, measured from outside (needs root):
// the real program runs on the demo network (scripts/demo-network.sh) of
// 256 and then 64 simulated switches, on a private X server (Xvfb), and an X
// client of this benchmark sends the window a _NET_WM_PING every 20 ms. Qt
// answers a ping on the GUI thread, so a ping's round trip is how long the
// GUI thread was busy when it came. Measured:
//
//  - the longest round trip while the switches appear (from the window's
//    first showing until the monitor has sent every switch a request of its
//    own, and 10 s more for the tree, the detail reads and the learning);
//  - each of 15 selections down the device tree (a click into the tree,
//    then the Down key): the longest round trip in the 1.5 s after the key;
//  - the whole map's opening (a click on its button): the time until the
//    map window shows, and the longest round trip meanwhile; then once more
//    after the map window was closed;
//  - the idle CPU and wake-ups over 60 s without pings, once settled.
//
// The baseline, in the same run and on the same server: the same probe and
// the same idle window against a bare Qt window. Prints the figures; fails
// (exit 1) when a run could not be measured (goals are reported, not
// enforced: the figures depend on the machine's load, printed beside them).
//
// Usage: bench_window_probe [--monitor PROGRAM] [--idle SECONDS] [--terminal-interval SECONDS]
//                           [--tree-point X,Y] [--map-point X,Y] [switch counts...]
// The terminal tables are read at the demo network's interval (30 s) unless
// told otherwise (a user's default is 1800 s).
// The points are where xdotool's click (window coordinates) meets the
// device tree and the whole map's button in the main window as it first
// opens on the demo network; the defaults were read off this server's
// screen (Qt places the window's input at 3/4 of the X coordinate there).

#include "demo_run.h"

#include <QTemporaryDir>

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace demo_run;

namespace {

constexpr int kPingMs = 20;
constexpr int kSelections = 15;
constexpr int kSelectionWindowMs = 1500;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    std::vector<double> rtts;
    double Max() const { return rtts.empty() ? -1 : *std::max_element(rtts.begin(), rtts.end()); }
    double Median() const
    {
        if (rtts.empty())
            return -1;
        std::vector<double> v = rtts;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
    int Over(double ms) const { return int(std::count_if(rtts.begin(), rtts.end(), [ms](double r) { return r > ms; })); }
};

// The X side: finds a process's windows and pings one of them.
class Prober
{
public:
    bool Open(const QByteArray &display)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        if (!m_c || xcb_connection_has_error(m_c))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        // A window answers a ping on the root window with the redirect mask,
        // which reaches only the client that redirects the root's children:
        // the window manager. There is none on this server, so the probe is
        // it, and maps and places the windows as they ask.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = Atom("WM_PROTOCOLS");
        m_ping = Atom("_NET_WM_PING");
        m_delete = Atom("WM_DELETE_WINDOW");
        m_pid = Atom("_NET_WM_PID");
        m_name = Atom("_NET_WM_NAME");
        m_utf8 = Atom("UTF8_STRING");
        xcb_flush(m_c);
        return true;
    }
    ~Prober()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }

    // The viewable top-level windows of pid, with their titles.
    std::vector<std::pair<xcb_window_t, QString>> Windows(qint64 pid)
    {
        std::vector<std::pair<xcb_window_t, QString>> found;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable)
                continue;
            xcb_get_property_reply_t *p =
                xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, m_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool mine = p && xcb_get_property_value_length(p) == 4
                              && *static_cast<const uint32_t *>(xcb_get_property_value(p)) == uint32_t(pid);
            free(p);
            if (!mine)
                continue;
            xcb_get_property_reply_t *n =
                xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, m_name, m_utf8, 0, 256), nullptr);
            QString title;
            if (n)
                title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(n)),
                                          xcb_get_property_value_length(n));
            free(n);
            xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
            const int area = g ? g->width * g->height : 0;
            free(g);
            if (area > 1)   // Qt's 1 x 1 helper windows are no windows of the user
                found.emplace_back(w, title);
        }
        free(tree);
        return found;
    }

    void SetTarget(xcb_window_t w)
    {
        m_target = w;
        m_out.clear();
    }

    // Pings every 20 ms for ms (when send), collecting the round trips of
    // the answers; then waits (at most 30 s) for the pings still out, so
    // that a stall counts where it began. until: ends the phase early.
    void Run(int ms, Stats *stats, bool send = true, const std::function<bool()> &until = nullptr)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        auto next = Clock::now();
        while (Clock::now() < end && !(until && until())) {
            if (send && Clock::now() >= next) {
                Send();
                next += std::chrono::milliseconds(kPingMs);
            }
            Wait(std::min(end, send ? next : end), stats);
        }
        const auto drainEnd = Clock::now() + std::chrono::seconds(30);
        while (!m_out.empty() && Clock::now() < drainEnd)
            Wait(std::min(drainEnd, Clock::now() + std::chrono::milliseconds(100)), stats);
        for (const auto &out : m_out)   // never answered: at least this long
            stats->rtts.push_back(Ms(Clock::now() - out.second));
        m_out.clear();
    }

    void Close(xcb_window_t w) { Protocol(w, m_delete, XCB_CURRENT_TIME); }

private:
    xcb_atom_t Atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return atom;
    }

    // A WM_PROTOCOLS message to a window, as a window manager sends it.
    void Protocol(xcb_window_t w, xcb_atom_t protocol, uint32_t value)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = m_protocols;
        event.data.data32[0] = protocol;
        event.data.data32[1] = value;
        event.data.data32[2] = w;
        xcb_send_event(m_c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_c);
    }

    void Send()
    {
        m_out.emplace(++m_sequence, Clock::now());
        Protocol(m_target, m_ping, m_sequence);
    }

    void Wait(Clock::time_point until, Stats *stats)
    {
        // The replies of the window queries bring the events that came before
        // them into xcb's queue, where a poll of the socket does not see
        // them: a ping's answer there waited for the next event or the
        // poll's end, and a stall that never was got counted.
        if (!HandleEvents(stats)) {
            const int left = int(std::max<double>(0, Ms(until - Clock::now())));
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&fd, 1, std::min(left, 100));
            HandleEvents(stats);
        }
        if (g_drain) {   // the demo's output, so that the monitor never blocks on a full pipe
            g_drain->waitForReadyRead(0);
            g_drain->readAll();
        }
    }

    // Handles the events queued or readable now; false when there were none.
    bool HandleEvents(Stats *stats)
    {
        bool any = false;
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
            any = true;
            const int type = e->response_type & 0x7f;
            if (type == XCB_MAP_REQUEST) {
                xcb_map_window(m_c, reinterpret_cast<const xcb_map_request_event_t *>(e)->window);
                xcb_flush(m_c);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                const auto *r = reinterpret_cast<const xcb_configure_request_event_t *>(e);
                const uint32_t all[] = {uint32_t(r->x), uint32_t(r->y), r->width, r->height, r->border_width,
                                        r->sibling, r->stack_mode};
                const uint16_t bits[] = {XCB_CONFIG_WINDOW_X, XCB_CONFIG_WINDOW_Y, XCB_CONFIG_WINDOW_WIDTH,
                                         XCB_CONFIG_WINDOW_HEIGHT, XCB_CONFIG_WINDOW_BORDER_WIDTH,
                                         XCB_CONFIG_WINDOW_SIBLING, XCB_CONFIG_WINDOW_STACK_MODE};
                uint32_t values[7];
                int n = 0;
                for (int i = 0; i < 7; ++i) {
                    if (r->value_mask & bits[i])
                        values[n++] = all[i];
                }
                xcb_configure_window(m_c, r->window, r->value_mask, values);
                xcb_flush(m_c);
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(e);
                if (m->type == m_protocols && m->data.data32[0] == m_ping && m->window == m_root) {
                    const auto out = m_out.find(m->data.data32[1]);
                    if (out != m_out.end()) {
                        stats->rtts.push_back(Ms(Clock::now() - out->second));
                        m_out.erase(out);
                    }
                }
            }
            free(e);
        }
        return any;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_target = 0;
    xcb_atom_t m_protocols = 0, m_ping = 0, m_delete = 0, m_pid = 0, m_name = 0, m_utf8 = 0;
    uint32_t m_sequence = 0;
    std::map<uint32_t, Clock::time_point> m_out;
};

// Waits (bounded, pinging nothing) for a viewable window of pid whose title
// passes pick; 0 when none came.
xcb_window_t AwaitWindow(Prober &prober, qint64 pid, int boundMs, const std::function<bool(const QString &)> &pick,
                         xcb_window_t except = 0)
{
    const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
    while (Clock::now() < end) {
        for (const auto &window : prober.Windows(pid)) {
            if (window.first != except && pick(window.second))
                return window.first;
        }
        Stats none;
        prober.Run(50, &none, false);   // maps the windows that ask
    }
    return 0;
}

bool Xdotool(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString Load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return QStringLiteral("load %1 %2 %3").arg(QString::fromLatin1(fields.value(0)), QString::fromLatin1(fields.value(1)),
                                               QString::fromLatin1(fields.value(2)));
}

void PrintStats(const char *what, const Stats &stats)
{
    std::printf("  %-34s max %7.1f ms  median %6.1f ms  %4d of %5zu pings over 50 ms  (%s)\n", what, stats.Max(),
                stats.Median(), stats.Over(50), stats.rtts.size(), qPrintable(Load()));
    std::fflush(stdout);
}

void PrintIdle(const char *what, const Rate &rate)
{
    std::printf("  %-34s %6.2f %% of a core  %7.1f wake-ups/s  (%s)\n", what, rate.cpuPercent, rate.wakeups,
                qPrintable(Load()));
    std::fflush(stdout);
}

QPoint ParsePoint(const QString &text, const QPoint &fallback)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool okX = false, okY = false;
    const int x = parts.value(0).toInt(&okX);
    const int y = parts.value(1).toInt(&okY);
    return parts.size() == 2 && okX && okY ? QPoint(x, y) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return RunBareWindow(argc, argv);

    QCoreApplication app(argc, argv);
    QString monitor = QStringLiteral(TZN_BUILD_DIR "/TZNmonitor");
    int idleS = 60;
    int terminalIntervalS = 30;
    QPoint treePoint(200, 560);
    QPoint mapPoint(1173, 90);
    QList<int> counts;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--monitor") && i + 1 < args.size())
            monitor = args.at(++i);
        else if (arg == QLatin1String("--idle") && i + 1 < args.size())
            idleS = std::max(2, args.at(++i).toInt());
        else if (arg == QLatin1String("--terminal-interval") && i + 1 < args.size())
            terminalIntervalS = qBound(10, args.at(++i).toInt(), 86400);
        else if (arg == QLatin1String("--tree-point") && i + 1 < args.size())
            treePoint = ParsePoint(args.at(++i), treePoint);
        else if (arg == QLatin1String("--map-point") && i + 1 < args.size())
            mapPoint = ParsePoint(args.at(++i), mapPoint);
        else if (arg.toInt() >= 2)
            counts << arg.toInt();
        else {
            std::fprintf(stderr, "usage: bench_window_probe [--monitor PROGRAM] [--idle SECONDS] "
                                 "[--terminal-interval SECONDS] [--tree-point X,Y] [--map-point X,Y] [switch counts...]\n");
            return 2;
        }
    }
    if (counts.isEmpty())
        counts = {256, 64};
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_window_probe: the demo network needs root\n");
        return 2;
    }

    // A private X server on a display number nobody uses.
    int number = 90 + int(getpid() % 100);
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    const QByteArray display = ":" + QByteArray::number(number);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QString::fromLatin1(display), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp")});
    Prober prober;
    bool opened = false;
    for (int i = 0; i < 100 && !opened && xvfb.state() != QProcess::NotRunning; ++i) {
        Pass(100);
        opened = QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) && prober.Open(display);
    }
    if (!opened) {
        std::fprintf(stderr, "Xvfb did not start on %s\n", display.constData());
        StopProcess(xvfb);
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::printf("X server %s; probe: _NET_WM_PING every %d ms; %d cores\n", display.constData(), kPingMs,
                int(sysconf(_SC_NPROCESSORS_ONLN)));

    // The baseline: a bare Qt window.
    bool failed = false;
    {
        QProcess bare;
        bare.start(app.applicationFilePath(), {QStringLiteral("--bare")});
        const xcb_window_t w = bare.waitForStarted(10000)
                                   ? AwaitWindow(prober, bare.processId(), 20000, [](const QString &) { return true; })
                                   : 0;
        if (!w) {
            std::fprintf(stderr, "the bare Qt window did not show\n");
            StopProcess(bare);
            StopProcess(xvfb);
            return 1;
        }
        std::printf("bare Qt window:\n");
        prober.SetTarget(w);
        Stats stats;
        prober.Run(10000, &stats);
        PrintStats("pings over 10 s", stats);
        Settle(bare.processId(), 20000);
        PrintIdle("idle", Measure(bare.processId(), idleS * 1000));
        StopProcess(bare);
    }

    for (int count : counts) {
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        qint64 pid = 0;
        QString sockets;
        const auto started = Clock::now();
        if (!StartDemo(demo, QStringLiteral(TZN_SOURCE_DIR "/scripts/demo-network.sh"), count, monitor,
                       terminalIntervalS, env, &pid, &sockets)) {
            std::fprintf(stderr, "%d switches: the demo network did not start the monitor and its simulators\n", count);
            StopProcess(demo);
            failed = true;
            continue;
        }
        g_drain = &demo;
        const xcb_window_t main = AwaitWindow(prober, pid, 60000, [](const QString &t) { return !t.isEmpty(); });
        if (!main) {
            std::fprintf(stderr, "%d switches: the main window did not show\n", count);
            g_drain = nullptr;
            StopProcess(demo);
            failed = true;
            continue;
        }
        std::printf("monitor, %d switches (window after %.1f s):\n", count, Ms(Clock::now() - started) / 1000);
        prober.SetTarget(main);

        // The switches appear: pinged while discovery runs, and 10 s more.
        Stats appear;
        QString error;
        const bool discovered = AwaitDiscovery(sockets, count, demo, [&](int ms) { prober.Run(ms, &appear); }, &error);
        prober.Run(10000, &appear);
        PrintStats(discovered ? "while the switches appear" : "while the switches appear (incomplete)", appear);
        if (!discovered) {
            std::fprintf(stderr, "%d switches: %s\n", count, qPrintable(error));
            failed = true;
        }

        // Selections down the tree.
        const QString wid = QString::number(main);
        Xdotool({QStringLiteral("windowfocus"), wid});
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), wid, QString::number(treePoint.x()),
                 QString::number(treePoint.y()), QStringLiteral("click"), QStringLiteral("1")});
        Stats settle;
        prober.Run(3000, &settle);
        std::vector<double> steps;
        for (int step = 0; step < kSelections; ++step) {
            Xdotool({QStringLiteral("key"), QStringLiteral("Down")});
            Stats one;
            prober.Run(kSelectionWindowMs, &one);
            steps.push_back(one.Max());
        }
        std::vector<double> sorted = steps;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %-34s min %7.1f ms  median %6.1f ms  max %7.1f ms  (%s)\n", "15 selections down the tree",
                    sorted.front(), sorted[sorted.size() / 2], sorted.back(), qPrintable(Load()));
        QStringList each;
        for (double ms : steps)
            each << QString::number(ms, 'f', 0);
        std::printf("    each: %s\n", qPrintable(each.join(QLatin1Char(' '))));

        // The whole map: a click on its button until the map window shows
        // (the VLAN read that comes first included); closed, then opened
        // again, when the map drawn the first time can be shown again.
        for (const char *what : {"whole map opening", "whole map opened again"}) {
            Stats mapStats;
            const auto click = Clock::now();
            Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), wid, QString::number(mapPoint.x()),
                     QString::number(mapPoint.y()), QStringLiteral("click"), QStringLiteral("1")});
            xcb_window_t map = 0;
            // The VLAN read's progress window, while it shows: its end is
            // where the map's own building begins.
            Clock::time_point readSeen{};
            // When the map window was first seen: the pings still out are
            // waited for after it, and that wait is no part of the opening.
            Clock::time_point mapSeen{};
            prober.Run(120000, &mapStats, true, [&] {
                for (const auto &window : prober.Windows(pid)) {
                    // Titles in Japanese, or in the English translation that
                    // a locale other than Japanese gets.
                    if (window.first != main
                        && (window.second == QStringLiteral("一覧マップ") || window.second == QLatin1String("Network Map"))) {
                        map = window.first;
                        mapSeen = Clock::now();
                    }
                    if (window.second == QStringLiteral("VLAN情報の取得中") || window.second == QLatin1String("Reading VLANs"))
                        readSeen = Clock::now();
                }
                return map != 0;
            });
            const double opened = Ms((map ? mapSeen : Clock::now()) - click);
            if (map) {
                const QString read = readSeen == Clock::time_point{}
                                         ? QStringLiteral("VLAN read window not seen")
                                         : QStringLiteral("VLAN read window last seen at %1 ms")
                                               .arg(Ms(readSeen - click), 0, 'f', 1);
                std::printf("  %-34s %7.1f ms to the map window (%s); longest ping %.1f ms  (%s)\n", what,
                            opened, qPrintable(read), mapStats.Max(), qPrintable(Load()));
                prober.Close(map);
            } else {
                QStringList titles;
                for (const auto &window : prober.Windows(pid))
                    titles << window.second;
                std::printf("  %s: no map window within 120 s (point %d,%d; windows: %s)\n", what, mapPoint.x(),
                            mapPoint.y(), qPrintable(titles.join(QStringLiteral(", "))));
            }
            std::fflush(stdout);
            Stats pause;
            prober.Run(1000, &pause);
        }
        Stats after;
        prober.Run(2000, &after);

        // Idle, without pings.
        Settle(pid, 60000 + count * 200);
        const Rate rate = Measure(pid, idleS * 1000);
        if (rate.wakeups < 0) {
            std::fprintf(stderr, "%d switches: the monitor ended before it was measured\n", count);
            failed = true;
        } else {
            PrintIdle(qPrintable(QStringLiteral("idle over %1 s").arg(idleS)), rate);
        }
        g_drain = nullptr;
        StopProcess(demo);
    }
    StopProcess(xvfb);
    return failed ? 1 : 0;
}
