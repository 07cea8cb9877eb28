/* Audio format sets: one sample rate with the encodings a channel or flow
 * offers. Encodings 1-64 are PCM sample sizes in bits; every other value is
 * an encoding that only equals itself. */
#ifndef AUD_FORMATS_H
#define AUD_FORMATS_H

#include <stdint.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_FORMATS_MAX_ENCODINGS 8
/* The one entry an encoding list shows for any PCM widths. */
#define AUD_ENCODING_PCM_LIST_ENTRY 24

typedef uint16_t aud_encoding;

typedef struct aud_formats {
	uint32_t sample_rate;
	aud_encoding native_encoding;
	uint16_t num_encodings; /* other (non-PCM) encodings */
	uint16_t max_encodings;
	aud_encoding pcm_encoding; /* first PCM encoding added */
	uint16_t pcm_mask;         /* bit n-1: a PCM width of n bytes */
	aud_encoding encodings[AUD_FORMATS_MAX_ENCODINGS];
} aud_formats;

typedef struct aud_format_pair {
	uint32_t sample_rate;
	aud_encoding encoding;
} aud_format_pair;

typedef struct aud_encoding_list {
	uint16_t count;
	aud_encoding encodings[AUD_FORMATS_MAX_ENCODINGS];
} aud_encoding_list;

void aud_formats_init(aud_formats *f);
void aud_formats_clear(aud_formats *f);
void aud_formats_clear_encodings(aud_formats *f);
void aud_formats_copy(aud_formats *dst, const aud_formats *src);
aud_error aud_formats_copy_encodings(aud_formats *dst, const aud_formats *src);
aud_error aud_formats_check_count(const aud_formats *f, unsigned count);
aud_error aud_formats_add_encoding(aud_formats *f, aud_encoding e);
unsigned aud_formats_set_encodings(aud_formats *f, const aud_encoding *e, unsigned count);
int aud_formats_supports(const aud_formats *f, aud_encoding e);
int aud_formats_supports_pair(const aud_formats *f, const aud_format_pair *p);
int aud_format_pair_is_set(const aud_format_pair *p);
uint32_t aud_format_pair_get_rate(const aud_format_pair *p);
int aud_formats_equal(const aud_formats *a, const aud_formats *b);
aud_error aud_formats_derive(aud_formats *dst, const aud_formats *src, aud_encoding preferred);
aud_encoding aud_formats_choose_encoding(const aud_formats *a, const aud_formats *b);
int aud_formats_match(const aud_formats *a, const aud_formats *b, aud_format_pair *pair);
void aud_formats_to_encoding_list(const aud_formats *f, aud_encoding_list *list);
void aud_formats_list_encodings(const aud_formats *f, unsigned *count, aud_encoding *out);

uint32_t aud_formats_get_sample_rate(const aud_formats *f);
aud_encoding aud_formats_get_native_encoding(const aud_formats *f);
aud_encoding aud_formats_get_pcm_encoding(const aud_formats *f);
uint16_t aud_formats_get_pcm_mask(const aud_formats *f);
const aud_encoding *aud_formats_get_encodings(const aud_formats *f);
unsigned aud_formats_num_other_encodings(const aud_formats *f);
aud_encoding aud_formats_get_encoding(const aud_formats *f, unsigned index);
unsigned aud_formats_num_encodings(const aud_formats *f);

int aud_encoding_is_pcm(aud_encoding e);
unsigned aud_encoding_pcm_bits(aud_encoding e);
unsigned aud_encoding_pcm_bytes(aud_encoding e);
int aud_encodings_compatible(aud_encoding a, aud_encoding b);
unsigned aud_pcm_mask_has(uint16_t mask, aud_encoding e);

#ifdef __cplusplus
}
#endif

#endif
