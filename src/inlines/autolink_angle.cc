// Autolinks in angle brackets: <scheme:...> and <local@domain>.
#include <string.h>

#include "core/chars.h"
#include "core/chunk.h"
#include "core/html_escape.h"
#include "inlines/inline_parser.h"
#include "tree/node_internal.h"

namespace ruvo {

namespace {

bool is_scheme_char(uint8_t c) { return is_alnum(c) || c == '+' || c == '.' || c == '-'; }

bool is_email_local_char(uint8_t c) {
  // strchr also matches the terminating NUL of its set, so a zero byte has to be ruled out first.
  return is_alnum(c) || (c != 0 && strchr(".!#$%&'*+/=?^_`{|}~-", c) != nullptr);
}

// Offset of the '>' ending a URI autolink whose scheme starts at `p`, or -1.
ruvo_bufsize_t scan_uri(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t p) {
  if (p >= len || !is_alpha(data[p])) return -1;
  ruvo_bufsize_t i = p + 1;
  while (i < len && i - p <= 32 && is_scheme_char(data[i])) i++;
  // The loop may run one byte past the limit, so a 33-character scheme stops with i - p at 33 and
  // is refused here, while 32 characters followed by ':' pass.
  if (i - p < 2 || i - p > 32 || i >= len || data[i] != ':') return -1;
  for (i++; i < len; i++) {
    uint8_t c = data[i];
    if (c == '>') return i;
    // Spaces, line endings and other control bytes end the attempt; bytes from 0x80 up are
    // accepted undecoded.
    if (c <= ' ' || c == '<' || c == 0x7F) return -1;
  }
  return -1;
}

// Offset of the '>' ending an e-mail autolink starting at `p`, or -1.
ruvo_bufsize_t scan_email(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t p) {
  ruvo_bufsize_t i = p;
  while (i < len && is_email_local_char(data[i])) i++;
  if (i == p || i >= len || data[i] != '@') return -1;
  i++;
  for (;;) {
    // A label: 1 to 63 letters, digits and '-', not starting or ending in '-'.
    ruvo_bufsize_t label = i;
    if (i >= len || !is_alnum(data[i])) return -1;
    while (i < len && i - label < 63 && (is_alnum(data[i]) || data[i] == '-')) i++;
    if (data[i - 1] == '-' || i >= len) return -1;
    if (data[i] == '>') return i;
    // A label of 64 characters also fails here: the loop stops after 63 and the next byte is
    // neither '>' nor '.'.
    if (data[i] != '.') return -1;
    i++;
  }
}

// Returns a chunk that takes over the buffer, holding `prefix` and then the input range with its
// entities decoded. The 8 spare bytes cover "mailto:", which needs 7.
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
  // The order of the two scans does not matter: a URI needs ':' after its scheme, and ':' cannot
  // occur in an e-mail's local part.
  ruvo_bufsize_t gt = scan_uri(data, len, p);
  if (gt < 0) {
    gt = scan_email(data, len, p);
    if (gt < 0) return false;
    email = true;
  }
  // Pending text must enter the tree before the link does, or the order would be reversed.
  flush_text(s, lt);
  ruvo_node *link = append_inline(s, RUVO_NODE_LINK, lt, gt + 1);
  link->as.link.url = decoded(s, email ? "mailto:" : "", p, gt);
  link->as.link.title = chunk_literal("");
  ruvo_node *text = node_new(s->mem, RUVO_NODE_TEXT, 0, 0);
  set_start(s, text, p);
  set_end(s, text, gt - 1);
  // Without an '&' there is nothing to decode, so the text node points straight into the input,
  // which must outlive it.
  text->as.literal = memchr(data + p, '&', (size_t)(gt - p))
                         ? decoded(s, "", p, gt)
                         : ruvo_chunk{(unsigned char *)data + p, gt - p, 0};
  node_append_child_unchecked(link, text);
  s->pos = gt + 1;
  s->text_start = s->pos;
  return true;
}

}  // namespace ruvo
