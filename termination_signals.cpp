#include "termination_signals.h"

#include <QApplication>
#include <QMetaMethod>
#include <QWidget>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read by the notifier; -1 when unset.
int g_pair[2] = {-1, -1};

extern "C" void WriteSignalByte(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: a full pair already holds a pending request.
    ssize_t written = ::write(g_pair[0], &byte, 1);
    (void)written;
    errno = saved;
}

bool SetNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
} // namespace

CTerminationSignals::CTerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pair[0] >= 0)
        return;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    if (!SetNonBlocking(pair[0]) || !SetNonBlocking(pair[1])) {
        ::close(pair[0]);
        ::close(pair[1]);
        return;
    }
    g_pair[0] = pair[0];
    g_pair[1] = pair[1];
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CTerminationSignals::ReadSignal);

    struct sigaction action = {};
    action.sa_handler = WriteSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

CTerminationSignals::~CTerminationSignals()
{
    if (!m_notifier)
        return;
    // Back to the default action before the pair goes, so that a late signal
    // ends the process rather than writing into a closed descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void CTerminationSignals::CloseModalWidgets()
{
    // Bounded: a widget that refuses to close stays, and so does the rest.
    for (int i = 0; i < 32; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->close())
            return;
    }
}

void CTerminationSignals::ReadSignal()
{
    unsigned char bytes[16];
    int last = 0;
    for (;;) {
        const ssize_t n = ::read(g_pair[1], bytes, sizeof bytes);
        if (n <= 0)
            break;
        last = bytes[n - 1];
    }
    if (last == 0)
        return;
    if (isSignalConnected(QMetaMethod::fromSignal(&CTerminationSignals::TerminationRequested))) {
        emit TerminationRequested(last);
        return;
    }
    m_early = last;
    CloseModalWidgets();
}
