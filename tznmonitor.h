#ifndef TZNMONITOR_H
#define TZNMONITOR_H

#include "main_window_services.h"

#include <QMainWindow>

class QLocalServer;
class QLocalSocket;

namespace Ui {
class TZNmonitor;
}

// The main window. So far it carries the start-up and shutdown duties and
// the services that the lower layers ask of it; the device views, menus and
// panels are added by the subsystems that own them.
class TZNmonitor : public QMainWindow, public CMainWindowServices
{
    Q_OBJECT
public:
    explicit TZNmonitor(QWidget *parent = nullptr);
    ~TZNmonitor() override;

    static TZNmonitor *GetInstance();

    // Sizes and places the window once after show(); always 0.
    int AdjustWindowSize();

    // Search interval in seconds (2..10, default 3) and the number of silent
    // intervals after which a switch is lost (2..10, default 3).
    int GetMoniTimeIntSlave() const override;
    int GetMoniNumTimeLossDetectSlave() const override;

    // How long a single-instance client may take to deliver its message.
    static constexpr int kStartUpMessageTimeoutMs = 30000;

    // Copies the snapshot file source over target. The copy goes to a
    // temporary file in target's folder and replaces target only once it is
    // complete, so a source that is missing, unreadable or not a regular file
    // leaves the saved snapshot as it was. A source that is target itself is
    // left alone and counts as success. On failure, *error (when given) says why.
    static bool CopySnapshotFile(const QString &source, const QString &target, QString *error = nullptr);

signals:
    void quit();

public slots:
    void slotConnectionEstablished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ReadStartUpMessage(QLocalSocket *socket);
    void CopyStartSnapshotFile();

    Ui::TZNmonitor *ui;
    QLocalServer *m_pWindowServer = nullptr;
};

#endif // TZNMONITOR_H
