#ifndef LOG_CAPTURE_H
#define LOG_CAPTURE_H

// Keeps every debug line of the test process, so a test can count the lines
// that the code under test logged, and apart the warnings (what a user who
// starts the program from a terminal sees on standard error). Install in
// initTestCase, restore in cleanupTestCase.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace TznLogCapture {

inline std::mutex &Lock()
{
    static std::mutex lock;
    return lock;
}

inline QStringList &Lines()
{
    static QStringList lines;
    return lines;
}

inline QStringList &Warnings()
{
    static QStringList lines;
    return lines;
}

inline QtMessageHandler &PreviousHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

inline void CaptureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // Copies of their own: the caller's text is shared with Qt's
        // logging, which lets it go inside QtCore, out of the race
        // detector's sight, while a test may clear the kept lines.
        const QString kept(text.constData(), text.size());
        std::lock_guard<std::mutex> guard(Lock());
        Lines().append(kept);
        if (type == QtWarningMsg || type == QtCriticalMsg)
            Warnings().append(kept);
    }
    if (PreviousHandler())
        PreviousHandler()(type, context, text);
}

// The program's debug lines are off unless asked for: a test that reads them
// asks, also when it runs outside CTest's environment.
inline void Install()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tzn.log=true"));
    PreviousHandler() = qInstallMessageHandler(CaptureMessage);
}
inline void Restore() { qInstallMessageHandler(PreviousHandler()); }

// A copy of the lines kept so far.
inline QStringList LogLines()
{
    std::lock_guard<std::mutex> guard(Lock());
    return Lines();
}

// A copy of the warnings kept so far.
inline QStringList WarningLines()
{
    std::lock_guard<std::mutex> guard(Lock());
    return Warnings();
}

// Forgets the lines kept so far.
inline void Clear()
{
    std::lock_guard<std::mutex> guard(Lock());
    Lines().clear();
    Warnings().clear();
}

// The first kept line that contains needle; empty when none does.
inline QString FindLogLine(const QString &needle)
{
    std::lock_guard<std::mutex> guard(Lock());
    for (const QString &line : Lines())
        if (line.contains(needle))
            return line;
    return QString();
}

inline int CountLogLines(const QString &needle)
{
    std::lock_guard<std::mutex> guard(Lock());
    int n = 0;
    for (const QString &line : Lines())
        n += line.contains(needle) ? 1 : 0;
    return n;
}

} // namespace TznLogCapture

#endif // LOG_CAPTURE_H
