/*
 * Carries out the work of the device records that goes beyond plain field access: bounds and
 * length checks on writes, searches by port or unit, and resets to defaults. The per-unit getters
 * all go through FindPeripheralInfo, so an unlisted unit yields default values instead of an
 * error. The three port searches share one template and give an index into the record's own list.
 * The colour name is derived from the stored serial number, so it depends on that field being
 * filled first.
 */
#include "tzn_device_records.h"

#include "add_device_info.h"

namespace {

// Position of the first element whose port is port.
template <typename T>
bool FindByPort(const QList<T> &list, int port, int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).m_port == port) {
            position = i;
            return true;
        }
    }
    // position keeps the caller's old value here, so it may be used only after a true result.
    return false;
}

// Refuses a long text whole instead of cutting it: 128 code units are stored, 129 leave field as
// it was.
bool SetLimitedText(QString &field, const QString &value)
{
    if (value.length() > StModelLabelInfo::kMaxTextLength)
        return false;
    field = value;
    return true;
}

} // namespace

// ---- StModelFuncInfo --------------------------------------------------------

qint32 StModelFuncInfo::GetValue(int index) const
{
    // The check must come before the cast, which would turn -1 into a huge index. The 0 returned
    // here looks the same as a stored 0.
    if (index < 0 || index >= kValueCount)
        return 0;
    return m_values[static_cast<size_t>(index)];
}

int StModelFuncInfo::SetValue(int index, qint32 value)
{
    if (index < 0 || index >= kValueCount)
        return -1;
    m_values[static_cast<size_t>(index)] = value;
    return 0;
}

// ---- StModelDetailInfo ------------------------------------------------------

int StModelDetailInfo::SetSerialNo(const QString &value)
{
    // Only the exact text "@" counts as no serial number; "@1" would be stored unchanged.
    if (value == QLatin1String("@"))
        m_serialNo = QString();
    else
        m_serialNo = value;
    return 0;
}

int StModelDetailInfo::SetPeripheralList(const QList<StPeripheralInfo> &list)
{
    // Clearing comes before the empty check, so -1 does not mean that the old entries were kept.
    m_peripheralList.clear();
    if (list.isEmpty())
        return -1;
    m_peripheralList = list;
    return 0;
}

StPeripheralInfo StModelDetailInfo::FindPeripheralInfo(int unitId) const
{
    for (const StPeripheralInfo &info : m_peripheralList) {
        if (info.m_unitId == unitId)
            return info;
    }
    // The default entry spares the getters below a not-found case; its m_unitId of -1 tells it
    // from a listed unit.
    return StPeripheralInfo();
}

QList<QPair<int, quint16>> StModelDetailInfo::GetPeripheralSlotValueList(int unitId) const
{
    return FindPeripheralInfo(unitId).m_slotValueList;
}

int StModelDetailInfo::GetPeripheralState(int unitId) const
{
    return FindPeripheralInfo(unitId).m_state;
}

QList<QPair<int, int>> StModelDetailInfo::GetUnitFanList(int unitId) const
{
    QList<QPair<int, int>> fans;
    // The loop's reference to the member keeps the whole temporary record alive until the loop
    // ends. Widening from quint16 keeps 65535 positive.
    for (const QPair<int, quint16> &fan : FindPeripheralInfo(unitId).m_slotValueList)
        fans.append(qMakePair(fan.first, static_cast<int>(fan.second)));
    return fans;
}

QList<StModelDetailInfo::StPowerSupply> StModelDetailInfo::GetUnitPowerSupplyList(int unitId) const
{
    QList<StPowerSupply> supplies;
    for (const StPeripheralModuleInfo &module : FindPeripheralInfo(unitId).m_moduleList)
        supplies.append(StPowerSupply{module.m_number, module.m_values[0], module.m_statusText});
    return supplies;
}

QList<StPeripheralModuleInfo> StModelDetailInfo::GetPeripheralModuleList(int unitId) const
{
    return FindPeripheralInfo(unitId).m_moduleList;
}

QPair<int, int> StModelDetailInfo::GetPeripheralLevel(int unitId) const
{
    // One lookup serves both values, so they come from the same entry; an unlisted unit gives
    // {255, -1}.
    const StPeripheralInfo info = FindPeripheralInfo(unitId);
    return qMakePair(info.m_level, info.m_code);
}

int StModelDetailInfo::IsPeripheralListChanged(const QList<StPeripheralInfo> &list) const
{
    // Equal lists give 0 and different ones -1, so the result used as a bool is true on a change.
    // The same entries in another order count as a change.
    return list == m_peripheralList ? 0 : -1;
}

// ---- StDanteInfo ------------------------------------------------------------

QStringList StDanteInfo::DefaultClockStatusList()
{
    // Every record starts with it: one shared list instead of six strings
    // made for each.
    static const QStringList list = [] {
        QStringList made;
        for (int i = 0; i < 6; ++i)
            made.append(QStringLiteral("-"));
        return made;
    }();
    return list;
}

void StDanteInfo::Reset()
{
    // The three kept fields must be saved before the assignment below overwrites the whole record.
    // A field added to the struct is reset too unless it is saved and restored here.
    const QString deviceName = m_deviceName;
    const QString productType = m_productType;
    const qint32 activeInterface = m_activeInterface;
    *this = StDanteInfo();
    m_deviceName = deviceName;
    m_productType = productType;
    m_activeInterface = activeInterface;
}

// ---- StModelDataInfo --------------------------------------------------------

bool StModelDataInfo::FindPortInfo(int port, int &position) const
{
    return FindByPort(m_portInfoList, port, position);
}

bool StModelDataInfo::FindPortSurvivalInfo(int port, int &position) const
{
    return FindByPort(m_portSurvivalInfoList, port, position);
}

bool StModelDataInfo::FindPortVlanInfo(int port, int &position) const
{
    return FindByPort(m_vlanInfoList, port, position);
}

int StModelDataInfo::UpdateColorModelName(int modelIndex)
{
    // The result is not refreshed when the serial number changes later, so this has to be called
    // again after SetSerialNo.
    m_colorModelName =
        CAddDeviceInfoManager::GetInstance()->GetVariantName(modelIndex, m_detailInfo.m_serialNo);
    return 0;
}

int StModelDataInfo::ClearDanteInfo()
{
    // m_danteFlag lies outside the sub-record and keeps its value.
    m_danteInfo.Reset();
    return 0;
}

// ---- StModelLabelInfo -------------------------------------------------------

StModelLabelInfo::StModelLabelInfo(const QByteArray &macAddr, const QString &label,
                                   const QString &icon, const QString &maker,
                                   const QString &modelName, bool snapShotEnable,
                                   double powerConsumption, bool powerConsumptionSet,
                                   bool confirmExist, bool poePause,
                                   const QString &accessBrowseUrl)
    : m_macAddr(macAddr), m_icon(icon), m_snapShotEnable(snapShotEnable),
      m_powerConsumption(powerConsumption), m_powerConsumptionSet(powerConsumptionSet),
      m_confirmExist(confirmExist), m_poePause(poePause), m_configApplyTime(),
      m_configApplyFile()
{
    // The results are ignored: a refused text leaves its member at the empty default, and
    // construction goes on.
    SetLimitedText(m_label, label);
    SetLimitedText(m_maker, maker);
    SetLimitedText(m_modelName, modelName);
    SetAccessBrowseUrl(accessBrowseUrl);
}

int StModelLabelInfo::SetModelLabel(const QString &v)
{
    return SetLimitedText(m_label, v) ? 0 : -1;
}

int StModelLabelInfo::SetModelMaker(const QString &v)
{
    return SetLimitedText(m_maker, v) ? 0 : -1;
}

int StModelLabelInfo::SetModelName(const QString &v)
{
    return SetLimitedText(m_modelName, v) ? 0 : -1;
}

int StModelLabelInfo::SetAccessBrowseUrl(const QString &v)
{
    // isEmpty holds for both a null and a "" text, so both end up as null, the mark for the
    // default URL.
    if (v.isEmpty())
        m_accessBrowseUrl = QString();
    else
        m_accessBrowseUrl = v;
    return 0;
}
