// Draws the device tree's marks, the built-in "others" picture, the web-access
// button picture, the PoE pause label's background (tree_images.qrc) and the shipped icon set of the icon
// folder (icon/*.png), which users may extend with their own pictures.
// Build and run from the repository root:
//
//   g++ -std=c++17 -fPIC scripts/make_tree_images.cpp -o /tmp/make_tree_images
//       $(pkg-config --cflags --libs Qt5Gui)       (one line)
//   QT_QPA_PLATFORM=offscreen /tmp/make_tree_images .

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

QImage Draw(int w, int h, const std::function<void(QPainter &)> &paint)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return image;
}

void Caption(QPainter &p, const QRectF &r, const QString &text, const QColor &colour, int size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(size);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// A device picture of the icon folder: a rounded tile with a pictogram and
// a short caption (40 x 30, the size of the device pictures).
QImage Tile(const QColor &colour, const QString &caption, const std::function<void(QPainter &)> &pictogram)
{
    return Draw(40, 30, [&](QPainter &p) {
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(0.5, 0.5, 39, 29), 4, 4);
        pictogram(p);
        Caption(p, QRectF(0, 19, 40, 11), caption, Qt::white, 8);
    });
}

bool Save(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(root + QStringLiteral("/icon"));
    const QString res = root + QStringLiteral("/Resources/");
    const QString icon = root + QStringLiteral("/icon/");
    bool ok = true;

    // Abnormal marks: a red exclamation and a blue information mark (16 x 16).
    ok &= Save(Draw(16, 16, [](QPainter &p) {
                   p.setPen(Qt::NoPen);
                   p.setBrush(QColor(244, 20, 0));
                   p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
                   Caption(p, QRectF(0, 0, 16, 16), QStringLiteral("!"), Qt::white, 12);
               }),
               res + QStringLiteral("icon_tree_!.png"));
    ok &= Save(Draw(16, 16, [](QPainter &p) {
                   p.setPen(Qt::NoPen);
                   p.setBrush(QColor(0, 126, 230));
                   p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
                   Caption(p, QRectF(0, 0, 16, 16), QStringLiteral("i"), Qt::white, 12);
               }),
               res + QStringLiteral("icon_tree_info.png"));
    ok &= Save(Tile(QColor(110, 110, 110), QStringLiteral("other"),
                    [](QPainter &p) {
                        p.setPen(QPen(Qt::white, 2));
                        p.setBrush(Qt::NoBrush);
                        p.drawEllipse(QRectF(14, 3, 12, 12));
                    }),
               res + QStringLiteral("others.png"));
    ok &= Save(Draw(14, 14, [](QPainter &p) {
                   p.setPen(QPen(QColor(48, 48, 48), 1.5));
                   p.setBrush(Qt::NoBrush);
                   p.drawRect(QRectF(1.5, 3.5, 9, 9));
                   QPainterPath arrow;
                   arrow.moveTo(6, 8);
                   arrow.lineTo(12.5, 1.5);
                   arrow.moveTo(8, 1.5);
                   arrow.lineTo(12.5, 1.5);
                   arrow.lineTo(12.5, 6);
                   p.drawPath(arrow);
               }),
               res + QStringLiteral("open_in_browser_14px.png"));
    // Behind the device list's "停止中" (PoE supply held off by a pause).
    ok &= Save(Draw(80, 20, [](QPainter &p) {
                   p.setPen(QPen(QColor(120, 20, 20), 1));
                   p.setBrush(QColor(200, 60, 50));
                   p.drawRoundedRect(QRectF(0.5, 0.5, 79, 19), 5, 5);
               }),
               res + QStringLiteral("poe_feeding_stopped.png"));

    // The icon folder: the default picture and a few device kinds.
    ok &= Save(Tile(QColor(90, 90, 90), QStringLiteral("device"),
                    [](QPainter &p) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(Qt::white);
                        p.drawRect(QRectF(10, 5, 20, 10));
                    }),
               icon + QStringLiteral("A00_default.png"));
    ok &= Save(Tile(QColor(40, 110, 170), QStringLiteral("PC"),
                    [](QPainter &p) {
                        p.setPen(QPen(Qt::white, 1.5));
                        p.setBrush(Qt::NoBrush);
                        p.drawRect(QRectF(12, 3, 16, 11));
                        p.drawLine(QPointF(20, 14), QPointF(20, 17));
                    }),
               icon + QStringLiteral("A01_pc.png"));
    ok &= Save(Tile(QColor(150, 80, 160), QStringLiteral("speaker"),
                    [](QPainter &p) {
                        p.setPen(QPen(Qt::white, 1.5));
                        p.setBrush(Qt::NoBrush);
                        p.drawRect(QRectF(14, 2, 12, 15));
                        p.drawEllipse(QRectF(17, 8, 6, 6));
                    }),
               icon + QStringLiteral("A02_speaker.png"));
    ok &= Save(Tile(QColor(180, 120, 30), QStringLiteral("camera"),
                    [](QPainter &p) {
                        p.setPen(QPen(Qt::white, 1.5));
                        p.setBrush(Qt::NoBrush);
                        p.drawRect(QRectF(11, 5, 14, 10));
                        p.drawLine(QPointF(25, 8), QPointF(30, 5));
                        p.drawLine(QPointF(25, 12), QPointF(30, 15));
                    }),
               icon + QStringLiteral("A03_camera.png"));
    ok &= Save(Tile(QColor(30, 140, 100), QStringLiteral("mixer"),
                    [](QPainter &p) {
                        p.setPen(QPen(Qt::white, 1.5));
                        for (int x = 13; x <= 27; x += 7)
                            p.drawLine(QPointF(x, 3), QPointF(x, 16));
                    }),
               icon + QStringLiteral("A04_mixer.png"));
    return ok ? 0 : 1;
}
