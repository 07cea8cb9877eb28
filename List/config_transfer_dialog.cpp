/*
 * Runs one CONFIG transfer on a worker thread for the dialogs derived from it. RunTransfer starts
 * the worker, which leaves its result in a member under a mutex; the queued finished signal then
 * brings TransferFinished onto the GUI thread, which removes the worker and calls the stored
 * callback. A non-null worker pointer is what marks a transfer as running, and it also blocks
 * Escape and closing.
 */
#include "config_transfer_dialog.h"

#include "device_info_store.h"
#include "main_window_services.h"
#include "tzn_standard_c_lib.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

CConfigTransferDialog::CConfigTransferDialog(const unsigned char *mac, QWidget *parent) : QDialog(parent)
{
    if (mac)
        ConvertMacBytesToByteArray(mac, m_macAddr);
    else
        m_macAddr = QByteArray(6, '\0');
    setFont(QFont(QStringLiteral("Meiryo UI")));
}

CConfigTransferDialog::~CConfigTransferDialog()
{
    // Only reached while a transfer runs when the parent goes away; the
    // controller's own time-outs bound the wait.
    if (m_worker) {
        // The worker writes to m_result and m_mxResult of this object, so it must end before the
        // members are destroyed; a QThread must not be deleted while it runs either.
        m_worker->wait();
        delete m_worker;
    }
}

QString CConfigTransferDialog::AgentDisplayText() const
{
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    const QString text = store ? store->GetModelDispName(m_macAddr) : QString();
    return text.isEmpty() ? ConvertMacAddressToString(m_macAddr) : text;
}

QPushButton *CConfigTransferDialog::AddButton(const QString &objectName, const QString &text)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

void CConfigTransferDialog::ShowElidedPath(QLineEdit *edit, const QString &path)
{
    if (!edit || path.isEmpty())
        return;
    // Eight pixels are left for the frame and at least 20 are used: a width of 200 elides to 192,
    // a width of 10 to 20. The text may therefore be shortened, and the full path is only in the
    // tooltip.
    const int width = edit->width() - 8;
    edit->setText(edit->fontMetrics().elidedText(path, Qt::ElideLeft, qMax(width, 20)));
    edit->setToolTip(path);
}

void CConfigTransferDialog::RunTransfer(std::function<StTznRetWithSwitchResult()> work,
                                        std::function<void(const StTznRetWithSwitchResult &)> done)
{
    // Call this only when no transfer is running, because the callback and the worker pointer are
    // overwritten.
    m_done = std::move(done);
    m_worker = QThread::create([this, work]() {
        // The transfer runs before the lock is taken, so the mutex is held only for the copy.
        const StTznRetWithSwitchResult result = work();
        QMutexLocker locker(&m_mxResult);
        m_result = result;
    });
    connect(m_worker, &QThread::finished, this, &CConfigTransferDialog::TransferFinished, Qt::QueuedConnection);
    m_worker->start();
}

void CConfigTransferDialog::TransferFinished()
{
    if (!m_worker)
        return;
    m_worker->wait();   // it has finished: returns at once
    delete m_worker;
    // Cleared before the callback, so that IsTransferRunning is already false and the dialog can
    // be closed when the result is shown.
    m_worker = nullptr;
    StTznRetWithSwitchResult result;
    {
        QMutexLocker locker(&m_mxResult);
        result = m_result;
    }
    if (m_done)
        m_done(result);
}

void CConfigTransferDialog::on_pushButtonCancel_clicked()
{
    // Cancel and OK both end with result 1, unlike Escape, which gives 0.
    accept();
}

void CConfigTransferDialog::on_pushButtonOK_clicked()
{
    accept();
}

void CConfigTransferDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes with result 0 except while a transfer runs; every other
    // key is swallowed so that Enter does not press a button.
    if (event->key() == Qt::Key_Escape && !m_worker)
        done(0);
    event->accept();
}

void CConfigTransferDialog::closeEvent(QCloseEvent *event)
{
    OutputDebugLog(QStringLiteral("%1:L%2: close%3")
                       .arg(QLatin1String(metaObject()->className()))
                       .arg(__LINE__)
                       .arg(m_worker ? QStringLiteral(" ignored while the transfer runs") : QString()));
    if (m_worker)
        event->ignore();
    else
        event->accept();
}
