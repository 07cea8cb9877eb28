#ifndef TZN_RESULT_H
#define TZN_RESULT_H

#include <cstdint>

// Result code of every protocol, controller, file and store operation.
// 0 is success; the high 16 bits name the group, the low 16 bits the case.
typedef int32_t ETznRet;

enum : int32_t {
    TZN_RET_SUCCESS = 0,
    TZN_RET_INVALID_ARGUMENT = 2,          // missing/invalid argument, or reply status 8
    TZN_RET_ADAPTER_LIST_FAILED = 3,       // capture adapters cannot be listed
    TZN_RET_BUSY = 9,                      // a firmware update already runs

    TZN_RET_MAINWINDOW = 0x10000000,
    TZN_RET_MAINWINDOW_NOT_AVAILABLE = 0x10000001,

    TZN_RET_DEVINFO_FILE = 0x20000000,
    TZN_RET_OUI_FILE_OPEN = 0x20000001,
    TZN_RET_OUI_FILE_READ = 0x20000002,
    TZN_RET_OUI_FILE_FORMAT = 0x20000003,
    TZN_RET_LABEL_FILE_OPEN = 0x20000004,
    TZN_RET_LABEL_FILE_HEADER = 0x20000005,
    TZN_RET_LABEL_FILE_VALUE = 0x20000006,
    TZN_RET_LABEL_FILE_DUPLICATE = 0x20000007,
    TZN_RET_DEVINFO_FILE_UNUSED = 0x20000008,

    TZN_RET_SNAPSHOT_FILE = 0x30000000,
    TZN_RET_SNAPSHOT_NOT_EXIST = 0x30000001,
    TZN_RET_SNAPSHOT_OPEN = 0x30000002,
    TZN_RET_SNAPSHOT_HEADER = 0x30000003,
    TZN_RET_SNAPSHOT_VALUE = 0x30000004,
    TZN_RET_SNAPSHOT_DUPLICATE = 0x30000005,

    TZN_RET_GROUP_4 = 0x40000000,

    TZN_RET_TRANSFER = 0x50000000,
    TZN_RET_TRANSFER_SEND = 0x50000001,    // cannot be encoded or sent
    TZN_RET_TRANSFER_TIMEOUT = 0x50000002, // no reply after all retries
    TZN_RET_TRANSFER_FAILED = 0x50000003,  // the reply reports a failure
    TZN_RET_TRANSFER_NO_FILE = 0x50000004, // reply status 9

    TZN_RET_DANTE_NOT_SENT = 0x50010001,
    TZN_RET_DANTE_NO_ANSWER = 0x50010002,
    TZN_RET_DANTE_FAILED = 0x50010003,

    TZN_RET_SEARCH_REPLY_TAKEN = 0x50030000,
    TZN_RET_SEARCH_REPLY_NONE = 0x50030001,
    TZN_RET_EVENT_TAKEN = 0x50040000,
    TZN_RET_EVENT_NONE = 0x50040001,

    TZN_RET_HISTORY_FILE = 0x60000000,
    TZN_RET_HISTORY_OPEN = 0x60000001,
    TZN_RET_HISTORY_FIELDS = 0x60000002,

    TZN_RET_ABORTED = -1                   // stopped, aborted, or out of memory
};

// Result of the firmware and file transfer operations.
struct StTznRetWithSwitchResult {
    int32_t result;       // ETznRet
    int32_t switchResult; // the status of the device's last reply
    int32_t otherError;   // 7 cancelled, 8 stopped, 9 an update already runs, else 0
};

#endif // TZN_RESULT_H
