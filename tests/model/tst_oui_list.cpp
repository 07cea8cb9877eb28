// The vendor list: the grammar of oui.txt on small fixtures, where the file
// is looked for, and the real IEEE list resolving OUIs exactly as grep finds
// them in it.

#include "model_info.h"
#include "private_home.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// From the ieee-data package, so it may be absent: lookedForInOrder adapts its expected result to
// that, and realListMatchesGrep skips.
const QString kSystemList = QStringLiteral("/usr/share/ieee-data/oui.txt");

// Six hex digits plus three fixed bytes make a six-byte address: "001122" gives 00 11 22 0a 0b 0c.
QByteArray Mac(const char *ouiHex)
{
    return QByteArray::fromHex(QByteArray(ouiHex) + "0a0b0c");
}

// Truncating matters because the grammar rows reuse one path: a shorter fixture must not keep the
// tail of a longer one. The file closes on return, so the bytes are flushed before a model reads
// them.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// The tests share only the temporary home. Each builds its own CModelInfo, so no entries carry
// over from one test or data row to the next.
class TestOuiList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void grammar_data();
    void grammar();
    void makerOwnOuisWin();
    void lookedForInOrder();
    void realListMatchesGrep();

private:
    QTemporaryDir m_home;
};

// The home is switched before GetFolderPath(1) is asked, so that the oui.txt written later does
// not land in the user's own folder.
void TestOuiList::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(UsePrivateHome(m_home.path()));
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
}

// Qt Test runs this after each test and each data row, failed ones included, so a list left by an
// aborted lookedForInOrder cannot reach a later test. The file is usually absent, hence the
// ignored result.
void TestOuiList::cleanup()
{
    QFile::remove(GetFolderPath(1) + QStringLiteral("/oui.txt"));
}

void TestOuiList::grammar_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("name");

    const QByteArray header = "OUI/MA-L\tOrganization\r\n";
    // The "(hex)" line carries a different name to prove that only the "(base 16)" line counts;
    // the CR must not end up in the name.
    QTest::newRow("entry") << header + "00-11-22   (hex)\t\tIgnored Name\r\n001122     (base 16)\t\tAcme Ltd.\r\n"
                           << Mac("001122") << "Acme Ltd.";
    QTest::newRow("lower-case digits") << header + "a0b1c2     (base 16)\t\tLower\n" << Mac("a0b1c2") << "Lower";
    QTest::newRow("first of two wins") << header + "001122 (base 16) First\n001122 (base 16) Second\n"
                                       << Mac("001122") << "First";
    QTest::newRow("empty name") << header + "001122     (base 16)\n" << Mac("001122") << "";
    // The sole entry stands on the first line, which is skipped as the header, so the lookup finds
    // nothing.
    QTest::newRow("header never parsed") << QByteArray("001122 (base 16) Header\n") << Mac("001122") << "";
    QTest::newRow("four digits stop the reading")
        << header + "001122 (base 16) Before\n0011 (base 16) Bad\n334455 (base 16) After\n" << Mac("334455") << "";
    QTest::newRow("entries before a bad line stay")
        << header + "001122 (base 16) Before\n0011 (base 16) Bad\n" << Mac("001122") << "Before";
    // Converting digit pairs as signed numbers would turn "-1", "00", "11" into ff 00 11, so that
    // is the address looked up.
    QTest::newRow("sign is no digit") << header + "-10011 (base 16) Signed\n" << Mac("ff0011") << "";
    QTest::newRow("unknown OUI") << header + "001122 (base 16) Acme\n" << Mac("001123") << "";
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + header + "001122 (base 16) Acme\n" << Mac("001122")
                                     << "Acme";
}

void TestOuiList::grammar()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, mac);
    QFETCH(QString, name);
    const QString path = m_home.path() + QStringLiteral("/fixture.txt");
    QVERIFY(WriteBytes(path, file));
    CModelInfo model;
    // Reading returns 0 even for the rows with a malformed line: the bad line ends the reading but
    // is not an error.
    QCOMPARE(model.ReadOuiFile(path), 0);
    QCOMPARE(model.GetOuiMakerName(mac), name);
    model.StopRequestAllThread();
}

// The fixture gives 025BC7 to another name and leaves out the other two OUIs, yet all three must
// resolve to the built-in name.
void TestOuiList::makerOwnOuisWin()
{
    const QString path = m_home.path() + QStringLiteral("/fixture.txt");
    QVERIFY(WriteBytes(path, "header\n025BC7 (base 16) Someone Else\n"));
    CModelInfo model;
    QCOMPARE(model.ReadOuiFile(path), 0);
    for (const char *oui : {"025bc7", "129e36", "226a1d"})
        QCOMPARE(model.GetOuiMakerName(Mac(oui)), QStringLiteral("Ostrel Corporation"));
    // Seven bytes are no MAC address: even a built-in OUI at the front gives no name.
    QCOMPARE(model.GetOuiMakerName(Mac("025bc7") + 'x'), QString());
    QCOMPARE(model.GetOuiMakerName(QByteArray()), QString());
    QCOMPARE(model.ReadOuiFile(m_home.path() + QStringLiteral("/missing.txt")), int(TZN_RET_OUI_FILE_OPEN));
    model.StopRequestAllThread();
}

void TestOuiList::lookedForInOrder()
{
    // The data folder's list comes before the system's.
    QVERIFY(WriteBytes(GetFolderPath(1) + QStringLiteral("/oui.txt"), "header\n001122 (base 16) Local List\n"));
    {
        CModelInfo model;
        QCOMPARE(model.ReadOuiFile(), 0);
        QCOMPARE(model.GetOuiMakerName(Mac("001122")), QStringLiteral("Local List"));
        model.StopRequestAllThread();
    }
    QFile::remove(GetFolderPath(1) + QStringLiteral("/oui.txt"));
    CModelInfo model;
    const int expected = QFile::exists(kSystemList) ? 0 : int(TZN_RET_OUI_FILE_OPEN);
    QCOMPARE(model.ReadOuiFile(), expected);
    model.StopRequestAllThread();
}

void TestOuiList::realListMatchesGrep()
{
    if (!QFile::exists(kSystemList))
        QSKIP("the IEEE list (package ieee-data) is not installed");
    QFile file(kSystemList);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> ouis;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // "(hex)" lines are passed over; a "(base 16)" line starts with its six digits.
        if (line.contains("(base 16)"))
            ouis << line.left(6);
    }
    // Also keeps first(), last() and bounded() below from meeting an empty list.
    QVERIFY(ouis.size() > 1000);

    CModelInfo model;
    QCOMPARE(model.ReadOuiFile(kSystemList), 0);
    // A spread sample plus random ones; grep on the file is the judge.
    QList<QByteArray> sample{ouis.first(), ouis.last()};
    // Evenly spaced indexes between the two ends: with 3101 entries, 100, 200 and so on to 3000.
    for (int i = 1; i <= 30; ++i)
        sample << ouis.at(i * (ouis.size() - 1) / 31);
    for (int i = 0; i < 20; ++i)
        sample << ouis.at(QRandomGenerator::global()->bounded(ouis.size()));
    for (const QByteArray &oui : qAsConst(sample)) {
        QProcess grep;
        // -m1 takes the first match, as the model does for a repeated OUI; -a keeps grep printing
        // lines even if it takes the file for binary.
        grep.start(QStringLiteral("grep"),
                   {QStringLiteral("-m1"), QStringLiteral("-a"), QStringLiteral("^") + QString::fromLatin1(oui)
                        + QStringLiteral(" *(base 16)"),
                    kSystemList});
        QVERIFY(grep.waitForFinished(120000));
        const QByteArray found = grep.readAllStandardOutput();
        // 9 is the length of "(base 16)"; trimming removes the tabs before the name and the line
        // end after it.
        const QString expected = QString::fromUtf8(found.mid(found.indexOf("(base 16)") + 9)).trimmed();
        const QByteArray mac = QByteArray::fromHex(oui) + QByteArray::fromHex("000001");
        // These resolve to the built-in name whatever the file says, so grep cannot judge them.
        if (CModelInfo::IsMakerOwnMac(mac))
            continue;
        QCOMPARE(model.GetOuiMakerName(mac), expected);
    }
    model.StopRequestAllThread();
}

TZN_TEST_GUILESS_MAIN(TestOuiList)
#include "tst_oui_list.moc"
