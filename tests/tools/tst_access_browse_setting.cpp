// The web-access URL dialog on a real store and label file: what it shows
// for a device, what OK stores (read back by an independent reader), and
// that anything but a web address is refused with a message while the file
// stays byte for byte as it was.

#include "model_info.h"
#include "network_manager.h"
#include "private_home.h"
#include "test_services.h"
#include "tzn_access_browse_setting.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
const QByteArray kMac = QByteArray::fromHex("021a2b3c4d5e");

// The main window's side that the store's file writer asks for.
class CUrlServices : public CTestServices
{
public:
    void GetVlanIdList(QList<vlanData> *list) const override { *list = {vlanData{1, 1, QStringLiteral("default"), 0}}; }
    void SetVlanIdList(const QList<vlanData> &) override {}
    CModelInfo *GetCModelInfo() const override { return m_model; }
    CModelInfo *m_model = nullptr;
};

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class TestAccessBrowseSetting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheStoredChoice();
    void okStores_data();
    void okStores();
    void refusedUrlStoresNothing_data();
    void refusedUrlStoresNothing();

private:
    QString Path() const { return CModelInfo::LabelSettingFilePath(); }
    // A dialog for the device, shown as the window shows it.
    CTZNAccessBrowseSetting *Open();
    // The URL the independent reader finds for the device; "<none>" when the
    // device has no line.
    QString UrlInFile();
    template <typename T> T *Child(QWidget *dialog, const char *name)
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }

    QTemporaryDir m_home;
    CUrlServices m_services;
    std::unique_ptr<CNetworkManager> m_manager;
    std::unique_ptr<CModelInfo> m_model;
    QTimer m_boxCloser;
    QStringList m_messages;
};

void TestAccessBrowseSetting::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(UsePrivateHome(m_home.path()));
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
    // The warnings are modal: the closer reads and closes each one.
    connect(&m_boxCloser, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            m_messages << box->text();
            box->close();
        }
    });
    m_boxCloser.start(20);
}

void TestAccessBrowseSetting::init()
{
    QFile::remove(Path());
    m_messages.clear();
    m_services.SetNetworkIF(QStringLiteral("none"), QByteArray::fromHex("0a0000000099"));
    CMainWindowServices::SetServices(&m_services);
    m_manager.reset(new CNetworkManager);
    m_services.m_manager = m_manager.get();
    m_model.reset(new CModelInfo);
    m_services.m_model = m_model.get();
}

void TestAccessBrowseSetting::cleanup()
{
    m_model->StopRequestAllThread();
    QElapsedTimer clock;
    clock.start();
    while (!m_model->IsFinishAllThread() && clock.elapsed() < 10000)
        QThread::msleep(10);
    m_services.m_model = nullptr;
    m_model.reset();
    m_services.m_manager = nullptr;
    m_manager.reset();
    CMainWindowServices::SetServices(nullptr);
}

CTZNAccessBrowseSetting *TestAccessBrowseSetting::Open()
{
    auto *dialog = new CTZNAccessBrowseSetting(nullptr, m_model.get(), kMac, QStringLiteral("192.0.2.7"));
    dialog->show();
    return dialog;
}

QString TestAccessBrowseSetting::UrlInFile()
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(TZN_LABEL_READER), Path()});
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return QStringLiteral("<unreadable>");
    const QJsonArray users =
        QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(QStringLiteral("users")).toArray();
    for (const QJsonValue &user : users) {
        if (user.toObject().value(QStringLiteral("mac")).toString() == QLatin1String(kMac.toHex()))
            return user.toObject().value(QStringLiteral("url")).toString();
    }
    return QStringLiteral("<none>");
}

void TestAccessBrowseSetting::showsTheStoredChoice()
{
    // No URL of its own: the default, the edit greyed out with the default's text.
    QPointer<CTZNAccessBrowseSetting> dialog = Open();
    QVERIFY(dialog->windowTitle().endsWith(QStringLiteral("[02:1a:2b:3c:4d:5e]")));
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QVERIFY(Child<QRadioButton>(dialog, "radioButton_Default")->isChecked());
    QVERIFY(!Child<QRadioButton>(dialog, "radioButton_AnyURL")->isChecked());
    auto *edit = Child<QLineEdit>(dialog, "lineEdit_AnyURL");
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("http://<IP_ADDR>/"));
    QCOMPARE(dialog->getDispString(4), QString());
    // Clicking the options moves the check and the edit's state along.
    Child<QRadioButton>(dialog, "radioButton_AnyURL")->click();
    QVERIFY(Child<QRadioButton>(dialog, "radioButton_AnyURL")->isChecked());
    QVERIFY(!Child<QRadioButton>(dialog, "radioButton_Default")->isChecked());
    QVERIFY(edit->isEnabled());
    // Cancel stores nothing and the dialog deletes itself.
    Child<QPushButton>(dialog, "settingCancel")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
    QVERIFY(!QFile::exists(Path()));

    // A stored URL: the own option, the edit enabled showing it.
    QCOMPARE(m_model->ChangeAccessBrowseUrl(kMac, QStringLiteral("https://<IP_ADDR>:8443/")), 0);
    dialog = Open();
    QVERIFY(Child<QRadioButton>(dialog, "radioButton_AnyURL")->isChecked());
    QVERIFY(Child<QLineEdit>(dialog, "lineEdit_AnyURL")->isEnabled());
    QCOMPARE(Child<QLineEdit>(dialog, "lineEdit_AnyURL")->text(), QStringLiteral("https://<IP_ADDR>:8443/"));
    dialog->close();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
}

void TestAccessBrowseSetting::okStores_data()
{
    QTest::addColumn<QString>("stored");   // before the dialog; empty: none
    QTest::addColumn<bool>("useDefault");
    QTest::addColumn<QString>("typed");    // empty: the edit as shown
    QTest::addColumn<QString>("expected");
    QTest::newRow("default after an own URL") << "http://10.1.1.1/" << true << QString() << QString();
    QTest::newRow("own option, text as shown")
        << QString() << false << QString() << QStringLiteral("http://<IP_ADDR>/");
    QTest::newRow("http with <IP_ADDR> and a port")
        << QString() << false << QStringLiteral("http://<IP_ADDR>:8080/setup.html?x=1")
        << QStringLiteral("http://<IP_ADDR>:8080/setup.html?x=1");
    QTest::newRow("https with <IP_ADDR>") << QString() << false << QStringLiteral("https://<IP_ADDR>/")
                                          << QStringLiteral("https://<IP_ADDR>/");
    QTest::newRow("own option emptied is the default") << "https://x.example/" << false << "" << QString();
    const QString longest = QStringLiteral("http://h/") + QString(191, QLatin1Char('a'));
    QTest::newRow("200 characters") << QString() << false << longest << longest;
}

void TestAccessBrowseSetting::okStores()
{
    QFETCH(QString, stored);
    QFETCH(bool, useDefault);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    if (!stored.isEmpty())
        QCOMPARE(m_model->ChangeAccessBrowseUrl(kMac, stored), 0);
    QPointer<CTZNAccessBrowseSetting> dialog = Open();
    Child<QRadioButton>(dialog, useDefault ? "radioButton_Default" : "radioButton_AnyURL")->click();
    if (!typed.isNull())
        Child<QLineEdit>(dialog, "lineEdit_AnyURL")->setText(typed);
    Child<QPushButton>(dialog, "settingOK")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    StModelLabelInfo label;
    m_model->GetModelLabelInfo(kMac, label);
    QCOMPARE(label.GetAccessBrowseUrl(), expected);
    // An empty URL is written as an empty value: the default.
    QCOMPARE(UrlInFile(), expected);
    // The file reads back into the same URL.
    QCOMPARE(m_model->ReadLabelSettingFile(), 0);
    m_model->GetModelLabelInfo(kMac, label);
    QCOMPARE(label.GetAccessBrowseUrl(), expected);
}

void TestAccessBrowseSetting::refusedUrlStoresNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a local program") << QStringLiteral("file:///bin/sh");
    QTest::newRow("a script") << QStringLiteral("javascript:alert(document.cookie)");
    QTest::newRow("201 characters") << QStringLiteral("http://h/") + QString(192, QLatin1Char('a'));
    QTest::newRow("no scheme") << QStringLiteral("<IP_ADDR>/index.html");
    QTest::newRow("no host") << QStringLiteral("http:///path");
    QTest::newRow("an option") << QStringLiteral("--new-window=file:///etc/passwd");
}

void TestAccessBrowseSetting::refusedUrlStoresNothing()
{
    QFETCH(QString, typed);
    QCOMPARE(m_model->ChangeAccessBrowseUrl(kMac, QStringLiteral("http://<IP_ADDR>/old")), 0);
    const QByteArray before = ReadBytes(Path());
    QPointer<CTZNAccessBrowseSetting> dialog = Open();
    auto *edit = Child<QLineEdit>(dialog, "lineEdit_AnyURL");
    edit->setText(typed);
    // Nothing is cut off unseen: the whole text is judged.
    QCOMPARE(edit->text(), typed);
    Child<QPushButton>(dialog, "settingOK")->click();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(QStringLiteral("https://")), qPrintable(m_messages.first()));
    // The dialog stays open with the text, for a correction.
    QVERIFY(!dialog.isNull());
    QVERIFY(dialog->isVisible());
    QCOMPARE(edit->text(), typed);
    QCOMPARE(ReadBytes(Path()), before);
    StModelLabelInfo label;
    m_model->GetModelLabelInfo(kMac, label);
    QCOMPARE(label.GetAccessBrowseUrl(), QStringLiteral("http://<IP_ADDR>/old"));
    dialog->close();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
}

TZN_TEST_MAIN(TestAccessBrowseSetting)
#include "tst_access_browse_setting.moc"
