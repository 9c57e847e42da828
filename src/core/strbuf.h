// Byte buffer helpers beyond the exported ruvo_strbuf_* calls.
#ifndef RUVO_CORE_STRBUF_H
#define RUVO_CORE_STRBUF_H

#include <stdint.h>
#include <string.h>

#include "ruvo-oxa-extension.h"

namespace ruvo {

// strbuf_reserve when the room is not there yet.
void strbuf_reserve_more(ruvo_strbuf *buf, int64_t extra);

// Makes room for `extra` more bytes (and the NUL) so that they can be
// written at ptr + size directly; fails past the size limit.
inline void strbuf_reserve(ruvo_strbuf *buf, int64_t extra) {
  if ((int64_t)buf->size + extra >= buf->asize) strbuf_reserve_more(buf, extra);
}

// ruvo_strbuf_put for the renderers' hot paths: appends in line when the
// bytes fit. `data` must not lie inside the buffer.
inline void strbuf_append(ruvo_strbuf *buf, const void *data, ruvo_bufsize_t len) {
  if ((int64_t)buf->size + len < buf->asize) {
    memcpy(buf->ptr + buf->size, data, (size_t)len);
    buf->size += len;
    buf->ptr[buf->size] = '\0';
  } else {
    ruvo_strbuf_put(buf, (const unsigned char *)data, len);
  }
}

inline void strbuf_append_byte(ruvo_strbuf *buf, unsigned char c) {
  if (buf->size + 1 < buf->asize) {
    buf->ptr[buf->size++] = c;
    buf->ptr[buf->size] = '\0';
  } else {
    ruvo_strbuf_putc(buf, c);
  }
}

// Frees the buffer when the scope ends, also when a failure leaves it; after
// a detach there is nothing left to free.
struct strbuf_owner {
  ruvo_strbuf *buf;
  ~strbuf_owner() { ruvo_strbuf_free(buf); }
};

}  // namespace ruvo

#endif
