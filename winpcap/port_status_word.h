#ifndef PORT_STATUS_WORD_H
#define PORT_STATUS_WORD_H

// Switches with the extended functions answer a whole device's status in one
// exchange. These functions turn such bulk answers into the store's records
// and decode a port's 32-bit status words into the same codes that the
// single-parameter reads of a port give. All of them are pure: they keep no
// state and take no lock, so any thread may call them.

#include "tzn_device_records.h"

#include "bulk_status_records.h"

#include <QList>
#include <QtGlobal>

// ---- Status word decoders ----------------------------------------------------

// Bits 0-7 when 0 to 11, else 0 (the port's link state code).
int ConvertExtFuncToLinkStatus(quint32 word);
// The port speed code from bits 25-31 (falling back on bits 0-7).
int ConvertExtFuncToPortSpeed(quint32 word);
// Bits 0-3 when 0 to 2, else 0 (the port's PoE function state).
int ConvertExtFuncToPoeFunction(quint32 word);
// Bits 16-23; 15 and every value from 22 up give 15.
int ConvertExtFuncToPoeStatus(quint32 word);
// Bits 0-15 as a signed number of tenths of a watt, in watts.
double ConvertExtFuncToPoeSupplyPower(quint32 word);
// True when bits 16-23 are not 17, 18 or 19: the word carries no combo-port
// state and the port must be asked by a single request.
bool IsExtFuncComboStatusInvalid(quint32 word);
// Bits 0-7: 4 gives 2, 5 gives 1, anything else 0.
int ConvertExtFuncToComboPortStatus(quint32 word);
// PoE status code to PoE class: 2-6 give 1-5, 18-21 give 6-9, else 0.
int ConvertPoeStatusToPoeClass(int poeStatus);

// ---- Bulk answers to records -------------------------------------------------

// Fills table from the first group of a parsed "status-port-all" answer (one
// selector pair gives one group); an empty answer gives an empty table.
// Returns 0.
int ConvertExtFuncToUnitStatusTable(const StBulkPortAll &answer, StUnitStatusTable &table);

// The integer values of the setting-information answer's 13 values. Returns 0.
int ConvertExtFuncToFuncInfo(const StBulkSettingInfo &answer, StModelFuncInfo &funcInfo);

// Header values and members of the stack-information answer's first group;
// members are appended to stackInfo's list (callers pass an empty record).
// Returns 0.
int ConvertExtFuncToStackInfoList(const StBulkStackInfo &answer, StStackInfo &stackInfo);

// Empties out, then builds one record per unit of the environment blocks and
// adds the module entries to them. -1 when either pointer is null, else 0.
int ConvertExtFuncToPeripheralInfo(const StBulkPeripheralAll *answer, QList<StPeripheralInfo> *out);

// Status text of a module's status bits (lowest set bit among bits 0-13).
QString ConvertPeripheralModuleStatusText(qint64 statusBits);

// ---- Values of unit status table 2 for the detail text -------------------------

// The selected unit's PoE supply state; false when the table has none.
bool GetPoeSupplyStateFromDetail(const StModelDetailInfo &detail, int &state);
// The selected unit's maximum PoE supply power in W; only when bit 1 of
// funcValue4 (the fourth value of the device's StModelFuncInfo) is set.
bool GetPoeMaxSupplyPowerFromDetail(const StModelDetailInfo &detail, int funcValue4, double &watts);

#endif // PORT_STATUS_WORD_H
