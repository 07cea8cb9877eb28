// The message area of the main window with the window's own network
// manager and store: cautions and events go in as event records
// (StEventData) through the manager's intake, the manager's requests reach
// the area through the window's queued signals, and the table, its colours,
// the view buttons, delete-all and the history save are read back. A switch
// setting's result that comes after its settings window has closed lands in
// the history.

#include "fixture_window.h"

#include "event_texts.h"
#include "event_queue.h"
#include "grv8675_setting_display.h"
#include "history_file.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "test_helpers.h"
#include "timing_slack.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <cstring>

namespace {

const QByteArray kSw = FixtureMac(1);
const QByteArray kDev3 = FixtureMac(0x23);   // on port 3
const QByteArray kDante = FixtureMac(0x24);  // a Dante device on port 4
const QByteArray kPc = FixtureMac(0xfe);
const QString kPrefix = QStringLiteral("[02:00:00:00:00:01] core:");
const QString kLoop3 = kPrefix + QStringLiteral("オストレルスイッチのポート(3)でループが発生しています。");
const QString kFan = kPrefix + QStringLiteral("オストレルスイッチのファンが停止しています。");
const QString kQos4 = kPrefix + QStringLiteral("オストレルスイッチのポート(4)の送信負荷が高くなっています。(QoS送信キュー:2)");

StEventData Record(const QByteArray &mac, int code, int port, int value = 0, int queue = 0)
{
    StEventData e;
    std::memset(&e, 0, sizeof(e));
    std::memcpy(e.deviceMac, mac.constData(), 6);
    e.eventCode = code;
    e.port = port;
    e.argument1 = value;
    e.argument2 = queue;
    return e;
}

QString ColourName(const QTableWidgetItem *item)
{
    const QBrush brush = item->foreground();
    if (brush.style() == Qt::NoBrush)
        return QStringLiteral("-");
    return brush.color() == QColor(244, 20, 0) ? QStringLiteral("red")
           : brush.color() == QColor(0, 126, 230) ? QStringLiteral("blue")
                                                   : brush.color().name();
}

} // namespace

class TestMessageArea : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void colourTable_data();
    void colourTable();
    void newestCautionFirstInRed();
    void keptOutCautionsGiveNoRow();
    void viewSwitching();
    void deleteAllEmptiesViewAndFiles();
    void saveProposesTheRememberedFolder();
    void saveFailureIsShownWithThePath();
    void danteClearButtonAsksForTheStatisticsReset();
    void lateSettingResultInHistory();

private:
    // One event record through the manager's intake; its requests go out
    // as the monitor thread sends them.
    void Feed(const StEventData &event);
    QStringList Texts() const;
    QStringList Colours() const;
    // Until the window has drawn n rows of the notification view.
    bool WaitNotifyRows(int n);

    QTemporaryDir m_home;
    QTimer m_modalCloser;
    QStringList m_boxTexts;
    std::unique_ptr<TZNmonitor> m_window;
    CNetworkManager *m_manager = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_notify = nullptr;
    QPushButton *m_history = nullptr;
};

void TestMessageArea::initTestCase()
{
    QVERIFY(PrepareWindowTest(m_home));
    // The window's boxes (the missing interface, a failed save) are read
    // and closed.
    connect(&m_modalCloser, &QTimer::timeout, this, [this] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                m_boxTexts << box->text();
            modal->close();
        }
    });
    m_modalCloser.start(20);
    m_window = std::make_unique<TZNmonitor>();
    m_manager = m_window->GetCNetworkManager();
    m_table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidgetMessage"));
    m_notify = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonNotify"));
    m_history = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonHistory"));
    QVERIFY(m_table && m_notify && m_history);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->HistoryWriter() && m_manager->HistoryWriter()->IsHistoryRead(),
                             10000 * TimingSlack());
    // The header as the constructor builds it.
    QCOMPARE(m_table->columnCount(), 2);
    QCOMPARE(m_table->horizontalHeaderItem(0)->text(), QStringLiteral("日時"));
    QCOMPARE(m_table->horizontalHeaderItem(1)->text(), QStringLiteral("内容"));
    QCOMPARE(m_table->columnWidth(1), 900);
    QVERIFY(!m_window->findChild<QFrame *>(QStringLiteral("frameMessage"))->isVisibleTo(m_window.get()));

    // The switch with the PC on port 1, a device on port 3 and a Dante
    // device on port 4, known to the store by model name and label.
    CModelInfo *store = m_window->GetCModelInfo();
    m_window->SetNetworkIF(QStringLiteral("none"), kPc);
    m_manager->UpdateNetworkInfo(MakeSearchReply(kSw, {kPc, QByteArray(), kDev3, kDante}).get());
    // The search reply names no model: the store learns it afterwards.
    store->SetModelDataModelName(kSw, QStringLiteral("GRV5897P-10G"));
    store->SetLabelSettingDefaultModelName(kSw, QStringLiteral("GRV5897P-10G"));
    store->ChangeModelLabel(kSw, QStringLiteral("core"));
    QCOMPARE(store->GetModelType(kSw), 0);
}

void TestMessageArea::cleanupTestCase()
{
    m_window.reset();
}

void TestMessageArea::init()
{
    // No caution, no event, the area closed.
    QList<StNetworkCautionInfo> cautions;
    m_manager->GetNetowrkCautionInfo(cautions);
    for (const StNetworkCautionInfo &c : qAsConst(cautions)) {
        const QList<uint> ports = c.GetPortList();
        m_manager->DeleteNetworkCautionInfoListCmn(c.GetMacAddr(), c.GetCode(), ports.isEmpty() ? 0 : int(ports.first()));
    }
    m_manager->GetNetowrkCautionInfo(cautions);
    QVERIFY(cautions.isEmpty());
    m_manager->DeleteAllNetworkEventInfo();
    m_window->ControlShowMessageArea(true, false);
    m_window->ControlShowMessageArea(false, false);
    m_history->setChecked(false);
    m_table->setRowCount(0);
    m_window->SetCompTargetDevice(true);
    m_boxTexts.clear();
}

void TestMessageArea::Feed(const StEventData &event)
{
    StEventData copy = event;
    m_manager->SendNotifyRequest(m_manager->UpdateEventInfo(&copy), QStringLiteral("test"));
}

QStringList TestMessageArea::Texts() const
{
    QStringList texts;
    for (int row = 0; row < m_table->rowCount(); ++row)
        texts << (m_table->item(row, 1) ? m_table->item(row, 1)->text() : QStringLiteral("<no item>"));
    return texts;
}

QStringList TestMessageArea::Colours() const
{
    QStringList colours;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QString time = ColourName(m_table->item(row, 0));
        const QString text = ColourName(m_table->item(row, 1));
        colours << (time == text ? text : time + QLatin1Char('/') + text);
    }
    return colours;
}

bool TestMessageArea::WaitNotifyRows(int n)
{
    QElapsedTimer timer;
    timer.start();
    while (!(m_notify->isChecked() && m_table->rowCount() == n)) {
        if (timer.elapsed() > 5000 * TimingSlack())
            return false;
        QTest::qWait(5);
    }
    return true;
}

void TestMessageArea::colourTable_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("colour");
    QTest::newRow("1 fan") << 1u << "red";
    QTest::newRow("25 device unmatch") << 25u << "red";
    QTest::newRow("26 unknown device") << 26u << "blue";
    QTest::newRow("27 lack") << 27u << "red";
    QTest::newRow("54 guard band level") << 54u << "red";
    QTest::newRow("55 (no text)") << 55u << "-";
    QTest::newRow("56 alive lost") << 56u << "red";
    QTest::newRow("60 budget") << 60u << "red";
    QTest::newRow("61 history file") << 61u << "-";
    QTest::newRow("62 (no text)") << 62u << "-";
    QTest::newRow("63 class 5") << 63u << "red";
    QTest::newRow("68 manager duplicate cleared") << 68u << "red";
    QTest::newRow("0x1000000A stack port") << 0x1000000Au << "red";
    QTest::newRow("0x1000000D manager gone") << 0x1000000Du << "red";
    QTest::newRow("0x10000001 Dante flow") << 0x10000001u << "-";
    QTest::newRow("ext 0x00 state 0") << 0x20000000u << "red";
    QTest::newRow("ext 0x02 state 1") << 0x20020001u << "-";
    QTest::newRow("ext 0x1C state 0") << 0x201C0000u << "red";
    QTest::newRow("ext 0x1D PSU insert") << 0x201D0000u << "-";
    QTest::newRow("ext 0x1E PSU cable") << 0x201E0000u << "-";
    QTest::newRow("ext 0x1F state 0") << 0x201F0000u << "red";
    QTest::newRow("ext 0x2A state 0") << 0x202A0000u << "red";
    QTest::newRow("ext 0x2B (unknown item)") << 0x202B0000u << "-";
    QTest::newRow("0") << 0u << "-";
}

void TestMessageArea::colourTable()
{
    QFETCH(uint, code);
    QFETCH(QString, colour);
    QColor got(Qt::green);
    QVERIFY(TZNmonitor::GetNotifyMessageColor(code, got));
    const QString name = !got.isValid()                   ? QStringLiteral("-")
                         : got == QColor(244, 20, 0)      ? QStringLiteral("red")
                         : got == TZNmonitor::GetColorBlue() ? QStringLiteral("blue")
                                                          : got.name();
    QCOMPARE(name, colour);
    QCOMPARE(TZNmonitor::GetColorBlue(), QColor(0, 126, 230));
}

void TestMessageArea::newestCautionFirstInRed()
{
    Feed(Record(kSw, EV_LOOP_DETECT, 3));
    Feed(Record(kSw, EV_FAN_STOP, 1, 1));
    Feed(Record(kSw, EV_QOS_SEND_HIGH, 4, 0, 2));
    QVERIFY2(WaitNotifyRows(3), qPrintable(Texts().join('\n')));
    QCOMPARE(Texts(), QStringList({kQos4, kFan, kLoop3}));
    QCOMPARE(Colours(), QStringList({"red", "red", "red"}));
    QVERIFY(m_window->findChild<QFrame *>(QStringLiteral("frameMessage"))->isVisibleTo(m_window.get()));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("labelNotifyHistory"))->text(), QStringLiteral("通知内容"));
    QVERIFY(!m_history->isChecked());
    // The history lists the same events, newest first, without colour.
    m_history->click();
    QVERIFY(m_history->isChecked() && !m_notify->isChecked());
    QCOMPARE(Texts(), QStringList({kQos4, kFan, kLoop3}));
    QCOMPARE(Colours(), QStringList({"-", "-", "-"}));
}

void TestMessageArea::keptOutCautionsGiveNoRow()
{
    // A caution the manager keeps out of the list is neither shown nor
    // counted. (The snapshot notices that the catalogue refuses are in
    // tst_event_texts.)
    QCOMPARE(m_manager->RegistNetworkCautionInfoList1Port1Row(kSw, EV_ALIVE_LOST, 3, 0, 1, kDev3), 2);
    m_window->SetCompTargetDevice(false);
    QVERIFY(m_window->IsSnapshotNoticeTarget(kSw));
    QVERIFY(!m_window->IsSnapshotNoticeTarget(kDante));
    Feed(Record(kSw, EV_LOOP_DETECT, 3));
    QVERIFY2(WaitNotifyRows(1), qPrintable(Texts().join('\n')));
    QList<StNetworkCautionInfo> cautions;
    m_manager->GetNetowrkCautionInfo(cautions);
    QStringList codes;
    for (const StNetworkCautionInfo &c : qAsConst(cautions))
        codes << QString::number(c.GetCode()) + QLatin1Char('/') + QString::number(c.GetFlag2());
    QCOMPARE(codes.join(' '), QStringLiteral("56/1 2/0"));
    QCOMPARE(Texts(), QStringList({kLoop3}));
}

void TestMessageArea::viewSwitching()
{
    QFrame *frame = m_window->findChild<QFrame *>(QStringLiteral("frameMessage"));
    QPushButton *save = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonSaveToFile"));
    QPushButton *deleteAll = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonAllDeleteHistory"));
    QLabel *caption = m_window->findChild<QLabel *>(QStringLiteral("labelNotifyHistory"));
    // An event without a caution: the history view shows it.
    Feed(Record(kSw, EV_POE_STOP, 2));
    m_history->click();
    QVERIFY(frame->isVisibleTo(m_window.get()) && save->isVisibleTo(m_window.get())
            && deleteAll->isVisibleTo(m_window.get()));
    QCOMPARE(caption->text(), QStringLiteral("履歴"));
    const QStringList history = Texts();
    QCOMPARE(history.size(), 1);

    // A notification request with no caution returns to the history view,
    // with the history in the table.
    emit m_window->NotifyNotifyMessageDispRequest();
    QTRY_VERIFY(m_history->isChecked() && !m_notify->isChecked());
    QCOMPARE(Texts(), history);
    QVERIFY(save->isVisibleTo(m_window.get()));

    // A new caution switches the open history view to the notifications.
    Feed(Record(kSw, EV_LOOP_DETECT, 3));
    QVERIFY(WaitNotifyRows(1));
    QVERIFY(!m_history->isChecked());
    QVERIFY(!save->isVisibleTo(m_window.get()) && !deleteAll->isVisibleTo(m_window.get()));
    QCOMPARE(caption->text(), QStringLiteral("通知内容"));

    // Delete-all while the notifications are shown leaves the table alone.
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonAllDeleteHistory"))->click();
    QCOMPARE(Texts(), QStringList({kLoop3}));

    // Every caution gone: the next notification request closes the area.
    m_manager->DeleteNetworkCautionInfoListCmn(kSw, EV_LOOP_DETECT, 3);
    emit m_window->NotifyNotifyMessageDispRequest();
    QTRY_VERIFY(!frame->isVisibleTo(m_window.get()));
    QVERIFY(!m_notify->isChecked() && !m_history->isChecked());

    // The buttons: history on, then off hides the area.
    m_history->click();
    QVERIFY(frame->isVisibleTo(m_window.get()));
    m_history->click();
    QVERIFY(!frame->isVisibleTo(m_window.get()));
}

void TestMessageArea::deleteAllEmptiesViewAndFiles()
{
    Feed(Record(kSw, EV_POE_STOP, 2));
    Feed(Record(kSw, EV_POE_STOP, 5));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(HistoryCsvPath()) && QFile::exists(HistoryTextPath())
                                 && m_manager->HistoryWriter()->PendingRequests() == 0,
                             5000 * TimingSlack());
    m_history->click();
    QCOMPARE(m_table->rowCount(), 2);
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonAllDeleteHistory"))->click();
    QCOMPARE(m_table->rowCount(), 0);
    QList<StNetworkEventInfo> events;
    m_manager->GetNetworkEventInfo(events);
    QVERIFY(events.isEmpty());
    QVERIFY(!QFile::exists(HistoryCsvPath()));
    QVERIFY(!QFile::exists(HistoryTextPath()));
}

void TestMessageArea::saveProposesTheRememberedFolder()
{
    QTemporaryDir target;
    QVERIFY(target.isValid());
    QStringList proposals;
    QString answer;
    m_window->SetFileDialogFunction([&](QWidget *, int kind, const QString &title, const QString &proposed,
                                        const QString &filter) {
        [&] {
            QCOMPARE(kind, int(TZNmonitor::eSaveFileDialog));
            QCOMPARE(title, QStringLiteral("ファイルに保存"));
            QCOMPARE(filter, QStringLiteral("テキストファイル (*.txt)"));
        }();
        proposals << proposed;
        return answer;
    });
    Feed(Record(kSw, EV_LOOP_DETECT, 3));
    QVERIFY(WaitNotifyRows(1));
    m_history->click();
    const QString documents = GetFolderPath(2) + QDir::separator();
    QCOMPARE(m_window->GetHistorySaveDir(), QString());
    answer = target.filePath(QStringLiteral("first.txt"));
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonSaveToFile"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(answer), 5000 * TimingSlack());
    const QString remembered = QDir::toNativeSeparators(target.path()) + QDir::separator();
    // The second save, a cancel, and a third: the first one's folder each time.
    answer = target.filePath(QStringLiteral("second.txt"));
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonSaveToFile"))->click();
    answer.clear();
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonSaveToFile"))->click();
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonSaveToFile"))->click();
    QCOMPARE(proposals, QStringList({documents + "history.txt", remembered + "history.txt",
                                     remembered + "history.txt", remembered + "history.txt"}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target.filePath(QStringLiteral("second.txt"))), 5000 * TimingSlack());
    const QByteArray bytes = [&] {
        QFile file(target.filePath(QStringLiteral("second.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY2(QString::fromUtf8(bytes.mid(3)).endsWith(QStringLiteral(": ") + kLoop3 + QLatin1Char('\n')),
             bytes.constData());
    QVERIFY(m_boxTexts.isEmpty());
    m_window->SetFileDialogFunction(nullptr);
}

void TestMessageArea::saveFailureIsShownWithThePath()
{
    Feed(Record(kSw, EV_LOOP_DETECT, 3));
    QVERIFY(WaitNotifyRows(1));
    // A folder that does not exist: the file cannot be written.
    const QString path = m_home.filePath(QStringLiteral("no/such/folder/history.txt"));
    m_window->SetFileDialogFunction([&](QWidget *, int, const QString &, const QString &, const QString &) { return path; });
    m_history->click();
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonSaveToFile"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_boxTexts.isEmpty(), 5000 * TimingSlack());
    QVERIFY2(m_boxTexts.first().contains(QDir::toNativeSeparators(path)), qPrintable(m_boxTexts.first()));
    QVERIFY(!QFile::exists(path));
    m_window->SetFileDialogFunction(nullptr);
}

void TestMessageArea::danteClearButtonAsksForTheStatisticsReset()
{
    CModelInfo *store = m_window->GetCModelInfo();
    store->SetPortStatisticsOption(0);
    QMetaObject::invokeMethod(m_window.get(), "on_pushButtonClear_clicked");
    QCOMPARE(int(store->GetPortStatisticsOption()), 1);
    store->SetPortStatisticsOption(0);
}

// The settings window closed while its restart request was under way (the
// request reaches the settings thread only once the button's slot has
// returned): the result goes to the history, not into the closed window's
// progress box, and the window's close runs once.
void TestMessageArea::lateSettingResultInHistory()
{
    const QByteArray sw = FixtureMac(0x30);
    CModelInfo *store = m_window->GetCModelInfo();
    QCOMPARE(store->SetModelDataModelName(sw, QStringLiteral("GRV8675-24G")), 0);
    store->SetLabelSettingDefaultModelName(sw, QStringLiteral("GRV8675-24G"));
    store->ChangeModelLabel(sw, QStringLiteral("edge"));
    CGRV8675SettingDisplay *display = m_window->GetSettingDisplay();
    QVERIFY(display);
    // The restart question is answered OK; the settings window itself is
    // left to the test.
    m_modalCloser.stop();
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->button(QMessageBox::Ok) && box->button(QMessageBox::Cancel))
            QTimer::singleShot(0, box->button(QMessageBox::Ok), &QAbstractButton::click);
    });
    answerer.start(10);
    QVERIFY(m_window->OpenSwitchSettingWindow(sw));
    QSignalSpy closes(display, &CGRV8675SettingDisplay::SlaveSettingDialogDeleteRequested);
    auto *table = display->findChild<QTableWidget *>(QStringLiteral("tableWidget_switch"));
    QWidget *cell = table ? table->cellWidget(SW_ITEM_RESTART, 3) : nullptr;
    QPushButton *restart = cell ? cell->findChild<QPushButton *>() : nullptr;
    QVERIFY(restart);
    QTRY_VERIFY_WITH_TIMEOUT(restart->isEnabled(), 5000 * TimingSlack());
    restart->click();
    display->close();
    answerer.stop();
    m_modalCloser.start(20);
    QCOMPARE(closes.count(), 1);

    // The switch is not there: the request fails, after the close.
    const QString expected = QStringLiteral("[02:00:00:00:00:30] edge:機器設定の結果：")
                             + CGRV8675SettingCommon().getMessageTable(2);
    QTRY_VERIFY_WITH_TIMEOUT(m_history->isChecked() && Texts().contains(expected), 60000 * TimingSlack());
    QVERIFY(m_window->findChild<QFrame *>(QStringLiteral("frameMessage"))->isVisibleTo(m_window.get()));
    QCOMPARE(closes.count(), 1);
    QVERIFY(display->isHidden());
    QVERIFY(!display->findChild<QMessageBox *>() || !display->findChild<QMessageBox *>()->isVisible());
}

TZN_TEST_MAIN(TestMessageArea)
#include "tst_message_area.moc"
