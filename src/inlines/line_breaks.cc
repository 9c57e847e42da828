// Line endings inside inline content: soft breaks, and hard breaks after two
// or more spaces (the backslash form comes from escape.cc).
#include "inlines/inline_parser.h"

namespace ruvo {

void emit_line_break(ruvo_inline_parser *s, ruvo_bufsize_t start, bool hard) {
  const unsigned char *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  ruvo_bufsize_t pos = s->pos;
  append_inline(s, hard ? RUVO_NODE_LINEBREAK : RUVO_NODE_SOFTBREAK, start, pos + 1);
  pos += data[pos] == '\r' && pos + 1 < len && data[pos + 1] == '\n' ? 2 : 1;
  while (pos < len && (data[pos] == ' ' || data[pos] == '\t')) pos++;
  s->pos = pos;
  s->text_start = pos;
}

void handle_newline(ruvo_inline_parser *s) {
  const unsigned char *data = s->input.data;
  ruvo_bufsize_t pos = s->pos;
  // Spaces before the line ending never reach the output; two of them make
  // the break hard. Tabs there are text.
  ruvo_bufsize_t end = pos;
  while (end > s->text_start && data[end - 1] == ' ') end--;
  bool hard = pos - s->text_start >= 2 && data[pos - 1] == ' ' && data[pos - 2] == ' ';
  flush_text(s, end);
  emit_line_break(s, hard ? end : pos, hard);
}

}  // namespace ruvo
