// The bulk firmware update dialog, opened from the file selection against
// simulated switches on a private link that take the image, restart and
// report the image's revision: the status column's walk, a bar that never
// moves back and ends at 100, the log (UTF-8 with a byte-order mark, CRLF,
// the entries in order), the report that Python's csv reads and its CSV
// copy, byte for byte; the cancel confirmation (No: pause and resume only;
// Yes during a transfer keeps that transfer's outcome; Yes after the last
// transfer of a paused run still ends with OK and one report); a log folder
// on a full disk; and the bar computation for many switches.

#include "fw_image_builder.h"
#include "add_device_info.h"
#include "cancelmsgdialog.h"
#include "file_chooser.h"
#include "full_disk.h"
#include "fwselfiledialog.h"
#include "network_controller.h"
#include "private_home.h"
#include "sim_rig.h"
#include "slavesfwupdialog.h"
#include "timing_slack.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

constexpr int kTimeoutPercent = 50;
const int kRestartSeconds = 3;
const QString kModelA = QStringLiteral("GRV9768-10KZ");
const QString kModelB = QStringLiteral("GRV6958-5G");

QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("0240000000") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

QJsonObject Agent(int n, const QString &model, const QString &revision)
{
    return QJsonObject{{"name", QStringLiteral("sw%1").arg(n)},
                       {"mac", CSimSession::MacText(MacOf(n))},
                       {"model", model},
                       {"restart_silence", kRestartSeconds * TimingSlack()},
                       {"params", QJsonArray{QJsonObject{{"key", "firmware-revision"}, {"value", revision}}}}};
}

// With TZN_SCREENSHOT_DIR set, keeps a picture of the widget there (for a
// person to look at; nothing is checked).
void Snap(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("TZN_SCREENSHOT_DIR");
    if (!dir.isEmpty() && widget)
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// What a run showed, taken before OK.
struct StRunView {
    QMap<QByteArray, QStringList> statusTexts;   // per switch, every text its status cell showed
    QList<int> barValues;
    QString progressText;
    QString logPath;
    QString logNotice;         // the notice of lines lost from the log, when shown
    StResultReportOutcome report;
    int reportSaves = 0;
    bool okShown = false;
    bool cancelHidden = false;
    QString header4;
    QList<int> finalStatuses;
    QString cancelText;        // the cancel confirmation's text when the run ended
    bool cancelOkShown = false;
};

} // namespace

class TestSlavesFwupDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void barMovesForManySwitches();
    void fullRun();
    void cancelNoPausesAndResumes();
    void cancelYesDuringTransfer();
    void cancelYesAfterLastTransferOfPausedRun();
    void logLinesLostAreTold();

private:
    QString Build(const QString &name, const QStringList &arguments);
    bool StartRig(const QList<QPair<int, QString>> &agents);
    // Opens the selection for the switches, picks the images, presses
    // "実行" and runs the bulk dialog until OK; hook sees every change of a
    // status cell (row MAC and text) on the GUI thread.
    StRunView Run(const QList<QByteArray> &macs,
                  std::function<void(SlavesFwupDialog *, const QByteArray &, const QString &)> hook = {});
    static QPushButton *Button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(name); }

    QTemporaryDir m_dir;
    QMap<QString, QString> m_images;
    CSimRig m_rig;
    bool m_simReady = false;
};

QString TestSlavesFwupDialog::Build(const QString &name, const QStringList &arguments)
{
    return BuildFirmwareImage(m_dir.filePath(name + QStringLiteral(".bin")), arguments);
}

void TestSlavesFwupDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
    const QList<QPair<QString, QStringList>> images{
        {"a", {"--model", kModelA, "--fields", "2,1,5,0", "--size", "60000"}},
        {"b", {"--model", kModelB, "--fields", "3,0,2,0", "--size", "6000", "--seed", "3"}},
    };
    for (const auto &image : images) {
        const QString path = Build(image.first, image.second);
        QVERIFY2(!path.isEmpty(), qPrintable(image.first));
        m_images.insert(image.first, path);
    }
    SetFileChooserFunction([this](QWidget *, EChooserKind kind, const QString &title, const QString &,
                                  const QString &) {
        if (kind == EChooserKind::SaveFile)
            return m_dir.filePath(QStringLiteral("copy.csv"));
        return title.startsWith(kModelA) ? m_images.value("a") : m_images.value("b");
    });
    m_simReady = CSimSession::Available();
}

void TestSlavesFwupDialog::cleanup()
{
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
    QDir(GetFolderPath(3)).removeRecursively();
    QDir(GetFolderPath(4)).removeRecursively();
}

bool TestSlavesFwupDialog::StartRig(const QList<QPair<int, QString>> &agents)
{
    QJsonArray list;
    m_rig.m_services.m_slaves.clear();
    for (const auto &agent : agents) {
        const QString revision = agent.second == kModelA ? QStringLiteral("Rev.1.00.00") : QStringLiteral("Rev.3.00.01");
        list << Agent(agent.first, agent.second, revision);
    }
    const QByteArray scenario = QJsonDocument(QJsonObject{{"agents", list}}).toJson(QJsonDocument::Compact);
    QString error;
    if (!m_rig.StartSession(scenario, 600, &error)) {
        qWarning() << error;
        return false;
    }
    m_rig.m_services.m_store = &m_rig.m_store;
    // Small transfer windows, so that a transfer reports several steps.
    m_rig.m_services.m_settingIni[0] = QStringLiteral("4");
    for (const auto &agent : agents) {
        const QString revision = agent.second == kModelA ? QStringLiteral("Rev.1.00.00") : QStringLiteral("Rev.3.00.01");
        m_rig.m_store.Add(MacOf(agent.first), agent.second, revision);
        SlavesInfo row;
        row.m_route = QStringLiteral("PC-%1").arg(agent.first);
        row.m_deviceName = QStringLiteral("sw%1").arg(agent.first);
        row.m_modelName = agent.second;
        row.m_macAddr = MacOf(agent.first);
        m_rig.m_services.m_slaves.append(row);
    }
    CNetworkController *controller = m_rig.StartController<CNetworkController>(&error);
    if (!controller) {
        qWarning() << error;
        return false;
    }
    controller->SetTimeoutPercent(kTimeoutPercent);
    return true;
}

StRunView TestSlavesFwupDialog::Run(
    const QList<QByteArray> &macs, std::function<void(SlavesFwupDialog *, const QByteArray &, const QString &)> hook)
{
    StRunView view;
    FwSelFileDialog selection(macs);
    // The main window passes the transfer progress to its open selection
    // dialog, under its lock, on the transfer's thread.
    m_rig.m_services.SetFwProgressReceiver([&selection](int n) { return selection.SetFwMaxReplyCount(n); },
                                           [&selection](int n, const QByteArray &mac) {
                                               selection.SetFwReplyCount(n, mac);
                                           });
    selection.show();
    for (int row = 0; row < selection.GetTable()->rowCount(); ++row)
        selection.GetTable()->cellWidget(row, 2)->findChild<QPushButton *>(QStringLiteral("FwFileSelBtn"))->click();

    QPointer<SlavesFwupDialog> bulk;
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = 240000LL * TimingSlack();
    connect(&selection, &FwSelFileDialog::SlavesFwupDialogOpened, this, [&](SlavesFwupDialog *opened) {
        bulk = opened;
        auto *table = bulk->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        for (int row = 0; row < table->rowCount(); ++row)
            view.statusTexts[table->item(row, 0)->data(Qt::UserRole + 10).toByteArray()] << table->item(row, 4)->text();
        connect(table, &QTableWidget::itemChanged, bulk, [&view, &bulk, hook](QTableWidgetItem *item) {
            if (item->column() != 4)
                return;
            const QByteArray mac = item->data(Qt::UserRole + 10).toByteArray();
            view.statusTexts[mac] << item->text();
            if (item->text() == QStringLiteral("リビジョン確認中"))
                Snap(bulk, QStringLiteral("fw_bulk_mid"));
            if (hook)
                hook(bulk, mac, item->text());
        });
        auto *bar = bulk->findChild<QProgressBar *>(QStringLiteral("progressBar"));
        view.barValues << bar->value();
        connect(bar, &QProgressBar::valueChanged, bulk, [&view](int v) { view.barValues << v; });
        Snap(&selection, QStringLiteral("fw_selection"));
        QTimer::singleShot(0, bulk, [&bulk] { Snap(bulk, QStringLiteral("fw_bulk_start")); });
    });
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!bulk)
            return;
        QPushButton *ok = Button(bulk, "pushButtonOK");
        if (ok->isVisible() || clock.elapsed() > limitMs) {
            poll.stop();
            if (CancelMsgDialog *cancel = bulk->GetCancelDialog()) {
                view.cancelText = cancel->findChild<QLabel *>(QStringLiteral("label_detail"))->text();
                view.cancelOkShown = Button(cancel, "pushButtonOK")->isVisible();
                if (cancel->isVisible())
                    Button(cancel, "pushButtonOK")->click();
            }
            view.okShown = ok->isVisible();
            view.cancelHidden = !Button(bulk, "pushButtonCancel")->isVisible();
            view.progressText = bulk->findChild<QLabel *>(QStringLiteral("label_progress"))->text();
            view.report = bulk->GetReportOutcome();
            view.reportSaves = bulk->GetReportSaveCount();
            view.logPath = GetFolderPath(3) + QStringLiteral("/revup/") + bulk->GetLogFileName();
            auto *notice = bulk->findChild<QWidget *>(QStringLiteral("widget_log_failed"));
            if (notice && !notice->isHidden())
                view.logNotice = notice->findChild<QLabel *>(QStringLiteral("label_log_failed"))->text();
            view.header4 = bulk->findChild<QTableWidget *>(QStringLiteral("tableWidget"))->horizontalHeaderItem(4)->text();
            for (const StFwupTargetInfo *t : bulk->GetTargets())
                view.finalStatuses << t->Status;
            Snap(bulk, QStringLiteral("fw_bulk_end"));
            if (view.okShown) {
                // The CSV copy, then OK at once.
                Button(bulk, "pushButtonSaveCsv")->click();
                ok->click();
            } else {
                qWarning("the run did not end in time");
            }
        }
    });
    poll.start();
    Button(&selection, "pushButtonExecute")->click();
    poll.stop();
    m_rig.m_services.SetFwProgressReceiver({}, {});
    return view;
}

void TestSlavesFwupDialog::barMovesForManySwitches()
{
    // 60 switches, each transfer reported in steps: the bar rises during
    // the transfers, never falls, and reaches 100 only at the end.
    QList<int> statuses = QVector<int>(60, 0).toList();
    QList<double> fractions = QVector<double>(60, 0.0).toList();
    int last = SlavesFwupDialog::ComputeFwupBar(statuses, fractions);
    QCOMPARE(last, 0);
    int rises = 0;
    for (int i = 0; i < 60; ++i) {
        statuses[i] = 1;
        for (double f : {0.25, 0.5, 0.75, 1.0}) {
            fractions[i] = f;
            const int v = SlavesFwupDialog::ComputeFwupBar(statuses, fractions);
            QVERIFY(v >= last);
            rises += v > last ? 1 : 0;
            last = v;
        }
        statuses[i] = 2;
        const int v = SlavesFwupDialog::ComputeFwupBar(statuses, fractions);
        QVERIFY(v >= last);
        last = v;
    }
    QCOMPARE(last, 50);
    QVERIFY2(rises >= 50, qPrintable(QString::number(rises)));
    for (int i = 0; i < 60; ++i)
        statuses[i] = 7;
    QCOMPARE(SlavesFwupDialog::ComputeFwupBar(statuses, fractions), 100);
    // Two switches: transfers fill to 50, each result adds 25.
    QCOMPARE(SlavesFwupDialog::ComputeFwupBar({2, 1}, {1.0, 0.5}), 37);
    QCOMPARE(SlavesFwupDialog::ComputeFwupBar({7, 6}, {1.0, 1.0}), 75);
    QCOMPARE(SlavesFwupDialog::ComputeFwupBar({4, 10}, {0.0, 0.0}), 100);
}

void TestSlavesFwupDialog::fullRun()
{
    REQUIRE_SIM();
    QVERIFY(StartRig({{1, kModelA}, {2, kModelA}, {3, kModelB}}));
    const StRunView view = Run({MacOf(1), MacOf(2), MacOf(3)});
    QVERIFY(view.okShown);
    QVERIFY(view.cancelHidden);
    QCOMPARE(view.header4, QStringLiteral("実行結果"));
    QCOMPARE(view.progressText,
             QStringLiteral("ファームウェアの更新が完了しました。（完了：3台、転送のみ完了：0台、失敗：0台、未実施：0台）"));
    QCOMPARE(view.finalStatuses, (QList<int>{7, 7, 7}));

    // Each status cell walked 待機中, the transfer with rising percentages,
    // 転送完了, リビジョン確認中, 完了.
    for (int n = 1; n <= 3; ++n) {
        const QStringList texts = view.statusTexts.value(MacOf(n));
        QStringList walk;
        int lastPercent = -1;
        bool sawPercent = false;
        for (const QString &text : texts) {
            if (text.startsWith(QStringLiteral("ファイル転送中\n("))) {
                const int percent = text.section(QLatin1Char('('), 1).section(QLatin1Char('%'), 0, 0).toInt();
                QVERIFY2(percent >= lastPercent, qPrintable(texts.join(QLatin1Char('|'))));
                sawPercent = sawPercent || percent > 0;
                lastPercent = percent;
                if (walk.value(walk.size() - 1) != QLatin1String("transfer"))
                    walk << QStringLiteral("transfer");
                continue;
            }
            if (walk.value(walk.size() - 1) != text)
                walk << text;
        }
        QCOMPARE(walk, (QStringList{"待機中", "transfer", "転送完了", "リビジョン確認中", "完了"}));
        QVERIFY2(sawPercent, qPrintable(texts.join(QLatin1Char('|'))));
    }
    // The bar never moved back and ended at 100, passing values between.
    for (int i = 1; i < view.barValues.size(); ++i)
        QVERIFY(view.barValues.at(i) >= view.barValues.at(i - 1));
    QCOMPARE(view.barValues.last(), 100);
    QVERIFY(view.barValues.size() >= 5);

    // The log: UTF-8 with a byte-order mark, CRLF, the entries in order.
    QFile log(view.logPath);
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(view.logPath));
    const QByteArray bytes = log.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList kinds;
    for (const QString &line : lines) {
        const QString text = line.mid(20);   // after "yyyy/MM/dd hh:mm:ss "
        if (text.endsWith(QStringLiteral("の更新を開始しました。")))
            kinds << "start";
        else if (text.contains(QStringLiteral("の転送を開始しました。")))
            kinds << "send";
        else if (text.contains(QStringLiteral("の転送が完了しました。")))
            kinds << "sent";
        else if (text.contains(QStringLiteral("に更新されました。")))
            kinds << "updated";
        else
            kinds << text;
    }
    QCOMPARE(kinds, (QStringList{"start", "send", "sent", "start", "send", "sent", "start", "send", "sent",
                                 "updated", "updated", "updated"}));
    QVERIFY(lines.first().contains(QStringLiteral("sw3 Rev.3.00.01の更新を開始しました。")));

    // The report reads back with Python's csv; the copy is the same bytes.
    QVERIFY2(view.report.written, qPrintable(view.report.error));
    QCOMPARE(view.reportSaves, 1);
    QFile report(view.report.path);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray reportBytes = report.readAll();
    QFile copy(m_dir.filePath(QStringLiteral("copy.csv")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), reportBytes);
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
                                 "print(sum(1 for r in rows if len(r)>=8 and r[0]=='完了'))"),
                  view.report.path});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("3"));

    // The other workers were held for the run and are free again.
    QVERIFY(!m_rig.m_services.m_idle.load());
}

void TestSlavesFwupDialog::cancelNoPausesAndResumes()
{
    REQUIRE_SIM();
    QVERIFY(StartRig({{1, kModelA}}));
    QStringList controls;
    bool asked = false;
    const StRunView view = Run({MacOf(1)}, [&](SlavesFwupDialog *bulk, const QByteArray &, const QString &text) {
        if (asked || !text.startsWith(QStringLiteral("ファイル転送中")))
            return;
        asked = true;
        for (auto signal : {&SlavesFwupDialog::Signal_Pause, &SlavesFwupDialog::Signal_Resume,
                            &SlavesFwupDialog::Signal_Stop}) {
            connect(bulk, signal, bulk, [&controls, signal] {
                controls << (signal == &SlavesFwupDialog::Signal_Pause    ? "pause"
                             : signal == &SlavesFwupDialog::Signal_Resume ? "resume"
                                                                          : "stop");
            });
        }
        QTimer::singleShot(0, bulk, [bulk] {
            Button(bulk, "pushButtonCancel")->click();
            Button(bulk->GetCancelDialog(), "pushButtonNo")->click();
        });
    });
    QVERIFY(asked);
    QCOMPARE(controls, (QStringList{"pause", "resume"}));
    QVERIFY(view.okShown);
    QCOMPARE(view.finalStatuses, (QList<int>{7}));
}

void TestSlavesFwupDialog::cancelYesDuringTransfer()
{
    REQUIRE_SIM();
    QVERIFY(StartRig({{1, kModelA}, {2, kModelA}, {3, kModelA}}));
    bool asked = false;
    QByteArray first;
    const StRunView view = Run({MacOf(1), MacOf(2), MacOf(3)},
                               [&](SlavesFwupDialog *bulk, const QByteArray &mac, const QString &text) {
                                   if (asked || text != QStringLiteral("ファイル転送中\n(0%)"))
                                       return;
                                   asked = true;
                                   first = mac;
                                   // Asked while the first transfer is about to run.
                                   Button(bulk, "pushButtonCancel")->click();
                                   Button(bulk->GetCancelDialog(), "pushButtonYes")->click();
                               });
    QVERIFY(asked);
    QVERIFY(view.okShown);
    // The first switch keeps its transfer; the others never start.
    QCOMPARE(view.finalStatuses, (QList<int>{2, 5, 5}));
    QCOMPARE(view.statusTexts.value(first).last(), QStringLiteral("転送完了"));
    QCOMPARE(view.progressText,
             QStringLiteral("ファームウェアの更新が中断されました。（完了：0台、転送のみ完了：1台、失敗：0台、未実施：0台、中断：2台）"));
    QCOMPARE(view.reportSaves, 1);
    QCOMPARE(QDir(GetFolderPath(4) + QStringLiteral("/revup")).entryList(QDir::Files).size(), 1);
    QVERIFY(!m_rig.m_services.m_idle.load());
}

void TestSlavesFwupDialog::cancelYesAfterLastTransferOfPausedRun()
{
    REQUIRE_SIM();
    QVERIFY(StartRig({{1, kModelA}, {2, kModelA}, {3, kModelB}}));
    QPointer<CancelMsgDialog> cancel;
    // Each status reaches the hook once per change of the cell (its text,
    // then its tool tip), so switches are counted, not texts.
    QSet<QByteArray> transferred;
    bool yes = false;
    const StRunView view = Run({MacOf(1), MacOf(2), MacOf(3)},
                               [&](SlavesFwupDialog *bulk, const QByteArray &mac, const QString &text) {
                                   if (text == QStringLiteral("ファイル転送中\n(0%)") && !cancel) {
                                       // Paused from the first transfer on; the cycle's
                                       // transfers still run.
                                       Button(bulk, "pushButtonCancel")->click();
                                       cancel = bulk->GetCancelDialog();
                                   }
                                   if (text == QStringLiteral("転送完了"))
                                       transferred.insert(mac);
                                   if (transferred.size() == 3 && !yes) {
                                       yes = true;
                                       QTimer::singleShot(0, bulk, [&cancel] {
                                           if (cancel)
                                               Button(cancel, "pushButtonYes")->click();
                                       });
                                   }
                               });
    QVERIFY(yes);
    // The confirmation reached its notice and OK.
    QCOMPARE(view.cancelText, QStringLiteral("ファームウェア更新を中断しました。"));
    QVERIFY(view.cancelOkShown);
    QVERIFY(view.okShown);
    QCOMPARE(view.finalStatuses, (QList<int>{2, 2, 2}));
    QCOMPARE(view.progressText,
             QStringLiteral("ファームウェアの更新が完了しました。（完了：0台、転送のみ完了：3台、失敗：0台、未実施：0台）"));
    QCOMPARE(view.reportSaves, 1);
    QCOMPARE(QDir(GetFolderPath(4) + QStringLiteral("/revup")).entryList(QDir::Files).size(), 1);
    QVERIFY(!m_rig.m_services.m_idle.load());
}

// The log folder on a full disk: the run goes on to its end, and its dialog
// says once, with the log file's path, that the log lost its lines.
void TestSlavesFwupDialog::logLinesLostAreTold()
{
    REQUIRE_SIM();
    const QString logs = GetFolderPath(3);
    QString error;
    QVERIFY2(TznFullDisk::MountSmallDisk(logs, &error), qPrintable(error));
    const auto unmount = qScopeGuard([&logs] { TznFullDisk::Unmount(logs); });
    QVERIFY(TznFullDisk::Fill(logs));
    QVERIFY(StartRig({{1, kModelA}, {2, kModelB}}));
    const StRunView view = Run({MacOf(1), MacOf(2)});
    QVERIFY(view.okShown);
    QCOMPARE(view.finalStatuses, (QList<int>{7, 7}));
    QCOMPARE(view.logNotice, QStringLiteral("ログをファイルに保存できませんでした。書き込み権限と空き容量を確認してください。\n")
                                 + view.logPath);
    QVERIFY(QFileInfo(view.logPath).size() == 0);
    QVERIFY2(view.report.written, qPrintable(view.report.error));
}

TZN_TEST_MAIN(TestSlavesFwupDialog)
#include "tst_slaves_fwup_dialog.moc"
