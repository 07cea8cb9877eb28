#include "network_compare.h"

#include "device_info_store.h"
#include "keep_alive_state_manager.h"
#include "main_window_services.h"
#include "tzn_device_records.h"
#include "tzn_port_records.h"
#include "tzn_standard_c_lib.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

namespace {

// Width of the separator and block header lines of the comparison's dump.
constexpr int kDumpLineWidth = 111;

StCompareMatchInfo MakeMatch(int kind, const QByteArray &parentMacAddr, int port, const QByteArray &macAddr,
                             int status)
{
    StCompareMatchInfo match(parentMacAddr, port, macAddr, status);
    match.SetKind(kind);
    return match;
}


// A link as a hash key: parent MAC, port and MAC. The lookups by parent and
// port or by parent and MAC use it too, with the unused part left empty/0
// (each lookup has its own table, so the forms never meet).
struct LinkKey {
    QByteArray parentMacAddr;
    int port;
    QByteArray macAddr;
    bool operator==(const LinkKey &other) const
    {
        return port == other.port && macAddr == other.macAddr && parentMacAddr == other.parentMacAddr;
    }
};

uint qHash(const LinkKey &key, uint seed = 0)
{
    return ::qHash(key.macAddr, seed) ^ ::qHash(key.parentMacAddr, seed + 1) ^ ::qHash(key.port, seed + 2);
}

template <class T>
LinkKey KeyOf(const T &link)
{
    return LinkKey{link.m_parentMacAddr, link.m_port, link.m_macAddr};
}

// The positions in list of each key, in list order: the first remaining one
// of a key is found by skipping those already taken, so that a pass over the
// whole network stays linear instead of searching the list for every link.
using PositionsByKey = QHash<LinkKey, QVector<int>>;

// Drops the entries marked gone, keeping the order of the others.
template <class T>
void RemoveMarked(QList<T> &list, const QVector<bool> &gone)
{
    QList<T> kept;
    kept.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        if (!gone.at(i))
            kept.append(list.at(i));
    }
    list.swap(kept);
}

// An access point reports its own virtual controller and wireless module as
// terminals; they are part of the access point, not devices below it.
bool IsApSubMacAddress(const QByteArray &parentMacAddr, const QByteArray &macAddr)
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    return services && services->CheckApSubMacAddress(parentMacAddr, macAddr) == -1;
}

QString CompareMatchStatusText(int status)
{
    switch (status) {
    case OK: return QStringLiteral("OK");
    case PORT_UNMATCH: return QStringLiteral("PORT_UNMATCH");
    case MODEL_UNMATCH: return QStringLiteral("MODEL_UNMATCH");
    case UNKNOW: return QStringLiteral("UNKNOW");
    case LACK: return QStringLiteral("LACK");
    default: return QString::number(status);
    }
}

void OutputDumpHeader(const char *name, int count)
{
    QString header = QString::asprintf("-- %s(%d) ", name, count);
    if (header.size() < kDumpLineWidth)
        header.append(QString(kDumpLineWidth - header.size(), QLatin1Char('-')));
    OutputDebugLog(header);
}

void OutputLinkLine(int index, const QByteArray &parentMacAddr, int port, const QByteArray &macAddr)
{
    OutputDebugLog(QString::asprintf("[%d] Parent:%s  Port:%02d  MacAddr:%s", index,
                                     qUtf8Printable(ConvertMacAddressToString(parentMacAddr)), port,
                                     qUtf8Printable(ConvertMacAddressToString(macAddr))));
}

template <class T>
void OutputLinkBlock(const char *name, const QList<T> &list)
{
    OutputDumpHeader(name, list.size());
    if (list.isEmpty())
        OutputDebugLog(QStringLiteral(" (none)"));
    for (int i = 0; i < list.size(); ++i)
        OutputLinkLine(i, list.at(i).m_parentMacAddr, list.at(i).m_port, list.at(i).m_macAddr);
}

void OutputCompareDump(const QList<StTermConnectInfo> &terms, const QList<StConnectInfo> &work,
                       const QList<StSnapConnectInfo> &snaps, const QList<StCompareMatchInfo> &matches)
{
    // A dump of a large network is thousands of lines; with debug output
    // switched off they would be formatted only to be dropped.
    if (!IsDebugLogEnabled())
        return;
    OutputLinkBlock("TermConnectList", terms);
    OutputLinkBlock("ConnectList", work);
    OutputLinkBlock("SnapList", snaps);
    OutputDumpHeader("MatchList", matches.size());
    if (matches.isEmpty())
        OutputDebugLog(QStringLiteral(" (none)"));
    for (int i = 0; i < matches.size(); ++i) {
        const StCompareMatchInfo &match = matches.at(i);
        OutputDebugLog(QString::asprintf("[%d][%d] Parent:%s  Port:%02d  MacAddr:%s  StatusFlg:%s", i,
                                         match.m_kind,
                                         qUtf8Printable(ConvertMacAddressToString(match.m_parentMacAddr)),
                                         match.m_port, qUtf8Printable(ConvertMacAddressToString(match.m_macAddr)),
                                         qUtf8Printable(CompareMatchStatusText(match.m_status))));
    }
}

void BuildWithoutSnapshot(const QList<StConnectInfo> &connects, const QList<StTermConnectInfo> &terms,
                          QList<StCompareMatchInfo> &matches)
{
    QSet<LinkKey> listed;
    listed.reserve(connects.size() + terms.size());
    for (const StConnectInfo &link : connects) {
        matches.append(MakeMatch(0, link.m_parentMacAddr, link.m_port, link.m_macAddr, OK));
        listed.insert(KeyOf(link));
    }
    for (const StTermConnectInfo &term : terms) {
        if (term.m_state == 0 || IsApSubMacAddress(term.m_parentMacAddr, term.m_macAddr))
            continue;
        const LinkKey key = KeyOf(term);
        if (listed.contains(key))
            continue;
        matches.append(MakeMatch(0, term.m_parentMacAddr, term.m_port, term.m_macAddr, OK));
        listed.insert(key);
    }
}

// Each pass below walks W from its front and marks what it takes; the marked
// entries leave the lists once the pass is over, so every dump shows the
// lists as they are between passes. The snapshot lookups go through tables
// built once per pass from the snapshot list as the pass starts.
void CompareWithSnapshot(const QList<StConnectInfo> &connects, const QList<StTermConnectInfo> &terms,
                         QList<StSnapConnectInfo> &snaps, QList<StCompareMatchInfo> &matches)
{
    QList<StConnectInfo> work = connects;
    {
        QSet<LinkKey> inWork;
        inWork.reserve(connects.size() + terms.size());
        for (const StConnectInfo &link : connects)
            inWork.insert(KeyOf(link));
        for (const StTermConnectInfo &term : terms) {
            if (term.m_state == 0 || IsApSubMacAddress(term.m_parentMacAddr, term.m_macAddr))
                continue;
            const LinkKey key = KeyOf(term);
            if (inWork.contains(key))
                continue;
            work.append(StConnectInfo(term.m_parentMacAddr, term.m_port, term.m_macAddr));
            inWork.insert(key);
        }
    }

    OutputDebugLog(QString(kDumpLineWidth, QLatin1Char('=')));
    OutputCompareDump(terms, work, snaps, matches);
    const auto passDone = [&](int pass) {
        OutputDebugLog(QString::asprintf("[%d] Cnct:%d  Snap:%d  Match:%d", pass, static_cast<int>(work.size()),
                                         static_cast<int>(snaps.size()), static_cast<int>(matches.size())));
        OutputCompareDump(terms, work, snaps, matches);
    };

    // 1: the PC's own link is as expected whatever the snapshot says. The
    // snapshot's links to the PC go too: left in, the PC would also be
    // listed "LACK" (or moved) wherever the snapshot last saw it.
    const QByteArray pcMacAddr = GetPcMacAddress();
    if (IsMacAddressLength(pcMacAddr)) {
        for (int i = 0; i < work.size(); ++i) {
            if (work.at(i).m_macAddr == pcMacAddr) {
                const StConnectInfo link = work.takeAt(i);
                matches.append(MakeMatch(1, link.m_parentMacAddr, link.m_port, link.m_macAddr, OK));
                break;
            }
        }
        QVector<bool> snapTaken(snaps.size(), false);
        bool any = false;
        for (int s = 0; s < snaps.size(); ++s) {
            if (snaps.at(s).m_macAddr == pcMacAddr)
                snapTaken[s] = any = true;
        }
        if (any)
            RemoveMarked(snaps, snapTaken);
    }
    passDone(1);

    // 2: wireless clients of an access point (port -1) follow the access
    // point and are not compared.
    CDeviceInfoStore *store =
        CMainWindowServices::GetServices() ? CMainWindowServices::GetServices()->GetDeviceInfoStore() : nullptr;
    if (store) {
        QVector<bool> taken(work.size(), false);
        bool any = false;
        for (int i = 0; i < work.size(); ++i) {
            const StConnectInfo &link = work.at(i);
            if (link.m_port == -1 && store->GetModelType(link.m_parentMacAddr) == 2) {
                matches.append(MakeMatch(2, link.m_parentMacAddr, -1, link.m_macAddr, OK));
                taken[i] = any = true;
            }
        }
        if (any)
            RemoveMarked(work, taken);
    }
    passDone(2);

    // 3: the same link in the snapshot (its first listing).
    {
        PositionsByKey byLink;
        byLink.reserve(snaps.size());
        for (int s = 0; s < snaps.size(); ++s)
            byLink[KeyOf(snaps.at(s))].append(s);
        QVector<bool> workTaken(work.size(), false);
        QVector<bool> snapTaken(snaps.size(), false);
        for (int i = 0; i < work.size(); ++i) {
            const StConnectInfo &link = work.at(i);
            auto found = byLink.find(KeyOf(link));
            if (found == byLink.end() || found->isEmpty())
                continue;
            snapTaken[found->takeFirst()] = true;
            matches.append(MakeMatch(3, link.m_parentMacAddr, link.m_port, link.m_macAddr, OK));
            workTaken[i] = true;
        }
        RemoveMarked(work, workTaken);
        RemoveMarked(snaps, snapTaken);
    }
    passDone(3);

    // 4: below the same parent on another port (the first such snapshot link).
    {
        PositionsByKey byParentMac;
        byParentMac.reserve(snaps.size());
        for (int s = 0; s < snaps.size(); ++s)
            byParentMac[LinkKey{snaps.at(s).m_parentMacAddr, 0, snaps.at(s).m_macAddr}].append(s);
        QVector<bool> workTaken(work.size(), false);
        QVector<bool> snapTaken(snaps.size(), false);
        for (int i = 0; i < work.size(); ++i) {
            const StConnectInfo &link = work.at(i);
            auto found = byParentMac.find(LinkKey{link.m_parentMacAddr, 0, link.m_macAddr});
            if (found == byParentMac.end() || found->isEmpty())
                continue;
            snapTaken[found->takeFirst()] = true;
            matches.append(MakeMatch(4, link.m_parentMacAddr, link.m_port, link.m_macAddr, PORT_UNMATCH));
            workTaken[i] = true;
        }
        RemoveMarked(work, workTaken);
        RemoveMarked(snaps, snapTaken);
    }
    passDone(4);

    // 5: another device now on a port that the snapshot gives to another;
    // every snapshot link of that port goes with it.
    {
        PositionsByKey byPort;
        byPort.reserve(snaps.size());
        for (int s = 0; s < snaps.size(); ++s)
            byPort[LinkKey{snaps.at(s).m_parentMacAddr, snaps.at(s).m_port, QByteArray()}].append(s);
        QVector<bool> workTaken(work.size(), false);
        QVector<bool> snapTaken(snaps.size(), false);
        for (int i = 0; i < work.size(); ++i) {
            const StConnectInfo &link = work.at(i);
            auto found = byPort.find(LinkKey{link.m_parentMacAddr, link.m_port, QByteArray()});
            if (found == byPort.end() || found->isEmpty())
                continue;
            for (int s : qAsConst(*found)) {
                const StSnapConnectInfo &snap = snaps.at(s);
                matches.append(MakeMatch(5, snap.m_parentMacAddr, snap.m_port, snap.m_macAddr, MODEL_UNMATCH));
                snapTaken[s] = true;
            }
            found->clear();
            matches.append(MakeMatch(5, link.m_parentMacAddr, link.m_port, link.m_macAddr, UNKNOW));
            workTaken[i] = true;
        }
        RemoveMarked(work, workTaken);
        RemoveMarked(snaps, snapTaken);
    }
    passDone(5);

    // 6: a device the snapshot does not know anywhere.
    {
        QSet<QByteArray> snapMacs;
        snapMacs.reserve(snaps.size());
        for (const StSnapConnectInfo &snap : qAsConst(snaps))
            snapMacs.insert(snap.m_macAddr);
        QVector<bool> workTaken(work.size(), false);
        for (int i = 0; i < work.size(); ++i) {
            const StConnectInfo &link = work.at(i);
            if (snapMacs.contains(link.m_macAddr))
                continue;
            matches.append(MakeMatch(6, link.m_parentMacAddr, link.m_port, link.m_macAddr, UNKNOW));
            workTaken[i] = true;
        }
        RemoveMarked(work, workTaken);
    }
    passDone(6);

    // 7: a snapshot device that is nowhere in the live network.
    {
        QSet<QByteArray> liveMacs;
        liveMacs.reserve(work.size());
        for (const StConnectInfo &link : qAsConst(work))
            liveMacs.insert(link.m_macAddr);
        QVector<bool> snapTaken(snaps.size(), false);
        for (int s = 0; s < snaps.size(); ++s) {
            const StSnapConnectInfo &snap = snaps.at(s);
            if (liveMacs.contains(snap.m_macAddr))
                continue;
            matches.append(MakeMatch(7, snap.m_parentMacAddr, snap.m_port, snap.m_macAddr, LACK));
            snapTaken[s] = true;
        }
        RemoveMarked(snaps, snapTaken);
    }
    passDone(7);

    // 8: what is left are devices below another parent than in the
    // snapshot: new place "UNKNOW", old place "LACK".
    for (const StConnectInfo &link : qAsConst(work))
        matches.append(MakeMatch(8, link.m_parentMacAddr, link.m_port, link.m_macAddr, UNKNOW));
    for (const StSnapConnectInfo &snap : qAsConst(snaps))
        matches.append(MakeMatch(9, snap.m_parentMacAddr, snap.m_port, snap.m_macAddr, LACK));
    passDone(8);
}

// Keeps the first of the entries with the same MAC, parent MAC, port and
// status (the kind does not count), in order.
void RemoveDuplicateMatches(QList<StCompareMatchInfo> &matches)
{
    QSet<QPair<LinkKey, int>> seen;
    seen.reserve(matches.size());
    QVector<bool> repeated(matches.size(), false);
    bool any = false;
    for (int i = 0; i < matches.size(); ++i) {
        const StCompareMatchInfo &match = matches.at(i);
        const QPair<LinkKey, int> key(KeyOf(match), match.m_status);
        if (seen.contains(key))
            repeated[i] = any = true;
        else
            seen.insert(key);
    }
    if (any)
        RemoveMarked(matches, repeated);
}

} // namespace

bool SearchCompareMatchInfo(const QByteArray &macAddr, const QList<StCompareMatchInfo> &list, int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).m_macAddr == macAddr) {
            position = i;
            return true;
        }
    }
    return false;
}

bool SearchCompareMatchInfoByMacPort(const QByteArray &parentMacAddr, int port, const QByteArray &macAddr,
                                     const QList<StCompareMatchInfo> &list, int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        const StCompareMatchInfo &match = list.at(i);
        if (match.m_parentMacAddr == parentMacAddr && match.m_port == port && match.m_macAddr == macAddr) {
            position = i;
            return true;
        }
    }
    return false;
}

int UpdateCompareMatchInfoList(const QList<StConnectInfo> &connects, const QList<StTermConnectInfo> &terms,
                               QList<StSnapConnectInfo> &snaps, QList<StCompareMatchInfo> &matches)
{
    matches.clear();
    if (snaps.isEmpty())
        BuildWithoutSnapshot(connects, terms, matches);
    else
        CompareWithSnapshot(connects, terms, snaps, matches);
    UpdateKeepAliveConnectInfo(matches);
    RemoveDuplicateMatches(matches);
    return 0;
}

int UpdateKeepAliveConnectInfo(QList<StCompareMatchInfo> &matches)
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CKeepAliveStateManager *keepAlive = services ? services->GetCKeepAliveStateManager() : nullptr;
    if (!keepAlive)
        return 0;
    CDeviceInfoStore *store = services->GetDeviceInfoStore();

    const QList<CKeepAliveConnectInfo> watched = keepAlive->GetKeepAliveConnectInfoList();
    QList<CKeepAliveConnectInfo> kept;   // the entries that stay, in order
    QList<CKeepAliveConnectInfo> added;  // the new positions of moved devices
    bool changed = false;
    if (watched.isEmpty())
        return 0;

    // First positions by MAC and by whole link, kept up to date as entries
    // are appended below, so that each watched device is one lookup.
    QHash<QByteArray, int> firstByMac;
    QHash<LinkKey, int> firstByLink;
    firstByMac.reserve(matches.size());
    firstByLink.reserve(matches.size());
    const auto index = [&](int i) {
        const StCompareMatchInfo &match = matches.at(i);
        if (!firstByMac.contains(match.m_macAddr))
            firstByMac.insert(match.m_macAddr, i);
        const LinkKey key = KeyOf(match);
        if (!firstByLink.contains(key))
            firstByLink.insert(key, i);
    };
    for (int i = 0; i < matches.size(); ++i)
        index(i);

    for (const CKeepAliveConnectInfo &entry : watched) {
        const QByteArray macAddr = entry.GetMacAddr();
        const QByteArray parentMacAddr = entry.GetParentMacAddr();
        const int port = entry.GetPort();

        const auto firstWithMac = firstByMac.constFind(macAddr);
        if (firstWithMac == firstByMac.constEnd()) {
            // Absent from the network: it stays visible at its watched place.
            matches.append(StCompareMatchInfo(parentMacAddr, port, macAddr, OK));
            index(matches.size() - 1);
            kept.append(entry);
            continue;
        }
        const StCompareMatchInfo found = matches.at(*firstWithMac);

        StModelDetailInfo detail;
        if (store)
            store->GetModelDetailInfo(macAddr, detail);
        if (detail.GetIpAddr().isEmpty()) {
            kept.append(entry);
            continue;
        }

        StModelDataInfo record;
        store->GetModelDataInfo(macAddr, record);
        StPortSurvivalInfo survival;
        int survivalPosition = 0;
        if (record.FindPortSurvivalInfo(port, survivalPosition))
            survival = record.GetPortSurvivalInfoList().at(survivalPosition);
        if (!survival.GetConfirmExist()) {
            // The store no longer watches that port: the entry is stale.
            changed = true;
            continue;
        }

        const auto listedThere = firstByLink.constFind(LinkKey{parentMacAddr, port, macAddr});
        const bool moved = listedThere == firstByLink.constEnd() ||
                           (matches.at(*listedThere).m_status == LACK && found.m_status == UNKNOW);
        if (!moved) {
            kept.append(entry);
            continue;
        }

        store->SetModelPortInfoConfirmationSurveivalState(found.m_macAddr, found.m_port, true,
                                                          survival.GetConfirmState());
        store->SetModelPortInfoPoEAutoPauseState(found.m_macAddr, found.m_port, 2, 0);
        services->EmitRequestConfirmExecutionThreadInfChange(found.m_macAddr, found.m_parentMacAddr,
                                                             static_cast<uint>(found.m_port));
        CKeepAliveConnectInfo moveTo;
        moveTo.SetParentMacAddr(found.m_parentMacAddr);
        moveTo.SetPort(found.m_port);
        moveTo.SetMacAddr(found.m_macAddr);
        added.append(moveTo);
        changed = true;
        store->SetModelPortInfoConfirmationSurveivalState(macAddr, port, false, 0);
        store->SetModelPortInfoPoEAutoPauseState(macAddr, port, 1, 0);
        if (found.m_status != OK)
            kept.append(entry);
    }

    if (changed)
        keepAlive->SetKeepAliveConnectInfoList(kept + added);
    return 0;
}
