// The SAP listener on a private link: a Python script (sap_py/sap_announce.py,
// written from the RFCs on its own) announces AES67 sessions from the far
// namespace; the listener reads them in the near one; tshark, capturing the
// same packets, is the judge of every field the listener keeps. A device
// browser created for AES67 hands the same sessions to its owner.

#include "aes67_sap.h"
#include "db_browse.h"

#include "aud_compare.h"
#include "netns_link.h"
#include "far_capture.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <net/if.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Both ends sit in one /24, assigned in initTestCase, so they reach each other without a route.
// The far address is also handed to the script as its --source.
const char *const kNearAddress = "10.231.77.1";
const char *const kFarAddress = "10.231.77.2";

// Holds a copy of the session rather than a pointer, so a session can still be compared after the
// listener has changed or removed it.
struct Event {
    int action;
    db_sap_session session;
};

// What one listener saw: per packet handled, its result, its record and the
// notifications it raised.
struct Recorder {
    std::vector<Event> events;
    // Overwritten by each notification, so a test sees the value carried by the latest one.
    void *userData = nullptr;
};

// The browse argument is really the Recorder that OpenListener passed as the owner; it is cast
// back here and must not be used as a db_browse. A failed QCOMPARE returns from this callback
// before the event is stored, so the tests then also see too few events.
void OnChanged(struct db_browse *browse, uint32_t kind, db_browse_sap_session *session, int action)
{
    Recorder *r = reinterpret_cast<Recorder *>(browse);
    QCOMPARE(kind, uint32_t(DB_BROWSE_CHANGE_KIND_AES67));
    const db_sdp_description *d = nullptr;
    QCOMPARE(db_browse_sap_session_get_description(session, &d), AUD_SUCCESS);
    // The description must be the one inside the session itself, not a copy held elsewhere.
    QCOMPARE(d, &session->session.sdp);
    r->userData = session->user_data;
    r->events.push_back({action, session->session});
}

struct Handled {
    aud_error result;
    db_sap_session record; // the record of the packet, parsed or not
};

QString Ip(const uint8_t *a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

// The fields tshark reads from each frame, in this order.
const QStringList kFields = {
    QStringLiteral("sap.flags.t"),           QStringLiteral("sap.flags.e"),
    QStringLiteral("sap.message_identifier_hash"), QStringLiteral("sap.originating_source"),
    QStringLiteral("sap.payload_type"),      QStringLiteral("sdp.owner.username"),
    QStringLiteral("sdp.owner.sessionid"),   QStringLiteral("sdp.owner.version"),
    QStringLiteral("sdp.owner.address"),     QStringLiteral("sdp.session_name"),
    QStringLiteral("sdp.session_info"),      QStringLiteral("sdp.connection_info.address"),
    QStringLiteral("sdp.connection_info.ttl"), QStringLiteral("sdp.connection_info.num_addr"),
    QStringLiteral("sdp.media"),             QStringLiteral("sdp.media.port"),
    QStringLiteral("sdp.media.portcount"),   QStringLiteral("sdp.media_title"),
    QStringLiteral("sdp.session_attr"),      QStringLiteral("sdp.media_attr"),
    QStringLiteral("sdp.mime.type"),         QStringLiteral("sdp.sample_rate"),
};

using Frame = QMap<QString, QStringList>;

// What a browser's owner saw through its device-changed callback.
struct BrowserEvent {
    uint32_t kind;
    int action;
    void *userData;
    QByteArray sessionName;
};

// The events vector arrives through the browser's user data, so that must be set before the first
// session is reported. The record is cast without looking at the kind; the kind is stored and
// checked later by the test.
void OnBrowserChanged(struct db_browse *browse, const db_browse_change *change, db_browse_action action)
{
    auto *events = static_cast<std::vector<BrowserEvent> *>(db_browse_get_user_data(browse));
    const auto *session = static_cast<const db_browse_sap_session *>(change->record);
    const db_sdp_description *d = nullptr;
    QCOMPARE(db_browse_sap_session_get_description(session, &d), AUD_SUCCESS);
    events->push_back({change->kind, int(action), session->user_data, QByteArray(d->session_name)});
}

} // namespace

// Each test opens its own listener or browser, while the link is built once and shared by all of
// them. Tests that send run one named scenario of the script and compare what came in with the
// expectations it prints, one per packet.
class TestAes67Sap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void announcementsAsTsharkReadsThem();
    void sessionListIsBounded();
    void silentSessionAges();
    void openRefusals();
    void readWithNothingWaiting();
    void browserReportsSessions();

private:
    // fixInterface false leaves the interface to the listener's choice.
    db_browse_sap *OpenListener(Recorder *recorder, bool fixInterface = true);
    // Runs the script's scenario while handling what arrives; returns the
    // script's list of expectations.
    QStringList Announce(db_browse_sap *sap, const QString &scenario, std::vector<Handled> *handled);
    // As above, with step waiting at most the given time for one packet and
    // handling it; step returns whether something arrived.
    QStringList Announce(const QString &scenario, const std::function<bool(const aud_utime &)> &step);
    static QString First(const Frame &f, const QString &field);
    void CompareWithFrame(const db_sap_session &s, const Frame &f);

    // Lives from initTestCase to cleanupTestCase. The test thread enters the near namespace only
    // while a listener is being opened and leaves it straight after.
    CNetnsLink m_link;
    QString m_script;
};

void TestAes67Sap::initTestCase()
{
    // A skip in initTestCase skips every test of the class, so the requirements are checked before
    // anything is created on the machine.
    if (!CNetnsLink::HasPrivileges())
        QSKIP("network namespaces need root");
    if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("tshark and python3 are needed");
    m_script = QStringLiteral(TZN_SOURCE_DIR "/tests/dante/sap_py/sap_announce.py");
    QVERIFY2(m_link.Create(), qPrintable(m_link.ErrorText()));
    QVERIFY(CNetnsLink::RunIp({QStringLiteral("-n"), m_link.Namespace(CNetnsLink::eNear), QStringLiteral("addr"),
                               QStringLiteral("add"), QString::fromLatin1(kNearAddress) + QStringLiteral("/24"),
                               QStringLiteral("dev"), m_link.Interface(CNetnsLink::eNear)}));
    QVERIFY(CNetnsLink::RunIp({QStringLiteral("-n"), m_link.Namespace(CNetnsLink::eFar), QStringLiteral("addr"),
                               QStringLiteral("add"), QString::fromLatin1(kFarAddress) + QStringLiteral("/24"),
                               QStringLiteral("dev"), m_link.Interface(CNetnsLink::eFar)}));
}

void TestAes67Sap::cleanupTestCase()
{
    m_link.Destroy();
}

// Returns a listener that the caller must free, or null with everything already released. The
// recorder is passed twice: as the owner, which reaches OnChanged as its first argument, and as
// the user data that the sessions carry.
db_browse_sap *TestAes67Sap::OpenListener(Recorder *recorder, bool fixInterface)
{
    db_browse_sap *sap = nullptr;
    if (db_browse_sap_new(reinterpret_cast<struct db_browse *>(recorder), &sap) != AUD_SUCCESS)
        return nullptr;
    db_browse_sap_set_callback(sap, OnChanged);
    db_browse_sap_set_user_data(sap, recorder);
    // On Linux a socket stays in the network namespace where it was created. Entering is therefore
    // needed only around the open; after Leave the listener still reads the near end of the link.
    if (!m_link.Enter(CNetnsLink::eNear)) {
        db_browse_sap_free(sap);
        return nullptr;
    }
    const QByteArray name = m_link.Interface(CNetnsLink::eNear).toLatin1();
    // if_nametoindex looks the name up in the current namespace, so this has to come after Enter.
    // Index 0 leaves the choice to the listener.
    db_browse_sap_set_network(sap, 1, fixInterface ? if_nametoindex(name.constData()) : 0);
    const aud_error e = db_browse_sap_open(sap, DB_BROWSE_SAP_GROUP);
    m_link.Leave();
    if (e != AUD_SUCCESS) {
        qWarning("db_browse_sap_open: %d", int(e));
        db_browse_sap_free(sap);
        return nullptr;
    }
    return sap;
}

// Appends one Handled per packet, refused packets included, so that positions in the list match
// those of the script's expectations and of the captured frames.
QStringList TestAes67Sap::Announce(db_browse_sap *sap, const QString &scenario, std::vector<Handled> *handled)
{
    const aud_socket s = db_browse_sap_get_socket(sap);
    return Announce(scenario, [&](const aud_utime &wait) {
        if (aud_socket_wait_readable(s, &wait) != AUD_SUCCESS)
            return false;
        Handled h;
        h.result = db_browse_sap_process(s, sap);
        // The current record belongs to the packet just processed, so it is copied here, before
        // the next call to process.
        memcpy(&h.record, db_browse_sap_get_current(sap), sizeof h.record);
        handled->push_back(h);
        return true;
    });
}

// Returns the JSON array of strings the script prints, or an empty list if the script did not
// start or printed no such array. Step runs on this thread and is never kept, so it may capture
// the caller's locals by reference.
QStringList TestAes67Sap::Announce(const QString &scenario, const std::function<bool(const aud_utime &)> &step)
{
    QProcess script;
    script.start(QStringLiteral("ip"),
                 m_link.ExecArguments(CNetnsLink::eFar, QStringLiteral("python3"),
                                      {m_script, QStringLiteral("--source"), QString::fromLatin1(kFarAddress),
                                       QStringLiteral("--scenario"), scenario}));
    if (!script.waitForStarted(60000))
        return {};
    // Handle packets while the script sends, so that none waits long enough
    // to overflow the socket; stop once it has ended and the socket is quiet.
    QElapsedTimer timer;
    timer.start();
    // 200 ms per wait. With two quiet waits needed after the script has ended, the loop goes on
    // for about 0.4 s past the last packet.
    const aud_utime wait = {0, 200000};
    int quiet = 0;
    // A packet sets quiet back to 0, and a quiet wait during the script's run is not counted, so
    // pauses between announcements do not end the loop. The 30 s cap ends it if the script hangs
    // or packets keep coming.
    while (timer.elapsed() < 30000 && quiet < 2) {
        if (step(wait)) {
            quiet = 0;
            continue;
        }
        // No event loop runs here, so QProcess learns of the script's end only inside
        // waitForFinished(0). That call returns true once; afterwards it returns false and the
        // state test takes over, which is why both are needed.
        if (script.state() != QProcess::Running || script.waitForFinished(0))
            quiet++;
    }
    // If the loop stopped at its time cap the script may still be running, and its JSON can be
    // parsed only when it is complete.
    script.waitForFinished(120000);
    const QJsonDocument doc = QJsonDocument::fromJson(script.readAllStandardOutput());
    QStringList expect;
    for (const QJsonValue &v : doc.array())
        expect << v.toString();
    if (expect.isEmpty())
        qWarning("script: %s", script.readAllStandardError().constData());
    return expect;
}

// Gives an empty string both for a field tshark did not report and for one without values. With
// several occurrences the first one counts, so a session-level line wins over the media-level line
// that follows it.
QString TestAes67Sap::First(const Frame &f, const QString &field)
{
    const QStringList values = f.value(field);
    return values.isEmpty() ? QString() : values.first();
}

// tshark's reading of a frame against the listener's record. Where the record
// holds a number taken from an attribute text, the text tshark shows is
// turned into that number here.
void TestAes67Sap::CompareWithFrame(const db_sap_session &s, const Frame &f)
{
    const db_sdp_description &d = s.sdp;
    QCOMPARE(QString::number(s.message_type), First(f, QStringLiteral("sap.flags.t")));
    // tshark prints the hash as four lower-case hex digits with leading zeros, so 0x2A has to be
    // written as "0x002a".
    QCOMPARE(QStringLiteral("0x%1").arg(s.message_id_hash, 4, 16, QLatin1Char('0')),
             First(f, QStringLiteral("sap.message_identifier_hash")));
    QCOMPARE(Ip(s.source), First(f, QStringLiteral("sap.originating_source")));
    QCOMPARE(QString::fromLatin1(d.origin_username), First(f, QStringLiteral("sdp.owner.username")));
    QCOMPARE(QString::number(d.origin_session_id), First(f, QStringLiteral("sdp.owner.sessionid")));
    QCOMPARE(QString::number(d.origin_session_version), First(f, QStringLiteral("sdp.owner.version")));
    QCOMPARE(Ip(d.origin_address), First(f, QStringLiteral("sdp.owner.address")));
    QCOMPARE(QString::fromLatin1(d.session_name), First(f, QStringLiteral("sdp.session_name")));
    QCOMPARE(QString::fromLatin1(d.session_info), First(f, QStringLiteral("sdp.session_info")));
    QCOMPARE(QString::fromLatin1(d.media_title), First(f, QStringLiteral("sdp.media_title")));

    const QString conn = First(f, QStringLiteral("sdp.connection_info.address"));
    // The flag and the field must agree on whether the line exists at all, before any of its
    // values are compared.
    QCOMPARE(bool(d.line_flags & DB_SDP_LINE_CONNECTION), !conn.isEmpty());
    if (!conn.isEmpty()) {
        QCOMPARE(Ip(d.connection_address), conn);
        const QString ttl = First(f, QStringLiteral("sdp.connection_info.ttl"));
        const QString count = First(f, QStringLiteral("sdp.connection_info.num_addr"));
        QCOMPARE(QString::number(d.connection_ttl), ttl.isEmpty() ? QStringLiteral("0") : ttl);
        QCOMPARE(QString::number(d.connection_num_addresses), count.isEmpty() ? QStringLiteral("1") : count);
    }

    // Split at blanks, "audio 5004 RTP/AVP 96" has the payload type at index 3. A port written as
    // "5004/2" stays one word and does not move it.
    const QStringList media = First(f, QStringLiteral("sdp.media")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QCOMPARE(bool(d.line_flags & DB_SDP_LINE_MEDIA), !media.isEmpty());
    if (!media.isEmpty()) {
        QCOMPARE(QString::number(d.media_port), First(f, QStringLiteral("sdp.media.port")));
        const QString ports = First(f, QStringLiteral("sdp.media.portcount"));
        QCOMPARE(QString::number(d.media_num_ports), ports.isEmpty() ? QStringLiteral("1") : ports);
        QCOMPARE(QString::number(d.payload_type), media.value(3));
    }

    // Attributes, session level first.
    const QStringList attrs = f.value(QStringLiteral("sdp.session_attr")) + f.value(QStringLiteral("sdp.media_attr"));
    // These starting values are what the record must hold when the attribute is absent, so a field
    // the listener left unset fails the comparison too.
    uint32_t dante = 0, direction = DB_SDP_DIRECTION_NONE, channels = 0, ptime = 0, offset = 0;
    QByteArray gm(6, '\0');
    QString domain;
    for (const QString &a : attrs) {
        // Everything after the first colon: "rtpmap:96 L24/48000/2" gives "96 L24/48000/2", and a
        // text without a colon gives an empty value.
        const QString value = a.section(QLatin1Char(':'), 1);
        // Examples: from "96 L24/48000/2" the part after the second slash gives 2 channels;
        // "0.125" gives 125 microseconds, rounded so that a binary fraction just below the number
        // is not cut; "direct=963214424" loses its first 7 characters. Apart from the keyword, a
        // later attribute overwrites an earlier one of its kind.
        if (a.startsWith(QLatin1String("keywds:")))
            dante |= value.split(QLatin1Char(' ')).contains(QLatin1String("Dante"));
        else if (a == QLatin1String("recvonly"))
            direction = DB_SDP_DIRECTION_RECVONLY;
        else if (a == QLatin1String("sendrecv"))
            direction = DB_SDP_DIRECTION_SENDRECV;
        else if (a == QLatin1String("sendonly"))
            direction = DB_SDP_DIRECTION_SENDONLY;
        else if (a.startsWith(QLatin1String("rtpmap:")))
            channels = value.section(QLatin1Char('/'), 2).toUInt();
        else if (a.startsWith(QLatin1String("ptime:")))
            ptime = uint32_t(std::lround(value.toDouble() * 1000.0));
        else if (a.startsWith(QLatin1String("mediaclk:direct=")))
            offset = value.mid(7).toUInt();
        else if (a.startsWith(QLatin1String("ts-refclk:ptp="))) {
            // The prefix is 14 characters long; what follows is standard, clock identity and
            // domain. The identity 00-1D-C1-FF-FE-12-34-56 has eight bytes; leaving out the FF-FE
            // in the middle gives the six the record keeps, 001dc1123456.
            const QStringList parts = a.mid(14).split(QLatin1Char(':'));
            const QByteArray id = QByteArray::fromHex(parts.value(1).remove(QLatin1Char('-')).toLatin1());
            gm = id.left(3) + id.mid(5, 3);
            // The domain may be a bare "0" or be written as "domain-nmbr=3"; the prefix is removed
            // so that just "3" remains. Without a third part the domain is empty.
            domain = parts.value(2);
            domain.remove(QRegularExpression(QStringLiteral("^domain-(nmbr|name)=")));
        }
    }
    QCOMPARE(d.dante_keyword, dante);
    QCOMPARE(d.direction, direction);
    QCOMPARE(QString::number(d.packet_time_us), QString::number(ptime));
    QCOMPARE(d.media_clock_offset, offset);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(d.ptp_grandmaster), 6).toHex(), gm.toHex());
    QCOMPARE(QString::fromLatin1(d.ptp_domain), domain);
    const QString mime = First(f, QStringLiteral("sdp.mime.type"));
    // Without a format tshark shows no type, and the record must then hold 0 bits; "L0" makes the
    // two sides equal.
    QCOMPARE(QStringLiteral("L%1").arg(d.bits_per_sample), mime.isEmpty() ? QStringLiteral("L0") : mime);
    const QString rate = First(f, QStringLiteral("sdp.sample_rate"));
    QCOMPARE(QString::number(d.sample_rate), rate.isEmpty() ? QStringLiteral("0") : rate);
    QCOMPARE(uint32_t(d.channels), channels);
}

void TestAes67Sap::announcementsAsTsharkReadsThem()
{
    CFarCapture capture;
    QString error;
    // The capture starts before the listener and the script, so the first announcement is already
    // in it. All occurrences of a field are printed, joined by "|", which the split below relies
    // on. The duration stops tshark by itself after 120 s if the test ends early.
    QVERIFY2(capture.Start(m_link, QStringLiteral("udp port 9875"), kFields, &error,
                           {QStringLiteral("-E"), QStringLiteral("occurrence=a"), QStringLiteral("-E"),
                            QStringLiteral("aggregator=|"), QStringLiteral("-a"), QStringLiteral("duration:120")}),
             qPrintable(error));

    Recorder recorder;
    db_browse_sap *sap = OpenListener(&recorder);
    QVERIFY(sap);
    std::vector<Handled> handled;
    const QStringList expect = Announce(sap, QStringLiteral("fields"), &handled);
    // The announcements leave the far end before the script ends; the end
    // marker comes after them.
    QVERIFY2(capture.Finish(&error), qPrintable(error));

    QList<Frame> frames;
    // Columns come in the order of kFields, so that list is both the request to tshark and the key
    // to its rows.
    for (const QStringList &cols : capture.Rows()) {
        Frame f;
        for (int i = 0; i < kFields.size(); i++)
            f[kFields[i]] = cols.value(i).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        frames << f;
    }

    QVERIFY(!expect.isEmpty());
    // Equal counts are required before the loop below uses one index for expectation, packet and
    // frame.
    QCOMPARE(frames.size(), expect.size());
    QCOMPARE(int(handled.size()), expect.size());

    // Notifications per packet, in order.
    size_t next = 0;
    // Packets marked "dropped" or "none" use up no notification, so next falls behind i. After
    // added, none, changed, the third packet is matched with the second event.
    for (int i = 0; i < expect.size(); i++) {
        const QString &want = expect[i];
        const Handled &h = handled[size_t(i)];
        const Frame &f = frames[i];
        if (want == QLatin1String("dropped")) {
            AUD_COMPARE(h.result, AUD_ERR_INVALIDDATA);
            // The judge agrees why: no payload type, or an encrypted packet.
            QVERIFY2(First(f, QStringLiteral("sap.payload_type")).isEmpty() ||
                         First(f, QStringLiteral("sap.flags.e")) == QLatin1String("1"),
                     qPrintable(QStringLiteral("packet %1").arg(i)));
            continue;
        }
        AUD_COMPARE(h.result, AUD_SUCCESS);
        CompareWithFrame(h.record, f);
        if (want == QLatin1String("none"))
            continue;
        QVERIFY2(next < recorder.events.size(), qPrintable(QStringLiteral("no notification for packet %1").arg(i)));
        const Event &ev = recorder.events[next++];
        // Any word other than "added" or "changed" is taken as a removal here; "dropped" and
        // "none" have already been dealt with.
        const int action = want == QLatin1String("added")     ? DB_BROWSE_SAP_ADDED
                           : want == QLatin1String("changed") ? DB_BROWSE_SAP_CHANGED
                                                              : DB_BROWSE_SAP_REMOVED;
        QCOMPARE(ev.action, action);
        // The identity must match for every notification, whereas the full set of fields is
        // compared only for added and changed sessions.
        QVERIFY(db_sap_session_same(&ev.session, &h.record));
        if (action != DB_BROWSE_SAP_REMOVED)
            CompareWithFrame(ev.session, f);
    }
    // Every notification must have been claimed by a packet; a surplus one fails here.
    QCOMPARE(recorder.events.size(), next);
    QCOMPARE(recorder.userData, static_cast<void *>(&recorder));
    // The first session stays (changed once), the second was deleted.
    QCOMPARE(db_browse_sap_get_num_sessions(sap), 1u);
    AUD_COMPARE(db_browse_sap_clear(sap), AUD_SUCCESS);
    QCOMPARE(db_browse_sap_get_num_sessions(sap), 0u);
    AUD_COMPARE(db_browse_sap_close(sap), AUD_SUCCESS);
    AUD_COMPARE(db_browse_sap_get_socket(sap), AUD_SOCKET_INVALID);
    db_browse_sap_free(sap);
}

// The script announces more than the list may hold. Further sessions are turned away: they push
// out no older session and raise no notification.
void TestAes67Sap::sessionListIsBounded()
{
    Recorder recorder;
    db_browse_sap *sap = OpenListener(&recorder);
    QVERIFY(sap);
    std::vector<Handled> handled;
    const QStringList expect = Announce(sap, QStringLiteral("bound"), &handled);
    QCOMPARE(int(handled.size()), expect.size());
    QCOMPARE(expect.count(QStringLiteral("added")), DB_BROWSE_SAP_MAX_SESSIONS);
    QCOMPARE(db_browse_sap_get_num_sessions(sap), uint32_t(DB_BROWSE_SAP_MAX_SESSIONS));
    QCOMPARE(int(recorder.events.size()), DB_BROWSE_SAP_MAX_SESSIONS);
    // The first DB_BROWSE_SAP_MAX_SESSIONS packets fill the list, so every packet from that index
    // on must report that there is no room.
    for (size_t i = DB_BROWSE_SAP_MAX_SESSIONS; i < handled.size(); i++)
        AUD_COMPARE(handled[i].result, AUD_ERR_NOBUFS);
    db_browse_sap_free(sap); // with sessions and an open socket
}

void TestAes67Sap::silentSessionAges()
{
    // No interface fixed: the first of the library's list, which puts the
    // link before loopback.
    Recorder recorder;
    db_browse_sap *sap = OpenListener(&recorder, false);
    QVERIFY(sap);
    // Has to stay well above the time Announce spends after the packet, about 0.4 s for its quiet
    // waits, or the session would already be due at the first call to age.
    const aud_utime limit = {2, 0};
    AUD_COMPARE(db_browse_sap_set_age_limit(sap, &limit), AUD_SUCCESS);
    aud_utime deadline;
    AUD_COMPARE(db_browse_sap_get_next_deadline(sap, &deadline), AUD_SUCCESS);
    // With no session in the list there is nothing to wait for, which shows as a deadline of 0
    // seconds.
    QCOMPARE(deadline.tv_sec, 0);

    std::vector<Handled> handled;
    aud_utime before;
    // Taken before the packet, as the lower bound of the deadline; the time after it plus the
    // limit is the upper one. If before is 100.0, the packet comes at 100.3 and now is 100.9, a
    // deadline of 102.3 lies between 100.0 and 102.9.
    aud_time_now(&before);
    QCOMPARE(Announce(sap, QStringLiteral("age"), &handled), QStringList{QStringLiteral("added")});
    QCOMPARE(recorder.events.size(), size_t(1));

    // Not yet silent long enough: stays.
    AUD_COMPARE(db_browse_sap_age(sap), AUD_SUCCESS);
    QCOMPARE(db_browse_sap_get_num_sessions(sap), 1u);
    AUD_COMPARE(db_browse_sap_get_next_deadline(sap, &deadline), AUD_SUCCESS);
    aud_utime now;
    aud_time_now(&now);
    QVERIFY(aud_utime_compare(&deadline, &before) > 0);
    aud_utime latest;
    aud_utime_add(&latest, &now, &limit);
    QVERIFY(aud_utime_compare(&deadline, &latest) <= 0);

    // Wait until the deadline has passed (bounded), then age.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        aud_time_now(&now);
        if (aud_utime_compare(&now, &deadline) > 0 || timer.elapsed() > 5000)
            break;
        QThread::msleep(20);
    }
    QThread::msleep(20);
    AUD_COMPARE(db_browse_sap_age(sap), AUD_SUCCESS);
    QCOMPARE(recorder.events.size(), size_t(2));
    QCOMPARE(recorder.events[1].action, int(DB_BROWSE_SAP_REMOVED));
    // The session id must agree with the one the script's "age" scenario announces; it shows that
    // the removal still carries the session's description.
    QCOMPARE(recorder.events[1].session.sdp.origin_session_id, uint64_t(4242));
    QCOMPARE(db_browse_sap_get_num_sessions(sap), 0u);
    db_browse_sap_free(sap);
}

void TestAes67Sap::openRefusals()
{
    // A listener works without an owner, and closing one that was never opened is reported as an
    // error.
    db_browse_sap *sap = nullptr;
    AUD_COMPARE(db_browse_sap_new(nullptr, &sap), AUD_SUCCESS);
    AUD_COMPARE(db_browse_sap_close(sap), AUD_ERR_SOCKTNOSUPPORT);
    QVERIFY(m_link.Enter(CNetnsLink::eNear));
    db_browse_sap_set_network(sap, 0, 0);
    // Results are only collected here and compared after Leave: a failed comparison returns from
    // the test, which would leave the thread in the near namespace for the tests that follow.
    const aud_error noNetwork = db_browse_sap_open(sap, DB_BROWSE_SAP_GROUP);
    db_browse_sap_set_network(sap, 1, 999999);
    const aud_error noInterface = db_browse_sap_open(sap, DB_BROWSE_SAP_GROUP);
    const aud_socket afterFailure = db_browse_sap_get_socket(sap);
    m_link.Leave();
    AUD_COMPARE(noNetwork, AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(noInterface, AUD_ERR_NODEV);
    AUD_COMPARE(afterFailure, AUD_SOCKET_INVALID);
    db_browse_sap_free(sap);
}

// The owner may be woken for a datagram that another listener on the shared
// port has taken: the read must come back at once, not hold its thread.
void TestAes67Sap::readWithNothingWaiting()
{
    Recorder recorder;
    db_browse_sap *sap = OpenListener(&recorder);
    QVERIFY(sap);
    aud_socket_set set;
    aud_socket_set_zero(&set);
    AUD_COMPARE(db_browse_sap_get_sockets(sap, &set), AUD_SUCCESS);
    QCOMPARE(set.read.count, 1);
    // Owners wait on this set, so it must hold the listener's socket and nothing else.
    QCOMPARE(set.read.fds[0], db_browse_sap_get_socket(sap));
    QElapsedTimer timer;
    timer.start();
    // Called without waiting for readability first, as after a wake-up whose datagram is already
    // gone.
    AUD_COMPARE(db_browse_sap_process(db_browse_sap_get_socket(sap), sap), AUD_ERR_TIMEDOUT);
    QVERIFY(timer.elapsed() < 30000); // came back rather than blocking for good
    // A descriptor other than the listener's own must be refused, not read.
    AUD_COMPARE(db_browse_sap_process(db_browse_sap_get_socket(sap) + 100, sap), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(recorder.events.size(), size_t(0));
    db_browse_sap_free(sap);
}

// A browser created with the AES67 type listens on network 0's interface and
// reports sessions through the callback that reports devices, with its own
// user data; silent sessions age out in its processing passes, and its next
// deadline wakes the owner for that.
void TestAes67Sap::browserReportsSessions()
{
    const QByteArray ifname = m_link.Interface(CNetnsLink::eNear).toLatin1();
    db_browse *browse = nullptr;
    AUD_COMPARE(db_browse_new(nullptr, DB_BROWSE_TYPE_AES67, &browse), AUD_SUCCESS);
    std::vector<BrowserEvent> events;
    db_browse_set_device_changed_callback(browse, OnBrowserChanged);
    db_browse_config config;
    db_browse_config_init(&config);

    // An interface that does not exist: refused, and nothing left open.
    config.interface_indexes[0] = 999999;
    QVERIFY(m_link.Enter(CNetnsLink::eNear));
    // The same browser is started again after the refusal, so a failed start must leave it in a
    // state from which it can start.
    const aud_error missing = db_browse_start_config(browse, &config);
    config.interface_indexes[0] = if_nametoindex(ifname.constData());
    const aud_error started = db_browse_start_config(browse, &config);
    m_link.Leave();
    AUD_COMPARE(missing, AUD_ERR_NODEV);
    AUD_COMPARE(started, AUD_SUCCESS);
    // Set after the start: sessions announced from now on carry it.
    db_browse_set_user_data(browse, &events);

    // One turn of an owner's loop: wait for the socket or the browser's deadline, whichever is
    // sooner, then process. With a limit of 0.2 s and a deadline 0.05 s away it waits 0.05 s. It
    // processes after a timeout too, with nothing marked ready, because that pass is what removes
    // silent sessions.
    const auto step = [browse](const aud_utime &limit) {
        aud_socket_set set, ready;
        aud_socket_set_zero(&set);
        aud_socket_set_zero(&ready);
        if (db_browse_get_sockets(browse, &set) != AUD_SUCCESS || set.read.count != 1)
            return false;
        aud_utime wait = limit;
        int has = 0;
        const aud_utime due = db_browse_get_next_timeout(browse, &has);
        if (has && aud_utime_compare(&due, &wait) < 0)
            wait = due;
        const bool readable = aud_socket_set_wait(&set, &wait, &ready) == AUD_SUCCESS;
        db_browse_process(browse, &ready, nullptr);
        return readable;
    };
    const QStringList expect = Announce(QStringLiteral("fields"), step);
    QVERIFY(!expect.isEmpty());
    // The same scenario as in the capture test. Packets that are dropped or change nothing must
    // not appear here, and the changed session is reported under its new name.
    const QStringList want{QStringLiteral("added Stage Left"), QStringLiteral("added Foyer"),
                           QStringLiteral("changed Stage Left 2"), QStringLiteral("removed Foyer")};
    QStringList seen;
    for (const BrowserEvent &e : events) {
        QCOMPARE(e.kind, uint32_t(DB_BROWSE_CHANGE_AES67_SESSION));
        QCOMPARE(e.userData, static_cast<void *>(&events));
        seen << QStringLiteral("%1 %2")
                    .arg(e.action == DB_BROWSE_ADDED     ? "added"
                         : e.action == DB_BROWSE_CHANGED ? "changed"
                                                         : "removed",
                         QString::fromLatin1(e.sessionName));
    }
    QCOMPARE(seen, want);
    QCOMPARE(db_browse_sap_get_num_sessions(db_browse_get_sap(browse)), 1u);

    // Ageing: the owner's deadline falls within the limit, and waiting for
    // it (bounded) ends with the session removed.
    const aud_utime limit = {1, 0};
    // Lowered with the session already in the list, so the limit must also apply to sessions heard
    // before it was set.
    AUD_COMPARE(db_browse_sap_set_age_limit(db_browse_get_sap(browse), &limit), AUD_SUCCESS);
    int has = 0;
    const aud_utime due = db_browse_get_next_timeout(browse, &has);
    QCOMPARE(has, 1);
    QVERIFY(aud_utime_compare(&due, &limit) <= 0);
    QElapsedTimer timer;
    timer.start();
    const aud_utime most = {3, 0};
    // Each step may wait up to 3 s but is cut short by the browser's deadline, so the removal is
    // expected after about a second. The loop ends at the first new event, or after 5 s have
    // passed.
    while (events.size() == size_t(want.size()) && timer.elapsed() < 5000)
        step(most);
    QCOMPARE(events.size(), size_t(want.size() + 1));
    QCOMPARE(events.back().action, int(DB_BROWSE_REMOVED));
    QCOMPARE(events.back().sessionName, QByteArray("Stage Left 2"));
    QCOMPARE(db_browse_sap_get_num_sessions(db_browse_get_sap(browse)), 0u);
    // Preset to 1 so that the check shows the call writes 0 itself when no session is left to age.
    has = 1;
    db_browse_get_next_timeout(browse, &has);
    QCOMPARE(has, 0);

    AUD_COMPARE(db_browse_stop(browse), AUD_SUCCESS);
    aud_socket_set set;
    aud_socket_set_zero(&set);
    // After the stop there is no socket to hand out, and asking for one is a wrong state rather
    // than an empty set.
    AUD_COMPARE(db_browse_get_sockets(browse, &set), AUD_ERR_INVALIDSTATE);
    AUD_COMPARE(db_browse_free(browse), AUD_SUCCESS);
}

TZN_TEST_GUILESS_MAIN(TestAes67Sap)
#include "tst_aes67_sap.moc"
