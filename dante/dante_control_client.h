#ifndef DANTE_CONTROL_CLIENT_H
#define DANTE_CONTROL_CLIENT_H

// Status queries to Dante devices through the PC's local ConMon service: one
// query at a time, sent as an Audinate control message to a device by name.
// The service acknowledges the request to this object's ConMon client; the
// device's answer comes back as a status message to the monitoring
// listener's client, whose handlers hand it over here tagged with the device
// and the serial of the query it answers.

#include "dante_wake.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

struct aud_env;
struct conmon_client;
struct conmon_client_request;

// What the Dante parts need of the object that owns them: the Dante switch,
// the process-wide library lock and the browse list. The defaults are the
// harmless answers of an owner that knows no device.
class CDanteHost
{
public:
    virtual ~CDanteHost() = default;

    virtual bool IsDanteEnable() const { return true; }
    // Held around opening and closing the library environment and creating
    // ConMon clients, nothing else.
    virtual void LockDanteLibrary() {}
    virtual void UnlockDanteLibrary() {}

    // Capability bits of a device as its browse entry knows them: bit 0 the
    // sample rate, bit 1 the encoding, bit 2 the pull-up can be asked for.
    virtual bool CanQuery(const std::string & /*deviceName*/, int /*capabilityBit*/) const { return false; }

    // The Dante device name of a ConMon device id (8 bytes); false when no
    // browse entry carries it.
    virtual bool GetDeviceNameById(const uint8_t * /*deviceId*/, std::string * /*name*/) const { return false; }
    // The MAC of the device's n-th interface (0 or 1); false when none.
    virtual bool GetDeviceMac(const std::string & /*deviceName*/, int /*index*/, uint8_t * /*mac*/) const
    {
        return false;
    }
    virtual void SetInterfaceLinkState(const std::string & /*deviceName*/, int /*index*/, bool /*up*/) {}
    // A change message: re-read the device's flows (0 receive, 1 transmit)
    // or latency (2) later.
    virtual void ScheduleRequery(const std::string & /*deviceName*/, int /*kind*/) {}
};

// One answer to a status query. The meaning of the values depends on the
// kind (see CDanteControlClient::EQueryKind); values not filled are 0.
struct StDanteStatusResponse {
    int kind = 0;
    uint32_t serial = 0;    // the query this answers
    std::string deviceName; // the device that sent it
    uint32_t values[10] = {};
};

// The answer to a manufacturer query.
struct StDanteNameResponse {
    int kind = 6;
    uint32_t serial = 0;
    std::string deviceName;
    std::string manufacturer;
    std::string model;
};

class CDanteControlClient
{
public:
    enum EQueryKind {
        kInterface = 0,       // MAC 0 and 1 packed in values 0-2, device flags bit 0, interface count
        kInterfaceDetail = 1, // as kInterface, then link speed 0, flags 0, link speed 1, flags 1
        kSampleRate = 2,      // value count, current, second
        kEncoding = 3,        // value count, current, second
        kStatistics = 4,      // counter 20 of if 0 and 1, then counters 0, 8, 4, 12 of if 0 and of if 1
        kClocking = 5,        // mute, lock state, lock detail, six port clock codes
        kManufacturer = 6,    // a StDanteNameResponse
        kPullUp = 7,          // current, second
        kVersions = 8,        // capability word
        kNoQuery = 9,
        kSwitchOff = 10
    };

    static constexpr int kWaitMs = 3000;

    // Creates and connects the client "TZN_DanteController" at once.
    explicit CDanteControlClient(CDanteHost *host);
    ~CDanteControlClient();
    CDanteControlClient(const CDanteControlClient &) = delete;
    CDanteControlClient &operator=(const CDanteControlClient &) = delete;

    int Connect();
    int Reinitialize();
    int Shutdown();
    void RequestAbort();
    // Lets queries run again after RequestAbort (a stop without a reset);
    // a client that Shutdown freed stays closed until Reinitialize.
    void ResumeAfterAbort();
    bool IsAborted() const { return m_abort.load(); }

    // For the listener's status handlers. The running query, read under its
    // own small lock: true and its serial when the device and kind match.
    bool MatchQuery(const std::string &deviceName, int kind, uint32_t *serial) const;
    // The running query's kind (kNoQuery when none, kSwitchOff with the
    // switch off) and device name.
    int GetQueryType() const;
    std::string GetQueryDeviceName() const;
    // Queue an answer; taken only when it is tagged with the running query's
    // serial and device (true), dropped otherwise.
    bool AddStatusResponse(const StDanteStatusResponse &response);
    bool AddNameResponse(const StDanteNameResponse &response);
    // Raises the answer flag when serial is that of the running query.
    void SetResponseReceived(uint32_t serial);

    // Keeps the connection alive while no query runs: processes the client
    // unless a query holds it. Called from the listener's loop.
    void ProcessIdle();
    // For the listener's wait before ProcessIdle: adds the client's sockets
    // to set and lowers *waitMs to the client's next deadline; nothing while
    // a query holds the client (the query drives it then).
    void AddIdleWait(aud_socket_set *set, int64_t *waitMs);

    // Queries. The switch off gives 0 without touching the outputs.
    int GetInterfaceStatus(const std::string &name, uint8_t mac0[6], uint8_t mac1[6], int *redundancy, int *count);
    int GetInterfaceStatusDetail(const std::string &name, uint32_t values[10]);
    int GetSampleRateStatus(const std::string &name, uint32_t values[3]);
    int GetEncodingStatus(const std::string &name, uint32_t values[3]);
    int GetInterfaceStatistics(const std::string &name, uint32_t values[10], int extended);
    int GetClockingStatus(const std::string &name, uint32_t values[9]);
    int GetManufacturerVersions(const std::string &name, std::string *manufacturer, std::string *model);
    int GetPullUpStatus(const std::string &name, uint32_t values[2]);
    int GetVersionsStatus(const std::string &name, uint32_t *capabilities);

    // Derived operations.
    int GetInterfaceMacList(const std::string &name, std::vector<std::vector<uint8_t>> *macs);
    int GetCapabilityFlags(const std::string &name, int *flags);
    // Without the device's capability bit these give -1 and ask nothing:
    // the value is unknown, the caller keeps what it had.
    int GetSampleRate(const std::string &name, int *value);
    int GetBitDepth(const std::string &name, int *value);
    int GetPullUpDown(const std::string &name, int *value);
    // portClockStates is emptied and gets the display texts of six ports.
    int GetMuteStatus(const std::string &name, bool *mute, bool *clockLocked, std::vector<std::string> *portClockStates);
    // redundancy, link speed 0, link 0 (1 up, 2 down), link speed 1, link 1,
    // 1 when deviceMac is not interface 0's MAC; the last two 0 with one
    // interface.
    int GetMode(const std::string &name, int values[6], const uint8_t deviceMac[6]);
    int GetManufacturerName(const std::string &name, std::string *manufacturer, std::string *model);
    int GetPortStatus(const std::string &name, int values[8], int extended);

    // For tests: the serial of the last query started.
    uint32_t LastSerial() const { return m_serial.load(); }

    // The request-completion callback's work (the callbacks are file-local).
    void RequestResponse(conmon_client_request *id, int result);

private:

    bool Enabled() const;
    int RequestStatus(int kind, const std::string &name, int option);
    int WaitForRequestAck();
    // One step of a query's wait, with the query lock held: sleeps until the
    // client's socket is readable, its next deadline, a wake (an answer
    // flagged, an abort) or deadline, then processes the client once.
    void WaitStep(std::chrono::steady_clock::time_point deadline);
    void ClearQuery();
    int TakeStatus(int kind, StDanteStatusResponse *out);
    int TakeName(StDanteNameResponse *out);
    void CloseClient();
    // Runs one query and takes its answer, both under the query lock.
    int Query(int kind, const std::string &name, int option, StDanteStatusResponse *out);

    CDanteHost *m_host;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_answered{false};
    std::atomic<bool> m_waiting{false};
    std::atomic<int> m_ackResult{0};

    std::mutex m_queryMutex; // one query at a time, and the client with it

    mutable std::mutex m_currentMutex; // the running query as the listener sees it
    std::string m_queryName;
    int m_queryKind = kNoQuery;
    uint32_t m_querySerial = 0;
    std::atomic<uint32_t> m_serial{0};

    std::atomic<conmon_client_request *> m_connectRequest{nullptr};
    std::atomic<conmon_client_request *> m_queryRequest{nullptr};

    std::mutex m_statusMutex;
    std::list<StDanteStatusResponse> m_statusResponses;
    std::mutex m_nameMutex;
    std::list<StDanteNameResponse> m_nameResponses;

    aud_env *m_env = nullptr;
    conmon_client *m_client = nullptr;
    // Ends a query's wait when the listener flags its answer or an abort
    // comes; waited on by the thread that holds the query lock.
    CDanteWake m_wake;
};

// The clock-state code of a library clock-port state text: "DISABLED" 0,
// "MASTER" 1, "SLAVE" 2, "LISTENING" 3, "PRE_MASTER" 4, "PASSIVE" 5; any
// other text 0, which displays as "-".
int DanteClockStateCodeOf(const char *text);
// The display text of a clock-state code; "-" outside 1-5.
const char *DanteClockStateDisplayName(int code);

#endif // DANTE_CONTROL_CLIENT_H
