/*
 * Gathers stateless helpers that check, convert and format MAC and IPv4 addresses, firmware
 * revisions, stack port numbers, comma-separated text and text from devices, and that handle
 * logging, checksums and the firmware header. Raw bytes travel in QByteArray, and bad input comes
 * back as an empty value, an unchanged text, false or -1. Lookups by device go from the MAC
 * through the registered store to a model number, and from there into the CAddDeviceInfoManager
 * table; with no store the model counts as unknown. The only state kept between calls is a
 * per-thread time prefix for log lines and the one-time registration of the key resource.
 */
#include "tzn_standard_c_lib.h"

#include "add_device_info.h"
#include "event_code_table.h"
#include "main_window_services.h"
#include "device_info_store.h"
#include "tzn_device_records.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtDebug>

#include <array>
#include <cstring>
#include <limits>

// The shipped header key table lives in a resource of this static library;
// its initialiser has to be named from here or the linker drops it.
static void InitFwHeaderKeyResource()
{
    // Q_INIT_RESOURCE must be used outside any namespace, so this function stands ahead of the
    // anonymous one.
    Q_INIT_RESOURCE(fw_header_key);
}

namespace {
const char kModuleName[] = "common\\tzn_standard_c_lib";
// Both the override file and the built-in table must have exactly this size; it is also the
// longest header DescrambleFwHeader accepts.
constexpr int kFwHeaderKeySize = 512;
// Distance between the port numbers of neighbouring stack units: unit 1 starts at 0, unit 2 at
// 200, unit 3 at 400, unit 4 at 600.
constexpr int kStackPortBaseStep = 200;
constexpr int kMaxStackUnits = 4;

// The three values go into one arg() call, so a percent sign in the file name cannot be taken for
// a later placeholder. The reason follows as a log line of its own.
void LogIllegalMemoryAccess(const char *callerFile, int callerLine, const QString &error)
{
    OutputDebugLog(QStringLiteral("!!!!!! Illegal memory access. !!!!!! call %1 from %2:L%3")
                       .arg(QString::fromLatin1(kModuleName),
                            QString::fromLocal8Bit(callerFile ? callerFile : ""),
                            QString::number(callerLine)));
    OutputDebugLog(error);
}

// Reads a field as hexadecimal; a field that does not convert gives 0.
unsigned HexField(const QString &text)
{
    // Empty text and values above 32 bits fail to convert too. The result cannot tell a bad field
    // from a real 0, so callers that care check the digits first, as ConvertStringToMacAddress
    // does.
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 16);
    return ok ? value : 0u;
}

// Accepts ASCII digits only; QChar::isDigit would also let digits of other scripts through.
bool IsHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Two hexadecimal digits at pos, nothing else.
bool IsHexPair(const QString &text, int pos)
{
    return pos >= 0 && pos + 1 < text.size() && IsHexDigit(text.at(pos)) && IsHexDigit(text.at(pos + 1));
}

// Reads exactly 12 characters, so callers must check the length first. The separator goes before
// each pair but the first, which turns 12 characters into 17.
QString JoinPairs(const QString &text, QChar separator)
{
    QString result;
    for (int i = 0; i < 12; i += 2) {
        if (i)
            result += separator;
        result += text.midRef(i, 2);
    }
    return result;
}

// A decimal field of digits only; false when empty, not digits or above max.
bool DecimalField(const QByteArray &text, unsigned max, unsigned &value)
{
    if (text.isEmpty())
        return false;
    // The limit is tested after each digit, so v never passes max * 10 + 9 and cannot overflow
    // however long the text is. Leading zeros are accepted: "007" gives 7.
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > max)
            return false;
    }
    value = static_cast<unsigned>(v);
    return true;
}

// Compares two texts of decimal digits by value, whatever their length.
int CompareDecimalText(const QString &a, const QString &b)
{
    // Leading zeros go first, but one digit stays so that "000" still reads as "0". After that the
    // longer text is the larger number, and texts of equal length sort like their values: "010"
    // against "9" becomes "10" against "9" and gives 1.
    QString x = a;
    QString y = b;
    while (x.size() > 1 && x.startsWith(QLatin1Char('0')))
        x.remove(0, 1);
    while (y.size() > 1 && y.startsWith(QLatin1Char('0')))
        y.remove(0, 1);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

// Computed at compile time for the reflected CRC-32 polynomial, lowest bit first, which matches
// the right shift in UpdateCrc32; the two must change together.
constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();

// May be null while no store is registered, so callers have to check the pointer.
CDeviceInfoStore *Store()
{
    return CMainWindowServices::RegisteredStore();
}

int ModelNoOf(const QByteArray &mac)
{
    CDeviceInfoStore *store = Store();
    return store ? store->GetModelNo(mac) : CAddDeviceInfoManager::kUnknownIndex;
}

// Slot-module switches report their ports as summed from the modules, so the
// stack ports are not among them.
bool HasSlotModules(const StModelFuncInfo &func)
{
    return func.GetValue(2) == 2 && (func.GetValue(3) & 0x01) != 0;
}
} // namespace

// ---- Logging ---------------------------------------------------------------

Q_LOGGING_CATEGORY(lcTznDebug, "tzn.log", QtInfoMsg)

void OutputDebugLog(const QString &text)
{
    if (!IsDebugLogEnabled())
        return;
    // Reading the local time looks at the time-zone file on every call, and
    // debug lines come in bursts (the network comparison dumps every link
    // several times), so each thread keeps the text of the current second
    // and adds only the milliseconds. Zone offsets are whole minutes, so one
    // second of UTC is one second of local time.
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QString cachedPrefix;
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    // Rounds down for times before 1970 as well, which keeps the milliseconds within 0 to 999: -1
    // gives second -1 and 999 ms, where plain division would give second 0 and -1 ms.
    const qint64 second = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    if (second != cachedSecond) {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(second * 1000);
        cachedPrefix = now.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ')
                       + now.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('.');
        cachedSecond = second;
    }
    // The text is joined with + and not passed through arg(), so percent signs in it stay as they
    // are. The milliseconds are padded to three digits: 7 becomes "007".
    const QString line = cachedPrefix + QStringLiteral("%1").arg(msecs - second * 1000, 3, 10, QLatin1Char('0'))
                         + QLatin1Char(' ') + text;
    // The default message handler writes the line in the local 8-bit encoding.
    qCDebug(lcTznDebug).noquote() << line;
}

// The file name is appended directly to the folder, so subFolder has to end with a slash or be
// empty. The text is written without an added line break. Returns 0, or -1 when the folder, the
// opening or the writing fails.
int OutputLogFile(const QString &subFolder, const QString &fileName, const QString &text)
{
    const QString folder = GetFolderPath(3) + QLatin1Char('/') + subFolder;
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        TZN_LOG_ERR(QStringLiteral("QDir::mkpath"), -1);
        return -1;
    }
    QFile file(folder + fileName);
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        TZN_LOG_ERR(QStringLiteral("QFile::open"), -1);
        return -1;
    }
    QByteArray data;
    // One byte-order mark at the start of the file, not one per append.
    if (file.size() == 0)
        data.append("\xEF\xBB\xBF", 3);
    data.append(text.toUtf8());
    // Flushing before the result is taken brings out errors that buffered data would otherwise
    // show only on closing.
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    if (!written) {
        TZN_LOG_ERR(QStringLiteral("QFile::write"), -1);
        return -1;
    }
    return 0;
}

// ---- Folders ---------------------------------------------------------------

QString GetFolderPath(int kind)
{
    // Kinds 3 and 4 are subfolders of kind 1. Only the path is built here; the folder may not
    // exist yet, which is why OutputLogFile creates it. An unknown kind gives an empty string.
    switch (kind) {
    case 0:
        return QCoreApplication::applicationDirPath();
    case 1:
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    case 2:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case 3:
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/log");
    case 4:
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/result");
    default:
        return QString();
    }
}

// ---- Checked memory helpers ------------------------------------------------

int TznMemcpy(void *dst, size_t dstSize, const void *src, size_t copySize,
              const char *callerFile, int callerLine)
{
    // Stays empty only on the path that copies and returns 0. Otherwise the first failed check is
    // logged, nothing is written to dst and the result is -1; a copy size of 0 counts as a failure
    // too. For example, 6 bytes into an area of 4 are refused as a whole, not cut to 4.
    QString error;
    if (dst && src) {
        if (dstSize == 0) {
            error = QStringLiteral("_DstSize:0");
        } else if (copySize == 0) {
            error = QStringLiteral("_CopySize:0");
        } else if (dstSize < copySize) {
            error = QStringLiteral("_CopySize is greater than _DstSize. _DstSize : %1 _CopySize : %2")
                        .arg(static_cast<qulonglong>(dstSize))
                        .arg(static_cast<qulonglong>(copySize));
        } else {
            // Sizes checked above; memmove also copes with overlapping areas.
            std::memmove(dst, src, copySize);
            return 0;
        }
    } else {
        QString leading;
        if (src) {
            // The source's leading bytes as text, never beyond the copy size
            // and kept short for the log.
            const char *bytes = static_cast<const char *>(src);
            const size_t n = strnlen(bytes, qMin<size_t>(copySize, 64));
            leading = QString::fromLocal8Bit(bytes, static_cast<int>(n));
        }
        error = QStringLiteral("_Dst:%1 _Src:%2 %3")
                    .arg(dst ? QStringLiteral("Not NULL") : QStringLiteral("NULL"),
                         src ? QStringLiteral("Not NULL") : QStringLiteral("NULL"), leading);
    }
    LogIllegalMemoryAccess(callerFile, callerLine, error);
    return -1;
}

// Returns dst on success and nullptr when dst is null or the size is 0. The size is taken on the
// caller's word, so it must not exceed the real area.
void *TznMemset(void *dst, int value, size_t size, const char *callerFile, int callerLine)
{
    if (!dst) {
        LogIllegalMemoryAccess(callerFile, callerLine, QStringLiteral("_Dst:NULL"));
        return nullptr;
    }
    if (size == 0) {
        LogIllegalMemoryAccess(callerFile, callerLine, QStringLiteral("_DstSize:0"));
        return nullptr;
    }
    std::memset(dst, value, size);
    return dst;
}

// ---- MAC addresses ---------------------------------------------------------

int ConvertMacBytesToByteArray(const unsigned char *mac, QByteArray &out)
{
    // Cleared before the check, so a failed call leaves no old address behind. A mac that is not
    // null must point to 6 readable bytes; the explicit length below keeps zero bytes in the
    // address.
    out.clear();
    if (!mac)
        return -1;
    out.append(reinterpret_cast<const char *>(mac), 6);
    return 0;
}

// The size has to be exactly 6, and out needs room for 6 bytes. On failure out keeps its old
// content.
int ConvertByteArrayToMacBytes(const QByteArray &in, unsigned char *out)
{
    if (!out || in.size() != 6)
        return -1;
    std::memcpy(out, in.constData(), 6);
    return 0;
}

bool IsMacAddressLength(const QByteArray &mac)
{
    return mac.size() == 6;
}

// Invalid means null, a length other than 6, or six zero bytes. Any other pattern passes,
// broadcast and multicast addresses included.
bool IsInvalidMacAddress(const unsigned char *mac, int length)
{
    if (!mac || length != 6)
        return true;
    for (int i = 0; i < 6; ++i) {
        if (mac[i] != 0)
            return false;
    }
    return true;
}

// An array that is not 6 bytes long comes back as plain hex without colons, whereas
// ConvertMacAddressToHexString returns an empty string for it.
QString ConvertMacAddressToString(const QByteArray &mac)
{
    return FormatMacAddressWithColon(QString::fromLatin1(mac.toHex()));
}

QString ConvertMacAddressToHexString(const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return QString();
    return QString::fromLatin1(mac.toHex());
}

// Takes 12 hex digits without separators; separated text has to go through
// RemoveMacAddressSeparator first. The check up front is needed because HexField would turn a bad
// pair into a 0 byte unnoticed.
QByteArray ConvertStringToMacAddress(const QString &text)
{
    if (!IsValidMacAddressString(text, false))
        return QByteArray();
    QByteArray mac;
    for (int i = 0; i < 12; i += 2)
        mac.append(static_cast<char>(HexField(text.mid(i, 2))));
    return mac;
}

// Goes by length alone: text of 12 characters is split into pairs without a look at the digits,
// anything else is returned unchanged.
QString FormatMacAddressWithColon(const QString &text)
{
    return text.size() == 12 ? JoinPairs(text, QLatin1Char(':')) : text;
}

QString FormatMacAddressWithHyphen(const QString &text)
{
    return text.size() == 12 ? JoinPairs(text, QLatin1Char('-')) : text;
}

// Works by position: of every three characters the first two are kept and the third is dropped,
// whatever it is. Text that is not 17 characters long is returned unchanged.
QString RemoveMacAddressSeparator(const QString &text)
{
    if (text.size() != 17)
        return text;
    QString result;
    for (int i = 0; i < 17; i += 3)
        result += text.midRef(i, 2);
    return result;
}

// The pairs start at 0, 3, ... 15 with separators and at 0, 2, ... 10 without. The characters
// between the pairs are not looked at, so colon and hyphen forms both pass.
bool IsValidMacAddressString(const QString &text, bool withSeparators)
{
    const int length = withSeparators ? 17 : 12;
    const int step = withSeparators ? 3 : 2;
    if (text.size() != length)
        return false;
    for (int i = 0; i < length; i += step) {
        if (!IsHexPair(text, i))
            return false;
    }
    return true;
}

// Empty while no main window services exist.
QByteArray GetPcMacAddress()
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetMacAddressNetworkIFArray() : QByteArray();
}

// Six bytes give pairs joined by underscores plus ".conf". Any other length gives the bare hex
// text without the extension, and an empty array an empty name.
QString CreateConfigFileNameFromMac(const QByteArray &mac)
{
    const QString hex = QString::fromLatin1(mac.toHex());
    if (!IsMacAddressLength(mac))
        return hex;
    return JoinPairs(hex, QLatin1Char('_')) + QStringLiteral(".conf");
}

QString CreateConfigFilePathFromMac(const QString &folder, const QByteArray &mac)
{
    return folder + QCoreApplication::translate("QWidget", "/") + CreateConfigFileNameFromMac(mac);
}

QString CreateConfigFileNameWithTime(const QString &folder)
{
    return folder + QCoreApplication::translate("QWidget", "/") + QStringLiteral("config_")
           + QDateTime::currentDateTime().toString(QCoreApplication::translate("QWidget", "yyyyMMddhhmmss"));
}

// ---- IPv4 addresses --------------------------------------------------------

int ConvertIpAddressStringToByteArray(const QByteArray &text, QByteArray &out)
{
    // Splitting keeps empty parts, so two dots in a row leave a part that DecimalField refuses.
    // out is assigned only after all four parts have passed and keeps its old value on failure.
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 4)
        return -1;
    QByteArray address;
    for (const QByteArray &part : parts) {
        unsigned value = 0;
        if (!DecimalField(part, 255, value))
            return -1;
        address.append(static_cast<char>(value));
    }
    out = address;
    return 0;
}

QString ConvertByteArrayToIpAddressString(const QByteArray &address)
{
    if (address.size() != 4)
        return QString();
    QStringList parts;
    // The cast matters where char is signed: byte 0xC0 has to print as 192, not as -64.
    for (char c : address)
        parts << QString::number(static_cast<unsigned char>(c));
    return parts.join(QLatin1Char('.'));
}

QString ExtractIpv4Address(const QString &answer)
{
    // The address is one of the blank-separated words, with or without a
    // prefix length; anything else in the answer (the VLAN id) is no address.
    const QStringList words = answer.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        const int slash = word.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            // A prefix outside 0 to 32 or with other characters rules out the whole word, and the
            // search goes on with the next one.
            unsigned prefix = 0;
            if (!DecimalField(word.mid(slash + 1).toLatin1(), 32, prefix))
                continue;
        }
        const QString address = slash >= 0 ? word.left(slash) : word;
        QByteArray bytes;
        // The text is rebuilt from the parsed bytes, so leading zeros vanish: a part "010" comes
        // back as "10". Characters outside Latin-1 turn into question marks and fail the digit
        // check.
        if (ConvertIpAddressStringToByteArray(address.toLatin1(), bytes) == 0)
            return ConvertByteArrayToIpAddressString(bytes);
    }
    return QString();
}

// ---- Firmware revisions ----------------------------------------------------

int CompareRevisionString(const QString &a, const QString &b)
{
    // Returns 2 when a is older than b, 3 when a is newer, and 0 when they are equal or cannot be
    // compared, so 0 alone does not prove equality. "Rev.1.9.0" against "Rev.1.10.0" is decided in
    // the second field, 9 against 10, and gives 2.
    if (a.isEmpty() || b.isEmpty())
        return 0;
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("Rev\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)")));
    const QRegularExpressionMatch ma = re.match(a);
    const QRegularExpressionMatch mb = re.match(b);
    // A text that does not match as a whole, for instance with a build number at its end, has
    // empty captures and so ends in 0.
    for (int field = 1; field <= 3; ++field) {
        const QString fa = ma.captured(field);
        const QString fb = mb.captured(field);
        if (fa.isEmpty() || fb.isEmpty())
            return 0;
        // Compared as numbers of any length, so no field can overflow.
        const int order = CompareDecimalText(fa, fb);
        if (order < 0)
            return 2;
        if (order > 0)
            return 3;
    }
    return 0;
}

namespace {
// The three revision bytes: the hex field between the first and second dot,
// and the first two hex digits after the second and after the third dot.
// Leaves the text after the third dot in *rest (where a build number follows).
QByteArray RevisionBytes(const QString &revision, QString *rest)
{
    // "Rev.1.04.12 (build 7)" is cut to "1.04.12 (build 7)", then "04.12 (build 7)", then "12
    // (build 7)", giving the bytes 01 04 12 in hex. The second and third fields are expected with
    // two digits. Fields that are absent or do not convert become 0, so the result is three bytes
    // long for any input.
    QString text = revision;
    int dot = text.indexOf(QLatin1Char('.'));
    text = dot >= 0 ? text.mid(dot + 1) : QString();
    dot = text.indexOf(QLatin1Char('.'));
    const unsigned b1 = HexField(dot >= 0 ? text.left(dot) : text);
    text = dot >= 0 ? text.mid(dot + 1) : QString();
    const unsigned b2 = HexField(text.left(2));
    dot = text.indexOf(QLatin1Char('.'));
    text = dot >= 0 ? text.mid(dot + 1) : QString();
    const unsigned b3 = HexField(text.left(2));
    QByteArray bytes;
    bytes.append(static_cast<char>(b1 & 0xFF));
    bytes.append(static_cast<char>(b2 & 0xFF));
    bytes.append(static_cast<char>(b3 & 0xFF));
    if (rest)
        *rest = text;
    return bytes;
}
} // namespace

QByteArray ConvertRevisionStringToBytes(const QString &revision)
{
    return RevisionBytes(revision, nullptr);
}

// Adds the build number as a fourth byte, 0 when there is none; the bytes then have the length
// IsSameRevisionBytes compares.
QByteArray ConvertRevisionBuildStringToBytes(const QString &revision)
{
    QString rest;
    QByteArray bytes = RevisionBytes(revision, &rest);
    // Skips the two digits of the third field and the blank after them, so "12 (build 7)" leaves
    // "(build 7)".
    rest = rest.mid(3);
    const QString marker = QStringLiteral("(build ");
    const int at = rest.indexOf(marker);
    unsigned build = 0;
    if (at >= 0) {
        QString number = rest.mid(at + marker.size());
        const int close = number.indexOf(QLatin1Char(')'));
        if (close >= 0)
            number = number.left(close);
        // The build number is read as hex as well and only its low 8 bits are kept: "1a2" gives
        // A2.
        build = HexField(number);
    }
    bytes.append(static_cast<char>(build & 0xFF));
    return bytes;
}

// Gives four bytes for any input, first pair first. Text that is too short is filled up with zero
// bytes: "12ab" becomes 12 AB 00 00. Characters after the eighth are ignored.
QByteArray ConvertHexStringToBytes4(const QString &hex)
{
    QByteArray bytes;
    for (int i = 0; i < 8; i += 2)
        bytes.append(static_cast<char>(HexField(hex.mid(i, 2)) & 0xFF));
    return bytes;
}

// True when a is older than b or equal to it. memcmp compares unsigned bytes from the first on,
// which fits the order of the revision fields; a fourth build byte plays no part. Both pointers
// need 3 readable bytes, and a null gives false.
bool IsRevisionNotNewer(const unsigned char *a, const unsigned char *b)
{
    if (!a || !b)
        return false;
    return std::memcmp(a, b, 3) <= 0;
}

// Compares the build byte too, so both sides need 4 readable bytes. Two null pointers do not count
// as equal.
bool IsSameRevisionBytes(const unsigned char *a, const unsigned char *b)
{
    if (!a || !b)
        return false;
    return std::memcmp(a, b, 4) == 0;
}

// Returns 0 when the model's gate lets the device through, 1 when it does not, and 2 when a
// comparison is needed but the device revision is empty. A gate text other than "disable" and
// "enable" is read as the lowest accepted revision: with "Rev.1.04.00", a device at "Rev.1.03.09"
// compares 01 04 00 with 01 03 09 and gets 1.
int CheckFwUpdateGate(const QString &deviceRevision, const QByteArray &mac)
{
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const int modelNo = ModelNoOf(mac);
    if (!table->IsFwUpdateGateEnabled(modelNo))
        return 1;
    const QString gate = table->GetFwUpdateGate(modelNo);
    if (gate == QLatin1String("disable"))
        return 1;
    if (gate == QLatin1String("enable"))
        return 0;
    // Tested after the two fixed words, because those decide without knowing the revision.
    if (deviceRevision.isEmpty())
        return 2;
    const QByteArray minimum = ConvertRevisionStringToBytes(gate);
    const QByteArray device = ConvertRevisionStringToBytes(deviceRevision);
    // The minimum goes first: the device passes when the minimum is not newer, so an equal
    // revision passes.
    return IsRevisionNotNewer(reinterpret_cast<const unsigned char *>(minimum.constData()),
                              reinterpret_cast<const unsigned char *>(device.constData()))
               ? 0
               : 1;
}

// ---- Stack port numbering --------------------------------------------------

int ConvertStackIdToPortBase(int stackId)
{
    // IDs 2 to 5 map to 0, 200, 400 and 600. Any other ID gives 0 as well, the same as ID 2, so
    // the result does not show whether the ID was valid.
    if (stackId < 2 || stackId > 5)
        return 0;
    return (stackId - 2) * kStackPortBaseStep;
}

// counts receives the LAN ports of each unit, offsets the running total up to and including that
// unit. Two 28-port units in an active stack give counts 26, 26 and offsets 26, 52. The record may
// be null, which counts as having no slot modules; names after the fourth are ignored.
void CalcStackPortCountList(const StModelDataInfo *record, const QStringList &unitModelNames,
                            int stackStatus, QList<int> &counts, QList<int> &offsets)
{
    counts.clear();
    offsets.clear();
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const bool slotModules = record && HasSlotModules(record->GetFuncInfo());
    const int units = qMin(unitModelNames.size(), kMaxStackUnits);
    for (int i = 0; i < units; ++i) {
        // The test for at least 2 ports below keeps a count of 0 or 1 from turning negative.
        int count = table->GetPortCount(table->GetIndex(unitModelNames.at(i)));
        // The two stack ports of each unit are not LAN ports.
        if (!slotModules && stackStatus != 0 && count >= 2)
            count -= 2;
        counts.append(count);
    }
    int total = 0;
    for (int count : counts) {
        total += count;
        offsets.append(total);
    }
}

void GetStackPortCountList(const StModelDataInfo &record, QList<int> &counts, QList<int> &offsets)
{
    CalcStackPortCountList(&record, record.GetModuleNameList(), record.GetStackStatus(), counts, offsets);
}

// Turns a port counted through the whole stack into the 200-step numbering, using the lists from
// CalcStackPortCountList. With offsets 26, 52, port 30 lies in the second unit and becomes 200 +
// 30 - 26 = 204. Lists of different length, or a port above the last total, return the port
// unchanged.
int ConvertPortNumberToStackPortNumber(int port, const QList<int> &counts, const QList<int> &offsets)
{
    if (counts.size() != offsets.size())
        return port;
    const int units = qMin(counts.size(), kMaxStackUnits);
    for (int i = 0; i < units; ++i) {
        if (counts.at(i) == 0 || port > offsets.at(i))
            continue;
        if (i == 0)
            return port;
        return i * kStackPortBaseStep + port - offsets.at(i - 1);
    }
    return port;
}

// Writes a port in 200-step numbering as "unit.port", 204 as "2.4". A plain number results only
// when the stack value is not 2, the port is at most 200 and the model has no stack support.
QString ConvertPortNumberToString(const QByteArray &mac, int port)
{
    StStackInfo stack;
    if (CDeviceInfoStore *store = Store())
        store->GetModelStackInfo(mac, stack);
    if (stack.GetValue2() == 2) {
        for (int unit = 1; unit <= kMaxStackUnits; ++unit) {
            const int base = (unit - 1) * kStackPortBaseStep;
            // The last unit has no upper bound, so 850 becomes "4.250".
            const bool belowNext = unit == kMaxStackUnits || port < unit * kStackPortBaseStep;
            if (base <= port && belowNext)
                return QStringLiteral("%1.%2").arg(unit).arg(port - base);
        }
    }
    if (port <= kStackPortBaseStep && !CAddDeviceInfoManager::GetInstance()->IsStackSupported(ModelNoOf(mac)))
        return QString::number(port);
    return QStringLiteral("%1.%2").arg(port / kStackPortBaseStep + 1).arg(port % kStackPortBaseStep);
}

// Reverses ConvertPortNumberToString: "2.4" gives 2 * 200 - 200 + 4 = 204, and a text without a
// dot is taken as the number itself. out changes only on success.
bool ConvertStringToPortNumber(const QString &text, int &out)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    bool ok = false;
    if (parts.size() == 1) {
        const int value = parts.at(0).toInt(&ok);
        if (!ok)
            return false;
        out = value;
        return true;
    }
    if (parts.size() != 2)
        return false;
    const int unit = parts.at(0).toInt(&ok);
    if (!ok)
        return false;
    const int port = parts.at(1).toInt(&ok);
    if (!ok)
        return false;
    // Computed in 64 bits because a large unit number times 200 would overflow int before the
    // range could be tested.
    const qint64 value = static_cast<qint64>(unit) * kStackPortBaseStep - kStackPortBaseStep + port;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(value);
    return true;
}

// ---- Text of the comma-separated files -------------------------------------

QString AddEscapeChar(const QString &text)
{
    // Puts a backslash before backslashes, quotes and commas, so a,b becomes a\,b.
    // RemoveEscapeChar undoes it; escaping the backslash itself is what makes that possible
    // without loss.
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char(','))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

QString RemoveEscapeChar(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\')) {
            // The character after a backslash is copied without being examined, so an escaped
            // backslash gives one backslash and does not start a new escape.
            ++i;
            if (i >= text.size())
                break; // a backslash at the very end is dropped
        }
        result += text.at(i);
    }
    return result;
}

bool RemoveDoubleQuotes(QString &text)
{
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one. Text without both quotes stays untouched.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return false;
    text = text.mid(1, text.size() - 2);
    return true;
}

// Replaces one for one, so the length stays the same; tabs and line breaks become spaces too.
QString ReplaceControlCharWithSpace(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char(' ');
    }
    return result;
}

QString FormatSpreadsheetCsvField(const QString &text)
{
    QString field = text;
    // Spreadsheets skip leading blanks and control characters before they
    // look for a formula, and names from the network may begin with them.
    int first = 0;
    while (first < field.size() && (field.at(first).isSpace() || field.at(first).category() == QChar::Other_Control))
        ++first;
    // A lone minus sign is left alone, as nothing follows it that could form a formula. The
    // apostrophe goes in before the quoting below and so ends up inside the quotes: =1,2 becomes
    // "'=1,2".
    const QChar lead = first < field.size() ? field.at(first) : QChar();
    if (lead == QLatin1Char('=') || lead == QLatin1Char('+') || lead == QLatin1Char('@')
        || (lead == QLatin1Char('-') && first + 1 < field.size()))
        field.prepend(QLatin1Char('\''));
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n'))
        || field.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added; the other way round would
        // double the outer ones too.
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

// ---- Text from the devices ------------------------------------------------

QString ConvertDeviceTextToString(const char *field, int size)
{
    if (!field || size <= 0)
        return QString();
    // A field may fill its whole size without a terminating zero, so the search is bounded by size
    // and the full length is used when none is found.
    const void *nul = std::memchr(field, 0, static_cast<size_t>(size));
    const int length = nul ? static_cast<int>(static_cast<const char *>(nul) - field) : size;
    return QString::fromUtf8(field, length);
}

QString ConvertDeviceTextToString(const QByteArray &field)
{
    return ConvertDeviceTextToString(field.constData(), field.size());
}

// Besides control characters this replaces the Unicode marks that embed, override or isolate text
// direction, since they can make a name appear in a different order than it is stored. Each
// becomes the visible replacement character, so the length stays the same.
QString ConvertToDisplayText(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            c = QChar(QChar::ReplacementCharacter);
    }
    return result;
}

// ---- Buffers, checksums and the firmware header ----------------------------

namespace {
int CopyBuffer(const unsigned char *buffer, QByteArray &out, int length)
{
    // buffer must not point into out, whose content is dropped here. After a failure out is empty;
    // length 0 succeeds even with a null buffer.
    out.clear();
    if (length < 0 || (!buffer && length > 0))
        return -1;
    if (length > 0)
        out.append(reinterpret_cast<const char *>(buffer), length);
    return 0;
}
} // namespace

int CopyBufferToByteArray2(const unsigned char *buffer, QByteArray &out, int length)
{
    return CopyBuffer(buffer, out, length);
}

int CopyBufferToByteArray3(const unsigned char *buffer, QByteArray &out, int length)
{
    return CopyBuffer(buffer, out, length);
}

// Works on the running value, so data can be fed in pieces by passing each result into the next
// call. Start with 0xFFFFFFFF and invert the final value, as CalcCrc32ToByteArray does.
uint32_t UpdateCrc32(uint32_t crc, const unsigned char *buffer, size_t length)
{
    if (!buffer)
        return crc;
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ buffer[i]) & 0xFFu];
    return crc;
}

int CalcCrc32ToByteArray(const unsigned char *buffer, QByteArray *out, int length)
{
    if (!buffer || !out || length < 0)
        return -1;
    // The value goes through hex text to get the highest byte first. Padding to eight digits is
    // needed because the pairs are read from the left: 0xABC becomes "00000abc" and then 00 00 0A
    // BC. Length 0 gives four zero bytes.
    const uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, buffer, static_cast<size_t>(length));
    *out = ConvertHexStringToBytes4(QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')));
    return 0;
}

// A file of the right size in the application data folder takes precedence over the built-in
// resource. It is looked up on each call, so a replaced file takes effect without a restart. An
// empty result means that no usable table was found.
QByteArray GetFwHeaderKeyTable()
{
    // The static makes the registration run once, and it has to happen before the ":/" path below
    // is opened.
    static const bool resourceReady = (InitFwHeaderKeyResource(), true);
    Q_UNUSED(resourceReady)

    const QString overridePath = GetFolderPath(1) + QStringLiteral("/fw_header_key.bin");
    if (QFile::exists(overridePath)) {
        QFile file(overridePath);
        if (file.open(QIODevice::ReadOnly)) {
            // Asking for one byte more than needed exposes a file that is too long: it yields 513
            // bytes and fails the size test.
            const QByteArray key = file.read(kFwHeaderKeySize + 1);
            if (key.size() == kFwHeaderKeySize)
                return key;
        }
        OutputDebugLog(QStringLiteral("GetFwHeaderKeyTable:L%1: %2 is not a %3-byte key table; "
                                      "the built-in table is used")
                           .arg(__LINE__)
                           .arg(overridePath)
                           .arg(kFwHeaderKeySize));
    }
    QFile builtIn(QStringLiteral(":/tzn/fw_header_key.bin"));
    if (!builtIn.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray key = builtIn.readAll();
    return key.size() == kFwHeaderKeySize ? key : QByteArray();
}

// Combines the buffer in place with the first bytes of the key table by XOR, so a second call on
// the same bytes restores the former content. A length of 0 or less succeeds without touching the
// buffer, even a null one.
int DescrambleFwHeader(unsigned char *buffer, int length)
{
    if (length > kFwHeaderKeySize)
        return -1;
    if (length <= 0)
        return 0;
    if (!buffer)
        return -1;
    const QByteArray key = GetFwHeaderKeyTable();
    // Checked before the loop, so a failure leaves the buffer unchanged.
    if (key.size() != kFwHeaderKeySize) {
        TZN_LOG_ERR(QStringLiteral("GetFwHeaderKeyTable"), -1);
        return -1;
    }
    for (int i = 0; i < length; ++i)
        buffer[i] ^= static_cast<unsigned char>(key.at(i));
    return 0;
}

// ---- Lookups ---------------------------------------------------------------

uint8_t IsEventCautionRegist(int32_t eventCode)
{
    // 255 means that the table has no row for the code. It is not 0, so callers must test for it
    // before using the result as a yes or no; IsEventHistoryRegist follows the same rule.
    const StTrapTableRow *row = FindTrapTableRowByEventCode(eventCode);
    return row ? row->m_cautionFlag : 255;
}

uint8_t IsEventHistoryRegist(int32_t eventCode)
{
    const StTrapTableRow *row = FindTrapTableRowByEventCode(eventCode);
    return row ? row->m_historyFlag : 255;
}

bool IsDetailUpdateTarget(const QByteArray &mac)
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    // Without services the mode counts as 0, so any device with a MAC is a target. Mode 1 rules
    // out all devices.
    const int mode = services ? services->GetDispSlavesMode() : 0;
    return mode != 1 && !mac.isEmpty();
}
