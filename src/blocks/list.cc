// Lists and list items: bullet ('-', '+', '*') and ordered (up to nine
// digits, then '.' or ')') markers, the content column of an item, and
// whether a list is tight.
#include "blocks/block_rules.h"

namespace ruvo {

namespace {

// Reads the marker at the first non-space byte into `data`; returns the byte
// index after it, or -1.
ruvo_bufsize_t scan_marker(const ruvo_parser_impl *p, bool interrupts_paragraph, ruvo_list *data) {
  const unsigned char *line = p->line;
  ruvo_bufsize_t i = p->first_nonspace;
  unsigned char c = line[i];
  if (c == '-' || c == '+' || c == '*') {
    i++;
    data->list_type = RUVO_BULLET_LIST;
    data->bullet_char = c;
    data->start = 0;
    data->delimiter = RUVO_NO_DELIM;
  } else {
    int start = 0;
    ruvo_bufsize_t digits = 0;
    while (is_digit(line[i]) && digits < 9) {
      start = start * 10 + (line[i] - '0');
      i++;
      digits++;
    }
    if (digits == 0 || (line[i] != '.' && line[i] != ')')) return -1;
    data->list_type = RUVO_ORDERED_LIST;
    data->bullet_char = 0;
    data->start = start;
    data->delimiter = line[i] == '.' ? RUVO_PERIOD_DELIM : RUVO_PAREN_DELIM;
    i++;
  }
  if (!is_space_or_tab(line[i]) && !is_line_end(line[i])) return -1;
  if (interrupts_paragraph) {
    // Only an item with content, and for ordered lists one numbered 1, may
    // interrupt a paragraph.
    ruvo_bufsize_t j = i;
    while (is_space_or_tab(line[j])) j++;
    if (is_line_end(line[j])) return -1;
    if (data->list_type == RUVO_ORDERED_LIST && data->start != 1) return -1;
  }
  return i;
}

bool same_list(const ruvo_list *a, const ruvo_list *b) {
  return a->list_type == b->list_type && a->delimiter == b->delimiter &&
         a->bullet_char == b->bullet_char;
}

// Finds the content column after a marker `width` bytes wide, the offset
// just past the marker.
void pad_after_marker(ruvo_parser_impl *p, int width, ruvo_list *data) {
  ruvo_bufsize_t save_offset = p->offset, save_column = p->column;
  bool save_partial = p->partially_consumed_tab;
  while (p->column - save_column < 5 && is_space_or_tab(p->line[p->offset]))
    advance_offset(p, 1, true);
  ruvo_bufsize_t spaces = p->column - save_column;
  if (spaces >= 5 || spaces < 1 || is_line_end(p->line[p->offset])) {
    data->padding = width + 1;
    p->offset = save_offset;
    p->column = save_column;
    p->partially_consumed_tab = save_partial;
    if (spaces > 0) advance_offset(p, 1, true);
  } else {
    data->padding = width + (int)spaces;
  }
}

ruvo_node *try_start(ruvo_parser_impl *p, ruvo_node *container) {
  ruvo_list data = {};
  ruvo_bufsize_t after = scan_marker(p, container->type == RUVO_NODE_PARAGRAPH, &data);
  if (after < 0) return nullptr;
  ruvo_bufsize_t marker_start = p->first_nonspace;
  int width = (int)(after - marker_start);
  data.marker_offset = p->indent;
  skip_to_first_nonspace(p);
  p->offset += width;
  p->column += width;

  // The content starts after 1 to 4 columns of white space; with none, 5 or
  // more (indented code) or nothing else on the line, one column after the
  // marker.
  const unsigned char *after_marker = p->line + p->offset;
  if (after_marker[0] == ' ' && !is_space_or_tab(after_marker[1]) && !is_line_end(after_marker[1])) {
    // The usual single space before the content.
    p->offset++;
    p->column++;
    data.padding = width + 1;
  } else {
    pad_after_marker(p, width, &data);
  }

  if (container->type != RUVO_NODE_LIST || !same_list(&container->as.list, &data)) {
    container = add_child(p, container, RUVO_NODE_LIST, marker_start + 1);
    container->as.list = data;
  }
  ruvo_node *item = add_child(p, container, RUVO_NODE_ITEM, marker_start + 1);
  item->as.list = data;
  return item;
}

match_result continues(ruvo_parser_impl *p, ruvo_node *node) {
  if (node->type == RUVO_NODE_LIST) return match_result::yes;
  find_first_nonspace(p);
  // A blank line ends an item that has nothing yet, however many spaces it
  // holds.
  if (p->blank && !item_has_content(node)) return match_result::no;
  int content_indent = node->as.list.marker_offset + node->as.list.padding;
  if (p->indent >= content_indent) {
    advance_offset(p, content_indent, true);
    return match_result::yes;
  }
  if (p->blank) {
    skip_to_first_nonspace(p);
    return match_result::yes;
  }
  return match_result::no;
}

constexpr uint16_t kBlank = RUVO_NODE_FLAG_LAST_LINE_BLANK;
constexpr uint16_t kChecked = RUVO_NODE_FLAG_LAST_LINE_CHECKED;

// Whether the block's last line was blank, following the last children of
// lists and items. Only closed blocks are asked; the answer is cached on every
// block of the path, so each block is walked once however deep the nesting.
bool ends_with_blank_line(ruvo_node *node) {
  ruvo_node *cur = node;
  bool blank;
  for (;;) {
    if (cur->flags & (kChecked | kBlank)) {
      blank = cur->flags & kBlank;
      break;
    }
    if ((cur->type == RUVO_NODE_LIST || cur->type == RUVO_NODE_ITEM) && cur->last_child) {
      cur = cur->last_child;
      continue;
    }
    blank = false;
    break;
  }
  for (ruvo_node *n = node;; n = n->last_child) {
    n->flags |= kChecked;
    if (blank) n->flags |= kBlank;
    if (n == cur) break;
  }
  return blank;
}

// A list is loose when a blank line separates two of its items or two
// blocks directly inside one item.
bool is_tight(ruvo_node *list) {
  for (ruvo_node *item = list->first_child; item; item = item->next) {
    if ((item->flags & kBlank) && item->next) return false;
    for (ruvo_node *sub = item->first_child; sub; sub = sub->next)
      if ((item->next || sub->next) && ends_with_blank_line(sub)) return false;
  }
  return true;
}

void close(ruvo_parser_impl *, ruvo_node *node) {
  if (node->type == RUVO_NODE_LIST) node->as.list.tight = is_tight(node);
}

}  // namespace

const block_rule list_rule = {try_start, continues, nullptr, close};

}  // namespace ruvo
