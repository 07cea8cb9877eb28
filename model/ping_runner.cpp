#include "ping_runner.h"

#include "tzn_standard_c_lib.h"

#include <QByteArray>
#include <QEventLoop>
#include <QMetaObject>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cctype>

CPingRunner::CPingRunner(const std::atomic<bool> *stop)
    : m_stop(stop), m_program(QString::fromLatin1(kDefaultProgram))
{
}

QString CPingRunner::CheckedIpv4Address(const QByteArray &address)
{
    QByteArray bytes;
    if (ConvertIpAddressStringToByteArray(address, bytes) != 0)
        return QString();
    return ConvertByteArrayToIpAddressString(bytes);
}

CPingRunner::StResult CPingRunner::Run(const QString &address, int waitSeconds)
{
    StResult out;
    // Only a plain IPv4 address ever reaches the program: never an option,
    // never a second word.
    const QString checked = CheckedIpv4Address(address.toUtf8());
    if (checked.isEmpty()) {
        out.result = eNoAddress;
        return out;
    }
    if (IsStopped()) {
        out.result = eStopped;
        return out;
    }
    waitSeconds = qBound(1, waitSeconds, 60);

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    // The C locale: the round trip is read with a decimal point.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    const int pingWaitSeconds = waitSeconds + kReadMarginSeconds;
    process.start(m_program,
                  {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                   QString::number(pingWaitSeconds), checked},
                  QIODevice::ReadOnly);
    if (!process.waitForStarted(kStartWaitMs)) {
        out.detail = QStringLiteral("%1 cannot be started: %2").arg(m_program, process.errorString());
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kStartWaitMs);
        }
        return out;
    }

    // From here Interrupt() can reach the process; a stop raised before
    // this point is seen just below.
    {
        QMutexLocker lock(&m_mutex);
        m_running = &process;
    }
    const int limitMs = pingWaitSeconds * 1000 + kRunMarginMs;
    if (!IsStopped() && process.state() != QProcess::NotRunning) {
        deadline.start(limitMs);
        loop.exec();
    }
    {
        QMutexLocker lock(&m_mutex);
        m_running = nullptr;
    }
    const bool stopped = IsStopped();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kStartWaitMs);
        if (!stopped) {
            // ping has its own reply wait: a run far beyond it is a fault of
            // the program or the machine, not the device's silence.
            out.detail = QStringLiteral("%1 did not end within %2 ms").arg(m_program).arg(limitMs);
            return out;
        }
    }
    if (stopped) {
        out.result = eStopped;
        return out;
    }

    const QByteArray output = process.readAll();
    const bool exited = process.exitStatus() == QProcess::NormalExit;
    const int code = process.exitCode();
    if (exited && code == kExitReply) {
        // A reply slower than the wait is none, however soon ping read it;
        // output without a round trip (another program) goes by the status.
        out.result = ReplyRoundTripMs(output) > waitSeconds * 1000.0 ? eNoAnswer : eAnswered;
    } else if (exited && code == kExitNoReply) {
        out.result = eNoAnswer;
    } else {
        // ping's own errors (such as "Operation not permitted", exit status
        // 2) or a crash.
        const QString firstLine =
            QString::fromLocal8Bit(output).section(QLatin1Char('\n'), 0, 0).trimmed().left(200);
        out.detail = exited ? QStringLiteral("%1 failed with exit status %2: %3").arg(m_program).arg(code).arg(firstLine)
                            : QStringLiteral("%1 crashed").arg(m_program);
    }
    return out;
}

double CPingRunner::ReplyRoundTripMs(const QByteArray &output)
{
    static const QByteArray kFrom("bytes from ");
    static const QByteArray kTime("time=");
    static const QByteArray kUnit(" ms");
    for (const QByteArray &line : output.split('\n')) {
        if (!line.contains(kFrom))
            continue;
        const int at = line.indexOf(kTime);
        if (at < 0)
            continue;
        const int start = at + kTime.size();
        int end = start;
        while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line.at(end))) || line.at(end) == '.'))
            ++end;
        if (end == start || line.mid(end, kUnit.size()) != kUnit)
            continue;
        bool ok = false;
        const double ms = line.mid(start, end - start).toDouble(&ok);
        if (ok)
            return ms;
    }
    return -1;
}

void CPingRunner::Interrupt()
{
    QMutexLocker lock(&m_mutex);
    // Queued to the running thread, which is in its event loop while the
    // process runs; an event for a process already gone is dropped with it.
    if (m_running)
        QMetaObject::invokeMethod(m_running, "kill", Qt::QueuedConnection);
}
