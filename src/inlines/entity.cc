// Entity and numeric character references in text.
#include <string.h>

#include "core/chunk.h"
#include "core/html_escape.h"
#include "inlines/inline_parser.h"

namespace ruvo {

void handle_entity(ruvo_inline_parser *s) {
  ruvo_bufsize_t pos = s->pos;
  ruvo_strbuf_clear(&s->scratch);
  ruvo_bufsize_t used =
      unescape_entity(&s->scratch, s->input.data + pos + 1, s->input.len - pos - 1);
  // Without a reference, text_start stays put, so the '&' joins the pending text.
  if (used == 0) {
    s->pos++;
    return;
  }
  // Pending text goes in first, keeping the block's children in source order.
  flush_text(s, pos);
  ruvo_bufsize_t end = pos + 1 + used;
  ruvo_node *text = append_inline(s, RUVO_NODE_TEXT, pos, end);
  // Copied because the next reference clears and refills scratch.
  text->as.literal = chunk_copy(s->mem, s->scratch.ptr, s->scratch.size);
  if (holds_text_byte(s->context, s->scratch.ptr, (size_t)s->scratch.size))
    s->text_from_elsewhere = true;
  s->pos = end;
  s->text_start = end;
}

}  // namespace ruvo
