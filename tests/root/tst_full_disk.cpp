// Every whole-file writer of the program on a disk that is full: the data
// folder is a small tmpfs in a mount namespace of this test, filled to the
// brim before the write. The old file must stay byte for byte and the caller
// must see the failure. (A save file that only fails when its last bytes are
// flushed at the commit used to replace the old file by an empty one.)

#include "full_disk.h"
#include "history_file.h"
#include "model_info.h"
#include "network_manager.h"
#include "private_home.h"
#include "snapshot.h"
#include "test_services.h"
#include "tznmonitor.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// Runs one scenario per writer: create the writer's file while there is room, remember its bytes
// and the folder listing, fill the disk, write again, then expect a reported failure with the
// bytes and the listing unchanged. The data rows pick the writer, and two switches in
// oldFileStays() hold its preparation and its failing write. init() builds a new manager and model
// for each row, and cleanup() stops their threads, frees them and empties the mount, so that the
// next row starts with free space. The mount itself is made once, before the private home is
// placed on it.
const QByteArray kMacA = QByteArray::fromHex("0a1b2c3d4e01");
const QByteArray kMacB = QByteArray::fromHex("0a1b2c3d4e02");

// The marker keeps a file that cannot be opened apart from one that is merely empty;
// oldFileStays() rejects both as a starting state.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Used before the disk is filled, or for files in m_outside, so running out of space is not
// expected here.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The services with the store, the manager and the VLAN list in reach.
class CDiskServices : public CTestServices
{
public:
    void GetVlanIdList(QList<vlanData> *list) const override { *list = {vlanData{1, 1, QStringLiteral("default"), 0}}; }
    void SetVlanIdList(const QList<vlanData> &) override {}
    CModelInfo *GetCModelInfo() const override { return m_model; }
    // Not owned: points at the test's m_model from init() until cleanup() clears it, before the
    // model is freed.
    CModelInfo *m_model = nullptr;
};

enum EWriter { eLabelSave, eLabelBackup, eLabelImport, eFileCopy, eHistory, eSnapshot };

} // namespace

// Lets the enum be a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(EWriter)

class TestFullDisk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oldFileStays_data();
    void oldFileStays();

private:
    // Writes into a filler file until the tmpfs takes no further byte.
    void FillDisk();
    QString Data(const QString &name) const { return GetFolderPath(1) + QLatin1Char('/') + name; }

    QTemporaryDir m_mount;
    // Import and copy sources go here, off the small disk, so they can still be written once that
    // disk is full.
    QTemporaryDir m_outside;
    // Set only after the mount succeeded, so a skipped run or a failed mount is not followed by an
    // unmount.
    bool m_mounted = false;
    CDiskServices m_services;
    std::unique_ptr<CNetworkManager> m_manager;
    std::unique_ptr<CModelInfo> m_model;
    std::unique_ptr<CSnapshot> m_snapshot;
};

void TestFullDisk::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root: a tmpfs in a mount namespace of its own");
    QVERIFY(m_mount.isValid() && m_outside.isValid());
    QString error;
    QVERIFY2(TznFullDisk::MountSmallDisk(m_mount.path(), &error), qPrintable(error));
    m_mounted = true;
    // Has to follow the mount: the data folder must land on the tmpfs, not in the directory
    // beneath it.
    QVERIFY(UsePrivateHome(m_mount.path()));
}

void TestFullDisk::cleanupTestCase()
{
    if (m_mounted)
        TznFullDisk::Unmount(m_mount.path());
}

void TestFullDisk::init()
{
    // cleanup() deletes everything below the mount point, this folder included, so each row makes
    // it again.
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
    // Registered before the manager and the model are built and withdrawn after both are gone, so
    // services are in place for their whole lifetime.
    CMainWindowServices::SetServices(&m_services);
    m_manager.reset(new CNetworkManager);
    m_manager->SetMonitorTiming(20, 60000);
    m_services.m_manager = m_manager.get();
    m_model.reset(new CModelInfo);
    m_services.m_model = m_model.get();
    m_services.m_store = m_model.get();
}

void TestFullDisk::cleanup()
{
    m_services.m_snapshot = nullptr;
    m_snapshot.reset();
    // Both are told to stop before the wait, and neither is freed until all threads have finished.
    m_manager->StopRequestAllThread();
    m_model->StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishAllThread() && m_model->IsFinishAllThread(), 10000);
    m_services.m_model = nullptr;
    m_services.m_store = nullptr;
    m_model.reset();
    m_services.m_manager = nullptr;
    m_manager.reset();
    CMainWindowServices::SetServices(nullptr);
    // Everything below the mount point goes; the point itself stays mounted.
    const QDir top(m_mount.path());
    // This also removes the filler file, which gives the next row its space back.
    for (const QFileInfo &entry : top.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        QVERIFY(entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath()));
}

void TestFullDisk::FillDisk()
{
    QVERIFY2(TznFullDisk::Fill(m_mount.path()), "the disk still takes bytes");
}

void TestFullDisk::oldFileStays_data()
{
    QTest::addColumn<EWriter>("writer");
    QTest::newRow("label settings save") << eLabelSave;
    QTest::newRow("label settings backup") << eLabelBackup;
    QTest::newRow("label settings import") << eLabelImport;
    QTest::newRow("file copy of open, save as and export") << eFileCopy;
    QTest::newRow("history files") << eHistory;
    QTest::newRow("snapshot save") << eSnapshot;
}

void TestFullDisk::oldFileStays()
{
    QFETCH(EWriter, writer);
    const QString label = CModelInfo::LabelSettingFilePath();
    QStringList kept; // the files that must stay as they are
    switch (writer) {
    case eLabelSave:
    case eLabelImport:
        m_model->ChangeModelName(kMacA, QStringLiteral("old"));
        kept << label;
        break;
    case eLabelBackup: {
        // A bad line: the file as read is to be kept in ".bak" first.
        m_model->ChangeModelName(kMacA, QStringLiteral("old"));
        QByteArray bytes = ReadBytes(label);
        // The stray line must really get in: without the section header replace() would change
        // nothing, and the read below would not return the expected error.
        bytes.replace("[USER_SETTING]\n", "[USER_SETTING]\nnot a line\n");
        QVERIFY(WriteBytes(label, bytes));
        QCOMPARE(m_model->ReadLabelSettingFile(), int(TZN_RET_LABEL_FILE_VALUE));
        kept << label;
        break;
    }
    case eFileCopy:
        QVERIFY(WriteBytes(Data(QStringLiteral("snapshot.nms")), "the old snapshot\n"));
        kept << Data(QStringLiteral("snapshot.nms"));
        break;
    case eHistory:
        m_manager->StartAllThread();
        m_manager->RegistNetworkEventInfoListCmn(kMacA, EV_POE_STOP, 1, 0);
        // The history is written in the background. Waiting for exactly one line in each file
        // keeps a late write from changing them after their bytes are remembered.
        QTRY_VERIFY_WITH_TIMEOUT(ReadBytes(HistoryTextPath()).count('\n') == 1
                                     && ReadBytes(HistoryCsvPath()).count('\n') == 1,
                                 10000);
        kept << HistoryCsvPath() << HistoryTextPath();
        break;
    case eSnapshot:
        m_snapshot.reset(new CSnapshot(&m_services));
        m_services.m_snapshot = m_snapshot.get();
        QCOMPARE(m_snapshot->SaveSnapshotFile(CSnapshot::kSaveLive), 0);
        kept << CSnapshot::SnapshotFilePath();
        break;
    }
    QList<QByteArray> before;
    for (const QString &path : kept) {
        before << ReadBytes(path);
        // An empty or missing file would make the later comparison prove nothing.
        QVERIFY2(!before.last().isEmpty() && before.last() != "<unreadable>", qPrintable(path));
    }

    const QStringList filesBefore = QDir(GetFolderPath(1)).entryList(QDir::Files | QDir::Hidden);
    FillDisk();
    switch (writer) {
    case eLabelSave:
        // A second device makes the new content differ from the old, so a save that got through
        // would show in the bytes.
        m_model->ChangeModelName(kMacB, QStringLiteral("new"));
        QCOMPARE(m_model->SaveLabelSettingFile(), int(CModelInfo::kLabelFileWriteFailed));
        break;
    case eLabelBackup:
        QCOMPARE(m_model->SaveLabelSettingFile(), int(CModelInfo::kLabelFileWriteFailed));
        // A failed backup must not leave a partial ".bak" either.
        QVERIFY(!QFile::exists(label + QStringLiteral(".bak")));
        break;
    case eLabelImport: {
        const QString source = m_outside.filePath(QStringLiteral("import.nml"));
        // The entry is for kMacB, which the old file lacks. The expected code is the write
        // failure, so the text itself must pass as a valid label file.
        QVERIFY(WriteBytes(source, "\xEF\xBB\xBF[FORMAT]\nTYPE = VESTRA_LABEL_QV\nVERSION = 1.3\n\n[USER_SETTING]\n"
                                   "0a1b2c3d4e02 = \"imported\", \"\", \"\", \"\", on, \"\", off, off, \"\", \"-\", \"-\"\n"));
        QCOMPARE(m_model->ImportLabelSettingFileFrom(source), int(CModelInfo::kLabelFileWriteFailed));
        break;
    }
    case eFileCopy: {
        const QString source = m_outside.filePath(QStringLiteral("other.nms"));
        // 3000 bytes against the 17 of the old snapshot, so even a partial copy would be noticed.
        QVERIFY(WriteBytes(source, QByteArray(3000, 's')));
        QString error;
        QVERIFY(!TZNmonitor::CopySnapshotFile(source, Data(QStringLiteral("snapshot.nms")), &error));
        QVERIFY(!error.isEmpty());
        break;
    }
    case eHistory: {
        CHistoryFileWriteThread *history = m_manager->HistoryWriter();
        // The write fails on another thread, so the counter is the only sign of it here. It is
        // compared with its earlier value: from 0, the wait ends at 1 or more.
        const int failed = history->FailedWriteCount();
        m_manager->RegistNetworkEventInfoListCmn(kMacA, EV_POE_STOP, 2, 0);
        QTRY_VERIFY_WITH_TIMEOUT(history->FailedWriteCount() > failed, 10000);
        break;
    }
    case eSnapshot:
        m_snapshot->ChangeModelComment(kMacA, QStringLiteral("a comment that needs room"));
        QVERIFY(m_snapshot->SaveSnapshotFile(CSnapshot::kSaveLive) != 0);
        break;
    }
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(ReadBytes(kept.at(i)), before.at(i));
    // No temporary file is left behind to hold the space.
    QCOMPARE(QDir(GetFolderPath(1)).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

TZN_TEST_GUILESS_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
