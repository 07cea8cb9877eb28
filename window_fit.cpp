#include "window_fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLayout>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <climits>

namespace {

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

// A table's cell widget: the table places and sizes it.
bool IsCellWidget(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    auto *view = parent ? qobject_cast<const QAbstractItemView *>(parent->parentWidget()) : nullptr;
    return view && view->viewport() == parent;
}

bool InScrolledArea(const QWidget *widget)
{
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(w))
            return true;
    }
    return false;
}

// The widgets of window below parent, in tree order, without other windows
// and without drawings that keep their places (a large map holds thousands
// of pieces that measuring would only slow down).
void CollectFitted(QWidget *window, QWidget *parent, QList<QWidget *> *out)
{
    for (QObject *object : parent->children()) {
        if (!object->isWidgetType())
            continue;
        auto *widget = static_cast<QWidget *>(object);
        if (widget->isWindow() || widget->window() != window)
            continue;
        if (widget->property(CWindowFit::kKeepsPlaces).toBool())
            continue;
        out->append(widget);
        CollectFitted(window, widget, out);
    }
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
    if (auto *push = qobject_cast<QPushButton *>(widget)) {
        if (push->text().isEmpty())
            return QSize();
        // The hint measures the caption in the font's own height; the
        // Japanese glyphs of a substitute font can stand taller. What the
        // caption needs beyond the room the style gives it at the hint is
        // added to the hint.
        const QSize hint = push->sizeHint();
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.rect = QRect(QPoint(), hint);
        option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        QSize text = push->fontMetrics().size(Qt::TextShowMnemonic, push->text());
        if (!push->icon().isNull())
            text.rwidth() += push->iconSize().width() + 4;
        return hint + QSize(std::max(0, text.width() - room.width()), std::max(0, text.height() - room.height()));
    }
    // An entry as high as a line of its font, typed or not.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return QSize(0, edit->minimumSizeHint().height());
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        if (button->text().isEmpty())
            return QSize();
        return button->sizeHint();
    }
    if (auto *list = qobject_cast<QListWidget *>(widget)) {
        // A list of short names (the settings window's ports): as wide as
        // its widest entry beside its scroll bar.
        if (list->flow() != QListView::TopToBottom || list->count() == 0)
            return QSize();
        int widest = 0;
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem *item = list->item(i);
            int width = list->fontMetrics().horizontalAdvance(item->text());
            if (!item->icon().isNull())
                width += list->iconSize().width() + 4;
            widest = std::max(widest, width);
        }
        const int scrollBar = list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                  ? 0
                                  : list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        return QSize(widest + 2 * list->frameWidth() + scrollBar + 12, 0);
    }
    return QSize();
}

// Where a hand placed widget stood in its form before the fit moved or grew
// anything (kept on the widget from its window's first fit).
const char *const kFormRect = "tznFormRect";

QRect FormRect(const QWidget *widget)
{
    const QVariant rect = widget->property(kFormRect);
    return rect.isValid() ? rect.toRect() : widget->geometry();
}

// Moves the hand placed siblings below widget (and beside it, on its rows)
// so that they keep the gap to it they had in the form, now that it grew
// from before; a row of widgets that all grew moves what lies below once.
// Without the form's gaps (formGaps false), by as much as it grew.
void PushAside(QWidget *widget, const QRect &before, bool formGaps)
{
    const int down = widget->height() - before.height();
    const int right = widget->width() - before.width();
    QWidget *parent = widget->parentWidget();
    if ((down <= 0 && right <= 0) || !parent || parent->layout())
        return;
    const QRect form = FormRect(widget);
    for (QWidget *sibling : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (sibling == widget || sibling->isWindow())
            continue;
        const QRect other = sibling->geometry();
        const QRect otherForm = FormRect(sibling);
        if (down > 0 && other.top() > before.bottom() - 2) {
            const int shift = formGaps && otherForm.top() > form.bottom()
                                  ? widget->geometry().bottom() + otherForm.top() - form.bottom() - other.top()
                                  : down;
            if (shift > 0)
                sibling->move(sibling->x(), sibling->y() + shift);
        } else if (right > 0 && other.left() > before.right() - 2 && other.top() <= before.bottom()
                   && other.bottom() >= before.top()) {
            const int shift = formGaps && otherForm.left() > form.right()
                                  ? widget->geometry().right() + otherForm.left() - form.right() - other.left()
                                  : right;
            if (shift > 0)
                sibling->move(sibling->x() + shift, sibling->y());
        }
    }
}

// Gives widget at least need: the explicit minimum grows where the form set
// one (a layout takes it instead of the hint), the maximum never stays below.
// A hand placed widget grows in place and pushes its siblings aside.
void Grow(QWidget *widget, const QSize &need, bool laidOut)
{
    const QRect before = widget->geometry();
    // A layout gives a widget its explicit minimum where set, else its
    // minimum hint: the minimum grows where either falls short.
    QSize minimum = widget->minimumSize();
    const QSize hint = widget->minimumSizeHint();
    if (!laidOut || minimum.width() > 0 || hint.width() < need.width())
        minimum.setWidth(std::max(minimum.width(), need.width()));
    if (!laidOut || minimum.height() > 0 || hint.height() < need.height())
        minimum.setHeight(std::max(minimum.height(), need.height()));
    QSize maximum = widget->maximumSize().expandedTo(need).expandedTo(minimum);
    // A larger minimum resizes the widget at once, without its siblings.
    if (minimum != widget->minimumSize())
        widget->setMinimumSize(minimum);
    if (maximum != widget->maximumSize())
        widget->setMaximumSize(maximum);
    if (laidOut)
        return;
    if (widget->width() < need.width() || widget->height() < need.height())
        widget->resize(widget->size().expandedTo(need));
    PushAside(widget, before, true);
}

// Whether a widget holds a text or an entry that no sibling may cover.
bool BearsText(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QLineEdit *>(widget);
}

// Hand placed texts that cover a sibling's (a button that took the size its
// style sheet asks before the window was fitted, over the button beside
// it): the later one in reading order moves right on a shared row, else
// down, with what lies beyond it, as if the earlier one had grown.
void Separate(QWidget *parent)
{
    if (parent->layout())
        return;
    QList<QWidget *> texts;
    for (QWidget *child : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->isHidden() && !child->size().isEmpty() && BearsText(child))
            texts << child;
    }
    std::stable_sort(texts.begin(), texts.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    const int gap = 3;
    // Each move only pushes forward: bounded by the pairs there are.
    for (int round = 0; round < texts.size(); ++round) {
        bool moved = false;
        for (QWidget *first : qAsConst(texts)) {
            for (QWidget *second : qAsConst(texts)) {
                const QRect a = first->geometry();
                const QRect b = second->geometry();
                const QRect both = a & b;
                if (first == second || both.isEmpty())
                    continue;
                const bool sameRow = both.height() * 2 > std::min(a.height(), b.height());
                QRect before = a;
                if (sameRow && b.left() > a.left())
                    before.setRight(std::max(a.left(), b.left() - gap - 1));
                else if (!sameRow && b.top() > a.top())
                    before.setBottom(std::max(a.top(), b.top() - gap - 1));
                else
                    continue;
                PushAside(first, before, false);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
}

// What a widget's children need of it: its layout's minimum, or for hand
// placed children their extent with the same margin on the far side.
QSize ContentsNeed(QWidget *widget, bool handPlaced, bool heightForWidth = false)
{
    if (QLayout *layout = widget->layout()) {
        layout->activate();
        QSize need = layout->totalMinimumSize();
        // Only where the width is known (the window's): a widget not laid
        // out yet has some default width, far too narrow.
        if (heightForWidth && layout->hasHeightForWidth())
            need.setHeight(std::max(need.height(), layout->totalHeightForWidth(std::max(widget->width(), need.width()))));
        return need;
    }
    // A tab widget places its pages itself; its hint holds their minimum.
    if (qobject_cast<QTabWidget *>(widget))
        return widget->minimumSizeHint();
    // Splitters and stacks place their children themselves; the main
    // window's hand-placed drawings (the front panel) are drawn to their
    // own size, not to their pictures' extent.
    if (!handPlaced || qobject_cast<QAbstractScrollArea *>(widget) || qobject_cast<QSplitter *>(widget)
        || qobject_cast<QStackedWidget *>(widget) || InScrolledArea(widget))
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

// The room a cell's text needs in its font (line feeds included), with the
// view's margins and the cell's icon or check box.
QSize CellTextSize(const QTableView *table, const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.trimmed().isEmpty())
        return QSize();
    QFont font = table->font();
    const QVariant itemFont = index.data(Qt::FontRole);
    if (itemFont.canConvert<QFont>())
        font = itemFont.value<QFont>().resolve(font);
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    QSize need = QFontMetrics(font).size(0, text) + QSize(2 * margin + 2, 2);
    if (index.data(Qt::DecorationRole).isValid())
        need.rwidth() += table->iconSize().width() + 2 * margin;
    if (index.data(Qt::CheckStateRole).isValid())
        need.rwidth() += table->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, table) + 2 * margin;
    return need;
}

// Rows as high and columns as wide as their texts and cell widgets need;
// a table placed by hand grows by the width its columns took.
void FitTable(QTableView *table)
{
    const QAbstractItemModel *model = table->model();
    if (!model)
        return;
    int wider = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (table->isColumnHidden(column) || table->columnWidth(column) <= 1)
            continue;
        int need = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, column);
            if (table->isRowHidden(row) || table->rowHeight(row) <= 1 || table->columnSpan(row, column) > 1)
                continue;
            if (QWidget *cell = table->indexWidget(index))
                need = std::max(need, cell->minimumSizeHint().width());
            else if (index.data(Qt::ToolTipRole).toString() != index.data(Qt::DisplayRole).toString())
                need = std::max(need, CellTextSize(table, index).width()); // else elided, whole in the tip
        }
        need += need > 0 && table->showGrid() ? 1 : 0;
        if (need > table->columnWidth(column)) {
            wider += need - table->columnWidth(column);
            table->setColumnWidth(column, need);
        }
    }
    // Short of its columns by less than one column beyond what they took
    // here: made as wide as its columns, of which the header widened one
    // for its text.
    int narrowest = INT_MAX;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!table->isColumnHidden(column) && table->columnWidth(column) > 1)
            narrowest = std::min(narrowest, table->columnWidth(column));
    }
    const int shortX = table->horizontalHeader()->length() - table->viewport()->width();
    if (shortX > wider && shortX - wider < narrowest)
        wider = shortX;
    // A table the form made as high as its rows (a short list of settings)
    // stays so: it grows by what its rows grow, rather than scroll them.
    const QHeaderView *header = table->horizontalHeader();
    const int room = table->height() - 2 * table->frameWidth() - (header->isHidden() ? 0 : header->sizeHint().height());
    const bool heldAllRows = table->verticalHeader()->length() <= room;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (table->isRowHidden(row) || table->rowHeight(row) <= 1)
            continue;
        int need = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (table->isColumnHidden(column) || table->rowSpan(row, column) > 1)
                continue;
            if (QWidget *cell = table->indexWidget(index))
                need = std::max(need, cell->sizeHint().height());
            else
                need = std::max(need, CellTextSize(table, index).height());
        }
        // The grid line is drawn inside the row's height.
        need += table->showGrid() ? 1 : 0;
        if (need > table->rowHeight(row))
            table->setRowHeight(row, need);
    }
    // Short of its rows by less than one row: made as high as its rows
    // with a header the form's font drew lower.
    int lowest = INT_MAX;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (!table->isRowHidden(row) && table->rowHeight(row) > 1)
            lowest = std::min(lowest, table->rowHeight(row));
    }
    const int overflow = table->verticalHeader()->length() - room;
    const int taller = overflow > 0 && (heldAllRows || overflow < lowest) ? overflow : 0;
    if ((wider > 0 || taller > 0) && !LaidOut(table) && !InScrolledArea(table->parentWidget()))
        Grow(table, QSize(table->width() + wider, table->height() + taller), false);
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

void CWindowFit::FitToFont(QWidget *window, bool handPlaced)
{
    QList<QWidget *> widgets;
    CollectFitted(window, window, &widgets);
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const QWidget *a, const QWidget *b) { return Depth(a) > Depth(b); });
    // Measured as drawn: a page not shown yet has not taken its style sheet.
    for (QWidget *widget : qAsConst(widgets)) {
        widget->ensurePolished();
        if (handPlaced && !widget->property(kFormRect).isValid())
            widget->setProperty(kFormRect, widget->geometry());
    }
    for (QWidget *widget : qAsConst(widgets)) {
        if (auto *header = qobject_cast<QHeaderView *>(widget)) {
            FitHeader(header);
            continue;
        }
        if (auto *table = qobject_cast<QTableView *>(widget))
            FitTable(table);
        // The table sizes its cell widgets (below, from what they ask).
        const bool laidOut = LaidOut(widget) || IsCellWidget(widget);
        if (!laidOut && !handPlaced)
            continue; // a drawing's pieces keep their places
        const QSize text = TextNeed(widget);
        if (text.width() > 0 || text.height() > 0)
            Grow(widget, text, laidOut);
        const QSize contents = ContentsNeed(widget, handPlaced);
        if (contents.width() > 0 || contents.height() > 0)
            Grow(widget, contents, laidOut);
        if (!laidOut && (text.width() > 0 || text.height() > 0))
            widget->setProperty(kFittedSize, widget->size());
    }
    if (handPlaced) {
        Separate(window);
        for (QWidget *widget : qAsConst(widgets))
            Separate(widget);
    }
    FitWindow(window, handPlaced);
    window->setProperty(kFittedSize, window->size());
}

void CWindowFit::FitWindow(QWidget *window, bool handPlaced)
{
    const QSize need = ContentsNeed(window, handPlaced, true);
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

void CWindowFit::Refit(QWidget *widget)
{
    // A new style sheet (a button switched between enabled and disabled
    // looks) sets its own minimum size again, which may resize the widget
    // after its window was fitted: the fit is made again for it.
    const QSize fitted = widget->property(kFittedSize).toSize();
    QWidget *window = widget->window();
    if (!fitted.isValid() || widget->isWindow() || !window->property(kFittedSize).isValid())
        return;
    const QRect before(widget->pos(), fitted);
    if (widget->size() != fitted)
        PushAside(widget, before, false);
    Grow(widget, TextNeed(widget), false);
    widget->setProperty(kFittedSize, widget->size());
    FitWindow(window, true);
}

bool CWindowFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show) {
        // Again at each show: a table's cell box is styled anew when the
        // table takes it.
        if (auto *box = qobject_cast<QCheckBox *>(watched))
            ShowColours(box);
    }
    if (event->type() == QEvent::StyleChange && watched->isWidgetType())
        Refit(static_cast<QWidget *>(watched));
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
            FitToFont(widget, widget != m_mainWindow);
    }
    return QObject::eventFilter(watched, event);
}
