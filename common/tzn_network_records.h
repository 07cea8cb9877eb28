#ifndef TZN_NETWORK_RECORDS_H
#define TZN_NETWORK_RECORDS_H

// The network manager's list records: switches found by the search, links,
// terminals, compared nodes, cautions and history events. Plain values; the
// manager's list locks guard them.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

// One switch found by the search.
struct StSlaveConnectInfo {
    QByteArray m_macAddr;
    int m_lostCount = 0; // search cycles without a reply
    bool m_found = false; // a reply came in the current cycle

    StSlaveConnectInfo() = default;
    StSlaveConnectInfo(const QByteArray &macAddr, int lostCount, bool found)
        : m_macAddr(macAddr), m_lostCount(lostCount), m_found(found) {}

    QByteArray GetMacAddr() const { return m_macAddr; }
    int GetLostCount() const { return m_lostCount; }
    bool GetFound() const { return m_found; }
    int SetLostCount(int v) { m_lostCount = v; return 0; }
    int SetFound(bool v) { m_found = v; return 0; }
};

// One link: the device m_macAddr on port m_port of switch m_parentMacAddr.
struct StConnectInfo {
    QByteArray m_parentMacAddr;
    int m_port = 0;
    QByteArray m_macAddr;

    StConnectInfo() = default;
    StConnectInfo(const QByteArray &parentMacAddr, int port, const QByteArray &macAddr)
        : m_parentMacAddr(parentMacAddr), m_port(port), m_macAddr(macAddr) {}

    QByteArray GetParentMacAddr() const { return m_parentMacAddr; }
    int GetPort() const { return m_port; }
    QByteArray GetMacAddr() const { return m_macAddr; }
};

// One terminal seen on a switch port (port -1: learned for an access point).
struct StTermConnectInfo {
    QByteArray m_parentMacAddr;
    int m_port = 0;
    QByteArray m_macAddr;
    int m_state = 0; // learning runs that saw it; values below 2 are shown

    StTermConnectInfo() = default;
    StTermConnectInfo(const QByteArray &parentMacAddr, int port, const QByteArray &macAddr,
                      int state)
        : m_parentMacAddr(parentMacAddr), m_port(port), m_macAddr(macAddr), m_state(state) {}

    QByteArray GetParentMacAddr() const { return m_parentMacAddr; }
    int GetPort() const { return m_port; }
    QByteArray GetMacAddr() const { return m_macAddr; }
    int GetState() const { return m_state; }
    int SetState(int v) { m_state = v; return 0; }
};

// Status of a node of the network compared with the snapshot.
enum ECompareMatchStatus : int {
    OK = 0,            // connection as in the snapshot
    PORT_UNMATCH = 1,  // the device is found on another port
    MODEL_UNMATCH = 2, // another model is at that place
    UNKNOW = 3,        // the connection is not in the snapshot
    LACK = 4           // a connection of the snapshot is missing
};

// One node of the compared network.
struct StCompareMatchInfo {
    int m_kind = 0; // number of the comparison pass that produced the entry
    QByteArray m_parentMacAddr;
    int m_port = 0;
    QByteArray m_macAddr;
    int m_status = OK; // ECompareMatchStatus

    StCompareMatchInfo() = default;
    // The kind is left to the comparison (SetKind).
    StCompareMatchInfo(const QByteArray &parentMacAddr, int port, const QByteArray &macAddr,
                       int status)
        : m_parentMacAddr(parentMacAddr), m_port(port), m_macAddr(macAddr), m_status(status) {}

    int GetKind() const { return m_kind; }
    QByteArray GetParentMacAddr() const { return m_parentMacAddr; }
    int GetPort() const { return m_port; }
    QByteArray GetMacAddr() const { return m_macAddr; }
    int GetStatus() const { return m_status; }
    int SetKind(int v) { m_kind = v; return 0; }
    int SetStatus(int v) { m_status = v; return 0; }
};

// A (MAC, port) pair carried by cautions and events.
struct StMacPortInfo {
    QByteArray m_macAddr;
    int m_port = 0;

    StMacPortInfo() = default;
    StMacPortInfo(const QByteArray &macAddr, int port) : m_macAddr(macAddr), m_port(port) {}

    QByteArray GetMacAddr() const { return m_macAddr; }
    int GetPort() const { return m_port; }
    int SetMacAddr(const QByteArray &v) { m_macAddr = v; return 0; }
    int SetPort(int v) { m_port = v; return 0; }
};

// One present condition of the caution list.
struct StNetworkCautionInfo {
    QDateTime m_time;
    int m_code = 0;
    QByteArray m_macAddr;   // the device that reports the condition
    QByteArray m_macAddr2;  // the device concerned (the first MAC when none)
    QList<uint> m_portList; // ascending
    StMacPortInfo m_macPortInfo;
    quint8 m_stateFlag = 0;
    QList<uint> m_portList2; // each port once, in arrival order
    int m_value = 0;
    QString m_text;        // IP address of the device concerned, or ""
    quint8 m_flag2 = 0;    // 1: kept out of the notification table
    int m_value3 = 0;      // trap argument

    StNetworkCautionInfo() = default;
    // Fields in order; those the caller leaves out keep their defaults.
    explicit StNetworkCautionInfo(const QDateTime &time, int code = 0,
                                  const QByteArray &macAddr = QByteArray(),
                                  const QByteArray &macAddr2 = QByteArray(),
                                  const QList<uint> &portList = QList<uint>(),
                                  const StMacPortInfo &macPortInfo = StMacPortInfo(),
                                  quint8 stateFlag = 0,
                                  const QList<uint> &portList2 = QList<uint>(), int value = 0,
                                  const QString &text = QString(), quint8 flag2 = 0,
                                  int value3 = 0);

    QDateTime GetTime() const { return m_time; }
    int GetCode() const { return m_code; }
    QByteArray GetMacAddr() const { return m_macAddr; }
    QByteArray GetMacAddr2() const { return m_macAddr2; }
    StMacPortInfo GetMacPortInfo() const { return m_macPortInfo; }
    quint8 GetStateFlag() const { return m_stateFlag; }
    QList<uint> GetPortList2() const { return m_portList2; }
    int GetValue() const { return m_value; }
    QString GetText() const { return m_text; }
    quint8 GetFlag2() const { return m_flag2; }
    int GetValue3() const { return m_value3; }

    int SetTime(const QDateTime &v) { m_time = v; return 0; }
    int SetCode(int v) { m_code = v; return 0; }
    int SetMacAddr(const QByteArray &v) { m_macAddr = v; return 0; }
    int SetMacAddr2(const QByteArray &v) { m_macAddr2 = v; return 0; }
    int SetMacPortInfo(const StMacPortInfo &v) { m_macPortInfo = v; return 0; }
    int SetStateFlag(quint8 v) { m_stateFlag = v; return 0; }
    int SetPortList2(const QList<uint> &v) { m_portList2 = v; return 0; }
    int SetValue(int v) { m_value = v; return 0; }
    int SetText(const QString &v) { m_text = v; return 0; }
    int SetFlag2(quint8 v) { m_flag2 = v; return 0; }
    int SetValue3(int v) { m_value3 = v; return 0; }

    // m_portList: AddPort appends and sorts (a port may repeat); RemovePort
    // drops every occurrence and sorts.
    int AddPort(uint port);
    int RemovePort(uint port);
    bool ContainsPort(uint port) const { return m_portList.contains(port); }
    int GetPortCount() const { return m_portList.size(); }
    QList<uint> GetPortList() const { return m_portList; }
    int SetPortList(const QList<uint> &v) { m_portList = v; return 0; }

    // m_portList2: appended unless already there.
    int AddPort2(uint port);
    bool ContainsPort2(uint port) const { return m_portList2.contains(port); }
};

// One history event; one field per column of the history file (columns 6 and
// 7 are m_macPortInfo). The meaning of columns 6 to 14 depends on the code.
struct StNetworkEventInfo {
    QDateTime m_time;
    int m_code = 0;
    QByteArray m_macAddr;
    QByteArray m_macAddr2;
    QList<uint> m_portList; // ascending
    StMacPortInfo m_macPortInfo;
    int m_value1 = 0;
    QString m_text1;
    int m_value2 = 0;
    int m_value3 = 0;
    QString m_text2;
    int m_value4 = 0;
    int m_value5 = 0;

    StNetworkEventInfo() = default;
    // Fields in order; those the caller leaves out keep their defaults.
    explicit StNetworkEventInfo(const QDateTime &time, int code = 0,
                                const QByteArray &macAddr = QByteArray(),
                                const QByteArray &macAddr2 = QByteArray(),
                                const QList<uint> &portList = QList<uint>(),
                                const StMacPortInfo &macPortInfo = StMacPortInfo(),
                                int value1 = 0, const QString &text1 = QString(),
                                int value2 = 0, int value3 = 0,
                                const QString &text2 = QString(), int value4 = 0,
                                int value5 = 0);

    QDateTime GetTime() const { return m_time; }
    int GetCode() const { return m_code; }
    QByteArray GetMacAddr() const { return m_macAddr; }
    QByteArray GetMacAddr2() const { return m_macAddr2; }
    StMacPortInfo GetMacPortInfo() const { return m_macPortInfo; }
    int GetValue1() const { return m_value1; }
    QString GetText1() const { return m_text1; }
    int GetValue2() const { return m_value2; }
    int GetValue3() const { return m_value3; }
    QString GetText2() const { return m_text2; }
    int GetValue4() const { return m_value4; }
    int GetValue5() const { return m_value5; }

    int SetTime(const QDateTime &v) { m_time = v; return 0; }
    int SetCode(int v) { m_code = v; return 0; }
    int SetMacAddr(const QByteArray &v) { m_macAddr = v; return 0; }
    int SetMacAddr2(const QByteArray &v) { m_macAddr2 = v; return 0; }
    int SetMacPortInfo(const StMacPortInfo &v) { m_macPortInfo = v; return 0; }
    int SetValue1(int v) { m_value1 = v; return 0; }
    int SetText1(const QString &v) { m_text1 = v; return 0; }
    int SetValue2(int v) { m_value2 = v; return 0; }
    int SetValue3(int v) { m_value3 = v; return 0; }
    int SetText2(const QString &v) { m_text2 = v; return 0; }
    int SetValue4(int v) { m_value4 = v; return 0; }
    int SetValue5(int v) { m_value5 = v; return 0; }

    int AddPort(uint port);
    int RemovePort(uint port);
    bool ContainsPort(uint port) const { return m_portList.contains(port); }
    int GetPortCount() const { return m_portList.size(); }
    QList<uint> GetPortList() const { return m_portList; }
    int SetPortList(const QList<uint> &v) { m_portList = v; return 0; }
};

#endif // TZN_NETWORK_RECORDS_H
