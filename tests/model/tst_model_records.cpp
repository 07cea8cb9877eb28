// The store's device records: kind, model number, port count and display
// names; what a search reply, a neighbour and a terminal change; the port,
// loop, SFP, survival and VLAN setters; when the main window is told (only
// for the selected device, and only once the store's lock is free again);
// texts the label could not take; the duplicate-master report and the
// label-file conditions handed to the network manager; concurrent use.

#include "add_device_info.h"
#include "bulk_status_records.h"
#include "mac_position_index.h"
#include "main_window_services.h"
#include "model_info.h"
#include "network_manager.h"
#include "search_reply.h"
#include "test_services.h"

#include "test_main.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The first octet 02 sets the locally administered bit, so neither address belongs to a vendor's
// range.
const QByteArray kMac = QByteArray::fromHex("021000000001");
const QByteArray kOther = QByteArray::fromHex("021000000002");

// The store with a view of its own lock and of the supply-all starts.
class CProbeStore : public CModelInfo
{
public:
    // Appends straight to the list, past the store's setters, so a prepared record starts no
    // supply-all pass and sends no signal. It does not look for an existing record of the same
    // MAC; a test must add each address once.
    void Add(const StModelDataInfo &record)
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        m_modelDataInfoList.append(record);
    }
    // Counts the raw list, including records without a model name, which GetModelDataInfoList
    // leaves out. That is how a test can tell that a call made no record at all.
    int RecordCount()
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        return m_modelDataInfoList.size();
    }
    // False while any thread, this one included, holds the list mutex.
    bool ListLockFree()
    {
        // tryLock returns at once instead of waiting, which lets the probe be called from inside
        // the store's own locked section. A plain lock() there would hang the test.
        if (!m_mutexModelDataInfo.tryLock())
            return false;
        // A successful try has taken the mutex, so it must be given back, or the store's next call
        // would block. The answer holds only for that instant; another thread may take the lock
        // right after.
        m_mutexModelDataInfo.unlock();
        return true;
    }

    // Atomic because the concurrent test sends replies from four threads, and this counter must
    // not depend on the store's lock being held.
    std::atomic<int> m_supplyAllStarts{0};
    // Counts the starts that came while the list mutex was free. The expected value is 0, since
    // the hook has to run within the record update.
    std::atomic<int> m_supplyAllStartsUnlocked{0};

protected:
    // Replaces the store's hook without calling the base version, so a test sees that a pass was
    // asked for but none is carried out.
    void StartPoESupplyAllLocked(const QByteArray &) override
    {
        ++m_supplyAllStarts;
        if (ListLockFree())
            ++m_supplyAllStartsUnlocked;
    }
};

// Records the main window's redraw signals; a signal sent while the store's
// lock is held is recorded with " (locked)", so that a test sees the fault
// instead of the deadlock that a slot reading the store would meet.
class CNotifyServices : public CTestServices
{
public:
    void EmitNotifyConnectPortInfoUpdate() override { Note(QStringLiteral("NotifyConnectPortInfoUpdate")); }
    void EmitNotifyListUpdateRequest() override { Note(QStringLiteral("NotifyListUpdateRequest")); }
    // The arguments go into the text, so a wrong address or MAC shows up as a different note, not
    // just as one more signal. Both strings are passed to one arg() call, so a percent sign in one
    // could not be taken for a placeholder.
    void EmitNotifyIpAddrSettingChange(const QByteArray &mac, const QString &address) override
    {
        Note(QStringLiteral("NotifyIpAddrSettingChange %1 %2").arg(QString::fromLatin1(mac.toHex()), address));
    }
    // Has to return the same object that Note probes; init() sets m_probe and the m_store of the
    // base class to one store.
    CModelInfo *GetCModelInfo() const override { return m_probe; }

    // Hands out a copy made under m_mx, so a caller compares a fixed list while other threads may
    // still be adding notes.
    QStringList Notes()
    {
        QMutexLocker lock(&m_mx);
        return m_notes;
    }
    void ClearNotes()
    {
        QMutexLocker lock(&m_mx);
        m_notes.clear();
    }

    // Not owned: cleanup() deletes the store through the test class. While it is null, Note treats
    // the lock as free.
    CProbeStore *m_probe = nullptr;

private:
    void Note(const QString &text)
    {
        // The probe is finished before m_mx is taken, so this class never waits for m_mx with a
        // list lock that it took itself. The probe cannot tell who holds the mutex: with several
        // threads at work, a signal sent correctly may still be marked, so the marks mean
        // something only in single-threaded tests.
        const bool free = !m_probe || m_probe->ListLockFree();
        QMutexLocker lock(&m_mx);
        // A signal sent too early is kept as, for example, "NotifyListUpdateRequest (locked)". It
        // then fails a comparison of the texts, but not a check that only counts the notes.
        m_notes.append(free ? text : text + QStringLiteral(" (locked)"));
    }

    QMutex m_mx;
    QStringList m_notes;
};

// The network manager's side of the duplicate-master report and of the
// label-file conditions, recorded.
class CRecordingManager : public CNetworkManager
{
public:
    // Records value before state, in the order of the parameters, so swapped arguments show in the
    // text.
    int UpdateKaldoMasterDuplicate(const QByteArray &switchMac, qint64 value, qint64 state,
                                   const QByteArray &otherMac) override
    {
        m_calls.append(QStringLiteral("dup %1 %2 %3 %4")
                           .arg(QString::fromLatin1(switchMac.toHex()))
                           .arg(value)
                           .arg(state)
                           .arg(QString::fromLatin1(otherMac.toHex())));
        // The returned flag asks the caller for a network state update; managerCalls() checks that
        // one signal follows for each call.
        return kNotifyNetworkState;
    }
    int DeleteEventCaution(const QByteArray &mac, int code, int port) override
    {
        m_calls.append(QStringLiteral("end %1 %2 %3").arg(QString::fromLatin1(mac.toHex())).arg(code).arg(port));
        // Only code 38 returns the history flag. The caller has to merge the results of all its
        // calls: keeping just the first or the last would lose this one.
        return code == 38 ? kNotifyHistoryArea : kNotifyMessageArea;
    }
    // Has no lock of its own, so it suits only tests that call the manager from one thread.
    QStringList m_calls;
};

// Builds a reply as the store receives it, with fixed-size character arrays. At most
// kSearchInfoSlotCount unit names are used; positions without a name stay empty strings, which
// differs from the text "None".
StNetworkSearchInfo Reply(const QByteArray &mac, const char *model, const char *system, int ports,
                          const QStringList &units = QStringList(), int multiName = 0)
{
    StNetworkSearchInfo reply;
    // Zeroes everything the function does not set, so that two replies built from the same
    // arguments are equal in every field and unused names are terminated.
    std::memset(&reply, 0, sizeof reply);
    // Copies six bytes without looking at the size, so the given MAC must have at least six.
    std::memcpy(reply.agentMac, mac.constData(), 6);
    // qstrncpy cuts a text that is too long and still writes the terminator; sizeof gives the
    // capacity because the field is an array.
    qstrncpy(reply.modelName, model, sizeof reply.modelName);
    qstrncpy(reply.systemName, system, sizeof reply.systemName);
    for (int i = 0; i < units.size() && i < kSearchInfoSlotCount; ++i)
        qstrncpy(reply.slotNames[i], units.at(i).toUtf8().constData(), sizeof reply.slotNames[i]);
    reply.multiName = multiName;
    // The store takes its port count from neighbourCount; searchReplyChanges() compares the two
    // directly.
    reply.neighbourCount = ports;
    return reply;
}

// Only the MAC and the model name are set. Anything else a test relies on has to be set before the
// record goes to Add(), because the store keeps its own copy in the list.
StModelDataInfo Record(const QByteArray &mac, const QString &modelName)
{
    StModelDataInfo record;
    record.SetMacAddr(mac);
    record.SetModelName(modelName);
    return record;
}

// "port:link:loop:poeStatus/poeClass/power/combo:sfpRx/sfpTx" per port record.
QString PortsText(const QList<StModelPortInfo> &ports)
{
    // The records are written in list order, so a comparison also fixes where a new port is put.
    // Port 4 linked with code 6, PoE status 5, class 2, 4.5 W and combo 1 reads
    // "4:6:0:5/2/4.5/1:0/0"; an empty list gives an empty text.
    QStringList parts;
    for (const StModelPortInfo &p : ports)
        parts << QStringLiteral("%1:%2:%3:%4/%5/%6/%7:%8/%9")
                     .arg(p.GetPort())
                     .arg(p.GetPortStatus())
                     .arg(p.GetLoopStatus() ? 1 : 0)
                     .arg(p.GetPoeStatus())
                     .arg(p.GetPoeClass())
                     .arg(p.GetPoeSupply())
                     .arg(p.GetComboMedium())
                     .arg(p.GetSfpRxStatus())
                     .arg(p.GetSfpTxStatus());
    return parts.join(QLatin1Char(' '));
}

// "port:flag:state:pauseState:pauseValue" per survival entry.
QString SurvivalText(const QList<StPortSurvivalInfo> &entries)
{
    // List order counts here too. "4:1:2:1:0" is port 4, confirmed, state 2, pause state 1, pause
    // value 0.
    QStringList parts;
    for (const StPortSurvivalInfo &e : entries)
        parts << QStringLiteral("%1:%2:%3:%4:%5")
                     .arg(e.GetPort())
                     .arg(e.GetConfirmExist() ? 1 : 0)
                     .arg(e.GetConfirmState())
                     .arg(e.GetPoePauseState())
                     .arg(e.GetPoePauseValue());
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and around each of its data rows,
// so each row begins with an empty store and no notes. A slot named like a test with "_data" added
// supplies that test's rows.
class TestModelRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The MAC index answers as a walk of the list would, whatever was done
    // to the list since the last lookup.
    void indexFollowsListEdits_data();
    void indexFollowsListEdits();

    void kindAndModelNo_data();
    void kindAndModelNo();
    void portCount_data();
    void portCount();
    void displayNames_data();
    void displayNames();

    void searchReplyChanges_data();
    void searchReplyChanges();
    void searchReplyStampsOnlyNewRecords();
    void allZeroReplyIgnored();

    void portSetters_data();
    void portSetters();
    void notifyOnlySelectedAfterUnlock_data();
    void notifyOnlySelectedAfterUnlock();
    void ipAddressChange();

    void overLongTextsRewriteNothing();
    void serialAtIsNoChange_data();
    void serialAtIsNoChange();

    void duplicateMasterMap();
    void managerCalls();
    void concurrentSettersAndGetters();

private:
    // Both objects live only from init() to cleanup(); they are null in between, so nothing may be
    // carried over from one row to the next.
    CNotifyServices *m_services = nullptr;
    CProbeStore *m_store = nullptr;
};

void TestModelRecords::init()
{
    m_services = new CNotifyServices;
    m_store = new CProbeStore;
    // The probe and the base class's store pointer must name the same object; otherwise the lock
    // would be tested on one store while the calls go to another.
    m_services->m_probe = m_store;
    m_services->m_store = m_store;
    // Registered last, when both pointers are set, so that code asking for the services finds them
    // complete.
    CMainWindowServices::SetServices(m_services);
}

void TestModelRecords::cleanup()
{
    // Withdrawn before anything is deleted, so that neither destructor can reach a half-destroyed
    // services object through the global access point.
    CMainWindowServices::SetServices(nullptr);
    delete m_store;
    m_store = nullptr;
    delete m_services;
    m_services = nullptr;
}

// ---- Kind, model number, port count, names ----

void TestModelRecords::kindAndModelNo_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<bool>("danteFlag");
    QTest::addColumn<bool>("danteSupport");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("modelNo"); // -1: the table's index of the name

    // Kind 0 is expected for a switch, and -1 leaves the model number to the table lookup in the
    // test body.
    QTest::newRow("switch") << kMac << "GRV8796-28GT" << false << false << true << 0 << -1;
    QTest::newRow("access point") << kMac << "VNA867" << false << false << true << 2 << -1;
    // A name that is present but not in the table gives kind 3 and number 67, while an empty name
    // gives 4 and 0, the same as no record.
    QTest::newRow("name the table lacks") << kMac << "Mixer 9" << false << false << true << 3 << 67;
    QTest::newRow("no name") << kMac << "" << false << false << true << 4 << 0;
    QTest::newRow("no record") << kMac << "" << false << true << false << 4 << 0;
    // With support on, the Dante mark decides before the name does: "Stage Box" gives 1 and 66
    // here, but 3 and 67 in the next row, where support is off.
    QTest::newRow("Dante device") << kMac << "Stage Box" << true << true << true << 1 << 66;
    QTest::newRow("Dante mark, support off") << kMac << "Stage Box" << true << false << true << 3 << 67;
    // With support off the mark is ignored altogether, so the name decides and the device counts
    // as a switch.
    QTest::newRow("Dante mark on a switch name, support off")
        << kMac << "GRV8796-28GT" << true << false << true << 0 << -1;
    // The record is stored under the same five bytes, yet the kind drops to 4 while the number
    // stays 66: the two getters do not treat a short address alike. The test skips its raw-pointer
    // check for this row, because that form carries no length and would read past the array.
    QTest::newRow("five-byte MAC, Dante on") << kMac.left(5) << "Stage Box" << true << true << true << 4 << 66;
}

void TestModelRecords::kindAndModelNo()
{
    QFETCH(QByteArray, mac);
    QFETCH(QString, modelName);
    QFETCH(bool, danteFlag);
    QFETCH(bool, danteSupport);
    QFETCH(bool, withRecord);
    QFETCH(int, kind);
    QFETCH(int, modelNo);
    // Taking the index from the table itself keeps these rows valid when entries are added or
    // moved; the numbers 0, 66 and 67 are stated outright.
    if (modelNo < 0)
        modelNo = CAddDeviceInfoManager::GetInstance()->GetIndex(modelName);

    m_services->m_danteEnable = danteSupport;
    if (withRecord) {
        StModelDataInfo record = Record(mac, modelName);
        record.SetDanteFlag(danteFlag);
        m_store->Add(record);
    }
    QCOMPARE(m_store->GetModelType(mac), kind);
    QCOMPARE(m_store->GetModelNo(mac), modelNo);
    // The raw-bytes form reads the same record.
    if (mac.size() == 6)
        QCOMPARE(m_store->GetModelNo(reinterpret_cast<const uint8_t *>(mac.constData())), modelNo);
}

void TestModelRecords::portCount_data()
{
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("stackMode");   // third function value
    QTest::addColumn<int>("portAllMask"); // fourth function value
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<int>("expected");

    const QString u28 = QStringLiteral("GRV8796-28GT"); // 28 ports in the table
    const QString u10 = QStringLiteral("GRV8796-10G");  // 10 ports
    const QString none = QStringLiteral("None");
    // Without a stack mode the reply's count is passed on unchanged.
    QTest::newRow("single switch") << 26 << 0 << 0 << QStringList() << 26;
    // The result is 30, four above the reply's 26, and it stays below the 56 ports that two
    // 28-port units have together.
    QTest::newRow("stack, two units: reply plus stack ports")
        << 26 << 2 << 1 << QStringList{u28, u28, none, none} << 30;
    // The units' own total is the upper limit: a single 10-port unit gives 10 although the reply
    // says 52.
    QTest::newRow("stack, units smaller than reply") << 52 << 2 << 1 << QStringList{u10, none, none, none} << 10;
    // Mode 2 alone is not enough. With a fourth value of 2 instead of 1 the reply's 26 stands, as
    // it does in the next row, where the mode is 1.
    QTest::newRow("stack mode without the link table") << 26 << 2 << 2 << QStringList{u28, u28, none, none} << 26;
    QTest::newRow("other stack mode") << 26 << 1 << 1 << QStringList{u28, u28, none, none} << 26;
    // No unit is named, so the units' total would be 0. It must not be used as the limit, or the
    // switch would seem to have no ports. Empty names in the next row lead to the same result.
    QTest::newRow("stack, every position None keeps own count")
        << 26 << 2 << 1 << QStringList{none, none, none, none} << 26;
    QTest::newRow("stack, reply without unit names keeps own count")
        << 26 << 2 << 1 << QStringList{QString(), QString(), QString(), QString()} << 26;
    // The list has only two entries here, so the count may not take four positions for granted.
    // The second name adds no ports, and the 10 of the first unit remains the limit.
    QTest::newRow("lower-case none is a name") << 26 << 2 << 1 << QStringList{u10, QStringLiteral("none")} << 10;
}

void TestModelRecords::portCount()
{
    QFETCH(int, ports);
    QFETCH(int, stackMode);
    QFETCH(int, portAllMask);
    QFETCH(QStringList, units);
    QFETCH(int, expected);

    StModelDataInfo record = Record(kMac, QStringLiteral("GRV8796-28GT"));
    record.SetPortCount(ports);
    record.SetModuleNameList(units);
    StModelFuncInfo func;
    // SetValue counts from zero: index 2 is the third function value and index 3 the fourth.
    func.SetValue(2, stackMode);
    func.SetValue(3, portAllMask);
    record.SetFuncInfo(func);
    m_store->Add(record);
    QCOMPARE(m_store->GetModelDataInfoPortCnt(kMac), expected);
    // An address without a record gives 0, not an error code, so a caller cannot tell it from a
    // device with no ports.
    QCOMPARE(m_store->GetModelDataInfoPortCnt(kOther), 0);
}

void TestModelRecords::displayNames_data()
{
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<QString>("serial"); // stored as given
    QTest::addColumn<bool>("dante");
    QTest::addColumn<QString>("dispName");
    QTest::addColumn<QString>("eventName");

    // The display name is the model with the serial in brackets; the event name is the serial
    // alone.
    QTest::newRow("serial") << "GRV8796-28GT" << "S0042" << false << "GRV8796-28GT (S0042)" << "S0042";
    // A serial of "@" counts as none, just like an empty one, and the MAC in hex takes its place
    // in both names.
    QTest::newRow("serial @") << "GRV8796-28GT" << "@" << false << "GRV8796-28GT (021000000001)"
                              << "021000000001";
    QTest::newRow("no serial") << "Mixer 9" << "" << false << "Mixer 9 (021000000001)" << "021000000001";
    // For a Dante device the product type comes first and the device name goes in the brackets.
    // The serial S1 appears in neither name.
    QTest::newRow("Dante device") << "Stage Box" << "S1" << true << "AVIO-IN (Stage Box)" << "Stage Box";
}

void TestModelRecords::displayNames()
{
    QFETCH(QString, modelName);
    QFETCH(QString, serial);
    QFETCH(bool, dante);
    QFETCH(QString, dispName);
    QFETCH(QString, eventName);

    // Support is on for every row, so only the record's own mark separates the Dante row from the
    // others.
    m_services->m_danteEnable = true;
    StModelDataInfo record = Record(kMac, modelName);
    // Written to the field directly, because the row describes the stored text itself and
    // SetSerialNo might change it.
    record.m_detailInfo.m_serialNo = serial;
    record.SetDanteFlag(dante);
    // Set on every row, which also shows that a record without the mark leaves the product type
    // out of its name.
    record.m_danteInfo.SetProductType(QStringLiteral("AVIO-IN"));
    m_store->Add(record);
    QCOMPARE(m_store->GetModelDispName(kMac), dispName);
    QCOMPARE(m_store->GetModelDataDispName(kMac), eventName);
}

// ---- Search replies, neighbours, terminals ----

void TestModelRecords::searchReplyChanges_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("starts"); // supply-all starts of the second reply

    // Each row below alters exactly one field of the second reply, so a missing comparison in the
    // store fails the row of that field.
    QTest::newRow("identical") << "" << 0;
    QTest::newRow("model name") << "model" << 1;
    QTest::newRow("system name") << "system" << 1;
    QTest::newRow("unit name") << "unit" << 1;
    QTest::newRow("stack status") << "stack" << 1;
    QTest::newRow("port count") << "ports" << 1;
}

void TestModelRecords::searchReplyChanges()
{
    QFETCH(QString, field);
    QFETCH(int, starts);

    const QStringList units{QStringLiteral("GRV8796-28GT"), QStringLiteral("None"), QStringLiteral("None"),
                            QStringLiteral("None")};
    QCOMPARE(m_store->SetModelDataInfoList(Reply(kMac, "GRV8796-28GT", "core", 28, units, 1)), 0);
    // The first reply creates the record, and that alone starts one pass.
    QCOMPARE(m_store->m_supplyAllStarts.load(), 1);

    // Built from the same arguments as the first, so without a further edit the two replies are
    // equal and no new pass may start.
    StNetworkSearchInfo second = Reply(kMac, "GRV8796-28GT", "core", 28, units, 1);
    if (field == QLatin1String("model"))
        qstrncpy(second.modelName, "GRV8796-10G", sizeof second.modelName);
    else if (field == QLatin1String("system"))
        qstrncpy(second.systemName, "edge", sizeof second.systemName);
    else if (field == QLatin1String("unit"))
        qstrncpy(second.slotNames[1], "GRV8796-10G", sizeof second.slotNames[1]);
    else if (field == QLatin1String("stack"))
        second.multiName = 0;
    else if (field == QLatin1String("ports"))
        second.neighbourCount = 30;
    // The result is 0 with or without a change; only the count of starts tells them apart.
    QCOMPARE(m_store->SetModelDataInfoList(second), 0);
    // An identical reply leaves the count at 1, a changed field brings it to 2.
    QCOMPARE(m_store->m_supplyAllStarts.load(), 1 + starts);
    // The pass is started from inside the record update.
    QCOMPARE(m_store->m_supplyAllStartsUnlocked.load(), 0);

    StModelDataInfo out;
    m_store->GetModelDataInfo(kMac, out);
    QCOMPARE(out.GetModelName(), QString::fromLatin1(second.modelName));
    QCOMPARE(out.GetSystemName(), QString::fromLatin1(second.systemName));
    QCOMPARE(out.GetModuleNameList().value(1), QString::fromLatin1(second.slotNames[1]));
    QCOMPARE(out.GetStackStatus(), second.multiName);
    QCOMPARE(out.GetPortCount(), second.neighbourCount);
    // The default label name follows the model name, so in the "model" row it has to become
    // GRV8796-10G along with it.
    QCOMPARE(out.GetDefaultLabelName(), QString::fromLatin1(second.modelName));
    // The second reply has to update the record in place and not append another with the same MAC.
    QCOMPARE(m_store->RecordCount(), 1);
}

void TestModelRecords::searchReplyStampsOnlyNewRecords()
{
    m_store->SetModelDataInfoList(Reply(kMac, "GRV8796-28GT", "core", 28));
    StModelDataInfo out;
    m_store->GetModelDataInfo(kMac, out);
    const QDateTime created = out.GetUpdateTime();
    QVERIFY(created.isValid());

    // Lets the clock move on, so that a stamp wrongly renewed by the next reply would differ from
    // the first one.
    QThread::msleep(15);
    m_store->SetModelDataInfoList(Reply(kMac, "GRV8796-28GT", "core", 30)); // a change
    m_store->GetModelDataInfo(kMac, out);
    QCOMPARE(out.GetPortCount(), 30);
    // The port count went from 28 to 30, yet the time is still that of creation: a search reply
    // stamps a record only when it makes it.
    QCOMPARE(out.GetUpdateTime(), created);

    // A neighbour report and a terminal report both stamp it.
    QThread::msleep(15);
    // The device being stamped is the last argument, kMac; kOther with port 3 says where it was
    // seen.
    m_store->SetModelDataInfoList(kOther, 3, kMac);
    m_store->GetModelDataInfo(kMac, out);
    const QDateTime neighbour = out.GetUpdateTime();
    QVERIFY(neighbour > created);
    QThread::msleep(15);
    m_store->SetModelDataInfoList(StTermConnectInfo(kOther, 3, kMac, 0));
    m_store->GetModelDataInfo(kMac, out);
    QVERIFY(out.GetUpdateTime() > neighbour);

    // A terminal never seen before gets a record of its own, named by nobody.
    const QByteArray terminal = QByteArray::fromHex("0a0000000009");
    m_store->SetModelDataInfoList(StTermConnectInfo(kMac, 4, terminal, 0));
    StModelDataInfo term;
    m_store->GetModelDataInfo(terminal, term);
    QCOMPARE(term.GetMacAddr(), terminal);
    QVERIFY(term.GetUpdateTime().isValid());
    // The list starts with an entry of the caller's, so the test notices if the getter clears the
    // list instead of appending to it.
    QList<StModelDataInfo> listed{Record(kOther, QStringLiteral("kept"))};
    m_store->GetModelDataInfoList(listed);
    QCOMPARE(listed.size(), 2); // the caller's entry and the switch; not the unnamed terminal
    QCOMPARE(listed.at(1).GetMacAddr(), kMac);
    // The two starts come from the new record and from the changed port count; the neighbour and
    // terminal reports added none.
    QCOMPARE(m_store->m_supplyAllStarts.load(), 2);
}

void TestModelRecords::allZeroReplyIgnored()
{
    // The call still returns 0, so a caller gets no hint that the reply was dropped; the record
    // count and the count of starts show it.
    QCOMPARE(m_store->SetModelDataInfoList(Reply(QByteArray(6, '\0'), "GRV8796-28GT", "core", 28)), 0);
    QCOMPARE(m_store->RecordCount(), 0);
    QCOMPARE(m_store->m_supplyAllStarts.load(), 0);
}

// ---- Port setters ----

void TestModelRecords::portSetters_data()
{
    // The operation's name followed by up to three numbers, separated by spaces; the test body
    // splits the text and picks the call by the name.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("ports");    // PortsText after the operation
    QTest::addColumn<QString>("survival"); // SurvivalText after the operation
    QTest::addColumn<int>("notifies");

    // Before every row: port 3 looped without link, port 4 linked (code 6)
    // with PoE status 5, class 2, 4.5 W, combo 1; survival entry of port 4.
    const QString p3 = QStringLiteral("3:0:1:1/0/0/0:0/0");
    const QString p4 = QStringLiteral("4:6:0:5/2/4.5/1:0/0");
    const QString s4 = QStringLiteral("4:1:2:1:0");
    // Code 22 means link down and stores 0, whatever value comes with it: the 9 does not appear in
    // the result. The new record shows PoE status 1, the value a port has when none was given.
    QTest::newRow("link down event, unknown port adds it") << "link 22 7 9" << (p3 + " " + p4 + " 7:0:0:1/0/0/0:0/0")
                                                           << s4 << 1;
    // The stored code is already 6, so nothing changes and nobody is told.
    QTest::newRow("link up event, same code") << "link 21 4 6" << (p3 + " " + p4) << s4 << 0;
    // Only the link code goes from 6 to 7; the PoE values and the combo setting stay.
    QTest::newRow("link up event, new code") << "link 21 4 7" << (p3 + " 4:7:0:5/2/4.5/1:0/0") << s4 << 1;
    QTest::newRow("link event, other code") << "link 23 4 0" << (p3 + " " + p4) << s4 << 0;
    // Clearing a loop on a port that is not known changes nothing, so no empty record may be made
    // for it. The next row, with loop 1, does make one.
    QTest::newRow("loop 0, unknown port") << "loop 2 7 0" << (p3 + " " + p4) << s4 << 0;
    QTest::newRow("loop 1, unknown port") << "loop 2 7 1" << (p3 + " " + p4 + " 7:0:1:1/0/0/0:0/0") << s4 << 1;
    // The record stays in the list with its loop mark at 0; clearing a loop is not the same as
    // removing the port.
    QTest::newRow("loop cleared") << "loop 2 3 0" << ("3:0:0:1/0/0/0:0/0 " + p4) << s4 << 1;
    QTest::newRow("loop, other code") << "loop 3 7 1" << (p3 + " " + p4) << s4 << 0;
    // The second number is the keep-looped flag. It protects port 3, which is looped, but not port
    // 4 two rows further on.
    QTest::newRow("remove looped, keep looped") << "del 3 1" << (p3 + " " + p4) << s4 << 0;
    QTest::newRow("remove looped") << "del 3 0" << p4 << s4 << 0;
    QTest::newRow("remove unlooped, keep looped") << "del 4 1" << p3 << s4 << 0;
    // The call passes 3, 9, 1.5 and 1, which read back as "9/3/1.5/1": the class comes before the
    // status in the argument list. The port is new, so mode 4 has no older PoE values to keep.
    QTest::newRow("mode 4, unknown port keeps given PoE values")
        << "port 8 6 4" << (p3 + " " + p4 + " 8:6:0:9/3/1.5/1:0/0") << s4 << 0;
    // Mode 4 changes the link from 6 to 7 and leaves 5/2/4.5/1 as it was, while mode 0 in the next
    // row overwrites these with 9/3/1.5/1. Neither sends a signal.
    QTest::newRow("mode 4, known port takes only the link") << "port 4 7 4" << (p3 + " 4:7:0:5/2/4.5/1:0/0") << s4
                                                           << 0;
    QTest::newRow("mode 0, known port takes PoE values") << "port 4 7 0" << (p3 + " 4:7:0:9/3/1.5/1:0/0") << s4
                                                        << 0;
    // A receive level for an unknown port makes a port record with link 0 and default PoE values;
    // the -30 goes only into the receive field.
    QTest::newRow("SFP receive, unknown port") << "sfprx 9 -30" << (p3 + " " + p4 + " 9:0:0:1/0/0/0:-30/0") << s4
                                              << 1;
    QTest::newRow("SFP send, known port") << "sfptx 4 12" << (p3 + " 4:6:0:5/2/4.5/1:0/12") << s4 << 1;
    // Survival entries are a list of their own: port 5 gets an entry there but no port record. Its
    // pause state starts at 1 and its pause value at 0.
    QTest::newRow("alive check, new entry") << "alive 5 1 3" << (p3 + " " + p4) << (s4 + " 5:1:3:1:0") << 1;
    QTest::newRow("alive check keeps pause fields") << "alive 4 0 7" << (p3 + " " + p4) << "4:0:7:1:0" << 1;
    // The reverse case: the alive fields of the new entry start at 0, and only the pause fields
    // carry the given 2 and 9.
    QTest::newRow("PoE pause, new entry") << "pause 5 2 9" << (p3 + " " + p4) << (s4 + " 5:0:0:2:9") << 1;
    QTest::newRow("PoE pause keeps alive fields") << "pause 4 0 4" << (p3 + " " + p4) << "4:1:2:0:4" << 1;
}

void TestModelRecords::portSetters()
{
    QFETCH(QString, operation);
    QFETCH(QString, ports);
    QFETCH(QString, survival);
    QFETCH(int, notifies);

    StModelDataInfo record = Record(kMac, QStringLiteral("GRV8796-28GT"));
    // The shorter constructor form leaves out the PoE arguments, which is why this port reads
    // "1/0/0/0" in the expected texts.
    record.AddPortInfo(StModelPortInfo(3, 0, true, 0, 0, 0, 0, 0, 0));
    // The last four arguments are power, PoE status, class and combo: 4.5, 5, 2 and 1.
    record.AddPortInfo(StModelPortInfo(4, 6, false, 0, 0, 0, 0, 0, 0, 4.5, 5, 2, 1));
    record.AddPortSurvivalInfo(StPortSurvivalInfo(4, true, 2, 1, 0));
    // Both radio values are set to 1 so that the removal rows can show that they are reset to 0.
    StWirelessApInfo radios;
    radios.SetRadio1Enable(1);
    radios.SetRadioFlag(1);
    record.SetWirelessApInfo(radios);
    m_store->Add(record);
    // The device has to be the selected one, or the setters would stay silent and the expected
    // count of signals would mean nothing.
    m_services->m_selectedMac = kMac;

    const QStringList a = operation.split(QLatin1Char(' '));
    const QString op = a.at(0);
    // value() gives an empty text for a missing part, and toInt() turns that into 0, so short
    // operations need no filler.
    const int v1 = a.value(1).toInt();
    const int v2 = a.value(2).toInt();
    const int v3 = a.value(3).toInt();
    if (op == QLatin1String("link"))
        m_store->UpdateModelDataInfoPortStatus(v1, kMac, v2, v3);
    else if (op == QLatin1String("loop"))
        m_store->UpdateModelDataInfoLoopStatus(v1, kMac, v2, static_cast<uint8_t>(v3));
    else if (op == QLatin1String("del"))
        m_store->DelModelPortInfo(kMac, v1, v2 != 0);
    else if (op == QLatin1String("port"))
        m_store->SetModelPortInfo(kMac, v1, v2, 0, 0, 0, 0, 3, 9, 1.5, 1, v3);
    else if (op == QLatin1String("sfprx"))
        m_store->SetModelPortInfoSfpRecvPortStatus(kMac, v1, v2);
    else if (op == QLatin1String("sfptx"))
        m_store->SetModelPortInfoSfpSendPortStatus(kMac, v1, v2);
    else if (op == QLatin1String("alive"))
        m_store->SetModelPortInfoConfirmationSurveivalState(kMac, v1, v2 != 0, v3);
    else if (op == QLatin1String("pause"))
        m_store->SetModelPortInfoPoEAutoPauseState(kMac, v1, v2, v3);
    else
        QFAIL("unknown operation");

    StModelDataInfo out;
    m_store->GetModelDataInfo(kMac, out);
    QCOMPARE(PortsText(out.GetPortInfoList()), ports);
    QCOMPARE(SurvivalText(out.GetPortSurvivalInfoList()), survival);
    // Only the number of signals is checked here; their names and the state of the lock are
    // checked by notifyOnlySelectedAfterUnlock().
    QCOMPARE(m_services->Notes().size(), notifies);
    // Removing a port also forgets what the access point reported.
    if (op == QLatin1String("del"))
        QCOMPARE(out.GetWirelessApInfo().GetRadio1Enable() + out.GetWirelessApInfo().GetRadioFlag(), 0);

    // The event and removal operations never make a record; the setters do.
    const int before = m_store->RecordCount();
    if (op == QLatin1String("link") || op == QLatin1String("loop") || op == QLatin1String("del")) {
        // kOther has no record, so each of these three calls must end without adding one, even the
        // loop event with value 1 that would add a port to a known device.
        m_store->UpdateModelDataInfoPortStatus(22, kOther, 1, 0);
        m_store->UpdateModelDataInfoLoopStatus(2, kOther, 1, 1);
        m_store->DelModelPortInfo(kOther, 1, false);
        QCOMPARE(m_store->RecordCount(), before);
    }
}

void TestModelRecords::notifyOnlySelectedAfterUnlock_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("signal");

    const QString port = QStringLiteral("NotifyConnectPortInfoUpdate");
    const QString list = QStringLiteral("NotifyListUpdateRequest");
    QTest::newRow("SFP receive") << "sfprx" << port;
    QTest::newRow("SFP send") << "sfptx" << port;
    QTest::newRow("alive check") << "alive" << port;
    QTest::newRow("PoE pause") << "pause" << port;
    // The values used for each operation differ from those of a fresh record, so the call is a
    // real change and not an update that is passed over.
    QTest::newRow("link event") << "link" << port;
    QTest::newRow("loop event") << "loop" << port;
    QTest::newRow("update time") << "time" << list;
    QTest::newRow("VLAN list") << "vlan" << list;
    // An empty text means that no signal is expected, even for the selected device.
    QTest::newRow("VLAN list without notify") << "vlan0" << "";
}

void TestModelRecords::notifyOnlySelectedAfterUnlock()
{
    QFETCH(QString, operation);
    QFETCH(QString, signal);

    m_store->Add(Record(kMac, QStringLiteral("GRV8796-28GT")));
    m_store->Add(Record(kOther, QStringLiteral("GRV8796-10G")));
    m_services->m_selectedMac = kMac;
    // Makes the same call for either device, so the selection is the only difference between the
    // two runs.
    const auto run = [&](const QByteArray &mac) {
        const QList<StPortVlanInfo> vlans{StPortVlanInfo(1, {StVlanIdInfo(10, 0)})};
        if (operation == QLatin1String("sfprx"))
            m_store->SetModelPortInfoSfpRecvPortStatus(mac, 2, 5);
        else if (operation == QLatin1String("sfptx"))
            m_store->SetModelPortInfoSfpSendPortStatus(mac, 2, 5);
        else if (operation == QLatin1String("alive"))
            m_store->SetModelPortInfoConfirmationSurveivalState(mac, 2, true, 1);
        else if (operation == QLatin1String("pause"))
            m_store->SetModelPortInfoPoEAutoPauseState(mac, 2, 0, 1);
        else if (operation == QLatin1String("link"))
            m_store->UpdateModelDataInfoPortStatus(21, mac, 2, 6);
        else if (operation == QLatin1String("loop"))
            m_store->UpdateModelDataInfoLoopStatus(2, mac, 2, 1);
        else if (operation == QLatin1String("time"))
            m_store->SetModelUpdateTime(mac);
        else if (operation == QLatin1String("vlan"))
            m_store->UpdateModelVlanInfo(mac, vlans, 1);
        else if (operation == QLatin1String("vlan0"))
            m_store->UpdateModelVlanInfo(mac, vlans, 0);
    };

    // The device that is not selected comes first, so the list of notes is still empty for the
    // second run and needs no clearing.
    run(kOther);
    QCOMPARE(m_services->Notes(), QStringList());
    run(kMac);
    // The whole text is compared, so a signal sent under the store's lock fails here through its "
    // (locked)" ending.
    QCOMPARE(m_services->Notes(), signal.isEmpty() ? QStringList() : QStringList{signal});

    // The update time's signal follows the selection even without a record.
    if (operation == QLatin1String("time")) {
        m_services->ClearNotes();
        m_services->m_selectedMac = QByteArray::fromHex("0a000000000f");
        m_store->SetModelUpdateTime(m_services->m_selectedMac);
        QCOMPARE(m_services->Notes(), QStringList{signal});
        // The signal went out, but the unknown address gained no record: the two from the start
        // are still the only ones.
        QCOMPARE(m_store->RecordCount(), 2);
    }
}

void TestModelRecords::ipAddressChange()
{
    // New MAC: stored, nothing said. Known MAC: said once per change, after unlock.
    m_store->SetModelDataIpAddr(kMac, QStringLiteral("192.168.0.2"));
    // The first address creates the record, and a device that has only just become known is not
    // reported as changed.
    QCOMPARE(m_services->Notes(), QStringList());
    StModelDetailInfo detail;
    m_store->GetModelDetailInfo(kMac, detail);
    QCOMPARE(detail.GetIpAddr(), QStringLiteral("192.168.0.2"));

    m_store->SetModelDataIpAddr(kMac, QStringLiteral("192.168.0.3"));
    // The same address a second time is no change, so the comparison below finds one note, not
    // two.
    m_store->SetModelDataIpAddr(kMac, QStringLiteral("192.168.0.3"));
    QCOMPARE(m_services->Notes(),
             QStringList{QStringLiteral("NotifyIpAddrSettingChange 021000000001 192.168.0.3")});
}

// ---- Texts and comparisons ----

void TestModelRecords::overLongTextsRewriteNothing()
{
    const QString longest(StModelLabelInfo::kMaxTextLength, QLatin1Char('n'));
    // One character past the limit, so the boundary is tested from both sides with the longest
    // text further down.
    const QString tooLong = longest + QLatin1Char('x');

    // The first Dante name creates the record, sets its Dante mark and also becomes its model
    // name, as the checks below show.
    QCOMPARE(m_store->SetDanteDeviceName(kMac, QStringLiteral("Stage Box")), 0);
    QCOMPARE(m_store->SetDanteProductType(kMac, QStringLiteral("AVIO-IN")), 0);
    // Every setter has to refuse the whole text with -1 before it writes anything; a cut text or a
    // half-done update would show in the values read back.
    QCOMPARE(m_store->SetDanteDeviceName(kMac, tooLong), -1);
    QCOMPARE(m_store->SetDanteProductType(kMac, tooLong), -1);
    QCOMPARE(m_store->SetModelDataModelName(kMac, tooLong), -1);
    StModelDataInfo out;
    m_store->GetModelDataInfo(kMac, out);
    QCOMPARE(out.GetModelName(), QStringLiteral("Stage Box"));
    QCOMPARE(out.GetDanteInfo().GetDeviceName(), QStringLiteral("Stage Box"));
    QCOMPARE(out.GetDanteInfo().GetProductType(), QStringLiteral("AVIO-IN"));
    QVERIFY(out.GetDanteFlag());

    // A refused name makes no record either.
    QCOMPARE(m_store->SetDanteDeviceName(kOther, tooLong), -1);
    // The length has to be checked before the record is looked up or made, or a refused call would
    // leave an empty record behind.
    QCOMPARE(m_store->RecordCount(), 1);

    // The longest text the label takes is stored.
    QCOMPARE(m_store->SetDanteDeviceName(kMac, longest), 0);
    StDanteInfo dante;
    m_store->GetDanteInfo(kMac, dante);
    QCOMPARE(dante.GetDeviceName(), longest);

    // A product type for an unknown MAC makes a record that is no Dante device.
    QCOMPARE(m_store->SetDanteProductType(kOther, QStringLiteral("AVIO-OUT")), 0);
    m_store->GetModelDataInfo(kOther, out);
    // Only the device name sets the Dante mark. A product type alone is stored, but leaves the
    // record an ordinary one.
    QVERIFY(!out.GetDanteFlag());
    QCOMPARE(out.GetDanteInfo().GetProductType(), QStringLiteral("AVIO-OUT"));
}

void TestModelRecords::serialAtIsNoChange_data()
{
    QTest::addColumn<QString>("storedSerial"); // through the setter
    QTest::addColumn<QString>("readSerial");   // as the switch reports it
    QTest::addColumn<QString>("readRevision");
    QTest::addColumn<bool>("changed");

    // The switch reports "@" on every read when it has no serial. If that counted as a change,
    // each read would look like a new detail.
    QTest::newRow("@ again") << "@" << "@" << "Rev.1.00.01" << false;
    QTest::newRow("@ and a new revision") << "@" << "@" << "Rev.1.00.02" << true;
    QTest::newRow("serial appears") << "@" << "S9" << "Rev.1.00.01" << true;
    // Losing a known serial does count: S9 against "@" is a change, just like the opposite
    // direction in the row above.
    QTest::newRow("serial becomes @") << "S9" << "@" << "Rev.1.00.01" << true;
    QTest::newRow("same serial") << "S9" << "S9" << "Rev.1.00.01" << false;
}

void TestModelRecords::serialAtIsNoChange()
{
    QFETCH(QString, storedSerial);
    QFETCH(QString, readSerial);
    QFETCH(QString, readRevision);
    QFETCH(bool, changed);

    StModelDetailInfo stored;
    // The stored side goes through the setter, as a kept record does, whereas the received side
    // below gets its text raw. The comparison has to cope with both forms.
    stored.SetSerialNo(storedSerial);
    stored.SetFirmwareRevision(QStringLiteral("Rev.1.00.01"));
    // Copied from the stored side, so the two can differ only in the serial and the revision set
    // next.
    StModelDetailInfo received = stored;
    received.m_serialNo = readSerial; // as received, before any setter
    received.SetFirmwareRevision(readRevision);
    QCOMPARE(CModelInfo::IsModelDetailChanged(stored, received), changed);
}

// ---- Duplicate masters and the network manager ----

void TestModelRecords::duplicateMasterMap()
{
    QMap<QByteArray, qint64> map{{kOther, 7}};
    // Filled beforehand, so the test can see that a failed read leaves the caller's map alone.
    QMap<QByteArray, qint64> out{{kMac, 1}};
    QCOMPARE(m_store->SetKaldoDuplicateDataMap(kMac, map), -1);
    QCOMPARE(m_store->GetKaldoDuplicateDataMap(kMac, out), -1);
    QCOMPARE(m_store->ClearKaldoDuplicateDataMap(kMac), -1);
    QCOMPARE(out.value(kMac), qint64(1));
    // None of the three refused calls may create the record it was missing.
    QCOMPARE(m_store->RecordCount(), 0);

    m_store->Add(Record(kMac, QStringLiteral("GRV8796-28GT")));
    QCOMPARE(m_store->SetKaldoDuplicateDataMap(kMac, map), 0);
    QCOMPARE(m_store->GetKaldoDuplicateDataMap(kMac, out), 0);
    // The map is replaced, not merged: the kMac entry put in at the start is gone.
    QCOMPARE(out, map);
    QCOMPARE(m_store->ClearKaldoDuplicateDataMap(kMac), 0);
    m_store->GetKaldoDuplicateDataMap(kMac, out);
    // Clearing empties the map but keeps the record, so the read gives an empty map instead of the
    // old content.
    QVERIFY(out.isEmpty());
}

void TestModelRecords::managerCalls()
{
    CRecordingManager manager;
    // Only lent to the services; the pointer is set back to null at the end, before the local
    // manager goes out of scope.
    m_services->m_manager = &manager;

    // Each listed master goes to the manager as (value, state, its MAC), the
    // third and second values of the entry.
    StBulkKaldoInfo status;
    // The 7 in the head and the 1 in each entry's first value appear in none of the recorded
    // calls; they would show if the wrong element were read.
    status.m_head = StBulkElement::FromInteger(7);
    for (int i = 0; i < 2; ++i) {
        StBulkKaldoInfoEntry entry;
        entry.m_values[0] = StBulkElement::FromInteger(1);
        // Values that differ by position and by entry make mix-ups visible: the first entry must
        // arrive as 30, then 20, with the MAC ending in aa.
        entry.m_values[1] = StBulkElement::FromInteger(20 + i);
        entry.m_values[2] = StBulkElement::FromInteger(30 + i);
        entry.m_values[3] = ElementFromOctets(QByteArray::fromHex(i ? "0200000000bb" : "0200000000aa"));
        status.m_entryList.append(entry);
    }
    QCOMPARE(m_store->KaldoMasterDuplicateCheck(kMac, status), 0);
    QCOMPARE(manager.m_calls, (QStringList{QStringLiteral("dup 021000000001 30 20 0200000000aa"),
                                           QStringLiteral("dup 021000000001 31 21 0200000000bb")}));
    // One signal is sent for each entry, not one for the whole report.
    QCOMPARE(m_services->Emitted(), (QStringList{QStringLiteral("NotifyNetworkStateUpdate"),
                                                 QStringLiteral("NotifyNetworkStateUpdate")}));

    // The label-file conditions end with the all-zero MAC on port 0.
    manager.m_calls.clear();
    // The return value joins the flags of all three calls; the history flag comes only from code
    // 38, the middle one.
    QCOMPARE(m_store->DeleteLabelSettingFileEvent(),
             CNetworkManager::kNotifyMessageArea | CNetworkManager::kNotifyHistoryArea);
    QCOMPARE(manager.m_calls, (QStringList{QStringLiteral("end 000000000000 37 0"),
                                           QStringLiteral("end 000000000000 38 0"),
                                           QStringLiteral("end 000000000000 39 0")}));
    m_services->m_manager = nullptr;
}

// Setters, getters and search replies from several threads at once; under
// the thread sanitizer this is where an unguarded field shows.
void TestModelRecords::concurrentSettersAndGetters()
{
    // With kMac selected, two of the threads also go through the signal path while the other two
    // change a device nobody looks at.
    m_services->m_selectedMac = kMac;
    std::vector<std::thread> threads;
    std::atomic<int> readers{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &readers] {
            // Two threads share each address, so they compete for the same record as well as for
            // the list.
            const QByteArray mac = t % 2 ? kMac : kOther;
            for (int i = 0; i < 300; ++i) {
                // The count runs through 26, 27 and 28, so most replies are real changes and not
                // repeats that the store can pass over.
                m_store->SetModelDataInfoList(Reply(mac, "GRV8796-28GT", "core", 26 + i % 3));
                m_store->SetModelPortInfo(mac, i % 8 + 1, 6, quint32(i), 0, quint32(i), 0, 1, 5, 2.0, 0, 3);
                m_store->UpdateModelDataInfoLoopStatus(2, mac, i % 8 + 1, uint8_t(i % 2));
                m_store->SetModelPortInfoConfirmationSurveivalState(mac, i % 4, true, i);
                m_store->SetModelDataIpAddr(mac, QStringLiteral("10.0.0.%1").arg(i % 5));
                // Keeping looped ports means that a port just marked on an odd pass tends to stay,
                // while one on an even pass is removed, so the port list grows and shrinks under
                // the readers.
                m_store->DelModelPortInfo(mac, i % 8 + 1, true);
                StModelDataInfo copy;
                m_store->GetModelDataInfo(mac, copy);
                QList<StModelDataInfo> all;
                m_store->GetModelDataInfoList(all);
                // The same thread has already sent a reply for this address and nothing removes
                // records, so both conditions must hold on every pass. The threads only count; the
                // comparison is made on the main thread.
                if (m_store->GetModelDataInfoPortCnt(mac) > 0 && m_store->GetModelType(mac) == 0)
                    ++readers;
            }
        });
    }
    // All threads have to end before the counters are compared, and before cleanup() deletes the
    // store they use.
    for (std::thread &thread : threads)
        thread.join();
    // Two threads may both find an address missing at first. The count stays at 2 only if looking
    // up and appending happen under one hold of the lock.
    QCOMPARE(m_store->RecordCount(), 2);
    QCOMPARE(readers.load(), 4 * 300);
}

void TestModelRecords::indexFollowsListEdits_data()
{
    QTest::addColumn<int>("edit");
    QTest::newRow("appended") << 0;
    QTest::newRow("removed from the middle") << 1;
    // The length is 5 before and after, so an index that watched only the list's size would keep
    // its old positions.
    QTest::newRow("removed and appended, same size") << 2;
    QTest::newRow("replaced whole") << 3;
    QTest::newRow("cleared and refilled longer") << 4;
    // The same MAC now stands at positions 1 and 5, and the index has to choose the one the walk
    // chooses.
    QTest::newRow("a duplicate appended") << 5;
}

void TestModelRecords::indexFollowsListEdits()
{
    QFETCH(int, edit);
    const auto mac = [](int n) { return QByteArray::fromHex("0210000000") + QByteArray(1, static_cast<char>(n)); };
    const auto record = [](const QByteArray &address) {
        StModelDataInfo r;
        r.SetMacAddr(address);
        return r;
    };
    QList<StModelDataInfo> list;
    for (int n = 1; n <= 5; ++n)
        list << record(mac(n));
    CMacPositionIndex<StModelDataInfo> index;
    int position = -1;
    // At this point mac(3) is at position 2. The lookup has to come before the edit, because the
    // test is about an index that already holds positions and must not return outdated ones.
    QVERIFY(index.Find(mac(3), list, position));   // the index is built here
    switch (edit) {
    case 0: list << record(mac(6)); break;
    // Removing mac(2) moves mac(3) from position 2 to 1 and shifts everything after it.
    case 1: list.removeAt(1); break;
    case 2: list.removeAt(1); list << record(mac(7)); break;
    case 3: list = {record(mac(9)), record(mac(5)), record(mac(8))}; break;
    // Refilled in reverse, so mac(3) is now at position 7, and ten entries have replaced five.
    case 4: list.clear(); for (int n = 10; n >= 1; --n) list << record(mac(n)); break;
    case 5: list << record(mac(2)); break;
    }
    // The range goes past both ends on purpose: 0, 11 and 12 are in none of the lists, so
    // addresses that must not be found are tried as well.
    for (int n = 0; n <= 12; ++n) {
        int walked = 0;
        const bool expected = CModelInfo::SearchModelDataInfo(mac(n), list, walked);
        // The two positions start from different values, 0 and -1. They can agree after a failed
        // search only if the position is written then too, so the index must match the walk in
        // that respect as well.
        int indexed = -1;
        QCOMPARE(index.Find(mac(n), list, indexed), expected);
        QCOMPARE(indexed, walked);
    }
}

TZN_TEST_GUILESS_MAIN(TestModelRecords)
#include "tst_model_records.moc"
