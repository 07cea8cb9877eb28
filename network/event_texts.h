#ifndef EVENT_TEXTS_H
#define EVENT_TEXTS_H

// The event-to-text catalogue: one event of the network model (a caution or
// a history record) as the one-line text the user reads. The notification
// and history lists of the main window and the history file writer thread
// use it with the same arguments, so that a text reads the same everywhere.
//
// It reads the store only through its copying getters and the setting
// CompTargetDevice as a value given by the caller, so that it may run on any
// thread; it reads no widget and no QSettings.

#include "network_event_codes.h"
#include "tzn_network_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

class CDeviceInfoStore;

// What the catalogue is given besides the store. Field order is the order
// of the catalogue's arguments.
struct StEventTextArgs
{
    uint m_code = 0;
    QByteArray m_macAddr;      // the reporting device (as a rule a switch)
    QList<uint> m_portList;
    StMacPortInfo m_macPortInfo;
    int m_queue = 0;           // QoS transmit queue
    QString m_eventText;
    int m_guardDirection = 0;  // code 54: 1 above, 0 below the guard band
    QByteArray m_targetMacAddr;
    QString m_targetName;
    int m_budgetDirection = 0; // code 60: 1 above the budget
    int m_unitValue = 0;       // stack ID * 1000 + index
};

// The arguments of a history record (its file columns) and of a caution, as
// the history and notification lists pass them. A caution passes no event
// text and no directions.
StEventTextArgs EventTextArgsFromEvent(const StNetworkEventInfo &event);
StEventTextArgs EventTextArgsFromCaution(const StNetworkCautionInfo &caution);

class CEventTextCatalogue
{
public:
    // store may be null (every device is then unknown); compTargetDevice is
    // the setting as the caller read it.
    CEventTextCatalogue(CDeviceInfoStore *store, bool compTargetDevice)
        : m_store(store), m_compTargetDevice(compTargetDevice)
    {
    }

    // Writes the event's text into text, or leaves text as it was when the
    // code has none. False only for the snapshot notices 24 to 27 about a
    // device that takes no part in the snapshot comparison (the text is
    // written all the same); true otherwise.
    bool Convert(QString &text, const StEventTextArgs &args) const;

    // A device the store knows by kind (switch, Dante device, access point,
    // other known device).
    bool IsKnownDevice(const QByteArray &mac) const;
    // A Kaldo device, or, with CompTargetDevice on, a device whose label
    // takes part in the snapshot comparison.
    bool IsSnapshotNoticeTarget(const QByteArray &mac) const;

private:
    CDeviceInfoStore *m_store;
    bool m_compTargetDevice;
};

#endif // EVENT_TEXTS_H
