// ConMon messages, ids and the client's subscription records and tables.

#include "conmon_message.h"
#include "conmon_server_message.h"

#include "aud_compare.h"

#include "test_main.h"

#include <QtTest>

#include <arpa/inet.h>
#include <cstring>

// Checks the ConMon message layout, the text conversions and the subscription bookkeeping by
// calling the C functions directly and comparing exact bytes, return codes and record fields. The
// message tests fill one message through its setters and read it back through getters or as raw
// memory. The subscription tests follow a single record first and then records held in a table,
// where add, find and remove work on the same slots. Functions ending in _data supply the rows
// that Qt Test feeds to the function of the same name. The tests share no state, so their order
// does not matter.
class TestConmonMessage : public QObject
{
    Q_OBJECT

private slots:
    void headerInNetworkOrder();
    void bodySize_data();
    void bodySize();
    void contentsRefuseOversizeBody();
    void idsAndNames();
    void subscriptionSettersReportChanges();
    void connectionMasks();
    void tableFindAddRemove();
    void fullTableRefusesAndStaysUnchanged();
    void statusToError_data();
    void statusToError();
};

void TestConmonMessage::headerInNetworkOrder()
{
    conmon_message m;
    // Filling with 0xEE first makes a header byte that no setter writes show up in the comparison
    // below instead of passing as a zero.
    memset(&m, 0xEE, sizeof m);
    const uint8_t body[3] = {1, 2, 3};
    AUD_COMPARE(conmon_message_set_contents(&m, 0xFFFF, &CONMON_VENDOR_ID_AUDINATE, body, sizeof body), AUD_SUCCESS);
    conmon_message_set_seqnum(&m, 0x1234);
    // The process id comes second in this struct but first on the wire: 0xABCD lands in bytes 6
    // and 7, and the eight device bytes follow in 8 to 15.
    conmon_instance_id id = {{{0, 1, 2, 3, 4, 5, 6, 7}}, 0xABCD};
    conmon_message_set_source_instance_id(&m, &id);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&m);
    // The size field counts header and body, 24 + 3 = 27, and is stored high byte first as 0x00,
    // 27. The vendor id closes the header at byte 23, so the body starts at 24.
    const uint8_t expected[] = {0xFF, 0xFF, 0x00, 27, 0x12, 0x34, 0xAB, 0xCD, 0, 1, 2, 3, 4, 5, 6, 7,
                                'A', 'u', 'd', 'i', 'n', 'a', 't', 'e', 1, 2, 3};
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(raw), sizeof expected),
             QByteArray(reinterpret_cast<const char *>(expected), sizeof expected));
    conmon_instance_id back = conmon_message_get_source_instance_id(&m);
    QVERIFY(conmon_instance_id_equal(&back, &id));
    // Flipping one bit of the process id alone has to break equality: two processes on one device
    // are different instances.
    back.process_id ^= 1;
    QVERIFY(!conmon_instance_id_equal(&back, &id));
}

void TestConmonMessage::bodySize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("body");
    QTest::addColumn<bool>("valid");
    QTest::newRow("header only") << 24 << 0 << true;
    // A size below the 24-byte header must give a body of 0, not the huge value that an unsigned
    // 23 - 24 would wrap to.
    QTest::newRow("below header") << 23 << 0 << false;
    QTest::newRow("zero") << 0 << 0 << false;
    // The largest message is 24 + 1448 = 1472 bytes. One byte over is invalid, yet the body getter
    // still answers 1448, so it clamps by itself and does not rely on the caller having checked
    // the size.
    QTest::newRow("largest") << 1472 << 1448 << true;
    QTest::newRow("one over") << 1473 << 1448 << false;
}

void TestConmonMessage::bodySize()
{
    QFETCH(int, size);
    QFETCH(int, body);
    QFETCH(bool, valid);
    conmon_message m;
    memset(&m, 0, sizeof m);
    conmon_message_set_size(&m, static_cast<uint16_t>(size));
    AUD_COMPARE(conmon_message_get_body_size(&m), body);
    QCOMPARE(conmon_message_size_is_valid(static_cast<uint16_t>(size)) != 0, valid);
}

void TestConmonMessage::contentsRefuseOversizeBody()
{
    // One byte more than a message can carry, so that the refused calls below still get a source
    // as long as the length they pass.
    static uint8_t body[1449];
    conmon_message m;
    memset(&m, 0, sizeof m);
    AUD_COMPARE(conmon_message_set_contents(&m, 1, nullptr, body, 1448), AUD_SUCCESS);
    AUD_COMPARE(conmon_message_get_size(&m), 1472);
    // The refused call asks for class 2, but the class read afterwards is still 1. The length
    // therefore has to be checked before the header is written.
    AUD_COMPARE(conmon_message_set_contents(&m, 2, nullptr, body, 1449), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(conmon_message_get_class(&m), 1);

    conmon_server_message s;
    // The same 1449-byte body goes through the server message builder, which must report the
    // refusal instead of returning a message with a cut or missing body.
    AUD_COMPARE(conmon_server_message_build_send_message(&s, 0x1500, 0, nullptr, "dev", 1,
                                                         &CONMON_VENDOR_ID_AUDINATE, body, 1449),
                AUD_ERR_INVALIDPARAMETER);
}

void TestConmonMessage::idsAndNames()
{
    // Differs from the real id in the last letter only, which catches a comparison that stops
    // early.
    conmon_vendor_id almost = {{'A', 'u', 'd', 'i', 'n', 'a', 't', 'X'}};
    QVERIFY(!conmon_vendor_id_equal(&almost, &CONMON_VENDOR_ID_AUDINATE));
    // The text form is 16 hex digits for the device, a slash and 4 for the process. The leading
    // 0x00 and the 0x002a show that zeros are padded and not dropped.
    conmon_instance_id id = {{{0x00, 0x1d, 0xc1, 0xff, 0xfe, 0x12, 0x34, 0x56}}, 0x002a};
    char buf[CONMON_ID_TEXT_SIZE];
    QCOMPARE(conmon_instance_id_to_string(&id, buf, sizeof buf), "001dc1fffe123456/002a");
    QCOMPARE(conmon_instance_id_to_string(nullptr, buf, sizeof buf), "null");
    QCOMPARE(conmon_device_id_to_string(&id.device_id, buf, sizeof buf), "001dc1fffe123456");
    QCOMPARE(conmon_channel_type_to_string(8), "monitoring");
    // Type 8 is the last one with a name; 9 gives a null pointer, so callers have to test the
    // result before printing it. The cast selects Qt's comparison for C strings.
    QCOMPARE(conmon_channel_type_to_string(9), static_cast<const char *>(nullptr));
    QCOMPARE(conmon_subscription_status_to_string(0x0110), "tx no channel");
    QCOMPARE(conmon_opcode_to_string(0x0511), "Named Channel Message");
    // 0xF004 gives the text of status 4, so the top four bits are ignored in the lookup.
    QCOMPARE(conmon_status_to_string(0xF004), "Invalid size");

    conmon_address_list list = {};
    char text[CONMON_ADDRESSES_TEXT_SIZE];
    QCOMPARE(conmon_address_list_to_string(&list, text, sizeof text), "[]");
    list.count = 2;
    // The valid field is a bit mask with one bit per address: 3 is bits 0 and 1, matching a count
    // of 2.
    list.valid = 3;
    // Addresses are held in network order but ports in host order, hence htonl on one and a plain
    // 65535 for the other. This entry is also the longest text one address can produce.
    list.addresses[0] = {htonl(0xFFFFFFFF), 65535, 0};
    list.addresses[1] = {htonl(0x0A000001), 8700, 0};
    QCOMPARE(conmon_address_list_to_string(&list, text, sizeof text), "[255.255.255.255:65535,10.0.0.1:8700]");

    // The copy keeps 31 characters and says how long the source was.
    char field[CONMON_NAME_LENGTH];
    const QByteArray longName(40, 'n');
    AUD_COMPARE(conmon_name_copy(field, sizeof field, longName.constData()), 40);
    QCOMPARE(QByteArray(field), longName.left(31));
}

void TestConmonMessage::subscriptionSettersReportChanges()
{
    conmon_subscription s;
    conmon_subscription_init_name(&s, CONMON_CHANNEL_TYPE_KEEPALIVE, "Amp-1", 0, CONMON_SUBSCRIPTION_STATUS_PREPARING);
    // 0x27 is the flag set of a record made from a name. The one made from an instance id at the
    // end of this test has 0x2D: both share 0x25, the name form adds 0x02 and the id form 0x08.
    AUD_COMPARE(s.flags, 0x27);
    AUD_COMPARE(conmon_subscription_set_device_name(&s, "Amp-1"), 0);
    // The setters return 1 when the record changed and 0 when it did not. An empty name clears the
    // field, so the getter gives null, and setting a null name afterwards counts as no change.
    AUD_COMPARE(conmon_subscription_set_device_name(&s, ""), 1);
    QVERIFY(!conmon_subscription_get_device_name(&s));
    AUD_COMPARE(conmon_subscription_set_device_name(&s, nullptr), 0);

    conmon_instance_id id = {{{1, 2, 3, 4, 5, 6, 7, 8}}, 9};
    AUD_COMPARE(conmon_subscription_set_instance_id(&s, &id), 1);
    AUD_COMPARE(conmon_subscription_set_instance_id(&s, &id), 0);
    QVERIFY(conmon_subscription_get_instance_id(&s));
    // A null id removes the stored one, and that is a change because one was set.
    AUD_COMPARE(conmon_subscription_set_instance_id(&s, nullptr), 1);
    QVERIFY(!conmon_subscription_get_instance_id(&s));

    conmon_address_list list = {};
    list.count = 1;
    list.valid = 1;
    list.addresses[0] = {htonl(0xC0A80105), 8800, 0};
    // Setting the list also fills the record's socket addresses from it. With count 1 and valid 1
    // only slot 0 is set, and the port 8800 is turned into network order there.
    AUD_COMPARE(conmon_subscription_set_addresses(&s, &list), 1);
    AUD_COMPARE(conmon_subscription_set_addresses(&s, &list), 0);
    QVERIFY(aud_sockaddr_is_set(&s.sockaddrs[0]));
    QVERIFY(!aud_sockaddr_is_set(&s.sockaddrs[1]));
    AUD_COMPARE(ntohs(s.sockaddrs[0].sin.sin_port), 8800);
    AUD_COMPARE(conmon_subscription_set_addresses(&s, nullptr), 1);
    QVERIFY(!conmon_subscription_get_addresses(&s));

    // The record was initialised with this status, so setting it again reports no change.
    AUD_COMPARE(conmon_subscription_set_status(&s, CONMON_SUBSCRIPTION_STATUS_PREPARING), 0);
    AUD_COMPARE(conmon_subscription_set_status(&s, CONMON_SUBSCRIPTION_STATUS_UNICAST), 1);

    conmon_subscription i;
    conmon_subscription_init_instance_id(&i, CONMON_CHANNEL_TYPE_METERING, &id, 2, 0);
    AUD_COMPARE(i.flags, 0x2D);
}

void TestConmonMessage::connectionMasks()
{
    conmon_subscription s;
    conmon_subscription_init_name(&s, 1, "a", 0, 0);
    AUD_COMPARE(conmon_subscription_set_connections_available(&s, 0x07), 1);
    AUD_COMPARE(conmon_subscription_set_connections_active(&s, 0x06), 1);
    // Narrowing the available mask also trims the active one: 0x06 & 0x03 leaves 0x02. A
    // connection can't stay active once it is no longer available.
    AUD_COMPARE(conmon_subscription_set_connections_available(&s, 0x03), 1);
    AUD_COMPARE(conmon_subscription_get_connections_active(&s), 0x02);
    AUD_COMPARE(conmon_subscription_set_connections_available(&s, 0x03), 0);
}

void TestConmonMessage::tableFindAddRemove()
{
    conmon_subscription_table *t = nullptr;
    AUD_COMPARE(conmon_subscription_table_new(4, &t), AUD_SUCCESS);
    conmon_subscription *a = nullptr, *b = nullptr;
    AUD_COMPARE(conmon_subscription_table_add_name(t, 6, "Stage-Box", 0, 1, &a), AUD_SUCCESS);
    conmon_instance_id id = {{{9, 9, 9, 9, 9, 9, 9, 9}}, 1};
    AUD_COMPARE(conmon_subscription_table_add_instance_id(t, 1, &id, 0, 1, &b), AUD_SUCCESS);
    // Names match without regard to case, while the type and the last argument must match exactly,
    // as the next two lookups show. Finding by type and name alone leaves that last argument out.
    QCOMPARE(conmon_subscription_table_find_name(t, 6, "stage-box", 0), a);
    QCOMPARE(conmon_subscription_table_find_name(t, 6, "stage-box", 1), static_cast<conmon_subscription *>(nullptr));
    QCOMPARE(conmon_subscription_table_find_name(t, 1, "Stage-Box", 0), static_cast<conmon_subscription *>(nullptr));
    QCOMPARE(conmon_subscription_table_find_type_name(t, 6, "STAGE-BOX"), a);
    QCOMPARE(conmon_subscription_table_find_instance_id(t, 1, &id, 0), b);
    // The device bytes stay the same and just the process id changes, so the lookup has to compare
    // the whole instance id.
    id.process_id = 2;
    QCOMPARE(conmon_subscription_table_find_instance_id(t, 1, &id, 0), static_cast<conmon_subscription *>(nullptr));
    QCOMPARE(conmon_subscription_table_used_at(t, 2), static_cast<conmon_subscription *>(nullptr));
    // Removal takes the record alone, without the table. The pointer in a still names the slot,
    // but the slot now counts as unused; b in slot 1 is not moved.
    conmon_subscription_table_remove(a);
    QCOMPARE(conmon_subscription_table_used_at(t, 0), static_cast<conmon_subscription *>(nullptr));
    // The freed slot is the first free one again.
    conmon_subscription *c = nullptr;
    AUD_COMPARE(conmon_subscription_table_add_name(t, 2, "x", 0, 0, &c), AUD_SUCCESS);
    QCOMPARE(c, conmon_subscription_table_at(t, 0));
    conmon_subscription_table_free(t);
}

void TestConmonMessage::fullTableRefusesAndStaysUnchanged()
{
    conmon_subscription_table *t = nullptr;
    AUD_COMPARE(conmon_subscription_table_new(96, &t), AUD_SUCCESS);
    // Fills the 96 slots with the distinct names "0" to "95". The out pointer is optional, so null
    // is passed here.
    for (int i = 0; i < 96; ++i)
        AUD_COMPARE(conmon_subscription_table_add_name(t, 6, QByteArray::number(i).constData(), 0, 1, nullptr),
                    AUD_SUCCESS);
    // A byte copy of the whole record array, padding included, so that a failed add which touches
    // any slot is noticed.
    const QByteArray before(reinterpret_cast<const char *>(t->records), 96 * sizeof(conmon_subscription));
    conmon_subscription *out = nullptr;
    AUD_COMPARE(conmon_subscription_table_add_name(t, 6, "one more", 0, 1, &out), AUD_ERR_NOBUFS);
    QVERIFY(!out);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(t->records), 96 * sizeof(conmon_subscription)), before);
    conmon_subscription_table_free(t);
}

void TestConmonMessage::statusToError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("back");
    QTest::newRow("response") << 1 << int(AUD_SUCCESS) << 1;
    // The two mappings are not inverses. Status 3 becomes a version error, which goes back as 8,
    // and status 4 comes back as 7; of these rows only 1 and 13 return to where they started.
    QTest::newRow("invalid version") << 3 << int(AUD_ERR_VERSION) << 8;
    QTest::newRow("invalid size") << 4 << int(AUD_ERR_INVALIDDATA) << 7;
    QTest::newRow("not found") << 13 << int(AUD_ERR_NOTFOUND) << 13;
    QTest::newRow("unknown") << 14 << int(AUD_ERR_SYSTEM) << 8;
    // The no-response bits make a valid response that no longer maps to success.
    QTest::newRow("response with high bits") << 0xF001 << int(AUD_ERR_SYSTEM) << 8;
}

void TestConmonMessage::statusToError()
{
    // The columns are plain ints, which Qt Test can store without registration, so the status is
    // narrowed to 16 bits at the call. 0xF001 still fits.
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(int, back);
    AUD_COMPARE(conmon_status_to_error(static_cast<uint16_t>(status)), error);
    AUD_COMPARE(conmon_status_from_error(error, 1), back);
}

TZN_TEST_APPLESS_MAIN(TestConmonMessage)
#include "tst_conmon_message.moc"
