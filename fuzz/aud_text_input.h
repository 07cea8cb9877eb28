// One input of the audio-network library's text fuzzer, shared by the
// libFuzzer harness and the corpus replay test. The first byte picks the
// parser:
//   0: dotted IPv4 text, judged against the C library's inet_aton;
//   1: a log level text, which must parse to 0-8 and name itself back;
//   2: a small program that builds a format and its integer arguments; the
//      library's formatting is judged against snprintf on a format in which
//      every piece that must stay text (%n, unknown letters, a lone % at the
//      end) is written as escaped text instead.
// AudTextCheck returns 0 when every property holds.
#ifndef AUD_TEXT_INPUT_H
#define AUD_TEXT_INPUT_H

#include "aud_format.h"
#include "aud_host.h"
#include "aud_log.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace aud_text_fuzz {

// The most integer arguments one format takes.
constexpr int kArgs = 12;

inline int FormatUnchecked(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = aud_vformat(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

inline int CheckInetAton(const std::string &text)
{
    struct in_addr c;
    const int ok = inet_aton(text.c_str(), &c);
    uint32_t ours = 0;
    const aud_error err = aud_inet_aton(text.c_str(), &ours);
    if ((err == AUD_SUCCESS) != (ok != 0))
        return 1;
    if (ok && ours != c.s_addr)
        return 2;
    if (!ok && err != AUD_ERR_INVALIDPARAMETER)
        return 3;
    return 0;
}

inline int CheckLevel(const std::string &text)
{
    const aud_log_level l = aud_log_level_parse(text.c_str());
    if (int(l) < 0 || int(l) > 8)
        return 10;
    if (int(l) <= 7 && !text.empty() && !isdigit((unsigned char)text[0])
        && strcasecmp(aud_log_level_name(l), text.c_str()) != 0)
        return 11;
    return 0;
}

inline int CheckFormat(const uint8_t *p, size_t n)
{
    if (n < 1)
        return 0;
    const size_t room = p[0] % 80; // 0: measure only
    ++p;
    --n;
    std::string ours, ref;
    int args[kArgs] = {};
    int used = 0;
    size_t i = 0;
    auto next = [&](uint8_t dflt) -> uint8_t { return i < n ? p[i++] : dflt; };
    while (i < n) {
        const uint8_t b = p[i++];
        if (b < 0x80) {
            if (b == 0)
                continue;
            if (b == '%') {
                ours += "%%";
                ref += "%%";
            } else {
                ours += char(b);
                ref += char(b);
            }
            continue;
        }
        const uint8_t shape = next(0);
        const int kind = b & 0x7;
        if (kind == 7) {
            // Pieces that are no conversion: they stay text and take nothing.
            // Each ends in its letter, so that the text after it cannot
            // complete it.
            static const char *const texts[] = {"%n", "%5n", "%hhn", "%q", "%-k", "%.3y"};
            const char *t = texts[shape % 6];
            ours += t;
            ref += '%';
            ref += t;
            continue;
        }
        std::string directive = "%";
        static const char flagChars[] = "-+0 #";
        for (int f = 0; f < 4; ++f)
            if (b & (0x8 << f))
                directive += flagChars[f];
        if (shape & 0x80)
            directive += flagChars[4];
        int need = 1;
        switch (shape & 0x3) {
        case 1: directive += std::to_string(next(0) % 40); break;
        case 2: directive += '*'; ++need; break;
        default: break;
        }
        switch ((shape >> 2) & 0x3) {
        case 1: directive += '.'; break;
        case 2: directive += '.' + std::to_string(next(0) % 40); break;
        case 3: directive += ".*"; ++need; break;
        default: break;
        }
        static const char letters[] = "dixXuoc";
        directive += letters[(shape >> 4) % 7];
        if (used + need > kArgs) {
            // Out of arguments: written as text.
            ours += '%';
            ours += directive;
            ref += '%';
            ref += directive;
            continue;
        }
        // Width and precision values stay small; values may be anything.
        if ((shape & 0x3) == 2)
            args[used++] = int8_t(next(0)) % 48;
        if (((shape >> 2) & 0x3) == 3)
            args[used++] = int8_t(next(0)) % 48;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | next(0);
        args[used++] = int32_t(v);
        ours += directive;
        ref += directive;
    }

    std::vector<char> expect(8192);
    const int want = snprintf(expect.data(), expect.size(), ref.c_str(), args[0], args[1], args[2], args[3],
                              args[4], args[5], args[6], args[7], args[8], args[9], args[10], args[11]);
    // The room is exactly what is allocated, so a write past it is caught.
    char *buf = room ? static_cast<char *>(malloc(room)) : nullptr;
    const int got = FormatUnchecked(buf, room, ours.c_str(), args[0], args[1], args[2], args[3], args[4],
                                    args[5], args[6], args[7], args[8], args[9], args[10], args[11]);
    int rc = 0;
    if (got != want)
        rc = 20;
    else if (room && want >= 0) {
        const size_t keep = size_t(want) < room - 1 ? size_t(want) : room - 1;
        if (size_t(want) < expect.size() && (memcmp(buf, expect.data(), keep) != 0 || buf[keep] != '\0'))
            rc = 21;
    }
    free(buf);
    return rc;
}

inline int AudTextCheck(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 2)
        return CheckFormat(data, size);
    // Text parsers take a NUL-terminated text; the copy stops at a NUL.
    std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    return mode == 0 ? CheckInetAton(text) : CheckLevel(text);
}

} // namespace aud_text_fuzz

#endif
