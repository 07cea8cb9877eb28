// The device list on a fixture network: rows, colours, hidden columns,
// VLAN texts, sorting, and the editing through the cell dialog, the keys and
// the snapshot check box, down to the label settings file.

#include "fixture_window.h"

#include "sort_table_items.h"
#include "table_widget_item_change_dialog.h"
#include "tzn_access_browse_setting.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <typeinfo>
#include <memory>

using VlanPairs = QList<QPair<int, int>>;

namespace {

const QString kPoeSwitch = QStringLiteral("GRV7586-5PoE");   // power, alive and PoE columns
const QString kPlainSwitch = QStringLiteral("GRV7586-8G");   // alive column only
const QString kAp = QStringLiteral("VNA658");

QByteArray Sw(int n)
{
    return FixtureMac(n);
}

QByteArray Term(int n)
{
    return FixtureMac(0x20 + n);
}

QString Name(const QByteArray &mac)
{
    const int last = static_cast<unsigned char>(mac.at(5));
    return last >= 0x20 ? QStringLiteral("T%1").arg(last - 0x20) : QStringLiteral("S%1").arg(last);
}

QString Colour(const QTableWidgetItem *item)
{
    const QBrush brush = item->background();
    if (brush.style() == Qt::NoBrush)
        return QStringLiteral("-");
    return brush.color() == QColor(244, 20, 0) ? QStringLiteral("red")
           : brush.color() == QColor(0, 126, 230) ? QStringLiteral("blue")
                                                   : brush.color().name();
}

} // namespace

class TestDeviceList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void rowsAndColours_data();
    void rowsAndColours();
    void hiddenColumnsByModel_data();
    void hiddenColumnsByModel();
    void accessPointSubAddressesHaveNoRow();
    void vlanText_data();
    void vlanText();
    void sortByAddressAndPort();
    void itemOrder_data();
    void itemOrder();
    void editThroughDialog_data();
    void editThroughDialog();
    void refusedCellsOpenNothing_data();
    void refusedCellsOpenNothing();
    void iconChoice();
    void listedIconIsTheChoosersIcon_data();
    void listedIconIsTheChoosersIcon();
    void dialogTitles();
    void powerConsumption_data();
    void powerConsumption();
    void snapshotKeys();
    void rebuiltListMatchesNewList_data();
    void rebuiltListMatchesNewList();
    void anotherSwitchReusesLikeCells();
    void longerListTakesTheWidgetsOfRemovedRows();
    void treeRefreshRedrawsOrEmptiesList();
    void unchangedRefreshLeavesListAlone_data();
    void unchangedRefreshLeavesListAlone();
    void webAccessSettingStoresTheUrl();

private:
    void SetUpNetwork(const QString &selectedModel);
    int RowOf(const QByteArray &mac) const;
    QString DumpTable() const;
    QString LabelFile() const;

    QTemporaryDir m_home;
    QTimer m_dialogDriver;
    std::unique_ptr<CFixtureWindow> m_window;
    QTableWidget *m_table = nullptr;
    CModelInfo *m_store = nullptr;
    // What the next cell dialog gets, and what it showed.
    std::function<void(CTableWidgetItemChangeDialog *)> m_answer;
    QStringList m_dialogTitles;
};

void TestDeviceList::initTestCase()
{
    QVERIFY(PrepareWindowTest(m_home));
    connect(&m_dialogDriver, &QTimer::timeout, this, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        auto *dialog = qobject_cast<CTableWidgetItemChangeDialog *>(modal);
        if (!dialog) {
            modal->close();   // the window's own boxes about the missing interface
            return;
        }
        m_dialogTitles << dialog->windowTitle();
        if (m_answer)
            m_answer(dialog);
        else
            dialog->reject();
    });
    m_dialogDriver.start(20);
    // The icon folder of the installed data.
    const QString icons = m_home.path() + QStringLiteral("/data/Ostrel/Quorvane/icon");
    QVERIFY(QDir().mkpath(icons));
    for (const QString &file : {QStringLiteral("A00_default.png"), QStringLiteral("A01_pc.png")})
        QVERIFY(QFile::copy(QStringLiteral(TZN_SOURCE_DIR "/icon/") + file, icons + QLatin1Char('/') + file));
    m_window = std::make_unique<CFixtureWindow>();
    m_table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(m_table);
    m_store = m_window->GetCModelInfo();
}

void TestDeviceList::init()
{
    m_answer = nullptr;
    m_dialogTitles.clear();
    m_window->SetCompTargetDevice(false);
    SetUpNetwork(kPoeSwitch);
}

void TestDeviceList::cleanupTestCase()
{
    m_window.reset();
}

QString TestDeviceList::LabelFile() const
{
    QFile file(m_home.path() + QStringLiteral("/data/Ostrel/Quorvane/label_setting.nml"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// S1 (selected) with: S2 missing on port 2, T1 on 3 (192.168.0.10), T3
// missing on 5, S3 unknown on 7, T2 unknown on 48 (192.168.0.9).
void TestDeviceList::SetUpNetwork(const QString &selectedModel)
{
    QCOMPARE(m_store->SetModelDataModelName(Sw(1), selectedModel), 0);
    QCOMPARE(m_store->SetModelDataModelName(Sw(2), kPlainSwitch), 0);
    QCOMPARE(m_store->SetModelDataModelName(Sw(3), kPlainSwitch), 0);
    m_window->m_tree = {StCompareMatchInfo(Sw(1), 2, Sw(2), LACK), StCompareMatchInfo(Sw(1), 3, Term(1), OK),
                        StCompareMatchInfo(Sw(1), 5, Term(3), LACK), StCompareMatchInfo(Sw(1), 7, Sw(3), UNKNOW),
                        StCompareMatchInfo(Sw(1), 48, Term(2), UNKNOW)};
    for (int n = 1; n <= 3; ++n)
        m_store->SetModelDataInfoList(Sw(1), 0, Term(n));
    m_store->SetModelDataIpAddr(Term(1), QStringLiteral("192.168.0.10"));
    m_store->SetModelDataIpAddr(Term(2), QStringLiteral("192.168.0.9"));
    m_store->UpdateModelLabelInfoList(m_window->m_tree);
    // S1 chosen as reference node and selected in the tree, as a user does,
    // so that a rebuild that a worker asks for meanwhile keeps both.
    m_window->updateNetworkState();
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QVERIFY(combo && tree);
    combo->setCurrentIndex(combo->findData(Sw(1)));
    QVERIFY(tree->topLevelItemCount() == 1);
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(m_window->GetSelectedMacAddress(), Sw(1));
    m_window->DispList(Sw(1));
}

int TestDeviceList::RowOf(const QByteArray &mac) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 10) && m_table->item(row, 10)->text() == ConvertMacAddressToString(mac))
            return row;
    }
    return -1;
}

void TestDeviceList::rowsAndColours_data()
{
    QTest::addColumn<bool>("compTarget");
    QTest::addColumn<QStringList>("rows");
    // port | device | snapshot sort key | colour of the MAC cell
    QTest::newRow("comparison of Kaldo devices only")
        << false << QStringList{"2|S2|ON|red", "3|T1|ON|-", "7|S3|ON|blue", "48|T2|ON|-"};
    QTest::newRow("terminals compared too")
        << true << QStringList{"2|S2|ON|red", "3|T1|ON|-", "5|T3|ON|red", "7|S3|ON|blue", "48|T2|ON|blue"};
}

void TestDeviceList::rowsAndColours()
{
    QFETCH(bool, compTarget);
    QFETCH(QStringList, rows);
    m_window->SetCompTargetDevice(compTarget);
    m_window->DispList(Sw(1));
    m_table->sortItems(0, Qt::AscendingOrder);
    QStringList actual;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QByteArray mac = ConvertStringToMacAddress(m_table->item(row, 10)->text().remove(QLatin1Char(':')));
        actual << QStringLiteral("%1|%2|%3|%4")
                      .arg(m_table->item(row, 0)->text(), Name(mac), m_table->item(row, 2)->data(Qt::UserRole + 1).toString(),
                           Colour(m_table->item(row, 10)));
        QCOMPARE(m_table->rowHeight(row), 35);
        // Every cell is edited through the dialogs, none in place.
        for (int column = 0; column < m_table->columnCount(); ++column) {
            if (QTableWidgetItem *item = m_table->item(row, column))
                QVERIFY(!(item->flags() & Qt::ItemIsEditable));
        }
        // A Kaldo device's box is checked and cannot be changed; a terminal's can.
        auto *box = m_table->cellWidget(row, 2)->findChild<QCheckBox *>(QStringLiteral("SnapshotCheckbox"));
        QVERIFY(box);
        QCOMPARE(box->isEnabled(), Name(mac).startsWith(QLatin1Char('T')));
        QCOMPARE(box->accessibleName(), ConvertMacAddressToHexString(mac));
    }
    QCOMPARE(actual, rows);
}

void TestDeviceList::hiddenColumnsByModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<bool>>("hidden");   // columns 8, 11, 12
    QTest::newRow("PoE switch") << kPoeSwitch << QList<bool>{false, false, false};
    QTest::newRow("plain switch") << kPlainSwitch << QList<bool>{true, false, true};
    QTest::newRow("access point") << kAp << QList<bool>{true, true, true};
}

void TestDeviceList::hiddenColumnsByModel()
{
    QFETCH(QString, model);
    QFETCH(QList<bool>, hidden);
    SetUpNetwork(model);
    QCOMPARE((QList<bool>{m_table->isColumnHidden(8), m_table->isColumnHidden(11), m_table->isColumnHidden(12)}), hidden);
    // A hidden power column gets no items at all.
    QCOMPARE(m_table->item(0, 8) == nullptr, hidden.first());
    QCOMPARE(m_table->columnCount(), 13);
}

void TestDeviceList::accessPointSubAddressesHaveNoRow()
{
    const QByteArray ap = QByteArray::fromHex("02aabbcc0010");
    QCOMPARE(m_store->SetModelDataModelName(ap, kAp), 0);
    QByteArray controller = ap;
    controller[5] = 0x11;
    QByteArray module = ap;
    module[5] = 0x18;
    m_window->m_tree = {StCompareMatchInfo(ap, -1, controller, OK), StCompareMatchInfo(ap, -1, module, OK),
                        StCompareMatchInfo(ap, -1, Term(1), OK)};
    m_window->DispList(ap);
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(m_table->item(0, 0)->text(), QStringLiteral("-"));
    // Below an access point a terminal takes no part in the comparison.
    QCOMPARE(m_table->item(0, 2)->text(), QStringLiteral("----"));
}

void TestDeviceList::vlanText_data()
{
    QTest::addColumn<VlanPairs>("vlans");   // id, tag mode
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << VlanPairs{} << "...";
    QTest::newRow("untagged alone") << VlanPairs{{1, 0}} << "1";
    QTest::newRow("untagged ones alone") << VlanPairs{{10, 0}, {30, 0}} << "10,30";
    QTest::newRow("untagged with tagged") << VlanPairs{{1, 0}, {10, 1}, {20, 1}} << "1(A),10(T),20(T)";
    QTest::newRow("failed read decides") << VlanPairs{{10, 1}, {-2, 0}} << "取得失敗";
    QTest::newRow("unknown decides") << VlanPairs{{-1, 0}, {10, 1}} << "不明";
    QTest::newRow("other tag mode adds nothing") << VlanPairs{{5, 1}, {6, 7}} << "5(T),";
}

void TestDeviceList::vlanText()
{
    QFETCH(VlanPairs, vlans);
    QFETCH(QString, text);
    QList<StVlanIdInfo> list;
    for (const auto &vlan : vlans)
        list << StVlanIdInfo(vlan.first, vlan.second);
    QCOMPARE(TZNmonitor::CreateVlanText(list), text);
}

void TestDeviceList::sortByAddressAndPort()
{
    m_table->sortItems(9, Qt::AscendingOrder);
    QStringList order;
    for (int row = 0; row < m_table->rowCount(); ++row)
        order << m_table->item(row, 9)->data(Qt::UserRole + 1).toString();
    QCOMPARE(order, (QStringList{"", "", "192.168.0.9", "192.168.0.10"}));
    m_table->sortItems(0, Qt::DescendingOrder);
    QCOMPARE(m_table->item(0, 0)->text(), QStringLiteral("48"));
    QCOMPARE(m_table->item(m_table->rowCount() - 1, 0)->text(), QStringLiteral("2"));
}

void TestDeviceList::itemOrder_data()
{
    QTest::addColumn<int>("kind");   // 0 address, 1 port, 2 data
    QTest::addColumn<QVariant>("left");
    QTest::addColumn<QVariant>("right");
    QTest::addColumn<bool>("less");
    QTest::newRow("address .9 < .10") << 0 << QVariant("192.168.0.9") << QVariant("192.168.0.10") << true;
    QTest::newRow("address .10 !< .9") << 0 << QVariant("192.168.0.10") << QVariant("192.168.0.9") << false;
    QTest::newRow("empty address first") << 0 << QVariant("") << QVariant("0.0.0.1") << true;
    QTest::newRow("equal addresses") << 0 << QVariant("10.0.0.1") << QVariant("10.0.0.1") << false;
    QTest::newRow("bad octet counts 0") << 0 << QVariant("10.x.0.1") << QVariant("10.0.0.2") << true;
    QTest::newRow("port 48 before stack 2.1") << 1 << QVariant("48") << QVariant("2.1") << true;
    QTest::newRow("port text that is no number") << 1 << QVariant("-") << QVariant("1") << true;
    QTest::newRow("unset power before 0.0") << 2 << QVariant(-1) << QVariant(0.0) << true;
    QTest::newRow("OFF before ON") << 2 << QVariant("OFF") << QVariant("ON") << true;
}

void TestDeviceList::itemOrder()
{
    QFETCH(int, kind);
    QFETCH(QVariant, left);
    QFETCH(QVariant, right);
    QFETCH(bool, less);
    std::unique_ptr<QTableWidgetItem> a, b;
    if (kind == 0) {
        a.reset(new QIPAddressSortTableWidgetItem());
        b.reset(new QIPAddressSortTableWidgetItem());
    } else if (kind == 1) {
        a.reset(new QPortNumberSortTableWidgetItem(left.toString()));
        b.reset(new QPortNumberSortTableWidgetItem(right.toString()));
    } else {
        a.reset(new QDataSortTableWidgetItem());
        b.reset(new QDataSortTableWidgetItem());
    }
    a->setData(Qt::UserRole + 1, left);
    b->setData(Qt::UserRole + 1, right);
    QCOMPARE(*a < *b, less);
}

void TestDeviceList::editThroughDialog_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored");
    const QString longText(200, QLatin1Char('x'));
    QTest::newRow("label cut to 128") << 4 << longText << QString(128, QLatin1Char('x'));
    QTest::newRow("model name") << 5 << "X1" << "X1";
    QTest::newRow("maker") << 7 << "Maker Z" << "Maker Z";
    QTest::newRow("power, one decimal") << 8 << "12.345" << "12.3";
}

void TestDeviceList::editThroughDialog()
{
    QFETCH(int, column);
    QFETCH(QString, input);
    QFETCH(QString, stored);
    m_answer = [input](CTableWidgetItemChangeDialog *dialog) {
        dialog->findChild<QLineEdit *>()->setText(input);
        dialog->findChild<QPushButton *>(QStringLiteral("OK"))->click();
    };
    // F2 on the cell acts as a double click.
    m_table->setCurrentCell(RowOf(Term(1)), column);
    QTest::keyClick(m_table, Qt::Key_F2);
    QCOMPARE(m_dialogTitles.size(), 1);
    StModelLabelInfo label;
    m_store->GetModelLabelInfo(Term(1), label);
    const QString value = column == 4   ? label.GetModelLabel()
                          : column == 5 ? label.GetModelName()
                          : column == 7 ? label.GetModelMaker()
                                        : QString::number(label.GetPowerConsumption(), 'f', 1);
    QCOMPARE(value, stored);
    QVERIFY2(LabelFile().contains(stored), qPrintable(LabelFile().left(400)));
    // The list was rebuilt with the new value, and is back to no selection.
    QCOMPARE(m_table->item(RowOf(Term(1)), column)->text(), stored);
    QCOMPARE(m_table->selectionMode(), QAbstractItemView::NoSelection);
}

void TestDeviceList::refusedCellsOpenNothing_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("dialogs");
    QTest::newRow("switch model name") << Sw(2) << 5 << 0;
    QTest::newRow("switch maker") << Sw(2) << 7 << 0;
    QTest::newRow("switch icon") << Sw(2) << 3 << 0;
    QTest::newRow("port column") << Term(1) << 0 << 0;
    QTest::newRow("address column") << Term(1) << 9 << 0;
    QTest::newRow("switch label opens") << Sw(2) << 4 << 1;
    QTest::newRow("switch power opens") << Sw(2) << 8 << 1;
}

void TestDeviceList::refusedCellsOpenNothing()
{
    QFETCH(QByteArray, mac);
    QFETCH(int, column);
    QFETCH(int, dialogs);
    const QString before = LabelFile();
    emit m_table->cellDoubleClicked(RowOf(mac), column);
    QCOMPARE(m_dialogTitles.size(), dialogs);
    // A rejected dialog stores nothing.
    QCOMPARE(LabelFile(), before);
}

void TestDeviceList::iconChoice()
{
    QStringList offered;
    m_answer = [&offered](CTableWidgetItemChangeDialog *dialog) {
        auto *combo = dialog->findChild<QComboBox *>();
        for (int i = 0; i < combo->count(); ++i)
            offered << QFileInfo(combo->itemData(i).toString()).fileName();
        combo->setCurrentIndex(offered.indexOf(QStringLiteral("A01_pc.png")));
        dialog->findChild<QPushButton *>(QStringLiteral("OK"))->click();
    };
    emit m_table->cellDoubleClicked(RowOf(Term(1)), 3);
    QCOMPARE(offered, (QStringList{"A00_default.png", "A01_pc.png", "others.png"}));
    StModelLabelInfo label;
    m_store->GetModelLabelInfo(Term(1), label);
    QCOMPARE(label.GetModelIcon(), QStringLiteral("A01_pc.png"));
    // The row shows the chosen picture and sorts by its name.
    QCOMPARE(m_table->item(RowOf(Term(1)), 3)->data(Qt::UserRole + 1).toString(), QStringLiteral("A01_pc.png"));
    auto *picture = qobject_cast<QLabel *>(m_table->cellWidget(RowOf(Term(1)), 3));
    QVERIFY(picture);
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).toImage(),
             QPixmap(QStringLiteral(TZN_SOURCE_DIR "/icon/A01_pc.png")).toImage());
}

void TestDeviceList::listedIconIsTheChoosersIcon_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"A01_pc.png", "A00_default.png", "B02.PNG", "others.png", ".hidden.png", "notes.txt",
                             "missing.png", "", "../icon/A01_pc.png"})
        QTest::newRow(*name ? name : "empty") << QString::fromUtf8(name);
}

void TestDeviceList::listedIconIsTheChoosersIcon()
{
    // The list looks a label's picture up by name; it must find the file
    // the icon chooser offers under that name, or none when it offers none.
    QFETCH(QString, name);
    const QString icons = m_home.path() + QStringLiteral("/data/Ostrel/Quorvane/icon");
    const QStringList extra{QStringLiteral("B02.PNG"), QStringLiteral(".hidden.png"), QStringLiteral("notes.txt")};
    for (const QString &file : extra)
        QVERIFY(QFile::copy(QStringLiteral(TZN_SOURCE_DIR "/icon/A02_speaker.png"), icons + QLatin1Char('/') + file));
    const auto cleanup = qScopeGuard([&] {
        for (const QString &file : extra)
            QFile::remove(icons + QLatin1Char('/') + file);
    });
    QString offered;
    for (const CIconItem &icon : m_window->GetIconList(QString())) {
        if (icon.GetFileName() == name) {
            offered = icon.GetFilePath();
            break;
        }
    }
    QCOMPARE(TZNmonitor::ListedIconPath(name, TZNmonitor::GetIconFolderList()), offered);
}

void TestDeviceList::dialogTitles()
{
    QVERIFY(m_store->ChangeModelLabel(Term(1), QStringLiteral("Rack A")));
    m_store->ChangeModelName(Term(1), QStringLiteral("X1"));
    QCOMPARE(m_window->CreateEditDialogTitle(0, Term(1)), QStringLiteral("機器ラベルの変更-[X1 (Rack A)]"));
    const QString hex = ConvertMacAddressToHexString(Term(2)).toUpper();
    m_store->ChangeModelName(Term(2), QString());
    QCOMPARE(m_window->CreateEditDialogTitle(4, Term(2)), QStringLiteral("消費電力の変更-[%1 ]").arg(hex));
}

void TestDeviceList::powerConsumption_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isSet");
    QTest::addColumn<double>("value");
    QTest::newRow("cut, not rounded") << "12.345" << true << 12.3;
    QTest::newRow("cut before the clamp") << "90.05" << true << 90.0;
    QTest::newRow("clamped high") << "120" << true << 90.0;
    QTest::newRow("clamped low") << "-0.1" << true << 0.0;
    QTest::newRow("leading dot") << ".5" << true << 0.5;
    QTest::newRow("no number clears") << "abc" << false << 0.0;
    QTest::newRow("empty clears") << "" << false << 0.0;
}

void TestDeviceList::powerConsumption()
{
    QFETCH(QString, text);
    QFETCH(bool, isSet);
    QFETCH(double, value);
    m_window->UpdatePowerConsumption(Term(1), QStringLiteral("33.3"));
    m_window->UpdatePowerConsumption(Term(1), text);
    StModelLabelInfo label;
    m_store->GetModelLabelInfo(Term(1), label);
    QCOMPARE(label.GetPowerConsumptionSet(), isSet);
    if (isSet)
        QCOMPARE(label.GetPowerConsumption(), value);
}

void TestDeviceList::snapshotKeys()
{
    // Space on a terminal's snapshot cell toggles its flag.
    const bool before = m_store->GetSnapShotEnable(Term(1));
    m_table->setCurrentCell(RowOf(Term(1)), 2);
    QTest::keyClick(m_table, Qt::Key_Space);
    QCOMPARE(m_store->GetSnapShotEnable(Term(1)), !before);
    QVERIFY(LabelFile().size() > 0);
    // On a switch's cell the (disabled) box is found and nothing changes.
    const QString file = LabelFile();
    m_table->setCurrentCell(RowOf(Sw(2)), 2);
    QTest::keyClick(m_table, Qt::Key_Space);
    QCOMPARE(LabelFile(), file);
    QVERIFY(m_store->GetSnapShotEnable(Sw(2)));
}

namespace {

QString DumpWidget(const QWidget *widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('{')
                   + widget->objectName() + QLatin1Char('|') + widget->accessibleName() + QLatin1Char('|')
                   + widget->styleSheet() + QLatin1Char('|') + QString::number(widget->isEnabled())
                   + QString::number(widget->autoFillBackground()) + QLatin1Char('|')
                   + widget->palette().brush(QPalette::Active, QPalette::Base).color().name()
                   + QString::number(widget->backgroundRole());
    if (auto *label = qobject_cast<const QLabel *>(widget)) {
        text += QLatin1Char('|') + label->text();
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        if (!pixmap.isNull()) {
            const QImage image = pixmap.toImage();
            text += QStringLiteral("|%1x%2:%3")
                        .arg(image.width())
                        .arg(image.height())
                        .arg(qHash(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes())));
        }
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        text += QLatin1Char('|') + button->text() + QString::number(button->isChecked());
    if (auto *menu = qobject_cast<const QMenu *>(widget)) {
        text += QLatin1Char('|') + menu->title();
        for (const QAction *action : menu->actions())
            text += QLatin1Char('|') + action->text() + QLatin1Char('=') + action->data().toString();
    }
    for (const QObject *child : widget->children()) {
        if (auto *inner = qobject_cast<const QWidget *>(child))
            text += DumpWidget(inner);
    }
    return text + QLatin1Char('}');
}

} // namespace

// Every cell as the user and the editing see it: texts, roles, colours,
// flags, and the cell widgets with what they carry.
QString TestDeviceList::DumpTable() const
{
    QStringList rows;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < m_table->columnCount(); ++column) {
            QString cell;
            if (const QTableWidgetItem *item = m_table->item(row, column)) {
                cell = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                           .arg(QString::fromLatin1(typeid(*item).name()), item->text(),
                                item->data(Qt::UserRole).toByteArray().toHex(), item->data(Qt::UserRole + 1).toString(),
                                item->data(Qt::UserRole + 12).toString(), Colour(item))
                           .arg(int(item->flags()))
                           .arg(item->textAlignment());
            }
            if (const QWidget *widget = m_table->cellWidget(row, column))
                cell += DumpWidget(widget);
            cells << cell;
        }
        rows << QString::number(m_table->rowHeight(row)) + QLatin1Char(' ') + cells.join(QLatin1String(" ; "));
    }
    return rows.join(QLatin1Char('\n'));
}

// A rebuild fills the rows and cell widgets that the last one left; what it
// shows must be what a list built into an empty table shows, whatever
// changed in between. The table is sorted by address first, so that rows
// do not come back in the order they are filled: each row shows what the
// new list's row of that device shows, in the address order (rows of the
// same address may keep the order the user saw).
void TestDeviceList::rebuiltListMatchesNewList_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("statuses and comparison change colours") << "statuses";
    QTest::newRow("addresses change, come and go") << "addresses";
    QTest::newRow("rows leave and arrive") << "rows";
    QTest::newRow("snapshot flags flip") << "flags";
    QTest::newRow("access point's list after a switch's") << "ap";
}

void TestDeviceList::rebuiltListMatchesNewList()
{
    QFETCH(QString, change);
    m_table->sortItems(9, Qt::DescendingOrder);
    QByteArray selected = Sw(1);
    if (change == QLatin1String("statuses")) {
        m_window->SetCompTargetDevice(true);
        m_window->m_tree = {StCompareMatchInfo(Sw(1), 2, Sw(2), OK), StCompareMatchInfo(Sw(1), 3, Term(1), UNKNOW),
                            StCompareMatchInfo(Sw(1), 5, Term(3), OK), StCompareMatchInfo(Sw(1), 7, Sw(3), MODEL_UNMATCH),
                            StCompareMatchInfo(Sw(1), 48, Term(2), OK)};
    } else if (change == QLatin1String("addresses")) {
        m_store->SetModelDataIpAddr(Term(1), QStringLiteral("192.168.0.77"));
        m_store->SetModelDataIpAddr(Term(2), QStringLiteral("0.0.0.0"));
        m_store->SetModelDataIpAddr(Sw(2), QStringLiteral("192.168.0.2"));
    } else if (change == QLatin1String("rows")) {
        m_window->m_tree.removeAt(1);
        m_window->m_tree << StCompareMatchInfo(Sw(1), 9, Term(4), UNKNOW) << StCompareMatchInfo(Sw(1), 1, Term(5), OK);
        m_store->SetModelDataIpAddr(Term(4), QStringLiteral("192.168.0.4"));
    } else if (change == QLatin1String("flags")) {
        m_window->SetCompTargetDevice(true);
        m_store->ChangeModelSnaplShotEnable(Term(1));
        m_store->ChangeModelSnaplShotEnable(Term(2));
    } else if (change == QLatin1String("ap")) {
        selected = QByteArray::fromHex("02aabbcc0010");
        QCOMPARE(m_store->SetModelDataModelName(selected, kAp), 0);
        QByteArray controller = selected;
        controller[5] = 0x11;
        m_window->m_tree << StCompareMatchInfo(selected, -1, controller, OK)
                         << StCompareMatchInfo(selected, 4, Term(1), UNKNOW)
                         << StCompareMatchInfo(selected, 5, Term(2), OK);
    }
    m_window->DispList(selected);
    for (int row = 0; row + 1 < m_table->rowCount(); ++row)
        QVERIFY(!(*m_table->item(row, 9) < *m_table->item(row + 1, 9)));
    QStringList rebuilt = DumpTable().split(QLatin1Char('\n'));
    m_window->ClearDispList();
    QCOMPARE(m_table->rowCount(), 0);
    m_window->DispList(selected);
    QStringList fresh = DumpTable().split(QLatin1Char('\n'));
    rebuilt.sort();
    fresh.sort();
    QCOMPARE(rebuilt, fresh);

    // A kept check box answers once per click, for the row's own device.
    if (selected == Sw(1)) {
        m_window->DispList(selected);
        const int row = RowOf(Term(2));
        auto *box = m_table->cellWidget(row, 2)->findChild<QCheckBox *>(QStringLiteral("SnapshotCheckbox"));
        QVERIFY(box && box->isEnabled());
        const bool before = m_store->GetSnapShotEnable(Term(2));
        box->click();
        QCOMPARE(m_store->GetSnapShotEnable(Term(2)), !before);
    }
}

// Another switch's list of other devices that look alike (switches of the
// same model and state, terminals with addresses, on the same ports)
// refills the cell widgets that are shown instead of making them anew,
// although the user's sort put the rows in another order than the list's;
// and it shows what a list built into an empty table shows, in its order.
void TestDeviceList::anotherSwitchReusesLikeCells()
{
    const int columns[] = {2, 3, 9, 11, 12};
    // The switches without addresses (another test may have given S2 one).
    for (int n : {2, 3}) {
        m_store->SetModelDataIpAddr(Sw(n), QString());
        StModelDetailInfo detail;
        m_store->GetModelDetailInfo(Sw(n), detail);
        QVERIFY(detail.GetIpAddr().isEmpty());
    }
    m_table->sortItems(9, Qt::DescendingOrder);
    m_window->DispList(Sw(1));
    const auto twin = [](const QByteArray &mac) {
        QByteArray out = mac;
        out[5] = static_cast<char>(out.at(5) + 0x40);
        return out;
    };
    const QByteArray other = FixtureMac(4);
    QCOMPARE(m_store->SetModelDataModelName(other, kPoeSwitch), 0);
    // Each device's twin takes the model name, address and state of the
    // device it copies; the switches' twins copy the other switch, so that
    // each goes into that switch's row, and as the two are equal in the
    // sorted column (no address of their own), only their order in the list
    // tells which comes first.
    const auto copied = [](const QByteArray &mac) {
        return mac == Sw(2) ? Sw(3) : mac == Sw(3) ? Sw(2) : mac;
    };
    QHash<QByteArray, QList<QPointer<QWidget>>> before;   // by the twin's MAC
    QList<StCompareMatchInfo> twins;
    for (const StCompareMatchInfo &entry : qAsConst(m_window->m_tree)) {
        const QByteArray mac = twin(entry.GetMacAddr());
        const QByteArray source = copied(entry.GetMacAddr());
        int status = entry.GetStatus();
        for (const StCompareMatchInfo &s : qAsConst(m_window->m_tree)) {
            if (s.GetMacAddr() == source)
                status = s.GetStatus();
        }
        twins << StCompareMatchInfo(other, entry.GetPort(), mac, status);
        StModelDataInfo record;
        m_store->GetModelDataInfo(source, record);
        if (!record.GetModelName().isEmpty())
            QCOMPARE(m_store->SetModelDataModelName(mac, record.GetModelName()), 0);
        else
            m_store->SetModelDataInfoList(other, 0, mac);
        StModelDetailInfo detail;
        m_store->GetModelDetailInfo(source, detail);
        if (!detail.GetIpAddr().isEmpty())
            m_store->SetModelDataIpAddr(mac, detail.GetIpAddr().replace(QStringLiteral(".0."), QStringLiteral(".1.")));
        const int row = RowOf(source);
        if (row < 0)
            continue;   // a missing terminal outside the comparison has no row
        for (int column : columns)
            before[mac] << QPointer<QWidget>(m_table->cellWidget(row, column));
    }
    m_store->UpdateModelLabelInfoList(twins);
    QVERIFY(RowOf(Term(1)) != 1);   // the list's second device is not in the second row

    m_window->m_tree = twins;
    m_window->DispList(other);
    QCOMPARE(m_table->rowCount(), before.size());
    for (auto kept = before.cbegin(); kept != before.cend(); ++kept) {
        const int row = RowOf(kept.key());
        QVERIFY2(row >= 0, qPrintable(ConvertMacAddressToString(kept.key())));
        for (int i = 0; i < kept.value().size(); ++i) {
            QVERIFY2(kept.value().at(i).data() == m_table->cellWidget(row, columns[i]),
                     qPrintable(QStringLiteral("%1, column %2 made anew")
                                    .arg(ConvertMacAddressToString(kept.key()))
                                    .arg(columns[i])));
        }
    }
    // Rows equal in the sorted column (the switches' twins) come in the
    // list's order, as in the list built into an empty table.
    const auto macOrder = [this] {
        QStringList macs;
        for (int row = 0; row < m_table->rowCount(); ++row)
            macs << m_table->item(row, 10)->text();
        return macs;
    };
    const QStringList refilledOrder = macOrder();
    QStringList refilled = DumpTable().split(QLatin1Char('\n'));
    m_window->ClearDispList();
    m_window->DispList(other);
    QCOMPARE(refilledOrder, macOrder());
    QStringList fresh = DumpTable().split(QLatin1Char('\n'));
    refilled.sort();
    fresh.sort();
    QCOMPARE(refilled, fresh);
}

// A shorter list removes rows; the next longer list puts the widgets of
// those rows into the rows it adds, and shows what a list built into an
// empty table shows.
void TestDeviceList::longerListTakesTheWidgetsOfRemovedRows()
{
    const int columns[] = {2, 3, 9, 11, 12};
    m_window->DispList(Sw(1));
    const QList<StCompareMatchInfo> whole = m_window->m_tree;
    const int rows = m_table->rowCount();
    QVERIFY(rows >= 4);
    QSet<QWidget *> shown;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        for (int column : columns) {
            if (QWidget *widget = m_table->cellWidget(row, column))
                shown.insert(widget);
        }
    }
    QList<QPointer<QWidget>> guards;
    for (QWidget *widget : qAsConst(shown))
        guards << widget;

    m_window->m_tree = whole.mid(0, 1);
    m_window->DispList(Sw(1));
    QCOMPARE(m_table->rowCount(), 1);
    m_window->m_tree = whole;
    m_window->DispList(Sw(1));
    QCOMPARE(m_table->rowCount(), rows);
    for (const QPointer<QWidget> &guard : qAsConst(guards))
        QVERIFY(guard);   // none deleted
    for (int row = 0; row < m_table->rowCount(); ++row) {
        for (int column : columns) {
            QWidget *widget = m_table->cellWidget(row, column);
            QVERIFY2(!widget || shown.contains(widget),
                     qPrintable(QStringLiteral("row %1, column %2 made anew").arg(row).arg(column)));
            QVERIFY(!widget || widget->isVisibleTo(m_table));
        }
    }
    QStringList refilled = DumpTable().split(QLatin1Char('\n'));
    m_window->ClearDispList();
    m_window->DispList(Sw(1));
    QStringList fresh = DumpTable().split(QLatin1Char('\n'));
    refilled.sort();
    fresh.sort();
    QCOMPARE(refilled, fresh);
}

// A tree refresh draws the selected device's list again, and leaves no rows
// of a device that is no longer selected.
void TestDeviceList::treeRefreshRedrawsOrEmptiesList()
{
    m_window->m_tree.removeAt(1);
    m_window->updateNetworkState();
    QCOMPARE(m_window->GetSelectedMacAddress(), Sw(1));
    QCOMPARE(m_table->rowCount(), 3);
    QCOMPARE(RowOf(Term(1)), -1);

    // S1 is no longer below the reference node: nothing is selected.
    m_window->m_tree = {StCompareMatchInfo(Sw(2), 3, Sw(3), OK), StCompareMatchInfo(Sw(2), 4, Term(1), OK)};
    m_window->updateNetworkState();
    QVERIFY(m_window->GetSelectedMacAddress().isEmpty());
    QCOMPARE(m_table->rowCount(), 0);
}

// The window's own refreshes of the selected switch's list (the tree's and
// the list's) that find every row as shown change nothing in the table
// (which would repaint it, and its sort the whole of it), whichever column
// the user sorted it by; a changed value is drawn.
void TestDeviceList::unchangedRefreshLeavesListAlone_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::newRow("by port") << 0 << false;
    QTest::newRow("by address, descending") << 9 << true;
    QTest::newRow("by MAC, descending") << 10 << true;
}

void TestDeviceList::unchangedRefreshLeavesListAlone()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    m_window->DispList(Sw(1));
    m_table->sortItems(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QAbstractItemModel *model = m_table->model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    const QString shown = DumpTable();
    m_window->updateNetworkState();
    emit m_window->NotifyListUpdateRequest();
    QCOMPARE(DumpTable(), shown);
    QCOMPARE(changed.count() + moved.count() + inserted.count() + removed.count(), 0);

    m_store->SetModelDataIpAddr(Term(1), QStringLiteral("192.168.0.77"));
    emit m_window->NotifyListUpdateRequest();
    QVERIFY(changed.count() > 0);
    const int row = RowOf(Term(1));
    QVERIFY(row >= 0);
    auto *address = m_table->cellWidget(row, 9)->findChild<QLabel *>();
    QVERIFY(address);
    QCOMPARE(address->text(), QStringLiteral("192.168.0.77"));
}

TZN_TEST_MAIN(TestDeviceList)
// The web-access cell's "アクセス先URLの設定" opens the URL dialog of that
// row's device, without waiting; its OK reaches the label file.
void TestDeviceList::webAccessSettingStoresTheUrl()
{
    // The dialog is handled here, not closed by the driver.
    m_dialogDriver.stop();
    const int row = RowOf(Term(1));
    QVERIFY(row >= 0);
    QWidget *cell = m_table->cellWidget(row, 9);
    QVERIFY(cell);
    auto *menu = cell->findChild<QMenu *>();
    QVERIFY(menu && menu->actions().size() == 2);
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("アクセス先URLの設定"));
    menu->actions().at(1)->trigger();
    QPointer<CTZNAccessBrowseSetting> dialog = m_window->findChild<CTZNAccessBrowseSetting *>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->windowTitle().endsWith(QLatin1Char('[') + ConvertMacAddressToString(Term(1)) + QLatin1Char(']')));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    dialog->findChild<QRadioButton *>(QStringLiteral("radioButton_AnyURL"))->click();
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_AnyURL"))->setText(QStringLiteral("https://<IP_ADDR>/admin"));
    dialog->findChild<QPushButton *>(QStringLiteral("settingOK"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
    m_dialogDriver.start(20);
    StModelLabelInfo label;
    m_store->GetModelLabelInfo(Term(1), label);
    QCOMPARE(label.GetAccessBrowseUrl(), QStringLiteral("https://<IP_ADDR>/admin"));
    QVERIFY(LabelFile().contains(QStringLiteral("\"https://<IP_ADDR>/admin\"")));
    QCOMPARE(m_store->ChangeAccessBrowseUrl(Term(1), QString()), 0);
}

#include "tst_device_list.moc"
