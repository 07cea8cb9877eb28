// Replays the vendor list fuzzer's committed corpus through the reader's
// property (fuzz/oui_file_input.h): every file read by the program's own
// reader into a new store, each listed OUI naming its first entry's vendor
// (the maker's own OUIs the maker), and no name for an OUI not listed. The
// seeds named valid-* list at least one OUI.

#include "oui_file_input.h"

#include <QDir>
#include <QFile>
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
    const QDir dir(QStringLiteral(TZN_SOURCE_DIR "/fuzz/corpus/oui_file"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY2(files.size() >= 10, qPrintable(dir.path()));
    int valid = 0;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        const QByteArray bytes = file.readAll();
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

QTEST_GUILESS_MAIN(TestOuiCorpus)
#include "tst_oui_corpus.moc"
