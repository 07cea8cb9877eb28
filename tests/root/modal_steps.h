// Steps that a test runs on the modal dialogs the window opens while one
// of its own calls runs (a dialog's exec() returns only when it closes):
// each step is given the active modal widget and says whether it is done
// with it. Clicks go through the event loop, so that a step never waits
// inside a modal run that the click opens.

#ifndef TZN_MODAL_STEPS_H
#define TZN_MODAL_STEPS_H

#include <QAbstractButton>
#include <QLatin1String>
#include <QMetaObject>
#include <QWidget>

#include <functional>

// A modal step: true when it is done with the modal widget it was given.
using Step = std::function<bool(QWidget *)>;

// A step for modal widgets of type T only.
template <class T>
Step On(std::function<bool(T *)> act)
{
    return [act](QWidget *modal) {
        T *dialog = qobject_cast<T *>(modal);
        return dialog && act(dialog);
    };
}

inline void Click(QAbstractButton *button)
{
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

template <class T>
T *Child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

#endif
