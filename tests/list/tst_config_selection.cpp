// The CONFIG file and folder selection dialogs without a switch: the folder
// search (any letter case, subfolders, no colons, no link loops), the
// missing-file message that starts nothing, the one-for-all choice only for
// one model, the per-agent choices, and the export's run folder.

#include "configapplyselfiledialog.h"
#include "configsaveseldirdialog.h"
#include "file_chooser.h"
#include "private_home.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Gives six bytes that differ in the last one: 1 ends in 01, 26 in 1a. n must stay within 0 to
// 255, because a larger number needs a third hex digit, which the padding does not cut off.
QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("aabbccddee") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

// Builds the entry that the dialogs find in the services' list by its MAC address. Agent 1 has the
// route "PC", agent 3 the route "PC-2" and the name "sw3".
SlavesInfo Agent(int n, const QString &model)
{
    SlavesInfo agent;
    agent.m_route = n == 1 ? QStringLiteral("PC") : QStringLiteral("PC-%1").arg(n - 1);
    agent.m_deviceName = QStringLiteral("sw%1").arg(n);
    agent.m_modelName = model;
    agent.m_macAddr = MacOf(n);
    agent.m_configCheck = 1;
    return agent;
}

// Makes the missing parent folders first, because opening a file for writing does not create them.
// A QVERIFY that fails here ends this helper, not the test that called it.
void Touch(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x\n");
}

} // namespace

class TestConfigSelection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void folderSearch();
    void missingFilesStartNothing();
    void oneForAllOnlyForOneModel_data();
    void oneForAllOnlyForOneModel();
    void perAgentChoices();
    void runFolder();

private:
    // Shared by all tests of this class, so each one works in a subfolder of its own, such as
    // "search" or "partial", and does not see the files of the others.
    QTemporaryDir m_dir;
    CTestServices m_services;
    QStringList m_answers;   // the chooser's answers, in order
};

void TestConfigSelection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
    CMainWindowServices::SetServices(&m_services);
    // Answers in place of a real file dialog, which would block the test. With the list used up it
    // returns an empty string, the same as a cancelled choice; perAgentChoices relies on that.
    SetFileChooserFunction([this](QWidget *, EChooserKind, const QString &, const QString &, const QString &) {
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    });
}

void TestConfigSelection::cleanupTestCase()
{
    // The function set in initTestCase captures this object, so it is taken out before the object
    // is gone.
    SetFileChooserFunction(nullptr);
    CMainWindowServices::SetServices(nullptr);
}

void TestConfigSelection::init()
{
    // An answer left over from a test that failed early would otherwise go to the first chooser of
    // the next test.
    m_answers.clear();
    // Filled again before every test because oneForAllOnlyForOneModel replaces the third entry.
    // All three share one model here, which is the case where one file for all is offered.
    m_services.m_slaves = {Agent(1, QStringLiteral("GRV9768-10KZ")), Agent(2, QStringLiteral("GRV9768-10KZ")),
                           Agent(3, QStringLiteral("GRV9768-10KZ"))};
}

void TestConfigSelection::folderSearch()
{
    const QString root = m_dir.filePath(QStringLiteral("search"));
    // Upper case, in a subfolder: found.
    Touch(root + QStringLiteral("/site/a/AA_BB_CC_DD_EE_01.conf"));
    // Named with colons: not the agent's file.
    Touch(root + QStringLiteral("/aa:bb:cc:dd:ee:02.conf"));
    // A loop of links in the tree, and a link to a folder elsewhere.
    QVERIFY(QFile::link(root + QStringLiteral("/site"), root + QStringLiteral("/site/a/loop")));
    // This link leads back to the root of the search. Followed blindly it would give
    // site/up/site/up and so on without end, so the test returning at all is part of the check.
    QVERIFY(QFile::link(root, root + QStringLiteral("/site/up")));
    const QHash<QString, QString> index = ConfigApplySelFileDialog::IndexConfigFolder(root);
    // The key is the file name in lower case, while the value keeps the spelling on the disk: a
    // path in lower case would not open on a file system that tells the cases apart.
    QCOMPARE(index.value(QStringLiteral("aa_bb_cc_dd_ee_01.conf")), root + QStringLiteral("/site/a/AA_BB_CC_DD_EE_01.conf"));
    QVERIFY(!index.contains(QStringLiteral("aa_bb_cc_dd_ee_02.conf")));

    ConfigApplySelFileDialog dialog({MacOf(1)});
    dialog.show();
    // The folder mode is chosen first, then the folder; GetSelectMode() reports this mode as 2.
    dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_dir"))->click();
    QCOMPARE(dialog.GetSelectMode(), 2);
    // Queued before the click, because the chooser is called while click() is still running.
    m_answers << root;
    dialog.findChild<QPushButton *>(QStringLiteral("pushButtonFileSelDir"))->click();
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"))->isEnabled());
    QCOMPARE(dialog.GetConfigFilePath(MacOf(1)), root + QStringLiteral("/site/a/AA_BB_CC_DD_EE_01.conf"));
    // The dialog was opened for agent 1 alone, and the tree holds agent 2's address only in the
    // form with colons. An agent without a file gives an empty path, not an error.
    QCOMPARE(dialog.GetConfigFilePath(MacOf(2)), QString());
}

void TestConfigSelection::missingFilesStartNothing()
{
    const QString root = m_dir.filePath(QStringLiteral("partial"));
    // Agent 2 alone gets a file, so agents 1 and 3 must be reported and the import must not begin
    // for agent 2 either.
    Touch(root + QStringLiteral("/aa_bb_cc_dd_ee_02.conf"));
    ConfigApplySelFileDialog dialog({MacOf(1), MacOf(2), MacOf(3)});
    dialog.show();
    dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_dir"))->click();
    m_answers << root;
    dialog.findChild<QPushButton *>(QStringLiteral("pushButtonFileSelDir"))->click();

    QString details;
    bool detailsShown = false;
    bool started = false;
    // Queued before Execute is clicked, because that click does not return while a modal box is
    // open. The timer then fires inside the box's own event loop, reads the box and closes it.
    QTimer::singleShot(0, [&]() {
        (void)QTest::qWaitFor([&]() { return QApplication::activeModalWidget() != nullptr; }, 10000);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Another modal window, or none within the 10 seconds, counts as a started import. Such a
        // window is closed so that the click below can return and the test can report its failure.
        if (!box || box->objectName() != QLatin1String("ConfigMissingFiles")) {
            started = true;
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        details = box->detailedText();
        // The details are open from the start: their text view is shown.
        for (QWidget *child : box->findChildren<QWidget *>(QStringLiteral("qt_msgbox_detailedtext")))
            detailsShown = detailsShown || child->isVisible();
        // Falls back to any visible text edit in the box when no visible widget was found under
        // that object name, so the check does not hang on a name internal to Qt.
        if (!detailsShown) {
            for (QWidget *child : box->findChildren<QWidget *>()) {
                if (child->inherits("QTextEdit"))
                    detailsShown = detailsShown || child->isVisible();
            }
        }
        box->button(QMessageBox::Ok)->click();
    });
    dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"))->click();
    QVERIFY(!started);
    // One line per missing file, in the order of the agents, with the device name and the file
    // name looked for. sw2 has its file and must not appear.
    QCOMPARE(details, QStringLiteral("sw1 (aa_bb_cc_dd_ee_01.conf)\nsw3 (aa_bb_cc_dd_ee_03.conf)\n"));
    QVERIFY(detailsShown);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    // The agents without a file are not dropped from the list: all three are still there for
    // another try with a different folder.
    QCOMPARE(dialog.ExecutionList().size(), 3);
}

void TestConfigSelection::oneForAllOnlyForOneModel_data()
{
    QTest::addColumn<QString>("thirdModel");
    QTest::addColumn<bool>("offered");
    QTest::newRow("one model") << QStringLiteral("GRV9768-10KZ") << true;
    QTest::newRow("two models") << QStringLiteral("GRV5897-8G") << false;
}

void TestConfigSelection::oneForAllOnlyForOneModel()
{
    QFETCH(QString, thirdModel);
    QFETCH(bool, offered);
    // Changed before the dialog is built, so the dialog sees the third agent's model from the
    // start. init() restores the list for the next row.
    m_services.m_slaves[2] = Agent(3, thirdModel);
    ConfigApplySelFileDialog dialog({MacOf(1), MacOf(2), MacOf(3)});
    dialog.show();
    auto *all = dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_All"));
    QCOMPARE(all->isEnabled(), offered);
    // Another mode and back does not offer it either.
    dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_dir"))->click();
    dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_every"))->click();
    QCOMPARE(all->isEnabled(), offered);
    // False in both rows: even where one file for all is offered, its button stays disabled while
    // another mode is selected.
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonFileSelAll"))->isEnabled(), false);
}

void TestConfigSelection::perAgentChoices()
{
    ConfigApplySelFileDialog dialog({MacOf(1), MacOf(2)});
    dialog.show();
    auto *execute = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"));
    // The buttons of all agents share one object name, so the MAC address text in the accessible
    // name picks the right one. Returns null when the agent has no button, which is checked before
    // the first click.
    auto buttonOf = [&](int n) -> QPushButton * {
        for (QPushButton *button : dialog.findChildren<QPushButton *>(QStringLiteral("ConfigFileSelBtn"))) {
            if (button->accessibleName() == ConvertMacAddressToHexString(MacOf(n)))
                return button;
        }
        return nullptr;
    };
    QVERIFY(buttonOf(1) && buttonOf(2));
    QVERIFY(!execute->isEnabled());
    // No file is created at these paths: the test is about which choice belongs to which agent and
    // when Execute is enabled, not about reading a file.
    m_answers << QStringLiteral("/configs/one.conf");
    buttonOf(1)->click();
    // One file for two agents is not enough; Execute waits until each of them has its own.
    QVERIFY(!execute->isEnabled());
    m_answers << QStringLiteral("/configs/two.conf");
    buttonOf(2)->click();
    QVERIFY(execute->isEnabled());
    // A cancelled chooser keeps the agent's earlier file.
    buttonOf(1)->click();
    // Both queued answers are used up by now, so the third click got an empty string. It must
    // neither clear the path nor disable Execute again.
    QCOMPARE(dialog.GetConfigFilePath(MacOf(1)), QStringLiteral("/configs/one.conf"));
    QCOMPARE(dialog.GetConfigFilePath(MacOf(2)), QStringLiteral("/configs/two.conf"));
    QVERIFY(execute->isEnabled());
}

void TestConfigSelection::runFolder()
{
    const QString parent = m_dir.filePath(QStringLiteral("exports"));
    // The parent has to exist beforehand: CreateRunFolder makes the run's folder in it but not the
    // parent itself, as the "gone" case below shows.
    QVERIFY(QDir().mkpath(parent));
    QString error;
    const QString first = ConfigSaveSelDirDialog::CreateRunFolder(parent, &error);
    const QString second = ConfigSaveSelDirDialog::CreateRunFolder(parent, &error);
    QVERIFY2(!first.isEmpty() && !second.isEmpty(), qPrintable(error));
    // The two calls can fall within the same second, so a time in the name is not enough to tell
    // the folders apart.
    QVERIFY(first != second);
    QVERIFY(QFileInfo(first).fileName().startsWith(QStringLiteral("config_")));
    QVERIFY(QFileInfo(first).isDir() && QFileInfo(second).isDir());
    // Within one second the second run gets a suffix instead of failing.
    const QString base = CreateConfigFileNameWithTime(parent);
    // mkdir fails if one of the runs above has already taken this name, which is why an existing
    // folder is accepted too. Either way the name is in use when the third folder is asked for.
    QVERIFY(QDir().mkdir(base) || QFileInfo(base).isDir());
    const QString third = ConfigSaveSelDirDialog::CreateRunFolder(parent, &error);
    QVERIFY(QFileInfo(third).isDir());
    QVERIFY(third != base);

    // A folder that is gone: the reason, shown to the user, and nothing starts.
    const QString gone = m_dir.filePath(QStringLiteral("gone"));
    // An empty path is the sign of failure; the reason is then in error.
    QVERIFY(ConfigSaveSelDirDialog::CreateRunFolder(gone, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    ConfigSaveSelDirDialog dialog({MacOf(1)});
    dialog.show();
    m_answers << gone;
    dialog.findChild<QPushButton *>(QStringLiteral("pushButtonDirSelect"))->click();
    QString shown;
    // Answers the box from within its own event loop, because the click on Execute returns only
    // after the box is closed. If no box comes, shown stays empty and the comparison below fails.
    QTimer::singleShot(0, [&]() {
        (void)QTest::qWaitFor([&]() { return QApplication::activeModalWidget() != nullptr; }, 10000);
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->objectName();
            box->button(QMessageBox::Ok)->click();
        }
    });
    dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"))->click();
    QCOMPARE(shown, QStringLiteral("ConfigRunFolderError"));
    QVERIFY(dialog.isVisible());
    // Unlike the import dialog, whose list still holds its agents after a refused start, this one
    // must have none when the run folder could not be made.
    QVERIFY(dialog.ExecutionList().isEmpty());
}

TZN_TEST_MAIN(TestConfigSelection)
#include "tst_config_selection.moc"
