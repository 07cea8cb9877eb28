#include "corpus_files.h"
#include "kaldo_bulk_status_input.h"
#include "kaldo_codec.h"
#include "kaldo_guarded_buffer.h"
#include "kaldo_pdu_reencode.h"
#include "kaldo_search_reply_input.h"

#include "test_main.h"

#include <QtTest>

#include <memory>

// Replays the fuzzers' committed corpora. Every input is read from a buffer
// that ends at an inaccessible page and must not crash.
// - kaldo_pdu: the seeds named valid-* must decode; decoded request bodies
//   must survive an encode and a second decode unchanged.
// - bulk_status: every reply's element array is released; the seeds named
//   valid-* parse without a refusal.
// - search_reply: every record filled keeps its texts terminated and its MAC
//   count within range.
class TestKaldoCorpus : public QObject
{
    Q_OBJECT
private slots:
    void replay();
    void replayBulkStatus();
    void replaySearchReply();
};

void TestKaldoCorpus::replay()
{
    QList<StCorpusFile> files;
    QString error;
    QVERIFY2(ReadCorpus(QStringLiteral("kaldo_pdu"), 10, &files, &error), qPrintable(error));
    int valid = 0;
    std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);
    for (const auto &[name, bytes] : files) {
        GuardedBuffer guarded(bytes);
        const int rc = CKaldoCodec::pdu_decode(message.get(), guarded.data(), guarded.size());
        int reencode = 0;
        if (rc == 0)
            reencode = KaldoCheckReencode(*message);
        KaldoReleaseDecoded(*message);
        if (name.startsWith(QLatin1String("valid-"))) {
            QVERIFY2(rc == 0, qPrintable(name));
            ++valid;
        }
        QVERIFY2(reencode == 0, qPrintable(QStringLiteral("%1: re-encode check %2").arg(name).arg(reencode)));
    }
    QVERIFY(valid >= 8);
}

void TestKaldoCorpus::replayBulkStatus()
{
    QList<StCorpusFile> files;
    QString error;
    QVERIFY2(ReadCorpus(QStringLiteral("bulk_status"), 10, &files, &error), qPrintable(error));
    int valid = 0;
    for (const auto &[name, bytes] : files) {
        GuardedBuffer guarded(bytes);
        bool allParsed = false;
        QVERIFY2(KaldoBulkStatusInput(guarded.data(), guarded.size(), &allParsed) == 0, qPrintable(name));
        if (name.startsWith(QLatin1String("valid-"))) {
            QVERIFY2(allParsed, qPrintable(name));
            ++valid;
        }
    }
    QVERIFY(valid >= 9); // one for each parser
}

void TestKaldoCorpus::replaySearchReply()
{
    QList<StCorpusFile> files;
    QString error;
    QVERIFY2(ReadCorpus(QStringLiteral("search_reply"), 4, &files, &error), qPrintable(error));
    for (const auto &[name, bytes] : files) {
        GuardedBuffer guarded(bytes);
        QVERIFY2(KaldoSearchReplyInput(guarded.data(), guarded.size()) == 0, qPrintable(name));
    }
}

TZN_TEST_GUILESS_MAIN(TestKaldoCorpus)
#include "tst_kaldo_corpus.moc"
