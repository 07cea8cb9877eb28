// Routing device address resolution against real Avahi daemons (avahi_rig.h:
// two namespaces, a daemon of the test's own on each side). The far side publishes
// "_netaudio-arc._udp" services with avahi-publish; a routing device opened
// by that name on this side must come out with the far host's IPv4 address,
// the published port and the TXT record's versions, or stay unresolved when
// the TXT record is unusable.

#include "aud_env_log.h"
#include "dr_device.h"
#include "dr_devices.h"

#include "avahi_rig.h"
#include "dr_sim_rig.h"

#include "test_main.h"

#include <QtTest>

#include <QElapsedTimer>

#include <arpa/inet.h>

#include <functional>
#include <memory>

namespace {

QList<uint32_t> g_changes;
QList<int> g_states; // the state at every change report
QStringList g_log;

void onChange(dr_device *d, uint32_t bits)
{
    g_changes << bits;
    g_states << int(dr_device_get_state(d));
}

const char *const kFarAddress = CAvahiRig::kFarAddress;

} // namespace

class TestDrDeviceResolve : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void publishedDeviceIsFound_data();
    void publishedDeviceIsFound();
    void publishedLaterWithVersions();
    void answersAreFilteredAndChecked();

private:
    bool pump(const std::function<bool()> &done, int ms);

    CAvahiRig m_rig;
    aud_env *m_env = nullptr;
    dr_devices *m_set = nullptr;
};

bool TestDrDeviceResolve::pump(const std::function<bool()> &done, int ms)
{
    return ServeRoutingSet(m_set, done, ms);
}

void TestDrDeviceResolve::initTestCase()
{
    const QString missing = CAvahiRig::MissingPrerequisite();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString error = m_rig.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(NewEnvLoggingTo(&m_env, &g_log), AUD_SUCCESS);
    QCOMPARE(dr_devices_new(m_env, &m_set), AUD_SUCCESS);
}

void TestDrDeviceResolve::cleanupTestCase()
{
    if (m_set)
        QCOMPARE(dr_devices_delete(m_set), AUD_SUCCESS);
    aud_env_close(m_env);
    m_rig.Stop();
}

void TestDrDeviceResolve::publishedDeviceIsFound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("txt");
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<int>("arcpVersion");
    QTest::addColumn<QString>("routerVersion");
    QTest::addColumn<bool>("safe");
    QTest::newRow("versions") << "tzn-arc1" << 4440 << QStringList{"arcp_vers=2.7.29", "router_vers=4.2.1"} << true
                              << 0x271D << "4.2.1" << false;
    QTest::newRow("another port, older version")
        << "tzn-arc2" << 14440 << QStringList{"arcp_vers=2.6.0", "router_vers=3.10.300"} << true << 0x2600
        << "3.10.300" << false;
    // Safe mode: the address is taken, the versions are not read.
    QTest::newRow("safe mode") << "tzn-arc3" << 4440 << QStringList{"safe=1", "arcp_vers=2.6.0", "router_vers=4.2.1"}
                               << true << 10013 << "0.0.0" << true;
    // Without usable versions the answer is not taken; the resolve waits for
    // a record that carries them (see publishedLaterWithVersions).
    QTest::newRow("router major 0") << "tzn-arc4" << 4440 << QStringList{"arcp_vers=2.7.29", "router_vers=0.1.2"}
                                    << false << 0x271D << "" << false;
    QTest::newRow("no arcp version") << "tzn-arc5" << 4440 << QStringList{"router_vers=4.2.1"} << false << 10013 << ""
                                     << false;
}

void TestDrDeviceResolve::publishedDeviceIsFound()
{
    QFETCH(QString, name);
    QFETCH(int, port);
    QFETCH(QStringList, txt);
    QFETCH(bool, resolved);
    QFETCH(int, arcpVersion);
    QFETCH(QString, routerVersion);
    QFETCH(bool, safe);
    g_changes.clear();
    g_states.clear();
    g_log.clear();
    QVERIFY(m_rig.StartPublisher(QStringList{name, QStringLiteral("_netaudio-arc._udp"), QString::number(port)} + txt));

    dr_device *d = nullptr;
    QCOMPARE(dr_device_open_by_name(m_set, qPrintable(name), &d), AUD_SUCCESS);
    dr_device_set_changed_callback(d, onChange);
    QCOMPARE(dr_device_get_state(d), DR_DEVICE_STATE_RESOLVING);
    const dr_device_addresses *table = dr_device_get_address_table(d);
    QVERIFY(aud_socket_is_valid(table->entries[0].socket));
    if (resolved) {
        QVERIFY2(pump([d] { return dr_device_get_state(d) == DR_DEVICE_STATE_RESOLVED; }, 8000),
                 qPrintable(g_log.join('\n')));
        uint32_t addr = 0;
        uint16_t gotPort = 0;
        QCOMPARE(dr_device_get_first_address(d, &addr, &gotPort), AUD_SUCCESS);
        QCOMPARE(addr, uint32_t(inet_addr(kFarAddress)));
        QCOMPARE(int(gotPort), port);
        // The entry took the interface the answer came on: the kernel's index.
        QCOMPARE(table->entries[0].interface_index, m_rig.NearIndex());
        // Every DNS-SD socket is closed once the address is known.
        aud_socket_set set;
        aud_socket_set_zero(&set);
        QCOMPARE(dr_devices_get_sockets(m_set, &set), AUD_SUCCESS);
        QCOMPARE(set.count, 1);
        // No report for RESOLVING; RESOLVED comes with ADDRESSES in one.
        QVERIFY(!g_changes.isEmpty());
        QCOMPARE(g_changes.first(), uint32_t(DR_DEVICE_CHANGE_STATE | DR_DEVICE_CHANGE_ADDRESSES));
        QCOMPARE(g_states.first(), int(DR_DEVICE_STATE_RESOLVED));
        unsigned a = 0, b = 0, c = 0;
        QCOMPARE(dr_device_get_router_version(d, &a, &b, &c), AUD_SUCCESS);
        QCOMPARE(QStringLiteral("%1.%2.%3").arg(a).arg(b).arg(c), routerVersion);
    } else {
        QVERIFY2(pump([] { return !g_log.filter(QStringLiteral("txt record has missing")).isEmpty()
                                  || !g_log.filter(QStringLiteral("error parsing txt record")).isEmpty(); },
                      8000),
                 qPrintable(g_log.join('\n')));
        pump([] { return false; }, 300);
        QCOMPARE(dr_device_get_state(d), DR_DEVICE_STATE_RESOLVING);
        QCOMPARE(dr_device_addresses_count_resolved(table), 0u);
        // Still resolving, with no error kept for the device.
        QVERIFY(aud_socket_is_valid(table->entries[0].socket));
        QCOMPARE(table->error, AUD_SUCCESS);
        QVERIFY(g_changes.isEmpty());
        QVERIFY(g_log.filter(QStringLiteral("audinate error")).isEmpty());
    }
    QCOMPARE(int(dr_device_get_arcp_version_word(d)), arcpVersion);
    QCOMPARE(bool(dr_device_is_safe_mode(d)), safe);
    dr_device_close(d);
    m_rig.StopPublishers();
}

// A device whose record first lacks its versions and later carries them is
// resolved by the later record, without being opened again.
void TestDrDeviceResolve::publishedLaterWithVersions()
{
    g_changes.clear();
    g_states.clear();
    g_log.clear();
    const QString name = QStringLiteral("tzn-arc6");
    QVERIFY(m_rig.StartPublisher({name, QStringLiteral("_netaudio-arc._udp"), QStringLiteral("4440"),
                                  QStringLiteral("router_vers=4.2.1")}));
    dr_device *d = nullptr;
    QCOMPARE(dr_device_open_by_name(m_set, qPrintable(name), &d), AUD_SUCCESS);
    QVERIFY2(pump([] { return !g_log.filter(QStringLiteral("missing or empty field 'arcp_vers'")).isEmpty(); }, 8000),
             qPrintable(g_log.join('\n')));
    QCOMPARE(dr_device_get_state(d), DR_DEVICE_STATE_RESOLVING);
    m_rig.StopPublishers();
    QVERIFY(m_rig.StartPublisher({name, QStringLiteral("_netaudio-arc._udp"), QStringLiteral("4440"),
                                  QStringLiteral("arcp_vers=2.7.29"), QStringLiteral("router_vers=4.2.1")}));
    QVERIFY2(pump([d] { return dr_device_get_state(d) == DR_DEVICE_STATE_RESOLVED; }, 15000),
             qPrintable(g_log.join('\n')));
    QCOMPARE(int(dr_device_get_arcp_version_word(d)), 0x271D);
    uint32_t addr = 0;
    uint16_t port = 0;
    QCOMPARE(dr_device_get_first_address(d, &addr, &port), AUD_SUCCESS);
    QCOMPARE(addr, uint32_t(inet_addr(kFarAddress)));
    dr_device_close(d);
    m_rig.StopPublishers();
}

// The DNS-SD answers fed straight to an entry, as the daemon could send them.
void TestDrDeviceResolve::answersAreFilteredAndChecked()
{
    const uint32_t loopback = dr_devices_get_localhost_interface(m_set)->index;
    QVERIFY(loopback > 0);
    const uint32_t addr = inet_addr(kFarAddress);
    dr_device *d = nullptr;
    QCOMPARE(dr_device_open_addresses(m_set, 1, &addr, &d), AUD_SUCCESS);
    const QByteArray txt = QByteArray("\x10" "arcp_vers=2.7.29" "\x11" "router_vers=4.2.1", 35);
    const auto *t = reinterpret_cast<const unsigned char *>(txt.constData());
    const auto resolve = [&](dr_device_address *e, uint32_t ifindex, uint16_t port) {
        device_address_resolve_callback(nullptr, 0, ifindex, 0, "x._netaudio-arc._udp.local.", "x.local.", htons(port),
                                        uint16_t(txt.size()), t, e);
    };

    // Bound to interface 3: an answer on 5 is someone else's; the PC's own
    // loopback answer is the device itself, resolved without an A query.
    dr_device_addresses *table = dr_device_addresses_new(d, 2);
    QVERIFY(table);
    dr_device_address *e = &table->entries[0];
    e->interface_index = 3;
    resolve(e, 5, 4440);
    QCOMPARE(int(e->port), 0);
    QVERIFY(!e->host_target[0]);
    resolve(e, loopback, 4441);
    QVERIFY(e->flags & DR_ADDRESS_RESOLVED);
    QCOMPARE(int(aud_sockaddr_get_port(&e->address)), 4441);
    QCOMPARE(e->address.sin.sin_addr.s_addr, dr_devices_get_localhost_interface(m_set)->address.sin.sin_addr.s_addr);
    QCOMPARE(table->error, AUD_SUCCESS);
    QCOMPARE(int(dr_device_get_arcp_version_word(d)), 0x271D);

    // Any interface: the first answer is taken, a second one ignored; an
    // IPv6-sized address answer is refused, a 4-byte one resolves.
    dr_device_address *f = &table->entries[1];
    resolve(f, 7, 4442);
    QCOMPARE(f->interface_index, 7u);
    QCOMPARE(QByteArray(f->host_target), QByteArray("x.local."));
    resolve(f, 7, 5000);
    QCOMPARE(int(f->port), 4442);
    const uint8_t v6[16] = {0xfe, 0x80};
    device_address_query_callback(nullptr, 0, 7, 0, "x.local.", 28, 1, 16, v6, 120, f);
    QCOMPARE(table->error, AUD_ERR_INVALIDDATA);
    QVERIFY(!(f->flags & DR_ADDRESS_RESOLVED));
    const uint8_t v4[4] = {10, 231, 7, 9};
    device_address_query_callback(nullptr, 0, 8, 0, "x.local.", 1, 1, 4, v4, 120, f); // another interface
    QVERIFY(!(f->flags & DR_ADDRESS_RESOLVED));
    device_address_query_callback(nullptr, 0, 7, 0, "x.local.", 1, 1, 4, v4, 120, f);
    QVERIFY(f->flags & DR_ADDRESS_RESOLVED);
    QCOMPARE(f->address.sin.sin_addr.s_addr, uint32_t(inet_addr("10.231.7.9")));
    QCOMPARE(int(aud_sockaddr_get_port(&f->address)), 4442);
    QCOMPARE(dr_device_addresses_count_resolved(table), 2u);
    dr_device_addresses_delete(table);
    dr_device_close(d);
}

TZN_TEST_GUILESS_MAIN(TestDrDeviceResolve)
#include "tst_dr_device_resolve.moc"
