// libFuzzer harness for the search-reply conversion (the property:
// kaldo_search_reply_input.h).

#include "kaldo_search_reply_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (KaldoSearchReplyInput(data, size) != 0)
        std::abort();
    return 0;
}
