#ifndef DANTE_BROWSE_H
#define DANTE_BROWSE_H

// The browse part of the Dante access: a thread that runs the library's
// device browser over DNS-SD and keeps the list of Dante device interfaces
// (device name, interface MAC, link state, query capabilities, ConMon id).
// A device is named by an interface MAC on the switch side and by its Dante
// name on the Dante side; this list maps one to the other.

#include <chrono>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dante_wake.h"
#include "dante_worker_life.h"

struct db_browse;
struct db_browse_change;

using DanteMac = std::array<uint8_t, 6>;
using DanteDeviceId = std::array<uint8_t, 8>;

// What the browse part asks of the other Dante parts, reached through the
// access object.
class CDanteBrowseServices
{
public:
    virtual ~CDanteBrowseServices() = default;
    // True while the monitoring listener runs: only then can a device's
    // answers reach the status queries.
    virtual bool IsListenerRunning() const = 0;
    // The interface MACs of a device (first the primary); 0 or an error.
    // provisional is set when the device's own answer was missing and the
    // MACs are a stand-in (the kernel's neighbour of its address): the
    // browse part asks again later.
    virtual int GetInterfaceMacList(const std::string &deviceName, const DanteDeviceId &id,
                                    std::vector<DanteMac> *macs, bool *provisional) = 0;
    // The device's query capability bits; 0 or an error.
    virtual int GetCapabilityFlags(const std::string &deviceName, uint32_t *flags) = 0;
    // Queues the device for the subscriber.
    virtual void AddSubscribe(const std::string &deviceName, int flag) = 0;
    // The list changed: the Dante clock status should be read again.
    virtual void DeviceListChanged() = 0;
    // A device announced itself in safe mode.
    virtual void SafeModeDevice(const std::string &deviceName) = 0;
};

// One device interface.
struct StDanteDeviceEntry
{
    std::string deviceName;
    DanteMac mac{};          // all zero until the interfaces have been read
    uint8_t linkUp = 1;
    uint32_t capabilities = 0; // bit 0 sample rate, bit 1 encoding, bit 2 pull-up
    DanteDeviceId deviceId{}; // all zero when unknown
    // The MACs are a stand-in until the device's status answer comes (see
    // CDanteBrowseServices::GetInterfaceMacList); asked again from askAgainAt.
    bool provisional = false;
    std::chrono::steady_clock::time_point askAgainAt{};
};

struct StDantePendingChange
{
    std::string deviceName;
    int kind = 3; // 0 added, 1 changed, 2 removed, 3 other
    DanteDeviceId deviceId{};
};

class CDanteBrowse
{
public:
    enum { eCapSampleRate = 0x1, eCapEncoding = 0x2, eCapPullUp = 0x4 };
    enum { eAdded = 0, eChanged = 1, eRemoved = 2, eOther = 3 };

    explicit CDanteBrowse(CDanteBrowseServices *services = nullptr);
    ~CDanteBrowse();
    CDanteBrowse(const CDanteBrowse &) = delete;
    CDanteBrowse &operator=(const CDanteBrowse &) = delete;

    int GetDeviceNameByMac(const uint8_t *mac, std::string *name) const;
    int GetDeviceNameById(const uint8_t *id, std::string *name) const;
    // MAC of the device's n-th interface (list order); -1 when it has none.
    int GetDeviceMac(const std::string &name, uint8_t *mac, int n) const;
    bool IsDanteDevice(const uint8_t *mac) const;
    int SetInterfaceLinkState(const std::string &name, uint8_t linkUp, int n);
    bool CanQuerySampleRate(const std::string &name) const;
    bool CanQueryEncoding(const std::string &name) const;
    bool CanQueryPullUp(const std::string &name) const;
    void QueueChange(const std::string &name, int kind, const DanteDeviceId &id);
    // Copy of the list, in order.
    std::vector<StDanteDeviceEntry> Entries() const;

    // Only while the thread is stopped: flags, index and both lists cleared.
    void Clear();
    // Starts the thread unless it runs; a thread that ended by itself is
    // joined first.
    int Start();
    void RequestStop();
    void Stop();
    bool IsRunning() const { return m_running.load(); }
    void SetInterfaceIndex(int index) { m_interfaceIndex = index; }
    int GetInterfaceIndex() const { return m_interfaceIndex.load(); }

private:
    int ThreadMain();
    void ProcessPendingChanges();
    void RefreshNextDevice();
    // Lowers *waitMs to the thread's own next work: at once while changes
    // wait, the round's pace while a device is due to be asked for its
    // interfaces (RefreshNextDevice takes one device a round), or the time
    // its stand-in MACs are to be asked again.
    void LowerToOwnDeadline(int64_t *waitMs);
    // Puts the MACs read for a device into its entries: the n-th MAC into the
    // n-th entry of the name, appending entries that are missing, so a
    // repeated read never duplicates them.
    void ApplyInterfaceMacs(const StDanteDeviceEntry &proto, const std::vector<DanteMac> &macs);
    bool ReadInterfaces(const StDanteDeviceEntry &entry);
    // Hands a device's interface read to the reader thread (once while it is
    // queued or being read) and returns at once: a status query may take
    // seconds, and DNS-SD is served meanwhile.
    void QueueInterfaceRead(const StDanteDeviceEntry &entry);
    // The reader thread, started and ended by each run of the browse thread.
    void InterfaceReaderMain();
    bool Capability(const std::string &name, uint32_t bit) const;

    // The browser's callbacks, which run on the browse thread.
    friend struct DanteBrowseCallbacks;
    void DeviceChanged(const db_browse_change *change, int action);

    CDanteBrowseServices *const m_services;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    CDanteWorkerLife m_life;
    // Ends the browse thread's wait: a stop, a change queued, a read done.
    CDanteWake m_wake;
    std::atomic<bool> m_pendingChange{false};
    std::atomic<bool> m_socketsChanged{false};
    std::atomic<bool> m_treeChanged{false};
    int m_roundRobin = 0; // guarded by m_mxList
    std::list<StDanteDeviceEntry> m_devices;
    std::list<StDantePendingChange> m_pending;
    std::set<std::string> m_safeModeReported; // browse thread only
    std::atomic<int> m_interfaceIndex{0};
    mutable std::mutex m_mxList;
    std::mutex m_mxPending;
    // The interface reads waiting for the reader, and the names queued or
    // being read; all under m_mxReads.
    std::deque<StDanteDeviceEntry> m_reads;
    std::set<std::string> m_readNames;
    bool m_readerStop = false;
    std::mutex m_mxReads;
    std::condition_variable m_cvReads;
};

#endif // DANTE_BROWSE_H
