// Indented code blocks: lines indented by four or more columns, and the
// blank lines between them.
#include "blocks/block_rules.h"
#include "core/chunk.h"

namespace ruvo {

namespace {

ruvo_node *try_start(ruvo_parser_impl *p, ruvo_node *container) {
  advance_offset(p, 4, true);
  ruvo_node *node = add_child(p, container, RUVO_NODE_CODE_BLOCK, p->offset + 1);
  node->as.code.fenced = 0;
  return node;
}

match_result continues(ruvo_parser_impl *p, ruvo_node *) {
  find_first_nonspace(p);
  if (p->indent >= 4) {
    advance_offset(p, 4, true);
    return match_result::yes;
  }
  if (p->blank) {
    skip_to_first_nonspace(p);
    return match_result::yes;
  }
  return match_result::no;
}

// The block ends on its last line that is not blank.
void add_line(ruvo_parser_impl *p, ruvo_node *node) {
  find_first_nonspace(p);
  if (!p->blank) {
    node->end_line = p->line_number;
    node->end_column = p->content_len;
  }
  add_rest_of_line(p, node);
}

// Trailing blank lines are not part of the block.
void close(ruvo_parser_impl *, ruvo_node *node) {
  ruvo_strbuf *text = &node->content;
  const unsigned char *s = text->ptr;
  ruvo_bufsize_t end = text->size;
  while (end > 0 && (is_space_or_tab(s[end - 1]) || is_line_end(s[end - 1]))) end--;
  if (end > 0) {
    // Keep the line ending of the last line with text.
    while (end < text->size && !is_line_end(s[end])) end++;
    if (end < text->size) end += (s[end] == '\r' && s[end + 1] == '\n') ? 2 : 1;
  }
  ruvo_strbuf_truncate(text, end);
  node->as.code.literal = chunk_buf_detach(text);
}

}  // namespace

const block_rule indented_code_rule = {try_start, continues, add_line, close};

}  // namespace ruvo
