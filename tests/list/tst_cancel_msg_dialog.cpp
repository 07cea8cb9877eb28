// The cancel confirmation: its texts per kind, the order of the signals it
// sends the firmware dialog (pause on opening, resume on No, resume then
// abort on Yes), the notice after the owner's abort-complete (also when that
// comes from a worker thread), the CONFIG kinds' wait for the per-switch
// thread, and that neither Escape nor a close request ends it.

#include "cancelmsgdialog.h"
#include "main_window_services.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <atomic>

// Stands for the bulk firmware dialog: records what the confirmation asks.
class FakeOwner : public QWidget
{
    Q_OBJECT
public:
    // Compared as a whole list in the tests, so a call that is missing, repeated or out of order
    // fails just like a wrong one.
    QStringList calls;
signals:
    void Signal_AbortComplete();
public slots:
    void Slot_Abort() { calls << QStringLiteral("abort"); }
    void Slot_Pause() { calls << QStringLiteral("pause"); }
    void Slot_Resume() { calls << QStringLiteral("resume"); }
};

// Replaces the main window's services, so that a test decides when the per-switch thread counts as
// ended. Both members are atomic, so they may be used from another thread without a lock.
class FlagServices : public CMainWindowServices
{
public:
    std::atomic<bool> running{false};
    // Mutable because the overriding method is const. The count lets configYesWaitsForThread see
    // that the dialog keeps asking, and that it stops asking once it has its answer.
    mutable std::atomic<int> polls{0};
    bool GetSlavesOperateRunning() const override
    {
        ++polls;
        return running.load();
    }
};

class TestCancelMsgDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void kinds_data();
    void kinds();
    void firmwareNo();
    void firmwareYesThenComplete();
    void completeFromWorkerThread();
    void configYesWaitsForThread();
    void configNo();

private:
    // Looks the label up by object name on each call, so it gives the text of the moment. The
    // pointer is used unchecked: the dialog must keep a QLabel named label_detail in every state.
    static QString Detail(CancelMsgDialog &d) { return d.findChild<QLabel *>("label_detail")->text(); }
    static QPushButton *Button(CancelMsgDialog &d, const char *name) { return d.findChild<QPushButton *>(name); }
    // Tries the ways a user could end the dialog without its buttons. The QVERIFY lines return
    // from this helper only, so after a failure the calling test still runs on to its own next
    // check.
    static void CheckStays(CancelMsgDialog &d)
    {
        QTest::keyClick(&d, Qt::Key_Escape);
        QTest::keyClick(&d, Qt::Key_Return);
        // A QCloseEvent starts out accepted, so finding it not accepted afterwards means that the
        // dialog turned it down. sendEvent delivers it at once, which is why it can live on the
        // stack.
        QCloseEvent close;
        QCoreApplication::sendEvent(&d, &close);
        QVERIFY(!close.isAccepted());
        QVERIFY(d.isVisible());
        // 0 is the result of a dialog that has not ended, but also the value of QDialog::Rejected;
        // the visibility check above tells the two apart.
        QCOMPARE(d.result(), 0);
    }
    FlagServices m_services;
};

void TestCancelMsgDialog::initTestCase()
{
    CMainWindowServices::SetServices(&m_services);
}

void TestCancelMsgDialog::cleanupTestCase()
{
    // The services object is a member of this test object, so the pointer to it is withdrawn
    // before the object goes.
    CMainWindowServices::SetServices(nullptr);
}

void TestCancelMsgDialog::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("windowTitle");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    // True for the kinds that show Yes and No, false for those that show OK alone. The kinds()
    // test also takes from it whether an OK click can be tried.
    QTest::addColumn<bool>("question");
    QTest::newRow("0 firmware question") << 0 << "ファームウェア更新中断" << "ファームウェア更新"
                                         << "ファームウェア更新を中断しますか？" << true;
    QTest::newRow("1 import question") << 1 << "CONFIGのインポート" << "CONFIGのインポート"
                                       << "CONFIGのインポートを中断しますか？" << true;
    QTest::newRow("2 export question") << 2 << "CONFIGのエクスポート" << "CONFIGのエクスポート"
                                       << "CONFIGのエクスポートを中断しますか？" << true;
    QTest::newRow("3 firmware notice") << 3 << "ファームウェア更新中断" << "ファームウェア更新"
                                       << "ファームウェア更新を中断しました。" << false;
    QTest::newRow("4 import notice") << 4 << "CONFIGのインポート" << "CONFIGのインポート"
                                     << "CONFIGのインポートを中断しました。" << false;
    QTest::newRow("5 export notice") << 5 << "CONFIGのエクスポート" << "CONFIGのエクスポート"
                                     << "CONFIGのエクスポートを中断しました。" << false;
    // A number outside 0 to 5 gets the firmware window title but empty texts, and the OK button,
    // so the window can still be closed. It sends the owner nothing.
    QTest::newRow("6 unknown kind") << 6 << "ファームウェア更新中断" << "" << "" << false;
}

void TestCancelMsgDialog::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, windowTitle);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    QFETCH(bool, question);
    // Declared before the dialog that is given its address, so that it is destroyed after it. The
    // same order is kept in the other tests.
    FakeOwner owner;
    CancelMsgDialog dialog(kind, &owner);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), windowTitle);
    QCOMPARE(dialog.findChild<QLabel *>("label_title")->text(), title);
    QCOMPARE(Detail(dialog), detail);
    // isVisible() is true only when the parents are shown too, so the button checks mean something
    // only after dialog.show().
    QCOMPARE(Button(dialog, "pushButtonYes")->isVisible(), question);
    QCOMPARE(Button(dialog, "pushButtonNo")->isVisible(), question);
    QCOMPARE(Button(dialog, "pushButtonOK")->isVisible(), !question);
    // Only the firmware kinds talk to the owner; the question pauses it.
    QCOMPARE(owner.calls, kind == 0 || kind == 3 ? QStringList{"pause"} : QStringList());
    CheckStays(dialog);
    if (!question) {
        QTest::mouseClick(Button(dialog, "pushButtonOK"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
}

void TestCancelMsgDialog::firmwareNo()
{
    FakeOwner owner;
    CancelMsgDialog dialog(0, &owner);
    dialog.show();
    QTest::mouseClick(Button(dialog, "pushButtonNo"), Qt::LeftButton);
    // The pause comes from opening the dialog, the resume from the click. The exact comparison
    // also proves that No sends no abort.
    QCOMPARE(owner.calls, (QStringList{"pause", "resume"}));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Needed beside the result: Rejected is 0, which an open dialog reports as well.
    QVERIFY(!dialog.isVisible());
}

void TestCancelMsgDialog::firmwareYesThenComplete()
{
    FakeOwner owner;
    CancelMsgDialog dialog(0, &owner);
    dialog.show();
    QTest::mouseClick(Button(dialog, "pushButtonYes"), Qt::LeftButton);
    QCOMPARE(owner.calls, (QStringList{"pause", "resume", "abort"}));
    QCOMPARE(Detail(dialog), QStringLiteral("ファームウェア更新の中断処理中です。"));
    // While the abort is pending there is no button to press; the owner's signal is what moves the
    // dialog on to its notice.
    for (const char *name : {"pushButtonYes", "pushButtonNo", "pushButtonOK"})
        QVERIFY2(!Button(dialog, name)->isVisible(), name);
    CheckStays(dialog);

    // Sent from the GUI thread and checked in the next line without running events, so the dialog
    // has to handle it directly within the emit.
    emit owner.Signal_AbortComplete();
    QCOMPARE(Detail(dialog), QStringLiteral("ファームウェア更新を中断しました。"));
    QVERIFY(Button(dialog, "pushButtonOK")->isVisible());
    CheckStays(dialog);
    QTest::mouseClick(Button(dialog, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Still pause, resume and abort: neither the notice nor its OK button sends the owner anything
    // more.
    QCOMPARE(owner.calls.size(), 3);
}

void TestCancelMsgDialog::completeFromWorkerThread()
{
    // The firmware dialog passes its thread's notice on from that thread.
    FakeOwner owner;
    CancelMsgDialog dialog(0, &owner);
    dialog.show();
    QTest::mouseClick(Button(dialog, "pushButtonYes"), Qt::LeftButton);
    // The lambda runs in the new thread, while the dialog belongs to the GUI thread. A connection
    // that follows the receiver's thread queues the call, and the dialog changes its widgets
    // later, on the GUI thread.
    QThread *worker = QThread::create([&owner] { emit owner.Signal_AbortComplete(); });
    worker->start();
    // Blocks the GUI thread without running its events, so a queued notice is still waiting
    // afterwards; the QTRY line below runs the event loop that delivers it.
    QVERIFY(worker->wait(10000 * TimingSlack()));
    // Allowed only because wait() has returned true: a QThread must not be destroyed while it
    // runs.
    delete worker;
    QTRY_VERIFY_WITH_TIMEOUT(Button(dialog, "pushButtonOK")->isVisible(), 30000);
    QCOMPARE(Detail(dialog), QStringLiteral("ファームウェア更新を中断しました。"));
}

void TestCancelMsgDialog::configYesWaitsForThread()
{
    FakeOwner owner;
    CancelMsgDialog dialog(1, &owner);
    // The CONFIG kinds ask for the abort through the dialog's own signal, not through the owner's
    // slots, so a spy has to watch for it.
    QSignalSpy abort(&dialog, &CancelMsgDialog::Abort);
    // Set before Yes is clicked: if the thread counted as ended, the first poll would close the
    // dialog before the waiting could be checked.
    m_services.running = true;
    dialog.show();
    QTest::mouseClick(Button(dialog, "pushButtonYes"), Qt::LeftButton);
    QCOMPARE(abort.count(), 1);
    QCOMPARE(Detail(dialog), QStringLiteral("CONFIGのインポートの中断処理中です。"));
    // Still running after several polls: the dialog waits.
    const int before = m_services.polls.load();
    // Two further polls show a repeated question and not a single one. With 3 polls counted
    // before, the test waits for 5.
    QTRY_VERIFY_WITH_TIMEOUT(m_services.polls.load() >= before + 2, 10000 * TimingSlack());
    QVERIFY(dialog.isVisible());
    CheckStays(dialog);
    // The polls run on this (the GUI) thread: none comes between these two
    // lines. The first poll that finds the thread ended closes the dialog.
    m_services.running = false;
    const int pollsWhileRunning = m_services.polls.load();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // With 5 polls counted when the flag was cleared, the sixth closes the dialog. A seventh would
    // mean that the polling went on after the close.
    QCOMPARE(m_services.polls.load(), pollsWhileRunning + 1);
    QVERIFY(owner.calls.isEmpty());
}

void TestCancelMsgDialog::configNo()
{
    FakeOwner owner;
    // Uses the export kind, as configYesWaitsForThread uses the import kind, so both CONFIG
    // questions are answered once.
    CancelMsgDialog dialog(2, &owner);
    QSignalSpy abort(&dialog, &CancelMsgDialog::Abort);
    dialog.show();
    QTest::mouseClick(Button(dialog, "pushButtonNo"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(abort.count(), 0);
    QVERIFY(owner.calls.isEmpty());
}

TZN_TEST_MAIN(TestCancelMsgDialog)
#include "tst_cancel_msg_dialog.moc"
