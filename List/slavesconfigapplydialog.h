#ifndef SLAVESCONFIGAPPLYDIALOG_H
#define SLAVESCONFIGAPPLYDIALOG_H

// The bulk CONFIG import: one CConfigApplyThread per switch; the bar also
// follows the blocks that the current switch has acknowledged.

#include "slaves_config_dialog.h"

#include <atomic>

class SlavesConfigApplyDialog : public CSlavesConfigDialog
{
    Q_OBJECT
public:
    SlavesConfigApplyDialog(const QList<StConfigFileSelInfo> &list, QWidget *parent = nullptr);
    ~SlavesConfigApplyDialog() override;

    // From the import's worker thread: the blocks expected for the current
    // switch (stored, returned), and each block acknowledged (-1: failed).
    int SetConfigMaxReplyCount(int n);
    void SetConfigReplyCount(int n);

signals:
    void UpdateProgressSignal(int n);

private slots:
    void UpdateProgress(int n);

protected:
    CConfigTransferThread *CreateThread(const QByteArray &mac, const QString &path) override;
    void ProgressAtSwitchEnd() override;

private:
    std::atomic<int> m_maxReplyCount{0};
    double m_fraction = 0.0;   // of the current switch, 0 to 1
};

#endif // SLAVESCONFIGAPPLYDIALOG_H
