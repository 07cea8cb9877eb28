// The single-switch CONFIG import and export dialogs run modally for the
// agent named by its MAC; a MAC that is not 6 bytes shows nothing.

#include "configapplydialog.h"
#include "configlsavedialog.h"
#include "exec_config_dialog.h"

#include "test_main.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

// Each helper call blocks while its dialog is modal, so the checks run from timer callbacks inside
// the dialog's own event loop. They pass their findings out through captured locals, which the
// test compares once the helper has returned.
class TestExecConfigDialog : public QObject
{
    Q_OBJECT
private slots:
    void configDialogs_data();
    void configDialogs();
    void configDialogBadMac();
};

void TestExecConfigDialog::configDialogs_data()
{
    QTest::addColumn<bool>("apply");
    QTest::newRow("import") << true;
    QTest::newRow("export") << false;
}

void TestExecConfigDialog::configDialogs()
{
    QFETCH(bool, apply);
    const QByteArray mac("\x0a\x1b\x2c\x3d\x4e\x5f", 6);

    // The dialog runs modally; a timer inspects it and closes it with Escape.
    QPointer<QDialog> seen;
    // Starts as true so that the later check fails if no dialog was ever inspected.
    bool helpButton = true;
    QByteArray dialogMac;
    QString title;
    int attempts = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (++attempts > 250) { // about 5 s: give up rather than hang
            timer.stop();
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
            return;
        }
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Ticks before the dialog is up return early and leave the timer running; the first one
        // that finds it stops the timer, so the keys are sent once.
        timer.stop();
        seen = dialog;
        helpButton = dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
        title = dialog->windowTitle();
        if (auto *d = qobject_cast<configapplydialog *>(dialog))
            dialogMac = d->GetMacAddr();
        if (auto *d = qobject_cast<ConfiglSaveDialog *>(dialog))
            dialogMac = d->GetMacAddr();
        QTest::keyClick(dialog, Qt::Key_Return); // swallowed
        QVERIFY(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    timer.start();
    if (apply)
        ExecConfigApplyDialog(nullptr, mac);
    else
        ExecConfigSaveDialog(nullptr, mac);

    // Giving up leaves the counter at 251, which fails here. This comes before the null check
    // because a pointer that was never set is null too.
    QVERIFY2(attempts <= 250, "the dialog did not appear");
    QVERIFY(seen.isNull()); // shown, then deleted by the helper
    QVERIFY(!helpButton);
    QCOMPARE(dialogMac, mac);
    QVERIFY2(title.endsWith(QStringLiteral("-[0a:1b:2c:3d:4e:5f]")), qPrintable(title));
}

void TestExecConfigDialog::configDialogBadMac()
{
    bool shown = false;
    // Fires at the next event processing: in a modal loop if a dialog opens, otherwise in
    // processEvents() below.
    QTimer::singleShot(0, this, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            shown = true;
            w->close();
        }
    });
    // The test also fails if this message is never logged.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("ConvertByteArrayToMacBytes Failed")));
    ExecConfigApplyDialog(nullptr, QByteArray("\x01\x02", 2));
    // Without a dialog the callback is still pending; run it while the locals it captures exist.
    QCoreApplication::processEvents();
    QVERIFY(!shown);
}

TZN_TEST_MAIN(TestExecConfigDialog)
#include "tst_exec_config_dialog.moc"
