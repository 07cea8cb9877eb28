// The library's loggers: level filtering per output, the line forms, the
// network datagrams as a UDP receiver on loopback gets them, the handling of
// failing destinations, and the raw logger's defaults and threshold.

#include "aud_log.h"

#include "test_main.h"

#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Sends one of the process's standard descriptors to a temporary file for
// the fixture's life and hands back what was written.
class FdCapture
{
public:
    // The streams are flushed first so that text still buffered from before does not end up in the
    // capture. The duplicate in m_saved keeps the original target open until restore() puts it
    // back.
    explicit FdCapture(int fd) : m_fd(fd)
    {
        fflush(nullptr);
        m_file = tmpfile();
        m_saved = dup(fd);
        dup2(fileno(m_file), fd);
    }
    ~FdCapture() { restore(); }
    // Reading ends the capture: the descriptor is restored first, which also flushes pending
    // output into the file. The rewind is needed because the descriptor and m_file share one file
    // position, which stands at the end after the writes.
    QByteArray text()
    {
        restore();
        QByteArray out;
        rewind(m_file);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, m_file)) > 0)
            out.append(buf, int(n));
        return out;
    }

private:
    // Runs from text() and again from the destructor; m_saved set to -1 makes the second call do
    // nothing. The flush must come before dup2, or text still held by stdio would go to the real
    // output and be missing from the capture.
    void restore()
    {
        if (m_saved >= 0) {
            fflush(nullptr);
            dup2(m_saved, m_fd);
            close(m_saved);
            m_saved = -1;
        }
    }
    int m_fd;
    int m_saved = -1;
    FILE *m_file = nullptr;
};

// A UDP receiver on 127.0.0.1 at a port of the kernel's choice.
class UdpReceiver
{
public:
    UdpReceiver()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays 0 in the zeroed address, which makes the kernel choose a free one.
        // getsockname below fetches the number for address().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof m_addr;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&m_addr), &len);
        // Loopback delivers within the send, so a short wait suffices.
        timeval tv{0, 50000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~UdpReceiver() { close(m_fd); }
    const sockaddr_in &address() const { return m_addr; }
    // Every datagram that arrives before the receive time-out.
    QList<QByteArray> datagrams()
    {
        QList<QByteArray> out;
        // The limit keeps a sender that does not stop from holding the test up. The buffer is
        // larger than any UDP payload, so the size of each entry is the true size of the datagram.
        for (int i = 0; i < 64; ++i) {
            char buf[65536];
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            // A time-out comes back as -1 and ends the list, so each call that drains the socket
            // waits out the 50 ms once. What was read is gone from the socket, and a later call
            // returns newer datagrams only.
            if (n < 0)
                break;
            out.append(QByteArray(buf, int(n)));
        }
        return out;
    }

private:
    int m_fd = -1;
    sockaddr_in m_addr{};
};

// Receives what the callback output delivers. Entry i of stamps belongs to entry i of texts, and
// an empty stamp stands for a message that came without one.
struct CallbackLog {
    QList<QByteArray> texts;
    QList<QByteArray> stamps;
};

void collect(aud_logger *logger, const char *ts, aud_log_level, const char *text, size_t len)
{
    // The callback has no user argument of its own; the log is found through the logger, so the
    // context must be set before a message can reach this function.
    auto *log = static_cast<CallbackLog *>(aud_logger_get_callback_context(logger));
    log->texts.append(QByteArray(text, int(len)));
    log->stamps.append(ts ? QByteArray(ts) : QByteArray());
}

// Returns the whole file from the start on each call, not just what is new. Reading to the end
// leaves the position there, so the logger can go on appending afterwards.
QByteArray readAll(FILE *f)
{
    fflush(f);
    rewind(f);
    QByteArray out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, int(n));
    return out;
}

} // namespace

class TestAudLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultsWriteNothing();
    void filterPerOutput_data();
    void filterPerOutput();
    void maximumFollowsOutputs();
    void streamLines();
    void networkDatagrams();
    void failingDestinationKeepsText();
    void closedSocketDisablesDestination();
    void callerBuffer();
    void sharedByThreads();
    void levelParse_data();
    void levelParse();

    void rawDefaults();
    void rawThreshold_data();
    void rawThreshold();
    void rawNetwork();
};

// Qt Test calls this before each test and each data row. The raw logger keeps its settings for the
// whole process, so without the reset one test would see the flags and levels of another.
void TestAudLog::init()
{
    aud_log_raw_reset();
}

// A new logger has all outputs at level None: even with a callback attached and both standard
// descriptors watched, no message of levels 1 to 7 may appear anywhere.
void TestAudLog::defaultsWriteNothing()
{
    aud_logger *lg = aud_logger_new();
    CallbackLog cb;
    aud_logger_set_callback(lg, collect);
    aud_logger_set_callback_context(lg, &cb);
    FdCapture out(1), err(2);
    for (int level = 1; level <= 7; ++level)
        aud_log(lg, aud_log_level(level), "message %d", level);
    QVERIFY(out.text().isEmpty());
    QVERIFY(err.text().isEmpty());
    QVERIFY(cb.texts.isEmpty());
    // Rejected before formatting: no buffer was ever made.
    QVERIFY(!aud_logger_has_buffer(lg));
    QCOMPARE(aud_logger_get_timestamps(lg), unsigned(AUD_LOG_TS_DEFAULT));
    aud_logger_free(lg);
    // Logging through a null logger must simply return, even at the most severe level.
    aud_log(nullptr, AUD_LOG_CRITICAL, "no logger");
}

void TestAudLog::filterPerOutput_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("outputLevel");
    QTest::addColumn<int>("messageLevel");
    QTest::addColumn<bool>("written");
    // The names are indexed by the output number and so must keep the order of the aud_log_output
    // values.
    const char *names[] = {"network", "stdout", "stderr", "file", "debugger", "callback"};
    for (int o = 0; o < AUD_LOG_OUTPUT_COUNT; ++o) {
        if (o == AUD_LOG_OUTPUT_DEBUGGER)
            continue; // nothing on Linux reads it
        // Smaller numbers are more severe, and an output takes messages up to its own level. At
        // level 3 it writes 2 and 3 and drops 4; at level 0 even a message of level 1 is dropped.
        QTest::addRow("%s warning takes error", names[o]) << o << 3 << 2 << true;
        QTest::addRow("%s warning takes warning", names[o]) << o << 3 << 3 << true;
        QTest::addRow("%s warning drops notice", names[o]) << o << 3 << 4 << false;
        QTest::addRow("%s verbose takes critical", names[o]) << o << 7 << 1 << true;
        QTest::addRow("%s none drops critical", names[o]) << o << 0 << 1 << false;
    }
    // A message of level None is no message.
    QTest::newRow("file verbose drops none") << int(AUD_LOG_OUTPUT_FILE) << 7 << 0 << false;
}

// Attaches all the destinations in each row but gives a level to a single output, then looks at
// every destination. A message that leaks to a wrong output fails the row just as a missing one
// does.
void TestAudLog::filterPerOutput()
{
    QFETCH(int, output);
    QFETCH(int, outputLevel);
    QFETCH(int, messageLevel);
    QFETCH(bool, written);

    aud_logger *lg = aud_logger_new();
    aud_logger_set_timestamps(lg, 0);
    FILE *file = tmpfile();
    aud_logger_set_file(lg, file);
    CallbackLog cb;
    aud_logger_set_callback(lg, collect);
    aud_logger_set_callback_context(lg, &cb);
    UdpReceiver rx;
    QCOMPARE(aud_logger_set_net_address(lg, 0, &rx.address()), AUD_SUCCESS);
    // Only the output under test gets a level; every other one must stay
    // silent whatever the row.
    QCOMPARE(aud_logger_set_output_level(lg, aud_log_output(output), aud_log_level(outputLevel)), AUD_SUCCESS);

    QByteArray outText, errText;
    {
        // The captures live in a block of their own so that standard output and error are back in
        // place before a failing comparison has something to print.
        FdCapture out(1), err(2);
        aud_log(lg, aud_log_level(messageLevel), "the message");
        outText = out.text();
        errText = err.text();
    }
    const QByteArray fileText = readAll(file);
    const QList<QByteArray> net = rx.datagrams();

    // Each line compares "something arrived" with "this output was meant to get it", so it covers
    // both the expected text and the expected silence.
    QCOMPARE(!net.isEmpty(), written && output == AUD_LOG_OUTPUT_NETWORK);
    QCOMPARE(!outText.isEmpty(), written && output == AUD_LOG_OUTPUT_STDOUT);
    QCOMPARE(!errText.isEmpty(), written && output == AUD_LOG_OUTPUT_STDERR);
    QCOMPARE(!fileText.isEmpty(), written && output == AUD_LOG_OUTPUT_FILE);
    QCOMPARE(!cb.texts.isEmpty(), written && output == AUD_LOG_OUTPUT_CALLBACK);
    aud_logger_free(lg);
    // The file belongs to the test, not to the logger, and is closed once the logger that writes
    // to it is gone.
    fclose(file);
}

// The maximum is the highest level among the outputs. It is what lets a message be dropped before
// it is formatted, so it has to follow every change of a level, downwards too.
void TestAudLog::maximumFollowsOutputs()
{
    aud_logger *lg = aud_logger_new();
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_FILE, AUD_LOG_DEBUG);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_STDERR, AUD_LOG_WARNING);
    QCOMPARE(aud_logger_get_max_level(lg), AUD_LOG_DEBUG);
    // Lowering the highest output lowers the maximum to the next one.
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_FILE, AUD_LOG_NONE);
    QCOMPARE(aud_logger_get_max_level(lg), AUD_LOG_WARNING);
    // Setting the level of the logger overwrites that of each output, including those that were
    // given one of their own before.
    aud_logger_set_level(lg, AUD_LOG_INFO);
    for (int o = 0; o < AUD_LOG_OUTPUT_COUNT; ++o)
        QCOMPARE(aud_logger_get_output_level(lg, aud_log_output(o)), AUD_LOG_INFO);
    // Output numbers run from 0 to 5 and levels from 0 to 7, so 6 and 9 are just outside the
    // ranges and must be refused.
    QCOMPARE(aud_logger_set_output_level(lg, aud_log_output(6), AUD_LOG_INFO), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_FILE, aud_log_level(9)), AUD_ERR_INVALIDPARAMETER);
    aud_logger_free(lg);
}

void TestAudLog::streamLines()
{
    aud_logger *lg = aud_logger_new();
    FILE *file = tmpfile();
    aud_logger_set_file(lg, file);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_FILE, AUD_LOG_VERBOSE);
    aud_logger_set_output_timestamp(lg, AUD_LOG_TS_FILE, 0);
    aud_log(lg, AUD_LOG_WARNING, "no newline %d", 1);
    aud_log(lg, AUD_LOG_ERROR, "has newline\n");
    // This call takes the text as it is: the "%d" has to arrive unchanged, whereas aud_log would
    // treat it as a format.
    aud_log_text(lg, AUD_LOG_VERBOSE, "plain %d text");
    aud_log(lg, AUD_LOG_INFO, "%s", ""); // empty: nothing
    // A newline is added to the first message and not doubled after the second, and the empty
    // message leaves no line at all, not even its level name.
    QCOMPARE(readAll(file), QByteArray("Warning no newline 1\nError has newline\nVerbose plain %d text\n"));

    // With the time stamp: the month, day and time of the given time.
    aud_logger_set_output_timestamp(lg, AUD_LOG_TS_FILE, 1);
    // A fresh file, because readAll returns everything written so far and the lines above would be
    // part of it.
    FILE *file2 = tmpfile();
    aud_logger_set_file(lg, file2);
    const aud_utime when = {315626635, 0};
    char ts[AUD_LOG_TIMESTAMP_SIZE];
    aud_log_timestamp(&when, ts);
    // Three letters of the month, a blank, two places for the day, a blank and eight for the time:
    // 3 + 1 + 2 + 1 + 8 = 15.
    QCOMPARE(strlen(ts), size_t(15));
    QVERIFY(QRegularExpression("^[A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$").match(QString::fromLatin1(ts)).hasMatch());
    aud_log_at(lg, AUD_LOG_NOTICE, &when, "stamped");
    // The expected line is built from the library's own stamp for the same time, so the comparison
    // does not depend on the time zone of the host.
    QCOMPARE(readAll(file2), QByteArray(ts) + " Notice stamped\n");
    aud_logger_free(lg);
    fclose(file);
    fclose(file2);
}

// Checks how a message longer than one datagram is divided: a datagram holds at most 1458 bytes,
// the first one begins with the stamp and the level letter, and the next carries on with bare
// text.
void TestAudLog::networkDatagrams()
{
    aud_logger *lg = aud_logger_new();
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_NETWORK, AUD_LOG_INFO);
    aud_logger_set_output_timestamp(lg, AUD_LOG_TS_NETWORK, 0);
    UdpReceiver rx0, rx1;
    QCOMPARE(aud_logger_set_net_address(lg, 0, &rx0.address()), AUD_SUCCESS);
    QCOMPARE(aud_logger_set_net_address(lg, 1, &rx1.address()), AUD_SUCCESS);
    QVERIFY(aud_logger_net_socket(lg, 0) >= 0);

    // The running alphabet makes a lost, repeated or shifted byte at the border between datagrams
    // show up in the comparison, which a text of one letter would hide.
    QByteArray text(2000, '\0');
    for (int i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    aud_log(lg, AUD_LOG_WARNING, "%s", text.constData());

    for (UdpReceiver *rx : {&rx0, &rx1}) {
        const QList<QByteArray> d = rx->datagrams();
        QCOMPARE(d.size(), 2);
        // Three bytes of " W " leave room for 1455 of text, and the remaining 2000 - 1455 = 545 go
        // into the second datagram without a prefix.
        QCOMPARE(d[0].size(), 1458);
        QCOMPARE(d[0].left(3), QByteArray(" W "));
        QCOMPARE(d[0].mid(3), text.left(1455));
        QCOMPARE(d[1], text.mid(1455));
        QCOMPARE(d[1].size(), 545);
    }

    // With the time stamp, the first datagram begins with it and carries
    // that much less text.
    aud_logger_set_output_timestamp(lg, AUD_LOG_TS_NETWORK, 1);
    // A null address removes the destination. Its socket then reads as -1, and the message below
    // must not reach rx1.
    aud_logger_set_net_address(lg, 1, nullptr);
    QCOMPARE(aud_logger_net_socket(lg, 1), -1);
    const aud_utime when = {315626635, 0};
    char ts[AUD_LOG_TIMESTAMP_SIZE];
    aud_log_timestamp(&when, ts);
    aud_log_at(lg, AUD_LOG_ERROR, &when, "%s", text.constData());
    const QList<QByteArray> d = rx0.datagrams();
    QCOMPARE(d.size(), 2);
    // The 15 characters of the stamp and the three of " E " make 18, so the first datagram carries
    // 1440 bytes of text and the second the other 560.
    QCOMPARE(d[0], QByteArray(ts) + " E " + text.left(1458 - 18));
    QCOMPARE(d[1], text.mid(1458 - 18));
    QVERIFY(rx1.datagrams().isEmpty());
    aud_logger_free(lg);
}

void TestAudLog::failingDestinationKeepsText()
{
    // Destination 0 refuses every datagram (broadcast without permission);
    // its failure is reported while the message is half sent, and the rest
    // of the message must still reach destination 1 unchanged.
    aud_logger *lg = aud_logger_new();
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_NETWORK, AUD_LOG_WARNING);
    aud_logger_set_output_timestamp(lg, AUD_LOG_TS_NETWORK, 0);
    FILE *file = tmpfile();
    aud_logger_set_file(lg, file);
    // The file takes notices while the network output stops at warnings. The failure reports are
    // notices, so they reach the file and are not sent to the network themselves.
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_FILE, AUD_LOG_NOTICE);
    aud_logger_set_output_timestamp(lg, AUD_LOG_TS_FILE, 0);
    sockaddr_in bcast{};
    bcast.sin_family = AF_INET;
    bcast.sin_port = htons(9);
    bcast.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    UdpReceiver rx;
    QCOMPARE(aud_logger_set_net_address(lg, 0, &bcast), AUD_SUCCESS);
    QCOMPARE(aud_logger_set_net_address(lg, 1, &rx.address()), AUD_SUCCESS);
    // The descriptor is read before the message is logged, since the report names it and the last
    // check compares it with the one in use afterwards.
    const int fd0 = aud_logger_net_socket(lg, 0);

    QByteArray text(2000, 'x');
    // Byte 1500 lies in the second datagram, at offset 1500 - 1455 = 45. It shows that this part
    // still comes from the right place in the message after the report was written in between.
    text[1500] = 'Y';
    aud_log(lg, AUD_LOG_WARNING, "%s", text.constData());

    const QList<QByteArray> d = rx.datagrams();
    QCOMPARE(d.size(), 2);
    QCOMPARE(d[0], " W " + text.left(1455));
    QCOMPARE(d[1], text.mid(1455));
    // One report per failed datagram, in the file; the failing destination
    // keeps its socket.
    const QByteArray report = "Notice aud_log: network logging to 255.255.255.255:9 (fd " + QByteArray::number(fd0)
                              + ") failed: ACCES (16)\n";
    // The 2000 bytes make two datagrams, and destination 0 refuses both, hence the report twice.
    // The message itself stands before them in the file.
    QCOMPARE(readAll(file), "Warning " + text + "\n" + report + report);
    QCOMPARE(aud_logger_net_socket(lg, 0), fd0);
    aud_logger_free(lg);
    fclose(file);
}

// A socket found to be unusable is a lasting failure, unlike a refused datagram: the destination
// is dropped and its socket reads as -1, with one report at error level to say so.
void TestAudLog::closedSocketDisablesDestination()
{
    aud_logger *lg = aud_logger_new();
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_NETWORK, AUD_LOG_WARNING);
    FILE *file = tmpfile();
    aud_logger_set_file(lg, file);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_FILE, AUD_LOG_ERROR);
    aud_logger_set_output_timestamp(lg, AUD_LOG_TS_FILE, 0);
    UdpReceiver rx;
    aud_logger_set_net_address(lg, 0, &rx.address());
    // The number is kept because the logger forgets it when it disables the destination, while the
    // expected report still names it.
    const int fd = aud_logger_net_socket(lg, 0);
    // The descriptor goes away behind the logger's back.
    close(fd);
    aud_log(lg, AUD_LOG_ERROR, "lost");
    QCOMPARE(aud_logger_net_socket(lg, 0), -1);
    QCOMPARE(readAll(file), "Error lost\nError aud_log: bad network logging socket " + QByteArray::number(fd)
                                + " - network logging disabled: NOTSOCK (42)\n");
    // Later messages no longer try that destination.
    aud_log(lg, AUD_LOG_ERROR, "again");
    // The file ends with the message itself, so no second report followed it: the destination was
    // not tried again.
    QVERIFY(readAll(file).endsWith("Error again\n"));
    aud_logger_free(lg);
    fclose(file);
}

void TestAudLog::callerBuffer()
{
    aud_logger *lg = aud_logger_new();
    FILE *file = tmpfile();
    aud_logger_set_file(lg, file);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_FILE, AUD_LOG_ERROR);
    aud_logger_set_output_timestamp(lg, AUD_LOG_TS_FILE, 0);
    char mine[8];
    // A buffer without room could not even hold a terminator, so size 0 is refused and the logger
    // keeps what it had.
    QCOMPARE(aud_logger_set_buffer(lg, mine, 0), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_logger_set_buffer(lg, mine, sizeof mine), AUD_SUCCESS);
    // While the caller's buffer is in use, an owned one cannot be asked for.
    QCOMPARE(aud_logger_set_buffer_size(lg, 100), AUD_ERR_INVALIDSTATE);
    aud_log(lg, AUD_LOG_ERROR, "%s", "longer than eight");
    // Eight bytes hold seven characters and the terminator, so the message becomes "longer " with
    // its blank. The level name and the newline are written around the buffer and take no room in
    // it.
    QCOMPARE(readAll(file), QByteArray("Error longer \n"));
    QCOMPARE(QByteArray(mine), QByteArray("longer "));

    // Forgetting it without giving an owned one leaves the logger silent
    // only until it makes its own.
    aud_logger_use_buffer(lg, nullptr, 0);
    QVERIFY(!aud_logger_has_buffer(lg));
    QCOMPARE(aud_logger_set_buffer_size(lg, 32), AUD_SUCCESS);
    QCOMPARE(aud_logger_set_buffer_size(lg, 16), AUD_SUCCESS); // kept, smaller use
    aud_log(lg, AUD_LOG_ERROR, "%s", "0123456789abcdefXYZ");
    // The size last asked for counts, not the 32 of before: 16 bytes give 15 characters, up to the
    // "e".
    QVERIFY(readAll(file).endsWith("Error 0123456789abcde\n"));
    aud_logger_free(lg);
    fclose(file);
}

void TestAudLog::sharedByThreads()
{
    // The clients of one environment log from their own threads through one
    // logger and its one format buffer: every line must come out whole.
    aud_logger *lg = aud_logger_new();
    FILE *file = tmpfile();
    aud_logger_set_file(lg, file);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_FILE, AUD_LOG_INFO);
    aud_logger_set_output_timestamp(lg, AUD_LOG_TS_FILE, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since t changes and goes out of scope while the
        // threads are still running.
        threads.emplace_back([lg, t] {
            for (int i = 0; i < 500; ++i)
                aud_log(lg, AUD_LOG_INFO, "thread %d message %d %s", t, i, "abcdefghijklmnopqrstuvwxyz");
        });
    }
    // All threads have to be finished before the file is read, or lines would be missing and the
    // later fclose would take the file from under them.
    for (auto &th : threads)
        th.join();
    const QList<QByteArray> lines = readAll(file).split('\n');
    // Four threads with 500 lines each make 2000, and the split adds an empty piece after the last
    // newline.
    QCOMPARE(lines.size(), 2001);
    QRegularExpression form("^Info thread [0-3] message [0-9]+ abcdefghijklmnopqrstuvwxyz$");
    // The order of the lines is left open, as it depends on the scheduler. What counts is that
    // each one fits the form from start to end, without a piece of another.
    for (int i = 0; i < 2000; ++i)
        QVERIFY2(form.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
    aud_logger_free(lg);
    fclose(file);
}

// 8 is the answer for a text that is no level. Names are accepted in any case but must be
// complete, so "Warn" fails, and numbers must lie between 0 and 7.
void TestAudLog::levelParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::newRow("notice") << QByteArray("notice") << 4;
    QTest::newRow("NOTICE") << QByteArray("NOTICE") << 4;
    QTest::newRow("4") << QByteArray("4") << 4;
    QTest::newRow("0") << QByteArray("0") << 0;
    QTest::newRow("none") << QByteArray("None") << 0;
    QTest::newRow("verbose") << QByteArray("vErBoSe") << 7;
    QTest::newRow("9") << QByteArray("9") << 8;
    // This number overflows every integer type, so the row checks that it is refused and does not
    // wrap round to a valid level.
    QTest::newRow("huge number") << QByteArray("99999999999999999999999") << 8;
    QTest::newRow("loud") << QByteArray("loud") << 8;
    QTest::newRow("empty") << QByteArray("") << 8;
    QTest::newRow("prefix") << QByteArray("Warn") << 8;
}

void TestAudLog::levelParse()
{
    QFETCH(QByteArray, text);
    QFETCH(int, level);
    QCOMPARE(int(aud_log_level_parse(text.constData())), level);
    // For names the way back is checked as well: the level must give the same word again, apart
    // from its case. Digits are left out because a level has a word as its name, not a number.
    if (level <= 7 && !text.isEmpty() && !isdigit(text[0]))
        QCOMPARE(QString::fromLatin1(aud_log_level_name(aud_log_level(level))).toLower(), QString::fromLatin1(text).toLower());
}

// Relies on the reset in init(): without any setting the raw logger writes warnings and worse to
// standard error, with a time stamp and the level name followed by a colon.
void TestAudLog::rawDefaults()
{
    QCOMPARE(aud_log_raw_get_min_level(), AUD_LOG_RAW_WARNING);
    QCOMPARE(aud_log_raw_get_stream(), stderr);
    FdCapture err(2);
    aud_log_raw(AUD_LOG_RAW_NOTICE, "quiet %d", 3);
    aud_log_raw(AUD_LOG_RAW_ERROR, "loud %d", 5);
    const QByteArray text = err.text();
    // The pattern is anchored at both ends, so it also proves that the notice before the error
    // left nothing in the output.
    QVERIFY2(QRegularExpression("^[A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] Error: loud 5\n$")
                 .match(QString::fromLatin1(text))
                 .hasMatch(),
             text.constData());
}

// The threshold is the smallest level among the outputs that the flags switch on: 4 for the stream
// and 2 for the network give 2. An output that is off has no say, so "network only" gives 6
// although the stream is at 1.
void TestAudLog::rawThreshold_data()
{
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<int>("streamLevel");
    QTest::addColumn<int>("netLevel");
    QTest::addColumn<int>("threshold");
    // With nothing switched on the threshold is 8, above the levels used in these rows.
    QTest::newRow("no output") << 0u << 4 << 2 << 8;
    QTest::newRow("stderr") << 0x2u << 4 << 2 << 4;
    QTest::newRow("stderr and network") << 0x12u << 4 << 2 << 2;
    QTest::newRow("network only") << 0x10u << 1 << 6 << 6;
    // The file has no level of its own in this table; it follows the stream level of 5, and the
    // network level of 1 is ignored.
    QTest::newRow("file only") << 0x20u << 5 << 1 << 5;
    // With the system log the threshold drops to 0 whatever the other two levels are.
    QTest::newRow("system log") << 0x06u << 4 << 2 << 0;
}

void TestAudLog::rawThreshold()
{
    QFETCH(unsigned, flags);
    QFETCH(int, streamLevel);
    QFETCH(int, netLevel);
    QFETCH(int, threshold);
    aud_log_raw_set_level(aud_log_raw_level(streamLevel));
    aud_log_raw_set_net_level(aud_log_raw_level(netLevel));
    aud_log_raw_set_flags(flags);
    QCOMPARE(int(aud_log_raw_get_min_level()), threshold);
    aud_log_raw_reset();
}

void TestAudLog::rawNetwork()
{
    UdpReceiver rx;
    aud_log_raw_set_net_address(&rx.address());
    aud_log_raw_set_net_interface("lo");
    // The address and the interface are set first because switching the network output on is the
    // step that uses them: the end of this test gets its error for a bad interface from this same
    // call.
    QCOMPARE(aud_log_raw_set_flags(AUD_LOG_RAW_FLAG_NETWORK), AUD_SUCCESS);
    // The network flag alone leaves the raw logger without a stream, in contrast to its default of
    // standard error.
    QCOMPARE(aud_log_raw_get_stream(), static_cast<FILE *>(nullptr));
    aud_log_raw(AUD_LOG_RAW_DEBUG, "below the network level");
    aud_log_raw(AUD_LOG_RAW_INFO, "info %s", "line");
    // A long line is cut to the line buffer and sent with its NUL in
    // datagrams of at most 1458 bytes.
    aud_log_raw_text(AUD_LOG_RAW_ERROR, QByteArray(5000, 'z').constData());
    const QList<QByteArray> d = rx.datagrams();
    // One datagram for the info line and three for the long one. The debug line is missing because
    // it lies below the level of the network output.
    QCOMPARE(d.size(), 1 + 3);
    QCOMPARE(d[0], QByteArray("I info line", 12));
    QCOMPARE(d[1].size(), 1458);
    QCOMPARE(d[2].size(), 1458);
    // The line buffer of 4096 bytes fills two datagrams of 1458, and 4096 - 2916 = 1180 bytes
    // remain for the third.
    QCOMPARE(d[3].size(), 4096 - 2 * 1458);
    const QByteArray joined = d[1] + d[2] + d[3];
    // Of the 4096 bytes, "E " takes two and the terminator one, so 4093 of the 5000 letters are
    // left. The terminator stands at the end of the last datagram alone.
    QCOMPARE(joined, "E " + QByteArray(4093, 'z') + QByteArray(1, '\0'));

    // An interface that does not exist cannot carry the output.
    aud_log_raw_reset();
    aud_log_raw_set_net_interface("nosuchif0");
    QCOMPARE(aud_log_raw_set_flags(AUD_LOG_RAW_FLAG_NETWORK), AUD_ERR_NOTFOUND);
    aud_log_raw_reset();
}

TZN_TEST_GUILESS_MAIN(TestAudLog)
#include "tst_aud_log.moc"
