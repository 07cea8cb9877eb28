#ifndef SIM_RIG_H
#define SIM_RIG_H

// What every test against the simulated switch sets up: the simulator on
// its private link (CSimSession) as the far end of a CControllerRig, which
// adds the main window's side and a controller of the test's own type,
// started on the near interface. Stop() (also run by the destructor) takes
// it down in the reverse order.
//
// The usual order in initTestCase: StartSession(), fill m_store (and
// m_services.m_settingIni), StartController<T>(). Use the rig from the
// thread that started it (CSimSession's rule).

#include "controller_rig.h"
#include "sim_session.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class CSimRig : public CControllerRig
{
public:
    CSimRig() = default;
    ~CSimRig() override;

    // Starts the simulator with the scenario and makes m_services (with
    // m_store and the near interface) the process's services. False with
    // *error set when the simulator did not start; nothing is left behind.
    bool StartSession(const QByteArray &scenarioJson, int simTimeoutSec, QString *error);

    // Stops the controller and waits until its threads have ended (see
    // StopControllerAndServices()), withdraws the services and stops the
    // simulator. False with *error set when the threads did not end; the
    // rest is taken down all the same.
    bool Stop(QString *error = nullptr);

    // A control line with the longer time limit the transfers and the
    // paged reads need.
    QJsonObject Sim(const QString &command, int timeoutMs = kSimCommandMs)
    {
        return m_session.Command(command, timeoutMs);
    }

    static constexpr int kSimCommandMs = 10000;

    CSimSession m_session;

protected:
    bool FarEndReady(QString *error) const override;
};

// In a test function of a class whose bool m_simReady says the simulated
// switch is up: skips the function when it is not (an unprivileged run).
#define REQUIRE_SIM()                                                                                  \
    do {                                                                                               \
        if (!m_simReady)                                                                               \
            QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run"); \
    } while (0)

#endif // SIM_RIG_H
