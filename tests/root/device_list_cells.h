// The main window's device list as the tests read it: the row of a device
// (its MAC text in column 10) and the widgets of that row's cells.

#ifndef TZN_DEVICE_LIST_CELLS_H
#define TZN_DEVICE_LIST_CELLS_H

#include "tzn_standard_c_lib.h"

#include <QByteArray>
#include <QTableWidget>

// The row of the device, -1 while the list does not show it.
inline int DeviceListRow(const QTableWidget *table, const QByteArray &mac)
{
    const QString text = ConvertMacAddressToString(mac);
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 10);
        if (item && item->text() == text)
            return row;
    }
    return -1;
}

// The widget named name (any T when name is null) in the device's cell of
// column; null while the row or the cell is not there.
template <class T>
T *DeviceListCell(const QTableWidget *table, const QByteArray &mac, int column, const char *name = nullptr)
{
    const int row = DeviceListRow(table, mac);
    QWidget *cell = row < 0 ? nullptr : table->cellWidget(row, column);
    if (!cell)
        return nullptr;
    return name ? cell->findChild<T *>(QLatin1String(name)) : cell->findChild<T *>();
}

#endif
