// The single-switch CONFIG import and export dialogs against a simulated
// switch: the result text of each outcome, the import record of a success
// only, a window that runs events while the transfer is pending, an export
// whose file cannot be written, and an import file that is no regular file
// or is missing refused with a message before anything is sent.

#include "config_sim_fixture.h"
#include "config_transfer_threads.h"
#include "configapplydialog.h"
#include "configlsavedialog.h"
#include "box_answers.h"
#include "chosen_paths.h"
#include "file_chooser.h"
#include "gui_turn.h"
#include "private_home.h"

#include "test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>

#include <memory>

using namespace config_sim;

class TestConfigSingleDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void import_data();
    void import();
    void importRefusesFilesItCannotUse_data();
    void importRefusesFilesItCannotUse();
    void exportToFile_data();
    void exportToFile();
    void exportCancelledInTheChooser();

private:
    void SetFail(const QString &fail);
    // Clicks Execute and waits for OK; the detail text shown then.
    QString Execute(CConfigTransferDialog &dialog);

    QTemporaryDir m_dir;
    CSimRig m_rig;
    // Stays false where the simulator cannot run. init() then does nothing, and the tests that
    // send nothing to a switch still run.
    bool m_simReady = false;
    // Returned for every chooser call until it is changed, unlike a queue that is used up. Empty
    // means that the user cancelled.
    QString m_chosen;
};

void TestConfigSingleDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
    // Reads m_chosen when the chooser is called, not when the function is set, so a test may
    // assign it at any time before the click.
    SetFileChooserFunction([this](QWidget *, EChooserKind, const QString &, const QString &, const QString &) {
        return m_chosen;
    });
    // Returns without a skip, because importRefusesFilesItCannotUse needs no switch and has to run
    // without the simulator too.
    if (!CSimSession::Available())
        return;
    QVERIFY(StartRig(m_rig, QJsonArray{Agent(1)}));
    m_simReady = true;
}

void TestConfigSingleDialogs::cleanupTestCase()
{
    SetFileChooserFunction(nullptr);
    QString error;
    // Reached without a started rig as well, so Stop has to succeed in that case.
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestConfigSingleDialogs::init()
{
    if (!m_simReady)
        return;
    // import() expects exactly one record after a success and looks at the transfer starts, so
    // what an earlier row left in the capture and in the store would be counted as its own.
    m_rig.m_session.Clear();
    m_rig.m_store.Clear();
    SetFail(QStringLiteral("null"));
    // Puts the first CONFIG back, because a successful import replaces it and the export test
    // compares the file with it.
    QVERIFY(m_rig.Sim(QStringLiteral("config_set %1 {\"hex\": \"%2\"}")
                          .arg(CSimSession::MacText(MacOf(1)), QString::fromLatin1(HeldConfig(1).toHex())))
                .value(QStringLiteral("ok"))
                .toBool());
}

void TestConfigSingleDialogs::cleanup()
{
    m_chosen.clear();
    // The hook refers to local variables of import(), so it must not stay set after that test.
    // cleanup() also runs when the test stopped at a failed check.
    m_rig.m_services.m_forwardConfigCount = nullptr;
}

// The text goes into the command as bare JSON: "null" removes the failure, an object such as
// {"block": 0, "answer": 7} sets one. The command's own "ok" is checked, so a setting with an
// error in it does not pass as a switch without failures.
void TestConfigSingleDialogs::SetFail(const QString &fail)
{
    QVERIFY(m_rig.Sim(QStringLiteral("config_set %1 {\"config_fail\": %2}").arg(CSimSession::MacText(MacOf(1)), fail))
                .value(QStringLiteral("ok"))
                .toBool());
}

// The waiting runs the event loop, which the dialog needs to receive its result. The texts in
// angle brackets match no expected text, so a missing button or result shows up by name in the
// failed comparison.
QString TestConfigSingleDialogs::Execute(CConfigTransferDialog &dialog)
{
    auto *execute = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK"));
    if (!execute || !ok)
        return QStringLiteral("<no buttons>");
    execute->click();
    if (!QTest::qWaitFor([&]() { return ok->isVisible(); }, 60000 * TimingSlack()))
        return QStringLiteral("<no result>");
    return dialog.findChild<QLabel *>(QStringLiteral("label_detail"))->text();
}

void TestConfigSingleDialogs::import_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("fail");
    QTest::addColumn<QString>("text");

    // Built with other arguments than the CONFIG the switch starts with, so that after a success
    // the switch can be seen to hold the new one.
    const QByteArray own = HeldConfig(5, 2000);
    QTest::newRow("success") << own << QString() << QStringLiteral("CONFIGのインポートが完了しました。");
    QTest::newRow("time-out") << own << QStringLiteral("{\"block\": 0, \"answer\": \"silent\"}")
                              << QStringLiteral("タイムアウトが発生したため、CONFIGのインポートに失敗しました。");
    QTest::newRow("access") << own << QStringLiteral("{\"block\": 0, \"answer\": 7}")
                            << QStringLiteral("DANTEモードを使用中またはアクセス権限が無いため、CONFIGのインポートに失敗しました。");
    // The first line of the file names a model other than the simulated switch's. The refusal gets
    // the general failure text.
    QTest::newRow("another model") << QByteArray("GRV5897-8G\nx\n") << QString()
                                   << QStringLiteral("CONFIGのインポートに失敗しました。");
    // Shows the same text as a refused file, so the text cannot prove that nothing was sent; the
    // check of the transfer starts in import() does.
    QTest::newRow("zero bytes, nothing sent") << QByteArray() << QString()
                                              << QStringLiteral("CONFIGのインポートに失敗しました。");
}

void TestConfigSingleDialogs::import()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, data);
    QFETCH(QString, fail);
    QFETCH(QString, text);
    if (!fail.isEmpty())
        SetFail(fail);
    const QString path = m_dir.filePath(QStringLiteral("single.conf"));
    WriteFile(path, data);

    // The dialog receives a bare pointer to these bytes. A named variable declared before the
    // dialog keeps them alive for as long as the dialog exists; the bytes of a temporary would be
    // gone after the statement.
    const QByteArray mac = MacOf(1);
    configapplydialog dialog(reinterpret_cast<const unsigned char *>(mac.constData()));
    dialog.show();
    auto *execute = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"));
    // Without a chosen file Execute is disabled, so an import cannot start with an empty path.
    QVERIFY(!execute->isEnabled());
    m_chosen = path;
    dialog.findChild<QPushButton *>(QStringLiteral("pushButtonFileSelect"))->click();
    QVERIFY(execute->isEnabled());
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditFirmwarePath"))->toolTip(), path);

    // A switch that never answers: the transfer's worker, about to report
    // its time-out, waits until the GUI thread has run an event. The window
    // went on running while the transfer was pending if that event saw the
    // transfer still running and no result yet.
    const bool silent = fail.contains(QLatin1String("silent"));
    // Atomic because the worker writes it and the test reads it on the GUI thread. pendingSeen can
    // be a plain bool: it is set in the GUI thread's event and read later on the same thread.
    std::atomic<bool> guiTurned{false};
    bool pendingSeen = false;
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK"));
    if (silent)
        m_rig.m_services.m_forwardConfigCount = [&](int count) {
            // Acts on the count -1 alone, and only until an event has been seen to run. If the
            // wait gives false, the next call with -1 tries again.
            if (count == -1 && !guiTurned.load())
                guiTurned.store(GuiThreadTurnsWhilePending(
                    [&] { pendingSeen = dialog.IsTransferRunning() && !ok->isVisible(); }));
        };
    // Execute() runs the GUI events while it waits for OK, so the event that the worker is waiting
    // for can be handled here.
    QCOMPARE(Execute(dialog), text);
    const bool success = text == QStringLiteral("CONFIGのインポートが完了しました。");
    const QStringList records = m_rig.m_store.ConfigApplyInfos();
    // A failed import must leave no record, whichever way it failed.
    QCOMPARE(records.size(), success ? 1 : 0);
    if (success) {
        // The record starts with the MAC address in hex and ends with the file's path, with a bar
        // next to each. Whatever stands between them is not checked here.
        QVERIFY(records.first().startsWith(QString::fromLatin1(mac.toHex()) + QLatin1Char('|')));
        QVERIFY(records.first().endsWith(QLatin1Char('|') + path));
        QCOMPARE(HeldBySwitch(m_rig, 1), data);
    }
    // The transfer must have been started exactly when there was something to send. For the 2000
    // bytes both sides are false, also in the rows where the switch refuses; for the empty file
    // both are true.
    QCOMPARE(ConfigStarts(m_rig).isEmpty(), data.isEmpty());
    if (!silent)
        return;
    // Fails if the hook was not reached or the GUI thread ran no event in time; pendingSeen alone
    // could not tell that apart from a result shown too early.
    QVERIFY(guiTurned.load());
    QVERIFY(pendingSeen);
}

// A pipe would block the window until something wrote to it, a device never
// ends: only a regular file is opened, the others are refused with a message
// and the dialog stays without a file; so does a file that is not there (gone
// since the file dialog listed it, or a name typed wrong). Nothing reaches a
// switch.
void TestConfigSingleDialogs::importRefusesFilesItCannotUse_data()
{
    // Shared by three rows: the user gets the same explanation for a pipe, a device and a folder.
    // Only the missing file has its own text.
    const QString special = QStringLiteral("選択したファイルは通常のファイルではないため、読み込めません。\n"
                                           "フォルダや特殊なファイルは選択できません。");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("named pipe") << "fifo" << special;
    QTest::newRow("endless device") << "/dev/zero" << special;
    QTest::newRow("folder") << "folder" << special;
    QTest::newRow("missing file") << "missing"
                                  << QStringLiteral("選択したファイルを読み込めませんでした。\n"
                                                    "ファイルが存在し、読み取りが許可されているか確認してください。");
}

void TestConfigSingleDialogs::importRefusesFilesItCannotUse()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // A new folder for each row, so that a pipe or a link left by one row cannot meet the next.
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("special-XXXXXX")));
    QVERIFY(dir.isValid());
    // Stays null except in the row that makes a pipe. Declared after dir, so the guard is
    // destroyed while the pipe's folder still exists.
    std::unique_ptr<CFifoGuard> fifo;
    const QString path = MakeChosenPath(dir.path(), kind, kConfigFileMaxBytes, &fifo);
    QVERIFY(!path.isEmpty());

    const QByteArray mac = MacOf(1);
    configapplydialog dialog(reinterpret_cast<const unsigned char *>(mac.constData()));
    dialog.show();
    m_chosen = path;
    // The click does not return until the message box is answered, so the box is answered while
    // the click runs. The comparison below expects exactly one box: a second message would fail
    // too.
    const QStringList texts = AnswerBoxesDuring(
        [&dialog] { dialog.findChild<QPushButton *>(QStringLiteral("pushButtonFileSelect"))->click(); });
    // Looked at before the texts, so that a blocked open is reported as such and not as a wrong
    // message.
    if (fifo)
        QVERIFY2(!fifo->Released(), "the dialog opened the pipe and waited for a writer");
    QCOMPARE(texts, QStringList{text});
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"))->isEnabled());
    QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditFirmwarePath"))->text().isEmpty());
}

void TestConfigSingleDialogs::exportToFile_data()
{
    QTest::addColumn<QString>("fail");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("text");

    QTest::newRow("success") << QString() << true << QStringLiteral("CONFIGのエクスポートが完了しました。");
    QTest::newRow("time-out") << QStringLiteral("{\"block\": 1, \"answer\": \"silent\"}") << true
                              << QStringLiteral("タイムアウトが発生したため、CONFIGのエクスポートに失敗しました。");
    QTest::newRow("no CONFIG") << QStringLiteral("{\"block\": 0, \"answer\": 9}") << true
                               << QStringLiteral("CONFIGファイルが存在しないため、CONFIGのエクスポートに失敗しました。");
    QTest::newRow("access") << QStringLiteral("{\"block\": 0, \"answer\": 7}") << true
                            << QStringLiteral("DANTEモードを使用中またはアクセス権限が無いため、CONFIGのエクスポートに失敗しました。");
    // The switch works in this row; the failure comes from the folder, which is not there.
    QTest::newRow("file cannot be written") << QString() << false << QStringLiteral("CONFIGのエクスポートに失敗しました。");
}

void TestConfigSingleDialogs::exportToFile()
{
    REQUIRE_SIM();
    QFETCH(QString, fail);
    QFETCH(bool, writable);
    QFETCH(QString, text);
    if (!fail.isEmpty())
        SetFail(fail);
    // Nothing creates "gone", so a file below it cannot be opened for writing. A folder without
    // write permission would not do, because root may write there all the same.
    const QString folder = m_dir.filePath(writable ? QStringLiteral("out") : QStringLiteral("gone/deeper"));
    if (writable)
        QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/single_export.conf");
    // The rows share one folder. The file of the "success" row would otherwise make a later
    // failure look as if it had written something.
    QFile::remove(path);

    const QByteArray mac = MacOf(1);
    ConfiglSaveDialog dialog(reinterpret_cast<const unsigned char *>(mac.constData()));
    dialog.show();
    // Set before Execute is clicked, because the export dialog opens the chooser from that button,
    // while the import dialog has a separate one.
    m_chosen = path;
    QCOMPARE(Execute(dialog), text);
    // The file must exist after a success and must not after a failure, so an incomplete export
    // cannot be taken for a whole one.
    QCOMPARE(QFile::exists(path), text == QStringLiteral("CONFIGのエクスポートが完了しました。"));
    if (QFile::exists(path))
        QCOMPARE(ReadFile(path), HeldConfig(1));
    // The next save starts in this one's folder, also after a failure.
    QCOMPARE(dialog.GetLastFolder(), folder);
}

void TestConfigSingleDialogs::exportCancelledInTheChooser()
{
    REQUIRE_SIM();
    const QByteArray mac = MacOf(1);
    ConfiglSaveDialog dialog(reinterpret_cast<const unsigned char *>(mac.constData()));
    dialog.show();
    m_chosen.clear();
    auto *execute = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"));
    // Clicked directly and not through Execute(), which would wait up to a minute for an OK button
    // that must not come.
    execute->click();
    // Execute still visible, OK still hidden and no transfer running together mean that the dialog
    // is back where it was before the click.
    QVERIFY(execute->isVisible());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->isVisible());
    QVERIFY(!dialog.IsTransferRunning());
    QVERIFY(ConfigStarts(m_rig).isEmpty());
}

TZN_TEST_MAIN(TestConfigSingleDialogs)
#include "tst_config_single_dialogs.moc"
