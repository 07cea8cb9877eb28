#ifndef NEIGHBOUR_TABLE_H
#define NEIGHBOUR_TABLE_H

// The kernel's neighbour (ARP) table: which MAC answers for which IPv4
// address on the PC's links. The network model finds the addresses of
// devices known only by their MAC in it; the Dante access finds the MACs of
// devices known only by the addresses DNS-SD resolved for them.

#include <QByteArray>
#include <QList>
#include <QString>

// One row: a device MAC (6 bytes) and its IPv4 address text.
struct StDeviceAddress
{
    QByteArray m_mac;
    QString m_ipAddr;
};

// The complete entries of a neighbour table text (header line first, then
// one entry a line: address, hardware type, flags, hardware address, mask,
// device). A line that is not a well-formed entry, an incomplete entry, a
// non-Ethernet entry or one with the all-zero MAC is skipped.
QList<StDeviceAddress> ParseNeighbourTable(const QByteArray &text);

// Reads and parses the table at path, or the calling thread's own (the
// network namespace it is in) when path is empty. 0, or -1 when the table
// cannot be read (table left as it was).
int ReadNeighbourTable(const QString &path, QList<StDeviceAddress> *table);

#endif // NEIGHBOUR_TABLE_H
