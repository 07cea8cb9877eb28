#ifndef WHOLE_MAP_VLAN_UPDATE_DIALOG_H
#define WHOLE_MAP_VLAN_UPDATE_DIALOG_H

// Before the whole-network map is drawn, the VLAN membership of every
// device's ports is read again: a modal progress dialog runs a worker that
// starts one VLAN refresh thread per device of the compared network (the
// reference node first) and waits until none runs any more. Cancel asks the
// refresh threads to stop; the dialog waits a bounded time for them and
// closes, and the map opens with what is known. The program's shutdown still
// joins the refresh threads.

#include "thread_wake.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdint>

class QLabel;
class QPushButton;
class CModelInfo;
class CNetworkManager;

// The dialog's form.
struct WholeMapVlanIdUpdateMessageDialog {
    QLabel *TextLabel = nullptr;
    QPushButton *CancelButton = nullptr;

    void setupUi(QDialog *dialog);
};

class CWholeMapVlanIdUpdateConfirmThread : public QThread
{
    Q_OBJECT
public:
    // How long the worker waits for the refresh threads after Cancel; they
    // end at their next stop check, which a device that does not answer may
    // hold back by its whole request time.
    static constexpr int kCancelWaitMs = 3000;

    // dialog: the owner and parent. The manager and the store are the main
    // window's.
    CWholeMapVlanIdUpdateConfirmThread(const QByteArray &ownMac, const QByteArray &peerMac, QObject *dialog);
    ~CWholeMapVlanIdUpdateConfirmThread() override;

signals:
    void Finished();
    void CancelCompleted();

public slots:
    void Canceled();
    void StartRequest();

protected:
    void run() override;

private:
    // Starts the refresh threads: the reference node first, then every
    // other device of the compared network once. The number started.
    int Get();
    void StartOne(const QByteArray &mac);
    bool IsCancelled() const { return m_cancel.load() != 0; }

    QPointer<QObject> m_dialog;
    QByteArray m_ownMacAddr;
    QByteArray m_peerMacAddr;
    std::atomic<uint8_t> m_cancel{0};
    CThreadWake m_wake;
    CNetworkManager *m_manager = nullptr;
    CModelInfo *m_store = nullptr;
};

class CWholeMapVlanIdUpdateMessageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CWholeMapVlanIdUpdateMessageDialog(QWidget *parent = nullptr);
    ~CWholeMapVlanIdUpdateMessageDialog() override;

    // Runs the whole refresh modally: true when it finished, false when it
    // was cancelled.
    bool ShowDialog(const QByteArray &interfaceMac, const QByteArray &referenceMac);

    CWholeMapVlanIdUpdateConfirmThread *Thread() const { return m_thread; }

signals:
    void Canceled();
    void StartRequest();

public slots:
    void OnCancelButtonClicked();
    void Finished();
    void CancelCompleted();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void StartConfirmThread(const QByteArray &interfaceMac, const QByteArray &referenceMac);
    // Lets go of the worker: deleted now when it has ended, else when it
    // ends (its last act is the signal that closed the dialog); the GUI
    // thread never waits for it.
    void ReleaseThread();

    WholeMapVlanIdUpdateMessageDialog m_ui;
    bool m_result = false;
    CWholeMapVlanIdUpdateConfirmThread *m_thread = nullptr;
    bool m_waitCursor = false;
};

#endif // WHOLE_MAP_VLAN_UPDATE_DIALOG_H
