/*
 * Each data row gives a maximum, two values and expected colours at chosen x positions; the test
 * sets them on a label, grabs it into an image and compares those pixels. A second test fills the
 * label with content of its own and checks that every pixel is still black. The grabs need no
 * shown window, and each label is made afresh, so no state passes between rows.
 */
#include "qpaintlabel.h"

#include "test_main.h"

#include <QtTest>

// The Dante panel's flow bar, drawn on a 128 x 10 label and read back pixel
// by pixel in the middle row.
class TestPaintLabel : public QObject
{
    Q_OBJECT
private slots:
    void bar_data();
    void bar();
    void ownTextAndPictureNeverDrawn();
};

void TestPaintLabel::bar_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("unicast");
    QTest::addColumn<int>("multicast");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<QColor>>("colours");

    const QColor black(0, 0, 0), green(64, 212, 92), yellow(251, 215, 16);
    QTest::newRow("no maximum: only the background") << 0 << 8 << 8 << QList<int>{5, 40, 100}
                                                     << QList<QColor>{black, black, black};
    // Each value takes value / maximum of the 128 pixels: 8 of 32 is 32 pixels, so green covers 0
    // to 31, yellow 32 to 63, and black the rest. The samples stay a few pixels off each edge.
    QTest::newRow("a quarter each") << 32 << 8 << 8 << QList<int>{2, 29, 35, 61, 66, 120}
                                    << QList<QColor>{green, green, yellow, yellow, black, black};
    QTest::newRow("multicast alone starts at 0") << 8 << 0 << 4 << QList<int>{2, 60, 66}
                                                 << QList<QColor>{yellow, yellow, black};
    // 6 of 8 ends green at 96. Yellow would need another 128 pixels and is cut at the label's
    // right edge.
    QTest::newRow("above the maximum is clipped") << 8 << 6 << 8 << QList<int>{2, 93, 99, 126}
                                                  << QList<QColor>{green, green, yellow, yellow};
}

void TestPaintLabel::bar()
{
    QFETCH(int, maximum);
    QFETCH(int, unicast);
    QFETCH(int, multicast);
    QFETCH(QList<int>, xs);
    QFETCH(QList<QColor>, colours);

    QWidget parent;
    QPaintLabel label(&parent);
    label.setGeometry(0, 0, 128, 10);
    // The label's own text is never drawn.
    label.setText(QStringLiteral("MMMMMMMMMMMMMMMM"));
    QCOMPARE(label.SetUnicastValue(unicast), 0);
    QCOMPARE(label.SetMulticastValue(multicast), 0);
    QCOMPARE(label.SetMaxValue(maximum), 0);
    const QImage image = label.grab().toImage();
    // The x positions are label coordinates, so the grab must have one image pixel for each of
    // them.
    QCOMPARE(image.size(), QSize(128, 10));
    for (int i = 0; i < xs.size(); ++i)
        QVERIFY2(image.pixelColor(xs.at(i), 5) == colours.at(i),
                 qPrintable(QStringLiteral("x %1: %2, expected %3")
                                .arg(xs.at(i))
                                .arg(image.pixelColor(xs.at(i), 5).name(), colours.at(i).name())));
}

// With no maximum the label is its background alone, in every pixel: its
// own text and picture are never drawn, whatever the values.
void TestPaintLabel::ownTextAndPictureNeverDrawn()
{
    QWidget parent;
    QPaintLabel label(&parent);
    label.setGeometry(0, 0, 128, 20);
    QPixmap picture(128, 20);
    picture.fill(Qt::white);
    // A QLabel holds either text or a pixmap, and setting one drops the other, so each needs its
    // own pass.
    for (int step = 0; step < 2; ++step) {
        if (step == 0)
            label.setText(QStringLiteral("MMMMMMMMMMMMMMMM"));
        else
            label.setPixmap(picture);
        label.SetUnicastValue(3);
        label.SetMulticastValue(2);
        label.SetMaxValue(0);
        const QImage image = label.grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QVERIFY2(image.pixelColor(x, y) == QColor(0, 0, 0), qPrintable(QStringLiteral("step %1 at %2,%3")
                                                                                   .arg(step).arg(x).arg(y)));
        }
    }
}

TZN_TEST_MAIN(TestPaintLabel)
#include "tst_paint_label.moc"
