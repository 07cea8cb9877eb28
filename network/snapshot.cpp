/*
 * Holds a snapshot of the network's links and the devices' comments in two member lists and in one
 * UTF-8 text file, and moves it between them. Reading parses the file into a local content, feeds
 * the device store from it, and only then swaps the lists in. A full save writes the file and
 * reads it back, so that memory holds what the file holds. A save with a refresh has two halves:
 * the thread is started, and its queued finished signal does the writing. Each list has its own
 * mutex. The flows collect event bits and send them with Notify().
 */
#include "snapshot.h"
#include "whole_file.h"

#include "device_info_store.h"
#include "event_queue.h"
#include "main_window_services.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "snapshot_save_thread.h"
#include "tzn_standard_c_lib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// These texts are written as they stand and compared with whole lines on reading, so changing one
// makes files already saved fail to read properly.
const QString kSecFormat = QStringLiteral("[FORMAT]");
const QString kSecConnection = QStringLiteral("[CONNECTION]");
const QString kSecComment = QStringLiteral("[COMMENT]");
const QString kSecModelType = QStringLiteral("[MODELTYPE]");
const QString kSecSystemName = QStringLiteral("[SYSTEMNAME]");
// Saves write this value; the reader takes it and the one below alike.
const QString kTypeValue = QStringLiteral("NETWORK_SNAPSHOT_QV");
const QString kTypeValueOld = QStringLiteral("NETWORK_SNAPSHOT");
// Files of version 1.2 and later escape [MODELTYPE] and [SYSTEMNAME] as
// [COMMENT] is escaped: the names come from the devices, and one holding a
// line break must not become lines of its own. Version 1.1 files hold those
// names raw and are still read so.
const QString kVersionValue = QStringLiteral("1.2");
// The minor version from which names are unescaped on reading: 2 for "1.2" reaches it, 1 for "1.1"
// does not.
constexpr int kEscapedNamesMinor = 2;

// Null while no services are registered. The callers then do nothing and report no event bits, so
// the file can still be read and written without a manager.
CNetworkManager *Manager()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetCNetworkManager() : nullptr;
}

CDeviceInfoStore *Store()
{
    return CMainWindowServices::RegisteredStore();
}

// The result is 0 even when there is no manager and the notification is dropped.
int Notify(int bits, const QString &reason)
{
    if (CNetworkManager *manager = Manager())
        manager->SendNotifyRequest(bits, reason);
    return 0;
}

// The result is a set of event bits that the callers merge into their own; 0 without a manager
// adds nothing.
int UpdateNetworkWithoutReply()
{
    CNetworkManager *manager = Manager();
    return manager ? manager->UpdateNetworkInfo(nullptr) : 0;
}

int DeleteSnapCautions()
{
    CNetworkManager *manager = Manager();
    return manager ? manager->DeleteNetworkCautionInfoListSnapEvent(nullptr) : 0;
}

bool MacLess(const QByteArray &a, const QByteArray &b)
{
    // Unsigned byte order, as memcmp compares.
    const int n = std::min(a.size(), b.size());
    const int c = std::memcmp(a.constData(), b.constData(), static_cast<size_t>(n));
    // When the common bytes are equal the shorter address comes first, so an empty one sorts
    // before all others and the order stays strict, as the sort requires.
    return c != 0 ? c < 0 : a.size() < b.size();
}

// Works for any record with m_parentMacAddr and m_port. The sort is stable: entries with the same
// parent and port keep the order they came in.
template <typename T> void SortByParentPort(QList<T> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const T &a, const T &b) {
        if (a.m_parentMacAddr != b.m_parentMacAddr)
            return MacLess(a.m_parentMacAddr, b.m_parentMacAddr);
        return a.m_port < b.m_port;
    });
}

QString EntryLine(const QString &key, const QString &value)
{
    return key + QStringLiteral(" = ") + value;
}

// Control characters are replaced before the escape characters are added, as an entry must stay on
// one line. Reading removes the escaping, but the replaced characters do not come back.
QString EscapeValue(const QString &text)
{
    return AddEscapeChar(ReplaceControlCharWithSpace(text));
}

// The walk of the links reachable from node, coming from fromMac: links are
// moved from source to result as they are met, so the walk ends on cycles.
void CollectConnectInfoTree(const QByteArray &fromMac, const QByteArray &node, QList<StConnectInfo> &source,
                            QList<StConnectInfo> &result)
{
    // The next nodes are collected first and walked after the loop: the recursion takes links out
    // of source too, which would upset the index if it ran inside the loop.
    QList<QByteArray> next;
    for (int i = 0; i < source.size();) {
        if (source.at(i).m_parentMacAddr != node) {
            ++i;
            continue;
        }
        // takeAt() moves the following links down by one, so i stays where it is.
        const StConnectInfo link = source.takeAt(i);
        result.append(link);
        // The link that leads back to where the walk came from is kept in the result but not
        // followed. Coming from the PC to switch A with links A-PC and A-B, both are kept and only
        // B is walked next.
        if (link.m_macAddr != fromMac)
            next.append(link.m_macAddr);
    }
    for (const QByteArray &child : next)
        CollectConnectInfoTree(node, child, source, result);
}

// The links of the part of the network that the PC belongs to, and the
// terminals of the switches of those links. Without the PC's own link (the
// PC hangs on a switch that is not managed) every link is kept, and with it
// the terminals of every written switch: dropping them all would save a
// snapshot that misses every terminal.
void CheckConnectInfoList(QList<StConnectInfo> &links, QList<StTermConnectInfo> &terms)
{
    // An empty address means that the PC is not known: the search is skipped, start stays -1 and
    // every link is kept.
    const QByteArray pc = GetPcMacAddress();
    int start = -1;
    for (int i = 0; i < links.size() && !pc.isEmpty(); ++i) {
        if (links.at(i).m_macAddr == pc) {
            start = i;
            break;
        }
    }
    if (start >= 0) {
        // The walk removes links from its source, so it works on a copy. It starts at the parent
        // in the PC's link; whatever is still in source afterwards was not reachable and is
        // dropped. The links come out in the order of the walk, no longer sorted over the whole
        // list.
        QList<StConnectInfo> source = links;
        QList<StConnectInfo> result;
        CollectConnectInfoTree(pc, links.at(start).m_parentMacAddr, source, result);
        links = result;
    }
    QList<StTermConnectInfo> kept;
    for (const StTermConnectInfo &term : terms) {
        // A terminal stays only if its parent is also the parent of a kept link. A switch that
        // appears in the links only as a child does not count.
        const bool parentWritten = std::any_of(links.cbegin(), links.cend(), [&](const StConnectInfo &l) {
            return l.m_parentMacAddr == term.m_parentMacAddr;
        });
        if (parentWritten)
            kept.append(term);
    }
    terms = kept;
}

// Splits "key = value" at the first "="; false for a line without one.
bool SplitEntry(const QString &line, QString &key, QString &value)
{
    // Only the first "=" separates, so a value may hold more of them: K = "a=b" gives the key K
    // and the value "a=b" with its quotes. Spaces are trimmed outside the quotes only.
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return true;
}

// On false the content of mac must not be used: it may have been overwritten before the length
// check failed.
bool ReadMac(const QString &text, QByteArray &mac)
{
    if (!IsValidMacAddressString(text, false))
        return false;
    mac = ConvertStringToMacAddress(text);
    return mac.size() == 6;
}

// A value between double quotes, the quotes removed.
bool Unquote(const QString &value, QString &out)
{
    // The length check is needed because a lone quote both starts and ends with a quote. Two
    // quotes with nothing between them are valid and give an empty text.
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return false;
    out = value.mid(1, value.size() - 2);
    return true;
}

// The comment field: the value up to its first comma that is not escaped.
QString CommentField(const QString &value)
{
    // Quotes have no meaning here, only the backslash has: "a\,b" is returned whole, while "a,b"
    // is cut to its opening quote and the a, which Unquote() then rejects as a bad line.
    bool escaped = false;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == QLatin1Char('\\'))
            escaped = true;
        else if (c == QLatin1Char(','))
            return value.left(i);
    }
    return value;
}

// True only if the whole trimmed text is one integer that fits 64 bits; an empty text or one like
// "2.3" fails.
bool ReadDecimal(const QString &text)
{
    bool ok = false;
    text.trimmed().toLongLong(&ok, 10);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

CSnapshot::CSnapshot(CMainWindowServices *window, QObject *parent)
    : QObject(parent), m_window(window), m_saveThread(new CSnapshotSaveThread)
{
    // Queued to this (GUI) thread. QThread::finished is sent once the run has
    // returned, and isRunning() is already false when it is handled.
    connect(m_saveThread, &QThread::finished, this, &CSnapshot::OnSaveRefreshEnded, Qt::QueuedConnection);
}

CSnapshot::~CSnapshot()
{
    // The normal end goes through IsFinishAllThread(), which deletes the thread and clears the
    // pointer. This branch runs only if that has not happened.
    if (m_saveThread) {
        OutputDebugLog(
            QStringLiteral("****** !!!!! [CSnapshot] Destructor Memory leak Guard. Line:%1 !!!!! *****").arg(__LINE__));
        m_saveThread->StopThread();
        delete m_saveThread;
        m_saveThread = nullptr;
    }
}

QString CSnapshot::SnapshotFilePath()
{
    return GetFolderPath(1) + QDir::separator() + QStringLiteral("snapshot.nms");
}

// ---------------------------------------------------------------------------
// Flows

int CSnapshot::ImportSnapshotFile()
{
    // Unlike NotifySnapshotOpen(), this neither deletes earlier cautions nor updates the network
    // info, and it returns 0 even if the read failed. A failure shows only in the event bits.
    int bits = 0;
    const int result = ReadSnapshotFile();
    if (result != 0)
        bits |= RegistSnapshotFileErrorEvent(result);
    Notify(bits | CNetworkManager::kNotifyNetworkState, QStringLiteral("Read Snapshot File."));
    return 0;
}

int CSnapshot::NotifySnapshotOpen()
{
    // The cautions of an earlier file go before the read, so that those which this read registers
    // are not deleted with them. The network update comes after the read because it has to work
    // with the new lists.
    int bits = DeleteSnapshotFileCaution();
    bits |= DeleteSnapCautions();
    const int result = ReadSnapshotFile();
    if (result != 0)
        bits |= RegistSnapshotFileErrorEvent(result);
    bits |= UpdateNetworkWithoutReply();
    Notify(bits, QStringLiteral("Read Snapshot File."));
    return result;
}

int CSnapshot::NotifySnapshotNew()
{
    return ClearSnapShotData(QStringLiteral("New Clicked"));
}

int CSnapshot::NotifyNetworkIFChange()
{
    return ClearSnapShotData(QStringLiteral("Network IF Change."));
}

// Empties only the lists in memory; the file on disk and the device store stay as they are.
int CSnapshot::ClearSnapShotData(const QString &reason)
{
    {
        // Each lock ends with its block, so no mutex of this class is held during the calls to the
        // thread and the manager below.
        QMutexLocker lock(&m_mxSnapConnect);
        m_snapConnectInfoList.clear();
    }
    {
        QMutexLocker lock(&m_mxComment);
        m_modelCommentInfoList.clear();
    }
    // A refresh stuck in a device query is not waited for: it ends by itself
    // as stopped, and its save then ends as cancelled.
    if (m_saveThread)
        m_saveThread->StopThread();
    int bits = DeleteSnapshotFileCaution();
    bits |= DeleteSnapCautions();
    bits |= UpdateNetworkWithoutReply();
    Notify(bits, reason);
    return 0;
}

// ---------------------------------------------------------------------------
// Save

int CSnapshot::NotifySaveSnapshotFile(bool updateConnectState)
{
    // isRunning() is already false when the thread has ended but its queued finished signal is
    // still waiting. m_saveRunning covers that gap, so a second save cannot start before the first
    // has written its file. The result is -1 as well once the thread has been deleted.
    if (!m_saveThread || m_saveRunning || m_saveThread->isRunning())
        return -1;
    int bits = RegistSnapshotEvent(EV_SNAPSHOT_SAVE_START);
    if (updateConnectState) {
        bits |= RegistSnapshotEvent(EV_SNAPSHOT_SAVE_BUSY);
        // OnSaveRefreshEnded() writes only while this flag is set, so a refreshed save depends on
        // it.
        m_saveRunning = true;
        m_saveThread->StartThread();
    } else {
        // Without a refresh the whole save runs inside this call, including its own notification
        // and the completion signal. Its result is not passed on: a failure shows as an event and
        // the caller still gets 0.
        ExecSnapshotSave(kSaveLive, true);
    }
    Notify(bits, QStringLiteral("Save Snapshot File.(Start)"));
    return 0;
}

void CSnapshot::OnSaveRefreshEnded()
{
    // The finished signal of a run that no save is waiting for is ignored.
    if (!m_saveRunning)
        return;
    // Cleared before the save runs, so that whoever handles the completion signal can already
    // start the next one.
    m_saveRunning = false;
    // After the close the thread may be gone with its lists: nothing is
    // written then, the save ends as cancelled.
    const bool completed = m_saveThread && m_saveThread->IsRefreshCompleted();
    ExecSnapshotSave(kSaveRefreshed, completed);
}

// A result of -1 means that the refresh did not complete and nothing was written. A failed write
// gives 0 and shows only as the failure event.
int CSnapshot::ExecSnapshotSave(int mode, bool updateCompleted)
{
    int result = 0;
    int bits = 0;
    if (updateCompleted) {
        const int saved = SaveSnapshotFile(mode);
        bits |= RegistSnapshotEvent(saved == 0 ? EV_SNAPSHOT_SAVE_DONE : EV_SNAPSHOT_SAVE_FAIL);
        bits |= DeleteSnapshotFileCaution();
        bits |= DeleteSnapCautions();
        // The read follows a failed write too: the earlier file is then still in place and is
        // loaded again. The old cautions are deleted before it, so that its own remain.
        const int read = ReadSnapshotFile();
        if (read != 0)
            bits |= RegistSnapshotFileErrorEvent(read);
        bits |= UpdateNetworkWithoutReply();
        Notify(bits, QStringLiteral("Save Snapshot File."));
    } else {
        bits |= RegistSnapshotEvent(EV_SNAPSHOT_SAVE_FAIL);
        Notify(bits, QStringLiteral("Save Snapshot File.(Cancel)"));
        result = -1;
    }
    OutputDebugLog(QStringLiteral("** [Emit] NotifySnapshotFileSaveComplete *****"));
    // Sent for a cancelled save as well, so a window waiting for the end is always released.
    if (m_window)
        m_window->EmitNotifySnapshotFileSaveComplete();
    return result;
}

bool CSnapshot::IsSnapshotSaveRunning() const
{
    return m_saveRunning;
}

// Only asks the thread to stop and returns at once. The save is still running until the finished
// signal arrives and OnSaveRefreshEnded() closes it.
int CSnapshot::CancelSnapshotSave()
{
    if (m_saveThread)
        m_saveThread->StopRequest();
    return 0;
}

int CSnapshot::StopRequestAllThread()
{
    return CancelSnapshotSave();
}

// Does not block on a running thread, so it can be asked again after StopRequestAllThread() until
// it returns true. After that the pointer is null: new saves are refused, and a finished signal
// still in the queue ends its save as cancelled.
bool CSnapshot::IsFinishAllThread()
{
    if (!m_saveThread)
        return true;
    if (!m_saveThread->isRunning()) {
        // wait() hands the thread's end over, so that deleting it is safe.
        m_saveThread->wait();
        delete m_saveThread;
        m_saveThread = nullptr;
        return true;
    }
    OutputDebugLog(QStringLiteral("[CSnapshot] Thread End Flg : 0x%1").arg(0, 8, 16, QLatin1Char('0')));
    return false;
}

// ---------------------------------------------------------------------------
// Writing

void CSnapshot::WriteConnectionSection(QTextStream &out, int mode)
{
    const QByteArray pc = GetPcMacAddress();
    if (mode == kSaveStored) {
        // This is a copy taken under the mutex, so sorting it leaves the member list in its order.
        QList<StSnapConnectInfo> links = GetSnapConnectInfoList();
        SortByParentPort(links);
        for (const StSnapConnectInfo &link : links) {
            // While the PC's address is not known no link is skipped.
            if (!pc.isEmpty() && link.m_macAddr == pc)
                continue;
            // The key is the parent's address, an underscore and the port. The reader splits it at
            // the first underscore, so the address text must never hold one.
            out << EntryLine(ConvertMacAddressToHexString(link.m_parentMacAddr) + QLatin1Char('_')
                                 + ConvertPortNumberToString(link.m_parentMacAddr, link.m_port),
                             ConvertMacAddressToHexString(link.m_macAddr))
                << '\n';
        }
        return;
    }
    QList<StConnectInfo> links;
    QList<StTermConnectInfo> terms;
    // A refreshed save takes the lists that the thread collected, any other the manager's present
    // ones. If the source is gone both lists stay empty and the section gets no entries.
    if (mode == kSaveRefreshed) {
        if (m_saveThread) {
            m_saveThread->GetConnectInfoList(links);
            m_saveThread->GetTermConnectInfoList(terms);
        }
        // Marks every terminal of the refresh as present, since the loop below drops those with
        // state 0.
        for (StTermConnectInfo &term : terms)
            term.SetState(1);
    } else if (CNetworkManager *manager = Manager()) {
        manager->GetConnectInfoList(links);
        manager->GetTermConnectInfoList(terms);
    }
    // Sorted before the check because the walk takes the links of a switch in list order: they are
    // then written by ascending port, and repeated saves of the same network give the same order.
    SortByParentPort(links);
    SortByParentPort(terms);
    CheckConnectInfoList(links, terms);
    for (const StConnectInfo &link : links) {
        out << EntryLine(ConvertMacAddressToHexString(link.m_parentMacAddr) + QLatin1Char('_')
                             + ConvertPortNumberToString(link.m_parentMacAddr, link.m_port),
                         ConvertMacAddressToHexString(link.m_macAddr))
            << '\n';
    }
    CDeviceInfoStore *store = Store();
    for (const StTermConnectInfo &term : terms) {
        if (term.GetState() == 0)
            continue;
        // Terminals below a parent of model type 2 are not written. Without a store the type
        // cannot be asked and they are kept.
        if (store && store->GetModelType(term.m_parentMacAddr) == 2)
            continue;
        out << EntryLine(ConvertMacAddressToHexString(term.m_parentMacAddr) + QLatin1Char('_')
                             + ConvertPortNumberToString(term.m_parentMacAddr, term.m_port),
                         ConvertMacAddressToHexString(term.m_macAddr))
            << '\n';
    }
}

int CSnapshot::SaveSnapshotFile(int mode)
{
    // Written whole through a save file: a save that fails half-way leaves
    // the previous snapshot as it was.
    // The data folder may not exist yet on a first save.
    QDir().mkpath(GetFolderPath(1));
    QSaveFile file(SnapshotFilePath());
    // Failing to open and failing to commit give the same code. The callers test it only for being
    // nonzero or ignore it, and do not turn it into a file error event.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return kFileNotFound;
    QTextStream out(&file);
    out.setCodec(QTextCodec::codecForName("UTF-8"));
    // Has to be set before the first text goes out, as the mark can only stand at the start of the
    // file.
    out.setGenerateByteOrderMark(true);

    // The reader takes these first three lines by position, so nothing may come between them or
    // before them.
    out << kSecFormat << '\n';
    out << EntryLine(QStringLiteral("TYPE"), kTypeValue) << '\n';
    out << EntryLine(QStringLiteral("VERSION"), kVersionValue) << '\n';
    out << '\n';

    out << kSecConnection << '\n';
    WriteConnectionSection(out, mode);
    out << '\n';

    out << kSecComment << '\n';
    {
        // The sort reorders the member list itself, so the lock covers both sorting and writing. A
        // position found in this list holds only for as long as the mutex is held.
        QMutexLocker lock(&m_mxComment);
        std::stable_sort(m_modelCommentInfoList.begin(), m_modelCommentInfoList.end(),
                         [](const StModelCommentInfo &a, const StModelCommentInfo &b) {
                             return MacLess(a.m_macAddr, b.m_macAddr);
                         });
        for (const StModelCommentInfo &c : m_modelCommentInfoList) {
            out << EntryLine(ConvertMacAddressToHexString(c.m_macAddr),
                             QLatin1Char('"') + EscapeValue(c.m_comment) + QLatin1Char('"'))
                << '\n';
        }
    }
    out << '\n';

    QList<StModelDataInfo> records;
    // Without a store there are no records, and both name sections are written with their heading
    // only.
    if (CDeviceInfoStore *store = Store())
        store->GetModelDataInfoList(records);
    std::stable_sort(records.begin(), records.end(), [](const StModelDataInfo &a, const StModelDataInfo &b) {
        return MacLess(a.GetMacAddr(), b.GetMacAddr());
    });
    out << kSecModelType << '\n';
    for (const StModelDataInfo &r : records) {
        // The colour model name is preferred because it can hold more: ApplyToStore() gets the
        // plain model name back from the part before its first underscore.
        QString model = r.GetColorModelName();
        if (model.isEmpty())
            model = r.GetModelName();
        out << EntryLine(ConvertMacAddressToHexString(r.GetMacAddr()),
                         QLatin1Char('"') + EscapeValue(model) + QLatin1Char('"'))
            << '\n';
    }
    out << '\n';
    out << kSecSystemName << '\n';
    for (const StModelDataInfo &r : records) {
        out << EntryLine(ConvertMacAddressToHexString(r.GetMacAddr()),
                         QLatin1Char('"') + EscapeValue(r.GetSystemName()) + QLatin1Char('"'))
            << '\n';
    }
    out << '\n';
    // The stream buffers its text. Without the flush a write error could come after the status
    // check, and the commit could miss the last lines.
    out.flush();
    // After a stream error the commit is not tried; the save file then discards its temporary file
    // when it goes out of scope and the previous snapshot stays.
    if (out.status() != QTextStream::Ok || !CommitWholeFile(file)) {
        OutputDebugLog(QStringLiteral("[ERR][%1][%2] SaveSnapshotFile Failed. (code:0x%3)")
                           .arg(QLatin1String(Q_FUNC_INFO))
                           .arg(__LINE__)
                           .arg(static_cast<uint>(kFileNotFound), 8, 16, QLatin1Char('0')));
        return kFileNotFound;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Reading

bool CSnapshot::CheckFormatSection(const QString &line1, const QString &line2, const QString &line3,
                                   int *version)
{
    // The first line must match exactly, while the other two need only contain their keyword and
    // an "=", so spacing around it is free.
    if (line1 != kSecFormat)
        return false;
    if (!line2.contains(QStringLiteral("TYPE")) || !line2.contains(QLatin1Char('=')))
        return false;
    const QString type = line2.mid(line2.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (type != kTypeValue && type != kTypeValueOld)
        return false;
    if (!line3.contains(QStringLiteral("VERSION")) || !line3.contains(QLatin1Char('=')))
        return false;
    const QString ver = line3.mid(line3.indexOf(QLatin1Char('=')) + 1).trimmed();
    const int dot = ver.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // Split at the first dot, so "1.2.3" has the minor part "2.3", which is no integer and makes
    // the header invalid.
    const QString major = ver.left(dot);
    const QString minor = ver.mid(dot + 1);
    if (!ReadDecimal(major) || !ReadDecimal(minor))
        return false;
    if (version) {
        // Any two integers pass; the value only tells which escaping the
        // names use, so numbers far beyond any format's are held to a range
        // in which the sum cannot overflow.
        const auto part = [](const QString &text) {
            // "1.2" becomes 1 * 1000 + 2 = 1002. With both parts held to one million the sum is at
            // most 1,001,000,000, which fits an int. The conversion cannot fail here, as
            // ReadDecimal() has accepted both parts.
            return qBound<qint64>(-1000000, text.trimmed().toLongLong(), 1000000);
        };
        *version = static_cast<int>(part(major) * 1000 + part(minor));
    }
    return true;
}

// One store update a file asks for: a device seen on a port (a link), or a
// model or system name; applied in file order, as the names of a device
// follow its links.
struct StStoreUpdate {
    // The kind decides which fields count: a link uses parentMac and port, a name uses text, and
    // mac is the device concerned in every kind.
    enum EKind { kLink, kModelType, kSystemName } kind;
    QByteArray mac;
    QByteArray parentMac;
    int port = 0;
    QString text;
};

// Collects what one read finds, so that the store and the member lists are touched only after the
// parsing is over.
struct CSnapshot::StFileContent {
    QList<StSnapConnectInfo> links;
    QList<StModelCommentInfo> comments;
    QList<StStoreUpdate> updates;
};

// A missing, oversized or headerless file leaves both lists empty, not with the previous snapshot.
// Faulty lines are different: the code of the first fault is returned, but the good lines are
// still used.
int CSnapshot::ReadSnapshotFile()
{
    {
        QMutexLocker lock(&m_mxSnapConnect);
        m_snapConnectInfoList.clear();
    }
    {
        QMutexLocker lock(&m_mxComment);
        m_modelCommentInfoList.clear();
    }
    const QString path = SnapshotFilePath();
    const QFileInfo info(path);
    // RegistSnapshotFileErrorEvent() has no event for this code, so starting without a snapshot
    // file raises no caution.
    if (!info.exists())
        return kFileNotFound;
    // Checked before the file is opened, so an oversized file costs no reading.
    if (info.size() > kMaxFileBytes) {
        qWarning("%s: %lld bytes, more than a snapshot may hold (%lld); the file was not read",
                 qUtf8Printable(QDir::toNativeSeparators(path)), static_cast<long long>(info.size()),
                 static_cast<long long>(kMaxFileBytes));
        return kFileTooLarge;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return kFileOpenFailed;
    QTextStream in(&file);
    in.setCodec(QTextCodec::codecForName("UTF-8"));
    in.setAutoDetectUnicode(true);
    QString header[3];
    for (QString &line : header) {
        if (in.atEnd())
            return kFileBadHeader;
        line = in.readLine();
    }
    // A byte order mark left in the text would make the exact comparison with the format heading
    // fail.
    if (header[0].startsWith(QChar(0xFEFF)))
        header[0].remove(0, 1);
    int version = 0;
    if (!CheckFormatSection(header[0], header[1], header[2], &version))
        return kFileBadHeader;
    // Major versions from 2 on count as escaping their names whatever their minor part: 2000 would
    // otherwise give 0. Below that the remainder is the minor version, 1002 giving 2 and 1001
    // giving 1.
    const int minor = version >= 2000 ? kEscapedNamesMinor : version % 1000;
    StFileContent content;
    const int result = SetSnapshotFileData(in, minor, content);
    file.close();
    // Only this code stops here with nothing applied. With any other fault the accepted entries go
    // on to the store and the lists.
    if (result == kFileTooLarge) {
        qWarning("%s: more than %d entries in a section, more than a snapshot may hold; the file was not read",
                 qUtf8Printable(QDir::toNativeSeparators(path)), kMaxEntries);
        return result;
    }
    // The comparison reads the links under the connection-list mutex with
    // the network lists held: the store is filled first, outside both
    // mutexes, and the lists are then replaced in one step each.
    ApplyToStore(content);
    {
        // Both mutexes are held together so that links and comments change as one. Code that ever
        // needs both must take them in this order, or two threads could block each other.
        QMutexLocker connectLock(&m_mxSnapConnect);
        QMutexLocker commentLock(&m_mxComment);
        m_snapConnectInfoList.swap(content.links);
        m_modelCommentInfoList.swap(content.comments);
    }
    // The label settings are set up again only after a file without any fault.
    if (result == 0) {
        if (CDeviceInfoStore *store = Store())
            store->InitLabelSettingData();
    }
    return result;
}

// Goes line by line; the last heading decides how an entry is read. A faulty line is skipped and
// noted, and only too many entries end the reading early.
int CSnapshot::SetSnapshotFileData(QTextStream &in, int minorVersion, StFileContent &content)
{
    enum Section { kNone, kConnection, kComment, kModelType, kSystemName } section = kNone;
    struct SectionHeader {
        const QString *text;
        Section section;
    };
    const SectionHeader headers[] = {{&kSecConnection, kConnection},
                                     {&kSecComment, kComment},
                                     {&kSecModelType, kModelType},
                                     {&kSecSystemName, kSystemName}};
    const bool escapedNames = minorVersion >= kEscapedNamesMinor;
    int result = 0;
    // Keeps the first fault only, so the returned code belongs to the earliest bad line and not
    // the last.
    auto fail = [&result](int code) {
        if (result == 0)
            result = code;
    };
    // A model type line and a system name line both hold a device's quoted
    // name, escaped alike when the file says its names are.
    auto readName = [escapedNames](const QString &key, const QString &value, QByteArray &mac, QString &text) {
        if (!ReadMac(key, mac) || !Unquote(value, text))
            return false;
        if (escapedNames)
            text = RemoveEscapeChar(text);
        return true;
    };
    QSet<QByteArray> commented;
    int modelTypes = 0;
    int systemNames = 0;
    while (!in.atEnd()) {
        // Counted before each line is read, so a section is over the limit by at most one entry
        // when this stops it, and a huge file cannot fill the memory.
        if (content.links.size() > kMaxEntries || content.comments.size() > kMaxEntries || modelTypes > kMaxEntries
            || systemNames > kMaxEntries)
            return kFileTooLarge;
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        const auto header = std::find_if(std::begin(headers), std::end(headers),
                                         [&line](const SectionHeader &entry) { return line == *entry.text; });
        if (header != std::end(headers)) {
            section = header->section;
            continue;
        }
        // An unknown section is a fault, and setting kNone keeps its entries from being read as
        // part of the section before it.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            fail(kFileBadLine);
            section = kNone;
            continue;
        }
        if (section == kNone) {
            fail(kFileBadLine);
            continue;
        }
        QString key;
        QString value;
        // A line without "=" is passed over and does not count as a fault.
        if (!SplitEntry(line, key, value))
            continue;
        QByteArray mac;
        switch (section) {
        case kConnection: {
            const int sep = key.indexOf(QLatin1Char('_'));
            QByteArray parent;
            int port = 0;
            // Port 0 is refused even when its text converts. The fields are checked from left to
            // right, and one bad field drops the whole entry.
            if (sep < 0 || !ReadMac(key.left(sep), parent) || !ConvertStringToPortNumber(key.mid(sep + 1), port)
                || port == 0 || !ReadMac(value, mac)) {
                fail(kFileBadLine);
                break;
            }
            // Each link goes two ways: to the device store as an update and to the list that the
            // comparison and later saves use.
            content.updates.append(StStoreUpdate{StStoreUpdate::kLink, mac, parent, port, QString()});
            content.links.append(StSnapConnectInfo(parent, port, mac));
            break;
        }
        case kComment: {
            if (!ReadMac(key, mac)) {
                fail(kFileBadLine);
                break;
            }
            const QString field = CommentField(value).trimmed();
            QString comment;
            // An empty field is valid and gives the device a record with an empty comment.
            if (!field.isEmpty()) {
                if (!Unquote(field, comment)) {
                    fail(kFileBadLine);
                    break;
                }
                // The order mirrors the writing, where escaping came last. The length is measured
                // after unescaping, so added escape characters do not count against the limit.
                comment = RemoveEscapeChar(ReplaceControlCharWithSpace(comment));
                if (comment.size() > StModelCommentInfo::kMaxCommentLength) {
                    fail(kFileBadLine);
                    break;
                }
            }
            // The first comment of a device wins; later ones are dropped and reported. Only
            // accepted comments enter the set, so a faulty line does not block a good one after
            // it.
            if (commented.contains(mac)) {
                fail(kFileDupComment);
                break;
            }
            commented.insert(mac);
            content.comments.append(StModelCommentInfo(mac, comment));
            break;
        }
        case kModelType:
        case kSystemName: {
            QString text;
            if (!readName(key, value, mac, text)) {
                fail(kFileBadLine);
                break;
            }
            // The two sections share this branch but are counted apart, as the limit holds for
            // each section.
            int &count = section == kModelType ? modelTypes : systemNames;
            ++count;
            content.updates.append(StStoreUpdate{
                section == kModelType ? StStoreUpdate::kModelType : StStoreUpdate::kSystemName, mac, QByteArray(), 0,
                text});
            break;
        }
        case kNone:
            break;
        }
    }
    // The check in the loop runs before a line is read, so an entry too many on the last line is
    // caught only here.
    if (content.links.size() > kMaxEntries || content.comments.size() > kMaxEntries || modelTypes > kMaxEntries
        || systemNames > kMaxEntries)
        return kFileTooLarge;
    return result;
}

void CSnapshot::ApplyToStore(const StFileContent &content)
{
    // Without a store the updates are dropped, while the lists are still replaced by the caller.
    CDeviceInfoStore *store = Store();
    if (!store)
        return;
    for (const StStoreUpdate &update : content.updates) {
        switch (update.kind) {
        case StStoreUpdate::kLink:
            store->SetModelDataInfoListNeighbour(update.parentMac, update.port, update.mac);
            break;
        case StStoreUpdate::kModelType: {
            QString modelName = update.text;
            const int underscore = update.text.indexOf(QLatin1Char('_'));
            // "ABC_RED" is stored whole as the colour model name and "ABC" becomes the model name.
            // Without an underscore, or with one at the very start, the whole text is the model
            // name and no colour name is set.
            if (underscore > 0) {
                store->SetModelDataColorModelName(update.mac, update.text.trimmed());
                modelName = update.text.left(underscore).trimmed();
            }
            store->SetModelDataModelName(update.mac, modelName);
            if (store->GetModelType(update.mac) == 1)
                store->SetDanteDeviceName(update.mac, modelName);
            break;
        }
        case StStoreUpdate::kSystemName:
            store->SetModelDataSystemName(update.mac, update.text);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Comments and links

int CSnapshot::ChangeModelComment(const QByteArray &mac, const QString &comment)
{
    // The saving waits until the lock's block has ended, because SaveSnapshotFile() locks
    // m_mxComment itself and would otherwise wait for its own caller.
    bool changed = false;
    {
        QMutexLocker lock(&m_mxComment);
        int position = 0;
        if (SearchModelCommentInfo(mac, m_modelCommentInfoList, position)) {
            StModelCommentInfo &record = m_modelCommentInfoList[position];
            // An unchanged comment, or one that SetComment() refuses, causes no write.
            if (record.GetComment() != comment)
                changed = record.SetComment(comment) == 0;
        } else {
            m_modelCommentInfoList.append(StModelCommentInfo(mac, comment));
            changed = true;
        }
    }
    // The stored mode writes the links of the snapshot in memory, so editing a comment does not
    // bring the present network state into the file. A failed write is not reported to the caller.
    if (changed)
        SaveSnapshotFile(kSaveStored);
    return 0;
}

int CSnapshot::GetModelCommentInfo(const QByteArray &mac, StModelCommentInfo &out)
{
    QMutexLocker lock(&m_mxComment);
    int position = 0;
    // Without a record out stays as the caller passed it, and the result is 0 either way.
    if (SearchModelCommentInfo(mac, m_modelCommentInfoList, position))
        out = m_modelCommentInfoList.at(position);
    return 0;
}

int CSnapshot::UpdateModelCommentInfoList(const QList<StCompareMatchInfo> &matches)
{
    QMutexLocker lock(&m_mxComment);
    for (const StCompareMatchInfo &m : matches) {
        int position = 0;
        // Gives each matched device without a record an empty one. Appended records are found by
        // the next search, so a device that occurs twice in matches gets only one. The file is not
        // written here.
        if (!SearchModelCommentInfo(m.m_macAddr, m_modelCommentInfoList, position))
            m_modelCommentInfoList.append(StModelCommentInfo(m.m_macAddr, QString()));
    }
    return 0;
}

QList<StSnapConnectInfo> CSnapshot::GetSnapConnectInfoList() const
{
    // The caller gets its own list, which stays valid after the lock is released and does not
    // follow later changes.
    QMutexLocker lock(&m_mxSnapConnect);
    return m_snapConnectInfoList;
}

bool CSnapshot::IsSnapConnectInfoEmpty() const
{
    QMutexLocker lock(&m_mxSnapConnect);
    return m_snapConnectInfoList.isEmpty();
}

int CSnapshot::GetConnectPortUnmatchInfo(const QList<StCompareMatchInfo> &matches, const QByteArray &parentMac,
                                         const QByteArray &mac, QByteArray &macOut, int &portOut) const
{
    // The outputs are set only if the pair is marked PORT_UNMATCH and the snapshot holds its link.
    // The result is 0 in every case, so the caller must set them beforehand to tell whether
    // something was found.
    const bool unmatched = std::any_of(matches.cbegin(), matches.cend(), [&](const StCompareMatchInfo &m) {
        return m.m_parentMacAddr == parentMac && m.m_macAddr == mac && m.m_status == PORT_UNMATCH;
    });
    if (!unmatched)
        return 0;
    QMutexLocker lock(&m_mxSnapConnect);
    int position = 0;
    if (SearchSnapConnectInfoByMac(parentMac, mac, m_snapConnectInfoList, position)) {
        macOut = m_snapConnectInfoList.at(position).m_macAddr;
        // This is the port that the snapshot holds, not the one where the device is now.
        portOut = m_snapConnectInfoList.at(position).m_port;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Events

int CSnapshot::RegistSnapshotEvent(int code)
{
    CNetworkManager *manager = Manager();
    if (!manager)
        return 0;
    StEventData event;
    // Nothing is filled in for these events, so the structure is zeroed to keep indeterminate
    // values from being passed on.
    std::memset(&event, 0, sizeof(event));
    return manager->UpdateEventInfo(QByteArray(6, '\0'), code, 0, 11, event, QByteArray());
}

int CSnapshot::RegistSnapshotFileErrorEvent(int result)
{
    switch (result) {
    case kFileOpenFailed:
        return RegistSnapshotEvent(EV_SNAPSHOT_NONE);
    case kFileBadHeader:
    case kFileTooLarge:
        return RegistSnapshotEvent(EV_SNAPSHOT_FILE_INVALID);
    case kFileBadLine:
        return RegistSnapshotEvent(EV_SNAPSHOT_FILE_BAD_VALUE);
    case kFileDupComment:
        return RegistSnapshotEvent(EV_SNAPSHOT_FILE_DUP_MAC);
    // Success and a missing file end here and raise no event.
    default:
        return 0;
    }
}

int CSnapshot::DeleteSnapshotFileCaution()
{
    CNetworkManager *manager = Manager();
    if (!manager)
        return 0;
    const QByteArray zero(6, '\0');
    int bits = 0;
    // These are the codes that RegistSnapshotFileErrorEvent() can register. One added there has to
    // be added here too, or its caution outlives the file it was about.
    for (int code : {EV_SNAPSHOT_NONE, EV_SNAPSHOT_FILE_INVALID, EV_SNAPSHOT_FILE_BAD_VALUE,
                     EV_SNAPSHOT_FILE_DUP_MAC})
        bits |= manager->DeleteEventCaution(zero, code, 0);
    return bits;
}
