#ifndef CONFIG_TRANSFER_DIALOG_H
#define CONFIG_TRANSFER_DIALOG_H

// What the single-switch CONFIG import and export dialogs share: the agent's
// MAC, the title with the agent's display text, the buttons, the keys and a
// worker that runs one transfer off the GUI thread. While the transfer runs
// the window shows its in-progress text and stays responsive; closing and
// Escape are ignored until the result is shown.

#include "tzn_result.h"

#include <QByteArray>
#include <QDialog>
#include <QMutex>
#include <QString>

#include <functional>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

class CConfigTransferDialog : public QDialog
{
    Q_OBJECT
public:
    QByteArray GetMacAddr() const { return m_macAddr; }
    // True while a transfer runs on the worker.
    bool IsTransferRunning() const { return m_worker != nullptr; }

protected:
    // mac: the agent's 6 MAC bytes (null gives an all-zero MAC).
    CConfigTransferDialog(const unsigned char *mac, QWidget *parent);
    ~CConfigTransferDialog() override;

    // The agent's display text (its label or name), or its MAC text.
    QString AgentDisplayText() const;
    QPushButton *AddButton(const QString &objectName, const QString &text);

    // Runs work on a worker thread; done(result) follows on the GUI thread.
    void RunTransfer(std::function<StTznRetWithSwitchResult()> work,
                     std::function<void(const StTznRetWithSwitchResult &)> done);

    // Shows a path in a line edit, elided on the left so the file name stays visible.
    static void ShowElidedPath(QLineEdit *edit, const QString &path);

    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    QLabel *m_labelTitle = nullptr;
    QLabel *m_labelDetail = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_execute = nullptr;
    QPushButton *m_ok = nullptr;

private slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonOK_clicked();
    void TransferFinished();

private:
    QByteArray m_macAddr;
    QThread *m_worker = nullptr;
    QMutex m_mxResult;
    StTznRetWithSwitchResult m_result{0, 0, 0};
    std::function<void(const StTznRetWithSwitchResult &)> m_done;
};

#endif // CONFIG_TRANSFER_DIALOG_H
