// The device queries that read a switch's, access point's or Dante device's
// common and detail information into the store. Until the query layer is in
// place they do nothing and report that nothing was read.

#include "model_info.h"

int CModelInfo::GetSwCommonInfo(const TznThreadFlag *, const TznThreadFlag *, const QByteArray &)
{
    return -1;
}

int CModelInfo::GetSwDetailInfo(const TznThreadFlag *, const TznThreadFlag *, const QByteArray &)
{
    return -1;
}

int CModelInfo::GetWlapDetailInfo(const TznThreadFlag *, const TznThreadFlag *, const QByteArray &)
{
    return -1;
}

int CModelInfo::GetDanteCommonInfo(const TznThreadFlag *, const TznThreadFlag *, const QByteArray &)
{
    return -1;
}

int CModelInfo::GetDanteDetailInfo(const TznThreadFlag *, const TznThreadFlag *, const QByteArray &)
{
    return -1;
}

int CModelInfo::GetDanteDetailInfo2nd(const TznThreadFlag *, const TznThreadFlag *, const QByteArray &)
{
    return -1;
}
