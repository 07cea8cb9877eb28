// The web pages of the devices through the system's real xdg-open, in a
// private home without a desktop, with BROWSER set to a script that records
// what it was given: the web-access cell's button opens the device's page
// or the user's address with the device's IP in it; addresses that are not
// http or https, and IP texts that are not IPv4 addresses, are refused, and
// a device without an address gets a warning, and so does a page that no
// program could open (a stand-in xdg-open first in PATH that fails as xdg-open
// does without a browser, or none at all). The manual page follows the
// locale.

#include "fixture_window.h"

#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

QByteArray Sw()
{
    return FixtureMac(1);
}

QByteArray Term()
{
    return FixtureMac(0x21);
}

} // namespace

class TestExternalPrograms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void webPage_data();
    void webPage();
    void refusedTargets_data();
    void refusedTargets();
    void deviceWithoutAddressWarns();
    void pageNoProgramOpensWarns_data();
    void pageNoProgramOpensWarns();
    void manualPage_data();
    void manualPage();

private:
    // The window's web page openers under way.
    int Openers() const
    {
        int count = 0;
        for (const QProcess *process : m_window->findChildren<QProcess *>())
            count += process->program() == QLatin1String("xdg-open") ? 1 : 0;
        return count;
    }
    QString Recorded() const
    {
        QFile file(m_record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    QTemporaryDir m_home;
    QString m_record;
    QTimer m_modalCloser;
    QStringList m_warnings;
    std::unique_ptr<CFixtureWindow> m_window;
    QTableWidget *m_table = nullptr;
};

void TestExternalPrograms::initTestCase()
{
    QVERIFY(PrepareWindowTest(m_home));
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        QSKIP("xdg-open (package xdg-utils) is not installed");
    // No desktop: xdg-open falls back to $BROWSER.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    m_record = m_home.path() + QStringLiteral("/opened.txt");
    const QString browser = m_home.path() + QStringLiteral("/browser.sh");
    QFile script(browser);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/opened.txt\"\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    qputenv("BROWSER", browser.toLocal8Bit());

    connect(&m_modalCloser, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            m_warnings << box->text();
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    m_modalCloser.start(20);

    m_window = std::make_unique<CFixtureWindow>();
    m_table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    CModelInfo *store = m_window->GetCModelInfo();
    QCOMPARE(store->SetModelDataModelName(Sw(), QStringLiteral("GRV7586-5PoE")), 0);
    m_window->m_tree = {StCompareMatchInfo(Sw(), 3, Term(), OK)};
    store->SetModelDataInfoList(Sw(), 0, Term());
    store->UpdateModelLabelInfoList(m_window->m_tree);
    m_window->updateNetworkState();
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    combo->setCurrentIndex(combo->findData(Sw()));
    tree->setCurrentItem(tree->topLevelItem(0));
    m_warnings.clear();
}

void TestExternalPrograms::cleanupTestCase()
{
    m_window.reset();
}

void TestExternalPrograms::webPage_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("opened");

    QTest::newRow("device page") << "" << "http://10.0.0.2";
    QTest::newRow("template") << "https://<IP_ADDR>:8443/admin?x=1" << "https://10.0.0.2:8443/admin?x=1";
}

// Through the web-access cell's button, the real xdg-open and BROWSER.
void TestExternalPrograms::webPage()
{
    QFETCH(QString, setting);
    QFETCH(QString, opened);
    QFile::remove(m_record);
    m_warnings.clear();
    CModelInfo *store = m_window->GetCModelInfo();
    store->SetModelDataIpAddr(Term(), QStringLiteral("10.0.0.2"));
    QCOMPARE(store->ChangeAccessBrowseUrl(Term(), setting) >= 0, true);
    m_window->DispList(Sw());
    QCOMPARE(m_table->rowCount(), 1);
    auto *button = m_table->cellWidget(0, 9) ? m_table->cellWidget(0, 9)->findChild<QToolButton *>() : nullptr;
    QVERIFY(button);
    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(Recorded(), opened, 10000);
    QVERIFY(m_warnings.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(Openers() == 0, 10000);
}

// What an imported label file or a device may bring: refused before any
// program starts.
void TestExternalPrograms::refusedTargets_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("setting");
    QTest::newRow("placeholder in lower case") << "10.0.0.2" << "http://<ip_addr>/";
    QTest::newRow("file:") << "10.0.0.2" << "file:///etc/passwd";
    QTest::newRow("javascript:") << "10.0.0.2" << "javascript:alert(<IP_ADDR>)";
    QTest::newRow("no host") << "10.0.0.2" << "http:///<IP_ADDR>";
    QTest::newRow("shell characters in the IP") << "10.0.0.2;touch${IFS}x" << "";
    QTest::newRow("option as IP") << "--help" << "<IP_ADDR>";
    QTest::newRow("host name as IP") << "example.com" << "";
    QTest::newRow("empty IP") << "" << "";
}

void TestExternalPrograms::refusedTargets()
{
    QFETCH(QString, ip);
    QFETCH(QString, setting);
    QCOMPARE(TZNmonitor::WebPageTarget(ip, setting), QString());
}

// The web-access cell of a device without an address opened "http://";
// now it warns as the detail panel's button does, and starts nothing.
void TestExternalPrograms::deviceWithoutAddressWarns()
{
    QFile::remove(m_record);
    m_warnings.clear();
    const QByteArray unknown = FixtureMac(0x2f);   // no record, no address
    m_window->clickedOpenBrowse(unknown);
    QCOMPARE(Openers(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_warnings.size(), 1, 5000);
    QCOMPARE(m_warnings.first(), QStringLiteral("IPアドレスが不正なためWeb設定画面を開けません。"));
}

void TestExternalPrograms::pageNoProgramOpensWarns_data()
{
    QTest::addColumn<QByteArray>("opener");   // the stand-in's script; empty: no xdg-open at all
    QTest::newRow("xdg-open without a browser (exit status 3)") << QByteArray("#!/bin/sh\nexit 3\n");
    QTest::newRow("no xdg-open") << QByteArray();
}

void TestExternalPrograms::pageNoProgramOpensWarns()
{
    QFETCH(QByteArray, opener);
    const QString bin = m_home.path() + QStringLiteral("/bin");
    QVERIFY(QDir(bin).removeRecursively() && QDir().mkpath(bin));
    if (!opener.isEmpty()) {
        QFile script(bin + QStringLiteral("/xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(opener);
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    // The stand-in first; without one, nothing else either.
    qputenv("PATH", opener.isEmpty() ? bin.toLocal8Bit() : bin.toLocal8Bit() + ':' + path);
    QFile::remove(m_record);
    m_warnings.clear();
    CModelInfo *store = m_window->GetCModelInfo();
    store->SetModelDataIpAddr(Term(), QStringLiteral("10.0.0.2"));
    QCOMPARE(store->ChangeAccessBrowseUrl(Term(), QString()) >= 0, true);
    m_window->DispList(Sw());
    auto *button = m_table->cellWidget(0, 9) ? m_table->cellWidget(0, 9)->findChild<QToolButton *>() : nullptr;
    QVERIFY(button);
    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_warnings.size(), 1, 10000);
    QCOMPARE(m_warnings.first(),
             QStringLiteral("ページを開けるプログラムがないため、Web設定画面を開けませんでした。\nhttp://10.0.0.2"));
    QTRY_VERIFY_WITH_TIMEOUT(Openers() == 0, 10000);
    QCOMPARE(Recorded(), QString());
}

void TestExternalPrograms::manualPage_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("url");
    QTest::newRow("Japanese") << "manuals.example" << "ja_JP"
                              << "https://manuals.example/QN/utility/Ostrel-Quorvane/manual_download.html";
    QTest::newRow("English") << "manuals.example" << "en_US"
                             << "https://manuals.example/QN/utility/Ostrel-Quorvane/manual_download_en.html";
    QTest::newRow("Chinese: the English page") << "manuals.example" << "zh_CN"
                                               << "https://manuals.example/QN/utility/Ostrel-Quorvane/manual_download_en.html";
    QTest::newRow("no host") << "" << "ja_JP" << "";
}

void TestExternalPrograms::manualPage()
{
    QFETCH(QString, host);
    QFETCH(QString, locale);
    QFETCH(QString, url);
    QCOMPARE(TZNmonitor::ManualPageUrl(host, QLocale(locale)), url);
    // This build has no host configured: the command says why it is off.
    auto *action = m_window->findChild<QAction *>(QStringLiteral("actionUserGuide"));
    QVERIFY(action);
    if (QStringLiteral(TZN_MANUAL_HOST).isEmpty()) {
        QVERIFY(!action->isEnabled());
        QVERIFY(!action->toolTip().isEmpty() && action->toolTip() != action->text());
    }
}

TZN_TEST_MAIN(TestExternalPrograms)
#include "tst_external_programs.moc"
