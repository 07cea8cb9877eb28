#include <QtTest>
#include <QTranslator>

// The build turns the project's translation source into the "_en" file that
// the program loads from its own folder.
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
};

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
