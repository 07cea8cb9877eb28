/*
 * Turns packed status words and parsed bulk answers into the codes, texts and records the program
 * works with. The word decoders cut bit fields out of one 32-bit value, mostly mapping unknown
 * codes to a fallback; several read the same bits, so the caller must know which decoder fits a
 * word. The bulk converters copy elements field by field, and the peripheral one needs its
 * environment blocks before its module blocks. The last two functions pick one unit from a stored
 * unit status table and read a single value from it.
 */
#include "port_status_word.h"

#include "tzn_standard_c_lib.h"

namespace {

// Unsigned, so that right shifts fill with zeros and word >> 24 stays within 0 to 255 even if the
// element holds a negative integer.
quint32 Word(const StBulkElement &element)
{
    return static_cast<quint32>(element.Integer());
}

qint32 Int32(const StBulkElement &element)
{
    return static_cast<qint32>(element.Integer());
}

QList<qint32> Int32List(const QList<StBulkElement> &elements)
{
    QList<qint32> values;
    values.reserve(elements.size());
    for (const StBulkElement &element : elements)
        values.append(Int32(element));
    return values;
}

// A text field of the answer: its octets up to the first NUL byte.
QByteArray TextBytes(const StBulkElement &element, int maxBytes)
{
    QByteArray bytes = ElementOctets(element).left(maxBytes);
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

// Callers pass their own __LINE__, which tells an unknown environment word from an unknown module
// entry, since both log the same function name.
void LogUnknownPeripheralId(int line, unsigned id)
{
    OutputDebugLog(QString::asprintf("[ERR][%s][%d] UnknownPeripheralID:0x%02X",
                                     "ConvertExtFuncToPeripheralInfo", line, id));
}

// One environment word of a unit (temperature or fan) into record.
void DecodeEnvironmentWord(quint32 word, StPeripheralInfo &record)
{
    // The top byte tells the kind. Temperature 0x01200033 has code 2 in bits 20 to 23, magnitude
    // 25 in bits 1 to 8, and bit 0 set, so the level is -25. Fan 0x02130BB8 is fan 2, as the field
    // counts from 0, with value 3000, and the 3 in bits 16 to 18 marks it failed.
    const unsigned id = word >> 24;
    if (id == 1) {
        record.m_code = static_cast<int>((word >> 20) & 0xF);
        const int magnitude = static_cast<int>((word >> 1) & 0xFF);
        // 255 means "not reported" and keeps its value whatever the sign bit.
        record.m_level = (magnitude < 255 && (word & 1)) ? -magnitude : magnitude;
    } else if (id == 2) {
        const int fan = static_cast<int>((word >> 20) & 0xF) + 1;
        record.m_slotValueList.append(qMakePair(fan, static_cast<quint16>(word & 0xFFFF)));
        // Nothing here sets m_state back, so one failed fan marks the whole unit whatever later
        // words say.
        if (((word >> 16) & 0x7) == 3)
            record.m_state = 1; // this fan has failed
    } else {
        LogUnknownPeripheralId(__LINE__, id);
    }
}

// The typed entries of one unit of a module block into record's module list.
void DecodeModuleEntries(const QList<StBulkPeripheralEntry> &entries, StPeripheralInfo &record)
{
    for (const StBulkPeripheralEntry &entry : entries) {
        const qint64 type = entry.m_type.Integer();
        if (type == 1 || type == 2)
            continue;
        if (type != 3) {
            LogUnknownPeripheralId(__LINE__, static_cast<unsigned>(type) & 0xFF);
            continue;
        }
        const QList<StBulkElement> &f = entry.m_fieldList;
        if (f.size() < 11) // the parser guarantees eleven; never read past them
            continue;
        StPeripheralModuleInfo module;
        module.m_number = Int32(f.at(0));
        module.m_name = ConvertDeviceTextToString(TextBytes(f.at(1), StBulkElement::kValueAreaSize));
        module.m_text2 = ConvertDeviceTextToString(TextBytes(f.at(2), StBulkElement::kValueAreaSize));
        for (int i = 0; i < 7; ++i)
            module.m_values[static_cast<size_t>(i)] = Int32(f.at(3 + i));
        module.m_statusText = ConvertPeripheralModuleStatusText(f.at(10).Integer());
        record.m_moduleList.append(module);
    }
}

// The unit entry of unit status table 2 that the detail record selects: the
// first with the selected unit's id, else the first of all.
const StUnitStatusEntry *SelectedUnit(const StModelDetailInfo &detail)
{
    const StUnitStatusTable &table = detail.m_unitStatusTable2;
    if (table.m_value3 <= 1 || table.m_unitList.isEmpty())
        return nullptr;
    // A flag of 0 looks for unit id 2, a flag of 1 for id 3. The pointer returned leads into
    // detail's own list, so it must not outlive that list or a change to it.
    const int wanted = detail.m_selectFlag + 2;
    for (const StUnitStatusEntry &entry : table.m_unitList) {
        if (entry.m_unitId == wanted)
            return &entry;
    }
    return &table.m_unitList.first();
}

} // namespace

// ---- Status word decoders ------------------------------------------------------

int ConvertExtFuncToLinkStatus(quint32 word)
{
    const int value = static_cast<int>(word & 0xFF);
    return value <= 11 ? value : 0;
}

int ConvertExtFuncToPortSpeed(quint32 word)
{
    // The speed code is the top seven bits, so bit 24 is not part of it: 0x0C000000 gives 6 and
    // returns 4.
    switch (word >> 25) {
    case 1:
        return 0;
    case 3:
    case 4:
        return 2;
    case 5:
        return 5;
    case 6:
        return 4;
    case 7:
        return 6;
    case 8:
        return 7;
    case 9:
        return 9;
    case 10:
        return 10;
    case 13:
        return 13;
    case 14:
        return 14;
    case 15:
        return 15;
    case 16:
        return 16;
    default: {
        // With no listed speed code the low byte decides: 0x0000000B has link value 11 and returns
        // 8, while 0x00000001 returns 11.
        const quint32 link = word & 0xFF;
        return (link == 6 || link == 11) ? 8 : 11;
    }
    }
}

int ConvertExtFuncToPoeFunction(quint32 word)
{
    const int value = static_cast<int>(word & 0xF);
    return value <= 2 ? value : 0;
}

int ConvertExtFuncToPoeStatus(quint32 word)
{
    const int value = static_cast<int>((word >> 16) & 0xFF);
    return (value == 15 || value >= 22) ? 15 : value;
}

// The low 16 bits are signed tenths: 0x009A is 154 and gives 15.4. The step through qint16 makes
// 0xFFFF -0.1 instead of 6553.5.
double ConvertExtFuncToPoeSupplyPower(quint32 word)
{
    return static_cast<qint16>(static_cast<quint16>(word & 0xFFFF)) / 10.0;
}

// True means the word is not usable. ConvertExtFuncToComboPortStatus does not make this check
// itself.
bool IsExtFuncComboStatusInvalid(quint32 word)
{
    const quint32 value = (word >> 16) & 0xFF;
    return value != 17 && value != 18 && value != 19;
}

int ConvertExtFuncToComboPortStatus(quint32 word)
{
    switch (word & 0xFF) {
    case 4:
        return 2;
    case 5:
        return 1;
    default:
        return 0;
    }
}

// Takes a result of ConvertExtFuncToPoeStatus, not a raw word. The two ranges join into 1 to 9: 6
// gives 5 and 18 gives 6, while 15 falls to 0.
int ConvertPoeStatusToPoeClass(int poeStatus)
{
    if (poeStatus >= 2 && poeStatus <= 6)
        return poeStatus - 1;
    if (poeStatus >= 18 && poeStatus <= 21)
        return poeStatus - 12;
    return 0;
}

// ---- Bulk answers to records ---------------------------------------------------

int ConvertExtFuncToUnitStatusTable(const StBulkPortAll &answer, StUnitStatusTable &table)
{
    // Cleared before the empty check, so an empty answer leaves a blank table and still returns 0.
    table = StUnitStatusTable();
    if (answer.isEmpty())
        return 0;
    const StBulkPortAllGroup &group = answer.first();
    table.m_value1 = Int32(group.m_header[0]);
    table.m_value2 = Int32(group.m_header[1]);
    table.m_value3 = Int32(group.m_header[2]);
    table.m_value4 = Int32(group.m_header[3]);
    table.m_value5 = Int32(group.m_header[4]);
    table.m_list = Int32List(group.m_firstList);
    for (const StBulkPortAllUnit &unit : group.m_unitList) {
        StUnitStatusEntry entry;
        entry.m_unitId = Int32(unit.m_unitId);
        entry.m_countA = Int32(unit.m_countA);
        entry.m_countB = Int32(unit.m_countB);
        entry.m_listA = Int32List(unit.m_listA);
        entry.m_listB = Int32List(unit.m_listB);
        table.m_unitList.append(entry);
    }
    return 0;
}

int ConvertExtFuncToFuncInfo(const StBulkSettingInfo &answer, StModelFuncInfo &funcInfo)
{
    // Stops at the smaller count, so neither side is overrun; slots past the answer's values are
    // left as they were.
    for (int i = 0; i < StModelFuncInfo::kValueCount && i < StBulkSettingInfo::kValueCount; ++i)
        funcInfo.SetValue(i, Int32(answer.m_values[static_cast<size_t>(i)]));
    return 0;
}

// Units are appended and stackInfo is not cleared first, so pass a fresh record. Only the first
// group is read.
int ConvertExtFuncToStackInfoList(const StBulkStackInfo &answer, StStackInfo &stackInfo)
{
    if (answer.isEmpty())
        return 0;
    const StBulkStackGroup &group = answer.first();
    stackInfo.m_value1 = Int32(group.m_header[0]);
    stackInfo.m_value2 = Int32(group.m_header[1]);
    stackInfo.m_value3 = Int32(group.m_header[2]);
    for (const StBulkStackMember &member : group.m_memberList) {
        const auto &v = member.m_values;
        StStackUnitInfo unit;
        unit.m_unitNo = Int32(v[0]);
        unit.m_value2 = Int32(v[1]);
        unit.m_value3 = Int32(v[2]);
        unit.m_text1 = TextBytes(v[3], 64);
        QByteArray mac = ElementOctets(v[4]).left(6);
        mac.append(QByteArray(6 - mac.size(), '\0')); // always a 6-byte address
        unit.m_macAddr = mac;
        unit.m_text2 = TextBytes(v[5], 64);
        unit.m_value7 = Int32(v[6]);
        unit.m_value8 = Int32(v[7]);
        unit.m_value9 = Int32(v[8]);
        stackInfo.m_unitList.append(unit);
    }
    return 0;
}

int ConvertExtFuncToPeripheralInfo(const StBulkPeripheralAll *answer, QList<StPeripheralInfo> *out)
{
    if (!answer || !out)
        return -1;
    out->clear();
    for (const StBulkPeripheralBlock &block : *answer) {
        const qint64 kind = block.m_type.Integer();
        if (kind == 1) {
            for (const StBulkPeripheralUnit &unit : block.m_unitList) {
                StPeripheralInfo record;
                record.m_unitId = Int32(unit.m_unitId);
                record.m_state = 0;
                record.m_level = 0;
                record.m_code = 0;
                for (const StBulkElement &word : unit.m_valueList)
                    DecodeEnvironmentWord(Word(word), record);
                out->append(record);
            }
        } else if (kind == 2) {
            // The n-th unit of a module block belongs to the n-th record.
            for (int n = 0; n < block.m_unitList.size(); ++n) {
                // Records come only from kind 1 blocks, so a module unit with no record yet at its
                // position is dropped; block order matters.
                if (n >= out->size())
                    break;
                DecodeModuleEntries(block.m_unitList.at(n).m_entryList, (*out)[n]);
            }
        }
    }
    return 0;
}

QString ConvertPeripheralModuleStatusText(qint64 statusBits)
{
    // The lowest set bit wins: 0x0C has bits 2 and 3 and gives "Failed(Out)", and bit 0 gives
    // "Powered" whatever else is set. Bits 5 to 7 give an empty text, not "None".
    for (int bit = 0; bit <= 13; ++bit) {
        if (!(statusBits & (qint64(1) << bit)))
            continue;
        switch (bit) {
        case 1:
            return QStringLiteral("Failed(In)");
        case 2:
            return QStringLiteral("Failed(Out)");
        case 3:
            return QStringLiteral("Failed(Temp)");
        case 4:
            return QStringLiteral("Failed(FAN)");
        case 5:
        case 6:
        case 7:
            return QString();
        case 8:
            return QStringLiteral("No AC-cable");
        case 9:
            return QStringLiteral("Wrong module");
        default: // 0, 10, 11, 12, 13
            return QStringLiteral("Powered");
        }
    }
    return QStringLiteral("None");
}

// ---- Values of unit status table 2 ---------------------------------------------

bool GetPoeSupplyStateFromDetail(const StModelDetailInfo &detail, int &state)
{
    const StUnitStatusEntry *unit = SelectedUnit(detail);
    // On false, state keeps the caller's old value.
    if (!unit || unit->m_listA.size() <= 1)
        return false;
    state = unit->m_listA.at(1);
    return true;
}

bool GetPoeMaxSupplyPowerFromDetail(const StModelDetailInfo &detail, int funcValue4, double &watts)
{
    // Bit 1 of funcValue4 must be set before the table is consulted at all. The stored number is
    // in tenths, so 3700 gives 370.0 watts.
    if (!(funcValue4 & 0x2))
        return false;
    const StUnitStatusEntry *unit = SelectedUnit(detail);
    if (!unit || unit->m_listA.size() <= 2)
        return false;
    watts = unit->m_listA.at(2) / 10.0;
    return true;
}
