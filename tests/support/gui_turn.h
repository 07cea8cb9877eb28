#ifndef GUI_TURN_H
#define GUI_TURN_H

// Proof that the GUI thread keeps running while a worker is busy, without a
// clock: called on the worker thread while its work is still pending (the
// code under test cannot have finished it), it posts onGui to the GUI thread
// and waits until the GUI thread has run it. True when it ran; false when the
// GUI thread did not get to it within ms, which is what a GUI thread that
// waits for this worker looks like. The bound only ends such a test; it is
// generous.

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

inline bool GuiThreadTurnsWhilePending(std::function<void()> onGui, int ms = 30000)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return false;
    struct StState {
        QSemaphore ran;
        std::atomic<bool> abandoned{false};
        std::function<void()> onGui;
    };
    auto state = std::make_shared<StState>();
    state->onGui = std::move(onGui);
    QMetaObject::invokeMethod(
        app,
        [state] {
            // A wait that gave up has left: the test's objects may be gone.
            if (state->abandoned.load())
                return;
            if (state->onGui)
                state->onGui();
            state->ran.release();
        },
        Qt::QueuedConnection);
    if (state->ran.tryAcquire(1, ms))
        return true;
    state->abandoned.store(true);
    return false;
}

#endif // GUI_TURN_H
