// What a test of the main window on the simulator starts from: a private
// home, a closer that answers the window's message boxes at once (they
// would wait for a user), and the simulator on a private veth link, with
// the window's remembered interface set to the link's near end. Needs root.

#ifndef TZN_SIM_WINDOW_START_H
#define TZN_SIM_WINDOW_START_H

#include "private_home.h"
#include "sim_session.h"

#include <QApplication>
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <memory>

// Makes home and sim and starts them, and starts modalCloser with a tick of
// closeEveryMs. False with *error set when a step fails.
inline bool StartSimWindowTest(std::unique_ptr<QTemporaryDir> &home, QTimer &modalCloser, int closeEveryMs,
                               std::unique_ptr<CSimSession> &sim, const QByteArray &scenario, int simTimeoutSec,
                               QString *error)
{
    home = std::make_unique<QTemporaryDir>();
    if (!home->isValid() || !UsePrivateHome(home->path())) {
        *error = QStringLiteral("cannot prepare a private home");
        return false;
    }
    QObject::connect(&modalCloser, &QTimer::timeout, &modalCloser, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    modalCloser.start(closeEveryMs);
    sim = std::make_unique<CSimSession>();
    if (!sim->Start(scenario, error, simTimeoutSec))
        return false;
    QSettings().setValue(QStringLiteral("NetworkIF"), sim->NearMac());
    return true;
}

#endif
