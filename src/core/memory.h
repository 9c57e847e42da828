// Failures of allocation and of the size limit. Inside a public call they
// unwind to the call's guard (call_guarded), which hands the failure to the
// caller as its result; outside one (a caller using the default allocator
// or a buffer directly) they end the process, as nothing could report them.
#ifndef RUVO_CORE_MEMORY_H
#define RUVO_CORE_MEMORY_H

#include <stdint.h>

#include <new>

#include "ruvo-oxa-extension.h"

namespace ruvo {

// What fail() throws; only call_guarded catches it.
struct failure {
  ruvo_error code;
};

[[noreturn]] void fail(ruvo_error code);

[[noreturn]] inline void out_of_memory() { fail(RUVO_ERROR_OUT_OF_MEMORY); }

// ruvo_mem_calloc and ruvo_mem_realloc, in line for the host's own calls.
inline void *mem_calloc(ruvo_mem *mem, size_t count, size_t size) {
  void *p = mem->calloc(count ? count : 1, size ? size : 1);
  if (p == nullptr) out_of_memory();
  return p;
}

inline void *mem_realloc(ruvo_mem *mem, void *ptr, size_t size) {
  void *p = mem->realloc(ptr, size ? size : 1);
  if (p == nullptr) out_of_memory();
  return p;
}

// `n` zeroed bytes of the C heap, or nullptr. The C library's calloc passes
// over its per-thread cache of small chunks, which its malloc serves from:
// small requests take malloc and are zeroed here.
void *heap_zeroed(size_t n);

// The most bytes a buffer (a line of input, an output, any text) may hold:
// RUVO_MAX_BUFFER_SIZE, or less while a test has lowered it to reach the
// limit with small inputs.
int64_t buffer_limit();
void set_buffer_limit(int64_t bytes);

// Fails with RUVO_ERROR_TOO_LARGE when `size` bytes pass the limit.
inline void check_buffer_size(int64_t size) {
  if (size > buffer_limit()) fail(RUVO_ERROR_TOO_LARGE);
}

// Public calls of the calling thread in progress; see call_guarded.
extern thread_local int guarded_calls;
void set_last_error(ruvo_error code);

// The scratch scopes (ruvo_arena_push) open on the calling thread, and
// closing them down to `depth`: a failure leaves the scopes that hooks
// opened inside the call (arena.cc).
size_t scratch_depth();
void scratch_close_to(size_t depth);

// Runs `body` as a public call: a failure inside it returns `on_failure`
// after recording the error for ruvo_last_error. Calls made inside another
// public call (a hook calling the interface) let the failure pass on to the
// outermost one, which owns everything that was made.
template <class R, class F>
R call_guarded(R on_failure, F &&body) {
  if (guarded_calls > 0) return body();
  const size_t scopes = scratch_depth();
  guarded_calls++;
  ruvo_error error;
  try {
    R result = body();
    guarded_calls--;
    return result;
  } catch (const failure &f) {
    error = f.code;
  } catch (const std::bad_alloc &) {
    error = RUVO_ERROR_OUT_OF_MEMORY;
  }
  guarded_calls--;
  scratch_close_to(scopes);
  set_last_error(error);
  return on_failure;
}

}  // namespace ruvo

#endif
