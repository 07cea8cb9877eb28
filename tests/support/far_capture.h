#ifndef FAR_CAPTURE_H
#define FAR_CAPTURE_H

// tshark capturing at the far end of a private link: the independent judge
// of what the program sends. Its temporary files go to a folder of our own.
//
// tshark says "Capturing on" a little before its socket takes frames, and on
// a loaded machine "a little" has no bound. So Start() returns only once a
// marker frame, sent from the near end, has come out of the capture; and
// Finish() sends an end marker from the near end and stops tshark only once
// that marker is out too. The capture takes the link's frames in the order
// they were sent, so every frame sent on the link (at either end) before
// Finish() is then in Rows(). Every wait is bounded.
//
// Marker frames carry the local experimental EtherType 0x88B5, which no part
// of the program, nor the simulated switch, takes for its own; they are left
// out of Rows().

#include "netns_link.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class CFarCapture
{
public:
    CFarCapture() = default;
    ~CFarCapture();
    CFarCapture(const CFarCapture &) = delete;
    CFarCapture &operator=(const CFarCapture &) = delete;

    // Captures on the far interface the frames that pass the capture filter
    // (empty: all) and prints the given tshark fields of each, one row per
    // frame. options are more tshark options (-E occurrence=a, -a duration:N
    // ...; not -T, -e, -f or -l). False with *error set when the capture did
    // not become live within timeoutMs (times TimingSlack()); tshark alone
    // may take many seconds to start on a loaded machine.
    bool Start(const CNetnsLink &link, const QString &filter, const QStringList &fields, QString *error,
               const QStringList &options = {}, int timeoutMs = 90000);

    // Sends the end marker, waits (bounded) until the capture has seen it,
    // and stops tshark. False with *error set when the marker was not seen.
    bool Finish(QString *error, int timeoutMs = 30000);

    // The field values of every frame seen so far, marker frames left out.
    const QList<QStringList> &Rows() const { return m_rows; }
    // What tshark wrote to its error channel so far.
    QByteArray ErrorText();

private:
    bool SendMarker();
    // Reads what tshark printed, waiting at most waitMs for more; false when
    // tshark has ended and nothing more can come.
    bool ReadMore(int waitMs);
    void TakeLine(const QByteArray &line);
    void Stop();

    QTemporaryDir m_tmp;
    QProcess m_tshark;
    QByteArray m_errorText;
    QByteArray m_pending;          // a line not yet complete
    QList<QStringList> m_rows;
    int m_fieldCount = 0;
    int m_markerSocket = -1;       // raw socket at the near end
    QByteArray m_markerHead;       // destination, source, EtherType
    int m_markersSent = 0;         // markers are numbered 1, 2, ...
    int m_lastMarkerSeen = 0;
};

#endif // FAR_CAPTURE_H
