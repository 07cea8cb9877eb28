#include "window_fit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kMaxSize = QWIDGETSIZE_MAX;

bool LayoutHolds(const QLayout *layout, const QWidget *widget)
{
    // itemAt up to the first null, not count(): the main window's layout
    // does not count its items.
    for (int i = 0; QLayoutItem *item = layout->itemAt(i); ++i) {
        if (item->widget() == widget)
            return true;
        if (item->layout() && LayoutHolds(item->layout(), widget))
            return true;
    }
    return false;
}

bool LaidOut(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    return parent && parent->layout() && LayoutHolds(parent->layout(), widget);
}

int Depth(const QWidget *widget)
{
    int depth = 0;
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget())
        ++depth;
    return depth;
}

bool InScrolledArea(const QWidget *widget)
{
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(w))
            return true;
    }
    return false;
}

// The room a text widget needs: its own hint, for a wrapped label at its
// width.
QSize TextNeed(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (label->text().isEmpty())
            return QSize();
        if (label->wordWrap())
            return QSize(0, label->heightForWidth(label->width()));
        return label->minimumSizeHint();
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        if (button->text().isEmpty())
            return QSize();
        return button->sizeHint();
    }
    return QSize();
}

// Resizes a hand placed widget and moves the hand placed siblings below it
// (and beside it, on its rows) by as much, so that the form's order and
// gaps stay.
void GrowInPlace(QWidget *widget, const QSize &size)
{
    const QRect before = widget->geometry();
    const int down = size.height() - before.height();
    const int right = size.width() - before.width();
    widget->resize(size);
    QWidget *parent = widget->parentWidget();
    if (!parent || parent->layout())
        return;
    for (QWidget *sibling : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (sibling == widget || sibling->isWindow())
            continue;
        const QRect other = sibling->geometry();
        if (down > 0 && other.top() > before.bottom() - 2)
            sibling->move(sibling->x(), sibling->y() + down);
        else if (right > 0 && other.left() > before.right() - 2 && other.top() <= before.bottom()
                 && other.bottom() >= before.top())
            sibling->move(sibling->x() + right, sibling->y());
    }
}

// Gives widget at least need: the explicit minimum grows where the form set
// one (a layout takes it instead of the hint), the maximum never stays below.
void Grow(QWidget *widget, const QSize &need, bool laidOut)
{
    QSize minimum = widget->minimumSize();
    if (!laidOut || minimum.width() > 0)
        minimum.setWidth(std::max(minimum.width(), need.width()));
    if (!laidOut || minimum.height() > 0)
        minimum.setHeight(std::max(minimum.height(), need.height()));
    QSize maximum = widget->maximumSize().expandedTo(need).expandedTo(minimum);
    if (minimum != widget->minimumSize())
        widget->setMinimumSize(minimum);
    if (maximum != widget->maximumSize())
        widget->setMaximumSize(maximum);
    if (!laidOut && (widget->width() < need.width() || widget->height() < need.height()))
        GrowInPlace(widget, widget->size().expandedTo(need));
}

// What a widget's children need of it: its layout's minimum, or for hand
// placed children their extent with the same margin on the far side.
QSize ContentsNeed(QWidget *widget)
{
    if (QLayout *layout = widget->layout()) {
        layout->activate();
        QSize need = layout->totalMinimumSize();
        if (layout->hasHeightForWidth())
            need.setHeight(std::max(need.height(), layout->totalHeightForWidth(std::max(widget->width(), need.width()))));
        return need;
    }
    if (qobject_cast<QAbstractScrollArea *>(widget) || InScrolledArea(widget))
        return QSize();
    QRect extent;
    for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->isHidden())
            extent |= child->geometry();
    }
    if (extent.isEmpty())
        return QSize();
    const int marginX = std::max(6, std::min(extent.left(), 20));
    const int marginY = std::max(6, std::min(extent.top(), 20));
    return QSize(extent.right() + 1 + marginX, extent.bottom() + 1 + marginY);
}

} // namespace

CWindowFit::CWindowFit(QWidget *mainWindow) : QObject(mainWindow), m_mainWindow(mainWindow)
{
    qApp->installEventFilter(this);
}

void CWindowFit::FitHeader(QHeaderView *header)
{
    if (!header || !header->model() || header->orientation() != Qt::Horizontal)
        return;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QFontMetrics metrics(header->font());
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section) || header->sectionResizeMode(section) == QHeaderView::Stretch
            || header->sectionResizeMode(section) == QHeaderView::ResizeToContents)
            continue;
        const QString text = header->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const int need = metrics.size(0, text).width() + 2 * margin + 2;
        if (header->sectionSize(section) < need)
            header->resizeSection(section, need);
    }
}

void CWindowFit::FitToFont(QWidget *window)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                 [window](QWidget *w) { return w->isWindow() || w->window() != window; }),
                  widgets.end());
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const QWidget *a, const QWidget *b) { return Depth(a) > Depth(b); });
    for (QWidget *widget : qAsConst(widgets)) {
        if (auto *header = qobject_cast<QHeaderView *>(widget)) {
            FitHeader(header);
            continue;
        }
        const bool laidOut = LaidOut(widget);
        const QSize text = TextNeed(widget);
        if (text.width() > 0 || text.height() > 0)
            Grow(widget, text, laidOut);
        const QSize contents = ContentsNeed(widget);
        if (contents.width() > 0 || contents.height() > 0)
            Grow(widget, contents, laidOut);
    }
    const QSize need = ContentsNeed(window);
    if (need.isValid() && !need.isEmpty()) {
        window->setMinimumSize(window->minimumSize().expandedTo(need));
        window->setMaximumSize(window->maximumSize().expandedTo(window->minimumSize()));
    }
    if (window->width() < window->minimumWidth() || window->height() < window->minimumHeight())
        window->resize(window->size().expandedTo(window->minimumSize()));
}

void CWindowFit::ShowColours(QWidget *widget)
{
    // An empty check box is drawn in the base colour, which a dark table
    // passes on to the boxes in its cells: they keep a light square with a
    // dark tick, whatever the cell around them.
    if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        QPalette palette = box->palette();
        if (palette.color(QPalette::Base).lightness() < 128) {
            palette.setColor(QPalette::Base, Qt::white);
            palette.setColor(QPalette::Text, Qt::black);
            box->setPalette(palette);
        }
    }
}

bool CWindowFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show) {
        // Again at each show: a table's cell box is styled anew when the
        // table takes it.
        if (auto *box = qobject_cast<QCheckBox *>(watched))
            ShowColours(box);
    }
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
            FitToFont(widget);
    }
    return QObject::eventFilter(watched, event);
}
