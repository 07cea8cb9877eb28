// The parameter table and the model support table against an independently
// written copy (data/param_support_table.tsv: one line per id with its key,
// value kind, index kind and the model groups of get, set and execute), the
// lookups, and the support check by group and by device.

#include "add_device_info.h"
#include "kaldo_codec.h"
#include "main_window_services.h"
#include "test_services.h"
#include "model_support_table.h"
#include "param_table.h"

#include "test_main.h"

#include <QFile>
#include <QSet>
#include <QTextStream>
#include <QtTest>

#include <set>
#include <string>

namespace {

// One line of the copy. The kinds stay at -1 for an id without a key, because LoadFixture reads
// them just for keyed lines. The three sets hold model group numbers and may be empty.
struct FixtureRow {
    int id = 0;
    QString key;      // "" when the id has no key
    int valueKind = -1;
    int indexKind = -1;
    QSet<int> get;
    QSet<int> set;
    QSet<int> execute;
};

// "0-1, 7-8, 14-19" -> {0, 1, 7, 8, 14..19}; "-" -> {}.
bool ParseGroups(const QString &text, QSet<int> &out)
{
    // Emptied first, so the result holds nothing from an earlier call. On a false return it may be
    // partly filled: "0-1, x" has put in 0 and 1 before "x" fails.
    out.clear();
    if (text == QLatin1String("-"))
        return true;
    for (const QString &partRaw : text.split(QLatin1Char(','))) {
        const QString part = partRaw.trimmed();
        // "14-19" splits into two ends and "7" into one, which then serves as both first and last.
        // Empty text still gives one empty part, whose toInt fails, so a blank column is an error
        // and an id without groups has to be written as "-".
        const QStringList ends = part.split(QLatin1Char('-'));
        bool ok1 = false;
        bool ok2 = false;
        const int first = ends.value(0).toInt(&ok1);
        const int last = ends.size() == 2 ? ends.value(1).toInt(&ok2) : first;
        // ok2 matters just when there is a second end, since it stays false for a single number. A
        // reversed range such as "8-7" is refused, because the loop below would add nothing for it
        // and the mistake would go unnoticed.
        if (!ok1 || (ends.size() == 2 && !ok2) || ends.size() > 2 || first > last)
            return false;
        for (int g = first; g <= last; ++g)
            out.insert(g);
    }
    return true;
}

// On failure this fills error and returns an empty list. On success it leaves error alone, so the
// caller has to pass in an empty string and test that.
QList<FixtureRow> LoadFixture(QString &error)
{
    QList<FixtureRow> rows;
    QFile file(QStringLiteral(TZN_SOURCE_DIR "/tests/winpcap/data/param_support_table.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = file.errorString();
        return rows;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    in.readLine(); // header
    int lineNo = 1;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        FixtureRow row;
        bool ok = f.size() == 7;
        // The field count has to be right before f[0] to f[3] are indexed. Base 0 makes toInt go
        // by the prefix, so an id may be written as 258 or as 0xFF031B.
        if (ok)
            row.id = f[0].toInt(&ok, 0);
        if (ok && f[1] != QLatin1String("-")) {
            row.key = f[1];
            // The position in this list is the value kind number compared with the table: int is
            // 0, octets 1, none 2. An unknown word gives -1, which the check below turns into a
            // bad line.
            static const QStringList kinds = {QStringLiteral("int"), QStringLiteral("octets"),
                                              QStringLiteral("none")};
            row.valueKind = kinds.indexOf(f[2]);
            row.indexKind = f[3].toInt(&ok);
            ok = ok && row.valueKind >= 0;
        }
        ok = ok && ParseGroups(f.value(4), row.get) && ParseGroups(f.value(5), row.set)
             && ParseGroups(f.value(6), row.execute);
        if (!ok) {
            // The line is filled in last, so a percent sign followed by a digit in its text is not
            // taken for a place marker.
            error = QStringLiteral("bad fixture line %1: %2").arg(lineNo).arg(line);
            return {};
        }
        rows << row;
    }
    return rows;
}

// The numbers are passed as the operation argument of the support checks, so they must keep these
// values. Setting to default has no column of its own in the copy and is checked against the set
// groups.
enum Operation { OpSet = 0, OpSetDefault = 1, OpGet = 2, OpExecute = 3 };

} // namespace

// Qt Test runs initTestCase before the other slots, and a slot ending in _data supplies the rows
// for the slot of the same name. The transcription and well-formedness slots need m_fixture; the
// lookup and support slots with data rows use literal values instead.
class TestParamTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void paramTableMatchesTranscription();
    void supportTableMatchesTranscription();
    void supportRowsAreWellFormed();
    void retries();
    void findByName_data();
    void findByName();
    void findById_data();
    void findById();
    void groupSupport_data();
    void groupSupport();
    void deviceSupport_data();
    void deviceSupport();
    void deviceSupportWithoutStore();

private:
    QList<FixtureRow> m_fixture;
};

void TestParamTable::initTestCase()
{
    QString error;
    m_fixture = LoadFixture(error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The loops over m_fixture would pass without checking anything if the list were empty or cut
    // short, so the expected number of lines is fixed here. It has to change when the copy gains
    // or loses an id.
    QCOMPARE(m_fixture.size(), 114);
}

void TestParamTable::paramTableMatchesTranscription()
{
    int keyed = 0;
    std::set<std::string> seenKeys;
    for (const FixtureRow &row : m_fixture) {
        if (row.key.isEmpty()) {
            // An id that appears just in the support table, such as 277, must not be found among
            // the parameters.
            QVERIFY2(!FindParamById(row.id), qPrintable(QString::number(row.id)));
            continue;
        }
        ++keyed;
        const std::string key = row.key.toStdString();
        const StParamTableEntry *entry = FindParamByName(key);
        QVERIFY2(entry, qPrintable(row.key));
        QCOMPARE(entry->m_id, row.id);
        QCOMPARE(entry->m_valueKind, row.valueKind);
        QCOMPARE(entry->m_indexKind, row.indexKind);
        // This compares pointers: both lookups must return the same row of the table, not merely
        // rows with equal contents.
        QCOMPARE(FindParamById(row.id), entry);
        seenKeys.insert(key);
    }
    // Every row of the table is one of the copy's keys, once.
    QCOMPARE(keyed, kParamTableRowCount);
    // keyed counts lines and seenKeys counts distinct keys, so a key given twice in the copy makes
    // the two differ and one of these compares fails.
    QCOMPARE(int(seenKeys.size()), kParamTableRowCount);
    // The loop above goes from the copy to the table. This one goes the other way and finds a row
    // whose key the copy lacks, while the size of tableIds shows that no two rows share an id.
    std::set<std::string> tableKeys;
    QSet<int32_t> tableIds;
    for (const StParamTableEntry &entry : g_paramTable) {
        tableKeys.insert(entry.m_key);
        tableIds.insert(entry.m_id);
    }
    QVERIFY(tableKeys == seenKeys);
    QCOMPARE(tableIds.size(), kParamTableRowCount);
}

void TestParamTable::supportTableMatchesTranscription()
{
    for (const FixtureRow &row : m_fixture) {
        // The upper bound is included, so the value that stands for a device without a group is
        // checked along with the real ones.
        for (int group = 0; group <= kNoModelGroup; ++group) {
            const QByteArray where = QStringLiteral("id %1 (%2) group %3")
                                         .arg(row.id)
                                         .arg(row.key)
                                         .arg(group)
                                         .toUtf8();
            QVERIFY2(IsGroupSupportParam(group, row.id, OpGet) == row.get.contains(group),
                     where.constData());
            QVERIFY2(IsGroupSupportParam(group, row.id, OpSet) == row.set.contains(group),
                     where.constData());
            // Set default must follow the set groups, hence the second comparison with row.set.
            QVERIFY2(IsGroupSupportParam(group, row.id, OpSetDefault) == row.set.contains(group),
                     where.constData());
            QVERIFY2(IsGroupSupportParam(group, row.id, OpExecute) == row.execute.contains(group),
                     where.constData());
        }
    }
}

void TestParamTable::supportRowsAreWellFormed()
{
    QSet<int> known;
    for (const FixtureRow &row : m_fixture)
        known.insert(row.id);

    for (int group = 0; group < kModelGroupCount; ++group) {
        const StModelSupportRow *rows = GetModelSupportRows(group);
        QVERIFY(rows);
        QSet<int32_t> ids;
        // Used rows must come first: once a row with id 0 is seen, a later row with an id fails
        // the test.
        bool emptySeen = false;
        for (int i = 0; i < kModelSupportRowsPerGroup; ++i) {
            const StModelSupportRow &row = rows[i];
            QCOMPARE(int(row.m_reserved), 0);
            if (row.m_id == 0) {
                QCOMPARE(row.m_get + row.m_set + row.m_execute, 0);
                emptySeen = true;
                continue;
            }
            QVERIFY2(!emptySeen, "rows follow an empty row");
            QVERIFY2(known.contains(row.m_id), qPrintable(QString::number(row.m_id)));
            // Two rows for one id in a group could carry different flags, and the answer would
            // then depend on which of them is met first.
            QVERIFY2(!ids.contains(row.m_id), "an id twice in one group");
            QVERIFY(row.m_get <= 1 && row.m_set <= 1 && row.m_execute <= 1);
            ids.insert(row.m_id);
        }
        // Group 20 has a row array like the others, so GetModelSupportRows returns a pointer for
        // it, but its rows must all be empty.
        if (group == 20)
            QVERIFY(ids.isEmpty());
    }
    QVERIFY(!GetModelSupportRows(-1));
    QVERIFY(!GetModelSupportRows(kNoModelGroup));
}

void TestParamTable::retries()
{
    for (const StParamTableEntry &entry : g_paramTable) {
        // These two keys are the exceptions: they have no set retry, where the other rows have
        // one. The get retry count is 1 for them too.
        const bool once = entry.m_key == "energy-saving" || entry.m_key == "port-flow-control";
        QVERIFY2(entry.m_getRetries == 1, entry.m_key.c_str());
        QVERIFY2(entry.m_setRetries == (once ? 0 : 1), entry.m_key.c_str());
    }
}

void TestParamTable::findByName_data()
{
    QTest::addColumn<QString>("key");
    // With id 0 the lookup must return null, and the kind columns of that row are not looked at.
    QTest::addColumn<int>("id");        // 0: no row
    QTest::addColumn<int>("valueKind");
    QTest::addColumn<int>("indexKind");
    QTest::newRow("status-kaldo-info") << "status-kaldo-info" << 279 << int(KALDO_VALUE_NULL) << 0;
    QTest::newRow("first row") << "boot-rom-version" << 257 << int(KALDO_VALUE_OCTETS) << 0;
    QTest::newRow("last row") << "grv6958-factory-led" << 0xFF031B << int(KALDO_VALUE_INTEGER) << 0;
    QTest::newRow("index kind 12") << "airlink-mode" << 4098 << int(KALDO_VALUE_OCTETS) << 12;
    QTest::newRow("unknown") << "no-such-parameter" << 0 << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0 << 0;
    // This row and the next show that the match is exact: neither a change of case nor a missing
    // last letter may find firmware-revision.
    QTest::newRow("case matters") << "Firmware-Revision" << 0 << 0 << 0;
    QTest::newRow("prefix only") << "firmware-revisio" << 0 << 0 << 0;
}

void TestParamTable::findByName()
{
    QFETCH(QString, key);
    QFETCH(int, id);
    QFETCH(int, valueKind);
    QFETCH(int, indexKind);
    const StParamTableEntry *entry = FindParamByName(key.toStdString());
    if (id == 0) {
        QVERIFY(!entry);
        return;
    }
    QVERIFY(entry);
    QCOMPARE(entry->m_id, id);
    QCOMPARE(entry->m_valueKind, valueKind);
    QCOMPARE(entry->m_indexKind, indexKind);
    QCOMPARE(entry->m_getRetries, 1);
}

void TestParamTable::findById_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("key"); // "" : no row
    QTest::newRow("firmware-revision") << 258 << "firmware-revision";
    // An id wider than 16 bits must be compared whole; cut to its low two bytes, 0xFF031B would
    // become 0x031B.
    QTest::newRow("three-byte id") << 0xFF031B << "grv6958-factory-led";
    QTest::newRow("id known only to the support table") << 277 << "";
    QTest::newRow("zero") << 0 << "";
    QTest::newRow("negative") << -1 << "";
    QTest::newRow("unknown") << 0x7777 << "";
}

void TestParamTable::findById()
{
    QFETCH(int, id);
    QFETCH(QString, key);
    const StParamTableEntry *entry = FindParamById(id);
    if (key.isEmpty()) {
        QVERIFY(!entry);
        return;
    }
    QVERIFY(entry);
    QCOMPARE(QString::fromStdString(entry->m_key), key);
}

void TestParamTable::groupSupport_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("supported");
    // port-eee (521): get on 3-5 and 11-19, set on 14-19.
    QTest::newRow("port-eee get, group 0") << 0 << 521 << int(OpGet) << false;
    QTest::newRow("port-eee get, group 14") << 14 << 521 << int(OpGet) << true;
    QTest::newRow("port-eee set, group 3") << 3 << 521 << int(OpSet) << false;
    // energy-saving (263): get on 6-10 but set only on 7-8.
    QTest::newRow("set default reads set flag, no") << 6 << 263 << int(OpSetDefault) << false;
    QTest::newRow("set default reads set flag, yes") << 7 << 263 << int(OpSetDefault) << true;
    // vlan-port-mode-all (4609): set on 7, 8, 16-19, never get.
    QTest::newRow("4609 set, group 8") << 8 << 4609 << int(OpSet) << true;
    QTest::newRow("4609 set, group 16") << 16 << 4609 << int(OpSet) << true;
    QTest::newRow("4609 set, group 9") << 9 << 4609 << int(OpSet) << false;
    QTest::newRow("4609 get, group 8") << 8 << 4609 << int(OpGet) << false;
    QTest::newRow("restart execute, group 2") << 2 << 267 << int(OpExecute) << true;
    QTest::newRow("restart get, group 2") << 2 << 267 << int(OpGet) << false;
    // Id 278 has no key, yet execute is supported on group 19, so the support check must go by the
    // id alone and not through the parameter table.
    QTest::newRow("keyless id execute") << 19 << 278 << int(OpExecute) << true;
    QTest::newRow("airlink-mdm-use nowhere") << 2 << 4102 << int(OpGet) << false;
    QTest::newRow("group 20 supports nothing") << 20 << 258 << int(OpGet) << false;
    QTest::newRow("no group (21)") << 21 << 258 << int(OpGet) << false;
    QTest::newRow("negative group") << -1 << 258 << int(OpGet) << false;
    // Operations just outside 0 to 3, on both sides, must give false and not read some other flag.
    QTest::newRow("operation 4") << 0 << 258 << 4 << false;
    QTest::newRow("operation -1") << 0 << 258 << -1 << false;
    QTest::newRow("unknown id") << 0 << 0x7777 << int(OpGet) << false;
    // Empty support rows have id 0, and group 20 consists of them, so a search for id 0 can hit a
    // row there. The answer must still be false.
    QTest::newRow("id 0") << 20 << 0 << int(OpGet) << false;
}

void TestParamTable::groupSupport()
{
    QFETCH(int, group);
    QFETCH(int, id);
    QFETCH(int, operation);
    QFETCH(bool, supported);
    QCOMPARE(IsGroupSupportParam(group, id, operation), supported);
}

void TestParamTable::deviceSupport_data()
{
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("supported");
    QTest::newRow("group 0, port-eee get") << "GRV8675-8G" << 0 << 521 << int(OpGet) << false;
    QTest::newRow("group 0, firmware-revision get") << "GRV8675-8G" << 0 << 258 << int(OpGet) << true;
    QTest::newRow("group 14, port-eee get") << "GRV5897-8G" << 14 << 521 << int(OpGet) << true;
    QTest::newRow("group 14, port-eee set default") << "GRV5897-8G" << 14 << 521 << int(OpSetDefault) << true;
    QTest::newRow("unknown model, no group") << "NO-SUCH-MODEL" << kNoModelGroup << 258 << int(OpGet) << false;
    QTest::newRow("device without a record") << "" << kNoModelGroup << 258 << int(OpGet) << false;
}

// Follows the whole path from a MAC address through the store's model number to the group and its
// support flags. The group is checked on the way, so a wrong model mapping shows up separately
// from a wrong flag.
void TestParamTable::deviceSupport()
{
    QFETCH(QString, modelName);
    QFETCH(int, group);
    QFETCH(int, id);
    QFETCH(int, operation);
    QFETCH(bool, supported);

    const unsigned char mac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    const unsigned char otherMac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x60};
    CTestStore store;
    // An empty model name leaves mac out of the store, which makes the case of a device without a
    // record.
    if (!modelName.isEmpty())
        store.Add(QByteArray(reinterpret_cast<const char *>(mac), 6), modelName);
    // Another device with a model that supports everything it can.
    store.Add(QByteArray(reinterpret_cast<const char *>(otherMac), 6),
                    QStringLiteral("GRV5897-8G"));
    CTestServices services;
    services.m_store = &store;
    CMainWindowServices::SetServices(&services);

    const int modelNo = store.GetModelNo(QByteArray(reinterpret_cast<const char *>(mac), 6));
    QCOMPARE(CAddDeviceInfoManager::GetInstance()->GetGroupId(modelNo), group);
    // The answer is kept in a local so that the services can be taken off before it is compared,
    // as a failing QCOMPARE returns from the slot at once.
    const bool result = IsModelSupportParam(mac, id, operation);
    CMainWindowServices::SetServices(nullptr);
    QCOMPARE(result, supported);
}

// Takes away one link of the path at a time: no services, then services without a store, then a
// null address. Each must give false and not crash.
void TestParamTable::deviceSupportWithoutStore()
{
    const unsigned char mac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    CMainWindowServices::SetServices(nullptr);
    QVERIFY(!IsModelSupportParam(mac, 258, OpGet));

    CTestServices services; // registered, but no store yet
    CMainWindowServices::SetServices(&services);
    QVERIFY(!IsModelSupportParam(mac, 258, OpGet));
    CTestStore store;
    store.Add(QByteArray(reinterpret_cast<const char *>(mac), 6), QStringLiteral("GRV8675-8G"));
    // The store is attached to services that are already registered, so the check has to fetch it
    // at the time of the call.
    services.m_store = &store;
    QVERIFY(!IsModelSupportParam(nullptr, 258, OpGet));
    // The same address, id and operation as in the first two checks now succeed, which shows that
    // those failed for want of a store and not because of the id.
    QVERIFY(IsModelSupportParam(mac, 258, OpGet));
    CMainWindowServices::SetServices(nullptr);
}

TZN_TEST_GUILESS_MAIN(TestParamTable)
#include "tst_param_table.moc"
