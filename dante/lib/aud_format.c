/*
 * Formats printf-style text by walking the format string, copying plain stretches and rebuilding
 * each conversion as a C directive that snprintf runs for a single argument. The type read from
 * the argument list has to agree with that directive, so parsing settles the length modifier
 * before any argument is taken. One output state runs through the call: it stores what fits and
 * keeps counting past the end, so the same walk serves both writing and measuring. The allocating
 * functions build on this with two passes over the same arguments, one to learn the length and one
 * to fill a buffer of that size.
 */
#define _GNU_SOURCE
#include "aud_format.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* Longest conversion directive taken as one; a longer one is copied as
   text. */
#define SPEC_MAX 31
/* Largest field width, and largest precision of a numeric conversion: the
   C library pads such a field byte by byte even when the output is cut, so a
   hostile width of two thousand million would stall the caller for seconds.
   No line of the library comes near this. */
#define FIELD_MAX 16384

enum length_mod { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_J, LEN_Z, LEN_T, LEN_BIGL };

/* Output state: the caller's buffer and the length of the complete output. */
struct out {
    char *buf;
    size_t size;
    /* Counts stored and cut characters alike. Once it reaches size - 1 it never drops back, so
       later pieces are only measured and no text lands after a cut. */
    size_t total;
    int failed;
};

/* Stores the part that fits and counts the whole. With size 6 and total 3, a piece of four
   characters finds room for 2, copies two and moves total to 7. No NUL is written here;
   aud_vformat ends the buffer. */
static void put_text(struct out *o, const char *s, size_t n)
{
    if (o->size > 0 && o->total < o->size - 1) {
        size_t room = o->size - 1 - o->total;
        memcpy(o->buf + o->total, s, n < room ? n : room);
    }
    o->total += n;
}

/* Formats one conversion straight into the caller's buffer at the current
   end (or measures once the buffer is full). directive is a complete C
   conversion for exactly one argument of the given kind. */
#define PUT_CONV(o, directive, value)                                                   \
    do {                                                                           \
        int n_;                                                                    \
        if ((o)->size > 0 && (o)->total < (o)->size - 1)                          \
            n_ = snprintf((o)->buf + (o)->total, (o)->size - (o)->total, directive, value); \
        else                                                                       \
            n_ = snprintf(NULL, 0, directive, value);                                   \
        if (n_ < 0)                                                                \
            (o)->failed = 1;                                                       \
        else                                                                       \
            (o)->total += (size_t)n_;                                              \
    } while (0)

static int is_flag(char c)
{
    return c == '-' || c == '+' || c == '0' || c == ' ' || c == '#';
}

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int aud_vformat(char *buf, size_t size, const char *format, va_list args)
{
    /* A null buffer gets size 0 whatever the caller passed, so the later size tests also keep the
       code off the null pointer. */
    struct out o = {buf, buf ? size : 0, 0, 0};
    if (!format) {
        if (o.size > 0)
            o.buf[0] = '\0';
        return -1;
    }
    va_list ap;
    /* Arguments are read from a copy, so the caller's own list is not advanced. */
    va_copy(ap, args);
    const char *p = format;
    while (*p && !o.failed) {
        if (*p != '%') {
            const char *q = p;
            while (*q && *q != '%')
                ++q;
            put_text(&o, p, (size_t)(q - p));
            p = q;
            continue;
        }
        if (p[1] == '%') {
            put_text(&o, "%", 1);
            p += 2;
            continue;
        }
        /* Read one directive: flags, width, precision, length, letter. */
        const char *start = p++;
        /* Room for seven flags and the NUL. Further flags are skipped, though they still count
           towards the length limit of a directive. */
        char flags[8];
        size_t nflags = 0;
        while (is_flag(*p)) {
            if (nflags < sizeof flags - 1)
                flags[nflags++] = *p;
            ++p;
        }
        flags[nflags] = '\0';
        int width_star = 0, prec_star = 0, has_prec = 0;
        long width = -1, prec = -1;
        if (*p == '*') {
            width_star = 1;
            ++p;
        } else if (is_digit(*p)) {
            width = 0;
            while (is_digit(*p)) {
                /* Once the value passes INT_MAX / 10 further digits are dropped. What remains is
                   still far above FIELD_MAX, so an overlong width cannot wrap round into an
                   acceptable one. */
                if (width <= INT_MAX / 10)
                    width = width * 10 + (*p - '0');
                ++p;
            }
        }
        if (*p == '.') {
            has_prec = 1;
            ++p;
            if (*p == '*') {
                prec_star = 1;
                ++p;
            } else {
                /* A dot without digits means precision 0, as in C. */
                prec = 0;
                while (is_digit(*p)) {
                    if (prec <= INT_MAX / 10)
                        prec = prec * 10 + (*p - '0');
                    ++p;
                }
            }
        }
        enum length_mod len = LEN_NONE;
        /* The longer prefixes are tested before the single letters; otherwise "hh" would be taken
           as "h" and its second h as the conversion letter. */
        if (p[0] == 'h' && p[1] == 'h') {
            len = LEN_HH;
            p += 2;
        } else if (p[0] == 'l' && p[1] == 'l') {
            len = LEN_LL;
            p += 2;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            len = LEN_LL;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            /* The length stays LEN_NONE, so the argument is read as a plain int. */
            p += 3;
        } else if (*p == 'I' || *p == 'z') {
            len = LEN_Z;
            ++p;
        } else if (*p == 'h') {
            len = LEN_H;
            ++p;
        } else if (*p == 'l' || *p == 'w') {
            len = LEN_L;
            ++p;
        } else if (*p == 'j') {
            len = LEN_J;
            ++p;
        } else if (*p == 't') {
            len = LEN_T;
            ++p;
        } else if (*p == 'L') {
            len = LEN_BIGL;
            ++p;
        }
        /* The end of the format has to be ruled out before the strchr test, because strchr also
           finds the terminating NUL of its string and would accept it as a conversion. */
        char conv = *p;
        /* No %n: a format must never write through an argument. */
        if (!conv || !strchr("cdeEfFgGaAiopsSuxX", conv) || (size_t)(p + 1 - start) > SPEC_MAX
            || width > INT_MAX || prec > INT_MAX) {
            /* Not a complete conversion: the text stays as it is, and no
               argument is taken. */
            size_t n = conv ? (size_t)(p + 1 - start) : (size_t)(p - start);
            /* For "%y" both characters are copied and reading resumes after the y. For a format
               ending in "%5" the NUL is left out of the count, so p stops on it and the loop ends. */
            put_text(&o, start, n);
            p = start + n;
            continue;
        }
        ++p;
        int fail = 0;
        if (width_star) {
            /* Star values are taken only once the directive has been accepted, and in C's order:
               width, precision, then the value itself. */
            int w = va_arg(ap, int);
            if (w < 0) {
                /* A negative width is a left-justified one. */
                if (nflags < sizeof flags - 1)
                    flags[nflags++] = '-';
                flags[nflags] = '\0';
                /* Negating INT_MIN would overflow. INT_MAX stands in for it and is then turned
                   down by the FIELD_MAX test. */
                w = w == INT_MIN ? INT_MAX : -w;
            }
            width = w;
        }
        if (prec_star) {
            int pr = va_arg(ap, int);
            if (pr < 0)
                has_prec = 0; /* as if no precision was given */
            else
                prec = pr;
        }
        /* Tested after the star arguments are in, so widths from the format and from the caller
           meet the same limit. A string's precision is exempt because it only limits how much is
           taken and adds no padding. */
        if (width > FIELD_MAX || (has_prec && prec > FIELD_MAX && conv != 's' && conv != 'S'))
            fail = 1;
        /* The C library's own directive for one argument. */
        char directive[64];
        char lenmod[3] = "";
        switch (len) {
        case LEN_HH: strcpy(lenmod, "hh"); break;
        case LEN_H: strcpy(lenmod, "h"); break;
        case LEN_L: strcpy(lenmod, "l"); break;
        case LEN_LL: strcpy(lenmod, "ll"); break;
        case LEN_J: strcpy(lenmod, "j"); break;
        case LEN_Z: strcpy(lenmod, "z"); break;
        case LEN_T: strcpy(lenmod, "t"); break;
        case LEN_BIGL: strcpy(lenmod, "L"); break;
        case LEN_NONE: break;
        }
        /* "%S" is rewritten as the standard "%ls", so the wide string branch below serves both. */
        if (conv == 'S') {
            conv = 's';
            strcpy(lenmod, "l");
            len = LEN_L;
        }
        char wbuf[16] = "", pbuf[16] = "";
        if (width >= 0)
            snprintf(wbuf, sizeof wbuf, "%ld", width);
        if (has_prec)
            snprintf(pbuf, sizeof pbuf, ".%ld", prec < 0 ? 0 : prec);
        /* "%-08.3I64d" gives flags "-0", width 8, precision 3 and length "ll", hence "%-08.3lld".
           Star values are already plain numbers here, so the directive needs just the one
           argument. */
        snprintf(directive, sizeof directive, "%%%s%s%s%s%c", flags, wbuf, pbuf, lenmod, conv);

        if (fail) {
            /* The call fails as a whole; nothing after it is formatted. */
            o.failed = 1;
            break;
        }
        switch (conv) {
        case 'd':
        case 'i':
            /* "hh" and "h" fall to the default because such arguments are promoted to int when
               passed. The modifier kept in the directive makes snprintf narrow the value: 300
               under "%hhu" prints 44. */
            switch (len) {
            case LEN_LL: PUT_CONV(&o, directive, va_arg(ap, long long)); break;
            case LEN_L: PUT_CONV(&o, directive, va_arg(ap, long)); break;
            case LEN_J: PUT_CONV(&o, directive, va_arg(ap, intmax_t)); break;
            case LEN_Z: PUT_CONV(&o, directive, va_arg(ap, ssize_t)); break;
            case LEN_T: PUT_CONV(&o, directive, va_arg(ap, ptrdiff_t)); break;
            default: PUT_CONV(&o, directive, va_arg(ap, int)); break;
            }
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            switch (len) {
            case LEN_LL: PUT_CONV(&o, directive, va_arg(ap, unsigned long long)); break;
            case LEN_L: PUT_CONV(&o, directive, va_arg(ap, unsigned long)); break;
            case LEN_J: PUT_CONV(&o, directive, va_arg(ap, uintmax_t)); break;
            case LEN_Z: PUT_CONV(&o, directive, va_arg(ap, size_t)); break;
            case LEN_T: PUT_CONV(&o, directive, va_arg(ap, ptrdiff_t)); break;
            default: PUT_CONV(&o, directive, va_arg(ap, unsigned int)); break;
            }
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (len == LEN_BIGL)
                PUT_CONV(&o, directive, va_arg(ap, long double));
            else
                PUT_CONV(&o, directive, va_arg(ap, double));
            break;
        case 'c':
            if (len == LEN_L)
                PUT_CONV(&o, directive, (wint_t)va_arg(ap, wint_t));
            else
                PUT_CONV(&o, directive, va_arg(ap, int));
            break;
        case 's':
            if (len == LEN_L) {
                const wchar_t *ws = va_arg(ap, const wchar_t *);
                /* A null pointer is replaced by a text, as passing it to snprintf would be
                   undefined. A wide character the current locale cannot represent makes snprintf
                   return a negative value, which fails the whole call. */
                PUT_CONV(&o, directive, ws ? ws : L"(null)");
            } else {
                const char *s = va_arg(ap, const char *);
                PUT_CONV(&o, directive, s ? s : "(null)");
            }
            break;
        case 'p':
            PUT_CONV(&o, directive, va_arg(ap, void *));
            break;
        default:
            break;
        }
    }
    va_end(ap);
    /* Runs after a failure too, so the buffer ends behind the last complete piece, or at its last
       byte when the output was cut. */
    if (o.size > 0)
        o.buf[o.total < o.size - 1 ? o.total : o.size - 1] = '\0';
    if (o.failed || o.total > INT_MAX)
        return -1;
    return (int)o.total;
}

int aud_format_bounded(char *buf, size_t size, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = aud_vformat(buf, size, format, ap);
    va_end(ap);
    return n;
}

int aud_vasprintf(char **out, const char *format, va_list args)
{
    if (!out)
        return -1;
    *out = NULL;
    va_list ap;
    va_copy(ap, args);
    /* Measuring pass: with no buffer the formatter only counts. Each pass needs its own va_copy,
       since a list cannot be read twice. */
    int n = aud_vformat(NULL, 0, format, ap);
    va_end(ap);
    if (n < 0)
        return -1;
    char *buf = malloc((size_t)n + 1);
    if (!buf)
        return -1;
    va_copy(ap, args);
    int m = aud_vformat(buf, (size_t)n + 1, format, ap);
    va_end(ap);
    /* The lengths differ if, say, a string argument changed between the passes. The size given to
       the second pass bounds its writes even then, and the result is dropped instead of being
       returned cut. */
    if (m != n) {
        free(buf);
        return -1;
    }
    *out = buf;
    /* From here the caller owns the block and releases it with free. */
    return n;
}

int aud_asprintf(char **out, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = aud_vasprintf(out, format, ap);
    va_end(ap);
    return n;
}
