/*
 * Comparison operators that a table's sorting calls on pairs of items, and a paint override for
 * long texts. Two classes compare the data under kSortRole, while the port class compares the
 * visible text.
 */
#include "sort_table_items.h"

#include "tzn_standard_c_lib.h"

#include <QVariant>

namespace {

// Whoever fills the table must set this role; the displayed text is not used in its place.
constexpr int kSortRole = Qt::UserRole + 1;

// The value of one octet: the text up to the next dot (at most four
// characters looked at); a text that is no number counts as 0.
int NextOctet(const QString &text, int &position)
{
    int end = text.indexOf(QLatin1Char('.'), position);
    if (end < 0)
        end = text.size();
    const QString octet = text.mid(position, qMin(end - position, 4));
    // Steps past the dot. In "10.1" the first call returns 10 and moves to 3, the second returns 1
    // and moves to 5, beyond the size of 4, which tells IpLess that no octet is left.
    position = qMin(end + 1, text.size() + 1);
    bool ok = false;
    const int value = octet.toInt(&ok, 10);
    return ok ? value : 0;
}

// A text that cannot be converted counts as port 0.
quint32 PortValue(const QString &text)
{
    int port = 0;
    return ConvertStringToPortNumber(text, port) ? static_cast<quint32>(port) : 0u;
}

} // namespace

bool QDataSortTableWidgetItem::operator<(const QTableWidgetItem &other) const
{
    const QVariant a = data(kSortRole);
    const QVariant b = other.data(kSortRole);
    // Numbers of different types (an unset -1 and a value 0.0) compare as
    // numbers, texts as texts.
    const bool numeric = a.canConvert<double>() && b.canConvert<double>() && a.type() != QVariant::String
                         && b.type() != QVariant::String;
    if (numeric)
        return a.toDouble() < b.toDouble();
    return a.toString() < b.toString();
}

bool QIPAddressSortTableWidgetItem::IpLess(const QString &a, const QString &b)
{
    const QString left = a.isEmpty() ? QStringLiteral("0") : a;
    const QString right = b.isEmpty() ? QStringLiteral("0") : b;
    int pa = 0;
    int pb = 0;
    for (int i = 0; i < 4; ++i) {
        const int va = pa <= left.size() ? NextOctet(left, pa) : 0;
        const int vb = pb <= right.size() ? NextOctet(right, pb) : 0;
        if (va != vb)
            return va < vb;
    }
    return false;
}

bool QIPAddressSortTableWidgetItem::operator<(const QTableWidgetItem &other) const
{
    return IpLess(data(kSortRole).toString(), other.data(kSortRole).toString());
}

bool QPortNumberSortTableWidgetItem::operator<(const QTableWidgetItem &other) const
{
    return PortValue(text()) < PortValue(other.text());
}

void elideLeftItemC::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option is const, so the elide mode is changed on a copy.
    QStyleOptionViewItem copy(option);
    copy.textElideMode = Qt::ElideLeft;
    QStyledItemDelegate::paint(painter, copy, index);
}
