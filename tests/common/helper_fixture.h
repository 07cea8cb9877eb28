#ifndef HELPER_FIXTURE_H
#define HELPER_FIXTURE_H

// A device information store that a test fills directly, and main window
// services that hand it out, for the helpers that read the store.

#include "main_window_services.h"
#include "model_info.h"

#include <QMutexLocker>

class TestStore : public CModelInfo
{
public:
    void AddRecord(const StModelDataInfo &record)
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        m_modelDataInfoList.append(record);
    }
};

class TestServices : public CMainWindowServices
{
public:
    CModelInfo *GetCModelInfo() const override { return m_store; }
    int GetDispSlavesMode() const override { return m_dispSlavesMode; }
    bool IsDanteEnable() const override { return m_danteEnable; }

    CModelInfo *m_store = nullptr;
    int m_dispSlavesMode = 0;
    bool m_danteEnable = false;
};

inline StModelDataInfo MakeRecord(const QByteArray &mac, const QString &modelName)
{
    StModelDataInfo record;
    record.SetMacAddr(mac);
    record.SetModelName(modelName);
    return record;
}

#endif // HELPER_FIXTURE_H
