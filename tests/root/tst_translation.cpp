/*
 * Checks the English catalogue in two ways: by asking loaded translators directly, and by building
 * the real window and its dialogs with the catalogue installed and searching the texts they show
 * for Japanese. ShownTexts gathers those texts from a widget tree, and the window test puts each
 * hit into one list that it judges once at the end. The tests share the fixed address kMac and a
 * catalogue file copied beside the executable for the length of one load. That copy has to be gone
 * before the last test, which expects the same load to fail.
 */
#include "base_setting_dialog.h"
#include "cancelmsgdialog.h"
#include "configapplydialog.h"
#include "configapplyselfiledialog.h"
#include "configlsavedialog.h"
#include "configsaveseldirdialog.h"
#include "disp_setting_slaves_dialog.h"
#include "firmupdatedialog.h"
#include "fixture_window.h"
#include "fwselfiledialog.h"
#include "grv8675_setting.h"
#include "grv8675_setting_display.h"
#include "grv8675_setting_mirroring.h"
#include "grv8675_setting_tag_vlan.h"
#include "ipaddrsetdialog.h"
#include "legal_dialog.h"
#include "ping_send_dialog.h"
#include "setting_item_tables.h"
#include "slavesettingdialog.h"
#include "snapshot_save_dialog.h"
#include "ssysname_setting_dialog.h"
#include "string_resource_common.h"
#include "tzn_access_browse_setting.h"
#include "tzn_vlan_id_setting.h"
#include "whole_map.h"
#include "whole_map_vlan_update_dialog.h"
#include "ts_file.h"
#include "../settings/screen_host.h"
#include "tznsingleapplication.h"

#include "test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QtTest>

#include <functional>

namespace {

// The explicit length of 6 is needed because the address contains zero bytes: without it the
// constructor would stop at the first of them and keep one byte.
const QByteArray kMac("\x02\x00\x00\x00\x00\x01", 6);
// Points into kMac's own buffer, for the dialogs that take a raw address. It depends on kMac being
// declared first, since objects in one file are initialised in order, and on kMac staying
// unchanged.
const auto *const kMacBytes = reinterpret_cast<const unsigned char *>(kMac.constData());

// The texts a user reads on the widget and its children: titles, labels,
// buttons, actions and menus, tab captions, table headers and cells, and
// combo box entries.
QStringList ShownTexts(const QWidget *top)
{
    // The window title is read from top alone, while the searches below are recursive and also
    // find hidden children. A text on a tab page that is not in front is therefore collected too.
    QStringList texts{top->windowTitle()};
    for (const QLabel *label : top->findChildren<QLabel *>())
        texts << label->text();
    for (const QAbstractButton *button : top->findChildren<QAbstractButton *>())
        texts << button->text();
    for (const QGroupBox *box : top->findChildren<QGroupBox *>())
        texts << box->title();
    for (const QAction *action : top->findChildren<QAction *>())
        texts << action->text();
    for (const QMenu *menu : top->findChildren<QMenu *>())
        texts << menu->title();
    for (const QTabWidget *tabs : top->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    }
    for (const QTableWidget *table : top->findChildren<QTableWidget *>()) {
        for (int i = 0; i < table->columnCount(); ++i) {
            // A column that was never given a header item yields null here and is skipped.
            if (const QTableWidgetItem *item = table->horizontalHeaderItem(i))
                texts << item->text();
        }
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                // An empty cell has no item object, so null is an ordinary answer and adds no
                // text.
                if (const QTableWidgetItem *item = table->item(row, column))
                    texts << item->text();
            }
        }
    }
    for (const QComboBox *combo : top->findChildren<QComboBox *>()) {
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    }
    return texts;
}

} // namespace

// The build turns the project's translation source into the "_en" file that
// the program loads from its own folder; a Japanese system gets Qt's own
// Japanese texts instead.
class TestTranslation : public QObject
{
    Q_OBJECT
private slots:
    void loadsEnglishFile()
    {
        QTranslator translator;
        // Given null delimiters and a null suffix, QTranslator falls back to its defaults and
        // appends ".qm" to the name, which is why the path is written without an extension.
        QVERIFY(translator.load(QStringLiteral(TZN_BINARY_DIR "/TZNmonitor_en"), QString(), QString(), QString()));
        QCOMPARE(translator.translate("TZNmonitor", "エラー"), QStringLiteral("Error"));
        // QTranslator itself answers an unknown text with an empty string. The fallback to the
        // source text happens in tr(), so it does not blur this check.
        QVERIFY(translator.translate("TZNmonitor", "no such text").isEmpty());
    }

    // The start-up's choice by system language. The English file is looked
    // for under the executable's own name, so this program finds it as
    // "tst_translation_en.qm" beside itself.
    void loadsBySystemLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        // This row asks for a text from Qt's own catalogue, while the other two ask for one from
        // the project's, so the context column tells which catalogue must have been loaded.
        QTest::newRow("Japanese: Qt's buttons") << "ja_JP" << QByteArray("QPlatformTheme") << "Cancel"
                                                << QStringLiteral("キャンセル");
        QTest::newRow("English") << "en_US" << QByteArray("TZNmonitor") << QStringLiteral("エラー") << "Error";
        QTest::newRow("German gets English") << "de_DE" << QByteArray("TZNmonitor") << QStringLiteral("エラー")
                                             << "Error";
    }
    void loadsBySystemLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, context);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        // Only the Japanese row depends on Qt's translation package. Skipping here leaves the
        // English and German rows running.
        if (locale.startsWith(QLatin1String("ja"))
            && !QFileInfo::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
            QSKIP("Qt's Japanese translation (qttranslations5-l10n) is not installed");
        // completeBaseName drops just the last suffix, so an executable with or without ".exe"
        // gives "tst_translation" and then "tst_translation_en.qm".
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/')
                               + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                               + QStringLiteral("_en.qm");
        // QFile::copy refuses to overwrite, so a file left by an interrupted run has to be removed
        // first.
        QFile::remove(beside);
        QVERIFY(QFile::copy(QStringLiteral(TZN_BINARY_DIR "/TZNmonitor_en.qm"), beside));
        QTranslator translator;
        const bool loaded = TznSingleApplication::LoadTranslation(translator, QLocale(locale));
        // Removed before the result is checked: a failing QVERIFY returns at once and would leave
        // the file behind, where missingEnglishFileFails would then find it.
        QFile::remove(beside);
        QVERIFY(loaded);
        // The source text goes in as UTF-8, the encoding in which QTranslator::translate expects
        // its char strings.
        QCOMPARE(translator.translate(context.constData(), source.toUtf8().constData()), expected);
        // Each language gets one catalogue: Japanese never the English file.
        if (locale.startsWith(QLatin1String("ja")))
            QVERIFY(translator.translate("TZNmonitor", "エラー").isEmpty());
    }

    // With the English file installed, as the start-up installs it, the
    // window as it stands after its construction and the dialogs as they
    // open show no Japanese text.
    void windowInEnglish()
    {
        QTemporaryDir home;
        QVERIFY(PrepareWindowTest(home));
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(TZN_BINARY_DIR "/TZNmonitor_en"), QString(), QString(), QString()));
        // Installed before any widget is built, so that texts looked up during construction
        // already pass through the English catalogue.
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Declared before the timer, whose handler writes to it by reference, so it is destroyed
        // after the timer.
        QStringList boxes;
        QTimer closer;
        // A modal box runs its own event loop and would hold the test up for good. The timer still
        // fires inside that loop, notes a message box's title and text, and closes whatever is
        // modal.
        connect(&closer, &QTimer::timeout, this, [&boxes] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                if (auto *box = qobject_cast<QMessageBox *>(modal))
                    boxes << box->windowTitle() << box->text();
                modal->close();
            }
        });
        closer.start(20);
        QStringList japanese;
        // The settings window as its screens and item dialogs see it; its
        // title is the window's own, here in English.
        CScreenHost host;
        host.m_title = QStringLiteral("Device settings - sw58");
        host.m_vlans = {vlanData{1, 1, QStringLiteral("default"), 0}, vlanData{2, 20, QStringLiteral("Audio"), 0}};
        {
            // The window lives in this inner block so that it is destroyed while the translator is
            // still installed and the temporary home still exists.
            TZNmonitor window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The message boxes that the timer has read up to this point are judged together with
            // the window's own texts.
            for (const QString &text : ShownTexts(&window) + boxes) {
                if (ContainsJapanese(text))
                    japanese << text;
            }
            // The dialogs of the window, its agent view and its settings, as
            // they open.
            const bool columns[DispSettingSlavesDialog::kFlagCount] = {true, true, true, true, true,
                                                                      true, true, true, true, true};
            // Each entry holds a function instead of a dialog, so a dialog is built only when its
            // turn comes. The name beside it labels a hit in the failure message. The lambdas
            // capture local variables by reference and must not outlive this block.
            const QList<QPair<const char *, std::function<QWidget *()>>> dialogs{
                {"legal notice", [&] { return new LegalDialog(&window); }},
                {"ping sweep", [&] { return new PingSendDialog(&window); }},
                {"VLAN registration", [&] { return new CTZNVlanIdSetting(&window); }},
                {"whole map", [&] { return new CWholeMap(&window); }},
                {"whole map VLAN notice", [&] { return new CWholeMapVlanIdUpdateMessageDialog(&window); }},
                {"snapshot save", [&] { return new SnapshotSaveDialog(&window); }},
                {"basic settings",
                 [&] { return new BaseSettingDialog(4, 5, true, true, 20, 30, 600, 15, 2, 4, 6, false, 0, &window); }},
                {"agent list columns", [&] { return new DispSettingSlavesDialog(columns, &window); }},
                {"switch name", [&] { return new CSSysNameSettingDialog(kMac, &window); }},
                {"IP address", [&] {
                     return new ipaddrsetdialog(kMac, false, QStringLiteral("192.168.1.10"),
                                                QStringLiteral("255.255.255.0"), 1, &window);
                 }},
                {"firmware update", [&] { return new firmupdatedialog(kMac, &window); }},
                {"CONFIG import", [&] { return new configapplydialog(kMacBytes, &window); }},
                {"CONFIG export", [&] { return new ConfiglSaveDialog(kMacBytes, &window); }},
                {"bulk CONFIG import", [&] { return new ConfigApplySelFileDialog({kMac}, &window); }},
                {"bulk CONFIG export", [&] { return new ConfigSaveSelDirDialog({kMac}, &window); }},
                {"bulk firmware update", [&] { return new FwSelFileDialog({kMac}, &window); }},
                {"agent settings", [&] { return new SlaveSettingDialog(kMac, 0, false, &window); }},
                {"web access URL", [&] {
                     return new CTZNAccessBrowseSetting(&window, window.GetCModelInfo(), kMac,
                                                        QStringLiteral("192.168.1.10"));
                 }},
                {"cancel question", [&] { return new CancelMsgDialog(CancelMsgDialog::KindFwupQuestion, &window); }},
                {"settings window", [&] { return new CGRV8675SettingDisplay(&window); }},
                {"tagged VLAN",
                 [&] { return new CGRV8675SettingTagVlan(nullptr, nowData_Switch(), nowData_Port(), &host); }},
                {"port mirroring",
                 [&] { return new CGRV8675SettingMirroring(nullptr, nowData_Switch(), nowData_Port(), &host); }},
            };
            // The item edit dialog for each group of rows it edits.
            const QList<QPair<int, int>> items{
                {0, SW_ITEM_SWITCH_NAME},           {0, SW_ITEM_POWER_SAVING},     {0, SW_ITEM_LOOP_DETECT_THRESHOLD},
                {0, SW_ITEM_MIRRORING_MODE},        {0, SW_ITEM_VLAN_ID},          {0, SW_ITEM_VLAN_1},
                {0, SW_ITEM_LED_MODE},              {0, SW_ITEM_LOOP_DETECT},      {1, PORT_ITEM_PORT_ACTION},
                {1, PORT_ITEM_DSCP_REMARKING},      {1, PORT_ITEM_VLAN_MODE},      {1, PORT_ITEM_MULTIPLE_VLAN_GROUP},
                {1, PORT_ITEM_TX_FRAME_COUNTER},    {1, PORT_ITEM_POE_CLASS},      {1, PORT_ITEM_POE_SUPPLY},
            };
            // The first number selects the kind of row, 0 for a switch item and 1 for a port item,
            // and the second is the item within that kind. The dialog is a local object, so it is
            // gone before the next one is built.
            for (const auto &item : items) {
                const CGRV8675Setting dialog(item.first, item.second, nullptr, nowData_Switch(), nowData_Port(), &host);
                for (const QString &text : ShownTexts(&dialog)) {
                    if (ContainsJapanese(text))
                        japanese << QStringLiteral("item edit %1/%2: %3").arg(item.first).arg(item.second).arg(text);
                }
            }
            for (const auto &entry : dialogs) {
                // The pointer deletes the dialog at the end of each pass. For a dialog that has a
                // parent, Qt's destructor takes it out of the parent's child list, so the parent
                // does not delete it a second time.
                std::unique_ptr<QWidget> dialog(entry.second());
                for (const QString &text : ShownTexts(dialog.get())) {
                    if (ContainsJapanese(text))
                        japanese << QStringLiteral("%1: %2").arg(QLatin1String(entry.first), text);
                }
            }
            // Judged after both loops, so one run reports each Japanese text found with the dialog
            // it came from, not just the first.
            QVERIFY2(japanese.isEmpty(), qPrintable(japanese.join(QStringLiteral(" | "))));
            // The message catalogue answers in English too.
            QCOMPARE(GetTznRetMessage(static_cast<ETznRet>(0x50000002)), QStringLiteral("Timeout"));
        }
        // Taken out once the window is gone, so the next test runs without the English catalogue.
        // On an early return the translator's destructor does the same.
        QCoreApplication::removeTranslator(&translator);
    }

    // Relies on no English file lying beside the executable. Qt Test runs the slots in the order
    // of their declaration, and loadsBySystemLanguage has removed its copy by now.
    void missingEnglishFileFails()
    {
        QTranslator translator;
        QVERIFY(!TznSingleApplication::LoadTranslation(translator, QLocale(QStringLiteral("en_US"))));
        QVERIFY(translator.isEmpty());
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in a .cpp file, so its
// generated code has to be compiled as part of this one.
TZN_TEST_MAIN(TestTranslation)
#include "tst_translation.moc"
