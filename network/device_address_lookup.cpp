/*
 * Finds a device's IPv4 address from its MAC by searching two cached tables, both filled under one
 * lock. GetIpAddr fills them through RunIpconfig and RunArp, copies them and searches the copies
 * with the lock released. ClearCmdResult drops the flag that guards them, so the next lookup fills
 * them anew.
 */
#include "device_address_lookup.h"

#include "tzn_standard_c_lib.h"

#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

namespace {

bool IsUsableMac(const QByteArray &mac)
{
    return !IsInvalidMacAddress(reinterpret_cast<const unsigned char *>(mac.constData()), mac.size());
}

} // namespace

CDeviceAddressLookup::CDeviceAddressLookup(const QString &neighbourTablePath)
    : m_neighbourTablePath(neighbourTablePath)
{
}

QString CDeviceAddressLookup::GetIpAddr(const QByteArray &mac)
{
    if (!IsUsableMac(mac))
        return QString();

    QList<StDeviceAddress> own;
    QList<StDeviceAddress> neighbours;
    {
        // The lock spans the check, both reads and the copies, so two first callers cannot fill
        // the tables at once and a clear cannot empty a list that is being copied.
        QMutexLocker lock(&m_mxCommand);
        if (!m_filled) {
            if (RunIpconfig() != 0 || RunArp() != 0)
                return QString();
            // Reached only when both reads returned 0; after a failed RunArp the adapter rows stay
            // stored, but the next lookup replaces them.
            m_filled = true;
        }
        own = m_ipconfigLines;
        neighbours = m_arpLines;
    }

    QString result = FindIpAddr(mac, own);
    if (result.isEmpty())
        result = FindIpAddr(mac, neighbours);
    return result;
}

int CDeviceAddressLookup::ClearCmdResult()
{
    QMutexLocker lock(&m_mxCommand);
    m_ipconfigLines.clear();
    m_arpLines.clear();
    m_filled = false;
    return 0;
}

int CDeviceAddressLookup::RunIpconfig()
{
    // Every adapter with a hardware address and an IPv4 address, with its
    // first IPv4 address. A bridge and its ports share one MAC; only the one
    // that holds the address gives a row.
    QList<StDeviceAddress> table;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QString hw = iface.hardwareAddress();
        if (!IsValidMacAddressString(hw, true))
            continue;
        const QByteArray mac = ConvertStringToMacAddress(RemoveMacAddressSeparator(hw));
        if (!IsUsableMac(mac))
            continue;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            table.append(StDeviceAddress{mac, entry.ip().toString()});
            break;
        }
    }
    m_ipconfigLines = table;
    return 0;
}

int CDeviceAddressLookup::RunArp()
{
    return ReadNeighbourTable(m_neighbourTablePath, &m_arpLines);
}

QString CDeviceAddressLookup::FindIpAddr(const QByteArray &mac, const QList<StDeviceAddress> &table)
{
    for (const StDeviceAddress &row : table) {
        if (row.m_mac == mac)
            return row.m_ipAddr;
    }
    return QString();
}

QList<StDeviceAddress> CDeviceAddressLookup::ParseNeighbourTable(const QByteArray &text)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::ParseNeighbourTable(text);
}
