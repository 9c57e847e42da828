// Host-internal node operations.
#ifndef RUVO_TREE_NODE_INTERNAL_H
#define RUVO_TREE_NODE_INTERNAL_H

#include <stddef.h>

#include "ruvo-oxa-extension.h"

namespace ruvo {

// A short record (RUVO_NODE_FLAG_SHORT_RECORD) ends with one word where the
// full record's `content` begins: the string content set on the node, an
// owned C string from node->mem, or null. The word costs nothing: an arena
// chunk of this size is 8-aligned where one of 128 bytes would take 8 bytes
// of padding, and malloc rounds both sizes alike.
constexpr size_t kShortRecordSize = offsetof(ruvo_node, content) + sizeof(unsigned char *);
static_assert(kShortRecordSize % 8 == 0 && kShortRecordSize < sizeof(ruvo_node),
              "a short record is a whole number of words, and shorter");

inline bool node_is_short(const ruvo_node *n) { return n->flags & RUVO_NODE_FLAG_SHORT_RECORD; }

inline unsigned char *&short_string_content(ruvo_node *n) {
  return *reinterpret_cast<unsigned char **>(reinterpret_cast<unsigned char *>(n) +
                                             offsetof(ruvo_node, content));
}

// A zero-filled node, positions set; inline types get a short record, others
// a full one with its content buffer initialised. Unlike
// ruvo_node_new_with_mem it sets no payload defaults: a document made here
// has no ruvo_document record until its creator gives it one.
ruvo_node *node_new(ruvo_mem *mem, uint16_t type, int start_line, int start_column);
// The same with a full record whatever the type: the block parser writes
// content into every node it opens, also one an extension gave an inline type.
ruvo_node *node_new_full(ruvo_mem *mem, uint16_t type, int start_line, int start_column);

// Whether `node` may hold a child of `child_type` (extension hooks included).
bool node_can_contain(ruvo_node *node, uint16_t child_type);

// Appends without checks (parser use; the child must be detached).
void node_append_child_unchecked(ruvo_node *parent, ruvo_node *child);
// Detaches a node from its parent and siblings.
void node_unlink(ruvo_node *node);

// Frees one node's own storage (payload, content, extension data) and the
// node record itself; not its children, and it does not unlink the node.
void node_free_one(ruvo_node *node);

inline bool node_is_block(const ruvo_node *n) { return (n->type & 0xC000) == 0x8000; }
inline bool node_is_inline(const ruvo_node *n) { return (n->type & 0xC000) == 0xC000; }

// Whether the node's string content is parsed as inlines (paragraphs,
// headings, and extension blocks whose contains-inlines hook says so).
bool node_contains_inlines(ruvo_node *node);

}  // namespace ruvo

#endif
