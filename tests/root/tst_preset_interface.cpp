// scripts/preset_interface.py, which names the chosen interface in a user's
// settings file before the monitor starts: QSettings must read the MAC back
// as the six bytes of "NetworkIF", and every other setting must survive.

#include "test_main.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Runs the Python script as a child process on an INI file in a new temporary folder, then reads
// the result back through QSettings. The starting file is written by QSettings too, so the script
// meets that class's own escaping and sections. One test goes through a table of starting states,
// the other makes a single run with extra number arguments. Both end by counting the keys, which
// catches stray entries that the checks of single values would miss.
class TestPresetInterface : public QObject
{
    Q_OBJECT
private slots:
    void preset_data();
    void preset();
    void presetNumbers();
};

namespace {
// Bytes that QSettings writes escaped, and one that ends a value.
const QByteArray kGeometry = QByteArray::fromHex("01d9d0cb0003000000000000ff00293b5c0a0d22");

void FillWithQSettings(const QString &path, bool general, bool oldChoice, bool otherSection)
{
    // The destructor writes the file out on return, so it is complete before the script starts.
    QSettings s(path, QSettings::IniFormat);
    if (general)
        s.setValue(QStringLiteral("geometry"), kGeometry);
    if (oldChoice)
        s.setValue(QStringLiteral("NetworkIF"), QByteArray::fromHex("0a0b0c0d0e0f"));
    if (otherSection) {
        s.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 5);
        // The same key name inside a group: a script that looked for the name alone would
        // overwrite this one.
        s.setValue(QStringLiteral("Other/NetworkIF"), QStringLiteral("keep"));
    }
}
} // namespace

void TestPresetInterface::preset_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("general");
    QTest::addColumn<bool>("oldChoice");
    QTest::addColumn<bool>("otherSection");
    QTest::addColumn<QString>("mac");
    // With no file the other three flags must stay false, because preset() skips the filling but
    // still derives its expected values from them.
    QTest::newRow("no file yet") << false << false << false << false << QStringLiteral("02:d1:00:00:00:01");
    QTest::newRow("other settings") << true << true << false << true << QStringLiteral("02:d1:00:00:00:01");
    QTest::newRow("an earlier choice") << true << true << true << true << QStringLiteral("00:1a:2b:3c:4d:5e");
    // Bytes that are awkward in an INI value: 30 and 39 are hex digits right after an escaped ff,
    // 0a is a line feed, 5c a backslash and 29 a closing parenthesis.
    QTest::newRow("only other sections") << true << false << false << true << QStringLiteral("ff:30:39:0a:5c:29");
    QTest::newRow("only the choice") << true << false << true << false << QStringLiteral("02:00:00:00:00:00");
}

void TestPresetInterface::preset()
{
    QFETCH(bool, exists);
    QFETCH(bool, general);
    QFETCH(bool, oldChoice);
    QFETCH(bool, otherSection);
    QFETCH(QString, mac);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The subfolder does not exist yet, so in the row without a file the script has to create it
    // as well.
    const QString path = dir.filePath(QStringLiteral("Ostrel/Quorvane.conf"));
    if (exists)
        FillWithQSettings(path, general, oldChoice, otherSection);

    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/scripts/preset_interface.py"), path, mac});
    // This is also false when python3 cannot be started, so the exit code below comes from a real
    // run.
    QVERIFY(py.waitForFinished(20000));
    QCOMPARE(py.exitCode(), 0);

    QSettings s(path, QSettings::IniFormat);
    QCOMPARE(s.status(), QSettings::NoError);
    // remove() changes mac itself, which is harmless only because the script has already been
    // given it.
    QCOMPARE(s.value(QStringLiteral("NetworkIF")).toByteArray(),
             QByteArray::fromHex(mac.remove(QLatin1Char(':')).toLatin1()));
    QCOMPARE(s.value(QStringLiteral("geometry")).toByteArray(), general ? kGeometry : QByteArray());
    QCOMPARE(s.value(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave")).toInt(), otherSection ? 5 : 0);
    QCOMPARE(s.value(QStringLiteral("Other/NetworkIF")).toString(), otherSection ? QStringLiteral("keep") : QString());
    // An earlier choice adds nothing, as it is replaced: that row expects 1 + 1 + 2 = 4 keys. The
    // count also tells a missing number from a stored 0.
    QCOMPARE(s.allKeys().size(), 1 + (general ? 1 : 0) + (otherSection ? 2 : 0));
}

// Settings given as Group/Name=number: a group's value is replaced, a new
// group is added, and the rest stays.
void TestPresetInterface::presetNumbers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Ostrel/Quorvane.conf"));
    FillWithQSettings(path, true, true, true);
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/scripts/preset_interface.py"), path,
              QStringLiteral("02:d1:00:00:00:01"), QStringLiteral("BasicConfigInfo/MoniTimeIntSlave=2"),
              QStringLiteral("BasicConfigInfo/MoniTimeIntTermInfo=30"), QStringLiteral("Extra/Count=7")});
    QVERIFY(py.waitForFinished(20000));
    QCOMPARE(py.exitCode(), 0);
    QSettings s(path, QSettings::IniFormat);
    QCOMPARE(s.status(), QSettings::NoError);
    QCOMPARE(s.value(QStringLiteral("NetworkIF")).toByteArray(), QByteArray::fromHex("02d100000001"));
    QCOMPARE(s.value(QStringLiteral("geometry")).toByteArray(), kGeometry);
    QCOMPARE(s.value(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave")).toInt(), 2);
    QCOMPARE(s.value(QStringLiteral("BasicConfigInfo/MoniTimeIntTermInfo")).toInt(), 30);
    QCOMPARE(s.value(QStringLiteral("Extra/Count")).toInt(), 7);
    QCOMPARE(s.value(QStringLiteral("Other/NetworkIF")).toString(), QStringLiteral("keep"));
    // Four keys from the start, with MoniTimeIntSlave changed from 5 to 2 in place, plus the two
    // new ones.
    QCOMPARE(s.allKeys().size(), 6);
}

TZN_TEST_GUILESS_MAIN(TestPresetInterface)
#include "tst_preset_interface.moc"
