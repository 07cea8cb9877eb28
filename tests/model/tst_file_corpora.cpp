// Replays the committed seeds of the fuzzers of the program's own files:
// history.csv, label_setting.nml and vlan_setting.ini, each through the
// function the program reads it with and the property its fuzzer checks
// (fuzz/*_input.h). One row per seed.

#include "corpus_files.h"
#include "history_csv_input.h"
#include "label_file_input.h"
#include "vlan_ini_input.h"

#include "test_main.h"

#include <QtTest>

class TestFileCorpora : public QObject
{
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void TestFileCorpora::replay_data()
{
    QTest::addColumn<QString>("harness");
    QTest::addColumn<QByteArray>("bytes");
    for (const QString &harness : {QStringLiteral("history_csv"), QStringLiteral("label_file"), QStringLiteral("vlan_ini")}) {
        QList<StCorpusFile> files;
        QString error;
        QVERIFY2(ReadCorpus(harness, 4, &files, &error), qPrintable(error));
        for (const auto &[name, bytes] : files)
            QTest::newRow(qPrintable(harness + QLatin1Char('/') + name)) << harness << bytes;
    }
}

void TestFileCorpora::replay()
{
    QFETCH(QString, harness);
    QFETCH(QByteArray, bytes);
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const size_t size = static_cast<size_t>(bytes.size());
    int failed = -1;
    if (harness == QLatin1String("history_csv"))
        failed = HistoryCsvInput(data, size);
    else if (harness == QLatin1String("label_file"))
        failed = LabelFileInput(data, size);
    else
        failed = VlanIniInput(data, size);
    QCOMPARE(failed, 0);
}

TZN_TEST_GUILESS_MAIN(TestFileCorpora)
#include "tst_file_corpora.moc"
