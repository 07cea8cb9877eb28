// The detail panel on the demo network's simulated switches: selecting the
// core switch in the tree asks the store for its immediate refresh, which
// reads the switch's VLANs (the simulator sees the request) and fills the
// device list's VLAN column from the answer, and the detail text shows the
// simulator's address, serial number and firmware; F5 and the refresh button
// read the VLANs again (the periodic function-status poll is off, so nothing
// else asks). The window lives in the near namespace of a private veth link,
// so its traffic reaches only the simulator. Needs root.

#include "network_manager.h"
#include "sim_window_start.h"
#include "tzn_standard_c_lib.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int kSwitches = 3;   // the stacked core, a distribution switch, a PoE switch
// Discovery and the reads of a loaded machine.
constexpr int kSettleMs = 90000;

} // namespace

class TestDetailPanelSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void selectionReadsVlansAndDetail();
    void refreshKeysReadAgain_data();
    void refreshKeysReadAgain();

private:
    // The VLAN text of the list's first row of each port ("" when none).
    QString VlanOfPort(const QString &port) const;
    QString DetailText() const
    {
        return m_window->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEditDetailInfo"))->toPlainText();
    }
    // Whether the core was asked for its VLANs since the last clear.
    bool VlansRead();

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QJsonObject m_core;   // the core switch's scenario entry
    QTimer m_modalCloser;
};

void TestDetailPanelSim::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    const QByteArray nearMac = CNetnsLink().Mac(CNetnsLink::eNear);
    QByteArray scenario;
    QString error;
    QVERIFY2(MakeDemoScenario(kSwitches, nearMac, &scenario, &error), qPrintable(error));
    for (const QJsonValue &agent : QJsonDocument::fromJson(scenario).object().value(QStringLiteral("agents")).toArray()) {
        if (agent.toObject().value(QStringLiteral("name")).toString().startsWith(QLatin1String("core")))
            m_core = agent.toObject();
    }
    QVERIFY(!m_core.isEmpty());

    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 100, m_sim, scenario, 900, &error), qPrintable(error));
    QSettings settings;
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 2);
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntFuncStatusCB"), false);

    QVERIFY(ShowSimWindow(m_window, QSize(1400, 800), kSwitches, kSettleMs));
}

void TestDetailPanelSim::cleanupTestCase()
{
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
}

QString TestDetailPanelSim::VlanOfPort(const QString &port) const
{
    auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    for (int row = 0; row < table->rowCount(); ++row) {
        // Ports of a stack-capable model read "1.5" for its first unit.
        const QString text = table->item(row, 0) ? table->item(row, 0)->text() : QString();
        if (text == port || text == QStringLiteral("1.") + port)
            return table->item(row, 1) ? table->item(row, 1)->text() : QString();
    }
    return QString();
}

bool TestDetailPanelSim::VlansRead()
{
    return CSimSession::RequestedKeys(m_sim->Log(m_core.value(QStringLiteral("name")).toString()))
        .contains(QStringLiteral("vlan-port-vlan-all"));
}

void TestDetailPanelSim::selectionReadsVlansAndDetail()
{
    const QByteArray core = QByteArray::fromHex(m_core.value(QStringLiteral("mac")).toString().remove(QLatin1Char(':')).toLatin1());
    auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QTreeWidgetItem *item = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if ((*it)->data(0, Qt::UserRole).toByteArray() == core)
                    item = *it;
            }
            return item != nullptr;
        },
        kSettleMs));
    // Nothing has read its VLANs: the column waits for them.
    QVERIFY(m_sim->Clear());
    tree->setCurrentItem(item);
    QCOMPARE(m_window->GetSelectedMacAddress(), core);
    QTRY_VERIFY_WITH_TIMEOUT(VlansRead(), kSettleMs);
    // The column shows what the read gave: the demo core's port 5 is an
    // access port of the VLAN its scenario entry names.
    QString access;
    for (const QJsonValue &param : m_core.value(QStringLiteral("params")).toArray()) {
        const QJsonObject p = param.toObject();
        if (p.value(QStringLiteral("key")).toString() == QLatin1String("port-vlan-id-all")
            && p.value(QStringLiteral("index")).toArray().at(1).toInt() == 5)
            access = QString::number(
                p.value(QStringLiteral("value")).toObject().value(QStringLiteral("hex")).toString().toInt(nullptr, 16));
    }
    QVERIFY(!access.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(VlanOfPort(QStringLiteral("5")), access, kSettleMs);
    QString firmware, serial;
    for (const QJsonValue &param : m_core.value(QStringLiteral("params")).toArray()) {
        const QJsonObject p = param.toObject();
        if (p.value(QStringLiteral("key")).toString() == QLatin1String("firmware-revision"))
            firmware = p.value(QStringLiteral("value")).toString();
        if (p.value(QStringLiteral("key")).toString() == QLatin1String("serial-number"))
            serial = p.value(QStringLiteral("value")).toString();
    }
    QVERIFY(!firmware.isEmpty() && !serial.isEmpty());
    // The lines come from more than one read, which a busy machine may
    // answer apart: the text is waited for until it holds them all.
    const QStringList lines = {QStringLiteral("シリアル番号：") + serial + QLatin1Char('\n'),
                               QStringLiteral("ファームウェア：") + firmware + QLatin1Char('\n'),
                               QStringLiteral("IPアドレス：10.77.1.1\n"),
                               QStringLiteral("MACアドレス：") + ConvertMacAddressToString(core)};
    const auto holdsAll = [&] {
        const QString text = DetailText();
        return std::all_of(lines.begin(), lines.end(), [&](const QString &line) { return text.contains(line); });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(holdsAll(), qPrintable(DetailText()), kSettleMs);
}

void TestDetailPanelSim::refreshKeysReadAgain_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("F5") << false;
    QTest::newRow("refresh button") << true;
}

void TestDetailPanelSim::refreshKeysReadAgain()
{
    QFETCH(bool, button);
    QVERIFY(!m_window->GetSelectedMacAddress().isEmpty());
    // The selection's own reads are over once the VLANs were asked for and
    // the thread that asked has ended and left its list: while it is
    // listed, a refresh asks no new read of the same switch (by the
    // manager's rule), which a slow machine would show as a lost refresh.
    QTRY_VERIFY_WITH_TIMEOUT(VlansRead(), kSettleMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->GetCNetworkManager()->CountVlanInfoUpdateThread(), 0, kSettleMs);
    QVERIFY(m_sim->Clear());
    if (button) {
        auto *refresh = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonRefresh"));
        QVERIFY(refresh->isVisible() && refresh->isEnabled());
        QTest::mouseClick(refresh, Qt::LeftButton);
    } else {
        QTest::keyClick(m_window.get(), Qt::Key_F5);
    }
    QTRY_VERIFY_WITH_TIMEOUT(VlansRead(), kSettleMs);
}

TZN_TEST_MAIN(TestDetailPanelSim)
#include "tst_detail_panel_sim.moc"
