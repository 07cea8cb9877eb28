// The Dante status queries and the monitoring listener against the stand-in
// ConMon service of conmon_py (its own codec), which relays each query to a
// simulated device and answers with that device's Audinate status body. The
// whole test runs in a network namespace of its own, so 127.0.0.1:8900 is
// ours alone.

#include "dante_audinate_listener.h"
#include "conmon_audinate_bodies.h"
#include "dante_control_client.h"
#include "tzn_result.h"

#include "../support/timing_slack.h"
#include "conmon_service_rig.h"
#include "netns_link.h"
#include "scoped_thread.h"
#include "test_helpers.h"

#include "test_main.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <sched.h>
#include <thread>

namespace {

// Written once in main, before any test runs, and read by initTestCase, which skips the whole
// class when it is false.
bool g_privateNetwork = false;

using Mac = std::array<uint8_t, 6>;

// The access object as the parts see it: a browse list of two devices and
// an event queue.
class Host : public CDanteHost, public CDanteEventSink
{
public:
    Host()
    {
        // The two ids differ only in their last byte, so a lookup that compared fewer than eight
        // bytes would mix the devices up. amp-1 has two MACs and amp-2 one, which is what makes
        // the second event record of amp-2 come out without a MAC.
        ids["amp-1"] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x01};
        ids["amp-2"] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x02};
        macs["amp-1"] = {Mac{0x00, 0x1d, 0xc1, 0x00, 0x00, 0x01}, Mac{0x00, 0x1d, 0xc1, 0x00, 0x00, 0x02}};
        macs["amp-2"] = {Mac{0x00, 0x1d, 0xc1, 0x00, 0x00, 0x21}};
        capabilities["amp-1"] = 7;
        capabilities["amp-2"] = 7;
    }
    bool IsDanteEnable() const override { return enabled.load(); }
    void LockDanteLibrary() override { library.lock(); }
    void UnlockDanteLibrary() override { library.unlock(); }
    // A device that is not in the map can be asked nothing. Otherwise the bit is shifted down and
    // tested: with the value 7, bits 0 to 2 give true and bit 3 gives false, and with 0 each bit
    // gives false. The & binds tighter than the &&, so the end iterator is not dereferenced.
    bool CanQuery(const std::string &name, int bit) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = capabilities.find(name);
        return it != capabilities.end() && (it->second >> bit) & 1;
    }
    // Expects eight readable bytes at id. When no entry matches, it returns false and leaves the
    // name as the caller had it.
    bool GetDeviceNameById(const uint8_t *id, std::string *name) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &e : ids)
            if (std::memcmp(e.second.data(), id, 8) == 0) {
                *name = e.first;
                return true;
            }
        return false;
    }
    // An unknown device or an index past the device's last interface returns false and leaves the
    // six output bytes alone. Index 1 succeeds for amp-1 and fails for amp-2.
    bool GetDeviceMac(const std::string &name, int index, uint8_t *mac) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = macs.find(name);
        if (it == macs.end() || index >= static_cast<int>(it->second.size()))
            return false;
        std::memcpy(mac, it->second[static_cast<size_t>(index)].data(), 6);
        return true;
    }
    void SetInterfaceLinkState(const std::string &name, int index, bool up) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Keyed by name and index, such as "amp-1/1". A later report for the same interface
        // replaces the earlier one, so only the last state can be checked.
        links[name + "/" + std::to_string(index)] = up;
    }
    void ScheduleRequery(const std::string &name, int kind) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stored as text such as "amp-1/2", in call order and with duplicates kept, so one requery
        // too many makes the list comparison in changeMessages fail.
        requeries.push_back(QString::fromStdString(name) + QStringLiteral("/%1").arg(kind));
    }
    void PostDanteEventRecord(const StDanteEvent &event) override
    {
        // The lock lets a listener running on another thread append while the test polls
        // EventCount or Events.
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    int EventCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(events.size());
    }
    // Returns copies in the order the events arrived, so the caller can go through them without
    // the lock while further events come in.
    std::vector<StDanteEvent> Events(int32_t code) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<StDanteEvent> out;
        for (const StDanteEvent &e : events)
            if (e.code == code)
                out.push_back(e);
        return out;
    }

    std::atomic<bool> enabled{true};
    // Kept apart from the mutex that guards the containers: a caller that holds the library lock
    // can still call the other methods of this class, which take only the container lock.
    std::mutex library;
    mutable std::mutex mutex;
    std::map<std::string, std::array<uint8_t, 8>> ids;
    std::map<std::string, std::vector<Mac>> macs;
    std::map<std::string, int> capabilities;
    std::map<std::string, bool> links;
    std::vector<StDanteEvent> events;
    QStringList requeries;
};

// The parts as the access object holds them, listener running.
struct Parts {
    // The order of the members matters. The query and the listener keep working with the host's
    // address, so the host has to be constructed first and destroyed last; the listener also takes
    // the query's address and therefore comes after it.
    Host host;
    CDanteControlClient query{&host};
    CDanteAudinateListener listener{&host, &query, &host};
    Parts() { listener.Start(); }
    // The destructor body runs before any member is destroyed, so the listener is stopped while
    // the query and the host it was given still exist.
    ~Parts() { listener.Stop(); }
    // The listener's five registrations have reached the service, which
    // sends status messages only to a registered client.
    bool registered(const CConmonServiceRig &service)
    {
        // The count is the service's whole life's: the listener's own flag
        // tells that this listener got there.
        const auto done = [&] { return listener.IsRegistered() && service.countOpcode(0x0300) >= 5; };
        // The outcome of the wait itself is not used. The condition is evaluated once more
        // afterwards, so running into the 5 s limit comes back as false, and the caller's QVERIFY
        // reports it.
        WaitUntil(done, 5000, WaitTurn::Sleep);
        return done();
    }
};

// Gives twelve lowercase digits without separators, the form of the expected values. The explicit
// length of 6 matters because a MAC may contain zero bytes, which would end a C string early.
QByteArray Hex(const Mac &m)
{
    return QByteArray(reinterpret_cast<const char *>(m.data()), 6).toHex();
}

QByteArray Hex(const uint8_t *m)
{
    return QByteArray(reinterpret_cast<const char *>(m), 6).toHex();
}

} // namespace

class TestDanteControlClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Runs after each test and each data row, also after a failed one. The Parts object is local
    // to the test function, so the listener has stopped before the service goes away. In the tests
    // that init leaves without a service the pointer is null and the reset does nothing.
    void cleanup() { service.reset(); }
    void getters_data();
    void getters();
    void withoutCapabilityNothingIsAsked();
    void refusedQuery();
    void abortEndsQuery();
    void statusMessageRaisesEvents_data();
    void statusMessageRaisesEvents();
    void safeModeEvent();
    void changeMessages_data();
    void changeMessages();
    void lateAnswerNotTaken();
    void foreignAnswerNotTaken();
    void noService();

private:
    std::unique_ptr<CConmonServiceRig> service;
};

void TestDanteControlClient::initTestCase()
{
    if (!g_privateNetwork)
        QSKIP("needs root for a network namespace of its own");
    QString output;
    // The loopback interface of a new network namespace starts out down. Until it is up, nothing
    // in this process can reach 127.0.0.1.
    QVERIFY2(CNetnsLink::RunIp({"link", "set", "lo", "up"}, &output), qPrintable(output));
}

// Called before each data row as well, so each row gets a fresh service whose opcode counts start
// again. The function name is compared without the row's tag, which is why one entry covers all
// rows of changeMessages. A new test gets the service unless it is added to this list, and
// noService depends on being in it.
void TestDanteControlClient::init()
{
    for (const char *alone : {"noService", "safeModeEvent", "changeMessages"})
        if (qstrcmp(QTest::currentTestFunction(), alone) == 0)
            return;
    service.reset(new CConmonServiceRig);
    QVERIFY(service->start());
    QVERIFY(service->command("answer on"));
}

void TestDanteControlClient::getters_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("pullUp");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<int>>("mode");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QStringList>("clocks");
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QByteArrayList>("macs");
    QTest::addColumn<int>("capabilities");

    // Asked through the secondary MAC: the MAC-differs value is 1.
    QTest::newRow("two interfaces") << "amp-1" << 48000 << 24 << 3 << "Quorvane Audio" << "Stage Box 16"
                                    << QList<int>{1, 1000, 1, 100, 2, 1} << true << true
                                    << QStringList{"Leader", "Follower", "-", "Listening", "Pre-Leader", "Passive"}
                                    << QList<int>{101, 103, 102, 104, 201, 203, 202, 204}
                                    << QByteArrayList{"001dc1000001", "001dc1000002"} << 7;
    // The same secondary MAC is passed for this device, yet the sixth mode value is 0. What
    // belongs to a second interface is zero too: the fourth and fifth mode values and the last
    // four ports. The capability value 1 differs from the 7 that Host holds for amp-2, so a value
    // taken from Host would not pass.
    QTest::newRow("one interface") << "amp-2" << 44100 << 16 << 0 << "Other Maker" << "Wall Plate"
                                   << QList<int>{0, 100, 1, 0, 0, 0} << false << false
                                   << QStringList{"Follower", "-", "-", "-", "-", "-"}
                                   << QList<int>{11, 13, 12, 14, 0, 0, 0, 0} << QByteArrayList{"001dc1000021"} << 1;
}

void TestDanteControlClient::getters()
{
    // Only the device is fetched here. QTEST looks up the other expected values by column name, so
    // those strings must match the columns declared in getters_data.
    QFETCH(QString, device);
    Parts p;
    QVERIFY(p.registered(*service));
    const std::string name = device.toStdString();

    // No row expects -7, so a getter that returns 0 without writing its output is noticed. The
    // variable is then reused: a depth left unwritten would still hold the rate, such as 48000
    // instead of 24.
    int value = -7;
    QCOMPARE(p.query.GetSampleRate(name, &value), 0);
    QTEST(value, "rate");
    QCOMPARE(p.query.GetBitDepth(name, &value), 0);
    QTEST(value, "depth");
    QCOMPARE(p.query.GetPullUpDown(name, &value), 0);
    QTEST(value, "pullUp");

    std::string manufacturer, model;
    QCOMPARE(p.query.GetManufacturerName(name, &manufacturer, &model), 0);
    QTEST(QString::fromStdString(manufacturer), "manufacturer");
    QTEST(QString::fromStdString(model), "model");

    int mode[6] = {-1, -1, -1, -1, -1, -1};
    // This is the second MAC of amp-1 in both rows, whichever device is being asked.
    const uint8_t secondary[6] = {0x00, 0x1d, 0xc1, 0x00, 0x00, 0x02};
    QCOMPARE(p.query.GetMode(name, mode, secondary), 0);
    QTEST((QList<int>{mode[0], mode[1], mode[2], mode[3], mode[4], mode[5]}), "mode");

    bool mute = false, locked = false;
    // Starts with one entry so that a getter which appends instead of replacing the list would
    // return seven texts, not the six expected.
    std::vector<std::string> clocks{"stale"};
    QCOMPARE(p.query.GetMuteStatus(name, &mute, &locked, &clocks), 0);
    QTEST(mute, "mute");
    QTEST(locked, "locked");
    QStringList clockTexts;
    for (const std::string &c : clocks)
        clockTexts << QString::fromStdString(c);
    QTEST(clockTexts, "clocks");

    int ports[8] = {};
    QCOMPARE(p.query.GetPortStatus(name, ports, 0), 0);
    QTEST((QList<int>{ports[0], ports[1], ports[2], ports[3], ports[4], ports[5], ports[6], ports[7]}), "ports");

    std::vector<std::vector<uint8_t>> macs;
    QCOMPARE(p.query.GetInterfaceMacList(name, &macs), 0);
    QByteArrayList macTexts;
    for (const auto &m : macs)
        macTexts << Hex(m.data());
    QTEST(macTexts, "macs");

    int capabilities = -1;
    QCOMPARE(p.query.GetCapabilityFlags(name, &capabilities), 0);
    QTEST(capabilities, "capabilities");

    // Every answer was taken by its query: none became an event.
    QCOMPARE(p.host.EventCount(), 0);
    // A finished query has to set the type back, because abortEndsQuery and foreignAnswerNotTaken
    // poll this value to learn when a query is under way.
    QCOMPARE(p.query.GetQueryType(), int(CDanteControlClient::kNoQuery));
    // A null output list is refused with 2 instead of being written through.
    QCOMPARE(p.query.GetInterfaceMacList(name, nullptr), 2);
}

void TestDanteControlClient::withoutCapabilityNothingIsAsked()
{
    Parts p;
    QVERIFY(p.registered(*service));
    p.host.capabilities["amp-1"] = 0;
    // Taken after the registration, so whatever the listener sent while starting is already in it.
    // An equal count at the end shows that the three -1 results came from the capability check and
    // not from requests that were sent and failed.
    const int before = service->countOpcode(1024);
    int value = 1234;
    // Unknown, not success with a value no display can show.
    QCOMPARE(p.query.GetSampleRate("amp-1", &value), -1);
    QCOMPARE(p.query.GetBitDepth("amp-1", &value), -1);
    QCOMPARE(p.query.GetPullUpDown("amp-1", &value), -1);
    QCOMPARE(value, 1234);
    QCOMPARE(service->countOpcode(1024), before);
}

void TestDanteControlClient::refusedQuery()
{
    Parts p;
    QVERIFY(p.registered(*service));
    // Host lists no capabilities for this name either. GetSampleRate would stop at that check with
    // -1, whereas the call below still reaches the service.
    uint32_t values[3] = {};
    // The service knows no such device and fails the request: "failed", not
    // the "no answer" of a query that waited its 3 s for one.
    QCOMPARE(p.query.GetSampleRateStatus("ghost", values), int(TZN_RET_DANTE_FAILED));
}

void TestDanteControlClient::abortEndsQuery()
{
    Parts p;
    QVERIFY(p.registered(*service));
    // The answer is held back well past the query's own wait: without the
    // abort the query ends with "no answer", not with the abort's -1.
    QVERIFY(service->command("delay amp-1 60000"));
    std::atomic<bool> sawQuery{false};
    CScopedThread aborter([&] {
        // Once the query is under way, so the abort ends a waiting query
        // rather than one that never started.
        QElapsedTimer t;
        t.start();
        while (p.query.GetQueryType() != CDanteControlClient::kSampleRate && t.elapsed() < 30000)
            QThread::msleep(5);
        // Has to be stored before the abort is requested, since the abort ends the query and the
        // type would then no longer show it. If the loop ran out after 30 s instead, the value is
        // false and the check at the end of the test fails.
        sawQuery.store(p.query.GetQueryType() == CDanteControlClient::kSampleRate);
        p.query.RequestAbort();
    });
    uint32_t values[3] = {};
    QCOMPARE(p.query.GetSampleRateStatus("amp-1", values), -1);
    // The thread works on local variables of this function, so it has to be finished before its
    // flag is judged and the part is set up again.
    aborter.Join();
    QVERIFY(sawQuery.load());
    // Aborted stays aborted until the part is set up again.
    QCOMPARE(p.query.GetSampleRateStatus("amp-2", values), -1);
    // amp-2 is asked from here on because the answers of amp-1 are still being held back. The
    // second of the three result words carries the rate, 44100 for this device.
    QCOMPARE(p.query.Reinitialize(), 0);
    QCOMPARE(p.query.GetSampleRateStatus("amp-2", values), 0);
    QCOMPARE(values[1], 44100u);
}

void TestDanteControlClient::statusMessageRaisesEvents_data()
{
    // Kept as text because it is appended to the service command as it stands, giving for instance
    // "announce amp-1 0x80".
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("values"); // argument words 5-11

    QTest::newRow("sample rate") << QByteArray("0x80") << 0x10000003 << QList<int>{48000, 0, 0, 0, 0, 0, 0};
    QTest::newRow("encoding") << QByteArray("0x82") << 0x10000004 << QList<int>{24, 0, 0, 0, 0, 0, 0};
    // Redundancy, speed and link (1 up, 2 down) of both interfaces.
    QTest::newRow("interfaces") << QByteArray("0x11") << 0x10000006 << QList<int>{1, 1000, 1, 100, 2, 0, 0};
    // Mute in the first byte, locked in the second, then six port codes.
    QTest::newRow("clocking") << QByteArray("0x20") << 0x10000007 << QList<int>{0x101, 1, 2, 0, 3, 4, 5};
    QTest::newRow("pull-up") << QByteArray("0x84") << 0x10000008 << QList<int>{3, 0, 0, 0, 0, 0, 0};
}

void TestDanteControlClient::statusMessageRaisesEvents()
{
    QFETCH(QByteArray, type);
    QFETCH(int, code);
    QFETCH(QList<int>, values);
    Parts p;
    // The announcement is made just once. Sent before the listener is registered, it would be lost
    // and the wait for two events would run out.
    QVERIFY(p.registered(*service));
    QVERIFY(service->command("announce amp-1 " + type));
    QTRY_COMPARE_WITH_TIMEOUT(int(p.host.Events(code).size()), 2, 30000);
    // The wait above ends as soon as two events are there. The pause gives a surplus event time to
    // arrive, and the total count then also catches one with a different code.
    QThread::msleep(100);
    const std::vector<StDanteEvent> events = p.host.Events(code);
    QCOMPARE(p.host.EventCount(), 2);
    for (int index = 0; index < 2; index++) {
        const StDanteEvent &e = events[static_cast<size_t>(index)];
        QCOMPARE(e.interfaceIndex, index);
        QCOMPARE(Hex(e.mac), Hex(p.host.macs["amp-1"][static_cast<size_t>(index)]));
        QList<int> got;
        for (int v : e.values)
            got << v;
        QCOMPARE(got, values);
        QCOMPARE(QByteArray(e.deviceName), QByteArray("amp-1"));
    }
    // Traced through the row's values: the third word is 1, so interface 0 is recorded as up, and
    // the fifth is 2, so interface 1 is recorded as down.
    if (code == 0x10000006) {
        QCOMPARE(p.host.links["amp-1/0"], true);
        QCOMPARE(p.host.links["amp-1/1"], false);
    }
}

void TestDanteControlClient::safeModeEvent()
{
    Host host;
    // The listener is never started and has no query part. Its method is called directly on this
    // thread, so the host's event list can be read without the lock.
    CDanteAudinateListener listener(&host, nullptr, &host);
    StDanteEvent e;
    e.code = DANTE_EVENT_SAFE_MODE;
    e.values[0] = 1;
    listener.PostDanteEvent("amp-1", e);
    // Safe mode concerns the device, not an interface: one record with a zero MAC, although amp-1
    // has two MACs. The sample-rate event posted further down yields one record for each of two
    // interfaces, which brings the total to 1 + 2 = 3.
    QCOMPARE(int(host.events.size()), 1);
    QCOMPARE(host.events[0].code, int32_t(0x10000009));
    QCOMPARE(Hex(host.events[0].mac), QByteArray("000000000000"));
    QCOMPARE(host.events[0].values[0], 1);
    QCOMPARE(host.events[0].interfaceIndex, 0);
    QCOMPARE(QByteArray(host.events[0].deviceName), QByteArray("amp-1"));
    // A one-interface device's second record carries no MAC.
    e.code = DANTE_EVENT_SAMPLE_RATE;
    listener.PostDanteEvent("amp-2", e);
    QCOMPARE(int(host.events.size()), 3);
    QCOMPARE(Hex(host.events[1].mac), QByteArray("001dc1000021"));
    QCOMPARE(Hex(host.events[2].mac), QByteArray("000000000000"));
    QCOMPARE(host.events[2].interfaceIndex, 1);
}

void TestDanteControlClient::changeMessages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("requeries");

    // These three types need nothing beyond the eight bytes given here, and each leads to its own
    // requery kind: 0x0106 to 2, 0x0105 to 0 and 0x0104 to 1.
    QTest::newRow("property change: latency") << 0x0106 << 8 << QStringList{"amp-1/2"};
    QTest::newRow("receive flows changed") << 0x0105 << 8 << QStringList{"amp-1/0"};
    QTest::newRow("transmit flows changed") << 0x0104 << 8 << QStringList{"amp-1/1"};
    // Bodies too short for what their type carries change nothing.
    QTest::newRow("short sample rate") << 0x0080 << 14 << QStringList{};
    QTest::newRow("short interfaces") << 0x0011 << 9 << QStringList{};
    QTest::newRow("shorter than the header") << 0x0106 << 6 << QStringList{};
    QTest::newRow("unknown type") << 0x0777 << 8 << QStringList{};
}

void TestDanteControlClient::changeMessages()
{
    QFETCH(int, type);
    QFETCH(int, length);
    Host host;
    CDanteAudinateListener listener(&host, nullptr, &host);
    // The body is built with 16 bytes in each row, and only the length passed to the dispatcher
    // varies. The short rows therefore depend on the dispatcher honouring that length, as the
    // bytes behind it are readable.
    uint8_t body[64] = {};
    QVERIFY(conmon_audinate_build_bare(body, sizeof body, 16, static_cast<uint16_t>(type), 0) == 16);
    // The return value is 0 for ignored messages too, so it cannot tell the rows apart; the list
    // of requeries does.
    QCOMPARE(listener.DispatchDanteStatusMessage(body, "amp-1", static_cast<size_t>(length)), 0);
    QTEST(host.requeries, "requeries");
    QCOMPARE(host.EventCount(), 0);
}

void TestDanteControlClient::lateAnswerNotTaken()
{
    Parts p;
    QVERIFY(p.registered(*service));
    // amp-1 answers after its query has given up, while amp-2's query of the
    // same kind waits for its own answer.
    QVERIFY(service->command("delay amp-1 3500"));
    // Counted from the start of the first query, that query gives up at about 3.0 s and the second
    // begins. The late answer arrives at about 3.5 s, in the middle of the second wait, and the
    // right one at about 4.5 s. Were the late one taken, the rate would read 48000 instead of
    // 44100.
    QVERIFY(service->command("delay amp-2 1500"));
    uint32_t values[3] = {};
    QCOMPARE(p.query.GetSampleRateStatus("amp-1", values), int(TZN_RET_DANTE_NO_ANSWER));
    QCOMPARE(p.query.GetSampleRateStatus("amp-2", values), 0);
    QCOMPARE(values[1], 44100u);
    // The late answer became what it is: a sample-rate report of amp-1.
    QTRY_COMPARE_WITH_TIMEOUT(int(p.host.Events(DANTE_EVENT_SAMPLE_RATE).size()), 2, 30000);
    // In an event the rate is the first value, while the query's result array has it in the
    // second.
    QCOMPARE(p.host.Events(DANTE_EVENT_SAMPLE_RATE)[0].values[0], 48000);
}

void TestDanteControlClient::foreignAnswerNotTaken()
{
    Parts p;
    QVERIFY(p.registered(*service));
    QVERIFY(service->command("delay amp-2 1000"));
    // While amp-2's query waits, answers tagged for an earlier query or for
    // another device arrive; only amp-2's own is taken.
    CScopedThread intruder([&] {
        QElapsedTimer t;
        t.start();
        while (p.query.GetQueryType() != CDanteControlClient::kSampleRate && t.elapsed() < 30000)
            QThread::msleep(5);
        // Read only once the query shows as active, so this is the serial of the waiting query and
        // not of an earlier one.
        const uint32_t serial = p.query.LastSerial();
        StDanteStatusResponse stale;
        stale.kind = CDanteControlClient::kSampleRate;
        // Each false answer is wrong in one respect only: this one has the right device and kind
        // but the previous serial, the next one the current serial but another device. Both checks
        // are therefore needed to pass, and 11111 or 22222 in the result would tell which one was
        // missing.
        stale.serial = serial - 1;
        stale.deviceName = "amp-2";
        stale.values[1] = 11111;
        p.query.AddStatusResponse(stale);
        // Reporting the old serial as received must not end the wait of the current query.
        p.query.SetResponseReceived(stale.serial);
        StDanteStatusResponse other = stale;
        other.serial = serial;
        other.deviceName = "amp-1";
        other.values[1] = 22222;
        p.query.AddStatusResponse(other);
    });
    uint32_t values[3] = {};
    QElapsedTimer t;
    t.start();
    QCOMPARE(p.query.GetSampleRateStatus("amp-2", values), 0);
    intruder.Join();
    QCOMPARE(values[1], 44100u);
    // The true answer is held back for 1000 ms. An end clearly before that means a false answer
    // woke the query; the 100 ms below the delay allow for timing differences.
    QVERIFY(t.elapsed() >= 900);
}

void TestDanteControlClient::noService()
{
    // Nobody on 127.0.0.1:8900: each getter ends within its two waits with
    // its error, and nothing is written.
    Parts p;
    // Host grants this device its capabilities, so the getters get past that check and really try
    // to reach the service. Otherwise -1 would come back, which is neither of the accepted codes.
    const std::string name = "amp-1";
    // Where an output is watched, a changed output adds 1 to the return code, so the sum is no
    // longer the code the getter returned. The lambdas hold references to the parts and the name,
    // which must outlive this list.
    const QList<QPair<const char *, std::function<int()>>> getters = {
        {"sample rate", [&] { int v = -5; return p.query.GetSampleRate(name, &v) + (v != -5 ? 1 : 0); }},
        {"bit depth", [&] { int v = -5; return p.query.GetBitDepth(name, &v) + (v != -5 ? 1 : 0); }},
        {"pull-up", [&] { int v = -5; return p.query.GetPullUpDown(name, &v) + (v != -5 ? 1 : 0); }},
        {"manufacturer", [&] {
             std::string a = "x", b = "y";
             return p.query.GetManufacturerName(name, &a, &b) + (a != "x" ? 1 : 0);
         }},
        {"mode", [&] { int v[6] = {}; return p.query.GetMode(name, v, nullptr); }},
        {"mute", [&] {
             bool m = false, l = false;
             std::vector<std::string> c;
             return p.query.GetMuteStatus(name, &m, &l, &c);
         }},
        {"ports", [&] { int v[8] = {}; return p.query.GetPortStatus(name, v, 0); }},
        {"macs", [&] { std::vector<std::vector<uint8_t>> m; return p.query.GetInterfaceMacList(name, &m); }},
    };
    for (const auto &g : getters) {
        QElapsedTimer t;
        t.start();
        const int ret = g.second();
        QVERIFY2(ret == int(TZN_RET_DANTE_NOT_SENT) || ret == int(TZN_RET_DANTE_NO_ANSWER),
                 qPrintable(QStringLiteral("%1: %2").arg(g.first).arg(ret, 0, 16)));
        // Ends by itself: its two waits, with room for a busy machine.
        QVERIFY2(t.elapsed() < 2 * CDanteControlClient::kWaitMs + 30000, g.first);
    }
}

int main(int argc, char **argv)
{
    // Has to come before the application object: unshare moves only the calling thread, and
    // threads or processes started later inherit the new namespace while existing threads would
    // stay in the old one. Without the privilege for it the call fails, and the tests are skipped
    // instead of failing.
    g_privateNetwork = unshare(CLONE_NEWNET) == 0;
    QCoreApplication app(argc, argv);
    TestDanteControlClient test;
    return TznTestMain::Exec(&test, argc, argv);
}

#include "tst_dante_control_client.moc"
