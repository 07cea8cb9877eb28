// libFuzzer harness for the audio-network library's text parsers and its
// bounded formatting (fuzz/aud_text_input.h says what is judged).

#include "aud_text_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (aud_text_fuzz::AudTextCheck(data, size) != 0)
        std::abort();
    return 0;
}
