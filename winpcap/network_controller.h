#ifndef NETWORK_CONTROLLER_H
#define NETWORK_CONTROLLER_H

// CNetworkController: the one object through which the rest of the system
// reaches the devices. It is the request engine itself (every parameter
// accessor of the engine is offered under its own name), plus the Dante
// access object, the state of the one asynchronous firmware update and the
// composite operations that combine several requests.

#include "bulk_status_records.h"
#include "dante_manager.h"
#include "search_reply.h"
#include "tzn_result.h"
#include "winpcap_controller.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

class CNetworkController : public CWinPcapController
{
public:
    CNetworkController();
    ~CNetworkController() override;

    // ---- Lifecycle, pass-throughs, composites and Dante queries (network_controller.cpp) ----
    // The engine's SetRequestAbort, setInitRequest, GetSearchRequestMacList,
    // IsVlanInfoTarget, GetEventData / SetEventData and every accessor whose
    // name and arguments the facade keeps are inherited unchanged.

    // Receive thread and adapter watcher, then the Dante threads. 0.
    int Start();
    // The engine's threads, then the Dante threads. 0.
    int Stop();
    // True when neither the engine's nor the Dante threads run.
    bool IsFinishThread() const;
    // Closes the capture handles and opens the main window's chosen device
    // again (its result); 0 when none is chosen.
    int ReopenNetworkInterface();
    // Empties the engine's receive lists. 0.
    int ClearReceiveLists();
    // Appends the capture adapters to *adapters (not emptied first):
    // 0, 2 for a null list, -1 when the adapters cannot be listed.
    int GetNetworkInterfaceList(std::list<StAdapterInfo> *adapters);
    // The next reply to the last network search: 0x50030000 taken,
    // 0x50030001 none left, 2 for a null record.
    int GetNetworkSearchReply(StNetworkSearchInfo *info);

    CDanteManager *GetDanteManager() { return &m_danteManager; }
    int SetDanteInterfaceIndex(int index);
    // Stops and restarts the Dante threads (after an interface change). 0.
    int ResetDante();
    // Called (on a Dante thread, under the hook's lock) whenever the Dante
    // device list changes, so the owner can have the Dante clock status read
    // again; empty: nothing. The hook must return quickly.
    void SetDanteListChangedHook(std::function<void()> hook);
    bool IsDanteLinkUp(const QByteArray &mac) const;

    // Dante queries by the device's MAC: the Dante device name is looked up
    // first (its result is returned when not 0); 2 for a null output.
    int GetDanteDeviceName(const QByteArray &mac, QString *name) const;
    int GetDanteBitDepth(const QByteArray &mac, int *value);
    int GetDanteMuteStatus(const QByteArray &mac, unsigned char *mute, unsigned char *clockLock,
                           QStringList *portClockStates);
    // values[6]: redundancy mode, link state and speed of both interfaces.
    int GetDanteMode(const QByteArray &mac, int *values);
    int GetDanteInputFlow(const QByteArray &mac, int *values);  // values[4]
    int GetDanteOutputFlow(const QByteArray &mac, int *values); // values[4]
    int GetDanteLatency(const QByteArray &mac, int *value);
    int GetDanteManufacturerName(const QByteArray &mac, QString *manufacturer, QString *model);
    int GetDantePortStatus(const QByteArray &mac, int *values, int interfaceSelector); // values[8]
    int GetDantePullUpDown(const QByteArray &mac, int *value);
    int GetDanteSampleRate(const QByteArray &mac, int *value);

    // ---- Parameter operations that differ from the engine's accessors ----
    // The engine's accessors already answer 2 for a null MAC or output, so
    // the whole-table reads (GetSettingInfo, GetStatusPortAll ...) are used
    // as inherited.
    int GetMirroringAll(const uint8_t *targetMac, StBulkMirroringAll *record);
    int SetMirroringAll(const uint8_t *targetMac, StBulkMirroringAll *record);
    int SetVlanPortModeAll(const uint8_t *targetMac, QList<StBulkVlanPortModeEntry> *list);
    int GetEnergySaving(const uint8_t *targetMac, int32_t *value);
    // The device stops answering while it applies the setting: a time-out
    // counts as success after a 2-second pause.
    int SetEnergySaving(const uint8_t *targetMac, int32_t *value);
    int GetFlowControlSystemUse(const uint8_t *targetMac, int32_t *value);
    int GetQosSystemUse(const uint8_t *targetMac, int32_t *value);
    int GetLoopdetectSystemUse(const uint8_t *targetMac, int32_t *value);
    int GetIgmpSnoopingSystemUse(const uint8_t *targetMac, int32_t *value);
    // As SetEnergySaving for a time-out.
    int SetFlowControlSystemUse(const uint8_t *targetMac, int32_t *value);
    int SetQosSystemUse(const uint8_t *targetMac, int32_t *value);
    int SetLoopdetectSystemUse(const uint8_t *targetMac, int32_t *value);
    int SetIgmpSnoopingSystemUse(const uint8_t *targetMac, int32_t *value);
    // (out, entry, MAC); the engine's (MAC, entry, out) stays callable.
    using CWinPcapController::GetVlanIdEntry;
    int GetVlanIdEntry(int32_t *value, int32_t entry, const uint8_t *targetMac);
    // The management address (index 0) as plain dotted decimal, "" when the
    // answer holds no IPv4 address; the engine's form with an index stays
    // callable and gives the answer as it came.
    using CWinPcapController::GetIPAddress;
    int GetIPAddress(const uint8_t *targetMac, QString *text);
    int ChangeSwitchName(QString name, const uint8_t *targetMac);
    int SetIPAddressSetting(const uint8_t *targetMac, QString address, QString netmask, int32_t index,
                            uint8_t dhcp);

    // ---- Composite operations ----
    // The 6-byte MACs learned on a port, group addresses removed. linkState
    // -1 reads the port's link state first; a port whose state is not 2..16,
    // or is 8, 11 or 12, gives 0 without a request and the list as it was.
    int GetMacAddrConnectPort(const uint8_t *targetMac, int32_t port, QList<QByteArray> *list,
                              int32_t linkState);
    // The port's (VLAN id, flag) pairs by the model's VLAN read method,
    // appended to *out; a port the device cannot tell gives (-1, -1).
    int GetVlanId(const uint8_t *targetMac, int32_t port, QList<QPair<int, int>> *out);
    // (VLAN entry, flag) pairs resolved to (VLAN id, flag), appended to *out;
    // entry 0 is skipped; entry or VLAN id -1 leaves the single pair (-1, -1).
    int GetVlanIdEntryList(const uint8_t *targetMac, const QList<QPair<int, int>> &entries,
                           QList<QPair<int, int>> *out);
    // From the setting text "<vlan> <address>/<prefix>" or "<vlan> dhcp"
    // (address and netmask are left alone for DHCP). -1 for a text that does
    // not parse; outputs are written only on success.
    int GetIPAddressSetting(const uint8_t *targetMac, QString *address, QString *netmask, uint8_t *dhcp,
                            int32_t *vlan);
    int GetWirelessApEnable(const uint8_t *targetMac, int32_t radio, uint8_t *bandwidthInUse,
                            uint8_t *enabled);
    // request 0 start (PoE kind 1 only; kinds 2 and 3 send nothing), 1 stop,
    // 2 start / class to default, by the model's PoE kind; anything else 2.
    int SetPoeSupply(const uint8_t *targetMac, int32_t port, int32_t request);
    // Whether the extended function of the key may be used for the
    // operation: the model must serve it, and some models need a newer
    // firmware (read from the device when the store has none).
    bool IsSupportExFunction(const QByteArray &mac, const std::string &key, int operation);

    // One port's counters out of a list read by GetStatusPortAllV2Id4: a port
    // number above 200 names stack member 1 + (port - 1) / 200 (1 to 4). The
    // member's block (unit id = member, or member + 1 for variant 2), the
    // port entry and attributes 4 and 3 must each carry error word 0 (where
    // each sits: bulk_status_records.h). The first value of attribute 4 goes
    // to *first, that of attribute 3 to *second. 0 when both were found, -1
    // otherwise, 2 for a null output.
    static int GetPortTrafficFromStatusPortAll(const StBulkPortAllV2 &list, int port, int64_t *first,
                                               int64_t *second, int variant);

private:
    // A Dante query by the device's MAC: 2 when an output is missing, the
    // name look-up's result when not 0, else query's result for the name.
    template <typename Query>
    int QueryDanteByMac(const QByteArray &mac, bool outputsGiven, Query query);
    // The result of a set after which the device stops answering while it
    // applies the setting: a time-out counts as success after a 2-second
    // pause.
    int TimeoutAsApplied(int ret, const char *setting);

public:
    // ---- end of lifecycle, pass-throughs, composites and Dante queries ----

    // ---- Firmware update and file transfers (network_controller_transfers.cpp) ----
    // Bounds of the transfers: the window of a bulk transfer and the blocks a
    // device may propose, the repeated busy starts, the size of a
    // configuration file read, and how long a cancel waits for the update
    // thread.
    static constexpr int kBulkWindowMax = 100;
    static constexpr int kBulkBlockSize = 1452;
    static constexpr int kBulkSmallBlockSize = 512;
    static constexpr int kBulkAckTimeoutMs = 1000;
    static constexpr int kBulkFinalAckTimeoutMs = 2000;
    static constexpr int kBulkWindowRetryLimit = 5;
    static constexpr int kBulkBusyStartLimit = 10;
    static constexpr int kConfigBlockSize = 512;
    static constexpr int kConfigReadMaxBytes = 16 * 1024 * 1024;
    static constexpr int kCancelWaitMs = 10000;

    // Starts the firmware update of one switch on its own thread, which keeps
    // its own copy of the image. {0,0,0} started; {2,0,0} no MAC, no image or
    // size <= 0; {-1,0,9} an update already runs.
    StTznRetWithSwitchResult StartFirmwareUpdateThread(const uint8_t *mac, const uint8_t *data, int size);
    // Ends the transfers running to one switch: cancels them, sends the
    // cancel message and waits (bounded) for them to end. Transfers to other
    // switches go on. Returns the cancel message's result.
    int CancelFileTransfer(const uint8_t *mac);
    // Reads the switch's configuration file into *out (also the part read
    // before a failure).
    StTznRetWithSwitchResult GetConfigFile(const uint8_t *mac, QByteArray *out);
    // Writes a configuration file in 512-byte blocks.
    StTznRetWithSwitchResult SetConfigFile(const uint8_t *mac, const uint8_t *data, int size);
    // Writes a file (fileKind 1: firmware image) by the windowed bulk transfer.
    StTznRetWithSwitchResult SetBulkFile(const uint8_t *mac, const uint8_t *data, int size, int fileKind);

    // Sends the image by the model's older firmware-update method (or by the
    // bulk transfer when the model's gate is open), on the calling thread,
    // with the device marked busy meanwhile. The firmware update thread and
    // the bulk firmware update both send through here.
    static StTznRetWithSwitchResult ExecFirmwareUpdate(CNetworkController *controller, const QByteArray &mac,
                                                       const QByteArray &image);

    // True while the firmware update thread runs.
    bool IsFirmwareUpdateRunning() const { return m_busy.load() != 0; }
    // The result of the last firmware update thread that ended.
    StTznRetWithSwitchResult GetFirmwareUpdateResult() const;

private:
    // The body of the update thread; mac and image are the thread's own copies.
    static void RunFirmwareUpdateThread(CNetworkController *controller, QByteArray mac, QByteArray image);
    // The window that setting.ini's BundleSize asks for (1..100, else 100).
    static int GetBulkWindowSetting();
    // Whether a transfer loop must end now: 0 no, else the "other error"
    // (7 cancelled, 8 stopped; -1 aborted).
    int TransferInterruption() const;

    mutable std::mutex m_mxFwupResult;
    StTznRetWithSwitchResult m_fwupResult{0, 0, 0};
    // The switch the update thread works on (under m_mxFwupResult).
    QByteArray m_fwupMac;

protected:
    // How long a cancel waits for the transfers it ended.
    int m_cancelWaitMs = kCancelWaitMs;

public:
    // ---- end of firmware update and file transfers ----

protected:
    // The switch MACs of the network manager (through the main window's
    // services); none while there is no manager.
    void GetNetworkSearchSwitchInfo(uint8_t *macs, int *count) override;

private:
    // Turns what the Dante side reports into the controller's events.
    class CDanteEvents : public CDanteEventSink
    {
    public:
        explicit CDanteEvents(CNetworkController &owner) : m_owner(owner) {}
        void PostDanteEventRecord(const StDanteEvent &event) override;
        void DanteDeviceListChanged() override;

    private:
        CNetworkController &m_owner;
    };

    std::mutex m_mxDanteHook;
    std::function<void()> m_danteListChanged; // guarded by m_mxDanteHook
    CDanteEvents m_danteEvents{*this};
    CDanteManager m_danteManager;
    // 1 while the firmware update thread runs; written by that thread, read by the GUI thread.
    std::atomic<uint8_t> m_busy{0};
    std::thread m_fwupThread;
};

#endif // NETWORK_CONTROLLER_H
