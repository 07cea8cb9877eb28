// libFuzzer harness for the bulk status reply parsers (input format:
// kaldo_bulk_status_input.h).

#include "kaldo_bulk_status_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (KaldoBulkStatusInput(data, size) != 0)
        std::abort();
    return 0;
}
