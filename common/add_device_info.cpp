/*
 * Answers questions about a device model from a fixed table of rows, most of them by reading one
 * column of one row. The constructor gives each row its defaults, lets the two external fill
 * functions write rows 1 to 65, and stamps each row with its own number. Lookups then go through
 * Row, which checks the index once, so an accessor only has to decide what a null row means to it.
 * The image methods go further: they classify the port from the row's port lists and the combo
 * state, pick a file name by size and state code, and prefix the resource root.
 */
#include "add_device_info.h"

#include "tzn_standard_c_lib.h"

// The trailing slash is part of the contract: ResourcePath joins root and file name with no
// separator of its own.
const char *const CAddDeviceInfoManager::kResourceRoot = ":/TZNmonitor/Resources/";

namespace {

// An empty name yields the bare root, not an empty string. A caller that tests isEmpty() therefore
// sees the difference between a lookup that was refused (empty) and one that ended with no image
// name (root only).
QString ResourcePath(const QString &name)
{
    return QLatin1String(CAddDeviceInfoManager::kResourceRoot) + name;
}

// Per-model port lists hold unit-local numbers; a stack member's ports carry
// the unit base (a multiple of 200).
int UnitPort(int port)
{
    // Port 413 becomes 13 and port 200 becomes 0. The unsigned cast keeps the result within 0..199
    // for negative input too: -1 becomes 95, where a signed remainder would stay negative. The
    // 1000 and 1001 markers in the reversed list rely on that range, as no unit port can equal
    // them.
    return static_cast<int>(static_cast<unsigned>(port) % 200u);
}

// Bandwidth usage levels 0..10 as the percentages of their images.
const int kUsagePercent[11] = {5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

// Starting value in the link speed and bandwidth lookups, kept when no case there picks another
// image. It is a complete file name, so no size suffix may be added to it.
const char *const kDefaultPortImage = "mmf_1000_mini.png";

} // namespace

CAddDeviceInfoManager *CAddDeviceInfoManager::GetInstance()
{
    // The language guarantees that concurrent first calls run the constructor once. The object has
    // static storage and a private destructor, so callers share the pointer and can't delete it.
    static CAddDeviceInfoManager instance;
    return &instance;
}

CAddDeviceInfoManager::CAddDeviceInfoManager()
    : QObject(nullptr)
{
    // The images live in the static common library; make sure its resource
    // block is linked in and registered whenever the table is.
    Q_INIT_RESOURCE(device_images);
    // Defaults must come first, because the fill step writes over them and leaves untouched
    // whatever a model does not set. The reverse order would wipe the model data.
    for (int i = 0; i < kRowCount; ++i) {
        SetDefault(i);
        SetModelInfo(i);
    }
}

void CAddDeviceInfoManager::SetDefault(int index)
{
    if (index < 0 || index >= kRowCount)
        return;
    // The defaults are the member initialisers of StAddDeviceInfo, so a new column gets its
    // default there and needs no line here.
    m_info[index] = StAddDeviceInfo();
}

void CAddDeviceInfoManager::SetModelInfo(int index)
{
    // Row 0 leaves here with pure defaults; its m_index is already 0 from them.
    if (index <= kEmptyIndex || index >= kRowCount)
        return;
    // Rows 66 and 67 skip the fill and keep default values, including an empty model name and
    // empty image lists. Only their m_index is set below.
    if (index < kDanteIndex) {
        FillAddDeviceInfoRow(index, m_info[index]);
        // Runs after the fill because it expects a row that already holds its model's values.
        AssignPanelPositions(index, m_info[index]);
    }
    m_info[index].m_index = index;
}

// The one bounds check behind the accessors. The pointer leads into m_info, so it stays valid as
// long as the singleton does, and callers must test it for null before use.
const StAddDeviceInfo *CAddDeviceInfoManager::Row(int index) const
{
    if (index < 0 || index >= kRowCount)
        return nullptr;
    return &m_info[index];
}

// A linear, case-sensitive search. An empty name matches row 0, whose name is never filled, and so
// gives kEmptyIndex and not kUnknownIndex. Row 66 can't be reached by name: its own name is empty
// as well, and row 0 comes first.
int CAddDeviceInfoManager::GetIndex(const QString &name) const
{
    for (int i = 0; i < kRowCount; ++i) {
        if (m_info[i].m_modelName == name)
            return i;
    }
    return kUnknownIndex;
}

StAddDeviceInfo CAddDeviceInfoManager::GetDeviceInfo(int index) const
{
    const StAddDeviceInfo *row = Row(index);
    // The fallback has m_index 0, so the result for a bad index looks the same as row 0. Check the
    // index itself if the two must be told apart.
    return row ? *row : StAddDeviceInfo();
}

// ---- Simple accessors ------------------------------------------------------

#define TZN_ROW_ACCESSOR(type, name, member, fallback) \
    type CAddDeviceInfoManager::name(int index) const  \
    {                                                  \
        const StAddDeviceInfo *row = Row(index);       \
        return row ? type(row->member) : type(fallback); \
    }

// The last argument answers only an index outside the table and need not equal the column's
// default. GetPoeMaxSupplyPower gives 0 for index 68 but 70 for row 0, and IsAliveCheckTarget
// gives false for -1 but true for row 0. The cast in the macro also narrows the two power columns
// from double to float.
TZN_ROW_ACCESSOR(int, GetCategory, m_category, 4)
TZN_ROW_ACCESSOR(int, GetGroupId, m_groupId, 21)
TZN_ROW_ACCESSOR(int, GetPortCount, m_portCount, 0)
TZN_ROW_ACCESSOR(bool, IsVlanInfoSupported, m_vlanInfoSupported, false)
TZN_ROW_ACCESSOR(int, GetVlanIdGetType, m_vlanIdGetType, 3)
TZN_ROW_ACCESSOR(bool, IsPoeOverBudgetCaution, m_poeOverBudgetCaution, false)
TZN_ROW_ACCESSOR(int, GetPoeKind, m_poeKind, 0)
TZN_ROW_ACCESSOR(int, GetFwUpdateType, m_fwUpdateType, 1)
TZN_ROW_ACCESSOR(int, GetSettingGroupCount, m_settingGroupCount, 0)
TZN_ROW_ACCESSOR(bool, HasVirtualController, m_hasVirtualController, false)
TZN_ROW_ACCESSOR(bool, IsConfigTransferSupported, m_configTransferSupported, false)
TZN_ROW_ACCESSOR(bool, IsFwUpdateGateEnabled, m_fwUpdateGateEnabled, false)
TZN_ROW_ACCESSOR(QString, GetFwUpdateGate, m_fwUpdateGate, QString())
TZN_ROW_ACCESSOR(bool, IsFwHeaderScrambled, m_fwHeaderScrambled, false)
TZN_ROW_ACCESSOR(QString, GetFwModelCode, m_fwModelCode, QString())
TZN_ROW_ACCESSOR(int, GetFwModelCodeStart, m_fwModelCodeStart, 0)
TZN_ROW_ACCESSOR(int, GetFwModelCodeEnd, m_fwModelCodeEnd, 0)
TZN_ROW_ACCESSOR(int, GetFwRevisionOffset, m_fwRevisionOffset, 0)
TZN_ROW_ACCESSOR(bool, IsFwRevisionAscii, m_fwRevisionAscii, false)
TZN_ROW_ACCESSOR(bool, IsSfpRxPowerSupported, m_sfpRxPowerSupported, false)
TZN_ROW_ACCESSOR(int, GetWirelessModuleRange, m_wirelessModuleRange, 0)
TZN_ROW_ACCESSOR(bool, HasRadioPanelSwitch, m_radioPanelSwitch, false)
TZN_ROW_ACCESSOR(bool, IsWebSettingVisible, m_webSettingVisible, false)
TZN_ROW_ACCESSOR(bool, IsBaseSettingVisible, m_baseSettingVisible, false)
TZN_ROW_ACCESSOR(bool, IsSwitchSettingSupported, m_switchSettingSupported, false)
TZN_ROW_ACCESSOR(bool, IsPoePowerReported, m_poePowerReported, false)
TZN_ROW_ACCESSOR(bool, IsFwUpdateSupported, m_fwUpdateSupported, false)
TZN_ROW_ACCESSOR(bool, IsIpAddressSettingVisible, m_ipAddressSettingVisible, false)
TZN_ROW_ACCESSOR(float, GetPoeMaxSupplyPower, m_poeMaxSupplyPower, 0.0f)
TZN_ROW_ACCESSOR(float, GetPoeDefaultRemainingPower, m_poeDefaultRemainingPower, 0.0f)
TZN_ROW_ACCESSOR(bool, IsBandwidthTabVisible, m_bandwidthTabVisible, false)
TZN_ROW_ACCESSOR(bool, IsPoeControlSupported, m_poeControlSupported, false)
TZN_ROW_ACCESSOR(bool, IsLargePortImage, m_largePortImage, false)
TZN_ROW_ACCESSOR(bool, IsStackSupported, m_stackSupported, false)
TZN_ROW_ACCESSOR(ushort, GetFirstSharedPort, m_firstSharedPort, kNoSharedPort)
TZN_ROW_ACCESSOR(bool, HasThirdRadio, m_hasThirdRadio, false)
TZN_ROW_ACCESSOR(bool, IsAliveCheckColumnVisible, m_aliveCheckColumnVisible, false)
TZN_ROW_ACCESSOR(bool, IsPowerColumnVisible, m_powerColumnVisible, false)
TZN_ROW_ACCESSOR(bool, IsPoePauseColumnVisible, m_poePauseColumnVisible, false)
TZN_ROW_ACCESSOR(bool, IsAliveCheckTarget, m_aliveCheckTarget, false)

#undef TZN_ROW_ACCESSOR

const StPortPosition *CAddDeviceInfoManager::GetPortPositionTable(int index) const
{
    const StAddDeviceInfo *row = Row(index);
    return row ? row->m_portPositionTable : nullptr;
}

// Reports 0 whenever the table pointer is null, even if the row holds a count, so a loop bounded
// by this value never dereferences a null table.
int CAddDeviceInfoManager::GetPortPositionCount(int index) const
{
    const StAddDeviceInfo *row = Row(index);
    return row && row->m_portPositionTable ? row->m_portPositionCount : 0;
}

// ---- Ports -------------------------------------------------------------------

bool CAddDeviceInfoManager::GetSfpPortList(int index, QList<int> &out) const
{
    // Cleared before any check so that a false return leaves an empty list and not the caller's
    // earlier contents. False covers both a bad index and a model without such ports. The numbers
    // handed out are unit-local, so a stack member's base still has to be added.
    out.clear();
    const StAddDeviceInfo *row = Row(index);
    if (!row || row->m_sfpPortList.isEmpty())
        return false;
    out = row->m_sfpPortList;
    return true;
}

bool CAddDeviceInfoManager::GetQsfpPortList(int index, QList<int> &out) const
{
    // Same contract as GetSfpPortList: empty output with false, unit-local numbers with true.
    out.clear();
    const StAddDeviceInfo *row = Row(index);
    if (!row || row->m_qsfpPortList.isEmpty())
        return false;
    out = row->m_qsfpPortList;
    return true;
}

// Port 225 is looked up as 25. The row's first shared port is only tested for being set and is not
// compared with the port, so on such a model comboMedium decides for every listed port. When this
// answers false for a listed combo port, the image methods go on to treat it as an ordinary port.
bool CAddDeviceInfoManager::IsSfpPort(int index, int port, int comboMedium) const
{
    const StAddDeviceInfo *row = Row(index);
    if (!row || !row->m_sfpPortList.contains(UnitPort(port)))
        return false;
    // On a model with shared (combo) ports a listed port is an SFP port only
    // while its SFP side is in use.
    if (row->m_firstSharedPort != kNoSharedPort)
        return comboMedium == 1;
    return true;
}

// The combo state has no influence here; the parameter only keeps the signature in line with
// IsSfpPort.
bool CAddDeviceInfoManager::IsQsfpPort(int index, int port, int /*comboMedium*/) const
{
    const StAddDeviceInfo *row = Row(index);
    return row && row->m_qsfpPortList.contains(UnitPort(port));
}

bool CAddDeviceInfoManager::IsPortImageReversed(int index, int port) const
{
    const StAddDeviceInfo *row = Row(index);
    if (!row)
        return false;
    const int unitPort = UnitPort(port);
    // The list is read in order and the 1001 marker ends the search for every port, so single odd
    // ports must stand before it. With {1, 1001} port 1 is reversed; with {1001, 1} it is not.
    // Port 202 maps to 2 and counts as even, since the unit base of 200 keeps parity.
    for (int element : row->m_reversedPortList) {
        if (element == 1000)
            return true;
        if (element == 1001)
            return unitPort % 2 == 0;
        if (element == unitPort)
            return true;
    }
    return false;
}

bool CAddDeviceInfoManager::IsPoeSupplyPort(int index, int port) const
{
    const StAddDeviceInfo *row = Row(index);
    if (!row)
        return false;
    // The list names exceptions, so any port not in it counts as supplying. Neither the port count
    // nor the model's PoE columns are consulted.
    return !row->m_noPoeSupplyPortList.contains(UnitPort(port));
}

// ---- Colour variants ---------------------------------------------------------

bool CAddDeviceInfoManager::HasColorVariants(int index) const
{
    const StAddDeviceInfo *row = Row(index);
    // A single prefix means there is nothing to choose between; GetVariantName applies the same
    // limit.
    return row && row->m_colorPrefixList.size() > 1;
}

QString CAddDeviceInfoManager::GetVariantName(int index, const QString &serialNumber) const
{
    const StAddDeviceInfo *row = Row(index);
    if (!row || row->m_colorPrefixList.size() < 2)
        return QString();
    int position = 0;
    // The prefix list and the model name list are parallel, so entry i of one belongs to entry i
    // of the other. The first match wins, so a prefix that begins another one must be listed after
    // it. A serial number that matches nothing takes the first variant.
    for (int i = 0; i < row->m_colorPrefixList.size(); ++i) {
        if (serialNumber.startsWith(row->m_colorPrefixList.at(i), Qt::CaseInsensitive)) {
            position = i;
            break;
        }
    }
    // value() gives an empty string if the name list is shorter than the prefix list, where at()
    // would assert or read out of range.
    return row->m_colorModelNameList.value(position);
}

bool CAddDeviceInfoManager::IsColorModelName(int index, const QString &name) const
{
    const StAddDeviceInfo *row = Row(index);
    // An exact match, stricter than ChooseImageByColor, which ignores case and accepts a longer
    // name.
    return row && row->m_colorModelNameList.contains(name, Qt::CaseSensitive);
}

// ---- Feature gates and texts -------------------------------------------------

bool CAddDeviceInfoManager::IsSwitchNameSettingVisible(int index, const QString &deviceRevision) const
{
    const StAddDeviceInfo *row = Row(index);
    if (!row)
        return false;
    const QString &gate = row->m_switchNameGate;
    // Tested before the "show" gate, so an unknown device revision hides the setting even on
    // models that otherwise always show it.
    if (gate.isEmpty() || deviceRevision.isEmpty())
        return false;
    if (gate == QLatin1String("hidden"))
        return false;
    if (gate == QLatin1String("show"))
        return true;
    const QByteArray minimum = ConvertRevisionStringToBytes(gate);
    const QByteArray device = ConvertRevisionStringToBytes(deviceRevision);
    // The comparison below receives bare pointers without lengths, so both arrays must be known to
    // hold at least three bytes first. A revision that converts to fewer hides the setting.
    if (minimum.size() < 3 || device.size() < 3)
        return false;
    return IsRevisionNotNewer(reinterpret_cast<const unsigned char *>(minimum.constData()),
                              reinterpret_cast<const unsigned char *>(device.constData()));
}

QString CAddDeviceInfoManager::GetPowerSavingText(int index, int state) const
{
    const StAddDeviceInfo *row = Row(index);
    if (!row || row->m_powerSavingKind == 2 || state < 0)
        return QString();
    // The leading line break lets the text be appended to an existing one. A state above 1 adds no
    // wording, which leaves the label alone.
    QString text = QStringLiteral("\n") + tr("省電力機能：");
    if (row->m_powerSavingKind == 0) {
        if (state == 0)
            text += tr("ノーマルモード");
        else if (state == 1)
            text += tr("エコノミーモード");
    } else if (row->m_powerSavingKind == 1) {
        if (state == 0)
            text += tr("無効");
        else if (state == 1)
            text += tr("有効");
    }
    return text;
}

// ---- Images ------------------------------------------------------------------

int CAddDeviceInfoManager::ChooseImageByColor(const StAddDeviceInfo &row,
                                              const QString &colorModelName) const
{
    // Tests whether the given name begins with a list entry, not the reverse, so a name with an
    // extra suffix still finds its colour. The first hit wins: with entries "AB" and "AB-W", the
    // name "AB-W" yields 0. No match, or an empty list, also yields 0, the first image.
    for (int i = 0; i < row.m_colorModelNameList.size(); ++i) {
        if (colorModelName.startsWith(row.m_colorModelNameList.at(i), Qt::CaseInsensitive))
            return i;
    }
    return 0;
}

QString CAddDeviceInfoManager::GetDeviceIconPath(int index, const QString &colorModelName) const
{
    // The three special rows are answered before the table lookup because their image lists are
    // empty and would yield only the bare root.
    if (index == kEmptyIndex)
        return QStringLiteral("icon/A00_default.png");
    if (index == kDanteIndex)
        return ResourcePath(QStringLiteral("icon_Dante.png"));
    if (index == kUnknownIndex)
        return ResourcePath(QStringLiteral("icon_unknowndevice.png"));
    const StAddDeviceInfo *row = Row(index);
    if (!row)
        return QString();
    const int position = ChooseImageByColor(*row, colorModelName);
    // If the list has no entry for the chosen colour, the first image stands in. With one icon and
    // position 2, value(2, value(0)) returns entry 0, so a model may share one image among its
    // colours.
    return ResourcePath(row->m_iconImageList.value(position, row->m_iconImageList.value(0)));
}

QString CAddDeviceInfoManager::GetPanelImagePath(int index, const QString &colorModelName,
                                                 bool radioFlag) const
{
    if (index == kEmptyIndex || index == kDanteIndex || index == kUnknownIndex)
        return QString();
    const StAddDeviceInfo *row = Row(index);
    if (!row)
        return QString();
    int position = ChooseImageByColor(*row, colorModelName);
    // On these models the panel list is indexed by radio state, so the flag replaces the colour
    // position instead of combining with it.
    if (row->m_radioPanelSwitch)
        position = radioFlag ? 1 : 0;
    return ResourcePath(row->m_panelImageList.value(position, row->m_panelImageList.value(0)));
}

// The port images of one state, large and mini, by the port's kind: SFP,
// QSFP, a port drawn upside down, any other port.
struct StPortStateImages {
    const char *sfp[2];
    const char *qsfp[2];
    const char *down[2];
    const char *up[2];
};

QString CAddDeviceInfoManager::PortStateImagePath(int index, int port, int comboMedium,
                                                  const StPortStateImages &images) const
{
    const StAddDeviceInfo *row = Row(index);
    if (!row)
        return QString();
    // Index into each name pair of StPortStateImages: 0 is the large image, 1 the mini one.
    const int size = row->m_largePortImage ? 0 : 1;
    const char *name = images.up[size];
    // The order sets the precedence: connector type outranks orientation, so a reversed SFP port
    // still gets the SFP image. A combo port whose SFP side is not in use fails the first test and
    // ends up with the upward or downward image.
    if (IsSfpPort(index, port, comboMedium))
        name = images.sfp[size];
    else if (IsQsfpPort(index, port, comboMedium))
        name = images.qsfp[size];
    else if (IsPortImageReversed(index, port))
        name = images.down[size];
    return ResourcePath(QLatin1String(name));
}

QString CAddDeviceInfoManager::GetErrorPortImagePath(int index, int port, int comboMedium) const
{
    // The groups follow the field order of StPortStateImages: SFP, QSFP, reversed, other. The mini
    // column uses one image for both SFP and QSFP.
    static const StPortStateImages kImages = {{"sfp_!.png", "mmf_!_mini.png"},
                                              {"qsfp28_!.png", "mmf_!_mini.png"},
                                              {"abnormal_down.png", "abnormal_down_mini.png"},
                                              {"abnormal_upward.png", "abnormal_upward_mini.png"}};
    return PortStateImagePath(index, port, comboMedium, kImages);
}

QString CAddDeviceInfoManager::GetWarningPortImagePath(int index, int port, int comboMedium) const
{
    static const StPortStateImages kImages = {{"sfp_!_ylw.png", "sfp_!_ylw_mini.png"},
                                              {"qsfp28_!_ylw.png", "sfp_!_ylw_mini.png"},
                                              {"abnormal_down_ylw.png", "abnormal_down_ylw_mini.png"},
                                              {"abnormal_up_ylw.png", "abnormal_up_ylw_mini.png"}};
    return PortStateImagePath(index, port, comboMedium, kImages);
}

QString CAddDeviceInfoManager::GetLinkSpeedImagePath(int index, int port, int comboMedium,
                                                     int linkSpeed) const
{
    const StAddDeviceInfo *row = Row(index);
    if (!row)
        return QString();
    const bool large = row->m_largePortImage;
    QString name = QLatin1String(kDefaultPortImage);

    // SFP and QSFP ports return from their own blocks, so the speed codes in the switch further
    // down apply to the remaining ports only.
    if (IsSfpPort(index, port, comboMedium)) {
        if (large) {
            if (linkSpeed == 7)
                name = QStringLiteral("sfp_color_10g.png");
            else if (linkSpeed == 13)
                name = QStringLiteral("sfp_color_25g.png");
            else
                name = QStringLiteral("sfp_color_1000base.png");
        } else if (linkSpeed == 7) {
            // The only mini SFP image tied to a speed; other codes keep the default image.
            name = QStringLiteral("link_color_sfp_10g_mini.png");
        }
        return ResourcePath(name);
    }
    if (IsQsfpPort(index, port, comboMedium)) {
        if (large && linkSpeed == 8)
            name = QStringLiteral("qsfp28_color_stack-link.png");
        else if (large && linkSpeed == 16)
            name = QStringLiteral("qsfp28_color_100g.png");
        return ResourcePath(name);
    }

    // Holds the name without size suffix or extension, which the last line adds. Speed 9 on a mini
    // model gives "link_color_2.5gbase_t_mini.png", on a large one "link_color_2.5gbase_t.png".
    QString base;
    switch (linkSpeed) {
    case 0:
        return ResourcePath(QString()); // no link: no image
    case 2:
    case 3:
        base = QStringLiteral("link_color_10base");
        break;
    case 4:
    case 5:
        base = QStringLiteral("link_color_100base");
        break;
    case 6:
        base = QStringLiteral("link_color_1000base_t");
        break;
    case 7:
        base = QStringLiteral("link_color_10gbase_t");
        break;
    case 9:
        base = QStringLiteral("link_color_2.5gbase_t");
        break;
    case 10:
        base = QStringLiteral("link_color_5gbase_t");
        break;
    case 11:
        base = QStringLiteral("abnormal_upward");
        break;
    default:
        // Returns directly because the default name already carries its "_mini.png" ending.
        return ResourcePath(name);
    }
    return ResourcePath(base + (large ? QStringLiteral(".png") : QStringLiteral("_mini.png")));
}

QString CAddDeviceInfoManager::GetBandwidthImagePath(int index, int port, int comboMedium,
                                                     int usageLevel, int linkSpeed,
                                                     bool stopped) const
{
    const StAddDeviceInfo *row = Row(index);
    if (!row)
        return QString();
    const bool sfp = IsSfpPort(index, port, comboMedium);
    const bool qsfp = IsQsfpPort(index, port, comboMedium);
    // A stopped port is settled before usage level and link speed are looked at, so neither can
    // alter its image.
    if (stopped)
        return ResourcePath(qsfp ? QStringLiteral("qsfp28_color_stop.png")
                                 : QStringLiteral("sfp_color_stop.png"));

    const bool large = row->m_largePortImage;
    const bool reversed = IsPortImageReversed(index, port);
    QString name = QLatin1String(kDefaultPortImage);
    // Guards the array access below. A level outside 0..10 keeps the default image.
    if (usageLevel >= 0 && usageLevel <= 10) {
        // Level 0 maps to 5 and level 3 to 30. Later assignments overwrite earlier ones, so QSFP
        // beats SFP, which beats orientation. Level 3 on a large reversed ordinary port gives
        // "bandwidth_down_30.png".
        const QString p = QString::number(kUsagePercent[usageLevel]);
        if (large) {
            name = QStringLiteral("bandwidth_up_") + p + QStringLiteral(".png");
            if (reversed)
                name = QStringLiteral("bandwidth_down_") + p + QStringLiteral(".png");
            if (sfp)
                name = QStringLiteral("sfp_bandwidth_") + p + QStringLiteral(".png");
            if (qsfp)
                name = QStringLiteral("qsfp28_bandwidth_") + p + QStringLiteral(".png");
        } else {
            name = QStringLiteral("bandwidth_up_") + p + QStringLiteral("_mini.png");
            if (reversed)
                name = QStringLiteral("bandwidth_down_") + p + QStringLiteral("_mini.png");
            if (sfp)
                name = QStringLiteral("sfp_bandwidth_up_") + p + QStringLiteral("_mini.png");
        }
    }
    // Link state comes last so that it can replace what the usage level chose. A cleared name
    // makes the method return the bare resource root.
    if (!sfp) {
        if (linkSpeed == 0)
            name.clear();
        else if (linkSpeed == 11)
            name = large ? QStringLiteral("abnormal_upward.png") : QStringLiteral("abnormal_upward_mini.png");
    } else if (!qsfp) {
        if (linkSpeed == 0)
            name.clear();
        else if (linkSpeed == 11 && large)
            name = QStringLiteral("sfp_!.png"); // the SFP error image, as elsewhere
    }
    return ResourcePath(name);
}

QString CAddDeviceInfoManager::GetPoeImagePath(int index, int port, int poeStatus, int comboMedium) const
{
    const StAddDeviceInfo *row = Row(index);
    // A model without PoE control gets a truly empty string, the same answer as a bad index.
    if (!row || !row->m_poeControlSupported)
        return QString();
    if (IsSfpPort(index, port, comboMedium))
        return ResourcePath(QStringLiteral("sfp_color_stop.png"));
    if (IsQsfpPort(index, port, comboMedium))
        return ResourcePath(QStringLiteral("qsfp28_color_stop.png"));

    QString base;
    switch (poeStatus) {
    case 0:
    case 9:
    case 14:
    case 17:
        // With comboMedium 1 this is reached only by a port missing from the SFP list, since a
        // listed one has already returned above.
        if (comboMedium == 1)
            return ResourcePath(QStringLiteral("sfp_color_stop.png"));
        base = QStringLiteral("poe_stop");
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        // Codes 2 to 6 become classes 0 to 4.
        base = QStringLiteral("poe_class") + QString::number(poeStatus - 2);
        break;
    case 18:
    case 19:
    case 20:
    case 21:
        // The class numbering continues after a gap in the codes, hence the other offset: 18
        // becomes class 5 and 21 class 8.
        base = QStringLiteral("poe_class") + QString::number(poeStatus - 13);
        break;
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
        base = QStringLiteral("poe_irregular");
        break;
    default: // 1 (not supplied) and unknown codes: no image
        return QString();
    }
    // Must precede the extension: a reversed port with code 4 gives "poe_class2_r.png". Size plays
    // no part, as these images have no mini form here.
    if (IsPortImageReversed(index, port))
        base += QStringLiteral("_r");
    return ResourcePath(base + QStringLiteral(".png"));
}

// ---- Access-point sub-addresses ------------------------------------------------

namespace {

// Requiring exactly six bytes on both sides also protects the callers, which read byte 5 with at()
// straight after a true answer.
bool SameFirstFiveBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == 6 && b.size() == 6 && a.left(5) == b.left(5);
}

} // namespace

bool CAddDeviceInfoManager::IsVirtualControllerMac(int index, const QByteArray &apMac,
                                                   const QByteArray &otherMac) const
{
    if (!HasVirtualController(index) || !SameFirstFiveBytes(apMac, otherMac))
        return false;
    // The cast matters where plain char is signed: 0x80 would read as -128 and fail to follow
    // 0x7F, although 128 is 127 + 1.
    const int own = static_cast<unsigned char>(apMac.at(5));
    const int other = static_cast<unsigned char>(otherMac.at(5));
    return other == own + 1; // no wrap: an address ending in 0xFF has none
}

bool CAddDeviceInfoManager::IsWirelessModuleMac(int index, const QByteArray &apMac,
                                                const QByteArray &otherMac) const
{
    const int range = GetWirelessModuleRange(index);
    // Anything but 1 or 2 must be turned away here, because the final test treats every value
    // other than 1 as the wide window. A bad index arrives as 0 and is refused too.
    if ((range != 1 && range != 2) || !SameFirstFiveBytes(apMac, otherMac))
        return false;
    const int own = static_cast<unsigned char>(apMac.at(5));
    const int other = static_cast<unsigned char>(otherMac.at(5));
    // Negative when the other address is lower, which the lower bound of 8 rejects. For an own
    // byte of 0x10, range 1 accepts 0x18 to 0x27 and range 2 accepts 0x18 to 0x2F.
    const int offset = other - own;
    // The modules' addresses follow the access point's own; one that would
    // pass 0xFF carries into the fifth byte, so the window does not wrap.
    return offset >= 8 && offset <= (range == 1 ? 23 : 31);
}
