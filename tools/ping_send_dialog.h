#ifndef PING_SEND_DIALOG_H
#define PING_SEND_DIALOG_H

// The ping sweep: checks which IPv4 addresses answer a ping, for one
// address, a typed range, or every host address of the network of the PC's
// chosen interface. The pinging is done by CPingCollectorThread and its
// workers; the dialog validates the addresses, starts and stops the sweep,
// shows the progress and lists the addresses that answered. Closing the
// dialog stops a running sweep and asks the store for a refresh of the
// selected device.

#include "ping_collector_thread.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

class QKeyEvent;
class QLineEdit;

namespace Ui {
class PingSendDialog;
}

class PingSendDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PingSendDialog(QWidget *parent = nullptr);
    ~PingSendDialog() override;

    ePingStatus GetPingStatus() const { return m_pingStatus; }

signals:
    void signalSetPingData(const QVariant &status, const QString &first, const QString &last);
    void signalStop();

public slots:
    void on100msecTimerTimeout();
    void onPingExec();
    // result: CPingRunner::EResult of the address; text: what went wrong
    // when the ping could not be run.
    void slotPingDoneOne(int result, const QString &text, const QString &address);
    void lineEditIpTextChanged(const QString &text);
    void onNetworkSearch();
    void slotPingDoneAll();
    void onRejected();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The network of the PC's chosen interface: its address from the network
    // manager, its netmask from the PC's interfaces.
    void FindCurrentNetwork();
    QList<QLineEdit *> AddressFields() const;
    QList<QLineEdit *> RangeFields() const;
    bool IsFirstOctetField(const QObject *field) const;
    bool HandleKey(QLineEdit *field, const QKeyEvent *key);
    // Counts the typed range (0 and an empty label when it is incomplete or invalid).
    void RecomputeRangeCount();
    // False, after telling the user, when count is too many addresses or
    // the user declines a large sweep.
    bool ConfirmSweepSize(qint64 count);
    void StartSweep(ePingStatus status, const QString &first, const QString &last);
    // Returns at once: the collector's threads end on their own and it is
    // deleted once they have.
    void StopSweep();
    void ShowProgress();
    void AppendResult(const QString &address, const QString &line);

    std::unique_ptr<Ui::PingSendDialog> ui;
    ePingStatus m_pingStatus = PING_STATUS_IDLE;
    QTimer m_timer;
    CPingCollectorThread *m_collector = nullptr;
    QString m_firstHostAddr;
    QString m_lastHostAddr;
    qint64 m_rangeDoneCount = 0;
    qint64 m_searchDoneCount = 0;
    qint64 m_rangeTotalCount = 0;
    qint64 m_searchTotalCount = 0;
    QString m_notSearchableReason; // why the current network cannot be searched
};

#endif // PING_SEND_DIALOG_H
