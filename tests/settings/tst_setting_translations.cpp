/*
 * Checks the English texts of the settings window from two sides. One test lets lupdate scan the
 * settings sources and looks up each text it finds under two contexts in the project's .ts file,
 * where it must be finished and not empty. The other loads the built translation, constructs the
 * window under it and compares a few of its texts. The first is skipped where lupdate is not
 * installed; the second runs without it.
 */
#include "grv8675_setting_display.h"
#include "setting_common.h"
#include "ts_file.h"

#include "test_main.h"

#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// The order matters: the checks below take index 0 for the texts shared by the screens and index 1
// for the window's own.
const QStringList kContexts{QStringLiteral("CGRV8675SettingCommon"), QStringLiteral("GRV8675SettingDisplayUi")};

} // namespace

class TestSettingTranslations : public QObject
{
    Q_OBJECT
private slots:
    // lupdate, not our own list, says which texts the settings sources hold;
    // the project's English file must translate every one of them.
    void englishFileCoversEverySource()
    {
        const QString lupdate = LupdateProgram();
        if (lupdate.isEmpty())
            QSKIP("lupdate is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString scanned = dir.filePath(QStringLiteral("scan.ts"));
        const QString error = RunLupdate(lupdate, {QStringLiteral(TZN_SOURCE_DIR "/settings")}, scanned);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const TsMap found = ReadTs(scanned);
        const TsMap project = ReadTs(QStringLiteral(TZN_SOURCE_DIR "/translations/TZNmonitor_en.ts"));
        for (const QString &context : kContexts) {
            // Without this check a renamed or unscanned context would give an empty map, and the
            // loop below would pass with nothing compared.
            QVERIFY2(!found.value(context).isEmpty(), qPrintable(context));
            const QMap<QString, StTsEntry> sources = found.value(context);
            for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
                // The fallback entry is marked unfinished, so a text that is absent from the
                // project file fails just like an untranslated one.
                const StTsEntry entry = project.value(context).value(it.key(), StTsEntry{QString(), true});
                QVERIFY2(!entry.unfinished && !entry.translation.isEmpty(),
                         qPrintable(QStringLiteral("%1: %2").arg(context, it.key())));
            }
        }
        // A few texts that the screens compose from, found under their context.
        for (const char *text : {"取得中", "取得失敗", "設定できるVLAN IDは2～4094です。", "ポート%1", "VLAN %1",
                                 "ポートを自動シャットダウンして自動解除する", "Kaldoフィルター"})
            QVERIFY2(found.value(kContexts.at(0)).contains(QString::fromUtf8(text)), text);
        QVERIFY(found.value(kContexts.at(1)).contains(QStringLiteral("左欄から設定変更するポートを選択してください。")));
    }

    // The built translation turns the window English.
    void windowInEnglish()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(TZN_BINARY_DIR "/TZNmonitor_en")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        {
            // The window is built after the translator is installed, and this inner scope destroys
            // it before the translator is taken out again.
            CGRV8675SettingDisplay display;
            QCOMPARE(display.windowTitle(), QStringLiteral("Device settings"));
            auto *tabs = display.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
            QCOMPARE(tabs->tabText(0), QStringLiteral("Switch settings"));
            auto *sw = display.findChild<QTableWidget *>(QStringLiteral("tableWidget_switch"));
            QCOMPARE(sw->item(10, 1)->text(), QStringLiteral("        Port 1"));
            // No switch has been opened, so this row still holds the text for an unread value.
            QCOMPARE(sw->item(6, 2)->text(), QStringLiteral("    Reading"));
            QCOMPARE(CGRV8675SettingCommon().getMessageTable(24), QStringLiteral("The VLAN ID must be 2 to 4094."));
        }
        QCoreApplication::removeTranslator(&translator);
    }
};

TZN_TEST_MAIN(TestSettingTranslations)
#include "tst_setting_translations.moc"
