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

// Records: fixed-size allocations for the most frequent objects of a
// document, without a header, 8-aligned and side by side in the arena, with
// a free list for each of up to kRecordLists sizes. Their owner knows their
// size and which memory is a record.
constexpr int kRecordLists = 3;
// `size` bytes (a multiple of 8, the same for every record of `list`) in the
// current arena, not zeroed; nullptr when no arena is current.
void *arena_record_alloc(size_t size, int list);
// Frees a record: what document_mem()->free does for other memory.
void arena_record_free(void *record, size_t size, int list);
// The arena that holds `record`.
document_arena *arena_holding(const void *record);

// Makes a new arena the calling thread's current one, until the innermost
// arena_scope ends, and returns it.
document_arena *arena_open();
// Whether `arena` is the calling thread's current arena.
bool arena_is_current(const document_arena *arena);
// What the arena belongs to, for its opener to set (nullptr until then).
void arena_set_owner(document_arena *arena, void *owner);
void *arena_owner(const document_arena *arena);
// Whether `ptr`, allocated with `mem`, is memory of an arena: it lasts as
// long as its document, and nothing need free it.
bool arena_keeps(ruvo_mem *mem, void *ptr);
// Frees the arena's memory; nothing allocated from it may be used after.
void arena_release(document_arena *arena);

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

// Whether mem->free of the document allocator does nothing for all memory
// of a parsed document: no arena is current, and no heap memory that the
// document allocator gave out for anything but parsers' own state is alive.
bool document_frees_are_noops();

}  // namespace ruvo

#endif
