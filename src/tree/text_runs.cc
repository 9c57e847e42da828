// Editing runs of adjacent text nodes: merging them and taking text back
// from their end.
#include <stdint.h>
#include <string.h>

#include "core/chunk.h"
#include "core/memory.h"
#include "tree/node_internal.h"
#include "tree/walk.h"

using namespace ruvo;

namespace {

bool is_text(const ruvo_node *node) { return node && node->type == RUVO_NODE_TEXT; }

// Folds the text nodes that follow `first` into it. Pieces that lie side
// by side in one buffer (text the inline parser split at a character that
// turned out to be literal) become one borrowed span; others are copied
// into one owned literal, every byte once.
void merge_run(ruvo_node *first) {
  int64_t total = first->as.literal.len;
  bool adjacent = !first->as.literal.alloc;
  ruvo_node *last = first;
  for (ruvo_node *n = first->next; is_text(n); n = n->next) {
    // A chunk length is 32 bits; what would overflow it starts a new run.
    if (total + n->as.literal.len >= INT32_MAX) break;
    adjacent = adjacent && !n->as.literal.alloc &&
               n->as.literal.data == last->as.literal.data + last->as.literal.len;
    total += n->as.literal.len;
    last = n;
  }
  if (last == first) return;

  ruvo_mem *mem = node_mem(first);
  ruvo_chunk merged;
  if (adjacent) {
    merged = ruvo_chunk{first->as.literal.data, (ruvo_bufsize_t)total, 0};
  } else {
    unsigned char *out = (unsigned char *)ruvo::mem_calloc(mem, (size_t)total + 1, 1);
    merged = ruvo_chunk{out, (ruvo_bufsize_t)total, 1};
    for (ruvo_node *n = first;; n = n->next) {
      if (n->as.literal.len) memcpy(out, n->as.literal.data, (size_t)n->as.literal.len);
      out += n->as.literal.len;
      if (n == last) break;
    }
  }
  first->end_line = last->end_line;
  first->end_column = last->end_column;
  ruvo_node *after = last->next;
  for (ruvo_node *n = first->next; n != after;) {
    ruvo_node *next = n->next;
    ruvo_node_free(n);
    n = next;
  }
  chunk_free(mem, &first->as.literal);
  first->as.literal = merged;
}

}  // namespace

extern "C" {

void ruvo_consolidate_text_nodes(ruvo_node *root) {
  if (root == nullptr || is_leaf_type(root->type)) return;
  // A run that cannot be merged for want of memory stays as it is, and so
  // do the runs after it.
  call_guarded(false, [&] {
    // Depth first through the descendants; the root's siblings are outside.
    for (ruvo_node *node = root->first_child; node;) {
      if (is_text(node) && is_text(node->next)) merge_run(node);
      if (node->first_child && !is_leaf_type(node->type)) {
        node = node->first_child;
        continue;
      }
      while (node->next == nullptr) {
        node = node->parent;
        if (node == root || node == nullptr) return true;
      }
      node = node->next;
    }
    return true;
  });
}

void ruvo_node_unput(ruvo_node *parent, int count) {
  if (parent == nullptr) return;
  while (count > 0 && is_text(node_last_child(parent))) {
    ruvo_node *text = parent->last_child;
    ruvo_chunk *lit = &text->as.literal;
    if (lit->len > count) {
      lit->len -= count;
      if (lit->alloc) lit->data[lit->len] = 0;
      if (text->end_column > count) text->end_column -= count;
      return;
    }
    count -= lit->len;
    ruvo_node_free(text);
  }
}

}  // extern "C"
