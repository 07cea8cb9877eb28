#ifndef SCREEN_HOST_H
#define SCREEN_HOST_H

// The settings window as its tagged VLAN and port mirroring screens and the
// settings thread see it, for tests that open the screens directly: one
// switch, its port count and current port, the ports that have a neighbour,
// the window's title and VLAN list, and a data lock.

#include "setting_edit_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

class CScreenHost : public CSettingEditHost
{
public:
    QByteArray GetMacAddress() const override { return m_mac; }
    int GetModelKind(const QByteArray &) const override { return m_modelKind; }
    int GetModelIndex() const override { return m_modelIndex; }
    int GetPortCount() const override { return m_portCount; }
    int GetCurrentPort() const override { return m_currentPort; }
    int GetFrameCounterCount() const override { return 5; }
    bool IsNeighbourPort(int port) const override { return m_neighbourPorts.contains(port); }
    QList<QByteArray> GetSeriesMacList() const override { return {}; }
    void RequestSeriesListUpdate() override {}
    int GetSeriesPortCount(const QByteArray &) const override { return 0; }
    bool GetPortVlanSetting(const QByteArray &, int *, nowData_Port *, QString *) override { return false; }
    QList<vlanData> GetDeleteVlanList() const override { return {}; }
    void SetDeleteVlanList(const QList<vlanData> &) override {}
    void LockData() override { m_mutex.lock(); }
    void UnlockData() override { m_mutex.unlock(); }
    QList<vlanData> GetVlanList() const override { return m_vlans; }
    QList<vlanData> GetCurrentPortVlanList() const override { return {}; }
    QString GetWindowTitle() const override { return m_title; }
    int GetFreeVlanId() const override { return 0; }
    void SetVlanSettingList(const QList<vlanData> &) override {}
    bool OpenVlanRegistration() override { return false; }
    void CloseWindow() override { ++m_closed; }

    QByteArray m_mac = QByteArray::fromHex("025300000058");
    int m_modelKind = 1;
    int m_modelIndex = 13;
    int m_portCount = 8;
    int m_currentPort = 3;
    QSet<int> m_neighbourPorts;
    QString m_title = QStringLiteral("機器設定 - sw58");
    QList<vlanData> m_vlans;
    int m_closed = 0;
    QMutex m_mutex;
};

// Answers each message box that comes up (parentless, as the screens show
// them) through answer, which returns the button to press (NoButton:
// Escape); keeps each box's text and details.
class CBoxAnswerer : public QObject
{
public:
    explicit CBoxAnswerer(std::function<QMessageBox::StandardButton(QMessageBox *)> answer)
        : m_answer(std::move(answer))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                m_titles << box->windowTitle();
                m_texts << box->text();
                m_details << box->detailedText();
                m_cancelShown << (box->button(QMessageBox::Cancel) && box->button(QMessageBox::Cancel)->isVisible());
                const QMessageBox::StandardButton b = m_answer(box);
                if (b == QMessageBox::NoButton)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->button(b)->click();
            }
        });
        m_timer.start(10);
    }
    QStringList m_titles;
    QStringList m_texts;
    QStringList m_details;
    QList<bool> m_cancelShown;

private:
    std::function<QMessageBox::StandardButton(QMessageBox *)> m_answer;
    QTimer m_timer;
};

#endif // SCREEN_HOST_H
