// The map of link reference definitions, keyed by normalised label.
#include "core/references.h"

#include <string.h>

#include "core/chars.h"
#include "core/chunk.h"
#include "core/html_escape.h"
#include "core/limits.h"

namespace ruvo {

struct refmap {
  ruvo_mem *mem;
  reference **buckets;  // bucket_count heads, a power of two; NULL until the first definition
  uint32_t bucket_count;
  uint32_t size;
  int64_t budget;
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
    if (i < len) ruvo_strbuf_putc(out, ' ');
  }
}

// FNV-1a.
uint32_t hash_label(const uint8_t *s, ruvo_bufsize_t len) {
  uint32_t h = 2166136261u;
  for (ruvo_bufsize_t i = 0; i < len; i++) h = (h ^ s[i]) * 16777619u;
  return h;
}

reference *find(const refmap *map, const uint8_t *label, ruvo_bufsize_t len, uint32_t hash) {
  if (map->buckets == nullptr) return nullptr;
  for (reference *r = map->buckets[hash & (map->bucket_count - 1)]; r; r = r->next) {
    if (r->hash == hash && r->label_len == len && memcmp(r->label, label, (size_t)len) == 0)
      return r;
  }
  return nullptr;
}

void grow_buckets(refmap *map) {
  uint32_t count = map->bucket_count ? map->bucket_count * 2 : kInitialBuckets;
  reference **buckets = (reference **)map->mem->calloc(count, sizeof(reference *));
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
  if (map->size >= map->bucket_count / 4 * 3) grow_buckets(map);
  reference **head = &map->buckets[ref->hash & (map->bucket_count - 1)];
  ref->next = *head;
  *head = ref;
  map->size++;
}

// Decodes backslash escapes and entity references in one left-to-right pass,
// so that what one produces is never taken for the other.
ruvo_chunk unescape_link_part(ruvo_mem *mem, const uint8_t *s, ruvo_bufsize_t len) {
  ruvo_strbuf buf;
  ruvo_strbuf_init(mem, &buf, len);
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
  refmap *map = (refmap *)mem->calloc(1, sizeof(refmap));
  map->mem = mem;
  map->budget = kRefExpansionFloor;
  return map;
}

void refmap_free(refmap *map) {
  if (map == nullptr) return;
  for (uint32_t b = 0; b < map->bucket_count; b++) {
    reference *r = map->buckets[b];
    while (r) {
      reference *next = r->next;
      free_reference(map->mem, r);
      r = next;
    }
  }
  if (map->buckets) map->mem->free(map->buckets);
  map->mem->free(map);
}

void refmap_create(refmap *map, const ruvo_chunk *label, const ruvo_chunk *url,
                   const ruvo_chunk *title) {
  ruvo_strbuf norm;
  ruvo_strbuf_init(map->mem, &norm, 0);
  normalize_label(&norm, label->data, label->len);
  uint32_t hash = hash_label(norm.ptr, norm.size);
  if (norm.size == 0 || find(map, norm.ptr, norm.size, hash)) {
    ruvo_strbuf_free(&norm);
    return;
  }
  reference *ref = (reference *)map->mem->calloc(1, sizeof(reference));
  ref->label_len = norm.size;
  ref->label = ruvo_strbuf_detach(&norm);
  ref->hash = hash;
  ref->url = clean_url(map->mem, url);
  ref->title = clean_title(map->mem, title);
  insert(map, ref);
}

const reference *refmap_lookup(refmap *map, const ruvo_chunk *label) {
  if (map->size == 0 || label->len == 0) return nullptr;
  ruvo_strbuf norm;
  ruvo_strbuf_init(map->mem, &norm, 0);
  normalize_label(&norm, label->data, label->len);
  const reference *ref = find(map, norm.ptr, norm.size, hash_label(norm.ptr, norm.size));
  ruvo_strbuf_free(&norm);
  return ref;
}

ruvo_chunk clean_url(ruvo_mem *mem, const ruvo_chunk *url) {
  ruvo_chunk c = {url->data, url->len, 0};
  chunk_trim(&c);
  if (c.len >= 2 && c.data[0] == '<' && c.data[c.len - 1] == '>') {
    c.data++;
    c.len -= 2;
  }
  return unescape_link_part(mem, c.data, c.len);
}

ruvo_chunk clean_title(ruvo_mem *mem, const ruvo_chunk *title) {
  const uint8_t *s = title->data;
  ruvo_bufsize_t len = title->len;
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
void refmap_charge(refmap *map, int64_t bytes) { map->budget -= bytes; }
void refmap_set_budget(refmap *map, int64_t bytes) { map->budget = bytes; }

}  // namespace ruvo
