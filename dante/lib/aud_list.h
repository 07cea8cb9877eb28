/* The library's intrusive doubly linked list: the node lives inside the
 * record it links, so linking and unlinking never allocate and a record
 * knows by its node whether it is linked at all. */
#ifndef AUD_LIST_H
#define AUD_LIST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct aud_list;

typedef struct aud_list_node {
	void *owner;             /* the record that embeds this node */
	struct aud_list *list;   /* null while unlinked */
	struct aud_list_node *next;
	struct aud_list_node *prev;
} aud_list_node;

typedef struct aud_list {
	uint32_t count;
	aud_list_node *first;
	aud_list_node *last;
} aud_list;

/* Results of the consistency checks: which link is broken. */
enum {
	AUD_LIST_OK = 0,
	AUD_LIST_NULL = 1,
	AUD_LIST_ENDS = 2,
	AUD_LIST_UNLINKED = 3,
	AUD_LIST_PREV_OTHER_LIST = 4,
	AUD_LIST_FIRST_MISMATCH = 5,
	AUD_LIST_LAST_MISMATCH = 6,
	AUD_LIST_PREV_BACKLINK = 7,
	AUD_LIST_NEXT_BACKLINK = 8,
	AUD_LIST_COUNT = 9
};

void aud_list_init(aud_list *list);
void aud_list_node_init(aud_list_node *node, void *owner);
void aud_list_push_front(aud_list *list, aud_list_node *node);
/* Returns the node that was last before. */
aud_list_node *aud_list_push_back(aud_list *list, aud_list_node *node);
void aud_list_insert_after(aud_list_node *at, aud_list_node *node);
void aud_list_insert_before(aud_list_node *at, aud_list_node *node);
void aud_list_remove(aud_list_node *node);
int aud_list_node_check(const aud_list_node *node);
int aud_list_check(const aud_list *list, const aud_list_node **bad);

#ifdef __cplusplus
}
#endif

#endif
