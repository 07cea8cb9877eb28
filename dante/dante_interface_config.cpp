// The Dante interface configuration over the local CMM service.
#include "dante_interface_config.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstring>

#include "aud_env.h"
#include "aud_error.h"
#include "aud_interface.h"
#include "aud_socket.h"
#include "tzn_standard_c_lib.h"

namespace {

// Each call reads this once, when it computes its deadline, so a new value takes effect from the
// next call and leaves a running one alone.
std::atomic<int> g_boundMs{kDanteInterfaceConfigBoundMs};

using Clock = std::chrono::steady_clock;

// What one call shares with the event printer.
struct StCmmFrame
{
    // Stays null until the session has created its client, which is how the session's destructor
    // knows whether there is one to stop and delete.
    cmm_client *client = nullptr;
    // The result of the last finished request and the end of a session,
    // as the client reported them.
    aud_error lastResult = AUD_SUCCESS;
    // Raised by PrintCmmEvent and never lowered there, so whoever sends a request has to clear it
    // first; otherwise the wait for the answer would end at once on an older completion.
    bool requestDone = false;
};

QString ErrorText(aud_error error)
{
    char text[AUD_ERROR_FORMAT_SIZE];
    // QString makes its own copy of the text, so nothing returned here points into the local
    // buffer.
    return QString::fromUtf8(aud_error_format(error, text, sizeof text));
}

QString MacText(const uint8_t *mac)
{
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

QString InterfaceLine(const QString &prefix, const cmm_interface *iface)
{
    // A configuration can hold an entry with no interface in it; that prints as NONE rather than
    // as a name and MAC.
    if (!cmm_interface_is_set(iface))
        return prefix + QStringLiteral("  NONE");
    return prefix + QStringLiteral("  %1(%2)")
                        .arg(QString::fromWCharArray(cmm_interface_get_name(iface)), MacText(cmm_interface_get_mac(iface)));
}

void PrintConfig(const QString &prefix, const cmm_config *config)
{
    // A null configuration prints nothing, and the second limit keeps the index inside the entry
    // array even if count were larger than the array.
    for (unsigned i = 0; config && i < config->count && i < CMM_MAX_CONFIG_INTERFACES; ++i)
        OutputDebugLog(InterfaceLine(prefix, cmm_config_get_interface(config, i)));
}

QString ProcessLine(const QString &prefix, const cmm_process *process)
{
    // The name is measured with strnlen up to its field length, so a name that fills the field
    // without a terminator is not read past its end.
    return prefix + QStringLiteral("  %1: %2 %3")
                        .arg(QString::fromUtf8(cmm_process_get_name(process), static_cast<int>(strnlen(cmm_process_get_name(process), CMM_PROCESS_NAME_LENGTH))))
                        .arg(static_cast<int>(cmm_process_get_id(process)))
                        .arg(cmm_process_get_state(process) ? QStringLiteral(" (locked)") : QString());
}

// The client's event callback: what changed, line by line, in the debug log.
void PrintCmmEvent(cmm_client *client, unsigned flags, aud_error result)
{
    // Besides logging, this callback feeds PollUntil and ConfigureDanteInterfaces through the
    // frame stored as user data. The flags are a bit mask, so one event can run several of the
    // blocks below.
    auto *frame = static_cast<StCmmFrame *>(cmm_client_get_user_data(client));
    const QString prefix = QStringLiteral("  ");
    OutputDebugLog(QString::asprintf("  Got an event, flags=0x%08x", flags));
    if (flags & CMM_EVENT_CONNECTION) {
        const int state = cmm_client_get_state(client);
        static const char *const kNames[] = {"INITIALISED", "CONNECTING", "CONNECTED"};
        // The state is used as an index only for 0 to 2; a value outside the table prints as "?".
        OutputDebugLog(QStringLiteral("  Client connection state is now %1")
                           .arg(QLatin1String(state >= 0 && state <= 2 ? kNames[state] : "?")));
        const cmm_info *info = cmm_client_get_info(client);
        if (state == CMM_CONNECTION_CONNECTED && info) {
            const uint32_t version = cmm_client_info_get_version(info);
            OutputDebugLog(QStringLiteral("  Info is:"));
            // The version is packed with its first number in the lowest byte, the second in the
            // next byte and the third in the upper 16 bits: 0x00030201 prints as 1.2.3.
            OutputDebugLog(QString::asprintf("%sVersion: %u.%u.%u", "  ", version & 0xFF, (version >> 8) & 0xFF,
                                             version >> 16));
            OutputDebugLog(QString::asprintf("%sMax Dante Networks: %u", "  ", cmm_client_info_get_max_networks(info)));
        }
    }
    if (flags & CMM_EVENT_INTERFACES) {
        OutputDebugLog(QStringLiteral("  Options have changed, now:"));
        OutputDebugLog(prefix + QStringLiteral("Interfaces:"));
        const cmm_interface_list *list = cmm_client_get_interfaces(client);
        for (unsigned i = 0; list && i < cmm_interface_list_count(list); ++i)
            OutputDebugLog(InterfaceLine(prefix, cmm_interface_list_get(list, i)));
    }
    if (flags & CMM_EVENT_STATUS) {
        OutputDebugLog(QStringLiteral("  State has changed, now:"));
        if (const cmm_status *status = cmm_client_get_status(client)) {
            const uint16_t value = cmm_status_get_system_status(status);
            OutputDebugLog(QString::asprintf("%sSystem status: %s (%04x)", "  ", cmm_system_status_name(value), value));
            OutputDebugLog(prefix + QStringLiteral("Dante device name: %1")
                                        .arg(QString::fromUtf8(cmm_status_get_dante_device_name(status),
                                                               static_cast<int>(strnlen(cmm_status_get_dante_device_name(status),
                                                                                        CMM_DEVICE_NAME_LENGTH)))));
            OutputDebugLog(prefix + QStringLiteral("Current config:"));
            PrintConfig(prefix, cmm_status_get_interfaces(status));
            OutputDebugLog(prefix + QStringLiteral("Pending config:"));
            // Without a pending configuration the pointer is null and PrintConfig leaves the
            // heading with no lines under it.
            PrintConfig(prefix, cmm_status_get_pending_config(status));
            OutputDebugLog(prefix + QStringLiteral("Processes:"));
            for (unsigned i = 0; i < cmm_status_get_process_count(status); ++i)
                OutputDebugLog(ProcessLine(prefix, cmm_status_get_process(status, i)));
        }
    }
    if (flags & CMM_EVENT_PROCESS) {
        OutputDebugLog(QStringLiteral("  Process has changed, now:"));
        OutputDebugLog(ProcessLine(prefix, cmm_client_get_process(client)));
    }
    if (flags & CMM_EVENT_REQUEST_DONE) {
        if (result != AUD_SUCCESS)
            OutputDebugLog(QStringLiteral("  Request failed: %1").arg(ErrorText(result)));
        else
            OutputDebugLog(QStringLiteral("  Request completed"));
        if (frame) {
            frame->requestDone = true;
            // Success is stored as well, so the field always reflects the latest completion and an
            // earlier error does not linger.
            frame->lastResult = result;
        }
    }
    // A session that ended keeps its reason for the waiting caller.
    if (frame && (flags & CMM_EVENT_CONNECTION) && cmm_client_get_state(client) == CMM_CONNECTION_NOT_CONNECTED &&
        result != AUD_SUCCESS)
        frame->lastResult = result;
}

int RemainingMs(Clock::time_point deadline)
{
    // The cast drops fractions of a millisecond: 2.7 ms left counts as 2, and 0.9 ms as 0, which
    // PollUntil already takes as expired. A deadline in the past gives a negative count, returned
    // as 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Processes the client until done() holds. AUD_ERR_TIMEDOUT when the bound
// runs out first; the session's end (with the client's reason, else
// NOTCONN) when the client falls back to not connected.
template <typename Done>
aud_error PollUntil(StCmmFrame &frame, Clock::time_point deadline, Done done)
{
    for (;;) {
        // The condition is tested before the session state and the deadline, so a result that has
        // already arrived counts as success even if the time ran out or the session ended in the
        // same pass.
        if (done())
            return AUD_SUCCESS;
        if (cmm_client_get_state(frame.client) == CMM_CONNECTION_NOT_CONNECTED)
            return frame.lastResult != AUD_SUCCESS ? frame.lastResult : AUD_ERR_NOTCONN;
        // The remaining time is worked out anew on every pass, because one wait lasts a second at
        // most: with 1500 ms left, the first pass may wait 1000 ms and the next one about 500 ms.
        const int left = RemainingMs(deadline);
        if (left <= 0)
            return AUD_ERR_TIMEDOUT;
        PollCmmClient(frame.client, left);
    }
}

// The common start: environment, client, session, interface list and status.
class CCmmSession
{
public:
    // Cleans up after every way out of Open, successful or not; the two pointers tell how far it
    // got. The client goes first because it was created from the environment, which must outlive
    // it.
    ~CCmmSession()
    {
        if (m_frame.client) {
            cmm_client_stop(m_frame.client);
            cmm_client_close(m_frame.client);
            cmm_client_delete(m_frame.client);
        }
        if (m_env)
            aud_env_close(m_env);
    }

    // Call it once per session, since a second call would overwrite the pointers the destructor
    // needs. Success means connected with both the interface list and the status present, which is
    // why the callers use those without a null check straight afterwards. After a failure the
    // caller just lets the session go out of scope.
    aud_error Open(Clock::time_point deadline)
    {
        aud_error r = aud_env_open(&m_env);
        if (r != AUD_SUCCESS) {
            // Keeps the destructor from closing an environment that did not open.
            m_env = nullptr;
            return r;
        }
        m_frame.client = cmm_client_new(m_env);
        if (!m_frame.client)
            return AUD_ERR_NOMEMORY;
        r = cmm_client_init(m_frame.client, "test");
        if (r != AUD_SUCCESS)
            return r;
        // The client now holds the address of a member of this session, so the session must not be
        // copied or moved while the client lives. User data and callback are set before the start
        // so that the first events already find them.
        cmm_client_set_user_data(m_frame.client, &m_frame);
        cmm_client_set_event_callback(m_frame.client, PrintCmmEvent);
        r = cmm_client_start(m_frame.client);
        if (r != AUD_SUCCESS)
            return r;
        cmm_client *client = m_frame.client;
        // Being connected is not enough: the interface list and the status are checked separately,
        // and the wait goes on until all three are there.
        return PollUntil(m_frame, deadline, [client] {
            return cmm_client_get_state(client) == CMM_CONNECTION_CONNECTED && cmm_client_get_interfaces(client) &&
                   cmm_client_get_status(client);
        });
    }

    StCmmFrame &Frame() { return m_frame; }
    cmm_client *Client() const { return m_frame.client; }

private:
    aud_env *m_env = nullptr;
    StCmmFrame m_frame;
};

QString NameText(const wchar_t *name)
{
    // Looks at no more than 4096 characters of the caller's name, which bounds the log line.
    return QString::fromWCharArray(name, static_cast<int>(wcsnlen(name, 4096)));
}

} // namespace

int DanteInterfaceConfigBoundMs()
{
    return g_boundMs.load();
}

void SetDanteInterfaceConfigBoundMs(int ms)
{
    g_boundMs.store(ms > 0 ? ms : kDanteInterfaceConfigBoundMs);
}

int PollCmmClient(cmm_client *client, int maxWaitMs)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    // Clamps the wait to 0 to 1000 ms: 2500 becomes 1000, 250 stays 250, and -5 becomes 0, which
    // checks the socket without waiting.
    const int ms = maxWaitMs < 1000 ? (maxWaitMs > 0 ? maxWaitMs : 0) : 1000;
    // Splits the milliseconds into seconds and microseconds: 1000 gives {1, 0} and 250 gives {0,
    // 250000}.
    const aud_utime timeout = {ms / 1000, (ms % 1000) * 1000};
    const aud_error r = aud_socket_wait_readable(cmm_client_get_socket(client), &timeout);
    // A timeout is not treated as a failure: the client is processed even when its socket stayed
    // silent. Other errors are returned before any processing.
    if (r != AUD_SUCCESS && r != AUD_ERR_TIMEDOUT)
        return r;
    return cmm_client_process(client, nullptr);
}

int GetDanteConfiguredInterfaceMacs(uint8_t primary[6], uint8_t secondary[6])
{
    // The deadline is fixed before the session opens, so creating the client uses up the same
    // allowance as waiting for the service.
    const auto deadline = Clock::now() + std::chrono::milliseconds(DanteInterfaceConfigBoundMs());
    CCmmSession session;
    const aud_error r = session.Open(deadline);
    if (r != AUD_SUCCESS) {
        OutputDebugLog(QStringLiteral("GetDanteConfiguredInterfaceMacs: no answer from the CMM service: %1").arg(ErrorText(r)));
        return r;
    }
    const cmm_config *current = cmm_status_get_interfaces(cmm_client_get_status(session.Client()));
    // Either output may be null when the caller wants only the other MAC; the entry is then
    // skipped.
    if (const cmm_interface *first = cmm_config_get_interface(current, 0); first && primary)
        std::memcpy(primary, cmm_interface_get_mac(first), 6);
    if (const cmm_interface *second = cmm_config_get_interface(current, 1); second && secondary)
        std::memcpy(secondary, cmm_interface_get_mac(second), 6);
    return AUD_SUCCESS;
}

int ConfigureDanteInterfaces(const wchar_t *primary, const wchar_t *secondary)
{
    // One deadline covers opening, the answer to the request and the wait for the pending
    // configuration. If opening takes 400 ms of 1500, the other two share the remaining 1100.
    const auto deadline = Clock::now() + std::chrono::milliseconds(DanteInterfaceConfigBoundMs());
    CCmmSession session;
    aud_error r = session.Open(deadline);
    if (r != AUD_SUCCESS) {
        OutputDebugLog(QStringLiteral("ConfigureDanteInterfaces: no answer from the CMM service: %1").arg(ErrorText(r)));
        return r;
    }
    cmm_client *client = session.Client();
    const cmm_interface_list *list = cmm_client_get_interfaces(client);
    cmm_config *config = cmm_client_get_config_to_send(client);
    // Emptied first so that the request holds just the entries added below. Their order matters:
    // the first one added is the primary, the second the secondary.
    cmm_config_clear(config);

    // Remains null when no primary is asked for; the check on the kept secondary below relies on
    // that to skip its MAC comparison.
    const cmm_interface *chosen = nullptr;
    if (primary) {
        chosen = cmm_interface_list_find(list, primary);
        if (!chosen) {
            OutputDebugLog(QStringLiteral("Unknown interface \"%1\"!").arg(NameText(primary)));
            return AUD_ERR_INVALIDDATA;
        }
        cmm_config_add_interface(config, list, cmm_interface_get_mac(chosen));
    } else {
        // An explicit empty entry holds the primary's place, so that a secondary added next does
        // not end up as the primary.
        cmm_config_add_no_interface(config);
    }

    const uint16_t networks = cmm_client_info_get_max_networks(cmm_client_get_info(client));
    if (secondary) {
        // Leaving here, or at the unknown name below, changes nothing in the service: the entries
        // so far exist only in the client's unsent configuration.
        if (networks < 2) {
            OutputDebugLog(QStringLiteral("Eror: cannot configure secondary interface a non-redundant system!"));
            return AUD_ERR_INVALIDDATA;
        }
        const cmm_interface *second = cmm_interface_list_find(list, secondary);
        if (!second) {
            OutputDebugLog(QStringLiteral("Unknown interface \"%1\"!").arg(NameText(secondary)));
            return AUD_ERR_INVALIDDATA;
        }
        cmm_config_add_interface(config, list, cmm_interface_get_mac(second));
    } else if (networks >= 2) {
        // Picking a primary must not cost a redundant PC its secondary: the
        // configured one stays, unless it is the adapter just made primary
        // or the service no longer lists it.
        const cmm_config *current = cmm_status_get_interfaces(cmm_client_get_status(client));
        const cmm_interface *kept = cmm_config_get_interface(current, 1);
        // With A as primary and B as secondary, choosing C gives C and B, while choosing B gives B
        // and an empty secondary; A is not moved into the free place.
        const bool keep = kept && cmm_interface_is_set(kept) &&
                          !(chosen && std::memcmp(cmm_interface_get_mac(kept), cmm_interface_get_mac(chosen), 6) == 0) &&
                          cmm_interface_list_find_mac(list, cmm_interface_get_mac(kept));
        // If adding the kept adapter fails, the empty entry takes its place, so the request still
        // states both interfaces instead of failing.
        if (!keep || cmm_config_add_interface(config, list, cmm_interface_get_mac(kept)) != AUD_SUCCESS)
            cmm_config_add_no_interface(config);
    }

    cmm_set_config request;
    // Zeroes the whole structure so that the parts not set below go out as zero rather than as
    // leftover stack contents.
    std::memset(&request, 0, sizeof request);
    request.flags = CMM_SET_CONFIG_CONFIG;
    request.config = *config;
    StCmmFrame &frame = session.Frame();
    // Both fields are reset before the request is sent, not after, so that a completion reported
    // early cannot be wiped out and then waited for in vain.
    frame.requestDone = false;
    frame.lastResult = AUD_SUCCESS;
    r = cmm_client_set_system_config(client, &request);
    if (r != AUD_SUCCESS) {
        OutputDebugLog(QStringLiteral("Error sending config: %1").arg(ErrorText(r)));
        return r;
    }
    // The answer carries the service's verdict and the status with the
    // configuration it is now applying.
    r = PollUntil(frame, deadline, [&frame] { return frame.requestDone; });
    // Success from PollUntil says only that an answer came; whether the service accepted the
    // configuration is in lastResult, which the callback filled.
    if (r == AUD_SUCCESS)
        r = frame.lastResult;
    if (r != AUD_SUCCESS) {
        OutputDebugLog(QStringLiteral("Error sending config: %1").arg(ErrorText(r)));
        return r;
    }
    if (cmm_status_get_pending_config(cmm_client_get_status(client))) {
        OutputDebugLog(QStringLiteral("Action complete, waiting for pending configuration to be applied.."));
        // Uses what is left of the same deadline. The service has already accepted the request at
        // this point, so a timeout here means it was not seen to be applied in time, not that it
        // was refused.
        r = PollUntil(frame, deadline, [client] {
            const cmm_status *status = cmm_client_get_status(client);
            // A missing status counts as still pending, so the wait goes on instead of reporting
            // an unconfirmed success.
            return status && !cmm_status_get_pending_config(status);
        });
        if (r != AUD_SUCCESS) {
            OutputDebugLog(QStringLiteral("ConfigureDanteInterfaces: pending configuration not applied: %1").arg(ErrorText(r)));
            return r;
        }
        OutputDebugLog(QStringLiteral("Action complete, configuration has been applied!"));
    } else {
        OutputDebugLog(QStringLiteral("Action complete, no pending changes"));
    }
    return AUD_SUCCESS;
}
