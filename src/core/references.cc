// The map of link reference definitions, keyed by normalised label.
#include "core/references.h"

#include <string.h>

#include <random>

#include "core/chars.h"
#include "core/chunk.h"
#include "core/html_escape.h"
#include "core/limits.h"
#include "core/memory.h"
#include "core/strbuf.h"

namespace ruvo {

// A chained hash table that owns its references. Lookups write to `scratch` too, so even two
// concurrent lookups on one map would collide.
struct refmap {
  ruvo_mem *mem;
  reference **buckets;  // bucket_count heads, a power of two; NULL until the first definition
  // Zero exactly while `buckets` is NULL. Masking a hash with bucket_count - 1 picks a bucket only
  // because the count is a power of two.
  uint32_t bucket_count;
  uint32_t size;
  // Signed, because refmap_charge subtracts without a check and may take it below zero.
  int64_t budget;
  ruvo_strbuf scratch;  // the normalised label of the current call
};

namespace {

constexpr uint32_t kInitialBuckets = 16;

// Label white space: spaces, tabs and line endings.
bool is_label_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Case folds the label, drops white space at its ends and collapses inner
// runs of it into one space.
void normalize_label(ruvo_strbuf *out, const uint8_t *s, ruvo_bufsize_t len) {
  ruvo_bufsize_t i = 0;
  while (i < len && is_label_space(s[i])) i++;
  while (i < len) {
    ruvo_bufsize_t word = i;
    while (i < len && !is_label_space(s[i])) i++;
    ruvo_utf8proc_case_fold(out, s + word, i - word);
    while (i < len && is_label_space(s[i])) i++;
    // The space is written only when another word follows, so " Foo \t bar " becomes "foo bar" and
    // a label of nothing but white space becomes empty.
    if (i < len) ruvo_strbuf_putc(out, ' ');
  }
}

// SipHash-1-3 under a key drawn once per process: labels come from the
// input, and a hash that the input's author cannot predict keeps every
// bucket chain short.
struct sip_state {
  uint64_t v0, v1, v2, v3;

  static uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void absorb(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

struct sip_key {
  uint64_t k0, k1;
};

// The key must stay the same for the whole process: each reference stores its hash, and later
// lookups compare against it. The function-local static is initialised once, even when threads
// race to the first call.
const sip_key &hash_key() {
  static const sip_key key = [] {
    std::random_device rd;
    auto word = [&rd] { return ((uint64_t)rd() << 32) ^ rd(); };
    return sip_key{word(), word()};
  }();
  return key;
}

uint32_t hash_label(const uint8_t *s, ruvo_bufsize_t len) {
  const sip_key &k = hash_key();
  sip_state st = {k.k0 ^ 0x736f6d6570736575ull, k.k1 ^ 0x646f72616e646f6dull,
                  k.k0 ^ 0x6c7967656e657261ull, k.k1 ^ 0x7465646279746573ull};
  size_t n = (size_t)len, i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t m;
    // memcpy because the label may not be aligned for a 64-bit load. The word takes the machine's
    // byte order, which is harmless as hashes never leave the process.
    memcpy(&m, s + i, 8);
    st.absorb(m);
  }
  // The final word holds the length in its top byte and up to seven leftover bytes below. For n =
  // 11, one full word is absorbed, then bytes 8 to 10 fill bits 0 to 23 and 11 goes into bits 56
  // to 63.
  uint64_t last = (uint64_t)(n & 0xFF) << 56;
  for (size_t j = 0; i + j < n; j++) last |= (uint64_t)s[i + j] << (8 * j);
  st.absorb(last);
  st.v2 ^= 0xFF;
  st.round();
  st.round();
  st.round();
  uint64_t h = st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
  // Folds the high half in, so that all 64 bits affect the low bits that choose the bucket.
  return (uint32_t)(h ^ (h >> 32));
}

reference *find(const refmap *map, const uint8_t *label, ruvo_bufsize_t len, uint32_t hash) {
  if (map->buckets == nullptr) return nullptr;
  for (reference *r = map->buckets[hash & (map->bucket_count - 1)]; r; r = r->next) {
    // The stored hash and the length reject nearly every other label before memcmp has to read it.
    if (r->hash == hash && r->label_len == len && memcmp(r->label, label, (size_t)len) == 0)
      return r;
  }
  return nullptr;
}

void grow_buckets(refmap *map) {
  uint32_t count = map->bucket_count ? map->bucket_count * 2 : kInitialBuckets;
  reference **buckets = (reference **)ruvo::mem_calloc(map->mem, count, sizeof(reference *));
  for (uint32_t b = 0; b < map->bucket_count; b++) {
    reference *r = map->buckets[b];
    while (r) {
      reference *next = r->next;
      r->next = buckets[r->hash & (count - 1)];
      buckets[r->hash & (count - 1)] = r;
      r = next;
    }
  }
  if (map->buckets) map->mem->free(map->buckets);
  map->buckets = buckets;
  map->bucket_count = count;
}

void insert(refmap *map, reference *ref) {
  // Grows at three quarters full: with 16 buckets, the thirteenth definition doubles them to 32.
  // An empty map has 0 >= 0 here, so the table exists before the next line indexes it.
  if (map->size >= map->bucket_count / 4 * 3) grow_buckets(map);
  reference **head = &map->buckets[ref->hash & (map->bucket_count - 1)];
  ref->next = *head;
  *head = ref;
  map->size++;
}

// Decodes backslash escapes and entity references in one left-to-right pass,
// so that what one produces is never taken for the other.
ruvo_chunk unescape_link_part(ruvo_mem *mem, const uint8_t *s, ruvo_bufsize_t len) {
  // Most destinations and titles hold neither escapes nor references.
  if (len == 0 || (!memchr(s, '\\', (size_t)len) && !memchr(s, '&', (size_t)len)))
    return chunk_copy(mem, s, len);
  ruvo_strbuf buf;
  ruvo_strbuf_init(mem, &buf, len);
  strbuf_owner owner{&buf};
  ruvo_bufsize_t start = 0, i = 0;
  while (i < len) {
    uint8_t c = s[i];
    if (c != '\\' && c != '&') {
      i++;
      continue;
    }
    ruvo_strbuf_put(&buf, s + start, i - start);
    if (c == '\\' && i + 1 < len && is_punct(s[i + 1])) {
      ruvo_strbuf_putc(&buf, s[i + 1]);
      i += 2;
    } else if (c == '&') {
      ruvo_bufsize_t used = unescape_entity(&buf, s + i + 1, len - i - 1);
      if (used == 0) ruvo_strbuf_putc(&buf, '&');
      i += 1 + used;
    } else {
      ruvo_strbuf_putc(&buf, c);
      i++;
    }
    start = i;
  }
  ruvo_strbuf_put(&buf, s + start, len - start);
  return chunk_buf_detach(&buf);
}

void free_reference(ruvo_mem *mem, reference *ref) {
  mem->free(ref->label);
  chunk_free(mem, &ref->url);
  chunk_free(mem, &ref->title);
  mem->free(ref);
}

}  // namespace

refmap *refmap_new(ruvo_mem *mem) {
  refmap *map = (refmap *)ruvo::mem_calloc(mem, 1, sizeof(refmap));
  map->mem = mem;
  map->budget = kRefExpansionFloor;
  ruvo_strbuf_init(mem, &map->scratch, 0);
  return map;
}

void refmap_free(refmap *map) {
  if (map == nullptr) return;
  for (uint32_t b = 0; b < map->bucket_count; b++) {
    reference *r = map->buckets[b];
    while (r) {
      // Saved before free_reference releases the record that holds the link.
      reference *next = r->next;
      free_reference(map->mem, r);
      r = next;
    }
  }
  if (map->buckets) map->mem->free(map->buckets);
  ruvo_strbuf_free(&map->scratch);
  map->mem->free(map);
}

void refmap_create(refmap *map, const ruvo_chunk *label, const ruvo_chunk *url,
                   const ruvo_chunk *title) {
  ruvo_strbuf *norm = &map->scratch;
  ruvo_strbuf_clear(norm);
  normalize_label(norm, label->data, label->len);
  uint32_t hash = hash_label(norm->ptr, norm->size);
  if (norm->size == 0 || find(map, norm->ptr, norm->size, hash)) return;
  // The map takes the record before its parts are made, so that a failure
  // leaves nothing unowned; until its label is there no lookup finds it.
  if (map->size >= map->bucket_count / 4 * 3) grow_buckets(map);
  reference *ref = (reference *)ruvo::mem_calloc(map->mem, 1, sizeof(reference));
  ref->hash = hash;
  insert(map, ref);
  ref->url = clean_url(map->mem, url);
  ref->title = clean_title(map->mem, title);
  ref->label = chunk_copy(map->mem, norm->ptr, norm->size).data;
  ref->label_len = norm->size;
}

// The result belongs to the map and lasts until refmap_free. A label of only white space finds
// nothing, because refmap_create never stores an empty key.
const reference *refmap_lookup(refmap *map, const ruvo_chunk *label) {
  if (map->size == 0 || label->len == 0) return nullptr;
  ruvo_strbuf *norm = &map->scratch;
  ruvo_strbuf_clear(norm);
  normalize_label(norm, label->data, label->len);
  return find(map, norm->ptr, norm->size, hash_label(norm->ptr, norm->size));
}

ruvo_chunk clean_url(ruvo_mem *mem, const ruvo_chunk *url) {
  // A local view, so trimming and stripping leave the caller's chunk as it was.
  ruvo_chunk c = {url->data, url->len, 0};
  chunk_trim(&c);
  // Brackets are matched before unescaping, so "&lt;a&gt;" keeps the ones it decodes to. "<>"
  // gives an empty URL.
  if (c.len >= 2 && c.data[0] == '<' && c.data[c.len - 1] == '>') {
    c.data++;
    c.len -= 2;
  }
  return unescape_link_part(mem, c.data, c.len);
}

ruvo_chunk clean_title(ruvo_mem *mem, const ruvo_chunk *title) {
  const uint8_t *s = title->data;
  ruvo_bufsize_t len = title->len;
  // With a single byte, first and last would be the same quote, and stripping both would make the
  // length negative.
  if (len >= 2) {
    uint8_t first = s[0], last = s[len - 1];
    if ((first == '"' && last == '"') || (first == '\'' && last == '\'') ||
        (first == '(' && last == ')')) {
      s++;
      len -= 2;
    }
  }
  return unescape_link_part(mem, s, len);
}

int64_t refmap_budget(const refmap *map) { return map->budget; }
// Nothing is refused here; callers have to compare refmap_budget with the cost themselves.
void refmap_charge(refmap *map, int64_t bytes) { map->budget -= bytes; }
void refmap_set_budget(refmap *map, int64_t bytes) { map->budget = bytes; }

}  // namespace ruvo
