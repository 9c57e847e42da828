// Backslash escapes: a backslash before ASCII punctuation makes it literal,
// before a line ending it is a hard break, elsewhere it is itself.
#include "core/chars.h"
#include "inlines/inline_parser.h"

namespace ruvo {

void handle_backslash(ruvo_inline_parser *s) {
  ruvo_bufsize_t pos = s->pos;
  ruvo_bufsize_t next = pos + 1;
  if (next < s->input.len) {
    unsigned char c = s->input.data[next];
    if (is_punct(c)) {
      // The escaped byte starts the next stretch of text, so it is never
      // taken for the start of a construct.
      flush_text(s, pos);
      s->text_start = next;
      s->pos = next + 1;
      return;
    }
    if (is_line_end(c)) {
      flush_text(s, pos);
      s->pos = next;
      emit_line_break(s, pos, true);
      return;
    }
  }
  s->pos = next;
}

}  // namespace ruvo
