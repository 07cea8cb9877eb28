// One input of the TXT record fuzzer: the record is split, counted and
// walked; the three must agree, and every split entry written back and split
// again must come out the same. Returns 0 when all holds.
#ifndef AUD_TXT_INPUT_H
#define AUD_TXT_INPUT_H

#include "aud_txt.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace aud_txt_fuzz {

inline bool SameEntry(const aud_txt_entry &a, const aud_txt_entry &b)
{
    size_t la = 0, lb = 0;
    const char *va = aud_txt_entry_get_value(&a, &la);
    const char *vb = aud_txt_entry_get_value(&b, &lb);
    if (strcmp(aud_txt_entry_get_key(&a), aud_txt_entry_get_key(&b)) != 0)
        return false;
    if ((va == nullptr) != (vb == nullptr) || la != lb)
        return false;
    return !va || memcmp(va, vb, la) == 0;
}

inline int AudTxtCheck(const uint8_t *data, size_t size)
{
    // The record in an allocation of exactly its size, so that a read past
    // it is seen by the address sanitizer.
    std::vector<uint8_t> record(data, data + size);
    const uint8_t *rec = record.empty() ? nullptr : record.data();
    const int room = 64;
    std::vector<aud_txt_entry> entries(room);
    const int parsed = aud_txt_parse(entries.data(), room, rec, size);
    const int counted = aud_txt_count(rec, size);
    // A record that runs past its end is refused by both; splitting may stop
    // earlier when the room for entries is used up first.
    if (parsed == -3 || counted == -3)
        return counted == -3 && (parsed == -3 || parsed == -1) ? 0 : 1;
    if (counted < 0)
        return 2;
    if (parsed == -1)
        return counted > room ? 0 : 3;
    if (parsed != counted)
        return 4;

    aud_txt_reader reader{rec, size};
    int walked = 0;
    while (reader.remaining > 0) {
        aud_txt_entry e;
        const int n = aud_txt_reader_next(&reader, &e);
        if (n < 0)
            return 5;
        if (n == 0)
            continue;
        if (walked >= parsed || !SameEntry(e, entries[size_t(walked)]))
            return 6;
        ++walked;
    }
    if (walked != parsed)
        return 7;

    // Written back and split again, every entry comes out the same; only an
    // entry whose key begins with a zero byte and has no value writes an
    // empty string, which splitting skips.
    std::vector<uint8_t> out(aud_txt_encoded_size(entries.data(), parsed));
    const int written = aud_txt_encode(entries.data(), parsed, out.data(), out.size());
    if (written != int(out.size()))
        return 8;
    std::vector<aud_txt_entry> again(room);
    const int reparsed = aud_txt_parse(again.data(), room, out.data(), out.size());
    if (reparsed < 0)
        return 9;
    int j = 0;
    for (int i = 0; i < parsed; ++i) {
        if (aud_txt_entry_length(&entries[size_t(i)]) == 0)
            continue;
        if (j >= reparsed || !SameEntry(entries[size_t(i)], again[size_t(j)]))
            return 10;
        ++j;
    }
    if (j != reparsed)
        return 11;
    return 0;
}

} // namespace aud_txt_fuzz

#endif
