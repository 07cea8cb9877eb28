// The firmware update of one agent against simulated switches: the states
// 0 → 1 → 2 → 3 → 1 of a whole transfer, with the progress taken from the
// store's notice for the dialog's own MAC (no opener in between); the abort
// 3 → 4 → 1, the GUI thread running events while the abort waits; the
// message when the controller is busy with another transfer; another model's
// image refused;
// the return to 1 when no progress comes; Escape and close ignored while a
// transfer runs; files that are not read (no regular file, unreadable, too
// large) and every file for an agent whose model is not known, refused with
// the reason.

#include "fw_image_builder.h"
#include "box_answers.h"
#include "chosen_paths.h"
#include "file_chooser.h"
#include "firmupdatedialog.h"
#include "firmware_image.h"
#include "network_controller.h"
#include "private_home.h"
#include "sim_rig.h"
#include "gui_turn.h"
#include "test_services.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

constexpr int kTimeoutPercent = 50;
const QString kModel = QStringLiteral("GRV9768-10KZ");

QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("0240000000") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

} // namespace

class TestFirmupdateDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void wholeTransfer();
    void abortKeepsGuiRunning();
    void busyControllerSaysSo();
    void otherModelRefused();
    void noProgressReturnsToReady();
    void refusedFiles_data();
    void refusedFiles();

private:
    QString Build(const QString &name, const QStringList &arguments);
    bool StartRig(int agents);
    // Answers the next message box with its default button and returns its text.
    void AnswerNextBox(QString *text);

    QTemporaryDir m_dir;
    QMap<QString, QString> m_images;
    QString m_answer;
    CSimRig m_rig;
    bool m_simReady = false;
};

QString TestFirmupdateDialog::Build(const QString &name, const QStringList &arguments)
{
    return BuildFirmwareImage(m_dir.filePath(name + QStringLiteral(".bin")), arguments);
}

void TestFirmupdateDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
    const QList<QPair<QString, QStringList>> images{
        {"small", {"--model", kModel, "--fields", "2,1,5,0", "--size", "60000"}},
        {"large", {"--model", kModel, "--fields", "2,1,5,0", "--size", "3000000"}},
        {"other", {"--model", "GRV6958-5G", "--fields", "3,0,2,0", "--size", "6000"}},
    };
    for (const auto &image : images) {
        const QString path = Build(image.first, image.second);
        QVERIFY2(!path.isEmpty(), qPrintable(image.first));
        m_images.insert(image.first, path);
    }
    SetFileChooserFunction([this](QWidget *, EChooserKind, const QString &, const QString &, const QString &) {
        return m_answer;
    });
    m_simReady = CSimSession::Available();
}

void TestFirmupdateDialog::cleanup()
{
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

bool TestFirmupdateDialog::StartRig(int agents)
{
    QJsonArray list;
    for (int n = 1; n <= agents; ++n)
        list << QJsonObject{{"name", QStringLiteral("sw%1").arg(n)},
                            {"mac", CSimSession::MacText(MacOf(n))},
                            {"model", kModel},
                            {"restart_silence", 2},
                            {"params", QJsonArray{QJsonObject{{"key", "firmware-revision"}, {"value", "Rev.1.00.00"}}}}};
    const QByteArray scenario = QJsonDocument(QJsonObject{{"agents", list}}).toJson(QJsonDocument::Compact);
    QString error;
    if (!m_rig.StartSession(scenario, 600, &error)) {
        qWarning() << error;
        return false;
    }
    m_rig.m_services.m_store = &m_rig.m_store;
    // Small windows: many notices per transfer, and a large image takes a while.
    m_rig.m_services.m_settingIni[0] = QStringLiteral("1");
    for (int n = 1; n <= agents; ++n)
        m_rig.m_store.Add(MacOf(n), kModel, QStringLiteral("Rev.1.00.00"));
    CNetworkController *controller = m_rig.StartController<CNetworkController>(&error);
    if (!controller) {
        qWarning() << error;
        return false;
    }
    controller->SetTimeoutPercent(kTimeoutPercent);
    return true;
}

void TestFirmupdateDialog::AnswerNextBox(QString *text)
{
    // Polls from the event loop, so that it also answers a box that opens
    // later inside another wait.
    auto *poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [poll, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        *text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start();
}

void TestFirmupdateDialog::wholeTransfer()
{
    REQUIRE_SIM();
    QVERIFY(StartRig(1));
    firmupdatedialog dialog(MacOf(1));
    QList<int> states{dialog.GetState()};
    connect(&dialog, &firmupdatedialog::StateChanged, this, [&states](int s) {
        if (states.last() != s)
            states << s;
    });
    dialog.show();
    m_answer = m_images.value("small");
    dialog.on_pushButtonFileSelect_clicked();
    QCOMPARE(dialog.GetState(), 1);
    auto *update = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonUpdate"));
    update->click();
    QCOMPARE(dialog.GetState(), 2);
    QCOMPARE(update->text(), QStringLiteral("ファームウェア更新要求中"));
    // No close while the update is requested or running.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.GetState() == 1, 60000 * TimingSlack());
    QCOMPARE(states, (QList<int>{0, 1, 2, 3, 1}));
    QVERIFY(!QApplication::overrideCursor());
    const QJsonObject bulk = m_rig.Sim(QStringLiteral("bulk sw1")).value("bulk").toObject();
    QCOMPARE(bulk.value("crc_ok").toBool(), true);
}

void TestFirmupdateDialog::abortKeepsGuiRunning()
{
    REQUIRE_SIM();
    QVERIFY(StartRig(1));
    firmupdatedialog dialog(MacOf(1));
    QList<int> states{dialog.GetState()};
    connect(&dialog, &firmupdatedialog::StateChanged, this, [&states](int s) {
        if (states.last() != s)
            states << s;
    });
    dialog.show();
    m_answer = m_images.value("large");
    dialog.on_pushButtonFileSelect_clicked();
    auto *update = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonUpdate"));
    update->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.GetState() == 3, 60000 * TimingSlack());
    QCOMPARE(update->text(), QStringLiteral("ファームウェア更新中断"));

    // The transfer's final notice is held on the transfer thread until the
    // GUI thread has run an event: the abort (which waits for the transfer
    // to end) cannot have finished meanwhile, so the GUI thread handled that
    // event while the abort was still pending. A GUI thread that waited for
    // the transfer would never get to it.
    std::atomic<int> heldNotices{0};
    std::atomic<bool> guiTurned{false};
    int stateWhilePending = -1;
    QMetaObject::Connection hold = connect(
        &m_rig.m_store, &CTestStore::NotifyStatusFWUpdateOf, this,
        [&](QByteArray mac, qint64 value, int, int, int) {
            if (mac != MacOf(1) || value >= 0 || QThread::currentThread() == qApp->thread() || heldNotices++ != 0)
                return;
            guiTurned.store(GuiThreadTurnsWhilePending([&] { stateWhilePending = dialog.GetState(); }));
        },
        Qt::DirectConnection);
    update->click();
    QCOMPARE(dialog.GetState(), 4);
    QCloseEvent close;
    QCoreApplication::sendEvent(&dialog, &close);
    QVERIFY(!close.isAccepted());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.GetState() == 1, 60000 * TimingSlack());
    disconnect(hold);
    QCOMPARE(states, (QList<int>{0, 1, 2, 3, 4, 1}));
    // The GUI thread went on while the abort waited for the transfer.
    QCOMPARE(heldNotices.load(), 1);
    QVERIFY(guiTurned.load());
    QCOMPARE(stateWhilePending, 4);
}

void TestFirmupdateDialog::busyControllerSaysSo()
{
    REQUIRE_SIM();
    QVERIFY(StartRig(2));
    firmupdatedialog first(MacOf(1));
    firmupdatedialog second(MacOf(2));
    first.show();
    second.show();
    m_answer = m_images.value("large");
    first.on_pushButtonFileSelect_clicked();
    m_answer = m_images.value("small");
    second.on_pushButtonFileSelect_clicked();
    first.findChild<QPushButton *>(QStringLiteral("pushButtonUpdate"))->click();
    QCOMPARE(first.GetState(), 2);

    QString text;
    AnswerNextBox(&text);
    second.findChild<QPushButton *>(QStringLiteral("pushButtonUpdate"))->click();
    QVERIFY(text.startsWith(QStringLiteral("他のファームウェア更新を実行中のため")));
    QCOMPARE(second.GetState(), 1);

    // The first one's progress reaches it alone.
    QTRY_VERIFY_WITH_TIMEOUT(first.GetState() == 3, 60000 * TimingSlack());
    QCOMPARE(second.GetState(), 1);
    first.findChild<QPushButton *>(QStringLiteral("pushButtonUpdate"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(first.GetState() == 1, 60000 * TimingSlack());
}

void TestFirmupdateDialog::otherModelRefused()
{
    REQUIRE_SIM();
    QVERIFY(StartRig(1));
    firmupdatedialog dialog(MacOf(1));
    dialog.show();
    QString text;
    AnswerNextBox(&text);
    m_answer = m_images.value("other");
    dialog.on_pushButtonFileSelect_clicked();
    QCOMPARE(text, QStringLiteral("選択したファイルは%1のファームウェアではありません。").arg(kModel));
    QCOMPARE(dialog.GetState(), 0);
    QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditFirmwarePath"))->text().isEmpty());
}

void TestFirmupdateDialog::noProgressReturnsToReady()
{
    // No controller progress at all: the request gives up with the warning.
    REQUIRE_SIM();
    QVERIFY(StartRig(1));
    firmupdatedialog dialog(MacOf(1));
    dialog.show();
    m_answer = m_images.value("small");
    dialog.on_pushButtonFileSelect_clicked();
    // Cut the store's notices off, as if they were lost.
    disconnect(&m_rig.m_store, nullptr, &dialog, nullptr);
    dialog.SetRequestTimeoutMs(1000);
    QString text;
    dialog.findChild<QPushButton *>(QStringLiteral("pushButtonUpdate"))->click();
    QCOMPARE(dialog.GetState(), 2);
    AnswerNextBox(&text);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.GetState() == 1, 30000 * TimingSlack());
    QTRY_COMPARE_WITH_TIMEOUT(text, QStringLiteral("ファームウェア更新に失敗しました。"), 10000);
    QVERIFY(!QApplication::overrideCursor());
    // Let the transfer end before the rig goes.
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig.m_services.m_controller->IsFirmwareUpdateRunning(), 60000 * TimingSlack());
}

// What the user chose through the file dialog is read only when it is a
// regular file within the bound, and kept only when the agent's model is
// known; otherwise the dialog says why and stays without an image.
void TestFirmupdateDialog::refusedFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("text");
    const QString special = QStringLiteral("選択したファイルは通常のファイルではないため、読み込めません。\n"
                                           "フォルダや特殊なファイルは選択できません。");
    const QString modelUnknown = QStringLiteral("このエージェントの機種が分からないため、ファームウェアを更新できません。\n"
                                                "機種名が表示されてから、もう一度ファイルを選択してください。");
    QTest::newRow("named pipe") << "fifo" << kModel << special;
    QTest::newRow("endless device") << "/dev/zero" << kModel << special;
    QTest::newRow("folder") << "folder" << kModel << special;
    QTest::newRow("missing") << "missing" << kModel
                             << QStringLiteral("選択したファイルを読み込めませんでした。\n"
                                               "ファイルが存在し、読み取りが許可されているか確認してください。");
    QTest::newRow("above 64 MiB") << "large" << kModel
                                  << QStringLiteral("選択したファイルは大きすぎるため、読み込めません。（上限 64 MB）");
    QTest::newRow("model not read yet") << "zeros" << QString() << modelUnknown;
    QTest::newRow("model not in the table") << "zeros" << QStringLiteral("GRV0000-0X") << modelUnknown;
}

void TestFirmupdateDialog::refusedFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, model);
    QFETCH(QString, text);
    // The agent's record only: nothing is sent.
    CTestStore store;
    CTestServices services;
    services.m_store = &store;
    store.Add(MacOf(1), model, QStringLiteral("Rev.1.00.00"));
    CMainWindowServices::SetServices(&services);
    struct Withdraw {
        ~Withdraw() { CMainWindowServices::SetServices(nullptr); }
    } withdraw;

    QTemporaryDir dir(m_dir.filePath(QStringLiteral("refused-XXXXXX")));
    QVERIFY(dir.isValid());
    std::unique_ptr<CFifoGuard> fifo;
    const QString path = MakeChosenPath(dir.path(), kind, kFwImageMaxBytes, &fifo);
    QVERIFY(!path.isEmpty());

    firmupdatedialog dialog(MacOf(1));
    dialog.show();
    m_answer = path;
    const QStringList texts = AnswerBoxesDuring(
        [&dialog] { dialog.findChild<QPushButton *>(QStringLiteral("pushButtonFileSelect"))->click(); });
    if (fifo)
        QVERIFY2(!fifo->Released(), "the dialog opened the pipe and waited for a writer");
    QCOMPARE(texts, QStringList{text});
    QCOMPARE(dialog.GetState(), 0);
    QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditFirmwarePath"))->text().isEmpty());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pushButtonUpdate"))->isEnabled());
}

TZN_TEST_MAIN(TestFirmupdateDialog)
#include "tst_firmupdate_dialog.moc"
