// TXT records: Avahi's own record functions judge what the library writes
// and read what it splits.

#include "aud_txt.h"
#include "aud_txt_input.h"

#include "test_main.h"

#include <QtTest>

#include <dns_sd.h>

#include <cstring>

#include <unistd.h>

using Pairs = QVector<QPair<QByteArray, QByteArray>>; // a null value: no '='
// Makes the type known to Qt's meta-type system, without which it could not be a column of a data
// table.
Q_DECLARE_METATYPE(Pairs)

class TestAudTxt : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithAvahi_data();
    void agreesWithAvahi();
    void malformedRecords_data();
    void malformedRecords();
    void settingEntries();
    void numbersAndText();
    void fuzzSeedsHold();
    void dumpLines();
};

void TestAudTxt::agreesWithAvahi_data()
{
    QTest::addColumn<Pairs>("pairs");
    QTest::newRow("device keys") << Pairs{{"txtvers", "2"}, {"arcp_vers", "2.7.41"}, {"router_vers", "4.0.2"},
                                          {"mf", "Audinate"}, {"model", "_000000000000000a"}};
    QTest::newRow("channel keys") << Pairs{{"id", "17"}, {"rate", "48000"}, {"en", "24"}, {"pcm", "3"}};
    // QByteArray() is null while "" is merely empty. The test relies on that difference: a null
    // value is written as the bare key "safe", an empty one as "empty=".
    QTest::newRow("flag without value") << Pairs{{"safe", QByteArray()}, {"id", "0x1f"}};
    QTest::newRow("empty value") << Pairs{{"empty", ""}, {"x", "1"}};
    // The size is given because the value begins with a zero byte, where a plain C string would
    // end. The '=' inside must come back as part of the value.
    QTest::newRow("binary value") << Pairs{{"bin", QByteArray("\x00\x01=\xff", 4)}};
    // Key, '=' and value take 1 + 1 + 253 = 255 bytes, the most that a string's single length byte
    // can express.
    QTest::newRow("longest string") << Pairs{{"k", QByteArray(253, 'v')}};
}

// Runs each table row both ways, so that a mistake shared by the library's writer and reader
// cannot hide: one side is Avahi's in each direction. At the end the two encodings are compared
// byte by byte.
void TestAudTxt::agreesWithAvahi()
{
    QFETCH(Pairs, pairs);

    // Avahi writes, the library splits.
    TXTRecordRef ref;
    // The rows fit in this array, so Avahi keeps the record here and not in memory of its own.
    // That is why avahiBytes can still be read for the last comparison, after TXTRecordDeallocate;
    // a row of more than 1024 bytes would break this.
    char room[1024];
    TXTRecordCreate(&ref, sizeof room, room);
    for (const auto &p : pairs)
        QCOMPARE(TXTRecordSetValue(&ref, p.first.constData(), uint8_t(p.second.size()),
                                   p.second.isNull() ? nullptr : p.second.constData()),
                 kDNSServiceErr_NoError);
    const void *avahiBytes = TXTRecordGetBytesPtr(&ref);
    const uint16_t avahiLen = TXTRecordGetLength(&ref);
    // Room for eight entries here and in mine below; a row with more pairs needs both enlarged.
    aud_txt_entry entries[8];
    QCOMPARE(aud_txt_parse(entries, 8, avahiBytes, avahiLen), pairs.size());
    QCOMPARE(aud_txt_count(avahiBytes, avahiLen), pairs.size());
    for (const auto &p : pairs) {
        // Looked up by key, so that this half does not depend on the order of the strings; the
        // byte comparison below does.
        const aud_txt_entry *found = nullptr;
        for (int i = 0; i < pairs.size(); ++i)
            if (p.first == aud_txt_entry_get_key(&entries[i]))
                found = &entries[i];
        QVERIFY2(found, p.first.constData());
        size_t vlen = 99;
        const char *v = aud_txt_entry_get_value(found, &vlen);
        // A null pointer means that there was no '='. For an empty value the pointer is set and
        // the length is 0.
        QCOMPARE(v == nullptr, p.second.isNull());
        if (v)
            QCOMPARE(QByteArray(v, int(vlen)), p.second);
    }
    TXTRecordDeallocate(&ref);

    // The library writes, Avahi reads.
    aud_txt_entry mine[8];
    for (int i = 0; i < pairs.size(); ++i)
        QCOMPARE(aud_txt_entry_set(&mine[i], pairs[i].first.constData(),
                                   pairs[i].second.isNull() ? nullptr : pairs[i].second.constData(),
                                   size_t(pairs[i].second.size())),
                 0);
    uint8_t buf[1024];
    const int n = aud_txt_encode(mine, pairs.size(), buf, sizeof buf);
    // Both counts include the closing zero byte, which is checked next.
    QCOMPARE(size_t(n), aud_txt_encoded_size(mine, pairs.size()));
    QCOMPARE(buf[n - 1], uint8_t(0));
    for (const auto &p : pairs) {
        QVERIFY(TXTRecordContainsKey(uint16_t(n), buf, p.first.constData()));
        uint8_t vlen = 0;
        const void *v = TXTRecordGetValuePtr(uint16_t(n), buf, p.first.constData(), &vlen);
        QCOMPARE(v == nullptr, p.second.isNull());
        if (v)
            QCOMPARE(QByteArray(static_cast<const char *>(v), vlen), p.second);
    }
    // Bar the closing zero byte, the bytes are the ones Avahi writes.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buf), n - 1),
             QByteArray(static_cast<const char *>(avahiBytes), avahiLen));
    // One byte short of the room it needs, nothing is claimed as written.
    QVERIFY(aud_txt_encode(mine, pairs.size(), buf, size_t(n - 1)) < 0);
}

// The literals are split after each length byte because a hex escape swallows the hex digits that
// follow it: "\x03a" would be read as one escape. Sizes are passed explicitly since records may
// contain zero bytes.
void TestAudTxt::malformedRecords_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("firstKey");
    QTest::newRow("empty string skipped") << QByteArray("\x03" "a=1" "\x00" "\x03" "b=2", 9) << 4 << 2 << "a";
    // The second string claims 5 bytes where 3 are left. The whole record is refused with -3, even
    // though "a=1" before it was sound.
    QTest::newRow("last length too long") << QByteArray("\x03" "a=1" "\x05" "b=2", 8) << 4 << -3 << "";
    QTest::newRow("length byte alone") << QByteArray("\x03" "a=1" "\x01", 5) << 4 << -3 << "";
    // Too little room is answered with -1, not with the two entries that would have fitted.
    QTest::newRow("more strings than room") << QByteArray("\x01" "a" "\x01" "b" "\x01" "c", 6) << 2 << -1 << "";
    QTest::newRow("only zero bytes") << QByteArray(3, '\0') << 4 << 0 << "";
    QTest::newRow("nothing") << QByteArray() << 4 << 0 << "";
    // The first '=' ends the key, which leaves "a=b" as the value.
    QTest::newRow("second '=' is value") << QByteArray("\x05" "k=a=b", 6) << 4 << 1 << "k";
}

void TestAudTxt::malformedRecords()
{
    QFETCH(QByteArray, record);
    QFETCH(int, room);
    QFETCH(int, result);
    QFETCH(QString, firstKey);
    // The record sits at the very end of its allocation so that a read past
    // it is caught by the sanitizer build.
    QScopedArrayPointer<char> exact(new char[size_t(record.size()) + 1]);
    // The spare byte lies in front of the record, so data + size is the end of the allocation, and
    // an empty record still has a valid pointer.
    char *data = exact.data() + 1;
    memcpy(data, record.constData(), size_t(record.size()));
    aud_txt_entry entries[4];
    QCOMPARE(aud_txt_parse(entries, room, data, size_t(record.size())), result);
    if (result > 0)
        QCOMPARE(QString(aud_txt_entry_get_key(&entries[0])), firstKey);
    // Counting must find the same damage as parsing. The -1 rows are left out because
    // aud_txt_count is given no room that could run short.
    if (result == -3)
        QCOMPARE(aud_txt_count(data, size_t(record.size())), -3);
}

void TestAudTxt::settingEntries()
{
    aud_txt_entry e;
    // Keys are stored in lower case, so this one reads back as "arcp_vers".
    QCOMPARE(aud_txt_entry_set_text(&e, "Arcp_Vers", "2.7"), 0);
    QCOMPARE(QString(aud_txt_entry_get_key(&e)), QString("arcp_vers"));
    // A '=' in the key would be taken for the separator on reading; a control character is refused
    // with the same code.
    QCOMPARE(aud_txt_entry_set_text(&e, "a=b", "x"), -2);
    QCOMPARE(aud_txt_entry_set_text(&e, "tab\tkey", "x"), -2);
    QCOMPARE(QString(aud_txt_entry_get_key(&e)), QString("arcp_vers")); // unchanged
    QCOMPARE(aud_txt_entry_set_text(nullptr, "k", "v"), -2);
    // key, terminator and value must stay below 256 bytes
    QCOMPARE(aud_txt_entry_set(&e, "k", QByteArray(253, 'v').constData(), 253), 0);
    // 1 + 1 + 254 = 256 bytes, one too many for the length byte.
    QCOMPARE(aud_txt_entry_set(&e, "k", QByteArray(254, 'v').constData(), 254), -1);
    QCOMPARE(aud_txt_entry_set(&e, QByteArray(256, 'k').constData(), nullptr, 0), -1);
    // Without a value no separator is counted, so a key may use the full 255 bytes.
    QCOMPARE(aud_txt_entry_set(&e, QByteArray(255, 'k').constData(), nullptr, 0), 0);
    QCOMPARE(aud_txt_entry_length(&e), size_t(255));
    char line[300];
    // The text needs 255 characters and a terminating zero, so 255 bytes are too few and 256 just
    // suffice.
    QCOMPARE(aud_txt_entry_to_text(&e, line, 255), -1);
    QCOMPARE(aud_txt_entry_to_text(&e, line, 256), 255);

    aud_txt_entry blank;
    memset(&blank, 0, sizeof blank);
    // A zeroed entry has no key yet, and a value cannot be set without one.
    QCOMPARE(aud_txt_entry_set_value_text(&blank, "x"), -4);
    QCOMPARE(aud_txt_entry_set_text(&e, "safe", nullptr), 0);
    QVERIFY(aud_txt_entry_get_value(&e, nullptr) == nullptr);
    QCOMPARE(aud_txt_entry_set_value_text(&e, "1"), 0);
    QCOMPARE(aud_txt_entry_to_text(&e, line, sizeof line), 6);
    QCOMPARE(QString(line), QString("safe=1"));
    // A null value takes away the '=' as well: "safe=1" had 6 characters, "safe" has 4.
    QCOMPARE(aud_txt_entry_set_value(&e, nullptr, 0), 0);
    QCOMPARE(aud_txt_entry_to_text(&e, line, sizeof line), 4);

    // The null in the middle is skipped and does not end the array: 1 + 3 bytes for "a=1", 1 + 1
    // for "b" and the closing zero make 7.
    const char *texts[] = {"a=1", nullptr, "b"};
    uint8_t buf[8];
    QCOMPARE(aud_txt_encode_strings(texts, 3, buf, sizeof buf), 7);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buf), 7), QByteArray("\x03" "a=1" "\x01" "b\0", 7));
    QCOMPARE(aud_txt_encode_strings(texts, 3, buf, 6), -1);
}

void TestAudTxt::numbersAndText()
{
    aud_txt_entry e;
    QCOMPARE(aud_txt_entry_set_number(&e, "rate", 48000, 10), 0);
    QCOMPARE(aud_txt_entry_get_number(&e), 48000LL);
    // Base 16 is written with its 0x prefix, which lets the reader recognise the base again
    // without being told.
    QCOMPARE(aud_txt_entry_set_number(&e, "id", 0x1f, 16), 0);
    size_t n = 0;
    QCOMPARE(QByteArray(aud_txt_entry_get_value(&e, &n)), QByteArray("0x1f"));
    QCOMPARE(aud_txt_entry_get_number(&e), 31LL);
    QCOMPARE(aud_txt_entry_set_number(&e, "id", 1, 8), -2);
    QCOMPARE(aud_txt_entry_set_value_number(&e, -5, 10), 0);
    QCOMPARE(aud_txt_entry_get_number(&e), -5LL);
    QCOMPARE(aud_txt_entry_set_value_text(&e, "017"), 0);
    QCOMPARE(aud_txt_entry_get_number(&e), 15LL); // a leading 0 is octal
    // Key, '=' and the digit would come to just 236 bytes, yet this is refused: the limit on a key
    // is tighter for a number than for a text.
    QCOMPARE(aud_txt_entry_set_number(&e, QByteArray(234, 'k').constData(), 1, 10), -1);

    // A value is read only up to its length, not up to whatever follows.
    const QByteArray rec("\x04" "n=12" "\x02" "34", 8);
    aud_txt_entry two[2];
    QCOMPARE(aud_txt_parse(two, 2, rec.constData(), size_t(rec.size())), 2);
    QCOMPARE(aud_txt_entry_get_number(&two[0]), 12LL);
    // "34" has no '=', so it is a key without a value, and its number is 0.
    QCOMPARE(aud_txt_entry_get_number(&two[1]), 0LL);
}

// The fuzzer's committed seeds, replayed in every build.
void TestAudTxt::fuzzSeedsHold()
{
    QDir dir(QStringLiteral(AUD_TXT_CORPUS));
    const QStringList names = dir.entryList(QDir::Files);
    // With no seeds the loop would check nothing and the test would pass, so an empty directory
    // counts as a failure.
    QVERIFY(!names.isEmpty());
    for (const QString &name : names) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY2(aud_txt_fuzz::AudTxtCheck(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                           size_t(bytes.size())) == 0,
                 qPrintable(name));
    }
}

// The dump goes to standard output; the test catches it in a file.
void TestAudTxt::dumpLines()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    // Text still buffered from earlier output would otherwise land in the file.
    fflush(stdout);
    const int saved = dup(fileno(stdout));
    QVERIFY(saved >= 0);
    QVERIFY(dup2(file.handle(), fileno(stdout)) >= 0);
    // The dump stops at the zero length byte at offset 11 and reports success, though one more
    // byte follows. aud_txt_parse, by contrast, skips such an empty string and goes on.
    const QByteArray rec("\x05" "a=x\x01y" "\x04" "safe" "\x00" "\x01" "z", 13);
    const int okRc = aud_txt_dump(rec.constData(), size_t(rec.size()));
    const QByteArray cut("\x03" "b=1" "\x09" "c=", 7);
    const int cutRc = aud_txt_dump(cut.constData(), size_t(cut.size()));
    // The dumped lines may still sit in the stream's buffer and have to reach the file before the
    // descriptor is switched back.
    fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    // Results are compared once standard output is restored: a failing QCOMPARE returns at once
    // and would leave later output going to the file.
    QCOMPARE(okRc, 0);
    QCOMPARE(cutRc, -1);
    // The duplicated descriptor shares its position with the file, which therefore stands at the
    // end of the dump.
    file.seek(0);
    // Each line starts with the offset of its length byte and the length. Values are shown as hex
    // and as text, with '*' for the unprintable byte 01.
    QCOMPARE(QString::fromLatin1(file.readAll()),
             QString("  0:   5: a = 78 01 79  (3 bytes) 'x*y'\n"
                     "  6:   4: safe \n"
                     " 11:  0:\n"
                     "  0:   3: b = 31  (1 byte) '1'\n"
                     "*insufficient data* (2 of 9 bytes)\n"));
}

TZN_TEST_APPLESS_MAIN(TestAudTxt)
#include "tst_aud_txt.moc"
