/* Network-order (big-endian) fields of the library's messages, and the bounds
   test their readers make first. Internal to the library: the callers check
   each length before they read or write. */
#ifndef AUD_BYTES_H
#define AUD_BYTES_H

#include <stddef.h>
#include <stdint.h>

static inline uint16_t aud_get16(const uint8_t *p)
{
	return (uint16_t)((p[0] << 8) | p[1]);
}

static inline uint32_t aud_get32(const uint8_t *p)
{
	return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

static inline void aud_put16(uint8_t *p, uint16_t v)
{
	p[0] = (uint8_t)(v >> 8);
	p[1] = (uint8_t)v;
}

static inline void aud_put32(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)(v >> 24);
	p[1] = (uint8_t)(v >> 16);
	p[2] = (uint8_t)(v >> 8);
	p[3] = (uint8_t)v;
}

/* 1 when `width` bytes at `off` lie below `limit`; no sum that could wrap. */
static inline int aud_holds(size_t limit, size_t off, size_t width)
{
	return off <= limit && limit - off >= width;
}

#endif
