/*
 * Finds out whether this process can capture raw Ethernet frames and words the reason when it
 * cannot. CaptureProblem returns an empty string when nothing stands in the way. Without an
 * interface name it can judge only by the process's effective capabilities; with one it opens a
 * live capture and closes it again, and the capabilities merely help to explain a failure.
 */
#include "capture_check.h"

#include <QFile>

#include <pcap/pcap.h>

namespace {
// Bit numbers of linux/capability.h.
constexpr int kCapNetAdmin = 12;
constexpr int kCapNetRaw = 13;

QStringList ReadOwnMissingCapabilities()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // An unreadable status file is passed on as empty text, which reports both capabilities as
    // missing.
    if (!status.open(QIODevice::ReadOnly))
        return MissingCaptureCapabilities(QByteArray());
    // The file is a few kilobytes; read a bounded amount.
    return MissingCaptureCapabilities(status.read(1 << 16));
}
} // namespace

QStringList MissingCaptureCapabilities(const QByteArray &procStatus)
{
    quint64 effective = 0;
    bool found = false;
    for (const QByteArray &line : procStatus.split('\n')) {
        if (!line.startsWith("CapEff:"))
            continue;
        const QByteArray hex = line.mid(7).trimmed();
        bool ok = false;
        // Sixteen hex digits fill the 64-bit mask. An empty or longer field leaves ok false, and
        // both capabilities then count as missing.
        if (!hex.isEmpty() && hex.size() <= 16)
            effective = hex.toULongLong(&ok, 16);
        found = ok;
        break;
    }
    QStringList missing;
    // Bits 12 and 13 together make 0x3000, so a mask of 0000000000003000 gives an empty list.
    if (!found || !(effective & (quint64(1) << kCapNetRaw)))
        missing << QStringLiteral("cap_net_raw");
    if (!found || !(effective & (quint64(1) << kCapNetAdmin)))
        missing << QStringLiteral("cap_net_admin");
    return missing;
}

QString CaptureProblem(const QString &interfaceName, const QString &executable)
{
    const QStringList missing = ReadOwnMissingCapabilities();
    const QString remedy = QStringLiteral("needs cap_net_raw,cap_net_admin "
                                          "(sudo setcap cap_net_raw,cap_net_admin+ep %1) or root")
                               .arg(executable);
    if (interfaceName.isEmpty()) {
        if (missing.isEmpty())
            return QString();
        return QStringLiteral("raw Ethernet capture %1; missing: %2").arg(remedy, missing.join(QLatin1Char(',')));
    }

    const QByteArray device = interfaceName.toLocal8Bit();
    char errbuf[PCAP_ERRBUF_SIZE];
    errbuf[0] = '\0';
    pcap_t *handle = pcap_create(device.constData(), errbuf);
    if (!handle)
        return QStringLiteral("cannot capture on %1: %2").arg(interfaceName, QString::fromLocal8Bit(errbuf));
    // libpcap accepts these settings only between pcap_create and pcap_activate.
    pcap_set_snaplen(handle, 128);
    pcap_set_promisc(handle, 1);
    pcap_set_timeout(handle, 100);
    const int status = pcap_activate(handle);
    QString reason;
    // Negative values are errors; positive ones are warnings, with the capture running.
    if (status < 0) {
        // Copied before pcap_close, which frees the handle and its error text.
        reason = QString::fromLocal8Bit(pcap_geterr(handle));
        if (reason.isEmpty())
            reason = QString::fromLocal8Bit(pcap_statustostr(status));
    }
    pcap_close(handle);
    if (status >= 0)
        return QString();
    if (status == PCAP_ERROR_PERM_DENIED || status == PCAP_ERROR_PROMISC_PERM_DENIED || !missing.isEmpty())
        return QStringLiteral("cannot capture on %1: %2; missing: %3 (%4)")
            .arg(interfaceName, remedy, missing.isEmpty() ? QStringLiteral("none") : missing.join(QLatin1Char(',')),
                 reason);
    return QStringLiteral("cannot capture on %1: %2").arg(interfaceName, reason);
}
