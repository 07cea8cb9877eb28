#ifndef TZN_STANDARD_C_LIB_H
#define TZN_STANDARD_C_LIB_H

// Free helper functions shared by the whole program: address and revision
// texts, stack port numbering, folders, logging, CRC-32, checked memory
// helpers and the escaping of the comma-separated files. The module keeps no
// state; every function may be called from any thread.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// ---- Logging ---------------------------------------------------------------

// One debug line: "yyyy/MM/dd HH:mm:ss.zzz <text>" on the Qt debug output.
void OutputDebugLog(const QString &text);

// Appends text to GetFolderPath(3) + "/" + subFolder + fileName. 0 or -1.
int OutputLogFile(const QString &subFolder, const QString &fileName, const QString &text);

// "[ERR][<function>][<line>] <operation> Failed. (code:0x%08X)"
#define TZN_LOG_ERR(operation, code)                                                   \
    OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)", __func__, \
                                     __LINE__, QString(operation).toLocal8Bit().constData(), \
                                     static_cast<unsigned>(code)))

// ---- Folders ---------------------------------------------------------------

// 0 application folder, 1 application data, 2 documents, 3 data + "/log",
// 4 data + "/result"; any other kind gives "".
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

#endif // TZN_STANDARD_C_LIB_H
