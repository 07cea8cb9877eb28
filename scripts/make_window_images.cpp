// Draws the main window's own images: the window icon, the logo, the tool-bar
// and agent-tab icons and the Dante panel parts, every file that tznmonitor.qrc
// lists under Resources/. Run it again after adding a name to the resource
// file. Build and run from the repository root:
//
//   g++ -std=c++17 -fPIC scripts/make_window_images.cpp -o /tmp/make_window_images
//       $(pkg-config --cflags --libs Qt5Gui)       (one line)
//   QT_QPA_PLATFORM=offscreen /tmp/make_window_images .
//
// Like the device images, the drawings are plain shapes and short captions.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// The image is always filled, because a QImage made from a size alone has undefined pixels. With
// the default fill, everything a drawing leaves untouched stays see-through.
QImage NewImage(int w, int h, const QColor &fill = Qt::transparent)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// Replaces the painter's font and pen and doesn't put them back, so a caller that draws shapes
// after a caption gets a solid, one-unit pen in the caption's colour unless it sets its own. The
// brush is left alone. Passing flags replaces the centring as a whole, so give both a horizontal
// and a vertical alignment.
void Text(QPainter &p, const QRectF &r, const QString &text, const QColor &colour, int pixelSize, bool bold = true,
          int flags = Qt::AlignCenter)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, keeps the captions independent of the platform's screen
    // resolution, so they fit the fixed image sizes.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, flags, text);
}

const QColor kInk(0x30, 0x30, 0x30);
const QColor kAccent(0x1e, 0x88, 0xd8);

// A tool-bar icon: pictogram on the left, caption on the right (96 x 42).
QImage ToolBarIcon(const QString &caption, const std::function<void(QPainter &, const QRectF &)> &pictogram)
{
    QImage image = NewImage(96, 42);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The pictogram gets a 32 x 32 square, centred in height (5 + 32 + 5 = 42), and must place its
    // shapes relative to it. Pen and brush changes it makes don't reach the caption, since Text
    // sets its own pen.
    pictogram(p, QRectF(2, 5, 32, 32));
    // The caption has x = 36 to 96, the rest of the width. Word wrap lets a caption with a space,
    // such as "Whole map", go onto two lines.
    Text(p, QRectF(36, 0, 60, 42), caption, kInk, 10, true, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap);
    return image;
}

// A dark-theme icon of the agent tabs: white line art drawn on a 40 x 40
// grid and scaled to 26 x 26, so that the caption under it fits the button.
QImage TabIcon(const std::function<void(QPainter &)> &draw)
{
    QImage image = NewImage(26, 26);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The factor is 0.65 and applies to pens as well: the 2.5 wide line comes out about 1.6 pixels
    // wide, and the grid's centre (20, 20) lands on (13, 13). Callbacks therefore work in grid
    // units up to 40.
    p.scale(26.0 / 40.0, 26.0 / 40.0);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    return image;
}

// Draws a shaft and two barbs at its end, using the painter's current pen. The barbs reach 7 units
// back along the shaft and 6 to either side. From (4, 20) to (22, 20), d is (1, 0) and n is (0,
// 1), so they end at (15, 26) and (15, 14).
void Arrow(QPainter &p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    // The lower bound of 1 avoids a division by zero when both points are the same; d is then (0,
    // 0) and the barbs shrink to nothing. Shafts shorter than one unit get a smaller head for the
    // same reason.
    const QPointF d = (to - from) / std::max(1.0, std::hypot((to - from).x(), (to - from).y()));
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - d * 7 + n * 6);
    p.drawLine(to, to - d * 7 - n * 6);
}

// The ring is a blue disc with a smaller dark disc painted on it, both centred on (12, 13). The
// middle is thus opaque dark, not a hole, while the area around the ring stays transparent.
QImage Logo()
{
    QImage image = NewImage(103, 26);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(2, 3, 20, 20));
    p.setBrush(QColor(32, 32, 32));
    p.drawEllipse(QRectF(8, 9, 8, 8));
    Text(p, QRectF(26, 0, 77, 26), QStringLiteral("OSTREL"), Qt::white, 15, true, Qt::AlignVCenter | Qt::AlignLeft);
    return image;
}

// Each measure is a fraction of the size, so the icon keeps its proportions at other sizes. At 64
// the corner radius is 8, the node radius about 7.1 and the top node's centre (32, 17.9).
QImage WindowIcon(int size)
{
    QImage image = NewImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 8.0, size / 8.0);
    // Three nodes joined like a small network.
    const qreal r = size / 9.0;
    const QPointF top(size / 2.0, size * 0.28), left(size * 0.25, size * 0.72), right(size * 0.75, size * 0.72);
    // The lines come before the discs, so that the discs cover the line ends that meet in their
    // centres.
    p.setPen(QPen(Qt::white, size / 24.0));
    p.drawLine(top, left);
    p.drawLine(top, right);
    p.drawLine(left, right);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    for (const QPointF &c : {top, left, right})
        p.drawEllipse(c, r, r);
    return image;
}

// The Dante panel background: two flow bars, the format, utilisation and
// error fields and the mute lamp, on the panel grey (676 x 137).
QImage DantePanel()
{
    // Unlike the other pictures this one starts from an opaque fill, so no part of the panel is
    // see-through.
    QImage image = NewImage(676, 137, QColor(76, 76, 76));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(26, 20, 322, 32), 3, 3); // device name
    p.setBrush(QColor(51, 51, 51));
    p.drawRoundedRect(QRectF(352, 20, 250, 100), 3, 3); // format and counters
    // Ends at y = 120, level with the box on its right (58 + 62 = 20 + 100). Keep the two sums
    // equal when moving either box.
    p.drawRoundedRect(QRectF(26, 58, 322, 62), 3, 3);   // flows
    const QColor caption(180, 180, 180);
    // The boxes are all drawn before the first caption, because Text replaces the pen; a box drawn
    // after it would get its frame in the caption's colour.
    Text(p, QRectF(30, 58, 30, 14), QStringLiteral("TX"), caption, 9);
    Text(p, QRectF(30, 88, 30, 14), QStringLiteral("RX"), caption, 9);
    Text(p, QRectF(150, 70, 26, 12), QStringLiteral("Uni"), caption, 8, false);
    Text(p, QRectF(232, 70, 32, 12), QStringLiteral("Multi"), caption, 8, false);
    Text(p, QRectF(295, 70, 30, 12), QStringLiteral("Free"), caption, 8, false);
    Text(p, QRectF(356, 78, 40, 15), QStringLiteral("TX"), caption, 8, false, Qt::AlignVCenter | Qt::AlignLeft);
    Text(p, QRectF(356, 94, 40, 15), QStringLiteral("RX"), caption, 8, false, Qt::AlignVCenter | Qt::AlignLeft);
    // The two column headings are right-aligned, so they end at x = 465 and x = 545 whatever the
    // width of their text.
    Text(p, QRectF(395, 62, 70, 14), QStringLiteral("Utilization"), caption, 8, false, Qt::AlignRight | Qt::AlignVCenter);
    Text(p, QRectF(475, 62, 70, 14), QStringLiteral("Errors"), caption, 8, false, Qt::AlignRight | Qt::AlignVCenter);
    // Only the word is part of the panel. The lamp's two states are pictures of their own, made by
    // MuteLamp and MuteLampOn.
    Text(p, QRectF(586, 8, 64, 12), QStringLiteral("MUTE"), caption, 8);
    Text(p, QRectF(30, 4, 120, 14), QStringLiteral("Dante"), Qt::white, 11, true, Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

// The lamp when mute is off. Size, frame and corner radius match MuteLampOn, so that one can
// replace the other without a visible jump; change both together.
QImage MuteLamp()
{
    QImage image = NewImage(56, 25);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(90, 90, 90));
    // The half-pixel offset puts the one-pixel frame exactly on the outermost pixels: a line
    // centred on 0.5 covers 0 to 1. On whole coordinates it would be smeared over two rows and cut
    // at the edge.
    p.drawRoundedRect(QRectF(0.5, 0.5, 55, 24), 4, 4);
    Text(p, QRectF(0, 0, 56, 25), QStringLiteral("OFF"), QColor(200, 200, 200), 10);
    return image;
}

// The button at rest. ClearButtonState repeats its geometry for the hover and pressed pictures and
// changes only fill and frame, so a new size has to be entered in both.
QImage ClearButton()
{
    QImage image = NewImage(54, 25);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(QColor(77, 77, 77));
    p.drawRoundedRect(QRectF(0.5, 0.5, 53, 24), 4, 4);
    Text(p, QRectF(0, 0, 54, 25), QStringLiteral("CLEAR"), Qt::white, 10);
    return image;
}

// Shares its layout with UnlockedIcon: a disc in the left 13 pixels and the text from x = 16. Only
// the colour and the words tell the two states apart.
QImage LockedIcon()
{
    QImage image = NewImage(111, 13);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 212, 92));
    p.drawEllipse(QRectF(1, 1, 11, 11));
    Text(p, QRectF(16, 0, 95, 13), QStringLiteral("Clock locked"), Qt::white, 9, false, Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

// Two interface boxes joined to the node: the redundant node mode (122 x 96).
QImage NodeRedundant()
{
    QImage image = NewImage(122, 96);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 200, 200), 1.5));
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(6, 4, 110, 26), 4, 4);
    Text(p, QRectF(6, 4, 110, 26), QStringLiteral("Redundant"), Qt::white, 11);
    // The two stubs stand at x = 31 and x = 91, the same distance from the middle of the picture
    // (61). NodeMode uses the same positions, so the modes line up when one picture replaces
    // another.
    p.drawLine(QPointF(31, 30), QPointF(31, 32));
    p.drawLine(QPointF(91, 30), QPointF(91, 32));
    // The captions are centred on x = 30 and x = 92, roughly under the stubs. Nothing is drawn
    // between the stubs' ends at y = 32 and the captions' area from y = 56.
    Text(p, QRectF(0, 56, 60, 14), QStringLiteral("Primary"), QColor(180, 180, 180), 9, false);
    Text(p, QRectF(62, 56, 60, 14), QStringLiteral("Secondary"), QColor(180, 180, 180), 9, false);
    return image;
}

// The same box as in PortSpeed, but grey with white letters, so that it reads as unlit next to the
// coloured speeds.
QImage PortNotConnected()
{
    QImage image = NewImage(32, 21);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(0.5, 0.5, 31, 20));
    Text(p, QRectF(0, 0, 32, 21), QStringLiteral("NC"), Qt::white, 10);
    return image;
}

// ---- Dante panel states and the PTP leader marks ---------------------------

QImage UnlockedIcon()
{
    QImage image = NewImage(111, 13);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 70, 60));
    p.drawEllipse(QRectF(1, 1, 11, 11));
    Text(p, QRectF(16, 0, 95, 13), QStringLiteral("Clock unlocked"), Qt::white, 9, false, Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

// The red counterpart of MuteLamp, on the same 56 x 25 frame.
QImage MuteLampOn()
{
    QImage image = NewImage(56, 25);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(220, 50, 40));
    p.drawRoundedRect(QRectF(0.5, 0.5, 55, 24), 4, 4);
    Text(p, QRectF(0, 0, 56, 25), QStringLiteral("ON"), Qt::white, 10);
    return image;
}

// An interface's link speed: the port box of the not-connected picture, lit.
QImage PortSpeed(const QString &caption, const QColor &fill)
{
    QImage image = NewImage(32, 21);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(fill);
    p.drawRect(QRectF(0.5, 0.5, 31, 20));
    // Black letters suit the light yellow and green fills that Drawings passes in; a dark fill
    // would need another text colour.
    Text(p, QRectF(0, 0, 32, 21), caption, Qt::black, 10);
    return image;
}

// The node modes other than redundant, on the redundant picture's frame
// (122 x 96): one interface, or two chained through the device.
QImage NodeMode(const QString &caption, bool chained)
{
    QImage image = NewImage(122, 96);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 200, 200), 1.5));
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(6, 4, 110, 26), 4, 4);
    Text(p, QRectF(6, 4, 110, 26), caption, Qt::white, 11);
    // The left stub belongs to both modes; the branch below adds what only the chained one has.
    p.drawLine(QPointF(31, 30), QPointF(31, 32));
    if (chained) {
        p.drawLine(QPointF(91, 30), QPointF(91, 32));
        // Joins the lower ends of both stubs, which shows the two interfaces as one path through
        // the device.
        p.drawLine(QPointF(31, 32), QPointF(91, 32));
        Text(p, QRectF(0, 56, 60, 14), QStringLiteral("In"), QColor(180, 180, 180), 9, false);
        Text(p, QRectF(62, 56, 60, 14), QStringLiteral("Out"), QColor(180, 180, 180), 9, false);
    } else {
        Text(p, QRectF(0, 56, 60, 14), QStringLiteral("Primary"), QColor(180, 180, 180), 9, false);
    }
    return image;
}

// Draws the CLEAR button in the given colours. Drawings calls it with a fill of 105 for hover and
// 45 for pressed, lighter and darker than the 77 of the button at rest.
QImage ClearButtonState(const QColor &fill, const QColor &frame)
{
    QImage image = NewImage(54, 25);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(frame, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 53, 24), 4, 4);
    Text(p, QRectF(0, 0, 54, 25), QStringLiteral("CLEAR"), Qt::white, 10);
    return image;
}

// The crown in front of a Dante device's tree icon (16 x 16), with the
// interface's number: 1 primary, 2 secondary.
QImage PtpLeader(const QString &number, const QColor &fill)
{
    QImage image = NewImage(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 70, 0), 1));
    p.setBrush(fill);
    // The first five points run along the zigzag top from the left tip to the right one, with
    // notches at y = 8; the last two are the base.
    p.drawPolygon(QPolygonF({QPointF(1, 5), QPointF(5, 8), QPointF(8, 2), QPointF(11, 8), QPointF(15, 5),
                             QPointF(13, 14), QPointF(3, 14)}));
    // The digit's area starts at y = 7, about level with the notches, so that it sits in the solid
    // body of the crown and not between the spikes.
    Text(p, QRectF(3, 7, 10, 8), number, Qt::black, 8);
    return image;
}

// A triangle pointing right, with its tip at half the picture's height (y = 11).
QImage HideArrow()
{
    QImage image = NewImage(22, 22);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 220, 220));
    p.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(17, 11), QPointF(6, 18)}));
    return image;
}

// The stack member's number on the front panel: the size of the label the
// window places it in (15 x 19).
QImage StackNumber(const QString &text)
{
    QImage image = NewImage(15, 19);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(0.5, 0.5, 14, 18), 3, 3);
    // The whole image serves as the text area, so the digit stays centred if the picture's size
    // changes.
    Text(p, image.rect(), text, Qt::white, 12);
    return image;
}

// Three arcs around one centre (19, 24) and a dot at their foot.
QImage WifiIcon()
{
    QImage image = NewImage(38, 27);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(64, 212, 92), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        // The radii are 6, 12 and 18, so the widest arc peaks at y = 6 and stays inside the 27
        // pixel height even with its pen width.
        const qreal r = 6 + i * 6;
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 45 and sweeping 90 degrees gives the quarter that opens upwards.
        p.drawArc(QRectF(19 - r, 24 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 212, 92));
    p.drawEllipse(QPointF(19, 23), 2.5, 2.5);
    return image;
}

QImage Glass()
{
    QImage image = NewImage(21, 21);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(3, 3, 10, 10));
    // The lens has its centre at (8, 8) and a radius of 5, so its rim passes about (11.5, 11.5) at
    // the lower right, where the handle joins it.
    p.drawLine(QPointF(12, 12), QPointF(18, 18));
    return image;
}

std::map<QString, std::function<QImage()>> Drawings()
{
    std::map<QString, std::function<QImage()>> d;
    // The settings window's section headers: a blue chevron pointing down
    // (the window turns it to point right).
    d["acd_menu_open_close_blue.png"] = [] {
        QImage image = NewImage(16, 16);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 80, 180), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The chevron's bounds, 3 to 13 across and 5.5 to 10.5 down, are centred on (8, 8), so it
        // stays in the middle when turned about the image's centre.
        p.drawPolyline(QPolygonF({QPointF(3, 5.5), QPointF(8, 10.5), QPointF(13, 5.5)}));
        return image;
    };
    d["logo_ostrel.png"] = Logo;
    d["icon_toolbar_device_search.png"] = [] {
        return ToolBarIcon(QStringLiteral("Ping"), [](QPainter &p, const QRectF &r) {
            p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawEllipse(QRectF(r.x() + 3, r.y() + 3, 18, 18));
            p.drawLine(QPointF(r.x() + 19, r.y() + 19), QPointF(r.right() - 3, r.bottom() - 3));
        });
    };
    d["icon_toolbar_Snapshots.png"] = [] {
        return ToolBarIcon(QStringLiteral("Snapshot"), [](QPainter &p, const QRectF &r) {
            p.setPen(QPen(kInk, 2.5));
            p.drawRoundedRect(QRectF(r.x() + 2, r.y() + 8, 28, 20), 3, 3);
            // Sits on the camera body: it ends at y + 8, where the body's upper edge begins.
            p.drawRect(QRectF(r.x() + 10, r.y() + 4, 10, 4));
            p.drawEllipse(QRectF(r.x() + 10, r.y() + 12, 12, 12));
        });
    };
    d["icon_toolbar_Notifications.png"] = [] {
        return ToolBarIcon(QStringLiteral("Notices"), [](QPainter &p, const QRectF &r) {
            p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath bell;
            bell.moveTo(r.x() + 6, r.y() + 24);
            // The two curves mirror each other about x + 16, so a change to one side needs the
            // matching change on the other (9 pairs with 23, 6 with 26). Closing the path draws
            // the lower rim.
            bell.cubicTo(r.x() + 9, r.y() + 20, r.x() + 6, r.y() + 4, r.x() + 16, r.y() + 4);
            bell.cubicTo(r.x() + 26, r.y() + 4, r.x() + 23, r.y() + 20, r.x() + 26, r.y() + 24);
            bell.closeSubpath();
            p.drawPath(bell);
            p.drawLine(QPointF(r.x() + 13, r.y() + 28), QPointF(r.x() + 19, r.y() + 28));
        });
    };
    d["icon_toolbar_History.png"] = [] {
        return ToolBarIcon(QStringLiteral("History"), [](QPainter &p, const QRectF &r) {
            p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawEllipse(QRectF(r.x() + 3, r.y() + 3, 26, 26));
            p.drawLine(QPointF(r.x() + 16, r.y() + 16), QPointF(r.x() + 16, r.y() + 8));
            p.drawLine(QPointF(r.x() + 16, r.y() + 16), QPointF(r.x() + 22, r.y() + 19));
        });
    };
    d["vestra_whole_map2.png"] = [] {
        return ToolBarIcon(QStringLiteral("Whole map"), [](QPainter &p, const QRectF &r) {
            p.setPen(QPen(kInk, 2));
            const QPointF a(r.x() + 16, r.y() + 5), b(r.x() + 6, r.y() + 26), c(r.x() + 26, r.y() + 26);
            // Links first, boxes after, so that the filled boxes hide the line ends in their
            // centres. The pen set above also frames the boxes.
            p.drawLine(a, b);
            p.drawLine(a, c);
            p.setBrush(kAccent);
            for (const QPointF &n : {a, b, c})
                p.drawRect(QRectF(n.x() - 5, n.y() - 4, 10, 8));
        });
    };
    d["icon_toolbar_Dante.png"] = [] {
        return ToolBarIcon(QStringLiteral("Dante"), [](QPainter &p, const QRectF &r) {
            p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 5; ++i) {
                // Gives bar heights of 10, 20, 16, 20 and 10: odd bars are tall, and the middle
                // one gets 6 more than the outer ones.
                const qreal h = (i % 2 ? 20 : 10) + (i == 2 ? 6 : 0);
                const qreal x = r.x() + 5 + i * 5.5;
                p.drawLine(QPointF(x, r.center().y() - h / 2), QPointF(x, r.center().y() + h / 2));
            }
        });
    };
    d["icon_refresh.png"] = [] {
        return TabIcon([](QPainter &p) {
            // The arc starts at 60 degrees and sweeps 280 anticlockwise, leaving an 80 degree gap
            // on the right. The arrow next to it ends close to the arc's start, about (26, 9.6).
            p.drawArc(QRectF(8, 8, 24, 24), 60 * 16, 280 * 16);
            Arrow(p, QPointF(27, 5), QPointF(27, 13));
        });
    };
    d["icon_setting.png"] = [] {
        return TabIcon([](QPainter &p) {
            p.drawEllipse(QRectF(14, 14, 12, 12));
            for (int i = 0; i < 8; ++i) {
                // Saving and restoring for each tooth keeps the shift and the turn from adding up
                // over the eight steps, and preserves the scale that TabIcon has set.
                p.save();
                p.translate(20, 20);
                p.rotate(45 * i);
                p.drawLine(QPointF(0, 9), QPointF(0, 14));
                p.restore();
            }
        });
    };
    d["icon_export.png"] = [] {
        return TabIcon([](QPainter &p) {
            p.drawRect(QRectF(8, 6, 18, 26));
            Arrow(p, QPointF(18, 20), QPointF(34, 20));
        });
    };
    d["fw_update.png"] = [] {
        return TabIcon([](QPainter &p) {
            p.drawRoundedRect(QRectF(6, 22, 28, 12), 2, 2);
            // Points down and stops at y = 20, just above the box that begins at 22.
            Arrow(p, QPointF(20, 4), QPointF(20, 20));
        });
    };
    d["cfg_import.png"] = [] {
        return TabIcon([](QPainter &p) {
            p.drawRect(QRectF(14, 6, 20, 28));
            // The arrow crosses the page's left edge (x = 14) and ends inside it. In the export
            // picture it starts inside and leaves over the right edge (x = 26), so the direction
            // alone tells the two apart.
            Arrow(p, QPointF(4, 20), QPointF(22, 20));
        });
    };
    d["cfg_export.png"] = [] {
        return TabIcon([](QPainter &p) {
            p.drawRect(QRectF(6, 6, 20, 28));
            Arrow(p, QPointF(18, 20), QPointF(36, 20));
        });
    };
    d["vestra_icon_glass.png"] = Glass;
    d["panel_dante.png"] = DantePanel;
    d["panel_dante_ind_mute_off.png"] = MuteLamp;
    d["panel_dante_btn_clear.png"] = ClearButton;
    d["panel_dante_icon_locked.png"] = LockedIcon;
    d["Dante_node_Redundant.png"] = NodeRedundant;
    d["DANTE_port_state_NC.png"] = PortNotConnected;
    d["panel_dante_icon_unlocked.png"] = UnlockedIcon;
    d["panel_dante_ind_mute_on.png"] = MuteLampOn;
    d["DANTE_port_state_100.png"] = [] { return PortSpeed(QStringLiteral("100"), QColor(250, 200, 60)); };
    d["DANTE_port_state_1G.png"] = [] { return PortSpeed(QStringLiteral("1G"), QColor(64, 212, 92)); };
    d["Dante_node_SinglePort.png"] = [] { return NodeMode(QStringLiteral("Single"), false); };
    d["Dante_node_DaisyChain.png"] = [] { return NodeMode(QStringLiteral("Daisy chain"), true); };
    d["panel_dante_btn_clear_hover.png"] = [] { return ClearButtonState(QColor(105, 105, 105), QColor(200, 200, 200)); };
    d["panel_dante_btn_clear_down.png"] = [] { return ClearButtonState(QColor(45, 45, 45), QColor(220, 220, 220)); };
    d["ptp_leader_primary.png"] = [] { return PtpLeader(QStringLiteral("1"), QColor(250, 200, 40)); };
    d["ptp_leader_secondary.png"] = [] { return PtpLeader(QStringLiteral("2"), QColor(120, 200, 250)); };
    d["arrow.png"] = HideArrow;
    d["1.png"] = [] { return StackNumber(QStringLiteral("1")); };
    d["vna579_wifi.png"] = WifiIcon;
    d["2.png"] = [] { return StackNumber(QStringLiteral("2")); };
    d["3.png"] = [] { return StackNumber(QStringLiteral("3")); };
    d["4.png"] = [] { return StackNumber(QStringLiteral("4")); };
    return d;
}

} // namespace

// Draws one image for each matching entry of the resource file. The first failure ends the run
// with exit code 1, and images written before it stay on disk.
int main(int argc, char **argv)
{
    // Qt needs the application object before fonts can be used, so it has to exist before any
    // caption is drawn.
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QFile qrc(root + QStringLiteral("/tznmonitor.qrc"));
    if (!qrc.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(qrc.fileName()));
        return 1;
    }
    const QString text = QTextStream(&qrc).readAll();
    const auto drawings = Drawings();
    // Also succeeds when the folder is already there. If it can't be created, the first write
    // below fails and reports the path.
    QDir().mkpath(root + QStringLiteral("/Resources"));
    // Matches only entries that have an alias and a path under Resources/; others are passed over
    // without a message. The file name is taken from the path, not from the alias: for
    // Resources/logo_ostrel.png, group 2 is logo_ostrel.png.
    QRegularExpression fileRe(QStringLiteral("<file alias=\"([^\"]+)\">Resources/([^<]+)</file>"));
    int written = 0;
    for (auto it = fileRe.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2);
        const QString path = root + QStringLiteral("/Resources/") + name;
        bool ok = false;
        if (name.endsWith(QLatin1String(".ico"))) {
            // Each .ico name gets the same window icon at 64 pixels. Qt writes this format through
            // an image plugin; without it the write returns false and the run ends with the
            // message below.
            QImageWriter writer(path, "ico");
            ok = writer.write(WindowIcon(64));
        } else {
            // A lookup with find leaves a missing name detectable, so that it can be reported by
            // name instead of calling an empty function.
            const auto found = drawings.find(name);
            if (found == drawings.end()) {
                std::fprintf(stderr, "no drawing for %s\n", qPrintable(name));
                return 1;
            }
            ok = found->second().save(path, "PNG");
        }
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // Counts entries, not distinct files: a file listed under two aliases is drawn and counted
        // twice.
        ++written;
    }
    std::printf("%d images written\n", written);
    return 0;
}
