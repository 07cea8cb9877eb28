#include "kaldo_codec.h"
#include "kaldo_guarded_buffer.h"
#include "kaldo_pdu_reencode.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

// Replays the fuzzer's committed corpus through the decoder: every input is
// read from a buffer that ends at an inaccessible page, must not crash, and
// the seeds named valid-* must decode. Decoded request bodies must survive an
// encode and a second decode unchanged.
class TestKaldoCorpus : public QObject
{
    Q_OBJECT
private slots:
    void replay();
};

void TestKaldoCorpus::replay()
{
    const QDir dir(QStringLiteral(TZN_SOURCE_DIR "/fuzz/corpus/kaldo_pdu"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY2(files.size() >= 10, qPrintable(dir.path()));
    int valid = 0;
    std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        const QByteArray bytes = file.readAll();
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

QTEST_GUILESS_MAIN(TestKaldoCorpus)
#include "tst_kaldo_corpus.moc"
