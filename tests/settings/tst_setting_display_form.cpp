// The settings window's form: its widgets by name with their places, the
// fixed window size, the port page current after setup with its 24 port
// entries, the tables' and the list's appearance, and the window class
// built on that one form.

#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "setting_records.h"

#include "test_main.h"

#include <QDir>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

// QtTest calls init before and cleanup after each test function and each data row. The form is
// therefore built again every time, and a test may resize it or show it without leaving traces for
// the next one.
class TestSettingDisplayForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void window();
    void members_data();
    void members();
    void portPage();
    void tables_data();
    void tables();
    void palettes();
    void windowClassUsesTheForm();

private:
    // The pointers in m_ui refer to children of this widget. They dangle after cleanup has deleted
    // it, until the next init runs setupUi again.
    QWidget *m_widget = nullptr;
    Ui::GRV8675SettingDisplayUi m_ui;
};

void TestSettingDisplayForm::initTestCase()
{
    RegisterSettingMetaTypes();
    // The substitution is needed only where the family is missing, and it has to be in place
    // before the first widget is built. QFont::family() goes on returning the requested name, so
    // tables() can compare with Meiryo UI on a machine that draws with a substitute.
    if (!QFontDatabase().hasFamily(QStringLiteral("Meiryo UI")))
        QFont::insertSubstitutions(QStringLiteral("Meiryo UI"),
                                   {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP")});
}

void TestSettingDisplayForm::init()
{
    m_widget = new QWidget;
    m_ui.setupUi(m_widget);
}

void TestSettingDisplayForm::cleanup()
{
    delete m_widget;
    m_widget = nullptr;
}

void TestSettingDisplayForm::window()
{
    QCOMPARE(m_widget->objectName(), QStringLiteral("GRV8675SettingDisplayUi"));
    QCOMPARE(m_widget->windowTitle(), QStringLiteral("機器設定"));
    QCOMPARE(m_widget->size(), QSize(710, 600));
    QCOMPARE(m_widget->minimumSize(), QSize(710, 600));
    QCOMPARE(m_widget->maximumSize(), QSize(710, 600));
    QCOMPARE(m_widget->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(m_widget->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    // Minimum and maximum are equal, so Qt clamps the requested 900 by 700 back to 710 by 600.
    m_widget->resize(900, 700);
    QCOMPARE(m_widget->size(), QSize(710, 600));
}

// The rectangles are relative to the parent named in the same row. The tab widget's 10, 10, 690,
// 581 leaves 10 pixels on the right (710 - 700) and 9 below (600 - 591), and the window class test
// counts on the same margins.
void TestSettingDisplayForm::members_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("tabWidget") << "tabWidget" << "QTabWidget" << "GRV8675SettingDisplayUi" << QRect(10, 10, 690, 581);
    QTest::newRow("tableWidget_switch") << "tableWidget_switch" << "QTableWidget" << "tab_Switch"
                                        << QRect(10, 10, 670, 540);
    // The list covers x 10 to 79 and the table starts at 81, so one pixel stays free between them.
    // The label at 90, 10 lies inside the table's rectangle, which is why portPage() checks the
    // stacking order as well.
    QTest::newRow("tableWidget_port") << "tableWidget_port" << "QTableWidget" << "tab_Port" << QRect(81, 10, 601, 540);
    QTest::newRow("listwidget_port") << "listwidget_port" << "QListWidget" << "tab_Port" << QRect(10, 10, 70, 540);
    QTest::newRow("label") << "label" << "QLabel" << "tab_Port" << QRect(90, 10, 300, 20);
}

void TestSettingDisplayForm::members()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    // findChild searches all levels below the widget, so finding the name says nothing about the
    // page it is on. The parent's name is compared separately for that reason.
    auto *w = m_widget->findChild<QWidget *>(name);
    QVERIFY(w);
    // The meta object gives the exact class. A widget promoted to a subclass would fail here,
    // whereas a qobject_cast would accept it.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    QCOMPARE(w->geometry(), geometry);
}

void TestSettingDisplayForm::portPage()
{
    QCOMPARE(m_ui.tabWidget->currentIndex(), 1);
    QCOMPARE(m_ui.tabWidget->currentWidget(), m_ui.tab_Port);
    QCOMPARE(m_ui.tabWidget->tabText(0), QStringLiteral("スイッチの設定"));
    QCOMPARE(m_ui.tabWidget->tabText(1), QStringLiteral("ポートの設定"));
    QCOMPARE(m_ui.listwidget_port->count(), 24);
    // Rows count from 0 and ports from 1: row 0 reads port 1 and row 23 reads port 24.
    for (int i = 0; i < 24; ++i)
        QCOMPARE(m_ui.listwidget_port->item(i)->text(), QStringLiteral("ポート %1").arg(i + 1));
    QCOMPARE(m_ui.listwidget_port->flow(), QListView::TopToBottom);
    QCOMPARE(m_ui.listwidget_port->viewMode(), QListView::ListMode);
    QVERIFY(!m_ui.listwidget_port->isSortingEnabled());
    QCOMPARE(m_ui.label->text(), QStringLiteral("左欄から設定変更するポートを選択してください。"));
    // Bottom to top: the label, the port table over it, the list on top.
    QList<QWidget *> stack;
    // Qt keeps sibling widgets in stacking order within children(), the last one on top. The cast
    // drops children that are not widgets, such as a layout.
    for (QObject *child : m_ui.tab_Port->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            stack << w;
    QCOMPARE(stack, (QList<QWidget *>{m_ui.label, m_ui.tableWidget_port, m_ui.listwidget_port}));
}

void TestSettingDisplayForm::tables_data()
{
    QTest::addColumn<bool>("switchTable");
    QTest::newRow("switch table") << true;
    QTest::newRow("port table") << false;
}

void TestSettingDisplayForm::tables()
{
    QFETCH(bool, switchTable);
    QTableWidget *t = switchTable ? m_ui.tableWidget_switch : m_ui.tableWidget_port;
    QCOMPARE(t->columnCount(), 4);
    QCOMPARE(t->rowCount(), 0);
    // QVERIFY leaves the function on a null item, before the next line dereferences it.
    QVERIFY(t->horizontalHeaderItem(0));
    QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("1"));
    QCOMPARE(t->font().family(), QStringLiteral("Meiryo UI"));
    QCOMPARE(t->frameShape(), QFrame::NoFrame);
    QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(t->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(t->showGrid());
    QVERIFY(t->styleSheet().startsWith(QStringLiteral("QTableView {\n    background-color: white;\n}")));
    QVERIFY(t->styleSheet().contains(QStringLiteral("QHeaderView {\n    background-color:rgb(240,240,240);\n    color: black;\n}")));
    QCOMPARE(t->horizontalHeader()->defaultSectionSize(), 200);
    // In the port table the minimum equals the default of 200, so a column cannot be dragged
    // narrower than it starts. The switch table allows it down to 100.
    QCOMPARE(t->horizontalHeader()->minimumSectionSize(), switchTable ? 100 : 200);
    QVERIFY(t->verticalHeader()->isHidden());
    if (switchTable) {
        QCOMPARE(t->verticalHeader()->minimumSectionSize(), 30);
        QVERIFY(t->autoFillBackground());
    }
    QCOMPARE(t->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    QCOMPARE(t->palette().color(QPalette::Disabled, QPalette::Text), QColor(120, 120, 120));
}

void TestSettingDisplayForm::palettes()
{
    const QPalette w = m_widget->palette();
    // Both groups must agree, or the window would change its colours on losing the focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        QCOMPARE(w.color(g, QPalette::Window), QColor(Qt::white));
        QCOMPARE(w.color(g, QPalette::Base), QColor(Qt::white));
        QCOMPARE(w.color(g, QPalette::Button), QColor(Qt::black));
        QCOMPARE(w.color(g, QPalette::ToolTipBase), QColor(255, 255, 220));
    }
    QCOMPARE(w.color(QPalette::Disabled, QPalette::Text), QColor(Qt::black));
    QCOMPARE(m_ui.tabWidget->palette().color(QPalette::Disabled, QPalette::Window), QColor(Qt::white));
    QVERIFY(m_ui.tabWidget->styleSheet().contains(QStringLiteral("border-top-left-radius: 4px;")));
    const QPalette list = m_ui.listwidget_port->palette();
    QCOMPARE(list.color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    QCOMPARE(list.color(QPalette::Disabled, QPalette::Base), QColor(Qt::white));
}

void TestSettingDisplayForm::windowClassUsesTheForm()
{
    CGRV8675SettingDisplay display;
    // findChildren looks through all levels, so a size of 1 shows that the form was set up once
    // and that no second tab widget exists beside it.
    QCOMPARE(display.findChildren<QTabWidget *>().size(), 1);
    QCOMPARE(display.findChildren<QListWidget *>(QStringLiteral("listwidget_port")).size(), 1);
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    // The form's size is the smallest (the port list may widen it to its
    // names in the font in use); a larger window gives its room to the
    // tabs, their tables and the port list.
    QVERIFY(display.width() >= 710 && display.height() >= 600);
    // The opening size is recorded and not assumed, since the width may exceed 710 with the font
    // in use. It is then proved to be the minimum: a request for 500 by 400 changes nothing.
    const QSize opened = display.size();
    display.resize(500, 400);
    QCOMPARE(display.size(), opened);
    auto *tabs = display.findChild<QTabWidget *>();
    auto *sw = display.findChild<QWidget *>(QStringLiteral("tableWidget_switch"));
    auto *port = display.findChild<QWidget *>(QStringLiteral("tableWidget_port"));
    auto *list = display.findChild<QWidget *>(QStringLiteral("listwidget_port"));
    const QSize portBefore = port->size();
    const int listWidth = list->width();
    // With an opening size of 710 by 600 this gives 1000 by 800, and a tab widget of 980 by 781
    // once the margins are taken off.
    const QSize grown = opened + QSize(290, 200);
    display.resize(grown);
    QCOMPARE(display.size(), grown);
    // The form's margins: 10 pixels left, right and above, 9 below.
    QCOMPARE(tabs->size(), grown - QSize(20, 19));
    // The whole growth of 290 by 200 goes to the port table. The comparison is polled because
    // nested layouts may settle only after further events.
    QTRY_COMPARE(port->size(), portBefore + QSize(290, 200));
    // The list takes the additional height but keeps its width.
    QCOMPARE(list->size(), QSize(listWidth, portBefore.height() + 200));
    // A page of a tab widget gets its new size when it becomes current, so the switch page has to
    // be selected before its table is measured.
    tabs->setCurrentWidget(sw->parentWidget());
    // right() is x + width - 1, so a value of page width - 7 leaves six free pixels beside the
    // table; the same holds below it.
    QTRY_COMPARE(sw->geometry().right(), sw->parentWidget()->width() - 7);
    QCOMPARE(sw->geometry().bottom(), sw->parentWidget()->height() - 7);
    // The picture is compared with nothing, but failing to write it fails the test.
    const QString folder = QStringLiteral(TZN_BINARY_DIR "/test-artefacts/setting_display_form");
    QDir().mkpath(folder);
    QVERIFY(display.grab().save(folder + QStringLiteral("/display.png")));
}

TZN_TEST_MAIN(TestSettingDisplayForm)
#include "tst_setting_display_form.moc"
