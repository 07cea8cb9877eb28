#include "ts_file.h"

#include "test_main.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The folders and files of the program (not the tests, benchmarks or tools).
// Each folder is also an include path, so that lupdate knows the classes
// whose methods other folders define (the window's panels) and files their
// texts under the class's context.
QStringList ProgramSources()
{
    const QDir root(QStringLiteral(TZN_SOURCE_DIR));
    QStringList inputs{QStringLiteral("-I"), root.path()};
    const char *const folders[] = {"common", "dante", "winpcap", "network", "model", "List", "tools", "settings", "panels"};
    for (const char *folder : folders)
        inputs << QStringLiteral("-I") << root.filePath(QString::fromLatin1(folder));
    for (const char *folder : folders)
        inputs << root.filePath(QString::fromLatin1(folder));
    for (const QString &file :
         root.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files))
        inputs << root.filePath(file);
    return inputs;
}

} // namespace

// Every Japanese text that the program's sources hand to the translation
// mechanism has a finished English entry in the project's translation file.
class TestTranslationComplete : public QObject
{
    Q_OBJECT
private slots:
    void everySourceTextHasEnglish()
    {
        const QString lupdate = LupdateProgram();
        if (lupdate.isEmpty())
            QSKIP("lupdate is not installed (package qttools5-dev-tools)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString scanned = dir.filePath(QStringLiteral("scan.ts"));
        const QString error = RunLupdate(lupdate, ProgramSources(), scanned);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const TsMap found = ReadTs(scanned);
        const TsMap project = ReadTs(QStringLiteral(TZN_SOURCE_DIR "/translations/TZNmonitor_en.ts"));
        // The scan itself found the program's texts: the main window, its form
        // and the message catalogue at least.
        for (const char *context : {"TZNmonitor", "TZNmonitorClass", "CStringResorceCommon"})
            QVERIFY2(!found.value(QLatin1String(context)).isEmpty(), context);

        QStringList missing;
        int total = 0;
        for (auto context = found.cbegin(); context != found.cend(); ++context) {
            for (auto text = context.value().cbegin(); text != context.value().cend(); ++text) {
                if (!ContainsJapanese(text.key()))
                    continue;
                ++total;
                const StTsEntry entry = project.value(context.key()).value(text.key(), StTsEntry{QString(), true});
                if (entry.unfinished || entry.translation.isEmpty() || ContainsJapanese(entry.translation))
                    missing << QStringLiteral("%1: %2").arg(context.key(), text.key());
            }
        }
        for (const QString &line : qAsConst(missing))
            qWarning().noquote() << "no English:" << line;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 of %2 Japanese source texts have no finished "
                                                              "English translation (listed above)")
                                                   .arg(missing.size())
                                                   .arg(total)));
    }
};

TZN_TEST_GUILESS_MAIN(TestTranslationComplete)
#include "tst_translation_complete.moc"
