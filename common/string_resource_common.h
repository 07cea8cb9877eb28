#ifndef STRING_RESOURCE_COMMON_H
#define STRING_RESOURCE_COMMON_H

// The message catalogue: fifteen tables of Japanese source texts, each keyed by
// the values of one enumeration. A text is asked for with a message key (a
// QVariant holding one value of one of the enumerations, see QTznVariant) and
// up to five UTF-8 arguments. Every text passes through the translation
// context "CStringResorceCommon"; "%1".."%5" are filled from the arguments in
// a single pass, so an argument that itself holds "%2" stays as it is.
//
// A value without a row, or a key of an unknown type, gives an empty text and
// a debug line. The tables are built once, on first use, and may be read from
// any thread.

#include "tzn_result.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>

// ---- Message enumerations --------------------------------------------------
// Each is a 32-bit integer type registered as a Qt meta type under its own
// name; the meta type is registered on first use and its id is remembered.
// Values are used by number, e.g. QTznVariant(eCancelMessageType, 14).

enum eTznRet : int32_t {};                 // ETznRet result codes
enum eGeneralError : int32_t {};           // application error texts of result reports
enum eSwitchResult : int32_t {};           // result codes returned by a switch
enum eFileselectDialogFilterType : int32_t {}; // 0 firmware image, 1 configuration, 2 text
enum eFwupMessageType : int32_t {
    FWUPMSG_FWUPDATE_STATUS_FINISH_ONLY_TRANSFER_NOT_OBTAINED_REVISION = 15,
    FWUPMSG_FWUPDATE_STATUS_NOT_EXEC_CONFIRM_REVISION = 18,
};
enum eFwupLogMessageType : int32_t {};
enum eConfigImportMessageType : int32_t {};
enum eConfigImportLogMessageType : int32_t {};
enum eConfigExportMessageType : int32_t {};
enum eConfigExportLogMessageType : int32_t {};
enum eCancelMessageType : int32_t {};
enum eFwupConfigTableHeaderStringType : int32_t {};
enum eLabelCommentChangeDialog : int32_t {};
enum eNotificationMsg : int32_t {};
enum eHistoryMsg : int32_t {};

Q_DECLARE_METATYPE(eTznRet)
Q_DECLARE_METATYPE(eGeneralError)
Q_DECLARE_METATYPE(eSwitchResult)
Q_DECLARE_METATYPE(eFileselectDialogFilterType)
Q_DECLARE_METATYPE(eFwupMessageType)
Q_DECLARE_METATYPE(eFwupLogMessageType)
Q_DECLARE_METATYPE(eConfigImportMessageType)
Q_DECLARE_METATYPE(eConfigImportLogMessageType)
Q_DECLARE_METATYPE(eConfigExportMessageType)
Q_DECLARE_METATYPE(eConfigExportLogMessageType)
Q_DECLARE_METATYPE(eCancelMessageType)
Q_DECLARE_METATYPE(eFwupConfigTableHeaderStringType)
Q_DECLARE_METATYPE(eLabelCommentChangeDialog)
Q_DECLARE_METATYPE(eNotificationMsg)
Q_DECLARE_METATYPE(eHistoryMsg)

// Message key: QTznVariant(enumeration type, value).
#define QTznVariant(type, value) QVariant::fromValue(static_cast<type>(value))

// ---- Catalogue ---------------------------------------------------------------

class CStringResorceCommon
{
    Q_GADGET // the meta-object names the translation context

public:
    CStringResorceCommon() = delete;

    // All getters: (key, pointer to the arguments) -> text. args may be null;
    // a null argument reads as an empty text. Only as many arguments as the
    // row takes are read.
    static QString getTznRetMsg(const QVariant &key, const char *const *args);
    static QString getGeneralErrorMsg(const QVariant &key, const char *const *args);
    static QString getSwitchResultMsg(const QVariant &key, const char *const *args);
    // The arguments are ignored; the type's filters joined by ";;".
    static QString getFileselectDialogFilterStr(const QVariant &key, const char *const *args);
    static QString getFwupMessageStr(const QVariant &key, const char *const *args);
    static QString getFwupLogMessageStr(const QVariant &key, const char *const *args);
    static QString getConfigImportMessageStr(const QVariant &key, const char *const *args);
    static QString getConfigImportLogMessageStr(const QVariant &key, const char *const *args);
    static QString getConfigExportMessageStr(const QVariant &key, const char *const *args);
    static QString getConfigExportLogMessageStr(const QVariant &key, const char *const *args);
    static QString getCancelMessageStr(const QVariant &key, const char *const *args);
    static QString getFwupConfigTableHeaderStr(const QVariant &key, const char *const *args);
    static QString getTableWidgetItemChangeDialogMsg(const QVariant &key, const char *const *args);
    static QString getNotificationMsg(const QVariant &key, const char *const *args);
    static QString getHistoryMsg(const QVariant &key, const char *const *args);

    // Translates source and fills "%1".."%count" from the first count
    // arguments in one pass. count 0 gives the translated text; a count
    // outside 0..5 gives "" and a debug line.
    static QString createMsgString(const char *source, int count, const char *const *args);
};

// The text of key with the arguments that the array holds (may be null).
QString GetResourceMsgArgs(const QVariant &key, const char *const *args);

// GetResourceMsg(key, arguments...): the arguments are UTF-8 text pointers;
// those beyond the row's argument count are ignored, missing ones read as "".
template <typename... Args>
QString GetResourceMsg(const QVariant &key, Args... args)
{
    const char *const argv[sizeof...(Args) + 5] = {static_cast<const char *>(args)...};
    return GetResourceMsgArgs(key, argv);
}

// The text of a code, with the code's decimal text as the one argument.
QString GetTznRetMessage(ETznRet code);
QString GetGeneralErrorMessage(int32_t code);
QString GetSwitchResultMessage(int32_t code);

#endif // STRING_RESOURCE_COMMON_H
