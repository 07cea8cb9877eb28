// The detail read of a 52-port stack (two 28-port units, 52 ports counted),
// bulk road against per-port road: exchanges and time per read. Needs root:
// both switches are played by the Python simulator on a private veth link.
// Usage: bench_detail_read [reads per road, default 10]
// The simulator answers each request in well under a millisecond of its own
// work but in Python; the per-port figure is bounded by it, so the ratio of
// exchanges is the figure that carries over to real switches.

#include "model_info.h"
#include "network_controller.h"
#include "network_manager.h"
#include "sim_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace {

const QByteArray kBulk = QByteArray::fromHex("024600000001");
const QByteArray kPerPort = QByteArray::fromHex("024600000002");
constexpr int kUnitPorts = 28;
constexpr int kStackPorts = 52;
constexpr qint64 kWord1G = 0x0E000000;

// Header 1 0 3 0 1 (two units, no list), then units 2 and 3 (port bases 0
// and 200), each with one word per port.
QString TableAnswer()
{
    QStringList words{"1", "0", "3", "0", "1"};
    for (int unit = 2; unit <= 3; ++unit) {
        words << QString::number(unit) << QString::number(kUnitPorts) << "0";
        for (int port = 0; port < kUnitPorts; ++port)
            words << QString::number(kWord1G);
    }
    return words.join(QStringLiteral(", "));
}

QByteArray Scenario()
{
    const QString agent = QStringLiteral(R"({"name": "%1", "mac": "%2", "model": "GRV8796P-28GT",
      "behaviour": "normal", %3
      "params": [{"key": "status-port-speed", "value": 6}, {"key": "status-poe-state", "value": 1}],
      "ext": [{"key": "status-port-all", "parts": [[%4]]}]})");
    const QString bulk = agent.arg(QStringLiteral("bulk"), CSimSession::MacText(kBulk), QString(), TableAnswer());
    // The same switch without the bulk tables: they are answered "not supported".
    const QString perPort = agent.arg(QStringLiteral("perport"), CSimSession::MacText(kPerPort),
                                      QStringLiteral(R"("param_behaviour": {"status-port-all": 6},)"),
                                      TableAnswer());
    return QStringLiteral("{\"agents\": [%1, %2]}").arg(bulk, perPort).toUtf8();
}

class CBenchStore : public CModelInfo
{
public:
    ~CBenchStore() override
    {
        StopRequestAllThread();
        for (int i = 0; i < 500 && !IsFinishAllThread(); ++i)
            QThread::msleep(10);
    }
    // A stack of two units whose switch announces all three port tables.
    void PutStack(const QByteArray &mac)
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        StModelDataInfo record;
        record.SetMacAddr(mac);
        record.SetModelName(QStringLiteral("GRV8796P-28GT"));
        record.SetModuleNameList({"GRV8796P-28GT", "GRV8796P-28GT", "None", "None"});
        record.SetPortCount(kStackPorts - 4);
        StModelFuncInfo func;
        func.SetValue(2, 2);
        func.SetValue(3, 0x07);
        record.SetFuncInfo(func);
        record.m_detailInfo.SetFirmwareRevision(QStringLiteral("Rev.9.99.99"));
        m_modelDataInfoList.append(record);
    }

protected:
    void StartPoESupplyAllLocked(const QByteArray &) override {}
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!CSimSession::Available()) {
        std::fprintf(stderr, "needs root (network namespaces and raw capture)\n");
        return 2;
    }
    CSimRig rig;
    QString error;
    if (!rig.StartSession(Scenario(), 600, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    CBenchStore *store = new CBenchStore;
    CNetworkManager manager;
    rig.m_services.m_store = store;
    rig.m_services.m_manager = &manager;
    if (!rig.StartController<CNetworkController>(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    store->PutStack(kBulk);
    store->PutStack(kPerPort);
    std::printf("ports counted: %d\n", store->GetModelDataInfoPortCnt(kBulk));

    int status = 0;
    for (const QByteArray &mac : {kBulk, kPerPort}) {
        const QString agent = mac == kBulk ? QStringLiteral("bulk") : QStringLiteral("perport");
        rig.m_session.Clear();
        TznThreadFlag stop{0};
        TznThreadFlag request{0};
        QElapsedTimer clock;
        clock.start();
        int failures = 0;
        for (int i = 0; i < reads; ++i)
            failures += store->GetSwDetailInfo(&stop, &request, mac) == 0 ? 0 : 1;
        const qint64 elapsed = clock.elapsed();
        const int exchanges = CSimSession::RequestedKeys(rig.m_session.Log(agent)).size();
        QList<StModelPortInfo> ports;
        store->GetModelPortInfo(mac, ports);
        std::printf("%-8s road: %d reads, %.1f exchanges and %.1f ms per read, %d linked ports stored, %d failed\n",
                    qPrintable(agent), reads, double(exchanges) / reads, double(elapsed) / reads,
                    int(ports.size()), failures);
        if (failures != 0 || ports.size() != kStackPorts)
            status = 1;
    }
    rig.Stop(&error);
    delete store;
    return status;
}
