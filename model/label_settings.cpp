// The users' label records and the vendor list. Until the label settings
// file and the vendor list are read, every device has no label of its own,
// takes part in the snapshot comparison and has no known maker.

#include "model_info.h"

QString CModelInfo::GetModelLabel(const QByteArray &)
{
    return QString();
}

int CModelInfo::GetModelLabelInfo(const QByteArray &, StModelLabelInfo &)
{
    return 0;
}

int CModelInfo::SetLabelSettingDefaultModelName(const QByteArray &, const QString &)
{
    return 0;
}

int CModelInfo::ChangeModelMaker(const QByteArray &, const QString &)
{
    return 0;
}

int CModelInfo::ChangeModelName(const QByteArray &, const QString &)
{
    return 0;
}

bool CModelInfo::GetSnapShotEnable(const QByteArray &)
{
    return true;
}

int CModelInfo::syncColorModelNameInfo(const QByteArray &, const StModelDataInfo &)
{
    return 0;
}

QString CModelInfo::GetOuiMakerName(const QByteArray &)
{
    return QString();
}

int CModelInfo::SetModelDataColorModelName(const QByteArray &, const QString &) { return 0; }
int CModelInfo::InitReadSettingFile() { return 0; }
int CModelInfo::ImportLabelSettingFile() { return 0; }
int CModelInfo::InitLabelSettingData() { return 0; }
int CModelInfo::UpdateModelLabelInfoList(const QList<StCompareMatchInfo> &) { return 0; }
bool CModelInfo::ChangeModelLabel(const QByteArray &, const QString &) { return false; }
int CModelInfo::ChangeModelIcon(const QByteArray &, const QString &) { return 0; }
bool CModelInfo::ChangeModelSnaplShotEnable(const QByteArray &) { return true; }
int CModelInfo::ChangeModelPowerConsumption(const QByteArray &, bool, double) { return 0; }
int CModelInfo::ChangeConfirmExist(const QByteArray &, bool) { return 0; }
int CModelInfo::ChangePoEPause(const QByteArray &, bool) { return 0; }
int CModelInfo::ChangeAccessBrowseUrl(const QByteArray &, const QString &) { return 0; }
