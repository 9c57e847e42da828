// Autolinks in angle brackets: <scheme:...> and <local@domain>.
#include <string.h>

#include "core/chunk.h"
#include "core/html_escape.h"
#include "inlines/inline_parser.h"
#include "syntax/autolink_shape.h"
#include "tree/node_internal.h"

namespace ruvo {

namespace {

// Offset of the '>' that ends autolink text of `n` bytes at `p`, or -1.
inline ruvo_bufsize_t closing_bracket(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t p,
                                      ruvo_bufsize_t n) {
  // A negative `n` means the scanner found no match; the bound is tested before the byte is read.
  return n >= 0 && p + n < len && data[p + n] == '>' ? p + n : -1;
}

// Returns a chunk that owns its bytes: `prefix` as given, then the input range with its entities
// resolved.
ruvo_chunk decoded(ruvo_inline_parser *s, const char *prefix, ruvo_bufsize_t start,
                   ruvo_bufsize_t end) {
  ruvo_strbuf buf;
  ruvo_strbuf_init(s->mem, &buf, end - start + 8);
  ruvo_strbuf_puts(&buf, prefix);
  unescape_html(&buf, s->input.data + start, end - start);
  return chunk_buf_detach(&buf);
}

}  // namespace

bool parse_angle_autolink(ruvo_inline_parser *s) {
  const uint8_t *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  ruvo_bufsize_t lt = s->pos, p = lt + 1;
  bool email = false;
  ruvo_bufsize_t gt = closing_bracket(data, len, p, uri_autolink_text(data + p, len - p));
  if (gt < 0) {
    gt = closing_bracket(data, len, p, email_autolink_text(data + p, len - p));
    // Nothing has been emitted or moved yet, so the caller still sees the '<' at `pos`.
    if (gt < 0) return false;
    email = true;
  }
  // Pending text must become a node first, or it would land after the link.
  flush_text(s, lt);
  ruvo_node *link = append_inline(s, RUVO_NODE_LINK, lt, gt + 1);
  link->as.link.url = decoded(s, email ? "mailto:" : "", p, gt);
  link->as.link.title = chunk_literal("");
  ruvo_node *text = node_new(s->mem, RUVO_NODE_TEXT, 0, 0);
  set_start(s, text, p);
  set_end(s, text, gt - 1);
  // Without an '&' there is no entity to resolve, so the text borrows the input's bytes.
  text->as.literal = memchr(data + p, '&', (size_t)(gt - p))
                         ? decoded(s, "", p, gt)
                         : ruvo_chunk{(unsigned char *)data + p, gt - p, 0};
  node_append_child_unchecked(link, text);
  s->pos = gt + 1;
  // Keeps the link's source from being flushed again as text.
  s->text_start = s->pos;
  return true;
}

}  // namespace ruvo
