#include "test_services.h"

#include <QMutexLocker>

int CTestStore::RecordPosition(const QByteArray &mac)
{
    int position = -1;
    if (!SearchModelDataInfo(mac, m_modelDataInfoList, position)) {
        StModelDataInfo record;
        record.SetMacAddr(mac);
        m_modelDataInfoList.append(record);
        position = m_modelDataInfoList.size() - 1;
    }
    return position;
}

void CTestStore::Add(const QByteArray &mac, const QString &modelName, const QString &firmwareRevision,
                     const QString &serial)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    StModelDataInfo &record = m_modelDataInfoList[RecordPosition(mac)];
    record.SetModelName(modelName);
    StModelDetailInfo detail = record.GetDetailInfo();
    detail.SetFirmwareRevision(firmwareRevision);
    detail.SetSerialNo(serial);
    record.SetDetailInfo(detail);
}

void CTestStore::SetFuncInfo(const QByteArray &mac, const StModelFuncInfo &info)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    m_modelDataInfoList[RecordPosition(mac)].SetFuncInfo(info);
}

void CTestStore::Clear()
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    m_modelDataInfoList.clear();
}

QString CTestServices::GetSettingIniData(int keyId) const
{
    return m_settingIni.value(keyId, QStringLiteral(""));
}

void CTestServices::SetFwMaxReplyCount(int count)
{
    QMutexLocker lock(&m_mxProgress);
    m_fw.m_max = count;
}

void CTestServices::SetFwReplyCount(int count, const unsigned char *mac)
{
    QMutexLocker lock(&m_mxProgress);
    m_fw.m_counts.append(count);
    m_fwCountMacs.append(mac ? QByteArray(reinterpret_cast<const char *>(mac), 6) : QByteArray());
}

void CTestServices::SetConfigMaxReplyCount(int count)
{
    QMutexLocker lock(&m_mxProgress);
    m_config.m_max = count;
}

void CTestServices::SetConfigReplyCount(int count)
{
    QMutexLocker lock(&m_mxProgress);
    m_config.m_counts.append(count);
}

template <class T>
T CTestServices::Copy(const T &recorded) const
{
    QMutexLocker lock(&m_mxProgress);
    return recorded;
}

int CTestServices::FwMax() const { return Copy(m_fw.m_max); }
QList<int> CTestServices::FwCounts() const { return Copy(m_fw.m_counts); }
QList<QByteArray> CTestServices::FwCountMacs() const { return Copy(m_fwCountMacs); }
int CTestServices::ConfigMax() const { return Copy(m_config.m_max); }
QList<int> CTestServices::ConfigCounts() const { return Copy(m_config.m_counts); }

void CTestServices::ClearProgress()
{
    QMutexLocker lock(&m_mxProgress);
    m_fw = StProgress();
    m_fwCountMacs.clear();
    m_config = StProgress();
}
