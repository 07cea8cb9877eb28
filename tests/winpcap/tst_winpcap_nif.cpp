// CWinPcapNIF without a link: what the wire cannot deliver (frames shorter
// than their header, PDUs cut short by the capture, oversized payloads), the
// errors of a device that cannot be opened, and a receive loop that must not
// spin. Runs without privileges; the real-link cases are in tst_winpcap_link.

#include "kaldo_codec.h"
#include "kaldo_der_builder.h"
#include "kaldo_guarded_buffer.h"
#include "log_capture.h"
#include "main_window_services.h"
#include "scoped_thread.h"
#include "test_helpers.h"
#include "tzn_result.h"
#include "winpcap_nif.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double ProcessCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

const QByteArray kSearchGroup = QByteArray::fromHex("035bc700e812");
const QByteArray kAgent = QByteArray::fromHex("02aabbccdd07");
const char kMissingDevice[] = "tzn-no-such-if0";

QByteArray GroupFrame(const QByteArray &payload)
{
    return kSearchGroup + kAgent + QByteArray::fromHex("e812") + payload;
}

// A parameter reply carrying an OCTET STRING value, unpadded.
QByteArray ParamReplyPdu(qint64 sequence, const QByteArray &value = "value-bytes")
{
    return der::pdu(0, sequence, kAgent, kSearchGroup,
                    der::app(9, der::integer(0) + der::integer(0) + der::octets(value)), false);
}

// Requests in flight at once, each with a thread of its own that waits for
// its reply as the request engine does (for far longer than any test runs,
// so that only a wake ends the wait) and then takes it.
class CWaiters
{
public:
    static constexpr int kCount = 16;
    static constexpr int32_t kFirstSequence = 5000;
    static constexpr int kWaitMs = 120000;

    explicit CWaiters(CWinPcapNIF &nif) : m_nif(nif)
    {
        for (int i = 0; i < kCount; ++i)
            m_nif.AddPendingRequest(kFirstSequence + i, nullptr, 0, 9);
        for (int i = 0; i < kCount; ++i) {
            // A test that fails half-way still ends its waiters before the join.
            m_threads.emplace_back(new CScopedThread([this, i] { Run(i); }, [this] { m_nif.WakePendingWaiters(); }));
        }
    }

    bool AllWaiting() const
    {
        return WaitUntil([this] { return m_waiting.load() == kCount; }, 10000, WaitTurn::Sleep);
    }
    bool Ended(int i) const { return m_slots[i].ended.load(); }
    int EndedCount() const
    {
        int n = 0;
        for (const StSlot &slot : m_slots)
            n += slot.ended.load() ? 1 : 0;
        return n;
    }
    // Valid once Ended(i).
    int Taken(int i) const { return m_slots[i].taken; }
    QByteArray Value(int i) const { return m_slots[i].value; }

private:
    struct StSlot {
        std::atomic<bool> ended{false};
        int taken = -2;   // what TakePendingReply said
        QByteArray value; // of the reply taken
    };

    void Run(int i)
    {
        const int32_t sequence = kFirstSequence + i;
        std::unique_ptr<StKaldoMessage> reply(new StKaldoMessage);
        // Read before the thread says it waits: a wake from then on ends the wait.
        const uint64_t wakes = m_nif.PendingWakeCount();
        m_waiting.fetch_add(1);
        m_nif.WaitPendingReply(sequence, kWaitMs, wakes);
        StSlot &slot = m_slots[i];
        slot.taken = m_nif.TakePendingReply(sequence, reply.get());
        if (slot.taken == 0 && reply->sequence == sequence)
            slot.value = QByteArray(reinterpret_cast<const char *>(reply->body.paramReply.value.octets),
                                    reply->body.paramReply.octetLength);
        slot.ended.store(true);
    }

    CWinPcapNIF &m_nif;
    std::atomic<int> m_waiting{0};
    StSlot m_slots[kCount];
    std::vector<std::unique_ptr<CScopedThread>> m_threads;
};

} // namespace

class TestWinPcapNif : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void shortFramesAreDropped_data();
    void shortFramesAreDropped();
    void longFramesAreCutAt1600();
    void extendedReplyElementsChangeHandsOnce();
    void replyOfAnotherKindLeavesRequestWaiting();
    void searchRequestFloodKeepsEachSenderOnce();
    void searchReplyFloodIsBoundedByEntriesAndBytes_data();
    void searchReplyFloodIsBoundedByEntriesAndBytes();
    void sendRefusesWhatItCannotSend();
    void missingDeviceGivesLibpcapText();
    void receiveLoopWithoutHandleDoesNotSpin();
    void eachReplyWakesOnlyItsOwnWaiter();
    void stopOrRemovalEndsEveryWait_data();
    void stopOrRemovalEndsEveryWait();

private:
    CMainWindowServices m_services;
};

void TestWinPcapNif::initTestCase()
{
    CMainWindowServices::SetServices(&m_services);
    TznLogCapture::Install();
}

void TestWinPcapNif::cleanupTestCase()
{
    TznLogCapture::Restore();
    CMainWindowServices::SetServices(nullptr);
}

void TestWinPcapNif::shortFramesAreDropped_data()
{
    QTest::addColumn<int>("capturedLength"); // bytes of the frame below that were captured
    QTest::addColumn<bool>("completes");

    const int whole = GroupFrame(ParamReplyPdu(77)).size();
    QTest::newRow("nothing") << 0 << false;
    QTest::newRow("one byte") << 1 << false;
    QTest::newRow("header less one byte") << 13 << false;
    QTest::newRow("header only") << 14 << false;
    QTest::newRow("cut in the PDU header") << 14 + 5 << false;
    QTest::newRow("cut in the sequence") << 14 + 9 << false;
    QTest::newRow("cut in the body header") << 14 + 27 << false;
    QTest::newRow("cut in the value") << whole - 4 << false;
    QTest::newRow("one byte short") << whole - 1 << false;
    QTest::newRow("whole frame") << whole << true;
}

void TestWinPcapNif::shortFramesAreDropped()
{
    QFETCH(int, capturedLength);
    QFETCH(bool, completes);
    // The captured bytes end at an unreadable page: any read past them crashes.
    const QByteArray frame = GroupFrame(ParamReplyPdu(77)).left(capturedLength);
    GuardedBuffer captured(frame);
    CWinPcapNIF nif;
    nif.AddPendingRequest(77);
    nif.HandleFrame(captured.data(), captured.size());
    StPendingRequest entry;
    QCOMPARE(nif.GetPendingReply(&entry, 77), 0);
    QCOMPARE(entry.done == 1, completes);
    nif.HandleFrame(nullptr, 60);
}

void TestWinPcapNif::longFramesAreCutAt1600()
{
    // A PDU that ends at payload byte 1600 is decoded; one that needs byte 1601 is not,
    // even though the capture holds it.
    for (int extra : {0, 1}) {
        auto build = [](int valueLength) {
            return der::pdu(0, 88, kAgent, kSearchGroup,
                            der::app(9, der::integer(0) + der::integer(0) + der::octets(QByteArray(valueLength, 'x'))),
                            false);
        };
        const int valueLength = 1500 + (1600 + extra - build(1500).size());
        const QByteArray pdu = build(valueLength);
        QCOMPARE(pdu.size(), 1600 + extra);
        GuardedBuffer captured(GroupFrame(pdu + QByteArray(100, '\x55')));
        CWinPcapNIF nif;
        nif.AddPendingRequest(88);
        nif.HandleFrame(captured.data(), captured.size());
        StPendingRequest entry;
        QCOMPARE(nif.GetPendingReply(&entry, 88), 0);
        QCOMPARE(entry.done == 1, extra == 0);
    }
}

void TestWinPcapNif::extendedReplyElementsChangeHandsOnce()
{
    // Extended-function replies own a malloc'd element array. The caller takes
    // it over with the reply; removing the entry afterwards must not free it,
    // and a replaced reply's array must not be lost or freed twice.
    const QByteArray elements = der::seq(der::integer(1) + der::octets("abc") + der::null());
    const QByteArray pdu = der::pdu(3, 66, kAgent, kSearchGroup,
                                    der::app(1, der::integer(0) + der::integer(0) + elements), false);
    CWinPcapNIF nif;
    nif.AddPendingRequest(66);
    GuardedBuffer captured(GroupFrame(pdu));
    nif.HandleFrame(captured.data(), captured.size());
    nif.HandleFrame(captured.data(), captured.size()); // the second copy replaces the first

    StPendingRequest entry;
    QCOMPARE(nif.GetPendingReply(&entry, 66), 0);
    QCOMPARE(entry.done, 1);
    QCOMPARE(entry.reply.body.extFuncReply.elementCount, 3);
    QVERIFY(entry.reply.body.extFuncReply.elements != nullptr);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(entry.reply.body.extFuncReply.elements[1].value.octets), 3),
             QByteArray("abc"));
    StPendingRequest again;
    QCOMPARE(nif.GetPendingReply(&again, 66), 0);
    QVERIFY(again.reply.body.extFuncReply.elements == nullptr);
    nif.RemovePendingRequest(66);
    std::free(entry.reply.body.extFuncReply.elements);

    // Replies nobody waits for, and entries never read, are released by the transport.
    nif.HandleFrame(captured.data(), captured.size());
    nif.AddPendingRequest(66);
    nif.HandleFrame(captured.data(), captured.size());
    nif.RemovePendingRequest(66);
    nif.AddPendingRequest(66);
    nif.HandleFrame(captured.data(), captured.size());
    QCOMPARE(nif.ClearReceiveLists(), 0);
    QCOMPARE(nif.GetPendingReply(&entry, 66), -1);
}

void TestWinPcapNif::replyOfAnotherKindLeavesRequestWaiting()
{
    // A parameter request (answered by 0/9) meets an extended-function reply
    // and a bulk start reply with its sequence: neither completes it, and the
    // element array of the first is freed (the leak check sees it otherwise).
    CWinPcapNIF nif;
    nif.AddPendingRequest(66, nullptr, 0, 9);
    const QByteArray ext = der::pdu(3, 66, kAgent, kSearchGroup,
                                    der::app(1, der::integer(0) + der::integer(0) + der::seq(der::integer(1))), false);
    const QByteArray bulkStart = der::pdu(8, 66, kAgent, kSearchGroup,
                                          der::app(1, der::integer(0) + der::integer(0) + der::integer(0x41414141)
                                                          + der::integer(1) + der::integer(0)),
                                          false);
    for (const QByteArray &pdu : {ext, bulkStart, ParamReplyPdu(66)}) {
        StPendingRequest entry;
        QCOMPARE(nif.GetPendingReply(&entry, 66), 0);
        QCOMPARE(entry.done, 0);
        GuardedBuffer captured(GroupFrame(pdu));
        nif.HandleFrame(captured.data(), captured.size());
    }
    StPendingRequest entry;
    QCOMPARE(nif.GetPendingReply(&entry, 66), 0);
    QCOMPARE(entry.done, 1);
    QCOMPARE(entry.reply.kind, 0);
    QCOMPARE(entry.reply.subtype, 9);
    nif.RemovePendingRequest(66);
}

void TestWinPcapNif::searchRequestFloodKeepsEachSenderOnce()
{
    // Other managers' search requests: only their senders are kept, each
    // once, and at most kMaxReceiveListEntries of them.
    const QByteArray own = QByteArray::fromHex("02545a000001");
    m_services.SetNetworkIF(QStringLiteral("tzn-test0"), own);
    CWinPcapNIF nif;
    auto request = [&](const QByteArray &sender) {
        const QByteArray pdu = der::pdu(0, 1, sender, kSearchGroup,
                                        der::app(0, der::integer(30) + der::octets(sender) + der::seq(QByteArray())),
                                        false);
        const QByteArray frame = kSearchGroup + sender + QByteArray::fromHex("e812") + pdu;
        nif.HandleFrame(reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size()));
    };
    auto sender = [](quint32 i) { return QByteArray::fromHex("0277") + QByteArray::fromHex(QByteArray::number(i, 16).rightJustified(8, '0')); };

    for (int i = 0; i < 40000; ++i)
        request(i % 3 == 0 ? own : sender(quint32(i % 2)));
    QCOMPARE(nif.GetSearchRequestCount(), size_t(3));
    QList<QByteArray> macs;
    QCOMPARE(nif.GetSearchRequestMacList(&macs), int(CWinPcapNIF::kSearchRequestFound));
    QCOMPARE(macs, (QList<QByteArray>{sender(1), sender(0)}));
    QCOMPARE(nif.GetSearchRequestCount(), size_t(0));

    for (quint32 i = 0; i < 40000; ++i)
        request(sender(i));
    QCOMPARE(nif.GetSearchRequestCount(), CWinPcapNIF::kMaxReceiveListEntries);
    QCOMPARE(nif.GetSearchRequestMacList(&macs), int(CWinPcapNIF::kSearchRequestFound));
    QCOMPARE(size_t(macs.size()), CWinPcapNIF::kMaxReceiveListEntries);
    // The oldest went first.
    QCOMPARE(macs.first(), sender(40000 - quint32(CWinPcapNIF::kMaxReceiveListEntries)));
    QCOMPARE(macs.last(), sender(39999));
    m_services.SetNetworkIF(QString(), QByteArray());
}

void TestWinPcapNif::searchReplyFloodIsBoundedByEntriesAndBytes_data()
{
    QTest::addColumn<int>("listedMacs");
    QTest::addColumn<int>("frames");
    QTest::newRow("small replies: the entry bound") << 0 << 40000;
    QTest::newRow("full replies: the byte bound") << 170 << 6000;
}

void TestWinPcapNif::searchReplyFloodIsBoundedByEntriesAndBytes()
{
    QFETCH(int, listedMacs);
    QFETCH(int, frames);
    QByteArray macList;
    for (int i = 0; i < listedMacs; ++i)
        macList += der::octets(QByteArray::fromHex("0266000000") + char(i));
    CWinPcapNIF nif;
    size_t pduSize = 0;
    for (int i = 0; i < frames; ++i) {
        const QByteArray name = "switch-" + QByteArray::number(i);
        const QByteArray body = der::integer(1) + der::octets(kAgent) + der::integer(2) + der::octets(name)
                                + der::octets("second") + der::seq(macList);
        const QByteArray pdu = der::pdu(0, i, kAgent, kSearchGroup, der::app(1, body), false);
        pduSize = size_t(pdu.size());
        const QByteArray frame = GroupFrame(pdu);
        nif.HandleFrame(reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size()));
    }
    const size_t count = nif.GetSearchReplyCount();
    QVERIFY(count <= CWinPcapNIF::kMaxReceiveListEntries);
    QVERIFY(nif.GetSearchReplyBytes() <= CWinPcapNIF::kMaxSearchReplyBytes);
    // The list stays full up to its tighter bound, with the newest replies.
    QVERIFY(count >= std::min(CWinPcapNIF::kMaxReceiveListEntries, CWinPcapNIF::kMaxSearchReplyBytes / pduSize) - 1);
    QVERIFY(pduSize * count <= CWinPcapNIF::kMaxSearchReplyBytes + pduSize);
    std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);
    QCOMPARE(nif.GetSearchReply(message.get(), frames - 1), int(TZN_RET_SEARCH_REPLY_TAKEN));
    QCOMPARE(QByteArray(message->body.searchReply.firstName), "switch-" + QByteArray::number(frames - 1));
    QCOMPARE(message->body.searchReply.macCount, listedMacs);
    QCOMPARE(nif.GetSearchReplyCount(), size_t(0));
    QCOMPARE(nif.GetSearchReplyBytes(), size_t(0));
}

void TestWinPcapNif::sendRefusesWhatItCannotSend()
{
    CWinPcapNIF nif;
    const QByteArray mac = QByteArray::fromHex("02545a0000aa");
    const uint8_t *device = reinterpret_cast<const uint8_t *>(kAgent.constData());
    const QByteArray pdu = QByteArray(CWinPcapNIF::kMaxSendPayload, '\x30');
    const uint8_t *payload = reinterpret_cast<const uint8_t *>(pdu.constData());

    // No interface chosen: no MAC, or a MAC but no capture name.
    m_services.SetNetworkIF(QString(), QByteArray());
    QCOMPARE(nif.SendPacket(payload, 46, 0, nullptr), -1);
    m_services.SetNetworkIF(QString(), mac);
    QCOMPARE(nif.SendPacket(payload, 46, 0, nullptr), -1);
    CMainWindowServices::SetServices(nullptr);
    QCOMPARE(nif.SendPacket(payload, 46, 0, nullptr), -1);
    CMainWindowServices::SetServices(&m_services);

    // Absent arguments; a payload that does not fit the 1600-byte frame buffer.
    m_services.SetNetworkIF(QString::fromLatin1(kMissingDevice), mac);
    QCOMPARE(nif.SendPacket(nullptr, 46, 0, nullptr), 2);
    QCOMPARE(nif.SendPacket(payload, -1, 0, nullptr), 2);
    QCOMPARE(nif.SendPacket(payload, 46, 8, nullptr), 2);
    const QByteArray tooLong(CWinPcapNIF::kMaxSendPayload + 1, '\x30');
    QCOMPARE(nif.SendPacket(reinterpret_cast<const uint8_t *>(tooLong.constData()), tooLong.size(), 0, nullptr),
             int(TZN_RET_TRANSFER_SEND));

    // The largest payload fits; the missing device then fails the send.
    QCOMPARE(nif.SendPacket(payload, pdu.size(), 8, device), int(TZN_RET_TRANSFER_SEND));

    StMacAddress group;
    QCOMPARE(CWinPcapNIF::SetMulticastDestination(&group), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(group.addr), 6), kSearchGroup);
    QCOMPARE(CWinPcapNIF::SetMulticastDestination(nullptr), 2);
    m_services.SetNetworkIF(QString(), QByteArray());
}

void TestWinPcapNif::missingDeviceGivesLibpcapText()
{
    CWinPcapNIF nif;
    std::string error = "untouched";
    QCOMPARE(nif.OpenDevice(std::string(), &error), 2);
    QCOMPARE(nif.OpenDevice(kMissingDevice, &error), -1);
    QVERIFY(!error.empty());
    // The same text that libpcap gives reaches the log.
    bool logged = false;
    for (const QString &line : TznLogCapture::LogLines())
        logged = logged || line.endsWith(QStringLiteral(" >>>> device open err. reason : ")
                                         + QString::fromStdString(error) + QStringLiteral(" >>>> "));
    QVERIFY2(logged, error.c_str());
    unsigned received = 0;
    QCOMPARE(nif.GetCaptureStats(&received, nullptr), -1);
    QCOMPARE(nif.CloseDevice(), 0);
}

void TestWinPcapNif::receiveLoopWithoutHandleDoesNotSpin()
{
    CWinPcapNIF nif;
    QCOMPARE(nif.OpenDevice(kMissingDevice), -1);
    nif.StartReceiveThread();
    nif.StartReceiveThread(); // once per object
    QElapsedTimer timer;
    timer.start();
    while (!nif.IsReceiveThreadRunning() && timer.elapsed() < 30000)
        QThread::msleep(1);
    QVERIFY(nif.IsReceiveThreadRunning());

    const int linesBefore = TznLogCapture::LogLines().size();
    const double cpuStart = ProcessCpuSeconds();
    QThread::msleep(1000);
    const double cpu = ProcessCpuSeconds() - cpuStart;
    QVERIFY2(cpu < 0.15, qPrintable(QStringLiteral("%1 s CPU in one second").arg(cpu)));
    QCOMPARE(TznLogCapture::LogLines().size(), linesBefore);

    // Stopping ends the loop (how soon: bench_winpcap_receive).
    nif.StopReceiveThread();
    timer.restart();
    while (nif.IsReceiveThreadRunning() && timer.elapsed() < 30000)
        QThread::msleep(1);
    QVERIFY(!nif.IsReceiveThreadRunning());
}

void TestWinPcapNif::eachReplyWakesOnlyItsOwnWaiter()
{
    CWinPcapNIF nif;
    std::unique_ptr<CWaiters> waiters(new CWaiters(nif));
    QVERIFY(waiters->AllWaiting());
    auto deliver = [&](int32_t sequence, const QByteArray &value) {
        const QByteArray frame = GroupFrame(ParamReplyPdu(sequence, value));
        nif.HandleFrame(reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size()));
    };
    // Replies in an order of their own, one at a time; between them a reply
    // nobody waits for and one of another kind with a waiter's sequence.
    deliver(CWaiters::kFirstSequence - 1, "stray");
    const QByteArray otherKind = der::pdu(3, CWaiters::kFirstSequence, kAgent, kSearchGroup,
                                          der::app(1, der::integer(0) + der::integer(0) + der::seq(der::integer(1))),
                                          false);
    const QByteArray otherFrame = GroupFrame(otherKind);
    nif.HandleFrame(reinterpret_cast<const uint8_t *>(otherFrame.constData()), size_t(otherFrame.size()));
    QCOMPARE(waiters->EndedCount(), 0);
    for (int n = 0; n < CWaiters::kCount; ++n) {
        const int i = (n * 7 + 3) % CWaiters::kCount;
        deliver(CWaiters::kFirstSequence + i, "reply-" + QByteArray::number(i));
        QVERIFY2(WaitUntil([&] { return waiters->Ended(i); }, 10000, WaitTurn::Sleep),
                 qPrintable(QStringLiteral("waiter %1 was not woken by its reply").arg(i)));
        // No other waiter came out with it.
        QCOMPARE(waiters->EndedCount(), n + 1);
        QCOMPARE(waiters->Taken(i), 0);
        QCOMPARE(waiters->Value(i), "reply-" + QByteArray::number(i));
    }
    waiters.reset();
    // Every entry went with its reply.
    StPendingRequest entry;
    for (int i = 0; i < CWaiters::kCount; ++i)
        QCOMPARE(nif.GetPendingReply(&entry, CWaiters::kFirstSequence + i), -1);
}

void TestWinPcapNif::stopOrRemovalEndsEveryWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("stop or abort wakes the waiters") << "wake";
    QTest::newRow("entries removed one by one") << "remove";
    QTest::newRow("receive lists cleared") << "clear";
}

void TestWinPcapNif::stopOrRemovalEndsEveryWait()
{
    QFETCH(QString, how);
    CWinPcapNIF nif;
    std::unique_ptr<CWaiters> waiters(new CWaiters(nif));
    QVERIFY(waiters->AllWaiting());
    if (how == QLatin1String("wake")) {
        nif.WakePendingWaiters();
    } else if (how == QLatin1String("remove")) {
        for (int i = 0; i < CWaiters::kCount; ++i)
            nif.RemovePendingRequest(CWaiters::kFirstSequence + i);
    } else {
        QCOMPARE(nif.ClearReceiveLists(), 0);
    }
    QVERIFY2(WaitUntil([&] { return waiters->EndedCount() == CWaiters::kCount; }, 10000, WaitTurn::Sleep),
             qPrintable(QStringLiteral("%1 of %2 waits ended").arg(waiters->EndedCount()).arg(CWaiters::kCount)));
    // A stop leaves the entries to their requesters, who find no reply; a
    // removed entry is gone.
    for (int i = 0; i < CWaiters::kCount; ++i)
        QCOMPARE(waiters->Taken(i), how == QLatin1String("wake") ? 1 : -1);
}

TZN_TEST_GUILESS_MAIN(TestWinPcapNif)
#include "tst_winpcap_nif.moc"
