#ifndef CONTROLLER_RIG_H
#define CONTROLLER_RIG_H

// The program's side of a test or benchmark against a switch on a private
// link: the main window's side (a CTestStore handed out by CTestServices,
// which names the near interface and becomes the process's services) and a
// controller of the caller's own type, started on that interface.
//
// A derived rig adds the far end: it brings the far end up, then calls
// InstallServices() with the near interface; its Stop() calls
// StopControllerAndServices() before taking the far end down, and its
// destructor calls its Stop(). Use the rig from the thread that started it.

#include "network_controller.h"
#include "test_services.h"
#include "winpcap_controller.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

class CControllerRig
{
public:
    virtual ~CControllerRig();
    CControllerRig(const CControllerRig &) = delete;
    CControllerRig &operator=(const CControllerRig &) = delete;

    // Makes a T, starts it (the facade's Start() for a CNetworkController,
    // the engine's otherwise), waits up to kThreadWaitMs for its threads and,
    // with waitForCapture, up to kCaptureWaitMs until the adapter watcher's
    // first poll has opened the capture device. A CNetworkController is also
    // what m_services hands out. The rig owns the controller; a second start
    // replaces the first. nullptr with *error set when it did not start or
    // the capture did not open (it is stopped and freed again).
    template <class T>
    T *StartController(QString *error, bool waitForCapture = true);

    static constexpr int kThreadWaitMs = 5000;
    static constexpr int kCaptureWaitMs = 30000;

    CTestStore m_store;
    CTestServices m_services;

protected:
    CControllerRig() = default;

    // Lets m_services (with m_store) name the near interface and makes them
    // the process's services.
    void InstallServices(const QString &nearInterface, const QByteArray &nearMac);

    // Stops the controller (the Stop() that matches its Start()) and waits up
    // to kThreadWaitMs until its threads (a CNetworkController's Dante
    // threads too) have ended, then withdraws the services. False with
    // *error set when the threads did not end; the services are withdrawn
    // all the same.
    bool StopControllerAndServices(QString *error);

    // False with *error set when there is no far end to start a controller
    // against.
    virtual bool FarEndReady(QString *error) const;

    // Waits, handling events, until done() holds or timeoutMs has passed.
    static bool WaitFor(const std::function<bool()> &done, int timeoutMs);
    static void SetError(QString *error, const QString &text);

private:
    // Starts the controller just made through start(); see StartController().
    bool Launch(const std::function<int()> &start, QString *error, bool waitForCapture);
    bool StopController(QString *error);

    std::unique_ptr<CWinPcapController> m_controller;
    std::function<void()> m_stop;
    std::function<bool()> m_finished;
};

template <class T>
T *CControllerRig::StartController(QString *error, bool waitForCapture)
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
    return Launch(start, error, waitForCapture) ? controller : nullptr;
}

#endif // CONTROLLER_RIG_H
