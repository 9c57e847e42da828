// Document arenas. Every allocation of document_mem() is preceded by an
// 8-byte header: the capacity of an arena chunk (a multiple of 8), kHeapTag
// for heap memory (malloc'd 16 bytes before the payload, so the payload
// keeps malloc's alignment), or kLargeTag for a large chunk of an arena
// (malloc'd behind a record that links it into its arena's list). Arena
// blocks are aligned to their size, so the arena that a chunk belongs to is
// found from the chunk's address.
//
// Chunks come in size classes (multiples of 8 bytes up to kSmallLimit, then
// two larger ones); freed chunks wait on a list per class. A class that is a
// multiple of 16 bytes is served 16-byte aligned, the others 8-byte aligned,
// which is all that an object of such a size can require.
//
// Records (arena_record_alloc), the most frequent allocations, are the
// exception: they have no header and are 8-aligned, their owner knows their
// size, and freed ones wait on lists of their own.
#include "core/document_memory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/arena_blocks.h"
#include "core/asan_poison.h"
#include "core/memory.h"

namespace ruvo {

namespace {

constexpr size_t kBlockSize = kArenaBlockSize;
constexpr size_t kSmallLimit = 1024;
// Larger requests are large chunks, so that no block strands much space.
constexpr size_t kArenaLimit = 4096;
constexpr int kSmallClasses = (int)(kSmallLimit / 8);
constexpr int kClasses = kSmallClasses + 2;  // and 2048, 4096

constexpr uint64_t kHeapTag = 1;
constexpr uint64_t kLargeTag = 3;
constexpr size_t kHeapOffset = 16;

struct alignas(16) block_header {
  document_arena *owner;
  block_header *next;
};
static_assert(sizeof(block_header) == 16, "chunks after the header stay 16-aligned");

uint64_t &header_of(void *payload) { return *(static_cast<uint64_t *>(payload) - 1); }

document_arena *owner_of(void *payload) {
  auto *block = (block_header *)((uintptr_t)payload & ~(uintptr_t)(kBlockSize - 1));
  return block->owner;
}

struct large_header {
  large_header *prev;
  large_header *next;
  document_arena *owner;
  size_t size;
  uint64_t pad;
  uint64_t tag;  // kLargeTag, the payload's header
};
static_assert(sizeof(large_header) % 16 == 0, "large payloads stay 16-aligned");

large_header *large_of(void *payload) { return static_cast<large_header *>(payload) - 1; }

int class_index(size_t capacity) {
  if (capacity <= kSmallLimit) return (int)(capacity / 8) - 1;
  return capacity == 2048 ? kSmallClasses : kSmallClasses + 1;
}

size_t class_capacity(size_t n) {
  if (n <= kSmallLimit) return n ? (n + 7) & ~(size_t)7 : 8;
  return n <= 2048 ? 2048 : 4096;
}

thread_local document_arena *current = nullptr;


// Heap blocks of the document allocator that are alive, but for a parser's
// own (see parser_state_scope): while there are none, no node of a parsed
// document owns memory that outlasts its arena.
std::atomic<long> heap_blocks_outside_parsers{0};
thread_local int parser_state_depth = 0;

void count_heap_block(long n) {
  if (parser_state_depth == 0) heap_blocks_outside_parsers.fetch_add(n, std::memory_order_relaxed);
}

void *heap_alloc(size_t n, bool zero) {
  if (n > SIZE_MAX - kHeapOffset) out_of_memory();
  void *base = zero ? heap_zeroed(n + kHeapOffset) : malloc(n + kHeapOffset);
  if (base == nullptr) out_of_memory();
  void *payload = (unsigned char *)base + kHeapOffset;
  header_of(payload) = kHeapTag;
  count_heap_block(1);
  return payload;
}

}  // namespace

struct document_arena {
  void *owner;
  block_header *blocks;  // newest first; the first one holds this record
  unsigned char *next;   // bump region of the newest block
  unsigned char *end;
  void *free_list[kClasses];  // linked through the chunks' headers
  void *free_records[kRecordLists];  // linked through the first word
  large_header *large;        // the large chunks

  void *alloc_large(size_t n, bool zero) {
    if (n > SIZE_MAX - sizeof(large_header)) out_of_memory();
    void *base = zero ? calloc(1, sizeof(large_header) + n) : malloc(sizeof(large_header) + n);
    if (base == nullptr) out_of_memory();
    auto *h = (large_header *)base;
    h->owner = this;
    h->size = n;
    h->tag = kLargeTag;
    link(h);
    return h + 1;
  }

  void link(large_header *h) {
    h->prev = nullptr;
    h->next = large;
    if (large) large->prev = h;
    large = h;
  }

  void unlink(large_header *h) {
    if (h->prev)
      h->prev->next = h->next;
    else
      large = h->next;
    if (h->next) h->next->prev = h->prev;
  }

  void *realloc_large(large_header *h, size_t n) {
    if (n > SIZE_MAX - sizeof(large_header)) out_of_memory();
    unlink(h);
    auto *moved = (large_header *)realloc(h, sizeof(large_header) + n);
    if (moved == nullptr) out_of_memory();
    moved->size = n;
    link(moved);
    return moved + 1;
  }

  // Apart, so that the frequent cases keep to few registers.
  __attribute__((noinline)) void add_block() {
    void *mem = arena_block_take();
    auto *b = (block_header *)mem;
    b->owner = this;
    b->next = blocks;
    blocks = b;
    next = (unsigned char *)(b + 1);
    end = (unsigned char *)mem + kBlockSize;
    ASAN_POISON_MEMORY_REGION(next, (size_t)(end - next));
  }

  // Inlined, so that a constant size picks its class at compile time.
  __attribute__((always_inline)) void *alloc(size_t n) {
    size_t capacity = class_capacity(n);
    int k = class_index(capacity);
    if (void *p = free_list[k]) {
      free_list[k] = (void *)(uintptr_t)header_of(p);
      header_of(p) = capacity;
      ASAN_UNPOISON_MEMORY_REGION(p, capacity);
      return p;
    }
    bool align16 = capacity % 16 == 0;
    unsigned char *h = next;
    if (align16 && ((uintptr_t)h & 15) == 0) h += 8;
    if (h > end || (size_t)(end - h) < 8 + capacity) {
      add_block();
      h = next;
      if (align16) h += 8;
    }
    ASAN_UNPOISON_MEMORY_REGION(h, 8 + capacity);
    *(uint64_t *)h = capacity;
    next = h + 8 + capacity;
    return h + 8;
  }

  // Whether a chunk of class `capacity` may not start at `p`.
  static bool misaligned(const unsigned char *p, size_t capacity) {
    return capacity % 16 == 0 && ((uintptr_t)p & 15) != 0;
  }

  // A chunk asked to hold less than its class gives the difference back: in
  // place when it is the newest (the bump region takes the rest back), by
  // splitting the rest off as a free chunk when it is of a small class, and
  // by moving to a chunk of the smaller class when it is of a larger one.
  void *shrink(void *p, size_t capacity, size_t size) {
    size_t fitted = class_capacity(size);
    if (fitted >= capacity) return p;
    unsigned char *b = static_cast<unsigned char *>(p);
    if (b + capacity == next && !misaligned(b, fitted)) {
      header_of(p) = fitted;
      next = b + fitted;
      ASAN_POISON_MEMORY_REGION(next, capacity - fitted);
      return p;
    }
    if (capacity > kSmallLimit) {
      void *fresh = alloc(size);
      memcpy(fresh, p, size);
      recycle(p, capacity);
      return fresh;
    }
    // Both parts keep to the alignment of their classes; where one would
    // not, the kept part takes a word more.
    if (misaligned(b, fitted)) fitted += 8;
    if (capacity < fitted + 16) return p;  // no room for a header and a word
    size_t rest = capacity - fitted - 8;
    if (misaligned(b + fitted + 8, rest)) {
      fitted += 8;
      rest -= 8;
    }
    header_of(p) = fitted;
    recycle(b + fitted + 8, rest);
    return p;
  }

  void recycle(void *p, size_t capacity) {
    ASAN_POISON_MEMORY_REGION(p, capacity);
    int k = class_index(capacity);
    header_of(p) = (uint64_t)(uintptr_t)free_list[k];
    free_list[k] = p;
  }

  __attribute__((always_inline)) void *alloc_record(size_t size, int list) {
    if (void *p = free_records[list]) {
      ASAN_UNPOISON_MEMORY_REGION(p, size);
      free_records[list] = *(void **)p;
      return p;
    }
    unsigned char *h = next;
    if (h > end || (size_t)(end - h) < size) {
      add_block();
      h = next;
    }
    ASAN_UNPOISON_MEMORY_REGION(h, size);
    next = h + size;
    return h;
  }

  void recycle_record(void *p, size_t size, int list) {
    *(void **)p = free_records[list];
    free_records[list] = p;
    ASAN_POISON_MEMORY_REGION((unsigned char *)p + sizeof(void *), size - sizeof(void *));
  }
};

namespace {

// A new chunk of `n` bytes: from the arena `a` when there is one, else from
// the heap.
void *fresh_alloc(document_arena *a, size_t n) {
  if (a == nullptr) return heap_alloc(n, false);
  return n <= kArenaLimit ? a->alloc(n) : a->alloc_large(n, false);
}

}  // namespace

namespace {

// Zeroes a chunk of a small class: a whole number of words, which the
// chunk has room for whatever was asked.
inline void zero_small_chunk(void *p, size_t capacity) {
#if defined(__SSE2__)
  unsigned char *b = static_cast<unsigned char *>(p);
  const __m128i z = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= capacity; i += 16) _mm_storeu_si128((__m128i *)(b + i), z);
  if (i < capacity) _mm_storel_epi64((__m128i *)(b + i), z);
#else
  memset(p, 0, capacity);
#endif
}

// Apart, so that the frequent case keeps to few registers.
__attribute__((noinline)) void *calloc_apart(document_arena *a, size_t n) {
  if (a == nullptr) return heap_alloc(n, true);
  if (n > kArenaLimit) return a->alloc_large(n, true);
  void *p = a->alloc(n);
  memset(p, 0, n);
  return p;
}

void *doc_calloc(size_t count, size_t size) {
  size_t n;
  if (__builtin_mul_overflow(count, size, &n)) out_of_memory();
  document_arena *a = current;
  if (a == nullptr || n > kSmallLimit) return calloc_apart(a, n);
  void *p = a->alloc(n);
  zero_small_chunk(p, class_capacity(n));
  return p;
}

// Memory moved out of another document's arena lands on the heap, never in
// the current arena, whose life it does not share. Apart, so that a fresh
// allocation, the frequent case, keeps to few registers.
__attribute__((noinline)) void *realloc_apart(document_arena *a, void *ptr, size_t size) {
  uint64_t h = header_of(ptr);
  if (h == kHeapTag) {
    // Heap memory stays on the heap, whatever arena is current: buffers that
    // outlive a document (the parser's own) are made on the heap for that.
    if (size > SIZE_MAX - kHeapOffset) out_of_memory();
    void *base = realloc((unsigned char *)ptr - kHeapOffset, size + kHeapOffset);
    if (base == nullptr) out_of_memory();
    return (unsigned char *)base + kHeapOffset;
  }
  if (h == kLargeTag) {
    large_header *lh = large_of(ptr);
    if (a && lh->owner == a) return a->realloc_large(lh, size);
    if (size <= lh->size) return ptr;
    void *fresh = heap_alloc(size, false);
    memcpy(fresh, ptr, lh->size);
    return fresh;
  }
  size_t capacity = (size_t)h;
  bool own = a && owner_of(ptr) == a;
  if (size <= capacity) return own ? a->shrink(ptr, capacity, size) : ptr;
  void *fresh = fresh_alloc(own ? a : nullptr, size);
  memcpy(fresh, ptr, capacity);
  if (own) a->recycle(ptr, capacity);
  return fresh;
}

void *doc_realloc(void *ptr, size_t size) {
  document_arena *a = current;
  if (ptr != nullptr) return realloc_apart(a, ptr, size);
  if (a != nullptr && size <= kSmallLimit) return a->alloc(size);
  return fresh_alloc(a, size);
}

void doc_free(void *ptr) {
  if (ptr == nullptr) return;
  uint64_t h = header_of(ptr);
  if (h == kHeapTag) {
    free((unsigned char *)ptr - kHeapOffset);
    count_heap_block(-1);
    return;
  }
  document_arena *a = current;
  if (a == nullptr) return;
  if (h == kLargeTag) {
    large_header *lh = large_of(ptr);
    if (lh->owner == a) {
      a->unlink(lh);
      free(lh);
    }
  } else if (owner_of(ptr) == a) {
    a->recycle(ptr, (size_t)h);
  }
}

ruvo_mem document_allocator = {doc_calloc, doc_realloc, doc_free};

}  // namespace

ruvo_mem *document_mem() { return &document_allocator; }

void *arena_record_alloc(size_t size, int list) {
  document_arena *a = current;
  return a ? a->alloc_record(size, list) : nullptr;
}

void arena_record_free(void *record, size_t size, int list) {
  // Outside its own arena's use the record goes with the arena.
  document_arena *a = owner_of(record);
  if (a == current) a->recycle_record(record, size, list);
}

document_arena *arena_holding(const void *record) { return owner_of((void *)record); }

bool arena_is_current(const document_arena *arena) { return arena == current; }

document_arena *arena_open() {
  void *mem = arena_block_take();
  auto *b = (block_header *)mem;
  auto *a = new (b + 1) document_arena{};
  b->owner = a;
  b->next = nullptr;
  a->blocks = b;
  a->next = (unsigned char *)(a + 1);
  a->end = (unsigned char *)mem + kBlockSize;
  ASAN_POISON_MEMORY_REGION(a->next, (size_t)(a->end - a->next));
  current = a;
  return a;
}

void arena_set_owner(document_arena *arena, void *owner) { arena->owner = owner; }

void *arena_owner(const document_arena *arena) { return arena->owner; }

bool arena_keeps(ruvo_mem *mem, void *ptr) {
  return mem == &document_allocator && ptr != nullptr && header_of(ptr) != kHeapTag;
}

void arena_release(document_arena *arena) {
  if (current == arena) current = nullptr;
  for (large_header *h = arena->large; h;) {
    large_header *next = h->next;
    free(h);
    h = next;
  }
  size_t used = 0;
  block_header *b = arena->blocks;
  while (b) {
    block_header *next = b->next;
    ASAN_UNPOISON_MEMORY_REGION(b, kBlockSize);
    arena_block_keep(b);
    used += kBlockSize;
    b = next;
  }
  arena_blocks_settle(used);
}

bool document_frees_are_noops() {
  return current == nullptr &&
         heap_blocks_outside_parsers.load(std::memory_order_relaxed) == 0;
}

parser_state_scope::parser_state_scope() : arena_scope(nullptr) { parser_state_depth++; }

parser_state_scope::~parser_state_scope() { parser_state_depth--; }

arena_scope::arena_scope(document_arena *arena) : saved_(current) { current = arena; }

arena_scope::~arena_scope() { current = saved_; }

}  // namespace ruvo
