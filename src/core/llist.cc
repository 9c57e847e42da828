// The singly linked list of the public interface.
#include "ruvo-oxa-extension.h"
#include "core/memory.h"

extern "C" {

// Walks the whole list to reach its tail, so appending n items one by one is quadratic; the
// returned head differs from `head` only when that was null.
ruvo_llist *ruvo_llist_append(ruvo_mem *mem, ruvo_llist *head, void *data) {
  if (mem == nullptr) mem = ruvo_get_default_mem_allocator();
  ruvo_llist *item = (ruvo_llist *)ruvo::mem_calloc(mem, 1, sizeof(ruvo_llist));
  item->data = data;
  if (head == nullptr) return item;
  ruvo_llist *tail = head;
  while (tail->next) tail = tail->next;
  tail->next = item;
  return head;
}

void ruvo_llist_free_full(ruvo_mem *mem, ruvo_llist *head, ruvo_free_func free_func) {
  if (mem == nullptr) mem = ruvo_get_default_mem_allocator();
  while (head) {
    // Read before the node that holds the link is freed.
    ruvo_llist *next = head->next;
    if (free_func) free_func(mem, head->data);
    mem->free(head);
    head = next;
  }
}

// Without a callback only the nodes go; their data stays allocated.
void ruvo_llist_free(ruvo_mem *mem, ruvo_llist *head) { ruvo_llist_free_full(mem, head, nullptr); }

}  // extern "C"
