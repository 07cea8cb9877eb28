// Replays the text fuzzer's committed seeds, then a fixed run of generated
// inputs, through the same checks (fuzz/aud_text_input.h): the library's
// IPv4 and level parsers and its bounded formatting judged against the C
// library, in every build and without clang.

#include "aud_text_input.h"
#include "corpus_files.h"

#include "test_main.h"

#include <QtTest>

#include <random>

class TestAudTextCorpus : public QObject
{
    Q_OBJECT

private slots:
    void replaySeeds();
    void generatedInputs();
};

void TestAudTextCorpus::replaySeeds()
{
    QList<StCorpusFile> files;
    QString error;
    QVERIFY2(ReadCorpus(QStringLiteral("aud_text"), 5, &files, &error), qPrintable(error));
    for (const auto &[name, bytes] : files) {
        const int rc = aud_text_fuzz::AudTextCheck(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        QVERIFY2(rc == 0, qPrintable(name + QStringLiteral(": ") + QString::number(rc)));
    }
}

void TestAudTextCorpus::generatedInputs()
{
    // A fixed seed, so that a failure names an input that comes back.
    std::mt19937 gen(20260117);
    std::uniform_int_distribution<int> byte(0, 255), length(1, 96);
    for (int round = 0; round < 20000; ++round) {
        QByteArray input(length(gen), '\0');
        for (char &c : input)
            c = char(byte(gen));
        // Half the format programs favour conversions.
        if (round % 2)
            input[0] = 2;
        const int rc = aud_text_fuzz::AudTextCheck(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
        QVERIFY2(rc == 0, qPrintable(QStringLiteral("round %1 rc %2 input %3").arg(round).arg(rc).arg(QString::fromLatin1(input.toHex()))));
    }
}

TZN_TEST_GUILESS_MAIN(TestAudTextCorpus)
#include "tst_aud_text_corpus.moc"
