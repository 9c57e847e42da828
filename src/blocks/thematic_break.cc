// Thematic breaks: three or more '*', '-' or '_', alone on the line but for
// spaces and tabs.
#include "blocks/block_rules.h"

namespace ruvo {

namespace {

ruvo_node *try_start(ruvo_parser_impl *p, ruvo_node *container) {
  ruvo_bufsize_t start = p->first_nonspace;
  if (start < p->thematic_break_kill_pos) return nullptr;
  const unsigned char *line = p->line;
  unsigned char marker = line[start];
  int count = 0;
  ruvo_bufsize_t i = start;
  for (;; i++) {
    unsigned char c = line[i];
    if (c == marker) {
      count++;
    } else if (!is_space_or_tab(c)) {
      break;
    }
  }
  // Every byte before i is the marker or white space, so any scan that starts
  // between here and i meets the same byte at i and fails the same way.
  if (count < 3 || !is_line_end(line[i])) {
    p->thematic_break_kill_pos = i;
    return nullptr;
  }
  ruvo_node *node = add_child(p, container, RUVO_NODE_THEMATIC_BREAK, start + 1);
  skip_to_line_end(p);
  return node;
}

match_result continues(ruvo_parser_impl *, ruvo_node *) { return match_result::no; }

}  // namespace

const block_rule thematic_break_rule = {try_start, continues, nullptr, nullptr};

}  // namespace ruvo
