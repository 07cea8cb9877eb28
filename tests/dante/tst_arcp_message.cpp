// Routing messages: the DGCP framing's allocation, bounds and id ranges; the
// ARCP requests as the separately written Python codec reads them; the ARCP
// answers that the Python codec writes, read back by the library in buffers
// of exactly the message's size (so that a read past the end shows under the
// address sanitizer); and the routing device's records that those answers
// feed.

#include "arcp_message.h"
#include "dgcp_message.h"
#include "dr_records.h"

#include "test_main.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// TZN_SOURCE_DIR has to be a string literal macro, because it is joined to the rest of the path at
// compile time.
const char *const kWire = TZN_SOURCE_DIR "/tests/dante/arcp_py/arcp_wire.py";

// QVERIFY and QCOMPARE leave the function at once when they fail, so a plain pointer would leak
// there. Owning the buffer through this deleter frees it on such an early return too.
struct BufferFree {
    void operator()(dgcp_buffer *b) const { dgcp_buffer_free(b); }
};
using Buffer = std::unique_ptr<dgcp_buffer, BufferFree>;

// Sequence number 7 is relied on elsewhere: headerAndStatus changes an answer's number to 8 to
// break the match, and requestsAsThePeerReadsThem expects the codec to report 7. A capacity of 0
// leaves the size to dgcp_buffer_new.
Buffer newMessage(uint16_t opcode, uint32_t capacity = 0)
{
    Buffer b(dgcp_buffer_new(capacity));
    dgcp_header_init_default(b->message, 7, opcode);
    return b;
}

// The Python codec, one process for the whole test: one answer line per request line.
QProcess *wire = nullptr;

// Tells whether initTestCase created the process, not whether it is still running; ask() checks
// the latter. Tests that need the codec call this first and skip when it is false.
bool havePython() { return wire != nullptr; }

// Strictly one request, one answer: the next request is sent only after the previous answer line
// was read. An empty result stands for a process that is not running or did not answer in time,
// and callers notice it as an empty object or an empty message.
QByteArray ask(const QByteArray &line)
{
    if (!wire || wire->state() != QProcess::Running)
        return {};
    // The line break ends the request, so the line passed in must not contain one itself.
    wire->write(line + '\n');
    // An answer can arrive in several pieces, so the loop waits for a complete line before
    // reading. The limit of 120 seconds applies to each wait for more data, not to the whole
    // answer.
    while (!wire->canReadLine())
        if (!wire->waitForReadyRead(120000))
            return {};
    return wire->readLine().trimmed();
}

// Sends "d", the kind and the message in hex. Only the bytes counted by the message length go out,
// not the spare capacity behind them. If ask() returns nothing, the JSON parser yields an empty
// object, so a later comparison of an expected value fails.
QJsonObject decode(const char *kind, const dgcp_buffer *b)
{
    const QByteArray msg(reinterpret_cast<const char *>(b->message), dgcp_buffer_length(b));
    return QJsonDocument::fromJson(ask("d " + QByteArray(kind) + ' ' + msg.toHex())).object();
}

// An answer written by the Python codec, in a buffer of exactly its size.
std::vector<uint8_t> encode(const QByteArray &json)
{
    QByteArray line = json;
    // The JSON may be written over several lines, but the codec takes one line per request. A
    // space is equally valid between JSON tokens, so the meaning stays the same.
    line.replace('\n', ' ');
    const QByteArray raw = QByteArray::fromHex(ask("e " + line));
    // The vector holds just the decoded bytes, with no spare room in its size. If the codec gave
    // no answer the vector is empty, which callers check before passing data() to the library.
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

QString str(const std::string &s) { return QString::fromStdString(s); }

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row. Q_OBJECT in a .cpp file is
// the reason the generated .moc file is included at the end.
class TestArcpMessage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Framing
    void headerAndStatus();
    void statusToError_data();
    void statusToError();
    void receivedLength_data();
    void receivedLength();
    void allocation();
    void offsetBounds_data();
    void offsetBounds();
    void texts();
    void idRanges();
    void rangeExpandAndMerge_data();
    void rangeExpandAndMerge();
    void names_data();
    void names();
    void addresses();
    void genericBodies();
    // Requests, read by the Python codec
    void requestsAsThePeerReadsThem_data();
    void requestsAsThePeerReadsThem();
    // Answers written by the Python codec
    void capabilitiesGatedByVersion_data();
    void capabilitiesGatedByVersion();
    void txChannelAnswer();
    void txLabelAnswer();
    void rxChannelAnswer();
    void txFlowAnswer();
    void rxFlowAnswerBitmapsAreWords();
    void statisticsAnswer_data();
    void statisticsAnswer();
    void templatesAnswer();
    // Records
    void channelSets();
    void labelTable();
    void channelRequests();
    void templateCompareAndKind();
    void nameTables();
};

// Returning early leaves the wire pointer null, which havePython() reports. If Python is found but
// does not start, the check fails instead, and QtTest then runs none of the test functions.
void TestArcpMessage::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        return; // the framing and record tests still run
    // The test object is the parent and so owns the process; cleanupTestCase can therefore drop
    // the pointer without deleting anything.
    wire = new QProcess(this);
    // The -B switch keeps Python from writing bytecode files into the source tree.
    wire->start(QStringLiteral("python3"), {QStringLiteral("-B"), QString::fromUtf8(kWire), QStringLiteral("serve")});
    QVERIFY(wire->waitForStarted(60000));
}

// Closing the write channel gives the codec end of input, its signal to finish by itself. It is
// killed only if it has not ended after 120 seconds.
void TestArcpMessage::cleanupTestCase()
{
    if (!wire)
        return;
    wire->closeWriteChannel();
    if (!wire->waitForFinished(120000)) {
        wire->kill();
        wire->waitForFinished(5000);
    }
    wire = nullptr;
}

// Follows a request and its answer through the header functions: which fields pair them, which
// statuses count as success, and where error texts come from.
void TestArcpMessage::headerAndStatus()
{
    Buffer req = newMessage(0x1000);
    // The header alone is 10 bytes, so an empty message has length 10 and body length 0. Many
    // offsets and lengths further down build on that number.
    QCOMPARE(dgcp_header_get_length(req->message), uint16_t(10));
    QCOMPARE(dgcp_body_length(req->message), uint16_t(0));
    QVERIFY(dgcp_is_request(req->message));
    QCOMPARE(dgcp_header_get_protocol(req->message), uint16_t(10013));

    Buffer resp(dgcp_buffer_new(0));
    // The answer takes over what is needed to match the request, including sequence number 7.
    // Changing that number to 8 is enough to make the match fail.
    dgcp_response_init(resp->message, req->message);
    QVERIFY(dgcp_is_response(resp->message));
    QVERIFY(dgcp_response_matches(resp->message, req->message));
    QVERIFY(dgcp_header_is_success(resp->message));
    dgcp_header_set_seqnum(resp->message, 8);
    QVERIFY(!dgcp_response_matches(resp->message, req->message));

    // Only a plain success takes the flag.
    dgcp_header_set_status(resp->message, 0x0112);
    dgcp_header_set_flagged(resp->message, 0x20);
    // Status 0x0112 is no success, so the call to set the flag leaves it as it was. From status 1
    // the same call gives 0x8020: the top bit marks the flag and the low bits carry the 0x20. That
    // value still counts as success.
    QCOMPARE(dgcp_header_get_status(resp->message), uint16_t(0x0112));
    QVERIFY(!dgcp_header_is_success(resp->message));
    dgcp_header_set_status(resp->message, 1);
    dgcp_header_set_flagged(resp->message, 0x20);
    QCOMPARE(dgcp_header_get_status(resp->message), uint16_t(0x8020));
    QVERIFY(dgcp_header_is_success(resp->message));
    QVERIFY(dgcp_header_is_flagged(resp->message));

    char text[DGCP_ERROR_TEXT_SIZE];
    QCOMPARE(QString(dgcp_error_text(336, text)),
             QStringLiteral("label error: the name is the canonical name of this channel"));
    QCOMPARE(QString(dgcp_error_text(257, text)), QStringLiteral("no more handles"));
    char general[AUD_ERROR_FORMAT_SIZE];
    // A code without a text of its own in the DGCP table must give the same wording as the general
    // formatter. Both 65535 and 4 are compared with the formatter's output rather than with a
    // fixed string.
    QCOMPARE(QString(dgcp_error_text(65535, text)), QString(aud_error_format(65535, general, sizeof general)));
    QCOMPARE(QString(dgcp_error_text(4, text)), QString(aud_error_format(4, general, sizeof general)));
}

// Several statuses may share one error: 0x0112 and 0x0021 both give 31. The top bit is removed
// before the lookup, so 0x8101 is treated as 0x0101 and gives 4.
void TestArcpMessage::statusToError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::newRow("success") << 0x0001 << 0;
    QTest::newRow("more to fetch") << 0x0112 << 31;
    QTest::newRow("version") << 0x0013 << 15;
    QTest::newRow("too long") << 0x0021 << 31;
    QTest::newRow("unsupported") << 0x0031 << 9;
    QTest::newRow("state") << 0x00F2 << 5;
    QTest::newRow("invalid data") << 0x0101 << 4;
    QTest::newRow("flag bit ignored") << 0x8101 << 4;
    QTest::newRow("other") << 0x0601 << 26;
}

void TestArcpMessage::statusToError()
{
    QFETCH(int, status);
    QFETCH(int, error);
    QCOMPARE(int(dgcp_status_to_error(uint16_t(status))), error);
}

// Two errors are kept apart: 31 when the length field claims more bytes than arrived, and 4 when
// the message cannot be valid at all. Extra bytes behind the claimed length are accepted.
void TestArcpMessage::receivedLength_data()
{
    QTest::addColumn<int>("lengthField");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("error");
    QTest::newRow("whole") << 40 << 40 << 0;
    QTest::newRow("trailing bytes") << 20 << 40 << 0;
    QTest::newRow("cut by the read") << 1500 << 1400 << 31;
    QTest::newRow("claims one more") << 41 << 40 << 31;
    // The field says 10 and 9 bytes arrived, which alone would look like a cut message with error
    // 31. The expected 4 shows that having fewer bytes than a header is judged first.
    QTest::newRow("shorter than a header") << 10 << 9 << 4;
    QTest::newRow("length below the header") << 8 << 40 << 4;
}

void TestArcpMessage::receivedLength()
{
    QFETCH(int, lengthField);
    QFETCH(int, received);
    QFETCH(int, error);
    // The storage is exactly as large as the received size, so a check that trusted the length
    // field and read further would leave the allocation.
    std::vector<uint8_t> msg(size_t(received), 0);
    // The length field occupies bytes 2 and 3, so it can be written only if at least four bytes
    // exist. The present rows have 9 or more; the condition matters for shorter rows added later.
    if (received >= 4)
        dgcp_put16(msg.data() + 2, uint16_t(lengthField));
    QCOMPARE(int(dgcp_message_check_received(msg.data(), msg.size())), error);
}

// Capacity 40 is small enough to reach by hand, so each step below can be followed by its numbers:
// padding, an exact fit, the first failure, and then the pool of shared texts.
void TestArcpMessage::allocation()
{
    Buffer b = newMessage(0x2201, 40);
    // An odd length makes the next allocation need padding.
    QVERIFY(dgcp_set_length_checked(b.get(), 13));
    uint8_t *p = nullptr;
    // The third argument is a power of two, not a byte count: 2 means 4-byte alignment. Length 13
    // is rounded up to offset 16, and the 3 bytes bring the length to 19. Two-byte alignment would
    // have given 14.
    QCOMPARE(dgcp_alloc(b.get(), 3, 2, &p), uint16_t(16));
    QCOMPARE(p, b->message + 16);
    QCOMPARE(dgcp_buffer_length(b.get()), uint16_t(19));
    // The result is the offset of the new space, and 0 means failure, since offset 0 lies in the
    // header. A request for zero bytes is answered in the same way.
    QCOMPARE(dgcp_alloc(b.get(), 0, 0, &p), uint16_t(0));
    // Exactly to the capacity, then nothing more; a failed step leaves the length.
    QCOMPARE(dgcp_alloc(b.get(), 21, 0, &p), uint16_t(19));
    // 19 plus 21 is exactly the capacity of 40. The next single byte must fail, clear the pointer
    // and keep the length at 40, so a caller can stop without repairing the message.
    QCOMPARE(dgcp_buffer_length(b.get()), uint16_t(40));
    QCOMPARE(dgcp_alloc(b.get(), 1, 0, &p), uint16_t(0));
    QVERIFY(!p);
    QCOMPARE(dgcp_buffer_length(b.get()), uint16_t(40));

    // Padding alone that would pass the capacity fails.
    QVERIFY(dgcp_set_length_checked(b.get(), 39));
    // Length 39 is padded to 40, where no byte is left.
    QCOMPARE(dgcp_alloc(b.get(), 1, 2, &p), uint16_t(0));

    // A pooled text is stored once, matched without regard to case.
    Buffer s = newMessage(0x3241);
    // Room for two different texts. The second "Stage" in capitals reuses the first entry, and the
    // empty text is accepted with offset 0 and uses none, so "Foyer" still fits and "Third" is the
    // first to be refused.
    dgcp_string_pool_entry entries[2];
    dgcp_string_pool pool;
    dgcp_string_pool_init(&pool, entries, 2);
    uint16_t a = 0, c = 0, d = 0, e = 0;
    QVERIFY(dgcp_alloc_string_pooled(s.get(), &pool, "Stage", &a));
    QVERIFY(dgcp_alloc_string_pooled(s.get(), &pool, "STAGE", &c));
    QCOMPARE(c, a);
    QVERIFY(dgcp_alloc_string_pooled(s.get(), &pool, "", &d));
    QCOMPARE(d, uint16_t(0));
    QVERIFY(dgcp_alloc_string_pooled(s.get(), &pool, "Foyer", &d));
    QVERIFY(!dgcp_alloc_string_pooled(s.get(), &pool, "Third", &e));
}

// In the lower and upper columns 0 means that no bound is given; the message's own length then
// limits the offset. The align column is a power of two, so 2 demands a multiple of 4.
void TestArcpMessage::offsetBounds_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("minSize");
    QTest::addColumn<bool>("ok");
    // The message is 40 bytes long.
    QTest::newRow("inside") << 12 << 0 << 0 << 2 << 4 << true;
    QTest::newRow("last byte") << 39 << 0 << 0 << 0 << 1 << true;
    QTest::newRow("equal to the length") << 40 << 0 << 0 << 0 << 1 << false;
    // The header takes bytes 0 to 9, so offset 9 is refused even though the caller gave no lower
    // bound. This keeps a record from being read out of the header.
    QTest::newRow("offset 9, no lower bound") << 9 << 0 << 0 << 0 << 1 << false;
    QTest::newRow("zero") << 0 << 0 << 0 << 0 << 1 << false;
    QTest::newRow("below the named lower bound") << 16 << 20 << 0 << 0 << 1 << false;
    // The upper bound is exclusive: offset 30 with bound 30 has no room left.
    QTest::newRow("at the upper bound") << 30 << 0 << 30 << 0 << 1 << false;
    QTest::newRow("upper bound below lower") << 30 << 30 << 20 << 0 << 1 << false;
    QTest::newRow("misaligned") << 14 << 0 << 0 << 2 << 4 << false;
    // Offset 36 plus 8 bytes is 44 and passes the end at 40. The next row ends exactly at 32 plus
    // 8, which is allowed.
    QTest::newRow("record runs past the end") << 36 << 0 << 0 << 2 << 8 << false;
    QTest::newRow("record ends at the end") << 32 << 0 << 0 << 2 << 8 << true;
}

void TestArcpMessage::offsetBounds()
{
    QFETCH(int, offset);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, align);
    QFETCH(int, minSize);
    QFETCH(bool, ok);
    std::vector<uint8_t> msg(40, 0);
    dgcp_header_init_default(msg.data(), 1, 0x2000);
    dgcp_header_set_length(msg.data(), 40);
    // For an accepted offset, room reports the bytes up to the upper bound, or to the message's
    // end if none is given. Offset 12 in the 40-byte message has 28 bytes of room; offset 39 has
    // 1.
    size_t room = 0;
    const uint8_t *p = dgcp_offset_resolve_sized(msg.data(), uint16_t(offset), uint16_t(lower), uint16_t(upper),
                                                 unsigned(align), size_t(minSize), &room);
    QCOMPARE(p != nullptr, ok);
    if (ok)
        QCOMPARE(room, size_t((upper ? upper : 40) - offset));
}

// A text is usable only if its NUL lies inside the message. Names have a second limit: they must
// fit a 32-byte field together with that NUL.
void TestArcpMessage::texts()
{
    // Filled with a letter instead of zeros, so that no NUL is there by accident. After the header
    // is written, bytes 10 to 19 are all 'x'.
    std::vector<uint8_t> msg(20, 'x');
    dgcp_header_init_default(msg.data(), 1, 0x2000);
    dgcp_header_set_length(msg.data(), 20);
    // The text's last byte is the message's last byte, and it is not a NUL.
    QVERIFY(!dgcp_offset_resolve_str_len(msg.data(), 12, 0, nullptr));
    QVERIFY(!dgcp_offset_resolve_string(msg.data(), 12, 0, 0, nullptr));
    // The text from offset 12 now has its NUL at 19, in the very last byte, which leaves
    // characters 12 to 18, a length of 7.
    msg[19] = 0;
    size_t len = 0;
    QVERIFY(dgcp_offset_resolve_str_len(msg.data(), 12, 0, &len));
    QCOMPARE(len, size_t(7));

    // Names read from the heap: 31 characters fit the 32-byte field, 32 do not.
    Buffer b = newMessage(0x2000);
    dgcp_list_init(b.get(), 0, 8);
    const std::string n31(31, 'a'), n32(32, 'b');
    const uint16_t o31 = dgcp_alloc_string(b.get(), n31.c_str());
    const uint16_t o32 = dgcp_alloc_string(b.get(), n32.c_str());
    char out[DGCP_NAME_SIZE];
    QVERIFY(arcp_copy_text32(b->message, o31, 0, out));
    QCOMPARE(str(out), str(n31));
    // The refused name must also leave the output empty. The same array held the 31-character name
    // just before, so old or shortened text would be noticed here.
    QVERIFY(!arcp_copy_text32(b->message, o32, 0, out));
    QCOMPARE(out[0], '\0');

    // Setting the name replaces the list and texts that were in the body: the length becomes the
    // 10-byte header plus 31 characters and a NUL. Note the two result styles here: the setter
    // returns true for success, the getter returns error code 0.
    QVERIFY(arcp_body_set_name(b.get(), n31.c_str()));
    QCOMPARE(dgcp_buffer_length(b.get()), uint16_t(10 + 32));
    QCOMPARE(arcp_body_get_name(b->message, out), 0);
    QCOMPARE(str(out), str(n31));
    QVERIFY(!arcp_body_set_name(b.get(), n32.c_str()));
}

// An entry holds a first and a last id. A single id is stored with first 0 and the id in last,
// which is why id 0 cannot be added.
void TestArcpMessage::idRanges()
{
    Buffer b = newMessage(0x2000);
    dgcp_ranges_init(b.get());
    // 4 and 5 extend the entry begun by 3, while 9 leaves a gap and needs an entry of its own. The
    // list thus holds [3,5] and [0,9], a count of 2.
    for (uint16_t id : {3, 4, 5, 9})
        QVERIFY(dgcp_ranges_add_id(b.get(), id));
    QVERIFY(!dgcp_ranges_add_id(b.get(), 0));
    QVERIFY(!dgcp_ranges_add(b.get(), 0, 0));
    QCOMPARE(dgcp_ranges_count(b->message), uint8_t(2));
    QCOMPARE(dgcp_range_get_first(dgcp_ranges_get(b->message, 0)), uint16_t(3));
    QCOMPARE(dgcp_range_get_last(dgcp_ranges_get(b->message, 0)), uint16_t(5));
    QCOMPARE(dgcp_range_get_first(dgcp_ranges_get(b->message, 1)), uint16_t(0));
    QCOMPARE(dgcp_range_get_last(dgcp_ranges_get(b->message, 1)), uint16_t(9));
    QVERIFY(!dgcp_ranges_get(b->message, 2));
    // This check returns a protocol status rather than an error code: 1 is success, 34 means that
    // the count needs more bytes than there are, and 35 that bytes remain after the counted
    // entries.
    QCOMPARE(arcp_ranges_check_length(b->message), 1);

    // A count byte that claims more entries than the message holds.
    b->message[11] = 5;
    // With two 4-byte entries the message ends at 20, while a count of 5 would need 32. The third
    // entry is refused although its index is below the claimed count.
    QVERIFY(!dgcp_ranges_get(b->message, 2));
    QVERIFY(!dgcp_list_validate(b->message, 4));
    QCOMPARE(arcp_ranges_check_length(b->message), 34);
    b->message[11] = 1;
    // A count of 1 accounts for 16 bytes, but the message has 20.
    QCOMPARE(arcp_ranges_check_length(b->message), 35);
}

// f and l are the stored entry, a and b the range to add, nf and nl the entry afterwards. In both,
// first 0 means the single id in last, and last 0 means open to the end.
void TestArcpMessage::rangeExpandAndMerge_data()
{
    QTest::addColumn<int>("f");
    QTest::addColumn<int>("l");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("merges");
    QTest::addColumn<int>("nf");
    QTest::addColumn<int>("nl");
    // The entry {0,4} is just id 4, and {0,5} is id 5. They touch, so the result has to be written
    // in the full form 4 to 5.
    QTest::newRow("next single id") << 0 << 4 << 0 << 5 << true << 4 << 5;
    // Id 6 is missing between 5 and 7. Joining them would silently name an id nobody asked for, so
    // the merge is refused and the entry stays the same.
    QTest::newRow("gap") << 3 << 5 << 0 << 7 << false << 3 << 5;
    QTest::newRow("before, touching") << 5 << 8 << 2 << 4 << true << 2 << 8;
    QTest::newRow("before, gap") << 5 << 8 << 1 << 3 << false << 5 << 8;
    QTest::newRow("open entry covers") << 5 << 0 << 9 << 12 << true << 5 << 0;
    // The new range starts inside 5 to 8 and has no end, so the merged entry loses its end too and
    // becomes {5,0}.
    QTest::newRow("open new range") << 5 << 8 << 7 << 0 << true << 5 << 0;
    QTest::newRow("overlap") << 5 << 8 << 6 << 12 << true << 5 << 12;
    QTest::newRow("invalid entry replaced") << 0 << 0 << 2 << 3 << true << 2 << 3;
    // A range whose first lies above its last adds nothing. It is reported as merged, so the
    // caller does not store it as a new entry, and the old entry is kept.
    QTest::newRow("invalid new range") << 5 << 8 << 9 << 7 << true << 5 << 8;
}

void TestArcpMessage::rangeExpandAndMerge()
{
    QFETCH(int, f);
    QFETCH(int, l);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, merges);
    QFETCH(int, nf);
    QFETCH(int, nl);
    uint16_t first = uint16_t(f), last = uint16_t(l);
    // The entry is changed in place through the two pointers; a refused merge must leave both
    // values alone, which the two comparisons after it verify.
    QCOMPARE(bool(dgcp_range_merge(&first, &last, uint16_t(a), uint16_t(b))), merges);
    QCOMPARE(int(first), nf);
    QCOMPARE(int(last), nl);

    uint8_t e[4];
    uint16_t x = 0, y = 0;
    // Expanding needs the highest id, here 8, to close an open range: {4,0} becomes 4 to 8, five
    // ids. These expansion checks do not depend on the row and simply repeat.
    dgcp_range_set(e, 4, 0);
    QCOMPARE(dgcp_range_expand(e, 8, &x, &y), 5u);
    QCOMPARE(int(x), 4);
    QCOMPARE(int(y), 8);
    // Id 9 lies above the highest id 8, and {6,3} runs backwards. Both expand to zero ids, so a
    // caller can loop over the count without a separate error case.
    dgcp_range_set(e, 0, 9);
    QCOMPARE(dgcp_range_expand(e, 8, &x, &y), 0u);
    dgcp_range_set(e, 6, 3);
    QCOMPARE(dgcp_range_expand(e, 8, &x, &y), 0u);
}

// Valid names have 1 to 31 characters. Two of the refused characters carry meaning in
// subscriptions: '@' separates channel and device, as in "Out 1@Stage", and a lone "." names the
// local device.
void TestArcpMessage::names_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one") << QByteArray("a") << true;
    QTest::newRow("31") << QByteArray(31, 'n') << true;
    QTest::newRow("32") << QByteArray(32, 'n') << false;
    QTest::newRow("dot") << QByteArray("a.b") << false;
    QTest::newRow("equals") << QByteArray("a=b") << false;
    QTest::newRow("at") << QByteArray("a@b") << false;
    QTest::newRow("spaces and dashes") << QByteArray("Mic 1-L") << true;
}

void TestArcpMessage::names()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, valid);
    QCOMPARE(bool(dgcp_name_is_valid(name.constData())), valid);
    QVERIFY(dgcp_name_is_local("."));
    QVERIFY(!dgcp_name_is_local(".."));
}

// Covers text in both directions, comparison with and without the port, and the multicast test,
// for both address families and for an unknown one.
void TestArcpMessage::addresses()
{
    dgcp_address a, b;
    char text[DGCP_ADDRESS_TEXT_SIZE];
    // The size argument works both ways. Going in, it is the number of characters that fit, not
    // counting the NUL; coming out, it is the length of the full text. It must therefore be set
    // again before each call.
    size_t size = sizeof text - 1;
    QVERIFY(dgcp_address_from_string(&a, "10.0.0.1", 4440));
    QCOMPARE(QString(dgcp_address_to_string_port(&a, text, &size)), QStringLiteral("10.0.0.1.4440"));
    QCOMPARE(size, size_t(13));
    size = 4;
    dgcp_address_to_string(&a, text, &size);
    QCOMPARE(QString(text), QStringLiteral("10.0"));
    QCOMPARE(size, size_t(8));
    QCOMPARE(dgcp_address_get_ipv4(&a), 0x0A000001u);
    QVERIFY(!dgcp_address_from_string(&b, "256.1.1.1", 1));
    QVERIFY(!dgcp_address_from_string(&b, "1.2.3", 1));
    QVERIFY(dgcp_address_from_string(&b, "10.0.0.1", 5000));
    QVERIFY(!dgcp_address_equal(&a, &b));
    QVERIFY(dgcp_address_equal_no_port(&a, &b));
    // Two null pointers count as equal, so a caller can compare addresses that may both be absent.
    QVERIFY(dgcp_address_equal(nullptr, nullptr));
    QVERIFY(dgcp_address_from_string(&b, "239.255.0.1", 0));
    QVERIFY(dgcp_address_is_multicast(&b));
    QVERIFY(!dgcp_address_is_multicast(&a));

    // The text form writes each of the eight groups and does not shorten runs of zeros to "::". A
    // first byte of 0xFF is what makes an IPv6 address multicast.
    dgcp_address_init(&b, DGCP_AF_INET6);
    b.addr[0] = 0xFF;
    b.addr[15] = 1;
    dgcp_address_set_port(&b, 4440);
    size = sizeof text - 1;
    QCOMPARE(QString(dgcp_address_to_string_port(&b, text, &size)), QStringLiteral("ff00:0:0:0:0:0:0:1.4440"));
    QVERIFY(dgcp_address_is_multicast(&b));
    // An unknown family still gives a usable object: its size is 2, and the text functions print a
    // fixed word instead of reading address bytes.
    dgcp_address_init(&b, 9);
    QCOMPARE(int(b.size), 2);
    size = sizeof text - 1;
    QCOMPARE(QString(dgcp_address_to_string(&b, text, &size)), QStringLiteral("<unknown>"));
    size = sizeof text - 1;
    QCOMPARE(QString(dgcp_address_to_string(nullptr, text, &size)), QStringLiteral("null"));
}

// One buffer is used for several kinds of body in turn; each writer replaces the body left by the
// one before it.
void TestArcpMessage::genericBodies()
{
    Buffer b = newMessage(0x1F11);
    QVERIFY(arcp_offsets_init(b.get(), 2));
    dgcp_address a, back;
    QVERIFY(dgcp_address_from_string(&a, "192.168.1.20", 8800));
    QVERIFY(arcp_body_add_address(b.get(), &a));
    QCOMPARE(arcp_body_get_address(b->message, 0, &back), 0);
    QVERIFY(dgcp_address_equal(&a, &back));
    // Only one address was added after arcp_offsets_init was given 2, so index 1 gives a range
    // error rather than an empty address.
    QCOMPARE(arcp_body_get_address(b->message, 1, &back), int(AUD_ERR_RANGE));

    const uint32_t first[3] = {1, 2, 65535}, second[1] = {9};
    QCOMPARE(arcp_body_put_two_lists(b.get(), first, 3, second, 1), 0);
    uint32_t x[4] = {}, y[4] = {};
    unsigned nx = 0, ny = 0;
    // The last argument is the room in each output array. The message carries three values in the
    // first list, but only two are stored and counted, and this is not an error.
    QCOMPARE(arcp_body_get_two_lists(b->message, x, &nx, y, &ny, 2), 0);
    QCOMPARE(nx, 2u); // the caller's room
    QCOMPARE(x[1], 2u);
    QCOMPARE(ny, 1u);
    QCOMPARE(y[0], 9u);
    // A count beyond the array's room is malformed.
    b->message[dgcp_get16(b->message + 12) + 1] = 9;
    QCOMPARE(arcp_body_get_two_lists(b->message, x, &nx, y, &ny, 4), int(AUD_ERR_INVALIDDATA));
    // A capacity of 20 leaves 10 bytes after the header, too few for these lists, so the writer
    // must report the lack of space.
    Buffer tiny = newMessage(0x1F11, 20);
    QCOMPARE(arcp_body_put_two_lists(tiny.get(), first, 3, second, 1), int(AUD_ERR_NOBUFS));

    arcp_masked_record r = {0xFF, 5, 6, 7, 8}, rr;
    QCOMPARE(arcp_body_put_masked_record(b.get(), &r), 0);
    QCOMPARE(dgcp_buffer_length(b.get()), uint16_t(42));
    QCOMPARE(arcp_body_get_masked_record(b->message, &rr), 0);
    // The mask was written as 0xFF and is read back as 7, so only its three low bits survive.
    QCOMPARE(rr.mask, 7u);
    QCOMPARE(rr.value3, 8u);
    dgcp_header_set_length(b->message, 31); // the record's last byte cut off
    QCOMPARE(arcp_body_get_masked_record(b->message, &rr), int(AUD_ERR_INVALIDDATA));

    // Interface bytes: mask 0b101 gives a 3-byte array.
    Buffer f = newMessage(0x3201);
    // A two-byte body brings the length to 12. These two bytes are the field itself; its array is
    // allocated behind them only when a value is first set.
    QVERIFY(dgcp_set_body_length(f.get(), 2));
    uint8_t *field = f->message + 10;
    arcp_ifbytes_init(field);
    QCOMPARE(int(arcp_ifbytes_get(f->message, field, 0x05, 2)), 255);
    // Interface 1 is not in mask 0b101, so its value is refused. Interface 2 is accepted, and the
    // array then covers indexes 0 to 2, taking the length from 12 to 15.
    QVERIFY(!arcp_ifbytes_set(f.get(), field, 0x05, 1, 3));
    QVERIFY(arcp_ifbytes_set(f.get(), field, 0x05, 2, 7));
    QCOMPARE(dgcp_buffer_length(f.get()), uint16_t(15));
    QCOMPARE(int(arcp_ifbytes_get(f->message, field, 0x05, 2)), 7);
    // Interface 0 is in the mask but was never set, and interface 1 is not in the mask. Both read
    // as 255, the same value that the field gave before the array existed.
    QCOMPARE(int(arcp_ifbytes_get(f->message, field, 0x05, 0)), 255);
    QCOMPARE(int(arcp_ifbytes_get(f->message, field, 0x05, 1)), 255);
}

// ---- Requests ----

void TestArcpMessage::requestsAsThePeerReadsThem_data()
{
    // The kind tells the codec how to read the body, which selects the case that builds it, and
    // expected lists the values to compare. Keys that the codec reports but expected does not name
    // are ignored.
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("channel query ranges") << QByteArray("ranges") << 0
                                          << QByteArray(R"({"opcode":8192,"ranges":[[3,5],[0,9]],"room":0})");
    // The numbers are the decimal forms of what case 1 writes: 784 is 0x0310, 33537 is 0x8301 and
    // 32864 is 0x8060. The value 4009820417 is 0xEF010101, the address 239.1.1.1.
    QTest::newRow("property set") << QByteArray("props") << 1
                                  << QByteArray(R"({"room":3,"props":[[784,2],[33537,1000000],[32864,4009820417]]})");
    QTest::newRow("property query") << QByteArray("prop_ids") << 2
                                    << QByteArray(R"({"ids":[513,33284,33285,528,529,33537,33538,33542,784,785,771,)"
                                                  R"(32801,240,32864,34]})");
    QTest::newRow("labels") << QByteArray("txlabels") << 3
                            << QByteArray(R"({"labels":[[0,3,"Lectern"],[5,0,null]]})");
    // Five additions give three entries here: channels 1 and 2 share level 100 and are joined, the
    // next two differ in level or do not touch, and the last is refused.
    QTest::newRow("levels merged") << QByteArray("levels") << 4
                                   << QByteArray(R"({"levels":[[1,2,100],[0,3,90],[5,0,90]]})");
    QTest::newRow("renames") << QByteArray("renames") << 5 << QByteArray(R"({"renames":[[1,"Vox"],[2,null]]})");
    QTest::newRow("stats query") << QByteArray("stats_query") << 6 << QByteArray(R"({"words":[1,1,0],"length":16})");
    QTest::newRow("capabilities") << QByteArray("caps") << 7
                                  << QByteArray(R"({"flags":768,"tx_channels":64,"rx_channels":32,"tx_flow_slots":8,)"
                                                R"("rx_flow_slots":8,"max_tx_flows":32,"max_rx_flows":16,"tx_labels":)"
                                                R"(128,"max_interfaces":2,"status_bits":131074,"length":44})");
    // Length 20 is the 10-byte header, the 9 characters of the name and its NUL.
    QTest::newRow("device rename") << QByteArray("name") << 8 << QByteArray(R"({"name":"Stage-Box","length":20})");
    // The raw strings need their own delimiter j because the name "Amp (3)" is followed by a
    // quote; that pair of characters would end a plain raw string too early. The software number
    // 67305984 is 0x04030200, and the empty text18 is expected as null.
    QTest::newRow("device information") << QByteArray("devinfo") << 9
                                        << QByteArray(R"({"names_at":20,"version_at":32,"names":{"size":5,"name":)"
                                                      R"j("Amp","second":"Amp-2","third":"Amp (3)","flag":122},"arcp":)j"
                                                      R"(10013,"software":67305984,"text16":"model","text18":null})");
    QTest::newRow("subscriptions") << QByteArray("subscriptions") << 10 << QByteArray(R"({"room":3})");
}

// Each case writes a body with the library, then the codec reads it independently, so an error
// made the same way in the library's own writer and reader would still show.
void TestArcpMessage::requestsAsThePeerReadsThem()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    QFETCH(QByteArray, kind);
    QFETCH(int, which);
    QFETCH(QByteArray, expected);
    Buffer b = newMessage(0);
    switch (which) {
    case 0:
        dgcp_header_set_opcode(b->message, 0x2000);
        dgcp_ranges_init(b.get());
        for (uint16_t id : {3, 4, 5, 9})
            QVERIFY(dgcp_ranges_add_id(b.get(), id));
        break;
    case 1: {
        dgcp_list_init(b.get(), 3, 4);
        QVERIFY(arcp_property_add(b.get(), 0x0310, 2));
        uint8_t v[4];
        dgcp_put32(v, 1000000);
        QVERIFY(arcp_property_add_heap(b.get(), 0x8301, 4, 2, v));
        const uint8_t group[4] = {239, 1, 1, 1};
        QVERIFY(arcp_property_add_heap(b.get(), 0x8060, 4, 2, group));
        // The refused call must leave the list untouched: the expected result still has the three
        // earlier properties and nothing more.
        QVERIFY(!arcp_property_add_heap(b.get(), 0x0310, 4, 2, v));
        break;
    }
    case 2:
        QVERIFY(arcp_property_query_init(b.get()));
        break;
    case 3:
        dgcp_list_init(b.get(), 2, ARCP_TXLABEL_ENTRY);
        QVERIFY(arcp_txlabel_add(b.get(), 0, 3, "Lectern"));
        // Channel 0 marks the slot as having no label, so the given text is dropped and the codec
        // reads null. The list has room for two entries, so the next call is refused.
        QVERIFY(arcp_txlabel_add(b.get(), 5, 0, "ignored"));
        QVERIFY(!arcp_txlabel_add(b.get(), 6, 1, "no"));
        break;
    case 4:
        dgcp_list_init_empty(b.get());
        QVERIFY(arcp_level_add_merged(b.get(), 0, 1, 100));
        QVERIFY(arcp_level_add_merged(b.get(), 0, 2, 100));
        QVERIFY(arcp_level_add_merged(b.get(), 0, 3, 90));
        // The level equals that of channel 3, but the range starts at 5, so channel 4 would be
        // included wrongly if the two were joined. Last 0 leaves this entry open to the end.
        QVERIFY(arcp_level_add_merged(b.get(), 5, 0, 90));
        QVERIFY(!arcp_level_add_merged(b.get(), 0, 0, 90));
        break;
    case 5:
        dgcp_list_init(b.get(), 2, 4);
        QVERIFY(arcp_list_add_id_text(b.get(), 1, "Vox"));
        QVERIFY(arcp_list_add_id_text(b.get(), 2, nullptr));
        break;
    case 6:
        QVERIFY(arcp_stats_query_init(b.get(), 1));
        break;
    case 7: {
        dgcp_header_set_status(b->message, 1);
        arcp_caps caps = {};
        caps.flags = 0x300;
        caps.tx_channels = 64;
        caps.rx_channels = 32;
        caps.tx_flow_slots = caps.rx_flow_slots = 8;
        caps.max_tx_flows = 32;
        caps.max_rx_flows = 16;
        caps.tx_labels = 128;
        caps.max_interfaces = 2;
        caps.status_bits = 0x20002;
        QVERIFY(arcp_caps_build(b.get(), &caps));
        // The library reads its own message back as well, before the codec sees it, so this case
        // covers both reader and writer.
        arcp_caps back;
        QCOMPARE(arcp_caps_read(b->message, &back), 0);
        QCOMPARE(back.status_bits, caps.status_bits);
        break;
    }
    case 8:
        QVERIFY(arcp_body_set_name(b.get(), "Stage-Box"));
        break;
    case 9: {
        QVERIFY(arcp_devinfo_init(b.get()));
        QVERIFY(arcp_devinfo_set_names(b.get(), "Amp", "Amp-2", "Amp (3)"));
        QVERIFY(arcp_devinfo_set_version(b.get(), 0x04030200, 10013, 0));
        QVERIFY(arcp_devinfo_set_text16(b.get(), "model"));
        QVERIFY(arcp_devinfo_set_text18(b.get(), ""));
        // The third name is read only while the word after it (the text at 28) is set.
        arcp_devinfo info0;
        QCOMPARE(arcp_devinfo_read(b->message, &info0), 0);
        // As long as the text at 28 is missing, the reader gives the first name in place of the
        // third, although "Amp (3)" is already in the message. Once that text is set, the third
        // name appears.
        QCOMPARE(QString(info0.third_name), QStringLiteral("Amp"));
        QVERIFY(arcp_devinfo_set_text28(b.get(), "x"));
        arcp_devinfo info;
        QCOMPARE(arcp_devinfo_read(b->message, &info), 0);
        QCOMPARE(QString(info.third_name), QStringLiteral("Amp (3)"));
        QCOMPARE(int(info.arcp_version), 10013);
        break;
    }
    case 10:
        QVERIFY(arcp_subscriptions_init(b.get(), 3));
        QVERIFY(arcp_subscription_add(b.get(), 1, "Out 1", "Stage"));
        // A channel name with an empty device name is refused, and the refusal must not use up one
        // of the three places: two more entries still fit after it, and only the one for channel 5
        // finds the list full.
        QVERIFY(!arcp_subscription_add(b.get(), 4, "Out 4", ""));
        // The capitals match the "Stage" stored before, so this entry points at the same text. The
        // peer therefore reads "Stage" here, not "STAGE".
        QVERIFY(arcp_subscription_add(b.get(), 2, "Out 2", "STAGE"));
        QVERIFY(arcp_subscription_add(b.get(), 3, "", nullptr));
        QVERIFY(!arcp_subscription_add(b.get(), 5, "", nullptr));
        break;
    }
    const QJsonObject got = decode(kind.constData(), b.get());
    QVERIFY2(!got.contains(QStringLiteral("error")), qPrintable(got.value(QStringLiteral("error")).toString()));
    // This also catches a codec that gave no answer. The empty object has no error key and passes
    // the check above, but the missing protocol reads as 0 rather than 10013.
    QCOMPARE(got.value(QStringLiteral("protocol")).toInt(), 10013);
    QCOMPARE(got.value(QStringLiteral("seqnum")).toInt(), 7);
    const QJsonObject want = QJsonDocument::fromJson(expected).object();
    // Unreadable expected JSON would give an empty object, and the loop below would then compare
    // nothing and pass.
    QVERIFY(!want.isEmpty());
    for (auto it = want.begin(); it != want.end(); ++it)
        QVERIFY2(got.value(it.key()) == it.value(),
                 qPrintable(it.key() + QStringLiteral(": ") +
                            QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact))));
    if (which == 10) {
        // The device name is stored once; the unsubscribe entry names nothing.
        const QJsonArray subs = got.value(QStringLiteral("subs")).toArray();
        QCOMPARE(subs.size(), 3);
        QCOMPARE(subs[1].toArray()[2].toString(), QStringLiteral("Stage"));
        // Element 4 is the offset of the device name, so equal offsets prove that the text is
        // shared and not merely equal.
        QCOMPARE(subs[1].toArray()[4], subs[0].toArray()[4]);
        QCOMPARE(subs[2].toArray(), QJsonArray({3, QJsonValue(), QJsonValue(), 0, 0}));
        // The sum is 90: the 10-byte header with 2 bytes of list heading, three 20-byte entries,
        // and the texts "Out 1", "Stage" and "Out 2" at 6 bytes each with their NUL. A second copy
        // of the device name would add 6.
        QCOMPARE(got.value(QStringLiteral("length")).toInt(), 12 + 3 * 20 + 6 + 6 + 6);
    }
}

// ---- Answers ----

void TestArcpMessage::capabilitiesGatedByVersion_data()
{
    // A field is read only if the message's protocol version has it and the message is long enough
    // for it; otherwise it is 0. The cut column is the shortened message's length, with 0 for a
    // whole message.
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("maxRxFlows");
    QTest::addColumn<int>("maxInterfaces");
    QTest::addColumn<uint>("statusBits");
    QTest::addColumn<int>("counterKinds");
    QTest::newRow("9727") << 9727 << 0 << 0 << 0 << 0u << 0;
    // Version 9728 brings the receive flow limit and the interface count, 9987 adds the status
    // bits and 10001 the counter kinds. The row before this one sits just below the first step.
    QTest::newRow("9728") << 9728 << 0 << 16 << 2 << 0u << 0;
    QTest::newRow("9987") << 9987 << 0 << 16 << 2 << 0x30002u << 0;
    QTest::newRow("10001") << 10001 << 0 << 16 << 2 << 0x30002u << 31;
    QTest::newRow("10013 cut after the interfaces") << 10013 << 32 << 16 << 2 << 0u << 0;
    // Length 25 ends within the field, and the result has to be 0, not a number made from the
    // bytes that are left.
    QTest::newRow("10013 cut inside max rx flows") << 10013 << 25 << 0 << 0 << 0u << 0;
}

void TestArcpMessage::capabilitiesGatedByVersion()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    QFETCH(int, version);
    QFETCH(int, cut);
    QFETCH(int, maxRxFlows);
    QFETCH(int, maxInterfaces);
    QFETCH(uint, statusBits);
    QFETCH(int, counterKinds);
    QByteArray json = R"({"kind":"caps","protocol":V,"tx_channels":8,"max_rx_flows":16,"max_interfaces":2,)"
                      R"("status_bits":196610,"counter_kinds":31)";
    // The capital V occurs once in the JSON text, as a placeholder for the version number.
    json.replace("V", QByteArray::number(version));
    if (cut)
        json += ",\"cut\":" + QByteArray::number(cut);
    json += '}';
    const std::vector<uint8_t> m = encode(json);
    QVERIFY(!m.empty());
    QCOMPARE(dgcp_message_check_received(m.data(), m.size()), 0);
    arcp_caps caps;
    QCOMPARE(arcp_caps_read(m.data(), &caps), 0);
    QCOMPARE(int(caps.tx_channels), 8);
    QCOMPARE(int(caps.max_rx_flows), maxRxFlows);
    QCOMPARE(int(caps.max_interfaces), maxInterfaces);
    QCOMPARE(uint(caps.status_bits), statusBits);
    QCOMPARE(int(caps.counter_kinds), counterKinds);
    // Being extended depends on the version alone: the two shortened messages of version 10013
    // count as extended too.
    QCOMPARE(bool(arcp_caps_is_extended(m.data())), version > 10000);
}

// One record is fed entry after entry, so each step also shows what stays from the step before and
// what a refused entry must not touch.
void TestArcpMessage::txChannelAnswer()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    const QByteArray n31(31, 'c'), n32(32, 'c');
    const std::vector<uint8_t> m = encode(
        R"({"kind":"txchannels","channels":[)"
        R"({"id":1,"flags":258,"name":"Out 1","format":{"rate":48000,"encodings":[16,24,32],"used":2,"encoding":24,"v2":5,"v3":6}},)"
        R"({"id":2,"flags":0,"name":")" + n31 + R"("},)"
        R"({"id":3,"flags":0,"name":")" + n32 + R"("},)"
        R"({"id":4,"flags":0,"name":"a.b"}]})");
    QVERIFY(!m.empty());
    QCOMPARE(dgcp_message_check_received(m.data(), m.size()), 0);
    QVERIFY(!arcp_txchannel_get(m.data(), 4));

    dr_txchannel *c = dr_txchannel_new(nullptr, nullptr);
    int changed = 0;
    QCOMPARE(dr_txchannel_apply_entry(c, arcp_txchannel_get(m.data(), 0), m.data(), &changed), 0);
    QVERIFY(changed);
    QVERIFY(!dr_txchannel_is_stale(c));
    QCOMPARE(int(c->id), 1);
    QCOMPARE(int(c->flags), 1);
    QCOMPARE(QString(c->name), QStringLiteral("Out 1"));
    QCOMPARE(c->format.rate, 48000u);
    QCOMPARE(int(c->format.encoding), 24);
    // Three encodings are sent but only two are declared as used, so the record counts 2.
    QCOMPARE(int(c->format.count), 2);
    QCOMPARE(int(c->format.encodings[1]), 24);
    QCOMPARE(int(c->format.value3), 6);
    arcp_format_key key;
    QCOMPARE(dr_txchannel_get_format_key(c, &key), 0);
    QCOMPARE(arcp_format_key_get_rate(&key), 48000u);
    // The same answer again changes nothing.
    QCOMPARE(dr_txchannel_apply_entry(c, arcp_txchannel_get(m.data(), 0), m.data(), &changed), 0);
    QVERIFY(!changed);
    // Bit 8 clear: a known reference level becomes unknown.
    c->reference_level = 12;
    QCOMPARE(dr_txchannel_apply_entry(c, arcp_txchannel_get(m.data(), 1), m.data(), &changed), 0);
    QCOMPARE(int(c->reference_level), ARCP_LEVEL_UNKNOWN);
    QCOMPARE(QString(c->name), QString(n31));
    // A 32-character name and a name with a dot are refused and change nothing.
    QVERIFY(dr_txchannel_mark_stale(c, 0));
    // Result 3 is the error for a bad name. The checks that follow show that the record still has
    // id 2 and is still stale: a refused entry neither replaces values nor marks the record as
    // fresh.
    QCOMPARE(dr_txchannel_apply_entry(c, arcp_txchannel_get(m.data(), 2), m.data(), &changed), 3);
    QCOMPARE(dr_txchannel_apply_entry(c, arcp_txchannel_get(m.data(), 3), m.data(), &changed), 3);
    QCOMPARE(int(c->id), 2);
    QVERIFY(dr_txchannel_is_stale(c));
    dr_txchannel_delete(c);

    // A count byte beyond the message's entries is not read.
    std::vector<uint8_t> lie = m;
    lie[11] = 200;
    // Entry 3 really exists and stays readable despite the false count of 200. Index 199 is below
    // the count but beyond the message, so the position has to be checked too.
    QVERIFY(arcp_txchannel_get(lie.data(), 3));
    QVERIFY(!arcp_txchannel_get(lie.data(), 199));
    QVERIFY(!dgcp_list_validate(lie.data(), ARCP_TXCHANNEL_ENTRY));
}

void TestArcpMessage::txLabelAnswer()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    const QByteArray n31(31, 'l'), n32(32, 'l');
    const QByteArray body = R"({"kind":"txlabels","labels":[[1,4,"Lectern"],[2,0,null],[3,5,")" + n31 + R"("],)"
                            R"([4,6,")" + n32 + R"("]]})";
    std::vector<uint8_t> m = encode(body);
    QVERIFY(!m.empty());
    // Validation accepts the message although the fourth label has 32 characters. The name's
    // length is judged only when it is read, where it gives error 3.
    QVERIFY(arcp_txlabels_validate(m.data()));
    char name[DGCP_NAME_SIZE];
    QCOMPARE(int(arcp_txlabel_get_slot(arcp_txlabel_get(m.data(), 0))), 1);
    QCOMPARE(int(arcp_txlabel_get_channel(arcp_txlabel_get(m.data(), 0))), 4);
    QCOMPARE(arcp_txlabel_get_name(m.data(), arcp_txlabel_get(m.data(), 0), name), 0);
    QCOMPARE(QString(name), QStringLiteral("Lectern"));
    QCOMPARE(arcp_txlabel_get_name(m.data(), arcp_txlabel_get(m.data(), 2), name), 0);
    QCOMPARE(QString(name), QString(n31));
    QCOMPARE(arcp_txlabel_get_name(m.data(), arcp_txlabel_get(m.data(), 3), name), 3);
    QVERIFY(!arcp_txlabel_get(m.data(), 4));

    QByteArray cut = body;
    // The extra key makes the codec leave out the NUL of the last text. That text then runs up to
    // the end of the message, and validation must now fail.
    cut.replace("]]}", "]],\"unterminated\":1}");
    m = encode(cut);
    QVERIFY(!m.empty());
    QVERIFY(!arcp_txlabels_validate(m.data()));
    QCOMPARE(arcp_txlabel_get_name(m.data(), arcp_txlabel_get(m.data(), 3), name), 3);
}

namespace {
// Counts the requests to query again, by kind. The array outlives a single test, so a test sets
// its counter to 0 before using it.
int requeries[5];
// Passed to the record as a plain function, with a context pointer that is not used here. Kinds of
// 5 and above are ignored so that they cannot write past the array.
void countRequery(void *, unsigned kind)
{
    if (kind < 5)
        requeries[kind]++;
}
} // namespace

// The four entries are applied to one record in order. Flag bit 3 (value 8) permits "." as the
// device, and bit 8 (value 256) says that a latency is given.
void TestArcpMessage::rxChannelAnswer()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    const std::vector<uint8_t> m = encode(
        R"({"kind":"rxchannels","channels":[)"
        R"({"id":1,"flags":280,"name":"In 1","sub_channel":"Out 1","sub_device":"Stage","status":9,)"
        R"("valid":255,"ifflags":255,"latency":1200,"format":{"rate":48000,"encodings":[24],"encoding":24}},)"
        R"({"id":2,"flags":8,"name":"In 2","sub_channel":"Out 2","sub_device":".","valid":1,"ifflags":0,"latency":900},)"
        R"({"id":3,"flags":0,"name":"In 3","sub_channel":"Out 3","sub_device":"."},)"
        R"({"id":4,"flags":256,"latency":5,"latency_words":1}]})");
    QVERIFY(!m.empty());
    requeries[1] = 0;
    dr_rxchannel *c = dr_rxchannel_new(nullptr, countRequery);
    int changed = 0;
    QCOMPARE(dr_rxchannel_apply_entry(c, arcp_rxchannel_get(m.data(), 0), m.data(), &changed), 0);
    QVERIFY(changed);
    QCOMPARE(QString(c->name), QStringLiteral("In 1"));
    // The record keeps the two names and also a joined form with '@' between channel and device.
    QCOMPARE(QString(c->subscription), QStringLiteral("Out 1@Stage"));
    QCOMPARE(int(c->sub_status), 9);
    QCOMPARE(int(c->status_bits), 1);
    QCOMPARE(int(c->local_allowed), 1);
    QCOMPARE(int(c->latency), 1200);
    QCOMPARE(c->format.rate, 48000u);
    // All eight valid bits set, but the record keeps two interfaces.
    QCOMPARE(int(c->interface_flags[0]), 1);
    QCOMPARE(int(c->interface_flags[1]), 1);
    QCOMPARE(int(c->valid_bits), 255);

    // Flags without bit 8: no latency although a record is named.
    QCOMPARE(dr_rxchannel_apply_entry(c, arcp_rxchannel_get(m.data(), 1), m.data(), &changed), 0);
    QCOMPARE(int(c->latency), ARCP_LATENCY_NONE);
    QCOMPARE(QString(c->subscription), QStringLiteral("Out 2@."));
    QCOMPARE(int(c->interface_flags[0]), 0);
    // The valid value 1 covers interface 0 alone. Its flag becomes 0 while interface 1 keeps the 1
    // set by the previous entry, because values not marked valid must not overwrite known ones.
    QCOMPARE(int(c->interface_flags[1]), 1);

    // "." without the local bit is refused.
    QCOMPARE(dr_rxchannel_apply_entry(c, arcp_rxchannel_get(m.data(), 2), m.data(), &changed), 3);
    // A latency record of one word carries no value; no names clears the subscription.
    QCOMPARE(dr_rxchannel_apply_entry(c, arcp_rxchannel_get(m.data(), 3), m.data(), &changed), 0);
    QCOMPARE(int(c->latency), ARCP_LATENCY_NONE);
    QCOMPARE(QString(c->name), QString());
    QCOMPARE(QString(c->subscription), QString());
    QCOMPARE(QString(c->sub_channel), QString());
    QCOMPARE(QString(c->sub_device), QString());

    // Only the step from fresh to stale returns true and asks for a new query. The second call
    // finds the record stale already, so the counter stays at 1 and no query is repeated.
    QVERIFY(dr_rxchannel_mark_stale(c, 1));
    QVERIFY(!dr_rxchannel_mark_stale(c, 1));
    QCOMPARE(requeries[1], 1);
    dr_rxchannel_delete(c);
}

void TestArcpMessage::txFlowAnswer()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    const std::vector<uint8_t> m = encode(
        R"({"kind":"txflows","flows":[)"
        R"({"id":1,"flags":2,"rate":48000,"encoding":24,"slots":[1,2,0,4],"addresses":[{"ip":"239.1.2.3","port":4321}],)"
        R"("ext":{"name":"Main","text1":"t1","latency":1000000,"type":3,"params":{"bits":11,"a":"0a0b0c0d","b":7,"d":9}}},)"
        R"({"id":2,"slots":[5]}]})");
    QVERIFY(!m.empty());
    QVERIFY(arcp_txflows_validate(m.data()));
    // The record pointer leads into the message itself, so it can be used only while that vector
    // lives unchanged. Offsets inside the record are resolved against the message, which is why
    // most getters take both.
    const uint8_t *r = arcp_txflow_get(m.data(), 0);
    QVERIFY(r);
    QCOMPARE(int(arcp_txflow_get_id(r)), 1);
    QCOMPARE(int(arcp_txflow_get_slot_count(r)), 4);
    QCOMPARE(int(arcp_txflow_get_slot(r, 3)), 4);
    // An index beyond the slot count gives 0, the same value as an empty slot such as the third
    // one here.
    QCOMPARE(int(arcp_txflow_get_slot(r, 4)), 0);
    arcp_format_key key;
    arcp_txflow_get_key(r, &key);
    QCOMPARE(arcp_format_key_get_rate(&key), 48000u);
    QCOMPARE(int(arcp_format_key_get_encoding(&key)), 24);
    dgcp_address a;
    QCOMPARE(arcp_txflow_get_address(m.data(), r, 0, &a), 0);
    QCOMPARE(dgcp_address_get_ipv4(&a), 0xEF010203u);
    QCOMPARE(int(dgcp_address_get_port(&a)), 4321);
    QVERIFY(arcp_txflow_get_address(m.data(), r, 1, &a) != 0);
    arcp_txflow_ext ext;
    QCOMPARE(arcp_txflow_get_ext(m.data(), r, &ext), 0);
    QCOMPARE(QString(ext.name), QStringLiteral("Main"));
    QCOMPARE(QString(ext.text1), QStringLiteral("t1"));
    QCOMPARE(ext.latency_ns, 1000000u);
    arcp_params p;
    QCOMPARE(arcp_txflow_get_params(m.data(), r, &p), 0);
    // Presence 11 is binary 1011: the first, second and fourth parameters are given and the third
    // is not.
    QCOMPARE(p.presence, 11u);
    QCOMPARE(memcmp(&p.a, "\x0a\x0b\x0c\x0d", 4), 0);
    QCOMPARE(p.b, quint64(7));
    QCOMPARE(p.d, 9u);
    // A record without an extension.
    QCOMPARE(arcp_txflow_get_ext(m.data(), arcp_txflow_get(m.data(), 1), &ext), int(AUD_ERR_NOTFOUND));

    // Old protocol versions carry no extension (9728 and below).
    std::vector<uint8_t> old = m;
    // Only the version number changes; the extension's bytes are still there. The reader must go
    // by the version and report that nothing was found.
    dgcp_header_set_protocol(old.data(), 9728);
    QCOMPARE(arcp_txflow_get_ext(old.data(), arcp_txflow_get(old.data(), 0), &ext), int(AUD_ERR_NOTFOUND));

    // A slot count that runs the record past the message is refused.
    const std::vector<uint8_t> lie = encode(R"({"kind":"txflows","flows":[{"id":1,"slots":[1],"declared_slots":600}]})");
    QVERIFY(!lie.empty());
    // The record declares 600 slots but carries one. Both the validation of the whole list and
    // access to the single record must notice that it would end outside the message.
    QVERIFY(!arcp_txflows_validate(lie.data()));
    QVERIFY(!arcp_txflow_get(lie.data(), 0));
}

// Each slot has a bitmap of two 16-bit words, which covers channels 1 to 32. Channels are tested
// on both sides of the word boundary.
void TestArcpMessage::rxFlowAnswerBitmapsAreWords()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    const std::vector<uint8_t> m = encode(
        R"({"kind":"rxflows","flows":[{"id":3,"flags":3,"words":2,"slots":[[1,17],[16,32]],)"
        R"("addresses":[{"ip":"10.1.1.1","port":5004}],"ext":{"value":4,"mask":1,"latency":2000000}}]})");
    QVERIFY(!m.empty());
    QVERIFY(arcp_rxflows_validate(m.data()));
    const uint8_t *r = arcp_rxflow_get(m.data(), 0);
    QVERIFY(r);
    QCOMPARE(int(arcp_rxflow_get_words_per_slot(r)), 2);
    const uint8_t *words = arcp_rxflow_get_slot_bitmap(m.data(), r, 0);
    QVERIFY(words);
    // Channel 1 is in the first word and channel 17 begins the second. If the two bytes of a word
    // were exchanged, channel 1 would show up as channel 9, so 9 is required to be clear. Channel
    // 33 lies past the two words.
    QVERIFY(arcp_bitmap_test(words, 2, 1));
    QVERIFY(arcp_bitmap_test(words, 2, 17));
    QVERIFY(!arcp_bitmap_test(words, 2, 9));
    QVERIFY(!arcp_bitmap_test(words, 2, 33));
    QVERIFY(!arcp_rxflow_get_slot_bitmap(m.data(), r, 2));

    dr_rxflow_template *t = dr_rxflow_template_new(1, 32, 2);
    QVERIFY(t);
    QCOMPARE(dr_rxflow_template_load_slots(t, m.data(), r), 0);
    QCOMPARE(int(t->slot_sets[0].count), 2);
    QVERIFY(aud_bitset_test(&t->slot_sets[0], 1));
    QVERIFY(aud_bitset_test(&t->slot_sets[0], 17));
    QVERIFY(aud_bitset_test(&t->slot_sets[1], 16));
    QVERIFY(aud_bitset_test(&t->slot_sets[1], 32));
    QCOMPARE(int(t->slot_sets[1].count), 2);
    dr_rxflow_template_free(t);
    // More slots than the template has room for.
    t = dr_rxflow_template_new(1, 32, 1);
    // The message has two slots and this template was made for one, so loading must stop with a
    // range error instead of writing past the slot sets.
    QCOMPARE(dr_rxflow_template_load_slots(t, m.data(), r), int(AUD_ERR_RANGE));
    dr_rxflow_template_free(t);

    arcp_rxflow_ext ext;
    QCOMPARE(arcp_rxflow_get_ext(m.data(), r, &ext), 0);
    QCOMPARE(ext.latency_ns, 2000000u);
    QCOMPARE(int(ext.interface_mask), 1);
    dgcp_address a;
    QCOMPARE(arcp_rxflow_get_address(m.data(), r, 0, &a), 0);
    QCOMPARE(int(dgcp_address_get_port(&a)), 5004);

    // The last slot's second word is cut off: the whole bitmap must be inside.
    std::vector<uint8_t> cut = m;
    const uint16_t last = dgcp_get16(r + 18 + 2 * 1 + 2 * 1);
    // Reads the offset of the second slot's bitmap, which stands after the 18 fixed bytes, one
    // address offset and the first slot's offset. Ending the message 2 bytes after that position
    // keeps the first word and loses the second.
    dgcp_header_set_length(cut.data(), uint16_t(last + 2));
    // The earlier pointer leads into the uncut message. The same distance from the start gives the
    // record in the copy.
    const uint8_t *rc = cut.data() + (r - m.data());
    QVERIFY(!arcp_rxflow_get_slot_bitmap(cut.data(), rc, 1));
}

// The reader is called for 2 flows with 2 values each, so rows with a different flow count, too
// few values or a failed status must give error 4. The value 70000 does not fit in 16 bits and so
// proves that full 32-bit values are read.
void TestArcpMessage::statisticsAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("last");
    QTest::newRow("32-bit values") << QByteArray(R"({"kind":"stats","opcode":16401,"flows":2,"per_flow":2,"values":[1,2,3,70000]})")
                                   << 0 << 70000;
    QTest::newRow("16-bit error flags") << QByteArray(R"({"kind":"stats","opcode":16384,"flows":2,"per_flow":2,"values":[1,2,3,4]})")
                                        << 0 << 4;
    QTest::newRow("flow count differs") << QByteArray(R"({"kind":"stats","opcode":16401,"flows":3,"per_flow":2,"values":[1,2,3,4,5,6]})")
                                        << 4 << 0;
    QTest::newRow("array cut short") << QByteArray(R"({"kind":"stats","opcode":16401,"flows":2,"per_flow":2,"values":[1,2,3]})")
                                     << 4 << 0;
    QTest::newRow("not successful") << QByteArray(R"({"kind":"stats","opcode":16401,"flows":2,"per_flow":2,"ok":0,"values":[1,2,3,4]})")
                                    << 4 << 0;
}

void TestArcpMessage::statisticsAnswer()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    QFETCH(QByteArray, json);
    QFETCH(int, error);
    QFETCH(int, last);
    const std::vector<uint8_t> m = encode(json);
    QVERIFY(!m.empty());
    arcp_stats stats;
    uint32_t values[8] = {};
    QCOMPARE(int(arcp_stats_read(m.data(), 2, 2, &stats, values, 8)), error);
    // The values are compared only after success; index 3 is the last of the 2 by 2 values.
    if (!error)
        QCOMPARE(int(values[3]), last);
}

// Goes both ways: the library's templates are read by the codec, then the codec's by the library.
// In between, a failed addition has to leave no trace in the message or the pool.
void TestArcpMessage::templatesAnswer()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    // Written by the library, read by the peer's codec...
    Buffer b = newMessage(0x3241);
    QVERIFY(arcp_templates_init(b.get()));
    dgcp_string_pool_entry entries[8];
    dgcp_string_pool pool;
    dgcp_string_pool_init(&pool, entries, 8);
    arcp_template t = {};
    t.id = 4;
    t.mode = 0x780;
    qstrcpy(t.name, "Band");
    qstrcpy(t.text2, "Stage");
    t.slot_count = 2;
    arcp_format_key_set_rate(&t.key, 96000);
    arcp_format_key_set_encoding(&t.key, 32);
    t.latency_ns = 3000000;
    t.byte41 = 1;
    // Two addresses are declared but only the first is active. The second still takes its place in
    // the list, and the codec reports it as null.
    t.address_count = 2;
    t.addresses[0].active = 1;
    QVERIFY(dgcp_address_from_string(&t.addresses[0].address, "10.0.0.9", 4321));
    uint8_t *rec = arcp_template_add(b.get(), &pool, &t);
    QVERIFY(rec);
    // The lower-case "stage" finds the text already pooled for text2, so the peer reads "Stage"
    // for this subscription.
    arcp_template_subscription subs[2] = {{1, 0, 7, "Out 1"}, {2, 1, 0, "stage"}};
    QVERIFY(arcp_template_add_subscriptions(b.get(), &pool, rec, 4, subs, 2));
    // Without a template record the subscription is added on its own, and the codec lists it under
    // "loose".
    arcp_template_subscription loose[1] = {{9, 0, 0, "Out 9"}};
    QVERIFY(arcp_template_add_subscriptions(b.get(), &pool, nullptr, 0, loose, 1));
    const QJsonObject got = decode("templates", b.get());
    QVERIFY2(!got.contains(QStringLiteral("error")), qPrintable(got.value(QStringLiteral("error")).toString()));
    const QJsonObject tj = got.value(QStringLiteral("templates")).toArray().at(0).toObject();
    QCOMPARE(tj.value(QStringLiteral("id")).toInt(), 4);
    QCOMPARE(tj.value(QStringLiteral("name")).toString(), QStringLiteral("Band"));
    QCOMPARE(tj.value(QStringLiteral("rate")).toInt(), 96000);
    QCOMPARE(tj.value(QStringLiteral("b41")).toInt(), 1);
    QCOMPARE(tj.value(QStringLiteral("addresses")).toArray().at(1).toArray().at(1).isNull(), true);
    QCOMPARE(tj.value(QStringLiteral("subs")).toArray().at(1).toArray().at(3).toString(), QStringLiteral("Stage"));
    QCOMPARE(got.value(QStringLiteral("loose")).toArray().at(0).toObject().value(QStringLiteral("subs")).toArray()
                 .at(0).toArray().at(0).toInt(), 9);

    // A template that no longer fits rolls the message and the pool back.
    Buffer small = newMessage(0x3241, 80);
    QVERIFY(arcp_templates_init(small.get()));
    // The pool remembers offsets into one message, so it has to be emptied before it serves
    // another.
    dgcp_string_pool_init(&pool, entries, 8);
    // At 30 characters this is still a valid name, so the failure comes from the 80-byte capacity
    // and not from the name check.
    qstrcpy(t.name, "A name long enough to overflow");
    QVERIFY(!arcp_template_add(small.get(), &pool, &t));
    QCOMPARE(dgcp_buffer_length(small.get()), uint16_t(ARCP_TEMPLATES_BODY));
    // The pool must be reset together with the length. An entry left behind would later hand out
    // the offset of a text that is no longer in the message.
    QCOMPARE(pool.count, 0u);

    // ...and written by the peer's codec, read by the library.
    const std::vector<uint8_t> m = encode(
        R"({"kind":"templates","templates":[{"id":6,"name":"Rx","text2":"Tx","slots":4,"latency":5,)"
        R"("addresses":[[1,{"ip":"239.0.0.1","port":5004}]]},{"id":7,"name":")" + QByteArray(32, 'n') + R"("}]})");
    QVERIFY(!m.empty());
    // A null record starts the walk. The templates come in the reverse of the order in the JSON,
    // so id 7 is met first and id 6 second, and then the walk ends with null.
    const uint8_t *first = arcp_template_next(m.data(), nullptr);
    QVERIFY(first);
    arcp_template rt;
    QCOMPARE(arcp_template_read(m.data(), first, &rt), 0);
    QCOMPARE(int(rt.id), 7);
    QCOMPARE(QString(rt.name), QString()); // 32 characters read as empty
    const uint8_t *second = arcp_template_next(m.data(), first);
    QVERIFY(second);
    QCOMPARE(arcp_template_read(m.data(), second, &rt), 0);
    QCOMPARE(int(rt.id), 6);
    QCOMPARE(QString(rt.name), QStringLiteral("Rx"));
    QCOMPARE(QString(rt.text2), QStringLiteral("Tx"));
    QCOMPARE(int(rt.address_count), 1);
    QVERIFY(dgcp_address_is_multicast(&rt.addresses[0].address));
    QVERIFY(!arcp_template_next(m.data(), second));
}

// ---- Records ----

void TestArcpMessage::channelSets()
{
    // Members are numbered from 1 to the capacity, so both 0 and 21 are refused here and leave the
    // count at 0.
    aud_bitset *s = aud_bitset_alloc(20);
    QVERIFY(s);
    QVERIFY(!aud_bitset_set(s, 0));
    QVERIFY(!aud_bitset_set(s, 21));
    QCOMPARE(int(s->count), 0);
    QVERIFY(aud_bitset_set(s, 20));
    // Setting a member twice succeeds but counts once.
    QVERIFY(aud_bitset_set(s, 20));
    QCOMPARE(int(s->count), 1);
    // Ranges are clipped instead of refused: 0 to 3 sets 1, 2 and 3, and 18 to 40 sets 18 to 20.
    // As 20 was set before, the count is 6 and not 7.
    aud_bitset_set_range(s, 0, 3);
    aud_bitset_set_range(s, 18, 40);
    QCOMPARE(int(s->count), 6);
    // The two variables are also the position of the search: 0 and 0 start it, and each call goes
    // on after the last run found. They must not be changed between the calls.
    unsigned first = 0, last = 0;
    QVERIFY(aud_bitset_next_run(s, &first, &last));
    QCOMPARE(first, 1u);
    QCOMPARE(last, 3u);
    QVERIFY(aud_bitset_next_run(s, &first, &last));
    QCOMPARE(first, 18u);
    QCOMPARE(last, 20u);
    QVERIFY(!aud_bitset_next_run(s, &first, &last));
    // The position counts from 0, so in 1, 2, 3, 18 the member at position 3 is 18. The next call
    // takes a member instead and returns the one after 3, which is 18 as well.
    QCOMPARE(aud_bitset_nth(s, 3), 18u);
    QCOMPARE(aud_bitset_next(s, 3), 18u);
    // Loading masks the bits beyond the capacity.
    const uint8_t src[4] = {0xFF, 0x00, 0xFF, 0xAA};
    QCOMPARE(aud_bitset_load(s, src, 4), size_t(1));
    // Twenty members need three bytes: 8 from the first, none from the second and only 4 of the
    // third, together 12. The fourth source byte has no place in the set.
    QCOMPARE(int(s->count), 12);
    QVERIFY(!aud_bitset_test(s, 21));
    aud_bitset *o = aud_bitset_alloc(20);
    aud_bitset_set(o, 1);
    aud_bitset_and_not(s, o);
    QCOMPARE(int(s->count), 11);
    QVERIFY(!aud_bitset_equal(s, o));
    aud_bitset_free(o);
    aud_bitset_free(s);
}

// Slots run from 1 to 4 in this table. Labels refer to channel records, so the order of creating,
// dropping and freeing matters.
void TestArcpMessage::labelTable()
{
    dr_txlabel_table t = {0, nullptr};
    // In device state 4 the table cannot be created, whereas the querying state allows it. A
    // second creation reports that the table already exists rather than replacing it and losing
    // its labels.
    QCOMPARE(dr_txlabel_table_new(&t, 4, 4), int(AUD_ERR_INVALIDSTATE));
    QCOMPARE(dr_txlabel_table_new(&t, DR_DEVICE_STATE_QUERYING, 0), int(AUD_ERR_INVALIDDATA));
    QCOMPARE(dr_txlabel_table_new(&t, DR_DEVICE_STATE_QUERYING, 4), 0);
    QCOMPARE(dr_txlabel_table_new(&t, DR_DEVICE_STATE_QUERYING, 4), int(AUD_ERR_ALREADY));
    dr_txchannel *a = dr_txchannel_new(nullptr, nullptr), *b = dr_txchannel_new(nullptr, nullptr);
    qstrcpy(a->name, "Out 1");
    int changed = 0;
    QCOMPARE(dr_txlabel_set(&t, 2, a, "Lectern", 1, &changed), 0);
    QVERIFY(changed);
    // The same label again is no change, although the fifth argument is now 0 instead of 1.
    QCOMPARE(dr_txlabel_set(&t, 2, a, "Lectern", 0, &changed), 0);
    QVERIFY(!changed);
    QCOMPARE(dr_txlabel_set(&t, 3, b, "Choir", 0, &changed), 0);
    QCOMPARE(dr_txlabel_set(&t, 5, b, "x", 0, &changed), int(AUD_ERR_RANGE));
    QCOMPARE(dr_txlabel_set(&t, 4, b, std::string(32, 'x').c_str(), 0, &changed), 3);
    uint16_t slot = 0;
    QCOMPARE(dr_txlabel_find_channel(&t, "LECTERN", &slot), a);
    QCOMPARE(int(slot), 2);
    // The last argument chooses what is compared: 1 is the channel's own name, 2 its labels, 3
    // both. Upper and lower case do not matter. Channel b fails even with 3, as "Lectern" belongs
    // to a.
    QVERIFY(dr_txchannel_matches(a, &t, "out 1", 1));
    QVERIFY(dr_txchannel_matches(a, &t, "lectern", 2));
    QVERIFY(!dr_txchannel_matches(b, &t, "lectern", 3));
    dr_txlabel_info info[4];
    QCOMPARE(dr_txlabel_list(&t, info, 4), 2u);
    QCOMPARE(dr_txchannel_list_labels(b, &t, info, 4), 1u);
    QCOMPARE(QString(info[0].name), QStringLiteral("Choir"));
    // Slot 1 exists but is empty, while slot 9 is outside the table; the two give different
    // errors.
    QCOMPARE(dr_txlabel_read(&t, 1, info), int(AUD_ERR_NOTFOUND));
    QCOMPARE(dr_txlabel_read(&t, 9, info), int(AUD_ERR_RANGE));
    dr_txlabel_drop_channel(&t, b);
    // With no output array the call just counts. Dropping channel b removed "Choir" and left
    // "Lectern".
    QCOMPARE(dr_txlabel_list(&t, nullptr, 0), 1u);
    QVERIFY(dr_txlabel_mark_all_stale(&t));
    QVERIFY(!dr_txlabel_mark_all_stale(&t));
    // The labels keep pointers to the channel records, so the table goes first and the channels
    // after it.
    dr_txlabel_table_free(&t);
    dr_txchannel_delete(a);
    dr_txchannel_delete(b);
}

// The builders check a change against the known channels and labels, and write a request only when
// there is something to send. They do not alter the table, so later steps still see "Lectern" in
// slot 2 for a and "Choir" in slot 3 for b.
void TestArcpMessage::channelRequests()
{
    if (!havePython())
        QSKIP("python3 is not installed");
    dr_txlabel_table t = {0, nullptr};
    QCOMPARE(dr_txlabel_table_new(&t, DR_DEVICE_STATE_QUERYING, 8), 0);
    dr_txchannel *a = dr_txchannel_new(nullptr, nullptr), *b = dr_txchannel_new(nullptr, nullptr);
    a->id = 1;
    b->id = 2;
    qstrcpy(a->name, "Out 1");
    qstrcpy(b->name, "Out 2");
    dr_txchannel *const all[2] = {a, b};
    QCOMPARE(dr_txlabel_set(&t, 2, a, "Lectern", 0, nullptr), 0);
    QCOMPARE(dr_txlabel_set(&t, 3, b, "Choir", 0, nullptr), 0);
    Buffer req = newMessage(0);
    // Starts at 1 so that a later 0 must have been written by the builder.
    int send = 1;
    const auto labels = [&]() {
        return decode("txlabels", req.get()).value(QStringLiteral("labels")).toArray();
    };

    // A label may not equal a channel's own name: 336 is for this channel, 337 for another one.
    // Error 3 is for a name with a forbidden character.
    QCOMPARE(int(dr_txchannel_build_add_label(a, all, 2, &t, "OUT 1", 0, req.get(), &send)), 336);
    QCOMPARE(int(dr_txchannel_build_add_label(a, all, 2, &t, "out 2", 0, req.get(), &send)), 337);
    QCOMPARE(int(dr_txchannel_build_add_label(a, all, 2, &t, "Lec.tern", 0, req.get(), &send)), 3);
    // The channel already has this label, so the call succeeds but send becomes 0 and the caller
    // has nothing to transmit.
    QCOMPARE(int(dr_txchannel_build_add_label(a, all, 2, &t, "lectern", 0, req.get(), &send)), 0);
    QVERIFY(!send);
    QCOMPARE(int(dr_txchannel_build_add_label(a, all, 2, &t, "Choir", 0, req.get(), &send)), 338);
    QVERIFY(!send);
    // The 1 before the request allows the label to be taken from the other channel. It stays in
    // slot 3 and only the channel changes, so the request is [3, 1, "Choir"]. Without it the
    // answer is 338.
    QCOMPARE(int(dr_txchannel_build_add_label(a, all, 2, &t, "Choir", 1, req.get(), &send)), 0);
    QVERIFY(send);
    QCOMPARE(dgcp_header_get_opcode(req->message), uint16_t(0x2011));
    QCOMPARE(labels(), QJsonArray({QJsonArray({3, 1, QStringLiteral("Choir")})}));
    QCOMPARE(int(dr_txchannel_build_add_label(a, all, 2, &t, "Podium", 0, req.get(), &send)), 0);
    // A new label is sent with slot 0, as it has no slot of its own yet.
    QCOMPARE(labels(), QJsonArray({QJsonArray({0, 1, QStringLiteral("Podium")})}));

    QCOMPARE(int(dr_txchannel_build_remove_label(a, all, 2, &t, "Nope", req.get(), &send)), 339);
    QCOMPARE(int(dr_txchannel_build_remove_label(a, all, 2, &t, "Choir", req.get(), &send)), 338);
    QCOMPARE(int(dr_txchannel_build_remove_label(a, all, 2, &t, "LECTERN", req.get(), &send)), 0);
    // Removal keeps the slot, 2, and sends channel 0 without a text.
    QCOMPARE(labels(), QJsonArray({QJsonArray({2, 0, QJsonValue()})}));

    // "Choir" is not a label of channel a, so there is nothing to replace and the result is 11.
    // The next call fails with 338 because the new name is in use by b. The valid replacement
    // keeps slot 2.
    QCOMPARE(int(dr_txchannel_build_replace_label(a, all, 2, &t, "Choir", "Band", 0, req.get(), &send)), 11);
    QCOMPARE(int(dr_txchannel_build_replace_label(a, all, 2, &t, "Lectern", "Choir", 0, req.get(), &send)), 338);
    QCOMPARE(int(dr_txchannel_build_replace_label(a, all, 2, &t, "Lectern", "Band", 0, req.get(), &send)), 0);
    QCOMPARE(labels(), QJsonArray({QJsonArray({2, 1, QStringLiteral("Band")})}));

    // Id 0 means that the channel is not known to the device yet, so no request can name it and
    // the builders return 5.
    a->id = 0;
    QCOMPARE(int(dr_txchannel_build_add_label(a, all, 2, &t, "Any", 0, req.get(), &send)), 5);
    QCOMPARE(int(dr_txchannel_build_set_flag(a, 1, req.get())), 5);
    QCOMPARE(int(dr_txchannel_build_set_reflevel(b, 90, req.get())), 0);
    QCOMPARE(decode("levels", req.get()).value(QStringLiteral("levels")).toArray(),
             QJsonArray({QJsonArray({0, 2, 90})}));
    dr_txlabel_table_free(&t);
    dr_txchannel_delete(a);
    dr_txchannel_delete(b);

    // Subscriptions: "." needs the local bit; a channel without a device sends an empty list.
    dr_rxchannel *rx = dr_rxchannel_new(nullptr, nullptr);
    rx->id = 4;
    // The opcode is cleared so that the next check can tell that a refused build wrote nothing
    // into the request.
    dgcp_header_set_opcode(req->message, 0);
    QCOMPARE(int(dr_rxchannel_build_subscribe(rx, "Out 1", ".", req.get())), 9);
    QCOMPARE(dgcp_header_get_opcode(req->message), uint16_t(0));
    rx->local_allowed = 1;
    QCOMPARE(int(dr_rxchannel_build_subscribe(rx, "Out 1", ".", req.get())), 0);
    QCOMPARE(int(dr_rxchannel_build_subscribe(rx, "Out 1", "Stage", req.get())), 0);
    QJsonObject got = decode("subscriptions", req.get());
    QCOMPARE(got.value(QStringLiteral("opcode")).toInt(), 0x3010);
    QCOMPARE(got.value(QStringLiteral("subs")).toArray()[0].toArray()[2].toString(), QStringLiteral("Stage"));
    QCOMPARE(int(dr_rxchannel_build_subscribe(rx, "Out 1", nullptr, req.get())), 0);
    QCOMPARE(decode("subscriptions", req.get()).value(QStringLiteral("subs")).toArray().size(), 0);
    // With neither channel nor device a different request is built: opcode 0x3014 with the
    // channel's id as a range, [0,4], instead of a subscription list.
    QCOMPARE(int(dr_rxchannel_build_subscribe(rx, nullptr, nullptr, req.get())), 0);
    got = decode("ranges", req.get());
    QCOMPARE(got.value(QStringLiteral("opcode")).toInt(), 0x3014);
    QCOMPARE(got.value(QStringLiteral("ranges")).toArray(), QJsonArray({QJsonArray({0, 4})}));
    QCOMPARE(int(dr_rxchannel_build_set_name(rx, "a@b", req.get())), 3);
    QCOMPARE(int(dr_rxchannel_build_set_name(rx, nullptr, req.get())), 0);
    QCOMPARE(decode("renames", req.get()).value(QStringLiteral("renames")).toArray(),
             QJsonArray({QJsonArray({4, QJsonValue()})}));
    dr_rxchannel_delete(rx);
}

// The comparison returns one bit per differing field. The same two templates are changed step by
// step, so the expected bits add up until one is ignored.
void TestArcpMessage::templateCompareAndKind()
{
    dr_rxflow_template *a = dr_rxflow_template_new(2, 16, 2), *b = dr_rxflow_template_new(2, 16, 2);
    a->mode = b->mode = 0x8783;
    QVERIFY(dr_rxflow_template_same(a, b));
    // A difference in options alone gives bit 0x8000. The channel added to a slot set below adds
    // 0x0200, making 0x8200, and ignoring 0x8000 leaves 0x0200.
    b->options = 2;
    dr_rxflow_compare_config cfg = {0, 0, 0};
    QCOMPARE(dr_rxflow_template_compare(a, b, &cfg), 0x8000u);
    QVERIFY(!dr_rxflow_template_same(a, b));
    aud_bitset_set(&b->slot_sets[1], 5);
    // Both counts are set to 2, so the slots differ in their channels and not in their number.
    b->slot_count = a->slot_count = 2;
    QCOMPARE(dr_rxflow_template_compare(a, b, &cfg), 0x8200u);
    cfg.ignored = 0x8000;
    QCOMPARE(dr_rxflow_template_compare(a, b, &cfg), 0x0200u);

    uint32_t fields = 0, mode = 0;
    qstrcpy(b->name, "Band");
    // Takes the fields in which b differs over into a and reports them in the bit mask: name,
    // slots and the option. Afterwards the two templates are equal.
    QCOMPARE(dr_rxflow_template_merge_default(a, b, &fields, &mode), 0);
    QCOMPARE(fields, uint32_t(DR_TPL_NAME | DR_TPL_SLOTS | DR_TPL_OPTION1));
    QVERIFY(dr_rxflow_template_equal(a, b));

    QCOMPARE(dr_rxflow_template_kind(a), 1u);
    a->mode = 0x60;
    QCOMPARE(dr_rxflow_template_kind(a), 2u);
    QVERIFY(dr_rxflow_template_is_kind_2_or_3(a));
    a->mode = 0;
    // With mode 0 the texts decide: none gives 0, text2 gives 5, and text3 in addition gives 4, so
    // text3 takes precedence over text2.
    QCOMPARE(dr_rxflow_template_kind(a), 0u);
    qstrcpy(a->text2, "tx");
    QCOMPARE(dr_rxflow_template_kind(a), 5u);
    qstrcpy(a->text3, "x");
    QCOMPARE(dr_rxflow_template_kind(a), 4u);
    dr_rxflow_template_free(a);
    dr_rxflow_template_free(b);
    QVERIFY(!dr_rxflow_template_new(0, 16, 2));
}

// Checks the last valid number of each table and the one after it. The tables use different words
// for an unknown number, "UNKNOWN" and "?".
void TestArcpMessage::nameTables()
{
    QCOMPARE(QString(dr_device_change_name(0)), QStringLiteral("TXCHANNELS"));
    QCOMPARE(QString(dr_device_change_name(16)), QStringLiteral("RXFLOW_MAX_LATENCY"));
    QCOMPARE(QString(dr_device_change_name(17)), QStringLiteral("UNKNOWN"));
    QCOMPARE(QString(dr_property_name(11)), QStringLiteral("NETWORK_LOOPBACK"));
    QCOMPARE(QString(dr_property_name(12)), QStringLiteral("?"));
}

TZN_TEST_GUILESS_MAIN(TestArcpMessage)
#include "tst_arcp_message.moc"
