// The agent view on fixture networks: the agent list rebuilt from compared
// trees, the three tables, admission to the target tables, search, check
// marks across network changes, refills, CSV export read back by Python,
// the column chooser down to the settings file, label and comment edits,
// the launchers, and the reply counters racing a closing dialog.

#include "fixture_window.h"

#include "add_device_info.h"
#include "device_list_cells.h"
#include "disp_setting_slaves_dialog.h"
#include "reply_count_receiver.h"
#include "snapshot.h"
#include "table_widget_item_change_dialog.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

// SetUp gives this model to switches 1 to 8. All tests share one window and one store, so a test
// that gives a switch another model sets this one again before it ends.
const QString kPlainSwitch = QStringLiteral("GRV7586-8G");

// The tests use 1 to 9 and 0x40 to 0x53 as switch numbers. Terminals start at 0x21 and the PC is
// 0x30, so the three groups never share a MAC.
QByteArray Sw(int n)
{
    return FixtureMac(n);
}

QByteArray Pc()
{
    return FixtureMac(0x30);
}

// Keep n between 1 and 15: n = 16 would give 0x30, which is the PC's own MAC.
QByteArray Term(int n)
{
    return FixtureMac(0x20 + n);
}

// A model of the table that the predicate picks (a switch), by name.
QString FindSwitchModel(const std::function<bool(const CAddDeviceInfoManager *, int)> &pick)
{
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    // Table indexes start at 1, and rows without a model name are skipped. The first match wins,
    // so two tests with the same predicate get the same model.
    for (int index = 1; index <= 65; ++index) {
        const StAddDeviceInfo row = table->GetDeviceInfo(index);
        if (row.m_category == 0 && !row.m_modelName.isEmpty() && pick(table, index))
            return row.m_modelName;
    }
    // An empty name means that no switch in the table fits; admission_data tests for it before it
    // builds its rows.
    return QString();
}

// A selection dialog that counts what the reply counters hand it; the
// counters run on another thread, so the counts are atomics.
class CCountingDialog : public QDialog, public CReplyCountReceiver
{
public:
    explicit CCountingDialog(const QList<QByteArray> &macs, QWidget *parent = nullptr) : QDialog(parent), macs(macs) {}
    // Runs on the counters' thread. The answer 7 differs from the 0 that the window gives when no
    // dialog is open.
    int SetFwMaxReplyCount(int count) override
    {
        maxCount.store(count);
        return 7;
    }
    void SetFwReplyCount(int, const QByteArray &mac) override
    {
        // The worker passes the MAC as a bare pointer, so a reply is counted only if it arrives
        // here as a full six bytes.
        if (mac.size() == 6)
            replies.fetch_add(1);
    }
    int SetConfigMaxReplyCount(int) override { return 9; }
    // CONFIG replies go into the same counter as firmware replies, so a total above zero says that
    // something arrived but not which kind.
    void SetConfigReplyCount(int) override { replies.fetch_add(1); }
    QList<QByteArray> macs;
    std::atomic<int> maxCount{0};
    std::atomic<int> replies{0};
};

// The window under test with its two outer ends replaced: reads of the compared tree are counted,
// and the three bulk launchers record their MACs in place of opening the real selection dialogs.
// The rest runs through the fixture window.
class CAgentWindow : public CFixtureWindow
{
public:
    QList<QList<QByteArray>> launched;   // the MACs each bulk launcher was given
    // Counts up across rebuilds and is never reset by init, so a test sets it to 0 just before the
    // step it measures.
    int treeReads = 0;
    // Lets a test hold the row list's lock from another thread and so drive the window into its
    // lock timeout.
    QMutex &ListLock() { return SlavesInfoLock(); }
    // While false, the launchers get a null dialog and a test looks only at the recorded MACs.
    // init sets it back to false.
    bool makeDialogs = false;
    // Runs inside the open dialog's event loop, just before the dialog is rejected. init does not
    // clear it, so a test whose function refers to local variables must set it to null itself.
    std::function<void(CCountingDialog *)> onOpen;

protected:
    int GetCompareTree(QList<StCompareMatchInfo> &out) override
    {
        ++treeReads;
        return CFixtureWindow::GetCompareTree(out);
    }
    // Stands behind all three dialog factories. The MACs are recorded before the check of
    // makeDialogs, so a launch leaves its trace even when no dialog is made.
    QDialog *Make(const QList<QByteArray> &macs)
    {
        launched << macs;
        if (!makeDialogs)
            return nullptr;
        auto *dialog = new CCountingDialog(macs, this);
        // The zero timer fires once the event loop runs again, which is when the caller has the
        // dialog open. The dialog is the timer's context object, so the call is dropped if the
        // dialog is deleted first.
        QTimer::singleShot(0, dialog, [this, dialog] {
            if (onOpen)
                onOpen(dialog);
            // Ends the dialog's modal loop; without it the launcher would wait until the modal
            // driver closed the dialog.
            dialog->reject();
        });
        return dialog;
    }
    QDialog *CreateFwSelFileDialog(const QList<QByteArray> &macs) override { return Make(macs); }
    QDialog *CreateConfigApplySelFileDialog(const QList<QByteArray> &macs) override { return Make(macs); }
    QDialog *CreateConfigSaveSelDirDialog(const QList<QByteArray> &macs) override { return Make(macs); }
};

} // namespace

class TestAgentView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init before each test function and again before each data row, so a row never
    // sees the tree, answers or check marks of the row before it.
    void init();
    void cleanupTestCase();

    void rebuildRoutesAndOrder();
    void rowsFromTheStore();
    void missingAndReplacedAgents();
    void noPcEntryGivesNoRows();
    void checkMarksSurviveNetworkChanges();
    void admission_data();
    void admission();
    void search_data();
    void search();
    void checkAllWithSearchAndHiddenChecked();
    void refills();
    void refreshKeepsUnchangedRows();
    void hiddenTablesFillWhenShown();
    void tabChangeClearsChecksAndSearch();
    void csvExport_data();
    void csvExport();
    void csvExportFailures();
    void csvFormulaAfterBlanks_data();
    void csvFormulaAfterBlanks();
    void columnChooser();
    void labelAndCommentEdit();
    void launchers();
    void replyCountersWhileDialogCloses();
    void resultListAndFlags();
    void nullListsOnlyLog();

private:
    // These helpers stand outside the private slots section, because Qt Test would run them as
    // tests if they were slots.
    void SetUp();
    void Rebuild();
    QTableWidget *Table(int kind) const;
    int RowOf(int kind, const QByteArray &mac) const;
    QStringList Column(int kind, int column) const;
    QStringList Routes() const;
    SlavesInfo Row(const QByteArray &mac) const;
    QCheckBox *Box(int kind, const QByteArray &mac) const;
    QStringList ReadCsv(const QString &path);

    // Holds the settings, the label file and the exported CSV files of the run; the directory is
    // removed with this object.
    QTemporaryDir m_home;
    // Answers modal windows. A modal window blocks the test in a nested event loop, and a timer
    // still fires there.
    QTimer m_driver;
    std::unique_ptr<CAgentWindow> m_window;
    // Taken from m_window and not deleted here. Tests change the store directly and then call
    // Rebuild to bring the change into the rows.
    CModelInfo *m_store = nullptr;
    // What the next modal box or dialog gets, and the texts of the boxes.
    std::function<void(QWidget *)> m_answer;
    // One entry for each message box, as "title|text", in the order they appeared; init empties
    // it.
    QStringList m_boxTexts;
    // The path that the replaced file dialog returns. It is read at the moment of the call, so a
    // test sets it before it starts the export.
    QString m_csvPath;
};

void TestAgentView::initTestCase()
{
    // Comes before the window is built. If it fails, the function returns here and Qt Test runs
    // none of the tests.
    QVERIFY(PrepareWindowTest(m_home));
    connect(&m_driver, &QTimer::timeout, this, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The text is recorded at each tick that finds the box open. The checks on the number of
        // texts hold because a box is closed in the same tick that first sees it.
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            m_boxTexts << box->windowTitle() + QLatin1Char('|') + box->text();
        // Only these three kinds go to the test's answer. Other modal windows are closed below,
        // and so is any box when no answer is set, after its text was recorded.
        if (m_answer && (qobject_cast<QMessageBox *>(modal) || qobject_cast<DispSettingSlavesDialog *>(modal)
                         || qobject_cast<CTableWidgetItemChangeDialog *>(modal))) {
            // The answer has to close the window itself: if it stays open, the next tick 20 ms
            // later calls the answer again.
            m_answer(modal);
            return;
        }
        // Keeps an unexpected modal window from blocking the run for good.
        modal->close();
    });
    // Started before the window is created, so a modal box raised while it is being built would be
    // closed as well.
    m_driver.start(20);
    m_window = std::make_unique<CAgentWindow>();
    m_store = m_window->GetCModelInfo();
    // The agent view is shown: its tables are filled only while they are.
    m_window->findChild<QPushButton *>(QStringLiteral("pushButton_Slaves"))->click();
    // Replaces the file dialog by a function that returns the current m_csvPath and ignores the
    // proposed title, folder and filter.
    m_window->SetFileDialogFunction([this](QWidget *, int, const QString &, const QString &, const QString &) {
        return m_csvPath;
    });
}

void TestAgentView::cleanupTestCase()
{
    // Widgets have to be destroyed while the QApplication still exists, so the window goes here
    // and does not wait for the destructor of the test object.
    m_window.reset();
}

void TestAgentView::init()
{
    // An answer may hold references to local variables of the previous test, such as the title
    // list in labelAndCommentEdit, so it must not outlive that test.
    m_answer = nullptr;
    m_boxTexts.clear();
    m_window->launched.clear();
    m_window->makeDialogs = false;
    // The ten display flags of the column chooser, all on. Index 9 is the comment column, which
    // some tests switch off.
    bool all[10];
    std::fill(std::begin(all), std::end(all), true);
    m_window->SetListDisplaySetting(all);
    m_window->CreateHeaderList_Slaves();
    // A rebuild carries over the marks of agents that are already in the list. Storing an empty
    // list before SetUp rebuilds leaves no old row to take a mark from.
    QList<SlavesInfo> none;
    m_window->SetSlavesInfo("test", __LINE__, &none);   // no check marks from the last test
    SetUp();
}

// S1 is the PC's switch (the PC on its port 1). Behind it: S2 on port 3,
// S3 behind S2 on port 1 and also named behind S4 (two paths), S4 on port
// 10, S5 on 2; S6 replaced on 5 with S7 behind it; S8 missing, named on S1
// port 6 and on S2 port 8; a terminal on 4.
void TestAgentView::SetUp()
{
    // The walk over the compared tree starts at the entry that names this MAC. Without such an
    // entry there are no rows, as noPcEntryGivesNoRows shows.
    m_window->SetNetworkIF(QStringLiteral("fixture"), Pc());
    for (int n = 1; n <= 8; ++n) {
        QCOMPARE(m_store->SetModelDataModelName(Sw(n), kPlainSwitch), 0);
        m_store->SetModelDataSystemName(Sw(n), QStringLiteral("name%1").arg(n));
        // The values carry the switch number so that a search or a CSV record points to one
        // switch: "1.00.04" occurs only in the revision of S4.
        StModelDetailInfo detail;
        detail.SetIpAddr(QStringLiteral("10.0.0.%1").arg(n));
        detail.SetSerialNo(QStringLiteral("SN%1").arg(n));
        detail.SetFirmwareRevision(QStringLiteral("Rev.1.00.0%1").arg(n));
        m_store->SetModelDetailInfo(Sw(n), detail);
    }
    // An entry is switch, port, neighbour, status, and a route is the chain of ports: S1 port 3
    // leads to S2 and S2 port 1 to S3, which gives PC-3-1. Keep the order: tests remove index 1 to
    // cut off S2, and refills takes the first four entries as S1 to S4.
    m_window->m_tree = {
        StCompareMatchInfo(Sw(1), 1, Pc(), PORT_UNMATCH), StCompareMatchInfo(Sw(1), 3, Sw(2), OK),
        StCompareMatchInfo(Sw(2), 1, Sw(3), OK),          StCompareMatchInfo(Sw(1), 10, Sw(4), OK),
        StCompareMatchInfo(Sw(4), 7, Sw(3), OK),          StCompareMatchInfo(Sw(1), 2, Sw(5), OK),
        StCompareMatchInfo(Sw(1), 5, Sw(6), MODEL_UNMATCH), StCompareMatchInfo(Sw(6), 1, Sw(7), OK),
        StCompareMatchInfo(Sw(1), 6, Sw(8), LACK),        StCompareMatchInfo(Sw(2), 8, Sw(8), LACK),
        StCompareMatchInfo(Sw(1), 4, Term(1), OK)};
    m_store->UpdateModelLabelInfoList(m_window->m_tree);
    for (int n = 1; n <= 8; ++n)
        m_store->SetLabelSettingDefaultModelName(Sw(n), kPlainSwitch);
    // Comes last, because the rows are made from the tree and the store as they are at this
    // moment.
    Rebuild();
}

// Runs the window's own refresh, which reads m_tree again, builds the row list and fills the table
// that is on show. Tests call it after they change m_tree or write to the store.
void TestAgentView::Rebuild()
{
    m_window->updateNetworkState();
}

// kind is 0 for the agent list, 1 for the firmware table and 2 for the CONFIG table, the same
// numbers as the tab indexes. Another value would read beyond the array of names.
QTableWidget *TestAgentView::Table(int kind) const
{
    static const char *const names[3] = {"tableWidget_Slaves", "tableWidget_Slaves_FwUp", "tableWidget_Slaves_Config"};
    return m_window->findChild<QTableWidget *>(QLatin1String(names[kind]));
}

// Finds a row by the MAC in the user data of column 2, since search, sorting and new agents move
// rows. The answer is -1 for an agent that is not shown, and for a hidden table it describes the
// last fill.
int TestAgentView::RowOf(int kind, const QByteArray &mac) const
{
    QTableWidget *table = Table(kind);
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 2) && table->item(row, 2)->data(Qt::UserRole).toByteArray() == mac)
            return row;
    }
    return -1;
}

// Texts of one column from top to bottom. A cell without an item gives "?", so the result keeps
// one entry per row and a comparison shows where the gap is.
QStringList TestAgentView::Column(int kind, int column) const
{
    QStringList texts;
    QTableWidget *table = Table(kind);
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("?"));
    return texts;
}

// Reads the window's row list and not a table, so the result does not depend on the open tab, a
// search or a sort order. An entry looks like "PC-3=name2".
QStringList TestAgentView::Routes() const
{
    QList<SlavesInfo> rows;
    m_window->GetSlavesInfo("test", __LINE__, &rows);
    QStringList routes;
    for (const SlavesInfo &row : rows)
        routes << row.m_route + QLatin1Char('=') + row.m_deviceName;
    return routes;
}

// Returns a copy, so a test may alter it without touching the window's list. For an agent that is
// not listed it returns a default row, whose MAC is empty.
SlavesInfo TestAgentView::Row(const QByteArray &mac) const
{
    QList<SlavesInfo> rows;
    m_window->GetSlavesInfo("test", __LINE__, &rows);
    for (const SlavesInfo &row : rows) {
        if (row.m_macAddr == mac)
            return row;
    }
    return SlavesInfo();
}

// The box sits inside the cell widget of column 0. The result is null when the agent has no row in
// this table or its row has no such widget, for example when a search hides it.
QCheckBox *TestAgentView::Box(int kind, const QByteArray &mac) const
{
    const int row = RowOf(kind, mac);
    if (row < 0 || !Table(kind)->cellWidget(row, 0))
        return nullptr;
    return Table(kind)->cellWidget(row, 0)->findChild<QCheckBox *>(QStringLiteral("SlavesCheckbox"));
}

// ---- Rebuild ------------------------------------------------------------------------

void TestAgentView::rebuildRoutesAndOrder()
{
    // Route order; "PC" and the snapshot's agents share the all-zero key and
    // keep their walk order. S3 once, under the path met first; S7 (behind
    // the replaced S6) not at all; S8 once.
    QCOMPARE(Routes(), (QStringList{"PC=name1", "-=name6", "-=name8", "PC-2=name5", "PC-3=name2", "PC-3-1=name3",
                                    "PC-10=name4"}));
    // The table follows the list's order. Ports compare as numbers: as plain text PC-10 would
    // stand before PC-2.
    QCOMPARE(Column(0, 1), (QStringList{"PC", "-", "-", "PC-2", "PC-3", "PC-3-1", "PC-10"}));
    // The same order after another rebuild.
    Rebuild();
    QCOMPARE(Column(0, 1), (QStringList{"PC", "-", "-", "PC-2", "PC-3", "PC-3-1", "PC-10"}));
    // The base switch carries the PC entry's status, not an OK of its own.
    QCOMPARE(Row(Sw(1)).m_compareStatus, static_cast<int>(PORT_UNMATCH));
    // Column 3 carries the status colour. A port mismatch gets the same red as the missing agent
    // S8 in missingAndReplacedAgents.
    QCOMPARE(Table(0)->item(RowOf(0, Sw(1)), 3)->background().color(), QColor(244, 20, 0));
    // One rebuild reads the compared tree once, however deep the walk.
    m_window->treeReads = 0;
    // Called directly, and the counter is set to 0 just before, so reads made by the rebuilds
    // above do not count.
    m_window->UpdateSlavesInfo();
    QCOMPARE(m_window->treeReads, 1);
    // A port-unmatched agent keeps its settings button.
    QVERIFY(Table(0)->cellWidget(RowOf(0, Sw(1)), 0));
    // Seven rows are S1 to S6 and S8. The terminal is no agent, and S7 is left out because it
    // stands behind the replaced S6.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("labelDispSlaveNum_List"))->text(),
             QStringLiteral("表示件数:7件"));
}

void TestAgentView::rowsFromTheStore()
{
    const SlavesInfo row = Row(Sw(2));
    QCOMPARE(row.m_serialNum, QStringLiteral("SN2"));
    QCOMPARE(row.m_ipAddr, QStringLiteral("10.0.0.2"));
    QCOMPARE(row.m_fwRevision, QStringLiteral("Rev.1.00.02"));
    QCOMPARE(row.m_macText, QStringLiteral("02:00:00:00:00:02"));
    // No CONFIG import is recorded for S2, and both fields then hold a dash in place of an empty
    // text.
    QCOMPARE(row.m_configApplyTime, QStringLiteral("-"));
    QCOMPARE(row.m_configFile, QStringLiteral("-"));
    QVERIFY(Table(0)->cellWidget(RowOf(0, Sw(2)), 0)->findChild<QPushButton *>(QStringLiteral("SlavesSettingBtn")));

    // The alive check, switched on in S1's device list, pings the address
    // the store had; a new address of the device reaches the check, whose
    // address then wins over the detail record's.
    auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QTreeWidgetItem *s1 = nullptr;
    // The tree items carry the device's MAC in their user data, so S1 is found whatever its label
    // or position.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == Sw(1))
            s1 = *it;
    }
    QVERIFY(s1);
    // Choosing S1 makes the device list show the devices on its ports; the alive check box of S2
    // is found in that list.
    tree->setCurrentItem(s1);
    QCOMPARE(m_window->GetMacAddressSelectTree(), Sw(1));
    auto *list = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    // Looks the box up at each use, because a rebuild may put another widget into the cell and a
    // kept pointer would then be stale.
    const auto aliveBox = [&] { return DeviceListCell<QCheckBox>(list, Sw(2), 11, "ConfirmExistCheckbox"); };
    QVERIFY(aliveBox());
    aliveBox()->click();
    QCOMPARE(m_window->GetAliveCheckList().size(), 1);
    QCOMPARE(QString::fromLatin1(m_window->GetAliveCheckList().value(0).ipAddr), QStringLiteral("10.0.0.2"));
    // Stands in for the window's own notice that a device got a new address. The running check
    // list must have the address as soon as the signal returns, as the next line tests.
    emit m_window->NotifyIpAddrSettingChange(Sw(2), QStringLiteral("127.0.0.2"));
    QCOMPARE(QString::fromLatin1(m_window->GetAliveCheckList().value(0).ipAddr), QStringLiteral("127.0.0.2"));
    Rebuild();
    QCOMPARE(Row(Sw(2)).m_ipAddr, QStringLiteral("127.0.0.2"));
    QVERIFY(aliveBox());
    // Off once the thread has begun (it marks the check running).
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Read afresh at each poll, because the alive thread changes the stored record. Port 3
            // is the port of S1 that leads to S2.
            StModelDataInfo record;
            m_store->GetModelDataInfo(Sw(2), record);
            int position = 0;
            // The position is filled in by the find call, so the list may be indexed only after
            // that call has returned true.
            return record.FindPortSurvivalInfo(3, position)
                   && record.GetPortSurvivalInfoList().at(position).GetConfirmExist();
        }(),
        30000);
    aliveBox()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->GetAliveCheckList().isEmpty(), 30000);
    Rebuild();
    // With the alive check off, the row falls back to the address of the detail record, which
    // never changed.
    QCOMPARE(Row(Sw(2)).m_ipAddr, QStringLiteral("10.0.0.2"));
    // The window is shared, so later tests should not start with S1 still chosen in the tree.
    tree->clearSelection();
}

void TestAgentView::missingAndReplacedAgents()
{
    // The missing S8: once, "-", status 4, red, no settings button, in
    // neither target table.
    const int row = RowOf(0, Sw(8));
    // A row of -1 would give null items below, so the test stops here if S8 is not listed.
    QVERIFY(row >= 0);
    QCOMPARE(Table(0)->item(row, 1)->text(), QStringLiteral("-"));
    QCOMPARE(Row(Sw(8)).m_compareStatus, static_cast<int>(LACK));
    QCOMPARE(Table(0)->item(row, 3)->background().color(), QColor(244, 20, 0));
    QVERIFY(!Table(0)->cellWidget(row, 0));
    QCOMPARE(RowOf(1, Sw(8)), -1);
    QCOMPARE(RowOf(2, Sw(8)), -1);
    // The replaced S6 is listed with "-" and no button; S7 behind it not at all.
    QCOMPARE(Table(0)->item(RowOf(0, Sw(6)), 1)->text(), QStringLiteral("-"));
    QVERIFY(!Table(0)->cellWidget(RowOf(0, Sw(6)), 0));
    QCOMPARE(RowOf(0, Sw(7)), -1);
    QCOMPARE(RowOf(1, Sw(6)), -1);
}

void TestAgentView::noPcEntryGivesNoRows()
{
    // No tree entry names this MAC, so the walk finds no switch to start from and both the list
    // and the table become empty.
    m_window->SetNetworkIF(QStringLiteral("fixture"), Term(9));
    Rebuild();
    QVERIFY(Routes().isEmpty());
    QCOMPARE(Table(0)->rowCount(), 0);
    m_window->SetNetworkIF(QStringLiteral("fixture"), Pc());
}

void TestAgentView::checkMarksSurviveNetworkChanges()
{
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget_Slaves"));
    // Opening the tab fills the firmware table; before that there is no current check box to
    // click.
    tabs->setCurrentIndex(1);
    QCheckBox *box = Box(1, Sw(2));
    QVERIFY(box);
    box->click();
    QCOMPARE(Row(Sw(2)).m_fwupCheck, static_cast<unsigned char>(1));
    // Five rows are S1 to S5: the replaced S6 and the missing S8 are listed but not admitted as
    // firmware targets.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("labelDispSlaveNum"))->text(),
             QStringLiteral("表示件数:5件 1台を選択中"));
    // A new agent appears: S2 stays checked, in the list and in its box.
    QCOMPARE(m_store->SetModelDataModelName(Sw(9), kPlainSwitch), 0);
    StModelDetailInfo detail;
    // The revision is needed for the new agent to appear in this table at all, since a row with an
    // empty revision is refused.
    detail.SetFirmwareRevision(QStringLiteral("Rev.1.00.09"));
    m_store->SetModelDetailInfo(Sw(9), detail);
    m_window->m_tree.append(StCompareMatchInfo(Sw(5), 2, Sw(9), UNKNOW));
    Rebuild();
    QCOMPARE(Row(Sw(2)).m_fwupCheck, static_cast<unsigned char>(1));
    // The boxes are fetched again after the rebuild, which may have replaced the cell widgets.
    QVERIFY(Box(1, Sw(2)) && Box(1, Sw(2))->isChecked());
    QVERIFY(Box(1, Sw(9)) && !Box(1, Sw(9))->isChecked());
    // S5 is on port 2 of S1 and S9 on port 2 of S5, hence PC-2-2. The status UNKNOW does not keep
    // S9 out of the firmware table.
    QCOMPARE(Row(Sw(9)).m_route, QStringLiteral("PC-2-2"));
    // S2 drops out and comes back: its mark is gone.
    const QList<StCompareMatchInfo> full = m_window->m_tree;
    // Index 1 is the entry that leads from S1 to S2. The entries below S2 stay in the tree, but S2
    // itself can no longer be reached.
    m_window->m_tree.removeAt(1);
    Rebuild();
    QCOMPARE(Row(Sw(2)).m_macAddr, QByteArray());
    m_window->m_tree = full;
    Rebuild();
    // The mark was carried from list to list. The rebuild without S2 broke that chain, so S2 comes
    // back as a new, unchecked agent.
    QCOMPARE(Row(Sw(2)).m_fwupCheck, static_cast<unsigned char>(0));
    tabs->setCurrentIndex(0);
}

// ---- Admission -------------------------------------------------------------------------

void TestAgentView::admission_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("revision");
    // The expected answer of CheckFwUpdateGate, 0, 1 or 2; -1 means that the row does not test the
    // gate.
    QTest::addColumn<int>("gate");
    QTest::addColumn<bool>("fwup");
    QTest::addColumn<bool>("config");

    // A gate can hold the word "enable", which lets any revision through, or a text starting with
    // "Rev.", which is the lowest revision let through. With the gate switched off, the update
    // flag of the model decides.
    const auto gateOpen = [](const CAddDeviceInfoManager *t, int i) {
        return t->IsFwUpdateGateEnabled(i) && t->GetFwUpdateGate(i) == QLatin1String("enable");
    };
    const auto gateRevision = [](const CAddDeviceInfoManager *t, int i) {
        return t->IsFwUpdateGateEnabled(i) && t->GetFwUpdateGate(i).startsWith(QLatin1String("Rev."));
    };
    const auto closedSupported = [](const CAddDeviceInfoManager *t, int i) {
        return !t->IsFwUpdateGateEnabled(i) && t->IsFwUpdateSupported(i);
    };
    const auto closedUnsupported = [](const CAddDeviceInfoManager *t, int i) {
        return !t->IsFwUpdateGateEnabled(i) && !t->IsFwUpdateSupported(i);
    };
    const auto withConfig = [](const CAddDeviceInfoManager *t, int i) { return t->IsConfigTransferSupported(i); };
    const auto withoutConfig = [](const CAddDeviceInfoManager *t, int i) { return !t->IsConfigTransferSupported(i); };

    // The models are picked from the device table by their properties, so the rows stay valid when
    // models are added or reordered.
    const QString open = FindSwitchModel(gateOpen);
    const QString byRevision = FindSwitchModel(gateRevision);
    const QString supported = FindSwitchModel(closedSupported);
    const QString unsupported = FindSwitchModel(closedUnsupported);
    const QString config = FindSwitchModel(withConfig);
    const QString noConfig = FindSwitchModel(withoutConfig);
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const QString minimum = table->GetFwUpdateGate(table->GetIndex(byRevision));
    // The model without update support is not demanded here: its row is added further down only if
    // the table has such a model.
    auto has = [](const QString &model) { return !model.isEmpty(); };
    QVERIFY(has(open) && has(byRevision) && has(supported) && has(config) && has(noConfig));

    QTest::newRow("gate 0 (open)") << open << "Rev.1.00.00" << 0 << true
                                   << table->IsConfigTransferSupported(table->GetIndex(open));
    // The revision equals the minimum exactly, so this row fixes the limit as inclusive.
    QTest::newRow("gate 0 (revision reached)")
        << byRevision << minimum << 0 << true << table->IsConfigTransferSupported(table->GetIndex(byRevision));
    QTest::newRow("gate 1 (revision below), model offers the update")
        << byRevision << "Rev.0.00.01" << 1 << table->IsFwUpdateSupported(table->GetIndex(byRevision))
        << table->IsConfigTransferSupported(table->GetIndex(byRevision));
    QTest::newRow("gate 1, model offers the update") << supported << "Rev.1.00.00" << 1 << true
                                                     << table->IsConfigTransferSupported(table->GetIndex(supported));
    if (has(unsupported))
        QTest::newRow("gate 1, model does not offer it") << unsupported << "Rev.1.00.00" << 1 << false
                                                         << table->IsConfigTransferSupported(table->GetIndex(unsupported));
    QTest::newRow("gate 2 (revision unknown to the gate)") << byRevision << "" << 2 << false
                                                           << table->IsConfigTransferSupported(table->GetIndex(byRevision));
    // The empty revision keeps the switch out of the firmware table whatever the model offers,
    // while the CONFIG table looks at the transfer flag and not at the revision.
    QTest::newRow("CONFIG flag set") << config << "" << -1 << false << true;
    QTest::newRow("CONFIG flag clear") << noConfig << "" << -1 << false << false;
}

// Gives S2 the model and revision of the data row, asks the gate directly and then looks S2 up in
// all three tables.
void TestAgentView::admission()
{
    QFETCH(QString, model);
    QFETCH(QString, revision);
    QFETCH(int, gate);
    QFETCH(bool, fwup);
    QFETCH(bool, config);
    QCOMPARE(m_store->SetModelDataModelName(Sw(2), model), 0);
    StModelDetailInfo detail;
    // The record is read, changed and written back whole, so the address and serial number of S2
    // survive the new revision.
    m_store->GetModelDetailInfo(Sw(2), detail);
    detail.SetFirmwareRevision(revision);
    m_store->SetModelDetailInfo(Sw(2), detail);
    // The gate is asked by MAC and takes the model from the store, so the model must have been
    // stored first.
    if (gate >= 0)
        QCOMPARE(CheckFwUpdateGate(revision, Sw(2)), gate);
    Rebuild();
    // Each target table is read where it is shown: a hidden one is filled
    // when its tab opens.
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget_Slaves"));
    tabs->setCurrentIndex(1);
    if (gate == 2) {
        // An empty revision is refused before the gate is asked; a row
        // whose detail record lacks the revision meets gate 2, which refuses.
        QCOMPARE(RowOf(1, Sw(2)), -1);
        // Only this copy gets a revision. The record in the store keeps its empty one, which is
        // how the row passes the first refusal and still meets gate 2.
        SlavesInfo row = Row(Sw(2));
        row.m_fwRevision = QStringLiteral("Rev.9.99.99");
        QCOMPARE(m_window->IsAdmittedTarget(row, 1), false);
    } else {
        QCOMPARE(RowOf(1, Sw(2)) >= 0, fwup);
    }
    tabs->setCurrentIndex(2);
    QCOMPARE(RowOf(2, Sw(2)) >= 0, config);
    tabs->setCurrentIndex(0);
    // The agent list has no admission rule, so S2 is there for each model and revision.
    QVERIFY(RowOf(0, Sw(2)) >= 0);
    // A failed check leaves the function before this line; the SetUp called from init then
    // restores the model.
    QCOMPARE(m_store->SetModelDataModelName(Sw(2), kPlainSwitch), 0);
}

// ---- Search ------------------------------------------------------------------------------

void TestAgentView::search_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("commentShown");
    QTest::addColumn<QStringList>("routes");
    // The search matches part of a text: "PC-1" is found in PC-10 but not in PC-3-1, where a 3
    // follows the dash.
    QTest::newRow("PC-1 finds PC-10") << 0 << "PC-1" << true << QStringList{"PC-10"};
    QTest::newRow("case-sensitive hit") << 0 << "Core" << true << QStringList{"PC-3"};
    QTest::newRow("case-sensitive miss") << 0 << "core" << true << QStringList{};
    QTest::newRow("comment shown is searched") << 0 << "rack 7" << true << QStringList{"PC-2"};
    QTest::newRow("comment hidden is not searched") << 0 << "rack 7" << false << QStringList{};
    QTest::newRow("firmware table: label") << 1 << "Core" << true << QStringList{"PC-3"};
    // Finds only S4, because its revision Rev.1.00.04 contains the text; its route is PC-10.
    QTest::newRow("firmware table: revision") << 1 << "1.00.04" << true << QStringList{"PC-10"};
    QTest::newRow("firmware table: serial is not searched") << 1 << "SN4" << true << QStringList{};
    // The CONFIG table does not show the revision, so the text that finds S4 in the firmware table
    // finds nothing here.
    QTest::newRow("CONFIG table: no revision") << 2 << "1.00.04" << true << QStringList{};
}

// Labels S2 "Core" and comments S5 "rack 7", searches on the tab of the data row and compares the
// routes left in that table, then empties the search and expects more rows again.
void TestAgentView::search()
{
    QFETCH(int, tab);
    QFETCH(QString, text);
    QFETCH(bool, commentShown);
    QFETCH(QStringList, routes);
    m_window->UpdateLabel(Sw(2), QStringLiteral("Core"));
    m_window->UpdateComment(Sw(5), QStringLiteral("rack 7"));
    // The CONFIG table admits only models with CONFIG transfer.
    const QString configModel =
        FindSwitchModel([](const CAddDeviceInfoManager *t, int i) { return t->IsConfigTransferSupported(i); });
    // Three agents are made admissible so that the CONFIG table has rows to hide. Without them the
    // later check for more rows than the search found could not hold.
    if (tab == 2) {
        for (int n : {2, 4, 5})
            QCOMPARE(m_store->SetModelDataModelName(Sw(n), configModel), 0);
    }
    bool flags[10];
    std::fill(std::begin(flags), std::end(flags), true);
    flags[9] = commentShown;
    m_window->SetListDisplaySetting(flags);
    Rebuild();
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget_Slaves"));
    // Changing the tab clears the search, so the tab has to be open before the text is entered.
    tabs->setCurrentIndex(tab);
    static const char *const boxes[3] = {"lineEdit_Search", "lineEdit_Search_FwUp", "lineEdit_Search_Config"};
    static const char *const labels[3] = {"labelSearchDisp_1", "labelSearchDisp_2", "labelSearchDisp_3"};
    auto *box = m_window->findChild<QLineEdit *>(QLatin1String(boxes[tab]));
    // setText alone does not start a search; the Return key does.
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(Column(tab, 1), routes);
    QCOMPARE(m_window->findChild<QLabel *>(QLatin1String(labels[tab]))->text(), QStringLiteral("検索結果を表示中"));
    // Emptying the box and leaving it shows every admitted agent again.
    box->clear();
    // Clearing the box in code does not emit this signal, so it is emitted by hand in place of the
    // focus leaving the box.
    emit box->editingFinished();
    QVERIFY(Table(tab)->rowCount() > routes.size());
    QCOMPARE(m_window->findChild<QLabel *>(QLatin1String(labels[tab]))->text(), QString());
    tabs->setCurrentIndex(0);
    // init and SetUp do not reset labels and comments, so they have to be removed here or later
    // tests would find them.
    m_window->UpdateLabel(Sw(2), QString());
    m_window->UpdateComment(Sw(5), QString());
    for (int n : {2, 4, 5})
        QCOMPARE(m_store->SetModelDataModelName(Sw(n), kPlainSwitch), 0);
}

// Shows that the two bulk buttons act on the rows a search leaves visible, while the launcher and
// the count take checked agents whether they are visible or not.
void TestAgentView::checkAllWithSearchAndHiddenChecked()
{
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget_Slaves"));
    tabs->setCurrentIndex(1);
    // Clicked before the search, because Box returns null for an agent whose row is hidden.
    Box(1, Sw(5))->click();   // PC-2, hidden by the search below
    auto *box = m_window->findChild<QLineEdit *>(QStringLiteral("lineEdit_Search_FwUp"));
    box->setText(QStringLiteral("PC-3"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(Column(1, 1), (QStringList{"PC-3", "PC-3-1"}));
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_AllChk")), Qt::LeftButton);
    // The shown rows are checked; the hidden S5 stays checked and counted;
    // S1 and S4 (not shown) stay unchecked.
    QCOMPARE(Row(Sw(2)).m_fwupCheck, static_cast<unsigned char>(1));
    QCOMPARE(Row(Sw(3)).m_fwupCheck, static_cast<unsigned char>(1));
    QCOMPARE(Row(Sw(5)).m_fwupCheck, static_cast<unsigned char>(1));
    QCOMPARE(Row(Sw(4)).m_fwupCheck, static_cast<unsigned char>(0));
    // The first number counts the shown rows, S2 and S3; the second counts the checked agents, S2,
    // S3 and the hidden S5.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("labelDispSlaveNum"))->text(),
             QStringLiteral("表示件数:2件 3台を選択中"));
    // The launcher gets all three, in list order.
    m_window->on_pushButton_FwUp();
    QCOMPARE(m_window->launched.size(), 1);
    // S5 comes first by its route PC-2, then S2 with PC-3 and S3 with PC-3-1.
    QCOMPARE(m_window->launched.at(0), (QList<QByteArray>{Sw(5), Sw(2), Sw(3)}));
    // Releasing all with the search releases only the shown rows.
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_AllRelease")), Qt::LeftButton);
    QCOMPARE(m_window->GetCheckedSlaves(1), (QList<QByteArray>{Sw(5)}));
    // Leaving the tab also clears the search and the remaining mark on S5.
    tabs->setCurrentIndex(0);
}

// ---- Refills --------------------------------------------------------------------------------

void TestAgentView::refills()
{
    // Twenty agents behind S1, then five: the current cell clamps to row 4.
    QList<StCompareMatchInfo> many = m_window->m_tree;
    // Adds agents on ports 20 to 39 of S1, so the list grows from 7 to 27 rows and row 20 exists.
    for (int n = 0; n < 20; ++n) {
        QCOMPARE(m_store->SetModelDataModelName(Sw(0x40 + n), kPlainSwitch), 0);
        many.append(StCompareMatchInfo(Sw(1), 20 + n, Sw(0x40 + n), OK));
    }
    const QList<StCompareMatchInfo> few = m_window->m_tree.mid(0, 4);   // S1, S2, S3, S4
    m_window->m_tree = many;
    Rebuild();
    QTableWidget *table = Table(0);
    table->setCurrentCell(20, 5);
    m_window->m_tree = few;
    Rebuild();
    QCOMPARE(table->rowCount(), 4);
    // Four rows are left, so the current row 20 moves to the last one, index 3, while the column
    // stays at 5.
    QCOMPARE(table->currentRow(), 3);
    QCOMPARE(table->currentColumn(), 5);
    m_window->m_tree.append(StCompareMatchInfo(Sw(1), 2, Sw(5), OK));
    Rebuild();
    // With five rows index 4 is valid, and a refresh that changes nothing must leave it alone.
    table->setCurrentCell(4, 5);
    Rebuild();
    QCOMPARE(table->currentRow(), 4);

    // Sorting by the address header puts 10.0.0.9 before 10.0.0.10.
    StModelDetailInfo detail;
    m_store->GetModelDetailInfo(Sw(2), detail);
    detail.SetIpAddr(QStringLiteral("10.0.0.10"));
    m_store->SetModelDetailInfo(Sw(2), detail);
    m_store->GetModelDetailInfo(Sw(3), detail);
    detail.SetIpAddr(QStringLiteral("10.0.0.9"));
    m_store->SetModelDetailInfo(Sw(3), detail);
    Rebuild();
    table->sortByColumn(8, Qt::AscendingOrder);
    // Column 7 is the MAC, which tells S2 and S3 apart whatever their addresses are.
    const QStringList macs = Column(0, 7);
    QVERIFY(macs.indexOf(QStringLiteral("02:00:00:00:00:03")) < macs.indexOf(QStringLiteral("02:00:00:00:00:02")));
    table->sortByColumn(8, Qt::DescendingOrder);
    const QStringList reversed = Column(0, 7);
    QVERIFY(reversed.indexOf(QStringLiteral("02:00:00:00:00:03")) > reversed.indexOf(QStringLiteral("02:00:00:00:00:02")));
    // Section -1 takes the sort indicator off every column, so the table goes back to route order
    // for the tests that follow.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Restores the tree and the addresses. The twenty extra switches stay in the store but have no
    // tree entry and so no row.
    SetUp();
}

// What one row of a table is made of: its items and its cell widgets.
struct StRowParts
{
    // Compared by address only and never dereferenced, since an item may have been deleted in the
    // meantime. Items are no QObjects, so QPointer cannot guard them.
    QList<QTableWidgetItem *> items;
    // A QPointer turns null when its widget is deleted, so a new widget that happens to get the
    // old address is not taken for the old one.
    QList<QPointer<QWidget>> widgets;
    // Equal means the very same objects, not the same contents: a row that was built anew with
    // equal texts is different.
    bool operator==(const StRowParts &o) const { return items == o.items && widgets == o.widgets; }
};

// Empty cells go in as null, so the position in both lists is the column number.
StRowParts PartsOf(QTableWidget *table, int row)
{
    StRowParts parts;
    for (int column = 0; column < table->columnCount(); ++column) {
        parts.items << table->item(row, column);
        parts.widgets << QPointer<QWidget>(table->cellWidget(row, column));
    }
    return parts;
}

void TestAgentView::refreshKeepsUnchangedRows()
{
    QTableWidget *table = Table(0);
    const int row2 = RowOf(0, Sw(2));
    QVERIFY(row2 >= 0);
    const StRowParts parts2 = PartsOf(table, row2);
    // Columns 2 and 8 must hold widgets, or comparing widgets later would prove nothing.
    QVERIFY(parts2.widgets.at(2) && parts2.widgets.at(8));
    // Taken before the address changes, to show later that the row of S4 was updated in place.
    const StRowParts parts4 = PartsOf(table, RowOf(0, Sw(4)));

    // A refresh with nothing new leaves the table untouched.
    QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(table->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(table->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy relaid(table->model(), &QAbstractItemModel::layoutChanged);
    Rebuild();
    // Counts cannot be negative, so a sum of 0 means that none of the four signals came.
    QCOMPARE(changed.count() + inserted.count() + removed.count() + relaid.count(), 0);
    QVERIFY(PartsOf(table, row2) == parts2);

    // One agent's address changes and a new agent appears in the middle of
    // the route order: the changed row shows the new address in the same
    // items and cells, the others are the same objects in list order.
    StModelDetailInfo detail;
    m_store->GetModelDetailInfo(Sw(4), detail);
    detail.SetIpAddr(QStringLiteral("10.9.9.4"));
    m_store->SetModelDetailInfo(Sw(4), detail);
    QCOMPARE(m_store->SetModelDataModelName(Sw(9), kPlainSwitch), 0);
    // Appended at the end of the tree, yet port 7 places the agent between PC-3-1 and PC-10. The
    // row of S4 therefore moves down by one as well as getting a new address.
    m_window->m_tree.append(StCompareMatchInfo(Sw(1), 7, Sw(9), OK));
    m_store->SetLabelSettingDefaultModelName(Sw(9), kPlainSwitch);
    Rebuild();
    QCOMPARE(Column(0, 1), (QStringList{"PC", "-", "-", "PC-2", "PC-3", "PC-3-1", "PC-7", "PC-10"}));
    // The row is looked up again by MAC: what has to stay the same is the objects, not the row
    // number.
    QVERIFY(PartsOf(table, RowOf(0, Sw(2))) == parts2);
    const int row4 = RowOf(0, Sw(4));
    QVERIFY(PartsOf(table, row4) == parts4);
    // The address is held twice, in the label inside the cell widget and in the item's data; both
    // have to follow the change.
    QCOMPARE(table->cellWidget(row4, 8)->findChild<QLabel *>()->text(), QStringLiteral("10.9.9.4"));
    QCOMPARE(table->item(row4, 8)->data(Qt::UserRole + 1).toString(), QStringLiteral("10.9.9.4"));

    // The agent leaves again: its row goes, the others stay.
    m_window->m_tree.removeLast();
    Rebuild();
    QCOMPARE(RowOf(0, Sw(9)), -1);
    QCOMPARE(table->rowCount(), 7);
    QVERIFY(PartsOf(table, RowOf(0, Sw(2))) == parts2);
    // Puts back the address of S4, which this test changed in the store.
    SetUp();
}

void TestAgentView::hiddenTablesFillWhenShown()
{
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget_Slaves"));
    auto *mapButton = m_window->findChild<QPushButton *>(QStringLiteral("pushButton_Map"));
    auto *listButton = m_window->findChild<QPushButton *>(QStringLiteral("pushButton_Slaves"));
    // Changes only the revision of S4 in the store; the tables see it at the next fill.
    auto revisionOf4 = [this](const QString &revision) {
        StModelDetailInfo detail;
        m_store->GetModelDetailInfo(Sw(4), detail);
        detail.SetFirmwareRevision(revision);
        m_store->SetModelDetailInfo(Sw(4), detail);
    };
    // The firmware table behind its tab: a refresh does not touch it; its
    // tab opens on the current revision.
    tabs->setCurrentIndex(1);
    // The firmware table was opened once and left again, so it holds rows with the old revision
    // that a refresh behind its tab could wrongly touch.
    tabs->setCurrentIndex(0);
    QSignalSpy firmwareChanged(Table(1)->model(), &QAbstractItemModel::dataChanged);
    revisionOf4(QStringLiteral("Rev.1.00.44"));
    Rebuild();
    QCOMPARE(firmwareChanged.count(), 0);
    tabs->setCurrentIndex(1);
    // The revision is column 5 in the firmware table but column 9 in the agent list.
    QCOMPARE(Table(1)->item(RowOf(1, Sw(4)), 5)->text(), QStringLiteral("Rev.1.00.44"));
    tabs->setCurrentIndex(0);

    // The whole agent view behind the map view: the list is filled when the
    // view comes back, with the agents that came and went meanwhile.
    mapButton->click();
    // The spies are attached after the switch to the map view, so they see only what happens while
    // the list is hidden.
    QSignalSpy listInserted(Table(0)->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy listChanged(Table(0)->model(), &QAbstractItemModel::dataChanged);
    revisionOf4(QStringLiteral("Rev.1.00.45"));
    const QList<StCompareMatchInfo> full = m_window->m_tree;
    m_window->m_tree.removeAt(1);   // S2 (and S3 behind it only by S4) leave
    Rebuild();
    QCOMPARE(listInserted.count() + listChanged.count(), 0);
    QVERIFY(RowOf(0, Sw(2)) >= 0);   // not drawn again while hidden
    listButton->click();
    QCOMPARE(RowOf(0, Sw(2)), -1);
    QCOMPARE(Table(0)->item(RowOf(0, Sw(4)), 9)->text(), QStringLiteral("Rev.1.00.45"));
    // The count is compared with the actual rows and not with a fixed number, because the tree has
    // lost S2 here and S3 is reached through S4.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("labelDispSlaveNum_List"))->text(),
             QStringLiteral("表示件数:%1件").arg(Table(0)->rowCount()));
    m_window->m_tree = full;
    revisionOf4(QStringLiteral("Rev.1.00.04"));
    SetUp();
}

void TestAgentView::tabChangeClearsChecksAndSearch()
{
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget_Slaves"));
    tabs->setCurrentIndex(1);
    Box(1, Sw(2))->click();
    Box(1, Sw(4))->click();
    // Confirms that both marks were set, otherwise the 0 expected after the tab change would say
    // nothing.
    QCOMPARE(m_window->Get_CheckedNum_Slaves(1), 2);
    auto *box = m_window->findChild<QLineEdit *>(QStringLiteral("lineEdit_Search"));
    tabs->setCurrentIndex(0);
    box->setText(QStringLiteral("PC-3"));
    QTest::keyClick(box, Qt::Key_Return);
    // The search finds PC-3 and PC-3-1.
    QCOMPARE(Table(0)->rowCount(), 2);
    tabs->setCurrentIndex(1);
    QCOMPARE(box->text(), QString());
    // The box and the text used for filtering are checked separately, since an empty box with an
    // old filter would hide rows without a visible reason.
    QCOMPARE(m_window->GetSearchText(), QString());
    QCOMPARE(m_window->Get_CheckedNum_Slaves(1), 0);
    QVERIFY(!Box(1, Sw(2))->isChecked());
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("labelDispSlaveNum"))->text(), QStringLiteral("表示件数:5件"));
    tabs->setCurrentIndex(0);
    // All seven agents are back, so no filter from before the tab change is left on the list.
    QCOMPARE(Table(0)->rowCount(), 7);
}

// ---- CSV -----------------------------------------------------------------------------------

QStringList TestAgentView::ReadCsv(const QString &path)
{
    // Each record as its fields joined by " | ".
    QProcess python;
    // A separate reader checks the file. The utf-8-sig codec drops the byte-order mark, which
    // would otherwise stick to the first header name, and newline='' leaves line breaks inside
    // quoted fields to the CSV module.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,json,sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                 "    print(json.dumps([' | '.join(r) for r in csv.reader(f)], ensure_ascii=False))\n"),
                  path});
    // A failure comes back as a single record with the error text, so the comparison in the
    // calling test prints what went wrong.
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return {QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError())};
    QStringList records;
    for (const QJsonValue &value : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        records << value.toString();
    return records;
}

void TestAgentView::csvExport_data()
{
    QTest::addColumn<bool>("commentShown");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("records");
    const QString header = QStringLiteral(
        "経路 | 機器名 | 機器ラベル | シリアル番号 | 機種名 | MACアドレス | IPアドレス | ファームウェアリビジョン | "
        "前回のCONFIGインポート日時 | インポートしたCONFIGファイル");
    // S2 carries the hard cases: a label that starts like a formula gets an apostrophe in front,
    // and a comment with a comma, quotes and a line break must come back unchanged. S3 shows an
    // empty label and an empty comment.
    QTest::newRow("all columns") << true << "PC-3"
                                 << QStringList{header + QStringLiteral(" | コメント"),
                                                QStringLiteral("PC-3 | name2 | '=1+1 | SN2 | %1 | 02:00:00:00:00:02 | "
                                                               "10.0.0.2 | Rev.1.00.02 | - | - | a, \"b\"\nc")
                                                    .arg(kPlainSwitch),
                                                QStringLiteral("PC-3-1 | name3 |  | SN3 | %1 | 02:00:00:00:00:03 | "
                                                               "10.0.0.3 | Rev.1.00.03 | - | - | ")
                                                    .arg(kPlainSwitch)};
    // With the comment hidden every line ends in a comma: an empty last field.
    QTest::newRow("comment hidden") << false << "PC-3-1"
                                    << QStringList{header + QStringLiteral(" | "),
                                                   QStringLiteral("PC-3-1 | name3 |  | SN3 | %1 | 02:00:00:00:00:03 | "
                                                                  "10.0.0.3 | Rev.1.00.03 | - | - | ")
                                                       .arg(kPlainSwitch)};
    // An empty record list stands for an empty file, so csvExport then compares the bytes and does
    // not call the reader.
    QTest::newRow("empty table") << true << "nothing like this" << QStringList{};
}

void TestAgentView::csvExport()
{
    QFETCH(bool, commentShown);
    QFETCH(QString, search);
    QFETCH(QStringList, records);
    m_window->UpdateLabel(Sw(2), QStringLiteral("=1+1"));
    m_window->UpdateComment(Sw(2), QStringLiteral("a, \"b\"\nc"));
    bool flags[10];
    std::fill(std::begin(flags), std::end(flags), true);
    flags[9] = commentShown;
    m_window->SetListDisplaySetting(flags);
    Rebuild();
    auto *box = m_window->findChild<QLineEdit *>(QStringLiteral("lineEdit_Search"));
    box->setText(search);
    QTest::keyClick(box, Qt::Key_Return);

    m_csvPath = m_home.path() + QStringLiteral("/agents.csv");
    // A file left by the previous data row could otherwise pass for the result of this one.
    QFile::remove(m_csvPath);
    // Serves both boxes of the export, the question before it and the message after it, by
    // pressing whichever of the two buttons the box has.
    m_answer = [](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("実行") || button->text() == QStringLiteral("OK")) {
                button->click();
                return;
            }
        }
    };
    // Returns only after both boxes have been answered, so the file and the recorded texts can be
    // checked at once.
    m_window->on_pushButton_ExportCsv();
    QCOMPARE(m_boxTexts.size(), 2);
    QVERIFY(m_boxTexts.at(1).endsWith(QStringLiteral("エクスポートが完了しました。")));
    QFile file(m_csvPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (records.isEmpty()) {
        QCOMPARE(bytes, QByteArray());   // no header, no byte-order mark
    } else {
        // These three bytes are the UTF-8 byte-order mark.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(ReadCsv(m_csvPath), records);
    }
    box->clear();
    emit box->editingFinished();
    m_window->UpdateLabel(Sw(2), QString());
    m_window->UpdateComment(Sw(2), QString());
}

// Switch names come from the network unfiltered: a formula behind leading
// white space or control characters, which spreadsheets skip, is defused as
// well as one at the very start. Read back by Python's CSV reader.
void TestAgentView::csvFormulaAfterBlanks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("field");
    // The apostrophe goes in front of the blanks, and the blanks themselves stay in the field.
    QTest::newRow("tab before =") << "\t=1+1" << "'\t=1+1";
    QTest::newRow("carriage return before +") << "\r+1" << "'\r+1";
    QTest::newRow("line feed before @") << "\n@SUM(A1)" << "'\n@SUM(A1)";
    QTest::newRow("spaces before -") << "  -2+3" << "'  -2+3";
    QTest::newRow("ideographic space before =") << QStringLiteral("\u3000=1") << QStringLiteral("'\u3000=1");
    QTest::newRow("control character before =") << "\x01=1" << "'\x01=1";
    // A dash with nothing after it is not treated as a formula and stays as it is, like the dashes
    // that stand for empty fields.
    QTest::newRow("a lone dash after a blank") << " -" << " -";
    // The equals sign counts only at the start, after any blanks; inside a name it is left alone.
    QTest::newRow("= inside the name") << "sw=1" << "sw=1";
}

void TestAgentView::csvFormulaAfterBlanks()
{
    QFETCH(QString, name);
    QFETCH(QString, field);
    m_store->SetModelDataSystemName(Sw(2), name);
    Rebuild();
    m_csvPath = m_home.path() + QStringLiteral("/names.csv");
    QFile::remove(m_csvPath);
    m_answer = [](QWidget *modal) {
        for (QAbstractButton *button : qobject_cast<QMessageBox *>(modal)->buttons()) {
            if (button->text() == QStringLiteral("実行") || button->text() == QStringLiteral("OK")) {
                button->click();
                return;
            }
        }
    };
    m_window->on_pushButton_ExportCsv();
    // Put back before the checks, because a failed check would leave the function at once.
    m_store->SetModelDataSystemName(Sw(2), QStringLiteral("name2"));
    QVERIFY(m_boxTexts.last().endsWith(QStringLiteral("エクスポートが完了しました。")));
    // The record of switch 2: route, device name, label, serial, model, MAC, ...
    QStringList fields;
    for (const QString &record : ReadCsv(m_csvPath)) {
        // The record is found by its MAC and not by its name, since the name is what the export
        // may have changed.
        if (record.contains(QStringLiteral(" | 02:00:00:00:00:02 | ")))
            fields = record.split(QStringLiteral(" | "));
    }
    // Guards the fixed positions read below and prints the whole file if the record was not found.
    QVERIFY2(fields.size() > 5, qPrintable(ReadCsv(m_csvPath).join(QLatin1Char('\n'))));
    // Field 5 must be the MAC; this proves that the name did not break the record into extra
    // fields before field 1 is trusted.
    QCOMPARE(fields.at(5), QStringLiteral("02:00:00:00:00:02"));
    QCOMPARE(fields.at(1), field);
}

void TestAgentView::csvExportFailures()
{
    // Builds an answer that holds its own copy of the button text. It also accepts OK, with or
    // without the shortcut mark, for the message that follows, and closes a box that has no such
    // button.
    auto clickText = [](const QString &text) {
        return [text](QWidget *modal) {
            for (QAbstractButton *button : qobject_cast<QMessageBox *>(modal)->buttons()) {
                if (button->text() == text || button->text() == QStringLiteral("OK") || button->text() == QStringLiteral("&OK")) {
                    button->click();
                    return;
                }
            }
            modal->close();
        };
    };
    // Cancel writes nothing.
    m_csvPath = m_home.path() + QStringLiteral("/cancelled.csv");
    m_answer = clickText(QStringLiteral("キャンセル"));
    m_window->on_pushButton_ExportCsv();
    QVERIFY(!QFile::exists(m_csvPath));

    // A folder that cannot be written: the error instead of the completion.
    const QString folder = m_home.path() + QStringLiteral("/readonly");
    QVERIFY(QDir().mkpath(folder));
    // The owner may list and enter the folder but not create files in it, so opening the CSV file
    // for writing has to fail.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    m_csvPath = folder + QStringLiteral("/agents.csv");
    // The cancelled export above left its question in the list, which would spoil the count of
    // two.
    m_boxTexts.clear();
    m_answer = clickText(QStringLiteral("実行"));
    if (geteuid() == 0) {
        // Root writes anywhere: a path whose folder does not exist fails the same way.
        m_csvPath = folder + QStringLiteral("/missing/agents.csv");
    }
    m_window->on_pushButton_ExportCsv();
    // The question and then the error; a completion message must not follow.
    QCOMPARE(m_boxTexts.size(), 2);
    QVERIFY2(m_boxTexts.at(1).startsWith(QStringLiteral("Unable to open file|")), qPrintable(m_boxTexts.join('\n')));
    QVERIFY(!QFile::exists(m_csvPath));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// ---- Column chooser ---------------------------------------------------------------------------

void TestAgentView::columnChooser()
{
    QTableWidget *table = Table(0);
    // Returns the column numbers that are not hidden, read from the table itself and not from the
    // stored flags.
    auto visible = [table] {
        QList<int> columns;
        for (int column = 0; column < table->columnCount(); ++column) {
            if (!table->isColumnHidden(column))
                columns << column;
        }
        return columns;
    };
    QCOMPARE(visible().size(), 13);
    // Cancel after changing boxes changes nothing.
    m_answer = [](QWidget *modal) {
        auto *dialog = qobject_cast<DispSettingSlavesDialog *>(modal);
        for (QCheckBox *box : dialog->CheckBoxes())
            box->setChecked(false);
        // Cancel comes after all boxes were cleared, so the test would notice if the dialog wrote
        // its state straight into the settings.
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonCancel"))->click();
    };
    m_window->on_pushButton_DispSetting();
    QCOMPARE(visible().size(), 13);
    QCOMPARE(m_window->GetListDisplaySetting()[9], true);
    // Escape does not close it either; OK with all ten off leaves three.
    m_answer = [](QWidget *modal) {
        auto *dialog = qobject_cast<DispSettingSlavesDialog *>(modal);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        for (QCheckBox *box : dialog->CheckBoxes())
            box->setChecked(false);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    };
    m_window->on_pushButton_DispSetting();
    // Columns 0, 1 and 3 have no check box in the chooser and always stay; the ten flags cover the
    // other ten of the thirteen.
    QCOMPARE(visible(), (QList<int>{0, 1, 3}));
    QCOMPARE(table->rowCount(), 7);
    // The flags reach the settings file, comment under "Commnet".
    QCOMPARE(m_window->writeSettings(), 0);
    QString stored;
    // The settings file is found by its contents, so the test does not depend on its name or
    // folder below config.
    QDirIterator files(m_home.path() + QStringLiteral("/config"), {QStringLiteral("*.conf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // peek looks at up to 1 MiB without moving the read position, so readAll still returns the
        // file from its start.
        if (file.open(QIODevice::ReadOnly) && file.peek(1 << 20).contains("[ListDisplaySetting]"))
            stored = QString::fromUtf8(file.readAll());
    }
    QVERIFY(stored.contains(QStringLiteral("Commnet=false")));
    QVERIFY(stored.contains(QStringLiteral("Kind=false")));
}

// ---- Label and comment --------------------------------------------------------------------------

void TestAgentView::labelAndCommentEdit()
{
    QStringList titles;
    m_answer = [&titles](QWidget *modal) {
        auto *dialog = qobject_cast<CTableWidgetItemChangeDialog *>(modal);
        titles << dialog->windowTitle();
        // The title is added first, so the size is 1 for the first dialog, the label, and 2 for
        // the second, the comment.
        dialog->findChild<QLineEdit *>()->setText(titles.size() == 1 ? QStringLiteral("core, \"1\"")
                                                                     : QStringLiteral("rack 9"));
        dialog->findChild<QPushButton *>(QStringLiteral("OK"))->click();
    };
    QTableWidget *table = Table(0);
    // F2 on the label cell acts as a double click.
    table->setCurrentCell(RowOf(0, Sw(2)), 4);
    QTest::keyClick(table, Qt::Key_F2);
    // Column 12 is the comment, column 4 the label. The signal is emitted directly in place of a
    // mouse double click.
    emit table->cellDoubleClicked(RowOf(0, Sw(2)), 12);
    // Other columns open nothing.
    emit table->cellDoubleClicked(RowOf(0, Sw(2)), 3);
    QCOMPARE(titles.size(), 2);
    // The title names the agent by its label, or by its serial number if it has none. The second
    // title shows the label that the first dialog has just set.
    QCOMPARE(titles.at(0), QStringLiteral("機器ラベルの変更-[%1 (SN2)]").arg(kPlainSwitch));
    QCOMPARE(titles.at(1), QStringLiteral("コメントの変更-[%1 (core, \"1\")]").arg(kPlainSwitch));
    QCOMPARE(table->item(RowOf(0, Sw(2)), 4)->text(), QStringLiteral("core, \"1\""));
    QCOMPARE(table->item(RowOf(0, Sw(2)), 12)->text(), QStringLiteral("rack 9"));
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);

    // The label in the label settings file, as another reader sees it; the
    // comment in the snapshot's comment records.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(TZN_SOURCE_DIR "/tests/model/label_reader.py"),
                  m_home.path() + QStringLiteral("/data/Ostrel/Quorvane/label_setting.nml")});
    QVERIFY(python.waitForFinished(120000));
    QCOMPARE(python.exitCode(), 0);
    QString label;
    for (const QJsonValue &user :
         QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(QStringLiteral("users")).toArray()) {
        // The file holds the MAC as twelve hex digits without colons.
        if (user.toObject().value(QStringLiteral("mac")).toString() == QStringLiteral("020000000002"))
            label = user.toObject().value(QStringLiteral("label")).toString();
    }
    QCOMPARE(label, QStringLiteral("core, \"1\""));
    StModelCommentInfo comment;
    m_window->GetCSnapshot()->GetModelCommentInfo(Sw(2), comment);
    QCOMPARE(comment.GetComment(), QStringLiteral("rack 9"));

    // Without label and serial number the title names the MAC in capitals.
    m_window->UpdateLabel(Sw(2), QString());
    StModelDetailInfo detail;
    m_store->GetModelDetailInfo(Sw(2), detail);
    // With the label already removed, an empty serial number leaves the MAC as the last name the
    // title can use.
    detail.SetSerialNo(QString());
    m_store->SetModelDetailInfo(Sw(2), detail);
    // This answer only notes the title and cancels, so the label stays empty.
    m_answer = [&titles](QWidget *modal) {
        titles << modal->windowTitle();
        qobject_cast<QDialog *>(modal)->reject();
    };
    // Needed so that the row, from which the title is made, loses the old serial number.
    Rebuild();
    emit table->cellDoubleClicked(RowOf(0, Sw(2)), 4);
    QCOMPARE(titles.last(), QStringLiteral("機器ラベルの変更-[%1 (020000000002)]").arg(kPlainSwitch));
    // SetUp restores the serial number but not the comment, so the comment is removed here.
    m_window->UpdateComment(Sw(2), QString());
    SetUp();
}

// ---- Launchers -------------------------------------------------------------------------------------

void TestAgentView::launchers()
{
    // Nothing checked for the firmware update, only in the CONFIG table:
    // the empty-selection box, and no dialog.
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget_Slaves"));
    const QString configModel =
        FindSwitchModel([](const CAddDeviceInfoManager *t, int i) { return t->IsConfigTransferSupported(i); });
    // Gives S4 a model with CONFIG transfer, otherwise it would have no row and no check box in
    // the CONFIG table.
    QCOMPARE(m_store->SetModelDataModelName(Sw(4), configModel), 0);
    Rebuild();
    tabs->setCurrentIndex(2);
    QVERIFY(Box(2, Sw(4)));
    Box(2, Sw(4))->click();
    m_window->on_pushButton_FwUp();
    // No answer is set, so the driver records the text of the box and closes it.
    QCOMPARE(m_boxTexts, (QStringList{"ファームウェア更新|操作対象となるエージェントが選択されていません。"}));
    QVERIFY(m_window->launched.isEmpty());
    // The CONFIG export takes the CONFIG marks, as the import does.
    m_window->on_pushButton_Config_Save();
    m_window->on_pushButton_Config_Apply();
    // The two launches are the export and the import, each with S4. The failed firmware launch
    // before them added no entry.
    QCOMPARE(m_window->launched, (QList<QList<QByteArray>>{{Sw(4)}, {Sw(4)}}));
    // Every bulk operation's button opens its selection dialog.
    QVERIFY(m_window->findChild<QWidget *>(QStringLiteral("toolButton_FwUp"))->isEnabled());
    for (const char *name : {"toolButton_Config_Apply", "toolButton_Config_Save"}) {
        auto *button = m_window->findChild<QWidget *>(QLatin1String(name));
        QVERIFY(button->isEnabled());
        QVERIFY(button->toolTip().isEmpty());
    }
    // The settings buttons open the switch settings window, which exists.
    QVERIFY(Table(0)->cellWidget(RowOf(0, Sw(2)), 0)->findChild<QPushButton *>()->isEnabled());
    tabs->setCurrentIndex(0);

    // The refresh asks the agent poller.
    m_window->on_pushButtonRefresh_Slaves();
    QVERIFY(m_window->GetSlaveInfoUpdateThread());
    QCOMPARE(m_store->SetModelDataModelName(Sw(4), kPlainSwitch), 0);
}

void TestAgentView::replyCountersWhileDialogCloses()
{
    // Counters from a worker while the selection dialog opens and closes,
    // round after round: they reach an open dialog and nothing else.
    m_window->makeDialogs = true;
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget_Slaves"));
    tabs->setCurrentIndex(1);
    // The launcher opens its dialog only with a checked agent; with none it would show the
    // empty-selection box.
    Box(1, Sw(2))->click();
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    // Calls the counters without pause from another thread, so that the opening and closing of the
    // dialog falls at varying points of the three calls.
    std::thread worker([this, &stop, &sent] {
        const QByteArray mac = Sw(2);
        while (!stop.load()) {
            m_window->SetFwMaxReplyCountResult(5);
            m_window->SetFwReplyCount(1, reinterpret_cast<const unsigned char *>(mac.constData()));
            m_window->SetConfigReplyCount(1);
            // Raised after the three calls, so one step of the counter stands for one complete
            // round.
            sent.fetch_add(1);
        }
    });
    int delivered = 0;
    int maxResult = -1;
    m_window->onOpen = [&](CCountingDialog *dialog) {
        const int before = sent.load();
        // Waits for at least three more steps. The first may belong to a round that began earlier,
        // so at least two complete rounds began after this point. The wait runs the event loop and
        // does not block the window.
        QTRY_VERIFY_WITH_TIMEOUT(sent.load() > before + 2, 30000);
        // Read before the dialog is rejected, while it certainly still exists.
        delivered += dialog->replies.load();
        maxResult = dialog->maxCount.load();
    };
    // Each call returns only when its dialog has closed, so the twenty dialogs open one after
    // another.
    for (int round = 0; round < 20; ++round)
        m_window->on_pushButton_FwUp();
    // The worker uses the flag and the counter of this function, and destroying a thread that was
    // not joined ends the program, so it is stopped and joined before the checks that may return
    // early.
    stop.store(true);
    worker.join();
    // The function refers to local variables and init does not clear it, so it must not stay
    // behind in the window.
    m_window->onOpen = nullptr;
    QVERIFY(delivered > 0);
    // 5 is the value the worker sends, and the dialog starts at 0, so the maximum did arrive.
    QCOMPARE(maxResult, 5);
    // No dialog: the maximum counters answer 0.
    QCOMPARE(m_window->SetFwMaxReplyCountResult(3), 0);
    QCOMPARE(m_window->SetConfigMaxReplyCountResult(3), 0);
    tabs->setCurrentIndex(0);
}

void TestAgentView::resultListAndFlags()
{
    m_window->ClearSlavesOperateResultList();
    // The results are stored from another thread, as the operations do; the join makes sure that
    // both are in before the list is read.
    std::thread worker([this] {
        m_window->SetSlavesOperateResult(Sw(1), 0, 5, 0);
        m_window->SetSlavesOperateResult(Sw(2), 0x50000002, 0, 1);
        m_window->SetSlavesOperateRunning(true);
    });
    worker.join();
    const auto results = m_window->GetSlavesOperateResultList();
    QCOMPARE(results.size(), 2);
    // The second argument decides the state: 0 gives state 1 and 0x50000002 gives state 4. The
    // third argument comes back as switchResult and the fourth as otherError.
    QCOMPARE(results.at(0).state, 1);
    QCOMPARE(results.at(0).switchResult, 5);
    QCOMPARE(results.at(1).state, 4);
    QCOMPARE(results.at(1).otherError, 1);
    QVERIFY(m_window->GetSlavesOperateRunning());
    // The window outlives this test, so the running flag and the results are put back for the next
    // one.
    m_window->SetSlavesOperateRunning(false);
    m_window->ClearSlavesOperateResultList();
    QVERIFY(m_window->GetSlavesOperateResultList().isEmpty());
}

void TestAgentView::nullListsOnlyLog()
{
    // A list held past the wait: the copy comes back empty and a store
    // leaves the list as it was; neither goes on without the lock.
    {
        // The first promise says that the lock is held, the second that it may be released. With
        // them the order is certain and needs no sleeping.
        std::promise<void> held;
        std::promise<void> release;
        // The lock is taken in a second thread because the list functions have to find it held by
        // someone else, and a mutex must be unlocked by the thread that locked it.
        std::thread holder([this, &held, &release] {
            m_window->ListLock().lock();
            held.set_value();
            release.get_future().wait();
            m_window->ListLock().unlock();
        });
        held.get_future().wait();
        QElapsedTimer clock;
        clock.start();
        // Starts with one row, so an empty list afterwards proves that the failed copy cleared it.
        QList<SlavesInfo> copy{SlavesInfo()};
        QCOMPARE(m_window->GetSlavesInfo("test", __LINE__, &copy), -1);
        QVERIFY(copy.isEmpty());
        const QList<SlavesInfo> none;
        QCOMPARE(m_window->SetSlavesInfo("test", __LINE__, &none), -1);
        // Both calls must wait the full time, which gives two waits in a row; 100 ms are allowed
        // for timer inaccuracy.
        QVERIFY(clock.elapsed() >= 2 * TZNmonitor::kSlavesLockWaitMs - 100);
        // Must come before the join, because the holder keeps the lock until this promise is set.
        release.set_value();
        holder.join();
    }
    // Routes needs the same lock, so it is read only after the holder has gone. The seven rows
    // show that the refused empty list replaced nothing.
    QCOMPARE(Routes().size(), 7);
    QCOMPARE(m_window->GetSlavesInfo("test", __LINE__, nullptr), -1);
    QCOMPARE(m_window->SetSlavesInfo("test", __LINE__, nullptr), -1);
    // The null pointer was refused as well and did not empty the list.
    QCOMPARE(Routes().size(), 7);
}

// A class with Q_OBJECT in a source file needs its meta-object code in the same unit, which is why
// the moc file is included after it.
TZN_TEST_MAIN(TestAgentView)
#include "tst_agent_view.moc"
