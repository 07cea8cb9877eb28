#ifndef FIRMUPDATEDIALOG_H
#define FIRMUPDATEDIALOG_H

// Firmware update of one agent from an image file on the PC. The image is
// read whole when chosen (only a regular file, within the firmware bound;
// the user is told why another is refused) and checked against the agent's
// model (another model's image is refused, and so is every image while the
// agent's model is not known; one whose header cannot be read is asked
// about, No by default). The controller sends it on a thread of its own;
// the dialog follows the store's progress notice for its own MAC, so it
// needs no opener in between.
//
// States: 0 no image, 1 ready, 2 requested (no progress yet), 3 transfer
// running, 4 abort running. State 2 returns to 1 with the warning when no
// progress comes within a bound; the abort runs off the GUI thread and the
// dialog stays in 4 until the transfer's final notice. While in 2, 3 or 4
// the window cannot be closed.

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <thread>

struct StFwImageHeader;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QDialogButtonBox;
class QThread;
class QTimer;

class firmupdatedialog : public QDialog
{
    Q_OBJECT

public:
    // mac: the agent's 6 bytes.
    firmupdatedialog(const QByteArray &mac, QWidget *parent = nullptr);
    ~firmupdatedialog() override;

    // One progress notice of the transfer: bytes sent so far, or a negative
    // number at an unsuccessful end. GUI thread.
    void UpdateStatusFW(int sent);

    int GetState() const { return m_state; }
    QByteArray GetMacAddr() const { return m_mac; }
    // How long state 2 waits for the first progress notice.
    void SetRequestTimeoutMs(int ms) { m_requestTimeoutMs = ms; }
    static constexpr int kRequestTimeoutMs = 60000;

signals:
    void StateChanged(int state);

public slots:
    void on_pushButtonFileSelect_clicked();
    void on_pushButtonUpdate_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void OnStoreProgress(QByteArray mac, qint64 value, int result, int switchResult, int otherError);
    void OnRequestTimeout();
    void OnCancelPoll();

private:
    void BuildForm();
    void SetState(int state);
    void ShowPath();
    void ShowWarning();
    void RestoreCursor();
    // Whether the chosen image may be used: never when the agent's model is
    // unknown or another model's; after a question (No by default) when its
    // header cannot be read.
    bool AcceptImage(const QByteArray &image, const StFwImageHeader &header, const QString &model);
    // Back to ready once the cancel has returned and the transfer is over.
    void FinishAbortIfDone();

    QByteArray m_mac;
    QByteArray m_image;
    QString m_path;
    QString m_lastFolder;
    int m_state = 0;
    bool m_cursorSet = false;
    int m_requestTimeoutMs = kRequestTimeoutMs;
    QTimer *m_requestTimer = nullptr;
    // The cancel waits for the transfer to end, so it runs here, off the
    // GUI thread; the dialog stays in 4 until it has returned.
    std::thread m_cancelThread;
    std::atomic<bool> m_cancelDone{false};
    bool m_finalNoticeSeen = false;
    QTimer *m_cancelPoll = nullptr;

    QGroupBox *m_groupBoxFirmware = nullptr;
    QLineEdit *m_lineEditFirmwarePath = nullptr;
    QPushButton *m_pushButtonFileSelect = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_pushButtonUpdate = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};

#endif // FIRMUPDATEDIALOG_H
