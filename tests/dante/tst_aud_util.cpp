// The library's shared facilities: the C library's strtoull judges the
// number reader; fixed cases cover lists, identifiers, names and hex forms.

#include "aud_list.h"
#include "aud_util.h"

#include "test_main.h"

#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Exercises the shared helpers for lists, numbers, identifiers, names, hex text, string buffers
// and sockets, each slot with data of its own. Slots with a _data partner take input and expected
// result from its table; the others walk through a fixed sequence in which later checks often rest
// on what earlier calls left behind, so their lines cannot be reordered freely. Output buffers are
// often filled with a marker byte first, which makes a write past the field, or a missing one,
// visible.
Q_DECLARE_METATYPE(std::string)

class TestAudUtil : public QObject
{
    Q_OBJECT

private slots:
    void listLinksAndChecks();
    void listCheckFindsBrokenLinks();
    void strtoullAgreesWithLibc_data();
    void strtoullAgreesWithLibc();
    void id64TextForms_data();
    void id64TextForms();
    void id64FromText_data();
    void id64FromText();
    void nameCopyRules_data();
    void nameCopyRules();
    void routingNameCopy();
    void channelAddress_data();
    void channelAddress();
    void versionParse_data();
    void versionParse();
    void hexReaders();
    void euiForms();
    void tableFindAndTokens();
    void strJoinCuts();
    void strbufInsertsAndCompacts();
    void stateNames();
    void socketHelpers();
    void dualListCopies();
};

namespace {
// The node lies inside the item, so linking allocates nothing, and the items must outlive their
// use in a list.
struct Item {
    int value;
    aud_list_node node;
};

// Follows the next links from the front and collects what the owners hold. The prev links, the
// last pointer and the count are not looked at; aud_list_check covers those.
QVector<int> values(const aud_list &l)
{
    QVector<int> out;
    for (aud_list_node *n = l.first; n; n = n->next)
        out << static_cast<Item *>(n->owner)->value;
    return out;
}
} // namespace

void TestAudUtil::listLinksAndChecks()
{
    aud_list a, b;
    aud_list_init(&a);
    aud_list_init(&b);
    Item it[4];
    for (int i = 0; i < 4; ++i) {
        it[i].value = i;
        // Ties the node to its item; values() casts this owner pointer back to Item.
        aud_list_node_init(&it[i].node, &it[i]);
    }
    // The result is the node that was last before the call: null for the empty list, then item 1
    // on the next push.
    QVERIFY(aud_list_push_back(&a, &it[1].node) == nullptr);
    QCOMPARE(aud_list_push_back(&a, &it[2].node), &it[1].node);
    aud_list_push_front(&a, &it[0].node);
    // No list is passed, so the new node joins the list that the neighbouring node belongs to.
    // Here it also becomes the last one.
    aud_list_insert_after(&it[2].node, &it[3].node);
    QCOMPARE(values(a), QVector<int>({0, 1, 2, 3}));
    QCOMPARE(aud_list_check(&a, nullptr), 0);

    // Pushing a node of another list moves it; removing an unlinked node
    // changes nothing.
    aud_list_push_back(&b, &it[1].node);
    QCOMPARE(values(a), QVector<int>({0, 2, 3}));
    QCOMPARE(values(b), QVector<int>({1}));
    aud_list_remove(&it[1].node);
    // The second removal must not lower the unsigned count again, which would wrap from 0 to a
    // huge number.
    aud_list_remove(&it[1].node);
    QCOMPARE(b.count, 0u);
    QVERIFY(b.first == nullptr && b.last == nullptr);
    // The neighbour is the front node, so the first pointer has to move to item 1.
    aud_list_insert_before(&it[0].node, &it[1].node);
    QCOMPARE(values(a), QVector<int>({1, 0, 2, 3}));
    aud_list_remove(&it[3].node);
    // With the tail removed, last must step back to item 2.
    QCOMPARE(a.last, &it[2].node);
    QCOMPARE(a.count, 3u);
    QCOMPARE(aud_list_check(&a, nullptr), 0);
    QCOMPARE(aud_list_check(&b, nullptr), 0);
    // 3 is the answer for a node that is in no list.
    QCOMPARE(aud_list_node_check(&it[3].node), 3);
}

// Damages a sound list by hand in one place at a time. Most damage is undone before the next, so
// each code returned belongs to a single fault.
void TestAudUtil::listCheckFindsBrokenLinks()
{
    aud_list a;
    aud_list_init(&a);
    Item it[3];
    for (int i = 0; i < 3; ++i) {
        aud_list_node_init(&it[i].node, &it[i]);
        aud_list_push_back(&a, &it[i].node);
    }
    const aud_list_node *bad = nullptr;
    // Three nodes are linked, so a count of four is wrong although the links themselves hold.
    a.count = 4;
    QCOMPARE(aud_list_check(&a, &bad), 9);
    a.count = 3;
    it[2].node.prev = &it[0].node; // it[1] no longer pointed back at
    QCOMPARE(aud_list_check(&a, &bad), 8);
    // The node reported is the one whose successor fails to point back, not the successor that was
    // altered.
    QCOMPARE(bad, &it[1].node);
    it[2].node.prev = &it[1].node;
    a.last = nullptr;
    QCOMPARE(aud_list_check(&a, &bad), 2);
    // The middle node as last is wrong because another node still follows it.
    a.last = &it[1].node;
    QCOMPARE(aud_list_check(&a, &bad), 6);
    QCOMPARE(aud_list_check(nullptr, &bad), 1);
}

void TestAudUtil::strtoullAgreesWithLibc_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("base");
    // Among these are inputs where just part is a number: for "0xg" in base 16 the "0" is read and
    // the end pointer stays at the 'x'. 18446744073709551615 is the largest 64-bit value, and the
    // one after it overflows.
    const char *texts[] = {"0",       "123",       "  42xyz", "-1",      "+17",
                           "0x1f",    "0X1F",      "0x",      "0xg",     "017",
                           "019",     "zz",        "Zz",      "",        "   ",
                           "-",       "99999999999999999999", "18446744073709551615",
                           "18446744073709551616", "-18446744073709551616",
                           "0x10000000000000000", "1010", "\t\n 7"};
    // Each text is tried in each base, 23 x 6 rows. Base 0 goes by the prefix: 0x for 16, a
    // leading 0 for 8, otherwise 10.
    const int bases[] = {0, 2, 8, 10, 16, 36};
    for (const char *t : texts)
        for (int b : bases)
            QTest::addRow("%s/%d", t, b) << std::string(t) << b;
}

void TestAudUtil::strtoullAgreesWithLibc()
{
    QFETCH(std::string, text);
    QFETCH(int, base);
    char *endLibc = nullptr, *endOurs = nullptr;
    // A successful strtoull leaves errno alone, so an old ERANGE would be mistaken for a new one.
    errno = 0;
    unsigned long long want = strtoull(text.c_str(), &endLibc, base);
    int errLibc = errno;
    errno = 0;
    unsigned long long got = aud_strtoull(text.c_str(), &endOurs, base);
    int errOurs = errno;
    QCOMPARE(got, want);
    // Where reading stopped matters as much as the value: it tells "nothing read" from a true 0.
    QCOMPARE(endOurs - text.c_str(), endLibc - text.c_str());
    // ERANGE alone is compared, since C libraries differ on whether text without digits sets
    // EINVAL.
    QCOMPARE(errOurs == ERANGE, errLibc == ERANGE);
}

// The rows show the two text forms. An identifier of letters, digits, '-' and '_' stands as it is,
// less its trailing zero bytes; another becomes '_' and hex pairs, also without trailing zeros.
// The all-zero one keeps a single pair, "_00".
void TestAudUtil::id64TextForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::newRow("zero") << QByteArray(8, 0) << "_00" << "0000000000000000";
    QTest::newRow("letters") << QByteArray("Audi\0\0\0\0", 8) << "Audi" << "4175646900000000";
    QTest::newRow("full") << QByteArray("ab-_09XY", 8) << "ab-_09XY" << "61622d5f30395859";
    QTest::newRow("space") << QByteArray("a b\0\0\0\0\0", 8) << "_612062" << "6120620000000000";
    // Written plainly, "_x" would be taken for hex on reading, so a leading underscore forces the
    // hex form.
    QTest::newRow("leading underscore") << QByteArray("_x\0\0\0\0\0\0", 8) << "_5f78" << "5f78000000000000";
    // A zero byte between characters would end the text early, which again calls for hex.
    QTest::newRow("inner zero") << QByteArray("a\0b\0\0\0\0\0", 8) << "_610062" << "6100620000000000";
    QTest::newRow("binary") << QByteArray("\x00\x1d\xc1\xff\xfe\x00\x00\x01", 8) << "_001dc1fffe000001"
                            << "001dc1fffe000001";
}

void TestAudUtil::id64TextForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, hex);
    aud_id64 id;
    memcpy(id.data, bytes.constData(), 8);
    char buf[AUD_ID64_TEXT_SIZE];
    QCOMPARE(QString(aud_id64_to_text(&id, buf)), text);
    char hexbuf[AUD_ID64_HEX_SIZE];
    QCOMPARE(QString(aud_id64_to_hex(&id, hexbuf)), hex);
    // Every text form reads back to the same identifier.
    aud_id64 back;
    QVERIFY(aud_id64_from_text(&back, buf));
    QVERIFY(aud_id64_equal(&back, &id));
    // Hex text is asked for here even where the plain form would do, and must read back alike. It
    // may overwrite buf because the first form has been read by now.
    QVERIFY(aud_id64_from_text(&back, aud_id64_to_hex_text(&id, buf)));
    QVERIFY(aud_id64_equal(&back, &id));
}

// A length of 0 stands for the whole text. The failing rows expect eight zero bytes, so a refused
// text still clears the identifier.
void TestAudUtil::id64FromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<size_t>("len");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("_0a") << "_0a" << size_t(0) << 0u << true << QByteArray("\x0a\0\0\0\0\0\0\0", 8);
    // One digit is half a byte, and it is not padded.
    QTest::newRow("_0 odd") << "_0" << size_t(0) << 0u << false << QByteArray(8, 0);
    QTest::newRow("_ alone") << "_" << size_t(0) << 0u << false << QByteArray(8, 0);
    QTest::newRow("empty") << "" << size_t(0) << 0u << false << QByteArray(8, 0);
    QTest::newRow("bad digit") << "_0g" << size_t(0) << 0u << false << QByteArray(8, 0);
    // 18 digits are nine bytes, one more than an identifier holds.
    QTest::newRow("18 digits") << "_112233445566778899" << size_t(0) << 0u << false << QByteArray(8, 0);
    QTest::newRow("16 digits") << "_1122334455667788" << size_t(0) << 0u << true
                               << QByteArray("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    QTest::newRow("nine chars") << "abcdefghi" << size_t(0) << 0u << false << QByteArray(8, 0);
    // Flag 2 drops the ninth character where the row above is refused.
    QTest::newRow("nine chars cut") << "abcdefghi" << size_t(0) << 2u << true << QByteArray("abcdefgh", 8);
    QTest::newRow("length") << "abcdef" << size_t(3) << 0u << true << QByteArray("abc\0\0\0\0\0", 8);
    // The text ends before the four characters asked for, which is an error and not a shorter
    // name.
    QTest::newRow("length past text") << "ab" << size_t(4) << 0u << false << QByteArray(8, 0);
}

void TestAudUtil::id64FromText()
{
    QFETCH(QString, text);
    QFETCH(size_t, len);
    QFETCH(uint, flags);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    aud_id64 id;
    // The fill shows that the zeros after a short text, and those after a failure, are really
    // written.
    memset(&id, 0x77, sizeof id);
    QByteArray t = text.toLatin1();
    QCOMPARE(bool(aud_id64_from_text_len(&id, t.constData(), len, flags)), ok);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(id.data), 8), bytes);
}

// The flags add up. With none of them a refused copy leaves the field alone, 2 empties it and 4
// stores the part that fits; 8 selects the 40-byte field, where a dot is allowed. Result 8 means
// too long and 4 a forbidden character.
void TestAudUtil::nameCopyRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("copied");
    // The lengths sit on either side of the limits: a 32-byte field holds 31 characters and the
    // zero, a 40-byte field 39.
    const QString n31(31, 'a'), n32(32, 'b'), n39(39, 'c'), n40(40, 'd');
    QTest::newRow("plain") << "Stage-Box" << 0u << 0 << "Stage-Box";
    QTest::newRow("31 fits") << n31 << 0u << 0 << n31;
    QTest::newRow("32 refused") << n32 << 0u << 8 << "keep";
    QTest::newRow("32 cleared") << n32 << 2u << 8 << "";
    // The cut copy still returns 8, so a caller can tell that the stored name is not the whole
    // one.
    QTest::newRow("32 cut") << n32 << 4u << 8 << n32.left(31);
    QTest::newRow("dot") << "a.b" << 0u << 4 << "keep";
    QTest::newRow("at cleared") << "a@b" << 2u << 4 << "";
    QTest::newRow("equals unchecked") << "a=b" << 1u << 0 << "a=b";
    QTest::newRow("long 39") << n39 << 8u << 0 << n39;
    // 12 is 8 + 4: the long field, cut to fit.
    QTest::newRow("long 40 cut") << n40 << 12u << 8 << n40.left(39);
    QTest::newRow("long dot") << "x.y" << 8u << 0 << "x.y";
    QTest::newRow("empty") << "" << 0u << 0 << "";
}

void TestAudUtil::nameCopyRules()
{
    QFETCH(QString, name);
    QFETCH(uint, flags);
    QFETCH(int, result);
    QFETCH(QString, copied);
    // Guard bytes after the field: no copy may write past its 32 (or 40).
    char dst[64];
    memset(dst, 0x5a, sizeof dst);
    // This text stays behind if a refused copy does not touch the field, as the "keep" rows
    // expect.
    strcpy(dst, "keep");
    const size_t field = (flags & 8) ? 40 : 32;
    QByteArray n = name.toLatin1();
    QCOMPARE(int(aud_name_copy(dst, n.constData(), flags)), result);
    QCOMPARE(QString(dst), copied);
    for (size_t i = field; i < sizeof dst; ++i)
        QCOMPARE(dst[i], char(0x5a));

    // This function has a limit of its own: it takes 32 characters, where the copy into the
    // 32-byte field above refuses them.
    char v[AUD_NAME_VALIDATE_SIZE + 8];
    memset(v, 0x5a, sizeof v);
    aud_error e = aud_name_validate_copy(v, n.constData());
    QVERIFY(v[AUD_NAME_VALIDATE_SIZE] == 0x5a);
    if (n.contains('.') || n.contains('=') || n.contains('@'))
        QCOMPARE(int(e), 4);
    else if (n.size() > 32)
        QCOMPARE(int(e), 8);
    else
        QCOMPARE(QString(v), name);
    // A forbidden character gives length 0, but a name that is merely too long gives its full
    // length, such as 40 for the row of 40.
    QCOMPARE(aud_name_valid_length(n.constData()), (e == 4) ? size_t(0) : size_t(n.size()));
}

// The routing names follow slightly different rules: 39 characters fit, and a longer name empties
// the field without being asked to. A null source counts as success, a null destination as an
// error.
void TestAudUtil::routingNameCopy()
{
    char dst[DR_DEVICE_NAME_SIZE + 8];
    memset(dst, 0x5a, sizeof dst);
    const QByteArray n39(39, 'r'), n40(40, 'r');
    QCOMPARE(int(dr_device_name_copy(dst, n39.constData())), 0);
    QCOMPARE(QByteArray(dst), n39);
    QCOMPARE(int(dr_device_name_copy(dst, n40.constData())), 8);
    QCOMPARE(dst[0], '\0');
    QCOMPARE(dst[DR_DEVICE_NAME_SIZE], char(0x5a));
    QCOMPARE(int(dr_device_name_copy(dst, nullptr)), 0);
    QCOMPARE(int(dr_device_name_copy(nullptr, "x")), 3);
}

// An address reads channel@device, and a dot after the device starts the rest. Both names must
// have from 1 to 31 characters, and a dot before the '@' or a second '@' spoils the whole address.
void TestAudUtil::channelAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("rest");
    QTest::newRow("plain") << "Left@Stage-Box" << true << "Left" << "Stage-Box" << "";
    QTest::newRow("with domain") << "01@dev._netaudio-chan._udp" << true << "01" << "dev"
                                 << "_netaudio-chan._udp";
    QTest::newRow("leading at") << "@dev" << false << "" << "" << "";
    QTest::newRow("leading dot") << ".x@dev" << false << "" << "" << "";
    QTest::newRow("no at") << "chan" << false << "" << "" << "";
    QTest::newRow("dot before at") << "a.b@dev" << false << "" << "" << "";
    QTest::newRow("device starts with dot") << "a@.dev" << false << "" << "" << "";
    QTest::newRow("second at") << "a@b@c" << false << "" << "" << "";
    // 31 characters and the zero fill the name field exactly; the next row has one too many.
    QTest::newRow("31-char channel") << QString(31, 'c') + "@d" << true << QString(31, 'c') << "d" << "";
    QTest::newRow("32-char channel") << QString(32, 'c') + "@d" << false << "" << "" << "";
    QTest::newRow("32-char device") << "c@" + QString(32, 'd') << false << "" << "" << "";
}

void TestAudUtil::channelAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, channel);
    QFETCH(QString, device);
    QFETCH(QString, rest);
    QByteArray t = text.toLatin1();
    char ch[AUD_NAME_SIZE + 8], dev[AUD_NAME_SIZE + 8];
    memset(ch, 0x5a, sizeof ch);
    memset(dev, 0x5a, sizeof dev);
    // The result points into the text itself, so t has to live as long as r is used. When nothing
    // follows the device it points to an empty string, since null is kept for failure.
    const char *r = aud_channel_address_parse(t.constData(), ch, dev);
    QCOMPARE(r != nullptr, ok);
    // The guard bytes are checked before the early return because a refused address must not
    // overrun the fields either.
    QCOMPARE(ch[AUD_NAME_SIZE], char(0x5a));
    QCOMPARE(dev[AUD_NAME_SIZE], char(0x5a));
    if (!ok)
        return;
    QCOMPARE(QString(ch), channel);
    QCOMPARE(QString(dev), device);
    QCOMPARE(QString(r), rest);
    // Without a device name the result is the text after the '@'.
    const char *after = aud_channel_address_parse(t.constData(), ch, nullptr);
    // The domain is not split off in this case: for the second row the result is
    // "dev._netaudio-chan._udp".
    QCOMPARE(after, t.constData() + t.indexOf('@') + 1);
}

// A version is exactly three decimal numbers of 8, 8 and 16 bits. Packed in that order, "4.2.1"
// becomes 0x04020001, and the second row has each part at its maximum.
void TestAudUtil::versionParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("packed");
    QTest::newRow("simple") << "4.2.1" << true << 0x04020001u;
    QTest::newRow("limits") << "255.255.65535" << true << 0xffffffffu;
    QTest::newRow("major too big") << "256.0.0" << false << 0u;
    QTest::newRow("third too big") << "1.2.65536" << false << 0u;
    QTest::newRow("two numbers") << "1.2" << false << 0u;
    QTest::newRow("four numbers") << "1.2.3.4" << false << 0u;
    QTest::newRow("trailing") << "1.2.3x" << false << 0u;
    QTest::newRow("empty part") << "1..3" << false << 0u;
    QTest::newRow("sign") << "-1.2.3" << false << 0u;
}

void TestAudUtil::versionParse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(uint, packed);
    aud_version v{};
    QCOMPARE(bool(aud_version_parse(text.toLatin1().constData(), &v)), ok);
    // The fields are compared just for accepted texts; a refused one is judged by its return
    // value.
    if (ok)
        QCOMPARE(uint(v.major) << 24 | uint(v.minor) << 16 | v.bugfix, packed);
}

void TestAudUtil::hexReaders()
{
    uint8_t out[8];
    // A fill other than zero, so that the zeros expected below must come from the function.
    memset(out, 0xee, sizeof out);
    // Twelve digits give six bytes. The end of the text zero-fills the remaining two, and the
    // result counts them.
    QCOMPARE(aud_hex_to_bytes("001DC1fffe00", out, 8), size_t(8));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 8), QByteArray("\x00\x1d\xc1\xff\xfe\x00\x00\x00", 8));
    QCOMPARE(aud_hex_to_bytes("abc", out, 4), size_t(4)); // lone digit: high half
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 4), QByteArray("\xab\xc0\x00\x00", 4));
    // A character that is no hex digit stops the reading without filling up, so one byte is
    // reported and not four.
    QCOMPARE(aud_hex_to_bytes("12zz", out, 4), size_t(1));
    // Separators are passed over even between the two digits of a byte: "a-b c:d" gives ab cd.
    QCOMPARE(aud_hex_to_bytes_skip("a-b c:d", out, 4), size_t(2));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 2), QByteArray("\xab\xcd"));
    QCOMPARE(aud_hex_to_bytes_space("12 34 z5", out, 4), size_t(2));
    // A '-' is expected after each group of two bytes, and the last group may be shorter.
    QCOMPARE(aud_hex_to_bytes_sep("0011-2233-44", out, 8, '-', 2), size_t(5));
    // The ':' is not the separator asked for, so reading ends after the first group.
    QCOMPARE(aud_hex_to_bytes_sep("0011:2233", out, 8, '-', 2), size_t(2));
    QCOMPARE(aud_hex_to_bytes_sep1("01.02.03", out, 3, '.'), size_t(3));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 3), QByteArray("\x01\x02\x03"));
    char text[64];
    const uint8_t b[] = {0xde, 0xad, 0xbe, 0xef, 0x01};
    // Two bytes to a group: 4 + 2 + 4 + 2 + 2 = 14 characters, the terminating zero not counted.
    QCOMPARE(aud_bytes_to_hex_sep(b, 5, text, ", ", 2), size_t(14));
    QCOMPARE(QString(text), QString("dead, beef, 01"));
    // 'G' is the first letter past the hex digits, and 255 cannot be mistaken for a digit's value.
    QCOMPARE(aud_hex_digit_value('G'), uint8_t(255));
    QCOMPARE(aud_hex_digit_value_signed('F'), 15);
    // The low half of the byte is used, and the 3 in the high half is ignored.
    QCOMPARE(aud_hex_nibble_char(0x3c), 'c');
}

void TestAudUtil::euiForms()
{
    uint8_t mac[6];
    // Sized for the EUI-64 form with colons, the longest text written here, so one buffer serves
    // both kinds of address.
    char text[AUD_EUI64_TEXT_SIZE];
    QCOMPARE(int(aud_eui48_from_text(mac, "00:1D:c1:0a:0b:0c")), 0);
    QCOMPARE(QString(aud_eui48_to_text(mac, text)), QString("00:1d:c1:0a:0b:0c"));
    QCOMPARE(QString(aud_eui48_to_hex(mac, text)), QString("001dc10a0b0c"));
    // Five groups are too few and dashes are not accepted. Both give 4, whereas the plain hex
    // reader gives 8 for a bad digit.
    QCOMPARE(int(aud_eui48_from_text(mac, "00:1d:c1:0a:0b")), 4);
    QCOMPARE(int(aud_eui48_from_text(mac, "00-1d-c1-0a-0b-0c")), 4);
    QCOMPARE(int(aud_eui48_from_hex(mac, "001dc1z")), 8);
    uint8_t eui[8];
    // This needs the address read by the first call. The refused texts above begin with the same
    // bytes, so keep that in mind when changing them.
    aud_eui48_to_eui64(eui, mac);
    // ff fe goes in between the third and fourth byte, and the first byte stays as it was, with no
    // bit flipped.
    QCOMPARE(QString(aud_eui64_to_text(eui, text)), QString("001d:c1ff:fe0a:0b0c"));
    uint8_t back[6];
    QVERIFY(aud_eui64_to_eui48(back, eui));
    QCOMPARE(memcmp(back, mac, 6), 0);
    QCOMPARE(int(aud_eui64_from_text(eui, "0011:2233:4455:6677")), 0);
    QCOMPARE(QString(aud_eui64_to_hex(eui, text)), QString("0011223344556677"));
    // Not built from a MAC: the six bytes are still filled, the answer is no.
    QVERIFY(!aud_eui64_to_eui48(back, eui));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(back), 6), QByteArray("\x00\x11\x22\x55\x66\x77", 6));
    QCOMPARE(int(aud_eui64_from_hex(eui, "00112233445566")), 0); // end of text zero-fills
    QCOMPARE(int(aud_eui64_from_hex(eui, "0011x")), 8);
}

void TestAudUtil::tableFindAndTokens()
{
    // The null entry ends the table, as no size is passed.
    const char *const table[] = {"arc", "archive", "chan", "cmc", nullptr};
    QCOMPARE(aud_str_table_find("arc", table), 0);     // exact wins over prefixes
    QCOMPARE(aud_str_table_find("arch", table), 1);    // the only one starting so
    QCOMPARE(aud_str_table_find("c", table), -2);      // two start with it
    QCOMPARE(aud_str_table_find("x", table), -1);
    // Without regard to case "CH" is a prefix of "chan" alone; "cmc" differs at its second letter.
    QCOMPARE(aud_str_table_find_nocase("CH", table), 2);

    char line[] = "  one\ttwo  \r\nthree\n";
    // Steps over "\r\n" as one line end. It comes before the tokens are taken, and these then stop
    // after "two" and do not run on into the next line.
    char *next = aud_str_next_line(line);
    QCOMPARE(QString(next), QString("three\n"));
    char *rest = nullptr;
    // Tokens are ended inside the text itself, which is why line is a writable array and not a
    // literal.
    QCOMPARE(QString(aud_str_next_token(line, &rest)), QString("one"));
    QCOMPARE(QString(aud_str_next_token(rest, &rest)), QString("two"));
    QVERIFY(aud_str_next_token(rest, &rest) == nullptr);
    // Six characters on is the terminating zero of "three\n", so there is no further line.
    QVERIFY(aud_str_next_line(next + 6) == nullptr);
    QCOMPARE(QString(aud_str_skip_prefix("_netaudio-arc", "_netaudio-")), QString("arc"));
    QVERIFY(aud_str_skip_prefix("_net", "_netaudio-") == nullptr);
    char trim[] = "abc   ";
    aud_str_trim_end(trim, isspace);
    QCOMPARE(QString(trim), QString("abc"));
    QVERIFY(aud_str_is_blank(" \t") && !aud_str_is_blank(" x"));
    // The second space lies beyond the three characters that are to be counted.
    QCOMPARE(aud_str_count_spaces("a b c", 3), size_t(1));
}

void TestAudUtil::strJoinCuts()
{
    // Two bytes more than the size passed on, so that a write past the eighth is seen.
    char buf[10];
    memset(buf, 0x5a, sizeof buf);
    strcpy(buf, "ab");
    // The result is the length that the joined text would have had, 2 + 2 + 4 + 2 = 10. Seven
    // characters and the zero are stored, so a result of 8 or more tells of a cut. The null ends
    // the argument list.
    QCOMPARE(aud_str_join(buf, 8, "cd", "efgh", "ij", nullptr), size_t(10));
    QCOMPARE(QString(buf), QString("abcdefg"));
    QCOMPARE(buf[8], char(0x5a));
    QCOMPARE(aud_str_join(buf, 8, "x", nullptr), size_t(0)); // already full
}

// Builds up one text by appending and inserting, then reads it in several ways. The positions in
// the later checks depend on the earlier insertions.
void TestAudUtil::strbufInsertsAndCompacts()
{
    aud_strbuf *b = nullptr;
    QCOMPARE(int(aud_strbuf_new(&b, 4)), 0);
    QCOMPARE(int(aud_strbuf_append_text(b, "hello world")), 0);
    QCOMPARE(aud_strbuf_append_format(b, " %d", 42), 3);
    // Positions count through the whole text, regardless of how it is divided into chunks.
    QCOMPARE(int(aud_strbuf_insert_text(b, 5, ",")), 0); // inside a chunk
    QCOMPARE(int(aud_strbuf_insert_char(b, 0, '>')), 0);
    QCOMPARE(int(aud_strbuf_append_char(b, '!')), 0);
    QCOMPARE(aud_strbuf_length(b), size_t(17));
    // The comma went in at 5 and was moved to 6 by the '>' put in front.
    QCOMPARE(aud_strbuf_char_at(b, 6), ',');
    QCOMPARE(aud_strbuf_char_at(b, 17), '\0');
    char part[8];
    // ">hello, " takes positions 0 to 7, so "world" starts at 8. The copy also gets its
    // terminating zero.
    QCOMPARE(int(aud_strbuf_copy_range(b, part, 8, 5)), 0);
    QCOMPARE(QString(part), QString("world"));
    // 15 + 5 runs past the 17 characters, and the range is refused, not shortened.
    QVERIFY(aud_strbuf_copy_range(b, part, 15, 5) != 0);
    aud_strbuf *c = nullptr;
    QCOMPARE(int(aud_strbuf_new_copy(&c, b)), 0);
    // Goes in after the first '>' of the copy, which explains the ">>" in the expected text.
    QCOMPARE(int(aud_strbuf_insert_buffer(c, 1, b)), 0);
    // The caller owns this string and releases it with free.
    char *whole = aud_strbuf_to_string(c);
    QCOMPARE(QString(whole), QString(">>hello, world 42!hello, world 42!"));
    free(whole);
    // Unlike the string above, this one stays with the buffer and is not freed here. Fetching it
    // joins the chunks into one, as the next check shows.
    QCOMPARE(QString(aud_strbuf_get_string(b)), QString(">hello, world 42!"));
    QCOMPARE(b->chunks.count, 1u);
    QCOMPARE(aud_list_check(&c->chunks, nullptr), 0);
    aud_strbuf_clear(c);
    // An emptied buffer answers null, not an empty string.
    QVERIFY(aud_strbuf_get_string(c) == nullptr);
    aud_strbuf_free(c);
    aud_strbuf_free(b);
}

void TestAudUtil::stateNames()
{
    QCOMPARE(QString(dr_rxstatus_name(0x109)), QString("DYNAMIC")); // low 8 bits
    QCOMPARE(QString(dr_rxstatus_name(97)), QString("TX_ACCESS_CONTROL_PENDING"));
    QCOMPARE(QString(dr_rxstatus_name(5)), QString("?"));
}

void TestAudUtil::socketHelpers()
{
    // Sent in chunks to a receiver on loopback: one datagram per chunk.
    aud_socket rx = AUD_SOCKET_INVALID, tx = AUD_SOCKET_INVALID;
    aud_sockaddr any, to;
    // Port 0 lets the system choose a free port; the local address read back afterwards tells the
    // sender where to send.
    QCOMPARE(int(aud_sockaddr_set_loopback(&any, AF_INET, 0)), 0);
    // The receiver is bound before anything is sent, as a datagram to a port without a socket
    // would be lost.
    QCOMPARE(int(aud_socket_open_bound(&rx, &any)), 0);
    QCOMPARE(int(aud_socket_get_local_address(rx, &to)), 0);
    QCOMPARE(int(aud_socket_open_udp(&tx, AF_INET)), 0);
    const char data[] = "0123456789";
    size_t len = 10;
    // Ten bytes in chunks of four leave as datagrams of 4, 4 and 2 bytes, and len comes back as
    // the number sent.
    QCOMPARE(int(aud_socket_sendto_chunked(tx, data, &len, &to, 4)), 0);
    QCOMPARE(len, size_t(10));
    QStringList got;
    for (int i = 0; i < 3; ++i) {
        // A limit of two seconds keeps a missing datagram from blocking the test in the receive
        // call.
        const aud_utime wait{2, 0};
        QCOMPARE(int(aud_socket_wait_readable(rx, &wait)), 0);
        char buf[16];
        // Holds the room before the call and the received size after it, so it is set anew for
        // each datagram.
        size_t n = sizeof buf;
        QCOMPARE(int(aud_socket_recv(rx, buf, &n)), 0);
        got << QString::fromLatin1(buf, int(n));
    }
    QCOMPARE(got, QStringList({"0123", "4567", "89"}));
    len = 10;
    // Chunks of no bytes could not make progress, so this size is refused.
    QCOMPARE(int(aud_socket_sendto_chunked(tx, data, &len, &to, 0)), 3);

    aud_socket_set set;
    aud_socket_set_zero(&set);
    aud_fd_set_add(&set, tx);
    aud_fd_set_add(&set, rx);
    // 1000 is merely a number to store here; the set is not used for waiting, so no such socket
    // need exist.
    aud_fd_set_add(&set, 1000);
    QCOMPARE(aud_fd_set_remove(&set, rx), 1);
    QCOMPARE(set.read.count, 2);
    QCOMPARE(set.count, 2);
    QCOMPARE(set.read.fds[1], aud_socket(1000)); // later entries move up
    QCOMPARE(aud_fd_set_remove(&set, rx), -1);
    aud_socket_close(&rx);
    aud_socket_close(&tx);
}

void TestAudUtil::dualListCopies()
{
    // Static storage also starts out zeroed, so the counts that are not set below are 0.
    static aud_dual_list rec; // 8 kB: not on the stack
    rec.lists[1].count = 3;
    rec.lists[1].values[0] = 10;
    rec.lists[1].values[1] = 11;
    rec.lists[1].values[2] = 12;
    uint32_t out[4] = {0, 0, 0, 0};
    // Going in, this is the room in the output; coming back, it is the length of the list. A
    // caller sees a cut when the result is larger than what it passed, here 3 against 2.
    uint32_t count = 2;
    QCOMPARE(int(aud_dual_list_get(&rec, 1, &count, out)), 0);
    QCOMPARE(count, 3u); // the list's length, though only two were copied
    QCOMPARE(out[1], 11u);
    // The third value did not fit and its place was not touched.
    QCOMPARE(out[2], 0u);
    // The call before overwrote the count, so the room has to be stated again.
    count = 4;
    QCOMPARE(int(aud_dual_list_get(&rec, 2, &count, out)), 0);
    QCOMPARE(count, 0u);
    rec.lists[0].count = 5000; // a count past the record reads no further
    count = 4;
    QCOMPARE(int(aud_dual_list_get(&rec, 0, &count, out)), 0);
    // The stored count is limited to what a record can hold before it is reported, so a damaged
    // one does not lead past the array.
    QCOMPARE(count, uint32_t(AUD_DUAL_LIST_MAX));
}

TZN_TEST_APPLESS_MAIN(TestAudUtil)
#include "tst_aud_util.moc"
