// Scratch scopes: a per-thread stack of bump allocators whose memory is
// released all at once when the scope is popped.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/memory.h"
#include "ruvo-oxa-extension.h"

namespace ruvo {
namespace {

constexpr size_t kAlign = alignof(max_align_t);
// Payload of an ordinary block. Requests above kLargeRequest get a block of
// their own so that one big buffer does not strand the rest of a block.
constexpr size_t kBlockPayload = 64 * 1024;
constexpr size_t kLargeRequest = kBlockPayload / 4;

struct alignas(kAlign) scratch_block {
  scratch_block *next;  // the scope's older blocks
  size_t capacity;
  size_t used;
  unsigned char *data() { return reinterpret_cast<unsigned char *>(this + 1); }
};

// Precedes every allocation; realloc needs the old size to copy.
struct alignas(kAlign) scratch_header {
  size_t size;
};

constexpr size_t round_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

scratch_block *new_block(size_t capacity) {
  scratch_block *b = (scratch_block *)malloc(sizeof(scratch_block) + capacity);
  if (b == nullptr) out_of_memory();
  b->next = nullptr;
  b->capacity = capacity;
  b->used = 0;
  return b;
}

struct scratch_arena {
  // The newest block of each open scope, innermost last; the newest block is
  // the one allocations bump from.
  std::vector<scratch_block *> scopes;
  // One ordinary block kept back from the last pop, so that tight push/pop
  // cycles do not go to malloc.
  scratch_block *spare = nullptr;

  ~scratch_arena() {
    while (!scopes.empty()) pop();
    free(spare);
  }

  bool pop() {
    scratch_block *b = scopes.back();
    scopes.pop_back();
    bool released = b != nullptr;
    while (b) {
      scratch_block *next = b->next;
      if (spare == nullptr && b->capacity == kBlockPayload) {
        b->next = nullptr;
        b->used = 0;
        spare = b;
      } else {
        free(b);
      }
      b = next;
    }
    return released;
  }

  // The block to serve `need` bytes from, added to the innermost scope
  // (opened here when none is) if the current one is too full.
  scratch_block *block_for(size_t need) {
    if (scopes.empty()) scopes.push_back(nullptr);
    scratch_block *&head = scopes.back();
    if (head && head->capacity - head->used >= need) return head;
    if (need > kLargeRequest) {
      // Behind the head, which stays the block to bump from.
      scratch_block *b = new_block(need);
      if (head) {
        b->next = head->next;
        head->next = b;
      } else {
        head = b;
      }
      return b;
    }
    scratch_block *b = spare ? spare : new_block(kBlockPayload);
    spare = nullptr;
    b->next = head;
    head = b;
    return b;
  }

  void *alloc(size_t size) {
    if (size > SIZE_MAX / 2) out_of_memory();
    size_t need = sizeof(scratch_header) + round_up(size);
    scratch_block *b = block_for(need);
    scratch_header *h = reinterpret_cast<scratch_header *>(b->data() + b->used);
    b->used += need;
    h->size = size;
    return h + 1;
  }

  // Grows `ptr` in place when it is the last allocation of the current block.
  bool extend(void *ptr, size_t size) {
    if (scopes.empty() || scopes.back() == nullptr) return false;
    scratch_block *b = scopes.back();
    scratch_header *h = static_cast<scratch_header *>(ptr) - 1;
    unsigned char *end = static_cast<unsigned char *>(ptr) + round_up(h->size);
    if (end != b->data() + b->used) return false;
    size_t extra = round_up(size) - round_up(h->size);
    if (b->capacity - b->used < extra) return false;
    b->used += extra;
    h->size = size;
    return true;
  }
};

thread_local scratch_arena arena;

}  // namespace

size_t scratch_depth() { return arena.scopes.size(); }

void scratch_close_to(size_t depth) {
  while (arena.scopes.size() > depth) arena.pop();
}

namespace {

void *arena_calloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) out_of_memory();
  void *p = arena.alloc(count * size);
  memset(p, 0, count * size);
  return p;
}

// A block that has to move lands in the innermost scope, whatever scope it
// came from.
void *arena_realloc(void *ptr, size_t size) {
  if (ptr == nullptr) return arena.alloc(size);
  size_t old = (static_cast<scratch_header *>(ptr) - 1)->size;
  if (size <= old) return ptr;
  if (size <= SIZE_MAX / 2 && arena.extend(ptr, size)) return ptr;
  void *p = arena.alloc(size);
  memcpy(p, ptr, old);
  return p;
}

void arena_free(void *) {}

ruvo_mem arena_allocator = {arena_calloc, arena_realloc, arena_free};

}  // namespace
}  // namespace ruvo

extern "C" {

ruvo_mem *ruvo_get_arena_mem_allocator(void) { return &ruvo::arena_allocator; }

void ruvo_arena_push(void) { ruvo::arena.scopes.push_back(nullptr); }

int ruvo_arena_pop(void) {
  if (ruvo::arena.scopes.empty()) return 0;
  return ruvo::arena.pop() ? 1 : 0;
}

}  // extern "C"
