#ifndef CONFIGAPPLYDIALOG_H
#define CONFIGAPPLYDIALOG_H

// The single-switch CONFIG import dialog. The transfer itself needs the
// controller, which this program does not have yet, so the dialog offers no
// import: it names the agent and can only be closed.

#include <QDialog>

class QKeyEvent;

class configapplydialog : public QDialog
{
    Q_OBJECT
public:
    // mac: the agent's 6 MAC bytes (null gives an all-zero MAC).
    configapplydialog(const unsigned char *mac, QWidget *parent = nullptr);
    ~configapplydialog() override;

    QByteArray GetMacAddr() const { return m_macAddr; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_pushButtonCancel_clicked();

private:
    QByteArray m_macAddr;
};

#endif // CONFIGAPPLYDIALOG_H
