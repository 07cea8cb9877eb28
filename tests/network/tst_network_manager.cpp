// The network manager without a network: search replies built in memory,
// the store and the main window's side from the test support, and a manager
// whose not-yet-built neighbours (thread starts, cautions) are probes.

#include "network_controller.h"
#include "network_manager.h"
#include "search_reply.h"
#include "test_helpers.h"
#include "test_services.h"

#include "test_main.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("0210000000") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

QStringList Links(CNetworkManager &m)
{
    QList<StConnectInfo> links;
    m.GetConnectInfoList(links);
    QStringList out;
    for (const StConnectInfo &c : links)
        out << QStringLiteral("%1/%2/%3").arg(QString::fromLatin1(c.m_parentMacAddr.toHex())).arg(c.m_port)
                   .arg(QString::fromLatin1(c.m_macAddr.toHex()));
    return out;
}

QString Link(const QByteArray &parent, int port, const QByteArray &mac)
{
    return QStringLiteral("%1/%2/%3").arg(QString::fromLatin1(parent.toHex())).arg(port)
        .arg(QString::fromLatin1(mac.toHex()));
}

QList<QByteArray> Switches(CNetworkManager &m)
{
    QList<StSlaveConnectInfo> list;
    m.GetSlaveConnectInfoList(list);
    QList<QByteArray> out;
    for (const StSlaveConnectInfo &s : list)
        out << s.m_macAddr;
    return out;
}

// Records the calls that may reach a device or start a thread, and whether
// any of the four network-list locks was held at that moment.
class CProbeManager : public CNetworkManager
{
public:
    QStringList m_calls;
    int m_callsUnderLock = 0;
    int m_cautionRegistrations = 0;

protected:
    void Note(const QString &call)
    {
        m_calls << call;
        for (QMutex *m : {&m_mxSwitch, &m_mxConnect, &m_mxTerm, &m_mxMatch}) {
            if (m->tryLock())
                m->unlock();
            else
                ++m_callsUnderLock;
        }
    }
    int StartPortInfoGetThread(const QByteArray &mac, const QList<int> &ports) override
    {
        QStringList p;
        for (int port : ports)
            p << QString::number(port);
        Note(QStringLiteral("portget %1 %2").arg(QString::fromLatin1(mac.toHex()), p.join(',')));
        return 0;
    }
    int UpdateTermConnectUpdateThread(const QByteArray &mac) override
    {
        Note(QStringLiteral("term %1").arg(QString::fromLatin1(mac.toHex())));
        return 0;
    }
    int StartVlanInfoUpdateThread(const QByteArray &mac, int) override
    {
        Note(QStringLiteral("vlan %1").arg(QString::fromLatin1(mac.toHex())));
        return 0;
    }
    int StopRequestTermConnectUpdateThreadByMac(const QByteArray &mac) override
    {
        Note(QStringLiteral("termstop %1").arg(QString::fromLatin1(mac.toHex())));
        return 0;
    }
public:
    // Terminal learning is not built; the probe plants one terminal of the
    // switch through the clean-up hook, which sees the terminal list.
    QByteArray m_plantTermUnder;

protected:
    int DeleteTermConnectInfoPort(const QByteArray &parent, int, QList<StTermConnectInfo> &terms) override
    {
        if (!m_plantTermUnder.isEmpty() && parent == m_plantTermUnder) {
            terms.append(StTermConnectInfo(parent, 7, MacOf(0x77), 1));
            m_plantTermUnder.clear();
        }
        return 0;
    }
    int DeleteCautionEventTermLinkdown(const QByteArray &mac) override
    {
        m_calls << QStringLiteral("linkdown %1").arg(QString::fromLatin1(mac.toHex()));
        return 0;
    }
    int RegistNetworkCautionInfoListCmn(const QByteArray &, int, int, int) override
    {
        ++m_cautionRegistrations;
        return 2;
    }
};

// A store whose reply intake runs the ageing on another thread, as the
// monitor thread's ageing may run while the GUI thread merges.
class CRacingStore : public CTestStore
{
public:
    CNetworkManager *m_manager = nullptr;
    std::atomic<bool> m_agingDone{false};
    QThread *m_thread = nullptr;
    int SetModelDataInfoListFromSearch(const StNetworkSearchInfo &) override
    {
        if (m_thread)
            return 0;
        m_thread = QThread::create([this] {
            m_manager->DeleteConnectInfoListLostCntOver();
            m_agingDone.store(true);
        });
        m_thread->start();
        // Give the ageing every chance to run in the middle of the merge.
        m_thread->wait(300);
        return 0;
    }
};

class CProbeController : public CNetworkController
{
public:
    using CNetworkController::GetNetworkSearchSwitchInfo;
};

// A manager as the request engine sees it, reporting more than it may.
class COverReportingSource : public CNetworkSearchSwitchSource
{
public:
    int GetNetworkSearchSwitchInfo(uint8_t *macs, int *count) override
    {
        std::memset(macs, 0x11, CNetworkManager::kSearchSwitchSlots * 6);
        *count = 40;
        return 0;
    }
};

} // namespace

class TestNetworkManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendNotifyRequest_data();
    void sendNotifyRequest();
    void newKnownAndChangedNeighbours();
    void stackPortNumbering();
    void ageingRemovesSilentSwitch_data();
    void ageingRemovesSilentSwitch();
    void emptyNetworkReportedOnce();
    void mergeKeepsAgeingMadeMeanwhile();
    void searchSwitchInfoNeverPastSlots_data();
    void searchSwitchInfoNeverPastSlots();
    void controllerClampsReportedCount();
    void filteredCopies();
    void copiesWhileTheMonitorWrites();
    void interfaceChangeEmptiesModel();
    void searchRequestNoticeRegisteredOnce();
    void lifeCycle();

private:
    CTestStore m_store;
    CTestServices m_services;
};

void TestNetworkManager::init()
{
    m_store.Clear();
    m_services.m_store = &m_store;
    m_services.m_moniNumTimeLossDetectSlave = 3;
    m_services.m_selectedMac.clear();
    m_services.ClearEmitted();
    m_services.SetNetworkIF(QStringLiteral("none"), MacOf(0xfe));
    CMainWindowServices::SetServices(&m_services);
}

void TestNetworkManager::cleanup()
{
    CMainWindowServices::SetServices(nullptr);
}

void TestNetworkManager::sendNotifyRequest_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("dante");
    QTest::addColumn<QStringList>("emitted");
    QTest::newRow("nothing") << 0 << false << QStringList();
    QTest::newRow("all four, in order")
        << 0xF << false
        << QStringList{"NotifyNetworkStateUpdate", "NotifyNotifyMessageDispRequest",
                       "NotifyHistoryMessageDispRequest", "NotifyDANTEInfoUpdate"};
    QTest::newRow("other bits ignored") << (0x10 | 4) << false << QStringList{"NotifyHistoryMessageDispRequest"};
    QTest::newRow("Dante registered") << 0 << true << QStringList{"NotifyNetworkStateUpdate"};
}

void TestNetworkManager::sendNotifyRequest()
{
    QFETCH(int, bits);
    QFETCH(bool, dante);
    QFETCH(QStringList, emitted);
    CNetworkManager m;
    if (dante)
        m.SetRegistDanteFlag(1);
    QCOMPARE(m.SendNotifyRequest(bits, QStringLiteral("Test.")), 0);
    QCOMPARE(m_services.Emitted(), emitted);
    // The Dante flag is spent by the first call.
    m_services.ClearEmitted();
    m.SendNotifyRequest(0, QStringLiteral("Again."));
    QCOMPARE(m_services.Emitted(), QStringList());
}

void TestNetworkManager::newKnownAndChangedNeighbours()
{
    CProbeManager m;
    const QByteArray sw = MacOf(1), a = MacOf(0xa), b = MacOf(0xb), c = MacOf(0xc), d = MacOf(0xd);
    const QByteArray none;

    // A new switch: its links, the store told of each neighbour, and the
    // thread starts only after the lists are released.
    QCOMPARE(m.UpdateNetworkInfo(MakeSearchReply(sw, {a, none, b}).get()) & 1, 1);
    QCOMPARE(Switches(m), QList<QByteArray>{sw});
    QCOMPARE(Links(m), (QStringList{Link(sw, 1, a), Link(sw, 3, b)}));
    QCOMPARE(m_store.Neighbours(), (QStringList{Link(sw, 1, a), Link(sw, 3, b)}));
    const QString h = QString::fromLatin1(sw.toHex());
    QCOMPARE(m.m_calls, (QStringList{"portget " + h + " 1,3", "term " + h, "vlan " + h}));

    // The same neighbours again: nothing changes.
    m.m_calls.clear();
    QCOMPARE(m.UpdateNetworkInfo(MakeSearchReply(sw, {a, none, b}).get()), 0);
    QCOMPARE(Links(m), (QStringList{Link(sw, 1, a), Link(sw, 3, b)}));
    QCOMPARE(m_store.Neighbours().size(), 2);
    QVERIFY(m.m_calls.isEmpty());

    // Port 1 now has c, port 3 is empty, port 5 has d: a and b are lost,
    // c and d are new, and the store learns of both like of a new switch's.
    QCOMPARE(m.UpdateNetworkInfo(MakeSearchReply(sw, {c, none, none, none, d}).get()) & 1, 1);
    QCOMPARE(Links(m), (QStringList{Link(sw, 1, c), Link(sw, 5, d)}));
    QCOMPARE(m_store.DroppedPorts(), (QStringList{Link(sw, 1, {}), Link(sw, 3, {})}));
    QCOMPARE(m_store.Neighbours().mid(2), (QStringList{Link(sw, 1, c), Link(sw, 5, d)}));
    QCOMPARE(m.m_calls, QStringList{"portget " + h + " 1,5"});
    QCOMPARE(m.m_callsUnderLock, 0);
}

void TestNetworkManager::stackPortNumbering()
{
    CNetworkManager m;
    const QByteArray sw = MacOf(1), x = MacOf(0xa), y = MacOf(0xb);
    std::unique_ptr<StNetworkSearchInfo> r = MakeSearchReply(sw, {});
    std::strcpy(r->modelName, "GRV8675-24G");
    std::strcpy(r->slotNames[0], "GRV8675-24G");
    std::strcpy(r->slotNames[1], "GRV8675-8G");
    std::strcpy(r->slotNames[2], "None");
    std::strcpy(r->slotNames[3], "None");
    r->multiName = 1;
    QList<int> counts, offsets;
    GetStackPortCountListFromSearchInfo(*r, counts, offsets);
    QVERIFY(counts.size() >= 2 && counts.at(0) > 0 && counts.at(1) > 0);
    const int firstUnit = counts.at(0);
    std::memcpy(r->neighbourMacs[0], x.constData(), 6);
    std::memcpy(r->neighbourMacs[firstUnit], y.constData(), 6);   // the second unit's port 1
    r->neighbourCount = firstUnit + 1;
    m.UpdateNetworkInfo(r.get());
    QCOMPARE(Links(m), (QStringList{Link(sw, 1, x), Link(sw, 201, y)}));
}

void TestNetworkManager::ageingRemovesSilentSwitch_data()
{
    QTest::addColumn<int>("threshold");
    QTest::newRow("default 3") << 3;
    QTest::newRow("2") << 2;
    QTest::newRow("10") << 10;
}

void TestNetworkManager::ageingRemovesSilentSwitch()
{
    QFETCH(int, threshold);
    m_services.m_moniNumTimeLossDetectSlave = threshold;
    CProbeManager m;
    const QByteArray a = MacOf(1), b = MacOf(2), pc = MacOf(0xfe);
    // a sees b on port 1 and the PC on port 2; b sees a on port 5; a
    // terminal hangs on a's port 7.
    m.m_plantTermUnder = a;
    m.UpdateNetworkInfo(MakeSearchReply(a, {b, pc}).get());
    QList<StTermConnectInfo> terms;
    m.GetTermConnectInfoList(terms);
    QCOMPARE(terms.size(), 1);
    m.UpdateNetworkInfo(MakeSearchReply(b, {QByteArray(), QByteArray(), QByteArray(), QByteArray(), a}).get());
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);   // both answered

    // a falls silent; b goes on answering. One reply of a in between
    // starts its count again.
    for (int round = 1; round < threshold; ++round) {
        m.UpdateNetworkInfo(MakeSearchReply(b, {QByteArray(), QByteArray(), QByteArray(), QByteArray(), a}).get());
        QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);
        QCOMPARE(Switches(m).size(), 2);
    }
    m.UpdateNetworkInfo(MakeSearchReply(a, {b, pc}).get());
    m.UpdateNetworkInfo(MakeSearchReply(b, {QByteArray(), QByteArray(), QByteArray(), QByteArray(), a}).get());
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);
    for (int round = 1; round < threshold; ++round) {
        m.UpdateNetworkInfo(MakeSearchReply(b, {QByteArray(), QByteArray(), QByteArray(), QByteArray(), a}).get());
        QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);
    }
    m.m_calls.clear();
    m.UpdateNetworkInfo(MakeSearchReply(b, {QByteArray(), QByteArray(), QByteArray(), QByteArray(), a}).get());
    QCOMPARE(m.DeleteConnectInfoListLostCntOver() & 1, 1);
    // a is gone with its links below it and the link through which it hung
    // below b; its terminal learning is stopped after the lists are free.
    QCOMPARE(Switches(m), QList<QByteArray>{b});
    QCOMPARE(Links(m), QStringList());
    QVERIFY(m_store.DroppedPorts().contains(Link(a, 1, {})));
    QVERIFY(m_store.DroppedPorts().contains(Link(b, 5, {})));
    QVERIFY(m.m_calls.contains("termstop " + QString::fromLatin1(a.toHex())));
    // Its terminal went too, with its port record and its link-down cautions.
    m.GetTermConnectInfoList(terms);
    QVERIFY(terms.isEmpty());
    QVERIFY(m_store.DroppedPorts().contains(Link(a, 7, {})));
    QVERIFY(m.m_calls.contains("linkdown " + QString::fromLatin1(MacOf(0x77).toHex())));
    QVERIFY(m.m_calls.contains("linkdown " + QString::fromLatin1(a.toHex())));
    QCOMPARE(m.m_callsUnderLock, 0);
    QList<StCompareMatchInfo> matches;
    m.GetCompareMatchInfoList(matches);
    QVERIFY(matches.isEmpty());
}

void TestNetworkManager::emptyNetworkReportedOnce()
{
    m_services.m_moniNumTimeLossDetectSlave = 2;
    CNetworkManager m;
    // Empty from the start: reported by the first ageing only.
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 1);
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);
    m.UpdateNetworkInfo(MakeSearchReply(MacOf(1), {}).get());
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);   // reset after the reply
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);   // lost 1
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 1);   // lost 2: removed
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 1);   // empty network, once
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);
    QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);
}

void TestNetworkManager::mergeKeepsAgeingMadeMeanwhile()
{
    // Switch old is one silent search away from removal; while a reply of
    // switch fresh is merged, the ageing runs on another thread. Neither
    // change may undo the other.
    CRacingStore store;
    m_services.m_store = &store;
    m_services.m_moniNumTimeLossDetectSlave = 2;
    CNetworkManager m;
    store.m_manager = &m;
    const QByteArray old = MacOf(1), fresh = MacOf(2);
    {
        CTestStore *plain = &m_store;
        m_services.m_store = plain;
        m.UpdateNetworkInfo(MakeSearchReply(old, {}).get());
        QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);   // reset
        QCOMPARE(m.DeleteConnectInfoListLostCntOver(), 0);   // lost 1
        // The switch's learning thread reads the store: it ends before the
        // store is swapped.
        QVERIFY(WaitFor([&m] { return m.IsFinishTermConnectUpdateThread(); }, 5000));
        m_services.m_store = &store;
    }
    m.UpdateNetworkInfo(MakeSearchReply(fresh, {MacOf(0xa)}).get());
    QVERIFY(store.m_thread);
    QVERIFY(store.m_thread->wait(5000));
    delete store.m_thread;
    QVERIFY(store.m_agingDone.load());
    // The ageing ran after the merge: it removed old, and fresh (found in
    // this cycle) stays with its link.
    QCOMPARE(Switches(m), QList<QByteArray>{fresh});
    QCOMPARE(Links(m), QStringList{Link(fresh, 1, MacOf(0xa))});
    // Fresh's learning thread reads the store too: it ends before the store
    // is swapped back.
    m.StopRequestAllThread();
    QVERIFY(WaitFor([&m] { return m.IsFinishTermConnectUpdateThread(); }, 5000));
    m_services.m_store = &m_store;
}

void TestNetworkManager::searchSwitchInfoNeverPastSlots_data()
{
    QTest::addColumn<int>("switches");
    QTest::newRow("none") << 0;
    QTest::newRow("5") << 5;
    QTest::newRow("32") << 32;
    QTest::newRow("40") << 40;
    QTest::newRow("256") << 256;
}

void TestNetworkManager::searchSwitchInfoNeverPastSlots()
{
    QFETCH(int, switches);
    CNetworkManager m;
    for (int i = 0; i < switches; ++i) {
        QByteArray mac = MacOf(1);
        mac[4] = char(i >> 8);
        mac[5] = char(i & 0xff);
        m.UpdateNetworkInfo(MakeSearchReply(mac, {}).get());
    }
    const int slotCount = CNetworkManager::kSearchSwitchSlots;
    QByteArray buffer((slotCount + 4) * 6, char(0x5a));
    int count = -1;
    m.GetNetworkSearchSwitchInfo(reinterpret_cast<uint8_t *>(buffer.data()), &count);
    QCOMPARE(count, qMin(switches, slotCount));
    QCOMPARE(buffer.mid(slotCount * 6), QByteArray(4 * 6, char(0x5a)));
    const QList<QByteArray> list = Switches(m);
    for (int i = 0; i < count; ++i)
        QCOMPARE(buffer.mid(i * 6, 6), list.at(i));
}

void TestNetworkManager::controllerClampsReportedCount()
{
    // The request engine asks through its hook; a count above the slots
    // never reaches it, and with a real manager the count is its own.
    CProbeController controller;
    COverReportingSource over;
    m_services.m_searchSwitchSource = &over;
    uint8_t macs[KALDO_SEARCH_SWITCH_MAX * KALDO_MAC_SIZE];
    int count = -1;
    controller.GetNetworkSearchSwitchInfo(macs, &count);
    QCOMPARE(count, KALDO_SEARCH_SWITCH_MAX);

    CNetworkManager m;
    m.UpdateNetworkInfo(MakeSearchReply(MacOf(1), {}).get());
    m_services.m_searchSwitchSource = &m;
    controller.GetNetworkSearchSwitchInfo(macs, &count);
    QCOMPARE(count, 1);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(macs), 6), MacOf(1));
    m_services.m_searchSwitchSource = nullptr;
    controller.GetNetworkSearchSwitchInfo(macs, &count);
    QCOMPARE(count, 0);
}

void TestNetworkManager::filteredCopies()
{
    CNetworkManager m;
    const QByteArray sw = MacOf(1), pc = MacOf(0xfe);
    QList<StCompareMatchInfo> tree{StCompareMatchInfo(MacOf(9), 9, MacOf(9), 0)};
    m.UpdateNetworkInfo(MakeSearchReply(sw, {QByteArray(), QByteArray(), QByteArray(), QByteArray(), MacOf(5)}).get());
    // Before the PC's own link is known the caller's list stays as it was.
    m.GetNetworkTreeInfo(tree);
    QCOMPARE(tree.size(), 1);
    // Port 1 (the PC) and port 3 are learned after port 5.
    m.UpdateNetworkInfo(MakeSearchReply(sw, {pc, QByteArray(), MacOf(3), QByteArray(), MacOf(5)}).get());
    m.GetNetworkTreeInfo(tree);
    QCOMPARE(tree.size(), 3);
    QList<StCompareMatchInfo> children;
    m.GetConnectInfo(sw, children);
    QCOMPARE(children.size(), 3);
    QCOMPARE(children.at(0).m_port, 1);
    QCOMPARE(children.at(1).m_port, 3);
    QCOMPARE(children.at(2).m_port, 5);
    QList<StConnectInfo> links;
    m.GetConnectInfo(sw, links);
    QCOMPARE(links.size(), 3);
    QCOMPARE(links.at(0).m_port, 5);   // list order
    links.clear();
    m.GetConnectInfo(MacOf(0x77), links);
    QVERIFY(links.isEmpty());
}

void TestNetworkManager::copiesWhileTheMonitorWrites()
{
    // Search turns in another thread mark and age the entries in place while
    // copies are taken and written to here: every copy is whole, and in the
    // race-detector build no access is left unordered.
    CNetworkManager m;
    const QByteArray sw = MacOf(1), a = MacOf(0xa);
    m.UpdateNetworkInfo(MakeSearchReply(sw, {a}).get());
    std::atomic<bool> done{false};
    std::thread monitor([&] {
        for (int i = 0; i < 2000; ++i) {
            m.UpdateNetworkInfo(MakeSearchReply(sw, {a}).get());
            m.DeleteConnectInfoListLostCntOver();
        }
        done = true;
    });
    int copies = 0;
    int torn = 0;
    while (!done.load()) {
        QList<StSlaveConnectInfo> switches;
        m.GetSlaveConnectInfoList(switches);
        for (StSlaveConnectInfo &s : switches) {
            torn += s.m_macAddr != sw;
            s.m_lostCount = -1; // the caller's own copy
        }
        QList<StConnectInfo> links;
        m.GetConnectInfoList(links);
        for (StConnectInfo &l : links) {
            torn += l.m_macAddr != a;
            l.m_port = 0;
        }
        ++copies;
    }
    monitor.join();
    QCOMPARE(torn, 0);
    QVERIFY(copies > 0);
    QCOMPARE(Switches(m), QList<QByteArray>{sw});
    QCOMPARE(Links(m), QStringList{Link(sw, 1, a)});
}

void TestNetworkManager::interfaceChangeEmptiesModel()
{
    CNetworkManager m;
    m.UpdateNetworkInfo(MakeSearchReply(MacOf(1), {MacOf(2)}).get());
    QCOMPARE(m.NotifyNetworkIFChange(), 0);
    QVERIFY(Switches(m).isEmpty());
    QVERIFY(Links(m).isEmpty());
    QList<StCompareMatchInfo> matches;
    m.GetCompareMatchInfoList(matches);
    QVERIFY(matches.isEmpty());
    // The search it requested starts the monitor thread; close it again.
    m.StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(m.IsFinishAllThread(), 5000);
}

void TestNetworkManager::searchRequestNoticeRegisteredOnce()
{
    CProbeManager m;
    const QByteArray other = MacOf(0x33);
    // A caution (2) and its history row (4).
    QCOMPARE(m.UpdateSearchRequestRcvNotification({other}), 6);
    QCOMPARE(m.UpdateSearchRequestRcvNotification({other}), 0);
    QCOMPARE(m.UpdateSearchRequestRcvNotification({}), 0);
    QCOMPARE(m.m_cautionRegistrations, 1);
}

void TestNetworkManager::lifeCycle()
{
    CNetworkManager m;
    QVERIFY(!m.IsUnknownTznSeries());
    m.SetMonitorTiming(20, 100);
    QCOMPARE(m.StartAllThread(), 0);
    QTest::qWait(100);
    QVERIFY(!m.IsFinishAllThread());
    m.StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(m.IsFinishAllThread(), 30000);

    // A manager dropped while its threads run stops them before it goes
    // (a hang here is the fault; ASan reports a thread left behind).
    {
        CNetworkManager running;
        running.SetMonitorTiming(20, 100);
        running.StartAllThread();
        QTest::qWait(50);
    }
}

TZN_TEST_GUILESS_MAIN(TestNetworkManager)
#include "tst_network_manager.moc"
