/*
 * Checks a message codec in both directions: records are encoded and compared with expected bytes,
 * and bytes are decoded and compared with the record they came from. Messages the encoder can send
 * come from the encoder, while messages that are just received are composed with a separate DER
 * writer, so the decoder is not judged by its own counterpart alone. For a few encoded PDUs,
 * openssl asn1parse gives a second opinion on the structure. The codec keeps the bulk mode and the
 * fragment slots between calls, so tests that depend on them set that state first by encoding 8/0
 * and then 8/2.
 */
#include "kaldo_codec.h"
#include "kaldo_der_builder.h"
#include "kaldo_guarded_buffer.h"

#include "test_main.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using MessagePtr = std::unique_ptr<StKaldoMessage>;

// Clears the whole record, padding included, because FirstDifference compares raw bytes and would
// otherwise report heap leftovers. Header() expects these two addresses in the openssl listings,
// so a change here has to be made there too.
MessagePtr NewMessage(int kind = 0, int subtype = 0, int sequence = 0x1234)
{
    MessagePtr m(new StKaldoMessage);
    std::memset(m.get(), 0, sizeof *m);
    m->kind = kind;
    m->subtype = subtype;
    m->sequence = sequence;
    std::memcpy(m->source, der::mac(1).constData(), KALDO_MAC_SIZE);
    std::memcpy(m->destination, der::mac(2).constData(), KALDO_MAC_SIZE);
    return m;
}

// The explicit size keeps embedded zero bytes, and the copy lets the result outlive the local
// buffer it is taken from, as happens in Encode.
QByteArray Bytes(const void *data, size_t size)
{
    return QByteArray(static_cast<const char *>(data), int(size));
}

// Copies exactly the bytes of the array: the caller keeps them within the field and sets the
// matching length member itself. No terminator is added, so text fields such as firstName rely on
// the zeroed record from NewMessage.
void SetBytes(void *field, const QByteArray &bytes)
{
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

// Bytes rise by 7 modulo 256 from the seed, so seed 3 gives 3, 10, 17 and so on. As 7 is odd, 256
// consecutive bytes are all different, and a copy that is shifted or starts at the wrong place
// shows up in a comparison.
QByteArray Pattern(int size, int seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + seed) & 0xFF);
    return out;
}

// An empty result stands for failure, since a successful PDU has at least its header. Callers that
// need to tell the failures apart pass rc, which is set in both cases.
QByteArray Encode(const StKaldoMessage &m, int *rc = nullptr, size_t capacity = 1600)
{
    std::vector<uint8_t> buffer(capacity);
    size_t length = 0;
    const int result = CKaldoCodec::pdu_encode(buffer.data(), capacity, &m, &length);
    if (rc)
        *rc = result;
    return result == 0 ? Bytes(buffer.data(), length) : QByteArray();
}

// Decodes from a buffer that ends at an inaccessible page.
int Decode(StKaldoMessage &m, const QByteArray &bytes)
{
    // The guarded copy is gone when this returns, so whatever a test reads from the record
    // afterwards must have been copied out of the input by the decoder.
    GuardedBuffer guarded(bytes);
    return CKaldoCodec::pdu_decode(&m, guarded.data(), guarded.size());
}

// Frees the element array that the decoder allocates for a 3/1 reply. The kind and subtype are
// tested first because the bodies share one union, and for another body the same bytes are no
// pointer. Clearing the pointer makes a second call harmless and lets the record compare equal to
// one that never had an array.
void Release(StKaldoMessage &m)
{
    if (m.kind == 3 && m.subtype == 1) {
        std::free(m.body.extFuncReply.elements);
        m.body.extFuncReply.elements = nullptr;
    }
}

// Bulk-transfer mode 0 and empty fragment slots.
void ResetBulkState()
{
    // Encoding is what changes the state: the bulk start sets the mode, 0 in a zeroed record, and
    // the 8/2 request after it empties the slots. The value kind must be one the encoder accepts,
    // because a bulk start that fails to encode leaves the mode as it was.
    MessagePtr start = NewMessage(8, 0);
    start->body.bulkStart.valueKind = KALDO_VALUE_NULL;
    Encode(*start);
    Encode(*NewMessage(8, 2));
}

// First differing byte of two records, for readable failures.
QString FirstDifference(const StKaldoMessage &a, const StKaldoMessage &b)
{
    // Compares the full record, so padding and unused union bytes count as well; both sides must
    // have been zeroed before their fields were set. A negative body offset in the message points
    // to a member that lies ahead of the body.
    const auto *pa = reinterpret_cast<const uint8_t *>(&a);
    const auto *pb = reinterpret_cast<const uint8_t *>(&b);
    for (size_t i = 0; i < sizeof a; ++i) {
        if (pa[i] != pb[i])
            return QStringLiteral("offset %1 (body offset %2): expected %3, decoded %4")
                .arg(i)
                .arg(qint64(i) - qint64(offsetof(StKaldoMessage, body)))
                .arg(pa[i])
                .arg(pb[i]);
    }
    return QString();
}

// ---- Composing the bodies that only devices send ---------------------------

QByteArray Value(int32_t kind, int64_t integer, const uint8_t *octets, int32_t length)
{
    // A kind other than INTEGER or OCTETS is written as NULL without complaint, so this helper
    // cannot be used to build a value of an invalid kind. The rejection tests use der::tlv for
    // that.
    switch (kind) {
    case KALDO_VALUE_INTEGER:
        return der::integer(integer);
    case KALDO_VALUE_OCTETS:
        return der::octets(Bytes(octets, size_t(length)));
    default:
        return der::null();
    }
}

// An address takes 8 bytes, two for tag and length and six of content, so the four of the 0/1 row
// make 32 bytes. A count of 0 still gives an empty SEQUENCE, not a missing one.
QByteArray MacList(const uint8_t (*macs)[KALDO_MAC_SIZE], int count)
{
    QByteArray content;
    for (int i = 0; i < count; ++i)
        content += der::octets(Bytes(macs[i], KALDO_MAC_SIZE));
    return der::seq(content);
}

QByteArray Element(const StKaldoElement &e)
{
    return Value(e.valueKind, e.value.integer, e.value.octets, e.octetLength);
}

QByteArray TrapFields(const StKaldoTrap &t)
{
    // The trap id goes out as two bytes with the high one first: 0x0C01 becomes 0C 01.
    const QByteArray id = QByteArray(1, char(t.trapId >> 8)) + char(t.trapId & 0xFF);
    QByteArray fields;
    // Trap 0x0C01 has a nested shape: one INTEGER, then an inner SEQUENCE with three INTEGERs and
    // the address. The other ids are a flat run of INTEGERs.
    if (t.trapId == 0x0C01) {
        fields = der::integer(t.fields[0])
                 + der::seq(der::integer(t.fields[1]) + der::integer(t.fields[2])
                            + der::integer(t.fields[3]) + der::octets(Bytes(t.mac, KALDO_MAC_SIZE)));
    } else {
        // The number of fields depends on the id: three for 0x0101 and 0x0501, two for the
        // remaining ones. A new id with three fields has to be added here, or its last value is
        // left out of the bytes.
        const int count = (t.trapId == 0x0101 || t.trapId == 0x0501) ? 3 : 2;
        for (int i = 0; i < count; ++i)
            fields += der::integer(t.fields[i]);
    }
    return der::octets(id) + der::seq(fields);
}

// Body fields of a received (kind, subtype), written from the record.
QByteArray ComposeFields(const StKaldoMessage &m, const std::vector<StKaldoElement> &elements)
{
    const UKaldoBody &b = m.body;
    // Kind and subtype are folded into one number, so 2/3 becomes 203 and 0/20 becomes 20. The
    // keys stay distinct as long as subtypes are below 100.
    switch (m.kind * 100 + m.subtype) {
    case 1: {
        const StKaldoSearchReply &r = b.searchReply;
        // The names are read as C strings and end at their first zero byte, which the zeroed
        // record supplies after the text that the row copied in.
        return der::integer(r.word1) + der::octets(Bytes(r.mac, KALDO_MAC_SIZE)) + der::integer(r.word2)
               + der::octets(QByteArray(r.firstName)) + der::octets(QByteArray(r.secondName))
               + MacList(r.macs, r.macCount);
    }
    case 3: case 5: case 13: case 501: case 503:
        return der::integer(b.status.status);
    case 9: {
        const StParamReply &r = b.paramReply;
        return der::integer(r.status) + der::integer(r.secondWord)
               + Value(r.valueKind, r.value.integer, r.value.octets, r.octetLength);
    }
    case 20: case 124: case 125:
        return der::integer(b.notify.first) + der::integer(b.notify.second);
    case 21: case 23: case 126:
        return der::integer(b.notify.first);
    // A stopped fan carries no fields, so the application tag is followed by empty content. It
    // needs its own case because the default branch aborts.
    case 22:
        return QByteArray();
    case 203: {
        const StFileTransferStartReply &r = b.fileStartReply;
        return der::integer(r.status) + Value(r.valueKind, r.value.integer, r.value.octets, r.octetLength);
    }
    case 205:
        return der::integer(b.fileData.a) + der::integer(b.fileData.b)
               + der::octets(Bytes(b.fileData.data, size_t(b.fileData.dataLength)));
    case 301: {
        QByteArray content;
        for (const StKaldoElement &e : elements)
            content += Element(e);
        return der::integer(b.extFuncReply.status) + der::integer(b.extFuncReply.part) + der::seq(content);
    }
    case 400:
        return TrapFields(b.trap);
    case 801: {
        const StBulkTransferStartReply &r = b.bulkStartReply;
        return der::integer(r.a) + der::integer(r.b)
               + Value(r.valueKind, r.value.integer, r.value.octets, r.octetLength)
               + der::integer(r.fragmentCount) + der::integer(r.f);
    }
    case 803:
        // The data is written at its full fixed size, whatever part of it the row filled.
        return der::integer(b.bulkDataReply.status) + der::integer(b.bulkDataReply.more)
               + der::octets(Bytes(b.bulkDataReply.data, KALDO_BULK_DATA_SIZE));
    default:
        // A row without a composer stops the run here. Returning an empty body instead would
        // surface later as a puzzling decode failure.
        qFatal("no composer for %d/%d", m.kind, m.subtype);
        return QByteArray();
    }
}

// Decides for the rows of kBodyRows whether RowBytes uses the encoder or the DER writer. It has to
// agree with what pdu_encode accepts: a pair wrongly listed here ends in the qFatal of RowBytes,
// and a pair missing here needs a case in ComposeFields.
bool IsEncodedByCodec(int kind, int subtype)
{
    switch (kind) {
    case 0:
        return subtype == 0 || subtype == 2 || subtype == 4 || subtype == 6 || subtype == 8 || subtype == 12
               || subtype == 14;
    case 2:
        return subtype == 2 || subtype == 4;
    case 3:
        return subtype == 0;
    case 5: case 8:
        return subtype == 0 || subtype == 2;
    default:
        return false;
    }
}

// ---- One row per body ----------------------------------------------------------

StExtFuncData &PortAllGet()
{
    // The request body holds just a pointer to the function data, and the fill function of a row
    // returns before the record is encoded. Static storage keeps the data alive until then, and
    // the emptiness test adds the item once however often the function is called.
    static StExtFuncData data;
    if (data.items.empty()) {
        StExtFuncItem item;
        item.indexKind = 13;
        item.index[0] = 1;
        item.index[1] = 2;
        data.items.push_back(item);
    }
    return data;
}

// One element of every value kind, plus two edge cases: an integer that needs more than 32 bits,
// and 257 octets, the length at which the decoder cuts longer values. The vector starts out
// zeroed, which the raw memory comparison in roundTrip depends on.
std::vector<StKaldoElement> SampleElements()
{
    std::vector<StKaldoElement> out(5);
    out[0].valueKind = KALDO_VALUE_INTEGER;
    out[0].value.integer = -2;
    out[1].valueKind = KALDO_VALUE_OCTETS;
    SetBytes(out[1].value.octets, "abc");
    out[1].octetLength = 3;
    out[2].valueKind = KALDO_VALUE_NULL;
    out[3].valueKind = KALDO_VALUE_INTEGER;
    out[3].value.integer = 0x123456789A;
    out[4].valueKind = KALDO_VALUE_OCTETS;
    SetBytes(out[4].value.octets, Pattern(257, 3));
    out[4].octetLength = 257;
    return out;
}

// One round-trip case. The fill function receives a zeroed record that already has its kind and
// subtype, so it sets just the members that differ from zero. A plain function pointer suffices
// because the lambdas capture nothing.
struct BodyRow {
    const char *name;
    int kind;
    int subtype;
    void (*fill)(StKaldoMessage &);
};

// A subtype may appear several times when its body has variants, as 0/8 does for its value and
// index kinds. Rows with an empty fill function stand for messages whose body has no content. A
// new row also needs support in either the encoder or ComposeFields.
const BodyRow kBodyRows[] = {
    {"0/0 search request", 0, 0, [](StKaldoMessage &m) {
         StKaldoSearchRequest &b = m.body.searchRequest;
         b.word = 30;
         SetBytes(b.mac, der::mac(1));
         for (int i = 0; i < 3; ++i)
             SetBytes(b.switchMacs[i], der::mac(quint8(0x10 + i)));
         b.switchMacCount = 3;
     }},
    {"0/1 search reply", 0, 1, [](StKaldoMessage &m) {
         StKaldoSearchReply &b = m.body.searchReply;
         b.word1 = 1;
         SetBytes(b.mac, der::mac(9));
         b.word2 = -7;
         SetBytes(b.firstName, "GRV7586-8G None None None");
         SetBytes(b.secondName, "switch-1");
         for (int i = 0; i < 4; ++i)
             SetBytes(b.macs[i], der::mac(quint8(0x20 + i)));
         b.macCount = 4;
     }},
    {"0/2 firmware update start", 0, 2, [](StKaldoMessage &) {}},
    {"0/3 firmware start reply", 0, 3, [](StKaldoMessage &m) { m.body.status.status = 2; }},
    {"0/4 firmware block", 0, 4, [](StKaldoMessage &m) {
         m.body.block.blockNumber = 7;
         SetBytes(m.body.block.data, Pattern(300, 1));
         m.body.block.dataLength = 300;
     }},
    {"0/5 firmware block reply", 0, 5, [](StKaldoMessage &m) { m.body.status.status = 9; }},
    {"0/6 cancel", 0, 6, [](StKaldoMessage &) {}},
    {"0/8 parameter request, octets, two indexes", 0, 8, [](StKaldoMessage &m) {
         StParamRequest &b = m.body.paramRequest;
         b.flags = 1;
         b.operation = 0;
         b.paramId = 0x0113;
         b.valueKind = KALDO_VALUE_OCTETS;
         SetBytes(b.value.octets, Pattern(72, 5));
         // The longest octet value a parameter request takes: encodeRejected expects 73 to be
         // refused.
         b.valueLength = 72;
         b.indexKind = 5;
         b.indexValue1 = 3;
         b.indexValue2 = 200;
     }},
    {"0/8 parameter request, integer, MAC index", 0, 8, [](StKaldoMessage &m) {
         StParamRequest &b = m.body.paramRequest;
         b.operation = 0;
         b.paramId = 0x01020304;
         b.valueKind = KALDO_VALUE_INTEGER;
         // A negative value goes out in the nine-byte form listed in integerEncoding_data and has
         // to come back with its sign.
         b.value.integer = -40000;
         b.indexKind = 2;
         SetBytes(b.indexMac, der::mac(0x33));
     }},
    {"0/8 parameter request, get, one index", 0, 8, [](StKaldoMessage &m) {
         // A get request carries a NULL in place of the value, and index kind 1 uses just the
         // first of the two index numbers.
         StParamRequest &b = m.body.paramRequest;
         b.operation = 2;
         b.paramId = 0x010203;
         b.valueKind = KALDO_VALUE_NULL;
         b.indexKind = 1;
         b.indexValue1 = 800;
     }},
    {"0/9 parameter reply, octets", 0, 9, [](StKaldoMessage &m) {
         StParamReply &b = m.body.paramReply;
         b.secondWord = 1;
         b.valueKind = KALDO_VALUE_OCTETS;
         SetBytes(b.value.octets, Pattern(65, 2));
         b.octetLength = 65;
     }},
    {"0/9 parameter reply, integer", 0, 9, [](StKaldoMessage &m) {
         StParamReply &b = m.body.paramReply;
         b.status = 6;
         b.valueKind = KALDO_VALUE_INTEGER;
         // The lowest int64 has its top bit set and zeros below it, so an error in sign handling
         // or in the number of bytes kept would change it.
         b.value.integer = std::numeric_limits<int64_t>::min();
     }},
    {"0/12 initialisation", 0, 12, [](StKaldoMessage &) {}},
    {"0/13 initialisation reply", 0, 13, [](StKaldoMessage &m) { m.body.status.status = 2; }},
    {"0/14 search stop", 0, 14, [](StKaldoMessage &) {}},
    {"0/20 link up", 0, 20, [](StKaldoMessage &m) {
         m.body.notify.first = 5;
         m.body.notify.second = 13;
     }},
    {"0/21 link down", 0, 21, [](StKaldoMessage &m) { m.body.notify.first = 6; }},
    {"0/22 fan stopped", 0, 22, [](StKaldoMessage &) {}},
    {"0/23 loop detected", 0, 23, [](StKaldoMessage &m) { m.body.notify.first = 207; }},
    {"1/24 route state", 1, 24, [](StKaldoMessage &m) {
         m.body.notify.first = 8;
         m.body.notify.second = 3;
     }},
    {"1/25 port supply state", 1, 25, [](StKaldoMessage &m) {
         m.body.notify.first = 9;
         m.body.notify.second = 12;
     }},
    {"1/26 supply state", 1, 26, [](StKaldoMessage &m) { m.body.notify.first = 2; }},
    {"2/2 file transfer start", 2, 2, [](StKaldoMessage &m) {
         StFileTransferStart &b = m.body.fileStart;
         b.a = 0;
         b.b = 0;
         b.valueKind = KALDO_VALUE_OCTETS;
         SetBytes(b.value.octets, QByteArray::fromHex("a1b2c3d4"));
         b.octetLength = 4;
     }},
    {"2/3 file transfer start reply", 2, 3, [](StKaldoMessage &m) {
         StFileTransferStartReply &b = m.body.fileStartReply;
         b.status = 0;
         b.valueKind = KALDO_VALUE_OCTETS;
         SetBytes(b.value.octets, QByteArray::fromHex("01020304"));
         b.octetLength = 4;
     }},
    {"2/4 file block", 2, 4, [](StKaldoMessage &m) {
         m.body.fileData.b = 3;
         SetBytes(m.body.fileData.data, Pattern(512, 4));
         // A full block: 512 bytes pass, and 513 are refused in both directions.
         m.body.fileData.dataLength = 512;
     }},
    {"2/5 file block reply", 2, 5, [](StKaldoMessage &m) {
         m.body.fileData.b = 4;
         SetBytes(m.body.fileData.data, Pattern(100, 6));
         m.body.fileData.dataLength = 100;
     }},
    {"3/0 extended-function request", 3, 0, [](StKaldoMessage &m) {
         StExtFuncRequest &b = m.body.extFuncRequest;
         b.part = 1;
         b.operation = 2;
         b.functionId = 525;
         b.functionData = &PortAllGet();
     }},
    {"3/1 extended-function reply", 3, 1, [](StKaldoMessage &m) {
         // The elements are not stored in the record by this row. SampleElements supplies them to
         // the DER writer, and roundTrip fills in the expected count afterwards.
         m.body.extFuncReply.status = 0;
         m.body.extFuncReply.part = 1;
     }},
    {"4/0 trap", 4, 0, [](StKaldoMessage &m) {
         StKaldoTrap &b = m.body.trap;
         // This id is chosen because its body uses all four number fields, the inner SEQUENCE and
         // the address.
         b.trapId = 0x0C01;
         b.fields[0] = 1;
         b.fields[1] = 0;
         b.fields[2] = 1;
         b.fields[3] = 12;
         SetBytes(b.mac, der::mac(0x44));
     }},
    {"5/0 image head", 5, 0, [](StKaldoMessage &m) {
         SetBytes(m.body.imageHead.data, Pattern(512, 8));
         m.body.imageHead.dataLength = 512;
     }},
    {"5/1 image head reply", 5, 1, [](StKaldoMessage &m) { m.body.status.status = 2; }},
    {"5/2 image block", 5, 2, [](StKaldoMessage &m) {
         m.body.block.blockNumber = 0;
         SetBytes(m.body.block.data, Pattern(10, 9));
         m.body.block.dataLength = 10;
     }},
    {"5/3 image block reply", 5, 3, [](StKaldoMessage &m) { m.body.status.status = 6; }},
    {"8/0 bulk transfer start", 8, 0, [](StKaldoMessage &m) {
         StBulkTransferStart &b = m.body.bulkStart;
         // With mode 0 the codec collects no fragments, so encoding this row leaves no mode behind
         // that would disturb later rows.
         b.mode = 0;
         b.b = 1;
         b.c = 100000;
         b.valueKind = KALDO_VALUE_OCTETS;
         SetBytes(b.value.octets, QByteArray::fromHex("d4c3b2a1"));
         b.octetLength = 4;
         b.e = 100;
         b.f = 1452;
     }},
    {"8/1 bulk transfer start reply", 8, 1, [](StKaldoMessage &m) {
         StBulkTransferStartReply &b = m.body.bulkStartReply;
         b.a = 2;
         b.valueKind = KALDO_VALUE_INTEGER;
         b.value.integer = 7;
         b.fragmentCount = 100;
         b.f = 1452;
     }},
    {"8/2 bulk data", 8, 2, [](StKaldoMessage &m) {
         m.body.bulkData.b = 1;
         SetBytes(m.body.bulkData.data, Pattern(1452, 10));
         m.body.bulkData.dataLength = 1452;
     }},
    {"8/3 bulk data reply", 8, 3, [](StKaldoMessage &m) {
         // The expected record has mode 0 and empty fragments, so this row matches only while the
         // codec is in mode 0. The ResetBulkState call in roundTrip guarantees that, whatever ran
         // before.
         m.body.bulkDataReply.more = 1;
         SetBytes(m.body.bulkDataReply.data, Pattern(1452, 11));
     }},
};

// Bytes of a row's message: the codec's encoder for what the PC sends,
// the independent DER writer for what only devices send.
QByteArray RowBytes(const StKaldoMessage &m, const std::vector<StKaldoElement> &elements)
{
    // An encoder failure is fatal here and not a test failure, because the rows are meant to be
    // valid input and a plain helper cannot use the QCOMPARE macros in a function that returns a
    // value.
    if (IsEncodedByCodec(m.kind, m.subtype)) {
        int rc = -99;
        const QByteArray bytes = Encode(m, &rc);
        if (rc != 0)
            qFatal("encoding %d/%d failed with %d", m.kind, m.subtype, rc);
        return bytes;
    }
    // Takes sequence and addresses from the record, so the bytes describe the same message that
    // roundTrip later expects back.
    return der::pdu(m.kind, m.sequence, Bytes(m.source, KALDO_MAC_SIZE), Bytes(m.destination, KALDO_MAC_SIZE),
                    der::app(m.subtype, ComposeFields(m, elements)));
}

// ---- openssl asn1parse as judge ----------------------------------------------------

// "d=<depth> <cons|prim> <type>[ :<value>]" for each line, padding (EOC) left out.
QStringList Asn1Parse(const QByteArray &der, QString *error)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        *error = QStringLiteral("openssl not found");
        return {};
    }
    QTemporaryFile file;
    // The flush matters because openssl opens the file by name and would not see bytes still held
    // in Qt's write buffer. The file object stays in scope until the process has ended, since its
    // destructor removes the file.
    if (!file.open() || file.write(der) != der.size() || !file.flush()) {
        *error = QStringLiteral("temporary file");
        return {};
    }
    QProcess process;
    process.start(openssl, {QStringLiteral("asn1parse"), QStringLiteral("-inform"), QStringLiteral("DER"),
                            QStringLiteral("-in"), file.fileName()});
    // A failed start, a timeout after 120 seconds, a crash and a non-zero exit code all end in the
    // same branch. The process is then killed and waited for briefly, so that the QProcess is not
    // destroyed while its child is still running.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    // Captures the depth, the cons or prim form and the rest of the line. Offsets, header lengths
    // and content lengths are matched but dropped, so the expected lists describe structure and
    // values without depending on how lengths are encoded.
    static const QRegularExpression line(
        QStringLiteral("^\\s*\\d+:d=(\\d+)\\s+hl=\\s*\\d+\\s+l=\\s*\\d+\\s+(cons|prim):\\s*(.*)$"));
    QStringList out;
    for (const QString &text : QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        QString rest = match.captured(3).trimmed();
        QString value;
        // The text after the last colon is the value. The line for an id, ending in "[HEX
        // DUMP]:0113", splits into the type with its marker and the value 0113. Lines without a
        // colon, such as those of a SEQUENCE, get no value part.
        const int colon = rest.lastIndexOf(':');
        if (colon >= 0) {
            value = rest.mid(colon + 1);
            rest = rest.left(colon);
        }
        // openssl pads the type name with spaces to form columns; collapsing them gives text that
        // the expected lists can spell out.
        rest = rest.simplified();
        // The zero bytes that fill up a short PDU read as end-of-contents markers, 00 00 each, and
        // are not part of the message.
        if (rest == QLatin1String("EOC"))
            continue;
        QString entry = QStringLiteral("d=%1 %2 %3").arg(match.captured(1), match.captured(2), rest);
        if (colon >= 0)
            entry += QStringLiteral(" :") + value;
        out << entry;
    }
    return out;
}

QString HexUpper(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

// The six lines that open the listing of a PDU made from NewMessage: outer SEQUENCE, kind,
// sequence number, the two addresses and the application tag that carries the subtype. The numbers
// are passed as openssl prints them, in upper-case hex with an even number of digits.
QStringList Header(const QString &kindHex, const QString &sequenceHex, int subtype)
{
    return {QStringLiteral("d=0 cons SEQUENCE"),
            QStringLiteral("d=1 prim INTEGER :") + kindHex,
            QStringLiteral("d=1 prim INTEGER :") + sequenceHex,
            QStringLiteral("d=1 prim OCTET STRING [HEX DUMP] :") + HexUpper(der::mac(1)),
            QStringLiteral("d=1 prim OCTET STRING [HEX DUMP] :") + HexUpper(der::mac(2)),
            QStringLiteral("d=1 cons appl [ %1 ]").arg(subtype)};
}

// Function-data cases: the bytes that follow the function id.
struct FunctionDataRow {
    const char *name;
    int32_t functionId;
    int32_t operation;
    // Builds the data on demand and returns it by value. The caller has to keep the result in a
    // variable while it encodes, because the request stores a pointer to it.
    StExtFuncData (*data)();
    // Expected bytes as a run of string literals that the compiler joins; the pieces follow the
    // encoded elements to make them easier to read.
    const char *hex;
};

StExtFuncItem IntegerItem(int64_t value)
{
    StExtFuncItem item;
    item.valueKind = KALDO_VALUE_INTEGER;
    item.integer = value;
    return item;
}

// In the rows with function data the bytes are two SEQUENCEs, the first for values and the second
// for indexes. Both are present even when empty, as 30820000, and their lengths use the fixed
// two-byte form.
const FunctionDataRow kFunctionDataRows[] = {
    {"setting-info get", 272, 2, [] {
         StExtFuncData d;
         // A default item has no value and no index. It still adds a NULL to the value SEQUENCE,
         // 0500, while the index SEQUENCE stays empty.
         d.items.push_back(StExtFuncItem());
         return d;
     }, "308200020500" "30820000"},
    {"stack-info values by kind", 273, 0, [] {
         StExtFuncData d;
         d.items.push_back(IntegerItem(5));
         StExtFuncItem octets;
         octets.valueKind = KALDO_VALUE_OCTETS;
         octets.octets = {'A', 'B', 'C'};
         // The item holds three octets but declares two, and the declared length wins: the output
         // is 0402 4142. The opposite case, a length beyond the stored octets, is refused in
         // encodeRejected.
         octets.valueLength = 2;
         d.items.push_back(octets);
         return d;
     }, "30820007" "020105" "04024142" "30820000"},
    {"status-kaldo-info without items", 279, 2, [] { return StExtFuncData(); }, "30820000" "30820000"},
    {"vlan-port-vlan-all, two indexes", 4610, 2, [] {
         StExtFuncData d;
         StExtFuncItem item;
         // Index kind 5 writes both index numbers: 3 and 4 become 020103 020104, six bytes in all.
         item.indexKind = 5;
         item.index[0] = 3;
         item.index[1] = 4;
         d.items.push_back(item);
         return d;
     }, "308200020500" "30820006" "020103" "020104"},
    {"status-peripheral-all, MAC index", 5378, 2, [] {
         StExtFuncData d;
         StExtFuncItem item;
         item.indexKind = 2;
         SetBytes(item.indexMac, QByteArray::fromHex("001122334455"));
         d.items.push_back(item);
         return d;
     }, "308200020500" "30820008" "0406001122334455"},
    {"status-port-all, index kind 13", 525, 2, [] {
         StExtFuncData d;
         StExtFuncItem item;
         // Kind 13 gives two plain INTEGERs here, but it is not valid everywhere: a parameter
         // request with the same kind is refused.
         item.indexKind = 13;
         item.index[0] = 1;
         item.index[1] = 2;
         d.items.push_back(item);
         return d;
     }, "308200020500" "30820006" "020101" "020102"},
    {"status-port-all, index kind 14", 525, 2, [] {
         StExtFuncData d;
         StExtFuncItem item;
         item.indexKind = 14;
         // The first four numbers are written in line, and the third, 0 here, comes out as NULL.
         // The last two open an inner SEQUENCE that continues with the list, so 5, 6, 7, 8 take 12
         // bytes (0c). The outer content is 3 + 3 + 2 + 3 + 16 = 27 bytes, or 1b.
         const int32_t index[6] = {1, 2, 0, 4, 5, 6};
         std::memcpy(item.index, index, sizeof index);
         item.list = {7, 8};
         d.items.push_back(item);
         return d;
     }, "308200020500" "3082001b" "020101" "020102" "0500" "020104"
        "3082000c" "020105" "020106" "020107" "020108"},
    {"flow-control-system-use set", 274, 0, [] {
         StExtFuncData d;
         // The value SEQUENCE starts with a NULL, followed by the item's integer: 2 + 3 bytes give
         // the length 5. The get row below has the same layout with 0 as its number.
         d.items.push_back(IntegerItem(1));
         return d;
     }, "30820005" "0500" "020101" "30820000"},
    {"igmp-snooping-system-use get", 6145, 2, [] {
         StExtFuncData d;
         d.items.push_back(IntegerItem(0));
         return d;
     }, "30820005" "0500" "020100" "30820000"},
    {"mirroring-all get", 1541, 2, [] {
         StExtFuncData d;
         // A get ignores the mirroring entries supplied here: the values shrink to a single NULL
         // and none of the numbers is sent.
         d.mirroring.push_back({2, {{1, 1, {{3, 4}}}}});
         return d;
     }, "308200020500" "30820000"},
    {"mirroring-all set", 1541, 0, [] {
         StExtFuncData d;
         // A set writes a NULL and then the numbers in nesting order without any counts of its
         // own: 2, then 1, 1, 3, 4, then 2, 0. That is one NULL and seven INTEGERs, 2 + 7 * 3 = 23
         // bytes, or 17 in hex.
         d.mirroring.push_back({2, {{1, 1, {{3, 4}}}, {2, 0, {}}}});
         return d;
     }, "30820017" "0500" "020102" "020101" "020101" "020103" "020104" "020102" "020100" "30820000"},
    {"vlan-port-mode-all get", 4609, 2, [] { return StExtFuncData(); }, "308200020500" "30820000"},
    {"vlan-port-mode-all set", 4609, 0, [] {
         StExtFuncData d;
         // The third member, -1, is written as NULL, while the 5 in the next entry is written as a
         // number. The first entry takes 17 bytes and the second 12, together 29, or 1d in hex.
         d.vlanPortModes.push_back({1, 2, -1, 1, {{10, 20}}});
         d.vlanPortModes.push_back({3, 4, 5, 0, {}});
         return d;
     }, "3082001d" "020101" "020102" "0500" "020101" "02010a" "020114"
        "020103" "020104" "020105" "020100" "30820000"},
    {"function without function data", 0x0113, 2, [] {
         // For this id no function data is written although an item is supplied, so the expected
         // hex is empty and the body ends right after the function id.
         StExtFuncData d;
         d.items.push_back(StExtFuncItem());
         return d;
     }, ""},
};

} // namespace

// Qt Test runs the private slots as test functions, in the order of their declaration, and takes
// the rows of a test from the slot of the same name ending in _data. A new test therefore has to
// be declared here, and its data slot must keep that naming.
class TestKaldoCodec : public QObject
{
    Q_OBJECT
private slots:
    void cancelGoldenBytes();
    void idEncoding_data();
    void idEncoding();
    void integerEncoding_data();
    void integerEncoding();
    void integerDecoding_data();
    void integerDecoding();
    void otherKindsUseKindZeroBodies();
    void functionData_data();
    void functionData();
    void roundTrip_data();
    void roundTrip();
    void encodeRejected_data();
    void encodeRejected();
    void decodeRejected_data();
    void decodeRejected();
    void truncations_data();
    void truncations();
    void searchReplyLimits();
    void trapBodies_data();
    void trapBodies();
    void extFuncReplyFlattening();
    void bulkFragmentSlots();
    void opensslJudge_data();
    void opensslJudge();
};

void TestKaldoCodec::cancelGoldenBytes()
{
    // With a sequence number of 5 the INTEGER takes three bytes. The outer content is then 3 + 3 +
    // 8 + 8 + 4 = 26, the 1a in the expected header.
    MessagePtr m = NewMessage(0, 6, 5);
    SetBytes(m->source, QByteArray::fromHex("010203040506"));
    SetBytes(m->destination, QByteArray::fromHex("0a0b0c0d0e0f"));
    // The PDU itself is 30 bytes long, and 16 zero bytes bring it to 46, the least size an encoded
    // message has. The body tag 66 is the constructed application tag 60 plus the subtype 6, with
    // zero content.
    const QByteArray expected = QByteArray::fromHex("3082001a" "020100" "020105" "0406010203040506"
                                                    "04060a0b0c0d0e0f" "66820000")
                                + QByteArray(16, '\0');
    QCOMPARE(Encode(*m).toHex(), expected.toHex());

    MessagePtr decoded = NewMessage();
    // The padding is passed in as well, so this also shows that the decoder accepts zero bytes
    // after the end of the outer SEQUENCE.
    QCOMPARE(Decode(*decoded, expected), 0);
    QCOMPARE(decoded->kind, 0);
    QCOMPARE(decoded->subtype, 6);
    QCOMPARE(decoded->sequence, 5);
    QCOMPARE(FirstDifference(*m, *decoded), QString());
}

// An id is an OCTET STRING of two, three or four bytes, the shortest of these that holds the
// number. Two is the minimum, so 0 becomes 04020000, and the rows at 0xFFFF and 0x10000 mark the
// step from two to three bytes.
void TestKaldoCodec::idEncoding_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("0x0113") << 0x0113 << QByteArray("04020113");
    QTest::newRow("0x010203") << 0x010203 << QByteArray("0403010203");
    QTest::newRow("0x01020304") << 0x01020304 << QByteArray("040401020304");
    QTest::newRow("0xFFFF stays 2 bytes") << 0xFFFF << QByteArray("0402ffff");
    QTest::newRow("0x10000 takes 3 bytes") << 0x10000 << QByteArray("0403010000");
    QTest::newRow("0") << 0 << QByteArray("04020000");
}

void TestKaldoCodec::idEncoding()
{
    QFETCH(int, id);
    QFETCH(QByteArray, hex);
    // Header 26 bytes, body header 4, flags and operation 3 each: the id is at 36.
    MessagePtr param = NewMessage(0, 8, 5);
    // The sequence number 5 passed above matters: a larger one would lengthen its INTEGER and move
    // the fixed offset of 36. The value kind is set explicitly so that the request is one the
    // encoder accepts.
    param->body.paramRequest.operation = 2;
    param->body.paramRequest.paramId = id;
    param->body.paramRequest.valueKind = KALDO_VALUE_NULL;
    QCOMPARE(Encode(*param).mid(36, hex.size() / 2).toHex(), hex);

    // The function id of an extended-function request follows the same rule.
    MessagePtr ext = NewMessage(3, 0, 5);
    ext->body.extFuncRequest.functionId = id;
    // This body has three one-byte INTEGERs ahead of the id where the parameter request has two,
    // which moves the offset from 36 to 39.
    QCOMPARE(Encode(*ext).mid(39, hex.size() / 2).toHex(), hex);

    MessagePtr decoded = NewMessage();
    QCOMPARE(Decode(*decoded, Encode(*param)), 0);
    QCOMPARE(decoded->body.paramRequest.paramId, id);
}

void TestKaldoCodec::integerEncoding_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("0") << qint64(0) << QByteArray("020100");
    QTest::newRow("127") << qint64(127) << QByteArray("02017f");
    // The top bit of 0x80 would make the number negative, so a zero byte goes in front. 127 still
    // fits in one byte.
    QTest::newRow("128") << qint64(128) << QByteArray("02020080");
    QTest::newRow("256") << qint64(256) << QByteArray("02020100");
    // Negative numbers take nine content bytes: a zero and then the 64-bit two's complement.
    // Minimal DER would write -1 as 0201ff; the decoder reads both forms, as the rows of
    // integerDecoding_data show.
    QTest::newRow("-1") << qint64(-1) << QByteArray("020900ffffffffffffffff");
    QTest::newRow("-128") << qint64(-128) << QByteArray("020900ffffffffffffff80");
    QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << QByteArray("02087fffffffffffffff");
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << QByteArray("0209008000000000000000");
}

void TestKaldoCodec::integerEncoding()
{
    QFETCH(qint64, value);
    QFETCH(QByteArray, hex);
    // The longest expected form has 11 bytes, two of header and nine of content, so 16 leave room
    // to spare.
    uint8_t buffer[16];
    uint8_t *cursor = buffer;
    size_t remaining = sizeof buffer;
    QCOMPARE(CKaldoCodec::ber_encode_integer(&cursor, &remaining, value), 0);
    QCOMPARE(Bytes(buffer, size_t(cursor - buffer)).toHex(), hex);
    // The remaining count must shrink by exactly the bytes written, because cursor and count are
    // advanced together from one field to the next.
    QCOMPARE(remaining, sizeof buffer - size_t(hex.size() / 2));

    // Too little room writes nothing.
    uint8_t small[16];
    std::memset(small, 0xEE, sizeof small);
    cursor = small;
    // One byte less than the number needs, so even a single missing byte has to be noticed before
    // anything is written.
    remaining = size_t(hex.size() / 2 - 1);
    QCOMPARE(CKaldoCodec::ber_encode_integer(&cursor, &remaining, value), -1);
    QVERIFY(cursor == small);
    QCOMPARE(small[0], uint8_t(0xEE));

    // And it reads back.
    const QByteArray bytes = QByteArray::fromHex(hex);
    GuardedBuffer guarded(bytes);
    const uint8_t *in = guarded.data();
    remaining = guarded.size();
    int64_t back = 0;
    QCOMPARE(CKaldoCodec::ber_decode_integer(&in, &remaining, &back), 0);
    QCOMPARE(qint64(back), value);
    QCOMPARE(remaining, size_t(0));
}

// The decoder is more lenient than the encoder: it takes short negative forms, long-form lengths,
// empty content and more than eight content bytes. What it refuses is a wrong tag or a length that
// the input cannot satisfy.
void TestKaldoCodec::integerDecoding_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("rc");
    QTest::addColumn<qint64>("value");
    QTest::newRow("nine bytes 00 FF.. is -1") << QByteArray("020900ffffffffffffffff") << 0 << qint64(-1);
    QTest::newRow("one byte 0x80 is -128") << QByteArray("020180") << 0 << qint64(-128);
    QTest::newRow("one byte 0xFF is -1") << QByteArray("0201ff") << 0 << qint64(-1);
    QTest::newRow("00 80 is 128") << QByteArray("02020080") << 0 << qint64(128);
    // Leading bytes beyond eight are dropped: from 01 02 03 up to 09 00 the first two go and
    // 0x0304050607080900 remains. The same rule lets the nine-byte form, 00 followed by eight FF
    // bytes, come back as -1.
    QTest::newRow("ten bytes keep the last eight") << QByteArray("020a01020304050607080900") << 0
                                                    << qint64(0x0304050607080900LL);
    QTest::newRow("long-form length") << QByteArray("02810105") << 0 << qint64(5);
    QTest::newRow("empty content is 0") << QByteArray("0200") << 0 << qint64(0);
    QTest::newRow("content past the input") << QByteArray("020300ff") << -1 << qint64(0);
    QTest::newRow("length bytes past the input") << QByteArray("028200") << -1 << qint64(0);
    QTest::newRow("length too large to hold") << QByteArray("0288ffffffffffffffff00") << -1 << qint64(0);
    QTest::newRow("identifier only") << QByteArray("02") << -1 << qint64(0);
    QTest::newRow("OCTET STRING is no INTEGER") << QByteArray("040100") << -1 << qint64(0);
    QTest::newRow("nothing") << QByteArray("") << -1 << qint64(0);
}

void TestKaldoCodec::integerDecoding()
{
    QFETCH(QByteArray, hex);
    QFETCH(int, rc);
    QFETCH(qint64, value);
    const QByteArray bytes = QByteArray::fromHex(hex);
    GuardedBuffer guarded(bytes);
    const uint8_t *cursor = guarded.data();
    size_t remaining = guarded.size();
    int64_t decoded = 0;
    QCOMPARE(CKaldoCodec::ber_decode_integer(&cursor, &remaining, &decoded), rc);
    if (rc == 0) {
        QCOMPARE(qint64(decoded), value);
        QCOMPARE(remaining, size_t(0));
    } else {
        // After a refusal neither cursor nor count has moved, so a caller may try another type at
        // the same position.
        QVERIFY(cursor == guarded.data());
        QCOMPARE(remaining, guarded.size());
    }
}

void TestKaldoCodec::otherKindsUseKindZeroBodies()
{
    // Kinds without bodies of their own take the kind-0 bodies.
    MessagePtr cancel = NewMessage(1, 6, 5);
    const QByteArray bytes = Encode(*cancel);
    // The real kind is still written in the header, 020101 for kind 1; it is the body layout alone
    // that comes from kind 0.
    QCOMPARE(bytes.mid(4, 3).toHex(), QByteArray("020101"));
    QCOMPARE(bytes.mid(26, 4).toHex(), QByteArray("66820000"));

    MessagePtr search = NewMessage(7, 0, 5);
    search->body.searchRequest.word = 30;
    int rc = -99;
    const QByteArray kind7 = Encode(*search, &rc);
    QCOMPARE(rc, 0);
    MessagePtr decoded = NewMessage();
    QCOMPARE(Decode(*decoded, kind7), -1); // but kind 7 is never accepted on receipt

    // Kinds with bodies of their own do not borrow kind-0 subtypes.
    MessagePtr borrowed = NewMessage(2, 6);
    // Subtype 6 exists under kind 0 but not under kind 2, which has its own set. The result is -1,
    // the code for a pair that is not encoded, not the 2 for a bad argument.
    Encode(*borrowed, &rc);
    QCOMPARE(rc, -1);
}

void TestKaldoCodec::functionData_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < sizeof kFunctionDataRows / sizeof kFunctionDataRows[0]; ++i)
        QTest::newRow(kFunctionDataRows[i].name) << int(i);
}

void TestKaldoCodec::functionData()
{
    QFETCH(int, row);
    const FunctionDataRow &r = kFunctionDataRows[row];
    // This copy must live until Encode has returned, since the record just points to it.
    const StExtFuncData data = r.data();
    MessagePtr m = NewMessage(3, 0, 5);
    m->body.extFuncRequest.part = 0;
    m->body.extFuncRequest.operation = r.operation;
    m->body.extFuncRequest.functionId = r.functionId;
    m->body.extFuncRequest.functionData = &data;
    int rc = -99;
    const QByteArray bytes = Encode(*m, &rc);
    QCOMPARE(rc, 0);
    // Header 26, body header 4, three INTEGERs of 3 bytes, the 2-byte id: 43.
    const int end = 4 + ((quint8(bytes[2]) << 8) | quint8(bytes[3]));
    // The end is computed from the outer length, bytes 2 and 3, which leaves out any zero padding
    // that follows the PDU. For the row with no function data the range is empty.
    QCOMPARE(bytes.mid(43, end - 43).toHex(), QByteArray(r.hex));
    // Body length is the end minus the 30 bytes up to the body content. With ten bytes of function
    // data the end is 53 and the length 23, and adding 0x820000 produces 820017, the length field
    // in its fixed form.
    QCOMPARE(bytes.mid(26, 4).toHex(),
             QByteArray("60") + QByteArray::number(end - 30 + 0x820000, 16).rightJustified(6, '0'));
}

void TestKaldoCodec::roundTrip_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < sizeof kBodyRows / sizeof kBodyRows[0]; ++i)
        QTest::newRow(kBodyRows[i].name) << int(i);
}

void TestKaldoCodec::roundTrip()
{
    QFETCH(int, row);
    const BodyRow &r = kBodyRows[row];
    ResetBulkState();
    // The sequence numbers lie close to the upper limit of a 32-bit int, so a loss of high bytes
    // would be noticed. Row numbers up to 255 can be added without overflow.
    MessagePtr expected = NewMessage(r.kind, r.subtype, 0x7FFFFF00 + row);
    r.fill(*expected);
    const std::vector<StKaldoElement> elements =
        (r.kind == 3 && r.subtype == 1) ? SampleElements() : std::vector<StKaldoElement>();
    const QByteArray bytes = RowBytes(*expected, elements);
    // Holds for both sources of bytes: the encoder and the DER writer each fill a short message up
    // to 46 bytes.
    QVERIFY(bytes.size() >= 46);

    MessagePtr decoded = NewMessage();
    std::memset(decoded.get(), 0xA5, sizeof *decoded); // nothing stale may survive
    QCOMPARE(Decode(*decoded, bytes), 0);

    if (r.kind == 3 && r.subtype == 0)
        expected->body.extFuncRequest.functionData = nullptr; // not read back
    if (r.kind == 3 && r.subtype == 1) {
        StExtFuncReply &reply = decoded->body.extFuncReply;
        QCOMPARE(reply.elementCount, int(elements.size()));
        QVERIFY(reply.elements != nullptr);
        // Raw comparison covers the unused part of the value areas too, so the decoder has to zero
        // the array it allocates. The result is kept in a variable because the array must be freed
        // before a failing check can leave the function.
        const bool same = std::memcmp(reply.elements, elements.data(), elements.size() * sizeof elements[0]) == 0;
        Release(*decoded);
        // The count is copied to the expected record after it was checked above. The pointer needs
        // no such step: Release has cleared it, and the expected one is null from the start.
        expected->body.extFuncReply.elementCount = int32_t(elements.size());
        QVERIFY(same);
    }
    QCOMPARE(FirstDifference(*expected, *decoded), QString());
}

// Two results are told apart: 2 for an argument or field outside its range, and -1 for a pair that
// is not encoded or for output that does not fit. The variant number selects the damage done to an
// otherwise zeroed record in encodeRejected.
void TestKaldoCodec::encodeRejected_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("rc");
    // A cancel message needs just 30 bytes of its own, but the capacity has to cover the padded
    // minimum of 46, so 45 is already too small.
    QTest::newRow("capacity 45") << 0 << 6 << 0 << 45 << 2;
    QTest::newRow("reply 0/9 is not encoded") << 0 << 9 << 0 << 1600 << -1;
    QTest::newRow("3/1 is not encoded") << 3 << 1 << 0 << 1600 << -1;
    QTest::newRow("5/1 is not encoded") << 5 << 1 << 0 << 1600 << -1;
    QTest::newRow("value kind 3") << 0 << 8 << 1 << 1600 << 2;
    QTest::newRow("index kind 13") << 0 << 8 << 2 << 1600 << 2;
    QTest::newRow("index kind -1") << 0 << 8 << 3 << 1600 << 2;
    QTest::newRow("parameter octets 73") << 0 << 8 << 4 << 1600 << 2;
    QTest::newRow("negative octet length") << 2 << 2 << 5 << 1600 << 2;
    QTest::newRow("file start octets 9") << 2 << 2 << 6 << 1600 << 2;
    QTest::newRow("firmware block 513") << 0 << 4 << 7 << 1600 << 2;
    QTest::newRow("file block 513") << 2 << 4 << 8 << 1600 << 2;
    QTest::newRow("image head 513") << 5 << 0 << 9 << 1600 << 2;
    QTest::newRow("bulk data 1453") << 8 << 2 << 10 << 1600 << 2;
    QTest::newRow("bulk start value kind 5") << 8 << 0 << 11 << 1600 << 2;
    QTest::newRow("search switch count 33") << 0 << 0 << 12 << 1600 << 2;
    QTest::newRow("search switch count -1") << 0 << 0 << 13 << 1600 << 2;
    QTest::newRow("setting-info item with an index") << 3 << 0 << 14 << 1600 << 2;
    QTest::newRow("status-port-all index kind 5") << 3 << 0 << 15 << 1600 << 2;
    QTest::newRow("system-use item with its flag set") << 3 << 0 << 16 << 1600 << 2;
    QTest::newRow("peripheral index kind 15") << 3 << 0 << 17 << 1600 << 2;
    QTest::newRow("item octets shorter than its length") << 3 << 0 << 18 << 1600 << 2;
    QTest::newRow("item value kind 7") << 3 << 0 << 19 << 1600 << 2;
    // The capacity of 100 passes the minimum check, and the shortage appears only while 1452 bytes
    // of data are being written. That is why this row expects -1, unlike the row for capacity 45.
    QTest::newRow("buffer runs out") << 8 << 2 << 20 << 100 << -1;
}

void TestKaldoCodec::encodeRejected()
{
    QFETCH(int, kind);
    QFETCH(int, subtype);
    QFETCH(int, variant);
    QFETCH(int, capacity);
    QFETCH(int, rc);
    MessagePtr m = NewMessage(kind, subtype);
    // This refers to a member of the body union, so a variant may use it only when its row has
    // kind 0 and subtype 8.
    StParamRequest &p = m->body.paramRequest;
    StExtFuncData data;
    StExtFuncItem item;
    switch (variant) {
    case 1: p.valueKind = 3; break;
    case 2: p.valueKind = KALDO_VALUE_NULL; p.indexKind = 13; break;
    case 3: p.valueKind = KALDO_VALUE_NULL; p.indexKind = -1; break;
    case 4: p.valueKind = KALDO_VALUE_OCTETS; p.valueLength = 73; break;
    case 5: m->body.fileStart.valueKind = KALDO_VALUE_OCTETS; m->body.fileStart.octetLength = -1; break;
    case 6: m->body.fileStart.valueKind = KALDO_VALUE_OCTETS; m->body.fileStart.octetLength = 9; break;
    case 7: m->body.block.dataLength = 513; break;
    case 8: m->body.fileData.dataLength = 513; break;
    case 9: m->body.imageHead.dataLength = 513; break;
    case 10: m->body.bulkData.dataLength = 1453; break;
    case 11: m->body.bulkStart.valueKind = 5; break;
    case 12: m->body.searchRequest.switchMacCount = 33; break;
    case 13: m->body.searchRequest.switchMacCount = -1; break;
    // Index kind 1 is valid in a parameter request, and the item is refused here because function
    // 272 takes items without an index.
    case 14: item.indexKind = 1; m->body.extFuncRequest.functionId = 272; break;
    case 15: item.indexKind = 5; m->body.extFuncRequest.functionId = 525; break;
    case 16: item.flag = 1; m->body.extFuncRequest.functionId = 1291; break;
    case 17: item.indexKind = 15; m->body.extFuncRequest.functionId = 5378; break;
    case 18:
        item.valueKind = KALDO_VALUE_OCTETS;
        item.octets = {1, 2, 3};
        // Claims five octets where three are stored; copying by the claimed length would read
        // beyond the vector.
        item.valueLength = 5;
        m->body.extFuncRequest.functionId = 273;
        break;
    case 19: item.valueKind = 7; m->body.extFuncRequest.functionId = 4610; break;
    case 20: m->body.bulkData.dataLength = 1452; break;
    default: break;
    }
    // The item is attached after the switch so that the vector holds its altered state, since
    // push_back stores a copy.
    if (kind == 3) {
        data.items.push_back(item);
        m->body.extFuncRequest.functionData = &data;
    }
    // The 16 bytes after the stated capacity act as a fence: they are allocated, so an overrun
    // does no damage, and their fill value 0xEE reveals it.
    std::vector<uint8_t> buffer(size_t(capacity) + 16, 0xEE);
    size_t length = 12345;
    QCOMPARE(CKaldoCodec::pdu_encode(buffer.data(), size_t(capacity), m.get(), &length), rc);
    // The output length must keep its old value on failure, so callers may not rely on it unless
    // the result is 0.
    QCOMPARE(length, size_t(12345));
    for (size_t i = size_t(capacity); i < buffer.size(); ++i)
        QCOMPARE(buffer[i], uint8_t(0xEE)); // nothing written past the capacity

    // Absent arguments.
    QCOMPARE(CKaldoCodec::pdu_encode(nullptr, 1600, m.get(), &length), 2);
    // The result is 2 in every row, including those where the pair alone would give -1, so the
    // null checks come before the choice of body.
    QCOMPARE(CKaldoCodec::pdu_encode(buffer.data(), buffer.size(), nullptr, &length), 2);
    QCOMPARE(CKaldoCodec::pdu_encode(buffer.data(), buffer.size(), m.get(), nullptr), 2);
}

void TestKaldoCodec::decodeRejected_data()
{
    using namespace der;
    QTest::addColumn<QByteArray>("payload");
    // A valid status reply serves as the base. Most rows below change one thing in a message like
    // it, so the refusal can be traced to that change.
    const QByteArray status = app(3, integer(0));
    const QByteArray good = pdu(0, 1, status);
    QTest::newRow("empty input") << QByteArray();
    QTest::newRow("outer tag SET") << QByteArray(1, char(0x31)) + good.mid(1);
    QTest::newRow("outer tag context-specific") << QByteArray(1, char(0xA0)) + good.mid(1);
    QTest::newRow("body tag context-specific") << pdu(0, 1, tlv(0xA3, integer(0)));
    QTest::newRow("body tag universal") << pdu(0, 1, tlv(0x23, integer(0)));
    QTest::newRow("body tag private") << pdu(0, 1, tlv(0xE3, integer(0)));
    QTest::newRow("body tag primitive") << pdu(0, 1, tlv(0x43, integer(0)));
    // The tag rows keep the number 3 and alter just its class or form; the accepted tag is 63.
    // Here the number is moved into a second byte, 7F 03, which the decoder does not take as
    // subtype 3.
    QTest::newRow("body tag high-number form") << pdu(0, 1, tlv(0x7F, QByteArray::fromHex("03") + length(3) + integer(0)));
    // Includes pairs that sit next to valid ones: 24 belongs to kind 1 and 20 to kind 0, and both
    // are refused under the other kind. The last two check that extreme kind numbers do not match
    // anything by accident.
    const int unknown[][2] = {{0, 7}, {0, 10}, {0, 11}, {0, 15}, {0, 24}, {1, 20}, {1, 27}, {1, 0},
                              {2, 0}, {2, 6}, {3, 2}, {4, 1}, {5, 4}, {6, 0}, {7, 0}, {8, 4},
                              {9, 0}, {-1, 0}, {0x7FFFFFFF, 0}};
    for (const auto &ks : unknown) {
        // Three INTEGERs fill the body so that the refusal does not come merely from a lack of
        // content.
        QTest::addRow("unknown %d/%d", ks[0], ks[1])
            << pdu(ks[0], 1, app(ks[1], integer(0) + integer(0) + integer(0)));
    }
    QTest::newRow("trap id 0x0303") << pdu(4, 1, app(0, octets(QByteArray::fromHex("0303")) + seq(integer(1) + integer(2))));
    QTest::newRow("trap id empty") << pdu(4, 1, app(0, octets(QByteArray()) + seq(integer(1) + integer(2))));
    QTest::newRow("trap id one byte") << pdu(4, 1, app(0, octets(QByteArray::fromHex("01")) + seq(integer(1) + integer(2))));
    QTest::newRow("kind as OCTET STRING") << seq(octets("\0") + integer(1) + octets(mac(1)) + octets(mac(2)) + status);
    QTest::newRow("MAC as INTEGER") << seq(integer(0) + integer(1) + integer(5) + octets(mac(2)) + status)
                                          + QByteArray(20, '\0');
    QTest::newRow("status as OCTET STRING") << pdu(0, 1, app(3, octets("\0")));
    QTest::newRow("status missing") << pdu(0, 1, app(3, QByteArray()));
    QTest::newRow("parameter reply value is a SEQUENCE") << pdu(0, 1, app(9, integer(0) + integer(0) + seq(QByteArray())));
    // The false argument leaves out the zero padding. Rows about missing or overlong content need
    // that, because padding would supply the bytes that are meant to be absent.
    QTest::newRow("parameter reply without value") << pdu(0, 1, app(9, integer(0) + integer(0)), false);
    QTest::newRow("parameter reply NULL with content") << pdu(0, 1, app(9, integer(0) + integer(0) + tlv(0x05, "x")));
    QTest::newRow("bulk start reply value is BOOLEAN")
        << pdu(8, 1, app(1, integer(0) + integer(0) + tlv(0x01, "\xff") + integer(1) + integer(2)));
    QTest::newRow("link up without speed") << pdu(0, 1, app(20, integer(3)));
    // The header claims 256 content bytes, but at most 40 follow.
    QTest::newRow("outer length past the input") << QByteArray::fromHex("30820100") + good.mid(2, 40);
    QTest::newRow("body length past the input")
        << seq(integer(0) + integer(1) + octets(mac(1)) + octets(mac(2)) + QByteArray::fromHex("63820100") + integer(0));
    QTest::newRow("MAC list length past the input")
        << pdu(0, 1, app(0, integer(30) + octets(mac(1)) + QByteArray::fromHex("30820040") + octets(mac(3))), false);
    // The list claims four bytes while its element needs eight. Those eight bytes do exist in the
    // input, so the decoder has to check elements against the end of the list and not just against
    // the end of the input.
    QTest::newRow("MAC element overruns its list")
        << pdu(0, 1, app(0, integer(30) + octets(mac(1)) + QByteArray::fromHex("3004") + octets(mac(3))));
    QTest::newRow("trap SEQUENCE length past the input")
        << pdu(4, 1, app(0, octets(QByteArray::fromHex("0201")) + QByteArray::fromHex("3081ff") + integer(1) + integer(2)), false);
    QTest::newRow("inner trap SEQUENCE length past the input")
        << pdu(4, 1, app(0, octets(QByteArray::fromHex("0c01")) + seq(integer(1) + QByteArray::fromHex("307f") + integer(0))), false);
    QTest::newRow("INTEGER length past the input") << pdu(0, 1, app(3, QByteArray::fromHex("020500")), false);
    QTest::newRow("OCTET STRING length past the input")
        << seq(integer(0) + integer(1) + QByteArray::fromHex("0420") + mac(1));
    // 84 announces four length bytes, none of which is there.
    QTest::newRow("length bytes run out") << seq(integer(0) + QByteArray::fromHex("0284"));
    // A length of eight FF bytes would wrap around if it were added to a position, so it has to be
    // compared with the bytes that remain.
    QTest::newRow("length too large to hold") << QByteArray::fromHex("3088ffffffffffffffff020100");
    QTest::newRow("element of an extended-function reply past the input")
        << pdu(3, 1, app(1, integer(0) + integer(0) + seq(integer(1)) + QByteArray::fromHex("020500")), false);
    QTest::newRow("SEQUENCE of an extended-function reply past the input")
        << pdu(3, 1, app(1, integer(0) + integer(0) + QByteArray::fromHex("30820100") + integer(1)), false);
    QTest::newRow("NULL element with content")
        << pdu(3, 1, app(1, integer(0) + integer(0) + seq(integer(1) + tlv(0x05, "ab"))));
    // This row and the next ones exceed a fixed data area by a single byte. Data blocks that are
    // too long are refused, whereas names, address lists and reply elements are cut to size.
    QTest::newRow("firmware block of 513 bytes") << pdu(0, 1, app(4, integer(1) + octets(QByteArray(513, 'x'))));
    QTest::newRow("file block reply of 513 bytes")
        << pdu(2, 1, app(5, integer(0) + integer(1) + octets(QByteArray(513, 'x'))));
    QTest::newRow("image head of 513 bytes") << pdu(5, 1, app(0, octets(QByteArray(513, 'x'))));
    QTest::newRow("bulk data reply of 1453 bytes")
        << pdu(8, 1, app(3, integer(0) + integer(0) + octets(QByteArray(1453, 'x'))));
    QTest::newRow("parameter id of 5 bytes")
        << pdu(0, 1, app(8, integer(0) + integer(2) + octets(QByteArray(5, '\1')) + null() + seq(QByteArray())));
    QTest::newRow("parameter request index of three INTEGERs")
        << pdu(0, 1, app(8, integer(0) + integer(2) + octets("\1\1") + null() + seq(integer(1) + integer(2) + integer(3))));
}

void TestKaldoCodec::decodeRejected()
{
    QFETCH(QByteArray, payload);
    // One record is enough, since a refused decode must not leave it needing any cleanup for these
    // payloads.
    MessagePtr m = NewMessage();
    QCOMPARE(Decode(*m, payload), -1);
    // A null payload or record is refused as well.
    QCOMPARE(CKaldoCodec::pdu_decode(nullptr, reinterpret_cast<const uint8_t *>(payload.constData()),
                                     size_t(payload.size())),
             -1);
    QCOMPARE(CKaldoCodec::pdu_decode(m.get(), nullptr, 10), -1);
}

void TestKaldoCodec::truncations_data()
{
    using namespace der;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<QByteArray>("fields");
    // False marks bodies that may still decode when shortened. For those the test checks that
    // reading stays inside the input, which the guarded buffer enforces, and that the element
    // count is plausible.
    QTest::addColumn<bool>("everyPrefixFails");
    QByteArray macs;
    for (int i = 0; i < 5; ++i)
        macs += octets(mac(quint8(i)));
    // The second name has 130 bytes, more than a short-form length can express, so some of the
    // cuts fall inside its length bytes.
    QTest::newRow("search reply") << 0 << 1
                                  << integer(1) + octets(mac(1)) + integer(2) + octets("GRV7586-8G None")
                                         + octets(QByteArray(130, 'n')) + seq(macs)
                                  << true;
    QTest::newRow("parameter reply") << 0 << 9 << integer(0) + integer(1) + octets(QByteArray(65, 'v')) << true;
    QTest::newRow("extended-function reply, nested")
        << 3 << 1
        << integer(0) + integer(1)
               + seq(seq(integer(1) + integer(300) + seq(octets("abc") + null())) + integer(-5) + octets(QByteArray(300, 'q')))
        << false;
    QTest::newRow("duplicate master trap") << 4 << 0
                                           << octets(QByteArray::fromHex("0c01"))
                                                  + seq(integer(1) + seq(integer(0) + integer(1) + integer(12) + octets(mac(7))))
                                           << true;
    QTest::newRow("bulk data reply") << 8 << 3 << integer(0) + integer(1) + octets(QByteArray(1452, 'b')) << true;
    QTest::newRow("parameter request") << 0 << 8
                                       << integer(0) + integer(0) + octets("\1\2\3") + octets("name")
                                              + seq(integer(1) + integer(2))
                                       << true;
    QTest::newRow("file start reply") << 2 << 3 << integer(0) + octets("\1\2\3\4") << false;
}

void TestKaldoCodec::truncations()
{
    QFETCH(int, kind);
    QFETCH(int, subtype);
    QFETCH(QByteArray, fields);
    QFETCH(bool, everyPrefixFails);
    MessagePtr m = NewMessage();

    // Built without padding, so that every cut removes a byte of the PDU itself. With padding, a
    // cut in the trailing zeros would leave a complete message.
    const QByteArray full = der::pdu(kind, 3, der::app(subtype, fields), false);
    QCOMPARE(Decode(*m, full), 0);
    Release(*m);
    // A PDU cut anywhere is refused: its outer length claims the lost bytes.
    for (int cut = 0; cut < full.size(); ++cut) {
        const int rc = Decode(*m, full.left(cut));
        // Release runs after refused decodes as well, so a refusal must leave either null or a
        // live array in a 3/1 record; a stale pointer would be freed twice.
        Release(*m);
        QVERIFY2(rc == -1, qPrintable(QStringLiteral("prefix of %1 bytes decoded").arg(cut)));
    }
    // Cut inside the body with outer and body lengths rewritten to match, so
    // that the inner lengths are the ones that run past the input.
    for (int cut = 0; cut < fields.size(); ++cut) {
        const int rc = Decode(*m, der::pdu(kind, 3, der::app(subtype, fields.left(cut)), false));
        // An element takes at least two bytes, tag and length, so a body cut after 9 bytes can
        // hold at most 4. A higher count would mean that elements were read from beyond the cut.
        if (rc == 0 && kind == 3 && subtype == 1)
            QVERIFY(m->body.extFuncReply.elementCount <= cut / 2);
        Release(*m);
        if (everyPrefixFails)
            QVERIFY2(rc == -1, qPrintable(QStringLiteral("body cut after %1 bytes decoded").arg(cut)));
    }
}

void TestKaldoCodec::searchReplyLimits()
{
    using namespace der;
    QByteArray macs;
    // One more address than the record keeps. The last byte carries the low part of the position,
    // which identifies the entry that ended up last.
    for (int i = 0; i < 801; ++i)
        macs += octets(QByteArray::fromHex("0000000000") + char(i & 0xFF));
    // 70 bytes: the first 64 are kept and TAIL01 has to disappear.
    const QByteArray longName = QByteArray(64, 'M') + "TAIL01";
    const QByteArray payload = pdu(0, 1, app(1, integer(1) + octets(QByteArray::fromHex("00112233445566778899"))
                                                + integer(2) + octets(longName) + octets("second") + seq(macs)));
    MessagePtr m = NewMessage();
    QCOMPARE(Decode(*m, payload), 0);
    const StKaldoSearchReply &r = m->body.searchReply;
    QCOMPARE(QByteArray(r.firstName), QByteArray(64, 'M'));
    // The zero after the 64 kept characters is part of the contract, because the name is read as a
    // C string.
    QCOMPARE(r.firstName[64], '\0');
    QCOMPARE(QByteArray(r.secondName), QByteArray("second"));
    // The address in the payload has ten bytes, and just the first six are taken.
    QCOMPARE(Bytes(r.mac, 6).toHex(), QByteArray("001122334455"));
    QCOMPARE(r.macCount, 800);
    // 799 is 3 * 256 + 31, so the last kept entry ends in 31. The surplus address is dropped
    // without making the reply invalid.
    QCOMPARE(r.macs[799][5], uint8_t(799 & 0xFF));

    // A search request keeps at most 32 switch MACs.
    QByteArray switches;
    for (int i = 0; i < 40; ++i)
        switches += octets(mac(quint8(i)));
    QCOMPARE(Decode(*m, pdu(0, 1, app(0, integer(30) + octets(mac(1)) + seq(switches)))), 0);
    // Receiving 40 addresses cuts the list to 32, while asking the encoder to send 33 is an error.
    // The entry at position 31 shows that the first ones are kept.
    QCOMPARE(m->body.searchRequest.switchMacCount, 32);
    QCOMPARE(m->body.searchRequest.switchMacs[31][5], uint8_t(31));
}

// The four expected numbers line up with the fields of the trap, and the ones that an id does not
// use must read as 0. The same holds for the address, which just 0x0C01 carries.
void TestKaldoCodec::trapBodies_data()
{
    using namespace der;
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<int>("trapId");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QByteArray>("mac");
    QTest::newRow("0x0101 general") << octets(QByteArray::fromHex("0101")) + seq(integer(17) + integer(3) + integer(-4))
                                    << 0x0101 << QList<int>{17, 3, -4, 0} << QByteArray(6, '\0');
    QTest::newRow("0x0102") << octets(QByteArray::fromHex("0102")) + seq(integer(5) + integer(0)) << 0x0102
                            << QList<int>{5, 0, 0, 0} << QByteArray(6, '\0');
    QTest::newRow("0x0201 SFP") << octets(QByteArray::fromHex("0201")) + seq(integer(25) + integer(2)) << 0x0201
                                << QList<int>{25, 2, 0, 0} << QByteArray(6, '\0');
    QTest::newRow("0x0501 load") << octets(QByteArray::fromHex("0501")) + seq(integer(3) + integer(7) + integer(1))
                                 << 0x0501 << QList<int>{3, 7, 1, 0} << QByteArray(6, '\0');
    // The number before the inner SEQUENCE becomes the first field, and the three inside it become
    // the second to fourth, giving 1, 0, 1, 12.
    QTest::newRow("0x0C01 duplicate master")
        << octets(QByteArray::fromHex("0c01")) + seq(integer(1) + seq(integer(0) + integer(1) + integer(12) + octets(mac(9))))
        << 0x0C01 << QList<int>{1, 0, 1, 12} << mac(9);
    // Extra id bytes are ignored, whereas an id with fewer than two bytes is refused in
    // decodeRejected.
    QTest::newRow("id of 3 bytes uses the first 2")
        << octets(QByteArray::fromHex("0201ff")) + seq(integer(1) + integer(0)) << 0x0201 << QList<int>{1, 0, 0, 0}
        << QByteArray(6, '\0');
}

void TestKaldoCodec::trapBodies()
{
    QFETCH(QByteArray, fields);
    QFETCH(int, trapId);
    QFETCH(QList<int>, values);
    QFETCH(QByteArray, mac);
    MessagePtr m = NewMessage();
    QCOMPARE(Decode(*m, der::pdu(4, 9, der::app(0, fields))), 0);
    QCOMPARE(int(m->body.trap.trapId), trapId);
    QCOMPARE((QList<int>{m->body.trap.fields[0], m->body.trap.fields[1], m->body.trap.fields[2], m->body.trap.fields[3]}),
             values);
    QCOMPARE(Bytes(m->body.trap.mac, 6), mac);
}

void TestKaldoCodec::extFuncReplyFlattening()
{
    using namespace der;
    const QByteArray a = integer(7) + octets("name") + null();
    const QByteArray b = integer(-1) + octets(QByteArray(300, 'z'));
    const QByteArray flat = pdu(3, 1, app(1, integer(0) + integer(1) + seq(a + b)));
    // The same five elements in the same order, wrapped in several levels of SEQUENCE with an
    // empty one in between. The decoder drops the nesting, so both replies must give one flat
    // array, and the empty SEQUENCE must add nothing.
    const QByteArray nested = pdu(3, 1, app(1, integer(0) + integer(1) + seq(seq(seq(a) + seq(QByteArray())) + seq(seq(b)))));

    MessagePtr first = NewMessage();
    MessagePtr second = NewMessage();
    QCOMPARE(Decode(*first, flat), 0);
    QCOMPARE(Decode(*second, nested), 0);
    const StExtFuncReply &r1 = first->body.extFuncReply;
    const StExtFuncReply &r2 = second->body.extFuncReply;
    QCOMPARE(r1.part, 1);
    QCOMPARE(r1.elementCount, 5);
    QCOMPARE(r2.elementCount, 5);
    // Comparing raw memory also shows that unused value bytes are zero in both arrays, since
    // separately allocated memory would differ otherwise.
    QVERIFY(std::memcmp(r1.elements, r2.elements, 5 * sizeof(StKaldoElement)) == 0);
    QCOMPARE(r1.elements[0].valueKind, int(KALDO_VALUE_INTEGER));
    QCOMPARE(r1.elements[0].value.integer, int64_t(7));
    QCOMPARE(r1.elements[1].valueKind, int(KALDO_VALUE_OCTETS));
    QCOMPARE(r1.elements[1].octetLength, 4);
    QCOMPARE(r1.elements[2].valueKind, int(KALDO_VALUE_NULL));
    QCOMPARE(r1.elements[3].value.integer, int64_t(-1));
    // 300 octets were sent; the stored length is the reduced one, so it can be used directly to
    // read the value area.
    QCOMPARE(r1.elements[4].octetLength, 257); // cut to the value area
    QCOMPARE(Bytes(r1.elements[4].value.octets, 257), QByteArray(257, 'z'));
    Release(*first);
    Release(*second);

    // Collection stops at the first element of another kind; the rest is ignored.
    QCOMPARE(Decode(*first, pdu(3, 1, app(1, integer(0) + integer(0) + seq(integer(1) + integer(2) + tlv(0x01, "\1") + integer(3))))), 0);
    // The BOOLEAN ends the collection and the reply still succeeds with the two INTEGERs before
    // it. The 3 after it is not picked up.
    QCOMPARE(first->body.extFuncReply.elementCount, 2);
    Release(*first);

    // No elements: no array.
    QCOMPARE(Decode(*first, pdu(3, 1, app(1, integer(6) + integer(0) + seq(QByteArray())))), 0);
    QCOMPARE(first->body.extFuncReply.status, 6);
    QCOMPARE(first->body.extFuncReply.elementCount, 0);
    QVERIFY(first->body.extFuncReply.elements == nullptr);
}

void TestKaldoCodec::bulkFragmentSlots()
{
    using namespace der;
    auto reply = [](char fill, int more) {
        return pdu(8, 44, app(3, integer(0) + integer(more) + octets(QByteArray(100, fill))));
    };
    // Encoding a bulk start and then a data request puts the codec in the given mode with empty
    // slots. QVERIFY expands to a plain return on failure, which is why this lambda has no result.
    auto startBulk = [](int mode) {
        MessagePtr start = NewMessage(8, 0);
        start->body.bulkStart.mode = mode;
        start->body.bulkStart.valueKind = KALDO_VALUE_NULL;
        QVERIFY(!Encode(*start).isEmpty());
        QVERIFY(!Encode(*NewMessage(8, 2)).isEmpty());
    };
    const QByteArray slot = [] {
        QByteArray s(int(KALDO_BULK_DATA_SIZE), '\0');
        return s;
    }();
    auto slotText = [](const StKaldoMessage &m, int i) {
        return Bytes(m.body.bulkDataReply.fragments[i], KALDO_BULK_DATA_SIZE);
    };
    // The expected slot is the 100 bytes of the reply followed by zeros up to the full slot size,
    // so the rest of a slot has to be cleared when it is written.
    auto filled = [&slot](char fill) { return QByteArray(100, fill) + slot.left(int(KALDO_BULK_DATA_SIZE) - 100); };

    MessagePtr m = NewMessage();
    startBulk(2);
    QCOMPARE(Decode(*m, reply('A', 1)), 0);
    QCOMPARE(Decode(*m, reply('B', 1)), 0);
    // A reply that is refused takes no slot.
    QCOMPARE(Decode(*m, pdu(8, 44, app(3, integer(0) + integer(1) + octets(QByteArray(1453, 'X'))))), -1);
    // The oversized reply before this one was refused, so C must land in slot 2. Had the counter
    // moved on a refusal, slot 2 would be empty.
    QCOMPARE(Decode(*m, reply('C', 0)), 0);
    QCOMPARE(m->fragmentMode, 2);
    QCOMPARE(m->body.bulkDataReply.more, 0);
    // The record was decoded from reply C, yet it shows A and B too: the fragments collected so
    // far are kept by the codec and handed out with each accepted reply in this mode.
    QCOMPARE(slotText(*m, 0), filled('A'));
    QCOMPARE(slotText(*m, 1), filled('B'));
    QCOMPARE(slotText(*m, 2), filled('C'));
    QCOMPARE(slotText(*m, 3), slot);
    // The word of a slot holds the more value of the reply stored there: 1 for A and 0 for C.
    QCOMPARE(m->body.bulkDataReply.fragmentWords[0], 1);
    QCOMPARE(m->body.bulkDataReply.fragmentWords[2], 0);

    // After slot 9 the counter starts again at slot 0.
    for (int i = 3; i < 11; ++i)
        QCOMPARE(Decode(*m, reply(char('A' + i), 1)), 0);
    // The loop sends D to K. D to J fill slots 3 to 9, and K, the eleventh accepted reply, goes
    // back to slot 0.
    QCOMPARE(slotText(*m, 9), filled('J'));
    QCOMPARE(slotText(*m, 0), filled('K'));
    // Starting over replaces one slot at a time, so B is still there until another reply arrives.
    QCOMPARE(slotText(*m, 1), filled('B'));

    // A new bulk data request starts an empty set.
    QVERIFY(!Encode(*NewMessage(8, 2)).isEmpty());
    QCOMPARE(Decode(*m, reply('Z', 0)), 0);
    QCOMPARE(slotText(*m, 0), filled('Z'));
    QCOMPARE(slotText(*m, 1), slot);

    // Mode 0 keeps no fragments.
    startBulk(0);
    QCOMPARE(Decode(*m, reply('Q', 1)), 0);
    QCOMPARE(m->fragmentMode, 0);
    // The record was full of fragments a moment ago, so an empty slot shows that the decoder
    // clears them in mode 0 and does not leave old content behind.
    QCOMPARE(slotText(*m, 0), slot);
    QCOMPARE(Bytes(m->body.bulkDataReply.data, 100), QByteArray(100, 'Q'));

    // A bulk start that fails to encode leaves the mode alone.
    MessagePtr bad = NewMessage(8, 0);
    bad->body.bulkStart.mode = 2;
    // An invalid value kind makes the encoder fail after the mode was given as 2. The mode may be
    // taken over only when the whole message has been encoded, so the reply below still reports 0.
    bad->body.bulkStart.valueKind = 9;
    int rc = 0;
    Encode(*bad, &rc);
    QCOMPARE(rc, 2);
    QCOMPARE(Decode(*m, reply('R', 1)), 0);
    QCOMPARE(m->fragmentMode, 0);
}

void TestKaldoCodec::opensslJudge_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QStringList>("expected");

    // The sequence number -1 is sent as a zero and eight FF bytes. openssl reads that as a
    // positive number and prints sixteen F digits, with no minus sign.
    MessagePtr param = NewMessage(0, 8, -1);
    param->body.paramRequest.operation = 0;
    param->body.paramRequest.paramId = 0x0113;
    param->body.paramRequest.valueKind = KALDO_VALUE_INTEGER;
    param->body.paramRequest.value.integer = 128;
    param->body.paramRequest.indexKind = 5;
    param->body.paramRequest.indexValue1 = 3;
    param->body.paramRequest.indexValue2 = 4;
    QTest::newRow("parameter request, sequence -1")
        << Encode(*param)
        << Header(QStringLiteral("00"), QStringLiteral("FFFFFFFFFFFFFFFF"), 8)
               + QStringList{QStringLiteral("d=2 prim INTEGER :00"), QStringLiteral("d=2 prim INTEGER :00"),
                             QStringLiteral("d=2 prim OCTET STRING [HEX DUMP] :0113"),
                             QStringLiteral("d=2 prim INTEGER :80"), QStringLiteral("d=2 cons SEQUENCE"),
                             QStringLiteral("d=3 prim INTEGER :03"), QStringLiteral("d=3 prim INTEGER :04")};

    // 300 is 012C in hex, which gives a two-byte sequence number in the header.
    MessagePtr search = NewMessage(0, 0, 300);
    search->body.searchRequest.word = 30;
    SetBytes(search->body.searchRequest.mac, der::mac(1));
    SetBytes(search->body.searchRequest.switchMacs[0], der::mac(0x10));
    SetBytes(search->body.searchRequest.switchMacs[1], der::mac(0x11));
    search->body.searchRequest.switchMacCount = 2;
    QTest::newRow("search request")
        << Encode(*search)
        << Header(QStringLiteral("00"), QStringLiteral("012C"), 0)
               + QStringList{QStringLiteral("d=2 prim INTEGER :1E"),
                             QStringLiteral("d=2 prim OCTET STRING [HEX DUMP] :") + HexUpper(der::mac(1)),
                             QStringLiteral("d=2 cons SEQUENCE"),
                             QStringLiteral("d=3 prim OCTET STRING [HEX DUMP] :") + HexUpper(der::mac(0x10)),
                             QStringLiteral("d=3 prim OCTET STRING [HEX DUMP] :") + HexUpper(der::mac(0x11))};

    static StExtFuncData portAll;
    // The object is static, so a second call of this function would find the old item in it and
    // add another; clearing keeps the expected list valid.
    portAll.items.clear();
    StExtFuncItem item;
    item.indexKind = 14;
    // The third number, 0, appears in the listing as NULL. The inner SEQUENCE, at depth 4,
    // contains 5 and 6 followed by the single list entry 7.
    const int32_t index[6] = {1, 2, 0, 4, 5, 6};
    std::memcpy(item.index, index, sizeof index);
    item.list = {7};
    portAll.items.push_back(item);
    MessagePtr ext = NewMessage(3, 0, 9);
    ext->body.extFuncRequest.part = 2;
    ext->body.extFuncRequest.operation = 2;
    ext->body.extFuncRequest.functionId = 525;
    ext->body.extFuncRequest.functionData = &portAll;
    QTest::newRow("status-port-all request")
        << Encode(*ext)
        << Header(QStringLiteral("03"), QStringLiteral("09"), 0)
               + QStringList{QStringLiteral("d=2 prim INTEGER :00"), QStringLiteral("d=2 prim INTEGER :02"),
                             QStringLiteral("d=2 prim INTEGER :02"),
                             QStringLiteral("d=2 prim OCTET STRING [HEX DUMP] :020D"),
                             QStringLiteral("d=2 cons SEQUENCE"), QStringLiteral("d=3 prim NULL"),
                             QStringLiteral("d=2 cons SEQUENCE"), QStringLiteral("d=3 prim INTEGER :01"),
                             QStringLiteral("d=3 prim INTEGER :02"), QStringLiteral("d=3 prim NULL"),
                             QStringLiteral("d=3 prim INTEGER :04"), QStringLiteral("d=3 cons SEQUENCE"),
                             QStringLiteral("d=4 prim INTEGER :05"), QStringLiteral("d=4 prim INTEGER :06"),
                             QStringLiteral("d=4 prim INTEGER :07")};

    // 70000 is 011170 in hex, a three-byte sequence number. The data fills the block completely,
    // so openssl has to agree with the lengths of a PDU far longer than the padded minimum.
    MessagePtr bulk = NewMessage(8, 2, 70000);
    bulk->body.bulkData.b = 1;
    SetBytes(bulk->body.bulkData.data, Pattern(1452, 12));
    bulk->body.bulkData.dataLength = 1452;
    QTest::newRow("bulk data block")
        << Encode(*bulk)
        << Header(QStringLiteral("08"), QStringLiteral("011170"), 2)
               + QStringList{QStringLiteral("d=2 prim INTEGER :00"), QStringLiteral("d=2 prim INTEGER :01"),
                             QStringLiteral("d=2 prim OCTET STRING [HEX DUMP] :") + HexUpper(Pattern(1452, 12))};
}

void TestKaldoCodec::opensslJudge()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QStringList, expected);
    // The PDUs were encoded while the rows were built, where an encoder failure just leaves an
    // empty array. It is caught here, before openssl is started.
    QVERIFY(!pdu.isEmpty());
    QString error;
    const QStringList parsed = Asn1Parse(pdu, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(parsed, expected);
}

// The moc output is included below because the Q_OBJECT class is defined in a source file and not
// in a header; without it the meta-object code of the class would be missing at link time.
TZN_TEST_GUILESS_MAIN(TestKaldoCodec)
#include "tst_kaldo_codec.moc"
