#ifndef MODEL_INFO_H
#define MODEL_INFO_H

// The device information store: one StModelDataInfo per device MAC, kept in a
// list behind one mutex. Every getter hands out a copy, never a pointer into
// the list. So far it answers only the record and model-number questions of
// the common helpers; the records are filled by the store's writers and
// worker threads.

#include "tzn_device_records.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

class CModelInfo : public QObject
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
    int GetModelDataInfo(const QByteArray &mac, StModelDataInfo &out);

    // The device-model table index of the device: 66 for a Dante device, the
    // index of its model name otherwise (0 only for an empty name, 67 when
    // the name is unknown).
    int GetModelNo(const QByteArray &mac);
    int GetModelNo(const QByteArray &mac, const StModelDataInfo &record);

    // 0 when the record is a Dante device, -1 otherwise. Dante support must
    // be on (the main window's flag) and the record marked as Dante device.
    int IsModelTypeDante(const QByteArray &mac, const StModelDataInfo &record);

protected:
    QList<StModelDataInfo> m_modelDataInfoList;
    QMutex m_mutexModelDataInfo;
};

#endif // MODEL_INFO_H
