// libFuzzer harness: history.csv as the start-up read takes it (property: history_csv_input.h).

#include "history_csv_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (HistoryCsvInput(data, size) != 0)
        std::abort();
    return 0;
}
