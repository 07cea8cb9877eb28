// The agent settings dialog end to end: the window lives in the near
// namespace of a private veth link with a simulated switch on the far end,
// and the dialog is opened the way the user opens it (the window's
// SlaveBaseSetting). What reached the switch is judged by the simulator's
// record of the writes it received. The switch name and IP address dialogs
// run inside it; their message boxes are answered and recorded. Also: which
// sections each model shows, label and comment editing, a window that keeps
// painting while a slow switch answers, and firmware progress handed over
// while the settings window deletes its dialog. Needs root (but the section
// table, which runs without the switch).

#include "add_device_info.h"
#include "firmupdatedialog.h"
#include "ipaddrsetdialog.h"
#include "modal_steps.h"
#include "model_info.h"
#include "sim_rig.h"
#include "sim_window_start.h"
#include "slavesettingdialog.h"
#include "snapshot.h"
#include "ssysname_setting_dialog.h"
#include "timing_slack.h"
#include "tzn_result.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

const QByteArray kMac = QByteArray::fromHex("024a00000001");
const char kModel[] = "GRV9768-10KZ";   // every section, no settings window
const QString kName = QStringLiteral("コア-A");   // the scenario's name: read back as UTF-8 after "default"
const QString kOldAddress = QStringLiteral("192.168.1.5");
constexpr int kSettleMs = 90000;
constexpr int kDialogMs = 60000;   // one run of the dialog, with silent reads of 3-second exchanges

QByteArray Scenario(const QByteArray &pcMac)
{
    const QJsonArray params{
        QJsonObject{{"key", "firmware-revision"}, {"value", "Rev.1.00.00"}},
        QJsonObject{{"key", "serial-number"}, {"value", "S00000001"}},
        QJsonObject{{"key", "ap-ip-vlan-address"}, {"index", 0}, {"value", "10 192.168.1.5/24"}},
        QJsonObject{{"key", "ap-ip-vlan-address"}, {"index", 1}, {"value", "10 192.168.1.5/24"}},
        QJsonObject{{"key", "status-port-speed"}, {"value", 0}},
        QJsonObject{{"key", "status-port-speed"}, {"index", 1}, {"value", 5}},
    };
    const QJsonObject agent{
        {"name", "sw"},
        {"mac", CSimSession::MacText(kMac)},
        {"model", kModel},
        {"system_name", kName},
        {"ports", 10},
        {"neighbours", QJsonObject{{"1", CSimSession::MacText(pcMac)}}},
        {"params", params},
    };
    return QJsonDocument(QJsonObject{{"agents", QJsonArray{agent}}}).toJson(QJsonDocument::Compact);
}

// With TZN_SCREENSHOT_DIR set, the dialog is saved there as a PNG.
void Screenshot(QWidget *dialog, const QString &name)
{
    const QString folder = qEnvironmentVariable("TZN_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        dialog->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

Step CloseAgentDialog()
{
    return On<SlaveSettingDialog>([](SlaveSettingDialog *dialog) {
        if (dialog->IsBusy())
            return false;
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
    });
}

} // namespace

class TestAgentSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void sectionsPerModel_data();
    void sectionsPerModel();
    void labelAndComment();
    void switchName_data();
    void switchName();
    void ipAddressSet_data();
    void ipAddressSet();
    void ipSettingUnreadable_data();
    void ipSettingUnreadable();
    void refusedAddressesSendNothing_data();
    void refusedAddressesSendNothing();
    void windowPaintsWhileTheSwitchIsSlow();
    void firmwareProgressWhileTheDialogGoes();
    void firmwareButtonOpensTheUpdateDialog();

private:
    // Runs the agent settings dialog through the window with these steps;
    // the last one closes it. False when they did not all run in time.
    bool RunAgentDialog(QList<Step> steps, int timeoutMs = kDialogMs);
    // "key[index]=value" of each write the switch received ("default" for
    // the return-to-default operation), in order.
    QStringList Sets();
    QString LabelFile() const;
    CModelInfo *Store() const { return m_window->GetCModelInfo(); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QTimer m_modalCloser;   // started by the shared start-up; stopped here
    QTimer m_driver;
    QList<Step> m_steps;
    QStringList m_boxes;
    QElapsedTimer m_runClock;
    int m_runTimeoutMs = 0;
    bool m_simReady = false;
};

void TestAgentSettings::initTestCase()
{
    QString error;
    if (CSimSession::Available()) {
        const QByteArray scenario = Scenario(CNetnsLink().Mac(CNetnsLink::eNear));
        QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 100, m_sim, scenario, 900, &error), qPrintable(error));
        m_simReady = true;
    } else {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && UsePrivateHome(m_home->path()));
    }
    // The message boxes are answered (and recorded) here; every other modal
    // widget is left to the steps.
    m_modalCloser.stop();
    connect(&m_driver, &QTimer::timeout, this, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (box->isVisible()) {
                m_boxes << box->text();
                box->done(QMessageBox::Ok);
            }
            return;
        }
        if (m_runTimeoutMs > 0 && m_runClock.elapsed() > m_runTimeoutMs) {
            if (modal)
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        if (!m_steps.isEmpty()) {
            if (m_steps.first()(modal))
                m_steps.removeFirst();
            return;
        }
        // Every run ends by closing the dialog, which ignores a close while it
        // reads; a close asked for as the IP dialog ends may meet the read of
        // the address that its end starts. So the close is asked again while
        // the dialog stays, once it is idle.
        auto *agent = qobject_cast<SlaveSettingDialog *>(modal);
        if (m_runTimeoutMs > 0 && agent && !agent->IsBusy())
            QMetaObject::invokeMethod(agent, "reject", Qt::QueuedConnection);
    });
    m_driver.start(20);

    m_window = std::make_unique<TZNmonitor>();
    m_window->resize(1400, 850);
    m_window->show();
    if (!m_simReady)
        return;
    const int index = CAddDeviceInfoManager::GetInstance()->GetIndex(QLatin1String(kModel));
    QVERIFY2(QTest::qWaitFor([&] { return Store()->GetModelNo(kMac) == index; }, kSettleMs),
             "the simulated switch did not come into the store");
}

void TestAgentSettings::cleanupTestCase()
{
    m_driver.stop();
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
}

void TestAgentSettings::init()
{
    m_boxes.clear();
    m_steps.clear();
    if (m_simReady) {
        m_sim->Command(QStringLiteral("delay sw 0"));
        m_sim->Command(QStringLiteral("behaviour sw normal ap-ip-vlan-address"));
        m_sim->Command(QStringLiteral("behaviour sw normal ap-ip-vlan-address get"));
        m_sim->Command(QStringLiteral("param sw ap-ip-vlan-address index=0 \"10 192.168.1.5/24\""));
        m_sim->Command(QStringLiteral("param sw ap-ip-vlan-address index=1 \"10 192.168.1.5/24\""));
        m_sim->Command(QStringLiteral("param sw system-name \"\\u30b3\\u30a2-A\""));   // kName
        m_sim->Clear();
        Store()->SetModelDataIpAddr(kMac, kOldAddress);
    }
}

bool TestAgentSettings::RunAgentDialog(QList<Step> steps, int timeoutMs)
{
    m_steps = steps;
    m_runClock.start();
    m_runTimeoutMs = timeoutMs * TimingSlack();
    m_window->SlaveBaseSetting(kMac);
    m_runTimeoutMs = 0;
    const bool done = m_steps.isEmpty();
    m_steps.clear();
    return done;
}

QStringList TestAgentSettings::Sets()
{
    QStringList out;
    const QJsonArray sets = m_sim->Command(QStringLiteral("sets sw")).value(QStringLiteral("sets")).toArray();
    for (const QJsonValue &entry : sets) {
        const QJsonObject set = entry.toObject();
        QStringList index;
        for (const QJsonValue &i : set.value(QStringLiteral("index")).toArray())
            index << QString::number(i.toInt());
        const QJsonValue value = set.value(QStringLiteral("value"));
        QString text = value.isObject() ? value.toObject().value(QStringLiteral("text")).toString()
                                        : CSimSession::JsonText(value);
        if (set.value(QStringLiteral("operation")).toInt() == 1)
            text = QStringLiteral("default");
        out << QStringLiteral("%1[%2]=%3").arg(set.value(QStringLiteral("key")).toString(), index.join(QLatin1Char(',')),
                                               text);
    }
    return out;
}

QString TestAgentSettings::LabelFile() const
{
    QFile file(m_home->path() + QStringLiteral("/data/Ostrel/Quorvane/label_setting.nml"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// ---- Sections ---------------------------------------------------------------------------------

void TestAgentSettings::sectionsPerModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<bool>("name");
    QTest::addColumn<bool>("ip");
    QTest::addColumn<bool>("firmware");
    QTest::addColumn<bool>("config");
    QTest::newRow("all sections") << "GRV9768-10KZ" << "Rev.1.00.00" << true << true << true << true;
    QTest::newRow("firmware below the gate") << "GRV5897-8G" << "Rev.1.02.09" << true << true << false << true;
    QTest::newRow("firmware at the gate") << "GRV5897-8G" << "Rev.1.02.10" << true << true << true << true;
    QTest::newRow("name below its gate") << "TZN9" << "Rev.2.03.13" << false << true << false << true;
    QTest::newRow("name at its gate") << "TZN9" << "Rev.2.03.14" << true << true << true << true;
    QTest::newRow("firmware flag opens a closed gate") << "GRV7586-8G" << "Rev.1.00.00" << false << false << true
                                                       << false;
    QTest::newRow("address only") << "TZN7-8" << "Rev.1.00.00" << false << true << false << false;
}

void TestAgentSettings::sectionsPerModel()
{
    QFETCH(QString, model);
    QFETCH(QString, revision);
    QFETCH(bool, name);
    QFETCH(bool, ip);
    QFETCH(bool, firmware);
    QFETCH(bool, config);
    static int row = 0;
    const QByteArray mac = QByteArray::fromHex("02ee000000") + QByteArray(1, char(++row));
    QCOMPARE(Store()->SetModelDataModelName(mac, model), 0);
    StModelDetailInfo detail;
    Store()->GetModelDetailInfo(mac, detail);
    detail.SetFirmwareRevision(revision);
    QCOMPARE(Store()->SetModelDetailInfo(mac, detail), 0);
    std::unique_ptr<QDialog> dialog(
        m_window->CreateSlaveSettingDialog(mac, CAddDeviceInfoManager::GetInstance()->GetIndex(model), true));
    QVERIFY(dialog);
    const auto shown = [&dialog](const char *section) { return !Child<QWidget>(dialog.get(), section)->isHidden(); };
    QCOMPARE(shown("groupBoxSwitchNameSet"), name);
    QCOMPARE(shown("groupBoxIPAddressSet"), ip);
    QCOMPARE(shown("groupBoxFirmware1"), firmware);
    QCOMPARE(shown("groupConfig"), config);
    QVERIFY(shown("groupBox"));
    auto *snapshot = Child<QCheckBox>(dialog.get(), "checkBoxSnapshotUse");
    QVERIFY(snapshot->isChecked() && !snapshot->isEnabled());
    QVERIFY(Child<QLineEdit>(dialog.get(), "lineEditSwitchName")->isReadOnly());
    // Each hidden section takes its height off a window of fixed height.
    if (!(name && ip && firmware && config)) {
        QCOMPARE(dialog->minimumHeight(), dialog->maximumHeight());
        QVERIFY(dialog->maximumHeight() < 414);
    }
    QVERIFY(dialog->windowTitle().startsWith(QStringLiteral("機器設定-[")));
}

// ---- Label and comment --------------------------------------------------------------------------

void TestAgentSettings::labelAndComment()
{
    REQUIRE_SIM();
    Store()->ChangeModelLabel(kMac, QStringLiteral("rack 1"));
    QCOMPARE(Store()->GetModelLabel(kMac), QStringLiteral("rack 1"));
    m_window->GetCSnapshot()->ChangeModelComment(kMac, QStringLiteral("old note"));
    QString titleAfter;
    QString commentAfterEscape;
    bool stillOpen = false;
    QVERIFY(RunAgentDialog({On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
                                auto *label = Child<QLineEdit>(d, "lineEdit_ModelLabel");
                                auto *comment = Child<QLineEdit>(d, "lineEdit_ModelComment");
                                if (label->text() != QLatin1String("rack 1") || comment->text() != QLatin1String("old note")
                                    || d->IsBusy())
                                    return false;
                                Screenshot(d, QStringLiteral("agent_settings"));
                                // Escape undoes the typing and keeps the dialog open.
                                comment->setFocus();
                                comment->setText(QStringLiteral("typed"));
                                QTest::keyClick(comment, Qt::Key_Escape);
                                commentAfterEscape = comment->text();
                                stillOpen = d->isVisible();
                                label->setFocus();
                                label->setText(QStringLiteral("typed"));
                                QTest::keyClick(label, Qt::Key_Escape);
                                if (label->text() != QLatin1String("rack 1"))
                                    return false;
                                // End of editing stores the label.
                                label->setText(QStringLiteral("rack 2"));
                                QTest::keyClick(label, Qt::Key_Return);
                                titleAfter = d->windowTitle();
                                comment->setFocus();
                                comment->setText(QStringLiteral("new note"));
                                QTest::keyClick(comment, Qt::Key_Return);
                                return true;
                            }),
                            CloseAgentDialog()}));
    QCOMPARE(commentAfterEscape, QStringLiteral("old note"));
    QVERIFY(stillOpen);
    QCOMPARE(Store()->GetModelLabel(kMac), QStringLiteral("rack 2"));
    QVERIFY2(LabelFile().contains(QStringLiteral("rack 2")), qPrintable(LabelFile().left(400)));
    QVERIFY2(titleAfter.contains(QStringLiteral("rack 2")), qPrintable(titleAfter));
    StModelCommentInfo comment;
    m_window->GetCSnapshot()->GetModelCommentInfo(kMac, comment);
    QCOMPARE(comment.GetComment(), QStringLiteral("new note"));
}

// ---- Switch name ----------------------------------------------------------------------------------

void TestAgentSettings::switchName_data()
{
    QTest::addColumn<QString>("storeName");    // the store's name before
    QTest::addColumn<bool>("toDefault");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QString>("shown");       // in the agent dialog afterwards
    QTest::newRow("typed name") << "old" << false << "edge 7" << QStringList{"system-name[]=edge 7"} << "edge 7";
    // Sent although the store's name is empty; the switch's default comes
    // back in UTF-8 and shows unchanged.
    QTest::newRow("default with an empty stored name") << "" << true << "" << QStringList{"system-name[]=default"}
                                                       << kName;
    QTest::newRow("unchanged typed name sends nothing") << "same" << false << "same" << QStringList{} << "same";
}

void TestAgentSettings::switchName()
{
    REQUIRE_SIM();
    QFETCH(QString, storeName);
    QFETCH(bool, toDefault);
    QFETCH(QString, typed);
    QFETCH(QStringList, sets);
    QFETCH(QString, shown);
    // The switch's own name too (a switch has one): every search reply
    // brings it into the store again, also while the dialog runs.
    const auto storedName = [this] {
        StModelDataInfo record;
        Store()->GetModelDataInfo(kMac, record);
        return record.GetSystemName();
    };
    if (!storeName.isEmpty()) {
        QVERIFY(m_sim->Command(QStringLiteral("param sw system-name \"%1\"").arg(storeName)).value(QStringLiteral("ok")).toBool());
        // Taken from the switch's own reply: one already under way with the
        // former name, read late by a busy machine, cannot then overwrite it.
        Store()->SetModelDataSystemName(kMac, QString());
        QTRY_COMPARE_WITH_TIMEOUT(storedName(), storeName, 30000);
    } else {
        Store()->SetModelDataSystemName(kMac, storeName);
    }
    QString after;
    QVERIFY(RunAgentDialog({On<SlaveSettingDialog>([](SlaveSettingDialog *d) {
                                if (d->IsBusy())
                                    return false;
                                Click(Child<QPushButton>(d, "pushButtonSetSwitchName"));
                                return true;
                            }),
                            On<CSSysNameSettingDialog>([&](CSSysNameSettingDialog *d) {
                                Screenshot(d, QStringLiteral("switch_name"));
                                if (toDefault)
                                    Child<QRadioButton>(d, "radioButton_Default")->setChecked(true);
                                else
                                    Child<QLineEdit>(d, "lineEditSwitchName")->setText(typed);
                                Click(Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok));
                                return true;
                            }),
                            On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
                                after = Child<QLineEdit>(d, "lineEditSwitchName")->text();
                                return true;
                            }),
                            CloseAgentDialog()}));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("機器名を設定しました。")});
    QCOMPARE(Sets(), sets);
    QCOMPARE(after, shown);
    StModelDataInfo record;
    Store()->GetModelDataInfo(kMac, record);
    QCOMPARE(record.GetSystemName(), shown);
    // The read-back was asked for when something was sent.
    const QStringList asked = CSimSession::RequestedKeys(m_sim->Log(QStringLiteral("sw")));
    QCOMPARE(asked.contains(QStringLiteral("system-name")), !sets.isEmpty());
}

// ---- IP address ------------------------------------------------------------------------------------

void TestAgentSettings::ipAddressSet_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<bool>("readBackFails");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<QString>("shown");
    // Leading zeros typed; the switch's answer afterwards names the new address.
    QTest::newRow("fixed") << false << false << QStringList{"ap-ip-vlan-address[10]=192.168.1.10/24"}
                           << "192.168.1.10" << QStringList{"192.168.1.10", "192.168.1.10"} << "192.168.1.10";
    // The switch takes DHCP and then cannot be read: the old address stays
    // in the store and the alive check is told nothing.
    QTest::newRow("dhcp, read-back fails") << true << true << QStringList{"ap-ip-vlan-address[10]=dhcp"} << kOldAddress
                                           << QStringList{} << "----";
}

void TestAgentSettings::ipAddressSet()
{
    REQUIRE_SIM();
    QFETCH(bool, dhcp);
    QFETCH(bool, readBackFails);
    QFETCH(QStringList, sets);
    QFETCH(QString, stored);
    QFETCH(QStringList, announced);
    QFETCH(QString, shown);
    QSignalSpy told(m_window.get(), &TZNmonitor::NotifyIpAddrSettingChange);
    QStringList opened;
    QString after;
    QVERIFY(RunAgentDialog({On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
                                auto *address = Child<QLineEdit>(d, "lineEditIPAddress");
                                if (d->IsBusy() || address->text() != QLatin1String("192.168.1.5"))
                                    return false;
                                Click(Child<QPushButton>(d, "pushButtonDispIPSetting"));
                                return true;
                            }),
                            On<ipaddrsetdialog>([&](ipaddrsetdialog *d) {
                                Screenshot(d, QStringLiteral("ip_address"));
                                for (const char *name : {"lineEditIpAddr1", "lineEditIpAddr2", "lineEditIpAddr3",
                                                         "lineEditIpAddr4", "lineEditSubnet1", "lineEditSubnet4"})
                                    opened << Child<QLineEdit>(d, name)->text();
                                if (dhcp) {
                                    Child<QRadioButton>(d, "radioButtonDHCP")->setChecked(true);
                                } else {
                                    Child<QLineEdit>(d, "lineEditIpAddr3")->setText(QStringLiteral("001"));
                                    Child<QLineEdit>(d, "lineEditIpAddr4")->setText(QStringLiteral("010"));
                                    m_sim->Command(QStringLiteral("param sw ap-ip-vlan-address index=0 \"10 192.168.1.10/24\""));
                                }
                                if (readBackFails)
                                    m_sim->Command(QStringLiteral("behaviour sw silent ap-ip-vlan-address get"));
                                Click(Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok));
                                return true;
                            }),
                            On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
                                if (d->IsBusy())
                                    return false;
                                after = Child<QLineEdit>(d, "lineEditIPAddress")->text();
                                return true;
                            }),
                            CloseAgentDialog()}));
    QCOMPARE(opened, (QStringList{"192", "168", "1", "5", "255", "0"}));
    QCOMPARE(Sets(), sets);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("IPアドレスを設定しました。")});
    QCOMPARE(after, shown);
    StModelDetailInfo detail;
    Store()->GetModelDetailInfo(kMac, detail);
    QCOMPARE(detail.GetIpAddr(), stored);
    QStringList addresses;
    for (const QList<QVariant> &signal : qAsConst(told)) {
        QCOMPARE(signal.at(0).toByteArray(), kMac);
        addresses << signal.at(1).toString();
    }
    // Never an empty address; at most the dialog's and the read-back's.
    QVERIFY2(!addresses.contains(QString()), qPrintable(addresses.join(QLatin1Char(','))));
    addresses.removeDuplicates();
    announced.removeDuplicates();
    QCOMPARE(addresses, announced);
}

void TestAgentSettings::ipSettingUnreadable_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("silent") << "behaviour sw silent ap-ip-vlan-address get";
    QTest::newRow("dhcp without a VLAN") << "param sw ap-ip-vlan-address index=1 \"dhcp\"";
    QTest::newRow("address without a VLAN") << "param sw ap-ip-vlan-address index=1 \"192.168.1.5/24\"";
    QTest::newRow("VLAN 0") << "param sw ap-ip-vlan-address index=1 \"0 dhcp\"";
}

void TestAgentSettings::ipSettingUnreadable()
{
    REQUIRE_SIM();
    QFETCH(QString, command);
    bool opened = false;
    QVERIFY(RunAgentDialog({On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
                                if (d->IsBusy())
                                    return false;
                                if (!m_sim->Command(command).value(QStringLiteral("ok")).toBool())
                                    qWarning("the simulator refused: %s", qPrintable(command));
                                Click(Child<QPushButton>(d, "pushButtonDispIPSetting"));
                                return true;
                            }),
                            [&opened](QWidget *modal) {
                                opened = opened || qobject_cast<ipaddrsetdialog *>(modal);
                                auto *d = qobject_cast<SlaveSettingDialog *>(modal);
                                return d && !d->IsBusy() && !opened;
                            },
                            CloseAgentDialog()}));
    // The box may still be on its way when the first idle check passes.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{QStringLiteral("現在のIPアドレス設定を取得できませんでした。")}, 5000);
    QVERIFY(!opened);
    QCOMPARE(Sets(), QStringList());
}

void TestAgentSettings::refusedAddressesSendNothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("box");
    QTest::newRow("zero") << "0.0.0.0" << "0.0.0.0 は設定できません。";
    QTest::newRow("loopback") << "127.0.0.1" << "ループバックアドレスは設定できません。";
    QTest::newRow("multicast") << "224.1.1.1" << "マルチキャストアドレスは設定できません。";
    QTest::newRow("network") << "192.168.1.0" << "ネットワークアドレスは設定できません。";
    QTest::newRow("broadcast") << "192.168.1.255" << "ブロードキャストアドレスは設定できません。";
}

void TestAgentSettings::refusedAddressesSendNothing()
{
    REQUIRE_SIM();
    QFETCH(QString, address);
    QFETCH(QString, box);
    bool stayedOpen = false;
    QVERIFY(RunAgentDialog({On<SlaveSettingDialog>([](SlaveSettingDialog *d) {
                                if (d->IsBusy())
                                    return false;
                                Click(Child<QPushButton>(d, "pushButtonDispIPSetting"));
                                return true;
                            }),
                            On<ipaddrsetdialog>([&](ipaddrsetdialog *d) {
                                const QStringList parts = address.split(QLatin1Char('.'));
                                const char *names[] = {"lineEditIpAddr1", "lineEditIpAddr2", "lineEditIpAddr3",
                                                       "lineEditIpAddr4"};
                                for (int i = 0; i < 4; ++i)
                                    Child<QLineEdit>(d, names[i])->setText(parts.at(i));
                                Click(Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok));
                                return true;
                            }),
                            On<ipaddrsetdialog>([&](ipaddrsetdialog *d) {
                                if (m_boxes.isEmpty())
                                    return false;
                                stayedOpen = d->isVisible();
                                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                                return true;
                            }),
                            CloseAgentDialog()}));
    QCOMPARE(m_boxes, QStringList{box});
    QVERIFY(stayedOpen);
    QCOMPARE(Sets(), QStringList());
}

// ---- A slow switch ---------------------------------------------------------------------------------

void TestAgentSettings::windowPaintsWhileTheSwitchIsSlow()
{
    REQUIRE_SIM();
    constexpr int kDelayMs = 2000;
    constexpr int kTickMs = 50;
    QVERIFY(m_sim->Command(QStringLiteral("delay sw %1").arg(kDelayMs)).value(QStringLiteral("ok")).toBool());
    Store()->SetModelDataSystemName(kMac, QStringLiteral("old"));
    // A timer of the window's thread, counting its ticks while a dialog's
    // request waits for the switch's held answer: a request made on this
    // thread would let no tick run until its answer came.
    int ticksWhileWaiting = 0;
    bool measuring = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *agent = qobject_cast<SlaveSettingDialog *>(modal);
        auto *name = qobject_cast<CSSysNameSettingDialog *>(modal);
        if (measuring && ((agent && agent->IsBusy()) || (name && name->IsBusy())))
            ++ticksWhileWaiting;
    });
    ticker.start(kTickMs);
    QElapsedTimer request;
    qint64 nameRequestMs = 0;
    bool secondClickRefused = false;
    QVERIFY(RunAgentDialog({On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
                                // The first address read is held back too.
                                if (!d->IsBusy())
                                    return false;
                                measuring = true;
                                return true;
                            }),
                            On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
                                if (d->IsBusy())
                                    return false;
                                Click(Child<QPushButton>(d, "pushButtonSetSwitchName"));
                                return true;
                            }),
                            On<CSSysNameSettingDialog>([&](CSSysNameSettingDialog *d) {
                                Child<QLineEdit>(d, "lineEditSwitchName")->setText(QStringLiteral("slow 1"));
                                QPushButton *ok = Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok);
                                request.start();
                                ok->click();   // returns at once: the request runs on its own thread
                                // A second OK while the switch answers sends nothing more.
                                secondClickRefused = d->IsBusy() && !ok->isEnabled();
                                QMetaObject::invokeMethod(d, "on_okbtn_clicked", Qt::DirectConnection);
                                return true;
                            }),
                            On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
                                if (!nameRequestMs)
                                    nameRequestMs = request.elapsed();
                                Q_UNUSED(d)
                                measuring = false;
                                return true;
                            }),
                            CloseAgentDialog()},
                           kDialogMs * 2));
    ticker.stop();
    QVERIFY(secondClickRefused);
    QCOMPARE(Sets(), QStringList{QStringLiteral("system-name[]=slow 1")});
    QCOMPARE(m_boxes, QStringList{QStringLiteral("機器名を設定しました。")});
    // Set and read-back each waited for the held answer.
    QVERIFY2(nameRequestMs >= 2 * kDelayMs - 100, qPrintable(QString::number(nameRequestMs)));
    // The window's thread ran its timer while the switch held the answers:
    // three answers held 2 s each leave it seconds for one tick (how long it
    // ever paused is bench_window_responsiveness's figure).
    QVERIFY2(ticksWhileWaiting >= 1, qPrintable(QString::number(ticksWhileWaiting)));
}

// ---- Firmware progress ----------------------------------------------------------------------------

void TestAgentSettings::firmwareProgressWhileTheDialogGoes()
{
    // A transfer thread reports progress through the store while the
    // settings window has the kept dialog deleted and made again: each
    // value reaches the dialog held at the time it arrives, or nobody.
    CModelInfo *store = Store();
    std::atomic<bool> stop{false};
    std::atomic<int> emitted{0};
    std::thread transfer([&] {
        StTznRetWithSwitchResult result{};
        for (int value = 0; !stop.load() && value < 100000; ++value) {
            store->EmitNotifyStatusFWUpdate(value, result, 1);
            emitted.fetch_add(1);
            std::this_thread::yield();
        }
    });
    int received = 0;
    QElapsedTimer clock;
    clock.start();
    // 40 rounds, and more while no value has reached a held dialog yet (a
    // sender that a loaded machine starves); bounded.
    for (int round = 0; (round < 40 || received == 0) && clock.elapsed() < 60000 * TimingSlack(); ++round) {
        QDialog *dialog = m_window->CreateSlaveSettingDialog(kMac, CAddDeviceInfoManager::GetInstance()->GetIndex(
                                                                           QLatin1String(kModel)),
                                                             false);
        QVERIFY(dialog);
        QSignalSpy progress(dialog, SIGNAL(NotifyStatusFWUpdate(int)));
        m_window->DeleteSlaveSettingDialog();
        m_window->SetSlaveSettingDialog(dialog);
        // Held until a value reaches it (bounded: a starved sender may miss
        // a round, the sum below tells).
        (void)QTest::qWaitFor([&] { return progress.count() > 0; }, int(200 * TimingSlack()));
        received += progress.count();
        m_window->DeleteSlaveSettingDialog();
        QCoreApplication::processEvents();
    }
    stop.store(true);
    transfer.join();
    QCoreApplication::processEvents();
    QVERIFY(emitted.load() > 0);
    QVERIFY2(received > 0, "no progress reached a held dialog");
    QVERIFY(!m_window->GetSlaveSettingDialog());
}

TZN_TEST_MAIN(TestAgentSettings)
// The firmware section's button runs the single-switch update dialog for
// this switch, modal over the agent dialog, which stays open after it.
void TestAgentSettings::firmwareButtonOpensTheUpdateDialog()
{
    REQUIRE_SIM();
    QByteArray dialogMac;
    int dialogState = -1;
    QVERIFY(RunAgentDialog({On<SlaveSettingDialog>([](SlaveSettingDialog *d) {
                                if (d->IsBusy())
                                    return false;
                                Click(Child<QPushButton>(d, "pushButtonUpdate"));
                                return true;
                            }),
                            On<firmupdatedialog>([&](firmupdatedialog *f) {
                                dialogMac = f->GetMacAddr();
                                dialogState = f->GetState();
                                QMetaObject::invokeMethod(f, "close", Qt::QueuedConnection);
                                return true;
                            }),
                            CloseAgentDialog()}));
    QCOMPARE(dialogMac, kMac);
    QVERIFY(dialogState <= 1);
}

#include "tst_agent_settings.moc"
