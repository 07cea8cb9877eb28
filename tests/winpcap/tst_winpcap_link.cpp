// CWinPcapNIF on a real link: a veth pair between two private network
// namespaces. The transport captures and sends at the near end; the far end
// is played by a raw AF_PACKET socket (frames built by hand, not by the
// codec), and what goes out is judged by tshark and "openssl asn1parse".

#include "kaldo_codec.h"
#include "kaldo_der_builder.h"
#include "log_capture.h"
#include "main_window_services.h"
#include "far_capture.h"
#include "netns_link.h"
#include "test_helpers.h"
#include "tzn_result.h"
#include "winpcap_nif.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace {

// Counts the CPU time of all threads of the process, so the receive thread's work is included
// although the test thread takes the reading. Child processes are not counted. Only the difference
// of two readings is of use.
double ProcessCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// ---- Frames built by hand ---------------------------------------------------

const QByteArray kSearchGroup = QByteArray::fromHex("035bc700e812");
// The last two octets of this address look like the unicast EtherType 0xE813, but they are part of
// a multicast address: frames to this group are accepted with EtherType 0xE812 and refused with
// 0xE813 (see receiveFilter_data).
const QByteArray kGroup13 = QByteArray::fromHex("035bc700e813");
const QByteArray kCommandGroup = QByteArray::fromHex("035bc700e814");
const QByteArray kGroup15 = QByteArray::fromHex("035bc700e815");
const QByteArray kBroadcast = QByteArray::fromHex("ffffffffffff");
const QByteArray kOtherHost = QByteArray::fromHex("02545a0000ee");

// An Ethernet II frame; the payload is zero-padded to 46 bytes, or to make
// the whole frame totalLength bytes when that is larger.
QByteArray Frame(const QByteArray &destination, const QByteArray &source, quint16 etherType,
                 const QByteArray &payload, int totalLength = 0)
{
    // The header takes 14 bytes, so a 30-byte payload makes 44 bytes and gets 16 zeros to reach
    // 60, the Ethernet minimum without the checksum. A payload that is already longer than asked
    // for is never cut; receiveFilter therefore checks the resulting size.
    QByteArray frame = destination + source;
    // EtherType goes out high octet first: 0xE812 becomes E8 12.
    frame.append(char(etherType >> 8)).append(char(etherType & 0xFF));
    frame += payload;
    const int minimum = qMax(60, totalLength);
    if (frame.size() < minimum)
        frame.append(QByteArray(minimum - frame.size(), '\0'));
    return frame;
}

// Parameter reply (kind 0 subtype 9): status, second word, INTEGER value.
QByteArray ParamReply(qint64 sequence, const QByteArray &source, qint64 status, const QByteArray &value = der::integer(0))
{
    // The destination inside the PDU is the search group whatever address the Ethernet header
    // carries. The receiveFilter rows thus differ in the frame header and the value length, not in
    // the addresses of the PDU.
    return der::pdu(0, sequence, source, kSearchGroup, der::app(9, der::integer(status) + der::integer(0) + value),
                    false);
}

// The agent's MAC appears as the PDU source, in the body and in the closing SEQUENCE. The name is
// the first of two strings and comes back as firstName, which lets a test tell several replies
// from one agent apart.
QByteArray SearchReply(qint64 sequence, const QByteArray &agent, const QByteArray &name)
{
    const QByteArray body = der::integer(1) + der::octets(agent) + der::integer(2) + der::octets(name)
                            + der::octets("second") + der::seq(der::octets(agent));
    return der::pdu(0, sequence, agent, kSearchGroup, der::app(1, body), false);
}

// The manager's MAC is both the PDU source and the first address in the body, followed by an empty
// SEQUENCE. The Ethernet source is chosen separately by the caller of Frame.
QByteArray SearchRequest(qint64 sequence, const QByteArray &manager)
{
    const QByteArray body = der::integer(30) + der::octets(manager) + der::seq(QByteArray());
    return der::pdu(0, sequence, manager, kSearchGroup, der::app(0, body), false);
}

// ---- The independent judges ---------------------------------------------------

struct StWireFrame {
    QString destination;
    QString source;
    QString etherType;
    int length = 0;
    QByteArray payload;
};

// One element line of "openssl asn1parse -i": depth, type, value.
QStringList Asn1Parse(const QByteArray &der, QString *error)
{
    // The PDU goes through a file in a temporary directory that is deleted on every return. On
    // failure the text lands in *error and the list is empty; on success *error is left untouched,
    // so callers pass an empty string and test that.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pdu.der")));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(der) != der.size()) {
        *error = QStringLiteral("cannot write the PDU file");
        return {};
    }
    // Closing flushes QFile's buffer. The size check above only shows that the bytes were taken
    // over, and openssl could otherwise read an empty or cut file.
    file.close();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("asn1parse"), QStringLiteral("-inform"), QStringLiteral("DER"),
                   QStringLiteral("-in"), file.fileName(), QStringLiteral("-i")});
    if (!openssl.waitForFinished(120000) || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl asn1parse failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError())
                 + QString::fromLocal8Bit(openssl.readAllStandardOutput());
        // Ends a process that is still running after the two minutes, so that QProcess is not
        // destroyed with a live child. It does nothing to one that has already exited with an
        // error.
        openssl.kill();
        openssl.waitForFinished(1000);
        return {};
    }
    // "   26:d=1  hl=4 l=  38 cons:  appl [ 0 ]" / "... prim:   INTEGER   :1E"
    const QRegularExpression re(
        QStringLiteral("^\\s*\\d+:d=(\\d+)\\s+hl=\\d+\\s+l=\\s*\\d+\\s+(?:prim|cons):\\s+([^:]+?)\\s*(?::(.*))?$"));
    QStringList elements;
    for (const QString &line : QString::fromLocal8Bit(openssl.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // For example "0:d=0  hl=4 l=  38 cons: SEQUENCE" gives depth 0, type SEQUENCE and no
        // value, and ends as "0 SEQUENCE". The empty text after the last newline does not match
        // and is skipped.
        const QRegularExpressionMatch m = re.match(line);
        if (!m.hasMatch())
            continue;
        // Octet strings read "OCTET STRING      [HEX DUMP]:0254...".
        QString type = m.captured(2);
        // With the marker gone and the runs of blanks collapsed, "OCTET STRING      [HEX
        // DUMP]:02545A000002" at depth 1 becomes "1 OCTET STRING 02545A000002". openssl prints an
        // octet string of printable characters as plain text instead, so expected values written
        // in hex need at least one unprintable octet.
        type.remove(QStringLiteral("[HEX DUMP]"));
        // The outer trim removes the blank left behind when an element has no value, as in "2
        // NULL" or "2 SEQUENCE".
        elements.append((m.captured(1) + QLatin1Char(' ') + type.simplified() + QLatin1Char(' ')
                         + m.captured(3).trimmed())
                            .trimmed());
    }
    return elements;
}

// Upper case, because the result is compared as text with openssl's hex output.
QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Writes whole octets as openssl does: 8 becomes "08", 0 becomes "00" and 0x1242 stays "1242". The
// callers pass non-negative values only; openssl shows a negative INTEGER with a minus sign.
QString HexInt(qint64 value)
{
    QString text = QString::number(value, 16).toUpper();
    if (text.size() % 2)
        text.prepend(QLatin1Char('0'));
    return text;
}

// Keeps a copy of each posted message in order of arrival. The lock allows posting from another
// thread while the test reads, and Messages() hands out a snapshot, so checks run on a vector that
// can no longer change.
class CRecordingEventEntry : public CEventQueueEntry
{
public:
    void PostNotification(const StKaldoMessage &message) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_messages.push_back(message);
    }
    std::vector<StKaldoMessage> Messages()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }

private:
    std::mutex m_lock;
    std::vector<StKaldoMessage> m_messages;
};

} // namespace

// One link, one services object and one far socket serve the whole run, while each test function
// and each data row gets a new CWinPcapNIF from init(). Qt Test runs the slots in the order
// declared here: sendHandleQueuesNothing comes after lostLinkIsReopenedWithoutSpinning and so
// needs the link and the far socket that test puts back.
class TestWinPcapLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void adapterListShowsInterfaceMacs();
    void framesOnTheWire_data();
    void framesOnTheWire();
    void receiveFilter_data();
    void receiveFilter();
    void ownFramesAreNotCaptured();
    void repliesCompleteTheirPendingRequest();
    void searchRepliesAreDrainedBySequence();
    void searchRequestsOfOtherManagersOnly();
    void notificationsGoToTheEventQueue();
    void bulkFragmentsCompleteTogether();
    void lostLinkIsReopenedWithoutSpinning();
    void sendHandleQueuesNothing();

private:
    bool Inject(const QByteArray &frame);
    // Sends a parameter reply for the sequence after whatever was injected
    // before; once it completes, every earlier frame has been handled.
    bool Flush();
    void SetOwnMac();

    CNetnsLink m_link;
    CMainWindowServices m_services;
    std::unique_ptr<CWinPcapNIF> m_nif;
    int m_farSocket = -1;
    // Grows through the whole run and is never reset, so each flush waits for a sequence of its
    // own. It starts well above the sequences the tests use, the highest being 700199; a test
    // sequence in this range could be taken for a marker.
    int32_t m_nextMarker = 900000;
};

void TestWinPcapLink::initTestCase()
{
    // A skip in initTestCase skips all test functions, not just this one. cleanupTestCase must
    // then cope with a link that was never created and a socket that is still -1.
    if (!CNetnsLink::HasPrivileges())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QVERIFY2(m_link.Create(1800), qPrintable(m_link.ErrorText()));
    // The test thread (and the receive threads it starts) live in the near namespace.
    QVERIFY2(m_link.Enter(CNetnsLink::eNear), qPrintable(m_link.ErrorText()));
    // A socket stays in the network namespace it was created in, so the test thread can go on
    // using this one at the far end while it lives in the near namespace itself.
    m_farSocket = m_link.OpenRawSocket(CNetnsLink::eFar);
    QVERIFY(m_farSocket >= 0);
    // GetSearchRequestMacList depends on the interface MAC set here: with an empty one it reports
    // kSearchRequestNoInterfaceMac instead of a list.
    m_services.SetNetworkIF(m_link.Interface(CNetnsLink::eNear), m_link.Mac(CNetnsLink::eNear));
    CMainWindowServices::SetServices(&m_services);
    TznLogCapture::Install();
}

void TestWinPcapLink::cleanupTestCase()
{
    TznLogCapture::Restore();
    // Takes the pointer to m_services back before the member is destroyed together with the test
    // object.
    CMainWindowServices::SetServices(nullptr);
    if (m_farSocket >= 0)
        ::close(m_farSocket);
    m_link.Destroy();
}

void TestWinPcapLink::init()
{
    TznLogCapture::Clear();
    // Starting over with a new transport keeps pending requests of one test out of the next.
    // receiveFilter relies on this: it leaves sequence 4711 pending at the end of each row and
    // adds the same number again in the next.
    m_nif.reset(new CWinPcapNIF);
    std::string error;
    QCOMPARE(m_nif->OpenDevice(m_link.Interface(CNetnsLink::eNear).toStdString(), &error), 0);
    m_nif->StartReceiveThread();
    // The 30 seconds are only an upper limit for a loaded machine; the wait ends as soon as the
    // thread reports that it is running.
    QVERIFY(WaitFor([this]() { return m_nif->IsReceiveThreadRunning(); }, 30000));
}

void TestWinPcapLink::cleanup()
{
    if (m_nif) {
        // The receive thread works on the transport, so it has to end before the object is
        // deleted.
        m_nif->StopReceiveThread();
        m_nif.reset();
    }
}

void TestWinPcapLink::sendHandleQueuesNothing()
{
    // The send handle is never read: the kernel must not keep copies of the
    // link's traffic for it, while the receive handle sees that traffic.
    unsigned received = 12345;
    // The handle is opened by the first send, so asking earlier gives -1. Presetting the counter
    // to 12345 makes the later comparison with 0 show that the successful call really wrote it.
    QCOMPARE(m_nif->GetSendCaptureStats(&received, nullptr), -1); // not open before the first send
    // This send opens the handle. It has to come before the loop, otherwise no traffic would pass
    // while the handle exists and the zero counts would prove nothing.
    SetOwnMac();
    const QByteArray far = m_link.Mac(CNetnsLink::eFar);
    for (int i = 0; i < 200; ++i) {
        QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812, ParamReply(700000 + i, far, 0))));
        QVERIFY(Inject(Frame(kBroadcast, far, 0x0800, QByteArray(100, 'x'))));
    }
    SetOwnMac(); // and frames the handle sent itself
    QVERIFY(Flush());
    unsigned dropped = 12345;
    QCOMPARE(m_nif->GetSendCaptureStats(&received, &dropped), 0);
    QCOMPARE(received, 0u);
    QCOMPARE(dropped, 0u);
    unsigned seen = 0;
    QCOMPARE(m_nif->GetCaptureStats(&seen, nullptr), 0);
    // The 200 replies to the search group pass the receive filter and form the lower limit. The
    // count is not compared exactly, as the flush marker at least is added to it.
    QVERIFY2(seen >= 200, qPrintable(QString::number(seen)));
}

bool TestWinPcapLink::Inject(const QByteArray &frame)
{
    return CNetnsLink::SendRawFrame(m_farSocket, frame);
}

bool TestWinPcapLink::Flush()
{
    // Works because frames are handled in the order they arrive: when the marker's reply is done,
    // everything injected earlier has been dealt with, including what was dropped. The marker goes
    // to the search group, which is accepted before any frame was sent, so no SetOwnMac() is
    // needed first. The result is false when injecting fails or 3 seconds pass.
    const int32_t marker = m_nextMarker++;
    // Must precede the injection, since a reply that finds no pending entry is dropped and the
    // wait would then run into its timeout.
    m_nif->AddPendingRequest(marker);
    if (!Inject(Frame(kSearchGroup, m_link.Mac(CNetnsLink::eFar), 0xE812,
                      ParamReply(marker, m_link.Mac(CNetnsLink::eFar), 0))))
        return false;
    const bool done = WaitFor(
        [&]() {
            StPendingRequest entry;
            return m_nif->GetPendingReply(&entry, marker) == 0 && entry.done == 1;
        },
        3000);
    // Done after a timeout as well, so a marker that was not answered does not stay pending.
    m_nif->RemovePendingRequest(marker);
    return done;
}

// Puts a real frame on the wire, to the search group. Tests that inject unicast frames need it
// first, or another send such as the one in bulkFragmentsCompleteTogether; the rest of the message
// stays zero because its content does not matter here.
void TestWinPcapLink::SetOwnMac()
{
    // The own MAC that unicast replies must carry is the source of the last frame sent.
    StKaldoMessage message;
    std::memset(&message, 0, sizeof(message));
    message.kind = 0;
    message.subtype = 6; // cancel: the smallest message
    std::memcpy(message.source, m_link.Mac(CNetnsLink::eNear).constData(), 6);
    uint8_t buffer[CWinPcapNIF::kFrameBufferSize];
    size_t length = 0;
    QCOMPARE(CKaldoCodec::pdu_encode(buffer, sizeof(buffer), &message, &length), 0);
    QCOMPARE(m_nif->SendPacket(buffer, int(length), 0, nullptr), 0);
}

void TestWinPcapLink::adapterListShowsInterfaceMacs()
{
    // The near namespace is private, so the list is predictable: the near end must show its own
    // MAC and every other entry six zero octets. Another interface with a MAC in this namespace
    // would fail the test.
    std::list<StAdapterInfo> adapters;
    QCOMPARE(CWinPcapNIF::GetAdapterList(&adapters), 0);
    const QByteArray zero(6, '\0');
    bool sawNear = false;
    bool sawLoopback = false;
    for (const StAdapterInfo &adapter : adapters) {
        const QByteArray mac(reinterpret_cast<const char *>(adapter.mac), 6);
        const QString name = QString::fromStdString(adapter.deviceName);
        if (name == m_link.Interface(CNetnsLink::eNear)) {
            sawNear = true;
            QCOMPARE(mac.toHex(), m_link.Mac(CNetnsLink::eNear).toHex());
        } else {
            // Loopback and the pseudo devices (any, nflog, ...) have no MAC here.
            QCOMPARE(mac.toHex(), zero.toHex());
            sawLoopback = sawLoopback || name == QLatin1String("lo");
        }
    }
    QVERIFY(sawNear);
    QVERIFY(sawLoopback);
    // A null list is refused with 2, the same value GetSearchRequestMacList gives for null.
    QCOMPARE(CWinPcapNIF::GetAdapterList(nullptr), 2);
}

void TestWinPcapLink::framesOnTheWire_data()
{
    // The rows fix how the kind steers the Ethernet header: kind 0 goes to the search group, kind
    // 2 to the command group, both with 0xE812, and kind 8 to the device's own address with
    // 0xE813. Addresses and types are written the way tshark prints them.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<QString>("etherDestination");
    QTest::addColumn<QString>("etherType");
    QTest::addColumn<bool>("judgeBer");

    QTest::newRow("search request") << 0 << 0 << "03:5b:c7:00:e8:12" << "0xe812" << true;
    QTest::newRow("parameter get") << 0 << 8 << "03:5b:c7:00:e8:12" << "0xe812" << true;
    QTest::newRow("file transfer start") << 2 << 2 << "03:5b:c7:00:e8:14" << "0xe812" << true;
    // The test passes the far MAC as the device address, so the address in this row has to equal
    // the one CNetnsLink gives the far end.
    QTest::newRow("bulk data to the device") << 8 << 2 << "02:54:5a:00:00:02" << "0xe813" << true;
    // An empty APPLICATION body is not readable by openssl; its frame shows the padding.
    QTest::newRow("cancel, padded") << 0 << 6 << "03:5b:c7:00:e8:12" << "0xe812" << false;
}

void TestWinPcapLink::framesOnTheWire()
{
    QFETCH(int, kind);
    QFETCH(int, subtype);
    QFETCH(QString, etherDestination);
    QFETCH(QString, etherType);
    QFETCH(bool, judgeBer);

    const QByteArray nearMac = m_link.Mac(CNetnsLink::eNear);
    const QByteArray farMac = m_link.Mac(CNetnsLink::eFar);
    // Differs from row to row and always fills two octets: kind 2 subtype 2 gives 0x1200 + 64 + 2
    // = 0x1242, kind 8 subtype 2 gives 0x1302. A frame of another row could not pass for the
    // expected one.
    const int32_t sequence = 0x1200 + kind * 32 + subtype;

    std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);
    std::memset(message.get(), 0, sizeof(StKaldoMessage));
    message->kind = kind;
    message->subtype = subtype;
    message->sequence = sequence;
    std::memcpy(message->source, nearMac.constData(), 6);
    // This is the destination inside the PDU. It is separate from the Ethernet destination, which
    // SendPacket chooses; only the search request replaces it with the group below.
    std::memcpy(message->destination, farMac.constData(), 6);
    QStringList body; // what openssl must read inside the body
    // Steps of 7 run through all 256 octet values before the pattern repeats, so a missing or
    // shifted stretch changes the dump.
    QByteArray bulkData(1452, '\0'); // binary, so openssl shows it as a hex dump
    for (int i = 0; i < bulkData.size(); ++i)
        bulkData[i] = char(i * 7);
    if (kind == 0 && subtype == 0) {
        StMacAddress group;
        QCOMPARE(CWinPcapNIF::SetMulticastDestination(&group), 0);
        std::memcpy(message->destination, group.addr, 6);
        StKaldoSearchRequest &search = message->body.searchRequest;
        search.word = 30;
        std::memcpy(search.mac, nearMac.constData(), 6);
        // The 32 addresses run from 02:00:00:00:00:01 to 02:00:00:00:00:20. At 8 octets each with
        // their headers they make a SEQUENCE of 256 octets, just more than a single length octet
        // can state.
        search.switchMacCount = 32;
        body << QStringLiteral("2 INTEGER 1E") << QStringLiteral("2 OCTET STRING ") + Hex(nearMac)
             << QStringLiteral("2 SEQUENCE");
        for (int i = 0; i < 32; ++i) {
            const QByteArray mac = QByteArray::fromHex("020000000000").left(5) + char(i + 1);
            std::memcpy(search.switchMacs[i], mac.constData(), 6);
            body << QStringLiteral("3 OCTET STRING ") + Hex(mac);
        }
    } else if (kind == 0 && subtype == 8) {
        // The leading "INTEGER 00" is a field left at zero by the memset. The parameter number
        // becomes two octets, high one first, and index kind 5 shows up not as a number but as a
        // SEQUENCE of both index values, 3 and 100 (hex 64).
        StParamRequest &param = message->body.paramRequest;
        param.operation = 2;
        param.paramId = 0x0113;
        param.valueKind = KALDO_VALUE_NULL;
        param.indexKind = 5;
        param.indexValue1 = 3;
        param.indexValue2 = 100;
        body << QStringLiteral("2 INTEGER 00") << QStringLiteral("2 INTEGER 02") << QStringLiteral("2 OCTET STRING 0113")
             << QStringLiteral("2 NULL") << QStringLiteral("2 SEQUENCE") << QStringLiteral("3 INTEGER 03")
             << QStringLiteral("3 INTEGER 64");
    } else if (kind == 2) {
        StFileTransferStart &start = message->body.fileStart;
        start.a = 1;
        start.b = 2;
        start.valueKind = KALDO_VALUE_INTEGER;
        // Needs two octets, so a swapped octet order in the encoded INTEGER would show as 3412.
        start.value.integer = 0x1234;
        body << QStringLiteral("2 INTEGER 01") << QStringLiteral("2 INTEGER 02") << QStringLiteral("2 INTEGER 1234");
    } else if (kind == 8) {
        StBulkTransferData &data = message->body.bulkData;
        data.a = 5;
        data.b = 6;
        std::memcpy(data.data, bulkData.constData(), size_t(bulkData.size()));
        data.dataLength = bulkData.size();
        body << QStringLiteral("2 INTEGER 05") << QStringLiteral("2 INTEGER 06")
             << QStringLiteral("2 OCTET STRING ") + Hex(bulkData);
    }
    uint8_t buffer[CWinPcapNIF::kFrameBufferSize];
    size_t length = 0;
    QCOMPARE(CKaldoCodec::pdu_encode(buffer, sizeof(buffer), message.get(), &length), 0);

    // The capture has to run before SendPacket, since the frame is sent once only. The filter
    // takes both EtherTypes, so a frame sent with the wrong one is caught and fails the comparison
    // instead of just being absent. The order of the field names fixes the indexes fields[0] to
    // fields[4] below, and tshark's duration limit ends a capture that sees nothing.
    CFarCapture capture;
    QString captureError;
    QVERIFY2(capture.Start(m_link, QStringLiteral("ether proto 0xe812 or ether proto 0xe813"),
                           {QStringLiteral("eth.dst"), QStringLiteral("eth.src"), QStringLiteral("eth.type"),
                            QStringLiteral("frame.len"), QStringLiteral("data.data")},
                           &captureError, {QStringLiteral("-a"), QStringLiteral("duration:60")}),
             qPrintable(captureError));

    // Only bulk messages name a device; for the other kinds SendPacket finds the group from the
    // kind alone and gets a null pointer.
    const uint8_t *device = kind == 8 ? reinterpret_cast<const uint8_t *>(farMac.constData()) : nullptr;
    QCOMPARE(m_nif->SendPacket(buffer, int(length), kind, device), 0);
    QVERIFY2(capture.Finish(&captureError), qPrintable(captureError));
    QCOMPARE(capture.Rows().size(), 1);
    const QStringList fields = capture.Rows().first();
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields[0], etherDestination);
    QCOMPARE(fields[1], QString::fromLatin1(nearMac.toHex(':')));
    QCOMPARE(fields[2], etherType);
    const int frameLength = fields[3].toInt();
    // A PDU of 100 bytes travels in 114, one of 30 bytes in the minimum of 60.
    QCOMPARE(frameLength, qMax(60, int(length) + 14));
    const QByteArray payload = QByteArray::fromHex(fields[4].toLatin1());
    QCOMPARE(payload.size(), frameLength - 14);

    // The PDU as an independent BER reader sees it (without the zero padding).
    QVERIFY(payload.size() >= 4 && quint8(payload[0]) == 0x30 && quint8(payload[1]) == 0x82);
    // The check above demands the length form 82 with two octets, even for the small cancel PDU.
    // The header is then always 4 bytes: 30 82 01 10 means 4 + 272 = 276 bytes.
    const int pduLength = 4 + ((quint8(payload[2]) << 8) | quint8(payload[3]));
    QVERIFY(pduLength <= payload.size());
    // All that follows the PDU must be zero padding. When the PDU fills the frame, both sides are
    // empty and the comparison still holds.
    QCOMPARE(payload.mid(pduLength), QByteArray(payload.size() - pduLength, '\0'));
    if (!judgeBer)
        return;
    QString error;
    // Only the PDU itself is handed over, because openssl would go on and read the padding zeros
    // as further elements.
    const QStringList elements = Asn1Parse(payload.left(pduLength), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList expected;
    // Depth 0 is the outer SEQUENCE, depth 1 the common header and the body's tag, whose number is
    // the subtype. For the file transfer start this reads INTEGER 02, INTEGER 1242, the two
    // addresses and "appl [ 2 ]"; the body entries follow from depth 2 on.
    expected << QStringLiteral("0 SEQUENCE") << QStringLiteral("1 INTEGER ") + HexInt(kind)
             << QStringLiteral("1 INTEGER ") + HexInt(sequence) << QStringLiteral("1 OCTET STRING ") + Hex(nearMac)
             << QStringLiteral("1 OCTET STRING ")
                    + Hex(QByteArray(reinterpret_cast<const char *>(message->destination), 6))
             << QStringLiteral("1 appl [ %1 ]").arg(subtype);
    expected += body;
    QCOMPARE(elements, expected);
}

void TestWinPcapLink::receiveFilter_data()
{
    QTest::addColumn<QString>("destination"); // "own" for the near end's MAC
    QTest::addColumn<int>("etherType");
    QTest::addColumn<int>("frameLength");     // 0: as short as the PDU allows
    QTest::addColumn<int>("valueLength");     // octets of the reply's value, 0: an INTEGER
    QTest::addColumn<bool>("accepted");

    // Address and EtherType are judged as a pair: 0xE812 is accepted for the groups ending in 12,
    // 13 and 15, 0xE813 only for the own MAC. The rows with a good address and the other type make
    // sure that neither half is enough. The command group is one the PC sends to, and it is not
    // accepted here.
    QTest::newRow("search group") << "035bc700e812" << 0xE812 << 0 << 0 << true;
    QTest::newRow("group 13") << "035bc700e813" << 0xE812 << 0 << 0 << true;
    QTest::newRow("group 15") << "035bc700e815" << 0xE812 << 0 << 0 << true;
    QTest::newRow("own MAC, unicast type") << "own" << 0xE813 << 0 << 0 << true;
    QTest::newRow("search group, unicast type") << "035bc700e812" << 0xE813 << 0 << 0 << false;
    QTest::newRow("group 13, unicast type") << "035bc700e813" << 0xE813 << 0 << 0 << false;
    QTest::newRow("own MAC, group type") << "own" << 0xE812 << 0 << 0 << false;
    QTest::newRow("command group") << "035bc700e814" << 0xE812 << 0 << 0 << false;
    QTest::newRow("other host, unicast type") << "02545a0000ee" << 0xE813 << 0 << 0 << false;
    QTest::newRow("broadcast") << "ffffffffffff" << 0xE812 << 0 << 0 << false;
    // 1700-byte frames: only the first 1600 payload bytes are decoded.
    QTest::newRow("1700 bytes, PDU within 1600") << "035bc700e813" << 0xE812 << 1700 << 1500 << true;
    // Both long frames carry 1686 payload bytes. A value of 1500 octets leaves the PDU inside the
    // first 1600, with only padding cut off; 1620 octets cannot fit, so the reply never becomes
    // readable and its request stays open.
    QTest::newRow("1700 bytes, PDU past 1600") << "035bc700e813" << 0xE812 << 1700 << 1620 << false;
}

void TestWinPcapLink::receiveFilter()
{
    QFETCH(QString, destination);
    QFETCH(int, etherType);
    QFETCH(int, frameLength);
    QFETCH(int, valueLength);
    QFETCH(bool, accepted);

    // Called for the refused rows too, so that a unicast frame is refused for its address or type
    // and not because the transport has no own MAC yet.
    SetOwnMac();
    const QByteArray dst = destination == QLatin1String("own") ? m_link.Mac(CNetnsLink::eNear)
                                                               : QByteArray::fromHex(destination.toLatin1());
    const int32_t sequence = 4711;
    m_nif->AddPendingRequest(sequence);
    const QByteArray value = valueLength ? der::octets(QByteArray(valueLength, 'v')) : der::integer(0);
    const QByteArray frame = Frame(dst, m_link.Mac(CNetnsLink::eFar), quint16(etherType),
                                   ParamReply(sequence, m_link.Mac(CNetnsLink::eFar), 0, value), frameLength);
    if (frameLength)
        QCOMPARE(frame.size(), frameLength);
    QVERIFY(Inject(frame));
    // Gives the refused rows their meaning: once the later marker has completed, a request that is
    // not done was passed over and is not merely late.
    QVERIFY(Flush());
    StPendingRequest entry;
    // Returns 0 for refused frames as well, since the entry exists until it is removed; only its
    // done field tells whether a reply came.
    QCOMPARE(m_nif->GetPendingReply(&entry, sequence), 0);
    QCOMPARE(entry.done == 1, accepted);
    if (accepted) {
        QCOMPARE(entry.reply.kind, 0);
        QCOMPARE(entry.reply.subtype, 9);
        QCOMPARE(entry.reply.sequence, sequence);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(entry.reply.source), 6), m_link.Mac(CNetnsLink::eFar));
    }
}

void TestWinPcapLink::ownFramesAreNotCaptured()
{
    // What the PC sends never comes back through the receive handle: not
    // as a reply (a frame of the PC's own that looks like one completes
    // nothing) and not as a copy to wake the receive loop for.
    SetOwnMac();
    // Everything sent or injected so far is handled before the first count is read, so the
    // difference below covers the 50 sends and one marker only.
    QVERIFY(Flush());
    unsigned receivedBefore = 0;
    unsigned dropped = 0;
    QCOMPARE(m_nif->GetCaptureStats(&receivedBefore, &dropped), 0);
    const int32_t sequence = 4712;
    m_nif->AddPendingRequest(sequence);
    const QByteArray reply = ParamReply(sequence, m_link.Mac(CNetnsLink::eNear), 0);
    const int sent = 50;
    // Sent with kind 0, these go to the search group with 0xE812, a pair the receive filter
    // accepts from other hosts. Address and type would let them in, so it is their direction that
    // has to keep them out.
    for (int i = 0; i < sent; ++i)
        QCOMPARE(m_nif->SendPacket(reinterpret_cast<const uint8_t *>(reply.constData()), reply.size(), 0, nullptr), 0);
    QVERIFY(Flush());
    StPendingRequest entry;
    QCOMPARE(m_nif->GetPendingReply(&entry, sequence), 0);
    QCOMPARE(entry.done, 0);
    m_nif->RemovePendingRequest(sequence);
    unsigned receivedAfter = 0;
    QCOMPARE(m_nif->GetCaptureStats(&receivedAfter, &dropped), 0);
    QCOMPARE(receivedAfter - receivedBefore, 1u); // the flush marker only
}

void TestWinPcapLink::repliesCompleteTheirPendingRequest()
{
    const QByteArray far = m_link.Mac(CNetnsLink::eFar);
    // A reply that nobody waits for is dropped, also when its sequence is asked for later.
    QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812, ParamReply(51, far, 0))));
    // Without this wait the reply might be handled only after the request for 51 was added, and
    // would then complete it.
    QVERIFY(Flush());
    m_nif->AddPendingRequest(51);
    StPendingRequest entry;
    QCOMPARE(m_nif->GetPendingReply(&entry, 51), 0);
    QCOMPARE(entry.done, 0);

    // Replies are matched by sequence alone; a second one replaces the first.
    QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812, ParamReply(51, far, 1))));
    // Group, Ethernet source and PDU source all differ from the first reply, yet it lands in the
    // same entry, and status 2 takes the place of status 1.
    QVERIFY(Inject(Frame(kGroup15, kOtherHost, 0xE812, ParamReply(51, kOtherHost, 2))));
    QVERIFY(Flush());
    QCOMPARE(m_nif->GetPendingReply(&entry, 51), 0);
    QCOMPARE(entry.done, 1);
    QCOMPARE(entry.reply.body.paramReply.status, 2);
    m_nif->RemovePendingRequest(51);
    QCOMPARE(m_nif->GetPendingReply(&entry, 51), -1);

    // Replies of other kinds: initialisation (0/13), file transfer (2/3), firmware (5/1).
    const QList<QPair<int, int>> kinds{{0, 13}, {2, 3}, {5, 1}, {0, 3}};
    int32_t sequence = 60;
    // Each pair gets its own sequence, 60 to 63, so one flush serves all four and a failure names
    // the pair through its number.
    for (const auto &ks : kinds) {
        m_nif->AddPendingRequest(sequence);
        QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812,
                             der::pdu(ks.first, sequence, far, kSearchGroup, der::app(ks.second, der::integer(0)), false))));
        ++sequence;
    }
    QVERIFY(Flush());
    for (int32_t s = 60; s < sequence; ++s) {
        QCOMPARE(m_nif->GetPendingReply(&entry, s), 0);
        QVERIFY2(entry.done == 1, qPrintable(QString::number(s)));
    }
}

void TestWinPcapLink::searchRepliesAreDrainedBySequence()
{
    const QByteArray far = m_link.Mac(CNetnsLink::eFar);
    for (int sequence : {5, 7, 9})
        QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812,
                             SearchReply(sequence, far, QByteArray("agent-") + QByteArray::number(sequence)))));
    QVERIFY(Flush());
    std::unique_ptr<StKaldoMessage> reply(new StKaldoMessage);
    // Search replies need no AddPendingRequest; they wait in arrival order as 5, 7, 9 until asked
    // for. Each reply carries its sequence in its name, so "agent-7" shows that the right body
    // came with the number.
    QCOMPARE(m_nif->GetSearchReply(reply.get(), 7), int(TZN_RET_SEARCH_REPLY_TAKEN));
    QCOMPARE(reply->sequence, 7);
    QCOMPARE(QByteArray(reply->body.searchReply.firstName), QByteArray("agent-7"));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(reply->body.searchReply.mac), 6), far);
    // The reply to 5 was thrown away on the way, the one to 9 is still there.
    QCOMPARE(m_nif->GetSearchReply(reply.get(), 5), int(TZN_RET_SEARCH_REPLY_NONE));
    QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812, SearchReply(9, far, "again"))));
    QVERIFY(Flush());
    // One call returns "again" and the next finds nothing, so "agent-9" is not delivered any more
    // after the search for 5.
    QCOMPARE(m_nif->GetSearchReply(reply.get(), 9), int(TZN_RET_SEARCH_REPLY_TAKEN));
    QCOMPARE(QByteArray(reply->body.searchReply.firstName), QByteArray("again"));
    QCOMPARE(m_nif->GetSearchReply(reply.get(), 9), int(TZN_RET_SEARCH_REPLY_NONE));
}

void TestWinPcapLink::searchRequestsOfOtherManagersOnly()
{
    const QByteArray far = m_link.Mac(CNetnsLink::eFar);
    const QByteArray nearMac = m_link.Mac(CNetnsLink::eNear);
    // The PC's own request comes back through the capture: sent for real,
    // and once more as if a switch had reflected it.
    SetOwnMac();
    StKaldoMessage *own = new StKaldoMessage;
    std::unique_ptr<StKaldoMessage> ownHolder(own);
    std::memset(own, 0, sizeof(StKaldoMessage));
    own->kind = 0;
    own->subtype = 0;
    own->sequence = 3;
    std::memcpy(own->source, nearMac.constData(), 6);
    own->body.searchRequest.word = 30;
    uint8_t buffer[CWinPcapNIF::kFrameBufferSize];
    size_t length = 0;
    QCOMPARE(CKaldoCodec::pdu_encode(buffer, sizeof(buffer), own, &length), 0);
    QCOMPARE(m_nif->SendPacket(buffer, int(length), 0, nullptr), 0);
    // Injected at the far end, this one does reach the near end as incoming traffic. It must be
    // recognised by its source MAC, whereas the request sent above is already kept out of the
    // capture.
    QVERIFY(Inject(Frame(kSearchGroup, nearMac, 0xE812, SearchRequest(4, nearMac))));
    QVERIFY(Flush());

    QList<QByteArray> macs;
    QCOMPARE(m_nif->GetSearchRequestMacList(&macs), int(CWinPcapNIF::kSearchRequestNone));
    QVERIFY(macs.isEmpty());

    // Another manager sends twice, a third one once: each is listed once.
    QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812, SearchRequest(10, far))));
    QVERIFY(Inject(Frame(kSearchGroup, kOtherHost, 0xE812, SearchRequest(1, kOtherHost))));
    QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812, SearchRequest(11, far))));
    QVERIFY(Inject(Frame(kSearchGroup, nearMac, 0xE812, SearchRequest(12, nearMac))));
    QVERIFY(Flush());
    // A left-over entry shows that the call replaces the list's content rather than adding to it.
    macs.append(QByteArray("stale"));
    QCOMPARE(m_nif->GetSearchRequestMacList(&macs), int(CWinPcapNIF::kSearchRequestFound));
    // Order is that of the first request from each manager. The five injected sequences 10, 1, 11
    // and 12 from three sources shrink to two entries: 11 repeats the far end and 12 is the PC
    // itself.
    QCOMPARE(macs, (QList<QByteArray>{far, kOtherHost}));
    QCOMPARE(m_nif->GetSearchRequestMacList(&macs), int(CWinPcapNIF::kSearchRequestNone));
    QVERIFY(macs.isEmpty());
    QCOMPARE(m_nif->GetSearchRequestMacList(nullptr), 2);

    // Without an interface MAC the notices are thrown away.
    QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812, SearchRequest(13, far))));
    QVERIFY(Flush());
    m_services.SetNetworkIF(m_link.Interface(CNetnsLink::eNear), QByteArray());
    // The result is kept and the MAC put back before anything is checked. A failing QCOMPARE
    // leaves the function at once, and m_services is shared, so the later tests would otherwise
    // run without an interface MAC.
    const int result = m_nif->GetSearchRequestMacList(&macs);
    m_services.SetNetworkIF(m_link.Interface(CNetnsLink::eNear), nearMac);
    QCOMPARE(result, int(CWinPcapNIF::kSearchRequestNoInterfaceMac));
    // The request 13 does not turn up once the MAC is back: the call that failed had already used
    // up the notice.
    QCOMPARE(m_nif->GetSearchRequestMacList(&macs), int(CWinPcapNIF::kSearchRequestNone));
}

void TestWinPcapLink::notificationsGoToTheEventQueue()
{
    CRecordingEventEntry events;
    m_nif->SetEventQueueEntry(&events);
    const QByteArray far = m_link.Mac(CNetnsLink::eFar);
    // Link up (0/20), fan stopped (0/22, no body fields), PoE supply (1/25), a general trap (4/0).
    QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812,
                         der::pdu(0, 1, far, kSearchGroup, der::app(20, der::integer(3) + der::integer(5)), false))));
    QVERIFY(Inject(Frame(kGroup13, far, 0xE812, der::pdu(0, 2, far, kSearchGroup, der::app(22, QByteArray()), false))));
    QVERIFY(Inject(Frame(kGroup15, far, 0xE812,
                         der::pdu(1, 3, far, kSearchGroup, der::app(25, der::integer(7) + der::integer(2)), false))));
    QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812,
                         der::pdu(4, 4, far, kSearchGroup,
                                  der::app(0, der::octets(QByteArray::fromHex("0101"))
                                                  + der::seq(der::integer(2) + der::integer(1) + der::integer(9))),
                                  false))));
    // A kind the dispatch does not know goes nowhere.
    QVERIFY(Inject(Frame(kSearchGroup, far, 0xE812,
                         der::pdu(1, 5, far, kSearchGroup, der::app(27, der::integer(1)), false))));
    // Waits until all five frames have been dispatched before the entry is detached. The marker
    // itself is a parameter reply and completes a pending request, so it adds nothing to the
    // recorded messages.
    QVERIFY(Flush());
    // The entry lives on this function's stack and must be detached before it goes out of scope,
    // as the receive thread runs on until cleanup().
    m_nif->SetEventQueueEntry(nullptr);

    const std::vector<StKaldoMessage> got = events.Messages();
    QCOMPARE(int(got.size()), 4);
    QCOMPARE(got[0].kind, 0);
    QCOMPARE(got[0].subtype, 20);
    QCOMPARE(got[0].body.notify.first, 3);
    QCOMPARE(got[0].body.notify.second, 5);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(got[0].source), 6), far);
    QCOMPARE(got[1].subtype, 22);
    QCOMPARE(got[2].kind, 1);
    QCOMPARE(got[2].subtype, 25);
    QCOMPARE(got[2].body.notify.second, 2);
    QCOMPARE(got[3].kind, 4);
    // The two octets 01 01 of the trap's OCTET STRING are read as one number, and the third
    // INTEGER of its SEQUENCE ends up in fields[2].
    QCOMPARE(int(got[3].body.trap.trapId), 0x0101);
    QCOMPARE(got[3].body.trap.fields[2], 9);
}

void TestWinPcapLink::bulkFragmentsCompleteTogether()
{
    const QByteArray nearMac = m_link.Mac(CNetnsLink::eNear);
    const QByteArray far = m_link.Mac(CNetnsLink::eFar);
    std::unique_ptr<StKaldoMessage> request(new StKaldoMessage);
    uint8_t buffer[CWinPcapNIF::kFrameBufferSize];
    size_t length = 0;
    // Clears and refills the shared message on each call. Sending it also makes the near MAC the
    // own address, without which the unicast replies below would be refused, so a separate
    // SetOwnMac() is not needed.
    auto send = [&](int subtype, int32_t sequence) {
        std::memset(request.get(), 0, sizeof(StKaldoMessage));
        request->kind = 8;
        request->subtype = subtype;
        request->sequence = sequence;
        std::memcpy(request->source, nearMac.constData(), 6);
        std::memcpy(request->destination, far.constData(), 6);
        if (subtype == 0)
            request->body.bulkStart.mode = KALDO_BULK_MODE_FRAGMENTS;
        return CKaldoCodec::pdu_encode(buffer, sizeof(buffer), request.get(), &length) == 0
               && m_nif->SendPacket(buffer, int(length), 8, reinterpret_cast<const uint8_t *>(far.constData())) == 0;
    };
    // Builds a data reply with the "more" flag and 100 equal octets; the fill letter identifies
    // the fragment later.
    auto dataReply = [&](int32_t sequence, int more, char fill) {
        const QByteArray body = der::integer(0) + der::integer(more) + der::octets(QByteArray(100, fill));
        return Frame(nearMac, far, 0xE813, der::pdu(8, sequence, far, nearMac, der::app(3, body), false));
    };
    StPendingRequest entry;

    // The start reply announces three fragments.
    QVERIFY(send(0, 200));
    // Adding the request after the send is enough here, because the far end is a bare socket and
    // answers only when the test injects a frame.
    m_nif->AddPendingRequest(200);
    // The fourth INTEGER is the fragment count. The transport keeps this 3 and applies it to the
    // data replies that follow.
    const QByteArray startBody = der::integer(0) + der::integer(0) + der::integer(0) + der::integer(3) + der::integer(0);
    QVERIFY(Inject(Frame(nearMac, far, 0xE813, der::pdu(8, 200, far, nearMac, der::app(1, startBody), false))));
    QVERIFY(Flush());
    QCOMPARE(m_nif->GetPendingReply(&entry, 200), 0);
    QCOMPARE(entry.done, 1);
    QCOMPARE(entry.reply.body.bulkStartReply.fragmentCount, 3);

    // Two of three fragments complete nothing; the third completes with all of them.
    QVERIFY(send(2, 201));
    m_nif->AddPendingRequest(201);
    QVERIFY(Inject(dataReply(201, 1, 'a')));
    QVERIFY(Inject(dataReply(201, 1, 'b')));
    QVERIFY(Flush());
    QCOMPARE(m_nif->GetPendingReply(&entry, 201), 0);
    QCOMPARE(entry.done, 0);
    // This fragment still says "more", so it is the announced count of three, not the flag, that
    // completes the request.
    QVERIFY(Inject(dataReply(201, 1, 'c')));
    QVERIFY(Flush());
    QCOMPARE(m_nif->GetPendingReply(&entry, 201), 0);
    QCOMPARE(entry.done, 1);
    // Refers into entry, which the next GetPendingReply call fills anew, so the checks on it have
    // to come first.
    const StBulkTransferDataReply &data = entry.reply.body.bulkDataReply;
    QCOMPARE(entry.reply.fragmentMode, KALDO_BULK_MODE_FRAGMENTS);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data.fragments[0]), 100), QByteArray(100, 'a'));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data.fragments[2]), 100), QByteArray(100, 'c'));

    // The count starts again; a reply without "more" ends a set early.
    QVERIFY(send(2, 202));
    m_nif->AddPendingRequest(202);
    QVERIFY(Inject(dataReply(202, 1, 'd')));
    QVERIFY(Flush());
    QCOMPARE(m_nif->GetPendingReply(&entry, 202), 0);
    QCOMPARE(entry.done, 0);
    // Only the second of three announced fragments, but "more" is 0 and that completes the
    // request. Its data sits at index 1, which shows that the count began at 0 again for sequence
    // 202.
    QVERIFY(Inject(dataReply(202, 0, 'e')));
    QVERIFY(Flush());
    QCOMPARE(m_nif->GetPendingReply(&entry, 202), 0);
    QCOMPARE(entry.done, 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(entry.reply.body.bulkDataReply.fragments[1]), 100),
             QByteArray(100, 'e'));
}

void TestWinPcapLink::lostLinkIsReopenedWithoutSpinning()
{
    QVERIFY(Flush());
    // The log counts below are exact, so lines from opening the device in init() must not be among
    // them.
    TznLogCapture::Clear();
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    const double cpuStart = ProcessCpuSeconds();
    QVERIFY2(m_link.RemoveLink(), qPrintable(m_link.ErrorText()));

    // Reads keep failing; after 5 seconds of errors one re-open, which fails.
    QVERIFY(WaitFor(
        []() { return TznLogCapture::CountLogLines(QStringLiteral(" >>>> failed device re-open. >>>> ")) > 0; }, 9000));
    // Guards against re-opening too early; the 9 seconds above guard against it coming too late.
    QVERIFY(sinceLoss.elapsed() >= 5000);
    const QString failure = TznLogCapture::FindLogLine(QStringLiteral(" >>>> packet receive failed. reason : "));
    QVERIFY(!failure.isEmpty());
    // An empty reason would leave the two blanks directly before the closing arrows, which is the
    // text looked for here.
    QVERIFY2(!failure.contains(QStringLiteral("reason :  >>>>")), qPrintable(failure));
    QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral(" >>>> try device re-open. >>>> ")), 1);

    // Re-opening goes on while the device is missing: paced, one failure line per run.
    QThread::msleep(1500);
    QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral(" >>>> failed device re-open. >>>> ")), 1);
    QVERIFY(TznLogCapture::CountLogLines(QStringLiteral(" >>>> device open err. reason : ")) <= 1);
    QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral(" >>>> packet receive failed.")), 1);
    const double cpu = ProcessCpuSeconds() - cpuStart;
    // Allows a quarter of one core: after 6500 ms the limit is 1.625 s. A receive loop that
    // retried failing reads without a pause would use close to the full time. The test thread's
    // own polling counts as well.
    QVERIFY2(cpu < 0.25 * sinceLoss.elapsed() / 1000.0,
             qPrintable(QStringLiteral("%1 s CPU in %2 ms").arg(cpu).arg(sinceLoss.elapsed())));

    // The cable comes back: the next re-open works and frames flow again.
    QVERIFY2(m_link.AddLink(), qPrintable(m_link.ErrorText()));
    QVERIFY(WaitFor(
        []() { return TznLogCapture::CountLogLines(QStringLiteral(" >>>> success device re-open. >>>> ")) == 1; },
        3000));
    ::close(m_farSocket);
    // The old socket belonged to the interface that was removed, so a new one is needed for the
    // new link. sendHandleQueuesNothing goes on using it.
    m_farSocket = m_link.OpenRawSocket(CNetnsLink::eFar);
    QVERIFY(m_farSocket >= 0);
    QVERIFY(Flush());
}

TZN_TEST_GUILESS_MAIN(TestWinPcapLink)
#include "tst_winpcap_link.moc"
