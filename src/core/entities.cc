// Lookup of HTML5 named character references.
#include <string.h>

#include "core/html_escape.h"

namespace ruvo {
namespace {

struct entity {
  const char *name;
  uint8_t name_len;
  const char *value;
};

const entity kEntities[] = {
#include "core/entities.inc"
};

// Bytewise order, shorter names first on a common prefix, as generated.
int compare(const entity &e, const uint8_t *name, ruvo_bufsize_t len) {
  size_t n = e.name_len < (size_t)len ? e.name_len : (size_t)len;
  int c = memcmp(e.name, name, n);
  if (c != 0) return c;
  return (int)e.name_len - (int)len;
}

}  // namespace

const char *lookup_entity(const uint8_t *name, ruvo_bufsize_t len) {
  size_t lo = 0, hi = sizeof(kEntities) / sizeof(kEntities[0]);
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = compare(kEntities[mid], name, len);
    if (c == 0) return kEntities[mid].value;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

}  // namespace ruvo
