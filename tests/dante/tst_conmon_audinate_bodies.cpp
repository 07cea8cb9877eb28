// The further Audinate bodies: every field of every body read through the
// library's table and through the Python reading of the layouts, over whole
// bodies, every shorter cut of them and damaged offsets; builders against the
// Python writer; placed parts, bitmaps and range lists. Bodies sit in
// buffers of exactly their size, so that a read past the end shows under the
// address sanitizer.

#include "conmon_audinate.h"
#include "conmon_audinate_bodies.h"

#include "aud_compare.h"

#include "test_main.h"

#include <QtTest>

#include <arpa/inet.h>

namespace {

// A different script from the one in the test of the basic bodies. It takes its mode with each
// request, so it is started without a further argument.
const char *const kBodies = TZN_SOURCE_DIR "/tests/dante/conmon_py/audinate_bodies.py";
// The one process that ask() talks to. It stays null when python3 is missing and the tests are
// skipped.
QProcess *py = nullptr;

// Sends one request line, a mode letter and its argument, and returns the one line that answers
// it. A failure comes back as text starting with an exclamation mark. fromHex skips characters
// that are no hex digits, so "!no codec" shrinks to c, d, e, c, the two bytes CD EC. The checks
// for at least 8 bytes in the tests then reject it.
QByteArray ask(char mode, const QByteArray &arg)
{
    if (!py || py->state() != QProcess::Running)
        return "!no codec";
    QByteArray line = arg;
    // A newline in the argument would split the request in two and put every later answer out of
    // step.
    line.replace('\n', ' ');
    py->write(QByteArray(1, mode) + ' ' + line + '\n');
    // waitForReadyRead can return with part of a line, so the loop goes on until the line is
    // complete.
    while (!py->canReadLine())
        if (!py->waitForReadyRead(120000))
            return "!no answer";
    return py->readLine().trimmed();
}

// Mode s makes a body from a layout: type, version, counts and pokes, where a poke is offset,
// width and value. Mode b below writes a body from field values, for comparison with the library's
// builders.
QByteArray shape(const QByteArray &json) { return QByteArray::fromHex(ask('s', json)); }
QByteArray pyBuild(const QByteArray &json) { return QByteArray::fromHex(ask('b', json)); }

// The body travels as hex, and the answer is a JSON object of field names and values. Text that is
// not JSON parses to an empty object, which differs from a library reading that found any field.
QJsonObject pyDecode(const QByteArray &b)
{
    return QJsonDocument::fromJson(ask('d', b.toHex())).object();
}

const uint8_t *bytesOf(const QVector<uint8_t> &v) { return v.constData(); }

// Puts a library error in the form the Python reading uses, so that failures are compared like
// values. A field that is absent becomes null, while other errors become their name, which keeps a
// truncated body apart from invalid data.
QJsonValue failure(aud_error e)
{
    if (e == AUD_ERR_NOTFOUND)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(QString::fromLatin1(aud_error_get_name(e)));
}

// Reads one field with the library function that fits its kind and turns the result, or the error,
// into a JSON value. The index picks the record of a list; fields outside lists are read with
// index 0.
QJsonValue readOne(const uint8_t *b, size_t len, conmon_audinate_field_id id, uint16_t index)
{
    const conmon_audinate_field *f = conmon_audinate_field_get(id);
    switch (f->kind) {
    case CONMON_AUDINATE_FIELD_BYTES: {
        aud_error e;
        // The bytes are not copied: the pointer leads into the body, and the table's width says
        // how many belong to the field. The error is looked at when the pointer is null.
        const uint8_t *p = conmon_audinate_field_bytes(b, len, id, index, &e);
        if (!p)
            return failure(e);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(p), f->width).toHex());
    }
    // Text stored in place and text reached through an offset go through the same reader, which
    // needs the table to tell them apart.
    case CONMON_AUDINATE_FIELD_TEXT:
    case CONMON_AUDINATE_FIELD_TEXT_AT: {
        // Larger than 1448, the capacity a cursor takes by default, so text from a body of that
        // size is not cut by this buffer.
        char text[1500];
        aud_error e = conmon_audinate_read_text(b, len, id, index, text, sizeof text);
        // Latin-1 maps every byte to one character, so damaged text with bytes above 0x7F still
        // compares byte for byte.
        return e == AUD_SUCCESS ? QJsonValue(QString::fromLatin1(text)) : failure(e);
    }
    default: {
        // A reader that reported success without storing a value would show up as 3735928559.
        uint32_t v = 0xDEADBEEF;
        aud_error e = conmon_audinate_read_field(b, len, id, index, &v);
        // JSON numbers are doubles, which hold every 32-bit value exactly.
        return e == AUD_SUCCESS ? QJsonValue(double(v)) : failure(e);
    }
    }
}

// Every field of the body's type, as the library reads it.
QJsonObject cDecode(const QByteArray &raw)
{
    // Exactly the body's size.
    QVector<uint8_t> v(raw.begin(), raw.end());
    const uint8_t *b = bytesOf(v);
    const size_t len = size_t(v.size());
    QJsonObject out;
    // The type at bytes 2 and 3 decides which fields are read. It survives every cut the tests
    // make, since they keep the 8-byte header.
    const uint16_t type = conmon_audinate_get_type(b, len);
    for (int i = 0; i < CONMON_AUDINATE_FIELD_COUNT; i++) {
        const auto id = conmon_audinate_field_id(i);
        const conmon_audinate_field *f = conmon_audinate_field_get(id);
        // The table holds the fields of all body types. Looking the name up under this body's type
        // gives back i just when entry i belongs to it; a like-named field of another type gives a
        // different index and is passed over. This needs names to be unique within a type, which
        // knownTypes() checks.
        if (conmon_audinate_field_find(type, f->name) != i)
            continue;
        if (f->base != CONMON_AUDINATE_BASE_RECORD) {
            out.insert(QString::fromLatin1(f->name), readOne(b, len, id, 0));
            continue;
        }
        // The result of the count call is not looked at. With n preset to 0, a list that cannot be
        // counted becomes an empty array if the call stores nothing.
        uint16_t n = 0;
        conmon_audinate_list_count(b, len, conmon_audinate_list_id(f->list), &n);
        QJsonArray records;
        // A damaged count can claim far more records than there are, so at most 40 are read. For
        // such a body the two readings can agree only if the Python side stops at the same number.
        for (uint16_t r = 0; r < n && r < 40; r++)
            records.append(readOne(b, len, id, r));
        out.insert(QString::fromLatin1(f->name), records);
    }
    return out;
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

// Most slots compare two independent implementations, the library and the Python script, so a
// mistake has to be made the same way in both to pass. The others set bytes by hand and check
// exact errors. Qt Test runs the slots in the order declared here, and a slot with a _data partner
// once per row.
class TestConmonAudinateBodies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fieldTables_data();
    void fieldTables();
    void versionGates_data();
    void versionGates();
    void searches();
    void builders_data();
    void builders();
    void queryEdits();
    void placedParts();
    void deviceList();
    void cursor();
    void bitmaps_data();
    void bitmaps();
    void ranges();
    void knownTypes();
};

void TestConmonAudinateBodies::initTestCase()
{
    // Skipping in this slot leaves out all tests of the class, also those on cursors and bitmaps
    // that need no script.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    py = new QProcess(this);
    // Standard error is passed on to the console, so Python's own messages do not mix with the
    // answers on standard output.
    py->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -B no bytecode files appear in the source tree.
    py->start(QStringLiteral("python3"), {QStringLiteral("-B"), QString::fromUtf8(kBodies)});
    QVERIFY(py->waitForStarted(60000));
}

void TestConmonAudinateBodies::cleanupTestCase()
{
    // This slot runs after a skip too, when there is no process to end.
    if (!py)
        return;
    // End of input is the signal for the script to finish. If it is still there after the wait it
    // is killed, and the second wait collects it.
    py->closeWriteChannel();
    if (!py->waitForFinished(120000))
        py->kill();
    py->waitForFinished(5000);
}

// Each row is a body of one shape and version; the two readings must agree
// on every field of the whole body and of every shorter cut of it, so that
// each gate, each offset and each length check is compared.
void TestConmonAudinateBodies::fieldTables_data()
{
    QTest::addColumn<QByteArray>("layout");
    // The json member holds neither the braces nor the version. Both are added when the rows are
    // made, so one shape serves a whole list of versions.
    struct Shape {
        const char *name;
        const char *json;
        QVector<int> versions;
    };
    // Many versions come in neighbouring pairs, such as 0x0601 and 0x0602, so that the body is
    // read both just before and just after a field appears or changes. Shapes that do not test a
    // gate use 0x071F. A poke overwrites bytes after the layout is written, for example 46, 2,
    // 32767 for the two bytes at 46.
    const QVector<Shape> shapes = {
        {"interfaces", R"("type":17,"count":2)", {0x0200, 0x0201, 0x05FF, 0x0600, 0x0601, 0x0602, 0x070A, 0x070B}},
        {"no interfaces", R"("type":17,"count":0)", {0x071F}},
        {"clocking",
         R"("type":32,"list":2,"ports":3,"chosen":1)",
         {0x0100, 0x0200, 0x0400, 0x0602, 0x0603, 0x060A, 0x060B, 0x0703, 0x0704, 0x0705, 0x0716, 0x0717, 0x071B, 0x071C,
          0x071E, 0x071F}},
        {"clocking without extension", R"("type":32,"list":1,"extension":false)", {0x071F}},
        {"clocking, empty list, no ports", R"("type":32,"list":0,"ports":0)", {0x071F}},
        {"statistics", R"("type":64,"count":2)", {0x0712, 0x0713}},
        {"sample rate", R"("type":128,"count":3)", {0x0500, 0x0501}},
        {"encoding", R"("type":130,"count":1)", {0x071F}},
        {"pull-up", R"("type":132,"count":2)", {0x070E, 0x070F, 0x0710, 0x0711}},
        {"manufacturer versions", R"("type":192)", {0x0605, 0x0606, 0x0700, 0x0701, 0x0703, 0x0704, 0x0711, 0x0712}},
        {"versions",
         R"("type":96)",
         {0x0100, 0x0200, 0x0700, 0x0701, 0x0703, 0x0704, 0x0706, 0x0707, 0x0708, 0x0709, 0x070A, 0x070B, 0x070C, 0x0716,
          0x0717, 0x071D, 0x071E}},
        {"8-byte records", R"("type":36,"count":3)", {0x071F}},
        {"10-byte records 0x26", R"("type":38,"count":2)", {0x071F}},
        {"10-byte records 0x27", R"("type":39,"count":1)", {0x071F}},
        {"0x71", R"("type":113)", {0x071F}},
        {"five parts",
         R"("type":240,"records":"0102030405060708090a0b0c0d0e0f101112131415161718","values":[7,8,9],)"
         R"("bytes":["aa","bbcc","0102030405"])",
         {0x071F}},
        // Damaged bodies: offsets past the end, into the header, a zero
        // record size, counts larger than the body.
        {"clocking, extension past the end", R"("type":32,"list":1,"ports":1,"poke":[[46,2,32767]])", {0x071F}},
        {"clocking, extension in the header", R"("type":32,"list":1,"ports":1,"poke":[[46,2,4]])", {0x071F}},
        {"clocking, port table at 0", R"("type":32,"list":0,"ports":2,"poke":[[80,2,0]])", {0x071F}},
        {"clocking, port records past the end", R"("type":32,"list":0,"ports":2,"poke":[[88,2,140]])", {0x071F}},
        {"clocking, list longer than the body", R"("type":32,"list":1,"ports":0,"poke":[[44,2,200]])", {0x071F}},
        {"interfaces, count past the body", R"("type":17,"count":1,"poke":[[8,2,3]])", {0x071F}},
        {"interfaces, text offset past the end", R"("type":17,"count":1,"poke":[[68,2,4000]])", {0x071F}},
        {"statistics, block longer than the body", R"("type":64,"count":1,"poke":[[44,2,200]])", {0x071F}},
        {"10-byte records, size 0", R"("type":38,"count":2,"poke":[[14,2,0]])", {0x071F}},
        {"10-byte records, offset 0", R"("type":38,"count":2,"poke":[[12,2,0]])", {0x071F}},
        {"8-byte records, size 64", R"("type":36,"count":2,"poke":[[10,2,64]])", {0x071F}},
    };
    // One row for each version of each shape. The shape interfaces with 0x0200 becomes the row
    // "interfaces 0x0200" and the layout {"type":17,"count":2,"version":512}.
    for (const Shape &s : shapes)
        for (int v : s.versions)
            QTest::newRow(qPrintable(QStringLiteral("%1 0x%2").arg(QLatin1String(s.name)).arg(v, 4, 16, QLatin1Char('0'))))
                << (QByteArray("{") + s.json + R"(,"version":)" + QByteArray::number(v) + "}");
}

// Decodes the body and its cuts with both implementations and stops at the first difference.
// Errors are part of the decoded objects, so the two sides must also agree on how each field fails
// and not just on whether it does.
void TestConmonAudinateBodies::fieldTables()
{
    QFETCH(QByteArray, layout);
    const QByteArray body = shape(layout);
    // A body has at least its 8-byte header. Fewer bytes mean that the script gave no proper
    // answer, and the layout is then shown in the message.
    QVERIFY2(body.size() >= 8, layout.constData());
    const QJsonObject whole = cDecode(body);
    // If neither side knew any field of the type, two empty objects would agree and the row would
    // test nothing.
    QVERIFY(!whole.isEmpty());
    // The first pass is the uncut body, the last one the bare header. cDecode copies the part into
    // a vector of its own, so the library is told of no byte beyond the cut.
    for (int cut = body.size(); cut >= 8; cut--) {
        const QByteArray part = body.left(cut);
        const QJsonObject c = cDecode(part), p = pyDecode(part);
        if (c != p)
            QFAIL(qPrintable(QStringLiteral("cut at %1 of %2:\n  library %3\n  python  %4")
                                 .arg(cut)
                                 .arg(body.size())
                                 .arg(QString::fromLatin1(json(c)), QString::fromLatin1(json(p)))));
    }
}

// A field that a body is too old to carry reads its fixed value, whatever
// the bytes hold; the first version that carries it reads the bytes.
void TestConmonAudinateBodies::versionGates_data()
{
    // Every row pokes a value that differs from the field's fixed one. The expected number
    // therefore tells whether the reader took the bytes or the fixed value.
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("expected");
    // Completes the layout with its version and braces. The field id is stored as an int because
    // the column was declared so, and the test casts it back.
    auto row = [](const char *name, const char *layout, int version, conmon_audinate_field_id f, int expected) {
        QTest::newRow(name) << (QByteArray("{") + layout + R"(,"version":)" + QByteArray::number(version) + "}")
                            << int(f) << expected;
    };
    // The bytes of each field are set to a value unlike its fixed one.
    row("sample rate 0x0500: value at 20 reads 1", R"("type":128,"count":0,"poke":[[20,2,0]])", 0x0500,
        CONMON_AUDINATE_F_SRATE_VALUE_20, 1);
    // The same bytes as in the row before, one version later: the 0 that was poked now comes
    // through in place of the fixed 1.
    row("sample rate 0x0501: the word", R"("type":128,"count":0,"poke":[[20,2,0]])", 0x0501,
        CONMON_AUDINATE_F_SRATE_VALUE_20, 0);
    row("versions 0x0706: value at 52 reads 1", R"("type":96,"poke":[[52,4,0]])", 0x0706,
        CONMON_AUDINATE_F_VERS_VALUE_52, 1);
    row("versions 0x0707: the word", R"("type":96,"poke":[[52,4,0]])", 0x0707, CONMON_AUDINATE_F_VERS_VALUE_52, 0);
    // All of the fixed values are not 1: here the poked 255 must give way to 0.
    row("versions 0x01ff: no capabilities", R"("type":96,"poke":[[28,4,255]])", 0x01FF,
        CONMON_AUDINATE_F_VERS_CAPABILITIES, 0);
    row("interfaces 0x0601: device flags 0", R"("type":17,"count":0,"poke":[[16,2,1]])", 0x0601,
        CONMON_AUDINATE_F_IF_DEVICE_FLAGS, 0);
    row("interfaces 0x0602: device flags", R"("type":17,"count":0,"poke":[[16,2,1]])", 0x0602,
        CONMON_AUDINATE_F_IF_DEVICE_FLAGS, 1);
    row("interfaces 0x0200: value at 10 reads 0", R"("type":17,"count":0,"poke":[[10,2,5]])", 0x0200,
        CONMON_AUDINATE_F_IF_VALUE_10, 0);
    // Clocking extension at 48 (empty list): its flag word at 58.
    row("clocking 0x060a: flag 1 reads 1", R"("type":32,"list":0,"poke":[[58,2,0]])", 0x060A,
        CONMON_AUDINATE_F_CLOCKX_FLAG_1, 1);
    // At 0x060A this flag read as 1 although its bit was clear. From 0x060B the clear bit counts.
    row("clocking 0x060b: flag 1", R"("type":32,"list":0,"poke":[[58,2,0]])", 0x060B, CONMON_AUDINATE_F_CLOCKX_FLAG_1,
        0);
    // This gate closes rather than opens: the flag is read up to 0x071E, and from 0x071F it is 0
    // although its bit is set.
    row("clocking 0x071e: flag 0", R"("type":32,"list":0,"poke":[[58,2,1]])", 0x071E, CONMON_AUDINATE_F_CLOCKX_FLAG_0,
        1);
    row("clocking 0x071f: flag 0 no longer read", R"("type":32,"list":0,"poke":[[58,2,1]])", 0x071F,
        CONMON_AUDINATE_F_CLOCKX_FLAG_0, 0);
    // The mute word lies 28 bytes into the extension, at 48 + 28 = 76.
    row("clocking 0x0703: no mute", R"("type":32,"list":0,"poke":[[76,2,1]])", 0x0703, CONMON_AUDINATE_F_CLOCKX_MUTE,
        0);
    row("clocking 0x0704: mute", R"("type":32,"list":0,"poke":[[76,2,1]])", 0x0704, CONMON_AUDINATE_F_CLOCKX_MUTE, 1);
    row("pull-up 0x070e: value at 24 reads 0", R"("type":132,"count":0,"poke":[[24,4,1]])", 0x070E,
        CONMON_AUDINATE_F_PULLUP_VALUE_24, 0);
    row("manufacturer versions 0x0605: value at 40 reads 0", R"("type":192,"poke":[[40,4,9]])", 0x0605,
        CONMON_AUDINATE_F_MANF_VALUE_40, 0);
}

// A field that the version does not carry is no error: the read has to succeed and store the fixed
// value. The preset 0xDEAD matches no row, so a value that was not stored is noticed.
void TestConmonAudinateBodies::versionGates()
{
    QFETCH(QByteArray, layout);
    QFETCH(int, field);
    QFETCH(int, expected);
    const QByteArray raw = shape(layout);
    QVector<uint8_t> b(raw.begin(), raw.end());
    // Rejects the short remains of a failed request before the library is called on them.
    QVERIFY(b.size() >= 8);
    uint32_t v = 0xDEAD;
    AUD_COMPARE(conmon_audinate_read_field(b.constData(), size_t(b.size()), conmon_audinate_field_id(field), 0, &v),
                AUD_SUCCESS);
    AUD_COMPARE(v, expected);
}

// Tests the searches that choose a record by its content and not by its index. Each one is tried
// with a match, without a match and on a body cut before the search could finish.
void TestConmonAudinateBodies::searches()
{
    // Port 1 of three is the one with bytes 4 and 6 set to 2 and 1.
    QByteArray raw = shape(R"({"type":32,"version":1823,"list":1,"ports":3,"chosen":1})");
    QVector<uint8_t> b(raw.begin(), raw.end());
    // Port table at 52 + 36 = 88, records from 96: port 1 at 112, state at 124.
    b[124] = 0;
    // With the zero before it, this makes the state 6, as a big-endian word 12 bytes into port 1's
    // record.
    b[125] = 6;
    // The search returns the state of the matching port, not its index.
    AUD_COMPARE(conmon_audinate_clock_port_search(b.constData(), size_t(b.size())), 6);
    QCOMPARE(conmon_audinate_clock_state_name(conmon_audinate_clock_port_search(b.constData(), size_t(b.size()))),
             "MASTER");
    // Cut inside that record: the search stops rather than reading on.
    AUD_COMPARE(conmon_audinate_clock_port_search(b.constData(), 120), 10);
    // Without a chosen port no record matches, and the search gives 10, a state that has no name
    // of its own.
    raw = shape(R"({"type":32,"version":1823,"list":1,"ports":2})");
    b = QVector<uint8_t>(raw.begin(), raw.end());
    AUD_COMPARE(conmon_audinate_clock_port_search(b.constData(), size_t(b.size())), 10);

    // Statistics: interface 0 has records at the offsets its list gives; the
    // first whose bytes 16 and 17 are zero is taken.
    QVector<uint8_t> s(8 + 2 + 2 + 6 + 24 * 2, 0);
    // Version 0x071F and type 0x0040, both big-endian.
    s[0] = 0x07, s[1] = 0x1F, s[3] = 0x40;
    s[9] = 1;         // one interface
    s[11] = 12;       // its list at 12
    s[13] = 2;        // two records
    s[15] = 18;       // at 18
    s[17] = 42;       // and 42
    s[18 + 17] = 1;   // the first has a nonzero gap word
    s[18 + 3] = 11;   // its first counter
    s[42 + 3] = 22;   // the second's first counter
    s[42 + 23] = 25;  // the second's fifth counter, at 20
    uint32_t c[CONMON_AUDINATE_IFSTATS_COUNTERS] = {};
    // The first record is passed over for its gap word, so the counters must be the second one's,
    // 22 and 25, and not 11.
    AUD_COMPARE(conmon_audinate_ifstats_search(s.constData(), size_t(s.size()), 0, c), AUD_SUCCESS);
    AUD_COMPARE(c[0], 22);
    AUD_COMPARE(c[4], 25);
    // Now both records have a non-zero gap. Setting the other byte of the word this time shows
    // that each of the two bytes counts.
    s[42 + 16] = 1;
    AUD_COMPARE(conmon_audinate_ifstats_search(s.constData(), size_t(s.size()), 0, c), AUD_ERR_NOTFOUND);
    // 50 bytes end inside the second record, which starts at 42. Its gap word at 58 cannot be
    // seen, so the search has to report the cut and not claim that no record matches.
    AUD_COMPARE(conmon_audinate_ifstats_search(s.constData(), 50, 0, c), AUD_ERR_TRUNCATED);
}

// What the library's builders write is what the Python writer makes of the
// same inputs.
void TestConmonAudinateBodies::builders_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("layout");
    // All rows are built in this one buffer. bytes() copies the result into the row before the
    // next builder runs.
    uint8_t buf[1448];
    auto bytes = [&](size_t n) { return QByteArray(reinterpret_cast<const char *>(buf), int(n)); };
    const uint32_t list[] = {5, 6, 7};
    QTest::newRow("clocking with extension")
        << bytes(conmon_audinate_build_clocking_status(buf, sizeof buf, 3, 1, list, 3, 1, 1))
        << QByteArray(R"({"type":32,"what":"clocking","lock":3,"detail":1,"values":[5,6,7],"extension":true,"mute":1})");
    // The caller passes mute 1 but asks for no extension. The mute word is part of the extension,
    // so it has no place in this body and the Python side is given 0.
    QTest::newRow("clocking without extension")
        << bytes(conmon_audinate_build_clocking_status(buf, sizeof buf, 2, 0, nullptr, 0, 0, 1))
        << QByteArray(R"({"type":32,"what":"clocking","lock":2,"detail":0,"values":[],"extension":false,"mute":0})");

    // Two records of 12 bytes each, numbered through so that a swapped or shifted byte is visible.
    const uint8_t recs[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // 0x01020304 is 16909060 in the JSON, and its four different bytes show the byte order
    // written.
    const uint32_t vals[] = {0x01020304, 9};
    const uint8_t a[] = {0xAA}, c[] = {1, 2, 3, 4, 5};
    // A null pointer is fine for an array whose count is 0. The JSON has an empty string in its
    // place.
    const uint8_t *const arrays[3] = {a, nullptr, c};
    const uint16_t counts[3] = {1, 0, 5};
    QTest::newRow("five parts") << bytes(conmon_audinate_build_00f0(buf, sizeof buf, recs, 2, vals, 2, arrays, counts))
                                << QByteArray(R"({"type":240,"what":"f0","records":"0102030405060708090a0b0c0d0e0f)"
                                              R"(101112131415161718","values":[16909060,9],"bytes":["aa","","0102030405"]})");
    QTest::newRow("five parts, all empty")
        << bytes(conmon_audinate_build_00f0(buf, sizeof buf, nullptr, 0, nullptr, 0, nullptr, nullptr))
        << QByteArray(R"({"type":240,"what":"f0"})");

    conmon_audinate_device_record d[2];
    // The second record sets just a name and a process. Its domain stays null, which the JSON
    // expresses by leaving the key out, and its id, address and port stay zero.
    memset(d, 0, sizeof d);
    d[0].name = "stagebox-1";
    d[0].domain = "local";
    const uint8_t id[8] = {0, 0x1d, 0xc1, 0xff, 0xfe, 0, 0, 1};
    memcpy(d[0].device_id, id, 8);
    // 4660 in the JSON.
    d[0].process = 0x1234;
    inet_pton(AF_INET, "192.168.1.5", &d[0].ipv4);
    d[0].port = 8700;
    d[1].name = "amp";
    d[1].process = 2;
    QTest::newRow("device list")
        << bytes(conmon_audinate_build_device_list(buf, sizeof buf, 0x0090, d, 2))
        << QByteArray(R"({"type":144,"what":"devices","records":[)"
                      R"({"name":"stagebox-1","domain":"local","device_id":"001dc1fffe000001","process":4660,"ip":"192.168.1.5","port":8700},)"
                      R"({"name":"amp","device_id":"0000000000000000","process":2,"ip":"0.0.0.0","port":0}]})");

    conmon_audinate_cursor cur;
    // A bare body of 44 bytes with type 0x1000, or 4096. These bytes hold the offsets, and the
    // parts themselves are placed behind them.
    conmon_audinate_build_bare(buf, sizeof buf, 44, 0x1000, 0);
    // The cursor must start where the fixed part ends. A lower start would let the first placed
    // part overwrite it.
    conmon_audinate_cursor_init(&cur, sizeof buf, 44);
    conmon_audinate_address addr = {};
    // The flags say which members are to be written. Together they make the 60 in the JSON, and
    // the values for these four members are set below.
    addr.flags = CONMON_AUDINATE_ADDR_IPV4 | CONMON_AUDINATE_ADDR_NAME | CONMON_AUDINATE_ADDR_VALUE_10 |
                 CONMON_AUDINATE_ADDR_VALUE_20;
    addr.value_10 = 4440;
    inet_pton(AF_INET, "10.1.2.3", &addr.ipv4);
    addr.name = "dev";
    addr.value_20 = 77;
    conmon_audinate_endpoint ep = {3, {1, 2, 3, 4}};
    // The address is placed before the endpoint, and each placing moves the cursor on, so the
    // order decides the offsets that the Python writer has to match. The row is built from
    // cur.used, the length after both parts.
    const bool placed = conmon_audinate_set_optional_address(buf, &cur, &addr) == AUD_SUCCESS &&
                        conmon_audinate_set_optional_endpoint(buf, &cur, &ep) == AUD_SUCCESS;
    QTest::newRow("optional address and endpoint")
        << (placed ? bytes(cur.used) : QByteArray())
        << QByteArray(R"({"type":4096,"what":"optional","address":{"flags":60,"value_10":4440,"ip":"10.1.2.3",)"
                      R"("name":"dev","value_20":77},"endpoint":{"kind":3,"values":[1,2,3,4]}})");

    // Settings are edits of a finished query, so the query is built first. The same order holds
    // for the rows below.
    conmon_audinate_build_query(buf, sizeof buf, 0x13, 0, 0);
    conmon_audinate_interface_settings is = {};
    is.index = 1;
    // The mask names the bits that are meant and the value says what they become: bit 2 is to be
    // set here.
    is.switch_values = 0x02;
    is.switch_mask = 0x02;
    inet_pton(AF_INET, "10.0.0.9", &is.address);
    inet_pton(AF_INET, "255.255.0.0", &is.netmask);
    inet_pton(AF_INET, "10.0.0.1", &is.gateway);
    inet_pton(AF_INET, "10.0.0.2", &is.dns_server);
    // Adding the settings lengthens the query, so the row takes its size from this return value.
    // The other edits below keep the query at the size it was built with.
    size_t n = conmon_audinate_query_interface_settings(buf, sizeof buf, &is);
    QTest::newRow("interface query with static addresses")
        << bytes(n)
        << QByteArray(R"({"type":19,"what":"query","settings":{"interface":{"index":1,"values":2,"ip":"10.0.0.9",)"
                      R"("mask":"255.255.0.0","gw":"10.0.0.1","dns":"10.0.0.2","mask_bits":2}}})");
    conmon_audinate_build_query(buf, sizeof buf, 0x13, 0, 0);
    conmon_audinate_query_interface_device_switch(buf, 16, 1);
    QTest::newRow("interface query, device switch")
        << bytes(16) << QByteArray(R"({"type":19,"what":"query","settings":{"device_switch":true}})");
    conmon_audinate_build_query(buf, sizeof buf, 0x21, 0, 0);
    conmon_audinate_query_clocking_value(buf, 40, CONMON_AUDINATE_CLOCKQ_VALUE_10, 3);
    conmon_audinate_query_clocking_value(buf, 40, CONMON_AUDINATE_CLOCKQ_VALUE_36, 9);
    // The text is longer than its field. The library and the Python writer have to cut it at the
    // same place.
    conmon_audinate_query_clocking_text(buf, 40, "a text of more than fifteen");
    // The switch calls add up in two words, one for the bits named and one for their values. 0x081
    // on and then 0x200 off gives 0x281 and 0x081, the 641 and 129 of the JSON.
    conmon_audinate_query_clocking_switch(buf, 40, 0x081, 1);
    conmon_audinate_query_clocking_switch(buf, 40, 0x200, 0);
    QTest::newRow("clocking query")
        << bytes(40)
        << QByteArray(R"({"type":33,"what":"query","settings":{"1":3,"32":9,"text":"a text of more than fifteen",)"
                      R"("switches":[641,129]}})");
    conmon_audinate_build_query(buf, sizeof buf, 0x85, 0, 0);
    conmon_audinate_query_value(buf, 32, 2);
    conmon_audinate_query_pullup_text(buf, 32, "+4.1667%");
    QTest::newRow("pull-up query") << bytes(32)
                                   << QByteArray(R"({"type":133,"what":"query","settings":{"value":2,"text":"+4.1667%"}})");
    conmon_audinate_build_query(buf, sizeof buf, 0x81, 0, 0);
    conmon_audinate_query_value(buf, 16, 96000);
    QTest::newRow("sample rate query") << bytes(16)
                                       << QByteArray(R"({"type":129,"what":"query","settings":{"value":96000}})");
}

void TestConmonAudinateBodies::builders()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, layout);
    // A builder that refused its input returned 0 bytes and must not pass as a match.
    QVERIFY(!built.isEmpty());
    QCOMPARE(built.toHex(), pyBuild(layout).toHex());
    // Each built query states its own size.
    if (layout.contains(R"("what":"query")")) {
        // The size is worked out from the query's own bytes, so the count and offsets in it have
        // to fit the length that was built.
        QVector<uint8_t> b(built.begin(), built.end());
        AUD_COMPARE(conmon_audinate_query_size(b.constData(), size_t(b.size())), b.size());
    }
}

// Checks what the editing functions refuse, and then what sizes are reported for bodies of other
// types and for queries that claim more than was built.
void TestConmonAudinateBodies::queryEdits()
{
    uint8_t buf[64];
    // Settings go only into the query they belong to, with room for them.
    conmon_audinate_build_query(buf, sizeof buf, 0x81, 0, 0);
    // The buffer holds a sample rate query and has room to spare, so the refusal comes from its
    // type.
    AUD_COMPARE(conmon_audinate_query_clocking_value(buf, sizeof buf, CONMON_AUDINATE_CLOCKQ_VALUE_10, 1),
                AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(conmon_audinate_query_pullup_text(buf, sizeof buf, "x"), AUD_ERR_INVALIDPARAMETER);
    conmon_audinate_build_query(buf, sizeof buf, 0x13, 0, 0);
    conmon_audinate_interface_settings s = {};
    // The 16-byte query grows by one record of 28 bytes and needs 44, so 43 is one too few. This
    // function returns a size, and 0 is its failure.
    AUD_COMPARE(conmon_audinate_query_interface_settings(buf, 43, &s), 0);
    conmon_audinate_build_query(buf, sizeof buf, 0x21, 0, 0);
    // The query is the right one this time, but this id names the text, which cannot be set as a
    // number.
    AUD_COMPARE(conmon_audinate_query_clocking_value(buf, sizeof buf, CONMON_AUDINATE_CLOCKQ_TEXT, 1),
                AUD_ERR_INVALIDPARAMETER);
    // A bare body of any type, and the sizes of the ones that are no query.
    AUD_COMPARE(conmon_audinate_build_bare(buf, sizeof buf, 8, 0xFF01, 1000000), 8);
    // The word at bytes 4 to 7 holds the last argument of the builder.
    AUD_COMPARE(conmon_audinate_get_word(buf, 8), 1000000);
    AUD_COMPARE(conmon_audinate_query_size(buf, 8), 0);
    // Even a bare body needs its 8-byte header.
    AUD_COMPARE(conmon_audinate_build_bare(buf, sizeof buf, 7, 0xFF01, 0), 0);
    // An interface query whose count bytes claim two records.
    conmon_audinate_build_query(buf, sizeof buf, 0x13, 0, 0);
    // Count 2, record size 28 and first record at 16, so the stated size is 16 + 2 * 28 = 72. It
    // is reported although just 16 bytes are passed in: the function says what the query claims,
    // not what is there.
    buf[8] = 2, buf[9] = 28, buf[11] = 16;
    AUD_COMPARE(conmon_audinate_query_size(buf, 16), 72);
}

void TestConmonAudinateBodies::placedParts()
{
    // Read back what the Python writer placed: address with its name, and
    // an endpoint of two pairs.
    const QByteArray raw = pyBuild(R"({"type":4096,"what":"optional","address":{"flags":26,"value_8":7,)"
                                   R"("ip":"10.1.2.3","name":"dev"},"endpoint":{"kind":1,"values":[5,6]}})");
    QVector<uint8_t> b(raw.begin(), raw.end());
    const size_t len = size_t(b.size());
    conmon_audinate_address a;
    AUD_COMPARE(conmon_audinate_read_optional_address(b.constData(), len, &a), AUD_SUCCESS);
    // 26 is 2 + 8 + 16 and stands for the three members given in the JSON.
    AUD_COMPARE(a.flags, 26);
    AUD_COMPARE(a.value_8, 7);
    // The address is in network byte order, so it is converted before the comparison with
    // 10.1.2.3.
    AUD_COMPARE(ntohl(a.ipv4), 0x0A010203);
    QCOMPARE(a.name, "dev");
    conmon_audinate_endpoint e;
    AUD_COMPARE(conmon_audinate_read_optional_endpoint(b.constData(), len, &e), AUD_SUCCESS);
    AUD_COMPARE(e.kind, 1);
    AUD_COMPARE(e.values[1], 6);

    // Each way a placed part can be wrong.
    QVector<uint8_t> bad = b;
    // Both parts have a version they first appear in, and it is checked before anything else is
    // trusted to be there. 0x0708 is too old for the address.
    bad[0] = 0x07, bad[1] = 0x08;
    AUD_COMPARE(conmon_audinate_read_optional_address(bad.constData(), len, &a), AUD_ERR_VERSION);
    // The endpoint came later: 0x0719 is still too old for it.
    bad[1] = 0x19;
    AUD_COMPARE(conmon_audinate_read_optional_endpoint(bad.constData(), len, &e), AUD_ERR_VERSION);
    bad = b;
    // With this byte zero the address counts as absent, which is told apart from a damaged one.
    bad[11] = 0;
    AUD_COMPARE(conmon_audinate_read_optional_address(bad.constData(), len, &a), AUD_ERR_NOTFOUND);
    bad = b;
    // Bytes 40 and 41 hold the offset of the address record. It moves from 44 to 46, inside the
    // body but no longer a multiple of 4.
    bad[41] = uint8_t(bad[41] + 2);
    AUD_COMPARE(conmon_audinate_read_optional_address(bad.constData(), len, &a), AUD_ERR_INVALIDDATA);
    // The offset of the endpoint, big-endian at 42 and 43. It is read from the body and not
    // written as a number, since it depends on the length of the name before it.
    const size_t ep = size_t(b[42] << 8 | b[43]);
    bad = b;
    // The endpoint is whole and in its place, so this is an error of its content and not of its
    // length.
    bad[ep + 3] = 4;
    AUD_COMPARE(conmon_audinate_read_optional_endpoint(bad.constData(), len, &e), AUD_ERR_INVALIDDATA);
    // Cut inside the endpoint, and inside the address record's name.
    AUD_COMPARE(conmon_audinate_read_optional_endpoint(b.constData(), ep + 15, &e), AUD_ERR_TRUNCATED);
    // The address record at 44 keeps the offset of its name at byte 18.
    const size_t name = size_t(b[44 + 18] << 8 | b[44 + 19]);
    // The name "dev" needs four bytes with its NUL. Three are there, so the text has no end inside
    // the body.
    AUD_COMPARE(conmon_audinate_read_optional_address(b.constData(), name + 3, &a), AUD_ERR_TRUNCATED);
    // One byte more completes the name, and the address reads although the body ends right there.
    AUD_COMPARE(conmon_audinate_read_optional_address(b.constData(), name + 4, &a), AUD_SUCCESS);
    // 40 bytes do not even reach the offset at 40, so the cut is reported and not an absent
    // address.
    QVector<uint8_t> cut(b.begin(), b.begin() + 40);
    AUD_COMPARE(conmon_audinate_read_optional_address(cut.constData(), size_t(cut.size()), &a), AUD_ERR_TRUNCATED);
}

void TestConmonAudinateBodies::deviceList()
{
    const QByteArray raw = pyBuild(R"({"type":144,"what":"devices","records":[)"
                                   R"({"name":"stagebox-1","domain":"local","device_id":"001dc1fffe000001","process":4660,"ip":"192.168.1.5","port":8700},)"
                                   R"({"name":"amp","device_id":"0000000000000000","process":2,"ip":"0.0.0.0","port":0}]})");
    QVector<uint8_t> b(raw.begin(), raw.end());
    const size_t len = size_t(b.size());
    uint16_t count = 0;
    AUD_COMPARE(conmon_audinate_device_list_count(b.constData(), len, &count), AUD_SUCCESS);
    AUD_COMPARE(count, 2);
    conmon_audinate_device_record r;
    AUD_COMPARE(conmon_audinate_device_list_get(b.constData(), len, 0, &r), AUD_SUCCESS);
    // QCOMPARE compares the text of two C strings and not their pointers.
    QCOMPARE(r.name, "stagebox-1");
    QCOMPARE(r.domain, "local");
    AUD_COMPARE(r.process, 0x1234);
    AUD_COMPARE(r.port, 8700);
    AUD_COMPARE(conmon_audinate_device_list_get(b.constData(), len, 1, &r), AUD_SUCCESS);
    QCOMPARE(r.name, "amp");
    // A domain that was not given comes back as a null pointer and not as an empty string.
    QVERIFY(!r.domain);
    // An index past the list is reported as not found, unlike the interface readers, which call it
    // an invalid parameter.
    AUD_COMPARE(conmon_audinate_device_list_get(b.constData(), len, 2, &r), AUD_ERR_NOTFOUND);
    // The used space the body states is more than it holds.
    AUD_COMPARE(conmon_audinate_device_list_get(b.constData(), len - 1, 1, &r), AUD_ERR_TRUNCATED);
    // A device name of 32 characters is refused when built and when read.
    uint8_t buf[256];
    conmon_audinate_device_record big = {};
    // 26 letters and 6 digits make 32 characters, one more than a name may have.
    big.name = "abcdefghijklmnopqrstuvwxyz012345";
    AUD_COMPARE(conmon_audinate_build_device_list(buf, sizeof buf, 0x90, &big, 1), 0);
    // One character less is the longest name that is taken. The body built with it is then changed
    // by hand, as the builder would not write the longer name.
    big.name = "abcdefghijklmnopqrstuvwxyz01234";
    const size_t n = conmon_audinate_build_device_list(buf, sizeof buf, 0x90, &big, 1);
    QVERIFY(n > 0);
    // The offset of the first record's name.
    const size_t at = size_t(buf[16] << 8 | buf[17]);
    buf[at + 31] = 'x'; // the NUL moves one further
    // Shifts what follows the name up by one byte, to make room for the moved NUL. The parts
    // overlap, hence memmove.
    memmove(buf + at + 33, buf + at + 32, n - at - 32);
    buf[at + 32] = 0;
    AUD_COMPARE(conmon_audinate_device_list_get(buf, n, 0, &r), AUD_ERR_INVALIDDATA);
}

// Works through the allocator directly: default limits, alignment, empty parts, a full body, and
// then the errors of the functions that follow a stored offset.
void TestConmonAudinateBodies::cursor()
{
    uint8_t buf[1448];
    conmon_audinate_cursor c;
    // Zeros ask for the defaults: 1448 bytes of room, with the 8-byte header taken as used.
    conmon_audinate_cursor_init(&c, 0, 0);
    AUD_COMPARE(c.capacity, 1448);
    AUD_COMPARE(c.used, 8);
    size_t at = 0;
    // Aligned start, offset stored big-endian, n = 0 stores 0.
    AUD_COMPARE(conmon_audinate_alloc(buf, &c, 8, 3, 1, &at), AUD_SUCCESS);
    AUD_COMPARE(at, 8);
    // 11 bytes are in use after the first part, so a start aligned to 4 moves up to 12.
    AUD_COMPARE(conmon_audinate_alloc(buf, &c, 10, 4, 4, &at), AUD_SUCCESS);
    AUD_COMPARE(at, 12);
    AUD_COMPARE(buf[10] << 8 | buf[11], 12);
    // An empty part has no place in the body. Its offset is 0, which the readers take as absent; a
    // null text is stored the same way below.
    AUD_COMPARE(conmon_audinate_alloc(buf, &c, 10, 0, 4, &at), AUD_SUCCESS);
    AUD_COMPARE(buf[10] << 8 | buf[11], 0);
    AUD_COMPARE(conmon_audinate_place_text(buf, &c, 10, nullptr), AUD_SUCCESS);
    AUD_COMPARE(buf[10] << 8 | buf[11], 0);
    c.used = 1440;
    // 8 bytes are left and 16 are asked for. The failure must leave the cursor as it was, or the
    // smaller part below would no longer fit.
    AUD_COMPARE(conmon_audinate_alloc(buf, &c, 8, 16, 1, &at), AUD_ERR_NOMEMORY);
    AUD_COMPARE(c.used, 1440);
    // A part that ends exactly at the capacity is allowed.
    AUD_COMPARE(conmon_audinate_alloc(buf, &c, 8, 8, 1, &at), AUD_SUCCESS);
    // Reading back: 0 is absent, past the end truncated, misaligned bad.
    aud_error e;
    buf[8] = 0, buf[9] = 0;
    QVERIFY(!conmon_audinate_placed(buf, 64, 8, 4, 4, &e));
    AUD_COMPARE(e, AUD_ERR_NOTFOUND);
    // 62 + 4 = 66, two bytes past the 64 that are given.
    buf[9] = 62;
    QVERIFY(!conmon_audinate_placed(buf, 64, 8, 4, 1, &e));
    AUD_COMPARE(e, AUD_ERR_TRUNCATED);
    // 14 + 4 lies inside the body, but 14 is not a multiple of 4.
    buf[9] = 14;
    QVERIFY(!conmon_audinate_placed(buf, 64, 8, 4, 4, &e));
    AUD_COMPARE(e, AUD_ERR_INVALIDDATA);
    // Every byte from 14 to the end is now a letter. The text at 14 has no NUL before the body
    // ends, and the reader has to stop there.
    memset(buf + 14, 'x', 64 - 14);
    QVERIFY(!conmon_audinate_placed_text(buf, 64, 8, &e));
    AUD_COMPARE(e, AUD_ERR_TRUNCATED);
}

// Each row: operations on an empty bitmap, the byte count and bytes after.
void TestConmonAudinateBodies::bitmaps_data()
{
    // The operations are separated by commas: s sets one channel, r sets a range, and w merges
    // 32-bit words given in hex and separated by bars. The bytes are in hex too, and they are not
    // looked at in rows that expect an error.
    QTest::addColumn<QString>("ops");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("channel 1") << "s1" << 0 << QByteArray("01");
    // Channels count from 1. Channel c is bit (c - 1) % 8 of byte (c - 1) / 8, so channel 9 is the
    // lowest bit of the second byte.
    QTest::newRow("channel 9 grows two bytes") << "s9" << 0 << QByteArray("0001");
    QTest::newRow("channel 0 sets nothing") << "s0" << 0 << QByteArray("");
    // Channels 3 to 8 are bits 2 to 7 of the first byte, which is fc. Channels 9 and 10 are the
    // two lowest bits of the next, which is 03.
    QTest::newRow("range 3..10") << "r3-10" << 0 << QByteArray("fc03");
    // A start of 0 stands for the end alone, and channel 5 is bit 4, or 0x10.
    QTest::newRow("range 0..5 is channel 5") << "r0-5" << 0 << QByteArray("10");
    QTest::newRow("range end 0") << "r1-0" << int(AUD_ERR_INVALIDPARAMETER) << QByteArray("");
    QTest::newRow("range end below start") << "r5-4" << int(AUD_ERR_INVALIDPARAMETER) << QByteArray("");
    // 0x80000000 becomes 00 00 00 80, so its top bit is channel 64, the last bit of the last byte.
    QTest::newRow("words: low byte first") << "w00000101|80000000" << 0 << QByteArray("0101000000000080");
    // Channel 17 alone takes three bytes. Merging one word raises the count to four, sets channel
    // 1 and leaves channel 17 as it was.
    QTest::newRow("words keep set bits, count at least 4 x words") << "s17,w00000001" << 0 << QByteArray("01000100");
    QTest::newRow("zero words still count") << "w0" << 0 << QByteArray("00000000");
    // Channel 200 needs 25 bytes of bitmap. With the 10 bytes before it that makes 35, and the
    // buffer has 32.
    QTest::newRow("past the body's room") << "s200" << int(AUD_ERR_NOMEMORY) << QByteArray("");
}

void TestConmonAudinateBodies::bitmaps()
{
    QFETCH(QString, ops);
    QFETCH(int, result);
    QFETCH(QByteArray, bytes);
    uint8_t buf[32];
    // The fixed part is the header and the bitmap's byte count at 8. The count starts as 0, so the
    // bitmap is empty.
    QCOMPARE(conmon_audinate_build_bare(buf, sizeof buf, 10, 0x0092, 0), size_t(10));
    // Each operation gets the same variable, which at the end holds the length of the whole body.
    size_t size = 10;
    // Just the result of the last operation is kept, so a row that expects an error must have it
    // come last.
    aud_error e = AUD_SUCCESS;
    for (const QString &op : ops.split(QLatin1Char(','))) {
        if (op[0] == QLatin1Char('s')) {
            e = conmon_audinate_bitmap_set(buf, sizeof buf, uint16_t(op.mid(1).toUInt()), &size);
        } else if (op[0] == QLatin1Char('r')) {
            const QStringList ab = op.mid(1).split(QLatin1Char('-'));
            e = conmon_audinate_bitmap_set_range(buf, sizeof buf, uint16_t(ab[0].toUInt()), uint16_t(ab[1].toUInt()),
                                                 &size);
        } else {
            QVector<uint32_t> words;
            for (const QString &w : op.mid(1).split(QLatin1Char('|')))
                words.append(w.toUInt(nullptr, 16));
            e = conmon_audinate_bitmap_set_words(buf, sizeof buf, words.constData(), uint16_t(words.size()), &size);
        }
    }
    AUD_COMPARE(e, result);
    if (result != AUD_SUCCESS)
        return;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buf + 10), int(size) - 10).toHex(), bytes);
    // The expected bytes are hex text with two characters to a byte.
    AUD_COMPARE(buf[8] << 8 | buf[9], bytes.size() / 2);
    // Every bit set reads back as its channel, and no other.
    const QByteArray raw = QByteArray::fromHex(bytes);
    // The loop goes one byte past the bitmap, so that channels beyond its end are seen to read as
    // not set. For an empty bitmap these are the only ones tested.
    for (int ch = 1; ch <= 8 * raw.size() + 8; ch++) {
        const int byte = (ch - 1) / 8;
        const int bit = byte < raw.size() ? (uint8_t(raw[byte]) >> ((ch - 1) % 8)) & 1 : 0;
        AUD_COMPARE(conmon_audinate_bitmap_test(buf, size, uint16_t(ch)), bit);
    }
}

void TestConmonAudinateBodies::ranges()
{
    // Room for the 12-byte fixed part and exactly three entries of 8 bytes, so the fourth must
    // fail.
    uint8_t buf[12 + 8 * 3];
    conmon_audinate_build_bare(buf, sizeof buf, 12, 0x0094, 0);
    size_t size = 0;
    struct Step {
        uint16_t start, end;
        uint32_t id;
        aud_error result;
    };
    // The steps work on one body, so their order matters. The first entry grows from 10..12 to
    // 10..15 and then to 9..15. The refused steps at the start must leave nothing behind, since
    // the list is later compared as a whole.
    const Step steps[] = {
        {1, 0, 1, AUD_ERR_INVALIDPARAMETER}, // no end
        {5, 4, 1, AUD_ERR_INVALIDPARAMETER}, // end below start
        {10, 12, 1, AUD_SUCCESS},            // first entry
        {13, 15, 1, AUD_SUCCESS},            // touches it from above: widened
        {0, 9, 1, AUD_SUCCESS},              // start 0 is 9..9, touches from below
        {20, 22, 1, AUD_SUCCESS},            // a gap: a new entry
        {21, 30, 2, AUD_SUCCESS},            // another id: a new entry
        {25, 40, 2, AUD_SUCCESS},            // overlaps the last: widened
        {50, 50, 3, AUD_ERR_NOMEMORY},       // three entries fill the body
    };
    for (const Step &s : steps)
        AUD_COMPARE(conmon_audinate_ranges_add(buf, sizeof buf, s.start, s.end, s.id, &size), s.result);
    // The body is full, and the step that failed last has not changed its size.
    AUD_COMPARE(size, sizeof buf);
    // The ranges 20..22 and 21..40 overlap but stay apart, because their ids differ.
    const int expected[3][3] = {{9, 15, 1}, {20, 22, 1}, {21, 40, 2}};
    for (uint16_t i = 0; i < 3; i++) {
        uint16_t a = 0, b = 0;
        uint32_t id = 0;
        AUD_COMPARE(conmon_audinate_ranges_get(buf, sizeof buf, i, &a, &b, &id), AUD_SUCCESS);
        QCOMPARE(QVector<int>({a, b, int(id)}), QVector<int>({expected[i][0], expected[i][1], expected[i][2]}));
    }
    // Null pointers are accepted for the results, so these two calls check the errors alone.
    AUD_COMPARE(conmon_audinate_ranges_get(buf, sizeof buf, 3, nullptr, nullptr, nullptr), AUD_ERR_NOTFOUND);
    // Entry 2 takes bytes 28 to 35. With 35 bytes its last one is missing, so the entry is cut
    // short, although its index is below the count.
    AUD_COMPARE(conmon_audinate_ranges_get(buf, sizeof buf - 1, 2, nullptr, nullptr, nullptr), AUD_ERR_TRUNCATED);
}

void TestConmonAudinateBodies::knownTypes()
{
    // Statuses and queries are both known types. The unknown ones below include close neighbours
    // such as 0x0012 and 0x0107, so a plain range test would not pass.
    for (int t : {0x0010, 0x0071, 0x00F0, 0x1006, 0xFF05, 0x0013, 0x0084, 0x0106})
        QVERIFY2(conmon_audinate_type_known(uint16_t(t)), qPrintable(QString::number(t, 16)));
    for (int t : {0x0000, 0x0012, 0x0107, 0xFF02})
        QVERIFY(!conmon_audinate_type_known(uint16_t(t)));
    // Every table name is unique within its body type.
    for (int i = 0; i < CONMON_AUDINATE_FIELD_COUNT; i++) {
        const conmon_audinate_field *f = conmon_audinate_field_get(conmon_audinate_field_id(i));
        // An id without an entry or a name would otherwise be passed to the lookup below as a null
        // pointer.
        QVERIFY2(f && f->name, qPrintable(QString::number(i)));
        // The lookup has to lead back to the same entry. If two fields of one type had the same
        // name, cDecode would leave one of them out without a word.
        AUD_COMPARE(conmon_audinate_field_find(f->type, f->name), i);
    }
}

// The generated meta-object code is included after this line, since the test class is declared in
// this .cpp file.
TZN_TEST_APPLESS_MAIN(TestConmonAudinateBodies)
#include "tst_conmon_audinate_bodies.moc"
