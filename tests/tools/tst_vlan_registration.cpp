// The VLAN registration dialog: the proposals of "追加", each validation
// message and what it leaves in the cell, the 32-row limit with deletion by
// the row's button, the fixed default row, and OK handing the list to the
// main window's side, whose label settings file Python's configparser reads
// back without VLAN 1; Cancel changes nothing.

#include "tzn_vlan_id_setting.h"

#include "model_info.h"
#include "network_manager.h"
#include "private_home.h"
#include "test_services.h"
#include "timing_slack.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Both numbers are plain ints, entry number first and VLAN ID second, so swapped arguments still
// compile. The fourth member is 0 in each entry built here.
vlanData V(int entry, int id, const QString &name)
{
    return vlanData{entry, id, name, 0};
}

// Each list the tests open starts with this entry, so table row 0 is the fixed row and row 1 the
// first one that can be edited.
const vlanData kDefault = V(1, 1, QStringLiteral("default"));

// The main window's side: the registered list, which the label file keeps.
class CRegistrationServices : public CTestServices
{
public:
    void GetVlanIdList(QList<vlanData> *list) const override { *list = m_vlans; }
    // The list is stored before the model saves, so a save that asks GetVlanIdList() sees the new
    // entries. The count lets a test tell one OK from none.
    void SetVlanIdList(const QList<vlanData> &list) override
    {
        m_vlans = list;
        ++m_sets;
        if (m_model)
            m_model->SaveLabelSettingFile();
    }
    CModelInfo *GetCModelInfo() const override { return m_model; }

    // Not owned: the test's unique_ptr holds the model, and cleanupTestCase() clears this pointer
    // before the model is destroyed.
    CModelInfo *m_model = nullptr;
    QList<vlanData> m_vlans;
    int m_sets = 0;
};

// Answers every message box that comes up with OK and keeps its text.
class CMessageAnswerer : public QObject
{
public:
    // The tests compare m_texts right after the click or edit, without running the event loop
    // themselves. That works because this timer keeps firing in the event loop of the box, so the
    // text is noted and the box answered before the triggering call returns. Create the object
    // before the action that may bring up a box.
    CMessageAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                // topLevelWidgets() also lists hidden boxes; without the visibility check a box
                // already answered but not yet deleted would be recorded again 10 ms later.
                if (box && box->isVisible()) {
                    // The texts are taken before the click, which ends the box.
                    m_texts << box->text();
                    m_titles << box->windowTitle();
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        m_timer.start(10);
    }
    QStringList m_texts;
    QStringList m_titles;

private:
    QTimer m_timer;
};

QTableWidget *Table(CTZNVlanIdSetting *d)
{
    return d->findChild<QTableWidget *>(QStringLiteral("tableWidget_VlanIdList"));
}

// Gives null for an unknown object name, and most callers use the result unchecked, so a button
// renamed in the dialog crashes the test rather than failing it.
QPushButton *Button(CTZNVlanIdSetting *d, const char *name)
{
    return d->findChild<QPushButton *>(QLatin1String(name));
}

// The shown rows as "entry/id/name".
QStringList Rows(CTZNVlanIdSetting *d)
{
    QStringList rows;
    QTableWidget *t = Table(d);
    for (int r = 0; r < t->rowCount(); ++r) {
        // Hidden rows are left out, so a position in the result equals the table row only while no
        // hidden row comes before it.
        if (!t->isRowHidden(r))
            rows << QStringLiteral("%1/%2/%3").arg(t->item(r, 0)->text(), t->item(r, 1)->text(), t->item(r, 2)->text());
    }
    return rows;
}

// Finds the button by its accessible name, which holds the table row counted from 0: with
// Filled(31), row 4 is entry 5. Null means the row has no button, as for the default row.
QPushButton *DeleteButton(CTZNVlanIdSetting *d, int row)
{
    for (QPushButton *b : Table(d)->findChildren<QPushButton *>()) {
        if (b->accessibleName() == QString::number(row))
            return b;
    }
    return nullptr;
}

// Same form as Rows(), but from the list the services hold, so it shows what OK handed over and
// not what the table displays.
QString ListText(const QList<vlanData> &list)
{
    QStringList parts;
    for (const vlanData &v : list)
        parts << QStringLiteral("%1/%2/%3").arg(v.entryNumber).arg(v.vlanId).arg(v.name);
    return parts.join(QLatin1Char(' '));
}

// A list of the default VLAN and count - 1 more (entries 2.., IDs 200..).
QList<vlanData> Filled(int count)
{
    // Entries and IDs have no gaps: Filled(31) ends with 31/229/v31, and entry 5 has ID 203.
    QList<vlanData> list{kDefault};
    for (int i = 2; i <= count; ++i)
        list << V(i, 198 + i, QStringLiteral("v%1").arg(i));
    return list;
}

} // namespace

// The services, manager and model live for the whole run, while each test opens its own dialog.
// init() resets the label file and the call count, Open() replaces the registered list.
class TestVlanRegistration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void defaultRowIsFixed();
    void proposals_data();
    void proposals();
    void proposalPastTheLastId();
    void validation_data();
    void validation();
    void rowLimitAndDelete();
    void longListShowsFirst32();
    void okWritesTheLabelFile();
    void cancelKeepsEverything();

private:
    CTZNVlanIdSetting *Open(const QList<vlanData> &list);

    QTemporaryDir m_home;
    CRegistrationServices m_services;
    std::unique_ptr<CNetworkManager> m_manager;
    std::unique_ptr<CModelInfo> m_model;
    // Becomes null by itself when the dialog is deleted, which is how the tests see that OK,
    // Cancel or Escape really ended it.
    QPointer<CTZNVlanIdSetting> m_dialog;
};

void TestVlanRegistration::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(UsePrivateHome(m_home.path()));
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
    m_services.SetNetworkIF(QStringLiteral("none"), QByteArray::fromHex("0a0000000099"));
    // Registered before the manager and the model are built, and the manager is handed over before
    // the model is made, so both can be reached through the services during construction.
    CMainWindowServices::SetServices(&m_services);
    m_manager.reset(new CNetworkManager);
    m_services.m_manager = m_manager.get();
    m_model.reset(new CModelInfo);
    m_services.m_model = m_model.get();
}

void TestVlanRegistration::cleanupTestCase()
{
    // The model's threads must end before it is deleted. Its pointer in the services is cleared
    // first so that nobody gets a dangling one, and the teardown runs in the reverse order of
    // initTestCase().
    m_model->StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(m_model->IsFinishAllThread(), int(10000 * TimingSlack()));
    m_services.m_model = nullptr;
    m_model.reset();
    m_services.m_manager = nullptr;
    m_manager.reset();
    CMainWindowServices::SetServices(nullptr);
}

void TestVlanRegistration::init()
{
    // Without this, a file left by an earlier test would break the check that Cancel writes none.
    // A missing file is no error here.
    QFile::remove(CModelInfo::LabelSettingFilePath());
    m_services.m_sets = 0;
}

void TestVlanRegistration::cleanup()
{
    // Runs after a failed test too. Many tests leave their dialog open, while those that close it
    // may have it deleted already, hence the check.
    if (m_dialog)
        delete m_dialog.data();
}

CTZNVlanIdSetting *TestVlanRegistration::Open(const QList<vlanData> &list)
{
    // The dialog gets its rows through the services, so the list has to be in place before the
    // constructor runs. An earlier dialog is not closed here: a test that opens a second one must
    // first wait until m_dialog is null.
    m_services.m_vlans = list;
    m_dialog = new CTZNVlanIdSetting();
    m_dialog->show();
    return m_dialog;
}

void TestVlanRegistration::defaultRowIsFixed()
{
    CTZNVlanIdSetting *d = Open({kDefault, V(2, 10, QStringLiteral("sales"))});
    QCOMPARE(d->windowTitle(), QStringLiteral("VLANの登録"));
    QCOMPARE(Rows(d), (QStringList{"1/1/default", "2/10/sales"}));
    for (int c = 0; c < 3; ++c)
        QCOMPARE(Table(d)->item(0, c)->flags(), Qt::NoItemFlags);
    QVERIFY(Table(d)->item(1, 2)->flags() & Qt::ItemIsEditable);
    QVERIFY(!DeleteButton(d, 0));
    QVERIFY(DeleteButton(d, 1));
    QCOMPARE(Table(d)->horizontalHeaderItem(0)->text(), QStringLiteral("登録番号"));
    QCOMPARE(Table(d)->horizontalHeaderItem(2)->text(), QStringLiteral("VLAN名"));
}

// The proposed entry is the lowest free number. The expected IDs follow one pattern: 101 while no
// listed ID is above 100, otherwise the first free one counting up from the lowest listed ID above
// 100. So 101, 102, 104 give 103, and 150 gives 151.
void TestVlanRegistration::proposals_data()
{
    QTest::addColumn<QList<vlanData>>("list");
    QTest::addColumn<QString>("proposed");
    const QString n = QStringLiteral("n");
    QTest::newRow("default only") << QList<vlanData>{kDefault} << "2/101/VLAN101";
    QTest::newRow("entries 1 2 3 give 4") << QList<vlanData>{kDefault, V(2, 5, n), V(3, 6, n)} << "4/101/VLAN101";
    QTest::newRow("entries 1 3 give 2") << QList<vlanData>{kDefault, V(3, 5, n)} << "2/101/VLAN101";
    QTest::newRow("IDs 1 101 102 104 give 103")
        << QList<vlanData>{kDefault, V(2, 101, n), V(3, 102, n), V(4, 104, n)} << "5/103/VLAN103";
    QTest::newRow("IDs 1 150 give 151") << QList<vlanData>{kDefault, V(2, 150, n)} << "3/151/VLAN151";
    QTest::newRow("IDs 1 10 20 give 101") << QList<vlanData>{kDefault, V(2, 10, n), V(3, 20, n)} << "4/101/VLAN101";
}

void TestVlanRegistration::proposals()
{
    QFETCH(QList<vlanData>, list);
    QFETCH(QString, proposed);
    CMessageAnswerer answers;
    CTZNVlanIdSetting *d = Open(list);
    Button(d, "settingAdd")->click();
    QCOMPARE(Rows(d).size(), list.size() + 1);
    QCOMPARE(Rows(d).last(), proposed);
    QCOMPARE(answers.m_texts, QStringList());
    QVERIFY(Button(d, "settingOK")->isEnabled());
}

void TestVlanRegistration::proposalPastTheLastId()
{
    CMessageAnswerer answers;
    // With 4093 and 4094 taken the next ID would be 4095, one past the range: the message appears
    // and the ID cell stays empty, though the name still carries the number.
    CTZNVlanIdSetting *d = Open({kDefault, V(2, 4093, QStringLiteral("a")), V(3, 4094, QStringLiteral("b"))});
    Button(d, "settingAdd")->click();
    QCOMPARE(answers.m_texts, QStringList{QStringLiteral("設定できるVLAN IDは2～4094です。")});
    QCOMPARE(answers.m_titles, QStringList{QStringLiteral("VLANの登録")});
    QCOMPARE(Rows(d).last(), QStringLiteral("4//VLAN4095"));
    // The new row lacks its VLAN ID: OK waits until it is given or the row goes.
    QVERIFY(!Button(d, "settingOK")->isEnabled());
    QVERIFY(Button(d, "settingOK")->styleSheet().startsWith(QStringLiteral("color: gray;")));
    DeleteButton(d, 3)->click();
    QVERIFY(Button(d, "settingOK")->isEnabled());
    QCOMPARE(Rows(d).size(), 3);
}

// Each case edits row 1 (2/10/sales) while row 2 holds 3/20/dev, which is why entry 3 and ID 20
// count as taken. An empty message means that no box may appear; a refused value leaves the cell
// empty and OK disabled.
void TestVlanRegistration::validation_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("okEnabled");
    const QString entryRange = QStringLiteral("設定できる番号は2～255です。");
    const QString idRange = QStringLiteral("設定できるVLAN IDは2～4094です。");
    const QString badName = QStringLiteral("使用できない文字が含まれています。");
    QTest::newRow("entry 1") << 0 << "1" << entryRange << "" << false;
    QTest::newRow("entry 256") << 0 << "256" << entryRange << "" << false;
    QTest::newRow("entry letters") << 0 << "abc" << entryRange << "" << false;
    QTest::newRow("entry taken") << 0 << "3" << QStringLiteral("すでに登録されている番号です。") << "" << false;
    QTest::newRow("entry 255") << 0 << "255" << "" << "255" << true;
    QTest::newRow("ID 1") << 1 << "1" << idRange << "" << false;
    QTest::newRow("ID 4095") << 1 << "4095" << idRange << "" << false;
    QTest::newRow("ID letters") << 1 << "x7" << idRange << "" << false;
    QTest::newRow("ID taken") << 1 << "20" << QStringLiteral("すでに登録されているIDです。") << "" << false;
    QTest::newRow("ID 4094") << 1 << "4094" << "" << "4094" << true;
    QTest::newRow("name with a space") << 2 << "a b" << badName << "" << false;
    QTest::newRow("name full-width") << 2 << "ＡＢ" << badName << "" << false;
    QTest::newRow("name emptied") << 2 << "" << badName << "" << false;
    QTest::newRow("name bracket") << 2 << "a[b" << badName << "" << false;
    // Too long a name is shortened without a message, unlike the other bad names.
    QTest::newRow("name of 40 cut to 32") << 2 << QString(40, QLatin1Char('a')) << "" << QString(32, QLatin1Char('a'))
                                          << true;
    // Names may repeat; only entry numbers and IDs must be unique.
    QTest::newRow("name same as another row") << 2 << "dev" << "" << "dev" << true;
    QTest::newRow("name with - and _") << 2 << "a-b_C9" << "" << "a-b_C9" << true;
}

void TestVlanRegistration::validation()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, cell);
    QFETCH(bool, okEnabled);
    CMessageAnswerer answers;
    CTZNVlanIdSetting *d = Open({kDefault, V(2, 10, QStringLiteral("sales")), V(3, 20, QStringLiteral("dev"))});
    QTableWidgetItem *item = Table(d)->item(1, column);
    // setText() emits the table's change signal just as a user's edit does, so the dialog has
    // checked the value and corrected the cell by the time it returns.
    item->setText(typed);
    QCOMPARE(answers.m_texts, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(item->text(), cell);
    QCOMPARE(Button(d, "settingOK")->isEnabled(), okEnabled);
    // Giving the cell a good value again frees OK.
    if (!okEnabled) {
        // 7 and 77 are in range and used by no other row, so only the emptied cell kept OK
        // disabled.
        item->setText(column == 0 ? QStringLiteral("7") : column == 1 ? QStringLiteral("77") : QStringLiteral("ok"));
        QVERIFY(Button(d, "settingOK")->isEnabled());
        QVERIFY(Button(d, "settingOK")->styleSheet().startsWith(QStringLiteral("color: white;")));
    }
}

void TestVlanRegistration::rowLimitAndDelete()
{
    CMessageAnswerer answers;
    // One row below the limit, so a single click reaches 32.
    CTZNVlanIdSetting *d = Open(Filled(31));
    QPushButton *add = Button(d, "settingAdd");
    QVERIFY(add->isEnabled());
    add->click();
    QCOMPARE(Rows(d).size(), 32);
    QVERIFY(!add->isEnabled());
    QVERIFY(add->styleSheet().startsWith(QStringLiteral("color: gray;")));
    add->click(); // a disabled button: nothing
    QCOMPARE(Rows(d).size(), 32);

    // Delete the row of entry 5: the rows below move up, "追加" comes back.
    DeleteButton(d, 4)->click();
    const QStringList rows = Rows(d);
    QCOMPARE(rows.size(), 31);
    QCOMPARE(rows.at(3), QStringLiteral("4/202/v4"));
    QCOMPARE(rows.at(4), QStringLiteral("6/204/v6"));
    QVERIFY(add->isEnabled());
    // Both gaps are proposed again.
    add->click();
    // The new row goes to the end of the table, not into the gap its numbers fill.
    QCOMPARE(Rows(d).last(), QStringLiteral("5/203/VLAN203"));
    QCOMPARE(answers.m_texts, QStringList());
}

void TestVlanRegistration::longListShowsFirst32()
{
    CTZNVlanIdSetting *d = Open(Filled(34));
    QCOMPARE(Rows(d).size(), 32);
    QVERIFY(!Button(d, "settingAdd")->isEnabled());
    // Only the 32 shown rows are handed over: entries 33 and 34 are no longer in the list after
    // OK.
    Button(d, "settingOK")->click();
    QCOMPARE(m_services.m_vlans.size(), 32);
    QCOMPARE(m_services.m_vlans.last().entryNumber, 32);
}

void TestVlanRegistration::okWritesTheLabelFile()
{
    CMessageAnswerer answers;
    // Entry 5 leaves 2 and 3 free. The added rows follow it in the table, so they are rows 2 and 3
    // there.
    CTZNVlanIdSetting *d = Open({kDefault, V(5, 50, QStringLiteral("fifty"))});
    QPushButton *add = Button(d, "settingAdd");
    add->click(); // 2/101/VLAN101
    add->click(); // 3/102/VLAN102
    // The user renames the first new VLAN and moves the second to entry 9.
    Table(d)->item(2, 2)->setText(QStringLiteral("Audio_1"));
    Table(d)->item(3, 0)->setText(QStringLiteral("9"));
    QCOMPARE(answers.m_texts, QStringList());
    Button(d, "settingOK")->click();
    QTRY_VERIFY(!m_dialog); // closed and deleted
    QCOMPARE(m_services.m_sets, 1);
    // The list comes sorted by entry number, not in table order: 5/50 was table row 1 and is now
    // third, after 2/101.
    QCOMPARE(ListText(m_services.m_vlans), QStringLiteral("1/1/default 2/101/Audio_1 5/50/fifty 9/102/VLAN102"));

    // An independent reader of the written file.
    const QString script = QStringLiteral(
        "import configparser, json, sys\n"
        "p = configparser.ConfigParser(interpolation=None, strict=True)\n"
        "p.read(sys.argv[1], encoding='utf-8-sig')\n"
        "print(json.dumps({k: v for k, v in p['VLAN_LIST'].items()}))\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, CModelInfo::LabelSettingFilePath()});
    QVERIFY(python.waitForFinished(60000));
    // A missing VLAN_LIST section or a duplicate key raises an exception in the script, which
    // shows up here as a non-zero exit code.
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // QJsonObject sorts its keys as text, so "50" comes after "102".
    QCOMPARE(read.keys(), (QStringList{"101", "102", "50"}));
    // The key is the VLAN ID; the value holds the quoted name and then the quoted entry number.
    QCOMPARE(read.value("101").toString(), QStringLiteral("\"Audio_1\", \"2\""));
    QCOMPARE(read.value("102").toString(), QStringLiteral("\"VLAN102\", \"9\""));
    QCOMPARE(read.value("50").toString(), QStringLiteral("\"fifty\", \"5\""));
}

void TestVlanRegistration::cancelKeepsEverything()
{
    const QList<vlanData> before{kDefault, V(2, 10, QStringLiteral("sales"))};
    // First the Cancel button, then the Escape key. Both follow an added row and a renamed one, so
    // there are changes to discard.
    for (int way = 0; way < 2; ++way) {
        CTZNVlanIdSetting *d = Open(before);
        Button(d, "settingAdd")->click();
        Table(d)->item(1, 2)->setText(QStringLiteral("renamed"));
        if (way == 0)
            Button(d, "settingCancel")->click();
        else
            QTest::keyClick(d, Qt::Key_Escape);
        // The deletion may need the event loop, and the next round's Open() would overwrite the
        // pointer to a dialog still alive.
        QTRY_VERIFY(!m_dialog);
        QCOMPARE(m_services.m_sets, 0);
        QCOMPARE(m_services.m_vlans, before);
        QVERIFY(!QFile::exists(CModelInfo::LabelSettingFilePath()));
    }
}

TZN_TEST_MAIN(TestVlanRegistration)
#include "tst_vlan_registration.moc"
