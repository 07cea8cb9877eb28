#include "network_event_codes.h"

#include "event_code_table.h"

namespace {

// Codes a switch or access point reports, besides the extended codes of the
// trap table; 0 ends the list.
constexpr int32_t kSwitchOnlyCodes[] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
    47, 48, 49, 50, 51, 52, 53, 56, 57, 58, 59, 62, 63, 64, 65, 66,
    EV_STACK_LINK_DOWN, EV_STACK_LINK_UP, EV_KALDO_MANAGER_FOUND, 0};

} // namespace

bool IsSwitchOnlyEventCode(int32_t code)
{
    if (code == 0)
        return false;
    for (const int32_t *p = kSwitchOnlyCodes; *p != 0; ++p) {
        if (*p == code)
            return true;
    }
    return FindTrapTableRowByEventCode(code) != nullptr;
}
