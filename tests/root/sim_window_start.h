// What a test of the main window on the simulator starts from: a private
// home, a closer that answers the window's message boxes at once (they
// would wait for a user), and the simulator on a private veth link, with
// the window's remembered interface set to the link's near end; the demo
// network's scenario, the window shown on its switches, and the steps such
// tests share on it. Needs root.

#ifndef TZN_SIM_WINDOW_START_H
#define TZN_SIM_WINDOW_START_H

#include "network_manager.h"
#include "private_home.h"
#include "sim_session.h"
#include "tznmonitor.h"

#include <QApplication>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>
#include <QtTest>

#include <memory>

// Makes home and sim and starts them, and starts modalCloser with a tick of
// closeEveryMs. False with *error set when a step fails.
inline bool StartSimWindowTest(std::unique_ptr<QTemporaryDir> &home, QTimer &modalCloser, int closeEveryMs,
                               std::unique_ptr<CSimSession> &sim, const QByteArray &scenario, int simTimeoutSec,
                               QString *error)
{
    home = std::make_unique<QTemporaryDir>();
    if (!home->isValid() || !UsePrivateHome(home->path())) {
        *error = QStringLiteral("cannot prepare a private home");
        return false;
    }
    QObject::connect(&modalCloser, &QTimer::timeout, &modalCloser, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    modalCloser.start(closeEveryMs);
    sim = std::make_unique<CSimSession>();
    if (!sim->Start(scenario, error, simTimeoutSec))
        return false;
    QSettings().setValue(QStringLiteral("NetworkIF"), sim->NearMac());
    return true;
}

// The demo network's layout of switches agents with the PC at nearMac, its
// slow event schedule pushed a day away, as the scenario generator writes it.
// False with *error set when the generator does not finish well.
inline bool MakeDemoScenario(int switches, const QByteArray &nearMac, QByteArray *scenario, QString *error)
{
    QProcess generator;
    generator.start(QStringLiteral("python3"),
                    {QStringLiteral(TZN_SOURCE_DIR "/tests/sim/demo_scenario.py"), QStringLiteral("--switches"),
                     QString::number(switches), QStringLiteral("--period"), QStringLiteral("86400"),
                     QStringLiteral("--pc"), QString::fromLatin1(nearMac.toHex(':'))});
    if (!generator.waitForFinished(120000)) {
        *error = QStringLiteral("the scenario generator did not finish");
        return false;
    }
    if (generator.exitCode() != 0) {
        *error = QStringLiteral("the scenario generator failed: ") + QString::fromLocal8Bit(generator.readAllStandardError());
        return false;
    }
    *scenario = generator.readAllStandardOutput();
    return true;
}

// Makes and shows the window at size, then waits up to settleMs until its
// manager knows switches switches. False when they are not all found.
inline bool ShowSimWindow(std::unique_ptr<TZNmonitor> &window, const QSize &size, int switches, int settleMs)
{
    window = std::make_unique<TZNmonitor>();
    window->resize(size);
    window->show();
    CNetworkManager *manager = window->GetCNetworkManager();
    QList<StSlaveConnectInfo> found;
    return QTest::qWaitFor(
        [&] {
            manager->GetSlaveConnectInfoList(found);
            return found.size() == switches;
        },
        settleMs);
}

// The MAC of a demo scenario agent, 6 bytes.
inline QByteArray DemoAgentMac(const QJsonObject &agent)
{
    return QByteArray::fromHex(agent.value(QStringLiteral("mac")).toString().remove(QLatin1Char(':')).toLatin1());
}

// The ports the agent's scenario links (speed not 0), up to maxPort.
inline QList<int> DemoLinkedPorts(const QJsonObject &agent, int maxPort)
{
    QMap<int, int> speed;
    for (const QJsonValue &value : agent.value(QStringLiteral("params")).toArray()) {
        const QJsonObject p = value.toObject();
        if (p.value(QStringLiteral("key")).toString() == QLatin1String("status-port-speed")
            && p.contains(QStringLiteral("index")))
            speed[p.value(QStringLiteral("index")).toInt()] = p.value(QStringLiteral("value")).toInt();
    }
    QList<int> out;
    for (auto it = speed.constBegin(); it != speed.constEnd(); ++it) {
        if (it.value() != 0 && it.key() <= maxPort)
            out << it.key();
    }
    return out;
}

// Waits up to waitMs for the device mac in the window's tree and selects it
// with a click, as the user does. True when the window took it as selected.
inline bool SelectInSimTree(TZNmonitor &window, const QByteArray &mac, int waitMs)
{
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QTreeWidgetItem *found = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                found = nullptr;
                for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                    if ((*it)->data(0, Qt::UserRole).toByteArray() == mac)
                        found = *it;
                }
                return found != nullptr;
            },
            waitMs))
        return false;
    tree->scrollToItem(found);
    // A click on the item, as the user selects it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(found).center());
    return window.GetMacAddressSelectTree() == mac;
}

// With TZN_SCREENSHOT_DIR set (and an X display), takes the screen as
// name.png there with `import -window root`; without ImageMagick, the window
// as drawn, when one is given.
inline void ScreenshotIfAsked(const QString &name, QWidget *window = nullptr)
{
    const QString folder = qEnvironmentVariable("TZN_SCREENSHOT_DIR");
    if (folder.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    QApplication::processEvents();
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
        if (window)
            window->grab().save(file);
        return;
    }
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    if (!import.waitForFinished(20000))
        import.kill();
}

#endif
