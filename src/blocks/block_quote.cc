// Block quotes: '>' with up to three columns of indentation, then one
// optional space that belongs to the marker.
#include "blocks/block_rules.h"

namespace ruvo {

namespace {

// Consumes the marker at the first non-space byte, which is '>'.
void consume_marker(ruvo_parser_impl *p) {
  skip_to_first_nonspace(p);
  advance_offset(p, 1, false);
  if (is_space_or_tab(p->line[p->offset])) advance_offset(p, 1, true);
}

ruvo_node *try_start(ruvo_parser_impl *p, ruvo_node *container) {
  int start_column = p->first_nonspace + 1;
  consume_marker(p);
  return add_child(p, container, RUVO_NODE_BLOCK_QUOTE, start_column);
}

match_result continues(ruvo_parser_impl *p, ruvo_node *) {
  find_first_nonspace(p);
  if (p->indent > 3 || p->line[p->first_nonspace] != '>') return match_result::no;
  consume_marker(p);
  return match_result::yes;
}

}  // namespace

const block_rule block_quote_rule = {try_start, continues, nullptr, nullptr};

}  // namespace ruvo
