// An allocator that counts live blocks, so that a test can tell that a
// parse or a free gave back everything it took.
#ifndef RUVO_TESTS_COUNTING_ALLOCATOR_H
#define RUVO_TESTS_COUNTING_ALLOCATOR_H

#include <cstdlib>

#include "ruvo-oxa-extension.h"

namespace ruvo_test {

inline int live_blocks = 0;

inline void *counting_calloc(size_t n, size_t size) {
  ++live_blocks;
  return calloc(n ? n : 1, size ? size : 1);
}
inline void *counting_realloc(void *p, size_t size) {
  if (p == nullptr) ++live_blocks;
  return realloc(p, size ? size : 1);
}
inline void counting_free(void *p) {
  if (p) --live_blocks;
  free(p);
}
inline ruvo_mem counting_mem = {counting_calloc, counting_realloc, counting_free};

}  // namespace ruvo_test

#endif
