// Host-internal node operations.
#ifndef RUVO_TREE_NODE_INTERNAL_H
#define RUVO_TREE_NODE_INTERNAL_H

#include <stddef.h>

#include <vector>

#include "core/document_memory.h"
#include "ruvo-oxa-extension.h"

namespace ruvo {

static_assert(((RUVO_NODE_FLAG_OPEN | RUVO_NODE_FLAG_LAST_LINE_BLANK |
                RUVO_NODE_FLAG_LAST_LINE_CHECKED | RUVO_NODE_FLAG_SHORT_RECORD |
                RUVO_NODE_FLAG_LEAF_RECORD | RUVO_NODE_FLAG_FREE_HOOK_NOTED |
                RUVO_NODE_FLAG_TEXT_SETTLED | RUVO_NODE_FLAG_INLINES_AS_PARSED |
                RUVO_NODE_FLAG_ARENA_RECORD | RUVO_NODE_FLAG_SIDE_DATA) &
               ~RUVO_NODE_FLAGS_HOST) == 0 &&
                  (RUVO_NODE_FLAGS_HOST & RUVO_NODE_FLAGS_EXTENSION) == 0 &&
                  (RUVO_NODE_FLAGS_HOST | RUVO_NODE_FLAGS_EXTENSION) == 0xFFFF,
              "the host's flags keep to its bits, the rest are the extensions'");

// A short record (RUVO_NODE_FLAG_SHORT_RECORD) ends where the full
// record's `content` begins; a leaf one (RUVO_NODE_FLAG_LEAF_RECORD, which
// comes with the short record's flag) after as.literal.
constexpr size_t kShortRecordSize = offsetof(ruvo_node, content);
constexpr size_t kLeafPayloadSize = sizeof(ruvo_chunk);
constexpr size_t kLeafRecordSize = offsetof(ruvo_node, as) + kLeafPayloadSize;
// Arena records are whole 8-byte words; with 4-byte pointers the struct
// itself may end in the middle of one.
constexpr size_t kFullRecordSize = (sizeof(ruvo_node) + 7) & ~(size_t)7;
static_assert(kShortRecordSize % 8 == 0 && kShortRecordSize < sizeof(ruvo_node) &&
                  kLeafRecordSize % 8 == 0 && kLeafRecordSize < kShortRecordSize,
              "each record is a whole number of words, and shorter than the one above");
static_assert(offsetof(ruvo_node, first_child) < kLeafRecordSize &&
                  offsetof(ruvo_node, prev) < kLeafRecordSize &&
                  offsetof(ruvo_node, last_child) >= offsetof(ruvo_node, as) + sizeof(ruvo_node::as),
              "a leaf record has every link but last_child");

inline bool node_is_short(const ruvo_node *n) { return n->flags & RUVO_NODE_FLAG_SHORT_RECORD; }
inline bool node_is_leaf(const ruvo_node *n) { return n->flags & RUVO_NODE_FLAG_LEAF_RECORD; }
// The node's allocator (see struct ruvo_node).
inline ruvo_mem *node_mem(const ruvo_node *n) {
  return n->flags & RUVO_NODE_FLAG_ARENA_RECORD ? document_mem()
                                                : *(reinterpret_cast<ruvo_mem *const *>(n) - 1);
}
inline size_t record_size(const ruvo_node *n) {
  return node_is_leaf(n) ? kLeafRecordSize : node_is_short(n) ? kShortRecordSize : kFullRecordSize;
}
// A leaf record has no children, and no room for a last child.
inline ruvo_node *node_last_child(const ruvo_node *n) {
  return node_is_leaf(n) ? nullptr : n->last_child;
}

inline bool is_host_type(uint16_t type) {
  return (type >= RUVO_NODE_DOCUMENT && type <= RUVO_NODE_THEMATIC_BREAK) ||
         (type >= RUVO_NODE_TEXT && type <= RUVO_NODE_IMAGE);
}

// The host's inline types without children whose payload is as.literal.
inline bool type_fits_leaf_record(uint16_t type) {
  return type == RUVO_NODE_TEXT || type == RUVO_NODE_SOFTBREAK || type == RUVO_NODE_LINEBREAK ||
         type == RUVO_NODE_CODE || type == RUVO_NODE_HTML_INLINE;
}

// The host's blocks that take no text lines: containers and thematic
// breaks, which a short record serves.
inline bool type_fits_short_block_record(uint16_t type) {
  return type == RUVO_NODE_BLOCK_QUOTE || type == RUVO_NODE_LIST || type == RUVO_NODE_ITEM ||
         type == RUVO_NODE_THEMATIC_BREAK;
}

// Whether a short record that holds a block may become a block of `type`:
// one of those above, or an extension's block, to which the host adds no
// text lines (the block parser opens such blocks with short records).
inline bool short_block_record_takes(uint16_t type) {
  return type_fits_short_block_record(type) || (RUVO_NODE_TYPE_IS_BLOCK(type) && !is_host_type(type));
}

// The string content set on a short record, kept where a block has
// line_columns: an owned C string from node_mem(n), or null.
inline unsigned char *short_string_content(const ruvo_node *n) {
  return reinterpret_cast<unsigned char *>(n->line_columns);
}
inline void set_short_string_content(ruvo_node *n, unsigned char *text) {
  n->line_columns = reinterpret_cast<int32_t *>(text);
}

// A zero-filled node, positions set: a leaf record for the types that fit
// one, a short record for other inline types and the blocks that take no
// text lines, a full one with its content buffer initialised for the rest.
// Unlike ruvo_node_new_with_mem it sets no payload defaults: a document made
// here has no ruvo_document record until its creator gives it one.
ruvo_node *node_new(ruvo_mem *mem, uint16_t type, int start_line, int start_column);
// The same with a short record for an inline type that fits a leaf one: a
// text node that may turn into a link or emphasis in place, or one made
// through the public interface, which may become any inline type.
ruvo_node *node_new_short(ruvo_mem *mem, uint16_t type, int start_line, int start_column);
// The same with a full record whatever the type: for the host's blocks that
// take text lines, and for what the block parser opens but blocks that take
// none (see add_child).
ruvo_node *node_new_full(ruvo_mem *mem, uint16_t type, int start_line, int start_column);

// Whether `node` may hold a child of `child_type`: by the rule of the host
// or of the node's extension, and, for a part of another extension's
// structure (`child_extension`, or null), by that extension's hook too.
bool node_can_contain(ruvo_node *node, uint16_t child_type,
                      ruvo_syntax_extension *child_extension = nullptr);

// Appends without checks (parser use; the child must be detached).
void node_append_child_unchecked(ruvo_node *parent, ruvo_node *child);
// Detaches a node from its parent and siblings.
void node_unlink(ruvo_node *node);

inline bool node_is_block(const ruvo_node *n) { return (n->type & 0xC000) == 0x8000; }
inline bool node_is_inline(const ruvo_node *n) { return (n->type & 0xC000) == 0xC000; }

// Whether the node's string content is parsed as inlines (paragraphs,
// headings, and extension blocks whose contains-inlines hook says so).
bool node_contains_inlines(ruvo_node *node);

// Where terminate_borrowed_text puts text, kept by the caller from block to
// block of one document.
struct terminated_text {
  // The largest chunk a document's arena serves from its blocks: larger
  // ones would come from the heap, a page fault for every 4 KiB.
  static constexpr size_t kShared = 4096;
  // Scratch, whose room stays from block to block.
  std::vector<ruvo_chunk *> spans;
  unsigned char *at = nullptr;  // the free part of the shared buffer
  unsigned char *end = nullptr;
};
// Rewrites the non-empty borrowed text of a parsed block's inlines
// (literals, URLs and titles) NUL-terminated, and points the chunks at it,
// still borrowed: moved to the front of the block's own text, which the
// document keeps (its content then is no longer the block's raw text), or
// copied into `pool` or buffers from `mem` that `retained` (the document's
// list) keeps.
void terminate_borrowed_text(ruvo_mem *mem, ruvo_node *block, terminated_text &pool,
                             ruvo_llist **retained);

// The extensions attached when the document that holds `node` was parsed,
// which the document keeps; null for a node outside a parsed document.
inline ruvo_llist *document_extensions(ruvo_node *node) {
  for (ruvo_node *n = node; n; n = n->parent)
    if (n->type == RUVO_NODE_DOCUMENT) return n->as.document ? n->as.document->extensions : nullptr;
  return nullptr;
}

}  // namespace ruvo

#endif
