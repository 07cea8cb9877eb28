// The whole-network map on fixture networks: the layout of boxes and link
// areas, the texts beside the connectors and in the boxes (as items of the
// painted rows, and where a picture of the map shows them), the connector
// colours read from a picture of the map, the refresh after the reference
// node changed, the icons of unknown devices, and the printout read back by
// poppler's tools (page size and count, every name, ink up to the right
// margin and not beyond it, a row taller than a page); a drawing reopened or
// refreshed follows every change of its data.

#include "fixture_window.h"
#include "full_disk.h"

#include "whole_map.h"

#include "test_main.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>
#include <QtMath>

#include <sys/inotify.h>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(QList<StCompareMatchInfo>)
Q_DECLARE_METATYPE(QList<StPortVlanInfo>)

namespace {

const QString kSwitchModel = QStringLiteral("GRV7586-8G");

// Switches A.. are 02:00:00:00:00:01..; terminals T1.. 02:00:00:00:00:21..
QByteArray Dev(char name)
{
    return FixtureMac(name - 'A' + 1);
}

QByteArray Term(int n)
{
    return FixtureMac(0x20 + n);
}

QString Name(const QByteArray &mac)
{
    const int last = static_cast<unsigned char>(mac.at(5));
    if (last >= 0x21)
        return QStringLiteral("T%1").arg(last - 0x20);
    return QString(QChar('A' + last - 1));
}

StCompareMatchInfo Edge(const QByteArray &parent, const QByteArray &mac, int status = OK, int port = 1)
{
    return StCompareMatchInfo(parent, port, mac, status);
}

// The main window of the fixture, with Dante support on so that a device
// can be a Dante device.
class CMapWindow : public CFixtureWindow
{
public:
    bool IsDanteEnable() const override { return true; }
};

// The map on the window's fixture network.
class CFixtureMap : public CWholeMap
{
public:
    explicit CFixtureMap(CFixtureWindow *window) : m_window(window) {}

protected:
    int GetCompareMatchList(QList<StCompareMatchInfo> &out) override
    {
        out = m_window->m_tree;
        return 0;
    }

private:
    CFixtureWindow *m_window;
};

QString Hex(const QByteArray &mac)
{
    return QString::fromLatin1(mac.toHex());
}

// Every item of the map's painted rows, in their order.
QList<StWholeMapItem> Items(CWholeMap *map)
{
    QList<StWholeMapItem> items;
    for (const CWholeMapRows *rows : map->MapWidget()->findChildren<CWholeMapRows *>()) {
        for (const StWholeMapItem &item : rows->Items())
            items << item;
    }
    return items;
}

// The item of that owner and name; an empty owner when there is none.
StWholeMapItem Item(CWholeMap *map, const QString &owner, const QString &name)
{
    for (const StWholeMapItem &item : Items(map)) {
        if (item.m_owner == owner && item.m_name == name)
            return item;
    }
    return StWholeMapItem();
}

const CWholeMapRows *Rows(CWholeMap *map)
{
    return map->MapWidget()->findChild<CWholeMapRows *>();
}

// "Name@x,y h<row height>" and, below the root, " L<area x>,<area y> h<area height>".
QString Layout(CWholeMap *map)
{
    QStringList rows;
    for (const StWholeMapNodeInfo &node : map->NodeInfoList()) {
        const QString boxName = QStringLiteral("node_") + Hex(node.m_macAddr);
        const StWholeMapItem box = Item(map, boxName, boxName);
        if (box.m_kind != StWholeMapItem::eNodeBox)
            return QStringLiteral("no box for ") + Name(node.m_macAddr);
        QString row = QStringLiteral("%1@%2,%3h%4")
                          .arg(Name(node.m_macAddr))
                          .arg(box.m_rect.x())
                          .arg(box.m_rect.y())
                          .arg(node.m_height);
        if (box.m_rect.height() != 80)
            row += QStringLiteral("!box%1").arg(box.m_rect.height());
        const QString linkName = QStringLiteral("link_") + Hex(node.m_macAddr);
        const StWholeMapItem link = Item(map, linkName, linkName);
        if (link.m_kind == StWholeMapItem::eLinkArea)
            row += QStringLiteral(" L%1,%2h%3").arg(link.m_rect.x()).arg(link.m_rect.y()).arg(link.m_rect.height());
        rows << row;
    }
    return rows.join(QLatin1Char(' '));
}

QString LinkLabel(CWholeMap *map, const QByteArray &mac, const QString &which)
{
    const QString link = QStringLiteral("link_") + Hex(mac);
    if (Item(map, link, link).m_kind != StWholeMapItem::eLinkArea)
        return QStringLiteral("<no link>");
    // An empty text is no item.
    const StWholeMapItem label = Item(map, link, which);
    return label.m_kind == StWholeMapItem::eText ? label.m_text : QString();
}

// The text or the picture of a node's box.
StWholeMapItem BoxItem(CWholeMap *map, const QByteArray &mac, bool text)
{
    return Item(map, QStringLiteral("node_") + Hex(mac), text ? QStringLiteral("text") : QStringLiteral("picture"));
}

// Everything the drawing shows, one line per painted item: the box or link
// it belongs to and its own name, its place on the surface, its text, its
// fill and its picture.
QStringList Drawing(CWholeMap *map)
{
    QStringList lines;
    for (const StWholeMapItem &item : Items(map)) {
        if (item.m_kind == StWholeMapItem::eNodeBox || item.m_kind == StWholeMapItem::eLinkArea)
            continue;
        const QImage picture = item.m_picture.toImage();
        lines << QStringLiteral("%1/%2 %3,%4 %5x%6 [%7] %8 %9")
                     .arg(item.m_owner, item.m_name)
                     .arg(item.m_rect.x())
                     .arg(item.m_rect.y())
                     .arg(item.m_rect.width())
                     .arg(item.m_rect.height())
                     .arg(item.m_text, item.m_kind == StWholeMapItem::eFill ? item.m_colour.name() : QString())
                     .arg(picture.isNull() ? 0 : qHashBits(picture.constBits(), size_t(picture.sizeInBytes())));
    }
    return lines;
}

// The pixels of grab (a picture of a widget at its pixel ratio) within
// rect but outside the rectangles skipped, in the widget's coordinates,
// that are more opaque than not: their bounding rectangle in the widget's
// coordinates, and their colours.
QRect Ink(const QImage &grab, const QRect &rect, QList<QColor> *colours = nullptr, const QList<QRect> &skipped = {})
{
    const qreal ratio = grab.devicePixelRatio();
    const QRect pixels = QRect(QPoint(qRound(rect.left() * ratio), qRound(rect.top() * ratio)),
                               QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)))
                         & grab.rect();
    QRect ink;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor colour = grab.pixelColor(x, y);
            const QRect pixel(qFloor(x / ratio), qFloor(y / ratio), 1, 1);
            if (colour.alpha() <= 128
                || std::any_of(skipped.begin(), skipped.end(), [&](const QRect &r) { return r.intersects(pixel); }))
                continue;
            ink |= pixel;
            if (colours)
                colours->append(colour);
        }
    }
    return ink;
}

QList<StVlanIdInfo> Vlans(std::initializer_list<std::pair<int, int>> list)
{
    QList<StVlanIdInfo> out;
    for (const auto &v : list)
        out << StVlanIdInfo(v.first, v.second);
    return out;
}

struct StPdf {
    int pages = 0;
    QSizeF size;     // in points
    QString text;
};

bool RunTool(const QString &program, const QStringList &args, QByteArray *out)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

bool ReadPdf(const QString &path, StPdf *pdf)
{
    QByteArray info;
    if (!RunTool(QStringLiteral("pdfinfo"), {path}, &info) || !RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, nullptr))
        return false;
    const QString text = QString::fromUtf8(info);
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text);
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(text);
    if (!pages.hasMatch() || !size.hasMatch())
        return false;
    pdf->pages = pages.captured(1).toInt();
    pdf->size = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    QByteArray words;
    RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &words);
    pdf->text = QString::fromUtf8(words);
    return true;
}

} // namespace

class TestWholeMap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void layout_data();
    void layout();
    void linkAndNodeTexts();
    void connectorColours_data();
    void connectorColours();
    void legendStripInTableOrder();
    void refreshFollowsReferenceNode();
    void unknownNodeIcons_data();
    void unknownNodeIcons();
    void iconNamesReadNothingOutside();
    void previewUsesPrintSizeAndKeepsScreenColours_data();
    void previewUsesPrintSizeAndKeepsScreenColours();
    void printToPdf_data();
    void printToPdf();
    void inkReachesRightMargin();
    void rowTallerThanPagePrinted();
    void printedPagesHoldOnlyTheMap_data();
    void printedPagesHoldOnlyTheMap();
    void printToFullDiskIsReported();
    void drawingFollowsChanges_data();
    void drawingFollowsChanges();

private:
    // Opens a map of the fixture tree below A.
    CWholeMap *OpenMap(const QList<StCompareMatchInfo> &tree, int printSize = 0);
    // A star below A of count switches named NODE-nn, each one row.
    QList<StCompareMatchInfo> Star(int count);
    QString PdfPath(const QString &name) const { return m_home.path() + QLatin1Char('/') + name + QStringLiteral(".pdf"); }
    // Prints the map to a PDF file; the page count PaintPages reported.
    int PrintPdf(CWholeMap *map, const QString &path);
    // Prints the map as the user does: its print button, the preview's print
    // command and the print dialog, to the PDF file path. False when the
    // preview offered no print command.
    bool PrintThroughPreview(CWholeMap *map, const QString &path);

    QTemporaryDir m_home;
    QTimer m_boxCloser;
    QStringList m_boxTexts;   // of the message boxes closed
    std::unique_ptr<CMapWindow> m_window;
    QPointer<CWholeMap> m_map;
    bool m_havePoppler = false;
};

void TestWholeMap::initTestCase()
{
    QVERIFY(PrepareWindowTest(m_home));
    // The window's own message boxes (no interface here) are closed; the
    // map, modal as well, stays.
    connect(&m_boxCloser, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            m_boxTexts << box->text();
            box->close();
        }
    });
    m_boxCloser.start(50);
    m_window = std::make_unique<CMapWindow>();
    CModelInfo *store = m_window->GetCModelInfo();
    for (char name = 'A'; name <= 'H'; ++name) {
        QCOMPARE(store->SetModelDataModelName(Dev(name), kSwitchModel), 0);
        store->SetModelDataSystemName(Dev(name), QStringLiteral("sw-") + QChar(name));
    }
    m_havePoppler = QProcess::execute(QStringLiteral("pdfinfo"), {QStringLiteral("-v")}) == 0;
}

void TestWholeMap::cleanupTestCase()
{
    m_window.reset();
}

void TestWholeMap::cleanup()
{
    delete m_map;
    m_window->GetCModelInfo()->UpdateModelVlanInfo(Dev('A'), {}, 0);
}

CWholeMap *TestWholeMap::OpenMap(const QList<StCompareMatchInfo> &tree, int printSize)
{
    delete m_map;
    m_window->m_tree = tree;
    m_map = new CFixtureMap(m_window.get());
    m_map->Open(Dev('A'), QByteArray(), printSize);
    return m_map;
}

QList<StCompareMatchInfo> TestWholeMap::Star(int count)
{
    QList<StCompareMatchInfo> tree;
    CModelInfo *store = m_window->GetCModelInfo();
    for (int i = 1; i <= count; ++i) {
        const QByteArray mac = FixtureMac(0x40 + i);
        store->SetModelDataModelName(mac, kSwitchModel);
        store->SetModelDataSystemName(mac, QStringLiteral("NODE-%1").arg(i, 2, 10, QLatin1Char('0')));
        tree << Edge(Dev('A'), mac, OK, i);
    }
    return tree;
}

int TestWholeMap::PrintPdf(CWholeMap *map, const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    map->SetUpPrinter(&printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return map->PaintPages(&printer);
}

bool TestWholeMap::PrintThroughPreview(CWholeMap *map, const QString &path)
{
    bool offered = false;
    bool asked = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal)) {
            if (asked)
                return;
            asked = true;
            preview->printer()->setOutputFormat(QPrinter::PdfFormat);
            preview->printer()->setOutputFileName(path);
            for (QAction *action : preview->findChildren<QAction *>()) {
                if (action->text() == QLatin1String("Print")) {
                    offered = true;
                    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
                    return;
                }
            }
            preview->close();
        } else if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) {
            dialog->accept();
        }
    });
    driver.start(20);
    map->findChild<QToolButton *>(QStringLiteral("printButton"))->click();
    return offered;
}

void TestWholeMap::layout_data()
{
    QTest::addColumn<QList<StCompareMatchInfo>>("tree");
    QTest::addColumn<QList<StPortVlanInfo>>("vlansOfA");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("surfaceWidth");   // -1: not checked
    const QByteArray A = Dev('A'), B = Dev('B'), C = Dev('C'), D = Dev('D'), E = Dev('E');
    const QByteArray pc = Term(9);
    QTest::newRow("reference node only") << QList<StCompareMatchInfo>{Edge(pc, A)} << QList<StPortVlanInfo>()
                                         << "A@30,0h80" << 853;
    QTest::newRow("depth 3") << QList<StCompareMatchInfo>{Edge(A, B), Edge(B, C), Edge(C, D)} << QList<StPortVlanInfo>()
                             << "A@30,0h80 B@150,80h80 L30,80h80 C@270,160h80 L150,160h80 D@390,240h80 L270,240h80"
                             << -1;
    QTest::newRow("three VLANs make a 124-pixel row")
        << QList<StCompareMatchInfo>{Edge(A, B, OK, 1), Edge(A, C, OK, 2)}
        << QList<StPortVlanInfo>{StPortVlanInfo(1, Vlans({{10, 1}, {20, 1}, {30, 1}}))}
        << "A@30,0h80 B@150,80h124 L30,80h124 C@150,204h80 L30,160h124" << -1;
    QTest::newRow("device under two parents drawn once")
        << QList<StCompareMatchInfo>{Edge(A, B), Edge(A, C), Edge(B, D), Edge(C, D)} << QList<StPortVlanInfo>()
        << "A@30,0h80 B@150,80h80 L30,80h160 D@270,160h80 L150,160h80 C@150,240h80 L30,240h80" << -1;
    QTest::newRow("LACK and MODEL_UNMATCH not drawn, nor what hangs below")
        << QList<StCompareMatchInfo>{Edge(A, B, LACK), Edge(A, C, MODEL_UNMATCH), Edge(B, E), Edge(A, D)}
        << QList<StPortVlanInfo>() << "A@30,0h80 D@150,80h80 L30,80h80" << -1;
    QTest::newRow("a terminal is not walked further")
        << QList<StCompareMatchInfo>{Edge(A, Term(1)), Edge(Term(1), B), Edge(A, C, OK, 2)} << QList<StPortVlanInfo>()
        << "A@30,0h80 T1@150,80h80 L30,80h80 C@150,160h80 L30,160h80" << -1;
    QTest::newRow("reference node not named: empty map")
        << QList<StCompareMatchInfo>{Edge(B, C)} << QList<StPortVlanInfo>() << "" << -1;
}

void TestWholeMap::layout()
{
    QFETCH(QList<StCompareMatchInfo>, tree);
    QFETCH(QList<StPortVlanInfo>, vlansOfA);
    QFETCH(QString, expected);
    QFETCH(int, surfaceWidth);
    m_window->GetCModelInfo()->UpdateModelVlanInfo(Dev('A'), vlansOfA, 0);
    CWholeMap *map = OpenMap(tree);
    QCOMPARE(Layout(map), expected);
    if (surfaceWidth >= 0)
        QCOMPARE(map->MapWidget()->width(), surfaceWidth);
    // The surface holds every box whole.
    for (const StWholeMapItem &box : Items(map)) {
        if (box.m_kind != StWholeMapItem::eNodeBox)
            continue;
        QVERIFY(box.m_rect.right() < map->MapWidget()->width());
        QVERIFY(box.m_rect.bottom() < map->MapWidget()->height());
    }
    // The time of the drawing is shown.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(map->findChild<QLabel *>(QStringLiteral("date"))->text())
                .hasMatch());
}

void TestWholeMap::linkAndNodeTexts()
{
    CModelInfo *store = m_window->GetCModelInfo();
    const QByteArray A = Dev('A'), B = Dev('B'), C = Dev('C');
    const QByteArray dante = FixtureMac(0x31);
    store->SetDanteDeviceName(dante, QString());
    store->SetModelDataIpAddr(B, QStringLiteral("192.0.2.2"));
    store->UpdateModelVlanInfo(A, {StPortVlanInfo(3, Vlans({{10, 0}, {20, 1}})), StPortVlanInfo(4, Vlans({{10, 0}})),
                                   StPortVlanInfo(6, Vlans({{-1, 0}}))},
                               0);
    // B leads back to A through its port 5.
    CWholeMap *map = OpenMap({Edge(A, B, OK, 3), Edge(B, A, OK, 5), Edge(A, C, OK, 4), Edge(A, dante, OK, 6)});
    QCOMPARE(LinkLabel(map, B, QStringLiteral("parentPort")), QStringLiteral("3"));
    QCOMPARE(LinkLabel(map, B, QStringLiteral("ownPort")), QStringLiteral("5"));
    QCOMPARE(LinkLabel(map, B, QStringLiteral("vlan")), QStringLiteral("10(A)\n20(T)"));
    QCOMPARE(LinkLabel(map, C, QStringLiteral("ownPort")), QString());
    QCOMPARE(LinkLabel(map, C, QStringLiteral("vlan")), QStringLiteral("10"));
    QCOMPARE(LinkLabel(map, dante, QStringLiteral("vlan")), QString());

    QCOMPARE(BoxItem(map, B, true).m_text, QStringLiteral("sw-B\n02:00:00:00:00:02\nGRV7586-8G\n192.0.2.2"));
    QCOMPARE(BoxItem(map, C, true).m_text, QStringLiteral("sw-C\n02:00:00:00:00:03\nGRV7586-8G\n-"));
    QCOMPARE(BoxItem(map, dante, true).m_text, QStringLiteral("-\n-\n-\n-\n"));
    // A Dante node shows its device picture and is not walked further.
    QVERIFY(!BoxItem(map, dante, false).m_picture.isNull());
    // The box is as wide as its longest line plus the picture's room.
    const StWholeMapItem text = BoxItem(map, B, true);
    const int width = QFontMetrics(Rows(map)->TextFont(true)).horizontalAdvance(QStringLiteral("02:00:00:00:00:02")) + 95;
    const QString boxName = QStringLiteral("node_") + Hex(B);
    QCOMPARE(Item(map, boxName, boxName).m_rect.width(), width);
    QCOMPARE(text.m_clip.width(), width);

    // What is painted: each text of B's row within its place, by its
    // alignment (the port numbers at the bottom right above the branch,
    // the VLANs from the top right below it, the node's text from the left
    // beside its picture), and the picture itself.
    const QImage grab = map->MapWidget()->grab().toImage();
    const QString link = QStringLiteral("link_") + Hex(B);
    // The trunk runs down beside the own port's number.
    const QList<QRect> fills{Item(map, link, QStringLiteral("trunk")).m_rect,
                             Item(map, link, QStringLiteral("branch")).m_rect};
    for (const QString &name : {QStringLiteral("parentPort"), QStringLiteral("ownPort")}) {
        const StWholeMapItem port = Item(map, link, name);
        const QRect ink = Ink(grab, port.m_rect & port.m_clip, nullptr, fills);
        QVERIFY2(!ink.isEmpty(), qPrintable(name));
        QVERIFY2(ink.right() > port.m_rect.center().x() && ink.top() > port.m_rect.center().y(), qPrintable(name));
    }
    const StWholeMapItem vlan = Item(map, link, QStringLiteral("vlan"));
    const QRect vlanInk = Ink(grab, vlan.m_rect & vlan.m_clip, nullptr, fills);
    QVERIFY(!vlanInk.isEmpty());
    QVERIFY(vlanInk.right() > vlan.m_rect.center().x() && vlanInk.top() < vlan.m_rect.top() + 10);
    // Two lines.
    QVERIFY(vlanInk.height() > QFontMetrics(Rows(map)->TextFont(false)).lineSpacing());
    const QRect textInk = Ink(grab, text.m_rect);
    QVERIFY(!textInk.isEmpty());
    QVERIFY(textInk.left() < text.m_rect.left() + 5 && textInk.top() > text.m_rect.top());
    QVERIFY(textInk.height() > 3 * QFontMetrics(Rows(map)->TextFont(true)).lineSpacing());
    const StWholeMapItem picture = BoxItem(map, B, false);
    QVERIFY(!picture.m_picture.isNull());
    const qreal ratio = grab.devicePixelRatio();
    const QImage shown = grab.copy(QRect(picture.m_rect.topLeft() * ratio, picture.m_rect.size() * ratio));
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             picture.m_picture.toImage().scaled(shown.size()).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestWholeMap::connectorColours_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("no link") << 0 << QColor(200, 200, 200);
    QTest::newRow("10M half") << 2 << QColor(129, 129, 129);
    QTest::newRow("10M full") << 3 << QColor(129, 129, 129);
    QTest::newRow("100M half") << 4 << QColor(243, 152, 0);
    QTest::newRow("100M full") << 5 << QColor(243, 152, 0);
    QTest::newRow("1G") << 6 << QColor(115, 254, 40);
    QTest::newRow("10G") << 7 << QColor(152, 7, 160);
    QTest::newRow("stack link") << 8 << QColor(200, 200, 200);
    QTest::newRow("2.5G") << 9 << QColor(10, 250, 208);
    QTest::newRow("5G") << 10 << QColor(80, 187, 216);
    QTest::newRow("25G") << 13 << QColor(141, 70, 247);
    QTest::newRow("100G") << 16 << QColor(27, 65, 233);
    QTest::newRow("no port record") << -1 << QColor(200, 200, 200);
}

void TestWholeMap::connectorColours()
{
    QFETCH(int, code);
    QFETCH(QColor, colour);
    CModelInfo *store = m_window->GetCModelInfo();
    const QByteArray A = Dev('A');
    store->DelModelPortInfo(A, 7, false);
    if (code >= 0)
        QCOMPARE(store->SetModelPortInfo(A, 7, code, 0, 1, 0.0, 0), 0);
    CWholeMap *map = OpenMap({Edge(A, Dev('B'), OK, 7), Edge(A, Dev('C'), OK, 8)});
    const QImage picture = map->MapWidget()->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    auto at = [&](int x, int y) { return picture.pixelColor(qRound(x * ratio), qRound(y * ratio)).rgb(); };
    // B's row starts at 80: its branch runs at y 120 from x 90 to the box
    // at 150; the trunk goes down at x 90 from the root's box.
    QCOMPARE(at(120, 120), colour.rgb());
    QCOMPARE(at(148, 121), colour.rgb());
    QCOMPARE(at(90, 85), QColor(200, 200, 200).rgb());
    QCOMPARE(at(91, 150), QColor(200, 200, 200).rgb());
    // The surface itself is transparent (the window's grey shows through).
    QCOMPARE(picture.pixelColor(qRound(5 * ratio), qRound(120 * ratio)).alpha(), 0);
}

void TestWholeMap::legendStripInTableOrder()
{
    // Top to bottom as the legend text: 100G, 25G, 10G, 5G, 2.5G, 1G, 100M, 10M.
    const QList<QColor> expected{QColor(27, 65, 233),  QColor(141, 70, 247), QColor(152, 7, 160),
                                 QColor(80, 187, 216), QColor(10, 250, 208), QColor(115, 254, 40),
                                 QColor(243, 152, 0),  QColor(129, 129, 129)};
    CWholeMap *map = OpenMap({Edge(Term(9), Dev('A'))});
    const QImage strip = map->findChild<QLabel *>(QStringLiteral("Hanrei_Pic"))->grab().toImage();
    QVERIFY(!strip.isNull());
    const qreal ratio = strip.devicePixelRatio();
    for (int i = 0; i < expected.size(); ++i) {
        const double square = strip.height() / ratio / 8.0;
        const int y = qRound((i * square + square / 2) * ratio);
        QCOMPARE(strip.pixelColor(qRound(10 * ratio), y).rgb(), expected.at(i).rgb());
    }
    // Each line of the text stands beside its square, all within the legend.
    const QLabel *text = map->findChild<QLabel *>(QStringLiteral("Hanrei_Text"));
    QCOMPARE(text->text().split(QLatin1Char('\n')).size(), 8);
    QVERIFY(8 * text->fontMetrics().lineSpacing() <= text->height());
    QCOMPARE(strip.height() / ratio, 8.0 * text->fontMetrics().lineSpacing());
    const QWidget *legend = map->findChild<QWidget *>(QStringLiteral("legendLabelWidget"));
    QVERIFY(legend->rect().contains(QRect(text->mapTo(legend, QPoint(0, 0)), text->size())));
}

void TestWholeMap::refreshFollowsReferenceNode()
{
    const QList<StCompareMatchInfo> tree{Edge(Term(9), Dev('A')), Edge(Dev('A'), Dev('B')), Edge(Dev('B'), Dev('C'))};
    m_window->m_tree = tree;
    m_window->updateNetworkState();
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    QVERIFY(combo);
    QVERIFY(combo->findData(Dev('B')) >= 0);
    combo->setCurrentIndex(combo->findData(Dev('A')));
    CWholeMap *map = OpenMap(tree);
    QCOMPARE(Layout(map).left(1), QStringLiteral("A"));
    combo->setCurrentIndex(combo->findData(Dev('B')));
    map->findChild<QToolButton *>(QStringLiteral("updateButton"))->click();
    QCOMPARE(Layout(map), QStringLiteral("B@30,0h80 C@150,80h80 L30,80h80"));
}

void TestWholeMap::unknownNodeIcons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");   // a resource, or a file name in the icon folder
    QTest::newRow("empty") << "" << ":/TZNmonitor/Resources/icon_undefined.png";
    QTest::newRow("default name") << "A00_default.png" << ":/TZNmonitor/Resources/icon_undefined.png";
    QTest::newRow("others") << "others.png" << ":/TZNmonitor/Resources/others.png";
    QTest::newRow("bare name in the icon folder") << "A01_pc.png" << "A01_pc.png";
    QTest::newRow("bare name not there") << "missing.png" << ":/TZNmonitor/Resources/icon_undefined.png";
    QTest::newRow("parent folder") << "../../etc/passwd" << ":/TZNmonitor/Resources/icon_undefined.png";
    QTest::newRow("absolute path") << "/etc/passwd" << ":/TZNmonitor/Resources/icon_undefined.png";
    QTest::newRow("backslashes") << "..\\secret.png" << ":/TZNmonitor/Resources/icon_undefined.png";
    QTest::newRow("dot dot") << ".." << ":/TZNmonitor/Resources/icon_undefined.png";
}

void TestWholeMap::unknownNodeIcons()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString folder = m_home.path() + QStringLiteral("/data/Ostrel/Quorvane/icon");
    QVERIFY(QDir().mkpath(folder));
    QFile::copy(QStringLiteral(TZN_SOURCE_DIR "/icon/A01_pc.png"), folder + QStringLiteral("/A01_pc.png"));
    const QString path = CWholeMap::LabelIconPath(name);
    if (expected.startsWith(QLatin1String(":/")))
        QCOMPARE(path, expected);
    else
        QCOMPARE(QFileInfo(path).absoluteFilePath(), QFileInfo(folder + QLatin1Char('/') + expected).absoluteFilePath());

    // Through the map, for the names the label file can hold: the picture
    // shown is that icon at 65 x 50.
    if (!CModelInfo::IsAcceptableIconName(name))
        return;
    m_window->GetCModelInfo()->SetLabelSettingDefaultModelName(Term(1), QStringLiteral("PC"));
    QCOMPARE(m_window->GetCModelInfo()->ChangeModelIcon(Term(1), name), 0);
    CWholeMap *map = OpenMap({Edge(Dev('A'), Term(1))});
    const QPixmap shown = BoxItem(map, Term(1), false).m_picture;
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.toImage(), QIcon(path).pixmap(65, 50).toImage());
}

void TestWholeMap::iconNamesReadNothingOutside()
{
    // A picture beside the icon folder and one elsewhere, both watched: the
    // names that point at them open neither.
    const QString data = m_home.path() + QStringLiteral("/data/Ostrel/Quorvane");
    const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(data + QStringLiteral("/icon")) && QDir().mkpath(elsewhere));
    for (const QString &file : {data + QStringLiteral("/secret.png"), elsewhere + QStringLiteral("/secret.png")})
        QVERIFY(QFile::copy(QStringLiteral(TZN_SOURCE_DIR "/icon/A01_pc.png"), file) || QFile::exists(file));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(data).constData(), IN_OPEN | IN_ACCESS) >= 0);
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(elsewhere).constData(), IN_OPEN | IN_ACCESS) >= 0);
    for (const QString &name : {QStringLiteral("../secret.png"), QStringLiteral("icon/../../secret.png"),
                                elsewhere + QStringLiteral("/secret.png"), QStringLiteral("../../elsewhere/secret.png")}) {
        const QString path = CWholeMap::LabelIconPath(name);
        QCOMPARE(path, QStringLiteral(":/TZNmonitor/Resources/icon_undefined.png"));
        QVERIFY(!QIcon(path).pixmap(65, 50).isNull());
    }
    // A watch that works sees an open of the picture.
    QFile probe(elsewhere + QStringLiteral("/secret.png"));
    QVERIFY(probe.open(QIODevice::ReadOnly));
    probe.close();
    QStringList opened;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char *p = buffer; p < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            if (event->len > 0)
                opened << QString::fromLocal8Bit(event->name);
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // The probe's open alone.
    QCOMPARE(opened.count(QStringLiteral("secret.png")), 1);
}

void TestWholeMap::previewUsesPrintSizeAndKeepsScreenColours_data()
{
    QTest::addColumn<int>("printSize");
    QTest::addColumn<int>("pageSize");
    QTest::newRow("0: A4") << 0 << int(QPageSize::A4);
    QTest::newRow("1: A6") << 1 << int(QPageSize::A6);
    QTest::newRow("5: A4") << 5 << int(QPageSize::A4);
}

void TestWholeMap::previewUsesPrintSizeAndKeepsScreenColours()
{
    QFETCH(int, printSize);
    QFETCH(int, pageSize);
    CWholeMap *map = OpenMap({Edge(Dev('A'), Dev('B'))}, printSize);
    auto *legendText = map->findChild<QLabel *>(QStringLiteral("Hanrei_Text"));
    const QFont legendFont = legendText->font();
    const QSize legendSize = legendText->size();
    int seen = -1;
    bool painted = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        seen = preview->printer()->pageLayout().pageSize().id();
        painted = preview->printer()->pageLayout().orientation() == QPageLayout::Portrait;
        preview->close();
    });
    closer.start(50);
    map->findChild<QToolButton *>(QStringLiteral("printButton"))->click();
    closer.stop();
    QCOMPARE(seen, pageSize);
    QVERIFY(painted);
    // The map on screen keeps its white texts.
    QCOMPARE(Rows(map)->TextColour(), QColor(Qt::white));
    QList<QColor> ink;
    QVERIFY(!Ink(map->MapWidget()->grab().toImage(), BoxItem(map, Dev('B'), true).m_rect, &ink).isEmpty());
    for (const QColor &colour : qAsConst(ink))
        QVERIFY2(qMin(colour.red(), qMin(colour.green(), colour.blue())) >= 240, qPrintable(colour.name()));
    QCOMPARE(legendText->palette().color(QPalette::WindowText), QColor(Qt::white));
    QApplication::processEvents();
    QCOMPARE(QFontInfo(legendText->font()).pixelSize(), QFontInfo(legendFont).pixelSize());
    QCOMPARE(legendText->size(), legendSize);
}

void TestWholeMap::printToPdf_data()
{
    QTest::addColumn<int>("printSize");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("pages");
    const QSizeF a4(595, 842), a6(298, 420);
    QTest::newRow("A4, 5 rows") << 0 << 5 << a4 << 1;
    QTest::newRow("A6, 5 rows") << 1 << 5 << a6 << 1;
    // About 13 rows below the legend, 15 (A4) or 14 (A6) on a later page.
    QTest::newRow("A4, 30 rows") << 0 << 30 << a4 << 3;
    QTest::newRow("A6, 30 rows") << 1 << 30 << a6 << 3;
    QTest::newRow("A4, 60 rows") << 0 << 60 << a4 << 5;
}

void TestWholeMap::printToPdf()
{
    QFETCH(int, printSize);
    QFETCH(int, rows);
    QFETCH(QSizeF, size);
    QFETCH(int, pages);
    if (!m_havePoppler)
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    CWholeMap *map = OpenMap(Star(rows), printSize);
    const QString path = PdfPath(QStringLiteral("rows"));
    QCOMPARE(PrintPdf(map, path), pages);
    StPdf pdf;
    QVERIFY(ReadPdf(path, &pdf));
    QVERIFY2(qAbs(pdf.size.width() - size.width()) < 1.5 && qAbs(pdf.size.height() - size.height()) < 1.5,
             qPrintable(QStringLiteral("%1 x %2 pt").arg(pdf.size.width()).arg(pdf.size.height())));
    QCOMPARE(pdf.pages, pages);
    // Every device, once and in row order, as text.
    int from = pdf.text.indexOf(QStringLiteral("sw-A"));
    QVERIFY(from >= 0);
    for (int i = 1; i <= rows; ++i) {
        const QString name = QStringLiteral("NODE-%1").arg(i, 2, 10, QLatin1Char('0'));
        const int at = pdf.text.indexOf(name, from);
        QVERIFY2(at > from, qPrintable(name));
        QCOMPARE(pdf.text.count(name), 1);
        from = at;
    }
    QVERIFY(pdf.text.contains(QStringLiteral("100Gbps")));
}

void TestWholeMap::inkReachesRightMargin()
{
    if (!m_havePoppler)
        QSKIP("poppler-utils (pdftoppm) are not installed");
    // One wide box makes the surface wider than the window: its text is the
    // map's rightmost ink.
    QList<StCompareMatchInfo> tree = Star(20);
    for (int i = 1; i <= 20; ++i)
        m_window->GetCModelInfo()->SetModelDataSystemName(FixtureMac(0x40 + i), QString(60, QLatin1Char('W')));
    CWholeMap *map = OpenMap(tree);
    QVERIFY(map->MapWidget()->width() > 853);
    const QImage picture = map->MapWidget()->grab().toImage();
    int inkRight = -1;
    for (int x = picture.width() - 1; x >= 0 && inkRight < 0; --x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (qAlpha(picture.pixel(x, y)) > 128) {
                inkRight = x;
                break;
            }
        }
    }
    QVERIFY(inkRight > 0);
    const double inkShare = (inkRight + 1) / picture.devicePixelRatio() / map->MapWidget()->width();

    const QString path = PdfPath(QStringLiteral("ink"));
    QVERIFY(PrintPdf(map, path) >= 2);
    const QString prefix = m_home.path() + QStringLiteral("/ink");
    QVERIFY(RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), path, prefix}, nullptr));
    const QStringList pngs = QDir(m_home.path()).entryList({QStringLiteral("ink-*.png")}, QDir::Files, QDir::Name);
    QVERIFY(pngs.size() >= 2);
    // At 72 dpi a point is a pixel: the printable width runs from 5 mm to
    // the page width less 5 mm.
    const double left = 5 / 25.4 * 72;
    for (const QString &png : pngs) {
        const QImage page(m_home.path() + QLatin1Char('/') + png);
        QVERIFY(!page.isNull());
        const double right = page.width() - 5 / 25.4 * 72;
        int pageInk = -1;
        for (int x = page.width() - 1; x >= 0 && pageInk < 0; --x) {
            for (int y = 0; y < page.height(); ++y) {
                if (qGray(page.pixel(x, y)) < 160) {
                    pageInk = x;
                    break;
                }
            }
        }
        const double expected = left + inkShare * (right - left);
        // Nothing beyond the right margin; the ink reaches as far right as
        // the map's own (fonts on paper may differ by a few per cent).
        QVERIFY2(pageInk <= right + 1, qPrintable(QStringLiteral("%1: ink to %2, margin at %3").arg(png).arg(pageInk).arg(right)));
        if (png == pngs.first())
            continue;   // the first page's rightmost ink is the legend's
        QVERIFY2(qAbs(pageInk + 1 - expected) < 0.04 * (right - left),
                 qPrintable(QStringLiteral("%1: ink to %2, expected about %3").arg(png).arg(pageInk).arg(expected)));
    }
}

void TestWholeMap::rowTallerThanPagePrinted()
{
    if (!m_havePoppler)
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    // B's parent port carries 60 VLANs: a row of 1720 pixels, taller than
    // an A4 page at the map's width.
    QList<StVlanIdInfo> vlans;
    for (int id = 101; id <= 160; ++id)
        vlans << StVlanIdInfo(id, 1);
    m_window->GetCModelInfo()->UpdateModelVlanInfo(Dev('A'), {StPortVlanInfo(1, vlans)}, 0);
    CWholeMap *map = OpenMap({Edge(Dev('A'), Dev('B'), OK, 1), Edge(Dev('A'), Dev('C'), OK, 2), Edge(Dev('A'), Dev('D'), OK, 3)});
    QCOMPARE(map->NodeInfoList().at(1).m_height, 28 * 60 + 40);
    const QString path = PdfPath(QStringLiteral("tall"));
    const int printed = PrintPdf(map, path);
    StPdf pdf;
    QVERIFY(ReadPdf(path, &pdf));
    QCOMPARE(pdf.pages, printed);
    QCOMPARE(pdf.pages, 3);   // A below the legend, B alone, then C and D
    for (const QString &text : {QStringLiteral("sw-A"), QStringLiteral("sw-B"), QStringLiteral("101(T)"),
                                QStringLiteral("160(T)"), QStringLiteral("sw-C"), QStringLiteral("sw-D")})
        QVERIFY2(pdf.text.contains(text), qPrintable(text));
    m_window->GetCModelInfo()->UpdateModelVlanInfo(Dev('A'), {}, 0);
}

void TestWholeMap::printedPagesHoldOnlyTheMap_data()
{
    QTest::addColumn<int>("printSize");
    QTest::addColumn<int>("rows");
    QTest::newRow("A4, one page") << 0 << 5;
    QTest::newRow("A6, three pages") << 1 << 30;
}

// The preview dialog is a child of the map's drawing surface: its own
// labels (the page count "/ n") are none of the map's.
void TestWholeMap::printedPagesHoldOnlyTheMap()
{
    QFETCH(int, printSize);
    QFETCH(int, rows);
    if (!m_havePoppler)
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    CWholeMap *map = OpenMap(Star(rows), printSize);
    const QString path = PdfPath(QStringLiteral("printed"));
    m_boxTexts.clear();
    QVERIFY(PrintThroughPreview(map, path));
    QCOMPARE(m_boxTexts, QStringList());
    StPdf pdf;
    QVERIFY(ReadPdf(path, &pdf));
    QVERIFY(pdf.text.contains(QStringLiteral("NODE-01")));
    const QRegularExpressionMatch stray = QRegularExpression(QStringLiteral("(^|\\s)/\\s*\\d+\\s*$"), QRegularExpression::MultilineOption).match(pdf.text);
    QVERIFY2(!stray.hasMatch(), qPrintable(stray.captured(0)));
}

// A PDF written onto a full disk comes out empty while the writer reports
// success: the map says that the file was not written.
void TestWholeMap::printToFullDiskIsReported()
{
    const QString folder = m_home.path() + QStringLiteral("/full");
    QString error;
    if (!TznFullDisk::MountSmallDisk(folder, &error))
        QSKIP(qPrintable(error));
    QVERIFY(TznFullDisk::Fill(folder));
    CWholeMap *map = OpenMap(Star(5));
    const QString path = folder + QStringLiteral("/map.pdf");
    m_boxTexts.clear();
    const bool offered = PrintThroughPreview(map, path);
    QFile::remove(path);
    QFile::remove(folder + QStringLiteral("/filler"));
    TznFullDisk::Unmount(folder);
    QVERIFY(offered);
    QCOMPARE(m_boxTexts, QStringList{QStringLiteral("印刷結果をファイルに保存できませんでした。\n") + path});
}

// What the map shows follows every change of the data it is drawn from,
// whether the map is opened anew (a new window, as the map button does) or
// refreshed, while a drawing shown again without a change stays the same.
void TestWholeMap::drawingFollowsChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("shown");   // a line part the drawing holds only after the change
    QTest::newRow("nothing") << "" << "";
    QTest::newRow("switch renamed") << "rename" << "[sw-Q\n";
    QTest::newRow("VLANs of the parent port") << "vlan" << "[10(T)\n20(T)]";
    QTest::newRow("link speed of the parent port") << "speed" << "/branch 90,120 60x2 [] #73fe28";
    QTest::newRow("terminal's label") << "label" << "[-\n-\nPC\n-\n]";
    QTest::newRow("terminal's icon") << "icon" << "*";   // another picture
    QTest::newRow("device added") << "add" << "node_" + Hex(Dev('C')) + "/";
}

void TestWholeMap::drawingFollowsChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, shown);
    CModelInfo *store = m_window->GetCModelInfo();
    const QByteArray A = Dev('A'), B = Dev('B');
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    QVERIFY(combo);
    // Once through a new window, once through the refresh button of a
    // window opened before the change; each with a terminal of its own.
    for (const bool refresh : {false, true}) {
        const QByteArray terminal = Term(refresh ? 3 : 2);
        store->DelModelPortInfo(A, 3, false);
        store->UpdateModelVlanInfo(A, {}, 0);
        store->SetModelDataSystemName(B, QStringLiteral("sw-B"));
        QList<StCompareMatchInfo> tree{Edge(Term(9), A), Edge(A, B, OK, 3), Edge(A, terminal, OK, 4)};
        m_window->m_tree = tree;
        m_window->updateNetworkState();
        QVERIFY(combo->findData(A) >= 0);
        combo->setCurrentIndex(combo->findData(A));

        // Opened, closed, opened again unchanged.
        const QStringList before = Drawing(OpenMap(tree));
        QCOMPARE(Drawing(OpenMap(tree)), before);
        if (!shown.isEmpty() && shown != QLatin1String("*"))
            QVERIFY(!before.join(QLatin1Char('\n')).contains(shown));

        if (change == QLatin1String("rename"))
            store->SetModelDataSystemName(B, QStringLiteral("sw-Q"));
        else if (change == QLatin1String("vlan"))
            store->UpdateModelVlanInfo(A, {StPortVlanInfo(3, Vlans({{10, 1}, {20, 1}}))}, 0);
        else if (change == QLatin1String("speed"))
            QCOMPARE(store->SetModelPortInfo(A, 3, 6, 0, 1, 0.0, 0), 0);
        else if (change == QLatin1String("label"))
            store->SetLabelSettingDefaultModelName(terminal, QStringLiteral("PC"));
        else if (change == QLatin1String("icon"))
            QCOMPARE(store->ChangeModelIcon(terminal, QStringLiteral("others.png")), 0);
        else if (change == QLatin1String("add"))
            tree << Edge(A, Dev('C'), OK, 5);
        m_window->m_tree = tree;

        QStringList after;
        if (refresh) {
            m_map->findChild<QToolButton *>(QStringLiteral("updateButton"))->click();
            after = Drawing(m_map);
        } else {
            after = Drawing(OpenMap(tree));
        }
        if (shown.isEmpty()) {
            QCOMPARE(after, before);
        } else {
            if (shown != QLatin1String("*"))
                QVERIFY2(after.join(QLatin1Char('\n')).contains(shown), qPrintable(after.join(QLatin1Char('\n'))));
            QVERIFY(after != before);
        }
        if (change == QLatin1String("icon")) {
            const QImage others = QIcon(QStringLiteral(":/TZNmonitor/Resources/others.png")).pixmap(65, 50).toImage();
            QCOMPARE(BoxItem(m_map, terminal, false).m_picture.toImage(), others);
        }
    }
    store->DelModelPortInfo(A, 3, false);
    store->SetModelDataSystemName(B, QStringLiteral("sw-B"));
}

TZN_TEST_MAIN(TestWholeMap)
#include "tst_whole_map.moc"
