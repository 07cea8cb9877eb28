/* Audio format sets. */
#include "aud_formats.h"

#include <string.h>

/* The values 1 to 64 are PCM and state the bit depth directly; other values are codes compared
   only for equality. */
int aud_encoding_is_pcm(aud_encoding e) { return e >= 1 && e <= 64; }
unsigned aud_encoding_pcm_bits(aud_encoding e) { return aud_encoding_is_pcm(e) ? e : 0; }
/* Rounds up to whole bytes: 20 bits give (20 + 7) / 8 = 3. */
unsigned aud_encoding_pcm_bytes(aud_encoding e) { return aud_encoding_is_pcm(e) ? (e + 7u) / 8u : 0; }

/* PCM depths are compatible with one another, so 16 goes with 24; another encoding is compatible
   only with itself. */
int aud_encodings_compatible(aud_encoding a, aud_encoding b)
{
	return a == b || (aud_encoding_is_pcm(a) && aud_encoding_is_pcm(b));
}

/* Bit n - 1 of the mask stands for samples of n bytes, so 24 bits test bit 2 and return 3. Depths
   of equal byte size, such as 20 and 24, cannot be told apart. A byte count of 0 ends the test
   before the shift, which would otherwise be out of range. */
unsigned aud_pcm_mask_has(uint16_t mask, aud_encoding e)
{
	unsigned bytes = aud_encoding_pcm_bytes(e);
	return bytes && (mask & (1u << (bytes - 1))) ? bytes : 0;
}

void aud_formats_init(aud_formats *f)
{
	if (!f)
		return;
	memset(f, 0, sizeof *f);
	f->max_encodings = AUD_FORMATS_MAX_ENCODINGS;
}

/* Keeps the sample rate and max_encodings. Old list entries stay in memory, but a count of 0 hides
   them. */
void aud_formats_clear_encodings(aud_formats *f)
{
	if (!f)
		return;
	f->native_encoding = 0;
	f->num_encodings = 0;
	f->pcm_encoding = 0;
	f->pcm_mask = 0;
}

void aud_formats_clear(aud_formats *f)
{
	if (!f)
		return;
	f->sample_rate = 0;
	aud_formats_clear_encodings(f);
}

void aud_formats_copy(aud_formats *dst, const aud_formats *src)
{
	if (dst && src && dst != src)
		*dst = *src;
}

/* Copies the whole record and puts the destination's own rate back, so max_encodings comes along
   with the encodings. */
aud_error aud_formats_copy_encodings(aud_formats *dst, const aud_formats *src)
{
	uint32_t rate;
	if (!dst || !src)
		return AUD_ERR_INVALIDPARAMETER;
	rate = dst->sample_rate;
	*dst = *src;
	dst->sample_rate = rate;
	return AUD_SUCCESS;
}

/* Looks only at the count passed in, so f may be null. */
aud_error aud_formats_check_count(const aud_formats *f, unsigned count)
{
	(void)f;
	return count > AUD_FORMATS_MAX_ENCODINGS ? AUD_ERR_TRUNCATED : AUD_SUCCESS;
}

/* A count beyond the list (a record filled from elsewhere) never lets a
   search read past it. */
static unsigned other_count(const aud_formats *f)
{
	return f->num_encodings < AUD_FORMATS_MAX_ENCODINGS ? f->num_encodings : AUD_FORMATS_MAX_ENCODINGS;
}

/* PCM goes into the mask and never takes a list slot, so it cannot fail for lack of room. Whatever
   is added first becomes the native encoding, and the first PCM depth becomes pcm_encoding: adding
   24 and then 16 leaves both at 24 with mask 0x6. */
aud_error aud_formats_add_encoding(aud_formats *f, aud_encoding e)
{
	unsigned n, i;
	if (!f)
		return AUD_ERR_INVALIDPARAMETER;
	if (aud_encoding_is_pcm(e)) {
		if (f->native_encoding == 0)
			f->native_encoding = e;
		f->pcm_mask |= (uint16_t)(1u << (aud_encoding_pcm_bytes(e) - 1));
		if (f->pcm_encoding == 0)
			f->pcm_encoding = e;
		return AUD_SUCCESS;
	}
	n = other_count(f);
	/* Has to come before native_encoding is set, or a refused encoding could become the native
	   one. */
	if (n >= AUD_FORMATS_MAX_ENCODINGS)
		return AUD_ERR_TRUNCATED; /* the set stays as it was */
	if (f->native_encoding == 0)
		f->native_encoding = e;
	/* Keeps the list ascending, which aud_formats_supports relies on to stop early. Adding 200 to
	   100, 300 stops at index 1 and moves 300 up one slot. */
	for (i = 0; i < n && f->encodings[i] <= e; i++)
		;
	memmove(&f->encodings[i + 1], &f->encodings[i], (n - i) * sizeof f->encodings[0]);
	f->encodings[i] = e;
	f->num_encodings = (uint16_t)(n + 1);
	return AUD_SUCCESS;
}

/* Replaces the encodings and returns how many were not taken. The order of the input matters,
   since its first accepted entry becomes native. A null list still empties a set that has a native
   encoding. */
unsigned aud_formats_set_encodings(aud_formats *f, const aud_encoding *e, unsigned count)
{
	unsigned i, failed = 0;
	if (!f)
		return count;
	if (f->native_encoding)
		aud_formats_clear_encodings(f);
	if (!e)
		return count;
	for (i = 0; i < count; i++)
		if (aud_formats_add_encoding(f, e[i]) != AUD_SUCCESS)
			failed++;
	return failed;
}

/* PCM is answered by byte width from the mask, so a set given 24 also reports 20 as supported.
   Others are searched in the ascending list, stopping at the first larger value. */
int aud_formats_supports(const aud_formats *f, aud_encoding e)
{
	unsigned i, n;
	if (!f)
		return 0;
	if (aud_encoding_is_pcm(e))
		return aud_pcm_mask_has(f->pcm_mask, e) != 0;
	n = other_count(f);
	for (i = 0; i < n && f->encodings[i] <= e; i++)
		if (f->encodings[i] == e)
			return 1;
	return 0;
}

int aud_formats_supports_pair(const aud_formats *f, const aud_format_pair *p)
{
	return f && p && f->sample_rate == p->sample_rate && aud_formats_supports(f, p->encoding);
}

int aud_format_pair_is_set(const aud_format_pair *p) { return p && p->sample_rate && p->encoding; }
uint32_t aud_format_pair_get_rate(const aud_format_pair *p) { return p ? p->sample_rate : 0; }

int aud_formats_equal(const aud_formats *a, const aud_formats *b)
{
	if (a == b)
		return 1;
	if (!a || !b)
		return 0;
	if (a->num_encodings != b->num_encodings || a->sample_rate != b->sample_rate ||
	    a->native_encoding != b->native_encoding || a->pcm_encoding != b->pcm_encoding ||
	    a->pcm_mask != b->pcm_mask)
		return 0;
	/* Only the entries in use are compared; leftovers behind the count may differ between equal
	   sets. The counts already match, so one length serves both sides. */
	return memcmp(a->encodings, b->encodings, other_count(a) * sizeof a->encodings[0]) == 0;
}

/* Builds a set whose native encoding is the preferred one and which keeps those source encodings
   compatible with it. A preferred value of 0 means the source's native encoding. The checks
   precede the first write, so a failed call leaves the destination untouched. */
aud_error aud_formats_derive(aud_formats *dst, const aud_formats *source, aud_encoding preferred)
{
	unsigned i, n, bits;
	aud_formats copy;
	const aud_formats *src = &copy;
	if (!dst || !source)
		return AUD_ERR_INVALIDPARAMETER;
	copy = *source; /* the destination may be the source itself */
	if (!src->sample_rate || !src->native_encoding)
		return AUD_ERR_INVALIDPARAMETER;
	if (preferred == 0)
		preferred = src->native_encoding;
	if (!aud_formats_supports(src, preferred))
		return AUD_ERR_INVALIDDATA;
	aud_formats_init(dst);
	dst->sample_rate = src->sample_rate;
	aud_formats_add_encoding(dst, preferred);
	if (dst->pcm_encoding == 0 && src->pcm_encoding &&
	    aud_encodings_compatible(src->pcm_encoding, dst->native_encoding))
		dst->pcm_encoding = src->pcm_encoding;
	n = other_count(src);
	for (i = 0; i < n; i++) {
		aud_encoding e = src->encodings[i];
		/* The preferred encoding is already in the set, and adding it again would list it twice. */
		if (e != preferred && aud_encodings_compatible(e, dst->native_encoding))
			aud_formats_add_encoding(dst, e);
	}
	/* Carries over the other PCM widths. From a source with 16 and 24, preferring 16 gives native
	   16 and mask 0x6. With a non-PCM preference nothing passes the compatibility test. */
	for (bits = 8; bits <= 64; bits += 8)
		if (aud_formats_supports(src, (aud_encoding)bits) && aud_encodings_compatible((aud_encoding)bits, preferred))
			aud_formats_add_encoding(dst, (aud_encoding)bits);
	return AUD_SUCCESS;
}

/* Tries a non-PCM native encoding first, a's before b's, so swapping the arguments can change the
   result. PCM comes next, and the lists are searched last. */
aud_encoding aud_formats_choose_encoding(const aud_formats *a, const aud_formats *b)
{
	unsigned i, n;
	if (!a || !b)
		return 0;
	if (!aud_encoding_is_pcm(a->native_encoding) && a->native_encoding &&
	    aud_formats_supports(b, a->native_encoding))
		return a->native_encoding;
	if (!aud_encoding_is_pcm(b->native_encoding) && b->native_encoding &&
	    aud_formats_supports(a, b->native_encoding))
		return b->native_encoding;
	if (a->pcm_encoding && b->pcm_encoding) {
		aud_encoding smaller = a->pcm_encoding < b->pcm_encoding ? a->pcm_encoding : b->pcm_encoding;
		unsigned w;
		/* Searches upwards from the smaller preferred depth for a width both masks hold. With
		   depths 24 and 16 and masks 0x4 and 0x6, two bytes are not shared but three are, giving
		   24. */
		for (w = aud_encoding_pcm_bytes(smaller); w <= 8; w++)
			if ((a->pcm_mask & b->pcm_mask) & (1u << (w - 1)))
				return (aud_encoding)(8 * w);
		return 24;
	}
	n = other_count(a);
	/* Because the list is ascending, the lowest shared code wins. */
	for (i = 0; i < n; i++)
		if (aud_formats_supports(b, a->encodings[i]))
			return a->encodings[i];
	return 0;
}

/* The pair is written only on a match, and may be null when just the answer is wanted. */
int aud_formats_match(const aud_formats *a, const aud_formats *b, aud_format_pair *pair)
{
	aud_encoding e;
	if (!a || !b || a->sample_rate != b->sample_rate)
		return 0;
	e = aud_formats_choose_encoding(a, b);
	if (!e)
		return 0;
	if (pair) {
		pair->sample_rate = a->sample_rate;
		pair->encoding = e;
	}
	return 1;
}

void aud_formats_to_encoding_list(const aud_formats *f, aud_encoding_list *list)
{
	unsigned i, n;
	if (!list)
		return;
	list->count = 0;
	if (!f)
		return;
	/* All PCM depths shrink to this one entry at the front. It uses a slot, so a full list of
	   other encodings then loses its last one. */
	if (f->pcm_encoding)
		list->encodings[list->count++] = AUD_ENCODING_PCM_LIST_ENTRY;
	n = other_count(f);
	for (i = 0; i < n && list->count < AUD_FORMATS_MAX_ENCODINGS; i++)
		list->encodings[list->count++] = f->encodings[i];
}

void aud_formats_list_encodings(const aud_formats *f, unsigned *count, aud_encoding *out)
{
	unsigned room, total = 0, i, n, bits;
	if (!count)
		return;
	/* On entry the count is the room in out, on return the full number of encodings, even if fewer
	   were stored. A null out just measures. */
	room = out ? *count : 0;
	if (!f || !f->native_encoding) {
		*count = 0;
		return;
	}
#define PUT(e)                                                                                              \
	do {                                                                                                \
		if (total < room)                                                                           \
			out[total] = (e);                                                                   \
		total++;                                                                                    \
	} while (0)
	/* The native encoding leads, and the later steps skip it to avoid repeats. Native 24 with mask
	   0x6 lists 24, 16; with room for one, only 24 is stored but the count returned is 2. */
	PUT(f->native_encoding);
	n = other_count(f);
	for (i = 0; i < n; i++)
		if (f->encodings[i] != f->native_encoding)
			PUT(f->encodings[i]);
	if (f->pcm_encoding && f->pcm_encoding != f->native_encoding)
		PUT(f->pcm_encoding);
	/* The mask has 16 bits, so widths up to 128 bits can be listed. */
	for (bits = 8; bits <= 128; bits += 8)
		if ((f->pcm_mask & (1u << (bits / 8 - 1))) && bits != f->native_encoding && bits != f->pcm_encoding)
			PUT((aud_encoding)bits);
#undef PUT
	*count = total;
}

uint32_t aud_formats_get_sample_rate(const aud_formats *f) { return f ? f->sample_rate : 0; }
aud_encoding aud_formats_get_native_encoding(const aud_formats *f) { return f ? f->native_encoding : 0; }
aud_encoding aud_formats_get_pcm_encoding(const aud_formats *f) { return f ? f->pcm_encoding : 0; }
uint16_t aud_formats_get_pcm_mask(const aud_formats *f) { return f ? f->pcm_mask : 0; }
/* Points into the record itself, so it lives only as long as the record and shows later changes. */
const aud_encoding *aud_formats_get_encodings(const aud_formats *f) { return f ? f->encodings : NULL; }
unsigned aud_formats_num_other_encodings(const aud_formats *f) { return f ? other_count(f) : 0; }

aud_encoding aud_formats_get_encoding(const aud_formats *f, unsigned index)
{
	return f && index < other_count(f) ? f->encodings[index] : 0;
}

/* PCM counts once however many widths the mask holds, so this can be lower than the total from
   aud_formats_list_encodings. */
unsigned aud_formats_num_encodings(const aud_formats *f)
{
	return f ? other_count(f) + (f->pcm_encoding ? 1u : 0u) : 0;
}
