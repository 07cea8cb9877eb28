#include "network_compare.h"

#include "device_info_store.h"
#include "keep_alive_state_manager.h"
#include "main_window_services.h"
#include "tzn_device_records.h"
#include "tzn_port_records.h"
#include "tzn_standard_c_lib.h"

#include <QString>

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


bool ContainsLink(const QList<StConnectInfo> &list, const QByteArray &parentMacAddr, int port,
                  const QByteArray &macAddr)
{
    for (const StConnectInfo &link : list) {
        if (link.m_parentMacAddr == parentMacAddr && link.m_port == port && link.m_macAddr == macAddr)
            return true;
    }
    return false;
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
    for (const StConnectInfo &link : connects)
        matches.append(MakeMatch(0, link.m_parentMacAddr, link.m_port, link.m_macAddr, OK));
    for (const StTermConnectInfo &term : terms) {
        if (term.m_state == 0 || IsApSubMacAddress(term.m_parentMacAddr, term.m_macAddr))
            continue;
        int position = 0;
        if (SearchCompareMatchInfoByMacPort(term.m_parentMacAddr, term.m_port, term.m_macAddr, matches, position))
            continue;
        matches.append(MakeMatch(0, term.m_parentMacAddr, term.m_port, term.m_macAddr, OK));
    }
}

void CompareWithSnapshot(const QList<StConnectInfo> &connects, const QList<StTermConnectInfo> &terms,
                         QList<StSnapConnectInfo> &snaps, QList<StCompareMatchInfo> &matches)
{
    QList<StConnectInfo> work = connects;
    for (const StTermConnectInfo &term : terms) {
        if (term.m_state == 0 || IsApSubMacAddress(term.m_parentMacAddr, term.m_macAddr))
            continue;
        if (!ContainsLink(work, term.m_parentMacAddr, term.m_port, term.m_macAddr))
            work.append(StConnectInfo(term.m_parentMacAddr, term.m_port, term.m_macAddr));
    }

    OutputDebugLog(QString(kDumpLineWidth, QLatin1Char('=')));
    OutputCompareDump(terms, work, snaps, matches);
    const auto passDone = [&](int pass) {
        OutputDebugLog(QString::asprintf("[%d] Cnct:%d  Snap:%d  Match:%d", pass, static_cast<int>(work.size()),
                                         static_cast<int>(snaps.size()), static_cast<int>(matches.size())));
        OutputCompareDump(terms, work, snaps, matches);
    };

    // 1: the PC's own link is as expected whatever the snapshot says.
    const QByteArray pcMacAddr = GetPcMacAddress();
    if (IsMacAddressLength(pcMacAddr)) {
        for (int i = 0; i < work.size(); ++i) {
            if (work.at(i).m_macAddr == pcMacAddr) {
                const StConnectInfo link = work.takeAt(i);
                matches.append(MakeMatch(1, link.m_parentMacAddr, link.m_port, link.m_macAddr, OK));
                break;
            }
        }
    }
    passDone(1);

    // 2: wireless clients of an access point (port -1) follow the access
    // point and are not compared.
    CDeviceInfoStore *store =
        CMainWindowServices::GetServices() ? CMainWindowServices::GetServices()->GetDeviceInfoStore() : nullptr;
    for (int i = 0; store && i < work.size();) {
        const StConnectInfo &link = work.at(i);
        if (link.m_port == -1 && store->GetModelType(link.m_parentMacAddr) == 2) {
            matches.append(MakeMatch(2, link.m_parentMacAddr, -1, link.m_macAddr, OK));
            work.removeAt(i);
        } else {
            ++i;
        }
    }
    passDone(2);

    // 3: the same link in the snapshot.
    for (int i = 0; i < work.size();) {
        const StConnectInfo &link = work.at(i);
        int position = 0;
        if (SearchSnapConnectInfoByMacPort(link.m_parentMacAddr, link.m_port, link.m_macAddr, snaps, position)) {
            matches.append(MakeMatch(3, link.m_parentMacAddr, link.m_port, link.m_macAddr, OK));
            snaps.removeAt(position);
            work.removeAt(i);
        } else {
            ++i;
        }
    }
    passDone(3);

    // 4: below the same parent on another port.
    for (int i = 0; i < work.size();) {
        const StConnectInfo &link = work.at(i);
        int position = 0;
        if (SearchSnapConnectInfoByMac(link.m_parentMacAddr, link.m_macAddr, snaps, position)) {
            matches.append(MakeMatch(4, link.m_parentMacAddr, link.m_port, link.m_macAddr, PORT_UNMATCH));
            snaps.removeAt(position);
            work.removeAt(i);
        } else {
            ++i;
        }
    }
    passDone(4);

    // 5: another device now on a port that the snapshot gives to another.
    for (int i = 0; i < work.size();) {
        const StConnectInfo link = work.at(i);
        bool replaced = false;
        for (int s = 0; s < snaps.size();) {
            const StSnapConnectInfo &snap = snaps.at(s);
            if (snap.m_parentMacAddr == link.m_parentMacAddr && snap.m_port == link.m_port) {
                matches.append(MakeMatch(5, snap.m_parentMacAddr, snap.m_port, snap.m_macAddr, MODEL_UNMATCH));
                snaps.removeAt(s);
                replaced = true;
            } else {
                ++s;
            }
        }
        if (replaced) {
            matches.append(MakeMatch(5, link.m_parentMacAddr, link.m_port, link.m_macAddr, UNKNOW));
            work.removeAt(i);
        } else {
            ++i;
        }
    }
    passDone(5);

    // 6: a device the snapshot does not know anywhere.
    for (int i = 0; i < work.size();) {
        const StConnectInfo &link = work.at(i);
        bool known = false;
        for (const StSnapConnectInfo &snap : snaps)
            known = known || snap.m_macAddr == link.m_macAddr;
        if (!known) {
            matches.append(MakeMatch(6, link.m_parentMacAddr, link.m_port, link.m_macAddr, UNKNOW));
            work.removeAt(i);
        } else {
            ++i;
        }
    }
    passDone(6);

    // 7: a snapshot device that is nowhere in the live network.
    for (int s = 0; s < snaps.size();) {
        const StSnapConnectInfo &snap = snaps.at(s);
        bool present = false;
        for (const StConnectInfo &link : work)
            present = present || link.m_macAddr == snap.m_macAddr;
        if (!present) {
            matches.append(MakeMatch(7, snap.m_parentMacAddr, snap.m_port, snap.m_macAddr, LACK));
            snaps.removeAt(s);
        } else {
            ++s;
        }
    }
    passDone(7);

    // 8: what is left are devices below another parent than in the
    // snapshot: new place "UNKNOW", old place "LACK".
    for (const StConnectInfo &link : work)
        matches.append(MakeMatch(8, link.m_parentMacAddr, link.m_port, link.m_macAddr, UNKNOW));
    for (const StSnapConnectInfo &snap : snaps)
        matches.append(MakeMatch(9, snap.m_parentMacAddr, snap.m_port, snap.m_macAddr, LACK));
    passDone(8);
}

void RemoveDuplicateMatches(QList<StCompareMatchInfo> &matches)
{
    for (int i = 0; i < matches.size(); ++i) {
        const StCompareMatchInfo first = matches.at(i);
        for (int j = i + 1; j < matches.size();) {
            const StCompareMatchInfo &other = matches.at(j);
            if (other.m_macAddr == first.m_macAddr && other.m_parentMacAddr == first.m_parentMacAddr &&
                other.m_port == first.m_port && other.m_status == first.m_status)
                matches.removeAt(j);
            else
                ++j;
        }
    }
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

    for (const CKeepAliveConnectInfo &entry : watched) {
        const QByteArray macAddr = entry.GetMacAddr();
        const QByteArray parentMacAddr = entry.GetParentMacAddr();
        const int port = entry.GetPort();

        int matchPosition = 0;
        if (!SearchCompareMatchInfo(macAddr, matches, matchPosition)) {
            // Absent from the network: it stays visible at its watched place.
            matches.append(StCompareMatchInfo(parentMacAddr, port, macAddr, OK));
            kept.append(entry);
            continue;
        }
        const StCompareMatchInfo found = matches.at(matchPosition);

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

        int oldPosition = 0;
        const bool listedThere = SearchCompareMatchInfoByMacPort(parentMacAddr, port, macAddr, matches, oldPosition);
        const bool moved =
            !listedThere || (matches.at(oldPosition).m_status == LACK && found.m_status == UNKNOW);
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
