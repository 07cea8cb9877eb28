/*
 * Checks the settings window without opening it on a switch: table layout, first texts, rows
 * hidden per model, rebuilding of the VLAN lists and the list of series addresses. initTestCase
 * hands the test services to the window code through a static setter before any window is built,
 * and cleanupTestCase takes them back. Tests build their own window on the stack, set its address,
 * model and port count directly where needed, call a method and read the tables or records. A
 * function ending in _data supplies the rows for the test of the same name, which runs once per
 * row.
 */
#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "test_services.h"

#include "test_main.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

const QByteArray kMac8G = QByteArray::fromHex("024000000008");
const QByteArray kMac24G = QByteArray::fromHex("024000000024");
// Registered too, but under a model name outside the family, so a test can tell an unsupported
// model from an address the store does not hold.
const QByteArray kMacOther = QByteArray::fromHex("024000000099");

// The button sits inside a container widget placed in the cell, hence the search among the
// children. Returns null both for a cell without a widget and for one whose widget holds no
// button.
QPushButton *CellButton(QTableWidget *table, int row, int column)
{
    QWidget *cell = table->cellWidget(row, column);
    return cell ? cell->findChild<QPushButton *>() : nullptr;
}

} // namespace

class TestSettingDisplay : public QObject
{
    Q_OBJECT
private:
    // Declared before m_services, which keeps a pointer to it, so it is destroyed after the
    // services.
    CTestStore m_store;
    CTestServices m_services;

    // The table belongs to the form of d, so the pointer must not outlive that window.
    static QTableWidget *Table(CGRV8675SettingDisplay &d, bool switchTable)
    {
        return switchTable ? d.m_ui->tableWidget_switch : d.m_ui->tableWidget_port;
    }
    // Sets the three fields and nothing else: no row is hidden or redrawn until the test calls the
    // method that does it.
    static void Show(CGRV8675SettingDisplay &d, const QByteArray &mac, int model, int ports)
    {
        d.m_mac = mac;
        d.m_modelNo = model;
        d.m_portCount = ports;
    }

private slots:
    void initTestCase()
    {
        m_store.Add(kMac8G, QStringLiteral("GRV8675-8G"));
        m_store.Add(kMac24G, QStringLiteral("GRV8675-24G"));
        m_store.Add(kMacOther, QStringLiteral("no such model"));
        m_services.m_store = &m_store;
        CMainWindowServices::SetServices(&m_services);
    }
    // The setter holds a plain pointer to a member of this object, so it is cleared before the
    // object goes away.
    void cleanupTestCase() { CMainWindowServices::SetServices(nullptr); }

    void formAndRows()
    {
        CGRV8675SettingDisplay d;
        // The name doubles as the failure message, so a renamed widget is reported by its name.
        for (const char *name : {"tabWidget", "tab_Switch", "tableWidget_switch", "tab_Port", "tableWidget_port",
                                 "listwidget_port", "label"})
            QVERIFY2(d.findChild<QWidget *>(QString::fromLatin1(name)), name);
        QCOMPARE(d.windowTitle(), QStringLiteral("機器設定"));
        QCOMPARE(d.minimumSize(), QSize(710, 600));
        // QWIDGETSIZE_MAX is Qt's default, so this checks that the window has no upper size limit.
        QCOMPARE(d.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        auto *tabs = d.findChild<QTabWidget *>("tabWidget");
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_Port"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("スイッチの設定"));
        auto *list = d.findChild<QListWidget *>("listwidget_port");
        // The list is filled for the largest model whatever the switch; ResetRowVisibility later
        // hides the entries beyond the port count. Items count from 0, so item 23 is port 24.
        QCOMPARE(list->count(), 24);
        QCOMPARE(list->item(23)->text(), QStringLiteral("ポート 24"));

        QTableWidget *sw = Table(d, true);
        QTableWidget *port = Table(d, false);
        QCOMPARE(sw->rowCount(), 81);
        QCOMPARE(port->rowCount(), 87);
        QCOMPARE(sw->columnCount(), 4);
        QCOMPARE(sw->horizontalHeaderItem(1)->text(), QStringLiteral("設定項目"));
        QCOMPARE(sw->horizontalHeaderItem(2)->text(), QStringLiteral("設定値"));
        QCOMPARE(sw->columnWidth(0), 1);
        QCOMPARE(sw->columnWidth(2), 270);
        QVERIFY(port->columnWidth(2) >= 200);   // the form's, or what the font needs (below)
        // The leading spaces are part of the stored text and indent the item under its heading.
        QCOMPARE(sw->item(7, 1)->text(), QStringLiteral("        ループ検出時の動作"));
        QCOMPARE(port->item(7, 1)->text(), QStringLiteral("        Kaldoフィルター"));   // before any switch
        QCOMPARE(sw->item(20, 2)->flags(), Qt::NoItemFlags);
        // Value column grey, headings white.
        QCOMPARE(sw->item(6, 2)->background().color(), QColor(240, 240, 240));
        QCOMPARE(sw->item(5, 2)->background().color(), QColor(Qt::white));
        // Double-height rows.
        QCOMPARE(sw->rowHeight(36), 2 * sw->rowHeight(68));
    }

    // Construction with no switch shown: every value is empty or "取得中"
    // but the fixed VLAN 1 row.
    void initialValues()
    {
        CGRV8675SettingDisplay d;
        const QString reading = QStringLiteral("    取得中");
        for (bool switchTable : {true, false}) {
            QTableWidget *t = Table(d, switchTable);
            for (int row = 0; row < t->rowCount(); ++row) {
                const QString text = t->item(row, 2)->text();
                // VLAN 1 is filled in at construction, so its row is the one exception to the rule
                // checked below.
                if (switchTable && row == 35) {
                    QCOMPARE(text, QStringLiteral("    VLAN ID : 1\n    名前 : default"));
                    continue;
                }
                QVERIFY2(text.isEmpty() || text == reading,
                         qPrintable(QStringLiteral("%1 row %2: %3").arg(switchTable ? "switch" : "port").arg(row).arg(text)));
            }
        }
        // The PoE supply row of an unread record says so, too.
        QCOMPARE(Table(d, false)->item(86, 2)->text(), reading);
        // The loop above also accepts an empty text, so these two rows are checked again for the
        // reading text itself.
        QCOMPARE(Table(d, false)->item(1, 2)->text(), reading);
    }

    void layout_data()
    {
        QTest::addColumn<bool>("switchTable");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col1Rows");
        QTest::addColumn<int>("col1Columns");
        QTest::addColumn<int>("col3Rows");
        QTest::addColumn<QString>("col1Header");   // caption of a header button in column 1
        QTest::addColumn<QString>("col3Button");   // caption of the button in column 3
        // The values must be streamed in the order and with the types of the addColumn calls
        // above; the two helpers differ only in the table flag they put first.
        auto sw = [](const char *n, int row, int c1r, int c1c, int c3r, const QString &h, const QString &b) {
            QTest::newRow(n) << true << row << c1r << c1c << c3r << h << b;
        };
        auto port = [](const char *n, int row, int c1r, int c1c, int c3r, const QString &h, const QString &b) {
            QTest::newRow(n) << false << row << c1r << c1c << c3r << h << b;
        };
        sw("switch 0", 0, 1, 1, 1, "", "設定");
        sw("switch 3 snapshot", 3, 1, 1, 1, "", "");
        sw("switch 5 heading", 5, 1, 3, 1, "", "");
        sw("switch 6", 6, 1, 1, 2, "", "設定");
        sw("switch 7 under 6", 7, 1, 1, 2, "", "");   // a covered cell reports the span over it
        sw("switch 8 mirroring heading", 8, 1, 3, 1, "ポートミラーリング機能", "");
        // Mirroring section: 25 rows from row 9 end at row 33, just before the VLAN heading in row
        // 34.
        sw("switch 9", 9, 1, 1, 25, "", "設定");
        sw("switch 20 under 9", 20, 1, 1, 25, "", "");
        // This heading spans two columns instead of three, which leaves column 3 free for its
        // second button.
        sw("switch 34 VLAN heading", 34, 1, 2, 1, "VLAN ID", "新規");
        sw("switch 35", 35, 1, 1, 33, "", "設定");
        sw("switch 50 under 35", 50, 1, 1, 33, "", "");
        sw("switch 72", 72, 1, 1, 1, "", "設定");
        sw("switch 80", 80, 1, 1, 1, "", "実行");
        port("port 0 heading", 0, 1, 3, 1, "", "");
        port("port 1", 1, 1, 1, 8, "", "設定");
        port("port 2", 2, 1, 1, 8, "", "");
        port("port 10", 10, 1, 1, 3, "", "設定");
        port("port 13 tag VLAN heading", 13, 1, 3, 1, "タグVLAN", "");
        port("port 14", 14, 1, 1, 35, "", "設定");
        // Column 1 starts its own span two rows after column 3 does, yet both end together: 16 +
        // 33 - 1 = 48 and 14 + 35 - 1 = 48, just before the heading in row 49.
        port("port 16 trunk rows", 16, 33, 1, 35, "", "");
        port("port 49 multiple VLAN heading", 49, 1, 3, 1, "マルチプルVLAN", "");
        port("port 50", 50, 24, 1, 24, "", "設定");
        // Two blocks of five rows in column 1 share one button in column 3: rows 75 to 79 and 80
        // to 84 under a span of ten.
        port("port 75", 75, 5, 1, 10, "", "設定");
        port("port 80", 80, 5, 1, 10, "", "");
        port("port 85", 85, 1, 1, 1, "", "設定");
        port("port 86", 86, 1, 1, 1, "", "設定");
    }
    void layout()
    {
        QFETCH(bool, switchTable);
        QFETCH(int, row);
        QFETCH(int, col1Rows);
        QFETCH(int, col1Columns);
        QFETCH(int, col3Rows);
        QFETCH(QString, col1Header);
        QFETCH(QString, col3Button);
        CGRV8675SettingDisplay d;
        QTableWidget *t = Table(d, switchTable);
        QCOMPARE(t->rowSpan(row, 1), col1Rows);
        QCOMPARE(t->columnSpan(row, 1), col1Columns);
        QCOMPARE(t->rowSpan(row, 3), col3Rows);

        QPushButton *header = CellButton(t, row, 1);
        // A missing button counts as an empty caption, since a null QString compares equal to an
        // empty one.
        QCOMPARE(header ? header->text() : QString(), col1Header);
        if (header)
            QVERIFY(header->isFlat());
        QPushButton *button = CellButton(t, row, 3);
        QCOMPARE(button ? button->text() : QString(), col3Button);
        if (button)
            QVERIFY(!button->isFlat());
        // The window keeps every button but the two of the VLAN heading by item.
        const QMap<int, QPushButton *> &kept = switchTable ? d.m_switchButtons : d.m_portButtons;
        // The map has one place per row. Switch row 8 has just a header button and is expected in
        // it; row 34 has a button in both columns and is not; row 7 has none.
        const bool expectKept = !(switchTable && row == 34) && (!col3Button.isEmpty() || !col1Header.isEmpty());
        QCOMPARE(kept.contains(row), expectKept);
    }

    void readVlanSettingFile_data()
    {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QList<vlanData>>("registered");
        QTest::addColumn<QList<int>>("portVlanIds");
        // Fields are entry number, VLAN ID, name and flag. The order is mixed on purpose, and the
        // flag 7 gives the reset to 0 in the port lists something to clear.
        const QList<vlanData> three{{3, 20, "b", 0}, {1, 1, "default", 0}, {2, 10, "a", 7}};
        QTest::newRow("8G, empty list") << kMac8G << QList<vlanData>{} << QList<int>{};
        QTest::newRow("8G, three VLANs") << kMac8G << three << QList<int>{10, 20};
        // Not a GRV8675 model: the port lists are the refresh thread's.
        QTest::newRow("other model") << kMacOther << three << QList<int>{-99};
    }
    void readVlanSettingFile()
    {
        QFETCH(QByteArray, mac);
        QFETCH(QList<vlanData>, registered);
        QFETCH(QList<int>, portVlanIds);
        // The registered list keeps "default" first; the test gives it out of
        // order only to see the sort.
        QList<vlanData> ordered = registered;
        // Only the default entry compares as smaller, so the stable sort moves it to the front and
        // keeps the rest in place: 20, 1, 10 becomes 1, 20, 10. The other two are still out of
        // order for the method under test to sort.
        std::stable_sort(ordered.begin(), ordered.end(), [](const vlanData &a, const vlanData &b) {
            return a.vlanId == 1 && b.vlanId != 1;
        });
        m_services.SetVlanIdList(ordered);
        CGRV8675SettingDisplay d;
        // Model number and port count are the same in every row, so the address alone separates a
        // family model from another one.
        Show(d, mac, 14, 8);
        // Port 24 lies beyond the 8 ports set above. Its stale entry shows whether the method
        // rewrites the lists of all ports or leaves them alone.
        d.m_portData.vlan[23].vlanList = {vlanData{9, -99, "stale", 1}};
        d.ReadVlanSettingFile();
        QCOMPARE(d.m_switchData.vlanList.size(), registered.size());
        const bool grv8675 = portVlanIds != QList<int>{-99};
        // Strictly ascending, so a duplicate ID fails too. With an empty list the loop does not
        // run.
        for (int i = 1; grv8675 && i < d.m_switchData.vlanList.size(); ++i)
            QVERIFY(d.m_switchData.vlanList[i - 1].vlanId < d.m_switchData.vlanList[i].vlanId);
        for (int p : {0, 23}) {
            QList<int> ids;
            for (const vlanData &v : d.m_portData.vlan[p].vlanList) {
                ids << v.vlanId;
                // The seeded entry carries flag 1 and is left out of the flag check.
                if (v.vlanId != -99)
                    QCOMPARE(v.flag, 0);
            }
            // For the other model port 1 stays empty and port 24 keeps its seeded -99. For a
            // family model both ports hold the registered VLANs without the default: 10 and 20.
            QCOMPARE(ids, p == 23 || grv8675 ? portVlanIds : QList<int>{});
        }
        // The services are shared by the whole class, so the list is emptied for the tests that
        // follow.
        m_services.SetVlanIdList({});
    }

    // Every speed of a port shows on one line, in the font in use and in a
    // larger one: the value column widens for them, and the table with it.
    void speedsShowOnOneLine_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("desktop font") << 1.0;
        QTest::newRow("half as large again") << 1.5;
    }
    void speedsShowOnOneLine()
    {
        QFETCH(qreal, scale);
        const QFont desktop = QApplication::font();
        QFont font = desktop;
        font.setPointSizeF(desktop.pointSizeF() * scale);
        // The scaled font must be set before the window is constructed, as the column widths are
        // worked out there. It is put back before the first check, because a failed check returns
        // at once and would leave it to later tests.
        QApplication::setFont(font);
        CGRV8675SettingDisplay d;
        QApplication::setFont(desktop);
        Show(d, kMac24G, 15, 24);
        QTableWidget *port = Table(d, false);
        // The form's table is its columns and 19 pixels (frame and scroll bar).
        QCOMPARE(port->width() - port->horizontalHeader()->length(), 19);
        QVERIFY(port->minimumWidth() >= port->width());
        for (int speed = 1; speed <= 6; ++speed) {
            d.m_portData.speed[0] = speed;
            // Redraws the speed row from the record just written, so no refresh thread is needed.
            // The text is trimmed in the check because values are indented and blanks alone would
            // otherwise pass.
            d.UpdatePortRowValue(3);
            const QString text = port->item(3, 2)->text();
            QVERIFY2(!text.trimmed().isEmpty() && !text.contains(QLatin1Char('\n')), qPrintable(text));
        }
        // The window grows by what the wider table needs, no more: at its
        // smallest, the table has just its own smallest width.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.resize(d.minimumSize());
        // The window system may apply a resize later, so size and width are polled instead of
        // compared once.
        QTRY_COMPARE(d.size(), d.minimumSize());
        QTRY_COMPARE(port->width(), port->minimumWidth());
    }

    void resetRowVisibility_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("ports");
        QTest::addColumn<bool>("shapingHidden");
        QTest::newRow("8G") << 14 << 8 << true;
        QTest::newRow("24G") << 15 << 24 << false;
        QTest::newRow("8PoE") << 16 << 8 << true;
    }
    void resetRowVisibility()
    {
        QFETCH(int, model);
        QFETCH(int, ports);
        QFETCH(bool, shapingHidden);
        CGRV8675SettingDisplay d;
        // The 8PoE row borrows the 8G address; its model number and port count come from the data
        // row.
        Show(d, model == 15 ? kMac24G : kMac8G, model, ports);
        d.ResetRowVisibility();
        QTableWidget *sw = Table(d, true);
        QTableWidget *port = Table(d, false);
        // First and last rows of the mirroring and VLAN sections; the rows checked next border
        // them and must stay visible.
        for (int row : {9, 33, 35, 67})
            QVERIFY(sw->isRowHidden(row));
        for (int row : {8, 34, 68})
            QVERIFY(!sw->isRowHidden(row));
        for (int row : {14, 48, 50, 73})
            QVERIFY(port->isRowHidden(row));
        QCOMPARE(sw->item(20, 1)->foreground().color(), QColor(Qt::white));
        QCOMPARE(port->isRowHidden(11), shapingHidden);
        QCOMPARE(port->isRowHidden(12), shapingHidden);
        auto *list = d.findChild<QListWidget *>("listwidget_port");
        QVERIFY(!list->item(ports - 1)->isHidden());
        // The list has 24 items, so for the 24-port model item(24) would be null.
        if (ports < 24)
            QVERIFY(list->item(ports)->isHidden());
    }

    void seriesList()
    {
        CGRV8675SettingDisplay d;
        Show(d, kMac8G, 14, 8);
        // The last address is not in the store, so it has no model name at all and must be refused
        // as well.
        for (const QByteArray &mac : {kMac8G, kMac24G, kMacOther, kMac24G, QByteArray::fromHex("02aa00000001")})
            d.AddSeriesMac(mac);
        QCOMPARE(d.SeriesMacList(), QList<QByteArray>{kMac24G});   // not itself, not twice, not another model
        d.ClearSeriesMacList();
        QVERIFY(d.SeriesMacList().isEmpty());
    }
};

TZN_TEST_MAIN(TestSettingDisplay)
#include "tst_settings_display.moc"
