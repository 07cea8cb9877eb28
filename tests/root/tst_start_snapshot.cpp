#include "tznmonitor.h"

#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The snapshot named on the command line is copied over the saved one with
// real files in a private folder: only a complete copy may replace it.
class TestStartSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void copy_data();
    void copy();
};

namespace {
const QByteArray kSaved("saved snapshot");

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(data), qint64(data.size()));
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A body larger than one copy chunk, so the copy takes several reads.
QByteArray LargeBody()
{
    QByteArray data;
    for (int i = 0; data.size() < 300 * 1024; ++i)
        data += QByteArray::number(i) + ',';
    return data;
}
} // namespace

void TestStartSnapshot::copy_data()
{
    // source: a name in the folder, or an absolute path; "=target" is the
    // saved snapshot itself.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("sourceData"); // written to the source when not empty
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("expectOk");
    QTest::addColumn<QByteArray>("expectTarget");

    QTest::newRow("missing source") << "absent.nms" << QByteArray() << true << false << kSaved;
    QTest::newRow("folder as source") << "folder" << QByteArray() << true << false << kSaved;
    // Opens like a regular file, but its first read fails (even for root).
    QTest::newRow("source read fails") << "/proc/self/mem" << QByteArray() << true << false << kSaved;
    if (::geteuid() != 0)
        QTest::newRow("source without read permission") << "locked.nms" << QByteArray("new") << true << false
                                                        << kSaved;
    QTest::newRow("source is the snapshot") << "=target" << QByteArray() << true << true << kSaved;
    QTest::newRow("source is the snapshot by another name") << "link.nms" << QByteArray() << true << true
                                                            << kSaved;
    QTest::newRow("good copy replaces") << "other.nms" << LargeBody() << true << true << LargeBody();
    QTest::newRow("good copy creates") << "other.nms" << QByteArray("new") << false << true << QByteArray("new");
}

void TestStartSnapshot::copy()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, sourceData);
    QFETCH(bool, targetExists);
    QFETCH(bool, expectOk);
    QFETCH(QByteArray, expectTarget);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("snapshot.nms"));
    if (targetExists)
        WriteFile(target, kSaved);

    if (source == QLatin1String("=target")) {
        source = target;
    } else if (source == QLatin1String("folder")) {
        source = dir.filePath(source);
        QVERIFY(QDir().mkdir(source));
    } else if (source == QLatin1String("link.nms")) {
        source = dir.filePath(QStringLiteral("sub/../link.nms"));
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("sub"))));
        QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("link.nms"))));
    } else if (!QDir::isAbsolutePath(source)) {
        source = dir.filePath(source);
        if (!sourceData.isEmpty())
            WriteFile(source, sourceData);
        if (source.endsWith(QLatin1String("locked.nms")))
            QVERIFY(QFile::setPermissions(source, QFileDevice::WriteOwner));
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    QString error;
    QCOMPARE(TZNmonitor::CopySnapshotFile(source, target, &error), expectOk);
    QCOMPARE(error.isEmpty(), expectOk);
    QCOMPARE(ReadFile(target), expectTarget);

    // No temporary file is left behind, whatever the outcome.
    QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (!targetExists && expectOk)
        after.removeOne(QStringLiteral("snapshot.nms"));
    QCOMPARE(after, before);
}

TZN_TEST_GUILESS_MAIN(TestStartSnapshot)
#include "tst_start_snapshot.moc"
