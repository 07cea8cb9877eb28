#ifndef TEST_SERVICES_H
#define TEST_SERVICES_H

// The main window's side for tests: a device information store whose records
// a test writes directly, and a services object that hands out that store and
// a controller, answers setting.ini keys from a map and records the transfer
// progress it is told (from any thread).

#include "main_window_services.h"
#include "model_info.h"
#include "tzn_device_records.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

class CNetworkController;

class CTestStore : public CModelInfo
{
public:
    // Creates the device's record, or replaces model name, firmware revision
    // and serial number of an existing one.
    void Add(const QByteArray &mac, const QString &modelName, const QString &firmwareRevision = QString(),
             const QString &serial = QString());
    // The device's function information; the record is made when missing.
    void SetFuncInfo(const QByteArray &mac, const StModelFuncInfo &info);
    // Forgets every record.
    void Clear();

private:
    // The device's place in the list, where a new record is made when
    // missing; call with m_mutexModelDataInfo held.
    int RecordPosition(const QByteArray &mac);
};

class CTestServices : public CMainWindowServices
{
public:
    CModelInfo *GetCModelInfo() const override { return m_store; }
    CNetworkController *GetCNetworkController() const override { return m_controller; }
    // m_settingIni's text for the key; "" when missing.
    QString GetSettingIniData(int keyId) const override;

    void SetFwMaxReplyCount(int count) override;
    void SetFwReplyCount(int count, const unsigned char *mac) override;
    void SetConfigMaxReplyCount(int count) override;
    void SetConfigReplyCount(int count) override;

    CModelInfo *m_store = nullptr;
    CNetworkController *m_controller = nullptr;
    // Fill before the code under test runs; it is read without a lock.
    QMap<int, QString> m_settingIni;

    // The recorded progress, as copies. FwMax()/ConfigMax() are the last
    // maximum told (0 when none since ClearProgress()).
    int FwMax() const;
    QList<int> FwCounts() const;
    // The device MACs that came with the firmware counts, in the same order
    // (empty when the caller passed none).
    QList<QByteArray> FwCountMacs() const;
    int ConfigMax() const;
    QList<int> ConfigCounts() const;
    void ClearProgress();

private:
    // One kind of progress: the last maximum told and every count since.
    struct StProgress
    {
        int m_max = 0;
        QList<int> m_counts;
    };
    // A copy of a recorded field, taken under the lock.
    template <class T>
    T Copy(const T &recorded) const;

    mutable QMutex m_mxProgress;
    StProgress m_fw;
    QList<QByteArray> m_fwCountMacs;
    StProgress m_config;
};

#endif // TEST_SERVICES_H
