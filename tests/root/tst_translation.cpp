#include "tznsingleapplication.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtTest>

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
        QVERIFY(translator.load(QStringLiteral(TZN_BINARY_DIR "/TZNmonitor_en"), QString(), QString(), QString()));
        QCOMPARE(translator.translate("TZNmonitor", "エラー"), QStringLiteral("Error"));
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
        if (locale.startsWith(QLatin1String("ja"))
            && !QFileInfo::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
            QSKIP("Qt's Japanese translation (qttranslations5-l10n) is not installed");
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/')
                               + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                               + QStringLiteral("_en.qm");
        QFile::remove(beside);
        QVERIFY(QFile::copy(QStringLiteral(TZN_BINARY_DIR "/TZNmonitor_en.qm"), beside));
        QTranslator translator;
        const bool loaded = TznSingleApplication::LoadTranslation(translator, QLocale(locale));
        QFile::remove(beside);
        QVERIFY(loaded);
        QCOMPARE(translator.translate(context.constData(), source.toUtf8().constData()), expected);
        // Each language gets one catalogue: Japanese never the English file.
        if (locale.startsWith(QLatin1String("ja")))
            QVERIFY(translator.translate("TZNmonitor", "エラー").isEmpty());
    }

    void missingEnglishFileFails()
    {
        QTranslator translator;
        QVERIFY(!TznSingleApplication::LoadTranslation(translator, QLocale(QStringLiteral("en_US"))));
        QVERIFY(translator.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
