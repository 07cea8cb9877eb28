// CWinPcapController against the simulated switch on a private veth link:
// the engine captures and sends in the near namespace, tests/sim/kaldo_sim.py
// plays three agents in the far namespace, and tshark at the far end judges
// what the engine put on the wire where the order and timing are the point.

#include "kaldo_der_builder.h"
#include "log_capture.h"
#include "model_support_table.h"
#include "far_capture.h"
#include "netns_link.h"
#include "param_table.h"
#include "scoped_thread.h"
#include "sim_rig.h"
#include "test_helpers.h"
#include "timing_slack.h"
#include "tzn_result.h"
#include "winpcap_controller.h"

#include "test_main.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// These addresses must match the "mac" entries of kScenario, where the same bytes are written with
// colons.
const QByteArray kSw1 = QByteArray::fromHex("021000000001");
const QByteArray kSw2 = QByteArray::fromHex("021000000002");
const QByteArray kSw3 = QByteArray::fromHex("021000000003");   // initialisation stays busy
const QByteArray kNoGroup = QByteArray::fromHex("021000000009"); // a model without a group
const QByteArray kGhost = QByteArray::fromHex("02100000000a");   // known to the store, played by no agent

// The tests rely on these values: the config size and seed give the file that configReadAndWrite
// expects, "bulk" the windows and the one busy answer of bulkTransferWindows, the silent
// serial-number the time-outs of sw2, and init_busy the endless busy answers of sw3.
const char kScenario[] = R"({
  "agents": [
    {"name": "sw1", "mac": "02:10:00:00:00:01", "model": "GRV8675-24G", "system_name": "core",
     "params": [{"key": "firmware-revision", "value": "Rev.2.01.05"}],
     "ext": [{"key": "status-kaldo-info", "parts": [[1, 2, "unit1"], [3, "unit2"]]}],
     "config": {"size": 700, "seed": 9},
     "bulk": {"window": 2, "start_busy": 1, "propose": [1, 512]}},
    {"name": "sw2", "mac": "02:10:00:00:00:02", "model": "GRV7586-8G", "system_name": "edge",
     "params": [{"key": "firmware-revision", "value": "Rev.1.00.02"}],
     "param_behaviour": {"serial-number": "silent"}},
    {"name": "sw3", "mac": "02:10:00:00:00:03", "model": "GRV7586-8G", "init_busy": 1000}
  ]
})";

// Opens protected state of the engine to the tests: the limit of busy rounds, the next sequence
// number and the request lock.
class TestController : public CWinPcapController
{
public:
    void SetBusyLimit(int limit) { m_busyRetryLimit = limit; }
    void SetSequence(int32_t value)
    {
        // The counter has a lock of its own, apart from the request lock, and a direct write has
        // to hold it too.
        std::lock_guard<std::mutex> lock(m_mxSequence);
        m_sequence = value;
    }
    // The tests hold this lock around each ParamRequest and ExtFuncRequest call; the firmware,
    // file, bulk and initialisation calls are made without it.
    std::mutex &RequestLock() { return m_mxRequest; }
};

// Lends a pointer into the array without copying, so the array must outlive the call that uses the
// address.
const uint8_t *Mac(const QByteArray &mac)
{
    return reinterpret_cast<const uint8_t *>(mac.constData());
}

// Builds a get (operation 2) for a parameter named by its table key. A key that the table does not
// know gives id 0 and index kind 0 instead of an error, so a misspelt key shows up only later.
// With flags 1 the engine makes a single attempt.
StParamRequest MakeGet(const char *key, int flags = 0)
{
    StParamRequest request;
    std::memset(&request, 0, sizeof(request));
    const StParamTableEntry *entry = FindParamByName(key);
    request.flags = flags;
    request.operation = 2;
    request.paramId = entry ? entry->m_id : 0;
    request.valueKind = KALDO_VALUE_NULL;
    request.indexKind = entry ? entry->m_indexKind : 0;
    return request;
}

// Kind, sequence and body tag of a PDU seen on the wire (hex text), read by
// hand so that the engine's codec does not judge itself. False when malformed.
bool ReadPdu(const QByteArray &pdu, int *kind, qint64 *sequence, int *bodyTag)
{
    // The read position, shared by the lambdas below; each of them moves it past what it has read.
    int pos = 0;
    // Reads a DER length. Below 0x80 the byte is the length itself; otherwise its low seven bits
    // tell how many length bytes follow, and one or two are accepted. The bytes 82 01 2C, for
    // example, give 1 * 256 + 44 = 300.
    auto length = [&](int *out) {
        if (pos >= pdu.size())
            return false;
        const uint8_t first = static_cast<uint8_t>(pdu[pos++]);
        if (first < 0x80) {
            *out = first;
            return true;
        }
        const int bytes = first & 0x7F;
        // This also refuses a lone 0x80, the indefinite length that DER does not allow.
        if (bytes < 1 || bytes > 2 || pos + bytes > pdu.size())
            return false;
        *out = 0;
        for (int i = 0; i < bytes; ++i)
            *out = (*out << 8) | static_cast<uint8_t>(pdu[pos++]);
        return true;
    };
    // Reads an INTEGER (tag 0x02) of one to eight bytes. The bytes are gathered without sign
    // extension, which suits its two uses: the kind is not negative, and the sequence counter
    // wraps from INT_MAX to 0.
    auto integer = [&](qint64 *out) {
        int len = 0;
        if (pos >= pdu.size() || pdu[pos++] != 0x02 || !length(&len) || len < 1 || len > 8 || pos + len > pdu.size())
            return false;
        *out = 0;
        for (int i = 0; i < len; ++i)
            *out = (*out << 8) | static_cast<uint8_t>(pdu[pos++]);
        return true;
    };
    // Passes over an OCTET STRING (tag 0x04), moving on only when its full length lies inside the
    // PDU.
    auto skipOctets = [&]() {
        int len = 0;
        if (pos >= pdu.size() || pdu[pos++] != 0x04 || !length(&len) || pos + len > pdu.size())
            return false;
        pos += len;
        return true;
    };
    int outer = 0;
    qint64 k = 0;
    // The order of these calls is the layout of the PDU: sequence, kind, sequence number, two
    // octet strings, body. Since || goes from left to right and stops at the first failure,
    // reordering them would read the wrong bytes. The outer length is read but not compared with
    // the size, so a PDU followed by frame padding still parses.
    if (pdu.isEmpty() || pdu[pos++] != 0x30 || !length(&outer) || !integer(&k) || !integer(sequence)
        || !skipOctets() || !skipOctets() || pos >= pdu.size())
        return false;
    *kind = static_cast<int>(k);
    *bodyTag = static_cast<uint8_t>(pdu[pos]);
    return true;
}

// Every reply the engine routes to a pending request, each with a body of
// its own form (the bulk start reply's 64-bit value lies where an extended
// reply keeps its element array; the extended reply owns an element array).
struct StForgedReply {
    // Kind and subtype together name a reply. Its subtype is one above that of the request it
    // answers, so 0/9 answers 0/8.
    int kind;
    int subtype;
    QByteArray body;
};

// Builds the list anew on each call. The bodies are well formed for their own reply type, so a
// reply has to be dropped for its kind or subtype and not because it fails to decode.
QList<StForgedReply> ForgedReplies()
{
    const QByteArray status = der::integer(0);
    return {
        {0, 3, status},
        {0, 5, status},
        {0, 9, der::integer(0) + der::integer(0) + der::integer(5)},
        {0, 13, status},
        {2, 3, der::integer(0) + der::integer(7)},
        {2, 5, der::integer(0) + der::integer(0) + der::octets("data")},
        {3, 1, der::integer(0) + der::integer(0) + der::seq(der::integer(1) + der::integer(2) + der::octets("x"))},
        {5, 1, status},
        {5, 3, status},
        {8, 1, der::integer(0) + der::integer(0) + der::integer(0x4141414141414141LL) + der::integer(1) + der::integer(0)},
        {8, 3, der::integer(0) + der::integer(0) + der::octets("d")},
    };
}

} // namespace

// One rig and one controller serve all the tests, and Qt Test runs the slots in the order declared
// here. A test that changes the busy limit, the abort flag, the time-out percentage or an agent's
// behaviour therefore has to put it back before a failing check can leave the function.
class TestWinPcapController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sequenceWraps();
    void searchFindsAgents();
    void getReturnsAgentText_data();
    void getReturnsAgentText();
    void setReachesAgent();
    void silentAgentRetriesWithCancels_data();
    void silentAgentRetriesWithCancels();
    void unsupportedParameterSendsNothing();
    void refusalStatuses_data();
    void refusalStatuses();
    void replyFromWrongMacIgnored();
    void extFuncMultiPart();
    void firmwareTransfer_data();
    void firmwareTransfer();
    void fileTransferExchanges();
    void configReadAndWrite();
    void bulkTransferWindows();
    void notificationReachesEventQueue();
    void busyInitialisationGivesUp();
    void abortEndsBusyPause();
    void abortEndsWait();
    void forgedRepliesOfOtherKindsAreDropped_data();
    void forgedRepliesOfOtherKindsAreDropped();
    void timeoutPercentShortensWaits();
    void unknownFunctionLogsItsIdInCapitals();
    void captureFollowsOnlyItsOwnInterface_data();
    void captureFollowsOnlyItsOwnInterface();

private:
    // Sends one text command to the simulated switch and returns its JSON answer.
    QJsonObject Sim(const QString &command) { return m_rig.Sim(command); }
    bool WaitForWatcherPoll();
    bool NotificationArrives(int port);
    QJsonArray SimLog() { return m_session.Log(); }

    // Must stay ahead of the two references below, which are bound to its members and need it
    // constructed first.
    CSimRig m_rig;
    CSimSession &m_session = m_rig.m_session;
    CTestServices &m_services = m_rig.m_services;
    // Handed out by the rig and not deleted here.
    TestController *m_controller = nullptr;
};

void TestWinPcapController::initTestCase()
{
    // A skip in initTestCase skips the whole class, so the other tests need no check of their own.
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 250, &error), qPrintable(error));

    // A model of the group that serves status-kaldo-info.
    m_rig.m_store.Add(kSw1, QStringLiteral("GRV8796P-10G"));
    m_rig.m_store.Add(kSw2, QStringLiteral("GRV7586-8G"));
    m_rig.m_store.Add(kSw3, QStringLiteral("GRV7586-8G"));
    // This name is outside the known models, so the engine has to answer for the device by itself.
    m_rig.m_store.Add(kNoGroup, QStringLiteral("NO-SUCH-MODEL"));
    // A supported model although no agent plays it: requests to this address do go out and then
    // time out, instead of being answered as unsupported.
    m_rig.m_store.Add(kGhost, QStringLiteral("GRV8796P-10G"));
    m_controller = m_rig.StartController<TestController>(&error);
    QVERIFY2(m_controller, qPrintable(error));
}

void TestWinPcapController::cleanupTestCase()
{
    // Dropped before the rig stops, so that no use of the controller can follow.
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

// The counter hands out its present value and then advances. INT_MAX is still used once and is
// followed by 0, so no negative number reaches the wire.
void TestWinPcapController::sequenceWraps()
{
    m_controller->SetSequence(INT_MAX);
    QCOMPARE(m_controller->GetSequenceNo(), INT_MAX);
    QCOMPARE(m_controller->GetSequenceNo(), 0);
    QCOMPARE(m_controller->GetSequenceNo(), 1);
}

// Sends one search and polls for the answers. They are gathered in a set by address, so a repeated
// answer from one agent does not count twice towards the three that end the loop early.
void TestWinPcapController::searchFindsAgents()
{
    QCOMPARE(m_controller->SendNetworkSearchRequest(), 0);
    QSet<QByteArray> found;
    std::unique_ptr<StKaldoMessage> reply(new StKaldoMessage);
    QElapsedTimer timer;
    timer.start();
    while (found.size() < 3 && timer.elapsed() < 30000) {
        if (m_controller->GetSearchReply(reply.get()) == TZN_RET_SEARCH_REPLY_TAKEN) {
            QCOMPARE(reply->kind, 0);
            QCOMPARE(reply->subtype, 1);
            found.insert(QByteArray(reinterpret_cast<const char *>(reply->body.searchReply.mac), 6));
        } else {
            // Waits only when the list was empty, so replies that are already there are taken back
            // to back.
            QTest::qWait(20);
        }
    }
    QVERIFY(found.contains(kSw1));
    QVERIFY(found.contains(kSw2));
}

void TestWinPcapController::getReturnsAgentText_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("sw1") << kSw1 << QByteArray("Rev.2.01.05");
    QTest::newRow("sw2") << kSw2 << QByteArray("Rev.1.00.02");
}

void TestWinPcapController::getReturnsAgentText()
{
    QFETCH(QByteArray, mac);
    QFETCH(QByteArray, text);
    const StParamRequest request = MakeGet("firmware-revision");
    StParamReply reply;
    // Filled with a pattern so that a field the engine forgets to set is not 0 by chance.
    std::memset(&reply, 0xA5, sizeof(reply));
    // Held to the end of the test, which makes no other locked call.
    std::lock_guard<std::mutex> lock(m_controller->RequestLock());
    QCOMPARE(m_controller->ParamRequest(&request, &reply, Mac(mac), 0), 0);
    QCOMPARE(reply.status, 0);
    QCOMPARE(reply.valueKind, static_cast<int32_t>(KALDO_VALUE_OCTETS));
    // The length comes from octetLength; the text need not end in a NUL.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(reply.value.octets), reply.octetLength), text);
    // Two results are kept apart: ParamRequest tells whether an answer came, and this check turns
    // the status inside the answer into a result code.
    QCOMPARE(CWinPcapController::CheckParamReplyStatus(&reply, FindParamByName("firmware-revision"), 2), 0);
}

void TestWinPcapController::setReachesAgent()
{
    const StParamTableEntry *entry = FindParamByName("system-name");
    QVERIFY(entry);
    // Checked first because the engine answers an unsupported request itself with a return value
    // of 0, and the set would then be missing from the switch without a clear reason.
    QVERIFY2(IsModelSupportParam(Mac(kSw1), entry->m_id, 0), "the scenario's model must support a set of system-name");
    // Empties the simulator's records, so that the one set found below must be this one.
    Sim(QStringLiteral("clear"));
    StParamRequest request;
    std::memset(&request, 0, sizeof(request));
    // Operation 0 is a set; the simulator reports the same number back below.
    request.operation = 0;
    request.paramId = entry->m_id;
    request.valueKind = KALDO_VALUE_OCTETS;
    const QByteArray name("rack-7 core");
    std::memcpy(request.value.octets, name.constData(), static_cast<size_t>(name.size()));
    request.valueLength = name.size();
    StParamReply reply;
    {
        std::lock_guard<std::mutex> lock(m_controller->RequestLock());
        QCOMPARE(m_controller->ParamRequest(&request, &reply, Mac(kSw1), 0), 0);
    }
    QCOMPARE(reply.status, 0);
    const QJsonArray sets = Sim(QStringLiteral("sets sw1")).value(QStringLiteral("sets")).toArray();
    QCOMPARE(sets.size(), 1);
    const QJsonObject set = sets.at(0).toObject();
    QCOMPARE(set.value(QStringLiteral("key")).toString(), QStringLiteral("system-name"));
    QCOMPARE(set.value(QStringLiteral("operation")).toInt(), 0);
    // Compared as hex, so each byte of the value counts, the blank in the name included.
    QCOMPARE(set.value(QStringLiteral("value")).toObject().value(QStringLiteral("hex")).toString(),
             QString::fromLatin1(name.toHex()));
}

void TestWinPcapController::silentAgentRetriesWithCancels_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("attempts");
    QTest::newRow("retried") << 0 << 2; // serial-number: get retries 1
    QTest::newRow("flags 1: one attempt") << 1 << 1;
}

// Measures a request that gets no answer in two ways: by the time it takes, and by the frames that
// a capture at the far end saw. The capture has to run before the request starts and be finished
// before its rows are read.
void TestWinPcapController::silentAgentRetriesWithCancels()
{
    QFETCH(int, flags);
    QFETCH(int, attempts);
    const QString nearMac = CSimSession::MacText(m_session.NearMac());
    CFarCapture capture;
    QString captureError;
    // The filter keeps only frames sent by the engine's own address. The duration makes the
    // capture end by itself after 60 s, well beyond the two attempts of 3 s.
    QVERIFY2(capture.Start(m_session.Link(), QStringLiteral("ether src ") + nearMac,
                           {QStringLiteral("frame.time_epoch"), QStringLiteral("data.data")}, &captureError,
                           {QStringLiteral("-a"), QStringLiteral("duration:60")}),
             qPrintable(captureError));

    const StParamRequest request = MakeGet("serial-number", flags);
    StParamReply reply;
    QElapsedTimer timer;
    timer.start();
    int ret = 0;
    {
        std::lock_guard<std::mutex> lock(m_controller->RequestLock());
        // The lock is released before the slower work on the capture.
        ret = m_controller->ParamRequest(&request, &reply, Mac(kSw2), 0);
    }
    const qint64 elapsed = timer.elapsed();
    // The last cancel left before the request returned.
    QVERIFY2(capture.Finish(&captureError), qPrintable(captureError));

    // QCOMPARE wants both sides to be of one type, hence the casts.
    QCOMPARE(static_cast<quint32>(ret), static_cast<quint32>(TZN_RET_TRANSFER_TIMEOUT));
    // Each attempt waits its whole 3 s before the cancel; the upper bound only
    // catches a request that never gave up (the wire order below counts the
    // attempts).
    QVERIFY2(elapsed >= attempts * 3000 - 50 && elapsed < attempts * 3000 + 30000,
             qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));

    // Expected on the wire: request, cancel, request, cancel ... all requests with one sequence.
    QStringList order;
    // Gathers the numbers of the requests only; those of the cancels are not judged.
    QSet<qint64> sequences;
    for (const QStringList &fields : capture.Rows()) {
        int kind = 0;
        int tag = 0;
        qint64 sequence = 0;
        QVERIFY2(ReadPdu(QByteArray::fromHex(fields.at(1).toLatin1()), &kind, &sequence, &tag),
                 qPrintable(fields.join(QLatin1Char(' '))));
        // The body tag is 0x60 combined with the subtype: 0x68 is subtype 8, the parameter
        // request, and 0x66 is subtype 6, the cancel.
        if (kind == 0 && tag == 0x68) {
            order << QStringLiteral("request");
            sequences.insert(sequence);
        } else if (kind == 0 && tag == 0x66) {
            order << QStringLiteral("cancel");
        }
    }
    QStringList expected;
    for (int i = 0; i < attempts; ++i)
        expected << QStringLiteral("request") << QStringLiteral("cancel");
    QCOMPARE(order, expected);
    // A retry repeats the number of the first attempt, unlike the busy rounds of setInitRequest,
    // which take a new one each time.
    QCOMPARE(sequences.size(), 1);
}

// For a model that does not support the parameter the engine returns 0 and fills in the reply
// itself with status 6, without putting anything on the wire.
void TestWinPcapController::unsupportedParameterSendsNothing()
{
    QVERIFY(!IsModelSupportParam(Mac(kNoGroup), FindParamByName("firmware-revision")->m_id, 2));
    Sim(QStringLiteral("clear"));
    const StParamRequest request = MakeGet("firmware-revision");
    StParamReply reply;
    // The pattern shows that the engine really writes the fields compared below.
    std::memset(&reply, 0xA5, sizeof(reply));
    {
        std::lock_guard<std::mutex> lock(m_controller->RequestLock());
        QCOMPARE(m_controller->ParamRequest(&request, &reply, Mac(kNoGroup), 0), 0);
    }
    QCOMPARE(reply.status, 6);
    QCOMPARE(reply.octetLength, 0);
    // Made by the engine, not a device: no value, value kind 0.
    QCOMPARE(reply.valueKind, 0);
    // Gives a frame sent by mistake the time to reach the simulator's log before the log is found
    // empty.
    QTest::qWait(200);
    QCOMPARE(SimLog().size(), 0);
}

void TestWinPcapController::refusalStatuses_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("result");
    QTest::newRow("8") << QStringLiteral("8") << 8 << static_cast<int>(TZN_RET_INVALID_ARGUMENT);
    QTest::newRow("9") << QStringLiteral("9") << 9 << static_cast<int>(TZN_RET_TRANSFER_NO_FILE);
    // Status 6 is not an error to the caller: it is the same status the engine gives for an
    // unsupported parameter.
    QTest::newRow("6") << QStringLiteral("6") << 6 << 0;
}

void TestWinPcapController::refusalStatuses()
{
    QFETCH(QString, behaviour);
    QFETCH(int, status);
    QFETCH(int, result);
    QVERIFY(Sim(QStringLiteral("behaviour sw1 %1 firmware-revision").arg(behaviour)).value(QStringLiteral("ok")).toBool());
    const StParamRequest request = MakeGet("firmware-revision");
    StParamReply reply;
    int ret = 0;
    {
        std::lock_guard<std::mutex> lock(m_controller->RequestLock());
        ret = m_controller->ParamRequest(&request, &reply, Mac(kSw1), 0);
    }
    // Put back before the first comparison, because a failing one leaves the function and sw1
    // would go on refusing in later tests.
    Sim(QStringLiteral("behaviour sw1 normal firmware-revision"));
    // A refusal is still an answer, so the request itself succeeds and only the status tells of
    // it.
    QCOMPARE(ret, 0);
    QCOMPARE(reply.status, status);
    QCOMPARE(CWinPcapController::CheckParamReplyStatus(&reply, FindParamByName("firmware-revision"), 2), result);
}

void TestWinPcapController::replyFromWrongMacIgnored()
{
    // sw1 answers, but in the name of sw2: the engine must not take it.
    QVERIFY(Sim(QStringLiteral("reply_source sw1 02:10:00:00:00:02")).value(QStringLiteral("ok")).toBool());
    // With flags 1 there is one attempt, so the expected time-out comes after a single wait.
    const StParamRequest request = MakeGet("firmware-revision", 1);
    StParamReply reply;
    int ret = 0;
    {
        std::lock_guard<std::mutex> lock(m_controller->RequestLock());
        ret = m_controller->ParamRequest(&request, &reply, Mac(kSw1), 0);
    }
    // Reset before the comparison, so that a failure does not leave sw1 answering under the wrong
    // address.
    Sim(QStringLiteral("reply_source sw1 own"));
    QCOMPARE(static_cast<quint32>(ret), static_cast<quint32>(TZN_RET_TRANSFER_TIMEOUT));
    // With its own source again the same request succeeds.
    std::lock_guard<std::mutex> lock(m_controller->RequestLock());
    QCOMPARE(m_controller->ParamRequest(&request, &reply, Mac(kSw1), 0), 0);
    QCOMPARE(reply.status, 0);
}

// Fetches a value that the scenario splits in two. Each request names the part it wants, and a
// reply whose part field is 1 says that another part follows.
void TestWinPcapController::extFuncMultiPart()
{
    const int32_t id = FindParamByName("status-kaldo-info")->m_id;
    QVERIFY(IsModelSupportParam(Mac(kSw1), id, 2));
    std::lock_guard<std::mutex> lock(m_controller->RequestLock());
    QList<QList<QVariant>> parts;
    // The limit of four, twice what the scenario holds, ends the loop even if the replies went on
    // promising more.
    for (int32_t part = 0; part < 4; ++part) {
        StExtFuncRequest request = {0, part, 2, id, nullptr};
        StExtFuncReply reply;
        std::memset(&reply, 0, sizeof(reply));
        QCOMPARE(m_controller->ExtFuncRequest(&request, &reply, Mac(kSw1)), 0);
        QCOMPARE(reply.status, 0);
        QList<QVariant> values;
        for (int i = 0; i < reply.elementCount; ++i) {
            const StKaldoElement &element = reply.elements[i];
            // Integers and octet strings are kept as different variant types, so a value that
            // arrives with the wrong kind fails the comparison.
            if (element.valueKind == KALDO_VALUE_INTEGER)
                values << QVariant(static_cast<qlonglong>(element.value.integer));
            else
                values << QVariant(QByteArray(reinterpret_cast<const char *>(element.value.octets), element.octetLength));
        }
        // The element array belongs to the caller once the request has succeeded, and each part
        // brings its own.
        std::free(reply.elements);
        parts << values;
        if (reply.part != 1)
            break;
    }
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(0), (QList<QVariant>{qlonglong(1), qlonglong(2), QByteArray("unit1")}));
    QCOMPARE(parts.at(1), (QList<QVariant>{qlonglong(3), QByteArray("unit2")}));
}

void TestWinPcapController::firmwareTransfer_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("length");
    // Each entry is block number and length. 1100 bytes are 512 + 512 + 76, and an empty block
    // ends the transfer, also when the last full block fits exactly, as with 1024 bytes.
    QTest::addColumn<QString>("blocks");
    QTest::newRow("kind 0, 1024 bytes") << 0 << 1024 << QStringLiteral("0:512 1:512 2:0");
    QTest::newRow("kind 5, 1100 bytes") << 5 << 1100 << QStringLiteral("0:512 1:512 2:76 3:0");
}

void TestWinPcapController::firmwareTransfer()
{
    QFETCH(int, kind);
    QFETCH(int, length);
    QFETCH(QString, blocks);
    QByteArray image(length, '\0');
    for (int i = 0; i < length; ++i)
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    const uint8_t *data = reinterpret_cast<const uint8_t *>(image.constData());
    // The progress records are shared by both rows, so those of the earlier transfer must go
    // first.
    m_services.ClearProgress();
    // The start for kind 5 takes the image as well, because it carries the first 512 bytes, which
    // the switch reports below as "head".
    StTznRetWithSwitchResult start = kind == 0 ? m_controller->FwupInitRequest(Mac(kSw1))
                                               : m_controller->FwupExInitRequest(Mac(kSw1), data, length);
    QCOMPARE(start.result, 0);
    StTznRetWithSwitchResult done = kind == 0 ? m_controller->FwupDataRequest(Mac(kSw1), data, length)
                                              : m_controller->FwupExDataRequest(Mac(kSw1), data, length);
    QCOMPARE(done.result, 0);
    QCOMPARE(done.otherError, 0);
    // The maximum and the number of reports follow different rules. For 1024 bytes the maximum is
    // 1024 / 512 + 1 = 3 with 1535 / 512 = 2 reports; for 1100 bytes both are 3. The empty last
    // block makes no report.
    QCOMPARE(m_services.FwMax(), length / 512 + 1);
    QCOMPARE(m_services.FwCounts().size(), (length + 511) / 512);

    const QJsonObject fw = Sim(QStringLiteral("firmware sw1")).value(QStringLiteral("firmware")).toObject();
    QCOMPARE(fw.value(QStringLiteral("kind")).toInt(), kind);
    QStringList seen;
    for (const QJsonValue &block : fw.value(QStringLiteral("blocks")).toArray())
        seen << QStringLiteral("%1:%2").arg(block.toArray().at(0).toInt()).arg(block.toArray().at(1).toInt());
    QCOMPARE(seen.join(QLatin1Char(' ')), blocks);
    QCOMPARE(fw.value(QStringLiteral("image")).toString().toLatin1(), image.toHex());
    if (kind == 5)
        QCOMPARE(fw.value(QStringLiteral("head")).toString().toLatin1(), image.left(512).toHex());

    // An empty image is refused with result 2, even directly after a good transfer to the same
    // switch.
    StTznRetWithSwitchResult bad = m_controller->FwupDataRequest(Mac(kSw1), data, 0);
    QCOMPARE(bad.result, 2);
}

// Checks that the fields of both exchanges survive encoding and decoding: the simulated switch
// sends back the start value, then the block with its number and bytes.
void TestWinPcapController::fileTransferExchanges()
{
    StFileTransferStart start;
    std::memset(&start, 0, sizeof(start));
    start.a = 1;
    start.b = 2;
    start.value.integer = 4096;
    start.valueKind = KALDO_VALUE_INTEGER;
    StFileTransferStartReply startReply;
    std::memset(&startReply, 0, sizeof(startReply));
    QCOMPARE(m_controller->FileTranInitRequest(Mac(kSw1), &start, &startReply), 0);
    QCOMPARE(startReply.status, 0);
    QCOMPARE(startReply.value.integer, qint64(4096));

    StFileTransferData block;
    std::memset(&block, 0, sizeof(block));
    block.b = 7;
    for (int i = 0; i < 300; ++i)
        block.data[i] = static_cast<uint8_t>(i * 13);
    block.dataLength = 300;
    StFileTransferData blockReply;
    // The pattern differs from what is expected, so the values below must come from the reply.
    std::memset(&blockReply, 0xA5, sizeof(blockReply));
    QCOMPARE(m_controller->FileTranDataRequest(Mac(kSw1), &block, &blockReply), 0);
    QCOMPARE(blockReply.a, 0);
    QCOMPARE(blockReply.b, 7);
    QCOMPARE(blockReply.dataLength, 300);
    QCOMPARE(std::memcmp(blockReply.data, block.data, 300), 0);
}

// The configuration file exchanges against the simulated switch's file: the
// scenario's file reads back block by block, and a write with the file's CRC
// is kept and read back.
void TestWinPcapController::configReadAndWrite()
{
    // Reads the whole file and appends it to out. A failing QCOMPARE returns only from this lambda
    // and not from the test, so the caller has to ask currentTestFailed after each use.
    auto readFile = [this](QByteArray *out) {
        StFileTransferStart start;
        std::memset(&start, 0, sizeof(start));
        start.a = 2;
        start.valueKind = KALDO_VALUE_INTEGER;
        start.value.integer = 2;
        StFileTransferStartReply startReply;
        QCOMPARE(m_controller->FileTranInitRequest(Mac(kSw1), &start, &startReply), 0);
        QCOMPARE(startReply.status, 0);
        // Blocks are numbered from 1. The limit of 20 turns a switch that never sends an empty
        // block into a failure instead of an endless loop.
        for (int block = 1; block <= 20; ++block) {
            StFileTransferData request;
            std::memset(&request, 0, sizeof(request));
            request.b = block;
            StFileTransferData reply;
            QCOMPARE(m_controller->FileTranDataRequest(Mac(kSw1), &request, &reply), 0);
            QCOMPARE(reply.b, block);
            // An empty block marks the end of the file.
            if (reply.dataLength == 0)
                return;
            out->append(reinterpret_cast<const char *>(reply.data), reply.dataLength);
        }
        QFAIL("the read did not end");
    };
    QByteArray read;
    readFile(&read);
    if (QTest::currentTestFailed())
        return;
    // Size and seed are those of sw1's "config" entry in the scenario.
    QCOMPARE(read, CSimSession::SeededBytes(700, 9));

    const QByteArray file = CSimSession::SeededBytes(600, 4);
    const QByteArray crc = CSimSession::Crc32Bytes(file);
    StFileTransferStart start;
    std::memset(&start, 0, sizeof(start));
    // A write start carries the four CRC bytes as octets, where the read start above carries an
    // integer.
    start.valueKind = KALDO_VALUE_OCTETS;
    start.octetLength = 4;
    std::memcpy(start.value.octets, crc.constData(), 4);
    StFileTransferStartReply startReply;
    QCOMPARE(m_controller->FileTranInitRequest(Mac(kSw1), &start, &startReply), 0);
    QCOMPARE(startReply.status, 0);
    // The comparison is <= so that the transfer ends with a block shorter than 512 bytes. 600
    // bytes go out as 512 and 88; a file of exactly 1024 bytes would get an empty third block.
    for (int block = 1, offset = 0; offset <= file.size(); ++block, offset += 512) {
        StFileTransferData request;
        std::memset(&request, 0, sizeof(request));
        request.b = block;
        request.dataLength = qMin(512, file.size() - offset);
        std::memcpy(request.data, file.constData() + offset, static_cast<size_t>(request.dataLength));
        StFileTransferData reply;
        QCOMPARE(m_controller->FileTranDataRequest(Mac(kSw1), &request, &reply), 0);
        QCOMPARE(reply.a, 0);
        QCOMPARE(reply.b, block);
    }
    const QJsonObject report = Sim(QStringLiteral("config sw1")).value(QStringLiteral("config")).toObject();
    // The switch works out the CRC over what it received and compares it with the one from the
    // start request.
    QCOMPARE(report.value(QStringLiteral("crc_ok")).toBool(), true);

    // Needed because readFile appends to what the array already holds.
    read.clear();
    readFile(&read);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(read, file);
}

// The windowed bulk exchanges: a busy start reply carries the proposal, only
// the last block of each window and the final block are answered, and the
// simulated switch checks size and CRC.
void TestWinPcapController::bulkTransferWindows()
{
    // 3000 bytes at 1452 per block make three blocks: 1452, 1452 and 96.
    const QByteArray file = CSimSession::SeededBytes(3000, 8);
    const QByteArray crc = CSimSession::Crc32Bytes(file);
    StBulkTransferStart start;
    std::memset(&start, 0, sizeof(start));
    start.b = 1;
    start.c = file.size();
    start.valueKind = KALDO_VALUE_OCTETS;
    start.octetLength = 4;
    std::memcpy(start.value.octets, crc.constData(), 4);
    start.e = 100;
    start.f = 1452;
    StBulkTransferStartReply startReply;
    // The scenario lets the switch be busy for one start, and this first answer brings the 1 and
    // 512 of its "propose" entry.
    QCOMPARE(m_controller->BulkFileTransferInit(Mac(kSw1), &start, &startReply), 0);
    QCOMPARE(startReply.a, 2);
    QCOMPARE(startReply.fragmentCount, 1);
    QCOMPARE(startReply.f, 512);
    // The same start sent again is accepted, now with the scenario's window of 2 and the block
    // size that was asked for.
    QCOMPARE(m_controller->BulkFileTransferInit(Mac(kSw1), &start, &startReply), 0);
    QCOMPARE(startReply.a, 0);
    QCOMPARE(startReply.fragmentCount, 2);
    QCOMPARE(startReply.f, 1452);

    std::unique_ptr<StBulkTransferDataReply> reply(new StBulkTransferDataReply);
    int number = 0;
    for (int offset = 0; offset < file.size(); offset += 1452) {
        StBulkTransferData block;
        std::memset(&block, 0, sizeof(block));
        block.b = ++number;
        block.dataLength = qMin(1452, file.size() - offset);
        std::memcpy(block.data, file.constData() + offset, static_cast<size_t>(block.dataLength));
        // With a window of 2 only even blocks are answered. Blocks 1 and 3 are sent without
        // waiting; the empty block after the loop gets the answer that covers block 3.
        const bool awaited = number % 2 == 0;
        QCOMPARE(m_controller->BulkFileTransfer(Mac(kSw1), &block, reply.get(), awaited, 0, 1000), 0);
    }
    // A block of zeros without data ends the transfer, and its reply carries the switch's verdict
    // in status.
    StBulkTransferData last;
    std::memset(&last, 0, sizeof(last));
    QCOMPARE(m_controller->BulkFileTransfer(Mac(kSw1), &last, reply.get(), true, 0, 2000), 0);
    QCOMPARE(reply->status, 0);

    const QJsonObject report = Sim(QStringLiteral("bulk sw1")).value(QStringLiteral("bulk")).toObject();
    // Both starts reached the switch, the one answered as busy and the accepted one.
    QCOMPARE(report.value(QStringLiteral("starts")).toArray().size(), 2);
    QCOMPARE(report.value(QStringLiteral("size")).toInt(), file.size());
    QCOMPARE(report.value(QStringLiteral("crc_ok")).toBool(), true);
    QCOMPARE(report.value(QStringLiteral("data_sha256")).toString().toLatin1(),
             QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex());
}

void TestWinPcapController::notificationReachesEventQueue()
{
    StEventData event;
    // Empties the queue first, since an event left by an earlier test would otherwise be taken for
    // the one sent below.
    while (m_controller->GetEventData(&event) == TZN_RET_EVENT_TAKEN) {
    }
    QVERIFY(Sim(QStringLiteral("notify sw1 21 4")).value(QStringLiteral("ok")).toBool()); // link down, port 4
    int ret = TZN_RET_EVENT_NONE;
    QElapsedTimer timer;
    timer.start();
    // The result is stored within the condition so that the check after the loop can tell an event
    // from a run-out time.
    while ((ret = m_controller->GetEventData(&event)) != TZN_RET_EVENT_TAKEN && timer.elapsed() < 30000)
        QTest::qWait(10);
    QCOMPARE(static_cast<quint32>(ret), static_cast<quint32>(TZN_RET_EVENT_TAKEN));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(event.deviceMac), 6), kSw1);
    QCOMPARE(event.port, 4);
}

void TestWinPcapController::busyInitialisationGivesUp()
{
    // A switch that is not busy accepts at once; this is the contrast to sw3 below.
    QCOMPARE(m_controller->setInitRequest(Mac(kSw1)), 0);

    // Far below the scenario's 1000 busy answers, so it is the engine that ends the exchange.
    m_controller->SetBusyLimit(3);
    Sim(QStringLiteral("clear"));
    QElapsedTimer timer;
    timer.start();
    const int ret = m_controller->setInitRequest(Mac(kSw3));
    const qint64 elapsed = timer.elapsed();
    // Set back ahead of the checks, as a failing one would leave the shared controller with the
    // short limit.
    m_controller->SetBusyLimit(CWinPcapController::kInitRetries + 1);
    QCOMPARE(ret, -1);
    // Three busy rounds with the pause between them, never sooner; that it
    // gave up after three is the count of requests below.
    QVERIFY2(elapsed >= 1900, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
    QSet<int> sequences;
    int requests = 0;
    for (const QJsonValue &value : SimLog()) {
        const QJsonObject entry = value.toObject();
        // The simulator logs an initialisation request as kind 0, subtype 12.
        if (entry.value(QStringLiteral("kind")).toInt() == 0 && entry.value(QStringLiteral("subtype")).toInt() == 12) {
            ++requests;
            sequences.insert(entry.value(QStringLiteral("seq")).toInt());
        }
    }
    QCOMPARE(requests, 3);
    QCOMPARE(sequences.size(), 3); // each busy round takes a new number
}

void TestWinPcapController::abortEndsBusyPause()
{
    // The switch stays busy; the engine pauses a second between its rounds
    // and would go on for a minute. An abort ends the pause it is in.
    Sim(QStringLiteral("clear"));
    // Starts at 1, which is neither the 0 of success nor the -1 of giving up.
    std::atomic<int> ret{1};
    // Declared before the thread and so destroyed after it: the flag is cleared only when the
    // caller has ended.
    const auto resetAbort = qScopeGuard([this] { m_controller->SetRequestAbort(0); });
    // The second function raises the abort, so that the thread can end even if a check leaves the
    // test early.
    CScopedThread caller([&]() { ret.store(m_controller->setInitRequest(Mac(kSw3))); },
                         [&] { m_controller->SetRequestAbort(1); });
    // Counts the initialisation requests that the switch has logged so far; each comparison adds 0
    // or 1.
    const auto rounds = [&] {
        int requests = 0;
        for (const QJsonValue &value : SimLog()) {
            const QJsonObject entry = value.toObject();
            requests += entry.value(QStringLiteral("kind")).toInt() == 0 && entry.value(QStringLiteral("subtype")).toInt() == 12;
        }
        return requests;
    };
    // A second round proves that the engine was told "busy" and went through a pause, so the abort
    // meets it in that cycle.
    QVERIFY(WaitUntil([&] { return rounds() >= 2; }, 30000));
    const int before = rounds();
    m_controller->SetRequestAbort(1);
    caller.Join();
    m_controller->SetRequestAbort(0);
    QCOMPARE(ret.load(), -1);
    // At most the round that the log had not shown yet and one sent before
    // the abort came; the minute's other rounds are never sent.
    const int seen = rounds();
    QVERIFY2(seen <= before + 2, qPrintable(QStringLiteral("%1 rounds, %2 before the abort").arg(seen).arg(before)));
}

// The caller's thread holds the request lock for its whole wait. The abort is set from this thread
// without the lock; if it needed the lock, it would come only after the time-out.
void TestWinPcapController::abortEndsWait()
{
    const StParamRequest request = MakeGet("serial-number");
    StParamReply reply;
    // The 1 stands for "not returned yet" and is checked just before the abort.
    std::atomic<int> ret{1};
    Sim(QStringLiteral("clear"));
    // Left when the test ends, whichever way: after the caller has been joined.
    const auto resetAbort = qScopeGuard([this] { m_controller->SetRequestAbort(0); });
    CScopedThread caller(
        [&]() {
            std::lock_guard<std::mutex> lock(m_controller->RequestLock());
            ret.store(m_controller->ParamRequest(&request, &reply, Mac(kSw2), 0));
        },
        [&] { m_controller->SetRequestAbort(1); });
    // The abort comes while the request waits: once the silent switch has it.
    const QString sw2 = CSimSession::MacText(kSw2);
    // Looks for a parameter request (subtype 8) addressed to sw2. The limit of 5 s stays below the
    // 6 s that the two attempts of 3 s take together.
    QVERIFY(WaitUntil(
        [&] {
            for (const QJsonValue &value : SimLog()) {
                const QJsonObject entry = value.toObject();
                if (entry.value(QStringLiteral("subtype")).toInt() == 8
                    && entry.value(QStringLiteral("dst")).toString() == sw2)
                    return true;
            }
            return false;
        },
        5000));
    QCOMPARE(ret.load(), 1); // still waiting
    m_controller->SetRequestAbort(1);
    caller.Join();
    m_controller->SetRequestAbort(0);
    // Ended by the abort: the time-out the silent switch would have run into
    // gives its own code. How soon after the abort: bench_winpcap_controller.
    QCOMPARE(ret.load(), -1);
    // Later exchanges work again.
    const StParamRequest get = MakeGet("firmware-revision");
    // Can be taken here because the joined thread has released it.
    std::lock_guard<std::mutex> lock(m_controller->RequestLock());
    QCOMPARE(m_controller->ParamRequest(&get, &reply, Mac(kSw1), 0), 0);
}

TZN_TEST_GUILESS_MAIN(TestWinPcapController)
void TestWinPcapController::forgedRepliesOfOtherKindsAreDropped_data()
{
    // Kind and subtype are those of the request; the spoofer uses them to recognise it on the wire
    // and to leave out its proper reply, subtype + 1.
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("subtype");
    QTest::newRow("extended function") << "ext" << 3 << 0;
    QTest::newRow("parameter get") << "param" << 0 << 8;
    QTest::newRow("bulk start") << "bulk" << 8 << 0;
    QTest::newRow("file transfer start") << "file" << 2 << 2;
    QTest::newRow("firmware start") << "firmware" << 0 << 2;
}

void TestWinPcapController::forgedRepliesOfOtherKindsAreDropped()
{
    // A switch that no agent plays, so nobody answers; another host on the
    // link sees each request (they go to group addresses, the bulk ones past
    // it) and answers it in that switch's name, with the live sequence
    // number, with every reply kind except the right one.
    QFETCH(QString, request);
    QFETCH(int, kind);
    QFETCH(int, subtype);
    // A raw socket at the far end, used both to watch the requests and to send the forged frames.
    const int farSocket = m_session.Link().OpenRawSocket(CNetnsLink::eFar);
    QVERIFY(farSocket >= 0);
    // Half the real time-outs: long enough on a loaded machine for the host
    // to see each request and forge its answers inside the wait.
    QVERIFY(m_controller->SetTimeoutPercent(50) == 0);

    const QByteArray nearMac = m_session.NearMac();
    const QByteArray group15 = QByteArray::fromHex("035bc700e815");
    std::atomic<bool> stop{false};
    std::atomic<int> forged{0};
    // Until the join below, no check that could leave the function may stand in between:
    // destroying a std::thread that is still joinable ends the program.
    std::thread spoofer([&]() {
        QByteArray frame(2048, '\0');
        while (!stop.load()) {
            // The wait of 20 ms keeps the loop coming back to the stop flag when no frame arrives.
            pollfd fd{farSocket, POLLIN, 0};
            if (::poll(&fd, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(farSocket, frame.data(), size_t(frame.size()), 0);
            // The source address lies in bytes 6 to 11, behind the destination. Only frames from
            // the engine are answered, and so not the forged ones, which carry kGhost as their
            // source.
            if (got <= 14 || frame.mid(6, 6) != nearMac)
                continue;
            int seenKind = -1;
            qint64 sequence = 0;
            int tag = 0;
            // The tag is 0x60 combined with the subtype, so a parameter get, subtype 8, is matched
            // by 0x68 and a cancel with 0x66 is passed over.
            if (!ReadPdu(frame.mid(14, int(got) - 14), &seenKind, &sequence, &tag) || seenKind != kind
                || tag != (0x60 | subtype))
                continue;
            for (const StForgedReply &reply : ForgedReplies()) {
                if (reply.kind == kind && reply.subtype == subtype + 1)
                    continue; // the one that would answer it
                // Replies of kind 8 go straight to the engine's address, the others to a group
                // address, and the two use different type bytes.
                const bool unicast = reply.kind == 8;
                QByteArray out = (unicast ? nearMac : group15) + kGhost;
                out.append(char(0xE8)).append(char(unicast ? 0x13 : 0x12));
                // Device address and sequence number are the ones the engine waits for, which
                // leaves kind and subtype as the only grounds for dropping the reply.
                out += der::pdu(reply.kind, sequence, kGhost, nearMac, der::app(reply.subtype, reply.body));
                // 60 bytes is the smallest Ethernet frame without its checksum, and shorter ones
                // are filled up with zeros.
                if (out.size() < 60)
                    out.append(QByteArray(60 - out.size(), '\0'));
                if (CNetnsLink::SendRawFrame(farSocket, out))
                    ++forged;
            }
        }
    });

    int ret = 0;
    if (request == "ext") {
        const int32_t id = FindParamByName("status-kaldo-info")->m_id;
        StExtFuncRequest ext = {0, 0, 2, id, nullptr};
        StExtFuncReply reply;
        std::memset(&reply, 0, sizeof(reply));
        std::lock_guard<std::mutex> lock(m_controller->RequestLock());
        ret = m_controller->ExtFuncRequest(&ext, &reply, Mac(kGhost));
        // The array would belong to this caller only if a reply had been taken.
        if (ret == 0)
            std::free(reply.elements);
    } else if (request == "param") {
        const StParamRequest get = MakeGet("firmware-revision");
        StParamReply reply;
        std::lock_guard<std::mutex> lock(m_controller->RequestLock());
        ret = m_controller->ParamRequest(&get, &reply, Mac(kGhost), 0);
    } else if (request == "bulk") {
        StBulkTransferStart start;
        std::memset(&start, 0, sizeof(start));
        start.valueKind = KALDO_VALUE_OCTETS; // the image's CRC-32
        start.octetLength = 4;
        StBulkTransferStartReply reply;
        ret = m_controller->BulkFileTransferInit(Mac(kGhost), &start, &reply);
    } else if (request == "file") {
        StFileTransferStart start;
        std::memset(&start, 0, sizeof(start));
        start.valueKind = KALDO_VALUE_OCTETS; // the file's CRC-32
        start.octetLength = 4;
        StFileTransferStartReply reply;
        ret = m_controller->FileTranInitRequest(Mac(kGhost), &start, &reply);
    } else if (request == "firmware") {
        ret = m_controller->FwupInitRequest(Mac(kGhost)).result;
    }
    stop.store(true);
    // The thread must have ended before the socket is closed, as it still reads from and writes to
    // that descriptor.
    spoofer.join();
    ::close(farSocket);
    // Back to the full time-outs before the checks, which may leave the function.
    m_controller->SetTimeoutPercent(100);

    // The list holds eleven replies and one is left out, so a single request seen already gives
    // ten. Fewer would mean that the engine was not put to the test.
    QVERIFY2(forged.load() >= 10, qPrintable(QStringLiteral("%1 replies forged").arg(forged.load())));
    // No forged reply was taken: the request ran out of time as with no answer at all.
    QCOMPARE(static_cast<quint32>(ret), static_cast<quint32>(TZN_RET_TRANSFER_TIMEOUT));
}

void TestWinPcapController::timeoutPercentShortensWaits()
{
    // A device that never answers: one extended-function part (2000 ms, no retry) at 5 %
    // ends after about 100 ms, and the engine returns to the real time-out.
    QCOMPARE(m_controller->GetTimeoutPercent(), 100);
    // Values outside the range are refused with 2 and must leave the percentage as it was.
    QCOMPARE(m_controller->SetTimeoutPercent(0), 2);
    QCOMPARE(m_controller->SetTimeoutPercent(101), 2);
    const int32_t id = FindParamByName("status-kaldo-info")->m_id;
    StExtFuncRequest ext = {0, 0, 2, id, nullptr};
    StExtFuncReply reply;
    std::memset(&reply, 0, sizeof(reply));
    // Sets the percentage and times one request. The clock starts only once the lock is held, so
    // waiting for the lock does not count as part of the time-out.
    auto timed = [&](int percent, qint64 *elapsed) {
        m_controller->SetTimeoutPercent(percent);
        std::lock_guard<std::mutex> lock(m_controller->RequestLock());
        QElapsedTimer timer;
        timer.start();
        const int ret = m_controller->ExtFuncRequest(&ext, &reply, Mac(kGhost));
        *elapsed = timer.elapsed();
        return ret;
    };
    qint64 shortWait = 0;
    qint64 realWait = 0;
    const int shortRet = timed(5, &shortWait);
    // Run last so that the shared controller is left at 100 % for the tests that follow.
    const int realRet = timed(100, &realWait);
    QCOMPARE(static_cast<quint32>(shortRet), static_cast<quint32>(TZN_RET_TRANSFER_TIMEOUT));
    QCOMPARE(static_cast<quint32>(realRet), static_cast<quint32>(TZN_RET_TRANSFER_TIMEOUT));
    // Neither wait ends before its time-out. The shortened one also ends
    // before the real one could have: a wait that ignored the percentage
    // would take the whole 2000 ms.
    QVERIFY2(shortWait >= 95 && shortWait < 2000, qPrintable(QString::number(shortWait)));
    QVERIFY2(realWait >= 2000, qPrintable(QString::number(realWait)));
}

void TestWinPcapController::unknownFunctionLogsItsIdInCapitals()
{
    TznLogCapture::Install();
    TznLogCapture::Clear();
    // An id without an entry gives 0 and one log line, with the id padded to eight capital hex
    // digits.
    QCOMPARE(CWinPcapController::GetExtFuncTimeout(0xABCD), 0);
    QCOMPARE(CWinPcapController::GetExtFuncTimeout(272), 2000);
    const QStringList lines = TznLogCapture::LogLines();
    // The capture is taken away before the checks, which could leave the function with it still
    // installed.
    TznLogCapture::Restore();
    const QString expected = QStringLiteral("CWinPcapController::GetExtFuncTimeout() this func set case FuncID:0x0000ABCD");
    QCOMPARE(lines.filter(expected).size(), 1);
    // Only one such line in all: the known id 272 must not log anything.
    QVERIFY2(lines.filter(QStringLiteral("FuncID:")).size() == 1, qPrintable(lines.join('\n')));
}

// Waits until the adapter watcher has begun and ended one whole look at the
// adapters after this call.
bool TestWinPcapController::WaitForWatcherPoll()
{
    // One more poll is not enough. If the count is 7, a look already under way ends as number 8
    // and may have read the adapters before the change; number 9 surely began after this call.
    const uint64_t polls = m_controller->AdapterWatcherPolls();
    return WaitUntil([&] { return m_controller->AdapterWatcherPolls() >= polls + 2; }, 30000, WaitTurn::Sleep);
}

// A link-down notification of sw1 for the port, sent now, reaches the event
// queue (other events are passed over).
bool TestWinPcapController::NotificationArrives(int port)
{
    // Returns early when the simulator refuses the command, rather than waiting 30 s for an event
    // that was not sent.
    if (!Sim(QStringLiteral("notify sw1 21 %1").arg(port)).value(QStringLiteral("ok")).toBool())
        return false;
    StEventData event;
    return WaitUntil(
        [&] {
            // Each call takes an event off the queue, so those of other ports are lost to later
            // callers. The event is looked at only after the result says that one was taken.
            return m_controller->GetEventData(&event) == TZN_RET_EVENT_TAKEN
                   && QByteArray(reinterpret_cast<const char *>(event.deviceMac), 6) == kSw1 && event.port == port;
        },
        30000, WaitTurn::Sleep);
}

void TestWinPcapController::captureFollowsOnlyItsOwnInterface_data()
{
    // Steps of `ip` in the near namespace: {near} is the chosen interface,
    // {mac} its own hardware address.
    QTest::addColumn<QList<QStringList>>("steps");
    // True where the steps change the interface itself, so that the capture has to be opened
    // again.
    QTest::addColumn<bool>("reopened");
    // A container's veth pair, say.
    const QStringList other = {"link", "add", "tznw0", "type", "veth", "peer", "name", "tznw1"};
    // Covers the whole life of a foreign interface; deleting one end of a veth pair removes its
    // peer too.
    QTest::newRow("another interface comes, changes and goes")
        << QList<QStringList>{other,
                              {"link", "set", "tznw0", "up"},
                              {"link", "set", "tznw1", "up"},
                              {"addr", "add", "198.51.100.1/24", "dev", "tznw0"},
                              {"link", "set", "tznw0", "down"},
                              {"link", "del", "tznw0"}}
        << false;
    // The capture works on the link below IP, so the addresses of its own interface do not matter
    // to it either.
    QTest::newRow("the chosen interface gets and loses addresses")
        << QList<QStringList>{{"addr", "add", "198.51.100.9/24", "dev", "{near}"},
                              {"addr", "add", "203.0.113.9/24", "dev", "{near}"},
                              {"addr", "del", "198.51.100.9/24", "dev", "{near}"},
                              {"addr", "del", "203.0.113.9/24", "dev", "{near}"}}
        << false;
    QTest::newRow("the chosen interface goes down and up")
        << QList<QStringList>{{"link", "set", "{near}", "down"}, {"link", "set", "{near}", "up"}} << true;
    // The second step brings the old address back, so the closing get runs with the same hardware
    // address as before.
    QTest::newRow("the chosen interface changes its hardware address")
        << QList<QStringList>{{"link", "set", "{near}", "address", "02:99:00:00:00:01"},
                              {"link", "set", "{near}", "address", "{mac}"}}
        << true;
}

// The capture is opened again only when what it captures on changed: a
// reopen loses what arrives meanwhile, a reply or a notification that no
// switch sends twice. Every other change of the PC's interfaces leaves it
// open while requests and notifications cross the link.
void TestWinPcapController::captureFollowsOnlyItsOwnInterface()
{
    QFETCH(QList<QStringList>, steps);
    QFETCH(bool, reopened);
    CNetnsLink &link = m_session.Link();
    const QString nearNs = link.Namespace(CNetnsLink::eNear);
    const QString nearIf = link.Interface(CNetnsLink::eNear);
    const QString nearMac = CSimSession::MacText(link.Mac(CNetnsLink::eNear));
    QVERIFY(WaitForWatcherPoll());   // earlier changes are behind us
    // Starts with an empty log, so that the requests counted at the end are those of this row.
    QVERIFY(m_session.Clear());
    // The count runs on over the controller's whole life; only the difference from here on is
    // judged.
    const uint64_t opensBefore = m_controller->CaptureOpenCount();

    // Where the capture must stay open, gets run back to back for as long
    // as the interfaces change.
    std::atomic<bool> stop{false};
    std::atomic<int> gets{0};
    std::atomic<int> failed{0};
    const StParamRequest get = MakeGet("firmware-revision");
    // Stays empty in the rows with a reopen, where a get may fail while the interface is changing.
    std::unique_ptr<CScopedThread> traffic;
    if (!reopened) {
        traffic.reset(new CScopedThread(
            [&] {
                while (!stop.load()) {
                    StParamReply reply;
                    // Taken anew for each get and released between them.
                    std::lock_guard<std::mutex> lock(m_controller->RequestLock());
                    if (m_controller->ParamRequest(&get, &reply, Mac(kSw1), 0) != 0 || reply.status != 0)
                        failed.fetch_add(1);
                    gets.fetch_add(1);
                }
            },
            [&] { stop.store(true); }));
    }
    // Puts the interface back whichever way the test ends. The results are ignored on purpose,
    // since in most rows tznw0 does not exist at this point.
    const auto cleanup = qScopeGuard([&] {
        CNetnsLink::RunIp({"-n", nearNs, "link", "del", "tznw0"});
        CNetnsLink::RunIp({"-n", nearNs, "link", "set", nearIf, "address", nearMac});
        CNetnsLink::RunIp({"-n", nearNs, "link", "set", nearIf, "up"});
    });

    // Each step uses a port of its own, so a notification still on its way from the step before
    // cannot pass for the present one.
    int port = 1;
    // Taken by value, because the placeholders are replaced in the copy.
    for (QStringList step : qAsConst(steps)) {
        step.replaceInStrings(QStringLiteral("{near}"), nearIf);
        step.replaceInStrings(QStringLiteral("{mac}"), nearMac);
        QString output;
        QVERIFY2(CNetnsLink::RunIp(QStringList{"-n", nearNs} + step, &output), qPrintable(step.join(' ') + output));
        // Makes the watcher see each step by itself; otherwise "down" and "up" could both fall
        // between two looks and go unnoticed.
        QVERIFY(WaitForWatcherPoll());
        if (!reopened) {
            QVERIFY2(NotificationArrives(port), qPrintable(QStringLiteral("after: ") + step.join(' ')));
            ++port;
        }
    }
    // Destroying the thread object ends the traffic, so that neither the counters nor the log
    // change while they are read below.
    stop.store(true);
    traffic.reset();

    const uint64_t opens = m_controller->CaptureOpenCount() - opensBefore;
    if (!reopened) {
        QCOMPARE(opens, uint64_t(0));
        // Without this check, traffic that never ran would pass the test with no failures.
        QVERIFY(gets.load() > 0);
        QCOMPARE(failed.load(), 0);
        // No get was sent twice: no reply was lost.
        QStringList seqs;
        for (const QJsonValue &entry : SimLog()) {
            const QJsonObject request = entry.toObject();
            if (request.value(QStringLiteral("kind")).toInt() == 0 && request.value(QStringLiteral("subtype")).toInt() == 8)
                seqs << CSimSession::JsonText(request.value(QStringLiteral("seq")));
        }
        // A retry repeats its sequence number. The numbers 5, 6, 6, 7 would be four requests but
        // only three different ones, which tells of a lost reply.
        const int sent = seqs.size();
        seqs.removeDuplicates();
        QCOMPARE(seqs.size(), sent);
    } else {
        // Only a lower bound, since both steps of a row may lead to a reopen of their own.
        QVERIFY2(opens >= 1, qPrintable(QString::number(opens)));
        // And it captures again: a get is answered.
        StParamReply reply;
        std::lock_guard<std::mutex> lock(m_controller->RequestLock());
        QCOMPARE(m_controller->ParamRequest(&get, &reply, Mac(kSw1), 0), 0);
        QCOMPARE(reply.status, 0);
    }
}

#include "tst_winpcap_controller.moc"
