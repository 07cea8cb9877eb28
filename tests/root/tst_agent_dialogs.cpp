// The per-switch dialogs' own rules, offscreen and without a switch: what
// the switch name field lets the user type, which IP addresses are refused
// before anything is sent, the octet fields' keys, that opening them prints
// nothing on standard error, and the table cell edit dialog's choices and
// keys.

#include "add_device_info.h"
#include "icon_item.h"
#include "ipaddrsetdialog.h"
#include "log_capture.h"
#include "slavesettingdialog.h"
#include "ssysname_setting_dialog.h"
#include "table_widget_item_change_dialog.h"

#include "test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Six raw bytes, 02 4a 00 00 00 01. The dialogs built in this file need an address to name their
// switch, though none answers to it. The leading 02 marks it as locally administered, so it
// belongs to no vendor.
const QByteArray kMac = QByteArray::fromHex("024a00000001");

// The 65 by 32 size equals the icon size that iconChoiceReturnsTheItem expects of the combo box. A
// QPixmap needs the application object, so call this from inside a test, not from a static
// initialiser.
QIcon Swatch(Qt::GlobalColor colour)
{
    QPixmap pixmap(65, 32);
    // A new QPixmap holds undefined pixels until it is filled.
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Runs the cell dialog; while it runs, act (called once it is shown).
bool RunCellDialog(const StTableWidgetItemChangeInfo &info, QVariant &value,
                   const std::function<void(CTableWidgetItemChangeDialog *)> &act)
{
    CTableWidgetItemChangeDialog dialog(info, QStringLiteral("title"));
    // ExecAndGetValue blocks, so act has to be queued beforehand; the zero timer fires once an
    // event loop runs. Capturing by reference works because this function cannot return before the
    // dialog ends. With the dialog as context object, the timer is dropped if the dialog goes
    // first. act must finish by clicking a button, as nothing else here ends the dialog.
    QTimer::singleShot(0, &dialog, [&dialog, &act] {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        act(&dialog);
    });
    // The tests below rely on true for OK, with value filled in, and false for Cancel, with value
    // as it was.
    return dialog.ExecAndGetValue(value);
}

// Finds the button by object name, not by its label. findChild gives null for an unknown name and
// the callers use the result directly, so the names here must follow those set in the dialog.
QPushButton *Button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a test once per row of the
// function with the same name plus _data. Each test builds its own dialogs, so none depends on
// what an earlier one typed.
class TestAgentDialogs : public QObject
{
    Q_OBJECT
private slots:
    void nameFieldTakes_data();
    void nameFieldTakes();
    void defaultNameDisablesTheField();
    void refusedAddresses_data();
    void refusedAddresses();
    void octetFieldsAndKeys();
    void openingPrintsNoWarning_data();
    void openingPrintsNoWarning();

    void iconChoiceReturnsTheItem();
    void iconCurrentIsTheLastMarked();
    void keysDoNotEndTheCellDialog();
    void emptyIconListCannotBeConfirmed();
    void textAndCancel();
};

void TestAgentDialogs::nameFieldTakes_data()
{
    // Column names and types must match the QFETCH lines of the test, which looks them up by name
    // at run time.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "core-1" << "core-1";
    // Holds the blank and every printable ASCII sign except the question mark, which has its own
    // row below.
    QTest::newRow("blank and signs") << "a b!\"#$%&'()*+,-./:;<=>@[\\]^_`{|}~" << "a b!\"#$%&'()*+,-./:;<=>@[\\]^_`{|}~";
    QTest::newRow("question mark refused") << "ab?c" << "abc";
    QTest::newRow("63 characters") << QString(63, QLatin1Char('x')) << QString(63, QLatin1Char('x'));
    // One character over the limit: the first 63 stay and the last is dropped, not the whole text.
    QTest::newRow("64th refused") << QString(64, QLatin1Char('x')) << QString(63, QLatin1Char('x'));
    QTest::newRow("non-ASCII refused") << QStringLiteral("sw\u00e9\u65e5") << "sw";
}

// Inserting singly means that a refused character is lost alone: from "ab?c" the field takes a, b
// and c. Inserted in one piece, the text would be judged as a whole.
void TestAgentDialogs::nameFieldTakes()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    CSSysNameSettingDialog dialog(kMac);
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEditSwitchName"));
    edit->clear();
    // One character at a time, as typed (key clicks carry ASCII only).
    for (const QChar ch : typed)
        edit->insert(QString(ch));
    QCOMPARE(edit->text(), shown);
}

// Goes from the free name to the default and back, to show that the field is only disabled in
// between and keeps its text.
void TestAgentDialogs::defaultNameDisablesTheField()
{
    CSSysNameSettingDialog dialog(kMac);
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEditSwitchName"));
    QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_Any"))->isChecked());
    edit->setText(QStringLiteral("kept"));
    dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_Default"))->setChecked(true);
    QVERIFY(!edit->isEnabled());
    dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_Any"))->setChecked(true);
    QVERIFY(edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("kept"));
}

void TestAgentDialogs::refusedAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("message");   // empty: may be sent
    QTest::newRow("ordinary") << "192.168.1.10" << "255.255.255.0" << "";
    QTest::newRow("leading zeros") << "192.168.001.010" << "255.255.255.000" << "";
    QTest::newRow("/8") << "10.0.0.1" << "255.0.0.0" << "";
    // A /31 mask leaves one host bit, so neither of its two addresses is reserved. The same
    // address is refused under /24 further down.
    QTest::newRow("/31 has no network address") << "192.168.1.0" << "255.255.255.254" << "";
    // CheckAddress raises no objection to a missing octet and leaves the message empty.
    QTest::newRow("empty octet left to the controller") << "192..1.10" << "255.255.255.0" << "";
    // Under /24 this is also a network address, and the all-ones row below also a broadcast
    // address. Both expect their own message, so the special addresses must be tested before the
    // host part.
    QTest::newRow("zero") << "0.0.0.0" << "255.255.255.0" << "0.0.0.0 は設定できません。";
    QTest::newRow("all ones") << "255.255.255.255" << "255.255.255.0" << "255.255.255.255 は設定できません。";
    QTest::newRow("loopback") << "127.0.0.1" << "255.0.0.0" << "ループバックアドレスは設定できません。";
    // This row and the next take the first and last leading octet of the multicast range, 224 to
    // 239.
    QTest::newRow("multicast low") << "224.0.0.1" << "255.255.255.0" << "マルチキャストアドレスは設定できません。";
    QTest::newRow("multicast high") << "239.255.1.2" << "255.255.255.0" << "マルチキャストアドレスは設定できません。";
    // A mask must be ones followed by zeros; here ones start again in the third octet.
    QTest::newRow("holes in the mask") << "192.168.1.10" << "255.0.255.0" << "サブネットマスクが正しくありません。";
    QTest::newRow("network address") << "192.168.1.0" << "255.255.255.0" << "ネットワークアドレスは設定できません。";
    QTest::newRow("broadcast address") << "192.168.1.255" << "255.255.255.0" << "ブロードキャストアドレスは設定できません。";
    QTest::newRow("broadcast of /20") << "172.16.15.255" << "255.255.240.0" << "ブロードキャストアドレスは設定できません。";
}

void TestAgentDialogs::refusedAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(QString, message);
    QString told;
    // An empty expected message stands for acceptance, so the return value and the text are
    // checked against the same column and cannot disagree.
    QCOMPARE(ipaddrsetdialog::CheckAddress(address, mask, &told), message.isEmpty());
    QCOMPARE(told, message);
}

void TestAgentDialogs::octetFieldsAndKeys()
{
    // With the DHCP flag set the dialog opens with address and mask fields empty and locked;
    // choosing the other radio button unlocks them all.
    ipaddrsetdialog dhcp(kMac, true, QString(), QString(), 10);
    for (QLineEdit *edit : dhcp.findChildren<QLineEdit *>()) {
        QVERIFY(!edit->isEnabled());
        QVERIFY(edit->text().isEmpty());
    }
    dhcp.findChild<QRadioButton *>(QStringLiteral("radioButtonNoDHCP"))->setChecked(true);
    for (QLineEdit *edit : dhcp.findChildren<QLineEdit *>())
        QVERIFY(edit->isEnabled());

    ipaddrsetdialog dialog(kMac, false, QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.0"), 10);
    dialog.show();
    // focusWidget names a field only while its window is active, so the focus checks below need
    // the window up first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto edit = [&dialog](const char *name) { return dialog.findChild<QLineEdit *>(QLatin1String(name)); };
    QCOMPARE(edit("lineEditIpAddr4")->text(), QStringLiteral("10"));
    QCOMPARE(edit("lineEditSubnet1")->text(), QStringLiteral("255"));
    // Three digits step on; "." steps on; "+" is never typed.
    edit("lineEditIpAddr1")->clear();
    edit("lineEditIpAddr1")->setFocus();
    QTest::keyClicks(edit("lineEditIpAddr1"), QStringLiteral("172"));
    QCOMPARE(QApplication::focusWidget(), edit("lineEditIpAddr2"));
    edit("lineEditIpAddr2")->clear();
    // The "+" is dropped and leaves the focus where it is. The "." moves on after only two digits
    // and does not appear in the text, so "16" remains.
    QTest::keyClicks(edit("lineEditIpAddr2"), QStringLiteral("1+6."));
    QCOMPARE(edit("lineEditIpAddr2")->text(), QStringLiteral("16"));
    QCOMPARE(QApplication::focusWidget(), edit("lineEditIpAddr3"));
    // Backspace in an empty field deletes the last digit of the one before;
    // across the rows the fields are one sequence.
    edit("lineEditIpAddr3")->clear();
    // One key press does two things: the focus returns to the second field, and its "16" loses the
    // 6.
    QTest::keyClick(edit("lineEditIpAddr3"), Qt::Key_Backspace);
    QCOMPARE(QApplication::focusWidget(), edit("lineEditIpAddr2"));
    QCOMPARE(edit("lineEditIpAddr2")->text(), QStringLiteral("1"));
    edit("lineEditSubnet1")->setFocus();
    // Left leaves a field only from its start. It lands behind the last digit of the field before,
    // position 2 in "10", and Right from there comes back to position 0.
    edit("lineEditSubnet1")->setCursorPosition(0);
    QTest::keyClick(edit("lineEditSubnet1"), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), edit("lineEditIpAddr4"));
    QCOMPARE(edit("lineEditIpAddr4")->cursorPosition(), 2);
    QTest::keyClick(edit("lineEditIpAddr4"), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), edit("lineEditSubnet1"));
    QCOMPARE(edit("lineEditSubnet1")->cursorPosition(), 0);
    // A value above 255 is not taken.
    edit("lineEditIpAddr4")->clear();
    // "25" is still a possible octet; the 6 would make it 256. The check only asks that 256 does
    // not end up in the field, not what remains.
    QTest::keyClicks(edit("lineEditIpAddr4"), QStringLiteral("256"));
    QVERIFY(edit("lineEditIpAddr4")->text() != QLatin1String("256"));
}

void TestAgentDialogs::openingPrintsNoWarning_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("switch name") << "name";
    QTest::newRow("IP address") << "address";
    QTest::newRow("agent settings") << "agent";
}

// A user who starts the program from a terminal sees what goes to standard
// error: the dialogs join their slots by hand, the form joins none by name.
void TestAgentDialogs::openingPrintsNoWarning()
{
    QFETCH(QString, dialog);
    // Emptied before capturing starts, so that lines from an earlier row are not counted against
    // this dialog.
    TznLogCapture::Clear();
    TznLogCapture::Install();
    // The three dialogs share only their base class; QDialog's virtual destructor lets one pointer
    // own whichever is made.
    std::unique_ptr<QDialog> opened;
    if (dialog == QLatin1String("name")) {
        opened = std::make_unique<CSSysNameSettingDialog>(kMac);
    } else if (dialog == QLatin1String("address")) {
        opened = std::make_unique<ipaddrsetdialog>(kMac, false, QStringLiteral("192.168.1.10"),
                                                   QStringLiteral("255.255.255.0"), 10);
    } else {
        // A model with every section of the dialog.
        const int model = CAddDeviceInfoManager::GetInstance()->GetIndex(QStringLiteral("GRV8796-52GT"));
        opened = std::make_unique<SlaveSettingDialog>(kMac, model, false);
    }
    // Destroyed while capturing is still on, so warnings from the destructor count too.
    opened.reset();
    TznLogCapture::Restore();
    // Compared with an empty list instead of a plain true or false, so a failure names lists that
    // differ.
    QCOMPARE(TznLogCapture::WarningLines(), QStringList());
}

void TestAgentDialogs::iconChoiceReturnsTheItem()
{
    // The third argument marks the current item; left out, it is false. Only the second icon is
    // marked, so the dialog must open on index 1.
    const QList<CIconItem> icons{CIconItem(Swatch(Qt::red), QStringLiteral("/icons/A00_default.png")),
                                 CIconItem(Swatch(Qt::green), QStringLiteral("/icons/A01_pc.png"), true),
                                 CIconItem(Swatch(Qt::blue), QStringLiteral("/icons/others.png"))};
    const StTableWidgetItemChangeInfo info(EDIT_TYPE_ICON, QVariant::fromValue(icons), true);
    // The list travels inside a QVariant; this shows that it comes out again with all three items.
    QCOMPARE(info.GetIconItemList().size(), 3);
    QVariant value;
    QVERIFY(RunCellDialog(info, value, [](CTableWidgetItemChangeDialog *dialog) {
        auto *combo = dialog->findChild<QComboBox *>();
        QVERIFY(combo->isVisible());
        // Both editors exist in the dialog whatever the kind, and the one not in use is hidden.
        QVERIFY(!dialog->findChild<QLineEdit *>()->isVisible());
        QCOMPARE(combo->iconSize(), QSize(65, 32));
        QCOMPARE(combo->currentIndex(), 1);
        QVERIFY(combo->styleSheet().contains(QLatin1String("rgb(76, 76, 76)")));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        combo->setCurrentIndex(2);
        Button(dialog, "OK")->click();
    }));
    const CIconItem chosen = value.value<CIconItem>();
    QCOMPARE(chosen.GetFilePath(), QStringLiteral("/icons/others.png"));
    QCOMPARE(chosen.GetFileName(), QStringLiteral("others.png"));
    // Choosing an item returns it as it was given; the choice does not set its mark.
    QVERIFY(!chosen.IsCurrent());
}

void TestAgentDialogs::iconCurrentIsTheLastMarked()
{
    QList<CIconItem> icons;
    for (int i = 0; i < 4; ++i) {
        CIconItem item;
        item.SetIcon(Swatch(Qt::gray));
        item.SetFilePath(QStringLiteral("/icons/%1.png").arg(i));
        // Items 1 and 2 are both marked. OK without a choice returns 2.png, so the later mark
        // decides the preselection.
        item.SetCurrent(i == 1 || i == 2);
        icons << item;
    }
    QVariant value;
    QVERIFY(RunCellDialog(StTableWidgetItemChangeInfo(EDIT_TYPE_ICON, QVariant::fromValue(icons), false), value,
                          [](CTableWidgetItemChangeDialog *dialog) { Button(dialog, "OK")->click(); }));
    QCOMPARE(value.value<CIconItem>().GetFilePath(), QStringLiteral("/icons/2.png"));
    QVERIFY(value.value<CIconItem>().IsCurrent());
}

void TestAgentDialogs::keysDoNotEndTheCellDialog()
{
    QVariant value;
    QVERIFY(RunCellDialog(StTableWidgetItemChangeInfo(EDIT_TYPE_TEXT, QStringLiteral("rack 1"), false), value,
                          [](CTableWidgetItemChangeDialog *dialog) {
                              auto *edit = dialog->findChild<QLineEdit *>();
                              // A plain QDialog closes on Escape and may press its default button
                              // on Return or Enter. The keys go to the field and to the dialog
                              // itself, since a key the field ignores is passed on to its parent.
                              for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                                  QTest::keyClick(edit, key);
                                  QTest::keyClick(dialog, key);
                              }
                              QVERIFY(dialog->isVisible());
                              edit->setText(QStringLiteral("rack 2"));
                              Button(dialog, "OK")->click();
                          }));
    QCOMPARE(value.toString(), QStringLiteral("rack 2"));
}

void TestAgentDialogs::emptyIconListCannotBeConfirmed()
{
    // A recognisable value, so that any write by the cancelled dialog would show.
    QVariant value(QStringLiteral("untouched"));
    QVERIFY(!RunCellDialog(StTableWidgetItemChangeInfo(EDIT_TYPE_ICON, QVariant::fromValue(QList<CIconItem>()), false),
                           value, [](CTableWidgetItemChangeDialog *dialog) {
                               QVERIFY(!Button(dialog, "OK")->isEnabled());
                               // Clicking a disabled button does nothing, so the dialog must still
                               // be there for Cancel.
                               Button(dialog, "OK")->click();
                               QVERIFY(dialog->isVisible());
                               Button(dialog, "Cancel")->click();
                           }));
    QCOMPARE(value.toString(), QStringLiteral("untouched"));
}

void TestAgentDialogs::textAndCancel()
{
    // Any kind but the icon kind edits text; OK with the text unchanged still
    // returns it; Cancel leaves the caller's value alone.
    QVariant value;
    QVERIFY(RunCellDialog(StTableWidgetItemChangeInfo(7, QStringLiteral("12.5"), true), value,
                          [](CTableWidgetItemChangeDialog *dialog) {
                              QVERIFY(dialog->findChild<QLineEdit *>()->styleSheet().contains(
                                  QLatin1String("rgb(76, 76, 76)")));
                              Button(dialog, "OK")->click();
                          }));
    QCOMPARE(value.toString(), QStringLiteral("12.5"));
    // A number in place of the text from before: had Cancel written "x", toInt would give 0, not
    // 3.
    value = 3;
    QVERIFY(!RunCellDialog(StTableWidgetItemChangeInfo(0, QStringLiteral("x"), false), value,
                           [](CTableWidgetItemChangeDialog *dialog) { Button(dialog, "Cancel")->click(); }));
    QCOMPARE(value.toInt(), 3);
}

// The test class is declared in a source file, so its moc output must be included after it for the
// slots to be found.
TZN_TEST_MAIN(TestAgentDialogs)
#include "tst_agent_dialogs.moc"
