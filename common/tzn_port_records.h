#ifndef TZN_PORT_RECORDS_H
#define TZN_PORT_RECORDS_H

// Per-port records of a device record (link, loop, traffic, SFP and PoE state;
// VLAN membership; alive check and PoE auto pause) and the vendor list records
// filled from the OUI file. All are plain values; the owner of the list that
// holds them guards them.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QtGlobal>

// Link, loop, traffic, SFP and PoE state of one port.
struct StModelPortInfo {
    QElapsedTimer m_timer;       // time base of the traffic samples
    qint64 m_lastSampleTime = 0; // sample clock of the last sample (SampleClockMs); 0: none yet
    int m_port = 0;              // global port number (unit base included)
    // Link-state code as the switch reports it: 0 down, 2/3 10M, 4/5 100M,
    // 6 1G, 7 10G, 8 stack link, 9 2.5G, 10 5G, 11 abnormal, 13 25G, 16 100G.
    int m_portStatus = 0;
    bool m_loopStatus = false;
    qint64 m_lastRxOctets = 0; // counters of the last sample (unsigned 64-bit bits)
    qint64 m_lastTxOctets = 0;
    int m_rxUsageLevel = 0; // 0 to 10
    int m_txUsageLevel = 0;
    int m_sfpRxStatus = 0;
    int m_sfpTxStatus = 0;
    double m_poeSupply = 0.0; // supplied power in W, or the plain supply status
    int m_poeStatus = 1;      // PoE status code; 1 draws no image
    int m_poeClass = 0;       // PoE class plus one while supplying, else 0
    int m_comboMedium = 0;    // 1: the SFP side of a combo port is in use

    StModelPortInfo();
    StModelPortInfo(int port, int portStatus, bool loopStatus, qint64 rxOctets, qint64 txOctets,
                    int rxUsageLevel, int txUsageLevel, int sfpRxStatus, int sfpTxStatus);
    StModelPortInfo(int port, int portStatus, bool loopStatus, qint64 rxOctets, qint64 txOctets,
                    int rxUsageLevel, int txUsageLevel, int sfpRxStatus, int sfpTxStatus,
                    double poeSupply, int poeStatus, int poeClass, int comboMedium);

    qint64 GetLastSampleTime() const { return m_lastSampleTime; }
    int GetPort() const { return m_port; }
    int GetPortStatus() const { return m_portStatus; }
    bool GetLoopStatus() const { return m_loopStatus; }
    qint64 GetLastRxOctets() const { return m_lastRxOctets; }
    qint64 GetLastTxOctets() const { return m_lastTxOctets; }
    int GetRxUsageLevel() const { return m_rxUsageLevel; }
    int GetTxUsageLevel() const { return m_txUsageLevel; }
    int GetSfpRxStatus() const { return m_sfpRxStatus; }
    int GetSfpTxStatus() const { return m_sfpTxStatus; }
    double GetPoeSupply() const { return m_poeSupply; }
    int GetPoeStatus() const { return m_poeStatus; }
    int GetPoeClass() const { return m_poeClass; }
    int GetComboMedium() const { return m_comboMedium; }

    int SetLastSampleTime(qint64 value) { m_lastSampleTime = value; return 0; }
    int SetPort(int value) { m_port = value; return 0; }
    int SetPortStatus(int value) { m_portStatus = value; return 0; }
    int SetLoopStatus(bool value) { m_loopStatus = value; return 0; }
    int SetLastRxOctets(qint64 value) { m_lastRxOctets = value; return 0; }
    int SetLastTxOctets(qint64 value) { m_lastTxOctets = value; return 0; }
    int SetRxUsageLevel(int value) { m_rxUsageLevel = value; return 0; }
    int SetTxUsageLevel(int value) { m_txUsageLevel = value; return 0; }
    int SetSfpRxStatus(int value) { m_sfpRxStatus = value; return 0; }
    int SetSfpTxStatus(int value) { m_sfpTxStatus = value; return 0; }
    int SetPoeSupply(double value) { m_poeSupply = value; return 0; }
    int SetPoeStatus(int value) { m_poeStatus = value; return 0; }
    int SetPoeClass(int value) { m_poeClass = value; return 0; }
    int SetComboMedium(int value) { m_comboMedium = value; return 0; }

    // Takes a new pair of octet counters (unsigned 64-bit, they may wrap) and
    // turns the traffic since the last sample into the two usage levels 0-10.
    // The first sample only stores the counters and the time; a sample in the
    // same millisecond as the last one changes nothing. Returns 0.
    int UpdateTrafficLevels(quint64 rxOctets, quint64 txOctets);
    // The same with the sample time given (a SampleClockMs reading, never 0).
    // A counter that went backwards by more than half its range restarted
    // (device restart, counter clear): that direction shows level 0 and the
    // reading becomes the new baseline. A stack link (code 8) has no
    // counters: levels 0, and the next sample on a normal link starts a new
    // baseline.
    int UpdateTrafficLevelsAt(quint64 rxOctets, quint64 txOctets, qint64 nowMs);

    // The level of one direction from two samples (times in ms, counters as
    // read): 0 to 10, kNoTimePassed when the samples share a millisecond,
    // kCounterReset when the counter restarted.
    static int CalcTrafficLevel(int portStatus, quint64 lastTime, quint64 now, quint64 lastCounter,
                                quint64 newCounter);
    // The sample clock: m_timer's elapsed milliseconds plus 1, so that no
    // sample time is kNoSample.
    qint64 SampleClockMs() const;
    static constexpr qint64 kNoSample = 0;
    static constexpr int kNoTimePassed = -1;
    static constexpr int kCounterReset = -2;
    static constexpr int kStackLinkCode = 8;
};

// One VLAN of a port. Ids -1 and -2 mean no VLAN.
struct StVlanIdInfo {
    int m_vlanId = -1;
    int m_tagMode = 0; // 0 access "(A)", 1 tagged "(T)"

    StVlanIdInfo() = default;
    StVlanIdInfo(int vlanId, int tagMode) : m_vlanId(vlanId), m_tagMode(tagMode) {}

    int GetVlanId() const { return m_vlanId; }
    int GetTagMode() const { return m_tagMode; }
};

// VLAN membership of one port.
struct StPortVlanInfo {
    int m_port = 0;
    QList<StVlanIdInfo> m_vlanIdList;

    StPortVlanInfo() = default;
    StPortVlanInfo(int port, const QList<StVlanIdInfo> &vlanIdList)
        : m_port(port), m_vlanIdList(vlanIdList) {}

    int GetPort() const { return m_port; }
    QList<StVlanIdInfo> GetVlanIdList() const { return m_vlanIdList; }
    int SetVlanIdList(const QList<StVlanIdInfo> &list) { m_vlanIdList = list; return 0; }
};

// Alive check and PoE auto pause of one port. The store writes each pair
// (confirm exist/state, pause state/value) together.
struct StPortSurvivalInfo {
    int m_port = 0;
    bool m_confirmExist = false; // the port's device is under alive check
    int m_confirmState = 0;
    int m_poePauseState = 1;
    int m_poePauseValue = 0;

    StPortSurvivalInfo() = default;
    StPortSurvivalInfo(int port, bool confirmExist, int confirmState, int poePauseState,
                       int poePauseValue)
        : m_port(port), m_confirmExist(confirmExist), m_confirmState(confirmState),
          m_poePauseState(poePauseState), m_poePauseValue(poePauseValue) {}

    int GetPort() const { return m_port; }
    bool GetConfirmExist() const { return m_confirmExist; }
    int GetConfirmState() const { return m_confirmState; }
    int GetPoePauseState() const { return m_poePauseState; }
    int GetPoePauseValue() const { return m_poePauseValue; }

    int SetPort(int value) { m_port = value; return 0; }
    int SetConfirmExist(bool value) { m_confirmExist = value; return 0; }
    int SetConfirmState(int value) { m_confirmState = value; return 0; }
    int SetPoePauseState(int value) { m_poePauseState = value; return 0; }
    int SetPoePauseValue(int value) { m_poePauseValue = value; return 0; }
};

// One vendor of the OUI file.
struct StOuiInfo {
    QByteArray m_oui; // the three OUI bytes
    QString m_vendorName;

    StOuiInfo() = default;
    StOuiInfo(const QByteArray &oui, const QString &vendorName)
        : m_oui(oui), m_vendorName(vendorName) {}

    QByteArray GetOui() const { return m_oui; }
    QString GetVendorName() const { return m_vendorName; }
    int SetOui(const QByteArray &oui) { m_oui = oui; return 0; }
    int SetVendorName(const QString &name) { m_vendorName = name; return 0; }
};

// The vendor list: the OUI file's first line and its entries.
struct StOuiList {
    QString m_header;
    QList<StOuiInfo> m_list;

    QString GetHeader() const { return m_header; }
    int SetHeader(const QString &header) { m_header = header; return 0; }
    int AddOuiInfo(const StOuiInfo &info) { m_list.append(info); return 0; }
    QList<StOuiInfo> GetOuiList() const { return m_list; }
    int SetOuiList(const QList<StOuiInfo> &list) { m_list = list; return 0; }

    // Vendor of the first entry whose OUI equals oui exactly (same length,
    // same bytes); "" when none does.
    QString FindVendorName(const QByteArray &oui) const;
};

#endif // TZN_PORT_RECORDS_H
