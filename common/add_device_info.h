#ifndef ADD_DEVICE_INFO_H
#define ADD_DEVICE_INFO_H

// The device-model table: what the program knows about every switch and
// access point model it recognises (kind, ports, firmware image layout,
// feature gates, images). Built once on first use, read-only afterwards, so
// any thread may read it without a lock once GetInstance has returned.
//
// Callers turn a reported model name into a row index with GetIndex and pass
// that index to the accessors. Every accessor answers an index outside 0..67
// (negative ones included) with a fixed fallback value.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Pixel position of one port's image on a front-panel image.
struct StPortPosition {
    int x;
    int y;
};

// One row of the table. Defaults are those that SetDefault gives.
struct StAddDeviceInfo {
    int m_category = 4;              // 0 switch, 2 wireless access point, 4 other
    int m_index = 0;                 // the row's own index
    QString m_modelName;             // as devices report it
    int m_groupId = 21;              // per-model support group; 21 = none
    bool m_vlanInfoSupported = false;
    int m_vlanIdGetType = 3;
    bool m_poeOverBudgetCaution = false;
    int m_poeKind = 0;
    int m_fwUpdateType = 1;
    int m_portCount = 0;
    int m_settingGroupCount = 0;
    bool m_hasVirtualController = false;
    bool m_configTransferSupported = false;
    bool m_fwUpdateGateEnabled = false;
    QString m_fwUpdateGate = QStringLiteral("disable");
    bool m_fwHeaderScrambled = false;
    QString m_fwModelCode;
    int m_fwModelCodeStart = 0;
    int m_fwModelCodeEnd = 0;        // inclusive
    int m_fwRevisionOffset = 0;
    bool m_fwRevisionAscii = false;
    bool m_sfpRxPowerSupported = false;
    QString m_switchNameGate = QStringLiteral("hidden");
    int m_wirelessModuleRange = 0;   // 1: +8..+23, 2: +8..+31, 0: none
    bool m_radioPanelSwitch = false;
    bool m_webSettingVisible = false;
    bool m_baseSettingVisible = false;
    bool m_switchSettingSupported = false;
    int m_powerSavingKind = 2;       // 0 mode texts, 1 on/off texts, 2 no line
    bool m_poePowerReported = false;
    bool m_fwUpdateSupported = false;
    bool m_ipAddressSettingVisible = false;
    double m_poeMaxSupplyPower = 70.0;
    double m_poeDefaultRemainingPower = 63.0;
    bool m_bandwidthTabVisible = false;
    bool m_poeControlSupported = false;
    const StPortPosition *m_portPositionTable = nullptr;
    int m_portPositionCount = 0;     // elements of m_portPositionTable
    QList<int> m_reversedPortList;   // 1000 = every port, 1001 = every even port
    bool m_largePortImage = false;
    QList<int> m_sfpPortList;        // unit-local port numbers
    QList<int> m_qsfpPortList;
    bool m_stackSupported = false;
    ushort m_firstSharedPort = 0xFFFF; // 0xFFFF = none
    bool m_hasThirdRadio = false;
    bool m_aliveCheckColumnVisible = false;
    bool m_powerColumnVisible = false;
    bool m_poePauseColumnVisible = false;
    bool m_aliveCheckTarget = true;
    QList<int> m_noPoeSupplyPortList;
    QStringList m_colorPrefixList;
    QStringList m_colorModelNameList;
    QStringList m_panelImageList;
    QStringList m_iconImageList;
};

struct StPortStateImages;

class CAddDeviceInfoManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRowCount = 68;
    static constexpr int kEmptyIndex = 0;
    static constexpr int kDanteIndex = 66;
    static constexpr int kUnknownIndex = 67;
    static constexpr ushort kNoSharedPort = 0xFFFF;

    static CAddDeviceInfoManager *GetInstance();

    // First row whose model name equals name exactly; kUnknownIndex when none.
    int GetIndex(const QString &name) const;

    // A copy of a whole row (defaults for an index outside 0..67), for
    // checks that look at every column at once.
    StAddDeviceInfo GetDeviceInfo(int index) const;

    // ---- Simple accessors ----------------------------------------------
    int GetCategory(int index) const;
    int GetGroupId(int index) const;
    int GetPortCount(int index) const;
    bool IsVlanInfoSupported(int index) const;
    int GetVlanIdGetType(int index) const;
    bool IsPoeOverBudgetCaution(int index) const;
    int GetPoeKind(int index) const;
    int GetFwUpdateType(int index) const;
    int GetSettingGroupCount(int index) const;
    bool HasVirtualController(int index) const;
    bool IsConfigTransferSupported(int index) const;
    bool IsFwUpdateGateEnabled(int index) const;
    QString GetFwUpdateGate(int index) const;
    bool IsFwHeaderScrambled(int index) const;
    QString GetFwModelCode(int index) const;
    int GetFwModelCodeStart(int index) const;
    int GetFwModelCodeEnd(int index) const;
    int GetFwRevisionOffset(int index) const;
    bool IsFwRevisionAscii(int index) const;
    bool IsSfpRxPowerSupported(int index) const;
    int GetWirelessModuleRange(int index) const;
    bool HasRadioPanelSwitch(int index) const;
    bool IsWebSettingVisible(int index) const;
    bool IsBaseSettingVisible(int index) const;
    bool IsSwitchSettingSupported(int index) const;
    bool IsPoePowerReported(int index) const;
    bool IsFwUpdateSupported(int index) const;
    // True for every model of the table (rows 1 to 65): the agent list
    // gives such an agent its settings button.
    bool GetModelFlag56(int index) const { return index >= 1 && index <= 65; }
    bool IsIpAddressSettingVisible(int index) const;
    float GetPoeMaxSupplyPower(int index) const;
    float GetPoeDefaultRemainingPower(int index) const;
    bool IsBandwidthTabVisible(int index) const;
    bool IsPoeControlSupported(int index) const;
    const StPortPosition *GetPortPositionTable(int index) const;
    // The number of pairs in that table (0 without one): a pair beyond it
    // does not exist, whatever port asks for it.
    int GetPortPositionCount(int index) const;
    bool IsLargePortImage(int index) const;
    bool IsStackSupported(int index) const;
    ushort GetFirstSharedPort(int index) const;
    bool HasThirdRadio(int index) const;
    bool IsAliveCheckColumnVisible(int index) const;
    bool IsPowerColumnVisible(int index) const;
    bool IsPoePauseColumnVisible(int index) const;
    bool IsAliveCheckTarget(int index) const;

    // ---- Ports (global port numbers; compared modulo 200) ----------------
    bool GetSfpPortList(int index, QList<int> &out) const;
    bool GetQsfpPortList(int index, QList<int> &out) const;
    // comboMedium: the combo-port state the port readers store, 1 = SFP side.
    bool IsSfpPort(int index, int port, int comboMedium) const;
    bool IsQsfpPort(int index, int port, int comboMedium) const;
    bool IsPortImageReversed(int index, int port) const;
    bool IsPoeSupplyPort(int index, int port) const;

    // ---- Colour variants -------------------------------------------------
    bool HasColorVariants(int index) const;
    QString GetVariantName(int index, const QString &serialNumber) const;
    bool IsColorModelName(int index, const QString &name) const;

    // ---- Feature gates and texts -----------------------------------------
    bool IsSwitchNameSettingVisible(int index, const QString &deviceRevision) const;
    QString GetPowerSavingText(int index, int state) const;

    // ---- Image paths (resource paths under kResourceRoot) ----------------
    QString GetDeviceIconPath(int index, const QString &colorModelName) const;
    QString GetPanelImagePath(int index, const QString &colorModelName, bool radioFlag) const;
    QString GetIconImageName(int index, const QString &colorModelName, quint8 flag) const
    {
        return GetPanelImagePath(index, colorModelName, flag != 0);
    }
    QString GetErrorPortImagePath(int index, int port, int comboMedium) const;
    QString GetWarningPortImagePath(int index, int port, int comboMedium) const;
    QString GetLinkSpeedImagePath(int index, int port, int comboMedium, int linkSpeed) const;
    QString GetBandwidthImagePath(int index, int port, int comboMedium, int usageLevel,
                                  int linkSpeed, bool stopped) const;
    QString GetPoeImagePath(int index, int port, int poeStatus, int comboMedium) const;

    // Access-point sub-addresses: apMac and otherMac are 6-byte MACs.
    // True when otherMac is the virtual controller / a wireless module of
    // the access point apMac of model index.
    bool IsVirtualControllerMac(int index, const QByteArray &apMac, const QByteArray &otherMac) const;
    bool IsWirelessModuleMac(int index, const QByteArray &apMac, const QByteArray &otherMac) const;

    static const char *const kResourceRoot; // ":/TZNmonitor/Resources/"

private:
    CAddDeviceInfoManager();
    ~CAddDeviceInfoManager() override = default;
    Q_DISABLE_COPY(CAddDeviceInfoManager)

    void SetDefault(int index);
    void SetModelInfo(int index);
    const StAddDeviceInfo *Row(int index) const;
    int ChooseImageByColor(const StAddDeviceInfo &row, const QString &colorModelName) const;
    QString PortStateImagePath(int index, int port, int comboMedium, const StPortStateImages &images) const;

    StAddDeviceInfo m_info[kRowCount];
};

// Fills row `index` (1..65) with the model's values over the defaults.
// Kept in its own file so the 65 rows stay one readable block of data.
void FillAddDeviceInfoRow(int index, StAddDeviceInfo &row);
// Points the filled row `index` (1..65) at its panel position table.
void AssignPanelPositions(int index, StAddDeviceInfo &row);

#endif // ADD_DEVICE_INFO_H
