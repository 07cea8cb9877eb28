// Extended-function reads and writes (whole tables in one exchange split into
// parts) and the paged and list reads of single parameters.

#include "winpcap_controller.h"

#include "bulk_status_parsers.h"
#include "bulk_status_records.h"
#include "param_table.h"
#include "tzn_result.h"
#include "tzn_standard_c_lib.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStatusDone = CWinPcapController::kStatusDone;
constexpr int32_t kStatusNotSupported = CWinPcapController::kStatusNotSupported;

constexpr int32_t kIndexKindNone = 0;
constexpr int32_t kIndexKindOne = 1;
constexpr int32_t kIndexKindTwo = 5;
constexpr int32_t kIndexKindPageAndPort = 10;
constexpr int32_t kIndexKindPortPair = 13;
constexpr int32_t kIndexKindPortAttributes = 14;

// A silent part restarts the read from part 0 at most this many times
// without progress, that is without a part arriving that had not arrived
// before in the same call.
constexpr int kMaxRestartsWithoutProgress = 5;
// A device that keeps answering the first part or page but never a later one
// would keep a read restarting, with the request lock held, for ever: the
// restarts and skipped parts of one call are capped in all, and the next
// silent part or page then ends the read with 0x50000002.
constexpr int kMaxSilentCyclesPerCall = 20;
// A device that keeps announcing one more part or page is cut off here.
constexpr int kMaxParts = 1024;
constexpr int kMaxMacPages = 4096;
// The elements all parts of one read may bring, counted as the element
// records they arrive in. The largest tables a switch stack reports stay far
// below it; without it 1024 full parts would come to some 220 MB.
constexpr size_t kMaxReadElementBytes = 32u * 1024u * 1024u;

constexpr int kVlanIdsPerPage = 8;
constexpr int kApVlanEntriesMax = 9;
constexpr int kTrunkEntryFirst = 1;
constexpr int kTrunkEntryLast = 9;

void ReleaseElements(StExtFuncReply &reply)
{
    std::free(reply.elements);
    reply.elements = nullptr;
    reply.elementCount = 0;
}

// The octets of a parameter reply, cut to the reply's value area.
int ReplyOctetCount(const StParamReply &reply)
{
    return std::max(0, std::min<int>(reply.octetLength, static_cast<int>(KALDO_PARAM_REPLY_VALUE_SIZE)));
}

// How a part that comes back with status 6 (not supported) is taken.
enum class EStatus6 {
    Fail,        // released; the read ends with -1
    ParseAsDone, // parsed like a part of status 0
    Success      // released; counts as an arrived part
};

struct StPartLoop {
    int32_t functionId = 0;
    int32_t operation = CWinPcapController::kOpGet;
    const StExtFuncData *data = nullptr;
    int maxRestarts = kMaxRestartsWithoutProgress;
    EStatus6 status6 = EStatus6::Fail;
    // Takes a part of status 0 and releases its elements (the parsers do);
    // a nonzero result ends the read with it.
    std::function<int(StExtFuncReply &)> consume;
    // Empties the caller's output before a restart from part 0 (optional).
    std::function<void()> restart;
};

int ReleaseOnly(StExtFuncReply &reply)
{
    ReleaseElements(reply);
    return 0;
}

// The part loop: parts 0, 1, 2 ... under the request lock until a part says
// that none follows.
int RunPartLoop(CWinPcapController &engine, std::mutex &requestLock, const uint8_t *targetMac,
                const StPartLoop &loop)
{
    StExtFuncRequest request;
    std::memset(&request, 0, sizeof(request));
    request.leadWord = 0;
    request.operation = loop.operation;
    request.functionId = loop.functionId;
    request.functionData = loop.data;

    std::lock_guard<std::mutex> lock(requestLock);
    int32_t part = 0;
    int32_t highestArrived = -1;
    int restarts = 0;
    int silentCycles = 0;
    size_t elementBytes = 0;
    for (;;) {
        if (part >= kMaxParts) {
            OutputDebugLog(QStringLiteral("RunPartLoop:L%1: function %2 still announces parts after %3, giving up")
                               .arg(__LINE__).arg(loop.functionId).arg(kMaxParts));
            return TZN_RET_TRANSFER_FAILED;
        }
        request.part = part;
        StExtFuncReply reply;
        std::memset(&reply, 0, sizeof(reply));
        const int ret = engine.ExtFuncRequest(&request, &reply, targetMac);
        if (ret == TZN_RET_TRANSFER_TIMEOUT) {
            if (silentCycles >= kMaxSilentCyclesPerCall)
                return TZN_RET_TRANSFER_TIMEOUT;
            ++silentCycles;
            if (restarts < loop.maxRestarts) {
                ++restarts;
                OutputDebugLog(QStringLiteral("RunPartLoop: function %1 part %2 unanswered, restart %3 from part 0")
                                   .arg(loop.functionId).arg(part).arg(restarts));
                if (loop.restart)
                    loop.restart();
                part = 0;
                elementBytes = 0;
                continue;
            }
            if (part == 0)
                return TZN_RET_TRANSFER_TIMEOUT;
            OutputDebugLog(QStringLiteral("RunPartLoop: function %1 part %2 unanswered after %3 restarts, skipped")
                               .arg(loop.functionId).arg(part).arg(restarts));
            ++part;
            continue;
        }
        if (ret != 0)
            return ret;

        const int check = CWinPcapController::CheckReplyStatus(reply.status);
        if (check != 0) {
            ReleaseElements(reply);
            return check;
        }
        const int32_t more = reply.part;
        elementBytes += static_cast<size_t>(std::max(0, reply.elementCount)) * sizeof(StKaldoElement);
        if (elementBytes > kMaxReadElementBytes) {
            ReleaseElements(reply);
            OutputDebugLog(QStringLiteral("RunPartLoop:L%1: function %2 sent more than %3 bytes of elements by part %4, giving up")
                               .arg(__LINE__).arg(loop.functionId).arg(kMaxReadElementBytes).arg(part));
            return TZN_RET_TRANSFER_FAILED;
        }
        if (reply.status == kStatusNotSupported && loop.status6 != EStatus6::ParseAsDone) {
            ReleaseElements(reply);
            if (loop.status6 == EStatus6::Fail)
                return TZN_RET_ABORTED;
        } else {
            reply.status = kStatusDone;
            const int consumed = loop.consume ? loop.consume(reply) : 0;
            ReleaseElements(reply); // the parsers have done so already
            if (consumed != 0)
                return consumed;
        }
        if (part > highestArrived) {
            highestArrived = part;
            restarts = 0;
        }
        if (more != 1)
            return 0;
        ++part;
    }
}

// A get of value form 2 and the given index.
StExtFuncItem GetItem(int32_t indexKind = kIndexKindNone)
{
    StExtFuncItem item;
    item.valueKind = KALDO_VALUE_NULL;
    item.indexKind = indexKind;
    return item;
}

// Function data of the one item.
StExtFuncData OneItem(const StExtFuncItem &item = GetItem())
{
    StExtFuncData data;
    data.items.push_back(item);
    return data;
}

// The part loop of the function of the entry, sending data with every part.
StPartLoop FunctionLoop(const StParamTableEntry &entry, int32_t operation, const StExtFuncData &data)
{
    StPartLoop loop;
    loop.functionId = entry.m_id;
    loop.operation = operation;
    loop.data = &data;
    return loop;
}

// What a whole-table read does with the caller's output before the first
// part and before every restart from part 0.
enum class EOutput {
    Reset, // back to an empty record or list, as the parsers append
    Keep   // left alone: each part replaces the record whole
};

// A whole-table read of the function named key, data going out with every
// part: each part goes to parse, which fills *out.
template <typename Out>
int ReadTable(CWinPcapController &engine, std::mutex &requestLock, const uint8_t *targetMac, Out *out,
              const char *key, const StExtFuncData &data, int (*parse)(StExtFuncReply &, Out &),
              EOutput output = EOutput::Reset, EStatus6 status6 = EStatus6::Fail)
{
    if (!targetMac || !out)
        return TZN_RET_INVALID_ARGUMENT;
    if (output == EOutput::Reset)
        *out = Out();
    const StParamTableEntry *entry = FindParamByName(key);
    if (!entry)
        return TZN_RET_ABORTED;
    StPartLoop loop = FunctionLoop(*entry, CWinPcapController::kOpGet, data);
    loop.status6 = status6;
    loop.consume = [out, parse](StExtFuncReply &reply) { return parse(reply, *out); };
    if (output == EOutput::Reset)
        loop.restart = [out]() { *out = Out(); };
    return RunPartLoop(engine, requestLock, targetMac, loop);
}

// The entry of a call that sets or gets a whole function: 2 for a null
// pointer or an operation other than set and get, -1 for a key missing from
// the parameter table.
int FindGetOrSet(const uint8_t *targetMac, const void *io, int32_t operation, const std::string &key,
                 const StParamTableEntry **entry)
{
    if (!targetMac || !io)
        return TZN_RET_INVALID_ARGUMENT;
    if (operation != CWinPcapController::kOpSet && operation != CWinPcapController::kOpGet)
        return TZN_RET_INVALID_ARGUMENT;
    *entry = FindParamByName(key);
    return *entry ? 0 : TZN_RET_ABORTED;
}

// The pairs of a record entry in the set form.
std::vector<StKaldoPair> WirePairs(const QList<StBulkElementPair> &pairList)
{
    std::vector<StKaldoPair> pairs;
    for (const StBulkElementPair &pair : pairList)
        pairs.push_back(
            StKaldoPair{static_cast<int32_t>(pair.m_x.Integer()), static_cast<int32_t>(pair.m_y.Integer())});
    return pairs;
}

// The selector as items of the function's index rule: first the two words as
// a two-integer index, then one single-integer item per peripheral id.
StExtFuncData PeripheralSelectorData(const StStatusPeripheralAllRequest &selector)
{
    StExtFuncItem head = GetItem(kIndexKindTwo);
    head.index[0] = selector.m_first;
    head.index[1] = selector.m_second;
    StExtFuncData data = OneItem(head);
    for (const int32_t id : selector.m_idList) {
        StExtFuncItem item = GetItem(kIndexKindOne);
        item.index[0] = id;
        data.items.push_back(item);
    }
    return data;
}

StParamRequest ParamGet(const StParamTableEntry &entry, int32_t indexKind, int32_t index1, int32_t index2)
{
    StParamRequest request;
    std::memset(&request, 0, sizeof(request));
    request.flags = 0;
    request.operation = CWinPcapController::kOpGet;
    request.paramId = entry.m_id;
    request.valueKind = KALDO_VALUE_NULL;
    request.indexKind = indexKind;
    request.indexValue1 = index1;
    request.indexValue2 = index2;
    return request;
}

// One get of the entry's parameter with the given index, the reply status
// checked (status 6 passes). The caller holds the request lock.
int ExchangeGet(CWinPcapController &engine, const uint8_t *targetMac, const StParamTableEntry &entry,
                int32_t indexKind, int32_t index1, int32_t index2, StParamReply *reply)
{
    const StParamRequest request = ParamGet(entry, indexKind, index1, index2);
    std::memset(reply, 0, sizeof(*reply));
    const int ret = engine.ParamRequest(&request, reply, targetMac, 0);
    return ret != 0 ? ret : CWinPcapController::CheckParamReplyStatus(reply, &entry, CWinPcapController::kOpGet);
}

// The entry of a paged or list read of a port, the list emptied first: 2 for
// a null pointer or a port outside 1..800, -1 for a key missing from the
// parameter table.
template <typename List>
int StartPortListRead(const uint8_t *targetMac, List *list, int32_t port, const char *key,
                      const StParamTableEntry **entry)
{
    if (!targetMac || !list || !CWinPcapController::IsPortInRange(port))
        return TZN_RET_INVALID_ARGUMENT;
    list->clear();
    *entry = FindParamByName(key);
    return *entry ? 0 : TZN_RET_ABORTED;
}

} // namespace

// ---- Extended-function reads and writes ------------------------------------------

int CWinPcapController::GetSettingInfo(const uint8_t *targetMac, StBulkSettingInfo *out)
{
    return ReadTable(*this, m_mxRequest, targetMac, out, "setting-info", OneItem(), ParseSettingInfo);
}

int CWinPcapController::GetStackInfo(const uint8_t *targetMac, StBulkStackInfo *out)
{
    return ReadTable(*this, m_mxRequest, targetMac, out, "stack-info", OneItem(), ParseStackInfo);
}

int CWinPcapController::GetStatusKaldoInfo(const uint8_t *targetMac, StBulkKaldoInfo *out)
{
    return ReadTable(*this, m_mxRequest, targetMac, out, "status-kaldo-info", OneItem(), ParseStatusKaldoInfo,
                     EOutput::Keep);
}

int CWinPcapController::GetStatusPeripheralAll(const uint8_t *targetMac, StStatusPeripheralAllRequest selector,
                                               StBulkPeripheralAll *out)
{
    return ReadTable(*this, m_mxRequest, targetMac, out, "status-peripheral-all", PeripheralSelectorData(selector),
                     ParseStatusPeripheralAll);
}

int CWinPcapController::GetStatusPortAll(const uint8_t *targetMac, StBulkPortAll *out, int32_t first,
                                         int32_t second)
{
    StExtFuncItem item = GetItem(kIndexKindPortPair);
    item.index[0] = first;
    item.index[1] = second;
    return ReadTable(*this, m_mxRequest, targetMac, out, "status-port-all", OneItem(item), ParseStatusPortAll);
}

int CWinPcapController::GetStatusPortAllV2Id4(const uint8_t *targetMac, StBulkPortAllV2 *out,
                                              StStatusPortAllV2Request selector)
{
    StExtFuncItem item = GetItem(kIndexKindPortAttributes);
    std::copy(selector.m_words.begin(), selector.m_words.end(), item.index);
    item.list.assign(selector.m_attributeIdList.cbegin(), selector.m_attributeIdList.cend());
    return ReadTable(*this, m_mxRequest, targetMac, out, "status-port-all", OneItem(item), ParseStatusPortAllV2);
}

int CWinPcapController::VlanPortVlanAll(const uint8_t *targetMac, StBulkVlanPortVlanAll *out)
{
    return ReadTable(*this, m_mxRequest, targetMac, out, "vlan-port-vlan-all", OneItem(), ParseVlanPortVlanAll,
                     EOutput::Reset, EStatus6::ParseAsDone);
}

int CWinPcapController::MirroringAllRequest(const uint8_t *targetMac, int32_t operation, StBulkMirroringAll *record)
{
    const StParamTableEntry *entry = nullptr;
    const int check = FindGetOrSet(targetMac, record, operation, "mirroring-all", &entry);
    if (check != 0)
        return check;

    StExtFuncData data;
    StBulkMirroringAll parsed = *record;
    StPartLoop loop = FunctionLoop(*entry, operation, data);
    if (operation == kOpGet) {
        data.items.push_back(GetItem());
        loop.consume = [&parsed](StExtFuncReply &reply) { return ParseMirroringAll(reply, parsed); };
    } else {
        // The record in the set form: the entry count, then per entry its
        // number, its pair count and its pairs.
        StMirroringEntry wire;
        wire.number = static_cast<int32_t>(record->m_entryCount.Integer());
        for (const StBulkMirroringEntry &entryIn : record->m_entryList) {
            StMirroringSubEntry sub;
            sub.a = static_cast<int32_t>(entryIn.m_number.Integer());
            sub.b = static_cast<int32_t>(entryIn.m_pairCount.Integer());
            sub.pairs = WirePairs(entryIn.m_pairList);
            wire.subEntries.push_back(sub);
        }
        data.mirroring.push_back(wire);
        loop.status6 = EStatus6::Success;
        loop.consume = ReleaseOnly;
    }
    const int ret = RunPartLoop(*this, m_mxRequest, targetMac, loop);
    if (ret == 0 && operation == kOpGet)
        *record = parsed;
    return ret;
}

int CWinPcapController::VlanPortModeAllRequest(const uint8_t *targetMac, int32_t operation,
                                               StBulkVlanPortModeAll *list)
{
    const StParamTableEntry *entry = nullptr;
    const int check = FindGetOrSet(targetMac, list, operation, "vlan-port-mode-all", &entry);
    if (check != 0)
        return check;

    StExtFuncData data;
    StPartLoop loop = FunctionLoop(*entry, operation, data);
    if (operation == kOpGet) {
        // The parser appends: a read starts from an empty list, and so does
        // every restart, so that no entry is counted twice.
        list->clear();
        data.items.push_back(GetItem());
        loop.consume = [list](StExtFuncReply &reply) { return ParseVlanPortModeAll(reply, *list); };
        loop.restart = [list]() { list->clear(); };
    } else {
        for (const StBulkVlanPortModeEntry &entryIn : *list) {
            StVlanPortModeEntry wire;
            wire.a = static_cast<int32_t>(entryIn.m_a.Integer());
            wire.b = static_cast<int32_t>(entryIn.m_b.Integer());
            wire.c = entryIn.m_c.IsNull() ? -1 : static_cast<int32_t>(entryIn.m_c.Integer());
            wire.d = static_cast<int32_t>(entryIn.m_pairCount.Integer());
            wire.pairs = WirePairs(entryIn.m_pairList);
            data.vlanPortModes.push_back(wire);
        }
        loop.status6 = EStatus6::Success;
        loop.consume = ReleaseOnly;
    }
    return RunPartLoop(*this, m_mxRequest, targetMac, loop);
}

int CWinPcapController::SystemUseRequest(const uint8_t *targetMac, const std::string &key, int32_t operation,
                                         int32_t *value)
{
    const StParamTableEntry *entry = nullptr;
    const int check = FindGetOrSet(targetMac, value, operation, key, &entry);
    if (check != 0)
        return check;

    StExtFuncItem item;
    item.valueKind = KALDO_VALUE_INTEGER;
    item.integer = *value;
    const StExtFuncData data = OneItem(item);

    bool found = false;
    int32_t received = 0;
    StPartLoop loop = FunctionLoop(*entry, operation, data);
    loop.status6 = EStatus6::Success;
    // The device stops answering while it applies a new flow-control setting:
    // that set is sent once and never repeated.
    loop.maxRestarts = (operation == kOpSet && key == "flow-control-system-use") ? 0 : kMaxRestartsWithoutProgress;
    loop.consume = [operation, &found, &received](StExtFuncReply &reply) {
        // The value is the INTEGER of the second reply element.
        if (operation == kOpGet && reply.elements && reply.elementCount >= 2
            && reply.elements[1].valueKind == KALDO_VALUE_INTEGER) {
            received = static_cast<int32_t>(reply.elements[1].Integer());
            found = true;
        }
        ReleaseElements(reply);
        return 0;
    };
    const int ret = RunPartLoop(*this, m_mxRequest, targetMac, loop);
    if (ret == 0 && found)
        *value = received;
    return ret;
}

// ---- Paged and list reads ---------------------------------------------------------

int CWinPcapController::GetMacAddressPortList(const uint8_t *targetMac, int32_t port, QList<QByteArray> *list)
{
    const StParamTableEntry *entry = nullptr;
    const int precheck = StartPortListRead(targetMac, list, port, "status-macaddress-port", &entry);
    if (precheck != 0)
        return precheck;

    QSet<QByteArray> seen;
    auto fail = [list](int code) {
        list->clear();
        return code;
    };
    std::lock_guard<std::mutex> lock(m_mxRequest);
    int silentCycles = 0;
    int32_t page = 0;
    for (;;) {
        if (page >= kMaxMacPages) {
            OutputDebugLog(QStringLiteral("CWinPcapController::GetMacAddressPortList:L%1: more than %2 pages, giving up")
                               .arg(__LINE__).arg(kMaxMacPages));
            return fail(TZN_RET_TRANSFER_FAILED);
        }
        // The page number goes in the lead word; the engine then gives up a
        // silent page after one attempt.
        StParamRequest request = ParamGet(*entry, kIndexKindOne, port, 0);
        request.flags = page;
        StParamReply reply;
        std::memset(&reply, 0, sizeof(reply));
        const int ret = ParamRequest(&request, &reply, targetMac, 0);
        if (ret == TZN_RET_TRANSFER_TIMEOUT && page != 0) {
            if (silentCycles >= kMaxSilentCyclesPerCall)
                return fail(ret);
            ++silentCycles;
            OutputDebugLog(QStringLiteral("CWinPcapController::GetMacAddressPortList: page %1 unanswered, restart from page 0")
                               .arg(page));
            list->clear();
            seen.clear();
            page = 0;
            continue;
        }
        if (ret != 0)
            return fail(ret);
        const int check = CheckParamReplyStatus(&reply, entry, kOpGet);
        if (check != 0)
            return fail(check);
        if (reply.status == kStatusNotSupported) {
            list->clear();
            return 0;
        }
        const int count = ReplyOctetCount(reply);
        for (int offset = 0; offset + static_cast<int>(KALDO_MAC_SIZE) <= count;
             offset += static_cast<int>(KALDO_MAC_SIZE)) {
            const QByteArray mac(reinterpret_cast<const char *>(reply.value.octets + offset),
                                 static_cast<int>(KALDO_MAC_SIZE));
            if (!seen.contains(mac)) {
                seen.insert(mac);
                list->append(mac);
            }
        }
        if (reply.secondWord == 0)
            return 0;
        ++page;
    }
}

int CWinPcapController::GetPortVlanIdAll(const uint8_t *targetMac, int32_t variant, int32_t port,
                                         QList<QPair<int, int>> *list)
{
    if (variant < 0 || variant > 3)
        return TZN_RET_INVALID_ARGUMENT;
    const StParamTableEntry *entry = nullptr;
    const int precheck = StartPortListRead(targetMac, list, port, "port-vlan-id-all", &entry);
    if (precheck != 0)
        return precheck;

    // Variant 2 keeps VLAN 1 besides the eight ids of a page.
    const bool keepVlan1 = (variant == 2);
    const int pageLimit = keepVlan1 ? kVlanIdsPerPage + 1 : kVlanIdsPerPage;
    std::lock_guard<std::mutex> lock(m_mxRequest);
    for (int page = 0; page <= 1; ++page) {
        StParamReply reply;
        const int ret = ExchangeGet(*this, targetMac, *entry, kIndexKindPageAndPort, page, port, &reply);
        if (ret != 0) {
            list->clear();
            return ret;
        }
        if (reply.status == kStatusNotSupported) {
            list->clear();
            list->append(qMakePair(-1, -1));
            return 0;
        }
        const int idCount = ReplyOctetCount(reply) / 2;
        int taken = 0;
        int others = 0;
        for (int i = 0; i < idCount && taken < pageLimit; ++i) {
            const int vlanId = (reply.value.octets[2 * i] << 8) | reply.value.octets[2 * i + 1];
            if (keepVlan1 && vlanId == 1) {
                list->append(qMakePair(vlanId, page));
                ++taken;
                continue;
            }
            if (others >= kVlanIdsPerPage)
                continue;
            list->append(qMakePair(vlanId, page));
            ++others;
            ++taken;
        }
        // The device holds further ids: tell it the read ends here.
        if (reply.secondWord != 0)
            SendCancelRequest(targetMac);
    }
    return 0;
}

int CWinPcapController::GetApVlanRegisterList(const uint8_t *targetMac, int32_t port, QList<int> *list)
{
    const StParamTableEntry *entry = nullptr;
    const int precheck = StartPortListRead(targetMac, list, port, "ap-vlan-register-number", &entry);
    if (precheck != 0)
        return precheck;

    std::lock_guard<std::mutex> lock(m_mxRequest);
    StParamReply reply;
    const int ret = ExchangeGet(*this, targetMac, *entry, kIndexKindPageAndPort, 0, port, &reply);
    if (ret != 0)
        return ret;
    if (reply.status == kStatusNotSupported) {
        list->append(-1);
        return 0;
    }
    const int count = std::min(ReplyOctetCount(reply), kApVlanEntriesMax);
    for (int i = 0; i < count; ++i)
        list->append(reply.value.octets[i] + 1);
    if (reply.secondWord != 0)
        SendCancelRequest(targetMac);
    return 0;
}

int CWinPcapController::GetPortTrunkVlanList(const uint8_t *targetMac, int32_t port, QList<int> *list)
{
    const StParamTableEntry *entry = nullptr;
    const int precheck = StartPortListRead(targetMac, list, port, "vlan-trunk", &entry);
    if (precheck != 0)
        return precheck;

    for (int32_t vlanEntry = kTrunkEntryFirst; vlanEntry <= kTrunkEntryLast; ++vlanEntry) {
        StParamReply reply;
        int ret = 0;
        {
            std::lock_guard<std::mutex> lock(m_mxRequest);
            ret = ExchangeGet(*this, targetMac, *entry, entry->m_indexKind, port, vlanEntry, &reply);
        }
        if (ret != 0) {
            list->clear();
            return ret;
        }
        if (reply.status == kStatusNotSupported) {
            list->clear();
            list->append(-1);
            return 0;
        }
        if (reply.value.integer == 1)
            list->append(vlanEntry);
    }
    return 0;
}
