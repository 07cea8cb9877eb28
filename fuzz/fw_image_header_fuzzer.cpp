// libFuzzer harness for the firmware image header reader (property:
// fw_image_header_input.h).

#include "fw_image_header_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (FwImageHeaderInput(data, size) != 0)
        std::abort();
    return 0;
}
