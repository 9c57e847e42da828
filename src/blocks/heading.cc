// Headings: ATX ('#' to '######' and the text after) and setext (a paragraph
// underlined with '=' or '-').
#include "blocks/block_rules.h"

namespace ruvo {

namespace {

ruvo_node *try_atx(ruvo_parser_impl *p, ruvo_node *container) {
  const unsigned char *line = p->line;
  ruvo_bufsize_t start = p->first_nonspace;
  ruvo_bufsize_t i = start;
  while (line[i] == '#' && i - start < 7) i++;
  int level = (int)(i - start);
  if (level > 6 || !(is_space_or_tab(line[i]) || is_line_end(line[i]))) return nullptr;

  ruvo_bufsize_t text = i;
  while (is_space_or_tab(line[text])) text++;
  ruvo_bufsize_t text_end = p->content_len;
  while (text_end > text && is_space_or_tab(line[text_end - 1])) text_end--;
  // A closing run of '#' counts when white space (or the opening run) comes
  // before it.
  ruvo_bufsize_t hashes = text_end;
  while (hashes > text && line[hashes - 1] == '#') hashes--;
  if (hashes == text) {
    text_end = text;
  } else if (hashes < text_end && is_space_or_tab(line[hashes - 1])) {
    text_end = hashes;
    while (text_end > text && is_space_or_tab(line[text_end - 1])) text_end--;
  }

  ruvo_node *node = add_child(p, container, RUVO_NODE_HEADING, start + 1);
  node->as.heading.level = level;
  node->as.heading.setext = false;
  node->internal_offset = text - start;
  node->line_count = 1;
  // Room for just the text, which is all the heading gets.
  ruvo_strbuf_init(node->content.mem, &node->content, text_end - text);
  ruvo_strbuf_put(&node->content, line + text, text_end - text);
  skip_to_line_end(p);
  return node;
}

// An underline under the paragraph that is the container turns it into a
// heading, unless it held only link reference definitions.
ruvo_node *try_setext(ruvo_parser_impl *p, ruvo_node *container) {
  if (container->type != RUVO_NODE_PARAGRAPH) return nullptr;
  const unsigned char *line = p->line;
  unsigned char marker = line[p->first_nonspace];
  ruvo_bufsize_t i = p->first_nonspace;
  while (line[i] == marker) i++;
  while (is_space_or_tab(line[i])) i++;
  if (!is_line_end(line[i])) return nullptr;
  if (!paragraph_take_definitions(p, container)) return nullptr;
  container->type = RUVO_NODE_HEADING;
  container->as.heading.level = marker == '=' ? 1 : 2;
  container->as.heading.setext = true;
  container->end_line = p->line_number;
  container->end_column = p->content_len;
  skip_to_line_end(p);
  return container;
}

ruvo_node *try_start(ruvo_parser_impl *p, ruvo_node *container) {
  return p->line[p->first_nonspace] == '#' ? try_atx(p, container) : try_setext(p, container);
}

match_result continues(ruvo_parser_impl *, ruvo_node *) { return match_result::no; }

void close(ruvo_parser_impl *p, ruvo_node *node) {
  if (node->as.heading.setext) paragraph_store_line_columns(p, node);
  paragraph_fit_content(node);
}

}  // namespace

const block_rule heading_rule = {try_start, continues, nullptr, close};

}  // namespace ruvo
