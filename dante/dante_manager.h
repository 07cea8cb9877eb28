#ifndef DANTE_MANAGER_H
#define DANTE_MANAGER_H

// The one object through which the rest of the system reaches Dante audio
// devices. The controller owns it and forwards every Dante question of the
// device information store to it. It owns the browse part (device list), the
// subscriber and the routing part, and answers the status getters.
//
// Dante support is on when the main window found the DNS-SD library at start
// (CMainWindowServices::IsDanteEnable). While it is off no Dante thread
// starts and every getter gives its neutral answer (-1 or false).

#include "dante_audinate_listener.h"
#include "dante_browse.h"
#include "dante_client.h"
#include "dante_control_client.h"
#include "dante_event.h"
#include "dante_routing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <string>

// The Dante switch: true when the main window loaded the DNS-SD library.
bool IsDanteSwitchOn();

// The process-wide lock held around opening and closing a library
// environment and creating ConMon clients, the device browser and the
// routing device set; never while waiting on a socket.
void LockDanteLibrary();
void UnlockDanteLibrary();

// The display text of a Dante clock state: 0 "-", 1 "Leader", 2 "Follower",
// 3 "Listening", 4 "Pre-Leader", 5 "Passive", any other "-".
QString GetDanteClockStateName(int code);
// The code of a library clock-port state text ("DISABLED" 0, "MASTER" 1,
// "SLAVE" 2, "LISTENING" 3, "PRE_MASTER" 4, "PASSIVE" 5; exact match). The
// other states ("INITIALIZING", "FAULTY", "UNCALIBRATED", any unknown text)
// give 0, which the display shows as "-".
int GetDanteClockStateCode(const QString &stateText);

class CDanteManager : private CDanteBrowseServices, private CDanteHost, private CDanteEventSink
{
public:
    CDanteManager();
    ~CDanteManager() override;
    CDanteManager(const CDanteManager &) = delete;
    CDanteManager &operator=(const CDanteManager &) = delete;

    // Set once by the owner before Start; null drops the events.
    void SetEventSink(CDanteEventSink *sink) { m_sink = sink; }

    // Starts the listener, browse, routing and subscriber threads (each only
    // when it is not running). 0.
    int Start();
    // Asks every part to stop without waiting. 0.
    int Stop();
    // Stops and joins the threads and clears the parts' state; the threads
    // stay stopped until the next Start. 0.
    int Reset();
    // True while the browse or the listener thread runs.
    bool IsRunning() const;
    // The network interface the browser listens on from its next start. 0.
    int SetInterfaceIndex(int index);
    int Dummy();

    // The link state of the browse-list entry with that MAC; false when none.
    bool IsDanteDevice(const QByteArray &mac) const;
    // 0 and the Dante name of the device with that interface MAC; -1 when
    // none; 2 when name is null.
    int GetDeviceName(const QByteArray &mac, QString *name) const;

    int GetBitDepth(const QString &deviceName, int *value);
    int GetSampleRate(const QString &deviceName, int *value);
    int GetPullUpDown(const QString &deviceName, int *value);
    int GetManufacturerName(const QString &deviceName, QString *manufacturer, QString *model);
    // values: redundancy mode, then link state and speed of the primary and
    // of the secondary interface.
    int GetMode(const QString &deviceName, int values[6], const QByteArray &deviceMac);
    int GetMuteStatus(const QString &deviceName, unsigned char *mute, unsigned char *clockLock,
                      QStringList *portClockStates);
    int GetPortStatus(const QString &deviceName, int values[8], int interfaceSelector);
    int GetInputFlow(const QString &deviceName, int values[4]);
    int GetOutputFlow(const QString &deviceName, int values[4]);
    int GetLatency(const QString &deviceName, int *value);

    // The parts; null while Dante support is off.
    CDanteBrowse *GetBrowse();
    CDanteAudinateListener *GetListener();
    CDanteControlClient *GetControlClient();
    CDanteRouting *GetRouting();
    CDanteClient *GetClient();

private:
    // CDanteBrowseServices
    bool IsListenerRunning() const override;
    int GetInterfaceMacList(const std::string &deviceName, const DanteDeviceId &id,
                            std::vector<DanteMac> *macs, bool *provisional) override;
    int GetCapabilityFlags(const std::string &deviceName, uint32_t *flags) override;
    // The MACs of the addresses DNS-SD resolved for the device, from the
    // kernel's neighbour table: 0, or -1 when none is known.
    int GetNeighbourMacList(const std::string &deviceName, std::vector<DanteMac> *macs);
    void AddSubscribe(const std::string &deviceName, int flag) override;
    void DeviceListChanged() override;
    void SafeModeDevice(const std::string &deviceName) override;

    // CDanteHost: what the listener, the query and the routing parts ask.
    bool IsDanteEnable() const override;
    void LockDanteLibrary() override;
    void UnlockDanteLibrary() override;
    bool CanQuery(const std::string &deviceName, int capabilityBit) const override;
    bool GetDeviceNameById(const uint8_t *deviceId, std::string *name) const override;
    bool GetDeviceMac(const std::string &deviceName, int index, uint8_t *mac) const override;
    void SetInterfaceLinkState(const std::string &deviceName, int index, bool up) override;
    void ScheduleRequery(const std::string &deviceName, int kind) override;

    // CDanteEventSink: the parts' events go on to the owner's sink.
    void PostDanteEventRecord(const StDanteEvent &event) override;
    void DanteDeviceListChanged() override;

    // Members in the order the parts are built: the listener hands answers to
    // the query part, which it gets by pointer before that is constructed.
    CDanteBrowse m_browse;
    CDanteAudinateListener m_listener;
    CDanteControlClient m_query;
    CDanteRouting m_routing;
    CDanteClient m_client;
    std::atomic<CDanteEventSink *> m_sink{nullptr};
};

#endif // DANTE_MANAGER_H
