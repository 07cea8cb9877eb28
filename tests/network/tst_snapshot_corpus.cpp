// Replays the snapshot file fuzzer's committed corpus through the reader's
// property (fuzz/snapshot_file_input.h): every file read by the program's
// own reader, refused or read, and what was read written back and read
// again unchanged. The seeds named valid-* read without an error.

#include "corpus_files.h"
#include "private_home.h"
#include "snapshot_file_input.h"

#include "test_main.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestSnapshotCorpus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replay();

private:
    QTemporaryDir m_home;
};

void TestSnapshotCorpus::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(UsePrivateHome(m_home.path()));
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
}

void TestSnapshotCorpus::replay()
{
    QList<StCorpusFile> files;
    QString error;
    QVERIFY2(ReadCorpus(QStringLiteral("snapshot_file"), 20, &files, &error), qPrintable(error));
    int valid = 0;
    for (const auto &[name, bytes] : files) {
        int result = -1;
        const int failed = SnapshotFileInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                             static_cast<size_t>(bytes.size()), &result);
        QVERIFY2(failed == 0, qPrintable(QStringLiteral("%1: check %2 failed").arg(name).arg(failed)));
        if (name.startsWith(QLatin1String("valid-"))) {
            QVERIFY2(result == 0, qPrintable(QStringLiteral("%1: read result 0x%2").arg(name).arg(result, 0, 16)));
            ++valid;
        }
    }
    QVERIFY(valid >= 7);
}

TZN_TEST_GUILESS_MAIN(TestSnapshotCorpus)
#include "tst_snapshot_corpus.moc"
