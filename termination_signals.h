#ifndef TERMINATION_SIGNALS_H
#define TERMINATION_SIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary Qt signal on the thread
// that created the object, so that a stop from the terminal or the session
// closes the window the way its close button does (settings written, the
// search stopped) instead of ending the process on the spot. The handler
// itself only writes one byte into a socket pair; everything else runs in the
// event loop. One instance per process.
class CTerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit CTerminationSignals(QObject *parent = nullptr);
    ~CTerminationSignals() override;

    // False when the socket pair or the handlers could not be set up; the
    // signals then keep their default action.
    bool IsInstalled() const { return m_notifier != nullptr; }

    // Closes the open modal boxes and dialogs, newest first, as a user who
    // cancels them would: each would hold a close until someone answers it.
    static void CloseModalWidgets();

    // The signal that arrived before anyone was connected (0 when none),
    // cleared by the call. Such a signal already closed the modal boxes of
    // the start-up, which would otherwise keep the window from standing.
    int TakeEarlyRequest()
    {
        const int number = m_early;
        m_early = 0;
        return number;
    }

signals:
    // One of the three signals arrived (the number of the last one).
    void TerminationRequested(int signalNumber);

private slots:
    void ReadSignal();

private:
    QSocketNotifier *m_notifier = nullptr;
    int m_early = 0;
};

#endif // TERMINATION_SIGNALS_H
