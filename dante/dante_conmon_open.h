#ifndef DANTE_CONMON_OPEN_H
#define DANTE_CONMON_OPEN_H

// The library environment and ConMon client that a Dante part holds of its
// own: opened and closed under the owner's library lock, so that no other
// part opens, closes or creates at the same time.

struct aud_env;
struct conmon_client;
class CDanteHost;

// Opens an environment and a ConMon client named name in it, both under
// the library lock (no lock without a host). false on failure, and then
// nothing stays open and both are null.
bool OpenDanteConmonClient(CDanteHost *host, const char *name, aud_env **env, conmon_client **client);

// Frees the client, then closes the environment under the library lock;
// either may already be null, both are null afterwards.
void CloseDanteConmonClient(CDanteHost *host, aud_env **env, conmon_client **client);

#endif // DANTE_CONMON_OPEN_H
