/*
 * Draws a horizontal two-part bar over a black background. The setters store a changed value and
 * ask for a repaint; paintEvent then scales the stored counts to the label's current width, so a
 * resize needs no new values. The yellow part starts where the green one ends.
 */
#include "qpaintlabel.h"

#include <QPainter>
#include <QPalette>

QPaintLabel::QPaintLabel(QWidget *parent)
    : QLabel(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("QPaintLabel"));
    resize(400, 300);
    // Black behind the bar, so the unused part of the maximum shows as black.
    QPalette palette;
    // Active and inactive get the same colours, so the bar looks the same when its window loses
    // focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setBrush(group, QPalette::WindowText, QColor(255, 255, 255));
        palette.setBrush(group, QPalette::Base, QColor(255, 255, 255));
        palette.setBrush(group, QPalette::Window, QColor(0, 0, 0));
    }
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    palette.setBrush(QPalette::Disabled, QPalette::Base, QColor(0, 0, 0));
    palette.setBrush(QPalette::Disabled, QPalette::Window, QColor(0, 0, 0));
    setPalette(palette);
    // Qt fills the label with the Window colour before paintEvent runs; without this the black
    // would not be painted.
    setAutoFillBackground(true);
}

QPaintLabel::~QPaintLabel() = default;

int QPaintLabel::SetMaxValue(int value)
{
    if (m_maxValue == value)
        return 0;   // the bar as drawn
    m_maxValue = value;
    // update() only queues a paint event, so setters called in a row normally end in one repaint
    // that sees all the new values.
    update();
    return 0;
}

int QPaintLabel::SetUnicastValue(int value)
{
    if (m_unicastValue == value)
        return 0;   // the bar as drawn
    m_unicastValue = value;
    update();
    return 0;
}

int QPaintLabel::SetMulticastValue(int value)
{
    if (m_multicastValue == value)
        return 0;   // the bar as drawn
    m_multicastValue = value;
    update();
    return 0;
}

int QPaintLabel::SetSubValue(int value)
{
    if (m_subValue == value)
        return 0;   // the bar as drawn
    m_subValue = value;
    update();
    return 0;
}

void QPaintLabel::paintEvent(QPaintEvent *)
{
    const auto maximum = static_cast<unsigned int>(m_maxValue);
    // A maximum of 0 leaves just the background and keeps the division below from running on zero.
    if (maximum == 0)
        return;
    const QRect area = rect();
    // Pixels per unit: a label 400 wide with a maximum of 32 gives 12.5.
    const double scale = static_cast<double>(area.right() - area.left() + 1) / maximum;
    const int bottom = area.bottom() - area.top();
    const QPen pen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    double x = 0.0;
    if (m_unicastValue != 0) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.setBrush(QColor(64, 212, 92, 255));
        // At 12.5 pixels per unit, 4 gives x = 50 and the green part covers columns 0 to 49.
        x = static_cast<unsigned int>(m_unicastValue) * scale;
        painter.drawRect(QRect(QPoint(0, 0), QPoint(static_cast<int>(x) - 1, bottom)));
    }
    if (m_multicastValue != 0) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.setBrush(QColor(251, 215, 16, 255));
        // x is still 0 when there was no green part, so yellow then starts at the left edge. After
        // x = 50, a value of 3 gives width 37 (37.5 cut) and columns 50 to 86.
        const int left = static_cast<int>(x);
        const int width = static_cast<int>(static_cast<unsigned int>(m_multicastValue) * scale);
        painter.drawRect(QRect(QPoint(left, 0), QPoint(width + left - 1, bottom)));
    }
}
