// The public iterator: a record around the host's walk.
#include "core/memory.h"
#include "tree/node_internal.h"
#include "tree/walk.h"

// Keeps the allocator beside the walk, so that ruvo_iter_free does not have to reach it through a
// node.
struct ruvo_iter {
  ruvo_mem *mem;
  ruvo::walk w;
};

extern "C" {

// The record comes from the root's own allocator; a null root gives a null iterator, which the
// functions below accept.
ruvo_iter *ruvo_iter_new(ruvo_node *root) {
  if (root == nullptr) return nullptr;
  return ruvo::call_guarded<ruvo_iter *>(nullptr, [&] {
    ruvo_iter *iter = (ruvo_iter *)ruvo::mem_calloc(ruvo::node_mem(root), 1, sizeof(ruvo_iter));
    iter->mem = ruvo::node_mem(root);
    iter->w = ruvo::walk(root);
    return iter;
  });
}

void ruvo_iter_free(ruvo_iter *iter) {
  if (iter) iter->mem->free(iter);
}

ruvo_event_type ruvo_iter_next(ruvo_iter *iter) { return iter ? iter->w.next() : RUVO_EVENT_NONE; }

// Reads the walk's current node without advancing it.
ruvo_node *ruvo_iter_get_node(ruvo_iter *iter) { return iter ? iter->w.node : nullptr; }

ruvo_event_type ruvo_iter_get_event_type(ruvo_iter *iter) {
  return iter ? iter->w.ev : RUVO_EVENT_NONE;
}

ruvo_node *ruvo_iter_get_root(ruvo_iter *iter) { return iter ? iter->w.root : nullptr; }

// A null `current` leaves the walk where it was.
void ruvo_iter_reset(ruvo_iter *iter, ruvo_node *current, ruvo_event_type event) {
  if (iter && current) iter->w.reset(current, event);
}

}  // extern "C"
