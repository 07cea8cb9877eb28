#ifndef CONFIG_TRANSFER_DIALOG_H
#define CONFIG_TRANSFER_DIALOG_H

// What the single-switch CONFIG import and export dialogs share: the agent's
// MAC in the title, their explanatory texts and a cancel button. The dialogs
// do not run the transfer yet: they name the agent and can only be closed.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QKeyEvent;

class CConfigTransferDialog : public QDialog
{
    Q_OBJECT
public:
    QByteArray GetMacAddr() const { return m_macAddr; }

protected:
    // mac: the agent's 6 MAC bytes (null gives an all-zero MAC). The title
    // reads "<title>-[<MAC>]"; labels are (object name, text), top to bottom.
    CConfigTransferDialog(const unsigned char *mac, const QString &title,
                          const QList<QPair<QString, QString>> &labels, QWidget *parent);
    ~CConfigTransferDialog() override;

    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_pushButtonCancel_clicked();

private:
    QByteArray m_macAddr;
};

#endif // CONFIG_TRANSFER_DIALOG_H
