/*
 * Refreshes the VLAN data of the devices in the compared network while a modal dialog holds the
 * user. ShowDialog creates the worker and starts it by a signal; the worker has the network
 * manager start a refresh per device, then waits until they end or Cancel is pressed. The worker's
 * slots run in the thread that created it, while run() has a thread of its own; both sides share
 * the cancel flag and the wake object. run() closes the dialog with one of two signals, and
 * ShowDialog returns true after a completed refresh, false after a cancelled one.
 */
#include "whole_map_vlan_update_dialog.h"

#include "main_window_services.h"
#include "model_info.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>

// The widgets are children of the dialog, which deletes them. Positions are fixed pixels without a
// layout, so a longer text needs its rectangle changed too.
void WholeMapVlanIdUpdateMessageDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("WholeMapVlanIdUpdateMessageDialog"));
    dialog->resize(400, 130);
    dialog->setModal(true);
    dialog->setWindowTitle(QObject::tr("VLAN情報の取得中"));
    TextLabel = new QLabel(dialog);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setGeometry(30, 20, 351, 51);
    TextLabel->setText(QObject::tr("機器情報を収集しています。\nこの処理には数分かかることがあります。"));
    CancelButton = new QPushButton(dialog);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(310, 90, 75, 23);
    CancelButton->setText(QObject::tr("キャンセル"));
}

// ---- Worker ------------------------------------------------------------------------------

CWholeMapVlanIdUpdateConfirmThread::CWholeMapVlanIdUpdateConfirmThread(const QByteArray &ownMac,
                                                                       const QByteArray &peerMac, QObject *dialog)
    : QThread(dialog), m_dialog(dialog), m_ownMacAddr(ownMac), m_peerMacAddr(peerMac)
{
    // Either pointer may be missing; StartOne, Get and run test for that.
    if (CMainWindowServices *services = CMainWindowServices::GetServices()) {
        m_manager = services->GetCNetworkManager();
        m_store = services->GetCModelInfo();
    }
    // The dialog is known here only as a QObject, so the connections go by name at run time:
    // renaming a signal or slot still compiles but leaves its connection unmade.
    if (dialog) {
        connect(this, SIGNAL(Finished()), dialog, SLOT(Finished()));
        connect(this, SIGNAL(CancelCompleted()), dialog, SLOT(CancelCompleted()));
        connect(dialog, SIGNAL(StartRequest()), this, SLOT(StartRequest()));
        connect(dialog, SIGNAL(Canceled()), this, SLOT(Canceled()));
    }
}

CWholeMapVlanIdUpdateConfirmThread::~CWholeMapVlanIdUpdateConfirmThread()
{
    if (m_dialog) {
        disconnect(this, nullptr, m_dialog, nullptr);
        disconnect(m_dialog, nullptr, this, nullptr);
    }
}

void CWholeMapVlanIdUpdateConfirmThread::StartRequest()
{
    if (!isRunning())
        start(QThread::InheritPriority);
}

void CWholeMapVlanIdUpdateConfirmThread::Canceled()
{
    if (isRunning())
        m_wake.Set(m_cancel, 1);
}

void CWholeMapVlanIdUpdateConfirmThread::StartOne(const QByteArray &mac)
{
    // Without a store the refresh is requested with a port count of 0.
    const int ports = m_store ? m_store->GetModelDataInfoPortCnt(mac) : 0;
    OutputDebugLog(QStringLiteral("CWholeMapVlanIdUpdateConfirmThread::Get VlanID Get Mac: %1")
                       .arg(ConvertMacAddressToString(mac)));
    if (m_manager)
        m_manager->StartVlanInfoUpdateThreadForce(mac, ports);
}

// Starts the refreshes and returns how many distinct MACs were handled. With entries A (parent:
// the peer), A again, the own MAC and a LACK entry, the peer and A are started and the result is
// 2.
int CWholeMapVlanIdUpdateConfirmThread::Get()
{
    QList<StCompareMatchInfo> list;
    if (m_manager)
        m_manager->GetCompareMatchInfoList(list);
    // A set: the list names every terminal too (thousands on a big
    // network), and a walk of what was started for each entry made this
    // loop quadratic, holding back the reads of the switches listed last.
    QSet<QByteArray> started;
    started.reserve(list.size());
    for (const StCompareMatchInfo &entry : qAsConst(list)) {
        // The peer goes first and whatever its status. It may appear only as a parent, and the
        // loop below, which looks at each entry's own MAC, would then miss it.
        if (entry.GetMacAddr() == m_peerMacAddr || entry.GetParentMacAddr() == m_peerMacAddr) {
            StartOne(m_peerMacAddr);
            started.insert(m_peerMacAddr);
            break;
        }
    }
    for (const StCompareMatchInfo &entry : qAsConst(list)) {
        // Tested for each entry, so a Cancel during a long list starts no further refreshes.
        if (IsCancelled())
            break;
        const QByteArray mac = entry.GetMacAddr();
        if (mac == m_ownMacAddr || entry.GetStatus() == LACK || entry.GetStatus() == MODEL_UNMATCH
            || started.contains(mac))
            continue;
        StartOne(mac);
        started.insert(mac);
    }
    OutputDebugLog(QStringLiteral("CWholeMapVlanIdUpdateConfirmThread::Get VlanID Get Start Count: %1").arg(started.size()));
    return started.size();
}

void CWholeMapVlanIdUpdateConfirmThread::run()
{
    OutputDebugLog(QStringLiteral("CWholeMapVlanIdUpdateConfirmThread::run thread start"));
    QElapsedTimer elapsed;
    elapsed.start();
    if (!IsCancelled())
        Get();
    // The manager wakes this thread at the end of each refresh thread, and
    // a Cancel wakes it at once: there is nothing to poll for.
    bool finished = false;
    // With no manager there is nothing to wait for, and the run counts as finished unless it was
    // cancelled.
    if (!m_manager) {
        finished = !IsCancelled();
    } else {
        // Without Cancel the refresh threads end on their own, each bounded
        // by its requests' time-outs: no deadline of ours.
        while (!IsCancelled()) {
            // The hour is only the length of one wait: when it passes with refreshes still
            // running, the loop waits again.
            const auto far = CThreadWake::Clock::now() + std::chrono::hours(1);
            if (m_manager->WaitFinishVlanInfoUpdateThread(m_wake, far, false, &m_cancel)) {
                finished = true;
                break;
            }
        }
    }
    if (finished) {
        OutputDebugLog(QStringLiteral("CWholeMapVlanIdUpdateConfirmThread::run thread finish Time: %1")
                           .arg(static_cast<quint64>(elapsed.elapsed())));
        emit Finished();
        return;
    }
    // Cancelled: the refresh threads are asked to stop and end at their next
    // request boundary; the map opens after kCancelWaitMs at the latest.
    const auto deadline = CThreadWake::Clock::now() + std::chrono::milliseconds(kCancelWaitMs);
    // The cancel flag is already set at this point, so it is not passed to this wait, which the
    // deadline bounds instead.
    if (m_manager && !m_manager->WaitFinishVlanInfoUpdateThread(m_wake, deadline, true, nullptr))
        OutputDebugLog(QStringLiteral(
            "CWholeMapVlanIdUpdateConfirmThread::run cancel: refresh threads still running, not waited for"));
    emit CancelCompleted();
}

// ---- Dialog ------------------------------------------------------------------------------

CWholeMapVlanIdUpdateMessageDialog::CWholeMapVlanIdUpdateMessageDialog(QWidget *parent) : QDialog(parent)
{
    m_ui.setupUi(this);
    connect(m_ui.CancelButton, &QPushButton::clicked, this, &CWholeMapVlanIdUpdateMessageDialog::OnCancelButtonClicked);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
}

CWholeMapVlanIdUpdateMessageDialog::~CWholeMapVlanIdUpdateMessageDialog()
{
    // The thread object is a child of the dialog and must be detached or deleted before the base
    // destructor deletes the children, since destroying a running QThread aborts the program.
    ReleaseThread();
    unsetCursor();
}

void CWholeMapVlanIdUpdateMessageDialog::StartConfirmThread(const QByteArray &interfaceMac,
                                                            const QByteArray &referenceMac)
{
    // The worker's constructor makes the connections, so StartRequest reaches it only when emitted
    // afterwards.
    m_thread = new CWholeMapVlanIdUpdateConfirmThread(interfaceMac, referenceMac, this);
    emit StartRequest();
}

bool CWholeMapVlanIdUpdateMessageDialog::ShowDialog(const QByteArray &interfaceMac, const QByteArray &referenceMac)
{
    StartConfirmThread(interfaceMac, referenceMac);
    OutputDebugLog(QStringLiteral("CWholeMapVlanIdUpdateMessageDialog::ShowDialog"));
    // The worker emits its closing signal from another thread, so it arrives queued: even a run
    // that ends at once cannot call accept() before this event loop is there to handle it.
    exec();
    const bool result = m_result;
    ReleaseThread();
    unsetCursor();
    return result;
}

void CWholeMapVlanIdUpdateMessageDialog::ReleaseThread()
{
    // Cleared on the first call, so the destructor's call after ShowDialog does nothing.
    if (!m_thread)
        return;
    CWholeMapVlanIdUpdateConfirmThread *thread = m_thread;
    m_thread = nullptr;
    if (thread->isRunning()) {
        // Within moments of its last signal; it deletes itself then.
        thread->setParent(nullptr);
        // Running is tested again after connecting: a thread that ended in between may have
        // emitted finished unheard, and is then deleted below instead.
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        if (thread->isRunning())
            return;
    }
    delete thread;
}

// The dialog stays open until the worker answers. If the refresh completes before the cancel takes
// effect, Finished arrives and the result is still true.
void CWholeMapVlanIdUpdateMessageDialog::OnCancelButtonClicked()
{
    setCursor(Qt::WaitCursor);
    m_ui.CancelButton->setEnabled(false);
    emit Canceled();
}

void CWholeMapVlanIdUpdateMessageDialog::Finished()
{
    m_result = true;
    accept();
}

void CWholeMapVlanIdUpdateMessageDialog::CancelCompleted()
{
    m_result = false;
    accept();
}

void CWholeMapVlanIdUpdateMessageDialog::keyPressEvent(QKeyEvent *event)
{
    // Only the end of the refresh (or of its cancellation) closes the dialog.
    if (event->key() == Qt::Key_Escape) {
        OutputDebugLog(QStringLiteral("CWholeMapVlanIdUpdateMessageDialog::keyPressEvent Escape"));
        event->ignore();
        return;
    }
    // QDialog's own key handling is not called, so its reactions to Escape and Enter do not take
    // place.
    event->accept();
}
