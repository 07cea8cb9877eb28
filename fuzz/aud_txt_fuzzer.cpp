// libFuzzer harness for the audio-network library's TXT record parser
// (fuzz/aud_txt_input.h says what is judged).

#include "aud_txt_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (aud_txt_fuzz::AudTxtCheck(data, size) != 0)
        std::abort();
    return 0;
}
