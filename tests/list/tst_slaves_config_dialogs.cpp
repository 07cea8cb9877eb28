// The bulk CONFIG import and export against three simulated switches whose
// routes are PC, PC-1 and PC-1-2, driven through the selection dialogs as
// the user drives them: files, order, log, report, the import records,
// the bar, cancelling, a run whose agents have all gone, and a log folder on
// a full disk. The bar's computation for any number of switches is checked
// on its own.

#include "config_sim_fixture.h"
#include "cancelmsgdialog.h"
#include "configapplyselfiledialog.h"
#include "configsaveseldirdialog.h"
#include "file_chooser.h"
#include "full_disk.h"
#include "private_home.h"
#include "slavesconfigapplydialog.h"
#include "slavesoperatedialog.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace config_sim;

namespace {

SlavesInfo Row(int n, const QString &route)
{
    SlavesInfo agent;
    agent.m_route = route;
    agent.m_deviceName = QStringLiteral("sw%1").arg(n);
    agent.m_modelName = kModel;
    agent.m_macAddr = MacOf(n);
    agent.m_configCheck = 1;
    return agent;
}

// Files of a folder below root whose name matches, as full paths.
QStringList FilesBelow(const QString &root, const QString &pattern)
{
    QStringList found;
    QDirIterator it(root, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

} // namespace

class TestSlavesConfigDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void bulkExport();
    void exportBarPerSwitch();
    void bulkImport();
    void badInput_data();
    void badInput();
    void cancelNoLetsTheRunGoOn();
    void cancelYesDuringTheLastSwitch();
    void noAgentLeft();
    void logLinesLostAreTold_data();
    void logLinesLostAreTold();
    void progressValue_data();
    void progressValue();

private:
    // Runs the selection dialog's "実行" with the chooser answering answer;
    // onRun is called (from a timer on the GUI thread) with the bulk dialog
    // until it returns true, then OK ends the run.
    void RunImport(const QString &folder, const std::function<bool(CSlavesConfigDialog *)> &onRun);
    void RunExport(const QString &folder, const std::function<bool(CSlavesConfigDialog *)> &onRun);
    void Drive(QDialog &selection, const QString &browseButton, const QString &answer,
               const std::function<bool(CSlavesConfigDialog *)> &onRun);
    QString ResultText(CSlavesConfigDialog *dialog, int row) const;

    QTemporaryDir m_dir;
    CSimRig m_rig;
    bool m_simReady = false;
    QString m_answer;
    std::atomic<ConfigApplySelFileDialog *> m_selection{nullptr};
};

void TestSlavesConfigDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
    SetFileChooserFunction([this](QWidget *, EChooserKind, const QString &, const QString &, const QString &) {
        return m_answer;
    });
    if (!CSimSession::Available())
        return;
    // The switch next to the PC answers slowly, so its transfer lasts long
    // enough to be cancelled while it runs.
    QVERIFY(StartRig(m_rig, QJsonArray{Agent(1, QJsonObject{{"delay", 150}}), Agent(2), Agent(3)}));
    // The reply counts reach the open selection dialog, as the main window
    // hands them on.
    m_rig.m_services.m_forwardConfigMax = [this](int n) {
        if (ConfigApplySelFileDialog *dialog = m_selection.load())
            dialog->SetConfigMaxReplyCount(n);
    };
    m_rig.m_services.m_forwardConfigCount = [this](int n) {
        if (ConfigApplySelFileDialog *dialog = m_selection.load())
            dialog->SetConfigReplyCount(n);
    };
    m_simReady = true;
}

void TestSlavesConfigDialogs::cleanupTestCase()
{
    SetFileChooserFunction(nullptr);
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestSlavesConfigDialogs::init()
{
    m_rig.m_services.m_slaves = {Row(1, QStringLiteral("PC")), Row(2, QStringLiteral("PC-1")),
                                 Row(3, QStringLiteral("PC-1-2"))};
    if (!m_simReady)
        return;
    m_rig.m_session.Clear();
    m_rig.m_store.Clear();
    for (int n = 1; n <= 3; ++n)
        QVERIFY(m_rig.Sim(QStringLiteral("config_set %1 {\"hex\": \"%2\", \"config_fail\": null}")
                              .arg(CSimSession::MacText(MacOf(n)), QString::fromLatin1(HeldConfig(n).toHex())))
                    .value(QStringLiteral("ok"))
                    .toBool());
}

void TestSlavesConfigDialogs::cleanup()
{
    QVERIFY(!m_rig.m_services.GetThreadConditionChangeIdle());
}

QString TestSlavesConfigDialogs::ResultText(CSlavesConfigDialog *dialog, int row) const
{
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tableWidget_SlaveInfo"));
    return table && table->item(row, 3) ? table->item(row, 3)->text() : QStringLiteral("<none>");
}

void TestSlavesConfigDialogs::Drive(QDialog &selection, const QString &browseButton, const QString &answer,
                                    const std::function<bool(CSlavesConfigDialog *)> &onRun)
{
    selection.show();
    m_answer = answer;
    selection.findChild<QPushButton *>(browseButton)->click();
    auto *execute = selection.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"));
    QVERIFY(execute->isEnabled());
    bool done = false;
    QTimer driver;
    driver.setInterval(5);
    connect(&driver, &QTimer::timeout, [&]() {
        auto *dialog = selection.findChild<CSlavesConfigDialog *>();
        if (!dialog || done)
            return;
        // A question or notice of the run's own is the test's to answer.
        if (onRun && !onRun(dialog))
            return;
        if (QApplication::activeModalWidget() != dialog || !dialog->IsFinished() || dialog->IsAskingCancel())
            return;
        done = true;
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    driver.start();
    // Ends a run that never finishes (a fault), so that the test fails
    // instead of hanging; a run of three switches is far shorter.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&]() {
        if (auto *dialog = selection.findChild<CSlavesConfigDialog *>())
            dialog->done(QDialog::Rejected);
    });
    watchdog.start(300000);
    execute->click();   // returns when the bulk dialog has been closed
    QVERIFY2(done, "the bulk run never finished");
    QCOMPARE(selection.result(), int(QDialog::Accepted));
}

void TestSlavesConfigDialogs::RunExport(const QString &folder, const std::function<bool(CSlavesConfigDialog *)> &onRun)
{
    ConfigSaveSelDirDialog selection({MacOf(1), MacOf(2), MacOf(3)});
    Drive(selection, QStringLiteral("pushButtonDirSelect"), folder, onRun);
}

void TestSlavesConfigDialogs::RunImport(const QString &folder, const std::function<bool(CSlavesConfigDialog *)> &onRun)
{
    ConfigApplySelFileDialog selection({MacOf(1), MacOf(2), MacOf(3)});
    selection.findChild<QRadioButton *>(QStringLiteral("radioButton_dir"))->click();
    m_selection.store(&selection);
    Drive(selection, QStringLiteral("pushButtonFileSelDir"), folder, onRun);
    m_selection.store(nullptr);
}

void TestSlavesConfigDialogs::bulkExport()
{
    REQUIRE_SIM();
    const QString folder = m_dir.filePath(QStringLiteral("export"));
    QVERIFY(QDir().mkpath(folder));
    QStringList results;
    RunExport(folder, [&](CSlavesConfigDialog *dialog) {
        if (dialog->IsFinished() && results.isEmpty())
            for (int row = 0; row < 3; ++row)
                results << ResultText(dialog, row);
        return true;
    });

    // One new run folder with one file per switch, byte for byte the switch's.
    const QStringList runs = QDir(folder).entryList({QStringLiteral("config_*")}, QDir::Dirs);
    QCOMPARE(runs.size(), 1);
    const QString run = folder + QLatin1Char('/') + runs.first();
    QCOMPARE(QDir(run).entryList(QDir::Files).size(), 3);
    for (int n = 1; n <= 3; ++n) {
        const QString file = run + QStringLiteral("/02_40_00_00_00_0%1.conf").arg(n);
        QProcess cmp;
        WriteFile(m_dir.filePath(QStringLiteral("held%1").arg(n)), HeldConfig(n));
        cmp.start(QStringLiteral("cmp"), {file, m_dir.filePath(QStringLiteral("held%1").arg(n))});
        QVERIFY(cmp.waitForFinished(30000));
        QVERIFY2(cmp.exitCode() == 0, qPrintable(file));
    }
    // Farthest first: PC-1-2, PC-1, PC.
    QStringList order;
    for (const StStart &start : ConfigStarts(m_rig))
        order << start.dst;
    QCOMPARE(order, QStringList({CSimSession::MacText(MacOf(3)), CSimSession::MacText(MacOf(2)),
                                 CSimSession::MacText(MacOf(1))}));
    QCOMPARE(results, QStringList({QStringLiteral("完了"), QStringLiteral("完了"), QStringLiteral("完了")}));

    // The log: UTF-8 with a byte-order mark, CRLF lines, one start and one
    // end per switch; the done line names the full path.
    const QStringList logs = FilesBelow(GetFolderPath(3) + QStringLiteral("/cfg_export"), QStringLiteral("cfg_export_*.txt"));
    QCOMPARE(logs.size(), 1);
    const QByteArray log = ReadFile(logs.first());
    QVERIFY(log.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(log.count("\r\n"), 6);
    QCOMPARE(log.count("\n"), 6);
    QVERIFY(QString::fromUtf8(log).contains(QStringLiteral("sw3からのCONFIGの取得が完了し、%1として保存しました。")
                                                .arg(run + QStringLiteral("/02_40_00_00_00_03.conf"))));
    // The report of kind 2 in the result folder names the file only.
    const QStringList reports = FilesBelow(GetFolderPath(4) + QStringLiteral("/cfg_export"), QStringLiteral("cfg_export_*.csv"));
    QCOMPARE(reports.size(), 1);
    const QString report = QString::fromLocal8Bit(ReadFile(reports.first()));
    QVERIFY2(report.contains(QStringLiteral("02_40_00_00_00_01.conf")) && !report.contains(run), qPrintable(report));
}

void TestSlavesConfigDialogs::exportBarPerSwitch()
{
    REQUIRE_SIM();
    const QString folder = m_dir.filePath(QStringLiteral("bar"));
    QVERIFY(QDir().mkpath(folder));
    QList<StConfigFileSelInfo> list;
    for (int n = 1; n <= 3; ++n)
        list.append({MacOf(n), CreateConfigFilePathFromMac(folder, MacOf(n)), QString()});
    // The first switch's end comes through the event loop, after this
    // constructor has returned and the hook is in place.
    SlavesOperateDialog dialog(list);
    QList<int> bars;
    connect(&dialog, &CSlavesConfigDialog::SwitchHandled, [&]() { bars << dialog.ProgressValue(); });
    QVERIFY(QTest::qWaitFor([&]() { return dialog.IsFinished(); }, 60000 * TimingSlack()));
    QCOMPARE(bars, QList<int>({33, 66, 100}));
}

void TestSlavesConfigDialogs::bulkImport()
{
    REQUIRE_SIM();
    const QString folder = m_dir.filePath(QStringLiteral("import"));
    const QByteArray one = HeldConfig(11, 1536 - 13);
    const QByteArray three = HeldConfig(13, 700);
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/a")));
    WriteFile(folder + QStringLiteral("/a/02_40_00_00_00_01.conf"), one);
    WriteFile(folder + QStringLiteral("/02_40_00_00_00_02.conf"), "GRV5897-8G\nvlan 1\n");
    WriteFile(folder + QStringLiteral("/02_40_00_00_00_03.conf"), three);

    QList<int> bars;
    QStringList results;
    QString doing;
    RunImport(folder, [&](CSlavesConfigDialog *dialog) {
        bars << dialog->ProgressValue();
        // Read once: the driver may call again before it clicks OK.
        if (dialog->IsFinished() && results.isEmpty()) {
            for (int row = 0; row < 3; ++row)
                results << ResultText(dialog, row);
            doing = dialog->findChild<QLabel *>(QStringLiteral("label_doing"))->text();
        }
        return true;
    });
    QCOMPARE(results, QStringList({QStringLiteral("完了"), QStringLiteral("失敗\n(不正なファイル)"), QStringLiteral("完了")}));
    QCOMPARE(doing, QStringLiteral("CONFIGのインポートが完了しました。（完了：2台、失敗：1台）"));
    QVERIFY(std::is_sorted(bars.cbegin(), bars.cend()));
    QCOMPARE(bars.last(), 100);
    QCOMPARE(HeldBySwitch(m_rig, 1), one);
    QCOMPARE(HeldBySwitch(m_rig, 2), HeldConfig(2));
    QCOMPARE(HeldBySwitch(m_rig, 3), three);
    // Each start carries zlib's CRC of its file.
    const QList<StStart> starts = ConfigStarts(m_rig);
    QCOMPARE(starts.size(), 3);
    QCOMPARE(starts.at(0).body.value("value").toObject().value("hex").toString(),
             QString::fromLatin1(CSimSession::Crc32Bytes(three).toHex()));
    QCOMPARE(starts.at(2).body.value("value").toObject().value("hex").toString(),
             QString::fromLatin1(CSimSession::Crc32Bytes(one).toHex()));
    // Only the successes are recorded as the agents' last import.
    QStringList recorded;
    for (const QString &record : m_rig.m_store.ConfigApplyInfos())
        recorded << record.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + record.section(QLatin1Char('|'), 2);
    QCOMPARE(recorded, QStringList({QStringLiteral("024000000003|") + folder + QStringLiteral("/02_40_00_00_00_03.conf"),
                                    QStringLiteral("024000000001|") + folder + QStringLiteral("/a/02_40_00_00_00_01.conf")}));
}

// One switch (PC-1) per row, the bulk dialog made directly: the reason in
// the result, whether anything went to the switch, and that a failed import
// leaves the import record alone.
void TestSlavesConfigDialogs::badInput_data()
{
    QTest::addColumn<bool>("import");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<QString>("fail");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("sent");

    const QByteArray own = HeldConfig(21, 600);
    QTest::newRow("another model's file") << true << QByteArray("GRV5897-8G\nvlan 1\n") << qint64(0) << QString()
                                          << QStringLiteral("失敗 (不正なファイル)") << true;
    QTest::newRow("silent switch") << true << own << qint64(0) << QStringLiteral("{\"block\": 0, \"answer\": \"silent\"}")
                                   << QStringLiteral("失敗 (タイムアウト)") << true;
    QTest::newRow("access refused") << true << own << qint64(0) << QStringLiteral("{\"block\": 0, \"answer\": 7}")
                                    << QStringLiteral("失敗 (アクセス権限エラー)") << true;
    QTest::newRow("empty file") << true << QByteArray() << qint64(0) << QString()
                                << QStringLiteral("失敗 (アプリケーションエラー(5))") << false;
    QTest::newRow("above 16 MB") << true << QByteArray() << qint64(16 * 1024 * 1024 + 1) << QString()
                                 << QStringLiteral("失敗 (アプリケーションエラー(13))") << false;
    QTest::newRow("export: no CONFIG") << false << QByteArray() << qint64(0) << QStringLiteral("{\"block\": 0, \"answer\": 9}")
                                       << QStringLiteral("失敗 (CONFIGが存在しない)") << true;
    QTest::newRow("export: silent switch") << false << QByteArray() << qint64(0)
                                           << QStringLiteral("{\"block\": 1, \"answer\": \"silent\"}")
                                           << QStringLiteral("失敗 (タイムアウト)") << true;
}

void TestSlavesConfigDialogs::badInput()
{
    REQUIRE_SIM();
    QFETCH(bool, import);
    QFETCH(QByteArray, data);
    QFETCH(qint64, sparseSize);
    QFETCH(QString, fail);
    QFETCH(QString, result);
    QFETCH(bool, sent);
    if (!fail.isEmpty())
        QVERIFY(m_rig.Sim(QStringLiteral("config_set %1 {\"config_fail\": %2}").arg(CSimSession::MacText(MacOf(2)), fail))
                    .value(QStringLiteral("ok"))
                    .toBool());
    const QString path = m_dir.filePath(QStringLiteral("bad/02_40_00_00_00_02.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile::remove(path);
    if (import && sparseSize > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(sparseSize));
    } else if (import) {
        WriteFile(path, data);
    }
    const QList<StConfigFileSelInfo> list{{MacOf(2), path, QString()}};
    std::unique_ptr<CSlavesConfigDialog> dialog;
    if (import)
        dialog.reset(new SlavesConfigApplyDialog(list));
    else
        dialog.reset(new SlavesOperateDialog(list));
    QVERIFY(QTest::qWaitFor([&]() { return dialog->IsFinished(); }, 60000 * TimingSlack()));
    QCOMPARE(dialog->Summary().details.size(), 1);
    QCOMPARE(dialog->Summary().details.first().result, result);
    QCOMPARE(ResultText(dialog.get(), 0), QString(result).replace(QStringLiteral(" ("), QStringLiteral("\n(")));
    QCOMPARE(!ConfigStarts(m_rig).isEmpty(), sent);
    QVERIFY(m_rig.m_store.ConfigApplyInfos().isEmpty());
    QCOMPARE(HeldBySwitch(m_rig, 2), HeldConfig(2));
    if (!import)
        QVERIFY(!QFile::exists(path));
}

// Clicks from the event loop: the click opens a modal dialog, and a timer's
// handler that opened it would get no further ticks until it closed.
static void ClickLater(QPushButton *button)
{
    QTimer::singleShot(0, button, &QPushButton::click);
}

// The cancel confirmation open over the bulk dialog, or null.
static CancelMsgDialog *OpenCancelDialog()
{
    return qobject_cast<CancelMsgDialog *>(QApplication::activeModalWidget());
}

void TestSlavesConfigDialogs::cancelNoLetsTheRunGoOn()
{
    REQUIRE_SIM();
    const QString folder = m_dir.filePath(QStringLiteral("cancel-no"));
    QVERIFY(QDir().mkpath(folder));
    // The middle switch answers slowly too, so that the click finds it
    // running; where the click lands is noted when it lands.
    QVERIFY(m_rig.Sim(QStringLiteral("delay sw2 150")).value(QStringLiteral("ok")).toBool());
    const auto fast = qScopeGuard([this] { m_rig.Sim(QStringLiteral("delay sw2 0")); });
    bool clicked = false;
    int handledAtClick = -1;
    bool runningAtClick = false;
    int handledWhenAnswered = -1;
    RunExport(folder, [&](CSlavesConfigDialog *dialog) {
        if (!clicked && dialog->IsSwitchRunning() && dialog->HandledCount() == 1) {
            clicked = true;
            QPushButton *cancel = dialog->findChild<QPushButton *>(QStringLiteral("pushButtonCancel"));
            QTimer::singleShot(0, cancel, [&, dialog, cancel] {
                handledAtClick = dialog->HandledCount();
                runningAtClick = dialog->IsSwitchRunning();
                cancel->click();
            });
            return false;
        }
        CancelMsgDialog *question = OpenCancelDialog();
        // The person thinks while the transfer finishes: no next switch
        // starts meanwhile; then No.
        if (question && handledWhenAnswered < 0 && !dialog->IsSwitchRunning()) {
            handledWhenAnswered = dialog->HandledCount();
            question->findChild<QPushButton *>(QStringLiteral("pushButtonNo"))->click();
        }
        return true;
    });
    QVERIFY(clicked);
    if (handledAtClick + (runningAtClick ? 1 : 0) >= 3)
        QSKIP("the click came during the last switch (a busy machine): no next switch to hold");
    // The switch being transferred finished; the next one waited for the answer.
    QCOMPARE(handledWhenAnswered, handledAtClick + (runningAtClick ? 1 : 0));
    QStringList order;
    for (const StStart &start : ConfigStarts(m_rig))
        order << start.dst;
    QCOMPARE(order, QStringList({CSimSession::MacText(MacOf(3)), CSimSession::MacText(MacOf(2)),
                                 CSimSession::MacText(MacOf(1))}));
}

void TestSlavesConfigDialogs::cancelYesDuringTheLastSwitch()
{
    REQUIRE_SIM();
    const QString folder = m_dir.filePath(QStringLiteral("cancel-yes"));
    QVERIFY(QDir().mkpath(folder));
    const QString reports = GetFolderPath(4) + QStringLiteral("/cfg_export");
    const int reportsBefore = FilesBelow(reports, QStringLiteral("cfg_export_*.csv")).size();
    QString notice;
    QStringList results;
    QString doing;
    bool clicked = false;
    bool yes = false;
    RunExport(folder, [&](CSlavesConfigDialog *dialog) {
        if (!clicked && dialog->IsSwitchRunning() && dialog->HandledCount() == 2) {
            clicked = true;
            ClickLater(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonCancel")));
            return false;
        }
        if (CancelMsgDialog *open = OpenCancelDialog()) {
            if (open->GetKind() == CancelMsgDialog::KindConfigExportQuestion && !yes) {
                yes = true;
                open->findChild<QPushButton *>(QStringLiteral("pushButtonYes"))->click();
            } else if (open->GetKind() == CancelMsgDialog::KindConfigExportNotice && notice.isEmpty()) {
                notice = open->findChild<QLabel *>(QStringLiteral("label_detail"))->text();
                open->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
            }
            return false;
        }
        if (dialog->IsFinished() && results.isEmpty()) {
            for (int row = 0; row < 3; ++row)
                results << ResultText(dialog, row);
            doing = dialog->findChild<QLabel *>(QStringLiteral("label_doing"))->text();
        }
        return true;
    });
    QVERIFY(yes);
    QCOMPARE(notice, QStringLiteral("CONFIGのエクスポートを中断しました。"));
    // The last switch keeps its own result; nothing is aborted.
    QCOMPARE(results, QStringList({QStringLiteral("完了"), QStringLiteral("完了"), QStringLiteral("完了")}));
    QCOMPARE(doing, QStringLiteral("CONFIGのエクスポートが完了しました。（完了：3台、失敗：0台）"));
    QCOMPARE(ConfigStarts(m_rig).size(), 3);
    // One report for the run, not one per ending.
    QCOMPARE(FilesBelow(reports, QStringLiteral("cfg_export_*.csv")).size(), reportsBefore + 1);
}

void TestSlavesConfigDialogs::noAgentLeft()
{
    // None of the chosen agents is in the agent list any more: the run ends
    // at once with a notice and OK, and nothing is sent.
    m_rig.m_services.m_slaves.clear();
    CMainWindowServices *before = CMainWindowServices::GetServices();
    if (!before)
        CMainWindowServices::SetServices(&m_rig.m_services);
    SlavesConfigApplyDialog dialog({{MacOf(1), QStringLiteral("/x.conf"), QString()}});
    QVERIFY(dialog.IsFinished());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->isHidden());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonCancel"))->isHidden());
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("label_doing"))->text().isEmpty());
    QVERIFY(!dialog.IsSwitchRunning());
    QVERIFY(!m_rig.m_services.GetThreadConditionChangeIdle());
    if (!before)
        CMainWindowServices::SetServices(nullptr);
}

void TestSlavesConfigDialogs::logLinesLostAreTold_data()
{
    QTest::addColumn<bool>("import");
    QTest::newRow("export") << false;
    QTest::newRow("import") << true;
}

// The log folder on a full disk: the run goes on to its end, and its dialog
// says once, with the log file's path, that the log lost its lines.
void TestSlavesConfigDialogs::logLinesLostAreTold()
{
    QFETCH(bool, import);
    REQUIRE_SIM();
    const QString folder = m_dir.filePath(import ? QStringLiteral("full-import") : QStringLiteral("full-export"));
    QVERIFY(QDir().mkpath(folder));
    if (import) {
        for (int n = 1; n <= 3; ++n)
            WriteFile(folder + QStringLiteral("/02_40_00_00_00_0%1.conf").arg(n), HeldConfig(n));
    }
    const QString logs = GetFolderPath(3);
    QString error;
    QVERIFY2(TznFullDisk::MountSmallDisk(logs, &error), qPrintable(error));
    const auto unmount = qScopeGuard([&logs] { TznFullDisk::Unmount(logs); });
    QVERIFY(TznFullDisk::Fill(logs));

    QStringList results;
    QString notice;
    QString logPath;
    const auto look = [&](CSlavesConfigDialog *dialog) {
        if (dialog->IsFinished() && results.isEmpty()) {
            for (int row = 0; row < 3; ++row)
                results << ResultText(dialog, row);
            auto *shown = dialog->findChild<QWidget *>(QStringLiteral("widget_log_failed"));
            if (shown && !shown->isHidden())
                notice = shown->findChild<QLabel *>(QStringLiteral("label_log_failed"))->text();
            logPath = logs + (import ? QStringLiteral("/cfg_import/") : QStringLiteral("/cfg_export/"))
                      + dialog->LogFileName();
        }
        return true;
    };
    if (import)
        RunImport(folder, look);
    else
        RunExport(folder, look);
    QCOMPARE(results, QStringList({QStringLiteral("完了"), QStringLiteral("完了"), QStringLiteral("完了")}));
    QCOMPARE(notice, QStringLiteral("ログをファイルに保存できませんでした。書き込み権限と空き容量を確認してください。\n")
                         + logPath);
    QVERIFY(QFileInfo(logPath).size() == 0);
}

void TestSlavesConfigDialogs::progressValue_data()
{
    QTest::addColumn<int>("targets");
    QTest::newRow("3 switches") << 3;
    QTest::newRow("101 switches") << 101;
    QTest::newRow("1000 switches") << 1000;
}

void TestSlavesConfigDialogs::progressValue()
{
    QFETCH(int, targets);
    // Each switch's blocks acknowledged in steps, then its end: the bar
    // never moves back and ends at 100.
    int last = 0;
    for (int handled = 0; handled < targets; ++handled) {
        for (int block = 0; block <= 4; ++block) {
            const int value = ConfigImportProgressValue(handled, block / 4.0, targets);
            QVERIFY2(value >= last, qPrintable(QStringLiteral("%1 after %2").arg(value).arg(last)));
            last = value;
        }
        const int end = ConfigImportProgressValue(handled + 1, 0.0, targets);
        QVERIFY(end >= last);
        last = end;
        if (targets == 3)
            QCOMPARE(end, (handled + 1) * 100 / 3);
    }
    QCOMPARE(last, 100);
}

TZN_TEST_MAIN(TestSlavesConfigDialogs)
#include "tst_slaves_config_dialogs.moc"
