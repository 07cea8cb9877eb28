#ifndef SNAPSHOT_H
#define SNAPSHOT_H

#include "snapshot_records.h"
#include "tzn_device_records.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class CMainWindowServices;

// The expected network: the links and the users' comments of snapshot.nms,
// read at start and after an open, rewritten by a save, and compared with
// the live network by the network manager.
class CSnapshot : public QObject
{
    Q_OBJECT
public:
    explicit CSnapshot(CMainWindowServices *window, QObject *parent = nullptr);
    ~CSnapshot() override;

    // ---- Flows started by the main window ----
    int ImportSnapshotFile();
    int NotifySnapshotOpen();
    int NotifySnapshotNew();
    int NotifyNetworkIFChange();
    int NotifyAppStart() { return 0; }

    // ---- Save (the save thread) ----
    // Starts a save; with updateConnectState the network is refreshed first.
    int NotifySaveSnapshotFile(bool updateConnectState);
    bool IsSnapshotSaveRunning() const;
    int CancelSnapshotSave();
    int StopRequestAllThread();
    bool IsFinishAllThread() const;

    // ---- Comments and links ----
    int ChangeModelComment(const QByteArray &mac, const QString &comment);
    int GetModelCommentInfo(const QByteArray &mac, StModelCommentInfo &out);
    QList<StSnapConnectInfo> GetSnapConnectInfoList() const;

signals:
    void NotifySnapSaveNetworkUpdateComplete(bool result);

private:
    CMainWindowServices *m_window = nullptr;
};

#endif // SNAPSHOT_H
