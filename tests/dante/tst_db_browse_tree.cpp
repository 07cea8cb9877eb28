// The browser's device tree: what each update and removal reports, what it
// keeps, and the one name rule for devices (letter case ignored both when a
// service is added and when it goes away).

#include "db_browse_tree.h"

#include "test_main.h"

#include <QtTest>

#include <cstring>

namespace {

// Collects the reports of onChange() and the "rc" words of run() in one list, so a row also checks
// their order relative to each other.
QStringList g_events;

// Runs inside the callback, so for a deletion it depends on the record, and the channel and device
// above it, still being readable then. Channels are named by number because one known only by its
// labels has an empty name.
QString recordName(const db_browse_change *c)
{
    switch (c->kind) {
    case DB_BROWSE_CHANGE_DEVICE:
        return QStringLiteral("dev %1").arg(db_device_get_name(static_cast<db_browse_device *>(c->record)));
    case DB_BROWSE_CHANGE_CHANNEL: {
        auto *ch = static_cast<db_browse_channel *>(c->record);
        return QStringLiteral("chan %1/%2").arg(db_device_get_name(db_channel_get_device(ch))).arg(db_channel_get_id(ch));
    }
    case DB_BROWSE_CHANGE_LABEL: {
        auto *l = static_cast<db_browse_label *>(c->record);
        auto *ch = db_label_get_channel(l);
        return QStringLiteral("label %1/%2/%3")
            .arg(db_device_get_name(db_channel_get_device(ch)))
            .arg(db_channel_get_id(ch))
            .arg(db_label_get_name(l));
    }
    default:
        return QStringLiteral("?");
    }
}

void onChange(db_browse *, const db_browse_change *c, db_browse_action a)
{
    // Indexed with the action, so the order must follow db_browse_action.
    static const char *const verbs[] = {"add", "chg", "del"};
    g_events << QStringLiteral("%1 %2").arg(verbs[a], recordName(c));
}

// The last byte of the device part is fixed. Identifiers differ only in the first byte and the
// process number, which is enough for the lookup by identifier to tell two apart.
aud_process_id pid(quint8 first, quint16 process)
{
    aud_process_id id{};
    id.device.data[0] = first;
    id.device.data[7] = 0x42;
    id.process = process;
    return id;
}

// One operation of a row: "+media net name [host]", "+conmon net name idbyte",
// "+safe net name value", "+via net name idbyte", "+chan net dev name id",
// "+label net dev name id", "-media|-conmon|-safe|-via net name",
// "-chan net dev name". A non-zero result is logged as "rc N".
void run(db_browse_tree *tree, const QString &op)
{
    const QStringList w = op.split(' ');
    const QByteArray kind = w[0].toLatin1();
    const unsigned net = w[1].toUInt();
    // value() gives an empty string for a word that the operation leaves out, whereas the kind and
    // the network must be there. In "+label 0 D L1 3", a is the device, b the label and c the
    // channel number.
    const QByteArray a = w.value(2).toLatin1(), b = w.value(3).toLatin1(), c = w.value(4).toLatin1();
    // Versions and formats are fixed: two operations with the same words carry the same data, so a
    // reported change comes from the words that differ.
    aud_version v1{2, 7, 41};
    aud_formats fmt;
    aud_formats_init(&fmt);
    fmt.sample_rate = 48000;
    aud_formats_add_encoding(&fmt, 24);
    aud_error e = AUD_SUCCESS;
    int changed = 0;
    if (kind == "+media") {
        e = db_browse_tree_update_media_device(tree, net, a.constData(), b.isEmpty() ? "host" : b.constData(), &v1,
                                               &v1, &v1, "info", nullptr, nullptr, &changed);
    } else if (kind == "+conmon") {
        const aud_process_id id = pid(quint8(b.toUInt()), 7);
        aud_id64 vid{};
        e = db_browse_tree_update_conmon_device(tree, net, a.constData(), "host", &id, &vid, 0, nullptr, nullptr,
                                                &changed);
    } else if (kind == "+safe") {
        // The identifier is the same each time, so "+safe 0 S 1" and "+safe 0 S 2" differ in the
        // value alone.
        const aud_process_id id = pid(1, 1);
        e = db_browse_tree_update_safe_mode_device(tree, net, a.constData(), "host", &id, quint16(b.toUInt()),
                                                   &changed);
    } else if (kind == "+via") {
        const aud_process_id id = pid(quint8(b.toUInt()), 3);
        e = db_browse_tree_update_via_device(tree, net, a.constData(), "host", 4440, &id, &v1, &v1, &changed);
    } else if (kind == "+chan") {
        e = db_browse_tree_update_default_channel(tree, net, a.constData(), b.constData(), quint16(c.toUInt()), &fmt,
                                                  &changed);
    } else if (kind == "+label") {
        e = db_browse_tree_update_channel_label(tree, net, a.constData(), b.constData(), quint16(c.toUInt()), &fmt,
                                                &changed);
    } else if (kind == "-media") {
        e = db_browse_tree_remove_media_device(tree, net, a.constData(), &changed);
    } else if (kind == "-conmon") {
        e = db_browse_tree_remove_conmon_device(tree, net, a.constData(), &changed);
    } else if (kind == "-safe") {
        e = db_browse_tree_remove_safe_mode_device(tree, net, a.constData(), &changed);
    } else if (kind == "-via") {
        e = db_browse_tree_remove_via_device(tree, net, a.constData(), &changed);
    } else if (kind == "-chan") {
        // The name may be the channel's default name or one of its labels.
        e = db_browse_tree_remove_channel(tree, net, a.constData(), b.constData(), &changed);
    } else {
        // QFAIL returns from run() only; the test is marked as failed, but changeRecords() goes on
        // with the next operation.
        QFAIL(qPrintable("unknown operation " + op));
    }
    if (e != AUD_SUCCESS)
        g_events << QStringLiteral("rc %1").arg(e);
}

// What is left: "name flags host" per device, "  id flags default-name" per
// channel and "    label flags" per label.
QStringList dump(const db_browse_tree *tree)
{
    QStringList out;
    for (uint32_t i = 0; i < db_browse_tree_get_num_devices(tree); i++) {
        const db_browse_device *d = db_browse_tree_get_device(tree, i);
        out << QStringLiteral("%1 %2 %3")
                   .arg(db_device_get_name(d))
                   .arg(db_device_get_flags(d), 0, 16)
                   .arg(QString::fromLatin1(db_device_get_host_name(d)));
        for (unsigned j = 0; j < db_device_get_num_channels(d); j++) {
            const db_browse_channel *c = db_device_get_channel(d, j);
            out << QStringLiteral("  %1 %2 '%3'").arg(db_channel_get_id(c)).arg(db_channel_get_flags(c), 0, 16)
                       .arg(QString::fromLatin1(db_channel_get_name(c)));
            for (unsigned k = 0; k < db_channel_get_num_labels(c); k++) {
                const db_browse_label *l = db_channel_get_label(c, k);
                out << QStringLiteral("    %1 %2").arg(db_label_get_name(l)).arg(db_label_get_flags(l), 0, 16);
            }
        }
    }
    return out;
}

// Each test makes one of these, so it starts with an empty tree and an empty event list. The tree
// member is initialised before the constructor's body, which needs it to set the callback.
struct Tree {
    db_browse_tree *tree = db_browse_tree_new(nullptr, 0x3F);
    Tree()
    {
        g_events.clear();
        db_browse_tree_set_callback(tree, onChange);
    }
    ~Tree() { db_browse_tree_free(tree); }
};

} // namespace

class TestDbBrowseTree : public QObject
{
    Q_OBJECT

private slots:
    void changeRecords_data();
    void changeRecords();
    void devicesSortIgnoringCaseAndFoundById();
    void removalClearsOnlyItsOwnPart();
    void removedRecordsAreReportedBottomUp();
};

// Events must match in full and in order, so a report too many fails a row just as a missing one
// does. The flags in the last column are hexadecimal.
void TestDbBrowseTree::changeRecords_data()
{
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("same data twice reports once")
        << QStringList{"+media 0 Dev1", "+media 0 Dev1"} << QStringList{"add dev Dev1"}
        << QStringList{"Dev1 1 host"};
    QTest::newRow("new host name is a change")
        << QStringList{"+media 0 Dev1 h1", "+media 0 Dev1 h2"} << QStringList{"add dev Dev1", "chg dev Dev1"}
        << QStringList{"Dev1 1 h2"};
    // One record whatever the spelling, and the removals find it by any
    // spelling too: no ghost device stays behind.
    QTest::newRow("case rule for add and remove")
        << QStringList{"+media 0 Dev1", "+conmon 0 DEV1 5", "-media 0 dev1", "-conmon 0 DeV1"}
        << QStringList{"add dev Dev1", "chg dev Dev1", "chg dev Dev1", "del dev Dev1"} << QStringList{};
    // The conmon service goes with network 0, but the media service on network 1 keeps the device,
    // and of the flags 4 and 1 only 1 is left.
    QTest::newRow("service on two networks")
        << QStringList{"+conmon 0 D 5", "+media 1 D", "-conmon 0 D"}
        << QStringList{"add dev D", "chg dev D", "chg dev D"} << QStringList{"D 1 host"};
    QTest::newRow("removal on a network it is not on")
        << QStringList{"+media 0 D", "-media 1 D"} << QStringList{"add dev D"} << QStringList{"D 1 host"};
    // The device loses its flag and its host name, which is reported as a change, and is kept
    // alive by its channel.
    QTest::newRow("channels keep a device without services")
        << QStringList{"+media 0 D", "+chan 0 D ch1 1", "-media 0 D"}
        << QStringList{"add dev D", "add chan D/1", "chg dev D"} << QStringList{"D 0 ", "  1 2 'ch1'"};
    // The first label creates the device and the channel on the way, hence three reports. The dump
    // lists K2 before L1 although L1 came first, so the labels are sorted.
    QTest::newRow("channel known by labels only")
        << QStringList{"+label 0 D L1 3", "+label 0 D K2 3"}
        << QStringList{"add dev D", "add chan D/3", "add label D/3/L1", "add label D/3/K2"}
        << QStringList{"D 0 ", "  3 0 ''", "    K2 2", "    L1 2"};
    QTest::newRow("last label takes channel and device")
        << QStringList{"+label 0 D L1 3", "-chan 0 D L1"}
        << QStringList{"add dev D", "add chan D/3", "add label D/3/L1", "del label D/3/L1", "del chan D/3",
                       "del dev D"}
        << QStringList{};
    // A label is enough to keep the channel; only its default name is emptied, which counts as a
    // change.
    QTest::newRow("default name gone, labels stay")
        << QStringList{"+chan 0 D c1 1", "+label 0 D L 1", "-chan 0 D c1"}
        << QStringList{"add dev D", "add chan D/1", "add label D/1/L", "chg chan D/1"}
        << QStringList{"D 0 ", "  1 0 ''", "    L 2"};
    QTest::newRow("label still on the other network")
        << QStringList{"+label 0 D L 1", "+label 1 D L 1", "-chan 0 D L"}
        << QStringList{"add dev D", "add chan D/1", "add label D/1/L", "chg label D/1/L"}
        << QStringList{"D 0 ", "  1 0 ''", "    L 2"};
    QTest::newRow("safe value alone is no news")
        << QStringList{"+safe 0 S 1", "+safe 0 S 2"} << QStringList{"add dev S"} << QStringList{"S 8 host"};
    QTest::newRow("via identifier change")
        << QStringList{"+via 0 V 1", "+via 0 V 2"} << QStringList{"add dev V", "chg dev V"}
        << QStringList{"V 20 host"};
    // 512 is the answer for a device that is not in the tree, 513 for a known device without a
    // channel or label of that name.
    QTest::newRow("unknown names")
        << QStringList{"-media 0 X", "+media 0 D", "-chan 0 D nope", "-chan 0 Y nope"}
        << QStringList{"rc 512", "add dev D", "rc 513", "rc 512"} << QStringList{"D 1 host"};
    // The longest name has 31 characters. The refused label is for a device "D" that does not
    // exist yet, and that device must not be left behind.
    QTest::newRow("names of 32 characters refused")
        << QStringList{"+media 0 " + QString(32, 'n'), "+label 0 D " + QString(32, 'l') + " 1",
                       "+media 0 " + QString(31, 'n')}
        << QStringList{"rc 3", "rc 3", "add dev " + QString(31, 'n')}
        << QStringList{QString(31, 'n') + " 1 host"};
}

void TestDbBrowseTree::changeRecords()
{
    QFETCH(QStringList, ops);
    QFETCH(QStringList, events);
    QFETCH(QStringList, left);
    Tree t;
    for (const QString &op : ops)
        run(t.tree, op);
    QCOMPARE(g_events, events);
    QCOMPARE(dump(t.tree), left);
}

void TestDbBrowseTree::devicesSortIgnoringCaseAndFoundById()
{
    Tree t;
    for (const char *op : {"+media 0 b", "+media 0 C", "+media 0 a", "+conmon 0 B 9"})
        run(t.tree, QString::fromLatin1(op));
    // "+conmon 0 B 9" joined the record "b", whose first spelling stays and whose flags become 1 +
    // 4 = 5. Sorted by plain character codes, C would come first.
    QCOMPARE(dump(t.tree), (QStringList{"a 1 host", "b 5 host", "C 1 host"}));
    QVERIFY(db_browse_tree_find_device(t.tree, "c") == db_browse_tree_get_device(t.tree, 2));
    // pid(9, 7) repeats what run() stored for "+conmon 0 B 9"; the other one differs in the
    // process number only and must not be found.
    const aud_process_id id = pid(9, 7), other = pid(9, 8);
    QVERIFY(db_browse_tree_find_device_by_id(t.tree, &id) == db_browse_tree_get_device(t.tree, 1));
    QVERIFY(!db_browse_tree_find_device_by_id(t.tree, &other));
}

void TestDbBrowseTree::removalClearsOnlyItsOwnPart()
{
    Tree t;
    run(t.tree, "+conmon 0 D 5");
    run(t.tree, "+media 1 D");
    // The pointer stays usable after the removal below because the media service on network 1
    // keeps the record.
    db_browse_device *d = db_browse_tree_find_device(t.tree, "D");
    QVERIFY(d && db_device_get_id(d));
    // The mask names the media and conmon services, 1 and 4. The result has one bit per network: 1
    // + 2 = 3 for networks 0 and 1.
    QCOMPARE(db_device_get_networks(d, 0x05), 3u);
    run(t.tree, "-conmon 0 D");
    QVERIFY(!db_device_get_id(d));
    QCOMPARE(db_device_get_vendor_broadcast_address(d), 0u);
    QCOMPARE(int(db_device_get_arcp_version(d)->bugfix), 41);
    QCOMPARE(QByteArray(db_device_get_router_info(d)), QByteArray("info"));
    // The local-host network is every index past the configured ones.
    run(t.tree, "+safe 5 D 1");
    QCOMPARE(db_device_get_local_flags(d), 0x08u);
    // Network index 5 shows up as bit 2, value 4, and not as bit 5.
    QCOMPARE(db_device_get_networks(d, 0x08), 4u);
}

void TestDbBrowseTree::removedRecordsAreReportedBottomUp()
{
    Tree t;
    run(t.tree, "+label 0 D L 1");
    run(t.tree, "+media 0 E");
    g_events.clear();
    int changed = 0;
    db_browse_tree_remove_all(t.tree, &changed);
    // Devices go from the last to the first, so E comes before D. Within D the label goes first,
    // then the channel, then the device.
    QCOMPARE(g_events, (QStringList{"del dev E", "del label D/1/L", "del chan D/1", "del dev D"}));
    // This is a flag and not a count: four records went.
    QCOMPARE(changed, 1);
    QCOMPARE(db_browse_tree_get_num_devices(t.tree), 0u);
}

TZN_TEST_APPLESS_MAIN(TestDbBrowseTree)
#include "tst_db_browse_tree.moc"
