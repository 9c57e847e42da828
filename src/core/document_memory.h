// The allocator of the documents that parsers build.
//
// A parser made without an allocator of its own uses document_mem(). Each
// document it starts gets an arena; while a parser call runs (feed, finish
// and the hooks inside them), the thread's document_mem() allocations come
// from the arena of the document being built, and frees inside that arena
// make their memory reusable for the rest of the call. Outside parser calls
// document_mem() serves and frees heap memory, so nodes edited after parsing
// keep working; frees of arena memory there do nothing. The arena and all
// its memory go when the document node that owns it is freed.
#ifndef RUVO_CORE_DOCUMENT_MEMORY_H
#define RUVO_CORE_DOCUMENT_MEMORY_H

#include <stddef.h>

#include "ruvo-oxa-extension.h"

namespace ruvo {

struct document_arena;

ruvo_mem *document_mem();
// A zero-filled node record of one of the three record sizes in the current
// arena: without a header, 8-aligned whatever its size, and with
// RUVO_NODE_FLAG_ARENA_RECORD set; nullptr when no arena is current.
template <size_t Size>
ruvo_node *document_node_calloc();
// Frees a record that document_node_calloc made, of `size` bytes: what
// document_mem()->free does for other memory.
void document_node_free(ruvo_node *node, size_t size);

// Makes a new arena the calling thread's current one, until the innermost
// arena_scope ends, and returns it.
document_arena *arena_open();
// The node whose freeing releases the arena.
void arena_set_owner(document_arena *arena, ruvo_node *root);
// The arena that `node` owns (see arena_set_owner), or nullptr.
document_arena *arena_owned_by(const ruvo_node *node);
// Whether `ptr`, allocated with `mem`, is memory of an arena: it lasts as
// long as its document, and nothing need free it.
bool arena_keeps(ruvo_mem *mem, void *ptr);
// Frees the arena's memory; nothing allocated from it may be used after.
void arena_release(document_arena *arena);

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

// Makes `arena` (nullptr: none, the heap) the calling thread's current
// arena for the life of the scope.
class arena_scope {
 public:
  explicit arena_scope(document_arena *arena);
  ~arena_scope();
  arena_scope(const arena_scope &) = delete;
  arena_scope &operator=(const arena_scope &) = delete;

 private:
  document_arena *saved_;
};

// No arena, for a parser's own state: what the document allocator makes
// and frees on the heap in its lifetime is the parser's, and no node's.
class parser_state_scope : public arena_scope {
 public:
  parser_state_scope();
  ~parser_state_scope();
};

// Whether mem->free of the document allocator does nothing for every node
// record of a parsed document and for all a host node owns: no arena is
// current, and no heap memory that the document allocator gave out for
// anything but parsers' own state is alive.
bool document_frees_are_noops();

}  // namespace ruvo

#endif
