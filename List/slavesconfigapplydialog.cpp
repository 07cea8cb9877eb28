/*
 * Feeds the import's progress bar. Reply counts sent by the worker thread reach the GUI thread
 * through a signal, become a fraction of the current switch, and are combined there with the
 * number of switches already handled.
 */
#include "slavesconfigapplydialog.h"

#include "config_transfer_threads.h"

#include <QProgressBar>

SlavesConfigApplyDialog::SlavesConfigApplyDialog(const QList<StConfigFileSelInfo> &list, QWidget *parent)
    : CSlavesConfigDialog(eImport, list, parent)
{
    // Connected before Begin(), which starts the first switch, so that no early count is lost.
    connect(this, &SlavesConfigApplyDialog::UpdateProgressSignal, this, &SlavesConfigApplyDialog::UpdateProgress);
    Begin();
}

SlavesConfigApplyDialog::~SlavesConfigApplyDialog()
{
    disconnect(this, &SlavesConfigApplyDialog::UpdateProgressSignal, this, &SlavesConfigApplyDialog::UpdateProgress);
}

CConfigTransferThread *SlavesConfigApplyDialog::CreateThread(const QByteArray &mac, const QString &path)
{
    m_fraction = 0.0;
    return new CConfigApplyThread(this, mac, path);
}

int SlavesConfigApplyDialog::SetConfigMaxReplyCount(int n)
{
    m_maxReplyCount.store(n);
    return n;
}

void SlavesConfigApplyDialog::SetConfigReplyCount(int n)
{
    emit UpdateProgressSignal(n);
}

void SlavesConfigApplyDialog::UpdateProgress(int n)
{
    if (m_handled >= m_targetCount)
        return;
    const int expected = m_maxReplyCount.load();
    if (n == -1) {
        m_fraction = 1.0;
    } else {
        if (expected <= 0 || n < 0 || n > expected)
            return;
        // The share never falls within a switch: 5 of 20 gives 0.25, and a late count of 4 leaves
        // it there.
        m_fraction = std::max(m_fraction, static_cast<double>(n) / expected);
    }
    SetProgress(ConfigImportProgressValue(m_handled, m_fraction, m_targetCount));
}

void SlavesConfigApplyDialog::ProgressAtSwitchEnd()
{
    m_fraction = 0.0;
    SetProgress(ConfigImportProgressValue(m_handled, 0.0, m_targetCount));
}
