// Audio format sets: building, comparing and choosing a common encoding.

#include "aud_formats.h"

#include "test_main.h"

#include <QtTest>

// Builds encoding sets in memory and checks how they store, compare, copy, narrow and match
// encodings. Each set keeps PCM widths in a mask with one leading width, and the other encodings
// in a sorted array with a count; the encoding added first is the native one. make() and listOf()
// carry values into and out of the library, so the order of a braced list is part of the input.
// The matching test takes its pairs from the data rows; the others build their sets in place.
class TestAudFormats : public QObject
{
    Q_OBJECT

private slots:
    void addEncodings();
    void ninthOtherEncodingRefused();
    void chooseEncoding_data();
    void chooseEncoding();
    void deriveForPreferred();
    void listsEveryEncoding();
    void equality();
};

namespace {
// Adds in the order given, so the first value becomes native. Results of the adds are dropped: an
// encoding that is refused is simply absent from the set returned.
aud_formats make(uint32_t rate, std::initializer_list<aud_encoding> encs)
{
    aud_formats f;
    aud_formats_init(&f);
    f.sample_rate = rate;
    for (aud_encoding e : encs)
        aud_formats_add_encoding(&f, e);
    return f;
}

// Copies only the first count entries.
QVector<aud_encoding> listOf(const aud_formats &f)
{
    aud_encoding_list l;
    aud_formats_to_encoding_list(&f, &l);
    return QVector<aud_encoding>(l.encodings, l.encodings + l.count);
}
} // namespace

// Data columns and QFETCH pass values through Qt's meta type system; the declaration has to stand
// at global scope, ahead of its first use.
Q_DECLARE_METATYPE(QVector<aud_encoding>)

void TestAudFormats::addEncodings()
{
    aud_formats f = make(48000, {24, 16});
    QCOMPARE(f.native_encoding, aud_encoding(24));
    QCOMPARE(f.pcm_encoding, aud_encoding(24));
    // Two bits are set, yet three widths pass below: 20 is supported although only 24 and 16 were
    // added.
    QCOMPARE(f.pcm_mask, uint16_t(0x6));
    QCOMPARE(listOf(f), QVector<aud_encoding>({24}));
    QCOMPARE(aud_formats_num_encodings(&f), 1u);
    QVERIFY(aud_formats_supports(&f, 16) && aud_formats_supports(&f, 20) && !aud_formats_supports(&f, 32));

    // Others stay ascending, duplicates kept; the list follows PCM's entry.
    aud_formats g = make(96000, {0x300, 16, 0x100, 0x300, 0x200});
    QCOMPARE(g.native_encoding, aud_encoding(0x300));
    QCOMPARE(QVector<aud_encoding>(g.encodings, g.encodings + g.num_encodings),
             QVector<aud_encoding>({0x100, 0x200, 0x300, 0x300}));
    // PCM takes a single entry, which reads 24 here although the only width added was 16.
    QCOMPARE(listOf(g), QVector<aud_encoding>({24, 0x100, 0x200, 0x300, 0x300}));
    QVERIFY(aud_formats_supports(&g, 0x200) && !aud_formats_supports(&g, 0x250));
    QCOMPARE(aud_formats_get_encoding(&g, 3), aud_encoding(0x300));
    // The index counts the other encodings alone, without PCM; past the last of the four the
    // answer is 0.
    QCOMPARE(aud_formats_get_encoding(&g, 4), aud_encoding(0));
    aud_format_pair p{96000, 0x100};
    QVERIFY(aud_formats_supports_pair(&g, &p));
    p.sample_rate = 48000;
    QVERIFY(!aud_formats_supports_pair(&g, &p));

    aud_formats h = make(44100, {32});
    QCOMPARE(int(aud_formats_copy_encodings(&h, &g)), 0);
    // Copying replaces the encodings but leaves the target's own rate.
    QCOMPARE(h.sample_rate, 44100u);
    QCOMPARE(h.native_encoding, aud_encoding(0x300));
    QCOMPARE(int(aud_formats_copy_encodings(nullptr, &g)), 3);
    const aud_encoding again[] = {16, 0x400};
    // Setting starts afresh: of the others copied from g none is left, only 0x400.
    QCOMPARE(aud_formats_set_encodings(&h, again, 2), 0u);
    QCOMPARE(h.native_encoding, aud_encoding(16));
    QCOMPARE(h.num_encodings, uint16_t(1));
}

void TestAudFormats::ninthOtherEncodingRefused()
{
    aud_formats f = make(48000, {0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108});
    const aud_formats before = f;
    // 0x100 would sort ahead of all eight, so a shift made before the room is checked would show
    // in the comparison below.
    QCOMPARE(int(aud_formats_add_encoding(&f, 0x100)), 8);
    QVERIFY(aud_formats_equal(&f, &before));
    QCOMPARE(int(aud_formats_add_encoding(&f, 16)), 0); // PCM has its own room
    QCOMPARE(listOf(f).size(), 8);                       // the list stops at eight
    QCOMPARE(int(aud_formats_check_count(&f, 9)), 8);
}

void TestAudFormats::chooseEncoding_data()
{
    QTest::addColumn<QVector<aud_encoding>>("a");
    QTest::addColumn<QVector<aud_encoding>>("b");
    QTest::addColumn<int>("chosen");
    QTest::newRow("smaller first PCM 16") << QVector<aud_encoding>{24, 16} << QVector<aud_encoding>{16, 24} << 16;
    QTest::newRow("from the larger start") << QVector<aud_encoding>{24, 16} << QVector<aud_encoding>{32, 24} << 24;
    // PCM on both sides without a shared width still yields 24, not 0.
    QTest::newRow("no common width") << QVector<aud_encoding>{16} << QVector<aud_encoding>{32} << 24;
    // a's native 0x300 is in b and wins over the 24 they also share.
    QTest::newRow("a's native other") << QVector<aud_encoding>{0x300, 24} << QVector<aud_encoding>{24, 0x300}
                                      << 0x300;
    QTest::newRow("b's native other") << QVector<aud_encoding>{24} << QVector<aud_encoding>{0x300, 24} << 24;
    // a's native 0x100 is unknown to b, so b's native 0x300 is tried against a.
    QTest::newRow("b native other, a has it") << QVector<aud_encoding>{0x100, 0x300}
                                              << QVector<aud_encoding>{0x300} << 0x300;
    // Neither native encoding is shared. a's others are walked in ascending order, not as added:
    // 0x100 is missing from b, 0x200 is found.
    QTest::newRow("first of a's list") << QVector<aud_encoding>{16, 0x200, 0x100}
                                       << QVector<aud_encoding>{0x300, 0x200} << 0x200;
    QTest::newRow("none") << QVector<aud_encoding>{0x100} << QVector<aud_encoding>{16} << 0;
}

void TestAudFormats::chooseEncoding()
{
    QFETCH(QVector<aud_encoding>, a);
    QFETCH(QVector<aud_encoding>, b);
    QFETCH(int, chosen);
    aud_formats fa, fb;
    aud_formats_init(&fa);
    aud_formats_init(&fb);
    fa.sample_rate = fb.sample_rate = 48000;
    for (aud_encoding e : a)
        aud_formats_add_encoding(&fa, e);
    for (aud_encoding e : b)
        aud_formats_add_encoding(&fb, e);
    QCOMPARE(int(aud_formats_choose_encoding(&fa, &fb)), chosen);
    aud_format_pair pair{};
    // A result of 0 means nothing in common, and the match must then fail too.
    QCOMPARE(bool(aud_formats_match(&fa, &fb, &pair)), chosen != 0);
    if (chosen)
        QCOMPARE(int(pair.encoding), chosen);
    fb.sample_rate = 44100; // different rates never match
    QVERIFY(!aud_formats_match(&fa, &fb, &pair));
}

void TestAudFormats::deriveForPreferred()
{
    aud_formats src = make(48000, {24, 16, 32, 0x200, 0x100});
    aud_formats d;
    QCOMPARE(int(aud_formats_derive(&d, &src, 16)), 0);
    QCOMPARE(d.sample_rate, 48000u);
    QCOMPARE(d.native_encoding, aud_encoding(16));
    // The preferred width becomes native, but all the source's widths stay available.
    QCOMPARE(d.pcm_mask, src.pcm_mask);
    QCOMPARE(d.num_encodings, uint16_t(0)); // other encodings do not go with PCM
    QCOMPARE(int(aud_formats_derive(&d, &src, 0x200)), 0);
    QCOMPARE(d.native_encoding, aud_encoding(0x200));
    QCOMPARE(d.pcm_mask, uint16_t(0));
    // Only the preferred encoding is kept; 0x100 is dropped along with PCM.
    QCOMPARE(d.num_encodings, uint16_t(1));
    QCOMPARE(int(aud_formats_derive(&d, &src, 0x400)), 4);
    aud_formats empty = make(48000, {});
    QCOMPARE(int(aud_formats_derive(&d, &empty, 0)), 3);
    // Source and target are one object, so the source must be read before it is overwritten. With
    // 0 as the preference the native 24 stays, and the others go.
    QCOMPARE(int(aud_formats_derive(&src, &src, 0)), 0); // in place
    QCOMPARE(src.native_encoding, aud_encoding(24));
    QCOMPARE(src.num_encodings, uint16_t(0));
}

void TestAudFormats::listsEveryEncoding()
{
    aud_formats f = make(48000, {0x200, 24, 16, 0x100});
    aud_encoding out[8];
    // On entry the room in the array, on return the number of encodings in the set.
    unsigned count = 8;
    aud_formats_list_encodings(&f, &count, out);
    QCOMPARE(count, 4u);
    // The native 0x200 leads, then the remaining other encoding, then the PCM widths that were
    // added; 20 is not listed.
    QCOMPARE(QVector<aud_encoding>(out, out + 4), QVector<aud_encoding>({0x200, 0x100, 24, 16}));
    count = 2; // only two fit; the full count still comes back
    // The third element is a marker beyond the stated room of two and must survive.
    aud_encoding small[3] = {0, 0, 0xdead};
    aud_formats_list_encodings(&f, &count, small);
    QCOMPARE(count, 4u);
    QCOMPARE(small[2], aud_encoding(0xdead));
    aud_formats none;
    aud_formats_init(&none);
    aud_formats_list_encodings(&none, &count, out);
    QCOMPARE(count, 0u);
}

void TestAudFormats::equality()
{
    aud_formats a = make(48000, {24, 0x100});
    aud_formats b = make(48000, {24, 0x100});
    QVERIFY(aud_formats_equal(&a, &b));
    QVERIFY(!aud_formats_equal(&a, nullptr));
    b.encodings[5] = 0x999; // past the count: ignored
    QVERIFY(aud_formats_equal(&a, &b));
    // Adding 16 first makes it native in place of 24.
    b = make(48000, {16, 24, 0x100});
    QVERIFY(!aud_formats_equal(&a, &b));
}

TZN_TEST_APPLESS_MAIN(TestAudFormats)
#include "tst_aud_formats.moc"
