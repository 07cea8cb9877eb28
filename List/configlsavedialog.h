#ifndef CONFIGLSAVEDIALOG_H
#define CONFIGLSAVEDIALOG_H

// The single-switch CONFIG export dialog. The transfer itself needs the
// controller, which this program does not have yet, so the dialog offers no
// export: it names the agent and can only be closed.

#include <QDialog>

class QKeyEvent;

class ConfiglSaveDialog : public QDialog
{
    Q_OBJECT
public:
    // mac: the agent's 6 MAC bytes (null gives an all-zero MAC).
    ConfiglSaveDialog(const unsigned char *mac, QWidget *parent = nullptr);
    ~ConfiglSaveDialog() override;

    QByteArray GetMacAddr() const { return m_macAddr; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_pushButtonCancel_clicked();

private:
    QByteArray m_macAddr;
};

#endif // CONFIGLSAVEDIALOG_H
