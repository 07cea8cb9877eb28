/*
 * Checks the model table behind CAddDeviceInfoManager, where a model name leads to a row index and
 * the index leads to port rules, image paths, gates and texts. The larger case lists come in
 * pairs: a _data slot registers named rows of inputs with an expected result, and the slot without
 * the suffix runs once per row, fetches the columns and compares them with the accessor's answer.
 * Other tests walk through whole ranges of rows, ports and codes and check rules that must hold
 * throughout. The tests share one table instance and pass no results to each other, so their order
 * does not matter.
 */
#include "add_device_info.h"

#include "test_main.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <climits>

namespace {

// Prefix of the image paths in the Qt resource system. The link and bandwidth accessors also
// return it bare, without a file name, when there is no link, so a path equal to it means no image
// rather than a broken one.
const QString kRoot = QStringLiteral(":/TZNmonitor/Resources/");

CAddDeviceInfoManager *Table()
{
    return CAddDeviceInfoManager::GetInstance();
}

// Builds a six-byte address whose first four bytes are fixed, so two results can differ only in
// the fifth and last bytes that a case picks.
QByteArray Mac(unsigned char fifth, unsigned char last)
{
    // Brace initialisation rejects a narrowing conversion from a variable, hence the casts to
    // char.
    const char bytes[6] = {0x00, 0x11, 0x22, 0x33, static_cast<char>(fifth), static_cast<char>(last)};
    // The length has to be passed. The first byte is 0x00, so a constructor that searches for the
    // terminator would produce an empty array.
    return QByteArray(bytes, 6);
}

// Accepts "Rev." followed by exactly three numeric fields, such as "Rev.2.04.10", and rejects the
// word gates "show", "hidden", "enable" and "disable". rowInvariants uses it to tell a revision
// gate from a word gate.
bool IsRevisionText(const QString &text)
{
    // Static, so the pattern is built once and not again for each row checked.
    static const QRegularExpression revision(QStringLiteral("^Rev\\.[0-9]+\\.[0-9]+\\.[0-9]+$"));
    return revision.match(text).hasMatch();
}

// A resource path that names a real, loadable image.
bool ImageResolves(const QString &path)
{
    // The size test rejects the bare root, which has the right prefix but names no file. A QImage
    // that could not be loaded is null, so a missing resource and an undecodable one both fail.
    // QImage needs no GUI application, whereas QPixmap would.
    return path.startsWith(kRoot) && path.size() > kRoot.size() && !QImage(path).isNull();
}

} // namespace

// Qt Test finds the tests through the private slots, so a new test must be declared here to run,
// and its case list must carry the same name plus _data. The class sits in a .cpp file, which is
// why the moc output is included at the end.
class TestAddDeviceInfo : public QObject
{
    Q_OBJECT
private slots:
    void lookupByName_data();
    void lookupByName();
    void lookupMisses();
    void outOfRangeFallbacks_data();
    void outOfRangeFallbacks();
    void rowInvariants();
    void deliberateQuirks();
    void portPredicates_data();
    void portPredicates();
    void colourVariants();
    void switchNameGate_data();
    void switchNameGate();
    void powerSavingText_data();
    void powerSavingText();
    void imagePaths_data();
    void imagePaths();
    void everyAccessorImageResolves();
    void accessPointSubAddresses_data();
    void accessPointSubAddresses();
};

// ---- Lookup ----------------------------------------------------------------------

void TestAddDeviceInfo::lookupByName_data()
{
    // The names come from a fixture extracted from the model list, not from
    // the table under test. The expected index is the first row of the name.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    QFile file(QStringLiteral(TZN_SOURCE_DIR "/tests/common/fixtures/model_names.tsv"));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), "fixture missing");
    QMap<QString, int> first;
    int lines = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n'));
        const QStringList cells = line.split(QLatin1Char('\t'));
        // Splitting keeps empty parts, so a line with an index, a tab and no name still gives two
        // cells. A missing or additional tab fails here.
        QCOMPARE(cells.size(), 2);
        const int row = cells.at(0).toInt();
        // Rows must be numbered 0, 1, 2 and so on without gaps. toInt gives 0 for text that is no
        // number, so such a line also fails here once the first line has passed.
        QCOMPARE(row, lines++);
        // Only the first row of a name is remembered, because a lookup by name returns the first
        // match. Row 2 repeats the name of row 1, so the case made for row 2 expects index 1.
        if (!first.contains(cells.at(1)))
            first.insert(cells.at(1), row);
        QTest::addRow("row %d %s", row, qPrintable(cells.at(1)))
            << cells.at(1) << first.value(cells.at(1));
    }
    // Ties the fixture to the table size: a row added to or removed from the table must be matched
    // in the fixture, otherwise this fails even though the remaining names still resolve.
    QCOMPARE(lines, CAddDeviceInfoManager::kRowCount);
}

void TestAddDeviceInfo::lookupByName()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    QCOMPARE(Table()->GetIndex(name), expected);
    // Case-sensitive: another spelling of a known name is not recognised.
    const QString lower = name.toLower();
    // Names that lower-casing leaves unchanged have no other spelling to try. Where the two
    // lookups differ, the lower-case one must end at the unknown row and not at some other model.
    if (lower != name && Table()->GetIndex(lower) != Table()->GetIndex(name))
        QCOMPARE(Table()->GetIndex(lower), CAddDeviceInfoManager::kUnknownIndex);
}

// A null or empty name gives row 0, while a name that is not in the table gives 67, so callers can
// tell "no name yet" from "not recognised". The match is on the exact text: other case, a trailing
// space or a colour suffix as in "VNA658_B" all miss. Rows 66 and 67 have empty names and are
// reached by index.
void TestAddDeviceInfo::lookupMisses()
{
    QCOMPARE(Table()->GetIndex(QString()), 0);
    QCOMPARE(Table()->GetIndex(QStringLiteral("")), 0);
    QCOMPARE(Table()->GetIndex(QStringLiteral("NO-SUCH-MODEL")), 67);
    QCOMPARE(Table()->GetIndex(QStringLiteral("vna658")), 67);
    QCOMPARE(Table()->GetIndex(QStringLiteral("TZN9 ")), 67);
    QCOMPARE(Table()->GetIndex(QStringLiteral("VNA658_B")), 67);
    QCOMPARE(Table()->GetDeviceInfo(66).m_index, 66);
    QCOMPARE(Table()->GetDeviceInfo(67).m_index, 67);
}

// 68 is the first index past the table, -1 the last one before it, and the two extremes would
// expose arithmetic done on the index before its range is checked.
void TestAddDeviceInfo::outOfRangeFallbacks_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("68") << 68;
    QTest::newRow("-1") << -1;
    QTest::newRow("INT_MIN") << INT_MIN;
    QTest::newRow("INT_MAX") << INT_MAX;
}

// An index outside the table must give fixed neutral answers instead of reading past it. These are
// not simply the values of a default row: row 0 reports 70.0 and 63.0 for PoE power and is an
// alive-check target, while here the power is 0 and the target flag is false.
void TestAddDeviceInfo::outOfRangeFallbacks()
{
    QFETCH(int, index);
    const CAddDeviceInfoManager *t = Table();
    // Not all neutral values are zero. Category 4, group 21, VLAN method 3, firmware type 1 and
    // shared port 0xFFFF are expected here, so returning a plain 0 for a bad index would break
    // this test.
    QCOMPARE(t->GetCategory(index), 4);
    QCOMPARE(t->GetGroupId(index), 21);
    QCOMPARE(t->GetPortCount(index), 0);
    QCOMPARE(t->GetVlanIdGetType(index), 3);
    QCOMPARE(t->GetPoeKind(index), 0);
    QCOMPARE(t->GetFwUpdateType(index), 1);
    QCOMPARE(t->GetSettingGroupCount(index), 0);
    QCOMPARE(t->GetFwUpdateGate(index), QString());
    QCOMPARE(t->GetFwModelCode(index), QString());
    QCOMPARE(t->GetFwModelCodeStart(index), 0);
    QCOMPARE(t->GetFwModelCodeEnd(index), 0);
    QCOMPARE(t->GetFwRevisionOffset(index), 0);
    QCOMPARE(t->GetWirelessModuleRange(index), 0);
    QCOMPARE(t->GetPoeMaxSupplyPower(index), 0.0f);
    QCOMPARE(t->GetPoeDefaultRemainingPower(index), 0.0f);
    QCOMPARE(t->GetPortPositionTable(index), nullptr);
    QCOMPARE(t->GetFirstSharedPort(index), ushort(0xFFFF));
    // The arguments are ones that real rows can accept, so the index alone has to cause the
    // refusal. Port 1 supplies PoE on a row with an empty exclusion list, and "Rev.9.99.99" is
    // newer than the revision gates tried in switchNameGate_data.
    const bool flags[] = {
        t->IsVlanInfoSupported(index), t->IsPoeOverBudgetCaution(index),
        t->HasVirtualController(index), t->IsConfigTransferSupported(index),
        t->IsFwUpdateGateEnabled(index), t->IsFwHeaderScrambled(index),
        t->IsFwRevisionAscii(index), t->IsSfpRxPowerSupported(index),
        t->HasRadioPanelSwitch(index), t->IsWebSettingVisible(index),
        t->IsBaseSettingVisible(index), t->IsSwitchSettingSupported(index),
        t->IsPoePowerReported(index), t->IsFwUpdateSupported(index),
        t->IsIpAddressSettingVisible(index), t->IsBandwidthTabVisible(index),
        t->IsPoeControlSupported(index), t->IsLargePortImage(index),
        t->IsStackSupported(index), t->HasThirdRadio(index),
        t->IsAliveCheckColumnVisible(index), t->IsPowerColumnVisible(index),
        t->IsPoePauseColumnVisible(index), t->IsAliveCheckTarget(index),
        t->IsSfpPort(index, 1, 1), t->IsQsfpPort(index, 1, 1),
        t->IsPortImageReversed(index, 2), t->IsPoeSupplyPort(index, 1),
        t->HasColorVariants(index), t->IsColorModelName(index, QString()),
        t->IsSwitchNameSettingVisible(index, QStringLiteral("Rev.9.99.99")),
    };
    for (bool flag : flags)
        QVERIFY(!flag);
    // The list starts with entries so that the test can see it being emptied. A caller that
    // ignores the false return must not go on with ports left over from an earlier call.
    QList<int> ports{1, 2};
    QVERIFY(!t->GetSfpPortList(index, ports));
    QVERIFY(ports.isEmpty());
    ports = {1};
    QVERIFY(!t->GetQsfpPortList(index, ports));
    QVERIFY(ports.isEmpty());
    // "Q3M" selects a colour on row 58, and the port, level, link and status codes below give
    // images on real rows. An empty result therefore comes from the index.
    QCOMPARE(t->GetVariantName(index, QStringLiteral("Q3M")), QString());
    QCOMPARE(t->GetPowerSavingText(index, 1), QString());
    QCOMPARE(t->GetDeviceIconPath(index, QString()), QString());
    QCOMPARE(t->GetPanelImagePath(index, QString(), true), QString());
    QCOMPARE(t->GetErrorPortImagePath(index, 1, 0), QString());
    QCOMPARE(t->GetWarningPortImagePath(index, 1, 0), QString());
    QCOMPARE(t->GetLinkSpeedImagePath(index, 1, 0, 6), QString());
    QCOMPARE(t->GetBandwidthImagePath(index, 1, 0, 3, 6, false), QString());
    QCOMPARE(t->GetPoeImagePath(index, 1, 4, 0), QString());
    // The second address is one above the first, which row 58 accepts as its virtual controller.
    // The next check uses an offset of 8, the first module address on row 57.
    QVERIFY(!t->IsVirtualControllerMac(index, Mac(1, 1), Mac(1, 2)));
    QVERIFY(!t->IsWirelessModuleMac(index, Mac(1, 1), Mac(1, 9)));
}

// ---- All rows at once ------------------------------------------------------------

void TestAddDeviceInfo::rowInvariants()
{
    const CAddDeviceInfoManager *t = Table();
    // A default-constructed record serves as the reference for rows without a model, so a changed
    // default in StAddDeviceInfo is followed here, except for the values written out as literals
    // below.
    const StAddDeviceInfo defaults;
    // Rows whose SFP uplinks are numbered right after the LAN ports they
    // count (the port count leaves the uplinks out).
    const QSet<int> uplinksAboveCount{1, 2, 3, 4, 25, 26, 27};

    for (int i = 0; i < CAddDeviceInfoManager::kRowCount; ++i) {
        // Each row stores its own index, and that must equal its position. A row inserted or moved
        // without renumbering shows up here first.
        const StAddDeviceInfo row = t->GetDeviceInfo(i);
        const QByteArray where = "row " + QByteArray::number(i);
        QVERIFY2(row.m_index == i, where);

        // Row 0 and the rows from kDanteIndex on describe no model. They must stay at their
        // defaults with an empty name, no ports and no image lists, and they skip the model checks
        // below, which they could not pass.
        if (i == 0 || i >= CAddDeviceInfoManager::kDanteIndex) {
            QVERIFY2(row.m_modelName.isEmpty() && row.m_category == defaults.m_category
                         && row.m_groupId == defaults.m_groupId && row.m_portCount == 0
                         && row.m_iconImageList.isEmpty() && row.m_panelImageList.isEmpty()
                         && row.m_fwUpdateGate == defaults.m_fwUpdateGate
                         && row.m_switchNameGate == defaults.m_switchNameGate
                         && row.m_aliveCheckTarget && row.m_powerSavingKind == 2
                         && row.m_poeMaxSupplyPower == 70.0
                         && row.m_poeDefaultRemainingPower == 63.0,
                     where);
            continue;
        }

        QVERIFY2(!row.m_modelName.isEmpty(), where);
        QVERIFY2(row.m_category == 0 || row.m_category == 2, where);
        QVERIFY2(row.m_groupId >= 0 && row.m_groupId <= 21, where);
        QVERIFY2(row.m_portCount > 0, where);

        // Port lists stay within the unit's ports (SFP uplinks of the rows
        // above sit right after the counted ports).
        const int n = row.m_portCount;
        for (int p : row.m_sfpPortList) {
            // The listed rows may go four ports past their count. Row 27 has SFP ports 25 to 28,
            // so with a count of 24 the limit is 28. On the other rows the uplinks are part of the
            // count and the limit is the count itself.
            const int limit = uplinksAboveCount.contains(i) ? n + 4 : n;
            QVERIFY2(p >= 1 && p <= limit, where + " sfp " + QByteArray::number(p));
        }
        for (int p : row.m_qsfpPortList) {
            QVERIFY2(p >= 1 && p <= n, where);
            // A port belongs to one list only. The image accessors choose different picture sets
            // for SFP and QSFP ports, so a port in both would have no clear answer.
            QVERIFY2(!row.m_sfpPortList.contains(p), where);
        }
        for (int p : row.m_noPoeSupplyPortList)
            QVERIFY2(p >= 1 && p <= n, where);
        // Besides port numbers of the unit, this list may hold 1000 or 1001. Code that walks it
        // must not take each entry for a port.
        for (int p : row.m_reversedPortList)
            QVERIFY2(p == 1000 || p == 1001 || (p >= 1 && p <= n), where);
        // 0xFFFF means that the row has no shared port. Any other value must be in the SFP list,
        // because a shared port can act as an SFP port.
        if (row.m_firstSharedPort != 0xFFFF)
            QVERIFY2(row.m_sfpPortList.contains(row.m_firstSharedPort), where);

        // Colour lists run in parallel.
        QVERIFY2(row.m_colorPrefixList.size() == row.m_colorModelNameList.size(), where);
        // One position selects the prefix, the model name, the icon and the panel of a colour, so
        // the four lists need equal lengths. A single colour would leave nothing to choose, hence
        // at least two.
        if (!row.m_colorModelNameList.isEmpty()) {
            QVERIFY2(row.m_colorModelNameList.size() >= 2, where);
            QVERIFY2(row.m_iconImageList.size() == row.m_colorModelNameList.size(), where);
            QVERIFY2(row.m_panelImageList.size() == row.m_colorModelNameList.size(), where);
            // A variant name is the base name, an underscore and a suffix, as in "VNA658_B" on row
            // 58.
            for (const QString &name : row.m_colorModelNameList)
                QVERIFY2(name.startsWith(row.m_modelName + QLatin1Char('_')), where);
        } else {
            QVERIFY2(row.m_iconImageList.size() == 1, where);
            // Without colours there is one panel, or two when the radio flag chooses between them,
            // as on row 65. A third image or a missing second one would leave list and flag out of
            // step.
            QVERIFY2(row.m_panelImageList.size() == (row.m_radioPanelSwitch ? 2 : 1), where);
        }

        // Gates are one of their words or a revision.
        QVERIFY2(row.m_fwUpdateGate == QLatin1String("disable")
                     || row.m_fwUpdateGate == QLatin1String("enable")
                     || IsRevisionText(row.m_fwUpdateGate),
                 where + " " + row.m_fwUpdateGate.toUtf8());
        QVERIFY2(row.m_switchNameGate == QLatin1String("hidden")
                     || row.m_switchNameGate == QLatin1String("show")
                     || IsRevisionText(row.m_switchNameGate),
                 where + " " + row.m_switchNameGate.toUtf8());
        // A revision gate is only meaningful when it is consulted.
        if (IsRevisionText(row.m_fwUpdateGate))
            QVERIFY2(row.m_fwUpdateGateEnabled, where);
        // The firmware code range fits the code (one byte of slack, see the
        // deliberate quirks).
        if (!row.m_fwModelCode.isEmpty()) {
            // Both ends are inclusive, hence the plus one. A range of 0 to 11 spans 12 bytes,
            // which passes for an 11-character code because one additional byte is tolerated.
            const int span = row.m_fwModelCodeEnd - row.m_fwModelCodeStart + 1;
            QVERIFY2(span == row.m_fwModelCode.size() || span == row.m_fwModelCode.size() + 1, where);
        }

        // Every image name of the row resolves to a real image.
        QStringList variants = row.m_colorModelNameList;
        // The empty name stands for a device whose colour is not known. It is also the only entry
        // for rows without colours, so the loop below runs at least once per model row.
        variants << QString();
        for (const QString &variant : variants) {
            QVERIFY2(ImageResolves(t->GetDeviceIconPath(i, variant)), where + " icon");
            QVERIFY2(ImageResolves(t->GetPanelImagePath(i, variant, false)), where + " panel");
            QVERIFY2(ImageResolves(t->GetPanelImagePath(i, variant, true)), where + " panel");
        }
        // Checks the names as stored, in addition to the paths that the accessors pick, so an
        // entry that no accessor call above returned is still loaded.
        for (const QString &name : row.m_iconImageList + row.m_panelImageList)
            QVERIFY2(ImageResolves(kRoot + name), where + " " + name.toUtf8());
    }
    // Rows 66 and 67 have empty icon lists and still get an icon from the accessor. Row 0 is left
    // out because its icon path lies outside kRoot and ImageResolves would reject it.
    QVERIFY(ImageResolves(t->GetDeviceIconPath(66, QString())));
    QVERIFY(ImageResolves(t->GetDeviceIconPath(67, QString())));
}

void TestAddDeviceInfo::deliberateQuirks()
{
    // These values look like slips and are kept on purpose; a change here
    // must be a decision, not a tidy-up.
    const CAddDeviceInfoManager *t = Table();
    // Row 2 repeats row 1's name and is never found by it; only the icon differs.
    QCOMPARE(t->GetDeviceInfo(2).m_modelName, t->GetDeviceInfo(1).m_modelName);
    // The first match wins, so the icon of row 2 is reached only by index.
    QCOMPARE(t->GetIndex(QStringLiteral("TZN7-8")), 1);
    QVERIFY(t->GetDeviceIconPath(1, QString()) != t->GetDeviceIconPath(2, QString()));
    QCOMPARE(t->GetPanelImagePath(1, QString(), false), t->GetPanelImagePath(2, QString(), false));
    // Row 24's default remaining PoE power is above its maximum.
    QCOMPARE(t->GetPoeMaxSupplyPower(24), 240.0f);
    QCOMPARE(t->GetPoeDefaultRemainingPower(24), 363.0f);
    // Rows 7, 9 and 29: a 12-byte range for an 11-character code.
    for (int row : {7, 9, 29}) {
        // 0 to 11 is 12 bytes for 11 characters. This is the slack that rowInvariants tolerates;
        // if these rows change, that check can become strict.
        QCOMPARE(t->GetFwModelCode(row).size(), 11);
        QCOMPARE(t->GetFwModelCodeStart(row), 0);
        QCOMPARE(t->GetFwModelCodeEnd(row), 11);
    }
    // Row 3's reversed ports skip 9 and 11.
    QCOMPARE(t->GetDeviceInfo(3).m_reversedPortList,
             (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16}));
    // Access points: category 2, VLAN method 0, no bandwidth tab or list
    // columns, still alive-check targets.
    for (int row = 57; row <= 65; ++row) {
        QCOMPARE(t->GetCategory(row), 2);
        QCOMPARE(t->GetVlanIdGetType(row), 0);
        QVERIFY(!t->IsBandwidthTabVisible(row));
        // The column flag and the target flag are separate: these rows show no alive-check column
        // and yet are alive-check targets, so neither value may be derived from the other.
        QVERIFY(!t->IsAliveCheckColumnVisible(row) && !t->IsPowerColumnVisible(row)
                && !t->IsPoePauseColumnVisible(row));
        QVERIFY(t->IsAliveCheckTarget(row));
    }
}

// ---- Ports -----------------------------------------------------------------------

void TestAddDeviceInfo::portPredicates_data()
{
    QTest::addColumn<QString>("predicate");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("port");
    // Read by the SFP and QSFP checks only; the reversed and PoE cases pass 0 as a filler.
    QTest::addColumn<int>("medium");
    QTest::addColumn<bool>("expected");
    // Combo ports count as SFP only while the SFP side is in use.
    QTest::newRow("sfp combo copper") << "sfp" << 7 << 21 << 0 << false;
    QTest::newRow("sfp combo fibre") << "sfp" << 7 << 21 << 1 << true;
    // A port number also carries its unit, in steps of 200: 221 is port 21 of unit 2, and 417
    // below is port 17 of unit 3. The row lists hold plain port numbers, so the unit part has to
    // be taken off before the comparison.
    QTest::newRow("sfp combo unit 2") << "sfp" << 7 << 221 << 1 << true;
    QTest::newRow("sfp combo below list") << "sfp" << 7 << 20 << 1 << false;
    QTest::newRow("sfp fixed any medium") << "sfp" << 26 << 17 << 0 << true;
    QTest::newRow("sfp fixed medium 1") << "sfp" << 26 << 17 << 1 << true;
    QTest::newRow("sfp fixed unit 3") << "sfp" << 26 << 417 << 0 << true;
    QTest::newRow("sfp copper port") << "sfp" << 26 << 16 << 1 << false;
    // Medium 2 is neither of the two values used elsewhere, and a shared port then does not count
    // as SFP. On row 7 it takes medium 1 to make port 21 one.
    QTest::newRow("sfp shared row 44") << "sfp" << 44 << 9 << 2 << false;
    QTest::newRow("sfp negative port") << "sfp" << 26 << -1 << 0 << false;
    QTest::newRow("qsfp") << "qsfp" << 53 << 29 << 0 << true;
    QTest::newRow("qsfp unit 2") << "qsfp" << 53 << 230 << 0 << true;
    // The two predicates exclude each other: port 29 is QSFP and not SFP, and port 28 in the next
    // case is not QSFP.
    QTest::newRow("qsfp not sfp") << "sfp" << 53 << 29 << 1 << false;
    QTest::newRow("qsfp sfp port") << "qsfp" << 53 << 28 << 0 << false;
    QTest::newRow("even 2") << "reversed" << 5 << 2 << 0 << true;
    QTest::newRow("even 202") << "reversed" << 5 << 202 << 0 << true;
    QTest::newRow("even 402") << "reversed" << 5 << 402 << 0 << true;
    QTest::newRow("even 1") << "reversed" << 5 << 1 << 0 << false;
    // 201 is port 1 of unit 2. Row 5 turns its even ports, and the result must be the same in each
    // unit, as 2, 202 and 402 show.
    QTest::newRow("even 201") << "reversed" << 5 << 201 << 0 << false;
    QTest::newRow("all") << "reversed" << 8 << 3 << 0 << true;
    QTest::newRow("list 10") << "reversed" << 3 << 10 << 0 << true;
    QTest::newRow("list 9") << "reversed" << 3 << 9 << 0 << false;
    QTest::newRow("list 11") << "reversed" << 3 << 11 << 0 << false;
    // 216 is port 16 of unit 2, and 16 is in the list of row 3, while 9 and 11 are the gaps pinned
    // in deliberateQuirks.
    QTest::newRow("list 216") << "reversed" << 3 << 216 << 0 << true;
    QTest::newRow("none") << "reversed" << 10 << 2 << 0 << false;
    QTest::newRow("poe empty list") << "poe" << 1 << 3 << 0 << true;
    // The PoE list names the ports without supply, so an empty one means that no port is excluded,
    // not even an unlikely number such as 999.
    QTest::newRow("poe empty list 999") << "poe" << 16 << 999 << 0 << true;
    QTest::newRow("poe listed") << "poe" << 13 << 5 << 0 << false;
    // 205 reduces to port 5, which row 13 excludes; port 4 is not in its list and supplies power.
    QTest::newRow("poe listed unit 2") << "poe" << 13 << 205 << 0 << false;
    QTest::newRow("poe not listed") << "poe" << 13 << 4 << 0 << true;
}

// The predicate column picks the accessor. Any word not matched goes to IsPoeSupplyPort, so a new
// predicate needs a branch of its own before it is used in the data.
void TestAddDeviceInfo::portPredicates()
{
    QFETCH(QString, predicate);
    QFETCH(int, row);
    QFETCH(int, port);
    QFETCH(int, medium);
    QFETCH(bool, expected);
    const CAddDeviceInfoManager *t = Table();
    bool got = false;
    if (predicate == QLatin1String("sfp"))
        got = t->IsSfpPort(row, port, medium);
    else if (predicate == QLatin1String("qsfp"))
        got = t->IsQsfpPort(row, port, medium);
    else if (predicate == QLatin1String("reversed"))
        got = t->IsPortImageReversed(row, port);
    else
        got = t->IsPoeSupplyPort(row, port);
    QCOMPARE(got, expected);

    // The same list is passed on through the three calls. 99 must vanish, which shows that the
    // accessor replaces the contents instead of appending, and the four SFP ports must vanish
    // again when row 5 has none to offer.
    QList<int> list{99};
    QVERIFY(t->GetSfpPortList(27, list));
    QCOMPARE(list, (QList<int>{25, 26, 27, 28}));
    QVERIFY(!t->GetSfpPortList(5, list));
    QVERIFY(list.isEmpty());
    QVERIFY(t->GetQsfpPortList(56, list));
    QCOMPARE(list, (QList<int>{29, 30}));
}

// ---- Colour variants -------------------------------------------------------------

void TestAddDeviceInfo::colourVariants()
{
    const CAddDeviceInfoManager *t = Table();
    QVERIFY(t->HasColorVariants(58));
    QVERIFY(t->HasColorVariants(59));
    QVERIFY(!t->HasColorVariants(57));
    // Row 65 has two panel images but no colours; its second panel depends on the radio flag, so
    // the number of panels does not reveal colour variants.
    QVERIFY(!t->HasColorVariants(65));

    QCOMPARE(t->GetVariantName(58, QStringLiteral("Q3M0012345")), QStringLiteral("VNA658_B"));
    // The prefix is matched without regard to case, unlike the model name check further down.
    QCOMPARE(t->GetVariantName(58, QStringLiteral("q3m0012345")), QStringLiteral("VNA658_B"));
    QCOMPARE(t->GetVariantName(58, QStringLiteral("Q3H0012345")), QStringLiteral("VNA658_W"));
    // A text that matches no prefix, or an empty one, falls back to the white variant instead of
    // an empty name. Only a row without variants, such as 57, gives an empty string.
    QCOMPARE(t->GetVariantName(58, QStringLiteral("ZZZ")), QStringLiteral("VNA658_W"));
    QCOMPARE(t->GetVariantName(58, QString()), QStringLiteral("VNA658_W"));
    QCOMPARE(t->GetVariantName(59, QStringLiteral("Q8D1")), QStringLiteral("VNA796_B"));
    QCOMPARE(t->GetVariantName(57, QStringLiteral("Q3M1")), QString());

    QVERIFY(t->IsColorModelName(58, QStringLiteral("VNA658_B")));
    // Model names are compared exactly here, while GetDeviceIconPath below accepts the lower-case
    // spelling. The name must also belong to the row asked: the black variant of row 59 is refused
    // on row 58.
    QVERIFY(!t->IsColorModelName(58, QStringLiteral("vna658_b")));
    QVERIFY(!t->IsColorModelName(58, QStringLiteral("VNA796_B")));
    QVERIFY(!t->IsColorModelName(57, QStringLiteral("VNA867")));

    QCOMPARE(t->GetDeviceIconPath(58, QStringLiteral("VNA658_B")), kRoot + "icon-vna658B.png");
    QCOMPARE(t->GetDeviceIconPath(58, QStringLiteral("vna658_b")), kRoot + "icon-vna658B.png");
    QCOMPARE(t->GetDeviceIconPath(58, QStringLiteral("VNA658_W")), kRoot + "icon-vna658.png");
    QCOMPARE(t->GetDeviceIconPath(58, QString()), kRoot + "icon-vna658.png");
    QCOMPARE(t->GetPanelImagePath(58, QStringLiteral("VNA658_B"), false), kRoot + "panel_vna658-B.png");
    // The radio flag is set here and the panel still follows the colour, because row 59 has
    // colours. Only a row such as 65 uses the flag.
    QCOMPARE(t->GetPanelImagePath(59, QStringLiteral("VNA796_B"), true), kRoot + "panel_vna796-B.png");
    // The radio-3 panel switch chooses by the radio flag instead.
    QCOMPARE(t->GetPanelImagePath(65, QString(), false), kRoot + "panel_vna697.png");
    QCOMPARE(t->GetPanelImagePath(65, QString(), true), kRoot + "panel_vna697_6g.png");
}

// ---- Gates and texts ---------------------------------------------------------------

void TestAddDeviceInfo::switchNameGate_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<bool>("visible");
    // Row 30: "Rev.2.04.10".
    QTest::newRow("30 equal") << 30 << "Rev.2.04.10" << true;
    QTest::newRow("30 last field newer") << 30 << "Rev.2.04.11" << true;
    QTest::newRow("30 middle newer") << 30 << "Rev.2.05.00" << true;
    QTest::newRow("30 major newer") << 30 << "Rev.3.00.00" << true;
    // One below the gate in the last field is already refused, while the equal revision above is
    // accepted, so the gate is inclusive.
    QTest::newRow("30 last field older") << 30 << "Rev.2.04.09" << false;
    // Fields count from left to right: 3 is below 4 in the middle field, so the 99 after it must
    // not help. The next case shows the same for the first field.
    QTest::newRow("30 middle older") << 30 << "Rev.2.03.99" << false;
    QTest::newRow("30 major older") << 30 << "Rev.1.99.99" << false;
    QTest::newRow("30 empty") << 30 << "" << false;
    // Row 4: "Rev.2.03.14"; row 37: "Rev.4.01.28".
    QTest::newRow("4 equal") << 4 << "Rev.2.03.14" << true;
    QTest::newRow("4 older") << 4 << "Rev.2.03.13" << false;
    QTest::newRow("37 newer") << 37 << "Rev.4.01.29" << true;
    QTest::newRow("37 older") << 37 << "Rev.4.01.27" << false;
    // "show" and "hidden" ignore the revision, but an empty one hides.
    QTest::newRow("show") << 17 << "Rev.0.00.01" << true;
    // An empty revision is refused before the gate word is looked at, so even "show" does not
    // display the setting for a device whose revision has not been read.
    QTest::newRow("show empty") << 17 << "" << false;
    QTest::newRow("hidden") << 1 << "Rev.9.99.99" << false;
    // The default gate hides the setting, so a device without a model does not offer it whatever
    // revision it reports.
    QTest::newRow("default row") << 0 << "Rev.9.99.99" << false;
}

void TestAddDeviceInfo::switchNameGate()
{
    QFETCH(int, row);
    QFETCH(QString, revision);
    QFETCH(bool, visible);
    QCOMPARE(Table()->IsSwitchNameSettingVisible(row, revision), visible);
}

void TestAddDeviceInfo::powerSavingText_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected");
    // The expected text begins with a line break, so it forms a line of its own when added to
    // other text.
    const QString head = QStringLiteral("\n省電力機能：");
    QTest::newRow("on/off 1") << 1 << 1 << head + QStringLiteral("有効");
    QTest::newRow("on/off 0") << 1 << 0 << head + QStringLiteral("無効");
    // Three outcomes need to be kept apart: a known state gives the heading and a word, an
    // unhandled state such as 2 gives the heading alone, and state -1 or a row without this
    // feature gives no text at all.
    QTest::newRow("on/off 2") << 1 << 2 << head;
    // The same state number reads differently by row: 0 means disabled on row 1 and normal mode on
    // row 14.
    QTest::newRow("mode 0") << 14 << 0 << head + QStringLiteral("ノーマルモード");
    QTest::newRow("mode 1") << 14 << 1 << head + QStringLiteral("エコノミーモード");
    QTest::newRow("no line") << 10 << 1 << QString();
    QTest::newRow("unknown state") << 1 << -1 << QString();
}

void TestAddDeviceInfo::powerSavingText()
{
    QFETCH(int, row);
    QFETCH(int, state);
    QFETCH(QString, expected);
    QCOMPARE(Table()->GetPowerSavingText(row, state), expected);
}

// ---- Images --------------------------------------------------------------------------

void TestAddDeviceInfo::imagePaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("medium");
    QTest::addColumn<int>("a"); // link code, usage level or PoE status
    QTest::addColumn<int>("b"); // link code of the bandwidth image
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("expected"); // "" or a name under the root; "<root>" the bare root

    // A leading "=" marks a complete path that is compared as it stands, since this icon lies
    // outside the common root. Without the mark, imagePaths puts kRoot in front of the name.
    QTest::newRow("icon row 0") << "icon" << 0 << 0 << 0 << 0 << 0 << false << "=icon/A00_default.png";
    QTest::newRow("icon dante") << "icon" << 66 << 0 << 0 << 0 << 0 << false << "icon_Dante.png";
    QTest::newRow("icon unknown") << "icon" << 67 << 0 << 0 << 0 << 0 << false << "icon_unknowndevice.png";
    QTest::newRow("panel row 0") << "panel" << 0 << 0 << 0 << 0 << 0 << false << "";
    QTest::newRow("panel dante") << "panel" << 66 << 0 << 0 << 0 << 0 << false << "";
    QTest::newRow("panel unknown") << "panel" << 67 << 0 << 0 << 0 << 0 << false << "";

    // Row 5 turns its even ports, so port 1 takes the upward picture and port 2 the downward one.
    // Row 1 takes the "_mini" pictures instead.
    QTest::newRow("error up") << "error" << 5 << 1 << 0 << 0 << 0 << false << "abnormal_upward.png";
    QTest::newRow("error down") << "error" << 5 << 2 << 0 << 0 << 0 << false << "abnormal_down.png";
    QTest::newRow("error small sfp") << "error" << 1 << 9 << 0 << 0 << 0 << false << "mmf_!_mini.png";
    QTest::newRow("error small reversed") << "error" << 1 << 3 << 0 << 0 << 0 << false << "abnormal_down_mini.png";
    QTest::newRow("error qsfp") << "error" << 53 << 29 << 0 << 0 << 0 << false << "qsfp28_!.png";
    // The same port of row 7 gives an SFP picture with medium 1 and a copper picture with medium
    // 0, so callers must pass the medium in use.
    QTest::newRow("error combo fibre") << "error" << 7 << 22 << 1 << 0 << 0 << false << "sfp_!.png";
    QTest::newRow("error combo copper") << "error" << 7 << 22 << 0 << 0 << 0 << false << "abnormal_down.png";
    QTest::newRow("warning up") << "warning" << 5 << 1 << 0 << 0 << 0 << false << "abnormal_up_ylw.png";
    QTest::newRow("warning small sfp") << "warning" << 1 << 9 << 0 << 0 << 0 << false << "sfp_!_ylw_mini.png";
    QTest::newRow("warning qsfp") << "warning" << 53 << 30 << 0 << 0 << 0 << false << "qsfp28_!_ylw.png";

    // Link code 0 means no link and gives the bare root, not an empty string.
    QTest::newRow("link none") << "link" << 5 << 1 << 0 << 0 << 0 << false << "<root>";
    QTest::newRow("link 10M") << "link" << 5 << 1 << 0 << 3 << 0 << false << "link_color_10base.png";
    QTest::newRow("link 100M") << "link" << 5 << 1 << 0 << 4 << 0 << false << "link_color_100base.png";
    QTest::newRow("link 1G") << "link" << 5 << 1 << 0 << 6 << 0 << false << "link_color_1000base_t.png";
    QTest::newRow("link 1G small") << "link" << 1 << 1 << 0 << 6 << 0 << false << "link_color_1000base_t_mini.png";
    QTest::newRow("link 2.5G") << "link" << 5 << 1 << 0 << 9 << 0 << false << "link_color_2.5gbase_t.png";
    // Code 11 gives the same picture as GetErrorPortImagePath does for this port.
    QTest::newRow("link 11") << "link" << 5 << 1 << 0 << 11 << 0 << false << "abnormal_upward.png";
    // Codes without a picture for the port type end in one common fallback, even on a row with
    // large ports. Code 8 is such a case on copper, yet on a QSFP port it selects the stack link
    // picture below.
    QTest::newRow("link 8") << "link" << 5 << 1 << 0 << 8 << 0 << false << "mmf_1000_mini.png";
    QTest::newRow("link 12") << "link" << 5 << 1 << 0 << 12 << 0 << false << "mmf_1000_mini.png";
    QTest::newRow("link sfp 10G") << "link" << 7 << 21 << 1 << 7 << 0 << false << "sfp_color_10g.png";
    QTest::newRow("link sfp 25G") << "link" << 53 << 25 << 0 << 13 << 0 << false << "sfp_color_25g.png";
    QTest::newRow("link sfp other") << "link" << 53 << 25 << 0 << 6 << 0 << false << "sfp_color_1000base.png";
    QTest::newRow("link sfp small 10G") << "link" << 1 << 9 << 0 << 7 << 0 << false << "link_color_sfp_10g_mini.png";
    QTest::newRow("link sfp small other") << "link" << 1 << 9 << 0 << 6 << 0 << false << "mmf_1000_mini.png";
    QTest::newRow("link qsfp stack") << "link" << 53 << 29 << 0 << 8 << 0 << false << "qsfp28_color_stack-link.png";
    QTest::newRow("link qsfp 100G") << "link" << 53 << 29 << 0 << 16 << 0 << false << "qsfp28_color_100g.png";
    QTest::newRow("link qsfp other") << "link" << 53 << 29 << 0 << 6 << 0 << false << "mmf_1000_mini.png";

    // Level 0 selects the picture for 5, and levels 1 to 10 select ten times the level: 3 gives 30
    // and 10 gives 100. Level 11 is past the end and gets the fallback picture.
    QTest::newRow("bw up") << "bw" << 5 << 1 << 0 << 0 << 6 << false << "bandwidth_up_5.png";
    QTest::newRow("bw down") << "bw" << 5 << 2 << 0 << 10 << 6 << false << "bandwidth_down_100.png";
    QTest::newRow("bw sfp") << "bw" << 53 << 26 << 0 << 3 << 7 << false << "sfp_bandwidth_30.png";
    QTest::newRow("bw qsfp") << "bw" << 53 << 30 << 0 << 4 << 16 << false << "qsfp28_bandwidth_40.png";
    QTest::newRow("bw small sfp") << "bw" << 1 << 9 << 0 << 1 << 6 << false << "sfp_bandwidth_up_10_mini.png";
    QTest::newRow("bw small down") << "bw" << 1 << 2 << 0 << 2 << 6 << false << "bandwidth_down_20_mini.png";
    QTest::newRow("bw level too high") << "bw" << 5 << 1 << 0 << 11 << 6 << false << "mmf_1000_mini.png";
    // The link code is looked at before the level: with code 0 or 11 the level of 3 has no effect,
    // and the result is the bare root or the error picture of the port type.
    QTest::newRow("bw no link") << "bw" << 5 << 1 << 0 << 3 << 0 << false << "<root>";
    QTest::newRow("bw link 11") << "bw" << 5 << 1 << 0 << 3 << 11 << false << "abnormal_upward.png";
    QTest::newRow("bw sfp no link") << "bw" << 53 << 26 << 0 << 3 << 0 << false << "<root>";
    QTest::newRow("bw sfp link 11") << "bw" << 53 << 26 << 0 << 3 << 11 << false << "sfp_!.png";
    // A stopped port overrides both level and link code. A copper port also uses the SFP stop
    // picture, and only QSFP ports have their own.
    QTest::newRow("bw stopped") << "bw" << 5 << 1 << 0 << 3 << 6 << true << "sfp_color_stop.png";
    QTest::newRow("bw stopped qsfp") << "bw" << 53 << 29 << 0 << 3 << 6 << true << "qsfp28_color_stop.png";

    // The class follows from the status in two runs: status 2 to 6 less 2, so 6 is class 4, and
    // status 18 to 21 less 13, so 21 is class 8.
    QTest::newRow("poe class0") << "poe" << 13 << 1 << 0 << 2 << 0 << false << "poe_class0.png";
    QTest::newRow("poe class4") << "poe" << 13 << 1 << 0 << 6 << 0 << false << "poe_class4.png";
    QTest::newRow("poe class5") << "poe" << 13 << 1 << 0 << 18 << 0 << false << "poe_class5.png";
    QTest::newRow("poe class8") << "poe" << 13 << 1 << 0 << 21 << 0 << false << "poe_class8.png";
    // Status 4 is class 2, and the "_r" suffix comes from row 8, which turns its ports.
    QTest::newRow("poe reversed") << "poe" << 8 << 1 << 0 << 4 << 0 << false << "poe_class2_r.png";
    QTest::newRow("poe stop") << "poe" << 13 << 1 << 0 << 14 << 0 << false << "poe_stop.png";
    QTest::newRow("poe stop reversed") << "poe" << 9 << 2 << 0 << 0 << 0 << false << "poe_stop_r.png";
    // With medium 1 the stop picture is the SFP one. An SFP port, as in the row 34 case below,
    // shows it even for status 4, which would otherwise be a class picture.
    QTest::newRow("poe stop fibre") << "poe" << 13 << 1 << 1 << 17 << 0 << false << "sfp_color_stop.png";
    QTest::newRow("poe irregular") << "poe" << 13 << 1 << 0 << 12 << 0 << false << "poe_irregular.png";
    // Status 1 and a status above 21 draw nothing, and so does a row without PoE control whatever
    // the status. These give an empty string, in contrast to the bare root used for a port without
    // a link.
    QTest::newRow("poe not supplied") << "poe" << 13 << 1 << 0 << 1 << 0 << false << "";
    QTest::newRow("poe above 21") << "poe" << 13 << 1 << 0 << 22 << 0 << false << "";
    QTest::newRow("poe sfp port") << "poe" << 34 << 9 << 1 << 4 << 0 << false << "sfp_color_stop.png";
    QTest::newRow("poe no control") << "poe" << 5 << 1 << 0 << 4 << 0 << false << "";
}

// The kind column selects the accessor, and anything unmatched goes to GetPoeImagePath. That
// accessor takes the status before the medium, the reverse of the link and bandwidth calls.
void TestAddDeviceInfo::imagePaths()
{
    QFETCH(QString, kind);
    QFETCH(int, row);
    QFETCH(int, port);
    QFETCH(int, medium);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, stopped);
    QFETCH(QString, expected);
    const CAddDeviceInfoManager *t = Table();
    QString got;
    if (kind == QLatin1String("icon"))
        got = t->GetDeviceIconPath(row, QString());
    else if (kind == QLatin1String("panel"))
        got = t->GetPanelImagePath(row, QString(), false);
    else if (kind == QLatin1String("error"))
        got = t->GetErrorPortImagePath(row, port, medium);
    else if (kind == QLatin1String("warning"))
        got = t->GetWarningPortImagePath(row, port, medium);
    else if (kind == QLatin1String("link"))
        got = t->GetLinkSpeedImagePath(row, port, medium, a);
    else if (kind == QLatin1String("bw"))
        got = t->GetBandwidthImagePath(row, port, medium, a, b, stopped);
    else
        got = t->GetPoeImagePath(row, port, a, medium);

    // The marks have to be tested before the plain name, since the last branch would put the root
    // in front of them. QString compares null and empty as equal, so an empty expectation accepts
    // either.
    if (expected.startsWith(QLatin1Char('=')))
        QCOMPARE(got, expected.mid(1));
    else if (expected == QLatin1String("<root>"))
        QCOMPARE(got, kRoot);
    else if (expected.isEmpty())
        QCOMPARE(got, QString());
    else
        QCOMPARE(got, kRoot + expected);
}

void TestAddDeviceInfo::everyAccessorImageResolves()
{
    // Whatever the accessors can name for any row, port and code is a real
    // image; the bare root (no image) and "" (nothing to draw) are allowed.
    const CAddDeviceInfoManager *t = Table();
    QSet<QString> seen;
    // A path is noted before it is loaded, so each distinct image is decoded once and a broken one
    // is reported once. The check macro returns from the lambda only, so the loops go on and list
    // further broken images in the same run.
    auto check = [&](const QString &path) {
        if (path.isEmpty() || path == kRoot || seen.contains(path))
            return;
        seen.insert(path);
        QVERIFY2(ImageResolves(path), qPrintable(path));
    };
    // Row 0 and the rows from kDanteIndex on have no ports and are left out.
    for (int row = 1; row < CAddDeviceInfoManager::kDanteIndex; ++row) {
        // Four more ports than the count, to reach the SFP uplinks that some rows number after
        // their LAN ports. On other rows these are ports the unit lacks, and the answer must still
        // be a real image or none.
        const int ports = t->GetPortCount(row) + 4;
        for (int port = 1; port <= ports; ++port) {
            for (int medium = 0; medium <= 1; ++medium) {
                check(t->GetErrorPortImagePath(row, port, medium));
                check(t->GetWarningPortImagePath(row, port, medium));
                // The codes run from below 0 to past 16, the highest link code used in
                // imagePaths_data, and the level loop likewise goes one step beyond 0 and 10.
                // Fallback branches are thus checked as well as regular ones.
                for (int code = -1; code <= 17; ++code) {
                    check(t->GetLinkSpeedImagePath(row, port, medium, code));
                    for (int level = -1; level <= 11; ++level) {
                        check(t->GetBandwidthImagePath(row, port, medium, level, code, false));
                        check(t->GetBandwidthImagePath(row, port, medium, level, code, true));
                    }
                }
                for (int status = -1; status <= 23; ++status)
                    check(t->GetPoeImagePath(row, port, status, medium));
            }
        }
    }
    // Without this, accessors that return only empty strings or the bare root would pass, since
    // the check skips both.
    QVERIFY(seen.size() > 100);
}

// ---- Access-point sub-addresses -------------------------------------------------------

void TestAddDeviceInfo::accessPointSubAddresses_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("ap");
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<bool>("expected");
    // A virtual controller address equals that of the access point except for the last byte, which
    // is exactly one higher: 0x10 gives 0x11. The same address, an offset of 2 or another fifth
    // byte does not count.
    QTest::newRow("vc plus one") << "vc" << 58 << Mac(5, 0x10) << Mac(5, 0x11) << true;
    QTest::newRow("vc plus two") << "vc" << 58 << Mac(5, 0x10) << Mac(5, 0x12) << false;
    QTest::newRow("vc itself") << "vc" << 58 << Mac(5, 0x10) << Mac(5, 0x10) << false;
    QTest::newRow("vc other prefix") << "vc" << 58 << Mac(5, 0x10) << Mac(6, 0x11) << false;
    // 0xFF plus one must not wrap to 0x00, because the true next address would have a different
    // fifth byte. 0xFE to 0xFF is the last pair that matches.
    QTest::newRow("vc no wrap at FF") << "vc" << 58 << Mac(5, 0xFF) << Mac(5, 0x00) << false;
    QTest::newRow("vc FE to FF") << "vc" << 58 << Mac(5, 0xFE) << Mac(5, 0xFF) << true;
    QTest::newRow("vc model without") << "vc" << 57 << Mac(5, 0x10) << Mac(5, 0x11) << false;
    // Five bytes are no complete address, so the answer is false instead of a read past the end.
    QTest::newRow("vc short mac") << "vc" << 58 << QByteArray(5, 1) << QByteArray(5, 1) << false;

    QTest::newRow("module +7") << "module" << 57 << Mac(5, 0x10) << Mac(5, 0x17) << false;
    // Module addresses start 8 above the access point. With range 1 they end at offset 23, so 0x10
    // covers 0x18 to 0x27; with range 2 they end at offset 31, which is 0x2F. The cases on either
    // side pin both limits.
    QTest::newRow("module +8") << "module" << 57 << Mac(5, 0x10) << Mac(5, 0x18) << true;
    QTest::newRow("module +23") << "module" << 57 << Mac(5, 0x10) << Mac(5, 0x27) << true;
    QTest::newRow("module +24 range 1") << "module" << 57 << Mac(5, 0x10) << Mac(5, 0x28) << false;
    QTest::newRow("module +24 range 2") << "module" << 62 << Mac(5, 0x10) << Mac(5, 0x28) << true;
    QTest::newRow("module +31 range 2") << "module" << 62 << Mac(5, 0x10) << Mac(5, 0x2F) << true;
    QTest::newRow("module +32 range 2") << "module" << 62 << Mac(5, 0x10) << Mac(5, 0x30) << false;
    QTest::newRow("module other prefix") << "module" << 57 << Mac(5, 0x10) << Mac(4, 0x18) << false;
    QTest::newRow("module no range") << "module" << 5 << Mac(5, 0x10) << Mac(5, 0x18) << false;
    // Near the top of the last byte the window ends at 0xFF: the module
    // addresses past it carry into the fifth byte, so a same-prefix address
    // at the bottom is not one of them.
    QTest::newRow("module top +8") << "module" << 57 << Mac(5, 0xF0) << Mac(5, 0xF8) << true;
    QTest::newRow("module top FF") << "module" << 57 << Mac(5, 0xF0) << Mac(5, 0xFF) << true;
    QTest::newRow("module wrap 00") << "module" << 57 << Mac(5, 0xF0) << Mac(5, 0x00) << false;
    QTest::newRow("module wrap 07") << "module" << 57 << Mac(5, 0xF0) << Mac(5, 0x07) << false;
    // 0xFF plus 8 is 0x107. Its low byte is 0x07, but the carry belongs in the fifth byte, so an
    // address with an unchanged fifth byte is no match.
    QTest::newRow("module ap FF") << "module" << 63 << Mac(5, 0xFF) << Mac(5, 0x07) << false;
}

// Both predicates take the access point first and the other address second. The order matters,
// because the offset is counted upwards from the first.
void TestAddDeviceInfo::accessPointSubAddresses()
{
    QFETCH(QString, check);
    QFETCH(int, row);
    QFETCH(QByteArray, ap);
    QFETCH(QByteArray, other);
    QFETCH(bool, expected);
    if (check == QLatin1String("vc"))
        QCOMPARE(Table()->IsVirtualControllerMac(row, ap, other), expected);
    else
        QCOMPARE(Table()->IsWirelessModuleMac(row, ap, other), expected);
}

TZN_TEST_GUILESS_MAIN(TestAddDeviceInfo)
#include "tst_add_device_info.moc"
