// The single-parameter accessors of CWinPcapController: one Kaldo parameter
// exchange per call. Each accessor only says which key, operation, index and
// value it sends and how it reads the answer; ParamExchange does the rest
// (key lookup, request record, request lock, reply status).

#include "winpcap_controller.h"

#include "kaldo_codec.h"
#include "main_window_services.h"
#include "device_info_store.h"
#include "param_table.h"
#include "protocol_conversions.h"
#include "tzn_device_records.h"
#include "tzn_result.h"
#include "tzn_standard_c_lib.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

// Reads, sets and triggers device parameters by key, with this record holding the key, operation,
// index and value of one call. An accessor builds the record with Get, Execute, SetInteger or
// SetOctets and usually hands it to a Read or Send helper, which checks the arguments and calls
// ParamExchange. For reads, a small decoder then turns the reply into the caller's value and
// settles what a device that does not serve the parameter looks like; that case often still
// returns 0. Exchanges take m_mxRequest and so run one at a time, unless the call is marked
// concurrent.
struct CWinPcapController::StParamCall {
    // Only the pointer is kept, so the text must live until ParamExchange has looked it up. A null
    // key is refused there with 2.
    const char *key = nullptr;
    int32_t operation = 2;                // 0 set, 1 set to default, 2 get, 3 execute
    // In the calls below, 0 goes with no index, 6, 7 and 8 with two, and 1, 4, 9, 11 and 12 with
    // index1 alone. ParamExchange copies both index fields whatever the kind, so an unused one
    // goes out as 0.
    int32_t indexKind = 0;                // shape of the index on the wire
    int32_t index1 = 0;
    int32_t index2 = 0;
    // Stays null for a get, an execute and a set-to-default. ParamExchange copies a value into the
    // request for operation 0 only.
    int32_t valueForm = KALDO_VALUE_NULL; // of a set (operation 0)
    int64_t integer = 0;
    // Used only when valueForm is octets. More than KALDO_PARAM_VALUE_SIZE bytes make
    // ParamExchange refuse the call before anything is sent.
    QByteArray octets;
    // Passed on unchanged to ParamRequest. Only the two firmware-revision reads set it.
    int allowedDuringIdle = 0;
    // Runs outside the request lock (see GetFirmwareRevisionConcurrent).
    bool concurrent = false;
};

// Speeds by choice index, in four runs, one for each unit type: 1 and 4, then 1, 5 and 10, then 5,
// 10 and 30, then 17. A speed can occur in more than one run, so turning a speed back into a
// choice needs the unit type as well. The order must stay in step with kQosUnitFirst and
// kQosUnitLast.
const int32_t CWinPcapController::kQosSpeedTable[CWinPcapController::kQosSpeedChoiceCount] = {
    1, 4, 1, 5, 10, 5, 10, 30, 17};

namespace {

using Call = CWinPcapController::StParamCall;

constexpr int32_t kStatusOk = CWinPcapController::kStatusDone;
constexpr int32_t kStatusUnsupported = CWinPcapController::kStatusNotSupported;

// The 65th byte leaves room for the terminator after 64 bytes of text.
constexpr int kTextBufferMin = 65;   // text buffers must be longer than 64 bytes
// The longest switch name, in bytes of UTF-8, that a read returns whole.
constexpr int kSwitchNameMaxBytes = 64;
// Exactly the six raw octets of a MAC address, without a terminator.
constexpr int kMacBufferMin = 6;

// The model whose mirroring destination defaults to port 24; every other
// model's default is port 8.
constexpr int kModelNo24PortMirroring = 15; // GRV8675-24G
constexpr int32_t kMirroringDefault24 = 24;
constexpr int32_t kMirroringDefaultOther = 8;

// Choice indexes that belong to each QoS speed unit type 0..3.
constexpr int kQosUnitFirst[4] = {0, 2, 5, 8};
// Inclusive ends: unit type 1 covers choices 2 to 4, and type 3 has the single choice 8.
constexpr int kQosUnitLast[4] = {1, 4, 7, 8};

// Base of the other builders, which start from this record and change only the operation and
// value. The value form stays null, so a get carries no value.
Call Get(const char *key, int32_t indexKind = 0, int32_t index1 = 0, int32_t index2 = 0)
{
    Call call;
    call.key = key;
    call.operation = CWinPcapController::kOpGet;
    call.indexKind = indexKind;
    call.index1 = index1;
    call.index2 = index2;
    return call;
}

// Takes one index at most; index2 keeps its 0. The value form also stays null, since an execute
// sends no value.
Call Execute(const char *key, int32_t indexKind = 0, int32_t index1 = 0)
{
    Call call = Get(key, indexKind, index1);
    call.operation = CWinPcapController::kOpExecute;
    return call;
}

// Operation 1 without a value when toDefault, else operation 0 with the integer.
Call SetInteger(const char *key, bool toDefault, int64_t value, int32_t indexKind = 0, int32_t index1 = 0,
                int32_t index2 = 0)
{
    Call call = Get(key, indexKind, index1, index2);
    // With toDefault the value argument is dropped, so callers may pass anything there;
    // ChangeSwitchName passes 0. Setters with a known device default compare against it and pass
    // the result here, so asking for the default value becomes operation 1 rather than an explicit
    // set.
    if (toDefault) {
        call.operation = CWinPcapController::kOpDefault;
    } else {
        call.operation = CWinPcapController::kOpSet;
        call.valueForm = KALDO_VALUE_INTEGER;
        call.integer = value;
    }
    return call;
}

// The size is not checked here but in ParamExchange, which refuses octets that do not fit the
// request's value field.
Call SetOctets(const char *key, const QByteArray &octets, int32_t indexKind = 0, int32_t index1 = 0)
{
    Call call = Get(key, indexKind, index1);
    call.operation = CWinPcapController::kOpSet;
    call.valueForm = KALDO_VALUE_OCTETS;
    call.octets = octets;
    return call;
}

// Keeps the low 32 bits of the 64-bit value. Going through unsigned types makes the cut explicit:
// 4294967297 gives 1, and 4294967295 gives -1. Decoders that must not confuse such values with
// small ones compare the full 64 bits instead, as InRangeElse does.
int32_t Low32(const StParamReply &reply)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(reply.value.integer)));
}

// The length comes from the reply, so it is clamped before it sizes a copy: a negative length
// counts as 0, and one beyond the value field counts as the field's size. Without this the copies
// from reply.value.octets could read past the field.
int ReplyOctetCount(const StParamReply &reply)
{
    return std::max(0, std::min(reply.octetLength, static_cast<int32_t>(KALDO_PARAM_REPLY_VALUE_SIZE)));
}

// Runs the call and, on success, lets decode fill *out from the reply
// (status 0 or 6). decode returns the accessor's result (normally 0).
template <typename T, typename Decode>
int Read(CWinPcapController &engine, const uint8_t *targetMac, T *out, const Call &call, Decode decode)
{
    // Both pointers are checked before the exchange, so a bad call sends nothing.
    if (!targetMac || !out)
        return TZN_RET_INVALID_ARGUMENT;
    StParamReply reply;
    const int ret = engine.ParamExchange(call, targetMac, &reply);
    // On a failed exchange decode does not run and *out keeps what the caller put there. A caller
    // that ignores the return code would therefore see its old value.
    if (ret != 0)
        return ret;
    // Status 6 gets this far as well, so it is the decoder that picks the value for a parameter
    // the device does not serve. A return of 0 alone does not prove that the device has the
    // parameter.
    return decode(reply, out);
}

// As Read for a port's parameter: 2 for a port outside 1..800 (nothing sent).
template <typename T, typename Decode>
int ReadPort(CWinPcapController &engine, const uint8_t *targetMac, int32_t port, T *out, const Call &call,
             Decode decode)
{
    // The port is checked ahead of the pointers, but both checks give the same result code.
    if (!CWinPcapController::IsPortInRange(port))
        return TZN_RET_INVALID_ARGUMENT;
    return Read(engine, targetMac, out, call, decode);
}

// Decoders named as the accessors' tables name them.
auto Value()
{
    // Does not look at the status. ParamExchange clears the reply beforehand, so an unserved
    // parameter whose reply brings no value reads as 0, and the caller cannot tell it from a real
    // 0.
    return [](const StParamReply &reply, int32_t *out) {
        *out = Low32(reply);
        return 0;
    };
}

// The -1 lets callers tell an unserved parameter from a value of 0, though the accessor returns 0
// in both cases. They have to test the value as well as the return code.
auto ValueOrMinusOne()
{
    return [](const StParamReply &reply, int32_t *out) {
        *out = reply.status == kStatusOk ? Low32(reply) : -1;
        return 0;
    };
}

// n..m else x: the value inside low..high, other outside, -1 on status 6.
auto InRangeElse(int64_t low, int64_t high, int32_t other)
{
    return [low, high, other](const StParamReply &reply, int32_t *out) {
        // The status is tested first because an unserved parameter may leave a 0 in the reply,
        // which would pass as a valid value wherever low is 0. The range test uses the full 64
        // bits, so the cast after it cannot lose anything. With 0, 3 and 4, as for lag-type, 2
        // stays 2, 9 becomes 4 and status 6 gives -1.
        if (reply.status != kStatusOk)
            *out = -1;
        else if (reply.value.integer >= low && reply.value.integer <= high)
            *out = static_cast<int32_t>(reply.value.integer);
        else
            *out = other;
        return 0;
    };
}

// Any nonzero value counts as on, whatever the status. OnFlag differs on both points: it accepts
// only 1, and only with status 0, so a value of 2 is on here and off there.
auto Flag()
{
    return [](const StParamReply &reply, uint8_t *out) {
        *out = reply.value.integer != 0 ? 1 : 0;
        return 0;
    };
}

// Strict form: an unserved parameter and a value other than 0 or 1 both read as off.
auto OnFlag()
{
    return [](const StParamReply &reply, uint8_t *out) {
        *out = (reply.status == kStatusOk && reply.value.integer == 1) ? 1 : 0;
        return 0;
    };
}

// Between Flag and OnFlag: any nonzero value is on, but only with status 0, so a value that
// arrives along with status 6 is ignored.
auto NonzeroOnSuccess()
{
    return [](const StParamReply &reply, uint8_t *out) {
        *out = (reply.status == kStatusOk && reply.value.integer != 0) ? 1 : 0;
        return 0;
    };
}

// For the traffic and frame counters, which can outgrow 32 bits. The status is not consulted, so
// an unserved counter without a value reads as 0.
auto Integer64()
{
    return [](const StParamReply &reply, int64_t *out) {
        *out = reply.value.integer;
        return 0;
    };
}

// A text read into a fixed buffer: cleared over its whole length, at most
// length - 1 octets copied, so the text always ends inside the buffer.
int ReadText(CWinPcapController &engine, const uint8_t *targetMac, char *buffer, int length, const Call &call)
{
    // A buffer under 65 bytes is refused rather than filled with shortened text.
    if (!targetMac || !buffer || length < kTextBufferMin)
        return TZN_RET_INVALID_ARGUMENT;
    StParamReply reply;
    const int ret = engine.ParamExchange(call, targetMac, &reply);
    if (ret != 0)
        return ret;
    // Clearing happens only after a successful exchange, so a failure leaves the caller's old text
    // in place. With status 6 nothing is copied afterwards and the caller gets an empty string and
    // a 0.
    std::memset(buffer, 0, static_cast<size_t>(length));
    if (reply.status == kStatusOk) {
        // With the smallest buffer of 65 bytes at most 64 octets are copied, and the last byte
        // stays 0 from the memset.
        const int count = std::min(ReplyOctetCount(reply), length - 1);
        std::memcpy(buffer, reply.value.octets, static_cast<size_t>(count));
    }
    return 0;
}

// Sends a set or an execute; only the status matters.
int Send(CWinPcapController &engine, const uint8_t *targetMac, const Call &call)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    StParamReply reply;
    return engine.ParamExchange(call, targetMac, &reply);
}

// As Send, but a device that does not serve the parameter is a failure.
int SendUnsupportedFails(CWinPcapController &engine, const uint8_t *targetMac, const Call &call)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    StParamReply reply;
    const int ret = engine.ParamExchange(call, targetMac, &reply);
    if (ret != 0)
        return ret;
    // An unserved parameter passes ParamExchange as a success, so it has to be picked out of the
    // reply here and turned into -1.
    return reply.status == kStatusUnsupported ? TZN_RET_ABORTED : 0;
}

// A set of a value the device takes only inside low..high (-1 for one
// outside, nothing sent); the device's default is asked for as a
// set-to-default.
int SendInRange(CWinPcapController &engine, const uint8_t *targetMac, const char *key, int32_t value, int32_t low,
                int32_t high, int32_t defaultValue)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    // The two refusals differ: a missing MAC gives 2 and a value outside the range gives -1. With
    // low 3, high 65535 and default 3, as for loopdetect-count, 2 is refused, 3 goes out as a
    // set-to-default and 4 as an explicit set.
    if (value < low || value > high)
        return TZN_RET_ABORTED;
    return Send(engine, targetMac, SetInteger(key, value == defaultValue, value));
}

// SendUnsupportedFails for a port's parameter: 2 for a port outside 1..800
// (nothing sent).
int SendToPortUnsupportedFails(CWinPcapController &engine, const uint8_t *targetMac, int32_t port, const Call &call)
{
    if (!CWinPcapController::IsPortInRange(port))
        return TZN_RET_INVALID_ARGUMENT;
    return SendUnsupportedFails(engine, targetMac, call);
}

// The QoS speed of a choice index, for the setters.
bool QosChoiceSpeed(int32_t choice, int32_t *speed)
{
    // Guards the table access: a negative choice or one past the end leaves *speed untouched.
    if (choice < 0 || choice >= CWinPcapController::kQosSpeedChoiceCount)
        return false;
    *speed = CWinPcapController::kQosSpeedTable[choice];
    return true;
}

// The choice index of the unit type whose speed equals the device's value, or -2.
auto QosChoice(int32_t unitType)
{
    return [unitType](const StParamReply &reply, int32_t *out) {
        *out = -2;
        // A unit type outside 0..3 would index past the two four-entry arrays. It is reported as
        // -2 with a return of 0, after the exchange has already run.
        if (unitType < 0 || unitType > 3)
            return 0;
        for (int choice = kQosUnitFirst[unitType]; choice <= kQosUnitLast[unitType]; ++choice) {
            if (CWinPcapController::kQosSpeedTable[choice] == reply.value.integer) {
                *out = choice;
                break;
            }
        }
        return 0;
    };
}

// The device's record in the store, or false while there is no store.
bool StoreRecord(const uint8_t *targetMac, StModelDataInfo *record, int *modelNo)
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    // The services object may be absent as well as the store, and both cases end in false.
    CDeviceInfoStore *store = services ? services->GetDeviceInfoStore() : nullptr;
    if (!store)
        return false;
    const QByteArray mac(reinterpret_cast<const char *>(targetMac), static_cast<int>(KALDO_MAC_SIZE));
    if (record)
        store->GetModelDataInfo(mac, *record);
    if (modelNo)
        *modelNo = store->GetModelNo(mac);
    return true;
}

// The device counts mirroring ports from 1, the callers from 0.
bool MirroringIndex(int32_t zeroBasedPort, int32_t *index)
{
    // Adding 1 to INT_MAX would overflow a signed integer, which is undefined, so that one value
    // is refused. Port 0 becomes index 1 and port 23 becomes 24.
    if (zeroBasedPort == INT_MAX)
        return false;
    *index = zeroBasedPort + 1;
    return true;
}

// The receive or transmit mirroring-source flag of the caller's port index.
int GetMirroringSource(CWinPcapController &engine, const char *key, const int32_t *zeroBasedPort, uint8_t *value,
                       const uint8_t *targetMac)
{
    int32_t index = 0;
    // The null test has to come first: the right-hand side dereferences the pointer and runs only
    // when it is valid.
    if (!zeroBasedPort || !MirroringIndex(*zeroBasedPort, &index))
        return TZN_RET_INVALID_ARGUMENT;
    return Read(engine, targetMac, value, Get(key, 1, index), NonzeroOnSuccess());
}

int SetMirroringSource(CWinPcapController &engine, const char *key, int32_t zeroBasedPort, uint8_t value,
                       const uint8_t *targetMac)
{
    int32_t index = 0;
    if (!MirroringIndex(zeroBasedPort, &index))
        return TZN_RET_INVALID_ARGUMENT;
    // Clearing the flag is sent as a set-to-default, not as an explicit 0. Any other value goes
    // out as given.
    return Send(engine, targetMac, SetInteger(key, value == 0, value, 1, index));
}

// A QoS speed given as a choice index: -1 for a choice outside the table.
int SetQosSpeed(CWinPcapController &engine, const char *key, int32_t choice, int32_t port, const uint8_t *targetMac)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    int32_t speed = 0;
    // A bad choice gives -1, while a missing MAC gives 2.
    if (!QosChoiceSpeed(choice, &speed))
        return TZN_RET_ABORTED;
    // Only the speed is sent, never the unit type: choices 4 and 6 both send 10. The unit is a
    // parameter of its own, set through SetQosSpeedUnit, and a read needs the matching unit type
    // to find the same choice again.
    return Send(engine, targetMac, SetInteger(key, false, speed, 1, port));
}

} // namespace

// ---- The one exchange -----------------------------------------------------------

int CWinPcapController::ParamExchange(const StParamCall &call, const uint8_t *targetMac, StParamReply *reply)
{
    if (!targetMac || !reply || !call.key)
        return TZN_RET_INVALID_ARGUMENT;
    // This bound protects the memcpy into request.value.octets below. A longer value is refused
    // whole, not cut.
    if (call.octets.size() > static_cast<int>(KALDO_PARAM_VALUE_SIZE))
        return TZN_RET_INVALID_ARGUMENT;
    // The entry supplies the numeric id for the request and is needed again when the reply status
    // is checked.
    const StParamTableEntry *entry = FindParamByName(call.key);
    if (!entry)
        return TZN_RET_ABORTED;

    StParamRequest request;
    // Clears the unused parts of the value field too, so no leftover stack bytes travel with a
    // short value or with none.
    std::memset(&request, 0, sizeof(request));
    request.flags = 0;
    request.operation = call.operation;
    request.paramId = entry->m_id;
    request.valueKind = KALDO_VALUE_NULL;
    // Only an explicit set carries a value. For the other operations the value kind stays null
    // even if the record holds an integer or octets.
    if (call.operation == kOpSet) {
        request.valueKind = call.valueForm;
        if (call.valueForm == KALDO_VALUE_INTEGER) {
            request.value.integer = call.integer;
        } else if (call.valueForm == KALDO_VALUE_OCTETS) {
            std::memcpy(request.value.octets, call.octets.constData(), static_cast<size_t>(call.octets.size()));
            // The value field has a fixed size, so its used length must be given separately. An
            // integer leaves valueLength at 0.
            request.valueLength = call.octets.size();
        }
    }
    request.indexKind = call.indexKind;
    request.indexValue1 = call.index1;
    request.indexValue2 = call.index2;

    // Decoders that ignore the status rely on this: a reply that brings no value then reads as 0
    // instead of stale memory. The early returns above leave *reply untouched.
    std::memset(reply, 0, sizeof(*reply));
    {
        // The lock is created open and taken only for calls that are not concurrent. The block
        // ends the locked stretch right after the request, on the early return as well, so the
        // reply status is checked without holding up other threads.
        std::unique_lock<std::mutex> lock(m_mxRequest, std::defer_lock);
        if (!call.concurrent)
            lock.lock();
        const int ret = ParamRequest(&request, reply, targetMac, call.allowedDuringIdle);
        if (ret != 0)
            return ret;
    }
    return CheckParamReplyStatus(reply, entry, call.operation);
}

// ---- Gets without index ------------------------------------------------------------

int CWinPcapController::GetFirmwareRevision(const uint8_t *targetMac, char *buffer, int length,
                                            uint8_t allowedDuringIdle)
{
    Call call = Get("firmware-revision");
    // Reduces the byte to 0 or 1, so any nonzero argument means the same to ParamRequest.
    call.allowedDuringIdle = allowedDuringIdle != 0 ? 1 : 0;
    return ReadText(*this, targetMac, buffer, length, call);
}

int CWinPcapController::GetFirmwareRevisionConcurrent(const uint8_t *targetMac, char *buffer, int length,
                                                      uint8_t allowedDuringIdle)
{
    Call call = Get("firmware-revision");
    call.allowedDuringIdle = allowedDuringIdle != 0 ? 1 : 0;
    // The only difference from GetFirmwareRevision: this read does not wait for m_mxRequest, so it
    // can overlap a request that another thread has under way.
    call.concurrent = true;
    return ReadText(*this, targetMac, buffer, length, call);
}

int CWinPcapController::GetSerialNumber(const uint8_t *targetMac, char *buffer, int length)
{
    return ReadText(*this, targetMac, buffer, length, Get("serial-number"));
}

int CWinPcapController::GetSystemName(const uint8_t *targetMac, char *buffer, int length)
{
    return ReadText(*this, targetMac, buffer, length, Get("system-name"));
}

// The system MAC is six raw octets, not text: a six-byte buffer receives all
// of them; a longer buffer also gets a terminator after them.
int CWinPcapController::GetSystemMacAddress(const uint8_t *targetMac, char *buffer, int length)
{
    // Does not use ReadText, whose 65-byte minimum would refuse a six-byte buffer.
    if (!targetMac || !buffer || length < kMacBufferMin)
        return TZN_RET_INVALID_ARGUMENT;
    StParamReply reply;
    const int ret = ParamExchange(Get("system-macaddress"), targetMac, &reply);
    if (ret != 0)
        return ret;
    std::memset(buffer, 0, static_cast<size_t>(length));
    if (reply.status == kStatusOk) {
        // Room for the six address octets always; beyond them one byte is
        // kept back for the terminator.
        const int room = std::max(static_cast<int>(KALDO_MAC_SIZE), length - 1);
        // With a length of 6, room is 6 and the octets fill the buffer, leaving no terminator.
        // With 7, room is again 6 and the last byte stays 0. With 20, room is 19, though no more
        // octets are copied than the reply holds. Callers with a six-byte buffer must not treat it
        // as a C string.
        const int count = std::min(ReplyOctetCount(reply), std::min(room, length));
        std::memcpy(buffer, reply.value.octets, static_cast<size_t>(count));
    }
    return 0;
}

int CWinPcapController::GetLedBrightness(int32_t *value, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("led-brightness"), ValueOrMinusOne());
}

int CWinPcapController::GetPSMode(int32_t *value, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("energy-saving"), ValueOrMinusOne());
}

int CWinPcapController::GetLoopdetectCount(int32_t *value, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("loopdetect-count"), ValueOrMinusOne());
}

int CWinPcapController::GetLoopdetectRecovery_timer(int32_t *value, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("loopdetect-recovery-timer"), ValueOrMinusOne());
}

int CWinPcapController::GetLoopdetectLinkdown(int32_t *value, const uint8_t *targetMac)
{
    // A value outside 0..2 leaves *value as the caller set it while the result is still 0, so
    // callers should give it a starting value.
    return Read(*this, targetMac, value, Get("loopdetect-linkdown"), [](const StParamReply &reply, int32_t *out) {
        if (reply.status != kStatusOk)
            *out = -1;
        else if (reply.value.integer >= 0 && reply.value.integer <= 2)
            *out = static_cast<int32_t>(reply.value.integer);
        return 0;
    });
}

int CWinPcapController::GetMirroringDest(int32_t *value, const uint8_t *targetMac)
{
    // Status 6 gives 0 even when the device sends a value along with it.
    return Read(*this, targetMac, value, Get("mirroring-dest"), [](const StParamReply &reply, int32_t *out) {
        *out = reply.status == kStatusOk ? Low32(reply) : 0;
        return 0;
    });
}

int CWinPcapController::GetMirroringUse(uint8_t *value, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("mirroring-use"), OnFlag());
}

int CWinPcapController::GetMultipleVlanUse(uint8_t *value, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("vlan-multiple-use"), Flag());
}

int CWinPcapController::GetQosSpeedUnit(int32_t *value, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("qos-speed-unit"), Value());
}

int CWinPcapController::GetFanStatus(const uint8_t *targetMac, int32_t *value)
{
    // Only 1 counts as running: 0 and any other value give 0, and an unserved parameter gives -1.
    return Read(*this, targetMac, value, Get("status-fan"), [](const StParamReply &reply, int32_t *out) {
        if (reply.status != kStatusOk)
            *out = -1;
        else
            *out = reply.value.integer == 1 ? 1 : 0;
        return 0;
    });
}

int CWinPcapController::GetTemperature(const uint8_t *targetMac, int32_t *value)
{
    // An unserved parameter reads as 255 here, not as the -1 used by many other reads, so callers
    // must test for 255.
    return Read(*this, targetMac, value, Get("status-poe-temperature"), [](const StParamReply &reply, int32_t *out) {
        *out = reply.status == kStatusOk ? Low32(reply) : 255;
        return 0;
    });
}

int CWinPcapController::GetLingAggregationType(const uint8_t *targetMac, int32_t *value)
{
    // Result values are 0 to 3 as sent, 4 for anything else, and -1 when the device does not serve
    // the parameter.
    return Read(*this, targetMac, value, Get("lag-type"), InRangeElse(0, 3, 4));
}

int CWinPcapController::GetIPAddress(const uint8_t *targetMac, QString *text, int32_t index)
{
    return Read(*this, targetMac, text, Get("ap-ip-vlan-address", 9, index), [](const StParamReply &reply, QString *out) {
        // Emptying the string keeps an address from an earlier read from passing as the current
        // one. A failed exchange does not get here and leaves the string alone.
        if (reply.status != kStatusOk) {
            out->clear();
            return 0;
        }
        const char *octets = reinterpret_cast<const char *>(reply.value.octets);
        const int count = ReplyOctetCount(reply);
        *out = ConvertDeviceTextToString(octets, count);
        return 0;
    });
}

// ---- Gets with one index -------------------------------------------------------------

int CWinPcapController::GetFanRpm(const uint8_t *targetMac, int32_t fan, int32_t *value)
{
    // The fan index is passed on unchecked. An unserved reading is -1, which keeps it apart from a
    // fan standing at 0.
    return Read(*this, targetMac, value, Get("status-fan-rpm", 11, fan), ValueOrMinusOne());
}

int CWinPcapController::GetAirlinkEnable(const uint8_t *targetMac, int32_t radio, uint8_t *value)
{
    return Read(*this, targetMac, value, Get("airlink-enable", 12, radio), OnFlag());
}

int CWinPcapController::GetAirlinkBandwidth(const uint8_t *targetMac, int32_t radio, int32_t *value)
{
    return Read(*this, targetMac, value, Get("airlink-bandwidth", 12, radio), ValueOrMinusOne());
}

int CWinPcapController::GetVlanIdEntry(const uint8_t *targetMac, int32_t entry, int32_t *value)
{
    // Entries count from 1, so 0 and negative numbers are refused without sending anything.
    if (entry <= 0)
        return TZN_RET_INVALID_ARGUMENT;
    return Read(*this, targetMac, value, Get("vlan-id", 4, entry), ValueOrMinusOne());
}

int CWinPcapController::GetPortAutoCrossover(uint8_t *value, int32_t port, const uint8_t *targetMac)
{
    // This read and the per-port switches after it pass the port on as given; the 1..800 check
    // belongs to the accessors built on ReadPort. They also use Flag, so an unserved switch
    // without a value reads as off.
    return Read(*this, targetMac, value, Get("port-auto-crossover", 1, port), Flag());
}

int CWinPcapController::GetPortFlowControl(uint8_t *value, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("port-flow-control", 1, port), Flag());
}

int CWinPcapController::GetLinkSpeedDownShift(uint8_t *value, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("port-speed-downshift", 1, port), Flag());
}

int CWinPcapController::GetLoopDetect_Port(uint8_t *value, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("loopdetect-port-use", 1, port), Flag());
}

int CWinPcapController::GetPortAction(uint8_t *value, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("port-use", 1, port), Flag());
}

int CWinPcapController::GetQosPolicingUse(uint8_t *value, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("qos-policing-use", 1, port), Flag());
}

int CWinPcapController::GetQosShapingUse(uint8_t *value, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("qos-shaping-use", 1, port), Flag());
}

int CWinPcapController::GetShutoutDataPacket(uint8_t *value, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("port-blocking-data-packet", 1, port), Flag());
}

int CWinPcapController::GetShutoutSwitchControlPacket(uint8_t *value, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("port-blocking-control-packet", 1, port), Flag());
}

int CWinPcapController::GetDscpRemarkingClass(int32_t *value, int32_t port, const uint8_t *targetMac)
{
    // Decoded with Value, so an unserved parameter is not marked by a -1 here.
    return Read(*this, targetMac, value, Get("qos-dscp-remark-class", 1, port), Value());
}

int CWinPcapController::GetDscpRemarkingType(int32_t *value, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("qos-dscp-remark-type", 1, port), Value());
}

int CWinPcapController::GetSpeed(int32_t *value, int32_t port, const uint8_t *targetMac)
{
    // Only the configurable speed codes 1..6 replace the caller's value.
    return Read(*this, targetMac, value, Get("port-speed", 1, port), [](const StParamReply &reply, int32_t *out) {
        // An unserved parameter or a code outside 1..6 also returns 0, so the caller's starting
        // value serves as the fallback and must be set beforehand.
        if (reply.status == kStatusOk && reply.value.integer >= 1 && reply.value.integer <= 6)
            *out = static_cast<int32_t>(reply.value.integer);
        return 0;
    });
}

int CWinPcapController::GetQosPolicingSpeed(int32_t *choice, int32_t unitType, int32_t port,
                                            const uint8_t *targetMac)
{
    // The unit type is not sent; it only selects the run of choices in which the returned speed is
    // looked up. The caller should pass the unit that applies to the device, or the result may be
    // a wrong choice or -2.
    return Read(*this, targetMac, choice, Get("qos-policing-speed", 1, port), QosChoice(unitType));
}

int CWinPcapController::GetQosShapingSpeed(int32_t *choice, int32_t unitType, int32_t port, const uint8_t *targetMac)
{
    return Read(*this, targetMac, choice, Get("qos-shaping-speed", 1, port), QosChoice(unitType));
}

int CWinPcapController::GetMirroringSrcRx(const int32_t *zeroBasedPort, uint8_t *value, const uint8_t *targetMac)
{
    // The caller's port index is 0-based and is raised by one on the way out, unlike the port
    // arguments of the other accessors, which go out unchanged.
    return GetMirroringSource(*this, "mirroring-src-rx", zeroBasedPort, value, targetMac);
}

int CWinPcapController::GetMirroringSrcTx(const int32_t *zeroBasedPort, uint8_t *value, const uint8_t *targetMac)
{
    return GetMirroringSource(*this, "mirroring-src-tx", zeroBasedPort, value, targetMac);
}

int CWinPcapController::GetPoeClass(int32_t port, int32_t *value, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("poe-class", 1, port), Value());
}

int CWinPcapController::GetVlanAccess(int32_t port, int32_t *value, const uint8_t *targetMac)
{
    // GetPortAccessVlan reads the same key but also checks the port range and reports an unserved
    // parameter as -1. Here that case is not marked.
    return Read(*this, targetMac, value, Get("vlan-access", 1, port), Value());
}

int CWinPcapController::GetVlanPortMode(int32_t port, int32_t *value, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("vlan-port-mode", 1, port), Value());
}

int CWinPcapController::GetStatusComboPort(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    // Gives 0 to 2 as sent, 3 for anything else, -1 when unserved, and 2 as the return code for a
    // port outside the range.
    return ReadPort(*this, targetMac, port, value, Get("status-combo-port", 1, port), InRangeElse(0, 2, 3));
}

int CWinPcapController::GetPortSpeed(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    // Link speed codes the program knows pass; the rest reads as 11.
    return ReadPort(*this, targetMac, port, value, Get("status-port-speed", 1, port),
                    [](const StParamReply &reply, int32_t *out) {
                        const int64_t speed = reply.value.integer;
                        // Codes 0, 2 to 10 and 13 to 16 pass unchanged. 1, 11, 12 and everything
                        // outside 0..16 come out as 11, so 11 is the catch-all and callers cannot
                        // tell which code lay behind it.
                        const bool known = speed == 0 || (speed >= 2 && speed <= 16 && speed != 11 && speed != 12);
                        *out = known ? static_cast<int32_t>(speed) : 11;
                        return 0;
                    });
}

int CWinPcapController::GetPoeStatus(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    return Read(*this, targetMac, value, Get("status-poe-state", 1, port), [](const StParamReply &reply, int32_t *out) {
        const int64_t state = reply.value.integer;
        // 15 is the catch-all: states 0 to 14 and 16 to 21 pass, while 15 itself, 22 or a negative
        // state all end as 15. An unserved parameter stays apart as -1.
        if (reply.status != kStatusOk)
            *out = -1;
        else if (state >= 0 && state <= 21 && state != 15)
            *out = static_cast<int32_t>(state);
        else
            *out = 15;
        return 0;
    });
}

int CWinPcapController::GetPoeSupplyStatus(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    return ReadPort(*this, targetMac, port, value, Get("status-poe-supply", 1, port), ValueOrMinusOne());
}

int CWinPcapController::GetPoeSupplyDetail(const uint8_t *targetMac, int32_t port, double *value)
{
    // The device reports tenths of a watt.
    return ReadPort(*this, targetMac, port, value, Get("status-poe-supply-detail", 1, port),
                    [](const StParamReply &reply, double *out) {
                        // Unlike the other reads, an unserved parameter makes the accessor itself
                        // fail with -1, and *value is set to -1.0 too. The cast gives both returns
                        // of the lambda the type int, which its deduced return type requires. A
                        // served value of 154 becomes 15.4.
                        if (reply.status != kStatusOk) {
                            *out = -1.0;
                            return static_cast<int>(TZN_RET_ABORTED);
                        }
                        *out = static_cast<double>(reply.value.integer) / 10.0;
                        return 0;
                    });
}

int CWinPcapController::GetPoeDetectClass(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    return ReadPort(*this, targetMac, port, value, Get("status-poe-detect-class", 1, port), InRangeElse(0, 9, 10));
}

int CWinPcapController::GetStatusPortSfpRxPower(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    return ReadPort(*this, targetMac, port, value, Get("status-port-sfp-rx-power", 1, port),
                    [](const StParamReply &reply, int32_t *out) {
                        // An unserved parameter and a value outside 0..2 both give -1, so callers
                        // cannot tell them apart.
                        const int64_t power = reply.value.integer;
                        *out = (reply.status == kStatusOk && power >= 0 && power <= 2) ? static_cast<int32_t>(power) : -1;
                        return 0;
                    });
}

int CWinPcapController::GetBackupPortStatus(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    return Read(*this, targetMac, value, Get("status-routebackup-port", 1, port), InRangeElse(0, 3, 4));
}

int CWinPcapController::GetLoopdetectPortStatus(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    return Read(*this, targetMac, value, Get("status-loopdetect-port", 1, port), InRangeElse(0, 2, 3));
}

int CWinPcapController::GetPortRxTraffic(const uint8_t *targetMac, int32_t port, int64_t *value)
{
    // The 64-bit decoder matters here: cut to 32 bits, an octet counter would wrap after 4 GiB.
    return ReadPort(*this, targetMac, port, value, Get("status-counter-octet-rx", 1, port), Integer64());
}

int CWinPcapController::GetPortTxTraffic(const uint8_t *targetMac, int32_t port, int64_t *value)
{
    return ReadPort(*this, targetMac, port, value, Get("status-counter-octet-tx", 1, port), Integer64());
}

int CWinPcapController::GetPortAccessVlan(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    // The counterpart of GetVlanAccess for callers that need the port checked and an unserved
    // parameter marked as -1.
    return ReadPort(*this, targetMac, port, value, Get("vlan-access", 1, port), ValueOrMinusOne());
}

int CWinPcapController::GetPortVlanMode(const uint8_t *targetMac, int32_t port, int32_t *value)
{
    // Reads the same key as GetVlanPortMode but accepts only modes 0 to 2, gives 3 for others and
    // -1 when unserved. GetVlanPortMode hands the raw value through.
    return ReadPort(*this, targetMac, port, value, Get("vlan-port-mode", 1, port), InRangeElse(0, 2, 3));
}

// ---- Gets with two indexes -------------------------------------------------------------

int CWinPcapController::GetVlanTrunk(int32_t port, int32_t *value, int32_t entry, const uint8_t *targetMac)
{
    // The value pointer stands between the two indexes in the parameter list, while the wire order
    // is port, then entry.
    return Read(*this, targetMac, value, Get("vlan-trunk", 8, port, entry), Value());
}

int CWinPcapController::GetMultipleVlan(int32_t first, int32_t *value, int32_t second, const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("vlan-multiple", 6, first, second), Value());
}

int CWinPcapController::GetFrameCounterRxType(int32_t first, int32_t second, int32_t *value,
                                              const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("counter-frame-rx-type", 7, first, second), Value());
}

int CWinPcapController::GetFrameCounterTxType(int32_t first, int32_t second, int32_t *value,
                                              const uint8_t *targetMac)
{
    return Read(*this, targetMac, value, Get("counter-frame-tx-type", 7, first, second), Value());
}

int CWinPcapController::GetStatusCounterFrameRx(const uint8_t *targetMac, int32_t port, int64_t *value)
{
    // The second index is fixed at 1, so callers choose only the port. The value is 64 bits wide,
    // unlike the type reads above.
    return ReadPort(*this, targetMac, port, value, Get("status-counter-frame-rx", 7, port, 1), Integer64());
}

int CWinPcapController::GetStatusCounterFrameTx(const uint8_t *targetMac, int32_t port, int64_t *value)
{
    return ReadPort(*this, targetMac, port, value, Get("status-counter-frame-tx", 7, port, 1), Integer64());
}

// ---- Sets -------------------------------------------------------------------------------

int CWinPcapController::ChangeSwitchName(const QString &name, const uint8_t *targetMac)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    // The device's own default name is "<model name>_<serial number>";
    // asking for it (or for no name) restores the default.
    StModelDataInfo record;
    QString defaultName;
    // Without a store or a known model name, defaultName stays empty and only an empty name
    // restores the default. Otherwise a model "ABC" with serial number "123" makes "ABC_123" count
    // as a request for the default.
    if (StoreRecord(targetMac, &record, nullptr) && !record.m_modelName.isEmpty())
        defaultName = record.m_modelName + QLatin1Char('_') + record.m_detailInfo.GetSerialNo();
    // Goes out as operation 1; the 0 is a filler that SetInteger drops.
    if (name.isEmpty() || (!defaultName.isEmpty() && name == defaultName))
        return Send(*this, targetMac, SetInteger("system-name", true, 0));

    // The name travels as UTF-8 whatever the desktop's locale, and only
    // whole: a name longer than a read of it can bring back (64 bytes) is
    // refused before anything is sent, rather than cut, perhaps inside a
    // character.
    const QByteArray encoded = name.toUtf8();
    // The limit counts encoded bytes, not characters: 21 characters of three bytes each make 63
    // and pass, while 22 make 66 and are refused with -1.
    if (encoded.size() > kSwitchNameMaxBytes)
        return -1;
    return Send(*this, targetMac, SetOctets("system-name", encoded));
}

int CWinPcapController::SetLedBrightness(int32_t value, const uint8_t *targetMac)
{
    // Only 1 is sent as an explicit value. Every other argument restores the device's default, so
    // a caller's 0 or 2 never reaches the device as such.
    return Send(*this, targetMac, SetInteger("led-brightness", value != 1, 1));
}

int CWinPcapController::SetPSMode(int32_t value, const uint8_t *targetMac)
{
    // Same rule as the LED brightness: 1 is set explicitly and anything else asks for the default.
    // EnergySavingRequest is the way to send another value for this key.
    return Send(*this, targetMac, SetInteger("energy-saving", value != 1, 1));
}

int CWinPcapController::SetLoopdetectCount(int32_t count, const uint8_t *targetMac)
{
    // Takes 3 to 65535, with 3 going out as the set-to-default.
    return SendInRange(*this, targetMac, "loopdetect-count", count, 3, 65535, 3);
}

int CWinPcapController::SetLoopdetectRecovery_timer(int32_t seconds, const uint8_t *targetMac)
{
    // Takes 1 to 86400, with 3 going out as the set-to-default. 0 is refused with -1 and does not
    // switch anything off.
    return SendInRange(*this, targetMac, "loopdetect-recovery-timer", seconds, 1, 86400, 3);
}

int CWinPcapController::SetLoopdetectLinkdown(int32_t value, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("loopdetect-linkdown", value == 0, value));
}

int CWinPcapController::SetMirroringDest(int32_t port, const uint8_t *targetMac)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    // Stays 0 when there is no store, which then selects the common default of port 8.
    int modelNo = 0;
    StoreRecord(targetMac, nullptr, &modelNo);
    const int32_t defaultPort = modelNo == kModelNo24PortMirroring ? kMirroringDefault24 : kMirroringDefaultOther;
    // For model 15, port 24 goes out as a set-to-default and port 8 as an explicit set; for other
    // models it is the reverse. The port is sent as given, without the shift by one that the
    // mirroring sources get.
    return Send(*this, targetMac, SetInteger("mirroring-dest", port == defaultPort, port));
}

int CWinPcapController::SetMirroringUse(uint8_t value, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("mirroring-use", value == 0, value));
}

int CWinPcapController::SetQosSpeedUnit(int32_t unit, const uint8_t *targetMac)
{
    // Unit 3 is taken as the device's default and sent as operation 1; other units are sent
    // explicitly and unchecked.
    return Send(*this, targetMac, SetInteger("qos-speed-unit", unit == 3, unit));
}

int CWinPcapController::SetMultipleVlanUse(uint8_t value, const uint8_t *targetMac)
{
    // Sent explicitly for every value, so switching it off sends a 0 and not a set-to-default.
    return Send(*this, targetMac, SetInteger("vlan-multiple-use", false, value));
}

int CWinPcapController::SetClossStraightAutoCorrect(uint8_t value, int32_t port, const uint8_t *targetMac)
{
    // The setter for the key that GetPortAutoCrossover reads. Here and in the next four setters 1
    // is taken as the default and sent as operation 1, so only other values travel explicitly.
    return Send(*this, targetMac, SetInteger("port-auto-crossover", value == 1, value, 1, port));
}

int CWinPcapController::SetLinkSpeedDownShift(uint8_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("port-speed-downshift", value == 1, value, 1, port));
}

int CWinPcapController::SetLoopDetect_Port(uint8_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("loopdetect-port-use", value == 1, value, 1, port));
}

int CWinPcapController::SetPortAction(uint8_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("port-use", value == 1, value, 1, port));
}

int CWinPcapController::SetSpeed(int32_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("port-speed", value == 1, value, 1, port));
}

int CWinPcapController::SetFlowControl(uint8_t value, int32_t port, const uint8_t *targetMac)
{
    // From here on the per-port switches and the two DSCP remark settings take 0 as the default,
    // not 1. Mixing up the two groups would send a set-to-default for the wrong value.
    return Send(*this, targetMac, SetInteger("port-flow-control", value == 0, value, 1, port));
}

int CWinPcapController::SetQosPolicingUse(uint8_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("qos-policing-use", value == 0, value, 1, port));
}

int CWinPcapController::SetQosShapingUse(uint8_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("qos-shaping-use", value == 0, value, 1, port));
}

int CWinPcapController::SetShutoutDataPacket(uint8_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("port-blocking-data-packet", value == 0, value, 1, port));
}

int CWinPcapController::SetShutoutSwitchControlPacket(uint8_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("port-blocking-control-packet", value == 0, value, 1, port));
}

int CWinPcapController::SetDscpRemarkingClass(int32_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("qos-dscp-remark-class", value == 0, value, 1, port));
}

int CWinPcapController::SetDscpRemarkingType(int32_t value, int32_t port, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("qos-dscp-remark-type", value == 0, value, 1, port));
}

int CWinPcapController::SetMirroringSrcRx(int32_t zeroBasedPort, uint8_t value, const uint8_t *targetMac)
{
    return SetMirroringSource(*this, "mirroring-src-rx", zeroBasedPort, value, targetMac);
}

int CWinPcapController::SetMirroringSrcTx(int32_t zeroBasedPort, uint8_t value, const uint8_t *targetMac)
{
    return SetMirroringSource(*this, "mirroring-src-tx", zeroBasedPort, value, targetMac);
}

int CWinPcapController::SetQosPolicingSpeed(int32_t choice, int32_t port, const uint8_t *targetMac)
{
    // Takes the choice index that GetQosPolicingSpeed returns, not a speed. Its -2 for no match is
    // refused here with -1.
    return SetQosSpeed(*this, "qos-policing-speed", choice, port, targetMac);
}

int CWinPcapController::SetQosShapingSpeed(int32_t choice, int32_t port, const uint8_t *targetMac)
{
    return SetQosSpeed(*this, "qos-shaping-speed", choice, port, targetMac);
}

int CWinPcapController::SetPoeClass(int32_t port, int32_t poeClass, const uint8_t *targetMac)
{
    // Sends the class explicitly, does not check the port and returns 0 even if the device does
    // not serve the parameter. SetPoeClassSupply is the stricter way to the same key.
    return Send(*this, targetMac, SetInteger("poe-class", false, poeClass, 1, port));
}

int CWinPcapController::SetPoeClassSupply(const uint8_t *targetMac, int32_t port, uint8_t toDefault,
                                          int32_t poeClass)
{
    // Only a toDefault of exactly 1 restores the default, in which case poeClass is ignored. A
    // port outside the range gives 2, and a device that does not serve the parameter gives -1.
    return SendToPortUnsupportedFails(*this, targetMac, port,
                                      SetInteger("poe-class", toDefault == 1, poeClass, 1, port));
}

int CWinPcapController::SetVlanAccess(int32_t port, int32_t vlan, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("vlan-access", false, vlan, 4, port));
}

int CWinPcapController::SetVlanPortMode(int32_t port, int32_t mode, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("vlan-port-mode", false, mode, 1, port));
}

int CWinPcapController::SetVlanTrunk(int32_t port, int32_t value, int32_t entry, const uint8_t *targetMac)
{
    // The parameter list puts the value between port and entry. All three are plain integers, so
    // the compiler will not notice if a caller swaps them.
    return Send(*this, targetMac, SetInteger("vlan-trunk", false, value, 8, port, entry));
}

int CWinPcapController::SetVlanIdEntry(int32_t vlanId, int32_t entry, const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("vlan-id", false, vlanId, 4, entry));
}

int CWinPcapController::SetMultipleVlan(int32_t first, int32_t value, int32_t second, const uint8_t *targetMac)
{
    // Here too the value sits between the two indexes, while the frame counter setters below take
    // it after them.
    return Send(*this, targetMac, SetInteger("vlan-multiple", false, value, 6, first, second));
}

int CWinPcapController::SetFrameCounterRxType(int32_t first, int32_t second, int32_t value,
                                              const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("counter-frame-rx-type", false, value, 7, first, second));
}

int CWinPcapController::SetFrameCounterTxType(int32_t first, int32_t second, int32_t value,
                                              const uint8_t *targetMac)
{
    return Send(*this, targetMac, SetInteger("counter-frame-tx-type", false, value, 7, first, second));
}

int CWinPcapController::SetIPAddressSetting(const uint8_t *targetMac, const QString &address,
                                            const QString &netmask, int32_t index, uint8_t dhcp)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    QString text;
    // With dhcp set, address and netmask are neither checked nor used, so callers may leave them
    // empty.
    if (dhcp != 0) {
        text = QStringLiteral("dhcp");
    } else {
        QString normalised;
        QString prefix;
        // Both texts must convert before anything is sent. The checked form of the address is
        // used, not the caller's own text.
        if (!CheckIpAddressFormat(address, normalised) || !NetmaskToPrefixLength(netmask, prefix))
            return TZN_RET_INVALID_ARGUMENT;
        // Address and prefix travel as one text joined by a slash, under the same key and index
        // kind that GetIPAddress reads.
        text = normalised + QLatin1Char('/') + prefix;
    }
    return Send(*this, targetMac, SetOctets("ap-ip-vlan-address", text.toLatin1(), 9, index));
}

// ---- Get or set ---------------------------------------------------------------------

int CWinPcapController::EnergySavingRequest(const uint8_t *targetMac, int32_t operation, int32_t *value)
{
    // Only a plain set and a get are let through; set-to-default and execute give 2.
    if (!targetMac || !value || (operation != kOpSet && operation != kOpGet))
        return TZN_RET_INVALID_ARGUMENT;
    // *value is both input and output: a set reads it here, before the exchange, and the decoder
    // later overwrites it with the answer. After a set the caller therefore holds what the reply
    // reported, as 0, 1 or -1, and not necessarily what it sent. Unlike SetPSMode, this sends a 0
    // explicitly.
    const Call call = operation == kOpSet ? SetInteger("energy-saving", false, *value) : Get("energy-saving");
    return Read(*this, targetMac, value, call, [](const StParamReply &reply, int32_t *out) {
        if (reply.status != kStatusOk)
            *out = -1;
        else
            *out = reply.value.integer != 0 ? 1 : 0;
        return 0;
    });
}

// ---- Executes -----------------------------------------------------------------------

int CWinPcapController::ReqRestart(const uint8_t *targetMac)
{
    // Like the two executes after it, this returns 0 also when the device answers that it does not
    // serve the parameter, so a 0 does not prove that the action took place.
    return Send(*this, targetMac, Execute("restart"));
}

int CWinPcapController::ClearCounter(const uint8_t *targetMac)
{
    return Send(*this, targetMac, Execute("clear-counter"));
}

int CWinPcapController::ColdStart(const uint8_t *targetMac)
{
    return Send(*this, targetMac, Execute("cold-start"));
}

int CWinPcapController::StartPoeSupply(const uint8_t *targetMac, int32_t port)
{
    // Unlike the device-wide executes, an unserved parameter is reported as -1, and a port outside
    // the range gives 2 without sending anything.
    return SendToPortUnsupportedFails(*this, targetMac, port, Execute("start-poe-supply", 1, port));
}

int CWinPcapController::StopPoeSupply(const uint8_t *targetMac, int32_t port)
{
    return SendToPortUnsupportedFails(*this, targetMac, port, Execute("stop-poe-supply", 1, port));
}

int CWinPcapController::SetFactoryLedMode(int32_t mode, const uint8_t *buffer)
{
    return (buffer && mode < 5) ? 0 : TZN_RET_INVALID_ARGUMENT;
}
