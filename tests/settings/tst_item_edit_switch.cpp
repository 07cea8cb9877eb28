// The item edit dialog of the settings window for switch items, opened
// through the window's own ExecSettingDialog over GRV8675-8G, GRV8675-24G
// and GRV6958 switches: the rows and initial values each item shows, the
// question at OK and the value packed afterwards; the input checks and their
// notices; the sniffer port choice; the VLAN list edit with its guards; and,
// against simulated switches, the VLAN-in-use guard over a VLAN that the
// VLAN thread read from another switch of the series, and the edits reaching
// the switch and the label settings file through the settings thread.

#include "grv8675_setting.h"
#include "ui_grv8675_setting.h"
#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "display_edit_host.h"
#include "grv8675_setting_thread.h"
#include "log_capture.h"
#include "model_info.h"
#include "network_controller.h"
#include "network_update_threads.h"
#include "private_home.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "sim_rig.h"
#include "timing_slack.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QValidator>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Raw six-byte addresses. k24 and k8 must stay equal to the mac texts in kScenario, because the
// simulated agents are asked for by these values; k58 has no agent there and appears only in cases
// that run without the simulator.
const QByteArray k24 = QByteArray::fromHex("025300000001");   // GRV8675-24G
const QByteArray k8 = QByteArray::fromHex("025300000002");    // GRV8675-8G
const QByteArray k58 = QByteArray::fromHex("025300000003");   // GRV6958P-8G

// The second switch of the series uses VLAN 102 (entry 2) on port 3 as its
// access VLAN; the shown one starts with loop detection 5 / keep / 100 s.
const char kScenario[] = R"({"agents": [
  {"name": "sw24", "mac": "02:53:00:00:00:01", "model": "GRV8675-24G", "system_name": "core-24", "ports": 24,
   "params": [{"key": "loopdetect-count", "value": 5}, {"key": "loopdetect-linkdown", "value": 0},
              {"key": "loopdetect-recovery-timer", "value": 100}]},
  {"name": "sw8", "mac": "02:53:00:00:00:02", "model": "GRV8675-8G", "system_name": "", "ports": 8,
   "params": [{"key": "vlan-id", "value": 1, "index": 1}, {"key": "vlan-id", "value": 102, "index": 2},
              {"key": "vlan-id", "value": 103, "index": 3},
              {"key": "vlan-port-mode", "value": 0, "index": 1}, {"key": "vlan-access", "value": 1, "index": 1},
              {"key": "vlan-port-mode", "value": 0, "index": 2}, {"key": "vlan-access", "value": 1, "index": 2},
              {"key": "vlan-port-mode", "value": 0, "index": 3}, {"key": "vlan-access", "value": 2, "index": 3}]}
]})";

// A flag of 0 stands for a trunk membership that has been read, which is why it is the default;
// the incomplete-data cases put -1 there to make an entry count as unread.
vlanData V(int entry, int id, const char *name, int flag = 0)
{
    return vlanData{entry, id, QString::fromUtf8(name), flag};
}

// Positions in this list are used as editor indexes throughout. Position 0, the default VLAN, gets
// no editor in the list edit; 101 and 102 are m_lineEditVlanName[1] and [2]; a VLAN being created
// uses [3], the list's length.
const QList<vlanData> kRegistered = {V(1, 1, "default"), V(2, 101, "v101"), V(3, 102, "v102")};
// The VLANs of the guard's cases: the second switch uses 102, not 103.
const QList<vlanData> kSeriesVlans = {V(1, 1, "default"), V(2, 102, "v102"), V(3, 103, "v103")};

// Any address other than k24 and k8 falls through to 13, so a newly added switch needs its own
// branch here as well as a port count in Display.
int ModelOf(const QByteArray &mac)
{
    return mac == k24 ? 15 : mac == k8 ? 14 : 13;
}

// Visible rows as ranges: "8-17".
QString Rows(const QTableWidget *table)
{
    QStringList ranges;
    int start = -1;
    // Runs one step past the last row so that a range still open at the bottom gets closed. With
    // rows 3, 4 and 7 visible the result is "3-4,7"; with none visible it is an empty string.
    for (int row = 0; row <= table->rowCount(); ++row) {
        // The bound is tested first, so the extra step with row equal to rowCount counts as hidden
        // without asking the table about a row it does not have.
        const bool shown = row < table->rowCount() && !table->isRowHidden(row);
        if (shown && start < 0)
            start = row;
        if (!shown && start >= 0) {
            ranges << (start == row - 1 ? QString::number(start) : QStringLiteral("%1-%2").arg(start).arg(row - 1));
            start = -1;
        }
    }
    return ranges.join(QLatin1Char(','));
}

QString Ints(const int *values, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QString::number(values[i]);
    return parts.join(QLatin1Char(','));
}

// Writes entry/id:name, for example "2/101:v101". The flag is left out, so comparisons made
// through this text do not notice a difference in flags. An empty list gives an empty string.
QString Vlans(const QList<vlanData> &list)
{
    QStringList parts;
    for (const vlanData &v : list)
        parts << QStringLiteral("%1/%2:%3").arg(v.entryNumber).arg(v.vlanId).arg(v.name);
    return parts.join(QLatin1Char(','));
}

// Filled by Answer while the box is still on screen, so a test can check the contents after the
// dialog and its box have closed.
struct StQuestion
{
    QString title;
    QString text;
    QString details;
    bool okShown = false;
    bool cancelShown = false;
    // Stays false when no box came up; the other fields then still hold their defaults and say
    // nothing about the dialog.
    bool seen = false;
};

using SwitchSetup = std::function<void(nowData_Switch &s, nowData_Port &p)>;
using Edit = std::function<void(CGRV8675Setting &w)>;

// The main window's side: the store the dialog reads the switch's names
// from, the store whose port VLAN records the window's guard reads, and the
// registered VLAN list, which the label settings file keeps as well.
class CEditServices : public CTestServices
{
public:
    CModelInfo *GetCModelInfo() const override { return m_model; }
    void GetVlanIdList(QList<vlanData> *list) const override
    {
        // The list is copied out under the lock, because the settings thread works with the
        // registered VLANs while the test's own thread reads them.
        QMutexLocker lock(&m_vlanMutex);
        *list = m_registered;
    }
    void SetVlanIdList(const QList<vlanData> &list) override
    {
        {
            // The inner block releases the lock before the file is saved. QMutex is not recursive
            // by default, so a save that read the list back through GetVlanIdList would otherwise
            // block on its own thread.
            QMutexLocker lock(&m_vlanMutex);
            m_registered = list;
        }
        if (m_model)
            m_model->SaveLabelSettingFile();
    }

    // Not owned: it points at the test object's m_model once initTestCase has run. While it is
    // null, SetVlanIdList changes the list without writing the label settings file.
    CModelInfo *m_model = nullptr;
    // Guards m_registered. It is mutable because GetVlanIdList is const and still has to lock;
    // init and ReadSecondSwitchVlans lock it directly when they replace the list.
    mutable QMutex m_vlanMutex;
    QList<vlanData> m_registered;
};

// One row of the table over the items.
struct StCase
{
    // Serves as the data row's name and, with blanks turned into underscores, as the file name of
    // the dialog's picture, so two cases with one name would overwrite each other's picture.
    const char *name;
    QByteArray mac;
    int item;
    // Runs at the end of Display, on top of its defaults, so a case states only the values in
    // which it differs.
    SwitchSetup setup;
    Edit edit;          // before OK (may be empty)
    // In the form that Rows produces, taken while the dialog is open and before the edit runs.
    QString rows;
    QString state;      // the editors as they open
    // Also decides whether dialogs arms an answer at all: a case with a title must bring up a box,
    // and a case without one must not.
    QString title;      // of the question; empty: no question
    QString details;
    bool accepted;
    // In the form that Packed produces. Empty means that no value was handed back, which differs
    // from "''", the packed form of an emptied name.
    QString packed;
};

} // namespace

// Lets the two function types travel through QVariant, which the data columns of notices and
// portVlanInfoIncomplete need. The macro has to stand outside any namespace, hence its place after
// the anonymous one.
Q_DECLARE_METATYPE(SwitchSetup)
Q_DECLARE_METATYPE(Edit)

class TestItemEditSwitch : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order of declaration, calls init before each data row, and
    // takes the rows of a slot from the one with the same name and the ending _data.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void dialogs_data();
    void dialogs();
    void validators_data();
    void validators();
    void notices_data();
    void notices();
    void snifferPort();
    void vlanListEdit_data();
    void vlanListEdit();
    void vlanPositionFixedAtOpening();
    void portVlanInfoIncomplete_data();
    void portVlanInfoIncomplete();
    void vlanInUseGuard();
    void vlanInUseGuardRebuildsTheSeriesList();
    void endToEnd();

private:
    std::unique_ptr<CGRV8675SettingDisplay> Display(const QByteArray &mac, const SwitchSetup &setup);
    bool Exec(CGRV8675SettingDisplay &d, int item, const Edit &act, QVariant *value);
    void When(const std::function<bool()> &cond, const std::function<void()> &then);
    // Answers the next box of dlg with button (a hidden one too), noting
    // what it showed.
    void Answer(CGRV8675Setting &dlg, QMessageBox::StandardButton button, StQuestion *seen);
    static QList<StCase> Cases();
    static QString State(const CGRV8675Setting &w);
    static QString Packed(const QVariant &v, int item);
    QStringList Sets(const QByteArray &mac);
    // The VLAN thread's read of the second switch, into the store whose
    // port VLAN records the window's guard reads.
    void ReadSecondSwitchVlans();
    // The 24G with the guard's VLANs registered and on every port.
    std::unique_ptr<CGRV8675SettingDisplay> SeriesDisplay();
    // Opens the VLAN list item of d, ticks the deletion of VLAN deleted (102
    // or 103) and presses OK; the first box gets answer and is noted in q.
    bool DeleteVlan(CGRV8675SettingDisplay &d, int deleted, QMessageBox::StandardButton answer, StQuestion *q);

    QTemporaryDir m_home;
    CSimRig m_rig;
    // Holds plain pointers into m_rig and to m_model, and is itself registered globally by
    // address; cleanupTestCase takes the registration back before the members are destroyed.
    CEditServices m_services;
    CModelInfo m_model;
    // Set once both the simulator session and the controller have started; cleanupTestCase stops
    // the rig only in that case.
    bool m_simReady = false;
    // Raised by When after its time limit. The tests check it right after Exec, since whatever
    // they collected is meaningless once the dialog was closed by force.
    bool m_gaveUp = false;
    QString m_artefacts;
};

void TestItemEditSwitch::initTestCase()
{
    TznLogCapture::Install();
    RegisterSettingMetaTypes();
    QVERIFY(m_home.isValid());
    // The home is switched before GetFolderPath is first asked, so that folders derived from it,
    // and the label settings file written later, end up in the temporary directory rather than
    // with the user's real settings.
    QVERIFY(UsePrivateHome(m_home.path()));
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
    // dialogs checks row heights and whether a scroll bar appears, and both depend on text
    // metrics. On a machine without the dialog's font, a substitute that contains Japanese glyphs
    // takes its place.
    if (!QFontDatabase().hasFamily(QStringLiteral("Meiryo UI")))
        QFont::insertSubstitutions(QStringLiteral("Meiryo UI"),
                                   {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP")});
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("Meiryo UI"));
    QApplication::setFont(font);
    m_artefacts = QStringLiteral(TZN_BINARY_DIR "/test-artefacts/item_edit_switch");
    QDir().mkpath(m_artefacts);

    // What the store knows of the three switches: the 24G's system name, an
    // 8G that reported none (serial Z1), a GRV6958.
    StModelDataInfo r24 = MakeRecord(k24, QStringLiteral("GRV8675-24G"));
    r24.SetSystemName(QStringLiteral("core-24"));
    m_rig.m_store.AddRecord(r24);
    StModelDataInfo r8 = MakeRecord(k8, QStringLiteral("GRV8675-8G"));
    // The VLAN thread reads only ports with a link.
    for (int port = 1; port <= 8; ++port)
        r8.AddPortInfo(StModelPortInfo(port, 1000, false, 0, 0, 0, 0, 0, 0));
    m_rig.m_store.AddRecord(r8);
    // The empty system name together with serial Z1 is what the first name case depends on: the
    // dialog then builds "GRV8675-8G_Z1" from the model and the serial.
    m_rig.m_store.Add(k8, QStringLiteral("GRV8675-8G"), QString(), QStringLiteral("Z1"));
    m_rig.m_store.Add(k58, QStringLiteral("GRV6958P-8G"), QString(), QStringLiteral("S58"));
    m_services.m_store = &m_rig.m_store;
    m_services.m_model = &m_model;

    // Without the simulator only the slots that start with REQUIRE_SIM lose their ground; the
    // dialog tests need nothing beyond the records stored above.
    if (CSimSession::Available()) {
        QString error;
        QVERIFY2(m_rig.StartSession(kScenario, 600, &error), qPrintable(error));
        CNetworkController *controller = m_rig.StartController<CNetworkController>(&error);
        QVERIFY2(controller, qPrintable(error));
        // The code under test asks the globally registered services, which will be m_services and
        // not the rig's own. The controller and the network interface the rig chose are therefore
        // carried over to it.
        m_services.m_controller = controller;
        m_services.SetNetworkIF(m_rig.m_services.GetDeviceNameNetworkIF(), m_rig.m_services.GetMacAddressNetworkIFArray());
        m_simReady = true;
    }
    CMainWindowServices::SetServices(&m_services);
}

void TestItemEditSwitch::cleanupTestCase()
{
    TznLogCapture::Restore();
    if (m_simReady) {
        // The rig is stopped with its own services back in place. Afterwards the global pointer is
        // cleared, because both service objects go away with this test object.
        CMainWindowServices::SetServices(&m_rig.m_services);
        QString error;
        QVERIFY2(m_rig.Stop(&error), qPrintable(error));
    }
    CMainWindowServices::SetServices(nullptr);
}

// Puts the registered VLANs back before each row, since the simulator tests replace or extend
// them. The assignment is made directly because SetVlanIdList would also write the label settings
// file.
void TestItemEditSwitch::init()
{
    QMutexLocker lock(&m_services.m_vlanMutex);
    m_services.m_registered = kRegistered;
}

// Builds a display holding a switch as if it had been read, without any network traffic: identity
// first, then cleared data, then complete VLAN data for each port, and last the case's own
// changes.
std::unique_ptr<CGRV8675SettingDisplay> TestItemEditSwitch::Display(const QByteArray &mac, const SwitchSetup &setup)
{
    auto d = std::make_unique<CGRV8675SettingDisplay>();
    d->m_mac = mac;
    d->m_modelNo = ModelOf(mac);
    d->m_portCount = mac == k24 ? 24 : 8;
    d->m_currentPort = 1;
    d->m_ui->tabWidget->setCurrentIndex(0);
    {
        // The shown switch is kept a second time in m_shown under a mutex of its own. It has to
        // agree with m_mac, m_modelNo and m_portCount set above, so all three are copied together.
        QMutexLocker lock(&d->m_shownMutex);
        d->m_shown.mac = mac;
        d->m_shown.modelNo = d->m_modelNo;
        d->m_shown.portCount = d->m_portCount;
    }
    // Clearing leaves the items in their unread state. The cases called "unread" rest on this:
    // their setup changes nothing, or only puts in another negative value.
    ClearSwitchData(&d->m_switchData);
    ClearPortData(&d->m_portData);
    d->m_switchData.vlanList = kRegistered;
    // Every port's VLAN data read: access VLAN 1, no trunk membership.
    for (StPortVlanEntry &e : d->m_portData.vlan) {
        e.mode = 0;
        e.access = kRegistered.first();
        // The trunk list holds each registered VLAN except the default one, so it is one entry
        // shorter than vlanList. A port with fewer entries counts as incomplete, and the VLAN list
        // edit then refuses to go on.
        e.vlanList = kRegistered.mid(1);
    }
    // Has to come last: a setup overrides the defaults, and running it earlier would have its
    // values cleared again.
    setup(d->m_switchData, d->m_portData);
    return d;
}

// Polls a condition from a timer instead of waiting in place, because dialogs and boxes block
// their caller in event loops of their own. The timer keeps firing inside those loops, so the
// follow-up can act on a window that is open.
void TestItemEditSwitch::When(const std::function<bool()> &cond, const std::function<void()> &then)
{
    auto *timer = new QTimer(this);
    // Shared, and captured by value like the two functions, since this method returns at once and
    // the timer's lambda lives on after it.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const qint64 bound = 20000LL * TimingSlack();
    connect(timer, &QTimer::timeout, this, [this, timer, clock, cond, then, bound]() {
        if (cond()) {
            // Stopped before the follow-up runs. The follow-up may open a nested event loop, for
            // example by clicking OK and bringing up a box, and a timer still running would start
            // the same follow-up again in there.
            timer->stop();
            timer->deleteLater();
            then();
        } else if (clock->elapsed() > bound) {
            timer->stop();
            timer->deleteLater();
            // Giving up closes the message boxes first and the edit dialogs after them, so the
            // nested loops end from the inside out and the blocked ExecSettingDialog call returns
            // to the test.
            m_gaveUp = true;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    box->reject();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<CGRV8675Setting *>(w))
                    w->close();
        }
    });
    timer->start(5);
}

// ExecSettingDialog does not return until the dialog closes, so act is queued beforehand and runs
// inside the dialog's own loop. act must leave the dialog closed, by an accepted OK or by Cancel.
// Because the call blocks, act may safely refer to the caller's local variables.
bool TestItemEditSwitch::Exec(CGRV8675SettingDisplay &d, int item, const Edit &act, QVariant *value)
{
    m_gaveUp = false;
    // The pointer alone is not enough: the dialog object exists before it is shown, and State or
    // the row checks would then look at a window not yet laid out.
    When([&d]() { return d.m_editDialog && d.m_editDialog->isVisible(); },
         [&d, act]() { act(*static_cast<CGRV8675Setting *>(d.m_editDialog)); });
    return d.ExecSettingDialog(item, value);
}

// Must be called before the click that brings up the box, because that click returns only once the
// box is closed.
void TestItemEditSwitch::Answer(CGRV8675Setting &dlg, QMessageBox::StandardButton button, StQuestion *seen)
{
    // A weak pointer, since the poll may still be running when the dialog has been destroyed; the
    // condition then simply stays false.
    QPointer<CGRV8675Setting> guard(&dlg);
    When([guard]() { return guard && guard->messageBox() && guard->messageBox()->isVisible(); },
         [guard, button, seen]() {
             QMessageBox *box = guard->messageBox();
             if (seen) {
                 seen->seen = true;
                 seen->title = box->windowTitle();
                 seen->text = box->text();
                 seen->details = box->detailedText();
                 // Existence and visibility are asked separately: a box may own a button and hide
                 // it, and the tests check what the user sees.
                 seen->okShown = box->button(QMessageBox::Ok) && box->button(QMessageBox::Ok)->isVisible();
                 seen->cancelShown = box->button(QMessageBox::Cancel) && box->button(QMessageBox::Cancel)->isVisible();
             }
             // Null when the box has no such button. Such a box is reported in the log and
             // rejected, so the test fails in its comparisons instead of hanging. Cancel always
             // takes the reject route too, as a notice shows no button to press.
             QAbstractButton *shown = box->button(button);
             if (button == QMessageBox::Cancel || !shown) {
                 // Escape: the only way out of a box without buttons.
                 if (!shown)
                     qWarning("unexpected box: %s", qPrintable(box->text()));
                 box->reject();
             } else {
                 shown->click();
             }
         });
}

// Writes down each editor that exists, in a fixed order. Editors are created per item and the
// others stay null, so the text proves both the initial values and that no other item's editors
// were built.
QString TestItemEditSwitch::State(const CGRV8675Setting &w)
{
    QStringList s;
    // Tests only the first button for null, so both must be created together. If neither is
    // checked the text says "none", which keeps a group without a choice apart from either value.
    auto pair = [&s](const char *name, const QRadioButton *one, const QRadioButton *zero, const char *oneText,
                     const char *zeroText) {
        if (one)
            s << QStringLiteral("%1=%2").arg(QLatin1String(name),
                                             QLatin1String(one->isChecked() ? oneText : zero->isChecked() ? zeroText : "none"));
    };
    if (w.m_lineEditSwitchName)
        s << QStringLiteral("name=") + w.m_lineEditSwitchName->text();
    if (w.m_lineEditLabel)
        s << QStringLiteral("label=") + w.m_lineEditLabel->text();
    if (w.m_lineEditComment)
        s << QStringLiteral("comment=") + w.m_lineEditComment->text();
    pair("ps", w.m_radioPowerSavingNormal, w.m_radioPowerSavingEconomy, "normal", "economy");
    // The count field stands for the whole loop detection group: where it exists, the two action
    // buttons and the time field are used without a further check.
    if (w.m_lineEditLoopDetectCount)
        s << QStringLiteral("count=%1 action=%2 time=%3")
                 .arg(w.m_lineEditLoopDetectCount->text(),
                      QLatin1String(w.m_radioLoopDetectRecover->isChecked() ? "recover"
                                    : w.m_radioLoopDetectKeep->isChecked()  ? "keep" : "none"),
                      w.m_lineEditRecoveryTimer->text());
    pair("mirror", w.m_radioMirroringOn, w.m_radioMirroringOff, "on", "off");
    QStringList sniffers, dirs, disabled;
    // The arrays are sized for the 24-port switch; on an 8-port one the later entries are null and
    // are passed over. Port numbers are written from 1, so index 4 appears as port 5.
    for (int i = 0; i < 24; ++i) {
        if (!w.m_radioSnifferPort[static_cast<size_t>(i)])
            continue;
        if (w.m_radioSnifferPort[static_cast<size_t>(i)]->isChecked())
            sniffers << QString::number(i + 1);
        dirs << QString::number(w.m_comboMonitorDirection[static_cast<size_t>(i)]->currentIndex());
        // Collects the ports whose direction box is locked. The cases expect this to be the
        // sniffer port alone, or none when no sniffer port is selected.
        if (!w.m_comboMonitorDirection[static_cast<size_t>(i)]->isEnabled())
            disabled << QString::number(i + 1);
    }
    if (!dirs.isEmpty())
        s << QStringLiteral("sniffer=%1 dirs=%2 fixed=%3")
                 .arg(sniffers.join(QLatin1Char('/')), dirs.join(QLatin1Char(',')), disabled.join(QLatin1Char('/')));
    if (w.m_lineEditNewVlanId)
        s << QStringLiteral("newid=") + w.m_lineEditNewVlanId->text();
    QStringList names, marks;
    for (int a = 0; a < 33; ++a) {
        if (w.m_lineEditVlanName[static_cast<size_t>(a)])
            names << QStringLiteral("%1:%2").arg(a).arg(w.m_lineEditVlanName[static_cast<size_t>(a)]->text());
        // Lists the positions that have a deletion box, whether it is ticked or not, so
        // "marks=1,2" describes the rows offered and not a choice already made.
        if (w.m_checkVlanDelete[static_cast<size_t>(a)])
            marks << QString::number(a);
    }
    if (!names.isEmpty())
        s << QStringLiteral("names=%1 marks=%2").arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    pair("led", w.m_radioLedOff, w.m_radioLedLinkAct, "off", "linkact");
    pair("eee", w.m_radioEeeOn, w.m_radioEeeOff, "on", "off");
    pair("flow", w.m_radioFlowControlOn, w.m_radioFlowControlOff, "on", "off");
    pair("loop", w.m_radioLoopDetectOn, w.m_radioLoopDetectOff, "on", "off");
    pair("qos", w.m_radioQosOn, w.m_radioQosOff, "on", "off");
    pair("igmp", w.m_radioIgmpOn, w.m_radioIgmpOff, "on", "off");
    return s.join(QLatin1Char(' '));
}

// Turns the value handed back into text, reading it as the type that the item packs. An invalid
// value, as left by a dialog that was not accepted, becomes an empty string.
QString TestItemEditSwitch::Packed(const QVariant &v, int item)
{
    if (!v.isValid())
        return QString();
    switch (item) {
    case SW_ITEM_SWITCH_NAME:
    case SW_ITEM_LABEL:
    case SW_ITEM_COMMENT:
        return QStringLiteral("'%1'").arg(v.toString());
    case SW_ITEM_LOOP_DETECT_THRESHOLD: {
        // The item hands back the whole switch structure, but only the fields it edits are
        // compared; mirroring below does the same with its own fields.
        const nowData_Switch s = v.value<nowData_Switch>();
        return QStringLiteral("%1/%2/%3").arg(s.loopDetectCount).arg(s.loopDetectAction).arg(s.loopDetectRecoveryTime);
    }
    case SW_ITEM_MIRRORING_MODE: {
        const nowData_Switch s = v.value<nowData_Switch>();
        return QStringLiteral("use=%1 dest=%2 src=%3").arg(s.mirroringUse).arg(s.mirroringDestPort).arg(Ints(s.mirroringSource, 24));
    }
    case SW_ITEM_VLAN_ID: {
        const vlanData n = v.value<vlanData>();
        return QStringLiteral("%1/%2:%3/%4").arg(n.entryNumber).arg(n.vlanId).arg(n.name).arg(n.flag);
    }
    case SW_ITEM_VLAN_1:
        return Vlans(v.value<QList<vlanData>>());
    // The remaining items pack a plain integer, namely the value of the chosen radio button.
    default:
        return QString::number(v.toInt());
    }
}

// dialogs_data and dialogs both build this list and refer to it by position, so its contents must
// not vary from one call to the next.
QList<StCase> TestItemEditSwitch::Cases()
{
    const auto none = [](nowData_Switch &, nowData_Port &) {};
    // An empty edit: the dialog is confirmed as it opened, so the packed value shows what the
    // initial state turns into.
    const Edit keep;
    QList<StCase> c;
    c << StCase{"8G name generated", k8, SW_ITEM_SWITCH_NAME, none, keep, "0-1", "name=GRV8675-8G_Z1",
                "スイッチの名称", "GRV8675-8G_Z1", true, "'GRV8675-8G_Z1'"};
    // An emptied name is accepted. The question names the default that will apply, while the
    // packed value stays empty and does not carry the generated name.
    c << StCase{"8G name emptied", k8, SW_ITEM_SWITCH_NAME, none,
                [](CGRV8675Setting &w) { w.m_lineEditSwitchName->clear(); }, "0-1", "name=GRV8675-8G_Z1",
                "スイッチの名称", "デフォルトの名称 (GRV8675-8G_Z1)", true, "''"};
    c << StCase{"24G name from the store", k24, SW_ITEM_SWITCH_NAME, none, keep, "0-1", "name=core-24",
                "スイッチの名称", "core-24", true, "'core-24'"};
    c << StCase{"label without a box", k24, SW_ITEM_LABEL, none,
                [](CGRV8675Setting &w) { w.m_lineEditLabel->setText(QStringLiteral("rack A")); }, "0-1", "label=",
                QString(), QString(), true, "'rack A'"};
    c << StCase{"comment without a box", k24, SW_ITEM_COMMENT, none,
                [](CGRV8675Setting &w) { w.m_lineEditComment->setText(QStringLiteral("東棟")); }, "1-2", "comment=",
                QString(), QString(), true, "'東棟'"};
    // OK neither asks nor closes the dialog for this item; dialogs has to leave through Cancel,
    // and the value stays invalid.
    c << StCase{"snapshot does nothing", k24, SW_ITEM_SNAPSHOT, none, keep, "2", "", QString(), QString(), false,
                QString()};
    c << StCase{"power saving unread", k8, SW_ITEM_POWER_SAVING, none, keep, "3-4", "ps=normal", "省電力機能",
                "ノーマルモード", true, "1"};
    c << StCase{"power saving to economy", k8, SW_ITEM_POWER_SAVING, none,
                [](CGRV8675Setting &w) { w.m_radioPowerSavingEconomy->setChecked(true); }, "3-4", "ps=normal",
                "省電力機能", "エコノミーモード", true, "0"};
    // A negative count opens as 3 with the action "keep" and 300 seconds. The question leaves out
    // the recovery time because it matters only for the recovering action, though 300 is packed
    // all the same.
    c << StCase{"loop detection unread", k8, SW_ITEM_LOOP_DETECT_THRESHOLD,
                [](nowData_Switch &s, nowData_Port &) { s.loopDetectCount = -2; }, keep, "5-7",
                "count=3 action=keep time=300", "ループ検出機能",
                "MACアドレス移動回数閾値 : 3\nループ検出時の動作 : ポートを自動シャットダウンしない", true, "3/0/300"};
    c << StCase{"loop detection recovering", k24, SW_ITEM_LOOP_DETECT_THRESHOLD,
                [](nowData_Switch &s, nowData_Port &) {
                    s.loopDetectCount = 10; s.loopDetectAction = 2; s.loopDetectRecoveryTime = 60;
                },
                keep, "5-7", "count=10 action=recover time=60", "ループ検出機能",
                "MACアドレス移動回数閾値 : 10\nループ検出時の動作 : ポートを自動シャットダウンして自動解除する\n"
                "自動解除までの時間 :60", true, "10/2/60"};
    // Unread mirroring opens switched off with the last port, 8, as sniffer. The packed source
    // array keeps its 24 places; the 16 beyond the switch's ports stay at -1.
    c << StCase{"mirroring 8G unread", k8, SW_ITEM_MIRRORING_MODE, none, keep, "8-17",
                "mirror=off sniffer=8 dirs=0,0,0,0,0,0,0,0 fixed=8", "ポートミラーリング機能",
                "ポートミラーリング : 使用しない\nスニファポート : 8\n監視しない : ポート 1,2,3,4,5,6,7,8", true,
                "use=0 dest=8 src=0,0,0,0,0,0,0,0,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1"};
    // Sniffer port 0 matches no radio button. Although mirroringUse is 1, the dialog opens as off,
    // and confirming it packs use=0 and dest=0 while the directions are kept as they were read.
    c << StCase{"mirroring 8G sniffer 0", k8, SW_ITEM_MIRRORING_MODE,
                [](nowData_Switch &s, nowData_Port &) {
                    s.mirroringUse = 1; s.mirroringDestPort = 0;
                    for (int i = 0; i < 8; ++i) s.mirroringSource[i] = 2;
                },
                keep, "8-17", "mirror=off sniffer= dirs=2,2,2,2,2,2,2,2 fixed=", "ポートミラーリング機能",
                "ポートミラーリング : 使用しない\nスニファポート : 0\n受信 : ポート 1,2,3,4,5,6,7,8", true,
                "use=0 dest=0 src=2,2,2,2,2,2,2,2,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1"};
    // Directions are 0 for none, 1 for sending, 2 for receiving and 3 for both. Port 3 is the
    // sniffer, so its box is locked, yet it still shows and packs the 3 that was read. Rows 8 to
    // 33 are two rows for the mode plus one per port.
    c << StCase{"mirroring 24G read", k24, SW_ITEM_MIRRORING_MODE,
                [](nowData_Switch &s, nowData_Port &) {
                    s.mirroringUse = 1; s.mirroringDestPort = 3;
                    for (int i = 0; i < 24; ++i) s.mirroringSource[i] = 0;
                    s.mirroringSource[0] = 1; s.mirroringSource[1] = 1; s.mirroringSource[2] = 3;
                },
                keep, "8-33", "mirror=on sniffer=3 dirs=1,1,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 fixed=3",
                "ポートミラーリング機能",
                "ポートミラーリング : 使用する\nスニファポート : 3\n"
                "監視しない : ポート 4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24\n"
                "送信 : ポート 1,2\n送信, 受信 : ポート 3", true,
                "use=1 dest=3 src=1,1,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"};
    // With 1, 101 and 102 registered the proposal is 103, not the lowest free id. The entry number
    // is packed as -1, since the new VLAN has no entry yet.
    c << StCase{"new VLAN proposed", k24, SW_ITEM_VLAN_ID, none, keep, "37-38",
                "newid=103 names=3:VLAN103 marks=3", "VLAN IDの作成", "追加するVLAN ID\n  103", true,
                "-1/103:VLAN103/0"};
    c << StCase{"VLAN list rename", k24, SW_ITEM_VLAN_1, none,
                [](CGRV8675Setting &w) { w.m_lineEditVlanName[1]->setText(QStringLiteral("sales-1_A")); }, "34-37",
                "names=1:v101,2:v102 marks=1,2", "VLAN ID", "変更するVLAN ID\n  101\n", true,
                "1/1:default,2/101:sales-1_A,3/102:v102"};
    // Deletion wins over renaming: 102 gets a new name and a tick, and the question lists it only
    // among the deletions. The ids are listed from the highest down, 102 before 101.
    c << StCase{"VLAN list rename and delete", k24, SW_ITEM_VLAN_1, none,
                [](CGRV8675Setting &w) {
                    w.m_lineEditVlanName[2]->setText(QStringLiteral("x"));
                    w.m_checkVlanDelete[1]->setChecked(true);
                    w.m_checkVlanDelete[2]->setChecked(true);
                },
                "34-37", "names=1:v101,2:v102 marks=1,2", "VLAN ID", "削除するVLAN ID\n  102\n  101\n", true,
                "1/1:default"};
    // Here 1 means that the LED is off and 0 means link/activity, the reverse of the on/off items
    // that follow.
    c << StCase{"LED off", k58, SW_ITEM_LED_MODE, [](nowData_Switch &s, nowData_Port &) { s.ledMode = 1; }, keep,
                "67-68", "led=off", "LEDモード", "OFFモード", true, "1"};
    c << StCase{"LED unread", k58, SW_ITEM_LED_MODE, none, keep, "67-68", "led=linkact", "LEDモード",
                "LINK/ACTモード", true, "0"};
    c << StCase{"EEE unread", k58, SW_ITEM_EEE, none, keep, "68-69", "eee=off", "EEE", "使用しない", true, "0"};
    c << StCase{"flow control on", k58, SW_ITEM_FLOW_CONTROL,
                [](nowData_Switch &s, nowData_Port &) { s.flowControl = 1; }, keep, "69-70", "flow=on", "フロー制御",
                "使用する", true, "1"};
    c << StCase{"loop detection switched on", k58, SW_ITEM_LOOP_DETECT,
                [](nowData_Switch &s, nowData_Port &) { s.loopDetect = 0; },
                [](CGRV8675Setting &w) { w.m_radioLoopDetectOn->setChecked(true); }, "70-71", "loop=off",
                "ループ検出機能", "使用する", true, "1"};
    c << StCase{"QoS on", k58, SW_ITEM_QOS, [](nowData_Switch &s, nowData_Port &) { s.qos = 1; }, keep, "72-73",
                "qos=on", "QoS", "使用する", true, "1"};
    c << StCase{"IGMP snooping -2", k58, SW_ITEM_IGMP_SNOOPING,
                [](nowData_Switch &s, nowData_Port &) { s.igmpSnooping = -2; }, keep, "73-74", "igmp=off",
                "IGMPスヌーピング", "使用しない", true, "0"};
    return c;
}

// Only the position travels through the data table, which spares StCase a metatype; dialogs
// fetches the case itself from Cases.
void TestItemEditSwitch::dialogs_data()
{
    QTest::addColumn<int>("index");
    const QList<StCase> cases = Cases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

void TestItemEditSwitch::dialogs()
{
    QFETCH(int, index);
    const StCase c = Cases().at(index);
    auto d = Display(c.mac, c.setup);
    QString state, rows, label;
    bool header = false, column3 = false, scrolls = false;
    int edge = -1;
    StQuestion q;
    QVariant value;
    // The lambda only collects; the comparisons come after Exec. A failing QCOMPARE merely returns
    // from the function it stands in, which in here would leave the dialog open and its loop
    // running.
    const bool accepted = Exec(*d, c.item, [&](CGRV8675Setting &dlg) {
        state = State(dlg);
        rows = Rows(dlg.ui->tableWidget_switch);
        label = dlg.ui->itemLabel->text();
        header = dlg.ui->tableWidget_switch->horizontalHeader()->isVisible();
        column3 = !dlg.ui->tableWidget_switch->isColumnHidden(3);
        scrolls = dlg.ui->tableWidget_switch->verticalScrollBar()->isVisible();
        // Takes the first visible row out of the range text: "8-17" gives 8 and a single "2" gives
        // 2.
        const int first = rows.section(QLatin1Char('-'), 0, 0).section(QLatin1Char(','), 0, 0).toInt();
        edge = dlg.ui->tableWidget_switch->rowHeight(first);
        dlg.grab().save(QStringLiteral("%1/%2.png").arg(m_artefacts, QString::fromLatin1(c.name).replace(' ', '_')));
        if (c.edit)
            c.edit(dlg);
        if (!c.title.isEmpty())
            Answer(dlg, QMessageBox::Ok, &q);
        dlg.ui->settingOK->click();
        // Reached with the dialog still open when OK was not accepted. An unexpected box is
        // recorded as seen, so the comparison below fails, and Cancel then ends the dialog so that
        // Exec can return.
        if (dlg.isVisible()) {
            // No question and no acceptance: OK left the dialog open.
            q.seen = q.seen || dlg.messageBox();
            dlg.ui->settingCancel->click();
        }
    }, &value);
    QVERIFY(!m_gaveUp);
    QCOMPARE(rows, c.rows);
    QCOMPARE(state, c.state);
    // Three outcomes: with a question the label equals its title, an item accepted without one
    // shows its name from the item table, and the snapshot, which has neither, shows an empty
    // label.
    QCOMPARE(label, c.title.isEmpty() && c.accepted ? CGRV8675SettingCommon().getItemNameTableSwitch(c.item) : c.title);
    QCOMPARE(header, c.item == SW_ITEM_VLAN_1);
    QCOMPARE(column3, c.item == SW_ITEM_VLAN_1);
    // The rows fit the dialog (all but the 24 mirroring ports), below a
    // thin edge.
    QCOMPARE(scrolls, c.item == SW_ITEM_MIRRORING_MODE && c.mac == k24);
    QCOMPARE(edge, 1);
    QCOMPARE(q.seen, !c.title.isEmpty());
    if (q.seen) {
        QCOMPARE(q.title, c.title);
        QCOMPARE(q.text, QStringLiteral("設定を以下の通り変更します。\n実行してもよろしいですか？"));
        QCOMPARE(q.details, c.details);
        // The switch items' question shows OK alone.
        QVERIFY(q.okShown);
        QVERIFY(!q.cancelShown);
    }
    QCOMPARE(accepted, c.accepted);
    QCOMPARE(Packed(value, c.item), c.packed);
}

// ---- Input checks ------------------------------------------------------------------------

void TestItemEditSwitch::validators_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("acceptable");
    auto row = [](const char *name, int item, const char *field, const QString &typed, const QString &kept, bool ok) {
        QTest::newRow(name) << item << QString::fromLatin1(field) << typed << kept << ok;
    };
    const QString l33(33, QLatin1Char('a'));
    row("name letters, digits, - and _", SW_ITEM_SWITCH_NAME, "name", "Core-1_b", "Core-1_b", true);
    row("name blank refused", SW_ITEM_SWITCH_NAME, "name", "a b", "ab", true);
    row("name [ refused", SW_ITEM_SWITCH_NAME, "name", "a[", "a", true);
    row("name ^ refused", SW_ITEM_SWITCH_NAME, "name", "^a", "a", true);
    row("name backslash refused", SW_ITEM_SWITCH_NAME, "name", "a\\]", "a", true);
    row("name 33 characters cut", SW_ITEM_SWITCH_NAME, "name", l33, l33.left(32), true);
    row("threshold 2 incomplete", SW_ITEM_LOOP_DETECT_THRESHOLD, "count", "2", "2", false);
    row("threshold 3", SW_ITEM_LOOP_DETECT_THRESHOLD, "count", "3", "3", true);
    row("threshold 65535", SW_ITEM_LOOP_DETECT_THRESHOLD, "count", "65535", "65535", true);
    // Five digits stay in the field as an incomplete input: OK checks them.
    row("threshold 65536 incomplete", SW_ITEM_LOOP_DETECT_THRESHOLD, "count", "65536", "65536", false);
    // The sixth digit is refused, which leaves 65536. That is still above the limit, so the field
    // keeps a text that is not acceptable.
    row("threshold 655360 refused", SW_ITEM_LOOP_DETECT_THRESHOLD, "count", "655360", "65536", false);
    row("threshold letters refused", SW_ITEM_LOOP_DETECT_THRESHOLD, "count", "1x0", "10", true);
    row("time 0 incomplete", SW_ITEM_LOOP_DETECT_THRESHOLD, "time", "0", "0", false);
    row("time 86400", SW_ITEM_LOOP_DETECT_THRESHOLD, "time", "86400", "86400", true);
    row("time 86401 incomplete", SW_ITEM_LOOP_DETECT_THRESHOLD, "time", "86401", "86401", false);
    // A single 1 is below the range, but it can grow into a valid id such as 10, so the field has
    // to let it stand as incomplete.
    row("VLAN ID 1 incomplete", SW_ITEM_VLAN_ID, "id", "1", "1", false);
    row("VLAN ID 4094", SW_ITEM_VLAN_ID, "id", "4094", "4094", true);
    row("VLAN ID 4095 incomplete", SW_ITEM_VLAN_ID, "id", "4095", "4095", false);
    row("VLAN ID 40950 refused", SW_ITEM_VLAN_ID, "id", "40950", "4095", false);
    row("new VLAN name", SW_ITEM_VLAN_ID, "newname", "a-Z_9", "a-Z_9", true);
    row("new VLAN name [\\]^ refused", SW_ITEM_VLAN_ID, "newname", "a[\\]^b", "ab", true);
    row("list VLAN name blank refused", SW_ITEM_VLAN_1, "listname", "x y", "xy", true);
    row("list VLAN name dot refused", SW_ITEM_VLAN_1, "listname", "v.w", "vw", true);
}

void TestItemEditSwitch::validators()
{
    QFETCH(int, item);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, acceptable);
    auto d = Display(k24, [](nowData_Switch &, nowData_Port &) {});
    QString text;
    bool ok = false;
    QVariant value;
    Exec(*d, item, [&](CGRV8675Setting &dlg) {
        // An unknown field name ends up at the list edit's first name, position 1 (VLAN 101), so a
        // misspelt name would test the wrong editor or a null one.
        QLineEdit *edit = field == "name"    ? dlg.m_lineEditSwitchName
                          : field == "count" ? dlg.m_lineEditLoopDetectCount
                          : field == "time"  ? dlg.m_lineEditRecoveryTimer
                          : field == "id"    ? dlg.m_lineEditNewVlanId
                          : field == "newname" ? dlg.m_lineEditVlanName[3]
                                               : dlg.m_lineEditVlanName[1];
        // The fields open with a value already in them; without clearing, the typed characters
        // would be added to it.
        edit->clear();
        // Real key events pass through the field's validator, whereas setText would put the text
        // in unchecked.
        QTest::keyClicks(edit, typed);
        text = edit->text();
        ok = edit->hasAcceptableInput();
        dlg.ui->settingCancel->click();
    }, &value);
    QVERIFY(!m_gaveUp);
    QCOMPARE(text, kept);
    QCOMPARE(ok, acceptable);
}

// The edits use setText, which goes round the validators, so values that could not be completed by
// typing reach the checks made at OK. Each row must end in a notice and not in the question.
void TestItemEditSwitch::notices_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<SwitchSetup>("setup");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("notice");
    const auto none = [](nowData_Switch &, nowData_Port &) {};
    const CGRV8675SettingCommon t;
    QTest::newRow("threshold 2: 27") << int(SW_ITEM_LOOP_DETECT_THRESHOLD) << SwitchSetup(none)
                                     << Edit([](CGRV8675Setting &w) { w.m_lineEditLoopDetectCount->setText("2"); })
                                     << t.getMessageTable(27);
    QTest::newRow("threshold 65536: 27") << int(SW_ITEM_LOOP_DETECT_THRESHOLD) << SwitchSetup(none)
                                         << Edit([](CGRV8675Setting &w) { w.m_lineEditLoopDetectCount->setText("65536"); })
                                         << t.getMessageTable(27);
    // The recovery time is checked even though the chosen action does not use it: 0 is refused
    // while "keep" is selected.
    QTest::newRow("time 0 while keeping: 28") << int(SW_ITEM_LOOP_DETECT_THRESHOLD) << SwitchSetup(none)
                                              << Edit([](CGRV8675Setting &w) {
                                                     w.m_lineEditRecoveryTimer->setText("0");
                                                     w.m_radioLoopDetectKeep->setChecked(true);
                                                 })
                                              << t.getMessageTable(28);
    QTest::newRow("time over 86400: 28") << int(SW_ITEM_LOOP_DETECT_THRESHOLD) << SwitchSetup(none)
                                         << Edit([](CGRV8675Setting &w) { w.m_lineEditRecoveryTimer->setText("90000"); })
                                         << t.getMessageTable(28);
    QTest::newRow("VLAN 1: 24") << int(SW_ITEM_VLAN_ID) << SwitchSetup(none)
                                << Edit([](CGRV8675Setting &w) { w.m_lineEditNewVlanId->setText("1"); })
                                << QStringLiteral("設定できるVLAN IDは2～4094です。");
    QTest::newRow("VLAN 4095: 24") << int(SW_ITEM_VLAN_ID) << SwitchSetup(none)
                                   << Edit([](CGRV8675Setting &w) { w.m_lineEditNewVlanId->setText("4095"); })
                                   << t.getMessageTable(24);
    QTest::newRow("registered VLAN: 25") << int(SW_ITEM_VLAN_ID) << SwitchSetup(none)
                                         << Edit([](CGRV8675Setting &w) { w.m_lineEditNewVlanId->setText("101"); })
                                         << t.getMessageTable(25);
    QTest::newRow("empty VLAN name") << int(SW_ITEM_VLAN_ID) << SwitchSetup(none)
                                     << Edit([](CGRV8675Setting &w) { w.m_lineEditVlanName[3]->clear(); })
                                     << QStringLiteral("VLAN名は半角英数字、「-」、「_」の1～32文字で入力してください。");
    QTest::newRow("nothing marked: 26") << int(SW_ITEM_VLAN_1) << SwitchSetup(none) << Edit([](CGRV8675Setting &) {})
                                        << t.getMessageTable(26);
    QTest::newRow("renamed to empty") << int(SW_ITEM_VLAN_1) << SwitchSetup(none)
                                      << Edit([](CGRV8675Setting &w) { w.m_lineEditVlanName[2]->clear(); })
                                      << QStringLiteral("VLAN名は半角英数字、「-」、「_」の1～32文字で入力してください。");
    // Port 6 has an unread access VLAN. The rename itself is valid, but the list edit needs
    // complete VLAN data for the switch's ports and stops with its own notice.
    QTest::newRow("rename while a port is unread: 30")
        << int(SW_ITEM_VLAN_1) << SwitchSetup([](nowData_Switch &, nowData_Port &p) { p.vlan[5].access.vlanId = -1; })
        << Edit([](CGRV8675Setting &w) { w.m_lineEditVlanName[1]->setText("n"); }) << t.getMessageTable(30);
}

void TestItemEditSwitch::notices()
{
    QFETCH(int, item);
    QFETCH(SwitchSetup, setup);
    QFETCH(Edit, edit);
    QFETCH(QString, notice);
    auto d = Display(k24, setup);
    StQuestion q;
    QString before, after;
    bool stillOpen = false;
    // A marker that a refused dialog must not overwrite; the check at the end shows that the
    // caller's value was left alone.
    QVariant value(QStringLiteral("untouched"));
    const bool accepted = Exec(*d, item, [&](CGRV8675Setting &dlg) {
        edit(dlg);
        // Taken after the edit, so comparing it with the state after OK shows that the refused
        // input stays in the fields for correction.
        before = State(dlg);
        // Notices show neither OK nor Cancel, and Cancel makes Answer reject the box, the way
        // Escape would.
        Answer(dlg, QMessageBox::Cancel, &q);
        dlg.ui->settingOK->click();
        stillOpen = dlg.isVisible();
        after = State(dlg);
        dlg.ui->settingCancel->click();
    }, &value);
    QVERIFY(!m_gaveUp);
    QVERIFY(q.seen);
    QCOMPARE(q.text, notice);
    QCOMPARE(q.details, QString());
    QVERIFY(!q.okShown);
    QVERIFY(!q.cancelShown);
    QVERIFY(stillOpen);
    QCOMPARE(after, before);
    QVERIFY(!accepted);
    QCOMPARE(value.toString(), QStringLiteral("untouched"));
    QVERIFY(d->GetDeleteVlanList().isEmpty());
}

// ---- Sniffer port ------------------------------------------------------------------------

void TestItemEditSwitch::snifferPort()
{
    auto d = Display(k8, [](nowData_Switch &s, nowData_Port &) {
        s.mirroringUse = 1;
        s.mirroringDestPort = 2;
        for (int i = 0; i < 8; ++i)
            s.mirroringSource[i] = 0;
    });
    QStringList states;
    StQuestion q;
    QVariant value;
    const bool accepted = Exec(*d, SW_ITEM_MIRRORING_MODE, [&](CGRV8675Setting &dlg) {
        states << State(dlg);
        // The click moves the sniffer from port 2 to port 5, and the lock on the direction box
        // moves with it: port 2 can be set again and port 5 cannot.
        QTest::mouseClick(dlg.m_radioSnifferPort[4], Qt::LeftButton);
        states << State(dlg);
        // Unchecking the selected port must have no lasting effect. The third recorded state
        // equals the second, with port 5 still chosen and locked.
        dlg.m_radioSnifferPort[4]->setChecked(false);   // would leave no sniffer port
        states << State(dlg);
        // Ports 1 to 3 are set to sending, including port 2, which was locked until the sniffer
        // moved. Port 6 then gets both directions, and the sniffer port 5 is listed as not
        // monitored.
        for (int i = 0; i < 3; ++i)
            dlg.m_comboMonitorDirection[static_cast<size_t>(i)]->setCurrentIndex(1);
        dlg.m_comboMonitorDirection[5]->setCurrentIndex(3);
        Answer(dlg, QMessageBox::Ok, &q);
        dlg.ui->settingOK->click();
    }, &value);
    QVERIFY(!m_gaveUp);
    QCOMPARE(states, (QStringList{"mirror=on sniffer=2 dirs=0,0,0,0,0,0,0,0 fixed=2",
                                  "mirror=on sniffer=5 dirs=0,0,0,0,0,0,0,0 fixed=5",
                                  "mirror=on sniffer=5 dirs=0,0,0,0,0,0,0,0 fixed=5"}));
    QVERIFY(accepted);
    QCOMPARE(q.details, QStringLiteral("ポートミラーリング : 使用する\nスニファポート : 5\n監視しない : ポート 4,5,7,8\n"
                                       "送信 : ポート 1,2,3\n送信, 受信 : ポート 6"));
    QCOMPARE(Packed(value, SW_ITEM_MIRRORING_MODE),
             QStringLiteral("use=1 dest=5 src=1,1,1,0,0,3,0,0,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1"));
}

// ---- VLAN list edit ----------------------------------------------------------------------

void TestItemEditSwitch::vlanListEdit_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("cancelled question leaves no deletion list") << false;
    QTest::newRow("confirmed question hands the deletions over") << true;
}

void TestItemEditSwitch::vlanListEdit()
{
    QFETCH(bool, ok);
    auto d = Display(k24, [](nowData_Switch &, nowData_Port &) {});
    // Emptied first, so that whatever is found afterwards can only come from this run of the
    // dialog.
    d->SetDeleteVlanList({});
    StQuestion q;
    QVariant value;
    const bool accepted = Exec(*d, SW_ITEM_VLAN_1, [&](CGRV8675Setting &dlg) {
        dlg.m_checkVlanDelete[2]->setChecked(true);
        Answer(dlg, ok ? QMessageBox::Ok : QMessageBox::Cancel, &q);
        dlg.ui->settingOK->click();
        // After a cancelled question the dialog stays open with its tick in place, and it has to
        // be closed here before Exec can return.
        if (dlg.isVisible())
            dlg.ui->settingCancel->click();
    }, &value);
    QVERIFY(!m_gaveUp);
    QCOMPARE(q.details, QStringLiteral("削除するVLAN ID\n  102\n"));
    QCOMPARE(accepted, ok);
    // The ticked VLAN goes into the deletion list only when the question is confirmed; when it is
    // cancelled, the list, the value and the window's change list all stay empty.
    QCOMPARE(Vlans(d->GetDeleteVlanList()), ok ? QStringLiteral("3/102:v102") : QString());
    QCOMPARE(Packed(value, SW_ITEM_VLAN_1), ok ? QStringLiteral("1/1:default,2/101:v101") : QString());
    // The window's change list, which it sends, is the same.
    QCOMPARE(Vlans(d->m_vlanWork), ok ? QStringLiteral("1/1:default,2/101:v101") : QString());
}

void TestItemEditSwitch::vlanPositionFixedAtOpening()
{
    // The window's list grows while the dialog is open: the new VLAN's name
    // is still read from the row the user saw.
    auto d = Display(k24, [](nowData_Switch &, nowData_Port &) {});
    QVariant value;
    const bool accepted = Exec(*d, SW_ITEM_VLAN_ID, [&](CGRV8675Setting &dlg) {
        // Appending under the lock imitates a read that finishes in the meantime. The list now has
        // four entries, so a dialog that took the position from the current length would look at
        // slot 4 and miss the name typed into slot 3.
        d->LockData();
        d->m_switchData.vlanList.append(V(4, 200, "late"));
        d->UnlockData();
        dlg.m_lineEditVlanName[3]->setText(QStringLiteral("mine"));
        Answer(dlg, QMessageBox::Ok, nullptr);
        dlg.ui->settingOK->click();
    }, &value);
    QVERIFY(!m_gaveUp);
    QVERIFY(accepted);
    QCOMPARE(Packed(value, SW_ITEM_VLAN_ID), QStringLiteral("-1/103:mine/0"));
}

// Each row spoils one piece of the data of a single port. The used ports are indexes 0 to 7, so
// vlan[7] is the last one that counts and vlan[9] lies beyond the switch's 8 ports.
void TestItemEditSwitch::portVlanInfoIncomplete_data()
{
    QTest::addColumn<SwitchSetup>("setup");
    QTest::addColumn<bool>("incomplete");
    QTest::newRow("every port read") << SwitchSetup([](nowData_Switch &, nowData_Port &) {}) << false;
    QTest::newRow("mode unread") << SwitchSetup([](nowData_Switch &, nowData_Port &p) { p.vlan[7].mode = -1; }) << true;
    QTest::newRow("access unread") << SwitchSetup([](nowData_Switch &, nowData_Port &p) { p.vlan[0].access.vlanId = -2; })
                                   << true;
    QTest::newRow("join unread") << SwitchSetup([](nowData_Switch &, nowData_Port &p) { p.vlan[3].vlanList[1].flag = -1; })
                                 << true;
    QTest::newRow("trunk list shorter than the VLAN list")
        << SwitchSetup([](nowData_Switch &, nowData_Port &p) { p.vlan[2].vlanList.removeLast(); }) << true;
    QTest::newRow("empty trunk list") << SwitchSetup([](nowData_Switch &, nowData_Port &p) { p.vlan[7].vlanList.clear(); })
                                      << true;
    QTest::newRow("ports above the count are not looked at")
        << SwitchSetup([](nowData_Switch &, nowData_Port &p) { p.vlan[9].mode = -1; p.vlan[9].vlanList.clear(); })
        << false;
}

void TestItemEditSwitch::portVlanInfoIncomplete()
{
    QFETCH(SwitchSetup, setup);
    QFETCH(bool, incomplete);
    auto d = Display(k8, setup);
    QEventLoop loop;
    // The dialog is only constructed and questioned, never run; the event loop is there because
    // the constructor takes one.
    CGRV8675Setting dlg(0, SW_ITEM_VLAN_1, &loop, d->m_switchData, d->m_portData, d->EditHost());
    QCOMPARE(dlg.isPortVlanInfoIncomplete(), incomplete);
}

// ---- Against simulated switches ------------------------------------------------------------

void TestItemEditSwitch::ReadSecondSwitchVlans()
{
    QMutexLocker registered(&m_services.m_vlanMutex);
    m_services.m_registered = kSeriesVlans;
    // Unlocked before the reader runs, because a GetVlanIdList call made during the read would
    // wait for this same mutex.
    registered.unlock();
    CVlanInfoUpdateThread reader(nullptr, k8, 8);
    // Called as an ordinary method on the test's own thread, so the result is there when it
    // returns and no waiting is needed.
    QCOMPARE(reader.GetVlanInfo(), 0);
    StModelDataInfo read;
    QCOMPARE(m_rig.m_store.GetModelDataInfo(k8, read), 0);
    QVERIFY(!read.GetVlanInfoList().isEmpty());
    m_model.UpdateModelVlanInfo(k8, read.GetVlanInfoList(), 0);
}

std::unique_ptr<CGRV8675SettingDisplay> TestItemEditSwitch::SeriesDisplay()
{
    // The VLAN list and the trunk lists are replaced together. If they did not fit each other, the
    // edit would stop at the incomplete-data check before it reached the guard.
    return Display(k24, [](nowData_Switch &s, nowData_Port &p) {
        s.vlanList = kSeriesVlans;
        for (StPortVlanEntry &e : p.vlan)
            e.vlanList = kSeriesVlans.mid(1);
    });
}

bool TestItemEditSwitch::DeleteVlan(CGRV8675SettingDisplay &d, int deleted, QMessageBox::StandardButton answer,
                                    StQuestion *q)
{
    d.SetDeleteVlanList({});
    QVariant value;
    return Exec(d, SW_ITEM_VLAN_1, [&](CGRV8675Setting &dlg) {
        // Ids other than 102 are taken as 103: position 1 of kSeriesVlans holds the one and
        // position 2 the other.
        dlg.m_checkVlanDelete[deleted == 102 ? 1 : 2]->setChecked(true);
        Answer(dlg, answer, q);
        dlg.ui->settingOK->click();
        if (dlg.isVisible())
            dlg.ui->settingCancel->click();
    }, &value);
}

void TestItemEditSwitch::vlanInUseGuard()
{
    REQUIRE_SIM();
    ReadSecondSwitchVlans();
    // A failed check inside the helper returns only from the helper, so the caller has to look for
    // the failure itself and stop.
    if (QTest::currentTestFailed())
        return;
    // The second switch has vlan-access 2 on its port 3, and entry 2 is VLAN 102, so deleting 102
    // is refused with a notice. No port there uses 103, so it gets the normal question and goes
    // into the deletion list.
    for (const int deleted : {102, 103}) {
        auto d = SeriesDisplay();
        d->ClearSeriesMacList();
        d->AddSeriesMac(k24);
        d->AddSeriesMac(k8);
        StQuestion q;
        // The two runs meet different boxes: for 102 a notice that has to be dismissed, for 103 a
        // question that has to be confirmed.
        const bool accepted = DeleteVlan(*d, deleted, deleted == 102 ? QMessageBox::Cancel : QMessageBox::Ok, &q);
        QVERIFY(!m_gaveUp);
        if (deleted == 102) {
            QVERIFY(!accepted);
            QCOMPARE(q.text, QStringLiteral("使用しているVLANがあるため、以下のVLAN IDは削除されませんでした。\n102"));
            QVERIFY(d->GetDeleteVlanList().isEmpty());
        } else {
            QVERIFY(accepted);
            QCOMPARE(q.details, QStringLiteral("削除するVLAN ID\n  103\n"));
            QCOMPARE(Vlans(d->GetDeleteVlanList()), QStringLiteral("3/103:v103"));
        }
    }
}

// The guard asks the main window for the series list at each check: a
// switch of the series that the list the window pushed last did not hold
// (its model was not known yet) counts from the next check on.
void TestItemEditSwitch::vlanInUseGuardRebuildsTheSeriesList()
{
    REQUIRE_SIM();
    ReadSecondSwitchVlans();
    if (QTest::currentTestFailed())
        return;
    auto d = SeriesDisplay();
    // Starts with no series switches at all, so 102 can be refused only if the guard asks for the
    // list and uses what the handler below fills in.
    d->ClearSeriesMacList();
    // The main window's part: its tree holds both switches now.
    int requests = 0;
    connect(d.get(), &CGRV8675SettingDisplay::SeriesListUpdateRequested, this, [&] {
        ++requests;
        d->ClearSeriesMacList();
        for (const QByteArray &mac : {k24, k8})
            d->AddSeriesMac(mac);
    });
    StQuestion first;
    QVERIFY(!DeleteVlan(*d, 102, QMessageBox::Cancel, &first));
    QVERIFY(!m_gaveUp);
    QVERIFY(first.seen);
    QVERIFY(requests > 0);
    // Both addresses were added, but the shown switch does not appear in the series list that is
    // read back; only the other one does.
    QCOMPARE(d->GetSeriesMacList(), (QList<QByteArray>{k8}));

    StQuestion second;
    QVERIFY(!DeleteVlan(*d, 102, QMessageBox::Cancel, &second));
    QVERIFY(!m_gaveUp);
    QCOMPARE(second.text, QStringLiteral("使用しているVLANがあるため、以下のVLAN IDは削除されませんでした。\n102"));
}

// Lists the writes the agent has received since the session was last cleared, in the form
// key[index]=value. Settings without an index have empty brackets, as in "loopdetect-count[]=10".
QStringList TestItemEditSwitch::Sets(const QByteArray &mac)
{
    QStringList sets;
    const QJsonArray entries =
        m_rig.m_session.Command(QStringLiteral("sets ") + CSimSession::MacText(mac)).value("sets").toArray();
    for (const QJsonValue &v : entries) {
        const QJsonObject e = v.toObject();
        QStringList index;
        for (const QJsonValue &i : e.value("index").toArray())
            index << CSimSession::JsonText(i);
        sets << QStringLiteral("%1[%2]=%3").arg(e.value("key").toString(), index.join(QLatin1Char(',')),
                                                CSimSession::JsonText(e.value("value")));
    }
    return sets;
}

// Takes each edit the whole way: dialog, packed value, command signal, settings thread, and then
// the agent or the registered list. The steps build on one another, since the rename expects the
// VLAN created in the step before it, so their order is fixed.
void TestItemEditSwitch::endToEnd()
{
    REQUIRE_SIM();
    // Begins with the same loop detection values that kScenario gives the 24-port agent: 5, keep
    // and 100 seconds.
    auto d = Display(k24, [](nowData_Switch &s, nowData_Port &) {
        s.loopDetectCount = 5;
        s.loopDetectAction = 0;
        s.loopDetectRecoveryTime = 100;
    });
    StMirroringAll mirroring;
    // Declared after d and mirroring, whose data it receives as pointers, so that it is destroyed
    // before them when a failed check leaves the method early.
    CGRV8675SettingThread thread;
    QStringList texts;
    // With the test object as context the lambda runs on the test's own thread, whichever thread
    // emits, so texts needs no lock.
    connect(&thread, &CGRV8675SettingThread::MessageUpdate, this, [&texts](const QString &t) { texts << t; });
    connect(d.get(), &CGRV8675SettingDisplay::execCommand_Switch, &thread, &CGRV8675SettingThread::execKaldoMessage_Switch);
    QCOMPARE(thread.Start(d->EditHost(), &d->m_switchData, &d->m_portData, &mirroring), 0);
    const QString done = CGRV8675SettingCommon().getMessageTable(1);

    struct StStep
    {
        const char *name;
        int item;
        Edit edit;
        // What the window makes of the packed value for the thread.
        std::function<QVariant(const QVariant &)> request;
        // What the shown switch's agent must have received during this step. It is empty for both
        // VLAN steps: they change the registered list and the label settings file, and this switch
        // gets no write.
        QStringList sets;
        QString registered;
    };
    const auto asIs = [](const QVariant &v) { return v; };
    const QList<StStep> steps = {
        {"loop detection", SW_ITEM_LOOP_DETECT_THRESHOLD,
         [](CGRV8675Setting &w) {
             w.m_lineEditLoopDetectCount->setText("10");
             w.m_radioLoopDetectRecover->setChecked(true);
             w.m_lineEditRecoveryTimer->setText("60");
         },
         asIs, {"loopdetect-count[]=10", "loopdetect-linkdown[]=2", "loopdetect-recovery-timer[]=60"},
         "1/1:default,2/101:v101,3/102:v102"},
        // The new VLAN joins the window's list and every port's trunk list,
        // and goes to the thread with the list, as the VLAN list edit sends it.
        {"new VLAN 103", SW_ITEM_VLAN_ID, [](CGRV8675Setting &) {},
         [&d](const QVariant &v) {
             const vlanData added = v.value<vlanData>();
             // The settings thread works on the same structures, so both changing the ports and
             // copying the list happen under the data lock.
             d->LockData();
             // Each port's trunk list must grow along with the VLAN list; otherwise the rename in
             // the next step would be refused because port data is missing.
             for (StPortVlanEntry &e : d->m_portData.vlan)
                 e.vlanList.append(added);
             QList<vlanData> list = d->m_switchData.vlanList;
             d->UnlockData();
             // Appended to the local copy only; the window's own list is not touched here. The
             // entry number is still -1 at this point and appears as 4 in the registered list.
             list.append(added);
             return QVariant::fromValue(list);
         },
         {}, "1/1:default,2/101:v101,3/102:v102,4/103:VLAN103"},
        // The window sends the change list the dialog handed over.
        {"rename 101", SW_ITEM_VLAN_1, [](CGRV8675Setting &w) { w.m_lineEditVlanName[1]->setText("sales"); },
         [&d](const QVariant &) { return QVariant::fromValue(d->m_vlanWork); }, {},
         "1/1:default,2/101:sales,3/102:v102,4/103:VLAN103"},
    };
    for (const StStep &step : steps) {
        // Forgets the writes of earlier steps, so that Sets reports this one alone.
        QVERIFY(m_rig.m_session.Clear());
        texts.clear();
        QVariant value;
        const bool accepted = Exec(*d, step.item, [&](CGRV8675Setting &w) {
            step.edit(w);
            Answer(w, QMessageBox::Ok, nullptr);
            w.ui->settingOK->click();
        }, &value);
        QVERIFY2(!m_gaveUp && accepted, step.name);
        // Both VLAN edits go to the thread under the same command, SW_ITEM_VLAN_ID, each with a
        // complete list; only loop detection is sent under its own item number.
        emit d->execCommand_Switch(step.item == SW_ITEM_LOOP_DETECT_THRESHOLD ? step.item : int(SW_ITEM_VLAN_ID),
                                   step.request(value));
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), 30000 * TimingSlack());
        // Exactly one message, the success text, may have arrived; an additional or different one
        // fails the step.
        QCOMPARE(texts, QStringList{done});
        QVERIFY2(Sets(k24) == step.sets, qPrintable(QStringLiteral("%1: %2").arg(step.name, Sets(k24).join(" | "))));
        QList<vlanData> registered;
        m_services.GetVlanIdList(&registered);
        QCOMPARE(Vlans(registered), step.registered);
    }
    // Stopped before the switch data is read below, which happens without taking the lock.
    thread.Stop();
    // The display began with 5, so 10 shows that the finished edit also arrived in the window's
    // own data and not just at the agent.
    QCOMPARE(d->m_switchData.loopDetectCount, 10);

    // The label settings file, read by a reader of its own.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(TZN_SOURCE_DIR "/tests/model/label_reader.py"), CModelInfo::LabelSettingFilePath()});
    QVERIFY(python.waitForFinished(120000));
    QCOMPARE(python.exitCode(), 0);
    QStringList vlans;
    for (const QJsonValue &v : QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("vlans").toArray()) {
        const QJsonObject o = v.toObject();
        vlans << QStringLiteral("%1/%2:%3").arg(o.value("number").toInt()).arg(o.value("id").toInt()).arg(o.value("name").toString());
    }
    // The default VLAN with entry 1 is registered but does not appear among the VLANs read from
    // the file, so three entries are expected and not four.
    QCOMPARE(vlans, (QStringList{"2/101:sales", "3/102:v102", "4/103:VLAN103"}));
}

TZN_TEST_MAIN(TestItemEditSwitch)
#include "tst_item_edit_switch.moc"
