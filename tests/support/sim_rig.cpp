/*
 * Joins a simulator session to the controller rig: the session's near interface and MAC feed the
 * services.
 */
#include "sim_rig.h"

CSimRig::~CSimRig()
{
    // Must run here, while m_session still exists; the base destructor comes after it is gone.
    Stop(nullptr);
}

bool CSimRig::StartSession(const QByteArray &scenarioJson, int simTimeoutSec, QString *error)
{
    Stop(nullptr);
    if (!m_session.Start(scenarioJson, error, simTimeoutSec))
        return false;
    InstallServices(m_session.NearInterface(), m_session.NearMac());
    return true;
}

bool CSimRig::FarEndReady(QString *error) const
{
    if (m_session.IsRunning())
        return true;
    SetError(error, QStringLiteral("no simulator session: StartSession() first"));
    return false;
}

bool CSimRig::Stop(QString *error)
{
    const bool ended = StopControllerAndServices(error);
    m_session.Stop();
    return ended;
}
