/*
 * Drives one controller through its life by polling for each stage instead of sleeping a fixed
 * time. InstallServices() comes first, then Launch() checks the far end, starts the controller and
 * waits for its threads and, if asked, for its capture device. A failed start and a normal end
 * both go through StopController(), which waits for the threads before it frees the controller.
 */
#include "controller_rig.h"

#include "main_window_services.h"

#include <QElapsedTimer>
#include <QTest>

CControllerRig::~CControllerRig()
{
    // The derived rig has stopped everything already; this only covers a
    // controller left behind by a rig that did not.
    StopControllerAndServices(nullptr);
}

bool CControllerRig::WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is asked before the clock is read and once more past the bound, so one that
    // comes true late still counts.
    while (!done()) {
        if (timer.elapsed() >= timeoutMs)
            return done();
        QTest::qWait(10);
    }
    return true;
}

void CControllerRig::SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool CControllerRig::FarEndReady(QString *) const
{
    return true;
}

void CControllerRig::InstallServices(const QString &nearInterface, const QByteArray &nearMac)
{
    m_services.m_store = &m_store;
    m_services.SetNetworkIF(nearInterface, nearMac);
    CMainWindowServices::SetServices(&m_services);
}

bool CControllerRig::Launch(const std::function<int()> &start, QString *error, bool waitForCapture)
{
    if (!FarEndReady(error)) {
        // StartController() has set m_stop and m_finished by now, so StopController() can run on
        // each failure path. Passing nullptr keeps its timeout text from replacing the cause
        // already in *error.
        StopController(nullptr);
        return false;
    }
    const int ret = start();
    if (ret != 0) {
        SetError(error, QStringLiteral("the controller did not start (%1)").arg(ret));
        StopController(nullptr);
        return false;
    }
    CWinPcapController *controller = m_controller.get();
    if (!WaitFor([controller] { return controller->IsThreadRunning(); }, kThreadWaitMs)) {
        SetError(error, QStringLiteral("the controller's threads did not start within %1 ms").arg(kThreadWaitMs));
        StopController(nullptr);
        return false;
    }
    if (waitForCapture && !WaitFor([controller] { return controller->IsCaptureOpen(); }, kCaptureWaitMs)) {
        SetError(error, QStringLiteral("the capture device did not open within %1 ms").arg(kCaptureWaitMs));
        StopController(nullptr);
        return false;
    }
    return true;
}

bool CControllerRig::StopController(QString *error)
{
    bool ended = true;
    if (m_controller) {
        m_stop();
        ended = WaitFor(m_finished, kThreadWaitMs);
        if (!ended)
            SetError(error, QStringLiteral("the controller's threads did not end within %1 ms").arg(kThreadWaitMs));
        // The services must not hand out a controller that is gone.
        if (m_services.m_controller == m_controller.get())
            m_services.m_controller = nullptr;
        m_controller.reset();
    }
    // Both functions hold a raw pointer to the controller just freed, so they must go with it.
    m_stop = nullptr;
    m_finished = nullptr;
    return ended;
}

bool CControllerRig::StopControllerAndServices(QString *error)
{
    const bool ended = StopController(error);
    // Services that something else has installed since stay in place.
    if (CMainWindowServices::GetServices() == &m_services)
        CMainWindowServices::SetServices(nullptr);
    return ended;
}
