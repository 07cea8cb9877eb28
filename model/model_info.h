#ifndef MODEL_INFO_H
#define MODEL_INFO_H

// The device information store: one StModelDataInfo per device MAC, kept in a
// list behind one mutex. Every getter hands out a copy, never a pointer into
// the list. So far it answers only the record and model-number questions of
// the common helpers; the records are filled by the store's writers and
// worker threads.

#include "device_info_store.h"
#include "tzn_device_records.h"
#include "tzn_result.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

class CModelInfo : public QObject, public CDeviceInfoStore
{
    Q_OBJECT
public:
    // mainWindow is the owner; it is not made the QObject parent.
    explicit CModelInfo(QObject *mainWindow = nullptr);
    ~CModelInfo() override;

    // The position of the first record with that MAC (same length, same
    // bytes); false when none. The caller holds m_mutexModelDataInfo.
    static bool SearchModelDataInfo(const QByteArray &mac, const QList<StModelDataInfo> &list,
                                    int &position);

    // Copies the device's record into out; out stays as passed when the MAC
    // has no record. Returns 0.
    int GetModelDataInfo(const QByteArray &mac, StModelDataInfo &out) override;

    // The device-model table index of the device: 66 for a Dante device, the
    // index of its model name otherwise (0 only for an empty name, 67 when
    // the name is unknown).
    int GetModelNo(const QByteArray &mac) override;
    int GetModelNo(const QByteArray &mac, const StModelDataInfo &record);

    // 0 when the record is a Dante device, -1 otherwise. Dante support must
    // be on (the main window's flag) and the record marked as Dante device.
    int IsModelTypeDante(const QByteArray &mac, const StModelDataInfo &record);

    // Stores the model name, creating the device's record when missing. 0.
    int SetModelDataModelName(const QByteArray &mac, const QString &name);
    // Copies the device's detail sub-record; out stays as passed when the
    // MAC has no record. 0.
    int GetModelDetailInfo(const QByteArray &mac, StModelDetailInfo &out) override;
    // Replaces the detail sub-record of a listed device; 0, or -1 when the
    // MAC has no record.
    int SetModelDetailInfo(const QByteArray &mac, const StModelDetailInfo &detail) override;
    // Replaces the unit status tables named by tableMask (bit 0 table 1,
    // bit 1 table 2, bit 2 table 3) and nothing else of the detail record,
    // under the lock; 0, or -1 when the MAC has no record.
    int SetModelDetailUnitStatusTables(const QByteArray &mac, int tableMask, const StUnitStatusTable &table1,
                                       const StUnitStatusTable &table2,
                                       const StUnitStatusTable &table3) override;
    // The firmware-update-in-progress byte of the device (0 when unknown).
    // While it is 1 the request engine refuses every request to the device.
    uint8_t GetModelFwUpdateExec(const QByteArray &mac) override;
    // Sets that byte; 0, or -1 when the MAC has no record.
    int SetModelFwUpdateExec(const QByteArray &mac, uint8_t flag) override;
    // Firmware transfer progress (bytes sent, or -1 on failure). flag 0 also
    // addresses the switch settings window, 1 only the agent dialog.
    void EmitNotifyStatusFWUpdate(qint64 value, const StTznRetWithSwitchResult &result, int flag) override;

signals:
    void NotifyStatusFWUpdate(qint64 value, int result, int switchResult, int otherError);
    void NotifyStatusFWUpdateSetting(qint64 value, int result, int switchResult, int otherError);

protected:
    QList<StModelDataInfo> m_modelDataInfoList;
    QMutex m_mutexModelDataInfo;
};

#endif // MODEL_INFO_H
