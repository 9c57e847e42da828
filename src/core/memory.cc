// The default allocator: the C library's, made infallible.
#include <stdio.h>
#include <stdlib.h>

#include "core/memory.h"
#include "ruvo-oxa-extension.h"

namespace ruvo {

void fatal(const char *what) {
  // fputs rather than fprintf: nothing here may need memory.
  fputs("ruvo-oxa: ", stderr);
  fputs(what, stderr);
  fputc('\n', stderr);
  abort();
}

namespace {

// Zero-sized requests are served as one byte, so a null result always means
// exhaustion.
void *checked_calloc(size_t count, size_t size) {
  void *p = calloc(count ? count : 1, size ? size : 1);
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
}  // namespace ruvo

extern "C" ruvo_mem *ruvo_get_default_mem_allocator(void) { return &ruvo::default_allocator; }
