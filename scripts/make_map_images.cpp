// Draws the pictures of the whole-network map window (tools/whole_map_images.qrc):
// the refresh and print buttons, the legend's sample connector, the legend's
// strip of link-speed colours and the picture of a device without a known
// icon. Build and run from the repository root:
//
//   g++ -std=c++17 -fPIC scripts/make_map_images.cpp -o /tmp/make_map_images
//       $(pkg-config --cflags --libs Qt5Gui)       (one line)
//   QT_QPA_PLATFORM=offscreen /tmp/make_map_images .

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

QImage Draw(int w, int h, const std::function<void(QPainter &)> &paint, bool smooth = true)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    paint(p);
    return image;
}

bool Save(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

const QColor kInk(0x30, 0x30, 0x30);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString out = root + QStringLiteral("/tools/images/");
    QDir().mkpath(out);
    bool ok = true;

    // Refresh button: a circular arrow in black (48 x 21).
    ok &= Save(Draw(48, 21, [](QPainter &p) {
                   p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
                   p.setBrush(Qt::NoBrush);
                   p.drawArc(QRectF(16, 2.5, 16, 16), 60 * 16, 290 * 16);
                   QPainterPath head;
                   head.moveTo(30.5, 1.5);
                   head.lineTo(31.5, 8.5);
                   head.lineTo(24.5, 7.0);
                   head.closeSubpath();
                   p.setPen(Qt::NoPen);
                   p.setBrush(kInk);
                   p.drawPath(head);
               }),
               out + QStringLiteral("icon_refresh_black.png"));

    // Print button: a printer with a sheet (48 x 21).
    ok &= Save(Draw(48, 21, [](QPainter &p) {
                   p.setPen(QPen(kInk, 1.5));
                   p.setBrush(Qt::white);
                   p.drawRect(QRectF(18.5, 1.5, 11, 6));
                   p.setBrush(kInk);
                   p.drawRoundedRect(QRectF(13.5, 7.5, 21, 8), 2, 2);
                   p.setBrush(Qt::white);
                   p.drawRect(QRectF(18.5, 12.5, 11, 7));
                   p.setPen(QPen(kInk, 1));
                   p.drawLine(QPointF(20.5, 15.5), QPointF(27.5, 15.5));
                   p.drawLine(QPointF(20.5, 17.5), QPointF(27.5, 17.5));
               }),
               out + QStringLiteral("whole_map_print.png"));

    // The legend's sample connector: a white vertical line with a green
    // horizontal branch (81 x 41), as the map draws a link.
    ok &= Save(Draw(81, 41, [](QPainter &p) {
                   p.fillRect(QRect(0, 0, 2, 32), Qt::white);
                   p.fillRect(QRect(0, 30, 81, 2), QColor(115, 254, 40));
               }, false),
               out + QStringLiteral("legend_line.png"));

    // The link-speed strip: eight squares, 100 Gbps at the top to 10 Mbps at
    // the bottom, in the order of the legend text beside it (20 x 160, shown
    // scaled to 20 x 100).
    const QColor speeds[] = {
        QColor(27, 65, 233),   // 100 Gbps
        QColor(141, 70, 247),  // 25 Gbps
        QColor(152, 7, 160),   // 10 Gbps
        QColor(80, 187, 216),  // 5 Gbps
        QColor(10, 250, 208),  // 2.5 Gbps
        QColor(115, 254, 40),  // 1 Gbps
        QColor(243, 152, 0),   // 100 Mbps
        QColor(129, 129, 129), // 10 Mbps
    };
    ok &= Save(Draw(20, 160, [&](QPainter &p) {
                   for (int i = 0; i < 8; ++i)
                       p.fillRect(QRect(3, i * 20 + 3, 14, 14), speeds[i]);
               }, false),
               out + QStringLiteral("Link_speed.png"));

    // A device without a known picture: a grey tile with a question mark
    // (65 x 50).
    ok &= Save(Draw(65, 50, [](QPainter &p) {
                   p.setPen(QPen(QColor(90, 90, 90), 1));
                   p.setBrush(QColor(150, 150, 150));
                   p.drawRoundedRect(QRectF(0.5, 0.5, 64, 49), 6, 6);
                   QFont font(QStringLiteral("DejaVu Sans"));
                   font.setPixelSize(32);
                   font.setBold(true);
                   p.setFont(font);
                   p.setPen(Qt::white);
                   p.drawText(QRectF(0, 0, 65, 50), Qt::AlignCenter, QStringLiteral("?"));
               }),
               out + QStringLiteral("icon_undefined.png"));

    return ok ? 0 : 1;
}
