#include "render/commonmark/line_start.h"

#include "syntax/html_block_start.h"

namespace ruvo::cm {

bool html_starts_block(const ruvo_chunk &html) {
  return html.len > 1 && html.data[0] == '<' &&
         html_block_start(html.data, html.data + html.len, false) != 0;
}

bool html_block_left_open(const ruvo_chunk &html) {
  const unsigned char *s = html.data, *end = html.data + html.len;
  for (int i = 0; i < 3 && s < end && *s == ' '; i++) s++;
  if (end - s < 2 || *s != '<') return false;
  int kind = html_block_start(s, end, false);
  return kind >= 1 && kind <= 5 && !html_block_end_condition(kind, s, end);
}

// A paragraph whose first line would be a lone tag would be read as an HTML
// block. A link reference definition before it keeps the lines a paragraph
// and adds nothing: its label cannot occur in the output, where text writes
// a backslash as "\\".
// Raw HTML that could start an HTML block of another kind then moves to
// the definition's next line, as a paragraph line, indented.
bool guard_leading_tag(text_renderer *tr, ruvo_node *block) {
  ruvo_node *first = block->first_child;
  if (first == nullptr || first->type != RUVO_NODE_HTML_INLINE) return false;
  bool starts_block = html_starts_block(first->as.literal);
  if (!starts_block && first->next && first->next->type != RUVO_NODE_SOFTBREAK) return false;
  tr->lit("[\\q]: #");
  tr->cr();
  return starts_block;
}


}  // namespace ruvo::cm
