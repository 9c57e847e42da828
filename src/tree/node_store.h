// Node records in a parsed document's arena, and what freeing the document
// must know of its nodes.
//
// In an arena a node record is one of the arena's records (see
// arena_record_alloc): its flags tell that it lies there
// (RUVO_NODE_FLAG_ARENA_RECORD) and which of the three sizes it has.
#ifndef RUVO_TREE_NODE_STORE_H
#define RUVO_TREE_NODE_STORE_H

#include <stddef.h>
#include <string.h>

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/document_memory.h"
#include "tree/node_internal.h"

namespace ruvo {

// Sixteen bytes per store, written out: the compiler turns a zeroing loop
// or memset of a record's size into a string instruction that costs more.
#if defined(__SSE2__)
template <size_t... I>
inline void zero_words(unsigned char *b, std::index_sequence<I...>) {
  const __m128i z = _mm_setzero_si128();
  (_mm_storeu_si128((__m128i *)(b + 16 * I), z), ...);
}
#endif

template <size_t Size>
inline void zero_record(void *p) {
  static_assert(Size % 8 == 0, "a record is made of 8-byte words");
#if defined(__SSE2__)
  unsigned char *b = static_cast<unsigned char *>(p);
  zero_words(b, std::make_index_sequence<Size / 16>());
  if (Size % 16) _mm_storel_epi64((__m128i *)(b + Size - 8), _mm_setzero_si128());
#else
  memset(p, 0, Size);
#endif
}

constexpr int record_list(size_t size) {
  return size == kLeafRecordSize ? 0 : size == kShortRecordSize ? 1 : 2;
}
static_assert(kRecordLists >= 3, "a free list for each record size");

// A zero-filled node record of one of the three record sizes in the current
// arena, with RUVO_NODE_FLAG_ARENA_RECORD set; nullptr when no arena is
// current.
template <size_t Size>
inline ruvo_node *document_node_calloc() {
  static_assert(Size == kLeafRecordSize || Size == kShortRecordSize || Size == kFullRecordSize,
                "one of the three record sizes");
  void *record = arena_record_alloc(Size, record_list(Size));
  if (record == nullptr) return nullptr;
  zero_record<Size>(record);
  auto *node = static_cast<ruvo_node *>(record);
  node->flags = RUVO_NODE_FLAG_ARENA_RECORD;
  return node;
}

// What node_new and node_new_short make for an inline `type` with zero
// positions, inlined for the nodes the inline parser makes most: a leaf
// record when Size is kLeafRecordSize (`type` must fit one), else a short
// one.
template <size_t Size>
inline ruvo_node *inline_node_new(ruvo_mem *mem, uint16_t type) {
  static_assert(Size == kLeafRecordSize || Size == kShortRecordSize, "an inline node's record");
  constexpr uint16_t kRecordFlags =
      Size == kLeafRecordSize ? RUVO_NODE_FLAG_SHORT_RECORD | RUVO_NODE_FLAG_LEAF_RECORD
                              : RUVO_NODE_FLAG_SHORT_RECORD;
  ruvo_node *node = mem == document_mem() ? document_node_calloc<Size>() : nullptr;
  if (node == nullptr)
    return Size == kLeafRecordSize ? node_new(mem, type, 0, 0) : node_new_short(mem, type, 0, 0);
  node->type = type;
  node->flags |= kRecordFlags;
  return node;
}

// Frees a record that document_node_calloc made, of `size` bytes: what
// document_mem()->free does for other memory.
inline void document_node_free(ruvo_node *node, size_t size) {
  arena_record_free(node, size, record_list(size));
}

// Opens an arena for a document (see arena_open), with the notes its free
// needs; its node is set once made.
document_arena *document_arena_open();
// Makes `root` the node whose freeing releases `arena`, one that
// document_arena_open made.
void arena_set_root(document_arena *arena, ruvo_node *root);
// The arena that `node` owns (see arena_set_root), or nullptr.
document_arena *arena_owned_by(const ruvo_node *node);

// Freeing a parsed document visits only the nodes whose extension has a
// free hook, instead of its whole tree, while the arena knows them all and
// everything else in the tree is the arena's (see document_frees_are_noops).
// A node of the current arena given such an extension is noted; any other
// node given one, a link that brings a node from elsewhere into an arena's
// tree, or a noted node freed in a way the notes cannot follow makes that
// arena's document walk its tree when freed.
void arena_note_hooked_node(ruvo_node *node);
// `node`, noted before, is freed: its record may be reused.
void arena_forget_hooked_node(ruvo_node *node);
// `child` is linked under `parent` through the public interface or a hook.
void arena_note_link(const ruvo_node *parent, const ruvo_node *child);
// `node` has something that only a walk over its document's tree finds.
void arena_note_walk_on_free(const ruvo_node *node);
// Whether freeing the document that owns `arena` may visit only its noted
// nodes, which `visit` is then given (each at most once).
bool arena_visit_hooked_nodes(document_arena *arena, void (*visit)(ruvo_node *));

}  // namespace ruvo

#endif
