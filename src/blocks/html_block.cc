// HTML blocks: open at a start condition, closed at the line that holds
// the end condition (kinds 1 to 5) or before a blank line (6 and 7).
#include "blocks/block_rules.h"
#include "core/chunk.h"
#include "syntax/html_block_start.h"

namespace ruvo {

namespace {

ruvo_node *try_start(ruvo_parser_impl *p, ruvo_node *container) {
  const unsigned char *s = p->line + p->first_nonspace;
  // Kind 7 cannot interrupt a paragraph, not even a lazily continued one.
  int kind = html_block_start(s, p->line + p->content_len, !p->maybe_lazy);
  if (!kind) return nullptr;
  ruvo_node *node = add_child(p, container, RUVO_NODE_HTML_BLOCK, p->first_nonspace + 1);
  node->as.html_block_type = kind;
  return node;
}

match_result continues(ruvo_parser_impl *p, ruvo_node *node) {
  if (node->as.html_block_type < 6) return match_result::yes;
  find_first_nonspace(p);
  return p->blank ? match_result::no : match_result::yes;
}

void add_line(ruvo_parser_impl *p, ruvo_node *node) {
  ruvo_bufsize_t from = p->offset;
  add_rest_of_line(p, node);
  int kind = node->as.html_block_type;
  if (kind <= 5 && html_block_end_condition(kind, p->line + from, p->line + p->content_len)) {
    node->end_line = p->line_number;
    node->end_column = p->content_len;
    close_top(p);
  }
}

void close(ruvo_parser_impl *, ruvo_node *node) {
  node->as.literal = chunk_buf_detach(&node->content);
}

}  // namespace

const block_rule html_block_rule = {try_start, continues, add_line, close};

}  // namespace ruvo
