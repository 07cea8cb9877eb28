// The basic settings dialog: each field's default, limits and validity bit,
// the default put back into an edit left empty, the two polling switches,
// what the getters hand out after OK and Cancel, and the values taken over
// by the window's menu command reaching the settings file (read back by
// Python's configparser).

#include "base_setting_dialog.h"
#include "private_home.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {
// The values of a dialog shown with every field in range.
std::unique_ptr<BaseSettingDialog> MakeDialog(bool funcStatus = true, bool bandwidthUsage = true, int printSize = 0)
{
    // The numbers are picked so that a test can tell where a value came from. Function status gets
    // 20 although its default is 10, and the loss count gets 5 although its default is 3, so an
    // edit showing 10 or 3 has taken its default. All of them lie inside their limits, so a fresh
    // dialog starts with OK enabled.
    auto dialog = std::make_unique<BaseSettingDialog>(4, 5, funcStatus, bandwidthUsage, 20, 30, 600, 15, 2, 4, 6,
                                                      false, printSize);
    dialog->show();
    return dialog;
}

QLineEdit *Edit(QWidget *dialog, const QString &name)
{
    // findChild matches the object name set in the dialog's form and gives a null pointer when
    // nothing has that name. fieldLimits checks the pointer first; the other tests use it
    // directly, so renaming an edit in the form means changing the names here as well.
    return dialog->findChild<QLineEdit *>(name);
}

bool OkEnabled(QWidget *dialog)
{
    return dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->isEnabled();
}
} // namespace

// The tests share no fields; each one builds the dialogs it needs. Qt Test runs the private slots
// in the order they are declared. The last one moves the thread into another network namespace and
// does not move it back, so tests that need nothing but a dialog belong before it.
class TestBaseSettingDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its table by the _data suffix and runs it once per row, so
    // renaming one means renaming the other.
    void fieldLimits_data();
    void fieldLimits();
    void emptyFieldGetsItsDefaultOnFocusOut_data();
    void emptyFieldGetsItsDefaultOnFocusOut();
    void pollingSwitches_data();
    void pollingSwitches();
    void acceptAndCancel();
    void paperSize_data();
    void paperSize();
    void menuCommandReachesTheSettingsFile();
};

void TestBaseSettingDialog::fieldLimits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("defaultValue");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // The bit is the one cleared in GetValidBits() while the field's text is invalid. The nine
    // rows use nine different bits, 0x001 to 0x100. They are not in row order: the agent interval
    // has 0x002 and the loss count after it 0x001.
    QTest::addColumn<int>("bit");
    QTest::newRow("agent interval") << "lineEditTimeIntervalSlave" << 3 << 2 << 10 << 0x002;
    QTest::newRow("loss count") << "lineEditNumLossSlave" << 3 << 2 << 10 << 0x001;
    QTest::newRow("function status") << "lineEditFuncStatus" << 10 << 3 << 300 << 0x080;
    QTest::newRow("bandwidth usage") << "lineEditBandwidthUsage" << 3 << 3 << 300 << 0x100;
    QTest::newRow("terminal information") << "lineEditTimeIntervalTermlInfo" << 1800 << 10 << 86400 << 0x004;
    QTest::newRow("alive check interval") << "lineEditTimeIntervalExecution" << 10 << 1 << 1800 << 0x008;
    QTest::newRow("response wait") << "lineEditTimeWaitResponce" << 1 << 1 << 60 << 0x010;
    QTest::newRow("down detection count") << "lineEditNumDownDetect" << 3 << 1 << 100 << 0x020;
    QTest::newRow("PoE stop time") << "lineEditTimeStopPoe" << 5 << 1 << 60 << 0x040;
}

void TestBaseSettingDialog::fieldLimits()
{
    QFETCH(QString, edit);
    QFETCH(int, defaultValue);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, bit);
    auto dialog = MakeDialog();
    QLineEdit *line = Edit(dialog.get(), edit);
    QVERIFY(line);
    // A clean start is needed for the comparisons in the loop: they expect either kAllValid or
    // kAllValid without the row's own bit, so another field that was invalid from the beginning
    // would fail each case.
    QCOMPARE(dialog->GetValidBits(), BaseSettingDialog::kAllValid);
    QVERIFY(OkEnabled(dialog.get()));

    struct Case
    {
        QString text;
        bool valid;
    };
    // Both limits are inclusive, so each is tried together with its outer neighbour. For the agent
    // interval (2 to 10) the texts are 1 invalid, 2 valid, 10 valid, 11 invalid, empty invalid and
    // 3 valid. Valid and invalid alternate enough to show the bit being set again as well as
    // cleared.
    const Case cases[] = {
        {QString::number(minimum - 1), false}, {QString::number(minimum), true},
        {QString::number(maximum), true},      {QString::number(maximum + 1), false},
        {QString(), false},                    {QString::number(defaultValue), true},
    };
    for (const Case &c : cases) {
        // setText() is not held back by a validator or by key handling, which is how an
        // out-of-range text gets into the edit at all.
        line->setText(c.text);
        // This labels a failure with the edit and its text, for example lineEditNumDownDetect=101.
        // It is a named variable because constData() points into it and has to stay valid through
        // both checks below.
        const QByteArray what = (edit + QLatin1Char('=') + c.text).toUtf8();
        // Only this field's bit follows the text; OK needs all nine.
        QVERIFY2(dialog->GetValidBits() == (c.valid ? BaseSettingDialog::kAllValid : BaseSettingDialog::kAllValid & ~bit),
                 what.constData());
        QVERIFY2(OkEnabled(dialog.get()) == c.valid, what.constData());
    }
    // Only digits can be typed.
    line->clear();
    // Key events do pass the edit's input check, unlike setText(). The letter and the minus sign
    // are dropped and the 1 stays. It stays even where the minimum is 3 or 10, since a number
    // below the minimum may be the beginning of a longer, valid one.
    QTest::keyClicks(line, QStringLiteral("a-1"));
    QCOMPARE(line->text(), QStringLiteral("1"));
}

void TestBaseSettingDialog::emptyFieldGetsItsDefaultOnFocusOut_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("defaultText");
    // The expected texts are the defaults from the limits table. For function status 10 also
    // differs from the 20 the dialog is made with, so the test tells the default from a restored
    // earlier value.
    QTest::newRow("PoE stop time") << "lineEditTimeStopPoe" << "5";
    QTest::newRow("terminal information") << "lineEditTimeIntervalTermlInfo" << "1800";
    QTest::newRow("function status") << "lineEditFuncStatus" << "10";
}

void TestBaseSettingDialog::emptyFieldGetsItsDefaultOnFocusOut()
{
    QFETCH(QString, edit);
    QFETCH(QString, defaultText);
    auto dialog = MakeDialog();
    // Focus events reach only the widgets of the active window. Without activation hasFocus()
    // would stay false and the focus-out that fills in the default would not happen.
    QApplication::setActiveWindow(dialog.get());
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QLineEdit *line = Edit(dialog.get(), edit);
    line->setFocus();
    QTRY_VERIFY(line->hasFocus());
    line->clear();
    // The empty edit is invalid for as long as it keeps the focus; the default is not put in while
    // the user may still be typing.
    QVERIFY(!OkEnabled(dialog.get()));
    // Leaving an edit with text keeps the text.
    QLineEdit *other = Edit(dialog.get(), QStringLiteral("lineEditNumLossSlave"));
    // Giving the focus to another edit is what takes it from the emptied one. The wait that
    // follows lets the events be handled before the text is compared.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(line->text(), defaultText);
    QVERIFY(OkEnabled(dialog.get()));
    QCOMPARE(dialog->GetValidBits(), BaseSettingDialog::kAllValid);
    // 5 is the value the dialog was made with, while this field's default is 3, so a default
    // written into the wrong edit would show here.
    QCOMPARE(other->text(), QStringLiteral("5"));
}

void TestBaseSettingDialog::pollingSwitches_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("offText");   // shown when the dialog opens with the switch off
    QTest::newRow("function status") << "checkBoxFuncStatus" << "lineEditFuncStatus" << "10";
    QTest::newRow("bandwidth usage") << "checkBoxBandwidthUsage" << "lineEditBandwidthUsage" << "3";
}

void TestBaseSettingDialog::pollingSwitches()
{
    QFETCH(QString, box);
    QFETCH(QString, edit);
    QFETCH(QString, offText);
    // One test body serves both switches. This flag picks the getters of the row's own switch and,
    // inverted, those of the other one.
    const bool isFunc = box == QLatin1String("checkBoxFuncStatus");
    {
        auto dialog = MakeDialog();
        auto *check = dialog->findChild<QCheckBox *>(box);
        QLineEdit *line = Edit(dialog.get(), edit);
        QVERIFY(check->isChecked());
        // 2 is below the minimum of both fields, which is 3 in each case, so the same text works
        // for both rows.
        line->setText(QStringLiteral("2"));   // below its minimum
        QVERIFY(!OkEnabled(dialog.get()));
        // Off: the edit greys out with its text, and an invalid text no
        // longer holds OK back.
        check->click();
        QVERIFY(!line->isEnabled());
        QCOMPARE(line->text(), QStringLiteral("2"));
        QVERIFY(OkEnabled(dialog.get()));
        // On again: the text is judged again.
        check->click();
        QVERIFY(line->isEnabled());
        QVERIFY(!OkEnabled(dialog.get()));
        // The third click leaves the switch off with the invalid 2 still in the edit. OK is
        // therefore accepted with a text that would block it if the switch were on.
        check->click();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(isFunc ? dialog->IsFuncStatusEnabled() : dialog->IsBandwidthUsageEnabled(), false);
        // An interval of 0 stands for polling being off. The 2 left in the edit must not come out
        // of the getter.
        QCOMPARE(isFunc ? dialog->GetFuncStatusInterval() : dialog->GetBandwidthUsageInterval(), 0);
        // The other switch keeps its interval.
        QCOMPARE(isFunc ? dialog->GetBandwidthUsageInterval() : dialog->GetFuncStatusInterval(), isFunc ? 30 : 20);
    }
    {
        // Opened with the switch off: the edit is greyed out showing the default.
        auto dialog = MakeDialog(!isFunc, isFunc);
        QLineEdit *line = Edit(dialog.get(), edit);
        QVERIFY(!dialog->findChild<QCheckBox *>(box)->isChecked());
        QVERIFY(!line->isEnabled());
        // The dialog was made with intervals of 20 and 30, yet with the switch off the edit shows
        // 10 or 3. The given interval is not displayed in that state.
        QCOMPARE(line->text(), offText);
        QVERIFY(OkEnabled(dialog.get()));
    }
}

void TestBaseSettingDialog::acceptAndCancel()
{
    // Cancel after edits: every getter still gives the values it was made with.
    auto dialog = MakeDialog();
    Edit(dialog.get(), QStringLiteral("lineEditTimeIntervalSlave"))->setText(QStringLiteral("9"));
    dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxDevice"))->click();
    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonCancel"))->click();
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // The edit held 9 when Cancel was clicked. The getter answers from the values stored at
    // construction and not from the edit, so it is still 4.
    QCOMPARE(dialog->GetTimeIntervalSlave(), 4);
    QCOMPARE(dialog->IsSnapshotDeviceCompare(), false);

    // An out-of-range value keeps the dialog open even when accept() is called.
    dialog = MakeDialog();
    Edit(dialog.get(), QStringLiteral("lineEditTimeIntervalExecution"))->setText(QStringLiteral("0"));
    // The disabled OK button cannot be clicked, so accept() is called directly to reach the
    // dialog's own check. The dialog stays visible, and the stored 15 is not replaced by the 0 in
    // the edit.
    dialog->accept();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->GetTimeIntervalExecution(), 15);

    // OK hands out every edited value.
    const QList<QPair<QString, int>> edits = {
        {QStringLiteral("lineEditTimeIntervalSlave"), 10},  {QStringLiteral("lineEditNumLossSlave"), 2},
        {QStringLiteral("lineEditFuncStatus"), 300},        {QStringLiteral("lineEditBandwidthUsage"), 3},
        {QStringLiteral("lineEditTimeIntervalTermlInfo"), 86400},
        {QStringLiteral("lineEditTimeIntervalExecution"), 1800},
        {QStringLiteral("lineEditTimeWaitResponce"), 60},   {QStringLiteral("lineEditNumDownDetect"), 100},
        {QStringLiteral("lineEditTimeStopPoe"), 1}};
    // The same dialog is used further, so this loop also replaces the invalid 0 with 1800. Every
    // one of the nine texts has to be valid here, because click() on a disabled button does
    // nothing. Each value is the lower or upper limit of its field.
    for (const auto &e : edits)
        Edit(dialog.get(), e.first)->setText(QString::number(e.second));
    dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxDevice"))->click();
    dialog->findChild<QComboBox *>(QStringLiteral("comboBoxWholeMapPrintSize"))->setCurrentIndex(1);
    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // The getters are called in the order of the edits list. The nine values all differ, so two
    // getters or fields that were swapped would make the comparison fail.
    const QList<int> got = {dialog->GetTimeIntervalSlave(),     dialog->GetNumLossSlave(),
                            dialog->GetFuncStatusInterval(),    dialog->GetBandwidthUsageInterval(),
                            dialog->GetTimeIntervalTermInfo(),  dialog->GetTimeIntervalExecution(),
                            dialog->GetTimeWaitResponce(),      dialog->GetNumDownDetect(),
                            dialog->GetTimeStopPoe()};
    QCOMPARE(got, (QList<int>{10, 2, 300, 3, 86400, 1800, 60, 100, 1}));
    QVERIFY(dialog->IsFuncStatusEnabled());
    QVERIFY(dialog->IsBandwidthUsageEnabled());
    QVERIFY(dialog->IsSnapshotDeviceCompare());
    QCOMPARE(dialog->GetWholeMapPrintSize(), 1);
}

void TestBaseSettingDialog::paperSize_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("accepted");
    QTest::newRow("A4") << 0 << "A4" << 0;
    QTest::newRow("A6") << 1 << "A6" << 1;
    QTest::newRow("out of range shows A4") << 2 << "A4" << 0;
    QTest::newRow("negative shows A4") << -1 << "A4" << 0;
}

void TestBaseSettingDialog::paperSize()
{
    QFETCH(int, given);
    QFETCH(QString, shown);
    QFETCH(int, accepted);
    auto dialog = MakeDialog(true, true, given);
    QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("comboBoxWholeMapPrintSize"))->currentText(), shown);
    // Before OK the getter hands back the number given, even one the box cannot show. Given 2, the
    // box shows A4 and the getter says 2; after OK it gives the index of the entry shown, which is
    // 0.
    QCOMPARE(dialog->GetWholeMapPrintSize(), given);
    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    QCOMPARE(dialog->GetWholeMapPrintSize(), accepted);
}

void TestBaseSettingDialog::menuCommandReachesTheSettingsFile()
{
    // The window's workers run in a namespace of their own (when root), its
    // files in a private home.
    if (::geteuid() == 0)
        QVERIFY2(::unshare(CLONE_NEWNET) == 0, std::strerror(errno));
    // The directory is removed when this object ends. It is declared outside the inner block
    // because the window writes its settings there as it is destroyed, and the file is read after
    // that.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(UsePrivateHome(home.path()));
    // lineEditFuncStatus is absent because its switch is turned off below. The values differ from
    // the defaults, so a setting that was not taken over cannot match by accident.
    const QMap<QString, QString> typed = {
        {QStringLiteral("lineEditTimeIntervalSlave"), QStringLiteral("7")},
        {QStringLiteral("lineEditNumLossSlave"), QStringLiteral("9")},
        {QStringLiteral("lineEditBandwidthUsage"), QStringLiteral("45")},
        {QStringLiteral("lineEditTimeIntervalTermlInfo"), QStringLiteral("3600")},
        {QStringLiteral("lineEditTimeIntervalExecution"), QStringLiteral("120")},
        {QStringLiteral("lineEditTimeWaitResponce"), QStringLiteral("4")},
        {QStringLiteral("lineEditNumDownDetect"), QStringLiteral("6")},
        {QStringLiteral("lineEditTimeStopPoe"), QStringLiteral("30")}};
    bool driven = false;
    {
        // The block ends the window before the file is read. The timer is declared first and so is
        // destroyed after the window.
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            // action->trigger() does not return until the dialog is closed, so the test cannot act
            // on it from the outside. The timer fires inside the dialog's event loop and does the
            // typing from there.
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            auto *dialog = qobject_cast<BaseSettingDialog *>(modal);
            if (!dialog) {
                modal->close();   // the window's own notices (no interface)
                return;
            }
            for (auto it = typed.cbegin(); it != typed.cend(); ++it)
                Edit(dialog, it.key())->setText(it.value());
            // setChecked(false) gives the same result whatever state the dialog opened with; a
            // click would depend on it.
            dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxFuncStatus"))->setChecked(false);
            dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxDevice"))->setChecked(false);
            dialog->findChild<QComboBox *>(QStringLiteral("comboBoxWholeMapPrintSize"))->setCurrentIndex(1);
            // This is set so that the test fails if the command opened no dialog. Otherwise the
            // error would first appear as wrong values in the file.
            driven = true;
            dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
        });
        // Started first: the window may ask about its interface while it starts.
        driver.start(20);
        TZNmonitor window;
        auto *action = window.findChild<QAction *>(QStringLiteral("actionBasicSetting"));
        QVERIFY(action);
        action->trigger();
        QVERIFY(driven);
        QVERIFY(window.findChildren<BaseSettingDialog *>().isEmpty());
        window.close();
    }
    // The window writes its settings when it ends.
    const QString conf = home.path() + QStringLiteral("/config/Ostrel/Quorvane.conf");
    QVERIFY2(QFile::exists(conf), qPrintable(conf));
    QProcess python;
    // Python reads the file, so its format is judged by a parser other than the one that wrote it.
    // Two settings keep the values untouched: without interpolation a percent sign is plain text,
    // and optionxform = str stops configparser from turning the keys into lower case.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser, json, sys\n"
                                 "c = configparser.ConfigParser(interpolation=None)\n"
                                 "c.optionxform = str\n"
                                 "c.read(sys.argv[1], encoding='utf-8')\n"
                                 "json.dump(dict(c['BasicConfigInfo']), sys.stdout)\n"),
                  conf});
    QVERIFY(python.waitForFinished(20000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QMap<QString, QString> expected = {
        {QStringLiteral("MoniTimeIntSlave"), QStringLiteral("7")},
        {QStringLiteral("MoniNumTimeLossDetectSlave"), QStringLiteral("9")},
        {QStringLiteral("MoniTimeIntFuncStatusCB"), QStringLiteral("false")},
        // Polling off keeps the last interval for the next time on.
        {QStringLiteral("MoniTimeIntFuncStatus"), QStringLiteral("10")},
        {QStringLiteral("MoniTimeIntBandwidthusageCB"), QStringLiteral("true")},
        {QStringLiteral("MoniTimeIntBandwidthusage"), QStringLiteral("45")},
        {QStringLiteral("MoniTimeIntTermInfo"), QStringLiteral("3600")},
        {QStringLiteral("MoniTimeIntExecution"), QStringLiteral("120")},
        {QStringLiteral("MoniTimeWaitResponse"), QStringLiteral("4")},
        {QStringLiteral("MoniNumDownDetect"), QStringLiteral("6")},
        {QStringLiteral("MoniTimeStopPoe"), QStringLiteral("30")},
        {QStringLiteral("CompTargetDevice"), QStringLiteral("false")},
        {QStringLiteral("WholeMapPrintSize"), QStringLiteral("1")}};
    // A key that is missing from the file reads as an empty string. No expected value is empty, so
    // a missing key fails like a wrong one.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(read.value(it.key()).toString(), it.value());
}

TZN_TEST_MAIN(TestBaseSettingDialog)
#include "tst_base_setting_dialog.moc"
