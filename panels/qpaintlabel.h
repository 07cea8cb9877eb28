#ifndef QPAINTLABEL_H
#define QPAINTLABEL_H

#include <QLabel>

// The two-colour bar of the Dante panel: how many of a device's flows are in
// use as unicast (green) and multicast (yellow) flows, out of the maximum.
// The label's own text or picture is never drawn.
class QPaintLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QPaintLabel(QWidget *parent = nullptr);
    ~QPaintLabel() override;

    // Each returns 0. The maximum does not repaint: callers set unicast,
    // multicast and then the maximum, and the repaint sees all three.
    int SetMaxValue(int value);
    int SetUnicastValue(int value);
    int SetMulticastValue(int value);
    int SetSubValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_subValue = 0;
    int m_maxValue = 0;
    int m_unicastValue = 0;
    int m_multicastValue = 0;
};

#endif // QPAINTLABEL_H
