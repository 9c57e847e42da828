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
#include <mutex>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define RUVO_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUVO_BLOCKS_FROM_HEAP 1
#endif
#endif
#ifndef RUVO_BLOCKS_FROM_HEAP
#define RUVO_BLOCKS_FROM_HEAP 0
#include <sys/mman.h>
#endif

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace ruvo {

namespace {

constexpr size_t kBlockSize = 64 * 1024;
// A thread keeps as many blocks as the largest of the last few documents it
// freed used, so that the next document like them (the same text parsed
// again after an edit, the next file of a batch) needs no fresh memory; at
// least kKeepAtLeast, for threads that hold several small documents at once;
// never more than the limit of ruvo_set_memory_cache_limit. A few, not one:
// a parser frees the document it has just begun beside each finished one.
constexpr size_t kKeepAtLeast = 8 * 1024 * 1024;
constexpr int kRecentReleases = 8;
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

std::atomic<size_t> cache_limit{SIZE_MAX};

#if RUVO_BLOCKS_FROM_HEAP
// Under the address sanitizer blocks come from the heap, where its leak
// checker sees an arena that was never released.
void *fresh_block() {
  void *mem = ::operator new(kBlockSize, std::align_val_t(kBlockSize), std::nothrow);
  if (mem == nullptr) out_of_memory();
  return mem;
}

void free_block(void *b) { ::operator delete(b, std::align_val_t(kBlockSize)); }
#else
// Blocks are carved from mappings of several blocks, aligned to a huge page
// (and so to the block size: aligned heap allocations would leave a fragment
// beside every block). Once a thread has mapped more than kHugeAfter, its
// further mappings ask for huge pages, which turn the 512 page faults of
// every 2 MiB its documents fill into one. Not before: a huge page costs its
// 2 MiB even for a document of a few KiB, and finding free ones may have the
// system compact memory, a stall worth taking only for a large document.
// Where the system has no huge pages the advice fails and normal pages
// serve.
constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kHugeAfter = 8 * 1024 * 1024;
constexpr size_t kMapping = 4 * 1024 * 1024;
constexpr size_t kHugeMapping = 32 * 1024 * 1024;

struct block_source {
  unsigned char *next = nullptr;  // the blocks of the newest mapping not yet handed out
  unsigned char *end = nullptr;
  size_t mapped = 0;  // by the thread, in all

  void refill() {
    bool huge = mapped >= kHugeAfter;
    size_t want = huge ? kHugeMapping : kMapping;
    void *p = mmap(nullptr, want + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) out_of_memory();
    uintptr_t start = ((uintptr_t)p + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1);
    size_t lead = start - (uintptr_t)p;
    if (lead) munmap(p, lead);
    munmap((void *)(start + want), kHugePage - lead);
#ifdef MADV_HUGEPAGE
    if (huge) madvise((void *)start, want, MADV_HUGEPAGE);
#endif
    next = (unsigned char *)start;
    end = next + want;
    mapped += want;
  }

  void close() {
    if (next != end) munmap(next, (size_t)(end - next));
    next = end = nullptr;
  }
};

// Trivially destructible, so that it stays usable for the whole life of its
// thread, also from destructors that run at the thread's end; see
// thread_blocks_release.
thread_local block_source source;

void *fresh_block() {
  if (source.next == source.end) source.refill();
  void *b = source.next;
  source.next += kBlockSize;
  return b;
}

// Unmapping a block between blocks still in use splits its mapping; should
// the system refuse that (too many mappings), the memory at least goes back.
void free_blocks(void *b, size_t len) {
  if (munmap(b, len) != 0) madvise(b, len, MADV_DONTNEED);
}

void free_block(void *b) { free_blocks(b, kBlockSize); }

void *&next_of(void *block) { return *(void **)block; }

// The list of blocks linked through their first words, in address order: a
// merge sort of runs that double in length, without recursion or memory of
// its own.
void *sorted_by_address(void *head) {
  for (size_t width = 1;; width *= 2) {
    void *result = nullptr;
    void **tail = &result;
    size_t merges = 0;
    for (void *p = head; p;) {
      ++merges;
      void *q = p;
      size_t p_left = 0, q_left = width;
      while (q && p_left < width) {
        q = next_of(q);
        ++p_left;
      }
      while (p_left > 0 || (q_left > 0 && q)) {
        void *e;
        if (p_left > 0 && (q_left == 0 || !q || (uintptr_t)p < (uintptr_t)q)) {
          e = p;
          p = next_of(p);
          --p_left;
        } else {
          e = q;
          q = next_of(q);
          --q_left;
        }
        *tail = e;
        tail = &next_of(e);
      }
      p = q;
    }
    *tail = nullptr;
    if (merges <= 1) return result;
    head = result;
  }
}
#endif

// A list of free blocks, linked through each block's first word.
struct block_list {
  void *head = nullptr;
  size_t bytes = 0;

  void *take() {
    void *b = head;
    if (b == nullptr) return nullptr;
    ASAN_UNPOISON_MEMORY_REGION(b, kBlockSize);
    head = *(void **)b;
    bytes -= kBlockSize;
    return b;
  }

  void give(void *b) {
    *(void **)b = head;
    head = b;
    bytes += kBlockSize;
    ASAN_POISON_MEMORY_REGION((unsigned char *)b + sizeof(void *), kBlockSize - sizeof(void *));
  }

  void trim(size_t limit) {
    while (bytes > limit) free_block(take());
  }

  // Gives every block back, neighbours in one call: a call per block would
  // split the mappings, and their huge pages, before it frees them.
  void release_all() {
#if RUVO_BLOCKS_FROM_HEAP
    trim(0);
#else
    void *b = sorted_by_address(head);
    while (b) {
      unsigned char *run = (unsigned char *)b;
      size_t len = kBlockSize;
      for (b = next_of(b); b == run + len; b = next_of(b)) len += kBlockSize;
      free_blocks(run, len);
    }
    head = nullptr;
    bytes = 0;
#endif
  }
};

// Blocks of released arenas wait here for the thread's next documents: a
// process that parses one document after another then reuses memory the
// system has already mapped instead of faulting fresh pages in each time.
struct block_cache : block_list {
  // Trims to what the recent releases suggest, after one of `used` bytes.
  void settle(size_t used) {
    recent[next_slot] = used;
    next_slot = (next_slot + 1) % kRecentReleases;
    size_t keep = kKeepAtLeast;
    for (size_t r : recent) keep = r > keep ? r : keep;
    size_t limit = ended ? 0 : cache_limit.load(std::memory_order_relaxed);
    trim(keep < limit ? keep : limit);
  }

  size_t recent[kRecentReleases] = {};
  int next_slot = 0;
  bool ended = false;  // the thread has ended
};

// Trivially destructible, as the block source is.
thread_local block_cache cache;

// What threads kept when they ended waits here for threads that start later
// (up to kReserveLimit, and never more than the cache limit lets one thread
// keep): programs that run each batch in fresh threads, as thread pools that
// grow and shrink and Python's threads do, would otherwise fault fresh pages
// in for every thread, and a process's threads fault one at a time. A new
// thread takes kReserveBatch blocks at once, so that threads rarely meet at
// the lock.
constexpr size_t kReserveLimit = 64 * 1024 * 1024;
constexpr int kReserveBatch = 16;

struct block_reserve {
  std::mutex lock;
  block_list blocks;

  size_t limit() const {
    size_t per_thread = cache_limit.load(std::memory_order_relaxed);
    return per_thread < kReserveLimit ? per_thread : kReserveLimit;
  }

  // Moves what fits from `from` into the reserve; the rest stays there.
  void keep_from(block_list &from) {
    std::lock_guard<std::mutex> hold(lock);
    size_t room = limit();
    while (blocks.bytes < room && from.head) blocks.give(from.take());
  }

  // A block, and up to kReserveBatch - 1 more into `to`; nullptr when the
  // reserve is empty.
  void *take_into(block_list &to) {
    std::lock_guard<std::mutex> hold(lock);
    void *b = blocks.take();
    for (int i = 1; b && i < kReserveBatch && blocks.head; ++i) to.give(blocks.take());
    return b;
  }

  void trim() {
    std::lock_guard<std::mutex> hold(lock);
    blocks.trim(limit());
  }
};

// Never destroyed: threads may end, and hand their blocks in, while the
// process exits.
block_reserve &reserve() {
  static block_reserve *r = new block_reserve;
  return *r;
}

// Gives the thread's kept and unused blocks to the reserve, or back to the
// system, when the thread ends. Documents freed after that, by destructors
// that run later, keep nothing.
struct thread_blocks_release {
  ~thread_blocks_release() {
    cache.ended = true;
    reserve().keep_from(cache);
    cache.release_all();
#if !RUVO_BLOCKS_FROM_HEAP
    source.close();
#endif
  }
};

// Called by whatever gives the thread blocks to hold.
void release_at_thread_end() {
  static thread_local thread_blocks_release release;
  (void)release;
}

void *new_block() {
  release_at_thread_end();
  if (void *b = cache.take()) return b;
  if (void *b = reserve().take_into(cache)) return b;
  return fresh_block();
}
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
    void *mem = new_block();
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
// the current arena, whose life it does not share.
void *doc_realloc(void *ptr, size_t size) {
  document_arena *a = current;
  if (ptr == nullptr) return fresh_alloc(a, size);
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
  void *mem = new_block();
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
  release_at_thread_end();
  size_t used = 0;
  block_header *b = arena->blocks;
  while (b) {
    block_header *next = b->next;
    ASAN_UNPOISON_MEMORY_REGION(b, kBlockSize);
    cache.give(b);
    used += kBlockSize;
    b = next;
  }
  cache.settle(used);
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

extern "C" size_t ruvo_set_memory_cache_limit(size_t bytes) {
  size_t previous = ruvo::cache_limit.exchange(bytes);
  ruvo::cache.trim(bytes);
  ruvo::reserve().trim();
  return previous;
}
