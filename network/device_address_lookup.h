#ifndef DEVICE_ADDRESS_LOOKUP_H
#define DEVICE_ADDRESS_LOOKUP_H

// The IPv4 address of a device known only by its MAC: the PC's own adapters
// first, then the kernel's neighbour table. Both tables are read on the first
// lookup that needs them and kept until ClearCmdResult(), so that a refresh
// of many devices reads them once. The network manager owns one object and
// forwards its GetIpAddr and ClearCmdResult to it. Every method may be called
// from any thread; the tables are read in the calling thread's network
// namespace.

#include "neighbour_table.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

class CDeviceAddressLookup
{
public:
    // neighbourTablePath: a file in the format of the kernel's ARP table
    // (tests give a fixture file); empty means the kernel's own.
    explicit CDeviceAddressLookup(const QString &neighbourTablePath = QString());
    CDeviceAddressLookup(const CDeviceAddressLookup &) = delete;
    CDeviceAddressLookup &operator=(const CDeviceAddressLookup &) = delete;

    // The IPv4 address of the device with that MAC (6 bytes): the PC's own
    // adapter with that hardware address, else the neighbour entry with it.
    // Empty when none is found, when a table cannot be read (the next call
    // reads again), or when mac is not a valid 6-byte MAC.
    QString GetIpAddr(const QByteArray &mac);
    // Forgets both tables, so that the next lookup reads them again. Returns 0.
    int ClearCmdResult();

    // The address of the first row with the MAC; empty when none.
    static QString FindIpAddr(const QByteArray &mac, const QList<StDeviceAddress> &table);

    // The complete entries of a neighbour table text (see neighbour_table.h).
    static QList<StDeviceAddress> ParseNeighbourTable(const QByteArray &text);

private:
    // Reread the PC's own adapters / the neighbour table into the cache.
    // 0, or -1 (cache left as it was) when the table cannot be read.
    // Called with the command lock held.
    int RunIpconfig();
    int RunArp();

    const QString m_neighbourTablePath;

    QMutex m_mxCommand;                       // the command lock
    bool m_filled = false;                    // both tables read since the last clear
    QList<StDeviceAddress> m_ipconfigLines;   // the PC's own adapters
    QList<StDeviceAddress> m_arpLines;        // the kernel's neighbour table
};

#endif // DEVICE_ADDRESS_LOOKUP_H
