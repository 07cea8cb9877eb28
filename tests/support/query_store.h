// What the device query tests share: a store that takes a record as a
// search reply would have left it, and the simulator's request log as text.

#ifndef TZN_QUERY_STORE_H
#define TZN_QUERY_STORE_H

#include "model_info.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QThread>

// The store with a way to put a record as the search reply would have left
// it, without the PoE pass that a real search reply starts.
class CQueryStore : public CModelInfo
{
public:
    ~CQueryStore() override
    {
        StopRequestAllThread();
        for (int i = 0; i < 500 && !IsFinishAllThread(); ++i)
            QThread::msleep(10);
    }
    void PutRecord(const QByteArray &mac, const QString &model, int portCount, const StModelFuncInfo &func)
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (SearchModelDataInfo(mac, m_modelDataInfoList, position))
            m_modelDataInfoList.removeAt(position);
        StModelDataInfo record;
        record.SetMacAddr(mac);
        record.SetModelName(model);
        record.SetPortCount(portCount);
        record.SetFuncInfo(func);
        // A firmware new enough for the bulk reads, so that the support
        // check does not ask the switch for it.
        record.m_detailInfo.SetFirmwareRevision(QStringLiteral("Rev.9.99.99"));
        m_modelDataInfoList.append(record);
    }

protected:
    void StartPoESupplyAllLocked(const QByteArray &) override {}
};

// "key" or "key[index]" for every parameter and extended-function request.
inline QStringList Requests(const QJsonArray &log)
{
    QStringList out;
    for (const QJsonValue &value : log) {
        const QJsonObject entry = value.toObject();
        const QString key = entry.value(QStringLiteral("key")).toString();
        if (key.isEmpty())
            continue;
        const QJsonArray index = entry.value(QStringLiteral("index")).toArray();
        out.append(index.isEmpty() ? key : QStringLiteral("%1[%2]").arg(key).arg(index.at(0).toInt()));
    }
    return out;
}

#endif // TZN_QUERY_STORE_H
