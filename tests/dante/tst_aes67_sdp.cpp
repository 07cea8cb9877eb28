// SAP header checks and the SDP reader of AES67 announcements. Every input
// goes in through a heap buffer of exactly its size, so that a read past the
// end shows under the address sanitizer.

#include "aes67_sdp.h"

#include "aud_compare.h"

#include "test_main.h"

#include <QtTest>

#include <arpa/inet.h>
#include <cstring>
#include <memory>

namespace {

// A typical AES67 description as a Dante device announces it.
QStringList BaseLines()
{
    return {QStringLiteral("v=0"),
            QStringLiteral("o=- 1311738121 1311738122 IN IP4 192.168.1.10"),
            QStringLiteral("s=Stage Left"),
            QStringLiteral("i=2 channels: Left, Right"),
            QStringLiteral("c=IN IP4 239.69.1.10/32"),
            QStringLiteral("t=0 0"),
            QStringLiteral("a=keywds:Dante"),
            QStringLiteral("a=recvonly"),
            QStringLiteral("m=audio 5004 RTP/AVP 96"),
            QStringLiteral("i=Main mix"),
            QStringLiteral("c=IN IP4 239.69.1.11/16"),
            QStringLiteral("a=rtpmap:96 L24/48000/2"),
            QStringLiteral("a=sync-time:0"),
            QStringLiteral("a=ptime:1"),
            QStringLiteral("a=mediaclk:direct=963214424"),
            QStringLiteral("a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:0")};
}

// Edits of the base: "N:text" replaces line N, "+N:text" inserts before line
// N ("+:text" appends), "-N" removes line N. Applied in order.
QByteArray Description(const QStringList &edits, const char *eol = "\r\n")
{
    QStringList lines = BaseLines();
    // Each index refers to the list as the earlier edits left it. Inserting at 6, 7 and 8 in turn
    // therefore puts three new lines one after the other.
    for (const QString &edit : edits) {
        const int colon = edit.indexOf(QLatin1Char(':'));
        if (edit.startsWith(QLatin1Char('-'))) {
            lines.removeAt(edit.mid(1).toInt());
        } else if (edit.startsWith(QLatin1Char('+'))) {
            const QString at = edit.mid(1, colon - 1);
            if (at.isEmpty())
                lines.append(edit.mid(colon + 1));
            else
                lines.insert(at.toInt(), edit.mid(colon + 1));
        } else {
            lines[edit.left(colon).toInt()] = edit.mid(colon + 1);
        }
    }
    // The last line gets its end too; the test of an unfinished last line cuts it off again.
    return (lines.join(QLatin1String(eol)) + QLatin1String(eol)).toLatin1();
}

// Builds the header in wire order: flags, length of the authentication data in 32-bit words, hash
// and source with the high byte first, authentication data, then the payload type with its zero
// byte. The defaults give a version 1 announcement from 10.0.0.2.
QByteArray SapPacket(const QByteArray &sdp, quint8 flags = 0x20, quint16 hash = 0x1234,
                     quint32 source = 0x0A000002, int authWords = 0, const QByteArray &type = "application/sdp")
{
    QByteArray p;
    p.append(char(flags)).append(char(authWords)).append(char(hash >> 8)).append(char(hash & 0xFF));
    for (int i = 3; i >= 0; i--)
        p.append(char((source >> (8 * i)) & 0xFF));
    // Three words give the twelve bytes 0x40 to 0x4B, so a reader that does not skip them finds
    // neither a payload type nor a description there.
    for (int i = 0; i < 4 * authWords; i++)
        p.append(char(0x40 + i));
    // A null array leaves out the type together with its zero byte; an empty array that is not
    // null would still write the zero byte.
    if (!type.isNull())
        p.append(type).append('\0');
    return p + sdp;
}

// One value of the description by name, as text.
QString Field(const db_sap_session &s, const QString &name)
{
    const db_sdp_description &d = s.sdp;
    auto ip = [](const uint8_t *a) { return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]); };
    // Both flag words are given in hex without a prefix, so "lines=f" means that exactly the
    // lowest four bits are set.
    if (name == QLatin1String("lines"))
        return QString::number(d.line_flags, 16);
    if (name == QLatin1String("attrs"))
        return QString::number(d.attribute_flags, 16);
    if (name == QLatin1String("id"))
        return QString::number(d.origin_session_id);
    if (name == QLatin1String("version"))
        return QString::number(d.origin_session_version);
    if (name == QLatin1String("origin"))
        return ip(d.origin_address);
    if (name == QLatin1String("user"))
        return QString::fromLatin1(d.origin_username);
    if (name == QLatin1String("name"))
        return QString::fromLatin1(d.session_name);
    if (name == QLatin1String("info"))
        return QString::fromLatin1(d.session_info);
    if (name == QLatin1String("conn"))
        return QStringLiteral("%1/%2/%3").arg(ip(d.connection_address)).arg(d.connection_ttl).arg(d.connection_num_addresses);
    if (name == QLatin1String("dante"))
        return QString::number(d.dante_keyword);
    if (name == QLatin1String("format"))
        return QStringLiteral("L%1/%2/%3").arg(d.bits_per_sample).arg(d.sample_rate).arg(d.channels);
    if (name == QLatin1String("ptime"))
        return QString::number(d.packet_time_us);
    if (name == QLatin1String("port"))
        return QStringLiteral("%1/%2").arg(d.media_port).arg(d.media_num_ports);
    if (name == QLatin1String("dir"))
        return QString::number(d.direction);
    if (name == QLatin1String("pt"))
        return QString::number(d.payload_type);
    if (name == QLatin1String("gm"))
        return QByteArray(reinterpret_cast<const char *>(d.ptp_grandmaster), 6).toHex();
    if (name == QLatin1String("domain"))
        return QString::fromLatin1(d.ptp_domain);
    if (name == QLatin1String("mediaclk"))
        return QString::number(d.media_clock_offset);
    if (name == QLatin1String("title"))
        return QString::fromLatin1(d.media_title);
    // A misspelt name in a table gives a text that matches no sensible expectation, so the row
    // fails instead of passing unchecked.
    return QStringLiteral("<unknown field %1>").arg(name);
}

// The copy has no zero byte after the text, so the reader has to go by the length alone. An empty
// text still gets a one-byte buffer, but is passed with length 0.
aud_error ParseExact(const QByteArray &bytes, db_sap_session *s)
{
    std::unique_ptr<char[]> exact(new char[bytes.size() ? bytes.size() : 1]);
    memcpy(exact.get(), bytes.constData(), bytes.size());
    return sdp_parse(s, exact.get(), bytes.size());
}

} // namespace

// The header test covers the packet around the description, the description test the text itself,
// and the last test the limits of the text fields. The first two take their rows from the _data
// methods.
class TestAes67Sdp : public QObject
{
    Q_OBJECT

private slots:
    void header_data();
    void header();
    void description_data();
    void description();
    void textFieldsStayInside();
};

void TestAes67Sdp::header_data()
{
    // Check is the result expected from sap_header_check, parse the one from
    // get_sdp_parsed_structure, with 0 for success. Whatever code the header check gives, parsing
    // turns it into AUD_ERR_INVALIDDATA; an error of the description itself comes through
    // unchanged, as the last row shows.
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("parse");

    const QByteArray sdp = Description({});
    QTest::newRow("announcement") << SapPacket(sdp) << 0 << 0;
    // Three words are 12 bytes, so the payload type starts at byte 20 instead of byte 8.
    QTest::newRow("with authentication data") << SapPacket(sdp, 0x20, 7, 1, 3) << 0 << 0;
    // A bare header with nothing after it has a result of its own, unlike the other malformed
    // packets.
    QTest::newRow("8 bytes") << SapPacket(QByteArray(), 0x20, 1, 1, 0, QByteArray()) << int(AUD_ERR_NODATA)
                             << int(AUD_ERR_INVALIDDATA);
    // The version is in the top three bits of the flags: 0x20 is version 1 and 0x40 version 2. In
    // the next two rows 0x22 adds the encryption bit and 0x21 the compression bit.
    QTest::newRow("version 2") << SapPacket(sdp, 0x40) << int(AUD_ERR_NOTSUPPORTED) << int(AUD_ERR_INVALIDDATA);
    QTest::newRow("encrypted") << SapPacket(sdp, 0x22) << int(AUD_ERR_NOTSUPPORTED) << int(AUD_ERR_INVALIDDATA);
    QTest::newRow("compressed") << SapPacket(sdp, 0x21) << int(AUD_ERR_NOTSUPPORTED) << int(AUD_ERR_INVALIDDATA);
    QTest::newRow("zero hash") << SapPacket(sdp, 0x20, 0) << int(AUD_ERR_INVALIDDATA) << int(AUD_ERR_INVALIDDATA);
    QTest::newRow("zero source") << SapPacket(sdp, 0x20, 1, 0) << int(AUD_ERR_INVALIDDATA) << int(AUD_ERR_INVALIDDATA);
    // The ninth byte takes the packet past the bare-header case. The length byte then claims 255
    // words, or 1020 bytes, of which only one is there.
    QTest::newRow("authentication past the end")
        << SapPacket(QByteArray(), 0x20, 1, 1, 0, QByteArray()).append(char(0)).replace(1, 1, "\xFF")
        << int(AUD_ERR_INVALIDDATA) << int(AUD_ERR_INVALIDDATA);
    // The description follows the header directly here; the check insists on a payload type in
    // front of it.
    QTest::newRow("no payload type") << SapPacket(sdp, 0x20, 1, 1, 0, QByteArray()) << int(AUD_ERR_INVALIDDATA)
                                     << int(AUD_ERR_INVALIDDATA);
    // Differs from the accepted type in its last letter only, so the whole name has to be
    // compared.
    QTest::newRow("other payload type") << SapPacket(sdp, 0x20, 1, 1, 0, "application/sdq")
                                        << int(AUD_ERR_INVALIDDATA) << int(AUD_ERR_INVALIDDATA);
    QTest::newRow("payload type without text") << SapPacket(QByteArray()) << int(AUD_ERR_INVALIDDATA)
                                               << int(AUD_ERR_INVALIDDATA);
    QTest::newRow("description refused") << SapPacket("v=1\r\n") << 0 << int(AUD_ERR_NOTSUPPORTED);
}

void TestAes67Sdp::header()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, check);
    QFETCH(int, parse);
    // Allocated to the exact packet size, so the sanitizer catches a read even one byte past it.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[packet.size()]);
    memcpy(exact.get(), packet.constData(), packet.size());
    AUD_COMPARE(sap_header_check(exact.get(), packet.size()), check);
    db_sap_session s;
    // Filled with a pattern, so that a field the parser leaves unset on success does not pass for
    // a zero.
    memset(&s, 0xEE, sizeof s);
    AUD_COMPARE(get_sdp_parsed_structure(exact.get(), packet.size(), &s), parse);
    if (parse == AUD_SUCCESS) {
        AUD_COMPARE(s.message_type, DB_SAP_MESSAGE_ANNOUNCEMENT);
        // The hash is sent high byte first. The casts to uchar keep a byte of 0x80 or more from
        // becoming negative before it is shifted and combined.
        QCOMPARE(s.message_id_hash, quint16((uchar(packet[2]) << 8) | uchar(packet[3])));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.source), 4), packet.mid(4, 4));
        // The right name shows that the description was found behind the header, also in the row
        // with authentication data.
        QCOMPARE(Field(s, QStringLiteral("name")), QStringLiteral("Stage Left"));
    }
}

void TestAes67Sdp::description_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("expect"); // "field=value;..." checked after success

    QTest::newRow("aes67 description")
        << Description({}) << 0
        << QStringLiteral("lines=f;attrs=f;id=1311738121;version=1311738122;origin=192.168.1.10;user=-;"
                          "name=Stage Left;info=2 channels: Left, Right;conn=239.69.1.10/32/1;dante=1;"
                          "format=L24/48000/2;ptime=1000;port=5004/1;dir=1;pt=96;gm=001dc1123456;domain=0;"
                          "mediaclk=963214424;title=Main mix");
    QTest::newRow("line feeds only") << Description({}, "\n") << 0 << QStringLiteral("lines=f;attrs=f");

    // Packet time: the digits after the point count by their place.
    QTest::newRow("ptime 0.125") << Description({QStringLiteral("13:a=ptime:0.125")}) << 0 << QStringLiteral("ptime=125");
    QTest::newRow("ptime 0.5") << Description({QStringLiteral("13:a=ptime:0.5")}) << 0 << QStringLiteral("ptime=500");
    QTest::newRow("ptime 0.25") << Description({QStringLiteral("13:a=ptime:0.25")}) << 0 << QStringLiteral("ptime=250");
    // 4.0625 ms is 4062.5 microseconds; the part below one microsecond is cut, not rounded up.
    QTest::newRow("ptime 4.0625") << Description({QStringLiteral("13:a=ptime:4.0625")}) << 0
                                  << QStringLiteral("ptime=4062");
    QTest::newRow("ptime without number") << Description({QStringLiteral("13:a=ptime:.5")})
                                          << int(AUD_ERR_INVALIDDATA) << QString();
    // Inserted right behind the base's own ptime line, so the first value has to stay.
    QTest::newRow("second ptime ignored")
        << Description({QStringLiteral("+14:a=ptime:0.333")}) << 0 << QStringLiteral("ptime=1000");

    // Sample format.
    QTest::newRow("rtpmap without channels ignored")
        << Description({QStringLiteral("11:a=rtpmap:96 L24/48000")}) << 0 << QStringLiteral("attrs=e;format=L0/0/0");
    QTest::newRow("rtpmap L16 8 channels")
        << Description({QStringLiteral("11:a=rtpmap:96 L16/44100/8")}) << 0 << QStringLiteral("format=L16/44100/8");
    // A format that cannot be used is skipped without refusing the description: the lowest
    // attribute bit stays clear, turning f into e, and the format fields stay 0.
    QTest::newRow("rtpmap other encoding") << Description({QStringLiteral("11:a=rtpmap:96 L20/48000/2")}) << 0
                                           << QStringLiteral("attrs=e;format=L0/0/0");
    // The mapping is for payload type 97 while the media line names 96, so it does not describe
    // this stream.
    QTest::newRow("rtpmap other payload type") << Description({QStringLiteral("11:a=rtpmap:97 L24/48000/2")}) << 0
                                               << QStringLiteral("attrs=e;format=L0/0/0");

    // Addresses.
    QTest::newRow("ipv6 origin") << Description({QStringLiteral("1:o=- 1 1 IN IP6 2001:db8::1")})
                                 << int(AUD_ERR_NOTSUPPORTED) << QString();
    QTest::newRow("ipv6 connection") << Description({QStringLiteral("4:c=IN IP6 ff0e::101")})
                                     << int(AUD_ERR_NOTSUPPORTED) << QString();
    QTest::newRow("origin id not a number") << Description({QStringLiteral("1:o=- 12x 1 IN IP4 10.0.0.1")})
                                            << int(AUD_ERR_INVALIDDATA) << QString();
    // This is 2 to the power of 64, one more than fits; the next row uses the largest value that
    // does fit and must be accepted unchanged.
    QTest::newRow("origin id past 64 bits")
        << Description({QStringLiteral("1:o=- 18446744073709551616 1 IN IP4 10.0.0.1")}) << int(AUD_ERR_INVALIDDATA)
        << QString();
    QTest::newRow("origin largest id")
        << Description({QStringLiteral("1:o=alice 18446744073709551615 0 IN IP4 10.0.0.1")}) << 0
        << QStringLiteral("id=18446744073709551615;version=0;user=alice");
    QTest::newRow("origin five tokens") << Description({QStringLiteral("1:o=- 1 1 IN IP4")})
                                        << int(AUD_ERR_INVALIDDATA) << QString();
    QTest::newRow("connection ttl and count")
        << Description({QStringLiteral("4:c=IN IP4 239.1.2.3/15/3")}) << 0 << QStringLiteral("conn=239.1.2.3/15/3");
    // The audio section's own connection line is removed as well, so the values can only come from
    // the plain address: no TTL gives 0, no count gives 1.
    QTest::newRow("connection plain address") << Description({QStringLiteral("4:c=IN IP4 10.1.2.3"), QStringLiteral("-10")})
                                              << 0 << QStringLiteral("conn=10.1.2.3/0/1");
    QTest::newRow("connection four parts") << Description({QStringLiteral("4:c=IN IP4 239.1.2.3/15/3/1")})
                                           << int(AUD_ERR_INVALIDDATA) << QString();
    // 255 is the largest TTL that fits in one byte, so this is the first value past the range.
    QTest::newRow("connection ttl 256") << Description({QStringLiteral("4:c=IN IP4 239.1.2.3/256")})
                                        << int(AUD_ERR_INVALIDDATA) << QString();
    // The payload type is changed in both lines, because the mapping counts only if it matches the
    // media line.
    QTest::newRow("media port count") << Description({QStringLiteral("8:m=audio 5004/2 RTP/AVP 97"),
                                                      QStringLiteral("11:a=rtpmap:97 L24/48000/2")})
                                      << 0 << QStringLiteral("port=5004/2;pt=97;format=L24/48000/2");

    // Keywords: the whole word only.
    QTest::newRow("keyword Dan") << Description({QStringLiteral("6:a=keywds:Dan")}) << 0 << QStringLiteral("dante=0");
    QTest::newRow("keyword DanteX") << Description({QStringLiteral("6:a=keywds:DanteX")}) << 0 << QStringLiteral("dante=0");
    QTest::newRow("keyword among others") << Description({QStringLiteral("6:a=keywds:AES67 Dante")}) << 0
                                          << QStringLiteral("dante=1");
    QTest::newRow("keywords without colon") << Description({QStringLiteral("6:a=keywds")}) << int(AUD_ERR_INVALIDDATA)
                                            << QString();

    // Reference clock.
    QTest::newRow("clock with domain number")
        << Description({QStringLiteral("15:a=ts-refclk:ptp=IEEE1588-2008:AC-DE-48-FF-FE-00-11-22:domain-nmbr=3")}) << 0
        << QStringLiteral("attrs=f;gm=acde48001122;domain=3");
    QTest::newRow("clock without domain")
        << Description({QStringLiteral("15:a=ts-refclk:ptp=IEEE1588-2008:AC-DE-48-FF-FE-00-11-22")}) << 0
        << QStringLiteral("attrs=f;domain=");
    // The two middle bytes are 01-02 instead of FF-FE, so no six-byte address can be taken out.
    // The attribute is skipped, leaving its bit clear (b instead of f) and the clock zero, while
    // the description is still accepted.
    QTest::newRow("clock not from an EUI-48")
        << Description({QStringLiteral("15:a=ts-refclk:ptp=IEEE1588-2008:AC-DE-48-01-02-00-11-22:0")}) << 0
        << QStringLiteral("attrs=b;gm=000000000000");
    QTest::newRow("clock of another standard")
        << Description({QStringLiteral("15:a=ts-refclk:ptp=IEEE1588-2019:AC-DE-48-FF-FE-00-11-22:0")}) << 0
        << QStringLiteral("attrs=b");
    // Only seven bytes: an identity that is badly formed refuses the whole description, unlike a
    // well-formed one that is merely of no use.
    QTest::newRow("clock identity malformed")
        << Description({QStringLiteral("15:a=ts-refclk:ptp=IEEE1588-2008:AC-DE-48-FF-FE-00-11")})
        << int(AUD_ERR_INVALIDDATA) << QString();
    QTest::newRow("media clock not direct") << Description({QStringLiteral("14:a=mediaclk:sender")})
                                            << int(AUD_ERR_INVALIDDATA) << QString();

    // Line order.
    QTest::newRow("second audio section skipped with its attributes")
        << Description({QStringLiteral("+:m=audio 6000 RTP/AVP 96"), QStringLiteral("+:i=Second"),
                        QStringLiteral("+:a=rtpmap:96 L16/44100/8"), QStringLiteral("+:a=sendonly")})
        << 0 << QStringLiteral("port=5004/1;format=L24/48000/2;title=Main mix;dir=1");
    QTest::newRow("video section before the audio one")
        << Description({QStringLiteral("+8:m=video 5000 RTP/AVP 31"), QStringLiteral("+9:i=Camera"),
                        QStringLiteral("+10:a=rtpmap:96 L16/8000/1")})
        << 0 << QStringLiteral("port=5004/1;format=L24/48000/2;title=Main mix");
    // Reading stops without an error and keeps what it has. The line stands before the keywords
    // and the media line, so no attribute is set and the media bit is missing: 7 instead of f.
    QTest::newRow("unknown letter ends the reading")
        << Description({QStringLiteral("+6:x=extension")}) << 0 << QStringLiteral("lines=7;attrs=0;dante=0");
    // This one comes after the session attributes, so the keyword has been read, but still before
    // the media line.
    QTest::newRow("second version line ends the reading")
        << Description({QStringLiteral("+8:v=0")}) << 0 << QStringLiteral("lines=7;dante=1");
    // Repeat and zone lines and a second time line may follow the first time line; none of them
    // may keep the reader from the attributes and media behind them.
    QTest::newRow("repeated time and repeat lines")
        << Description({QStringLiteral("+6:r=7d 1h 0 25h"), QStringLiteral("+7:t=3034423619 3042462419"),
                        QStringLiteral("+8:z=2882844526 -1h")})
        << 0 << QStringLiteral("lines=f;attrs=f");
    QTest::newRow("no session name") << Description({QStringLiteral("-2")}) << int(AUD_ERR_INVALIDDATA) << QString();
    QTest::newRow("no time") << Description({QStringLiteral("-5")}) << int(AUD_ERR_INVALIDDATA) << QString();
    QTest::newRow("description ends before the session name")
        << QByteArray("v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\n") << int(AUD_ERR_INVALIDDATA) << QString();
    QTest::newRow("empty session name") << Description({QStringLiteral("2:s=")}) << int(AUD_ERR_INVALIDDATA)
                                        << QString();
    QTest::newRow("version 1") << Description({QStringLiteral("0:v=1")}) << int(AUD_ERR_NOTSUPPORTED) << QString();
    QTest::newRow("first line not version") << Description({QStringLiteral("-0")}) << int(AUD_ERR_INVALIDDATA)
                                            << QString();
    // Cutting the last two bytes leaves a complete clock attribute without its line end, and that
    // alone is enough to refuse the text.
    QTest::newRow("last line without its end") << Description({}).chopped(2) << int(AUD_ERR_INVALIDDATA) << QString();
    // The second character is not an equals sign, so this is no line of the format at all; an
    // unknown letter with one merely ends the reading.
    QTest::newRow("line without type") << Description({QStringLiteral("+6:keywds:Dante")}) << int(AUD_ERR_INVALIDDATA)
                                       << QString();
    QTest::newRow("empty text") << QByteArray() << int(AUD_ERR_INVALIDDATA) << QString();

    // Over-long values: texts are cut, other lines passed over.
    QTest::newRow("long session name cut")
        << Description({QStringLiteral("2:s=") + QString(80, QLatin1Char('N'))}) << 0
        << QStringLiteral("name=") + QString(63, QLatin1Char('N'));
    QTest::newRow("long attribute passed over")
        << Description({QStringLiteral("+7:a=x-vendor:") + QString(300, QLatin1Char('v'))}) << 0
        << QStringLiteral("dante=1;dir=1;attrs=f");
    // The origin line is too long to be read and is passed over, which leaves the description
    // without an origin, so it is refused. A user name of 100 characters still fits, as
    // textFieldsStayInside shows.
    QTest::newRow("long origin leaves no session")
        << Description({QStringLiteral("1:o=") + QString(130, QLatin1Char('u')) + QStringLiteral(" 1 1 IN IP4 10.0.0.1")})
        << int(AUD_ERR_NOTSUPPORTED) << QString();
}

void TestAes67Sdp::description()
{
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QString, expect);
    db_sap_session s;
    memset(&s, 0xEE, sizeof s);
    AUD_COMPARE(ParseExact(text, &s), result);
    // After a refusal nothing is said about the record's contents, so only the result is checked.
    if (result != AUD_SUCCESS)
        return;
    // Pairs are split at semicolons and then at the first equals sign, so an expected value may
    // contain "=" but no ";". An empty expectation checks the result alone.
    for (const QString &pair : expect.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        QCOMPARE(Field(s, pair.left(eq)), pair.mid(eq + 1));
    }
}

// A byte pattern around the record shows any write past a text field.
void TestAes67Sdp::textFieldsStayInside()
{
    // Longer than any of the text fields, but short enough for the lines still to be read, so that
    // the texts are cut rather than passed over.
    const QString long200(200, QLatin1Char('x'));
    const QByteArray text = Description({QStringLiteral("1:o=") + QString(100, QLatin1Char('u')) +
                                             QStringLiteral(" 1 1 IN IP4 10.0.0.1"),
                                         QStringLiteral("2:s=") + long200, QStringLiteral("3:i=") + long200,
                                         QStringLiteral("9:i=") + long200,
                                         QStringLiteral("15:a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:"
                                                        "domain-name=") + QString(60, QLatin1Char('d'))});
    // The two arrays next to the record catch writes beyond either end of it. Writes from one
    // field into the next stay inside the record; the length checks at the end are there for
    // those.
    struct Guarded {
        uint8_t before[64];
        db_sap_session s;
        uint8_t after[64];
    } g;
    memset(&g, 0xA5, sizeof g);
    AUD_COMPARE(ParseExact(text, &g.s), AUD_SUCCESS);
    for (uint8_t b : g.before)
        QCOMPARE(b, uint8_t(0xA5));
    for (uint8_t b : g.after)
        QCOMPARE(b, uint8_t(0xA5));
    // The record was filled with 0xA5, so a text without its closing zero byte would come out
    // longer than expected. The lengths are one below a power of two, leaving that byte its place:
    // 15, 63 and 127. For the domain, the "domain-name=" prefix is removed before the cut.
    QCOMPARE(Field(g.s, QStringLiteral("user")), QString(15, QLatin1Char('u')));
    QCOMPARE(Field(g.s, QStringLiteral("name")), QString(63, QLatin1Char('x')));
    QCOMPARE(Field(g.s, QStringLiteral("info")), QString(127, QLatin1Char('x')));
    QCOMPARE(Field(g.s, QStringLiteral("title")), QString(127, QLatin1Char('x')));
    QCOMPARE(Field(g.s, QStringLiteral("domain")), QString(15, QLatin1Char('d')));
}

TZN_TEST_APPLESS_MAIN(TestAes67Sdp)
#include "tst_aes67_sdp.moc"
