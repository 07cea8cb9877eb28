// The Dante information of a device record.

#include "model_info.h"

int CModelInfo::IsDanteTarget(const QByteArray &)
{
    return -1;
}

int CModelInfo::GetDanteInfo(const QByteArray &, StDanteInfo &)
{
    return 0;
}

int CModelInfo::SetDanteDeviceName(const QByteArray &, const QString &)
{
    return 0;
}

int CModelInfo::SetDanteProductType(const QByteArray &, const QString &)
{
    return 0;
}
