#ifndef SIM_RIG_H
#define SIM_RIG_H

// What every test against the simulated switch sets up: the simulator on
// its private link (CSimSession), the main window's side (a CTestStore
// handed out by CTestServices, which names the near interface and becomes
// the process's services) and a controller of the test's own type, started
// on that interface. Stop() (also run by the destructor) takes it down in
// the reverse order.
//
// The usual order in initTestCase: StartSession(), fill m_store (and
// m_services.m_settingIni), StartController<T>(). Use the rig from the
// thread that started it (CSimSession's rule).

#include "network_controller.h"
#include "sim_session.h"
#include "test_services.h"
#include "winpcap_controller.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

class CSimRig
{
public:
    CSimRig() = default;
    ~CSimRig();
    CSimRig(const CSimRig &) = delete;
    CSimRig &operator=(const CSimRig &) = delete;

    // Starts the simulator with the scenario and makes m_services (with
    // m_store and the near interface) the process's services. False with
    // *error set when the simulator did not start; nothing is left behind.
    bool StartSession(const QByteArray &scenarioJson, int simTimeoutSec, QString *error);

    // Makes a T, starts it (the facade's Start() for a CNetworkController,
    // the engine's otherwise), waits up to 5 s for its
    // threads and then settleMs, in which the adapter watcher opens the
    // capture device on its first poll. A CNetworkController is also what
    // m_services hands out. The rig owns the controller; nullptr with *error
    // set when it did not start (it is stopped and freed again).
    template <class T>
    T *StartController(QString *error, int settleMs = kSettleMs);

    // Stops the controller (the Stop() that matches its Start()) and waits up to 5 s until its
    // threads (a CNetworkController's Dante threads too) have ended, then
    // withdraws the services and stops the simulator. False with *error set
    // when the threads did not end; the rest is taken down all the same.
    bool Stop(QString *error = nullptr);

    // A control line with the longer time limit the transfers and the
    // paged reads need.
    QJsonObject Sim(const QString &command, int timeoutMs = kSimCommandMs)
    {
        return m_session.Command(command, timeoutMs);
    }

    static constexpr int kSettleMs = 300;
    static constexpr int kSimCommandMs = 10000;
    static constexpr int kThreadWaitMs = 5000;

    CSimSession m_session;
    CTestStore m_store;
    CTestServices m_services;

private:
    // Starts the controller just made through start(); see StartController().
    bool Launch(const std::function<int()> &start, QString *error, int settleMs);
    bool StopController(QString *error);

    std::unique_ptr<CWinPcapController> m_controller;
    std::function<void()> m_stop;
    std::function<bool()> m_finished;
};

template <class T>
T *CSimRig::StartController(QString *error, int settleMs)
{
    static_assert(std::is_base_of<CWinPcapController, T>::value, "a controller of the request engine");
    StopController(nullptr);   // a second start replaces the first controller
    T *controller = new T;
    m_controller.reset(controller);
    std::function<int()> start;
    if constexpr (std::is_base_of<CNetworkController, T>::value) {
        m_services.m_controller = controller;
        start = [controller] { return controller->CNetworkController::Start(); };
        m_stop = [controller] { controller->CNetworkController::Stop(); };
        m_finished = [controller] { return controller->IsFinishThread(); };
    } else {
        start = [controller] { return controller->CWinPcapController::Start(); };
        m_stop = [controller] { controller->CWinPcapController::Stop(); };
        m_finished = [controller] { return !controller->IsThreadRunning(); };
    }
    return Launch(start, error, settleMs) ? controller : nullptr;
}

#endif // SIM_RIG_H
