// The comparison of a 256-switch network with its snapshot, in memory: a
// tree of 256 switches with 20 devices each, a snapshot of it in which one
// device in ten has since moved to another port, and the time of one
// re-evaluation (compare-match list, difference cautions and events) with
// the manager's lists held, as after every change of the network.
// Usage: bench_snapshot_compare [runs, default 20]

#include "network_manager.h"
#include "search_reply.h"
#include "snapshot.h"
#include "test_helpers.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSwitches = 256;
constexpr int kDevices = 20;

QByteArray SwitchMac(int i)
{
    QByteArray mac = QByteArray::fromHex("024200000000");
    mac[4] = char(i >> 8);
    mac[5] = char(i & 0xff);
    return mac;
}

QByteArray DeviceMac(int sw, int k)
{
    QByteArray mac = QByteArray::fromHex("00a200000000");
    mac[3] = char(sw >> 8);
    mac[4] = char(sw & 0xff);
    mac[5] = char(k);
    return mac;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QDir().mkpath(GetFolderPath(1));

    CTestStore store;
    CTestServices services;
    services.m_store = &store;
    services.SetNetworkIF(QStringLiteral("none"), QByteArray::fromHex("0242ffffff01"));
    CMainWindowServices::SetServices(&services);
    CNetworkManager manager;
    CSnapshot snapshot(&services);
    services.m_manager = &manager;
    services.m_snapshot = &snapshot;

    // Switch i hangs on port 1 of switch (i - 1) / 2 (a binary tree) and has
    // its devices on ports 3 to 22; the snapshot has every device on its
    // port, the live network one in ten on port 23 + k % 5 instead.
    QByteArray file = "[FORMAT]\nTYPE = NETWORK_SNAPSHOT_QV\nVERSION = 1.2\n\n[CONNECTION]\n";
    for (int i = 1; i <= kSwitches; ++i) {
        QList<QByteArray> ports;
        for (int n = 0; n < 24; ++n)
            ports.append(QByteArray());
        ports[0] = i == 1 ? services.GetMacAddressNetworkIFArray() : SwitchMac(i / 2);
        if (2 * i <= kSwitches)
            ports[1] = SwitchMac(2 * i);
        for (int k = 0; k < kDevices; ++k) {
            const int port = 3 + k;
            file += ConvertMacAddressToHexString(SwitchMac(i)).toLatin1() + "_" + QByteArray::number(port) + " = "
                    + ConvertMacAddressToHexString(DeviceMac(i, k)).toLatin1() + "\n";
            if (k % 10 == 0)
                ports[22 + (k % 2)] = DeviceMac(i, k);
            else
                ports[port - 1] = DeviceMac(i, k);
        }
        manager.UpdateNetworkInfo(MakeSearchReply(SwitchMac(i), ports).get());
    }
    QFile out(CSnapshot::SnapshotFilePath());
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return 1;
    out.close();
    QElapsedTimer readTimer;
    readTimer.start();
    const int read = snapshot.ReadSnapshotFile();
    const double readMs = readTimer.nsecsElapsed() / 1e6;
    std::printf("snapshot of %d switches, %d links: read in %.1f ms (result 0x%x)\n", kSwitches,
                snapshot.GetSnapConnectInfoList().size(), readMs, read);
    // Differences count once the network has been read whole: the first
    // search interval over, and every switch's terminal table read (without
    // a controller each read fails at once, which counts as read).
    manager.SetMonitorTiming(0, 1);
    manager.DeleteConnectInfoListLostCntOver();
    QElapsedTimer settle;
    settle.start();
    while (!manager.IsNetworkSettled() && settle.elapsed() < 30000)
        QThread::msleep(10);
    if (!manager.IsNetworkSettled()) {
        std::printf("FAIL: the network did not settle within 30 s\n");
        return 1;
    }
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        manager.UpdateNetworkInfo(nullptr);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    QList<StNetworkCautionInfo> cautions;
    manager.GetNetowrkCautionInfo(cautions);
    QList<StNetworkEventInfo> events;
    manager.GetNetworkEventInfo(events);
    std::printf("compare + differences: median %.2f ms, min %.2f, max %.2f over %d runs; %d cautions, %d events\n",
                times[times.size() / 2], times.front(), times.back(), runs, cautions.size(), events.size());
    services.m_snapshot = nullptr;
    CMainWindowServices::SetServices(nullptr);
    return 0;
}
