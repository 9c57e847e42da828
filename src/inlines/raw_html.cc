// Raw HTML in text: open and closing tags, comments, processing
// instructions, declarations and CDATA sections, as the tokenizer of
// src/syntax reads them.
#include "inlines/inline_parser.h"
#include "syntax/html_tag_tokenizer.h"

namespace ruvo {

bool parse_raw_html(ruvo_inline_parser *s) {
  const uint8_t *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  ruvo_bufsize_t lt = s->pos;
  ruvo_bufsize_t end;
  scan_html_markup(data, len, lt, &s->html_memo, nullptr, &end);
  if (end < 0) return false;
  flush_text(s, lt);
  ruvo_node *html = append_inline(s, RUVO_NODE_HTML_INLINE, lt, end);
  html->as.literal = ruvo_chunk{(unsigned char *)data + lt, end - lt, 0};
  s->pos = end;
  s->text_start = end;
  return true;
}

}  // namespace ruvo
