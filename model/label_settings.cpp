// The users' label records: queries, the edits that rewrite the label
// settings file, and the records made for devices as they appear.
//
// Every edit changes the list under the label list mutex and releases it
// before it writes the file: the writer takes the file lock first and the
// label list mutex inside it, so holding the list mutex here would invert
// that order.

#include "model_info.h"

#include "tzn_standard_c_lib.h"

#include <QMutexLocker>

#include <cmath>
#include <functional>

namespace {

constexpr double kMaxPower = 90.0;

} // namespace

// ======== Queries ========

QString CModelInfo::GetModelLabel(const QByteArray &mac)
{
    // The text is copied out while the mutex is held. An empty answer can mean no record or a
    // record without a label; GetModelDataDispName treats both alike and goes on to the next name
    // it can show.
    QMutexLocker lock(&m_mutexModelLabelInfo);
    int position = 0;
    if (!FindModelLabelInfo(mac, position))
        return QString();
    return m_modelLabelInfoList.at(position).GetModelLabel();
}

// Returns 0 whether or not a record exists. With no record, out keeps what the caller put into it,
// so a caller that must tell the cases apart has to prepare out beforehand.
int CModelInfo::GetModelLabelInfo(const QByteArray &mac, StModelLabelInfo &out)
{
    QMutexLocker lock(&m_mutexModelLabelInfo);
    int position = 0;
    if (FindModelLabelInfo(mac, position))
        out = m_modelLabelInfoList.at(position);
    return 0;
}

// A device without a record counts as enabled, so false can come only from a stored record whose
// flag is off. ChangeModelSnaplShotEnable answers true for a missing record to match.
bool CModelInfo::GetSnapShotEnable(const QByteArray &mac)
{
    if (mac == QByteArray(6, '\0'))
        return true;
    QMutexLocker lock(&m_mutexModelLabelInfo);
    int position = 0;
    if (!FindModelLabelInfo(mac, position))
        return true;
    return m_modelLabelInfoList.at(position).GetSnapShotEnable();
}

// ======== Edits ========

int CModelInfo::EditModelLabelInfo(const QByteArray &mac, bool appendMissing,
                                   const std::function<bool(StModelLabelInfo &)> &edit)
{
    {
        // The inner block exists to end this lock before the save below. Lookup and edit share one
        // lock, so the position cannot go stale between them.
        QMutexLocker lock(&m_mutexModelLabelInfo);
        int position = 0;
        if (FindModelLabelInfo(mac, position)) {
            // The edit runs with the list mutex held and should touch nothing but the record it is
            // given. Its false means that nothing changed, which spares the file a rewrite.
            if (!edit(m_modelLabelInfoList[position]))
                return 0;
        } else {
            if (!appendMissing)
                return 0;
            StModelLabelInfo record;
            record.SetMacAddr(mac);
            // The edit's answer is ignored here: the record itself is new, so it is appended and
            // saved even when the value asked for equals the default of a fresh record.
            edit(record);
            m_modelLabelInfoList.append(record);
        }
    }
    // Reached after a change or an append. The result of the save is passed on, while the early
    // returns above give 0, so 0 also covers a missing record and a value that was already there.
    return SaveLabelSettingFile();
}

// True means that the label in the list was replaced. False covers both a device without a record
// and a label that is already the same. The edit runs before EditModelLabelInfo returns, so it can
// set the local flag by reference.
bool CModelInfo::ChangeModelLabel(const QByteArray &mac, const QString &label)
{
    bool changed = false;
    EditModelLabelInfo(mac, false, [&](StModelLabelInfo &record) {
        if (record.GetModelLabel() == label)
            return false;
        record.SetModelLabel(label);
        changed = true;
        return true;
    });
    return changed;
}

int CModelInfo::ChangeModelIcon(const QByteArray &mac, const QString &icon)
{
    // The icon names a file of the icon folder; anything with a path in it
    // would not read back.
    if (!IsAcceptableIconName(icon))
        return -1;
    // A device without a record is left without one and the call returns 0; -1 is kept for a
    // refused icon name.
    return EditModelLabelInfo(mac, false, [&](StModelLabelInfo &record) {
        if (record.GetModelIcon() == icon)
            return false;
        record.SetModelIcon(icon);
        return true;
    });
}

int CModelInfo::ChangeModelMaker(const QByteArray &mac, const QString &maker)
{
    return EditModelLabelInfo(mac, false, [&](StModelLabelInfo &record) {
        if (record.GetModelMaker() == maker)
            return false;
        record.SetModelMaker(maker);
        return true;
    });
}

int CModelInfo::ChangeModelName(const QByteArray &mac, const QString &modelName)
{
    // Unlike the label, icon and maker edits, this one creates the missing record, so a model name
    // can be stored before anything else is known about the device.
    return EditModelLabelInfo(mac, true, [&](StModelLabelInfo &record) {
        if (record.GetModelName() == modelName)
            return false;
        record.SetModelName(modelName);
        return true;
    });
}

// A switch-over rather than a set: each call on an existing record inverts the flag and writes the
// file. The new state is returned so that the caller need not read it back.
bool CModelInfo::ChangeModelSnaplShotEnable(const QByteArray &mac)
{
    bool enabled = true;
    EditModelLabelInfo(mac, false, [&](StModelLabelInfo &record) {
        enabled = !record.GetSnapShotEnable();
        record.SetSnapShotEnable(enabled);
        return true;
    });
    return enabled;
}

// The range test below is written as a negated "inside" test because comparisons with NaN are
// false: NaN is refused together with values outside the range. With isSet false the value is not
// range-checked.
int CModelInfo::ChangeModelPowerConsumption(const QByteArray &mac, bool isSet, double value)
{
    // The file keeps one decimal between 0 and 90 W: anything else would be
    // dropped at the next read, so it is refused here.
    if (isSet && !(value >= 0.0 && value <= kMaxPower))
        return -1;
    // Rounds to one decimal: 12.36 becomes 123.6, then 124, then 12.4. The finite test matters for
    // the unset case, which skips the range check; a stored NaN would never compare equal below
    // and would force a save on each call.
    const double stored = std::isfinite(value) ? std::round(value * 10.0) / 10.0 : 0.0;
    return EditModelLabelInfo(mac, true, [&](StModelLabelInfo &record) {
        // The comparison uses the rounded value, so asking for 12.36 when 12.4 is stored changes
        // nothing and leaves the file alone.
        if (record.GetPowerConsumptionSet() == isSet && record.GetPowerConsumption() == stored)
            return false;
        record.SetPowerConsumptionSet(isSet);
        record.SetPowerConsumption(stored);
        return true;
    });
}

int CModelInfo::ChangeConfirmExist(const QByteArray &mac, bool enable)
{
    return EditModelLabelInfo(mac, true, [&](StModelLabelInfo &record) {
        if (record.GetConfirmExist() == enable)
            return false;
        record.SetConfirmExist(enable);
        return true;
    });
}

int CModelInfo::ChangePoEPause(const QByteArray &mac, bool enable)
{
    return EditModelLabelInfo(mac, true, [&](StModelLabelInfo &record) {
        if (record.GetPoePause() == enable)
            return false;
        record.SetPoePause(enable);
        return true;
    });
}

int CModelInfo::ChangeAccessBrowseUrl(const QByteArray &mac, const QString &url)
{
    // Only web pages are opened for a device; the file would refuse
    // anything else at the next read.
    if (!IsAcceptableBrowseUrl(url))
        return -1;
    // The address has passed the check by now, so a refused one neither alters a record nor
    // creates one.
    return EditModelLabelInfo(mac, true, [&](StModelLabelInfo &record) {
        if (record.GetAccessBrowseUrl() == url)
            return false;
        record.SetAccessBrowseUrl(url);
        return true;
    });
}

int CModelInfo::ChangeConfigApplyInfo(const QByteArray &mac, const QString &applyTime, const QString &applyFile)
{
    // Both fields are compared before the answer is given, so a call that changes time and file
    // together costs a single save. A device without a record is skipped.
    return EditModelLabelInfo(mac, false, [&](StModelLabelInfo &record) {
        bool changed = false;
        if (record.GetConfigApplyTime() != applyTime) {
            record.SetConfigApplyTime(applyTime);
            changed = true;
        }
        if (record.GetConfigApplyFile() != applyFile) {
            record.SetConfigApplyFile(applyFile);
            changed = true;
        }
        return changed;
    });
}

// ======== Records for devices that appear ========

int CModelInfo::SetLabelSettingDefaultModelName(const QByteArray &mac, const QString &modelName)
{
    // Fills a gap only: a model name already in the record stays. The list alone is changed and no
    // file is written here. SetModelDataInfoList calls this after it has released the model list
    // mutex, since the label list mutex comes first.
    QMutexLocker lock(&m_mutexModelLabelInfo);
    int position = 0;
    if (FindModelLabelInfo(mac, position)) {
        StModelLabelInfo &record = m_modelLabelInfoList[position];
        if (record.GetModelName().isEmpty())
            record.SetModelName(modelName);
    } else {
        StModelLabelInfo record;
        record.SetMacAddr(mac);
        record.SetModelName(modelName);
        m_modelLabelInfoList.append(record);
    }
    return 0;
}

int CModelInfo::UpdateModelLabelInfoList(const QList<StCompareMatchInfo> &matches)
{
    // Fetched once, before the mutex is taken, and then compared with each match.
    const QByteArray pcMac = GetPcMacAddress();
    QMutexLocker lock(&m_mutexModelLabelInfo);
    for (const StCompareMatchInfo &match : matches) {
        const QByteArray mac = match.GetMacAddr();
        int position = 0;
        const bool found = FindModelLabelInfo(mac, position);
        StModelLabelInfo created;
        if (!found) {
            // New records of this kind start with empty configuration texts.
            created = StModelLabelInfo(mac, QString(), QString(), GetOuiMakerName(mac), QString(), true, 0.0,
                                       false, false, false, QString());
            created.SetConfigApplyFile(QString());
            created.SetConfigApplyTime(QString());
        }
        // The reference points either into the list or at the local record. It stays valid because
        // the list grows only at the end of a pass that works on the local one. A MAC that occurs
        // twice in the matches is found in the list the second time.
        StModelLabelInfo &record = found ? m_modelLabelInfoList[position] : created;
        if (found && record.GetModelMaker().isEmpty())
            record.SetModelMaker(GetOuiMakerName(mac));
        // Label list before model list: GetModelType takes the latter.
        if (GetModelType(match.GetParentMacAddr()) == WirelessAp && match.GetPort() == -1)
            record.SetSnapShotEnable(false);
        if (!pcMac.isEmpty() && mac == pcMac)
            record.SetSnapShotEnable(false);
        // This test comes last and overrides the two above. A terminal behind an access point that
        // has a model name is of type Other and ends up enabled; one without a name is Unknown and
        // stays disabled. A Dante device also keeps what the earlier tests left.
        const int type = GetModelType(mac);
        if (type == Switch || type == WirelessAp || type == Other)
            record.SetSnapShotEnable(true);
        if (!found)
            m_modelLabelInfoList.append(created);
    }
    return 0;
}

int CModelInfo::InitLabelSettingData()
{
    // Both lists are held for the whole walk, label list first. Taking them the other way round
    // could deadlock with UpdateModelLabelInfoList, which asks for the model list while it holds
    // the label list.
    QMutexLocker labelLock(&m_mutexModelLabelInfo);
    QMutexLocker modelLock(&m_mutexModelDataInfo);
    for (StModelLabelInfo &label : m_modelLabelInfoList) {
        int position = 0;
        if (!FindModelDataInfo(label.GetMacAddr(), position))
            continue;
        StModelDataInfo &record = m_modelDataInfoList[position];
        const QString name = CreateDefaultLabelName(record);
        record.SetDefaultLabelName(name);
        // The default label name is refreshed on each run, but a label record takes it as its
        // model name only while it has none.
        if (label.GetModelName().isEmpty())
            label.SetModelName(name);
    }
    return 0;
}

// ======== Colour model names ========

int CModelInfo::syncColorModelNameInfo(const QByteArray &mac, const StModelDataInfo &record)
{
    // The record is the caller's copy, so the model list mutex is not needed here and must not be
    // held, because the label list mutex is taken below.
    if (!IsMakerOwnMac(mac) || record.GetColorModelName().isEmpty())
        return 0;
    bool found = false;
    {
        QMutexLocker lock(&m_mutexModelLabelInfo);
        int position = 0;
        if (FindModelLabelInfo(mac, position)) {
            StModelLabelInfo &label = m_modelLabelInfoList[position];
            label.SetModelName(record.GetModelName());
            label.SetColorModelName(record.GetColorModelName());
            found = true;
        }
    }
    // Carried out of the block as a flag so that the file is written after the list mutex is
    // released. No comparison is made above, so each call that finds a record saves the file.
    if (found)
        SaveLabelSettingFile();
    return 0;
}

int CModelInfo::SetModelDataColorModelName(const QByteArray &mac, const QString &colorModelName)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    // In an existing record, a colour name equal to the plain model name is not stored, and the
    // former colour name stays. The update time is stamped only for a record created below.
    if (FindModelDataInfo(mac, position)) {
        StModelDataInfo &record = m_modelDataInfoList[position];
        if (colorModelName != record.GetModelName())
            record.SetColorModelName(colorModelName);
        return 0;
    }
    StModelDataInfo record;
    record.SetMacAddr(mac);
    record.SetUpdateTime(QDateTime::currentDateTime());
    record.SetColorModelName(colorModelName);
    m_modelDataInfoList.append(record);
    return 0;
}
