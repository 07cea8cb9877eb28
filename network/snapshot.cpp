// Placeholder bodies: the snapshot file is read and written in a later step.
#include "snapshot.h"

CSnapshot::CSnapshot(CMainWindowServices *window, QObject *parent) : QObject(parent), m_window(window) {}
CSnapshot::~CSnapshot() = default;
int CSnapshot::ImportSnapshotFile() { return 0; }
int CSnapshot::NotifySnapshotOpen() { return 0; }
int CSnapshot::NotifySnapshotNew() { return 0; }
int CSnapshot::NotifyNetworkIFChange() { return 0; }
int CSnapshot::NotifySaveSnapshotFile(bool) { return 0; }
bool CSnapshot::IsSnapshotSaveRunning() const { return false; }
int CSnapshot::CancelSnapshotSave() { return 0; }
int CSnapshot::StopRequestAllThread() { return 0; }
bool CSnapshot::IsFinishAllThread() const { return true; }
int CSnapshot::ChangeModelComment(const QByteArray &, const QString &) { return 0; }
int CSnapshot::GetModelCommentInfo(const QByteArray &, StModelCommentInfo &) { return 0; }
QList<StSnapConnectInfo> CSnapshot::GetSnapConnectInfoList() const { return {}; }
