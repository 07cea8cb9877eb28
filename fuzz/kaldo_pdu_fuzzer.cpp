// libFuzzer harness for the Kaldo PDU decoder. Every input is decoded; a
// request body that decodes must also encode again and decode to the same
// record. Crashes, sanitizer reports and a broken round trip all count as
// findings.

#include "kaldo_codec.h"
#include "kaldo_pdu_reencode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static StKaldoMessage *message = new StKaldoMessage;
    if (CKaldoCodec::pdu_decode(message, data, size) == 0) {
        const int property = KaldoCheckReencode(*message);
        KaldoReleaseDecoded(*message);
        if (property != 0)
            std::abort();
    }
    return 0;
}
