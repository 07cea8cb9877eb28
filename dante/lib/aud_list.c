/* Intrusive doubly linked list. */
#include "aud_list.h"

/* Links records through nodes embedded in them, so nothing here allocates or frees, and a record
   must be unlinked before its memory goes away. A node points to its list, or to null while
   unlinked; the push and insert calls first pass the node to aud_list_remove, so linking a node
   that is already in a list moves it. A node must be initialised before its first use, because
   that pointer is read at once. The two check functions change nothing and report which link is
   broken. No locking is done here. */
void aud_list_init(aud_list *list)
{
	if (!list)
		return;
	list->count = 0;
	list->first = NULL;
	list->last = NULL;
}

void aud_list_node_init(aud_list_node *node, void *owner)
{
	if (!node)
		return;
	node->owner = owner;
	node->list = NULL;
	node->next = NULL;
	node->prev = NULL;
}

/* Closes the gap around the node and clears its links; a null or unlinked node is left alone, so a
   second call does nothing. The owner stays set, ready for relinking. */
void aud_list_remove(aud_list_node *node)
{
	aud_list *list;
	if (!node || !node->list)
		return;
	list = node->list;
	if (node->prev)
		node->prev->next = node->next;
	else
		list->first = node->next;
	if (node->next)
		node->next->prev = node->prev;
	else
		list->last = node->prev;
	if (list->count)
		list->count--;
	node->list = NULL;
	node->next = NULL;
	node->prev = NULL;
}

void aud_list_push_front(aud_list *list, aud_list_node *node)
{
	if (!list || !node)
		return;
	aud_list_remove(node);
	node->list = list;
	node->prev = NULL;
	node->next = list->first;
	if (list->first)
		list->first->prev = node;
	else
		list->last = node;
	list->first = node;
	list->count++;
}

aud_list_node *aud_list_push_back(aud_list *list, aud_list_node *node)
{
	aud_list_node *old_last;
	if (!list || !node)
		return NULL;
	aud_list_remove(node);
	old_last = list->last;
	node->list = list;
	node->next = NULL;
	node->prev = old_last;
	if (old_last)
		old_last->next = node;
	else
		list->first = node;
	list->last = node;
	list->count++;
	return old_last;
}

void aud_list_insert_after(aud_list_node *at, aud_list_node *node)
{
	aud_list *list;
	if (!at || !node || !at->list || at == node)
		return;
	/* Must come before at->next is read. In A, B, C, putting B after A first makes C the next of
	   A; otherwise B would be linked to itself. */
	aud_list_remove(node);
	list = at->list;
	node->list = list;
	node->prev = at;
	node->next = at->next;
	if (at->next)
		at->next->prev = node;
	else
		list->last = node;
	at->next = node;
	list->count++;
}

void aud_list_insert_before(aud_list_node *at, aud_list_node *node)
{
	aud_list *list;
	if (!at || !node || !at->list || at == node)
		return;
	aud_list_remove(node);
	list = at->list;
	node->list = list;
	node->next = at;
	node->prev = at->prev;
	if (at->prev)
		at->prev->next = node;
	else
		list->first = node;
	at->prev = node;
	list->count++;
}

int aud_list_node_check(const aud_list_node *node)
{
	const aud_list *list;
	if (!node)
		return AUD_LIST_NULL;
	list = node->list;
	if (!list)
		return AUD_LIST_UNLINKED;
	if (node->prev) {
		if (node->prev->list != list)
			return AUD_LIST_PREV_OTHER_LIST;
		if (node->prev->next != node)
			return AUD_LIST_PREV_BACKLINK;
		if (list->first == node)
			return AUD_LIST_FIRST_MISMATCH;
	} else if (list->first != node) {
		return AUD_LIST_FIRST_MISMATCH;
	}
	if (node->next) {
		if (node->next->prev != node)
			return AUD_LIST_NEXT_BACKLINK;
		if (list->last == node)
			return AUD_LIST_LAST_MISMATCH;
	} else if (list->last != node) {
		return AUD_LIST_LAST_MISMATCH;
	}
	return AUD_LIST_OK;
}

int aud_list_check(const aud_list *list, const aud_list_node **bad)
{
	const aud_list_node *n;
	uint32_t seen = 0;
	if (bad)
		*bad = NULL;
	if (!list)
		return AUD_LIST_NULL;
	/* An empty list has both ends null; a single null end is an error in itself. */
	if ((list->first == NULL) != (list->last == NULL))
		return AUD_LIST_ENDS;
	for (n = list->first; n; n = n->next) {
		int rc;
		/* A node of another list would walk us off into that list. */
		rc = n->list == list ? aud_list_node_check(n) : AUD_LIST_PREV_OTHER_LIST;
		if (rc != AUD_LIST_OK) {
			if (bad)
				*bad = n;
			return rc;
		}
		/* A cycle cannot be longer than the count claims; stop there. */
		if (++seen > list->count)
			return AUD_LIST_COUNT;
	}
	return seen == list->count ? AUD_LIST_OK : AUD_LIST_COUNT;
}
