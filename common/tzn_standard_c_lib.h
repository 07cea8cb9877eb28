#ifndef TZN_STANDARD_C_LIB_H
#define TZN_STANDARD_C_LIB_H

// Free helper functions shared by the whole program: address and revision
// texts, stack port numbering, folders, logging, CRC-32, checked memory
// helpers and the escaping of the comma-separated files. The module keeps no
// state; every function may be called from any thread. Functions that can
// fail return 0 for success and -1 for failure unless said otherwise; parsers
// of outside text never read past their input and never throw.

#include "string_resource_common.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

struct StModelDataInfo;

// ---- Logging ---------------------------------------------------------------

// The developers' trace: every debug line of the program goes to this
// category, which is off unless QT_LOGGING_RULES turns it on
// ("tzn.log=true"), so a user who starts the monitor from a terminal sees
// warnings only.
Q_DECLARE_LOGGING_CATEGORY(lcTznDebug)

// True when debug lines are written; a caller that builds many lines (a
// dump) asks first, so that nothing is formatted only to be dropped.
inline bool IsDebugLogEnabled()
{
    return lcTznDebug().isDebugEnabled();
}

// One debug line: "yyyy/MM/dd HH:mm:ss.zzz <text>" in the category above.
void OutputDebugLog(const QString &text);

// Appends text (UTF-8) to GetFolderPath(3) + "/" + subFolder + fileName,
// creating the folder when missing; callers pass the sub-folder with a
// trailing "/". A byte-order mark is written only into a new or empty file.
// 0, or -1 when the folder or file cannot be made, opened or written.
int OutputLogFile(const QString &subFolder, const QString &fileName, const QString &text);

// "[ERR][<function>][<line>] <operation> Failed. (code:0x%08X)"
#define TZN_LOG_ERR(operation, code)                                                          \
    OutputDebugLog(QStringLiteral("[ERR][%1][%2] %3 Failed. (code:0x%4)")                     \
                       .arg(QString::fromLatin1(__func__), QString::number(__LINE__),         \
                            QString(operation),                                               \
                            QStringLiteral("%1")                                              \
                                .arg(static_cast<quint32>(code), 8, 16, QLatin1Char('0'))     \
                                .toUpper()))

// ---- Folders ---------------------------------------------------------------

// 0 application folder, 1 application data, 2 documents, 3 data + "/log",
// 4 data + "/result"; any other kind gives "". The application data folder
// follows the organisation and application names set by the main window.
QString GetFolderPath(int kind);

// ---- Checked memory helpers ------------------------------------------------

// Copies copySize bytes when both pointers are set and dstSize >= copySize > 0.
// On misuse copies nothing, writes two debug lines and returns -1.
int TznMemcpy(void *dst, size_t dstSize, const void *src, size_t copySize,
              const char *callerFile, int callerLine);
// Fills size bytes; on misuse writes two debug lines and returns nullptr.
void *TznMemset(void *dst, int value, size_t size, const char *callerFile, int callerLine);

#define TZN_MEMCPY(dst, dstSize, src, copySize) TznMemcpy((dst), (dstSize), (src), (copySize), __FILE__, __LINE__)
#define TZN_MEMSET(dst, value, size) TznMemset((dst), (value), (size), __FILE__, __LINE__)

// ---- MAC addresses ---------------------------------------------------------
// A MAC is a QByteArray of exactly 6 bytes, or 6 raw bytes.

// out becomes the 6 bytes; -1 (out emptied) when mac is null.
int ConvertMacBytesToByteArray(const unsigned char *mac, QByteArray &out);
// Copies the 6 bytes when in holds exactly 6; otherwise -1 and out unchanged.
int ConvertByteArrayToMacBytes(const QByteArray &in, unsigned char *out);
bool IsMacAddressLength(const QByteArray &mac);
// True when length is not 6, mac is null or all six bytes are zero.
bool IsInvalidMacAddress(const unsigned char *mac, int length);
// "0a:1b:2c:3d:4e:5f"; an array of another size gives its plain hex digits.
QString ConvertMacAddressToString(const QByteArray &mac);
// 12 lower-case hex digits; "" when the array is not 6 bytes.
QString ConvertMacAddressToHexString(const QByteArray &mac);
// 12 hex digits without separators -> 6 bytes; anything else gives "".
QByteArray ConvertStringToMacAddress(const QString &text);
// A 12-character text as six pairs joined by ":" / "-"; others unchanged.
QString FormatMacAddressWithColon(const QString &text);
QString FormatMacAddressWithHyphen(const QString &text);
// A 17-character text without its separators; others unchanged.
QString RemoveMacAddressSeparator(const QString &text);
// With separators: 17 characters, six hex pairs at 0, 3, ... 15 (the
// separators are not checked). Without: 12 hex digits.
bool IsValidMacAddressString(const QString &text, bool withSeparators);
// The MAC of the network interface chosen in the main window ("" when none).
QByteArray GetPcMacAddress();
// "0a_1b_2c_3d_4e_5f.conf"; an array of another size gives its hex digits.
QString CreateConfigFileNameFromMac(const QByteArray &mac);
QString CreateConfigFilePathFromMac(const QString &folder, const QByteArray &mac);
// folder + "/config_" + the local time as yyyyMMddhhmmss.
QString CreateConfigFileNameWithTime(const QString &folder);

// ---- IPv4 addresses --------------------------------------------------------

// "a.b.c.d" with four decimal numbers 0-255 -> 4 bytes; otherwise -1 and out
// unchanged.
int ConvertIpAddressStringToByteArray(const QByteArray &text, QByteArray &out);
// 4 bytes -> "a.b.c.d"; any other size gives "".
QString ConvertByteArrayToIpAddressString(const QByteArray &address);
// The IPv4 address in a switch's answer to the address read: the answer
// itself when it is "a.b.c.d", the address of an answer that carries the
// VLAN and the prefix ("1 192.168.10.1/24"), "" when it holds none (an empty
// answer, "dhcp"). The result is plain dotted decimal.
QString ExtractIpv4Address(const QString &answer);

// ---- Firmware revisions ----------------------------------------------------

// 2 when a is older than b, 3 when newer, 0 when equal or not comparable.
int CompareRevisionString(const QString &a, const QString &b);
// "Rev.2.00.16" -> 02 00 16 (fields read as hexadecimal; a bad field gives 0).
QByteArray ConvertRevisionStringToBytes(const QString &revision);
// The three bytes above plus the "(build N)" number (0 when absent).
QByteArray ConvertRevisionBuildStringToBytes(const QString &revision);
// 8 hexadecimal digits -> 4 bytes (a pair that does not convert gives 0).
QByteArray ConvertHexStringToBytes4(const QString &hex);
// a <= b comparing three unsigned bytes from the first.
bool IsRevisionNotNewer(const unsigned char *a, const unsigned char *b);
bool IsSameRevisionBytes(const unsigned char *a, const unsigned char *b);
// Firmware bulk-transfer gate of the device's model: 0 open, 1 closed,
// 2 undecided (the gate is a minimum revision and the device's is unknown).
int CheckFwUpdateGate(const QString &deviceRevision, const QByteArray &mac);

// ---- Stack port numbering --------------------------------------------------
// Unit k (1-4) of a stack has the port base (k - 1) * 200.

// Ids 2-5 give 0, 200, 400, 600; any other id gives 0.
int ConvertStackIdToPortBase(int stackId);
// Per-unit port counts and their running totals ("offsets") from the unit
// model names (at most 4). A stack's units lose their two stack ports unless
// the record says the switch has slot modules. record may be null.
void CalcStackPortCountList(const StModelDataInfo *record, const QStringList &unitModelNames,
                            int stackStatus, QList<int> &counts, QList<int> &offsets);
void GetStackPortCountList(const StModelDataInfo &record, QList<int> &counts, QList<int> &offsets);
// A serial port number 1..n mapped into the stack numbering.
int ConvertPortNumberToStackPortNumber(int port, const QList<int> &counts, const QList<int> &offsets);
// The display text of a port: "unit.port" on a stack, else the number.
QString ConvertPortNumberToString(const QByteArray &mac, int port);
// "2.4" gives 204, "7" gives 7; false (out unchanged) when a number does not
// convert or the result does not fit.
bool ConvertStringToPortNumber(const QString &text, int &out);

// ---- Text of the comma-separated files -------------------------------------

// A backslash before every backslash, double quote and comma.
QString AddEscapeChar(const QString &text);
// Each backslash dropped and the next character copied literally.
QString RemoveEscapeChar(const QString &text);
// Strips one pair of enclosing double quotes; false when there is none.
bool RemoveDoubleQuotes(QString &text);
// Every character below 32 or equal to 127 becomes a blank.
QString ReplaceControlCharWithSpace(const QString &text);
// One field of a CSV file that users open in a spreadsheet: a text that a
// spreadsheet would run as a formula ("=", "+", "@", or "-" followed by more
// text, at the start or after leading white space and control characters)
// gets a leading apostrophe; then a field holding a comma, a double quote or
// a line break is enclosed in double quotes, its quotes doubled (RFC 4180).
QString FormatSpreadsheetCsvField(const QString &text);

// ---- Text from the devices ------------------------------------------------

// A text field that a device sent: its bytes up to the first zero byte (the
// whole field when it has none), decoded as UTF-8; bytes that are no UTF-8
// become U+FFFD. Every text read from a switch is decoded here, so that a
// name reads the same whichever query brought it. A null field or a size
// <= 0 gives "".
QString ConvertDeviceTextToString(const char *field, int size);
QString ConvertDeviceTextToString(const QByteArray &field);
// The text as the tree, the device list and the combo boxes show it: C0
// controls, DEL and the bidirectional embeddings, overrides and isolates
// (U+202A-U+202E, U+2066-U+2069) become U+FFFD, so that a device's name
// cannot break a row or turn the text around it. Files keep the text as
// read; this is for display only.
QString ConvertToDisplayText(const QString &text);

// ---- Buffers, checksums and the firmware header ----------------------------

// out becomes the length bytes of buffer; -1 (out emptied) for a null buffer
// with a nonzero length or a negative length.
int CopyBufferToByteArray2(const unsigned char *buffer, QByteArray &out, int length);
int CopyBufferToByteArray3(const unsigned char *buffer, QByteArray &out, int length);
// One reflected CRC-32 (0xEDB88320) update per byte, without inversion.
uint32_t UpdateCrc32(uint32_t crc, const unsigned char *buffer, size_t length);
// The common CRC-32 of the buffer as 4 bytes, most significant first; -1 when
// buffer or out is missing or length is negative.
int CalcCrc32ToByteArray(const unsigned char *buffer, QByteArray *out, int length);
// XORs the first length bytes (at most 512) with the header key table;
// -1 and no change for a length above 512, 0 and no change for length <= 0.
int DescrambleFwHeader(unsigned char *buffer, int length);
// The 512-byte key table: the file "fw_header_key.bin" of the application
// data folder when it holds exactly 512 bytes, else the shipped default.
QByteArray GetFwHeaderKeyTable();

// ---- Lookups ---------------------------------------------------------------

// Caution flag (1 register, 0 remove) / history flag of the event code's row
// of the trap table; 255 when no row matches.
uint8_t IsEventCautionRegist(int32_t eventCode);
uint8_t IsEventHistoryRegist(int32_t eventCode);
// True when the main window is not showing the agent list and mac is set.
bool IsDetailUpdateTarget(const QByteArray &mac);

#endif // TZN_STANDARD_C_LIB_H
