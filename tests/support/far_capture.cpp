/*
 * Captures frames at the far end of a link with tshark and turns its tab-separated output into
 * rows of the fields asked for. Numbered marker frames, sent from the near end, show where the
 * capture stands. Start() returns once a first marker has come out, so frames sent afterwards meet
 * a live capture. Finish() sends a higher-numbered marker, waits for it and stops tshark. Both
 * read through ReadMore(), which cuts the output into lines for TakeLine() to sort into markers
 * and rows.
 */
#include "far_capture.h"

#include "timing_slack.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <unistd.h>

namespace {

const char kMarkerMagic[] = "TZN far capture mark";
const int kMarkerResendMs = 250;

// The number follows the 20 characters of the magic, high byte first: 258 becomes 00 00 01 02.
// Those 24 bytes are then padded with 22 zeros to 46. TakeLine() relies on this layout.
QByteArray MarkerPayload(int number)
{
    QByteArray payload(kMarkerMagic);
    payload.append(char(number >> 24)).append(char(number >> 16)).append(char(number >> 8)).append(char(number));
    payload.append(QByteArray(qMax(0, 46 - payload.size()), '\0'));
    return payload;
}

} // namespace

CFarCapture::~CFarCapture()
{
    Stop();
    if (m_markerSocket >= 0)
        ::close(m_markerSocket);
}

bool CFarCapture::Start(const CNetnsLink &link, const QString &filter, const QStringList &fields, QString *error,
                        const QStringList &options, int timeoutMs)
{
    if (!m_tmp.isValid()) {
        *error = QStringLiteral("no temporary folder for tshark");
        return false;
    }
    m_markerSocket = link.OpenRawSocket(CNetnsLink::eNear);
    if (m_markerSocket < 0) {
        *error = QStringLiteral("no raw socket at the near end for the marker frames");
        return false;
    }
    // An Ethernet header: destination, source, EtherType. The capture filter in Start() must let
    // this same EtherType through, or no marker is ever seen.
    m_markerHead = link.Mac(CNetnsLink::eFar) + link.Mac(CNetnsLink::eNear) + QByteArray::fromHex("88b5");
    m_fieldCount = fields.size();

    // Two leading columns tell the marker frames from the others (the
    // EtherType is only there for a reader of the output).
    QStringList arguments{QStringLiteral("-i"), link.Interface(CNetnsLink::eFar), QStringLiteral("-n"),
                          QStringLiteral("-l"), QStringLiteral("-T"), QStringLiteral("fields"),
                          QStringLiteral("-E"), QStringLiteral("separator=/t"), QStringLiteral("-e"),
                          QStringLiteral("eth.type"), QStringLiteral("-e"), QStringLiteral("data.data")};
    for (const QString &field : fields)
        arguments << QStringLiteral("-e") << field;
    // The parentheses keep the caller's expression whole beside the marker clause: "udp" becomes
    // "(udp) or ether proto 0x88b5". With an empty filter only the marker clause is left, so
    // ordinary traffic gives no rows.
    arguments << QStringLiteral("-f")
              << (filter.isEmpty() ? QStringLiteral("ether proto 0x88b5")
                                   : QStringLiteral("(%1) or ether proto 0x88b5").arg(filter));
    arguments += options;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
    m_tshark.setProcessEnvironment(env);
    m_tshark.start(QStringLiteral("ip"), link.ExecArguments(CNetnsLink::eFar, QStringLiteral("tshark"), arguments));
    if (!m_tshark.waitForStarted(60000)) {
        *error = m_tshark.errorString();
        return false;
    }
    // One deadline covers both loops below, so a slow start of tshark leaves less time for the
    // markers.
    QDeadlineTimer deadline(qint64(timeoutMs) * TimingSlack());
    // tshark takes a while (seconds on a loaded machine) to load its
    // dissectors; markers start once it says it opened the interface.
    while (!m_errorText.contains("Capturing on") && !deadline.hasExpired()
           && m_tshark.state() == QProcess::Running)
        ReadMore(int(qMin<qint64>(100, deadline.remainingTime())));
    while (m_lastMarkerSeen == 0 && !deadline.hasExpired()) {
        // Until tshark's socket takes frames the markers go unseen; one is
        // sent every little while until one comes out.
        if (!SendMarker()) {
            *error = QStringLiteral("cannot send a marker frame");
            return false;
        }
        QDeadlineTimer resend(kMarkerResendMs);
        while (m_lastMarkerSeen == 0 && !resend.hasExpired())
            if (!ReadMore(int(qMin(resend.remainingTime(), deadline.remainingTime()))))
                break;
        if (m_tshark.state() != QProcess::Running)
            break;
    }
    if (m_lastMarkerSeen == 0) {
        *error = QStringLiteral("the capture saw none of %1 marker frames: ").arg(m_markersSent)
                 + QString::fromLocal8Bit(ErrorText());
        Stop();
        return false;
    }
    return true;
}

bool CFarCapture::Finish(QString *error, int timeoutMs)
{
    // Only a marker sent from here on counts. If Start() sent 3, the end marker is number 4, and a
    // late 2 or 3 does not end the wait.
    const int firstEnd = m_markersSent + 1;
    QDeadlineTimer deadline(qint64(timeoutMs) * TimingSlack());
    // One end marker is enough on a live capture; another follows now and
    // then in case the kernel dropped one.
    while (m_lastMarkerSeen < firstEnd && !deadline.hasExpired() && m_tshark.state() == QProcess::Running) {
        if (!SendMarker())
            break;
        QDeadlineTimer resend(4 * kMarkerResendMs);
        while (m_lastMarkerSeen < firstEnd && !resend.hasExpired())
            if (!ReadMore(int(qMin(resend.remainingTime(), deadline.remainingTime()))))
                break;
    }
    const bool seen = m_lastMarkerSeen >= firstEnd;
    // Stop() also reads the output still left, so rows can be added here, and the error text below
    // includes tshark's last messages. The result was settled before that.
    Stop();
    if (!seen && error)
        *error = QStringLiteral("the capture did not see the end marker: ") + QString::fromLocal8Bit(ErrorText());
    return seen;
}

QByteArray CFarCapture::ErrorText()
{
    m_errorText += m_tshark.readAllStandardError();
    return m_errorText;
}

bool CFarCapture::SendMarker()
{
    // Counting up first makes the first marker number 1, which leaves 0 in m_lastMarkerSeen to
    // mean that none has been seen.
    ++m_markersSent;
    return CNetnsLink::SendRawFrame(m_markerSocket, m_markerHead + MarkerPayload(m_markersSent));
}

// Returns false only when tshark has ended and this call read no output; a quiet but running
// tshark gives true, so callers need their own deadline.
bool CFarCapture::ReadMore(int waitMs)
{
    if (m_tshark.bytesAvailable() == 0 && m_tshark.state() == QProcess::Running)
        m_tshark.waitForReadyRead(qMax(0, waitMs));
    const QByteArray more = m_tshark.readAllStandardOutput();
    m_errorText += m_tshark.readAllStandardError();
    if (more.isEmpty())
        return m_tshark.state() == QProcess::Running;
    // Output may arrive in the middle of a line. Only complete lines are taken; from "a\tb\nc" the
    // "c" stays in m_pending until the rest of its line comes.
    m_pending += more;
    int start = 0;
    for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n', start)) {
        TakeLine(m_pending.mid(start, end - start));
        start = end + 1;
    }
    m_pending.remove(0, start);
    return true;
}

void CFarCapture::TakeLine(const QByteArray &line)
{
    if (line.trimmed().isEmpty())
        return;
    const QList<QByteArray> columns = line.split('\t');
    // tshark prints a field that is asked for twice only in its last column,
    // so the marker's payload may stand where the caller asked for data.data.
    const QByteArray magic = QByteArray(kMarkerMagic).toHex();
    // Column 0 is the EtherType, so the search starts at the data column and goes on through the
    // caller's own.
    for (int i = 1; i < columns.size(); ++i) {
        if (!columns.at(i).startsWith(magic))
            continue;
        const QByteArray data = QByteArray::fromHex(columns.at(i));
        const int at = int(sizeof(kMarkerMagic)) - 1;
        if (data.size() < at + 4)
            continue;
        const auto byte = [&](int k) { return int(quint8(data.at(at + k))); };
        // The reverse of MarkerPayload(): 00 00 01 02 gives 258. The quint8 cast in byte() keeps
        // values from 0x80 up from turning negative, and qMax keeps the highest number seen.
        m_lastMarkerSeen = qMax(m_lastMarkerSeen, (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3));
        return;
    }
    QStringList row;
    for (int i = 0; i < m_fieldCount; ++i)
        row << QString::fromUtf8(columns.value(2 + i));
    m_rows << row;
}

// Does nothing when tshark is not running, so the destructor can call it after Finish(). Otherwise
// tshark gets 10 seconds to end by itself before it is killed.
void CFarCapture::Stop()
{
    if (m_tshark.state() == QProcess::NotRunning)
        return;
    m_tshark.terminate();
    if (!m_tshark.waitForFinished(10000)) {
        m_tshark.kill();
        m_tshark.waitForFinished(5000);
    }
    // What tshark printed before it ended.
    while (ReadMore(0) && m_tshark.bytesAvailable() > 0) {
    }
    // A last line without a newline would otherwise stay in m_pending and be missing from the
    // rows.
    if (!m_pending.isEmpty()) {
        TakeLine(m_pending);
        m_pending.clear();
    }
}
