// Helpers for ruvo_chunk, the owned-or-borrowed byte span used for literals,
// URLs and the inline parser's input.
#ifndef RUVO_CORE_CHUNK_H
#define RUVO_CORE_CHUNK_H

#include <string.h>

#include "ruvo-oxa-extension.h"
#include "core/chars.h"
#include "core/memory.h"

namespace ruvo {

inline ruvo_chunk chunk_literal(const char *data) {
  ruvo_chunk c = {(unsigned char *)data, (ruvo_bufsize_t)strlen(data), 0};
  return c;
}

// Releases owned bytes and leaves an empty borrowed chunk.
inline void chunk_free(ruvo_mem *mem, ruvo_chunk *c) {
  if (c->alloc) mem->free(c->data);
  c->data = nullptr;
  c->alloc = 0;
  c->len = 0;
}

// Owned, NUL-terminated copy of `len` bytes.
inline ruvo_chunk chunk_copy(ruvo_mem *mem, const unsigned char *data, ruvo_bufsize_t len) {
  ruvo_chunk c;
  c.data = (unsigned char *)ruvo::mem_calloc(mem, (size_t)len + 1, 1);
  if (len) memcpy(c.data, data, (size_t)len);
  c.len = len;
  c.alloc = 1;
  return c;
}

// Replaces the chunk's content with an owned copy of `str` (NULL: empty).
inline void chunk_set_cstr(ruvo_mem *mem, ruvo_chunk *c, const char *str) {
  unsigned char *old = c->alloc ? c->data : nullptr;
  if (str == nullptr) {
    c->len = 0;
    c->data = nullptr;
    c->alloc = 0;
  } else {
    *c = chunk_copy(mem, (const unsigned char *)str, (ruvo_bufsize_t)strlen(str));
  }
  if (old) mem->free(old);
}

// Takes over a strbuf's storage as an owned chunk.
inline ruvo_chunk chunk_buf_detach(ruvo_strbuf *buf) {
  ruvo_chunk c;
  c.len = buf->size;
  c.data = ruvo_strbuf_detach(buf);
  c.alloc = 1;
  return c;
}

inline void chunk_ltrim(ruvo_chunk *c) {
  while (c->len && is_space(c->data[0])) {
    c->data++;
    c->len--;
  }
}

inline void chunk_rtrim(ruvo_chunk *c) {
  while (c->len > 0 && is_space(c->data[c->len - 1])) c->len--;
}

inline void chunk_trim(ruvo_chunk *c) {
  chunk_ltrim(c);
  chunk_rtrim(c);
}

}  // namespace ruvo

#endif
