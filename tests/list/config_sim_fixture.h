#ifndef CONFIG_SIM_FIXTURE_H
#define CONFIG_SIM_FIXTURE_H

// What the CONFIG transfer tests share: simulated switches that hold a
// CONFIG of their own (the first line names their model), a controller
// against them, and readings of the simulator's request log and transfer
// report, which its own codec decodes.

#include "network_controller.h"
#include "sim_rig.h"
#include "timing_slack.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace config_sim {

// The engine's reply time-out in the tests: half the real one.
constexpr int kTimeoutPercent = 50;
const QString kModel = QStringLiteral("GRV9768-10KZ");

inline QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("0240000000") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

// The CONFIG switch n holds: its model's line, then seeded bytes.
inline QByteArray HeldConfig(int n, int size = 1100)
{
    return (kModel + QStringLiteral("\n")).toLatin1() + CSimSession::SeededBytes(size, static_cast<quint32>(n));
}

inline QJsonObject Agent(int n, const QJsonObject &extra = {})
{
    QJsonObject agent{{"name", QStringLiteral("sw%1").arg(n)},
                      {"mac", CSimSession::MacText(MacOf(n))},
                      {"model", kModel},
                      {"config", QJsonObject{{"hex", QString::fromLatin1(HeldConfig(n).toHex())}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        agent.insert(it.key(), it.value());
    return agent;
}

inline bool StartRig(CSimRig &rig, const QJsonArray &agents)
{
    const QByteArray scenario = QJsonDocument(QJsonObject{{"agents", agents}}).toJson(QJsonDocument::Compact);
    QString error;
    if (!rig.StartSession(scenario, 900, &error)) {
        qWarning() << error;
        return false;
    }
    rig.m_services.m_store = &rig.m_store;
    CNetworkController *controller = rig.StartController<CNetworkController>(&error);
    if (!controller) {
        qWarning() << error;
        return false;
    }
    controller->SetTimeoutPercent(kTimeoutPercent);
    return true;
}

// The CONFIG transfer starts (kind 2, subtype 2) in the log, in order: the
// switch each went to and its body.
struct StStart
{
    QString dst;
    QJsonObject body;
};
inline QList<StStart> ConfigStarts(CSimRig &rig)
{
    QList<StStart> starts;
    for (const QJsonValue &value : rig.m_session.Log()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("kind")).toInt() == 2 && entry.value(QStringLiteral("subtype")).toInt() == 2)
            starts.append({entry.value(QStringLiteral("dst")).toString(), entry.value(QStringLiteral("body")).toObject()});
    }
    return starts;
}

// The file switch n holds now (read back through the simulator's control).
inline QByteArray HeldBySwitch(CSimRig &rig, int n)
{
    const QJsonObject answer = rig.Sim(QStringLiteral("config_held %1").arg(CSimSession::MacText(MacOf(n))));
    return QByteArray::fromHex(answer.value(QStringLiteral("held")).toString().toLatin1());
}

inline void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), qint64(data.size()));
}

inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace config_sim

#endif // CONFIG_SIM_FIXTURE_H
