// Whether every text of a window shows whole: each label, button, check box,
// radio button and table or tree header of the window and its children,
// measured with the font metrics of the widget's own font against the room
// its contents rectangle gives, and that room against what its parents
// show of it. An elided text whose full text is the tool tip counts as
// fitting; so does what a scroll area can scroll into view. Also: entries
// as high as a line of their font, tables not short of their rows by a
// fraction of one, sibling texts that do not cover each other and splitter
// panes not squeezed below their minimum.

#ifndef TZN_TEXT_FIT_H
#define TZN_TEXT_FIT_H

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace TznTextFit {

inline QString Describe(const QWidget *widget)
{
    QString path;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) {
            path = path.isEmpty() ? w->objectName() : w->objectName() + QLatin1Char('/') + path;
            if (path.count(QLatin1Char('/')) >= 1)
                break;
        }
    }
    return QStringLiteral("%1 (%2)").arg(path.isEmpty() ? QStringLiteral("?") : path,
                                         QString::fromLatin1(widget->metaObject()->className()));
}

// The size the plain or rich text needs in font; width wraps it when > 0.
inline QSize TextSize(const QFont &font, const QString &text, bool rich, int wrapWidth)
{
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (wrapWidth > 0)
            doc.setTextWidth(wrapWidth);
        else
            doc.setTextWidth(doc.idealWidth());
        return QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
    }
    const QFontMetrics fm(font);
    if (wrapWidth > 0)
        return fm.boundingRect(QRect(0, 0, wrapWidth, INT_MAX / 2), Qt::TextWordWrap | Qt::TextShowMnemonic, text)
            .size();
    return fm.size(Qt::TextShowMnemonic, text);
}

// How much of the widget's rectangle its ancestors up to top (or up to the
// viewport of a scroll area, which reaches the rest) show.
inline QRect ShownPart(const QWidget *widget, const QWidget *top)
{
    QRect shown(widget->mapTo(top, QPoint(0, 0)), widget->size());
    const QWidget *child = widget;
    for (const QWidget *w = widget->parentWidget(); w; child = w, w = w->parentWidget()) {
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget())) {
            if (area->viewport() == w) {
                // A table's cell widget has its cell, which the view scrolls
                // into view; anything else in a scroll area all of it.
                if (auto *view = qobject_cast<const QAbstractItemView *>(area)) {
                    const QRect cell = view->visualRect(view->indexAt(child->geometry().center()));
                    if (cell.isValid())
                        shown &= QRect(w->mapTo(top, cell.topLeft()), cell.size());
                }
                return shown;
            }
        }
        shown &= QRect(w->mapTo(top, QPoint(0, 0)), w->size());
        if (w == top || w->isWindow())
            break;
    }
    return shown;
}

inline QString Problem(const QWidget *widget, const QString &text, const QSize &need, const QRect &room)
{
    return QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
        .arg(Describe(widget), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

inline bool Elided(const QWidget *widget, const QString &text)
{
    return text.contains(QChar(0x2026)) && !widget->toolTip().isEmpty()
           && widget->toolTip().startsWith(text.left(text.indexOf(QChar(0x2026))));
}

inline void CheckLabel(const QLabel *label, const QWidget *top, QStringList &problems)
{
    const QString text = label->text();
    if (text.trimmed().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull())
        return;
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    const int margin = label->margin();
    QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QSize need = TextSize(label->font(), text, rich, label->wordWrap() ? room.width() : 0);
    const QRect shown = ShownPart(label, top);
    if (need.width() > room.width() || need.height() > room.height() || shown.size() != label->size())
        problems << Problem(label, text, need, room.intersected(shown.translated(-label->mapTo(top, QPoint(0, 0)))));
}

inline void CheckButton(const QAbstractButton *button, const QWidget *top, QStringList &problems)
{
    const QString text = button->text();
    if (text.trimmed().isEmpty())
        return;
    QRect room;
    QSize need = TextSize(button->font(), text, false, 0);
    if (auto *check = qobject_cast<const QCheckBox *>(button)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = text;
        room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    } else if (auto *radio = qobject_cast<const QRadioButton *>(button)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = text;
        room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    } else if (auto *push = qobject_cast<const QPushButton *>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = text;
        option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        if (!push->icon().isNull())
            need.rwidth() += push->iconSize().width() + 4;
    } else if (auto *tool = qobject_cast<const QToolButton *>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
        const int frame = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
        room = tool->rect().adjusted(frame, frame, -frame, -frame);
        if (!tool->icon().isNull()) {
            if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                need.rwidth() += tool->iconSize().width() + 4;
            else if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                need.rheight() += tool->iconSize().height();
        }
    } else {
        room = button->contentsRect();
    }
    if (Elided(button, text))
        need = need.boundedTo(room.size());
    const QRect shown = ShownPart(button, top);
    if (need.width() > room.width() || need.height() > room.height() || shown.size() != button->size())
        problems << Problem(button, text, need, room.intersected(shown.translated(-button->mapTo(top, QPoint(0, 0)))));
}

inline void CheckHeader(const QHeaderView *header, QStringList &problems)
{
    if (!header->model())
        return;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section) || header->sectionSize(section) == 0)
            continue;
        const QString text = header->model()->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty())
            continue;
        QFont font = header->font();
        const QVariant modelFont = header->model()->headerData(section, header->orientation(), Qt::FontRole);
        if (modelFont.canConvert<QFont>())
            font = modelFont.value<QFont>().resolve(font);
        QSize need = TextSize(font, text, false, 0);
        if (Elided(header, text))
            need = need.boundedTo(QSize(header->sectionSize(section), need.height()));
        QSize room = header->orientation() == Qt::Horizontal
                         ? QSize(header->sectionSize(section) - 2 * margin, header->height())
                         : QSize(header->width() - 2 * margin, header->sectionSize(section));
        if (need.width() > room.width() || need.height() > room.height())
            problems << Problem(header, QStringLiteral("%1 [%2]").arg(text).arg(section), need, QRect(QPoint(), room));
    }
}

// An entry's text room holds a line of its font, whether or not anything
// is typed yet.
inline void CheckLineEdit(const QLineEdit *edit, const QWidget *top, QStringList &problems)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                           .marginsRemoved(edit->textMargins());
    const QString text = edit->text().isEmpty() ? QStringLiteral("0") : edit->text();
    const QSize need(0, edit->fontMetrics().height());
    const QRect shown = ShownPart(edit, top);
    if (need.height() > room.height() || shown.size() != edit->size())
        problems << Problem(edit, text, need, room.intersected(shown.translated(-edit->mapTo(top, QPoint(0, 0)))));
}

// The texts of a table's cells against their cells (the first rows; a cell
// with a widget of its own is that widget's), and its rows and columns
// against its room.
inline void CheckCells(const QTableView *view, QStringList &problems)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    // A table short of its rows by less than one row was made as high as
    // its rows, which then grew: their bottom is cut, a scroll bar stands in.
    int lowest = INT_MAX;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (!view->isRowHidden(row) && view->rowHeight(row) > 1)
            lowest = std::min(lowest, view->rowHeight(row));
    }
    const int overflow = view->verticalHeader()->length() - view->viewport()->height();
    if (overflow > 0 && overflow < lowest)
        problems << QStringLiteral("%1: its rows are cut by %2 px").arg(Describe(view)).arg(overflow);
    // Columns wider than a view that cannot scroll sideways: the last ones
    // are cut at its edge, header text and cells alike.
    const int overflowX = view->horizontalHeader()->length() - view->viewport()->width();
    if (overflowX > 0 && view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        problems << QStringLiteral("%1: its columns are cut by %2 px").arg(Describe(view)).arg(overflowX);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (int row = 0; row < std::min(model->rowCount(), 50); ++row) {
        if (view->isRowHidden(row))
            continue;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (view->isColumnHidden(column) || view->indexWidget(index))
                continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty())
                continue;
            QFont font = view->font();
            const QVariant itemFont = index.data(Qt::FontRole);
            if (itemFont.canConvert<QFont>())
                font = itemFont.value<QFont>().resolve(font);
            QSize need = TextSize(font, text, false, 0);
            need.rwidth() += 2 * margin;
            if (index.data(Qt::DecorationRole).isValid())
                need.rwidth() += view->iconSize().width() + 2 * margin;
            if (index.data(Qt::CheckStateRole).isValid())
                need.rwidth() += view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 2 * margin;
            const QRect cell = view->visualRect(index);
            if (cell.width() <= 1 || cell.height() <= 1)
                continue; // a row or column folded away on purpose
            if (index.data(Qt::ToolTipRole).toString() == text)
                need.setWidth(std::min(need.width(), cell.width())); // elided, whole in the tool tip
            if (need.width() > cell.width() || need.height() > cell.height())
                problems << Problem(view, QStringLiteral("%1 [%2,%3]").arg(text).arg(row).arg(column), need, cell);
        }
    }
}

// Every cut text below top (itself included), one line each.
inline QStringList CutTexts(const QWidget *top)
{
    QStringList problems;
    QList<const QWidget *> widgets{top};
    for (const QWidget *w : top->findChildren<const QWidget *>())
        widgets << w;
    for (const QWidget *w : qAsConst(widgets)) {
        if (!w->isVisibleTo(top) || w->width() <= 0 || w->height() <= 0)
            continue;
        if (w != top && w->window() != top->window())
            continue; // another window (a pop-up, a dialog), checked on its own
        if (auto *label = qobject_cast<const QLabel *>(w))
            CheckLabel(label, top, problems);
        else if (auto *button = qobject_cast<const QAbstractButton *>(w))
            CheckButton(button, top, problems);
        else if (auto *edit = qobject_cast<const QLineEdit *>(w))
            CheckLineEdit(edit, top, problems);
        else if (auto *header = qobject_cast<const QHeaderView *>(w))
            CheckHeader(header, problems);
        else if (auto *table = qobject_cast<const QTableView *>(w))
            CheckCells(table, problems);
    }
    return problems;
}

// A control that shows a text or takes one: what a sibling must not cover.
inline bool BearsText(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().trimmed().isEmpty();
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QLineEdit *>(widget);
}

inline QString Shows(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    return QString();
}

// Every pair of text-bearing siblings below top that cover each other, one
// line each. Only siblings: a widget placed on another is its child and
// drawn above it on purpose. The pieces of a drawing that keep their
// places (kKeepsPlaces, set by the window on its maps) are not looked at.
inline QStringList Overlaps(const QWidget *top, const char *keepsPlaces = "tznKeepsPlaces")
{
    QStringList problems;
    QList<const QWidget *> parents{top};
    for (const QWidget *w : top->findChildren<const QWidget *>())
        parents << w;
    for (const QWidget *parent : qAsConst(parents)) {
        if (!parent->isVisibleTo(top) || parent->window() != top->window())
            continue;
        bool drawing = false;
        for (const QWidget *w = parent; w && !drawing; w = w == top ? nullptr : w->parentWidget())
            drawing = w->property(keepsPlaces).toBool();
        if (drawing)
            continue;
        QList<const QWidget *> shown;
        for (const QWidget *child : parent->findChildren<const QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow() && child->isVisibleTo(top) && !child->size().isEmpty() && BearsText(child))
                shown << child;
        }
        for (int i = 0; i < shown.size(); ++i) {
            for (int j = i + 1; j < shown.size(); ++j) {
                const QRect both = shown.at(i)->geometry() & shown.at(j)->geometry();
                if (both.isEmpty())
                    continue;
                problems << QStringLiteral("%1 \"%2\" and %3 \"%4\" overlap by %5x%6")
                                .arg(Describe(shown.at(i)), Shows(shown.at(i)), Describe(shown.at(j)),
                                     Shows(shown.at(j)))
                                .arg(both.width())
                                .arg(both.height());
            }
        }
    }
    return problems;
}

// Every pane of a splitter below top that is smaller than its contents
// need (squeezed or collapsed), one line each.
inline QStringList SqueezedPanes(const QWidget *top)
{
    QStringList problems;
    for (const QSplitter *splitter : top->findChildren<const QSplitter *>()) {
        if (!splitter->isVisibleTo(top) || splitter->window() != top->window())
            continue;
        for (int i = 0; i < splitter->count(); ++i) {
            const QWidget *pane = splitter->widget(i);
            if (!pane->isVisibleTo(top))
                continue;
            // What a layout would give it at least: its explicit minimum
            // where set, else its minimum hint.
            const QSize need(pane->minimumWidth() > 0 ? pane->minimumWidth() : pane->minimumSizeHint().width(),
                             pane->minimumHeight() > 0 ? pane->minimumHeight() : pane->minimumSizeHint().height());
            if (pane->width() < std::max(1, need.width()) || pane->height() < std::max(1, need.height()))
                problems << QStringLiteral("%1 pane %2 of %3: needs %4x%5, has %6x%7")
                                .arg(Describe(pane))
                                .arg(i)
                                .arg(Describe(splitter))
                                .arg(need.width())
                                .arg(need.height())
                                .arg(pane->width())
                                .arg(pane->height());
        }
    }
    return problems;
}

} // namespace TznTextFit

#endif
