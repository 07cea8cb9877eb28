// Replays the vendor list fuzzer's committed corpus through the reader's
// property (fuzz/oui_file_input.h): every file read by the program's own
// reader into a new store, each listed OUI naming its first entry's vendor
// (the maker's own OUIs the maker), and no name for an OUI not listed. The
// seeds named valid-* list at least one OUI.

#include "corpus_files.h"
#include "oui_file_input.h"

#include "test_main.h"

#include <QTemporaryDir>
#include <QtTest>

class TestOuiCorpus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replay();

private:
    QTemporaryDir m_dir;
};

void TestOuiCorpus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    SetOuiFilePath(m_dir.filePath(QStringLiteral("oui.txt")));
}

void TestOuiCorpus::replay()
{
    QList<StCorpusFile> files;
    QString error;
    QVERIFY2(ReadCorpus(QStringLiteral("oui_file"), 10, &files, &error), qPrintable(error));
    int valid = 0;
    for (const auto &[name, bytes] : files) {
        int entries = 0;
        const int failed =
            OuiFileInput(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()), &entries);
        QVERIFY2(failed == 0, qPrintable(QStringLiteral("%1: check %2 failed").arg(name).arg(failed)));
        if (name.startsWith(QLatin1String("valid-"))) {
            QVERIFY2(entries > 0, qPrintable(name));
            ++valid;
        }
    }
    QVERIFY(valid >= 5);
}

TZN_TEST_GUILESS_MAIN(TestOuiCorpus)
#include "tst_oui_corpus.moc"
