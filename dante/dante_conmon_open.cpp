/*
 * Creates a library environment and a named ConMon client as a pair and takes them down in the
 * reverse order. A failed open goes through the normal close, which copes with a half-made pair.
 */
#include "dante_conmon_open.h"

#include "aud_env.h"
#include "conmon_client.h"
#include "dante_control_client.h"

namespace {

// The owner's library lock for one scope; none without an owner.
class CLibraryLock
{
public:
    explicit CLibraryLock(CDanteHost *host) : m_host(host)
    {
        if (m_host)
            m_host->LockDanteLibrary();
    }
    ~CLibraryLock()
    {
        if (m_host)
            m_host->UnlockDanteLibrary();
    }
    CLibraryLock(const CLibraryLock &) = delete;
    CLibraryLock &operator=(const CLibraryLock &) = delete;

private:
    CDanteHost *m_host;
};

} // namespace

bool OpenDanteConmonClient(CDanteHost *host, const char *name, aud_env **env, conmon_client **client)
{
    *env = nullptr;
    *client = nullptr;
    aud_error e;
    {
        CLibraryLock lock(host);
        e = aud_env_open(env);
        if (e == AUD_SUCCESS)
            e = conmon_client_new_named(*env, client, name);
    }
    if (e == AUD_SUCCESS)
        return true;
    *client = nullptr;
    // Closes an environment whose client could not be made. The lock scope above has ended,
    // because the close takes the lock itself.
    CloseDanteConmonClient(host, env, client);
    return false;
}

void CloseDanteConmonClient(CDanteHost *host, aud_env **env, conmon_client **client)
{
    // The client was created in the environment, so it goes first.
    if (*client) {
        conmon_client_free(*client);
        *client = nullptr;
    }
    if (*env) {
        CLibraryLock lock(host);
        aud_env_close(*env);
        *env = nullptr;
    }
}
