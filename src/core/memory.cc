// The default allocator, failure reporting and the size limit.
#include "core/memory.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "ruvo-oxa-extension.h"

namespace ruvo {

thread_local int guarded_calls = 0;

namespace {

thread_local ruvo_error last_error = RUVO_ERROR_NONE;

std::atomic<int64_t> limit{RUVO_MAX_BUFFER_SIZE};

// Zero-sized requests are served as one byte, so a null result always means
// exhaustion.
void *checked_calloc(size_t count, size_t size) {
  size_t n;
  if (__builtin_mul_overflow(count ? count : 1, size ? size : 1, &n)) out_of_memory();
  void *p = heap_zeroed(n);
  if (p == nullptr) out_of_memory();
  return p;
}

void *checked_realloc(void *ptr, size_t size) {
  void *p = realloc(ptr, size ? size : 1);
  if (p == nullptr) out_of_memory();
  return p;
}

ruvo_mem default_allocator = {checked_calloc, checked_realloc, free};

}  // namespace

void *heap_zeroed(size_t n) {
  // The largest chunk the cache holds, with the C library's defaults.
  constexpr size_t kCachedChunk = 1024;
  if (n > kCachedChunk) return calloc(1, n);
  void *p = malloc(n);
  // Hidden from the compiler, which would turn malloc and memset into calloc.
  asm("" : "+r"(p));
  if (p) memset(p, 0, n);
  return p;
}

void fail(ruvo_error code) {
  if (guarded_calls > 0) throw failure{code};
  // fputs rather than fprintf: nothing here may need memory.
  fputs("ruvo-oxa: ", stderr);
  fputs(ruvo_error_message(code), stderr);
  fputc('\n', stderr);
  abort();
}

int64_t buffer_limit() { return limit.load(std::memory_order_relaxed); }

void set_buffer_limit(int64_t bytes) { limit.store(bytes, std::memory_order_relaxed); }

void set_last_error(ruvo_error code) { last_error = code; }

}  // namespace ruvo

extern "C" {

ruvo_mem *ruvo_get_default_mem_allocator(void) { return &ruvo::default_allocator; }

ruvo_error ruvo_last_error(void) { return ruvo::last_error; }

const char *ruvo_error_message(ruvo_error error) {
  switch (error) {
    case RUVO_ERROR_NONE:
      return "no error";
    case RUVO_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case RUVO_ERROR_TOO_LARGE:
      return "a line or an output exceeds the size limit of 2 GiB";
  }
  return "unknown error";
}

void *ruvo_mem_calloc(ruvo_mem *mem, size_t count, size_t size) {
  return ruvo::mem_calloc(mem, count, size);
}

void *ruvo_mem_realloc(ruvo_mem *mem, void *ptr, size_t size) {
  return ruvo::mem_realloc(mem, ptr, size);
}

}  // extern "C"
