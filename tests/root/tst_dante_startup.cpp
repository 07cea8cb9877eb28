// The main window and the PC's Dante software: at start the adapter that
// the CMM service names as the Dante primary interface is opened in place of
// the saved one, a later pick moves the Dante primary there (keeping the
// secondary), and a service that never answers delays the start by no more
// than the configuration's bound. Runs in a network namespace of its own
// with the stand-in CMM service; needs root.

#include "../dante/cmm_service_rig.h"
#include "dante_interface_config.h"
#include "private_home.h"
#include "timing_slack.h"
#include "tznmonitor.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

bool Ip(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

QString MacText(int last)
{
    return QStringLiteral("02:52:bb:00:00:%1").arg(last, 2, 10, QLatin1Char('0'));
}

QByteArray Mac(int last)
{
    return QByteArray::fromHex(MacText(last).remove(QLatin1Char(':')).toLatin1());
}

} // namespace

class TestDanteStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsOnTheDantePrimary();
    void pickMovesThePrimaryAndKeepsTheSecondary();
    void silentServiceCostsAtMostTheBound();

private:
    QString Name(int i) const { return QStringLiteral("tzd%1n%2").arg(::getpid()).arg(i); }
    QJsonObject Service() const;
    QComboBox *Box() const { return m_window->findChild<QComboBox *>(QStringLiteral("comboBoxNetworkIF")); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TZNmonitor> m_window;
    CCmmServiceRig m_rig;
    QTimer m_closer;
};

QJsonObject TestDanteStartup::Service() const
{
    QJsonObject config = CCmmServiceRig::RedundantPc();
    config.insert(QStringLiteral("interfaces"),
                  QJsonArray{QJsonArray{Name(0), MacText(1)}, QJsonArray{Name(1), MacText(2)},
                             QJsonArray{Name(2), MacText(3)}});
    // Primary on the second adapter, secondary on the third.
    config.insert(QStringLiteral("current"), QJsonArray{Name(1), Name(2)});
    return config;
}

void TestDanteStartup::initTestCase()
{
    const QString why = CCmmServiceRig::EnterPrivateNetwork();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    // Three adapters, each one end of a veth pair whose other end is down.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("add"), Name(i), QStringLiteral("address"), MacText(i + 1),
                    QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                    Name(i) + QStringLiteral("p")}));
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), Name(i), QStringLiteral("up")}));
    }
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(UsePrivateHome(m_home->path()));
    // The saved choice is the first adapter.
    QSettings().setValue(QStringLiteral("NetworkIF"), Mac(1));
    connect(&m_closer, &QTimer::timeout, this, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->close();
    });
    m_closer.start(20);
}

void TestDanteStartup::cleanupTestCase()
{
    m_window.reset();
    m_rig.Stop();
}

void TestDanteStartup::startsOnTheDantePrimary()
{
    if (!TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd.so.1")))
        QSKIP("no DNS-SD client library: the window has no Dante support here");
    QCOMPARE(m_rig.Start(Service()), QString());
    m_window = std::make_unique<TZNmonitor>();
    QVERIFY(m_window->IsDanteEnable());
    QCOMPARE(Box()->currentData(Qt::UserRole).toByteArray(), Mac(2));
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), Mac(2));
    // Opening it told the service again, with the secondary kept.
    const QList<QJsonObject> sets = m_rig.Received(CMM_OPCODE_SET_CONFIG);
    QCOMPARE(sets.size(), 1);
    QCOMPARE(sets[0].value(QStringLiteral("body")).toObject().value(QStringLiteral("config")).toArray(),
             (QJsonArray{QJsonArray{Name(1), MacText(2)}, QJsonArray{Name(2), MacText(3)}}));
}

void TestDanteStartup::pickMovesThePrimaryAndKeepsTheSecondary()
{
    if (!m_window)
        QSKIP("the window did not start with Dante support");
    const int before = m_rig.Received(CMM_OPCODE_SET_CONFIG).size();
    m_window->ProcChangeNewtworkIF(0, Mac(1));
    const QList<QJsonObject> sets = m_rig.Received(CMM_OPCODE_SET_CONFIG);
    QCOMPARE(sets.size(), before + 1);
    QCOMPARE(sets.last().value(QStringLiteral("body")).toObject().value(QStringLiteral("config")).toArray(),
             (QJsonArray{QJsonArray{Name(0), MacText(1)}, QJsonArray{Name(2), MacText(3)}}));
    uint8_t primary[6] = {}, secondary[6] = {};
    QCOMPARE(GetDanteConfiguredInterfaceMacs(primary, secondary), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(primary), 6), Mac(1));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(secondary), 6), Mac(3));
}

void TestDanteStartup::silentServiceCostsAtMostTheBound()
{
    if (!TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd.so.1")))
        QSKIP("no DNS-SD client library: the window has no Dante support here");
    m_window.reset();
    // Without a service: the start as it is anyway.
    m_rig.Stop();
    QSettings().setValue(QStringLiteral("NetworkIF"), Mac(1));
    QElapsedTimer t;
    t.start();
    m_window = std::make_unique<TZNmonitor>();
    const qint64 plain = t.elapsed();
    m_window.reset();
    // A service that takes the Connect and never answers: the start waits
    // for it once, held to the bound, and opens the saved adapter without
    // asking it again.
    QJsonObject config = Service();
    config.insert(QStringLiteral("answer_connect"), false);
    QCOMPARE(m_rig.Start(config), QString());
    QSettings().setValue(QStringLiteral("NetworkIF"), Mac(1));
    t.restart();
    m_window = std::make_unique<TZNmonitor>();
    const qint64 silent = t.elapsed();
    QCOMPARE(Box()->currentData(Qt::UserRole).toByteArray(), Mac(1)); // the saved one
    const int bound = DanteInterfaceConfigBoundMs();
    // The margin covers two window start-ups timed on a busy machine: a
    // fixed part, and as much again as the plain start took, since load
    // slows both starts alike; a wait held to a longer bound, or to none,
    // still exceeds it.
    QVERIFY2(silent - plain <= bound + 3000 * TimingSlack() + plain,
             qPrintable(QStringLiteral("plain %1 ms, silent service %2 ms").arg(plain).arg(silent)));
    QCOMPARE(m_rig.Received(1).size(), 1);
    m_window.reset();
}

QTEST_MAIN(TestDanteStartup)
#include "tst_dante_startup.moc"
