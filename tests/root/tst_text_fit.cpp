// Every text of the window, its panels and its dialogs shows whole, offscreen,
// with the Japanese font the install script installs: in Japanese and with
// the English catalogue the build makes, at the desktop's font size and at a
// quarter larger. Each row opens one window as the program does and lists
// every label, button, check box, radio button and header whose text its
// room cuts. Also the colours that must show: a combo box pop-up's
// highlighted entry, a check box's empty square on the dark tables and a
// disabled radio button.

#include "fixture_window.h"
#include "text_fit.h"
#include "../settings/screen_host.h"

#include "add_device_info.h"
#include "base_setting_dialog.h"
#include "cancelmsgdialog.h"
#include "configapplyselfiledialog.h"
#include "configapplydialog.h"
#include "configlsavedialog.h"
#include "configsaveseldirdialog.h"
#include "disp_setting_slaves_dialog.h"
#include "firmupdatedialog.h"
#include "grv8675_setting.h"
#include "grv8675_setting_mirroring.h"
#include "grv8675_setting_tag_vlan.h"
#include "setting_item_tables.h"
#include "fwselfiledialog.h"
#include "grv8675_setting_display.h"
#include "ipaddrsetdialog.h"
#include "legal_dialog.h"
#include "ping_send_dialog.h"
#include "slavesconfigapplydialog.h"
#include "slavesettingdialog.h"
#include "slavesfwupdialog.h"
#include "slavesoperatedialog.h"
#include "snapshot_save_dialog.h"
#include "ssysname_setting_dialog.h"
#include "table_widget_item_change_dialog.h"
#include "tzn_access_browse_setting.h"
#include "tzn_vlan_id_setting.h"
#include "whole_map.h"
#include "whole_map_vlan_update_dialog.h"

#include "test_main.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTableWidget>
#include <QToolButton>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

const QByteArray kMac = QByteArray::fromHex("024a00000001");
const QString kFont = QStringLiteral("Noto Sans CJK JP");

using Opener = std::function<QWidget *(TZNmonitor *window)>;

const unsigned char *MacBytes()
{
    return reinterpret_cast<const unsigned char *>(kMac.constData());
}

// The settings window as its screens and item dialogs see it. Its current
// port has a neighbour, so that the port's "使用しない" is disabled.
CScreenHost &SettingsHost()
{
    static CScreenHost host;
    host.m_vlans = {vlanData{1, 1, QStringLiteral("default"), 0}, vlanData{2, 20, QStringLiteral("Audio"), 0}};
    host.m_neighbourPorts = {host.m_currentPort};
    return host;
}

// The settings window showing a switch's values (defined with the test,
// which may fill the window's records).
QWidget *FilledSettingsWindow();

Opener ItemEdit(int tab, int item)
{
    return [tab, item](TZNmonitor *) -> QWidget * {
        return new CGRV8675Setting(tab, item, nullptr, nowData_Switch(), nowData_Port(), &SettingsHost());
    };
}

// The windows to look at, each as the program opens it.
const QList<QPair<QString, Opener>> &Openers()
{
    static QList<QPair<QString, Opener>> openers{
        {QStringLiteral("main window"), [](TZNmonitor *window) -> QWidget * { return window; }},
        {QStringLiteral("snapshot save"), [](TZNmonitor *window) -> QWidget * { return new SnapshotSaveDialog(window); }},
        {QStringLiteral("column chooser"),
         [](TZNmonitor *) -> QWidget * {
             static const bool flags[16] = {true, true, true, true, true, true, true, true,
                                            true, true, true, true, true, true, true, true};
             return new DispSettingSlavesDialog(flags);
         }},
        {QStringLiteral("cell edit text"),
         [](TZNmonitor *) -> QWidget * {
             return new CTableWidgetItemChangeDialog(
                 StTableWidgetItemChangeInfo(0, QStringLiteral("label"), true), QStringLiteral("ラベル"));
         }},
        {QStringLiteral("basic settings"),
         [](TZNmonitor *) -> QWidget * {
             return new BaseSettingDialog(3, 3, true, true, 10, 3, 1800, 10, 1, 3, 5, true, 0);
         }},
        {QStringLiteral("legal notice"), [](TZNmonitor *) -> QWidget * { return new LegalDialog; }},
        {QStringLiteral("ping sweep"), [](TZNmonitor *) -> QWidget * { return new PingSendDialog; }},
        {QStringLiteral("web access URL"),
         [](TZNmonitor *window) -> QWidget * {
             return new CTZNAccessBrowseSetting(nullptr, window->GetCModelInfo(), kMac, QStringLiteral("192.0.2.7"));
         }},
        {QStringLiteral("VLAN registration"), [](TZNmonitor *) -> QWidget * { return new CTZNVlanIdSetting; }},
        {QStringLiteral("whole map VLAN update"),
         [](TZNmonitor *) -> QWidget * { return new CWholeMapVlanIdUpdateMessageDialog; }},
        {QStringLiteral("whole map"),
         [](TZNmonitor *) -> QWidget * {
             auto *map = new CWholeMap;
             map->Open(QByteArray(), QByteArray(), 0);
             return map;
         }},
        {QStringLiteral("switch name"), [](TZNmonitor *) -> QWidget * { return new CSSysNameSettingDialog(kMac); }},
        {QStringLiteral("IP address"),
         [](TZNmonitor *) -> QWidget * {
             return new ipaddrsetdialog(kMac, false, QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.0"),
                                        10);
         }},
        {QStringLiteral("agent settings"),
         [](TZNmonitor *) -> QWidget * {
             const int model = CAddDeviceInfoManager::GetInstance()->GetIndex(QStringLiteral("GRV8796-52GT"));
             return new SlaveSettingDialog(kMac, model, false);
         }},
        {QStringLiteral("settings window"), [](TZNmonitor *) -> QWidget * { return new CGRV8675SettingDisplay; }},
        {QStringLiteral("settings window with values"), [](TZNmonitor *) -> QWidget * { return FilledSettingsWindow(); }},
        {QStringLiteral("tagged VLAN"),
         [](TZNmonitor *) -> QWidget * {
             nowData_Switch sw;
             sw.vlanList = SettingsHost().m_vlans;
             return new CGRV8675SettingTagVlan(nullptr, sw, nowData_Port(), &SettingsHost());
         }},
        {QStringLiteral("port mirroring"),
         [](TZNmonitor *) -> QWidget * {
             nowData_Switch sw;
             StMirroringAll record;
             record.use = 1;
             StMirroringGroup group;
             group.snifferPort = 2;
             group.portCount = 1;
             group.ports.append(StMirroringPort{1, 0});
             record.groups.append(group);
             sw.SetMirroringAll(record);
             return new CGRV8675SettingMirroring(nullptr, sw, nowData_Port(), &SettingsHost());
         }},
        {QStringLiteral("firmware files"),
         [](TZNmonitor *) -> QWidget * { return new FwSelFileDialog({kMac}); }},
        {QStringLiteral("firmware bulk"),
         [](TZNmonitor *window) -> QWidget * {
             auto *dialog = new SlavesFwupDialog({StFwupFileSelect{kMac, QStringLiteral("/tmp/fw.bin"),
                                                                   QStringLiteral("Rev.2.05.01")}},
                                                 window);
             // A transfer under way: the status with its percentage.
             dialog->SetFwMaxReplyCount(10);
             dialog->SetFwReplyCount(3, kMac);
             QCoreApplication::processEvents();
             return dialog;
         }},
        {QStringLiteral("firmware single"), [](TZNmonitor *) -> QWidget * { return new firmupdatedialog(kMac); }},
        {QStringLiteral("CONFIG import files"),
         [](TZNmonitor *) -> QWidget * { return new ConfigApplySelFileDialog({kMac}); }},
        {QStringLiteral("CONFIG export folder"),
         [](TZNmonitor *) -> QWidget * { return new ConfigSaveSelDirDialog({kMac}); }},
        {QStringLiteral("CONFIG import bulk"),
         [](TZNmonitor *) -> QWidget * {
             return new SlavesConfigApplyDialog({StConfigFileSelInfo{kMac, QStringLiteral("/tmp/a.cfg"), QString()}});
         }},
        {QStringLiteral("CONFIG export bulk"),
         [](TZNmonitor *) -> QWidget * {
             return new SlavesOperateDialog({StConfigFileSelInfo{kMac, QStringLiteral("/tmp"), QString()}});
         }},
        {QStringLiteral("CONFIG import single"),
         [](TZNmonitor *window) -> QWidget * { return new configapplydialog(MacBytes(), window); }},
        {QStringLiteral("CONFIG import single result"),
         [](TZNmonitor *window) -> QWidget * {
             // Executed without a file: the failure shows at once, in the
             // dialog's result layout.
             auto *dialog = new configapplydialog(MacBytes(), window);
             auto *execute = dialog->findChild<QPushButton *>(QStringLiteral("pushButtonExecute"));
             execute->setEnabled(true);
             execute->click();
             return dialog;
         }},
        {QStringLiteral("CONFIG export single"),
         [](TZNmonitor *window) -> QWidget * { return new ConfiglSaveDialog(MacBytes(), window); }},
        {QStringLiteral("icon choice"),
         [](TZNmonitor *window) -> QWidget * {
             return new CTableWidgetItemChangeDialog(
                 StTableWidgetItemChangeInfo(EDIT_TYPE_ICON, QVariant::fromValue(window->GetIconList(QString())), true),
                 window->CreateEditDialogTitle(5, kMac));
         }},
    };
    static const bool added = [] {
        // The item edit dialog, one row per group of rows it edits (the
        // speed is a row of the port's operation).
        static const struct
        {
            const char *name;
            int tab;
            int item;
        } items[] = {
            {"switch name", 0, SW_ITEM_SWITCH_NAME},
            {"label", 0, SW_ITEM_LABEL},
            {"comment", 0, SW_ITEM_COMMENT},
            {"power saving", 0, SW_ITEM_POWER_SAVING},
            {"loop detection threshold and action", 0, SW_ITEM_LOOP_DETECT_THRESHOLD},
            {"loop detection", 0, SW_ITEM_LOOP_DETECT},
            {"mirroring", 0, SW_ITEM_MIRRORING_MODE},
            {"VLAN ID", 0, SW_ITEM_VLAN_ID},
            {"VLAN list", 0, SW_ITEM_VLAN_1},
            {"LED mode", 0, SW_ITEM_LED_MODE},
            {"port operation", 1, PORT_ITEM_PORT_ACTION},
            {"QoS", 1, PORT_ITEM_DSCP_REMARKING},
            {"VLAN mode", 1, PORT_ITEM_VLAN_MODE},
            {"multiple VLAN group", 1, PORT_ITEM_MULTIPLE_VLAN_GROUP},
            {"frame counters", 1, PORT_ITEM_TX_FRAME_COUNTER},
            {"PoE class", 1, PORT_ITEM_POE_CLASS},
            {"PoE supply", 1, PORT_ITEM_POE_SUPPLY},
        };
        for (const auto &entry : items)
            openers.append({QStringLiteral("item edit %1").arg(QLatin1String(entry.name)), ItemEdit(entry.tab, entry.item)});
        // The bulk operations' cancel dialog, each kind.
        static const struct
        {
            const char *name;
            int kind;
        } cancels[] = {
            {"firmware question", CancelMsgDialog::KindFwupQuestion},
            {"firmware notice", CancelMsgDialog::KindFwupNotice},
            {"CONFIG import question", CancelMsgDialog::KindConfigImportQuestion},
            {"CONFIG import notice", CancelMsgDialog::KindConfigImportNotice},
            {"CONFIG export question", CancelMsgDialog::KindConfigExportQuestion},
            {"CONFIG export notice", CancelMsgDialog::KindConfigExportNotice},
        };
        for (const auto &entry : cancels) {
            const int kind = entry.kind;
            openers.append({QStringLiteral("cancel %1").arg(QLatin1String(entry.name)),
                            [kind](TZNmonitor *window) -> QWidget * { return new CancelMsgDialog(kind, window); }});
        }
        return true;
    }();
    Q_UNUSED(added);
    return openers;
}

// The window the opener of that name opens, not shown yet.
std::unique_ptr<QWidget> Open(const QString &name, TZNmonitor *window)
{
    for (const auto &entry : Openers()) {
        if (entry.first == name)
            return std::unique_ptr<QWidget>(entry.second(window));
    }
    return nullptr;
}

// Every page of the tab widgets below top in turn, and both views of the
// main window, so that each text is shown once.
QStringList CutTextsOfEveryPage(QWidget *top)
{
    QStringList problems;
    const auto collect = [&] {
        QCoreApplication::processEvents();
        for (const QString &problem :
             TznTextFit::CutTexts(top) + TznTextFit::Overlaps(top) + TznTextFit::SqueezedPanes(top)) {
            if (!problems.contains(problem))
                problems << problem;
        }
    };
    collect();
    for (QTabWidget *tabs : top->findChildren<QTabWidget *>()) {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            collect();
        }
        tabs->setCurrentIndex(current);
    }
    return problems;
}

// Whether a picture shows something besides its background (its most
// common colour): pixels far from it in lightness, spread over an area as
// a text or a tick is (a frame's line is not).
bool ShowsMarks(const QImage &image, int *background = nullptr)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb common = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    }
    const int base = QColor(common).lightness();
    if (background)
        *background = base;
    QSet<int> columns;
    QSet<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAbs(QColor(image.pixel(x, y)).lightness() - base) > 90) {
                columns.insert(x);
                rows.insert(y);
            }
        }
    }
    return columns.size() >= 3 && rows.size() >= 3;
}

// The colours of top's controls that must show: the highlighted entry of
// each combo box's pop-up, and each disabled button drawn otherwise than
// enabled.
QStringList HiddenColours(QWidget *top)
{
    QStringList problems;
    for (QComboBox *combo : top->findChildren<QComboBox *>()) {
        if (!combo->isVisibleTo(top) || !combo->isEnabled() || combo->count() == 0)
            continue;
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        const QModelIndex index = combo->model()->index(0, combo->modelColumn(), combo->rootModelIndex());
        view->selectionModel()->clear();
        view->setCurrentIndex(QModelIndex());
        QCoreApplication::processEvents();
        const QImage plain = view->viewport()->grab(view->visualRect(index)).toImage();
        view->setCurrentIndex(index);
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
        // Inside the entry's frame: the text against the highlight.
        const QImage entry =
            view->viewport()->grab(view->visualRect(index).adjusted(3, 3, -3, -3)).toImage();
        combo->hidePopup();
        if (!ShowsMarks(entry) || entry == plain)
            problems << QStringLiteral("%1: the highlighted entry \"%2\" does not show")
                            .arg(TznTextFit::Describe(combo), combo->itemText(0));
    }
    for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
        // A checkable button that is disabled marks the current one of a
        // pair of views (the map and the list): it shows as chosen.
        if (!button->isVisibleTo(top) || button->isEnabled() || button->text().isEmpty()
            || !button->parentWidget()->isEnabled() || button->isCheckable())
            continue;
        const QImage disabled = button->grab().toImage();
        button->setEnabled(true);
        const QImage enabled = button->grab().toImage();
        button->setEnabled(false);
        if (disabled == enabled)
            problems << QStringLiteral("%1 \"%2\": looks enabled while disabled")
                            .arg(TznTextFit::Describe(button), button->text());
    }
    return problems;
}

} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT
public:
    static QWidget *FilledSettingsWindow();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void textsFit_data();
    void textsFit();
    void emptyCheckBoxesShowOnDarkTables_data();
    void largerWindowsGiveTheirRoom_data();
    void detailTextScrollsToEveryLine();
    void messageBoxesFit_data();
    void messageBoxesFit();
    void restyledButtonsKeepTheirRoom_data();
    void restyledButtonsKeepTheirRoom();
    void restyleAskingMoreRoomPushesTheNeighbour();
    void largerWindowsGiveTheirRoom();
    void emptyCheckBoxesShowOnDarkTables();

private:
    // The window for the language and font of the row (made anew when they
    // change, since the form takes its texts when it is built).
    TZNmonitor *Window(const QString &language, qreal scale);

    QTemporaryDir m_home;
    QFont m_desktopFont;
    QTranslator m_english;
    bool m_hasEnglish = false;
    std::unique_ptr<TZNmonitor> m_window;
    QString m_windowLanguage;
    qreal m_windowScale = 0;
    QTimer m_boxCloser;
    QStringList m_boxProblems;
    QStringList m_boxesSeen;
};

// A GRV8675-24G as the refresh leaves it, on its port 3, with every section
// open: the value column holds the longest texts (a port speed among them)
// and the rows their height.
QWidget *TestTextFit::FilledSettingsWindow()
{
    auto *display = new CGRV8675SettingDisplay;
    display->m_mac = kMac;
    display->m_modelNo = 15;
    display->m_portCount = 24;
    display->m_frameCounterCount = 5;
    nowData_Switch &sw = display->m_switchData;
    sw.name = QStringLiteral("sw-studio-a");
    sw.powerSaveMode = 0;
    sw.loopDetectCount = 5;
    sw.loopDetectAction = 2;
    sw.loopDetectRecoveryTime = 300;
    sw.mirroringUse = 1;
    sw.mirroringDestPort = 2;
    std::fill(std::begin(sw.mirroringSource), std::end(sw.mirroringSource), 3);
    sw.vlanList = SettingsHost().m_vlans;
    sw.ledMode = 1;
    sw.eee = sw.flowControl = sw.loopDetect = sw.qos = sw.igmpSnooping = 1;
    sw.mirroringAllUse = 0;
    nowData_Port &port = display->m_portData;
    ResetPortDataToDefault(&port, display->m_modelNo);
    const int p = 2;
    port.speed[p] = 6;   // "1000BASE-T全二重(1000-fdx)"
    port.dscpRemarking[p] = 1;
    port.txShaping[p] = port.rxPolicing[p] = 9;
    port.multipleVlan[p][2] = 1;
    port.txCounterType[p][1] = 27;
    port.rxCounterType[p][4] = 25;
    port.vlan[p].mode = 1;
    port.vlan[p].access = sw.vlanList.at(1);
    port.vlan[p].vlanList = {vlanData{2, 20, QStringLiteral("Audio"), 1}};
    display->ApplyItemVisibility();
    display->ResetRowVisibility();
    display->ApplyFrameCounterRowRule();
    display->ApplyPoeRowRule();
    for (const auto section : {CGRV8675SettingDisplay::SectionMirroring, CGRV8675SettingDisplay::SectionVlan,
                               CGRV8675SettingDisplay::SectionMultipleVlan, CGRV8675SettingDisplay::SectionTagVlan})
        display->ToggleSection(section);
    const int switchRows = display->findChild<QTableWidget *>(QStringLiteral("tableWidget_switch"))->rowCount();
    for (int row = 0; row < switchRows; ++row)
        display->UpdateSwitchRowValue(row);
    // Choosing the port draws its rows.
    display->findChild<QListWidget *>(QStringLiteral("listwidget_port"))->setCurrentRow(p);
    return display;
}

namespace {
QWidget *FilledSettingsWindow()
{
    return TestTextFit::FilledSettingsWindow();
}
} // namespace

void TestTextFit::initTestCase()
{
    if (!QFontDatabase().hasFamily(kFont))
        QSKIP("the Japanese font is missing: install fonts-noto-cjk (scripts/install-deps.sh --run)");
    QVERIFY(PrepareWindowTest(m_home));
    // The desktop's font, as a Japanese desktop sets it: the Japanese family
    // at the platform's size.
    m_desktopFont = QApplication::font();
    m_desktopFont.setFamily(kFont);
    m_hasEnglish = m_english.load(QStringLiteral(TZN_BINARY_DIR "/TZNmonitor_en"), QString(), QString(), QString());
    // Every message box that comes up is checked as it stands, then
    // answered as a user who goes on would (its accepting button), so that
    // the action behind it runs to its next box; the window's questions
    // about a missing interface wait for nobody either.
    connect(&m_boxCloser, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QCoreApplication::processEvents();
        const QString name = box->text().left(30);
        for (const QString &problem : CutTextsOfEveryPage(box) + HiddenColours(box))
            m_boxProblems << QStringLiteral("box \"%1\": %2").arg(name, problem);
        m_boxesSeen << box->windowTitle() + QLatin1Char('\n') + box->text();
        if (qEnvironmentVariableIsSet("TZN_TEXT_FIT_SHOTS") && QTest::currentDataTag())
            box->grab().save(qEnvironmentVariable("TZN_TEXT_FIT_SHOTS") + QLatin1Char('/')
                             + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                             + QStringLiteral("_box%1.png").arg(m_boxesSeen.size()));
        for (QAbstractButton *button : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(button);
            if (button->isVisible() && (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole)) {
                button->click();
                return;
            }
        }
        box->close();
    });
    m_boxCloser.start(50);
}

void TestTextFit::cleanupTestCase()
{
    m_window.reset();
    QCoreApplication::removeTranslator(&m_english);
}

TZNmonitor *TestTextFit::Window(const QString &language, qreal scale)
{
    if (m_window && m_windowLanguage == language && qFuzzyCompare(m_windowScale, scale))
        return m_window.get();
    m_window.reset();
    QCoreApplication::removeTranslator(&m_english);
    if (language == QLatin1String("en"))
        QCoreApplication::installTranslator(&m_english);
    QFont font = m_desktopFont;
    font.setPointSizeF(m_desktopFont.pointSizeF() * scale);
    QApplication::setFont(font);
    m_window = std::make_unique<CFixtureWindow>();
    m_window->show();
    m_window->AdjustWindowSize();
    m_windowLanguage = language;
    m_windowScale = scale;
    return m_window.get();
}

void TestTextFit::textsFit_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("opener");
    for (const QString &language : {QStringLiteral("ja"), QStringLiteral("en")}) {
        for (const qreal scale : {1.0, 1.25}) {
            for (int i = 0; i < Openers().size(); ++i)
                QTest::addRow("%s %s x%.2f", qPrintable(Openers().at(i).first), qPrintable(language), scale)
                    << language << scale << i;
        }
    }
}

void TestTextFit::textsFit()
{
    QFETCH(QString, language);
    QFETCH(qreal, scale);
    QFETCH(int, opener);
    if (language == QLatin1String("en") && !m_hasEnglish)
        QSKIP("the build made no English catalogue");
    TZNmonitor *window = Window(language, scale);
    QWidget *opened = Openers().at(opener).second(window);
    QVERIFY(opened);
    std::unique_ptr<QWidget> owned(opened == window ? nullptr : opened);
    opened->show();
    QVERIFY(QTest::qWaitForWindowExposed(opened));
    // A look at every dialog, for the one who runs it by hand.
    const auto shoot = [opened](const QString &view) {
        if (qEnvironmentVariableIsSet("TZN_TEXT_FIT_SHOTS"))
            opened->grab().save(qEnvironmentVariable("TZN_TEXT_FIT_SHOTS") + QLatin1Char('/')
                                + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                                + view + QStringLiteral(".png"));
    };
    QStringList problems = CutTextsOfEveryPage(opened);
    if (opened == window) {
        // The device list's view as well.
        if (auto *list = window->findChild<QPushButton *>(QStringLiteral("pushButton_Slaves"))) {
            list->click();
            problems << CutTextsOfEveryPage(opened);
            shoot(QStringLiteral("_list"));
            window->findChild<QPushButton *>(QStringLiteral("pushButton_Map"))->click();
            // Back in the map's view, once its layout has settled, its
            // panes have their room again.
            QTRY_VERIFY2(TznTextFit::SqueezedPanes(window).isEmpty(),
                         qPrintable(TznTextFit::SqueezedPanes(window).join(QLatin1Char('\n'))));
        }
    }
    problems << HiddenColours(opened);
    problems.removeDuplicates();
    shoot(QString());
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\n  ") + problems.join(QStringLiteral("\n  "))));
}

void TestTextFit::emptyCheckBoxesShowOnDarkTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("cell");
    QTest::newRow("device list snapshot") << "tableWidget" << 0;
    QTest::newRow("device list alive check") << "tableWidget" << 1;
    QTest::newRow("firmware") << "tableWidget_Slaves_FwUp" << 2;
    QTest::newRow("CONFIG") << "tableWidget_Slaves_Config" << 3;
}

// An empty check box of a dark table's cell, made by the window as its rows
// make theirs, shows its square against the cell. The cell sits in a table
// of the test styled as the window's (whose rows the window refills).
void TestTextFit::emptyCheckBoxesShowOnDarkTables()
{
    QFETCH(QString, table);
    QFETCH(int, cell);
    TZNmonitor *window = Window(QStringLiteral("ja"), 1.0);
    auto *original = window->findChild<QTableWidget *>(table);
    QVERIFY(original);
    QTableWidget view(1, 1, window->centralWidget());
    view.setStyleSheet(original->styleSheet());
    view.setPalette(original->palette());
    view.setGeometry(0, 0, 200, 100);
    view.setColumnWidth(0, 120);
    view.setRowHeight(0, 40);
    const QColor dark(48, 48, 48);
    QWidget *container = nullptr;
    switch (cell) {
    case 0:
        container = window->AddSnapshotCheckbox(kMac, false, false, QColor(), true);
        break;
    case 1:
        container = window->CreateConfirmExistCell(kMac, false, QColor(), nullptr);
        break;
    case 2:
        container = window->CreateSlavesCheckbox(kMac, TZNmonitor::eAgentFwUp, dark, 0);
        break;
    default:
        container = window->CreateSlavesCheckbox(kMac, TZNmonitor::eAgentConfig, dark, 0);
        break;
    }
    view.setCellWidget(0, 0, container);
    auto *box = container->findChild<QCheckBox *>();
    QVERIFY(box);
    QVERIFY(!box->isChecked());
    view.show();
    view.raise();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(box->isVisible());
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage around = view.viewport()->grab(view.visualRect(view.model()->index(0, 0))).toImage();
    int background = 0;
    ShowsMarks(around, &background);
    QVERIFY2(background < 100, "the cell is not dark");
    const QImage indicator = box->grab(square).toImage();
    const QColor inside(indicator.pixel(indicator.width() / 2, indicator.height() / 2));
    QVERIFY2(qAbs(inside.lightness() - background) > 90,
             qPrintable(QStringLiteral("the empty square (%1) is drawn in the cell's colour (lightness %2)")
                            .arg(inside.name())
                            .arg(background)));
    // And a tick shows in it.
    box->setChecked(true);
    QVERIFY2(ShowsMarks(box->grab(square).toImage()), "the tick does not show in the square");
}

void TestTextFit::largerWindowsGiveTheirRoom_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("view"); // the view that takes the room
    QTest::newRow("settings window") << "settings window" << "tableWidget_port";
    QTest::newRow("whole map") << "whole map" << "scrollArea";
}

// A window made larger than it opened gives the room to its views.
void TestTextFit::largerWindowsGiveTheirRoom()
{
    QFETCH(QString, opener);
    QFETCH(QString, view);
    TZNmonitor *window = Window(QStringLiteral("ja"), 1.0);
    std::unique_ptr<QWidget> opened = Open(opener, window);
    QVERIFY(opened);
    opened->show();
    QVERIFY(QTest::qWaitForWindowExposed(opened.get()));
    auto *part = opened->findChild<QWidget *>(view);
    QVERIFY(part);
    const QSize before = part->size();
    opened->resize(opened->size() + QSize(300, 200));
    QTRY_COMPARE(part->size(), before + QSize(300, 200));
    QVERIFY(TznTextFit::CutTexts(opened.get()).isEmpty());
}

// The detail panel keeps its width: its scroll bars reach every line, the
// longest one too, at the larger font.
void TestTextFit::detailTextScrollsToEveryLine()
{
    TZNmonitor *window = Window(QStringLiteral("ja"), 1.25);
    auto *detail = window->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEditDetailInfo"));
    QVERIFY(detail);
    QVERIFY(detail->isVisible());
    const QString longest = QStringLiteral("接続機器への最大供給電力量の合計：取得中");
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("行 %1").arg(i);
    lines << longest;
    detail->setPlainText(lines.join(QLatin1Char('\n')));
    QScrollBar *vertical = detail->verticalScrollBar();
    QTRY_VERIFY(vertical->maximum() > 0);
    vertical->setValue(vertical->maximum());
    QTRY_COMPARE(detail->cursorForPosition(QPoint(1, detail->viewport()->height() - 2)).block().text(), longest);
    const int width = detail->fontMetrics().horizontalAdvance(longest);
    QTRY_VERIFY(detail->horizontalScrollBar()->maximum() + detail->viewport()->width() >= width);
}

void TestTextFit::messageBoxesFit_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("boxes"); // a text of each box that must come, untranslated
    const QString question = QStringLiteral("表示されているKaldoエージェントの一覧をCSVファイルにエクスポートします。");
    for (const QString &language : {QStringLiteral("ja"), QStringLiteral("en")}) {
        for (const qreal scale : {1.0, 1.25}) {
            const QByteArray tail = QStringLiteral(" %1 x%2").arg(language).arg(scale, 0, 'f', 2).toUtf8();
            // The question to run, then the completion box.
            QTest::newRow("CSV export done" + tail)
                << language << scale << "csv done"
                << QStringList{question, QStringLiteral("Kaldoエージェント一覧のCSVファイルへのエクスポートが完了しました。")};
            // The question to run, then the error of a folder that is gone.
            QTest::newRow("CSV export error" + tail)
                << language << scale << "csv error" << QStringList{question, QStringLiteral("Unable to open file")};
            // The confirmation of a setting, with its details shown (its
            // title is the screen's).
            QTest::newRow("setting confirmation" + tail) << language << scale << "setting" << QStringList();
        }
    }
}

// The message boxes the window and its screens open with exec(), opened
// through the buttons that open them: their texts and buttons are whole and
// apart, in both languages and font sizes.
void TestTextFit::messageBoxesFit()
{
    QFETCH(QString, language);
    QFETCH(qreal, scale);
    QFETCH(QString, action);
    QFETCH(QStringList, boxes);
    if (language == QLatin1String("en") && !m_hasEnglish)
        QSKIP("the build made no English catalogue");
    TZNmonitor *window = Window(language, scale);
    for (QString &text : boxes)
        text = QCoreApplication::translate("TZNmonitor", text.toUtf8().constData());
    m_boxProblems.clear();
    m_boxesSeen.clear();
    std::unique_ptr<QWidget> screen;
    if (action.startsWith(QLatin1String("csv"))) {
        const QString path = m_home.filePath(action == QLatin1String("csv done") ? QStringLiteral("agents.csv")
                                                                                 : QStringLiteral("gone/agents.csv"));
        window->SetFileDialogFunction(
            [path](QWidget *, int, const QString &, const QString &, const QString &) { return path; });
        auto *exportCsv = window->findChild<QToolButton *>(QStringLiteral("toolButton_ExportCsv"));
        QVERIFY(exportCsv);
        exportCsv->click();
        window->SetFileDialogFunction(nullptr);
        QCOMPARE(QFileInfo::exists(path), action == QLatin1String("csv done"));
    } else {
        screen = Open(QStringLiteral("port mirroring"), window);
        QVERIFY(screen);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        auto *set = screen->findChild<QPushButton *>(QStringLiteral("settingOK"));
        QVERIFY(set);
        boxes << screen->findChild<QLabel *>(QStringLiteral("itemLabel"))->text();
        set->click();
    }
    // Each box that had to come came (the window's own warnings about its
    // network may come between them: checked as well).
    for (const QString &text : qAsConst(boxes)) {
        QVERIFY2(std::any_of(m_boxesSeen.cbegin(), m_boxesSeen.cend(),
                             [&text](const QString &seen) { return seen.contains(text); }),
                 qPrintable(QStringLiteral("no box with \"%1\" among:\n%2").arg(text, m_boxesSeen.join(QLatin1Char('\n')))));
    }
    QVERIFY2(m_boxProblems.isEmpty(), qPrintable(QStringLiteral("\n  ") + m_boxProblems.join(QStringLiteral("\n  "))));
}

void TestTextFit::restyledButtonsKeepTheirRoom_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qreal>("scale");
    for (const QString &language : {QStringLiteral("ja"), QStringLiteral("en")}) {
        for (const qreal scale : {1.0, 1.25})
            QTest::addRow("%s x%.2f", qPrintable(language), scale) << language << scale;
    }
}

// The mirroring screen restyles its set button when the sniffer port takes
// the monitored port and back (disabled and enabled looks, each with its
// own minimum size), after the screen was fitted: the buttons stay whole
// and apart.
void TestTextFit::restyledButtonsKeepTheirRoom()
{
    QFETCH(QString, language);
    QFETCH(qreal, scale);
    if (language == QLatin1String("en") && !m_hasEnglish)
        QSKIP("the build made no English catalogue");
    TZNmonitor *window = Window(language, scale);
    std::unique_ptr<QWidget> screen = Open(QStringLiteral("port mirroring"), window);
    QVERIFY(screen);
    screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    auto *sniffer = screen->findChild<QTableWidget *>(QStringLiteral("tableWidget_SnifferTarget"));
    QVERIFY(sniffer);
    auto *port = sniffer->findChild<QComboBox *>();
    auto *set = screen->findChild<QPushButton *>(QStringLiteral("settingOK"));
    QVERIFY(port && set);
    // Port 1 is the monitored one: no setting; port 3 sets again.
    for (const int index : {1, 3}) {
        port->setCurrentIndex(index);
        QCOMPARE(set->isEnabled(), index == 3);
        QCoreApplication::processEvents();
        const QStringList problems = TznTextFit::CutTexts(screen.get()) + TznTextFit::Overlaps(screen.get());
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\n  ") + problems.join(QStringLiteral("\n  "))));
    }
}

// A hand placed button restyled after its window was fitted to a style
// that asks more room pushes the button beside it, and its window makes
// room for both.
void TestTextFit::restyleAskingMoreRoomPushesTheNeighbour()
{
    Window(QStringLiteral("ja"), 1.0);
    QDialog dialog;
    dialog.resize(200, 60);
    QPushButton set(QStringLiteral("設定"), &dialog);
    set.setGeometry(20, 10, 65, 30);
    QPushButton cancel(QStringLiteral("キャンセル"), &dialog);
    cancel.setGeometry(88, 10, 100, 30);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(TznTextFit::Overlaps(&dialog).isEmpty());
    const int gap = cancel.x() - set.geometry().right();
    set.setStyleSheet(QStringLiteral("min-width: 12em; min-height: 3em;"));
    QVERIFY(set.width() > 65);
    QVERIFY2(TznTextFit::Overlaps(&dialog).isEmpty(), qPrintable(TznTextFit::Overlaps(&dialog).join(QLatin1Char('\n'))));
    QCOMPARE(cancel.x() - set.geometry().right(), gap);
    QVERIFY(dialog.rect().contains(cancel.geometry()));
    QVERIFY(dialog.rect().contains(set.geometry()));
}

TZN_TEST_MAIN(TestTextFit)
#include "tst_text_fit.moc"
