// The message area end to end: the window in the near namespace of a
// private veth link, a simulated switch on the far end. A loop notification
// from the switch opens the area with the loop text in red before the next
// search interval (set to its longest) could have brought it; the history lists it; the saved text history reads back with
// Python as UTF-8 with a byte-order mark and the list's texts; a save into
// a read-only folder is shown with its path. Needs root.

#include "history_file.h"
#include "model_info.h"
#include "network_manager.h"
#include "sim_window_start.h"
#include "timing_slack.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {
const QByteArray kSwitch = QByteArray::fromHex("025100000001");

const char kScenario[] = R"({"agents": [
  {"name": "core", "mac": "02:51:00:00:00:01", "model": "GRV9768-10KZ"}
]})";
} // namespace

class TestMessageAreaSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loopTrapShownSavedAndRefused();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QTimer m_modalCloser;
    QStringList m_boxTexts;
    QTemporaryDir m_readOnly;
    bool m_mounted = false;
};

void TestMessageAreaSim::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    // A read-only folder even for root: a read-only tmpfs in a mount
    // namespace of this test (made before any thread runs).
    QVERIFY(m_readOnly.isValid());
    QVERIFY2(::unshare(CLONE_NEWNS) == 0, std::strerror(errno));
    QVERIFY2(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, std::strerror(errno));
    QVERIFY2(::mount("tmpfs", QFile::encodeName(m_readOnly.path()).constData(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV,
                     "size=64k") == 0,
             std::strerror(errno));
    m_mounted = true;
    // The boxes' texts are read before the closer closes them.
    connect(&m_modalCloser, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            m_boxTexts << box->text();
    });
    QString error;
    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 20, m_sim, kScenario, 600, &error), qPrintable(error));
    QSettings().setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 10);
    m_window = std::make_unique<TZNmonitor>();
    QCOMPARE(m_window->GetMoniTimeIntSlave(), 10);
}

void TestMessageAreaSim::cleanupTestCase()
{
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_readOnly.path()).constData(), MNT_DETACH);
}

void TestMessageAreaSim::loopTrapShownSavedAndRefused()
{
    CModelInfo *store = m_window->GetCModelInfo();
    CNetworkManager *manager = m_window->GetCNetworkManager();
    // The PC hangs on port 1 of the switch.
    QVERIFY(m_sim->Command(QStringLiteral("neighbour core 1 %1").arg(CSimSession::MacText(m_sim->NearMac())))
                .value(QStringLiteral("ok"))
                .toBool());
    // The search cycle has brought the switch in.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Events count once the compared network holds the switch.
            QList<StCompareMatchInfo> compared;
            manager->GetCompareMatchInfoList(compared);
            const bool listed = std::any_of(compared.begin(), compared.end(), [](const StCompareMatchInfo &m) {
                return m.GetMacAddr() == kSwitch || m.GetParentMacAddr() == kSwitch;
            });
            return listed && store->GetModelType(kSwitch) == 0;
        }(),
        60000 * TimingSlack());
    auto *frame = m_window->findChild<QFrame *>(QStringLiteral("frameMessage"));
    auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidgetMessage"));
    auto *notify = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonNotify"));
    auto *history = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonHistory"));
    QVERIFY(frame && table && notify && history);
    QVERIFY(!frame->isVisibleTo(m_window.get()));

    const QString loop = QStringLiteral("[02:51:00:00:00:01] ") + store->GetModelDataDispName(kSwitch)
                         + QStringLiteral(":オストレルスイッチのポート(3)でループが発生しています。");
    const QJsonObject answer = m_sim->Command(QStringLiteral("notify core 23 3"));
    QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(CSimSession::JsonText(answer)));
    const int intervalMs = m_window->GetMoniTimeIntSlave() * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisibleTo(m_window.get()) && notify->isChecked() && table->rowCount() == 1,
                             intervalMs);
    QCOMPARE(table->item(0, 1)->text(), loop);
    QCOMPARE(table->item(0, 1)->foreground().color(), QColor(244, 20, 0));
    QCOMPARE(table->item(0, 0)->foreground().color(), QColor(244, 20, 0));

    // The history view lists it.
    history->click();
    QVERIFY(history->isChecked() && !notify->isChecked());
    QStringList listed;
    for (int row = 0; row < table->rowCount(); ++row)
        listed << table->item(row, 1)->text();
    QVERIFY2(listed.contains(loop), qPrintable(listed.join('\n')));

    // Saved through the button; Python reads the file.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QString chosen = out.filePath(QStringLiteral("history.txt"));
    m_window->SetFileDialogFunction([&](QWidget *, int, const QString &, const QString &, const QString &) { return chosen; });
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonSaveToFile"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(chosen), 5000 * TimingSlack());
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import re, sys\n"
                                 "raw = open(sys.argv[1], 'rb').read()\n"
                                 "assert raw.startswith(b'\\xef\\xbb\\xbf'), 'no BOM'\n"
                                 "text = raw[3:].decode('utf-8')\n"
                                 "assert text.endswith('\\n')\n"
                                 "for line in text[:-1].split('\\n'):\n"
                                 "    m = re.fullmatch(r'\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d: (.*)', line)\n"
                                 "    assert m, line\n"
                                 "    sys.stdout.write(m.group(1) + '\\n')\n"),
                  chosen});
    QVERIFY(python.waitForFinished(120000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QStringList fileTexts = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    fileTexts.removeLast();
    // The file in list order, the view newest first.
    std::reverse(fileTexts.begin(), fileTexts.end());
    QCOMPARE(fileTexts, listed);
    QVERIFY(m_boxTexts.isEmpty());

    // Into the read-only folder: the error is shown with the path.
    chosen = m_readOnly.filePath(QStringLiteral("history.txt"));
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonSaveToFile"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_boxTexts.isEmpty(), 5000 * TimingSlack());
    QVERIFY2(m_boxTexts.first().contains(chosen), qPrintable(m_boxTexts.first()));
    QVERIFY(!QFile::exists(chosen));
    m_window->SetFileDialogFunction(nullptr);
}

TZN_TEST_MAIN(TestMessageAreaSim)
#include "tst_message_area_sim.moc"
