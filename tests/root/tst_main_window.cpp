/*
 * Drives the real TZNmonitor window through Qt Test and compares its form, menus, slot
 * connections, views, fonts, settings and ini files with fixed expectations. initTestCase() first
 * builds the surroundings: a network namespace when run as root, a private home that the file
 * paths derive from, and a timer that closes modal dialogs. The tests obtain their window from
 * MakeWindow(), which first drops the shared form window so that two windows do not live side by
 * side. The settings tests store values, build a window that reads them, destroy it so that it
 * saves, and then read the file back with SavedValue(). cleanup() wipes settings and data after
 * each run of a test function, so the next window starts from defaults.
 */
#include "tznmonitor.h"

#include "full_disk.h"
#include "log_capture.h"
#include "model_info.h"
#include "private_home.h"

#include "test_main.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenu>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sched.h>
#include <unistd.h>

#include <memory>

namespace {

// Every named object of the main window's form and its class.
const struct
{
    // Serves both as the exact search key for findChildren() and as the tag of the data row, so a
    // failure names the object.
    const char *name;
    // Checked with QObject::inherits(), which also accepts subclasses. A promoted widget such as
    // QPaintLabel is therefore listed under its own class, because "QLabel" would match without
    // proving the promotion.
    const char *className;
} kFormObjects[] = {
    {"actionNew", "QAction"},
    {"actionOpen", "QAction"},
    {"actionSaveAs", "QAction"},
    {"actionExit", "QAction"},
    {"actionSetIPAddress", "QAction"},
    {"actionImport", "QAction"},
    {"actionExport", "QAction"},
    {"actionBasicSetting", "QAction"},
    {"actionAbout", "QAction"},
    {"actionUserGuide", "QAction"},
    {"actionLegal", "QAction"},
    {"actionVlanIdSetting", "QAction"},
    {"centralWidget", "QWidget"},
    {"gridLayout", "QGridLayout"},
    {"frameMessage", "QFrame"},
    {"verticalLayout_3", "QVBoxLayout"},
    {"horizontalLayout_2", "QHBoxLayout"},
    {"labelNotifyHistory", "QLabel"},
    {"pushButtonSaveToFile", "QPushButton"},
    {"pushButtonAllDeleteHistory", "QPushButton"},
    {"tableWidgetMessage", "QTableWidget"},
    {"frameOstrel", "QFrame"},
    {"label_12", "QLabel"},
    {"pushButtonTest", "QPushButton"},
    {"pushButtonBook", "QPushButton"},
    {"pushButtonMouth", "QPushButton"},
    {"horizontalFrameToolBar", "QFrame"},
    {"horizontalLayout", "QHBoxLayout"},
    {"comboBoxNetworkIF", "QComboBox"},
    {"horizontalLayout_4", "QHBoxLayout"},
    {"label_2", "QLabel"},
    {"label_IpAddr", "QLabel"},
    {"horizontalLayout_10", "QHBoxLayout"},
    {"pushButton_Map", "QPushButton"},
    {"pushButton_Slaves", "QPushButton"},
    {"pushButtonPing", "QPushButton"},
    {"pushButtonSnap", "QPushButton"},
    {"pushButtonNotify", "QPushButton"},
    {"pushButtonHistory", "QPushButton"},
    {"pushButtonWholemap", "QPushButton"},
    {"pushButtonDANTE", "QPushButton"},
    {"frameMain", "QFrame"},
    {"verticalLayout_4", "QVBoxLayout"},
    {"splitter_2", "QSplitter"},
    {"frameDeviceDetail", "QFrame"},
    {"gridLayout_2", "QGridLayout"},
    {"labelDeviceDetail", "QLabel"},
    {"plainTextEditDetailInfo", "QPlainTextEdit"},
    {"widgetDANTEImage", "QWidget"},
    {"verticalLayout_5", "QVBoxLayout"},
    {"widgetDANTEImage_child", "QWidget"},
    {"labelDantePanel", "QLabel"},
    {"labelDeviceName", "QLabel"},
    {"labelTransmitFlowsMax", "QLabel"},
    {"labelTransmitFlowsUnicast", "QLabel"},
    {"labelTransmitFlowsMulticast", "QLabel"},
    {"labelTransmitFlowsFree", "QLabel"},
    {"labelDanteData", "QLabel"},
    {"labelUtilizationTx", "QLabel"},
    {"labelUtilizationRx", "QLabel"},
    {"labelErrosTx", "QLabel"},
    {"labelErrosRx", "QLabel"},
    {"labelMute", "QLabel"},
    {"pushButtonClear", "QPushButton"},
    {"labelDanteLockState", "QLabel"},
    {"labelReceiveFlowsMax", "QLabel"},
    {"labelReceiveFlowsUnicast", "QLabel"},
    {"labelReceiveFlowsMulticast", "QLabel"},
    {"labelReceiveFlowsFree", "QLabel"},
    {"labelTransmitFlows", "QPaintLabel"},
    {"labelReceiveFlows", "QPaintLabel"},
    {"label", "QLabel"},
    {"labelPullUpDown", "QLabel"},
    {"labelDANTENodeMode", "QLabel"},
    {"labelDANTEPrimary", "QLabel"},
    {"labelDANTESecondary", "QLabel"},
    {"tabWidgetSlaveImage", "QTabWidget"},
    {"tabPortState", "QWidget"},
    {"verticalLayout_6", "QVBoxLayout"},
    {"horizontalLayoutStackID", "QHBoxLayout"},
    {"labelStackID", "QLabel"},
    {"pushButtonStack1", "QPushButton"},
    {"pushButtonStack2", "QPushButton"},
    {"pushButtonStack3", "QPushButton"},
    {"pushButtonStack4", "QPushButton"},
    {"widgetPortState", "QWidget"},
    {"pushButtonDeviceDetailHide", "QPushButton"},
    {"scrollArea", "QScrollArea"},
    {"scrollAreaWidgetContents", "QWidget"},
    {"labelPort16", "QLabel"},
    {"labelPort26", "QLabel"},
    {"labelPort24", "QLabel"},
    {"labelPort20", "QLabel"},
    {"labelPort3", "QLabel"},
    {"labelPort18", "QLabel"},
    {"labelPort5", "QLabel"},
    {"labelPort5GHz", "QLabel"},
    {"labelPort19", "QLabel"},
    {"labelPort1", "QLabel"},
    {"labelPort23", "QLabel"},
    {"labelPort22", "QLabel"},
    {"labelPort10", "QLabel"},
    {"labelPort25", "QLabel"},
    {"labelPort9", "QLabel"},
    {"labelPort24GHz", "QLabel"},
    {"labelPort28", "QLabel"},
    {"labelPort8", "QLabel"},
    {"labelPort17", "QLabel"},
    {"labelPort12", "QLabel"},
    {"labelPort21", "QLabel"},
    {"labelPort2", "QLabel"},
    {"labelPort14", "QLabel"},
    {"labelPort27", "QLabel"},
    {"labelPort7", "QLabel"},
    {"labelPort4", "QLabel"},
    {"labelPort6", "QLabel"},
    {"labelPort15", "QLabel"},
    {"labelPortState", "QLabel"},
    {"labelPort13", "QLabel"},
    {"labelPort11", "QLabel"},
    {"labelPort29", "QLabel"},
    {"labelPort30", "QLabel"},
    {"labelPort31", "QLabel"},
    {"labelPort32", "QLabel"},
    {"labelPort33", "QLabel"},
    {"labelPort34", "QLabel"},
    {"labelPort35", "QLabel"},
    {"labelPort36", "QLabel"},
    {"labelPort37", "QLabel"},
    {"labelPort38", "QLabel"},
    {"labelPort39", "QLabel"},
    {"labelPort40", "QLabel"},
    {"labelPort53", "QLabel"},
    {"labelPort48", "QLabel"},
    {"labelPort41", "QLabel"},
    {"labelPort42", "QLabel"},
    {"labelPort43", "QLabel"},
    {"labelPort44", "QLabel"},
    {"labelPort45", "QLabel"},
    {"labelPort46", "QLabel"},
    {"labelPort47", "QLabel"},
    {"labelPort52", "QLabel"},
    {"labelPort49", "QLabel"},
    {"labelPort50", "QLabel"},
    {"labelPort51", "QLabel"},
    {"labelStackNo", "QLabel"},
    {"labelPort5GHz_2", "QLabel"},
    {"horizontalLayoutBaseSetting", "QHBoxLayout"},
    {"pushButtonBaseSetting", "QPushButton"},
    {"pushButtonWebSetting", "QPushButton"},
    {"pushButtonDANTEController", "QPushButton"},
    {"horizontalLayoutWidget", "QWidget"},
    {"horizontalLayout_3", "QHBoxLayout"},
    {"splitter", "QSplitter"},
    {"frameTree", "QFrame"},
    {"gridLayout_4", "QGridLayout"},
    {"labelTree", "QLabel"},
    {"comboBoxReferenceNode", "QComboBox"},
    {"treeWidget", "QTreeWidget"},
    {"frameConnectDevice", "QFrame"},
    {"verticalLayout", "QVBoxLayout"},
    {"labelConnectDevice", "QLabel"},
    {"frameConnectDevice_2", "QFrame"},
    {"verticalLayout_2", "QVBoxLayout"},
    {"horizontalLayout_GetDateTime", "QHBoxLayout"},
    {"labelGetDateTimeTitle", "QLabel"},
    {"labelGetDateTime", "QLabel"},
    {"pushButtonRefresh", "QPushButton"},
    {"tableWidget", "QTableWidget"},
    {"splitter_6", "QSplitter"},
    {"frameSlaves", "QFrame"},
    {"verticalLayout_15", "QVBoxLayout"},
    {"tabWidget_Slaves", "QTabWidget"},
    {"tab_Sw", "QWidget"},
    {"gridLayout_9", "QGridLayout"},
    {"gridLayout_3", "QGridLayout"},
    {"labelDispSlaveNum_List", "QLabel"},
    {"labelGetDateTimeTitle_3", "QLabel"},
    {"labelGetDateTime_Slaves", "QLabel"},
    {"toolButtonRefresh_Slaves", "QToolButton"},
    {"toolButton_DispSetting", "QToolButton"},
    {"toolButton_ExportCsv", "QToolButton"},
    {"lineEdit_Search", "QLineEdit"},
    {"labelSearchDisp_1", "QLabel"},
    {"pushButton_Search", "QPushButton"},
    {"tableWidget_Slaves", "QTableWidget"},
    {"tab_fwup", "QWidget"},
    {"gridLayout_5", "QGridLayout"},
    {"gridLayout_6", "QGridLayout"},
    {"toolButton_FwUp", "QToolButton"},
    {"labelConnectDevice_16", "QLabel"},
    {"lineEdit_Search_FwUp", "QLineEdit"},
    {"pushButton_Search_FwUp", "QPushButton"},
    {"pushButton_AllChk", "QPushButton"},
    {"pushButton_AllRelease", "QPushButton"},
    {"labelDispSlaveNum", "QLabel"},
    {"labelSearchDisp_2", "QLabel"},
    {"tableWidget_Slaves_FwUp", "QTableWidget"},
    {"tab_Config", "QWidget"},
    {"gridLayout_8", "QGridLayout"},
    {"gridLayout_7", "QGridLayout"},
    {"toolButton_Config_Apply", "QToolButton"},
    {"toolButton_Config_Save", "QToolButton"},
    {"labelConnectDevice_10", "QLabel"},
    {"lineEdit_Search_Config", "QLineEdit"},
    {"pushButton_Search_Config", "QPushButton"},
    {"pushButton_AllChk_Config", "QPushButton"},
    {"pushButton_AllRelease_Config", "QPushButton"},
    {"labelDispSlaveNum_Config", "QLabel"},
    {"labelSearchDisp_3", "QLabel"},
    {"tableWidget_Slaves_Config", "QTableWidget"},
    {"menuBar", "QMenuBar"},
    {"menu_File", "QMenu"},
    {"menu_Set", "QMenu"},
    {"menu_Help", "QMenu"},
};

} // namespace

// The main window under the offscreen platform, with a private home, config
// and data folder for the whole run; settings and data are cleared between
// the tests.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the tests and runs none of them if it fails, so the later code
    // can rely on m_home being set.
    void initTestCase();
    void cleanupTestCase();
    // Runs after every data row, not just after every test function.
    void cleanup();

    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // per row. The tests run in the order declared here.
    void formObjectsExist_data();
    void formObjectsExist();
    void menusHoldTheirActions_data();
    void menusHoldTheirActions();
    void byNameConnections_data();
    void byNameConnections();
    void tabOrder();
    void formImagesLoad();
    void mapAndListViews();
    void japaneseTextsRender();

    void firstStartOpensAtMinimumSizeAndSavesDefaults();
    void outOfRangeReadsAsDefault_data();
    void outOfRangeReadsAsDefault();
    void pollingOffKeepsItsInterval();
    void settingsWriteFailureWarns();
    void settingIni_data();
    void settingIni();
    void vlanSettingIni_data();
    void vlanSettingIni();
    void dnssdProbeGatesDanteButton();

private:
    // The caller owns the window, and destroying it is what makes it save its settings. A caller
    // that already holds a window has to reset it before asking for another.
    std::unique_ptr<TZNmonitor> MakeWindow();
    // Holds setting.ini and vlan_setting.ini. It may not exist yet, because cleanup() removes it,
    // so tests that prepare a file create the folder first.
    QString DataFolder() const { return m_home->path() + QStringLiteral("/data/Ostrel/Quorvane"); }
    // Follows the organization/application.conf layout that QSettings uses on Unix. initTestCase()
    // checks that the two agree.
    QString SettingsFile() const { return m_home->path() + QStringLiteral("/config/Ostrel/Quorvane.conf"); }
    // The settings file as the window left it, read afresh from the disk.
    QVariant SavedValue(const QString &key) const;

    // Removes the folder from the disk when it is destroyed. It is declared before m_formWindow,
    // and members are destroyed in reverse order, so a window never outlives the folder it saves
    // to.
    std::unique_ptr<QTemporaryDir> m_home;
    // Answers the window's message boxes (no interface in the private
    // namespace), which would otherwise wait for a user.
    QTimer m_modalCloser;
    // One window for the rows that only look at the form.
    std::unique_ptr<TZNmonitor> m_formWindow;
};

// The order matters: namespace and interfaces come first, then the dialog closer, then the private
// home, all before the first window exists. Without root rights the network part is skipped and
// the window sees the machine's own interfaces.
void TestMainWindow::initTestCase()
{
    // Every window starts the search on an interface: with the rights to
    // capture, this thread (the window's, and so its workers') moves to a
    // network namespace of its own, where no frame leaves the machine.
    // A veth pair there gives the window a usable interface (frames sent on
    // it reach only its peer), so the interface-dependent actions are enabled.
    if (geteuid() == 0) {
        // unshare() moves only the calling thread. Threads and child processes started from it
        // later inherit the new namespace, so this has to come before the ip commands and before
        // any window starts its workers.
        QVERIFY2(::unshare(CLONE_NEWNET) == 0, strerror(errno));
        // Creates tznmw0 and its peer tznmw1 in the new namespace, because the child process
        // inherits it from this thread. execute() returns a negative number if ip cannot be
        // started or crashes, so comparing with 0 also catches a missing tool.
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("add"),
                                                          QStringLiteral("tznmw0"), QStringLiteral("type"),
                                                          QStringLiteral("veth"), QStringLiteral("peer"),
                                                          QStringLiteral("name"), QStringLiteral("tznmw1")}),
                 0);
        // A new interface starts in the down state, so it has to be brought up explicitly.
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"),
                                                          QStringLiteral("tznmw0"), QStringLiteral("up")}),
                 0);
    }
    // A modal dialog runs a nested event loop in which timers still fire, so this lambda is
    // reached even while the window's code is blocked waiting for an answer.
    connect(&m_modalCloser, &QTimer::timeout, this, [] {
        // No modal widget is the normal case and gives null, so most ticks do nothing.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    // Closes at most one dialog per tick. If closing one opens another, the next tick 50 ms later
    // takes that one.
    m_modalCloser.start(50);
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Has to run before the first QSettings or window is created, so that their paths resolve
    // inside the temporary folder.
    QVERIFY(UsePrivateHome(m_home->path()));
    // Proves that a default QSettings object and SavedValue() use the same file. If they differed,
    // cleanup() would clear settings outside the private home.
    QCOMPARE(QSettings().fileName(), SettingsFile());
}

void TestMainWindow::cleanupTestCase()
{
    // Destroying a window writes its settings, so this happens while the private home is still
    // there.
    m_formWindow.reset();
}

// Leaves m_formWindow alive, since formObjectsExist() reuses it from row to row.
void TestMainWindow::cleanup()
{
    QSettings settings;
    // Removes every key of the application, so values stored by one row cannot leak into the next.
    settings.clear();
    // Writes the emptied settings to the file at once rather than at some later moment.
    settings.sync();
    // A missing folder counts as success, so tests that never touched the data folder need no
    // special case.
    QDir(DataFolder()).removeRecursively();
}

// Dropping the form window makes it save its settings. A test that stores settings before calling
// this therefore needs the form window to be gone already. The slot order ensures that, because
// menusHoldTheirActions() runs straight after formObjectsExist() and drops it.
std::unique_ptr<TZNmonitor> TestMainWindow::MakeWindow()
{
    // The program has one window: its workers reach the controller and the
    // store through the window registered last, so a second window alive at
    // the same time would hand the first one's threads objects that are not
    // theirs.
    m_formWindow.reset();
    // The window is built but not shown. Tests that depend on visibility or geometry call show()
    // themselves.
    return std::make_unique<TZNmonitor>();
}

// A missing key gives an invalid QVariant, which reads as 0, false or an empty string. Callers
// must pick a comparison that tells this apart from a value really saved.
QVariant TestMainWindow::SavedValue(const QString &key) const
{
    // Opened by explicit path and as INI, so what is checked is the content of that one file. A
    // section and its key are joined with a slash, as in "BasicConfigInfo/MoniTimeIntSlave".
    QSettings saved(SettingsFile(), QSettings::IniFormat);
    return saved.value(key);
}

void TestMainWindow::formObjectsExist_data()
{
    // Column names and types have to match the QFETCH lines of the test, because QFETCH looks them
    // up by name at run time.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    for (const auto &object : kFormObjects)
        QTest::newRow(object.name) << QString::fromLatin1(object.name) << QString::fromLatin1(object.className);
}

void TestMainWindow::formObjectsExist()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    // Built on the first row and then shared by the following ones, as these checks only read the
    // form. A new window for each table entry would start the workers again each time.
    if (!m_formWindow) {
        std::unique_ptr<TZNmonitor> window = MakeWindow();
        m_formWindow = std::move(window);
    }
    // The search is recursive and matches the whole name, so a count of 1 proves both that the
    // object exists and that its name is unique in the window.
    const QList<QObject *> found = m_formWindow->findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // On failure the message is the actual class of the object found.
    QVERIFY2(found.first()->inherits(className.toLatin1().constData()), found.first()->metaObject()->className());
    // findChildren() does not return the window itself, so its own object name is checked
    // separately.
    QCOMPARE(m_formWindow->objectName(), QStringLiteral("TZNmonitorClass"));
}

void TestMainWindow::menusHoldTheirActions_data()
{
    QTest::addColumn<QString>("menu");
    // Includes the & that marks the shortcut letter, because QMenu::title() returns it as part of
    // the text.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries"); // "" for a separator

    // The order of the entries matters, and so does the place of each separator: here the fourth
    // position is the line between the save and the exit command.
    QTest::newRow("file") << "menu_File" << QStringLiteral("ファイル(&F)")
                          << QStringList{"actionNew", "actionOpen", "actionSaveAs", "", "actionExit"};
    QTest::newRow("settings") << "menu_Set" << QStringLiteral("設定(&S)")
                              << QStringList{"actionSetIPAddress", "", "actionImport", "actionExport", "",
                                             "actionBasicSetting", "actionVlanIdSetting"};
    QTest::newRow("help") << "menu_Help" << QStringLiteral("ヘルプ(&H)")
                          << QStringList{"actionUserGuide", "actionAbout", "actionLegal"};
}

void TestMainWindow::menusHoldTheirActions()
{
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    const auto window = MakeWindow();
    auto *menuBar = window->findChild<QMenuBar *>(QStringLiteral("menuBar"));
    QVERIFY(menuBar);
    // QMainWindow::menuBar() creates an empty bar if none is installed, so this comparison shows
    // that the bar from the form is the one really in use.
    QCOMPARE(window->menuBar(), menuBar);
    auto *theMenu = window->findChild<QMenu *>(menu);
    QVERIFY(theMenu);
    QCOMPARE(theMenu->title(), title);
    // Being a child of the window is not enough for a menu to appear. Its own action has to be in
    // the bar.
    QVERIFY(menuBar->actions().contains(theMenu->menuAction()));
    QStringList held;
    for (QAction *action : theMenu->actions()) {
        // Separators become empty strings, so one list comparison at the end covers entries, order
        // and grouping together.
        held << (action->isSeparator() ? QString() : action->objectName());
        if (!action->isSeparator()) {
            // A command the program cannot offer yet is disabled and its
            // tool tip says why.
            QVERIFY(action->isVisible());
            // An action without a tool tip of its own derives one from its text. A tool tip equal
            // to the text without & therefore counts as no explanation, and a disabled action with
            // such a tool tip fails. Enabled actions pass whatever their tool tip says.
            QVERIFY2(action->isEnabled() || action->toolTip() != QString(action->text()).remove(QLatin1Char('&')),
                     qPrintable(action->objectName()));
            // The actions belong to the window, not to the menu that shows them.
            QCOMPARE(action->parent(), window.get());
        }
    }
    QCOMPARE(held, entries);
}

void TestMainWindow::byNameConnections_data()
{
    QTest::addColumn<QString>("sender");
    // Written without spaces or parameter names, the normalized form of Qt's meta-object system,
    // because the text also becomes the end of the slot name.
    QTest::addColumn<QByteArray>("signal");

    // A widget appears once for each signal that has a slot, so pushButtonClear has three rows.
    // Whether a button is listed with clicked() or clicked(bool) depends on the signature of the
    // window's slot.
    const struct
    {
        const char *sender;
        const char *signal;
    } rows[] = {
        {"pushButtonPing", "clicked()"},
        {"pushButtonSnap", "clicked()"},
        {"pushButtonNotify", "clicked(bool)"},
        {"pushButtonHistory", "clicked(bool)"},
        {"pushButtonDANTE", "clicked()"},
        {"pushButton_Map", "clicked()"},
        {"pushButton_Slaves", "clicked()"},
        {"comboBoxNetworkIF", "currentIndexChanged(int)"},
        {"comboBoxNetworkIF", "activated(int)"},
        {"pushButtonSaveToFile", "clicked()"},
        {"pushButtonAllDeleteHistory", "clicked()"},
        {"tabWidgetSlaveImage", "currentChanged(int)"},
        {"pushButtonClear", "clicked()"},
        {"pushButtonClear", "pressed()"},
        {"pushButtonClear", "released()"},
        {"pushButtonBaseSetting", "clicked()"},
        {"pushButtonWebSetting", "clicked()"},
        {"pushButtonDANTEController", "clicked()"},
        {"comboBoxReferenceNode", "currentIndexChanged(int)"},
        {"treeWidget", "itemSelectionChanged()"},
        {"treeWidget", "currentItemChanged(QTreeWidgetItem*,QTreeWidgetItem*)"},
        {"pushButtonRefresh", "clicked()"},
        {"tableWidget", "currentCellChanged(int,int,int,int)"},
        {"tableWidget", "cellDoubleClicked(int,int)"},
        {"tabWidget_Slaves", "currentChanged(int)"},
        {"tableWidget_Slaves", "currentCellChanged(int,int,int,int)"},
        {"tableWidget_Slaves", "cellDoubleClicked(int,int)"},
        {"tableWidget_Slaves_FwUp", "currentCellChanged(int,int,int,int)"},
        {"tableWidget_Slaves_Config", "currentCellChanged(int,int,int,int)"},
        {"pushButton_AllChk", "clicked()"},
        {"pushButton_AllRelease", "clicked()"},
        {"pushButton_AllChk_Config", "clicked()"},
        {"pushButton_AllRelease_Config", "clicked()"},
    };
    // The tag joins both parts, for example "pushButtonClear pressed()", which keeps the rows of
    // one widget distinct.
    for (const auto &row : rows)
        QTest::addRow("%s %s", row.sender, row.signal) << QString::fromLatin1(row.sender) << QByteArray(row.signal);
}

void TestMainWindow::byNameConnections()
{
    QFETCH(QString, sender);
    QFETCH(QByteArray, signal);
    // The window's workers log from their own threads while it starts: the
    // capture takes their lines under its lock.
    TznLogCapture::Clear();
    // Installed before the window is built, because the slots are connected by name during
    // construction and Qt reports an on_ slot without a matching signal only as a log message.
    TznLogCapture::Install();
    const auto window = MakeWindow();
    // Taken off before the checks, so that the messages of the test itself go to the normal output
    // again.
    TznLogCapture::Restore();
    // Every on_ slot of the window found its signal.
    for (const QString &message : TznLogCapture::LogLines())
        QVERIFY2(!message.contains(QLatin1String("connectSlotsByName")), qPrintable(message));

    QObject *object = window->findChild<QObject *>(sender);
    QVERIFY(object);
    // Rebuilds the name Qt's automatic connection looks for: pushButtonPing and clicked() give
    // on_pushButtonPing_clicked(). The '2' and '1' put in front below are the codes that the
    // SIGNAL() and SLOT() macros add, needed here because the names are known only at run time.
    const QByteArray slot = "on_" + sender.toLatin1() + '_' + signal;
    // Joined exactly once: the first disconnect finds the connection, the
    // second none.
    QVERIFY(QObject::disconnect(object, QByteArray('2' + signal).constData(), window.get(),
                                QByteArray('1' + slot).constData()));
    QVERIFY(!QObject::disconnect(object, QByteArray('2' + signal).constData(), window.get(),
                                 QByteArray('1' + slot).constData()));
}

void TestMainWindow::tabOrder()
{
    const auto window = MakeWindow();
    // Only the order of these widgets relative to each other is fixed. Other widgets may stand
    // between them.
    const QStringList expected{"comboBoxNetworkIF", "pushButtonSnap", "pushButtonNotify", "pushButtonHistory",
                               "pushButtonDANTE", "pushButtonAllDeleteHistory", "tableWidgetMessage",
                               "pushButtonBook", "pushButtonMouth", "pushButtonTest"};
    QWidget *start = window->findChild<QWidget *>(expected.first());
    QVERIFY(start);
    QStringList visited{expected.first()};
    // The focus chain is a ring through the widgets of the window, so the walk ends when it is
    // back at the start. It exists without the window being shown. A listed widget that is not in
    // the ring stays out of visited and makes the comparison fail.
    for (QWidget *widget = start->nextInFocusChain(); widget != start; widget = widget->nextInFocusChain()) {
        if (expected.contains(widget->objectName()))
            visited << widget->objectName();
    }
    QCOMPARE(visited, expected);
}

// Every image that the form names is drawn and built into the program.
void TestMainWindow::formImagesLoad()
{
    const auto window = MakeWindow(); // registers the window's resources
    // Reads the form from the source tree, whose path is set at compile time, so the sources have
    // to be present when the test runs.
    QFile form(QStringLiteral(TZN_SOURCE_DIR "/tznmonitor.ui"));
    QVERIFY(form.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(form.readAll());
    // A set, because several widgets can use the same image.
    QSet<QString> paths;
    // Captures from the resource prefix up to the next "<", which is the text of one XML element.
    // An element holding ":/TZNmonitor/Resources/a.png" gives exactly that path.
    QRegularExpression image(QStringLiteral("(:/TZNmonitor/Resources/[^<]+)<"));
    for (auto it = image.globalMatch(text); it.hasNext();)
        paths.insert(it.next().captured(1));
    // Without a lower limit the loop below would pass without checking anything if the pattern
    // stopped matching the form.
    QVERIFY(paths.size() >= 25);
    // A null QImage covers both cases, a path not built into the program and data that cannot be
    // decoded.
    for (const QString &path : qAsConst(paths))
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    // A QIcon made from a missing file is not null itself, so a pixmap is requested to prove that
    // there is something to draw.
    QVERIFY(!window->windowIcon().pixmap(32, 32).isNull());
}

void TestMainWindow::mapAndListViews()
{
    const auto window = MakeWindow();
    // isVisible() is false for every child as long as the window is not shown, so the pane checks
    // need this.
    window->show();
    auto *map = window->findChild<QPushButton *>(QStringLiteral("pushButton_Map"));
    auto *list = window->findChild<QPushButton *>(QStringLiteral("pushButton_Slaves"));
    auto *mapPane = window->findChild<QWidget *>(QStringLiteral("splitter_2"));
    auto *listPane = window->findChild<QWidget *>(QStringLiteral("splitter_6"));
    QVERIFY(map && list && mapPane && listPane);
    // The window starts in the map view.
    QCOMPARE(window->GetDispSlavesMode(), 0);
    QVERIFY(mapPane->isVisible() && !listPane->isVisible());
    // The button of the current view is disabled, so only a switch to the other view can be
    // clicked.
    QVERIFY(!map->isEnabled() && list->isEnabled());

    // click() does nothing on a disabled button, so this step relies on the check just above.
    list->click();
    QCOMPARE(window->GetDispSlavesMode(), 1);
    QVERIFY(!mapPane->isVisible() && listPane->isVisible());
    QVERIFY(map->isEnabled() && !list->isEnabled());

    // Goes back as well, to show that the switch restores both the panes and the buttons.
    map->click();
    QCOMPARE(window->GetDispSlavesMode(), 0);
    QVERIFY(mapPane->isVisible() && !listPane->isVisible());
    QVERIFY(!map->isEnabled() && list->isEnabled());
}

// The font each widget draws with holds every Japanese character of its text
// itself, so nothing shows as an empty box.
void TestMainWindow::japaneseTextsRender()
{
    // Checked first, so that a machine without the font gets an instruction instead of one failure
    // per character.
    QVERIFY2(QFontDatabase().hasFamily(QStringLiteral("Noto Sans CJK JP")),
             "install fonts-noto-cjk: scripts/install-deps.sh --run");
    const auto window = MakeWindow();
    int checked = 0;
    // QVERIFY2 returns from the lambda only. A missing character is recorded as a failure and ends
    // the check of that one text, while the loops below go on to the remaining widgets.
    auto check = [&checked](const QFont &font, const QString &text, const QString &where) {
        // QRawFont stands for one physical font, without the fallback fonts that Qt mixes in when
        // it draws text. That is what makes a missing character visible here.
        const QRawFont raw = QRawFont::fromFont(font);
        // Converted to whole code points, so that a character stored as a surrogate pair is tested
        // as one.
        for (const uint ucs4 : text.toUcs4()) {
            // Japanese punctuation, kana and kanji start at U+3000. In "設定(&S)" the two kanji are
            // checked and the rest is skipped.
            if (ucs4 < 0x3000)
                continue;
            ++checked;
            // arg() fills the lowest remaining place marker first, so the font description for %5
            // is passed last although it stands early in the text.
            QVERIFY2(raw.supportsCharacter(ucs4),
                     qPrintable(QStringLiteral("%1: %2 (%5) lacks U+%3 of \"%4\"")
                                    .arg(where, raw.familyName())
                                    .arg(ucs4, 4, 16, QLatin1Char('0'))
                                    .arg(text).arg(font.toString())));
        }
    };
    for (QLabel *label : window->findChildren<QLabel *>())
        check(label->font(), label->text(), label->objectName());
    // The common base class covers push buttons and tool buttons in one pass.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        check(button->font(), button->text(), button->objectName());
    // The placeholder is the text these fields show before anything is typed.
    for (QLineEdit *edit : window->findChildren<QLineEdit *>())
        check(edit->font(), edit->placeholderText(), edit->objectName());
    // Tab titles are drawn by the tab bar, so its font counts and not that of the tab widget.
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            check(tabs->tabBar()->font(), tabs->tabText(i), tabs->objectName());
    }
    // A title is drawn in the menu bar and the entries in the menu, so the two are checked with
    // different fonts.
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        check(window->menuBar()->font(), menu->title(), menu->objectName());
        for (QAction *action : menu->actions())
            check(menu->font(), action->text(), action->objectName());
    }
    // Guards against a pass in which the loops found hardly any Japanese text, for example because
    // the labels were empty.
    QVERIFY(checked > 200);
}

void TestMainWindow::firstStartOpensAtMinimumSizeAndSavesDefaults()
{
    // cleanup() has emptied the settings, so this window starts as on a first run.
    auto window = MakeWindow();
    window->show();
    window->AdjustWindowSize();
    // The geometry is compared only after the window has really been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // frameGeometry() includes any window frame, so the outer rectangle is what has to be 1350 by
    // 700.
    QCOMPARE(window->frameGeometry().size(), QSize(1350, 700));
    QCOMPARE(window->frameGeometry().topLeft(), QPoint(0, 0));
    QCOMPARE(window->windowTitle(), QStringLiteral("Ostrel Quorvane"));
    QVERIFY(!window->windowIcon().isNull());
    // It cannot be made smaller.
    window->resize(800, 400);
    QCOMPARE(window->frameGeometry().size(), QSize(1350, 700));
    // The list shows all its columns by default. The ListDisplaySetting keys checked further down
    // are the saved side of this.
    for (const TZNmonitor::StAgentColumn &column : window->GetAgentColumnTable())
        QVERIFY(column.visible);
    // Destroying the window writes the settings file that the following lines read. It also frees
    // the way for the second window at the end of the test.
    window.reset();

    QVERIFY(QFile::exists(SettingsFile()));
    QVERIFY(!SavedValue(QStringLiteral("geometry")).toByteArray().isEmpty());
    // Only the presence of the key is checked, since isValid() is false for a missing one.
    QVERIFY(SavedValue(QStringLiteral("windowState")).isValid());
    // A missing key would read as 0, so the test for more than 0 also proves that the value was
    // written.
    for (const char *key : {"splitter1", "splitter2", "splitter3", "splitter4"})
        QVERIFY2(SavedValue(QLatin1String(key)).toInt() > 0, key);
    const struct
    {
        const char *key;
        QVariant value;
    } defaults[] = {
        {"BasicConfigInfo/MoniTimeIntSlave", 3},
        {"BasicConfigInfo/MoniNumTimeLossDetectSlave", 3},
        {"BasicConfigInfo/MoniTimeIntFuncStatusCB", true},
        {"BasicConfigInfo/MoniTimeIntFuncStatus", 10},
        {"BasicConfigInfo/MoniTimeIntBandwidthusageCB", true},
        {"BasicConfigInfo/MoniTimeIntBandwidthusage", 3},
        {"BasicConfigInfo/MoniTimeIntTermInfo", 1800},
        {"BasicConfigInfo/MoniTimeIntExecution", 10},
        {"BasicConfigInfo/MoniTimeWaitResponse", 1},
        {"BasicConfigInfo/MoniNumDownDetect", 3},
        {"BasicConfigInfo/MoniTimeStopPoe", 5},
        {"BasicConfigInfo/CompTargetDevice", true},
        {"BasicConfigInfo/WholeMapPrintSize", 0},
    };
    // An INI file holds text, so both sides are compared as strings: true becomes "true" and 1800
    // becomes "1800".
    for (const auto &entry : defaults)
        QCOMPARE(SavedValue(QLatin1String(entry.key)).toString(), entry.value.toString());
    // The keys, Commnet included, are spelled as the window writes them.
    for (const char *key : {"Kind", "Label", "SerialNum", "ModelName", "MacAddress", "IpAddress", "FwRev",
                            "ConfigApplyTime", "ConfigFile", "Commnet"})
        QCOMPARE(SavedValue(QStringLiteral("ListDisplaySetting/") + QLatin1String(key)).toString(),
                 QStringLiteral("true"));

    // The next start restores the saved geometry instead.
    window = MakeWindow();
    window->show();
    window->AdjustWindowSize();
    // This time the file holds a saved geometry, and the size has to come out the same as on the
    // first start.
    QCOMPARE(window->frameGeometry().size(), QSize(1350, 700));
}

void TestMainWindow::outOfRangeReadsAsDefault_data()
{
    QTest::addColumn<QString>("key");
    // A QVariant, so that a row can store text where a number belongs.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");

    // The rows stand on both sides of a limit where they can: 10 is kept while 11 falls back to
    // the default 3. A rejected value is replaced by the default and not clamped to the nearest
    // limit.
    QTest::newRow("search interval 1") << "MoniTimeIntSlave" << QVariant(1) << 3;
    QTest::newRow("search interval 11") << "MoniTimeIntSlave" << QVariant(11) << 3;
    QTest::newRow("search interval 10") << "MoniTimeIntSlave" << QVariant(10) << 10;
    // Text that is not a number is treated like a value out of range.
    QTest::newRow("search interval text") << "MoniTimeIntSlave" << QVariant(QStringLiteral("five")) << 3;
    QTest::newRow("loss count 1") << "MoniNumTimeLossDetectSlave" << QVariant(1) << 3;
    QTest::newRow("loss count 2") << "MoniNumTimeLossDetectSlave" << QVariant(2) << 2;
    // 300 is the highest value kept, while 2 and 301 both give 10.
    QTest::newRow("function status 2") << "MoniTimeIntFuncStatus" << QVariant(2) << 10;
    QTest::newRow("function status 301") << "MoniTimeIntFuncStatus" << QVariant(301) << 10;
    QTest::newRow("function status 300") << "MoniTimeIntFuncStatus" << QVariant(300) << 300;
    // Rejects the same values as the function status above, but falls back to 3 instead of 10.
    QTest::newRow("bandwidth 2") << "MoniTimeIntBandwidthusage" << QVariant(2) << 3;
    QTest::newRow("bandwidth 301") << "MoniTimeIntBandwidthusage" << QVariant(301) << 3;
    QTest::newRow("terminal info 9") << "MoniTimeIntTermInfo" << QVariant(9) << 1800;
    QTest::newRow("terminal info 86401") << "MoniTimeIntTermInfo" << QVariant(86401) << 1800;
    QTest::newRow("terminal info 86400") << "MoniTimeIntTermInfo" << QVariant(86400) << 86400;
    QTest::newRow("ping interval 0") << "MoniTimeIntExecution" << QVariant(0) << 10;
    QTest::newRow("ping interval 1801") << "MoniTimeIntExecution" << QVariant(1801) << 10;
    QTest::newRow("ping wait 61") << "MoniTimeWaitResponse" << QVariant(61) << 1;
    QTest::newRow("ping wait 60") << "MoniTimeWaitResponse" << QVariant(60) << 60;
    QTest::newRow("down count 0") << "MoniNumDownDetect" << QVariant(0) << 3;
    QTest::newRow("down count 101") << "MoniNumDownDetect" << QVariant(101) << 3;
    QTest::newRow("PoE pause 0") << "MoniTimeStopPoe" << QVariant(0) << 5;
    QTest::newRow("PoE pause 61") << "MoniTimeStopPoe" << QVariant(61) << 5;
    // This key has no getter in the test, so its three rows are judged by the saved file alone.
    QTest::newRow("print size 1") << "WholeMapPrintSize" << QVariant(1) << 1;
    QTest::newRow("print size 5") << "WholeMapPrintSize" << QVariant(5) << 0;
    QTest::newRow("print size -1") << "WholeMapPrintSize" << QVariant(-1) << 0;
}

// What the window reads it uses and writes back at exit.
void TestMainWindow::outOfRangeReadsAsDefault()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    {
        // The inner block destroys the QSettings object, and so writes the value, before the
        // window reads it.
        QSettings settings;
        settings.setValue(QStringLiteral("BasicConfigInfo/") + key, stored);
    }
    auto window = MakeWindow();
    // Maps each key to a pointer to the matching getter, so one test body serves all rows.
    const QMap<QString, int (TZNmonitor::*)() const> getters{
        {"MoniTimeIntSlave", &TZNmonitor::GetMoniTimeIntSlave},
        {"MoniNumTimeLossDetectSlave", &TZNmonitor::GetMoniNumTimeLossDetectSlave},
        {"MoniTimeIntFuncStatus", &TZNmonitor::GetMoniTimeIntFuncStatus},
        {"MoniTimeIntBandwidthusage", &TZNmonitor::GetMoniTimeIntBandwidthusage},
        {"MoniTimeIntTermInfo", &TZNmonitor::GetMoniTimeIntTermInfo},
        {"MoniTimeIntExecution", &TZNmonitor::GetMoniTimeIntExecution},
        {"MoniTimeWaitResponse", &TZNmonitor::GetMoniTimeWaitResponse},
        {"MoniNumDownDetect", &TZNmonitor::GetMoniNumDownDetect},
        {"MoniTimeStopPoe", &TZNmonitor::GetMoniTimeStopPoe},
    };
    // A key without a getter skips this check but still goes through the one on the saved file.
    if (getters.contains(key))
        QCOMPARE((window.get()->*getters.value(key))(), expected);
    // The save at destruction writes the value in use, not the one read. A stored 11 for
    // MoniTimeIntSlave is therefore replaced by 3 in the file.
    window.reset();
    QCOMPARE(SavedValue(QStringLiteral("BasicConfigInfo/") + key).toInt(), expected);
}

// With polling off its interval reads 0 for the workers, but the interval
// itself is kept and saved, so switching polling on again restores it.
void TestMainWindow::pollingOffKeepsItsInterval()
{
    {
        // 60 and 30 differ from the defaults 10 and 3, so a window that lost the intervals and
        // saved defaults would be noticed.
        QSettings settings;
        settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntFuncStatusCB"), false);
        settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntFuncStatus"), 60);
        settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntBandwidthusageCB"), false);
        settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntBandwidthusage"), 30);
    }
    auto window = MakeWindow();
    // The getter combines switch and interval: it gives 0 while the switch is off, whatever
    // interval is stored.
    QCOMPARE(window->GetMoniTimeIntFuncStatus(), 0);
    QCOMPARE(window->GetMoniTimeIntBandwidthusage(), 0);
    window.reset();
    // Compared as text, because toBool() would also give false for a key that was never written.
    QCOMPARE(SavedValue(QStringLiteral("BasicConfigInfo/MoniTimeIntFuncStatusCB")).toString(), QStringLiteral("false"));
    QCOMPARE(SavedValue(QStringLiteral("BasicConfigInfo/MoniTimeIntFuncStatus")).toInt(), 60);
    QCOMPARE(SavedValue(QStringLiteral("BasicConfigInfo/MoniTimeIntBandwidthusageCB")).toString(),
             QStringLiteral("false"));
    QCOMPARE(SavedValue(QStringLiteral("BasicConfigInfo/MoniTimeIntBandwidthusage")).toInt(), 30);

    {
        // Edited while no window is alive, since a living one would overwrite the change with its
        // own save. Only the function status is switched on again.
        QSettings settings;
        settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntFuncStatusCB"), true);
    }
    window = MakeWindow();
    // The 60 stored at the beginning has survived a complete start and exit with polling off.
    QCOMPARE(window->GetMoniTimeIntFuncStatus(), 60);
}

// The settings written at exit onto a full disk: a warning on standard error
// with the file's path, not only a debug line (off by default).
void TestMainWindow::settingsWriteFailureWarns()
{
    const QString folder = QFileInfo(SettingsFile()).absolutePath();
    QString error;
    // Mounted before the window is created, so that the window reads and writes its settings on
    // the small disk. Where mounting is not possible the test is skipped, not failed.
    if (!TznFullDisk::MountSmallDisk(folder, &error))
        QSKIP(qPrintable(error));
    auto window = MakeWindow();
    // Filled only after the window has started, so that just the save at exit meets the full disk.
    // The result is kept and checked later, because a failing QVERIFY here would return and leave
    // the disk mounted.
    const bool full = TznFullDisk::Fill(folder);
    TznLogCapture::Clear();
    // The capture spans only the destruction of the window, so warnings from its start do not
    // count.
    TznLogCapture::Install();
    window.reset();
    TznLogCapture::Restore();
    // Filler and mount are removed before the first check that could leave the function, so later
    // tests find the normal folder again.
    QFile::remove(folder + QStringLiteral("/filler"));
    TznFullDisk::Unmount(folder);
    QVERIFY(full);
    // Exactly one warning may contain the full path. None means the failure went unreported, and
    // more than one means it was reported repeatedly.
    const QStringList warnings = TznLogCapture::WarningLines().filter(SettingsFile());
    QCOMPARE(warnings.size(), 1);
}

void TestMainWindow::settingIni_data()
{
    QTest::addColumn<QByteArray>("initial"); // null: no file
    QTest::addColumn<QString>("expectedValue");
    QTest::addColumn<QByteArray>("expectedFile");

    // Without a file the value is 100, and a file holding that default is written.
    QTest::newRow("missing file is created") << QByteArray() << "100" << QByteArray("[FileTransfer]\nBundleSize=100\n");
    QTest::newRow("kept as written") << QByteArray("[FileTransfer]\nBundleSize=40\n") << "40"
                                     << QByteArray("[FileTransfer]\nBundleSize=40\n");
    // A key that is present but empty gives an empty string, not the default 100.
    QTest::newRow("empty value is no value") << QByteArray("[FileTransfer]\nBundleSize=\n") << ""
                                             << QByteArray("[FileTransfer]\nBundleSize=\n");
    // A missing key reads as 100, but unlike a missing file it does not cause anything to be
    // written.
    QTest::newRow("missing key reads the default") << QByteArray("[Other]\nx=1\n") << "100"
                                                   << QByteArray("[Other]\nx=1\n");
}

void TestMainWindow::settingIni()
{
    QFETCH(QByteArray, initial);
    QFETCH(QString, expectedValue);
    QFETCH(QByteArray, expectedFile);
    const QString path = DataFolder() + QStringLiteral("/setting.ini");
    // isNull() is true only for the default-constructed array of the first row, which stands for
    // no file at all. An empty array would mean an empty file.
    if (!initial.isNull()) {
        // cleanup() removes the folder after every row, so it has to be made again.
        QVERIFY(QDir().mkpath(DataFolder()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(initial);
    }
    const auto window = MakeWindow();
    // Index 0 reads BundleSize. Index 1 has to give an empty string in every row, whatever the
    // file holds.
    QCOMPARE(window->GetSettingIniData(0), expectedValue);
    QCOMPARE(window->GetSettingIniData(1), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, which shows that the window does not rewrite a file it found.
    QCOMPARE(file.readAll(), expectedFile);
}

// A line VLANn=id,name,number becomes one entry, so "20,Audio,3" gives ID 20, the name Audio and
// entry number 3. The list is ordered by entry number and not by key. A missing key ends the
// reading, whereas an ID out of range drops only its own entry and the next key is still read.
void TestMainWindow::vlanSettingIni_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<vlanData>>("expected");

    // The default entry is expected in every row, even when the file holds no usable line.
    const vlanData standard{1, 1, QStringLiteral("default"), 0};
    const vlanData audio{3, 20, QStringLiteral("Audio"), 0};
    const vlanData video{2, 10, QStringLiteral("Video"), 0};
    // The file names Audio first, but the entry numbers 1, 2 and 3 put the default entry first,
    // then Video, then Audio.
    QTest::newRow("two entries sorted by number")
        << QByteArray("[VLAN_LIST]\nVLAN2=20,Audio,3\nVLAN3=10,Video,2\n") << QList<vlanData>{standard, video, audio};
    // QSettings puts quotes around a value that contains commas, so both spellings have to give
    // the same list.
    QTest::newRow("quoted as QSettings writes it")
        << QByteArray("[VLAN_LIST]\nVLAN2=\"20,Audio,3\"\nVLAN3=\"10,Video,2\"\n")
        << QList<vlanData>{standard, video, audio};
    // VLAN3 is missing, so VLAN4 is not reached although it is valid.
    QTest::newRow("stops at the first gap")
        << QByteArray("[VLAN_LIST]\nVLAN2=20,Audio,3\nVLAN4=10,Video,2\n") << QList<vlanData>{standard, audio};
    // Reading begins at VLAN2, so a VLAN1 line can neither replace nor double the default entry.
    QTest::newRow("VLAN1 is never read")
        << QByteArray("[VLAN_LIST]\nVLAN1=5,Other,1\nVLAN2=20,Audio,3\n") << QList<vlanData>{standard, audio};
    // Also covers Windows line ends, which must not become part of a value.
    QTest::newRow("further fields ignored")
        << QByteArray("[VLAN_LIST]\r\nVLAN2=20,Audio,3,spare\r\n") << QList<vlanData>{standard, audio};
    // With no comma to split at, "12" serves as ID, name and entry number alike.
    QTest::newRow("no comma: the whole text everywhere")
        << QByteArray("[VLAN_LIST]\nVLAN2=12\n") << QList<vlanData>{standard, vlanData{12, 12, QStringLiteral("12"), 0}};
    // "y" is not a number and counts as 0, which sorts the entry ahead of the default one with
    // number 1.
    QTest::newRow("no number counts as 0")
        << QByteArray("[VLAN_LIST]\nVLAN2=20,Audio,y\n") << QList<vlanData>{vlanData{0, 20, QStringLiteral("Audio"), 0}, standard};
    // A switch takes no other VLAN ID, and neither does the label settings
    // file that keeps the list.
    QTest::newRow("VLAN IDs outside 1-4094 dropped")
        << QByteArray("[VLAN_LIST]\nVLAN2=0,Zero,2\nVLAN3=4095,Over,3\nVLAN4=20,Audio,4\nVLAN5=-1,Minus,5\n"
                      "VLAN6=x,Text,6\nVLAN7=4094,Top,7\n")
        << QList<vlanData>{standard, vlanData{4, 20, QStringLiteral("Audio"), 0},
                           vlanData{7, 4094, QStringLiteral("Top"), 0}};
    // The file starts with a UTF-8 byte order mark, which must not keep the section header from
    // being recognized, and the name has to be decoded as UTF-8.
    QTest::newRow("Japanese name")
        << QByteArray("\xEF\xBB\xBF[VLAN_LIST]\nVLAN2=30,\xE9\x9F\xB3\xE5\xA3\xB0,2\n")
        << QList<vlanData>{standard, vlanData{2, 30, QStringLiteral("音声"), 0}};
    QTest::newRow("other section only") << QByteArray("[OTHER]\nVLAN2=20,Audio,3\n") << QList<vlanData>{standard};
}

void TestMainWindow::vlanSettingIni()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<vlanData>, expected);
    QVERIFY(QDir().mkpath(DataFolder()));
    QFile file(DataFolder() + QStringLiteral("/vlan_setting.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closed explicitly so that the content is on the disk before the window is created, as the
    // file object lives on to the end of the test.
    file.close();

    const auto window = MakeWindow();
    QList<vlanData> list;
    window->GetVlanIdList(&list);
    // Compared before the loop, since QCOMPARE returns on a mismatch and the loop may then index
    // both lists with the same i.
    QCOMPARE(list.size(), expected.size());
    for (int i = 0; i < list.size(); ++i) {
        QCOMPARE(list.at(i).entryNumber, expected.at(i).entryNumber);
        QCOMPARE(list.at(i).vlanId, expected.at(i).vlanId);
        QCOMPARE(list.at(i).name, expected.at(i).name);
    }
    // The label settings file keeps the list; its own reader takes it back.
    QCOMPARE(window->GetCModelInfo()->SaveLabelSettingFile(), 0);
    // Both calls give 0 for success. This one has to follow the save, because it checks the file
    // just written.
    QCOMPARE(CModelInfo::CheckLabelSettingFile(CModelInfo::LabelSettingFilePath()), 0);
}

void TestMainWindow::dnssdProbeGatesDanteButton()
{
    // A library name that does not exist has to make the probe return false.
    QVERIFY(!TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd_absent.so.1")));
    // Whether the real library is installed depends on the machine. The test therefore takes the
    // answer of the probe as its expectation and holds in both cases.
    const bool present = TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd.so.1"));
    const auto window = MakeWindow();
    QCOMPARE(window->IsDanteEnable(), present);
    auto *dante = window->findChild<QPushButton *>(QStringLiteral("pushButtonDANTE"));
    QVERIFY(dante);
    // isHidden() tells whether the button itself was hidden. isVisible() would be false either
    // way, because the window is never shown here.
    QCOMPARE(dante->isHidden(), !present);
}

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT macro has to be
// included here at the end, after the declaration.
TZN_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
