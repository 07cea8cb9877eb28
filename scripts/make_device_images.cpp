// Draws the program's own simple device images: every file that
// common/device_images.qrc lists under common/device_images/. Run it again
// after adding a name to the resource file. Build and run from the repository
// root:
//
//   g++ -std=c++17 -fPIC scripts/make_device_images.cpp -o /tmp/make_device_images
//       $(pkg-config --cflags --libs Qt5Gui)       (one line)
//   QT_QPA_PLATFORM=offscreen /tmp/make_device_images common
//
// The drawings are deliberately plain: a shape, a colour per state and a
// letter or two, small enough to keep the repository light.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextStream>
#include <QTransform>

#include <cstdio>

namespace {

// A new QImage holds undefined pixels, so it is cleared first; what is not drawn later stays
// transparent in the PNG.
QImage NewImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void Text(QPainter &p, const QRect &r, const QString &text, const QColor &colour, int pixelSize,
          bool bold = true)
{
    // The painter's font and pen stay changed afterwards, so a caller that goes on drawing has to
    // set its own pen again.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// A port-sized box with an optional label.
QImage PortBox(bool mini, const QColor &fill, const QString &label, const QColor &textColour = Qt::white)
{
    const int w = mini ? 12 : 20;
    const int h = mini ? 10 : 16;
    QImage image = NewImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    // The half-pixel offset puts the one-pixel pen on pixel centres; with antialiasing the frame
    // would otherwise blur over two pixels.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    if (!label.isEmpty())
        Text(p, image.rect(), label, textColour, mini ? 8 : 11);
    return image;
}

// A triangle with its tip up or down and an exclamation mark, in the same two sizes as PortBox.
QImage Arrow(bool mini, const QColor &fill, bool down)
{
    const int w = mini ? 12 : 20;
    const int h = mini ? 10 : 16;
    QImage image = NewImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    QPolygonF tri;
    if (down)
        tri << QPointF(1, 1) << QPointF(w - 1, 1) << QPointF(w / 2.0, h - 1);
    else
        tri << QPointF(1, h - 1) << QPointF(w - 1, h - 1) << QPointF(w / 2.0, 1);
    p.drawPolygon(tri);
    // The mark sits in the two thirds next to the wide side, where the triangle has room for it.
    // At height 16 that is rows 0 to 9 pointing down and 5 to 14 pointing up.
    Text(p, down ? QRect(0, 0, w, h * 2 / 3) : QRect(0, h / 3, w, h * 2 / 3), QStringLiteral("!"),
         Qt::black, mini ? 7 : 10);
    return image;
}

QImage StopBox(bool mini)
{
    QImage image = PortBox(mini, QColor(0x80, 0x80, 0x80), QString());
    QPainter p(&image);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    // The cross keeps three pixels from the edges: in the 20 by 16 box it runs from (3, 3) to (16,
    // 12) and from (16, 3) to (3, 12).
    p.drawLine(3, 3, image.width() - 4, image.height() - 4);
    p.drawLine(image.width() - 4, 3, 3, image.height() - 4);
    return image;
}

// Usage bar: filled from the link side by percent, green to red.
QImage Bandwidth(bool mini, int percent, bool down, const QColor &frame)
{
    const int w = mini ? 12 : 20;
    const int h = mini ? 10 : 16;
    QImage image = NewImage(w, h);
    QPainter p(&image);
    p.setPen(QPen(frame, 1));
    p.setBrush(QColor(0x20, 0x20, 0x20));
    p.drawRect(0, 0, w - 1, h - 1);
    // Two rows belong to the frame. At height 16, 50 percent fills 7 of the 14 inner rows, and 0
    // percent still shows one row.
    const int fill = qMax(1, (h - 2) * percent / 100);
    // Hue 120 is green and 0 is red, so 50 percent gives 60, yellow. The lower limit keeps the hue
    // from going negative.
    const QColor colour = QColor::fromHsv(qMax(0, 120 - percent * 120 / 100), 220, 230);
    // Filling 7 rows starts at row 1 in the downward form and at row 8 in the upward one, so that
    // the bar ends just inside the lower frame.
    const int top = down ? 1 : h - 1 - fill;
    p.fillRect(QRect(1, top, w - 2, fill), colour);
    return image;
}

// Link images by the speed their name carries: the first key found in the
// name decides the colour and the letter.
struct StLinkLook {
    const char *key;
    QRgb colour;
    const char *label;
};
// The order matters: "2.5gbase" also contains "5gbase", so the 2.5g key has to stand before it.
const StLinkLook kLinkLooks[] = {
    {"stack-link", qRgb(0xe0, 0x60, 0xc0), "S"}, {"2.5g", qRgb(0x00, 0xa0, 0x90), "2"},
    {"5gbase", qRgb(0x00, 0xb0, 0xd0), "5"},     {"100g", qRgb(0x90, 0x30, 0xd0), "C"},
    {"25g", qRgb(0x60, 0x40, 0xe0), "Q"},        {"10g", qRgb(0x20, 0x60, 0xe0), "X"},
    {"1000base", qRgb(0x20, 0xb0, 0x40), "G"},   {"100base", qRgb(0xa0, 0xc0, 0x20), "M"},
    {"10base", qRgb(0xf0, 0x90, 0x20), "T"},
};

QImage LinkImage(bool mini, const QString &name)
{
    for (const StLinkLook &look : kLinkLooks) {
        if (name.contains(QLatin1String(look.key)))
            return PortBox(mini, QColor(look.colour), QLatin1String(look.label));
    }
    // A name without a known key still gets an image, a grey box without a letter.
    return PortBox(mini, QColor(0x90, 0x90, 0x90), QString());
}

// PoE pictures exist in the full size only, hence the fixed false for mini.
QImage PoeImage(const QString &base, bool reversed)
{
    QImage image;
    if (base == QLatin1String("poe_stop")) {
        image = StopBox(false);
    } else if (base == QLatin1String("poe_irregular")) {
        image = PortBox(false, QColor(0xd0, 0x20, 0x20), QStringLiteral("!"));
    } else {
        // What follows "poe_class" is the label: "poe_class4" is drawn as 4.
        const QString cls = base.mid(QStringLiteral("poe_class").size());
        image = PortBox(false, QColor(0x20, 0x50, 0xc0), cls);
    }
    if (reversed) {
        // Upside-down ports: the same picture with a marker on the cable side
        // (the label stays readable).
        QPainter p(&image);
        p.setPen(QColor(0xff, 0xff, 0xff));
        p.drawLine(2, 1, image.width() - 3, 1);
    }
    return image;
}

QString ModelText(QString name)
{
    // The extension goes first, because the suffix pattern is anchored at the end and would not
    // match before ".png". At most one prefix and one suffix are removed.
    name.remove(QRegularExpression(QStringLiteral("\\.png$")));
    name.remove(QRegularExpression(QStringLiteral("^(panel_|icon_|icon-)")));
    name.remove(QRegularExpression(QStringLiteral("(-icon|_icon|_panel|_65x32)$")));
    return name.toUpper();
}

QImage Icon(const QString &name)
{
    QImage image = NewImage(64, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill(0x3a, 0x5a, 0x80);
    QString label = QStringLiteral("SW");
    if (name.contains(QLatin1String("vna"), Qt::CaseInsensitive)) {
        // Within this group a name ending in a capital "B.png" gets the dark body, and the others
        // get the light one.
        fill = name.endsWith(QLatin1String("B.png")) ? QColor(0x30, 0x30, 0x30) : QColor(0xe8, 0xe8, 0xe8);
        label = QStringLiteral("AP");
    } else if (name == QLatin1String("icon_Dante.png")) {
        fill = QColor(0xc0, 0x30, 0x30);
        label = QStringLiteral("D");
    } else if (name == QLatin1String("icon_unknowndevice.png")) {
        fill = QColor(0x90, 0x90, 0x90);
        label = QStringLiteral("?");
    }
    p.setPen(QPen(fill.darker(170), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 4.5, 63, 23), 4, 4);
    // The text colour follows the body: 0xe8 grey has lightness 232 and gets black text, the
    // default blue has 93 and gets white.
    Text(p, QRect(0, 4, 64, 24), label, fill.lightness() > 128 ? Qt::black : Qt::white, 13);
    return image;
}

QImage Panel(const QString &name)
{
    QImage image = NewImage(480, 120);
    QPainter p(&image);
    QColor fill(0x48, 0x4c, 0x52);
    // The dark form is recognised by "-B.png" here, while Icon looks for "B.png" at the end.
    if (name.contains(QLatin1String("vna"), Qt::CaseInsensitive))
        fill = name.contains(QLatin1String("-B.png")) ? QColor(0x28, 0x28, 0x28) : QColor(0xe0, 0xe0, 0xe0);
    p.setPen(QPen(fill.darker(170), 2));
    p.setBrush(fill);
    p.drawRect(1, 1, 477, 117);
    Text(p, QRect(8, 6, 300, 20), ModelText(name), fill.lightness() > 128 ? Qt::black : Qt::white, 13,
         false);
    return image;
}

// Chooses the drawing from the file name alone. The first test that fits wins, so the order is
// part of the rule, and a name that fits none is drawn as a panel.
QImage Draw(const QString &name)
{
    const bool mini = name.endsWith(QLatin1String("_mini.png"));
    // The number after the kind is the percentage: "bandwidth_down_30_mini.png" gives the kind
    // bandwidth_down and 30.
    static const QRegularExpression bandwidth(
        QStringLiteral("^(bandwidth_up|bandwidth_down|sfp_bandwidth_up|sfp_bandwidth|qsfp28_bandwidth)_(\\d+)"));
    // "poe_class3_r.png" gives the base poe_class3 and the reversed marker.
    static const QRegularExpression poe(QStringLiteral("^(poe_[a-z0-9]+?)(_r)?\\.png$"));

    const QRegularExpressionMatch bw = bandwidth.match(name);
    if (bw.hasMatch()) {
        const QString kind = bw.captured(1);
        const QColor frame = kind.startsWith(QLatin1String("qsfp28")) ? QColor(0x90, 0x30, 0xd0)
                             : kind.startsWith(QLatin1String("sfp")) ? QColor(0x20, 0x60, 0xe0)
                                                                      : QColor(0xa0, 0xa0, 0xa0);
        // Only the kind bandwidth_down fills from the top; the SFP and QSFP28 kinds fill from the
        // bottom.
        return Bandwidth(mini, bw.captured(2).toInt(), kind == QLatin1String("bandwidth_down"), frame);
    }
    const QRegularExpressionMatch pm = poe.match(name);
    // Has to come before the "_stop.png" test below, which would otherwise take poe_stop.png as
    // well.
    if (pm.hasMatch())
        return PoeImage(pm.captured(1), !pm.captured(2).isEmpty());
    if (name.startsWith(QLatin1String("abnormal_"))) {
        const bool yellow = name.contains(QLatin1String("_ylw"));
        const QColor colour = yellow ? QColor(0xf0, 0xd0, 0x20) : QColor(0xe0, 0x20, 0x20);
        return Arrow(mini, colour, name.contains(QLatin1String("down")));
    }
    if (name.contains(QLatin1String("_!"))) {
        const bool yellow = name.contains(QLatin1String("_ylw"));
        return PortBox(mini, yellow ? QColor(0xf0, 0xd0, 0x20) : QColor(0xe0, 0x20, 0x20),
                       QStringLiteral("!"), yellow ? Qt::black : Qt::white);
    }
    if (name.endsWith(QLatin1String("_stop.png")))
        return StopBox(mini);
    if (name.startsWith(QLatin1String("link_color_")) || name.startsWith(QLatin1String("sfp_color_"))
        || name.startsWith(QLatin1String("qsfp28_color_")) || name == QLatin1String("mmf_1000_mini.png"))
        return LinkImage(mini, name);
    if (name.contains(QLatin1String("icon"), Qt::CaseInsensitive) || name.startsWith(QLatin1String("grv5968_")))
        return Icon(name);
    return Panel(name);
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text needs a QGuiApplication, because Qt's font system is set up with it.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <common folder>\n", argv[0]);
        // Wrong usage ends with 2, a file that cannot be read or written with 1.
        return 2;
    }
    const QDir common(QString::fromLocal8Bit(argv[1]));
    QFile qrc(common.filePath(QStringLiteral("device_images.qrc")));
    if (!qrc.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(qrc.fileName()));
        return 1;
    }
    // Only entries written with exactly this alias form are found; others are passed over without
    // a message. The alias selects the drawing, and the element's text is the path to write,
    // relative to the common folder.
    static const QRegularExpression entry(QStringLiteral("<file alias=\"([^\"]+)\">([^<]+)</file>"));
    auto it = entry.globalMatch(QString::fromUtf8(qrc.readAll()));
    int written = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString target = common.filePath(m.captured(2));
        // Saving an image does not create missing folders.
        QDir().mkpath(QFileInfo(target).absolutePath());
        // For PNG this number steers compression only, and a low one means a smaller file; the
        // pixels are stored without loss.
        if (!Draw(m.captured(1)).save(target, "PNG", 9)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            // The first failure ends the run, and images written before it stay on disk.
            return 1;
        }
        ++written;
    }
    std::printf("%d images\n", written);
    return 0;
}
