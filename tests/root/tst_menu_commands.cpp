// The window's file commands on real files in a private home (new, open,
// save as, label import and export, each also when the copy fails), the
// remembered folder, the about box, the basic settings with their
// follow-ups and the VLAN registration command (whose list the switch
// settings window shows on its next opening). The file dialogs are answered
// through the window's dialog function, the message boxes by a timer.

#include "base_setting_dialog.h"
#include "grv8675_setting_display.h"
#include "model_info.h"
#include "private_home.h"
#include "setting_item_tables.h"
#include "tzn_standard_c_lib.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {
// The file that stands as the current one before an import or export. It starts with a UTF-8
// byte-order mark and uses LF alone, so it differs from kOtherLabelFile in its bytes and not only
// in its labels; a refused import must leave exactly these bytes.
const QByteArray kLabelFile = "\xEF\xBB\xBF[FORMAT]\nTYPE = VESTRA_LABEL_QV\nVERSION = 1.3\n\n[USER_SETTING]\n\n";
// As written on Windows: CR LF and no byte-order mark.
const QByteArray kOtherLabelFile = "[FORMAT]\r\nTYPE = VESTRA_LABEL_QV\r\nVERSION = 1.3\r\n\r\n[USER_SETTING]\r\n"
                                   "0a1b2c3d4e01 = \"imported\", \"\", \"\", \"\", on, \"\", off, off, \"\", \"-\", \"-\"\r\n\r\n";

// Replaces whatever the file held. A short write counts as failure, and the file is closed on
// return, so the command under test finds the complete contents on disk.
bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The marker text keeps a file that cannot be opened apart from an empty one, so a comparison
// against expected bytes fails with a readable reason.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Mode 0555: everyone may list and enter the folder, but its entries cannot be created, renamed or
// removed, not even by its owner unless that is root.
const QFileDevice::Permissions kReadOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther;
// Mode 0755: the owner may change entries again, while other users can still pass through to the
// files below.
const QFileDevice::Permissions kOpenFolder = kReadOnlyFolder | QFileDevice::WriteOwner;

// A read-only folder stops root as little as any other folder: the failing
// copy runs as a user that the permissions bind.
class CAsUnprivileged
{
public:
    // Only the effective ids change; the real user id stays root, which is what allows the way
    // back. The group goes first because setegid needs the rights that seteuid gives up. m_ok
    // turns true only when both calls succeed.
    CAsUnprivileged()
        : m_wasRoot(::geteuid() == 0)
    {
        if (m_wasRoot && ::setegid(65534) == 0)
            m_ok = ::seteuid(65534) == 0;
    }
    // Undoes the switch even when the constructor got only halfway.
    ~CAsUnprivileged()
    {
        if (m_wasRoot) {
            // The reverse order of the constructor: the user id must be root again before the
            // group id may be set. A failure ends the whole run, since the tests after it would
            // otherwise work with the wrong rights.
            if (::seteuid(0) != 0 || ::setegid(0) != 0)
                qFatal("cannot return to root");
        }
    }
    // A process that did not start as root is bound by the permissions already, so it needs no
    // switch and counts as ready.
    bool Ok() const { return !m_wasRoot || m_ok; }

private:
    bool m_wasRoot;
    bool m_ok = false;
};

using Settings = TZNmonitor::StBaseSettings;
using Change = std::function<void(Settings &)>;
} // namespace
// Lets a Change travel through a QVariant, which QTest::addColumn and QFETCH need. The macro has
// to stand at global scope, hence after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Change)

class TestMenuCommands : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test; the home, the window and the answering timer
    // made here are shared by all tests, so a test that changes window settings has to put them
    // back.
    void initTestCase();
    void cleanupTestCase();
    // Runs before each test function and, for a test with a data function, before each of its
    // rows.
    void init();

    void newSnapshot_data();
    void newSnapshot();
    void openSnapshotMakesAWritableCopyAndRemembersTheFolder();
    void openSnapshotThatCannotBeCopiedChangesNothing_data();
    void openSnapshotThatCannotBeCopiedChangesNothing();
    void saveAs_data();
    void saveAs();
    void labelImportAndExport();
    void labelCopiesIntoReadOnlyFoldersLoseNothing();
    void aboutBoxShowsTheBuildsVersion();
    void baseSettingsFollowUps_data();
    void baseSettingsFollowUps();
    void baseSettingsPoeTimersRestart();
    void baseSettingsDialogRun_data();
    void baseSettingsDialogRun();
    void vlanRegistrationCommand();
    void registeredVlanReachesTheSettingsWindow();

private:
    // The folder in which the window keeps its own files. This and the paths below are built from
    // m_home, so they are usable only once initTestCase has created it.
    QString DataFolder() const { return m_home->path() + QStringLiteral("/data/Ostrel/Quorvane"); }
    QString Snapshot() const { return DataFolder() + QStringLiteral("/snapshot.nms"); }
    QString Labels() const { return DataFolder() + QStringLiteral("/label_setting.nml"); }
    // Stands for the user's own folder, the place files are opened from and saved to. Its contents
    // survive from test to test; init only resets its permissions.
    QString Files() const { return m_home->path() + QStringLiteral("/files"); }
    // The next file dialog answers name; the folder it started in is kept.
    void AnswerFileDialog(const QString &name) { m_nextFileName = name; }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TZNmonitor> m_window;
    QTimer m_answerer;
    // The button pressed in yes/no boxes. It must be one the box really has, because the answerer
    // clicks it without a check.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    QStringList m_questions;
    QStringList m_warnings;
    // Stays in force for every following file dialog until it is replaced or init clears it. An
    // empty name means the dialog was cancelled.
    QString m_nextFileName;
    QString m_dialogFolder;
    int m_dialogKind = -1;
    // Serves one dialog only: the answerer empties it before running it. A test that finds it
    // empty afterwards therefore knows that its dialog really appeared.
    std::function<void(QWidget *)> m_dialogDriver;
};

void TestMenuCommands::initTestCase()
{
    // With the rights to capture, the window's search runs in a namespace of
    // this process, on a veth pair whose frames reach only its peer.
    if (::geteuid() == 0) {
        // This must come before the ip commands and the window: child processes inherit the
        // namespace, so the links are created in it and not among the host's interfaces.
        QVERIFY2(::unshare(CLONE_NEWNET) == 0, std::strerror(errno));
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("add"),
                                                          QStringLiteral("tznmc0"), QStringLiteral("type"),
                                                          QStringLiteral("veth"), QStringLiteral("peer"),
                                                          QStringLiteral("name"), QStringLiteral("tznmc1")}),
                 0);
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"),
                                                          QStringLiteral("tznmc0"), QStringLiteral("up")}),
                 0);
    }
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // The private home has to be in place before the window is constructed, so that the window
    // works with files in it and not with those of the real user.
    QVERIFY(UsePrivateHome(m_home->path()));
    // A modal dialog blocks the test function, but its own event loop still delivers this timer.
    // Each tick deals with the active modal widget alone, so dialogs on top of one another are
    // answered from the top down.
    connect(&m_answerer, &QTimer::timeout, this, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The driver is kept for these two dialogs; a message box that appears first is answered
        // as usual and leaves the driver waiting.
        if (m_dialogDriver && (modal->inherits("BaseSettingDialog") || modal->inherits("CTZNVlanIdSetting"))) {
            // The driver is taken out before it runs, because a click in it may open another event
            // loop in which this timer fires again. The explicit nullptr is needed since a
            // moved-from std::function has no guaranteed state.
            auto driver = std::move(m_dialogDriver);
            m_dialogDriver = nullptr;
            driver(modal);
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        // The object name tells a question from a plain notice: questions go to m_questions and
        // get the chosen button, other boxes go to m_warnings and are closed.
        if (box && box->objectName() == QLatin1String("messageBoxYesNo")) {
            m_questions << box->text();
            box->button(m_answer)->click();
        } else if (box) {
            m_warnings << box->text();
            box->close();
        } else {
            // Any other modal window is closed so that the command returns and the test fails in
            // its checks instead of hanging.
            modal->close();
        }
    });
    m_answerer.start(20);
    m_window = std::make_unique<TZNmonitor>();
    // Replaces the real file dialog: it notes the kind and starting folder the window asked for
    // and returns the prepared name at once, without any event loop.
    m_window->SetFileDialogFunction([this](QWidget *, int kind, const QString &, const QString &folder,
                                           const QString &) {
        m_dialogKind = kind;
        m_dialogFolder = folder;
        return m_nextFileName;
    });
    // Every path below the home is reachable for the unprivileged copies.
    for (QString path = DataFolder(); path.startsWith(m_home->path()); path = QFileInfo(path).path())
        QVERIFY(QFile::setPermissions(path, kOpenFolder));
    QVERIFY(QDir().mkpath(Files()));
    QVERIFY(QFile::setPermissions(Files(), kOpenFolder));
}

void TestMenuCommands::cleanupTestCase()
{
    // The window goes while the application object and the home's files still exist, not at some
    // later point when the test object is destroyed.
    m_window.reset();
}

void TestMenuCommands::init()
{
    m_questions.clear();
    m_warnings.clear();
    m_answer = QMessageBox::No;
    m_nextFileName.clear();
    // Permissions come before the removals: a test that broke off with read-only folders would
    // otherwise leave files that cannot be deleted. Only the files are removed; labels and
    // settings the window holds in memory stay.
    QFile::setPermissions(DataFolder(), kOpenFolder);
    QFile::setPermissions(Files(), kOpenFolder);
    QFile::remove(Snapshot());
    QFile::remove(Labels());
}

void TestMenuCommands::newSnapshot_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    // This column means that no snapshot exists afterwards, which is why the first row expects
    // true although there was nothing to remove.
    QTest::addColumn<bool>("removed");
    QTest::newRow("no snapshot: nothing asked") << false << int(QMessageBox::Yes) << 0 << true;
    QTest::newRow("answered no") << true << int(QMessageBox::No) << 1 << false;
    QTest::newRow("answered yes") << true << int(QMessageBox::Yes) << 1 << true;
}

void TestMenuCommands::newSnapshot()
{
    QFETCH(bool, exists);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(bool, removed);
    if (exists)
        QVERIFY(WriteFile(Snapshot(), "snap"));
    // Must be set before the command, as the box is answered while NewClicked is still running.
    m_answer = static_cast<QMessageBox::StandardButton>(answer);
    m_window->NewClicked();
    QCOMPARE(m_questions.size(), questions);
    if (questions)
        QCOMPARE(m_questions.first(), QStringLiteral("現在のスナップショットを初期化しますか？"));
    QCOMPARE(!QFile::exists(Snapshot()), removed);
    QVERIFY(m_warnings.isEmpty());
}

// Relies on running before any test that gets a file opened or saved, since the starting folder of
// the first dialog is part of what it checks.
void TestMenuCommands::openSnapshotMakesAWritableCopyAndRemembersTheFolder()
{
    // The first dialog of the run starts in the documents folder.
    const QString source = Files() + QStringLiteral("/sub/read_only.nms");
    QVERIFY(QDir().mkpath(QFileInfo(source).path()));
    QVERIFY(WriteFile(source, "expected network"));
    const QFileDevice::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(source, readOnly));
    QVERIFY(WriteFile(Snapshot(), "old"));
    AnswerFileDialog(source);
    m_window->OpenClicked();
    QCOMPARE(m_dialogKind, int(TZNmonitor::eOpenFileDialog));
    // GetFolderPath(2) must match the folder handed to the dialog function, not the folder of the
    // file it returned; that one becomes the start of the next dialog only.
    QCOMPARE(m_dialogFolder, GetFolderPath(2));
    QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join('\n')));
    QCOMPARE(ReadFile(Snapshot()), QByteArray("expected network"));
    // A plain QFile::copy passes the source's permissions on, so a read-only source would give a
    // snapshot that later writes could not replace. The copy has to be writable by its owner.
    QVERIFY(QFileInfo(Snapshot()).permissions() & QFileDevice::WriteOwner);
    // The source keeps its permissions. The User bits are left out on both sides because they
    // describe the running user: root may write even a read-only file, so WriteUser would appear
    // there.
    QCOMPARE(QFile::permissions(source) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             readOnly & ~QFileDevice::ReadUser);
    QCOMPARE(m_window->GetLastFolder(), QFileInfo(source).absolutePath());

    // A cancelled dialog changes neither the file nor the folder.
    AnswerFileDialog(QString());
    m_window->OpenClicked();
    QCOMPARE(m_dialogFolder, QFileInfo(source).absolutePath());
    QCOMPARE(ReadFile(Snapshot()), QByteArray("expected network"));
    QCOMPARE(m_window->GetLastFolder(), QFileInfo(source).absolutePath());
}

void TestMenuCommands::openSnapshotThatCannotBeCopiedChangesNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("missing file") << QStringLiteral("/files/none.nms");
    QTest::newRow("a folder") << QStringLiteral("/files");
    // Copying a file onto itself could empty it before it is read, so this case has to be refused
    // with the contents intact.
    QTest::newRow("the current file itself") << QStringLiteral("/data/Ostrel/Quorvane/snapshot.nms");
}

void TestMenuCommands::openSnapshotThatCannotBeCopiedChangesNothing()
{
    QFETCH(QString, source);
    QVERIFY(WriteFile(Snapshot(), "kept"));
    // The remembered folder depends on the tests that ran before, so it is compared with its value
    // at this point and not with a fixed path.
    const QString folderBefore = m_window->GetLastFolder();
    AnswerFileDialog(m_home->path() + source);
    m_window->OpenClicked();
    QCOMPARE(m_warnings, QStringList{QStringLiteral("スナップショットファイルが開けませんでした。")});
    QCOMPARE(ReadFile(Snapshot()), QByteArray("kept"));
    QCOMPARE(m_window->GetLastFolder(), folderBefore);
}

void TestMenuCommands::saveAs_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<QString>("target");
    // An empty warning marks a row in which saving must succeed.
    QTest::addColumn<QString>("warning");
    QTest::newRow("to a new file") << true << QStringLiteral("/files/saved.nms") << QString();
    QTest::newRow("over an older file") << true << QStringLiteral("/files/older.nms") << QString();
    QTest::newRow("onto itself") << true << QStringLiteral("/data/Ostrel/Quorvane/snapshot.nms")
                                 << QStringLiteral("スナップショットファイルを保存できませんでした。");
    QTest::newRow("no current snapshot")
        << false << QStringLiteral("/files/saved.nms")
        << QStringLiteral("スナップショットがありません。スナップショットボタンをクリックしてスナップショットを作成してください。");
}

void TestMenuCommands::saveAs()
{
    QFETCH(bool, current);
    QFETCH(QString, target);
    QFETCH(QString, warning);
    const QString path = m_home->path() + target;
    // An earlier row may have created saved.nms; without the removal, saving to a new file would
    // really be an overwrite. older.nms is rewritten for the same reason, so each row starts from
    // known contents.
    QFile::remove(m_home->path() + QStringLiteral("/files/saved.nms"));
    QVERIFY(WriteFile(m_home->path() + QStringLiteral("/files/older.nms"), "older"));
    if (current)
        QVERIFY(WriteFile(Snapshot(), "current network"));
    AnswerFileDialog(path);
    m_window->SaveAsClicked();
    QCOMPARE(m_warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    // Also covers saving onto itself, where target and snapshot are one file and the refusal must
    // not have touched it.
    if (current)
        QCOMPARE(ReadFile(Snapshot()), QByteArray("current network"));
    if (warning.isEmpty()) {
        QCOMPARE(ReadFile(path), QByteArray("current network"));
        QCOMPARE(m_window->GetLastFolder(), QFileInfo(path).absolutePath());
    }
}

void TestMenuCommands::labelImportAndExport()
{
    // Import: a label file replaces the current one; anything else does not.
    QVERIFY(WriteFile(Labels(), kLabelFile));
    const QString other = Files() + QStringLiteral("/other.nml");
    QVERIFY(WriteFile(other, kOtherLabelFile));
    AnswerFileDialog(other);
    m_window->ImportClicked();
    QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join('\n')));
    // The store takes the imported labels and keeps them in its own file.
    const QByteArray imported = ReadFile(Labels());
    // The file is searched for the label and not compared with kOtherLabelFile, as the store may
    // write it in its own form. The bytes read here then serve as the reference for the refused
    // imports and the export below.
    QVERIFY2(imported.contains("0a1b2c3d4e01") && imported.contains("\"imported\""), imported.constData());
    QCOMPARE(m_window->GetCModelInfo()->GetModelLabel(QByteArray::fromHex("0a1b2c3d4e01")), QStringLiteral("imported"));

    const QString notLabels = Files() + QStringLiteral("/notes.nml");
    // The TYPE line is the right one but stands under the wrong section, so the refusal has to
    // depend on [FORMAT] and not on the line alone.
    QVERIFY(WriteFile(notLabels, "[OTHER]\nTYPE = VESTRA_LABEL_QV\n"));
    AnswerFileDialog(notLabels);
    m_window->ImportClicked();
    QCOMPARE(m_warnings, QStringList{QStringLiteral("ラベル設定ファイルを開けませんでした。")});
    QCOMPARE(ReadFile(Labels()), imported);

    // A label file with a damaged line would lose labels: it is refused whole.
    m_warnings.clear();
    const QString damaged = Files() + QStringLiteral("/damaged.nml");
    // The header is valid and only the line "x", which has neither an equals sign nor values, is
    // wrong.
    QVERIFY(WriteFile(damaged, "[FORMAT]\nTYPE = VESTRA_LABEL_QV\nVERSION = 1.3\n\n[USER_SETTING]\nx\n"));
    AnswerFileDialog(damaged);
    m_window->ImportClicked();
    QCOMPARE(m_warnings, QStringList{QStringLiteral("ラベル設定ファイルを開けませんでした。")});
    QCOMPARE(ReadFile(Labels()), imported);

    // Export: a copy of the current file; without one, a warning.
    m_warnings.clear();
    const QString exported = Files() + QStringLiteral("/exported.nml");
    AnswerFileDialog(exported);
    m_window->ExportClicked();
    QVERIFY(m_warnings.isEmpty());
    QCOMPARE(ReadFile(exported), imported);
    // The prepared name is still exported.nml, so this second export aims at the file just
    // written; failing for want of a source must not damage it.
    QFile::remove(Labels());
    m_window->ExportClicked();
    QCOMPARE(m_warnings, QStringList{QStringLiteral("ラベル設定ファイルの保存に失敗しました。")});
    QCOMPARE(ReadFile(exported), imported);
}

void TestMenuCommands::labelCopiesIntoReadOnlyFoldersLoseNothing()
{
    QVERIFY(WriteFile(Labels(), kLabelFile));
    const QString exported = Files() + QStringLiteral("/exported.nml");
    QVERIFY(WriteFile(exported, "an earlier export"));
    // Lies in the home itself, outside the two folders whose listings are compared, and can be
    // reached while both are read-only.
    const QString incoming = m_home->path() + QStringLiteral("/incoming.nml");
    QVERIFY(WriteFile(incoming, kOtherLabelFile));
    // Hidden files are listed too, since temporary files often have names that start with a dot.
    const QStringList filesBefore = QDir(Files()).entryList(QDir::Files | QDir::Hidden);
    const QStringList dataBefore = QDir(DataFolder()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(QFile::setPermissions(DataFolder(), kReadOnlyFolder));
    QVERIFY(QFile::setPermissions(Files(), kReadOnlyFolder));
    {
        // The block limits the switch to the two commands. Leaving it, also through a failed
        // QVERIFY, runs the destructor, so the checks that follow have the former rights again.
        CAsUnprivileged unprivileged;
        QVERIFY(unprivileged.Ok());
        AnswerFileDialog(exported);
        m_window->ExportClicked();
        AnswerFileDialog(incoming);
        m_window->ImportClicked();
    }
    // Reopened before the comparisons, because a failing QCOMPARE returns from the function at
    // once.
    QFile::setPermissions(DataFolder(), kOpenFolder);
    QFile::setPermissions(Files(), kOpenFolder);
    // The warnings must come in the order of the commands, export first. The extra parentheses
    // keep the macro from taking the comma inside the braces as the end of its argument.
    QCOMPARE(m_warnings, (QStringList{QStringLiteral("ラベル設定ファイルの保存に失敗しました。"),
                                      QStringLiteral("ラベル設定ファイルを開けませんでした。")}));
    QCOMPARE(ReadFile(exported), QByteArray("an earlier export"));
    QCOMPARE(ReadFile(Labels()), kLabelFile);
    // No half-written temporary file is left behind either.
    QCOMPARE(QDir(Files()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    QCOMPARE(QDir(DataFolder()).entryList(QDir::Files | QDir::Hidden), dataBefore);
}

void TestMenuCommands::aboutBoxShowsTheBuildsVersion()
{
    TZNmonitor::StVersionInfo version;
    TZNmonitor::GetVersionInfo(&version);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version.productVersion).hasMatch());
    QCOMPARE(version.fileVersion, version.productVersion);
    QVERIFY(!version.productName.isEmpty());
    QVERIFY(!version.legalCopyright.isEmpty());
    QVERIFY(version.reserved.isEmpty());
    QString shown;
    // Fires inside the box's event loop, which only starts in the call below, and just reads the
    // texts. The box is left to the answerer, whose tick closes it and lets aboutMenuClicked
    // return.
    QTimer::singleShot(0, this, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            shown = box->windowTitle() + QLatin1Char('|') + box->text();
    });
    m_window->aboutMenuClicked();
    QVERIFY2(shown.startsWith(QStringLiteral("バージョン情報|<h2>") + version.productName + QLatin1Char(' ')
                              + version.productVersion + QStringLiteral("</h2>")),
             qPrintable(shown));
}

void TestMenuCommands::baseSettingsFollowUps_data()
{
    QTest::addColumn<Change>("change");
    // The BaseSettingChanged values expected for the change, in the order of emission. A row's new
    // values must differ from the settings in force, or there is nothing to announce.
    QTest::addColumn<QList<int>>("taken");
    QTest::newRow("nothing") << Change([](Settings &) {}) << QList<int>{};
    QTest::newRow("search interval") << Change([](Settings &s) { s.timeIntSlave = 7; })
                                     << QList<int>{TZNmonitor::eSetTimeIntSlave};
    QTest::newRow("loss count") << Change([](Settings &s) { s.numLossSlave = 9; })
                                << QList<int>{TZNmonitor::eSetNumLossSlave};
    // The interval of 0 that comes with the switched-off function must not count as a change of
    // its own, so one signal is expected and not two.
    QTest::newRow("function status off, interval kept")
        << Change([](Settings &s) {
               s.funcStatus = false;
               s.funcStatusInterval = 0;
           })
        << QList<int>{TZNmonitor::eSetFuncStatus};
    QTest::newRow("bandwidth usage interval only") << Change([](Settings &s) { s.bandwidthUsageInterval = 30; })
                                                   << QList<int>{TZNmonitor::eSetBandwidthUsageInterval};
    QTest::newRow("terminal interval and map size")
        << Change([](Settings &s) {
               s.termInfoInterval = 600;
               s.wholeMapPrintSize = 1;
           })
        << QList<int>{TZNmonitor::eSetTermInfoInterval, TZNmonitor::eSetWholeMapPrintSize};
    QTest::newRow("alive check trio") << Change([](Settings &s) {
        s.executionInterval = 20;
        s.waitResponse = 5;
        s.numDownDetect = 8;
    }) << QList<int>{TZNmonitor::eSetExecutionInterval, TZNmonitor::eSetWaitResponse, TZNmonitor::eSetNumDownDetect};
    QTest::newRow("compare terminals") << Change([](Settings &s) { s.compTargetDevice = !s.compTargetDevice; })
                                       << QList<int>{TZNmonitor::eSetCompTargetDevice};
}

void TestMenuCommands::baseSettingsFollowUps()
{
    QFETCH(Change, change);
    QFETCH(QList<int>, taken);
    const Settings before = m_window->GetBaseSettings();
    // The change works on a full copy of the current settings, so the fields a row does not name
    // stay equal and must not be announced.
    Settings values = before;
    change(values);
    QSignalSpy spy(m_window.get(), &TZNmonitor::BaseSettingChanged);
    m_window->ApplyBaseSettings(values);
    QList<int> emitted;
    for (const QList<QVariant> &call : qAsConst(spy))
        emitted << call.at(0).toInt();
    QCOMPARE(emitted, taken);
    const Settings after = m_window->GetBaseSettings();
    QCOMPARE(after.timeIntSlave, values.timeIntSlave);
    QCOMPARE(m_window->GetMoniTimeIntSlave(), values.timeIntSlave);
    QCOMPARE(after.numLossSlave, values.numLossSlave);
    QCOMPARE(after.funcStatus, values.funcStatus);
    // An interval switched off reads 0 and is kept for the next time on.
    QCOMPARE(after.funcStatusInterval, before.funcStatusInterval);
    // With the function switched off and a stored interval N, the applied values carry 0, the
    // settings still report N and this getter gives 0.
    QCOMPARE(m_window->GetMoniTimeIntFuncStatus(), values.funcStatus ? before.funcStatusInterval : 0);
    QCOMPARE(m_window->GetMoniTimeIntBandwidthusage(), values.bandwidthUsageInterval);
    QCOMPARE(m_window->GetMoniTimeIntTermInfo(), values.termInfoInterval);
    QCOMPARE(m_window->GetMoniTimeIntExecution(), values.executionInterval);
    QCOMPARE(m_window->GetMoniTimeWaitResponse(), values.waitResponse);
    QCOMPARE(m_window->GetMoniNumDownDetect(), values.numDownDetect);
    QCOMPARE(after.compTargetDevice, values.compTargetDevice);
    QCOMPARE(after.wholeMapPrintSize, values.wholeMapPrintSize);
    // Puts the settings back so that the next row starts from the same values. The signals this
    // emits no longer matter, as the list was taken above.
    m_window->ApplyBaseSettings(before);
}

void TestMenuCommands::baseSettingsPoeTimersRestart()
{
    const Settings before = m_window->GetBaseSettings();
    // Two timers of a minute each, too long to fire during the test. They belong to the window,
    // whose timers alone are listed below.
    m_window->AddPoeRestartTimer(m_window->startTimer(60000));
    m_window->AddPoeRestartTimer(m_window->startTimer(60000));
    const QList<int> old = m_window->GetPoeRestartTimerIds();
    Settings values = before;
    // One more than the current value guarantees a real change whatever the setting is.
    values.stopPoe = before.stopPoe + 1;
    QSignalSpy spy(m_window.get(), &TZNmonitor::BaseSettingChanged);
    m_window->ApplyBaseSettings(values);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(TZNmonitor::eSetStopPoe));
    // Each entry runs a timer of the new time.
    const QList<int> now = m_window->GetPoeRestartTimerIds();
    QCOMPARE(now.size(), old.size());
    // Asks the event dispatcher for the timers that really run on the window, so an id in the list
    // whose timer was stopped is noticed.
    const QList<QAbstractEventDispatcher::TimerInfo> running =
        QAbstractEventDispatcher::instance()->registeredTimers(m_window.get());
    for (int id : now) {
        const auto found = std::find_if(running.cbegin(), running.cend(),
                                        [id](const QAbstractEventDispatcher::TimerInfo &t) { return t.timerId == id; });
        QVERIFY(found != running.cend());
        // The setting is in seconds and the timer in milliseconds: a stopPoe of 5 has to give
        // 5000.
        QCOMPARE(found->interval, values.stopPoe * 1000);
    }
    QCOMPARE(m_window->GetMoniTimeStopPoe(), values.stopPoe);
    m_window->ApplyBaseSettings(before);
    // Restoring the settings changes the stop time again, so the ids are read afresh; those in now
    // may be out of date by then.
    for (int id : m_window->GetPoeRestartTimerIds())
        m_window->killTimer(id);
}

void TestMenuCommands::baseSettingsDialogRun_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QList<int>>("taken");
    QTest::newRow("accepted change") << "lineEditTimeIntervalSlave" << "7" << true << true
                                     << QList<int>{TZNmonitor::eSetTimeIntSlave};
    QTest::newRow("cancelled change") << "lineEditTimeIntervalSlave" << "7" << true << false << QList<int>{};
    // Accept is asked for here, but the driver cannot click a disabled button and rejects the
    // dialog, so no signal is expected.
    QTest::newRow("out of range keeps OK off") << "lineEditTimeIntervalSlave" << "11" << false << true
                                               << QList<int>{};
    QTest::newRow("terminal interval below 10") << "lineEditTimeIntervalTermlInfo" << "9" << false << true
                                                << QList<int>{};
}

void TestMenuCommands::baseSettingsDialogRun()
{
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(bool, okEnabled);
    QFETCH(bool, accept);
    QFETCH(QList<int>, taken);
    const Settings before = m_window->GetBaseSettings();
    // Starts as the opposite of what is expected, so the comparison fails if the driver never got
    // as far as reading the button.
    bool okWas = !okEnabled;
    // Captures local variables by reference. That holds because the command below returns only
    // after the dialog has closed, while these variables still exist.
    m_dialogDriver = [&](QWidget *dialog) {
        auto *line = dialog->findChild<QLineEdit *>(edit);
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"));
        // With a widget missing, the dialog is still rejected; otherwise it would stay open with
        // its driver used up.
        if (!line || !ok) {
            static_cast<QDialog *>(dialog)->reject();
            return;
        }
        line->setText(text);
        // Read straight after setText, so the dialog has to judge the text as it changes and not
        // only on OK.
        okWas = ok->isEnabled();
        if (accept && ok->isEnabled())
            ok->click();
        else
            static_cast<QDialog *>(dialog)->reject();
    };
    QSignalSpy spy(m_window.get(), &TZNmonitor::BaseSettingChanged);
    m_window->basicSettingClicked();
    QVERIFY(!m_dialogDriver);
    QCOMPARE(okWas, okEnabled);
    QList<int> emitted;
    for (const QList<QVariant> &call : qAsConst(spy))
        emitted << call.at(0).toInt();
    QCOMPARE(emitted, taken);
    // The rows that expect a signal all edit the search interval, so the text can be compared with
    // it directly, here 7.
    if (!taken.isEmpty())
        QCOMPARE(m_window->GetMoniTimeIntSlave(), text.toInt());
    else
        QCOMPARE(m_window->GetMoniTimeIntSlave(), before.timeIntSlave);
    // The dialog is gone after the command.
    QVERIFY(m_window->findChildren<BaseSettingDialog *>().isEmpty());
    m_window->ApplyBaseSettings(before);
}

void TestMenuCommands::vlanRegistrationCommand()
{
    QList<vlanData> before;
    m_window->GetVlanIdList(&before);
    auto *action = m_window->findChild<QAction *>(QStringLiteral("actionVlanIdSetting"));
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    QString title;
    // Starts as true, the unwanted state, so the check below cannot pass unless the driver has
    // read the flags.
    bool helpButton = true;
    m_dialogDriver = [&](QWidget *dialog) {
        title = dialog->windowTitle();
        helpButton = dialog->windowFlags() & Qt::WindowContextHelpButtonHint;
        auto *add = dialog->findChild<QPushButton *>(QStringLiteral("settingAdd"));
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("settingOK"));
        if (!add || !ok) {
            dialog->close();
            return;
        }
        // Adds the entry that the dialog proposes, without editing it, and confirms.
        add->click();
        ok->click();
    };
    // Returns only when the dialog has closed, so the checks below see the finished list.
    action->trigger();
    QVERIFY(!m_dialogDriver);
    QCOMPARE(title, QStringLiteral("VLANの登録"));
    QVERIFY(!helpButton);
    QList<vlanData> after;
    m_window->GetVlanIdList(&after);
    QCOMPARE(after.size(), before.size() + 1);
    QCOMPARE(after.first(), (vlanData{1, 1, QStringLiteral("default"), 0}));
    // Number 2 and VLAN 101 are expected only as long as both are free in the list beforehand,
    // which is why the test restores the old list at its end.
    QVERIFY(after.contains(vlanData{2, 101, QStringLiteral("VLAN101"), 0}));
    QFile file(Labels());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // In the file the VLAN id is the key and the name comes before the number: {2, 101, "VLAN101"}
    // becomes 101 = "VLAN101", "2". The default entry for VLAN 1 is in the list but is not
    // written.
    QVERIFY2(written.contains("[VLAN_LIST]\n101 = \"VLAN101\", \"2\"\n"), written.constData());
    QVERIFY(!written.contains("\n1 = \"default\""));
    m_window->SetVlanIdList(before);
}

// The settings window reads the registered list when it opens: a VLAN that
// the registration dialog added is in its list and its VLAN rows on the
// next opening.
void TestMenuCommands::registeredVlanReachesTheSettingsWindow()
{
    QList<vlanData> before;
    m_window->GetVlanIdList(&before);
    const QByteArray mac = QByteArray::fromHex("0a1b2c3d4e24");
    // The address needs a known model before the settings window is opened for it; 0 is the
    // success value.
    QCOMPARE(m_window->GetCModelInfo()->SetModelDataModelName(mac, QStringLiteral("GRV8675-24G")), 0);
    CGRV8675SettingDisplay *display = m_window->GetSettingDisplay();
    QVERIFY(display);
    // The answerer leaves the settings window alone while it is open.
    m_answerer.stop();
    // This first opening shows the list as it was. The same display object is used again later, so
    // the longer list then proves that it was read anew.
    QVERIFY(m_window->OpenSwitchSettingWindow(mac));
    QCOMPARE(display->GetVlanList().size(), before.size());
    display->close();
    // Needed again from here, because the registration dialog is driven by this timer.
    m_answerer.start(20);

    m_dialogDriver = [](QWidget *dialog) {
        auto *add = dialog->findChild<QPushButton *>(QStringLiteral("settingAdd"));
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("settingOK"));
        if (!add || !ok) {
            dialog->close();
            return;
        }
        add->click();
        ok->click();
    };
    m_window->findChild<QAction *>(QStringLiteral("actionVlanIdSetting"))->trigger();
    QVERIFY(!m_dialogDriver);
    QList<vlanData> after;
    m_window->GetVlanIdList(&after);
    QList<vlanData> added;
    // The new entry is found by comparing the lists, so the test does not depend on the number or
    // name the dialog proposes.
    for (const vlanData &v : qAsConst(after)) {
        if (!before.contains(v))
            added << v;
    }
    QCOMPARE(added.size(), 1);

    m_answerer.stop();
    QVERIFY(m_window->OpenSwitchSettingWindow(mac));
    const QList<vlanData> shown = display->GetVlanList();
    QCOMPARE(shown.size(), after.size());
    const int at = shown.indexOf(added.first());
    // indexOf gives -1 for a missing entry, and 0 would put the new VLAN ahead of all the others;
    // it has to come after the first.
    QVERIFY(at > 0);
    auto *table = display->findChild<QTableWidget *>(QStringLiteral("tableWidget_switch"));
    QVERIFY(table);
    // List position and table row run in parallel: position 1 is the row right after
    // SW_ITEM_VLAN_1. The rows may be filled only as events are processed, so the check repeats
    // for up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(table->item(SW_ITEM_VLAN_1 + at, 2)->text().contains(added.first().name), 5000);
    display->close();
    m_answerer.start(20);
    m_window->SetVlanIdList(before);
}

TZN_TEST_MAIN(TestMenuCommands)
#include "tst_menu_commands.moc"
