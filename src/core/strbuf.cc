// The growable byte buffer. Its content is always NUL-terminated; an empty
// buffer points at a shared static byte and owns nothing (asize 0).
#include <stdint.h>
#include <string.h>

#include "core/chars.h"
#include "core/memory.h"
#include "core/strbuf.h"
#include "ruvo-oxa-extension.h"

extern "C" {
unsigned char ruvo_strbuf__initbuf[1];
}

namespace {

void reset(ruvo_strbuf *buf) {
  buf->ptr = ruvo_strbuf__initbuf;
  buf->asize = 0;
  buf->size = 0;
}

// Content length after appending `extra` bytes, failing past the size
// limit (which also keeps the terminating NUL addressable).
ruvo_bufsize_t grown_size(const ruvo_strbuf *buf, int64_t extra) {
  int64_t size = (int64_t)buf->size + extra;
  ruvo::check_buffer_size(size);
  return (ruvo_bufsize_t)size;
}

// ruvo_strbuf_put when the buffer has to grow first, out of line so that
// the common append stays small.
[[gnu::noinline]] void put_growing(ruvo_strbuf *buf, const unsigned char *data,
                                   ruvo_bufsize_t len) {
  ruvo_bufsize_t size = grown_size(buf, len);
  // Appending part of the buffer to itself: find it again after growing.
  bool inside = data >= buf->ptr && data < buf->ptr + buf->size;
  ptrdiff_t offset = data - buf->ptr;
  ruvo_strbuf_grow(buf, size);
  if (inside) data = buf->ptr + offset;
  memmove(buf->ptr + buf->size, data, (size_t)len);
  buf->size = size;
  buf->ptr[size] = '\0';
}

}  // namespace

namespace ruvo {

void strbuf_reserve_more(ruvo_strbuf *buf, int64_t extra) {
  ruvo_strbuf_grow(buf, grown_size(buf, extra));
}

}  // namespace ruvo

extern "C" {

void ruvo_strbuf_init(ruvo_mem *mem, ruvo_strbuf *buf, ruvo_bufsize_t initial_size) {
  if (buf == nullptr) return;
  buf->mem = mem ? mem : ruvo_get_default_mem_allocator();
  reset(buf);
  if (initial_size <= 0) return;
  // The size asked for and its NUL, without the growth margin: a caller
  // that names a size mostly knows what it will write. It is a guess, so
  // past the limit it gets the room up to the limit.
  int64_t capacity = ((int64_t)initial_size + 1 + 7) & ~(int64_t)7;
  if (capacity > ruvo::buffer_limit() + 1) capacity = ruvo::buffer_limit() + 1;
  buf->ptr = (unsigned char *)ruvo::mem_realloc(buf->mem, nullptr, (size_t)capacity);
  buf->ptr[0] = '\0';
  buf->asize = (ruvo_bufsize_t)capacity;
}

void ruvo_strbuf_grow(ruvo_strbuf *buf, ruvo_bufsize_t target_size) {
  if (buf == nullptr || target_size < buf->asize) return;
  ruvo::check_buffer_size(target_size);
  // Half as much again, rounded to 8, so that appends are amortised O(1);
  // no more than the limit and its NUL, as content within the room is
  // written without a check.
  int64_t new_size = (int64_t)target_size + target_size / 2 + 1;
  new_size = (new_size + 7) & ~(int64_t)7;
  if (new_size > ruvo::buffer_limit() + 1) new_size = ruvo::buffer_limit() + 1;
  unsigned char *old = buf->asize ? buf->ptr : nullptr;
  buf->ptr = (unsigned char *)ruvo::mem_realloc(buf->mem, old, (size_t)new_size);
  if (old == nullptr) buf->ptr[0] = '\0';
  buf->asize = (ruvo_bufsize_t)new_size;
}

void ruvo_strbuf_free(ruvo_strbuf *buf) {
  if (buf == nullptr) return;
  if (buf->asize) buf->mem->free(buf->ptr);
  reset(buf);
}

void ruvo_strbuf_swap(ruvo_strbuf *a, ruvo_strbuf *b) {
  if (a == nullptr || b == nullptr) return;
  ruvo_strbuf t = *a;
  *a = *b;
  *b = t;
}

void ruvo_strbuf_clear(ruvo_strbuf *buf) {
  if (buf == nullptr) return;
  buf->size = 0;
  if (buf->asize) buf->ptr[0] = '\0';
}

void ruvo_strbuf_set(ruvo_strbuf *buf, const unsigned char *data, ruvo_bufsize_t len) {
  if (buf == nullptr || (data == nullptr && len > 0)) return;
  if (len <= 0) {
    ruvo_strbuf_clear(buf);
    return;
  }
  // `data` may lie inside the buffer; then it is no longer than the content
  // and no reallocation happens.
  if (data != buf->ptr) {
    ruvo_strbuf_grow(buf, len);
    memmove(buf->ptr, data, (size_t)len);
  }
  buf->size = len;
  buf->ptr[len] = '\0';
}

void ruvo_strbuf_sets(ruvo_strbuf *buf, const char *string) {
  ruvo_strbuf_set(buf, (const unsigned char *)string,
                  string ? (ruvo_bufsize_t)strlen(string) : 0);
}

void ruvo_strbuf_putc(ruvo_strbuf *buf, int c) {
  if (buf == nullptr) return;
  if (buf->size + 1 >= buf->asize) ruvo_strbuf_grow(buf, grown_size(buf, 1));
  buf->ptr[buf->size++] = (unsigned char)c;
  buf->ptr[buf->size] = '\0';
}

void ruvo_strbuf_put(ruvo_strbuf *buf, const unsigned char *data, ruvo_bufsize_t len) {
  if (len <= 0 || buf == nullptr || data == nullptr) return;
  if ((int64_t)buf->size + len >= buf->asize) {
    put_growing(buf, data, len);
    return;
  }
  memmove(buf->ptr + buf->size, data, (size_t)len);
  buf->size += len;
  buf->ptr[buf->size] = '\0';
}

void ruvo_strbuf_puts(ruvo_strbuf *buf, const char *string) {
  if (string) ruvo_strbuf_put(buf, (const unsigned char *)string, (ruvo_bufsize_t)strlen(string));
}

unsigned char *ruvo_strbuf_detach(ruvo_strbuf *buf) {
  if (buf == nullptr) return nullptr;
  unsigned char *data = buf->ptr;
  if (buf->asize == 0) data = (unsigned char *)ruvo::mem_calloc(buf->mem, 1, 1);
  reset(buf);
  return data;
}

void ruvo_strbuf_truncate(ruvo_strbuf *buf, ruvo_bufsize_t len) {
  if (buf == nullptr) return;
  if (len < 0) len = 0;
  if (len >= buf->size) return;
  buf->size = len;
  buf->ptr[len] = '\0';
}

void ruvo_strbuf_drop(ruvo_strbuf *buf, ruvo_bufsize_t n) {
  if (n <= 0 || buf == nullptr) return;
  if (n > buf->size) n = buf->size;
  buf->size -= n;
  if (buf->size) memmove(buf->ptr, buf->ptr + n, (size_t)buf->size);
  if (buf->asize) buf->ptr[buf->size] = '\0';
}

void ruvo_strbuf_rtrim(ruvo_strbuf *buf) {
  if (buf == nullptr) return;
  ruvo_bufsize_t len = buf->size;
  while (len > 0 && ruvo::is_space(buf->ptr[len - 1])) len--;
  ruvo_strbuf_truncate(buf, len);
}

void ruvo_strbuf_trim(ruvo_strbuf *buf) {
  if (buf == nullptr) return;
  ruvo_bufsize_t i = 0;
  while (i < buf->size && ruvo::is_space(buf->ptr[i])) i++;
  ruvo_strbuf_drop(buf, i);
  ruvo_strbuf_rtrim(buf);
}

void ruvo_strbuf_normalize_whitespace(ruvo_strbuf *buf) {
  if (buf == nullptr) return;
  bool last_was_space = false;
  ruvo_bufsize_t w = 0;
  for (ruvo_bufsize_t r = 0; r < buf->size; r++) {
    unsigned char c = buf->ptr[r];
    if (ruvo::is_space(c)) {
      if (!last_was_space) buf->ptr[w++] = ' ';
      last_was_space = true;
    } else {
      buf->ptr[w++] = c;
      last_was_space = false;
    }
  }
  ruvo_strbuf_truncate(buf, w);
}

void ruvo_strbuf_unescape(ruvo_strbuf *buf) {
  if (buf == nullptr) return;
  ruvo_bufsize_t w = 0;
  for (ruvo_bufsize_t r = 0; r < buf->size; r++) {
    if (buf->ptr[r] == '\\' && r + 1 < buf->size && ruvo::is_punct(buf->ptr[r + 1])) r++;
    buf->ptr[w++] = buf->ptr[r];
  }
  ruvo_strbuf_truncate(buf, w);
}

ruvo_bufsize_t ruvo_strbuf_strchr(const ruvo_strbuf *buf, int c, ruvo_bufsize_t pos) {
  if (buf == nullptr) return -1;
  if (pos < 0) pos = 0;
  if (pos >= buf->size) return -1;
  const void *p = memchr(buf->ptr + pos, c, (size_t)(buf->size - pos));
  return p ? (ruvo_bufsize_t)((const unsigned char *)p - buf->ptr) : -1;
}

ruvo_bufsize_t ruvo_strbuf_strrchr(const ruvo_strbuf *buf, int c, ruvo_bufsize_t pos) {
  if (buf == nullptr || pos < 0 || buf->size == 0) return -1;
  if (pos >= buf->size) pos = buf->size - 1;
  for (ruvo_bufsize_t i = pos; i >= 0; i--) {
    if (buf->ptr[i] == (unsigned char)c) return i;
  }
  return -1;
}

}  // extern "C"
