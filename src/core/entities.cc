// Lookup of HTML5 named character references.

#include "core/html_escape.h"

namespace ruvo {
namespace {

struct entity {
  const char *name;
  uint8_t name_len;
  const char *value;
};

constexpr entity kEntities[] = {
#include "core/entities.inc"
};
constexpr size_t kEntityCount = sizeof(kEntities) / sizeof(kEntities[0]);

// The names starting with byte b are kEntities[first[b], first[b + 1]).
struct first_byte_index {
  uint16_t first[257];
};

constexpr first_byte_index make_index() {
  first_byte_index index{};
  size_t e = 0;
  for (int b = 0; b < 256; b++) {
    index.first[b] = (uint16_t)e;
    while (e < kEntityCount && (uint8_t)kEntities[e].name[0] == b) e++;
  }
  index.first[256] = (uint16_t)e;
  return index;
}
constexpr first_byte_index kIndex = make_index();
static_assert(kIndex.first[256] == kEntityCount, "entity names are sorted by their first byte");

// Bytewise order, shorter names first on a common prefix, as generated.
// Names are short and most differ early, so a byte loop beats a call.
int compare(const entity &e, const uint8_t *name, ruvo_bufsize_t len) {
  size_t n = e.name_len < (size_t)len ? e.name_len : (size_t)len;
  for (size_t i = 0; i < n; i++) {
    int c = (int)(uint8_t)e.name[i] - (int)name[i];
    if (c != 0) return c;
  }
  return (int)e.name_len - (int)len;
}

}  // namespace

const char *lookup_entity(const uint8_t *name, ruvo_bufsize_t len) {
  if (len <= 0) return nullptr;
  size_t lo = kIndex.first[name[0]], hi = kIndex.first[name[0] + 1];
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
