#include "tzn_standard_c_lib.h"

#include <QtTest>

class TestRevision : public QObject
{
    Q_OBJECT
private slots:
    void compare_data();
    void compare();
    void toBytes_data();
    void toBytes();
};

void TestRevision::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("fields compare as numbers") << "Rev.1.10.3" << "Rev.1.9.3" << 3;
    QTest::newRow("older") << "Rev.1.9.3" << "Rev.1.10.3" << 2;
    QTest::newRow("equal") << "Rev.2.00.16" << "Rev.2.00.16" << 0;
    QTest::newRow("empty side") << "" << "Rev.1.0.0" << 0;
    QTest::newRow("not a revision") << "Rev.1.0" << "Rev.1.0.0" << 0;
    QTest::newRow("build suffix is no exact match") << "Rev.1.0.1 (build 3)" << "Rev.1.0.0" << 0;
}

void TestRevision::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(CompareRevisionString(a, b), expected);
}

void TestRevision::toBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("buildBytes");
    QTest::newRow("hexadecimal fields") << "Rev.2.00.16" << QByteArray("\x02\x00\x16", 3)
                                        << QByteArray("\x02\x00\x16\x00", 4);
    QTest::newRow("short middle field reads as 0") << "Rev.2.0.6" << QByteArray("\x02\x00\x06", 3)
                                                   << QByteArray("\x02\x00\x06\x00", 4);
    QTest::newRow("build number") << "Rev.1.02.03 (build 12)" << QByteArray("\x01\x02\x03", 3)
                                  << QByteArray("\x01\x02\x03\x12", 4);
    QTest::newRow("garbage") << "xyz" << QByteArray("\x00\x00\x00", 3) << QByteArray("\x00\x00\x00\x00", 4);
}

void TestRevision::toBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, buildBytes);
    QCOMPARE(ConvertRevisionStringToBytes(text), bytes);
    QCOMPARE(ConvertRevisionBuildStringToBytes(text), buildBytes);
}

QTEST_GUILESS_MAIN(TestRevision)
#include "tst_revision.moc"
