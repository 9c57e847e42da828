// Arena blocks: mapped in runs, kept per thread, handed on through a
// reserve when threads end.
#include "core/arena_blocks.h"

#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <new>

#include "core/asan_poison.h"
#include "core/memory.h"
#include "ruvo-oxa.h"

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

namespace ruvo {

namespace {

constexpr size_t kBlockSize = kArenaBlockSize;
// A thread keeps as many blocks as the largest of the last few documents it
// freed used, so that the next document like them (the same text parsed
// again after an edit, the next file of a batch) needs no fresh memory; at
// least kKeepAtLeast, for threads that hold several small documents at once;
// never more than the limit of ruvo_set_memory_cache_limit. A few, not one:
// a parser frees the document it has just begun beside each finished one.
constexpr size_t kKeepAtLeast = 8 * 1024 * 1024;
constexpr int kRecentReleases = 8;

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

void *take_block() {
  release_at_thread_end();
  if (void *b = cache.take()) return b;
  if (void *b = reserve().take_into(cache)) return b;
  return fresh_block();
}

}  // namespace

void *arena_block_take() { return take_block(); }

void arena_block_keep(void *block) {
  release_at_thread_end();
  cache.give(block);
}

void arena_blocks_settle(size_t used) { cache.settle(used); }

}  // namespace ruvo

extern "C" size_t ruvo_set_memory_cache_limit(size_t bytes) {
  size_t previous = ruvo::cache_limit.exchange(bytes);
  ruvo::cache.trim(bytes);
  ruvo::reserve().trim();
  return previous;
}
