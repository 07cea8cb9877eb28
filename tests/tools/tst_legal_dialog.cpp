// The legal notice: the bounded character search, the line markup, and the
// notice as the window's Legal command shows it, whose licence section is
// the published LGPL 2.1 (compared by diff with the system's copy).

#include "legal_dialog.h"
#include "private_home.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {
const char kLgplPath[] = "/usr/share/common-licenses/LGPL-2.1";
}

class TestLegalDialog : public QObject
{
    Q_OBJECT
private slots:
    void strnchrStaysWithinItsLength_data();
    void strnchrStaysWithinItsLength();
    void strnchrNeverReadsPastAnUnterminatedBuffer();
    void markup_data();
    void markup();
    void legalCommandShowsThePublishedLicence();
};

void TestLegalDialog::strnchrStaysWithinItsLength_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("found");   // the position; -1 none
    QTest::newRow("first of two") << QByteArray("ab\ncd\n") << 6 << 2;
    QTest::newRow("at the last byte") << QByteArray("abc\n") << 4 << 3;
    QTest::newRow("just past the length") << QByteArray("abc\n") << 3 << -1;
    QTest::newRow("after a NUL within the length") << QByteArray("a\0b\n", 4) << 4 << 3;
    QTest::newRow("length 0") << QByteArray("\n") << 0 << -1;
    QTest::newRow("none at all") << QByteArray("abc") << 3 << -1;
}

void TestLegalDialog::strnchrStaysWithinItsLength()
{
    QFETCH(QByteArray, text);
    QFETCH(int, length);
    QFETCH(int, found);
    const char *position = text.constData();   // must be overwritten
    const int result = olib_strnchr(text.constData(), '\n', static_cast<std::size_t>(length), &position);
    if (found < 0) {
        QCOMPARE(result, kOlibStrnchrNotFound);
        QVERIFY(position == nullptr);
    } else {
        QCOMPARE(result, 0);
        QCOMPARE(position - text.constData(), static_cast<std::ptrdiff_t>(found));
    }
}

void TestLegalDialog::strnchrNeverReadsPastAnUnterminatedBuffer()
{
    // A heap block of exactly the text, with no NUL and no "\n": an
    // unbounded search runs off its end (AddressSanitizer reports it).
    constexpr std::size_t kSize = 300;
    std::unique_ptr<char[]> block(new char[kSize]);
    std::memset(block.get(), 'x', kSize);
    const char *position = block.get();
    QCOMPARE(olib_strnchr(block.get(), '\n', kSize, &position), kOlibStrnchrNotFound);
    QVERIFY(position == nullptr);
    // The formatter shows such a text as one whole line, longer than the
    // 256 characters that were once the search's length.
    QCOMPARE(FormatLegalNotice(block.get(), kSize), QStringLiteral("   ") + QString(300, QLatin1Char('x')) + '\n');
}

void TestLegalDialog::markup_data()
{
    const QString rule(80, QLatin1Char('-'));
    QTest::addColumn<QByteArray>("notice");
    QTest::addColumn<QString>("shown");
    QTest::newRow("heading, text, rule")
        << QByteArray("##* Title\nbody\n##--") << QStringLiteral("Title\n   body\n") + rule + '\n';
    QTest::newRow("ending in a newline: a last line of three blanks")
        << QByteArray("a\n") << QStringLiteral("   a\n   \n");
    QTest::newRow("empty lines are indented too") << QByteArray("a\n\nb") << QStringLiteral("   a\n   \n   b\n");
    QTest::newRow("a rule with more after its marker") << QByteArray("##-- text ##* x") << rule + '\n';
    QTest::newRow("##* without the blank is no heading") << QByteArray("##*x") << QStringLiteral("   ##*x\n");
    QTest::newRow("##- is no rule") << QByteArray("##-") << QStringLiteral("   ##-\n");
    QTest::newRow("a marker inside a line is text") << QByteArray(" ##* x") << QStringLiteral("    ##* x\n");
    QTest::newRow("empty notice") << QByteArray() << QStringLiteral("   \n");
}

void TestLegalDialog::markup()
{
    QFETCH(QByteArray, notice);
    QFETCH(QString, shown);
    QCOMPARE(FormatLegalNotice(notice.constData(), static_cast<std::size_t>(notice.size())), shown);
}

void TestLegalDialog::legalCommandShowsThePublishedLicence()
{
    // The window's workers run in a namespace of their own (when root), its
    // files in a private home.
    if (::geteuid() == 0)
        QVERIFY2(::unshare(CLONE_NEWNET) == 0, std::strerror(errno));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(UsePrivateHome(home.path()));
    QString shown;
    QString title;
    bool helpButton = true;
    bool opened = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *legal = qobject_cast<LegalDialog *>(modal)) {
            opened = true;
            shown = legal->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"))->toPlainText();
            title = legal->windowTitle();
            helpButton = legal->windowFlags() & Qt::WindowContextHelpButtonHint;
            legal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        } else {
            modal->close();   // the window's own notices (no interface)
        }
    });
    // Started first: the window may ask about its interface while it starts.
    driver.start(20);
    TZNmonitor window;
    auto *action = window.findChild<QAction *>(QStringLiteral("actionLegal"));
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    action->trigger();
    QVERIFY(opened);
    QCOMPARE(title, QStringLiteral("Legal"));
    QVERIFY(!helpButton);
    QVERIFY(window.findChildren<LegalDialog *>().isEmpty());

    // The licence section: from the first heading to the first rule; each of
    // its lines carries the markup's indent.
    const QStringList lines = shown.split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.first(), QStringLiteral("GNU Lesser General Public License, version 2.1"));
    const int rule = lines.indexOf(QString(80, QLatin1Char('-')));
    QVERIFY(rule > 1);
    QString licence;
    for (int i = 1; i < rule; ++i) {
        QVERIFY2(lines.at(i).startsWith(QLatin1String("   ")), qPrintable(lines.at(i)));
        licence += lines.at(i).mid(3) + QLatin1Char('\n');
    }
    const QString extracted = home.path() + QStringLiteral("/licence.txt");
    QFile file(extracted);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(licence.toLatin1());
    file.close();
    QProcess diff;
    diff.setProcessChannelMode(QProcess::MergedChannels);
    diff.start(QStringLiteral("diff"), {QString::fromLatin1(kLgplPath), extracted});
    QVERIFY(diff.waitForFinished(20000));
    QVERIFY2(diff.exitStatus() == QProcess::NormalExit && diff.exitCode() == 0,
             diff.readAll().left(2000).constData());

    // The Qt exception and the source offer follow, each closed by a rule.
    const QString rest = lines.mid(rule + 1).join(QLatin1Char('\n'));
    QVERIFY(rest.contains(QStringLiteral("Digia Qt LGPL Exception version 1.1")));
    QVERIFY(rest.contains(QStringLiteral("three years")));
    QCOMPARE(lines.count(QString(80, QLatin1Char('-'))), 3);
}

TZN_TEST_MAIN(TestLegalDialog)
#include "tst_legal_dialog.moc"
