#ifndef SNAPSHOT_FILE_INPUT_H
#define SNAPSHOT_FILE_INPUT_H

// The snapshot file reader's property, shared by its fuzzer and the corpus
// replay. Each input becomes snapshot.nms in the data folder and is read by
// CSnapshot::ReadSnapshotFile, the program's own reader, with a test store
// behind the process's services. What a read may leave:
// - a result the reader names (0 or one of its file codes);
// - for a refused file (bad header, beyond the bounds) no link, no comment
//   and nothing handed to the store;
// - links with 6-byte MACs and a port other than 0, at most kMaxEntries;
//   comments of at most 128 characters, one per MAC, with no control
//   character;
// - for a file that was read, the file the program writes back from what it
//   read (a comment change's rewrite from the stored links) reads back
//   without error to the same links and the same comments.
//
// The caller makes the data folder (GetFolderPath(1)) a private one first;
// SnapshotFileInput installs its services on the first call.

#include "snapshot.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstdint>

namespace SnapshotFileFuzz {

inline const QByteArray &PcMac()
{
    static const QByteArray mac = QByteArray::fromHex("fe0000fe0000");
    return mac;
}

struct Rig {
    CTestStore store;
    CTestServices services;
    CSnapshot *snapshot = nullptr;
    Rig()
    {
        services.m_store = &store;
        // The rewrite leaves out the links to the PC; the comparison
        // leaves them out too (Links).
        services.SetNetworkIF(QStringLiteral("none"), PcMac());
        CMainWindowServices::SetServices(&services);
        snapshot = new CSnapshot(&services);
        services.m_snapshot = snapshot;
    }
};

inline Rig &TheRig()
{
    static Rig *rig = new Rig; // lives to the end of the process
    return *rig;
}

// The links as texts; the rewrite leaves out the links to the PC.
inline QStringList Links(const CSnapshot &snapshot)
{
    QStringList out;
    for (const StSnapConnectInfo &link : snapshot.GetSnapConnectInfoList()) {
        if (link.m_macAddr != PcMac())
            out << QString::fromLatin1(link.m_parentMacAddr.toHex()) + QLatin1Char('/') + QString::number(link.m_port)
                       + QLatin1Char('/') + QString::fromLatin1(link.m_macAddr.toHex());
    }
    return out;
}

inline QMap<QByteArray, QString> Comments(CSnapshot &snapshot, const QList<QByteArray> &macs)
{
    QMap<QByteArray, QString> out;
    for (const QByteArray &mac : macs) {
        StModelCommentInfo info;
        snapshot.GetModelCommentInfo(mac, info);
        if (info.GetMacAddr() == mac)
            out.insert(mac, info.GetComment());
    }
    return out;
}

// The MACs a file may hold comments of: every 12-digit run of hexadecimal
// digits, at any place; enough for the rewrite's comparison, which only
// needs the same MACs asked before and after.
inline QList<QByteArray> CandidateMacs(const QByteArray &data)
{
    QList<QByteArray> out;
    int run = 0;
    for (int i = 0; i < data.size(); ++i) {
        run = std::isxdigit(static_cast<unsigned char>(data.at(i))) ? run + 1 : 0;
        if (run >= 12)
            out << QByteArray::fromHex(data.mid(i - 11, 12));
    }
    return out;
}

} // namespace SnapshotFileFuzz

// 0 when the property holds, else the number of the check that failed;
// *readResult (when given) is what the first read returned.
inline int SnapshotFileInput(const uint8_t *data, size_t size, int *readResult = nullptr)
{
    using namespace SnapshotFileFuzz;
    Rig &rig = TheRig();
    const QString path = CSnapshot::SnapshotFilePath();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 100;
    }
    rig.store.Clear();
    const int result = rig.snapshot->ReadSnapshotFile();
    if (readResult)
        *readResult = result;
    switch (result) {
    case 0:
    case CSnapshot::kFileBadLine:
    case CSnapshot::kFileDupComment:
        break;
    case CSnapshot::kFileBadHeader:
    case CSnapshot::kFileTooLarge:
        if (!rig.snapshot->IsSnapConnectInfoEmpty() || !rig.store.Neighbours().isEmpty())
            return 2;
        return 0;
    default:
        return 1;
    }
    const QList<StSnapConnectInfo> links = rig.snapshot->GetSnapConnectInfoList();
    if (links.size() > CSnapshot::kMaxEntries || rig.store.Neighbours().size() != links.size())
        return 3;
    for (const StSnapConnectInfo &link : links) {
        if (link.m_parentMacAddr.size() != 6 || link.m_macAddr.size() != 6 || link.m_port == 0)
            return 4;
    }
    const QList<QByteArray> macs = CandidateMacs(bytes);
    const QMap<QByteArray, QString> comments = Comments(*rig.snapshot, macs);
    for (const QString &comment : comments) {
        if (comment.size() > StModelCommentInfo::kMaxCommentLength)
            return 5;
        for (const QChar c : comment) {
            if (c.unicode() < 32 || c.unicode() == 127)
                return 6;
        }
    }

    // The rewrite after a comment change: sorted by parent and port.
    if (rig.snapshot->SaveSnapshotFile(CSnapshot::kSaveStored) != 0)
        return 7;
    QStringList before = Links(*rig.snapshot);
    rig.store.Clear();
    if (rig.snapshot->ReadSnapshotFile() != 0)
        return 8;
    QStringList after = Links(*rig.snapshot);
    // Links of one parent and port keep the file's order only as far as a
    // stable sort keeps it; compare them as sets per place.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after)
        return 9;
    if (Comments(*rig.snapshot, macs) != comments)
        return 10;
    return 0;
}

#endif // SNAPSHOT_FILE_INPUT_H
