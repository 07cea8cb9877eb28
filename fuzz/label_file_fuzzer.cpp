// libFuzzer harness: label_setting.nml through the reader and the writer (property: label_file_input.h).

#include "label_file_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (LabelFileInput(data, size) != 0)
        std::abort();
    return 0;
}
