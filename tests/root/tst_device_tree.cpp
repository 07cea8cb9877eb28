// The device tree and the reference-node choice on fixture networks: item
// structure, counts, marks, icon widths, grey text, the kept selection and
// scroll position, names with control and direction characters shown
// harmless (tree, combo box, device list), and the device classification the
// tree relies on.

#include "fixture_window.h"

#include "grv8675_setting_display.h"

#include "add_device_info.h"
#include "log_capture.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QDateTime>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

Q_DECLARE_METATYPE(QList<StCompareMatchInfo>)

namespace {

const QString kSwitchModel = QStringLiteral("GRV7586-8G");
const QString kApModel = QStringLiteral("VNA658");   // virtual controller, wireless modules +8..+23

// Fixture devices: A..H switches (1..8), T1..T3 terminals (0x21..0x23).
QString Name(const QByteArray &mac)
{
    const int last = static_cast<unsigned char>(mac.at(5));
    if (last >= 0x21)
        return QStringLiteral("T%1").arg(last - 0x20);
    return QString(QChar('A' + last - 1));
}

QByteArray Dev(char name)
{
    return FixtureMac(name - 'A' + 1);
}

QByteArray Term(int n)
{
    return FixtureMac(0x20 + n);
}

StCompareMatchInfo Edge(const QByteArray &parent, const QByteArray &mac, int status = OK, int port = 1)
{
    return StCompareMatchInfo(parent, port, mac, status);
}

QImage IconImage(const QIcon &icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? QImage() : icon.pixmap(sizes.first()).toImage();
}

} // namespace

class TestDeviceTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void treeStructure_data();
    void treeStructure();
    void iconWidthsShowMarks();
    void selectionAndScrollKeptAcrossRefresh();
    void sameTreeLeftInPlace_data();
    void sameTreeLeftInPlace();
    void notificationBurstDrawnOnceFromTheLatestState();
    void notificationStreamKeepsTheGap();
    void columnFollowsNamesAndFonts();
    void referenceNodeCandidates();
    void namesShownHarmless();
    void combineIcon_data();
    void combineIcon();
    void apSubAddresses_data();
    void apSubAddresses();
    void iconNames_data();
    void iconNames();
    void iconListSortedWithOthersLast();
    void settingsWindowFollowsTree();

private:
    // The tree as text: name, marks ("!" mark 1, "i" mark 2, "~" grey),
    // "[n]" count, children in brackets.
    QString Dump(QTreeWidgetItem *item) const;
    QString DumpTree() const;
    void AddSwitches(const QList<char> &names);
    // Shows the tree below A (no interface: the reference node is picked).
    void ShowBelowA(const QList<StCompareMatchInfo> &tree);
    // The start times of the refreshes logged since the capture was cleared.
    static QList<QDateTime> RefreshTimes();

    QTemporaryDir m_home;
    QTimer m_modalCloser;
    std::unique_ptr<CFixtureWindow> m_window;
    QTreeWidget *m_tree = nullptr;
    int m_deviceWidth = 0;
};

void TestDeviceTree::initTestCase()
{
    QVERIFY(PrepareWindowTest(m_home));
    TznLogCapture::Install();
    connect(&m_modalCloser, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    m_modalCloser.start(50);
    m_window = std::make_unique<CFixtureWindow>();
    m_tree = m_window->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QVERIFY(m_tree);
    AddSwitches({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
    for (int n = 1; n <= 3; ++n)
        m_window->GetCModelInfo()->SetModelDataInfoList(Dev('A'), n, Term(n));
    m_deviceWidth = QImage(m_window->GetDeviceIconPath(Dev('A'))).width();
    QVERIFY(m_deviceWidth > 0);
}

void TestDeviceTree::cleanupTestCase()
{
    m_window.reset();
    TznLogCapture::Restore();
}

void TestDeviceTree::ShowBelowA(const QList<StCompareMatchInfo> &tree)
{
    m_window->m_tree = tree;
    m_window->updateNetworkState();
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    QVERIFY(combo);
    combo->setCurrentIndex(combo->findData(Dev('A')));
}

QList<QDateTime> TestDeviceTree::RefreshTimes()
{
    QList<QDateTime> times;
    for (const QString &line : TznLogCapture::LogLines()) {
        if (line.contains(QStringLiteral("TZNmonitor::updateNetworkState m_mutex.lock()")))
            times << QDateTime::fromString(line.left(23), QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
    }
    return times;
}

void TestDeviceTree::AddSwitches(const QList<char> &names)
{
    for (char name : names)
        QCOMPARE(m_window->GetCModelInfo()->SetModelDataModelName(Dev(name), kSwitchModel), 0);
}

QString TestDeviceTree::Dump(QTreeWidgetItem *item) const
{
    const QByteArray mac = item->data(0, Qt::UserRole).toByteArray();
    QString text = Name(mac);
    const QImage icon = IconImage(item->icon(0));
    if (icon.width() > m_deviceWidth) {
        // The mark stands left of the device picture.
        const QColor mark = icon.pixelColor(3, icon.height() / 2);
        text += mark.red() > mark.blue() ? QStringLiteral("!") : QStringLiteral("i");
    }
    if (item->foreground(0).color() == QColor(Qt::gray))
        text += QStringLiteral("~");
    text += item->text(1);
    if (item->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << Dump(item->child(i));
        text += QStringLiteral("(") + children.join(QLatin1Char(' ')) + QStringLiteral(")");
    }
    return text;
}

QString TestDeviceTree::DumpTree() const
{
    QStringList tops;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        tops << Dump(m_tree->topLevelItem(i));
    return tops.join(QLatin1Char(' '));
}

void TestDeviceTree::treeStructure_data()
{
    QTest::addColumn<QList<StCompareMatchInfo>>("tree");
    QTest::addColumn<QString>("expected");
    const QByteArray A = Dev('A'), B = Dev('B'), C = Dev('C'), D = Dev('D'), E = Dev('E');
    QTest::newRow("loop A-B-A") << QList<StCompareMatchInfo>{Edge(A, B), Edge(B, A)} << "A[1](B[1])";
    QTest::newRow("two parents: first reached wins")
        << QList<StCompareMatchInfo>{Edge(A, B), Edge(A, C), Edge(B, D), Edge(C, D), Edge(C, E)}
        << "A[2](B[1](D[0]) C[2](E[0]))";
    QTest::newRow("leaves before branches")
        << QList<StCompareMatchInfo>{Edge(A, B), Edge(A, C), Edge(B, D)} << "A[2](C[0] B[1](D[0]))";
    QTest::newRow("terminals counted, not shown; missing one not counted")
        << QList<StCompareMatchInfo>{Edge(A, Term(1)), Edge(A, Term(2), LACK), Edge(A, B)} << "A[2](B[0])";
    QTest::newRow("missing switch: grey, parent marked")
        << QList<StCompareMatchInfo>{Edge(A, B, LACK), Edge(A, C)} << "A![1](B~[0] C[0])";
    QTest::newRow("unknown switch marks itself and its parent")
        << QList<StCompareMatchInfo>{Edge(A, B, UNKNOW)} << "Ai[1](Bi[0])";
    QTest::newRow("mark 1 wins over mark 2 at the parent")
        << QList<StCompareMatchInfo>{Edge(A, B, UNKNOW), Edge(A, C, PORT_UNMATCH)} << "A![2](Bi[0] C[0])";
    QTest::newRow("model unmatch marks only the parent")
        << QList<StCompareMatchInfo>{Edge(A, B, MODEL_UNMATCH)} << "A![1](B[0])";
    QTest::newRow("two levels down marks the middle device only")
        << QList<StCompareMatchInfo>{Edge(A, B), Edge(B, C, PORT_UNMATCH)} << "A[1](B![1](C[0]))";
    QTest::newRow("terminal problems mark nothing while not compared")
        << QList<StCompareMatchInfo>{Edge(A, Term(1), UNKNOW), Edge(A, Term(2), LACK)} << "A[1]";
    QTest::newRow("nothing below the top") << QList<StCompareMatchInfo>{Edge(B, C)} << "";
}

void TestDeviceTree::treeStructure()
{
    QFETCH(QList<StCompareMatchInfo>, tree);
    QFETCH(QString, expected);
    m_window->SetCompTargetDevice(false);
    m_window->ProcTreeDisp(Dev('A'), tree, QByteArray());
    QCOMPARE(DumpTree(), expected);
}

void TestDeviceTree::iconWidthsShowMarks()
{
    const QByteArray A = Dev('A'), B = Dev('B'), C = Dev('C');
    m_window->ProcTreeDisp(A, {Edge(A, B, UNKNOW), Edge(A, C)}, QByteArray());
    QTreeWidgetItem *top = m_tree->topLevelItem(0);
    QVERIFY(top);
    const QImage mark(QStringLiteral(":/TZNmonitor/Resources/icon_tree_info.png"));
    QVERIFY(!mark.isNull());
    // Mark, 2 pixels, device picture; the plain child only its picture.
    QCOMPARE(IconImage(top->icon(0)).width(), mark.width() + 2 + m_deviceWidth);
    QCOMPARE(IconImage(top->child(0)->icon(0)).width(), mark.width() + 2 + m_deviceWidth);
    QCOMPARE(IconImage(top->child(1)->icon(0)).width(), m_deviceWidth);
}

void TestDeviceTree::selectionAndScrollKeptAcrossRefresh()
{
    const QByteArray A = Dev('A');
    QList<StCompareMatchInfo> tree{Edge(A, Dev('B')), Edge(Dev('B'), Dev('C'))};
    // Enough devices below A for the tree to scroll.
    for (int n = 0x40; n < 0x40 + 80; ++n) {
        QCOMPARE(m_window->GetCModelInfo()->SetModelDataModelName(FixtureMac(n), kSwitchModel), 0);
        tree << Edge(A, FixtureMac(n));
    }
    m_window->m_tree = tree;
    m_window->resize(1000, 600);
    m_window->show();
    m_window->updateNetworkState();
    // No interface: no nearest node, so the user picks the reference node.
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    QVERIFY(combo);
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(m_tree->topLevelItemCount(), 0);
    combo->setCurrentIndex(combo->findData(A));
    QCOMPARE(m_tree->topLevelItemCount(), 1);

    // The user selects C (deep in the tree), then scrolls.
    QTreeWidgetItem *c = nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it && !c; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == Dev('C'))
            c = *it;
    }
    QVERIFY(c);
    m_tree->setCurrentItem(c);
    QCOMPARE(m_window->GetSelectedMacAddress(), Dev('C'));
    QVERIFY(c->font(0).bold() && c->font(0).underline());
    QScrollBar *bar = m_tree->verticalScrollBar();
    QVERIFY(bar->maximum() > 10);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    m_window->updateNetworkState();
    QCOMPARE(combo->currentData().toByteArray(), A);
    QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first()->data(0, Qt::UserRole).toByteArray(), Dev('C'));
    QVERIFY(selected.first()->font(0).bold() && selected.first()->font(0).underline());
    QCOMPARE(m_window->GetSelectedMacAddress(), Dev('C'));
    QCOMPARE(bar->value(), scrolled);

    // C leaves the network: the selection goes with it.
    m_window->m_tree.removeAt(1);
    m_window->updateNetworkState();
    QVERIFY(m_tree->selectedItems().isEmpty());
    QVERIFY(m_window->GetSelectedMacAddress().isEmpty());
    m_window->hide();
    m_window->m_tree.clear();
}

// Most refreshes find the tree they show (a terminal table read again, the
// selected device's state read again): the items stay and the view is told
// of no change; any change of a row builds the tree anew, with the selection.
void TestDeviceTree::sameTreeLeftInPlace_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("kept");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("a terminal's port") << "terminal" << true;
    QTest::newRow("a folded branch opens again") << "fold" << true;
    QTest::newRow("a name") << "label" << false;
    QTest::newRow("a device missing") << "lack" << false;
    QTest::newRow("a problem below a device") << "unknown" << false;
    QTest::newRow("a new device") << "added" << false;
}

void TestDeviceTree::sameTreeLeftInPlace()
{
    QFETCH(QString, change);
    QFETCH(bool, kept);
    // Devices of this test alone: their names change.
    const QByteArray A = Dev('A'), P = FixtureMac(0x50), Q = FixtureMac(0x51), R = FixtureMac(0x52);
    CModelInfo *store = m_window->GetCModelInfo();
    for (const QByteArray &mac : {P, Q, R})
        QCOMPARE(store->SetModelDataModelName(mac, kSwitchModel), 0);
    m_window->SetCompTargetDevice(false);
    const QList<StCompareMatchInfo> tree{Edge(A, P), Edge(P, Q), Edge(P, Term(1), OK, 3), Edge(A, R, OK, 2)};
    store->UpdateModelLabelInfoList(tree);
    ShowBelowA(tree);
    auto itemOf = [this](const QByteArray &mac) -> QTreeWidgetItem * {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toByteArray() == mac)
                return *it;
        }
        return nullptr;
    };
    QVERIFY(itemOf(P));
    m_tree->setCurrentItem(itemOf(P));
    QCOMPARE(m_window->GetSelectedMacAddress(), P);
    QTreeWidgetItem *top = m_tree->topLevelItem(0);
    const QString before = DumpTree();

    QList<StCompareMatchInfo> next = tree;
    if (change == QLatin1String("terminal"))
        next[2] = Edge(P, Term(1), OK, 4);   // not drawn in the tree: only counted
    else if (change == QLatin1String("fold"))
        itemOf(P)->setExpanded(false);
    else if (change == QLatin1String("label"))
        QVERIFY(store->ChangeModelLabel(Q, QStringLiteral("rack 2")));
    else if (change == QLatin1String("lack"))
        next[1] = Edge(P, Q, LACK);
    else if (change == QLatin1String("unknown"))
        next[1] = Edge(P, Q, UNKNOW);
    else if (change == QLatin1String("added"))
        next << Edge(Q, Dev('H'));
    m_window->m_tree = next;
    QSignalSpy removed(m_tree->model(), &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy changed(m_tree->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy selection(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged);
    m_window->updateNetworkState();

    QCOMPARE(m_tree->topLevelItem(0) == top, kept);
    if (kept) {
        QCOMPARE(DumpTree(), before);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(selection.count(), 0);
        QVERIFY(itemOf(P)->isExpanded());
    } else {
        if (change == QLatin1String("label"))
            QVERIFY(itemOf(Q)->text(0).contains(QStringLiteral("rack 2")));
        else
            QVERIFY(DumpTree() != before);
    }
    // Either way the selection stays, drawn bold, and the tree open.
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first(), itemOf(P));
    QVERIFY(selected.first()->font(0).bold() && selected.first()->font(0).underline());
    QCOMPARE(m_window->GetSelectedMacAddress(), P);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        QVERIFY((*it)->childCount() == 0 || (*it)->isExpanded());

    store->ChangeModelLabel(Q, QString());
    m_window->m_tree.clear();
    m_window->DispNoSelectTree();
}

// A discovery queues one notification per change: the whole burst is drawn
// by one refresh, which shows the network as it is when it runs.
void TestDeviceTree::notificationBurstDrawnOnceFromTheLatestState()
{
    const QByteArray A = Dev('A');
    ShowBelowA({Edge(A, Dev('B'))});
    QCOMPARE(DumpTree(), QStringLiteral("A[1](B[0])"));
    TznLogCapture::Clear();
    for (int i = 0; i < 300; ++i) {
        if (i == 150)
            m_window->m_tree << Edge(A, Dev('C'));
        m_window->EmitNotifyNetworkStateUpdate();
    }
    QTRY_COMPARE_WITH_TIMEOUT(DumpTree(), QStringLiteral("A[2](B[0] C[0])"), 10000);
    // Every notification of the burst has been taken by now (they were
    // queued before the refresh could run).
    QCoreApplication::processEvents();
    // The window's own workers may add one notification of their own.
    const int refreshes = RefreshTimes().size();
    QVERIFY2(refreshes >= 1 && refreshes <= 2, qPrintable(QString::number(refreshes)));
    m_window->m_tree.clear();
}

// Notifications that keep coming from a worker: the tree is redrawn while
// they come, never twice within the gap, and the last state is drawn after
// they stop.
void TestDeviceTree::notificationStreamKeepsTheGap()
{
    const QByteArray A = Dev('A');
    ShowBelowA({Edge(A, Dev('B'))});
    TznLogCapture::Clear();
    CFixtureWindow *window = m_window.get();
    // 200 notifications, and more until a refresh has been drawn while
    // they come (a GUI thread that a loaded machine starves for a while
    // must not look like one that waits for the stream's end); bounded.
    std::unique_ptr<QThread> sender(QThread::create([window] {
        for (int i = 0; i < 200 || (i < 10000 && RefreshTimes().isEmpty()); ++i) {
            window->EmitNotifyNetworkStateUpdate();
            QThread::msleep(3);
        }
    }));
    sender->start();
    // Joined on every exit, also after a failed check.
    const auto joiner = qScopeGuard([&sender] { sender->wait(); });
    QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), 60000);
    const QDateTime streamEnd = QDateTime::currentDateTime();
    m_window->m_tree << Edge(A, Dev('C'));
    m_window->EmitNotifyNetworkStateUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(DumpTree(), QStringLiteral("A[2](B[0] C[0])"), 10000);

    const QList<QDateTime> times = RefreshTimes();
    QVERIFY2(times.size() >= 2, qPrintable(QString::number(times.size())));
    QVERIFY2(times.first() < streamEnd, "no refresh while the notifications came");
    for (int i = 1; i < times.size(); ++i) {
        const qint64 gap = times.at(i - 1).msecsTo(times.at(i));
        // The log's clock counts whole milliseconds.
        QVERIFY2(gap >= TZNmonitor::kNetworkStateRefreshGapMs - 1,
                 qPrintable(QStringLiteral("refresh %1 came %2 ms after the one before").arg(i).arg(gap)));
    }
    m_window->m_tree.clear();
}

// The tree remembers item sizes between rebuilds: a column must still
// follow a name that grows or shrinks and the wider bold current item.
void TestDeviceTree::columnFollowsNamesAndFonts()
{
    // Devices of this test alone: their labels change.
    const QByteArray G = Dev('G'), H = Dev('H');
    const QList<StCompareMatchInfo> tree{Edge(G, H)};
    CModelInfo *store = m_window->GetCModelInfo();
    auto itemOf = [this](const QByteArray &mac) -> QTreeWidgetItem * {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toByteArray() == mac)
                return *it;
        }
        return nullptr;
    };
    auto needed = [this](QTreeWidgetItem *item) {
        return QFontMetrics(item->font(0)).horizontalAdvance(item->text(0)) + m_tree->iconSize().width();
    };
    store->UpdateModelLabelInfoList(tree);
    m_window->ProcTreeDisp(G, tree, QByteArray());
    const int plain = m_tree->columnWidth(0);

    QVERIFY(store->ChangeModelLabel(H, QString(60, QLatin1Char('W'))));
    m_window->ProcTreeDisp(G, tree, QByteArray());
    QVERIFY(itemOf(H));
    const int regular = m_tree->columnWidth(0);
    QVERIFY2(regular >= needed(itemOf(H)), qPrintable(QString::number(regular)));

    // H stays selected across the rebuild and is drawn bold: wider still.
    m_tree->setCurrentItem(itemOf(H));
    m_window->ProcTreeDisp(G, tree, H);
    QVERIFY(itemOf(H)->font(0).bold());
    QVERIFY(m_tree->columnWidth(0) >= needed(itemOf(H)));
    QVERIFY(m_tree->columnWidth(0) > regular);

    // The short name again: the column narrows back.
    QVERIFY(store->ChangeModelLabel(H, QString()));
    m_window->ProcTreeDisp(G, tree, QByteArray());
    QCOMPARE(m_tree->columnWidth(0), plain);
    m_window->DispNoSelectTree();
}

void TestDeviceTree::referenceNodeCandidates()
{
    const QByteArray A = Dev('A'), B = Dev('B'), C = Dev('C'), D = Dev('D');
    // D has only a missing device below it; T1 (a terminal) is never one.
    const QList<QPair<QByteArray, QString>> candidates = m_window->UpdateReferenceNodeList(
        {Edge(B, C), Edge(A, B), Edge(D, Dev('E'), LACK), Edge(B, A), Edge(Term(1), Dev('F')), Edge(A, C)});
    QList<QByteArray> macs;
    for (const auto &candidate : candidates)
        macs << candidate.first;
    QCOMPARE(macs, (QList<QByteArray>{B, A}));
    QVERIFY(candidates.first().second.contains(ConvertMacAddressToHexString(B).toUpper()));
}

void TestDeviceTree::namesShownHarmless()
{
    // A switch's serial number and a device's label with a line break and a
    // right-to-left override: the views show U+FFFD in their place, the
    // store keeps the text as it came.
    const QByteArray X = FixtureMac(0x30), Y = FixtureMac(0x31);
    CModelInfo *store = m_window->GetCModelInfo();
    QCOMPARE(store->SetModelDataModelName(X, kSwitchModel), 0);
    QCOMPARE(store->SetModelDataModelName(Y, kSwitchModel), 0);
    const QString serial = QStringLiteral("S1\n") + QChar(0x202E) + QStringLiteral("gpj");
    StModelDetailInfo detail;
    store->GetModelDetailInfo(X, detail);
    detail.SetSerialNo(serial);
    QCOMPARE(store->SetModelDetailInfo(X, detail), 0);
    const QString label = QStringLiteral("lab\t") + QChar(0x2066) + QStringLiteral("el");
    store->UpdateModelLabelInfoList({Edge(X, Y)});
    QVERIFY(store->ChangeModelLabel(Y, label));
    const auto harmless = [](const QString &text, const QString &expected) {
        return text.contains(expected) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\t'))
               && !text.contains(QChar(0x202E)) && !text.contains(QChar(0x2066));
    };
    const QChar bad(QChar::ReplacementCharacter);
    const QString shownSerial = QStringLiteral("S1%1%1gpj").arg(bad);
    const QString shownLabel = QStringLiteral("lab%1%1el").arg(bad);

    m_window->m_tree = {Edge(X, Y)};
    m_window->updateNetworkState();
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    QVERIFY(combo);
    const int index = combo->findData(X);
    QVERIFY(index >= 0);
    QVERIFY2(harmless(combo->itemText(index), shownSerial), qPrintable(combo->itemText(index)));
    combo->setCurrentIndex(index);
    QCOMPARE(m_tree->topLevelItemCount(), 1);
    QTreeWidgetItem *top = m_tree->topLevelItem(0);
    QVERIFY2(harmless(top->text(0), shownSerial), qPrintable(top->text(0)));
    QVERIFY(top->childCount() == 1);
    QVERIFY2(harmless(top->child(0)->text(0), shownLabel), qPrintable(top->child(0)->text(0)));

    // The device list of X: Y's label column.
    m_window->DispList(X);
    auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(table);
    QVERIFY(table->rowCount() >= 1);
    QVERIFY(table->item(0, 4));
    QCOMPARE(table->item(0, 4)->text(), shownLabel);

    // The label edited in the list changes the tree item in place.
    const QString renamed = QStringLiteral("re\r") + QChar(0x202A);
    m_window->UpdateLabel(Y, renamed);
    QVERIFY2(harmless(top->child(0)->text(0), QStringLiteral("re%1%1").arg(bad)), qPrintable(top->child(0)->text(0)));
    // After a rebuild of the tree (new items) the edit reaches the new item;
    // the top, not renamed, keeps its text.
    m_window->updateNetworkState();
    QCOMPARE(m_tree->topLevelItemCount(), 1);
    top = m_tree->topLevelItem(0);
    QVERIFY(store->ChangeModelLabel(Y, QString()));
    m_window->UpdateLabel(Y, QStringLiteral("again"));
    QVERIFY2(top->child(0)->text(0).contains(QLatin1String("again")), qPrintable(top->child(0)->text(0)));
    QVERIFY2(harmless(top->text(0), shownSerial), qPrintable(top->text(0)));

    store->GetModelDetailInfo(X, detail);
    QCOMPARE(detail.GetSerialNo(), serial);
    QCOMPARE(store->GetModelLabel(Y), QStringLiteral("again"));
    m_window->m_tree.clear();
    m_window->updateNetworkState();
}

void TestDeviceTree::combineIcon_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("deviceIndex");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("picture alone") << QList<QSize>{{65, 32}} << 0 << QSize(65, 34);
    QTest::newRow("mark and picture") << QList<QSize>{{16, 16}, {65, 32}} << 1 << QSize(83, 34);
    QTest::newRow("mark, leader and picture") << QList<QSize>{{16, 16}, {20, 40}, {65, 32}} << 2 << QSize(105, 34);
    QTest::newRow("index outside the list") << QList<QSize>{{16, 16}} << 3 << QSize(16, 2);
}

void TestDeviceTree::combineIcon()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, deviceIndex);
    QFETCH(QSize, expected);
    QList<QImage> images;
    for (const QSize &size : sizes) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        images << image;
    }
    const QImage result = IconImage(TZNmonitor::CombineIcon(images, deviceIndex));
    QCOMPARE(result.size(), expected);
    if (sizes.size() >= 2 && expected.height() > 2) {
        // The gap between the first two images stays transparent.
        QCOMPARE(qAlpha(result.pixel(sizes.first().width(), expected.height() / 2)), 0);
        QCOMPARE(qAlpha(result.pixel(sizes.first().width() + 2, expected.height() / 2)), 255);
    }
}

void TestDeviceTree::apSubAddresses_data()
{
    QTest::addColumn<QByteArray>("ap");
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<int>("controller");
    QTest::addColumn<int>("module");
    const QByteArray base = QByteArray::fromHex("02aabbcc0010");
    auto with = [](const QByteArray &mac, int last) {
        QByteArray m = mac;
        m[5] = static_cast<char>(last);
        return m;
    };
    QTest::newRow("virtual controller +1") << base << with(base, 0x11) << -1 << 0;
    QTest::newRow("first module +8") << base << with(base, 0x18) << 0 << -1;
    QTest::newRow("last module +23") << base << with(base, 0x27) << 0 << -1;
    QTest::newRow("past the modules +24") << base << with(base, 0x28) << 0 << 0;
    QTest::newRow("ends in FF: no controller by wrap") << with(base, 0xFF) << with(base, 0x00) << 0 << 0;
    // The window does not wrap round the last byte: addresses below the
    // access point's own are never its modules.
    QTest::newRow("F8: 00 is no module") << with(base, 0xF8) << with(base, 0x00) << 0 << 0;
    QTest::newRow("other prefix") << base << QByteArray::fromHex("02aabbcc0111") << 0 << 0;
    QTest::newRow("short address") << base << QByteArray::fromHex("02aabbcc00") << 0 << 0;
}

void TestDeviceTree::apSubAddresses()
{
    QFETCH(QByteArray, ap);
    QFETCH(QByteArray, other);
    QFETCH(int, controller);
    QFETCH(int, module);
    QCOMPARE(m_window->GetCModelInfo()->SetModelDataModelName(ap, kApModel), 0);
    QCOMPARE(m_window->CheckVirtualController(ap, other), controller);
    QCOMPARE(m_window->CheckWirelessModule(ap, other), module);
    QCOMPARE(m_window->CheckApSubMacAddress(ap, other), (controller || module) ? -1 : 0);
}

void TestDeviceTree::iconNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedFile");
    QTest::newRow("bare name") << "A01_pc.png" << "A01_pc.png";
    QTest::newRow("table's default path") << "icon/A00_default.png" << "A00_default.png";
    QTest::newRow("unknown picture") << "missing.png" << "A00_default.png";
    QTest::newRow("parent folder") << "../secret.png" << "A00_default.png";
    QTest::newRow("absolute path") << "/etc/passwd" << "A00_default.png";
    QTest::newRow("backslash path") << "..\\secret.png" << "A00_default.png";
    QTest::newRow("empty") << "" << "A00_default.png";
    QTest::newRow("resource") << ":/TZNmonitor/Resources/others.png" << "others.png";
}

void TestDeviceTree::iconNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expectedFile);
    // The installed data folder: the program looks there after the folder
    // beside the executable.
    const QString folder = m_home.path() + QStringLiteral("/data/Ostrel/Quorvane/icon");
    QVERIFY(QDir().mkpath(folder));
    for (const QString &file : {QStringLiteral("A00_default.png"), QStringLiteral("A01_pc.png")})
        QFile::copy(QStringLiteral(TZN_SOURCE_DIR "/icon/") + file, folder + QLatin1Char('/') + file);
    QFile::copy(QStringLiteral(TZN_SOURCE_DIR "/icon/A01_pc.png"), m_home.path() + QStringLiteral("/data/Ostrel/Quorvane/secret.png"));
    const QString path = TZNmonitor::ResolveIconPath(name);
    QCOMPARE(QFileInfo(path).fileName(), expectedFile);
    if (!path.startsWith(QLatin1String(":/")))
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
}

void TestDeviceTree::iconListSortedWithOthersLast()
{
    const QString folder = m_home.path() + QStringLiteral("/data/Ostrel/Quorvane/icon");
    QDir(folder).removeRecursively();
    QList<CIconItem> list = m_window->GetIconList(QStringLiteral("others.png"));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().GetFilePath(), QStringLiteral(":/TZNmonitor/Resources/others.png"));
    QVERIFY(list.first().IsCurrent());

    QVERIFY(QDir().mkpath(folder));
    // Written in reverse order; listed by name.
    for (const QString &file : {QStringLiteral("Z9.png"), QStringLiteral("M5.png"), QStringLiteral("B2.png")}) {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(folder + QLatin1Char('/') + file));
    }
    QFile text(folder + QStringLiteral("/notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.close();
    list = m_window->GetIconList(QStringLiteral("M5.png"));
    QStringList names;
    QList<bool> current;
    for (const CIconItem &item : list) {
        names << item.GetFileName();
        current << item.IsCurrent();
    }
    QCOMPARE(names, (QStringList{"B2.png", "M5.png", "Z9.png", "others.png"}));
    QCOMPARE(current, (QList<bool>{false, true, false, false}));
    QDir(folder).removeRecursively();
}

// The main window builds the one settings window at start-up, without
// parent, and pushes the tree's switches that offer it whenever it redraws.
void TestDeviceTree::settingsWindowFollowsTree()
{
    CGRV8675SettingDisplay *display = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<CGRV8675SettingDisplay *>(top)) {
            QVERIFY(!display);   // exactly one
            display = found;
        }
    }
    QVERIFY(display);
    QVERIFY(!display->parent());
    QVERIFY(!display->isVisible());
    // The four section headings carry the program's chevron image.
    int headings = 0;
    for (QPushButton *button : display->findChildren<QPushButton *>()) {
        if (button->isFlat()) {
            ++headings;
            QVERIFY(!button->icon().isNull());
        }
    }
    QCOMPARE(headings, 4);

    const QByteArray A = Dev('A'), B = Dev('B'), C = Dev('C'), D = Dev('D');
    QCOMPARE(m_window->GetCModelInfo()->SetModelDataModelName(B, QStringLiteral("GRV8675-24G")), 0);
    QCOMPARE(m_window->GetCModelInfo()->SetModelDataModelName(C, QStringLiteral("GRV8675-8G")), 0);
    m_window->ProcTreeDisp(A, {Edge(A, B), Edge(A, D), Edge(A, C, OK, 2)}, QByteArray());
    QCOMPARE(display->SeriesMacList(), (QList<QByteArray>{B, C}));
    m_window->ProcTreeDisp(A, {Edge(A, D)}, QByteArray());
    QVERIFY(display->SeriesMacList().isEmpty());

    // The detail panel's settings button opens the window for the selected
    // switch, application-modal; closing it gives the title back and leaves
    // no refresh thread behind.
    m_window->ProcTreeDisp(A, {Edge(A, B), Edge(A, D)}, QByteArray());
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == B)
            m_tree->setCurrentItem(*it);
    }
    const QString title = display->windowTitle();
    QMetaObject::invokeMethod(m_window.get(), "on_pushButtonBaseSetting_clicked", Qt::DirectConnection);
    QVERIFY(display->isVisible());
    QCOMPARE(display->windowModality(), Qt::ApplicationModal);
    QCOMPARE(display->GetMacAddress(), B);
    QVERIFY(display->windowTitle().startsWith(title + QStringLiteral("-[")));
    // A switch whose model became known after the tree was drawn is not in
    // the list the window pushed then; the edit dialog's request for the
    // list, as its VLAN-in-use check makes it, has the window push it again
    // from its tree.
    QCOMPARE(m_window->GetCModelInfo()->SetModelDataModelName(D, QStringLiteral("GRV8675-8G")), 0);
    QVERIFY(display->GetSeriesMacList().isEmpty());
    display->EditHost()->RequestSeriesListUpdate();
    QCOMPARE(display->GetSeriesMacList(), (QList<QByteArray>{D}));
    AddSwitches({'D'});
    display->close();
    QVERIFY(!display->isVisible());
    QCOMPARE(display->windowTitle(), title);
    QTRY_VERIFY_WITH_TIMEOUT(display->findChildren<QThread *>().size() <= 1, 30000);   // the settings thread waits for the next opening
    // A model the window does not serve opens nothing.
    QVERIFY(!m_window->OpenSwitchSettingWindow(D));
    QVERIFY(!display->isVisible());
    AddSwitches({'B', 'C'});
}

TZN_TEST_MAIN(TestDeviceTree)
#include "tst_device_tree.moc"
