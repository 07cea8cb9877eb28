#ifndef SNAPSHOT_H
#define SNAPSHOT_H

#include "snapshot_records.h"
#include "tzn_device_records.h"
#include "tzn_network_records.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class CMainWindowServices;
class CSnapshotSaveThread;
class QTextStream;

// The expected network: the links and the users' comments of snapshot.nms,
// read at start and after an open, rewritten by a save, and compared with
// the live network by the network manager.
//
// Locks: the connection-list mutex, then the comment-list mutex. A read
// parses the file without either and hands its names to the store before it
// takes them, only to replace the two lists. The network manager takes the
// connection-list mutex after its own list locks.
class CSnapshot : public QObject
{
    Q_OBJECT
public:
    // Result codes of the file operations.
    enum : int {
        kFileNotFound = 0x30000001,   // reading: no file; writing: cannot write
        kFileOpenFailed = 0x30000002, // the file exists but cannot be read
        kFileBadHeader = 0x30000003,  // the first three lines are not a header
        kFileBadLine = 0x30000004,    // an invalid line was dropped
        kFileDupComment = 0x30000005, // a MAC had a second comment line
        kFileTooLarge = 0x30000006,   // more than a snapshot may hold: refused
    };
    // What one snapshot may hold, far above any real network (a few
    // thousand devices): a file beyond either bound is refused whole before
    // anything of it reaches the lists or the store.
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxEntries = 65536; // links, and lines of each other section
    // How SaveSnapshotFile takes the links: 0 the live network, 1 the save
    // thread's refreshed lists, 2 the links already in the snapshot.
    enum : int { kSaveLive = 0, kSaveRefreshed = 1, kSaveStored = 2 };

    explicit CSnapshot(CMainWindowServices *window, QObject *parent = nullptr);
    ~CSnapshot() override;

    // ---- Flows started by the main window ----
    int ImportSnapshotFile();
    int NotifySnapshotOpen();
    int NotifySnapshotNew();
    int NotifyNetworkIFChange();
    int NotifyAppStart() { return 0; }
    int ClearSnapShotData(const QString &reason);

    // ---- Save (the save thread) ----
    // Starts a save; with updateConnectState the network is refreshed first.
    // -1 when a save is running or saving is over (after the close).
    int NotifySaveSnapshotFile(bool updateConnectState);
    int ExecSnapshotSave(int mode, bool updateCompleted);
    // True from the start of a refreshing save until it has been written (or
    // cancelled): false again before its completion is reported, so a caller
    // told "done" may start the next save at once. GUI thread.
    bool IsSnapshotSaveRunning() const;
    int CancelSnapshotSave();
    int StopRequestAllThread();
    // True when the save thread has ended (it is deleted then).
    bool IsFinishAllThread();

    // ---- The file ----
    static QString SnapshotFilePath();
    int ReadSnapshotFile();
    int SaveSnapshotFile(int mode);

    // ---- Comments and links ----
    int ChangeModelComment(const QByteArray &mac, const QString &comment);
    int GetModelCommentInfo(const QByteArray &mac, StModelCommentInfo &out);
    int UpdateModelCommentInfoList(const QList<StCompareMatchInfo> &matches);
    QList<StSnapConnectInfo> GetSnapConnectInfoList() const;
    bool IsSnapConnectInfoEmpty() const;
    int GetConnectPortUnmatchInfo(const QList<StCompareMatchInfo> &matches, const QByteArray &parentMac,
                                  const QByteArray &mac, QByteArray &macOut, int &portOut) const;

    // ---- Events ----
    // Posts one of the snapshot events (all-zero MAC, port 0); change bits.
    static int RegistSnapshotEvent(int code);
    // The event of a read result (28, 34, 35, 36), posted; 0 for the others.
    static int RegistSnapshotFileErrorEvent(int result);
    // Ends the file error cautions; change bits.
    static int DeleteSnapshotFileCaution();

    // The header check on the first three lines of a file.
    static bool CheckFormatSection(const QString &line1, const QString &line2, const QString &line3,
                                   int *version = nullptr);

private slots:
    // The refresh thread has left its run: the save is written (or ends as
    // cancelled) only now, so that nothing of it still runs once its
    // completion is reported.
    void OnSaveRefreshEnded();

private:
    // What a file holds, read without taking a lock or touching the store.
    struct StFileContent;
    static int SetSnapshotFileData(QTextStream &in, int minorVersion, StFileContent &content);
    // Hands the file's devices and names to the store, in file order.
    static void ApplyToStore(const StFileContent &content);
    void WriteConnectionSection(QTextStream &out, int mode);

    CMainWindowServices *m_window = nullptr;
    QList<StSnapConnectInfo> m_snapConnectInfoList;
    QList<StModelCommentInfo> m_modelCommentInfoList;
    mutable QMutex m_mxSnapConnect;
    mutable QMutex m_mxComment;
    CSnapshotSaveThread *m_saveThread = nullptr;
    bool m_saveRunning = false; // a refreshing save is under way (GUI thread)
};

#endif // SNAPSHOT_H
