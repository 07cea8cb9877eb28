#ifndef SORT_TABLE_ITEMS_H
#define SORT_TABLE_ITEMS_H

// Table items that sort by their meaning rather than by their text, and the
// delegate that cuts long texts at their beginning.

#include <QStyledItemDelegate>
#include <QTableWidgetItem>

// Sorts by the value in Qt::UserRole + 1 (numbers compare as numbers).
class QDataSortTableWidgetItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override;
};

// Never sorts before another item: the rows keep their order.
class QExcludeSortTableWidgetItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &) const override { return false; }
};

// Sorts dotted-quad addresses (Qt::UserRole + 1) octet by octet.
class QIPAddressSortTableWidgetItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override;
    static bool IpLess(const QString &a, const QString &b);
};

// Sorts port texts ("7", "2.4" on a stack) by their port number.
class QPortNumberSortTableWidgetItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override;
};

class elideLeftItemC : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

#endif // SORT_TABLE_ITEMS_H
