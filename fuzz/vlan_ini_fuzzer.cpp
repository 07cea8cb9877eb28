// libFuzzer harness: vlan_setting.ini and the label settings file that keeps its list (property: vlan_ini_input.h).

#include "vlan_ini_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (VlanIniInput(data, size) != 0)
        std::abort();
    return 0;
}
