// The line loop: splits the input into lines, matches each line against the
// open blocks, dispatches block starts by their first byte, adds the rest of
// the line to the right block, and closes blocks. At the end it runs the
// inline pass and the extensions' postprocess hooks.
#include <string.h>

#include <array>

#include "blocks/block_rules.h"
#include "core/document_memory.h"
#include "core/limits.h"
#include "core/memory.h"
#include "core/utf8.h"
#include "inlines/inlines.h"
#include "registry/syntax_extension.h"
#include "tree/node_internal.h"
#include "tree/walk.h"

namespace ruvo {

namespace {

// The host's rule for a block, by type (nullptr: the document, custom blocks
// and extension blocks).
const block_rule *rule_for(const ruvo_node *node) {
  switch (node->type) {
    case RUVO_NODE_BLOCK_QUOTE: return &block_quote_rule;
    case RUVO_NODE_LIST:
    case RUVO_NODE_ITEM: return &list_rule;
    case RUVO_NODE_CODE_BLOCK: return node->as.code.fenced ? &fenced_code_rule : &indented_code_rule;
    case RUVO_NODE_HTML_BLOCK: return &html_block_rule;
    case RUVO_NODE_PARAGRAPH: return &paragraph_rule;
    case RUVO_NODE_HEADING: return &heading_rule;
    case RUVO_NODE_THEMATIC_BREAK: return &thematic_break_rule;
    default: return nullptr;
  }
}

// The block starts a first non-space byte can begin, in the order CommonMark
// gives them precedence.
struct start_candidates {
  const block_rule *rule[3];
};

constexpr std::array<start_candidates, 256> make_start_table() {
  std::array<start_candidates, 256> t{};
  t['>'] = {{&block_quote_rule}};
  t['#'] = {{&heading_rule}};
  t['`'] = {{&fenced_code_rule}};
  t['~'] = {{&fenced_code_rule}};
  t['<'] = {{&html_block_rule}};
  t['='] = {{&heading_rule}};
  t['-'] = {{&heading_rule, &thematic_break_rule, &list_rule}};
  t['*'] = {{&thematic_break_rule, &list_rule}};
  t['_'] = {{&thematic_break_rule}};
  t['+'] = {{&list_rule}};
  for (int c = '0'; c <= '9'; c++) t[c] = {{&list_rule}};
  return t;
}

constexpr std::array<start_candidates, 256> kStarts = make_start_table();

// Whether a blank line continues the block without looking at it: lists
// always, items once they have content.
bool blank_line_passes(const ruvo_node *node) {
  if (node->extension && node->extension->last_block_matches) return false;
  return node->type == RUVO_NODE_LIST || (node->type == RUVO_NODE_ITEM && item_has_content(node));
}

void push_open(ruvo_parser_impl *p, ruvo_node *node) {
  if (p->open_count == p->open_cap) {
    p->open_cap *= 2;
    p->open = (ruvo_node **)ruvo::mem_realloc(p->base.mem, p->open,
                                              (size_t)p->open_cap * sizeof(ruvo_node *));
  }
  int32_t k = p->open_count++;
  p->open[k] = node;
  node->flags |= RUVO_NODE_FLAG_OPEN;
  // The parent may just have become an item with content.
  ruvo_node *parent = p->open[k - 1];
  if (parent->type == RUVO_NODE_ITEM && !(parent->flags & kItemHadChild)) {
    parent->flags |= kItemHadChild;
    if (p->blank_run == k - 2 && blank_line_passes(parent)) p->blank_run = k - 1;
  }
  if (p->blank_run == k - 1 && blank_line_passes(node)) p->blank_run = k;
}

// Closes the open blocks deeper than open[depth].
void close_below(ruvo_parser_impl *p, int32_t depth) {
  while (p->open_count - 1 > depth) close_top(p);
}

// node_can_contain, answered here for the host's containers, which only an
// extension owning the block could overrule.
bool can_hold(ruvo_node *parent, uint16_t type) {
  if (!parent->extension) {
    switch (parent->type) {
      case RUVO_NODE_DOCUMENT:
      case RUVO_NODE_BLOCK_QUOTE:
      case RUVO_NODE_ITEM:
        return RUVO_NODE_TYPE_IS_BLOCK(type) && type != RUVO_NODE_ITEM;
      case RUVO_NODE_LIST:
        return type == RUVO_NODE_ITEM;
      default:
        break;
    }
  }
  return node_can_contain(parent, type);
}

// Stack index of an open block, searched from the deepest.
int32_t open_index(const ruvo_parser_impl *p, const ruvo_node *node) {
  int32_t k = p->open_count - 1;
  while (k >= 0 && p->open[k] != node) k--;
  return k;
}

// The line for a block hook, which reads it up to a NUL.
unsigned char *line_for_hook(ruvo_parser_impl *p) {
  if (!p->line_terminated) {
    // The line lies outside curline, which keeps its room from line to line.
    ruvo_strbuf *copy = &p->curline;
    if (p->line_len >= copy->asize) ruvo_strbuf_grow(copy, p->line_len);
    memcpy(copy->ptr, p->line, (size_t)p->line_len);
    copy->ptr[p->line_len] = '\0';
    copy->size = p->line_len;
    p->line = copy->ptr;
    p->line_terminated = true;
  }
  return (unsigned char *)p->line;
}

match_result block_continues(ruvo_parser_impl *p, ruvo_node *node) {
  ruvo_syntax_extension *ext = node->extension;
  if (ext && ext->last_block_matches)
    return ext->last_block_matches(ext, &p->base, line_for_hook(p), p->line_len, node)
               ? match_result::yes
               : match_result::no;
  const block_rule *rule = rule_for(node);
  return rule ? rule->continues(p, node) : match_result::no;
}

// Offers the line to the attached extensions' open-block hooks. A hook that
// hands back the container unchanged declines.
ruvo_node *try_extension_starts(ruvo_parser_impl *p, ruvo_node *container) {
  int indented = p->indent >= 4;
  for (int32_t i = 0; i < p->opener_count; i++) {
    ruvo_syntax_extension *ext = p->openers[i];
    uint16_t type = container->type;
    ruvo_node *result =
        ext->try_opening_block(ext, indented, &p->base, container, line_for_hook(p), p->line_len);
    if (result && (result != container || result->type != type)) return result;
  }
  return nullptr;
}

// Blank lines in these do not count as the block ending with a blank line:
// quotes and fenced code hold them as content, headings and breaks are one
// line, and an item that has just started on this line is empty, not loose.
bool blank_line_counts(const ruvo_parser_impl *p, const ruvo_node *node) {
  switch (node->type) {
    case RUVO_NODE_BLOCK_QUOTE:
    case RUVO_NODE_HEADING:
    case RUVO_NODE_THEMATIC_BREAK:
      return false;
    case RUVO_NODE_CODE_BLOCK:
      return !node->as.code.fenced;
    case RUVO_NODE_ITEM:
      return node->first_child != nullptr || node->start_line != p->line_number;
    default:
      return true;
  }
}

void mark_blank_line(ruvo_parser_impl *p, ruvo_node *container, bool blank) {
  // Only the last blank line's block can still carry the mark while open;
  // any later line inside it clears it.
  if (ruvo_node *holder = p->blank_holder) {
    if (holder->flags & RUVO_NODE_FLAG_OPEN) holder->flags &= ~RUVO_NODE_FLAG_LAST_LINE_BLANK;
    p->blank_holder = nullptr;
  }
  if (!blank) return;
  if (container->last_child) container->last_child->flags |= RUVO_NODE_FLAG_LAST_LINE_BLANK;
  if (blank_line_counts(p, container)) {
    container->flags |= RUVO_NODE_FLAG_LAST_LINE_BLANK;
    p->blank_holder = container;
  }
}

// Steps 2 and 3 of a line: the new blocks it starts inside `container`,
// the deepest matched block (open[matched]), and the block its rest goes to.
// `container` ends as the block that took the line; returns whether an
// extension's hook claimed it.
bool start_blocks_and_place_text(ruvo_parser_impl *p, ruvo_node *&container, int32_t matched) {
  ruvo_node *last_matched = container;
  bool claimed = false;

  // 2. New blocks.
  p->maybe_lazy = p->open[p->open_count - 1]->type == RUVO_NODE_PARAGRAPH;
  while (container->type != RUVO_NODE_CODE_BLOCK && container->type != RUVO_NODE_HTML_BLOCK) {
    find_first_nonspace(p);
    ruvo_node *started = nullptr;
    if (p->indent < 4) {
      for (const block_rule *rule : kStarts[p->line[p->first_nonspace]].rule) {
        if (!rule) break;
        if ((started = rule->try_start(p, container))) break;
      }
    } else if (!p->maybe_lazy && !p->blank) {
      started = indented_code_rule.try_start(p, container);
    }
    if (!started) {
      if (p->opener_count && (started = try_extension_starts(p, container))) {
        container = started;
        claimed = true;
      }
      break;
    }
    container = started;
    if (started->type != RUVO_NODE_BLOCK_QUOTE && started->type != RUVO_NODE_ITEM) break;
    p->maybe_lazy = false;
  }

  // 3. The rest of the line.
  find_first_nonspace(p);
  ruvo_node *tip = p->open[p->open_count - 1];
  if (tip != container && container == last_matched && !p->blank && !claimed &&
      tip->type == RUVO_NODE_PARAGRAPH) {
    paragraph_rule.add_line(p, tip);  // lazy continuation
  } else {
    if (container->flags & RUVO_NODE_FLAG_OPEN) {
      // The matched container, when nothing started, still sits where the
      // matching left it.
      int32_t k = matched < p->open_count && p->open[matched] == container ? matched
                                                                        : open_index(p, container);
      if (k >= 0) close_below(p, k);
    }
    const block_rule *rule = rule_for(container);
    if (claimed && p->blank) {
      // The hook used up the line; its ending is no text.
    } else if (rule && rule->add_line) {
      rule->add_line(p, container);
    } else if (!p->blank) {
      skip_to_first_nonspace(p);
      ruvo_node *para = add_child(p, container, RUVO_NODE_PARAGRAPH, p->first_nonspace + 1);
      paragraph_rule.add_line(p, para);
    }
  }
  return claimed;
}

void process_line(ruvo_parser_impl *p, const unsigned char *line, ruvo_bufsize_t len,
                  bool terminated) {
  p->line = line;
  p->line_terminated = terminated;
  p->line_len = len;
  ruvo_bufsize_t content_len = len - 1;
  if (line[content_len] == '\n' && content_len > 0 && line[content_len - 1] == '\r') content_len--;
  p->content_len = content_len;
  p->line_number++;
  p->offset = 0;
  p->column = 0;
  p->first_nonspace = -1;
  p->indent_column = -1;
  p->partially_consumed_tab = false;
  p->thematic_break_kill_pos = 0;

  // 1. The open blocks that continue on this line.
  int32_t i = 1;
  int32_t n = p->open_count;
  if (n > 1) {
    find_first_nonspace(p);
    if (p->blank && p->blank_run > 0) {
      // The first item among them moves to the end of the line.
      if (p->open[1]->type == RUVO_NODE_ITEM || p->blank_run >= 2)
        skip_to_first_nonspace(p);
      i = p->blank_run + 1;
    }
    for (; i < n; i++) {
      match_result m = block_continues(p, p->open[i]);
      if (m == match_result::yes) continue;
      if (m == match_result::line_done) {
        close_below(p, i - 1);
        p->last_line_length = content_len;
        p->line = nullptr;
        return;
      }
      break;
    }
  }
  ruvo_node *container = p->open[i - 1];
  bool claimed = false;
  if (i == n && (container->type == RUVO_NODE_CODE_BLOCK || container->type == RUVO_NODE_HTML_BLOCK)) {
    // Nothing starts inside code or raw HTML: the line is the block's text.
    find_first_nonspace(p);
    rule_for(container)->add_line(p, container);
  } else {
    claimed = start_blocks_and_place_text(p, container, i - 1);
  }
  mark_blank_line(p, container, p->blank && !claimed);
  p->last_line_length = content_len;
  p->line = nullptr;
}

// Replaces NUL bytes with U+FFFD.
void replace_nul(ruvo_strbuf *out, const unsigned char *s, ruvo_bufsize_t len) {
  const unsigned char *end = s + len;
  while (s < end) {
    const unsigned char *z = (const unsigned char *)memchr(s, 0, (size_t)(end - s));
    if (!z) {
      ruvo_strbuf_put(out, s, (ruvo_bufsize_t)(end - s));
      break;
    }
    ruvo_strbuf_put(out, s, (ruvo_bufsize_t)(z - s));
    ruvo_strbuf_put(out, (const unsigned char *)"\xEF\xBF\xBD", 3);
    s = z + 1;
  }
}

// One complete line with its ending; `has_nul` when it holds a NUL byte,
// `terminated` when a NUL follows it.
void take_line(ruvo_parser_impl *p, const unsigned char *line, size_t len, bool has_nul,
               bool terminated) {
  check_buffer_size((int64_t)len);
  if (p->options & RUVO_OPT_VALIDATE_UTF8) {
    ruvo_strbuf_clear(&p->curline);
    utf8_sanitize(&p->curline, line, (ruvo_bufsize_t)len);
  } else if (has_nul) {
    ruvo_strbuf_clear(&p->curline);
    replace_nul(&p->curline, line, (ruvo_bufsize_t)len);
  } else {
    process_line(p, line, (ruvo_bufsize_t)len, terminated);
    return;
  }
  process_line(p, p->curline.ptr, p->curline.size, true);
}

void take_collected_line(ruvo_parser_impl *p) {
  ruvo_strbuf *buf = &p->linebuf;
  take_line(p, buf->ptr, (size_t)buf->size, memchr(buf->ptr, 0, (size_t)buf->size) != nullptr, true);
  ruvo_strbuf_clear(buf);
}

const unsigned char *find_byte(const unsigned char *from, const unsigned char *end, int c) {
  const unsigned char *hit = (const unsigned char *)memchr(from, c, (size_t)(end - from));
  return hit ? hit : end;
}

void append_retained(ruvo_mem *mem, ruvo_document *doc, ruvo_node *block) {
  bool is_short = node_is_short(block);
  unsigned char *text = is_short            ? short_string_content(block)
                        : block->content.asize ? block->content.ptr
                                               : nullptr;
  // Memory of the document's arena lasts as long as the document anyway.
  // The list item comes first: the block keeps its text until the document
  // holds it, so that a failure leaves it owned.
  if (text && !arena_keeps(mem, text)) {
    ruvo_llist *item = (ruvo_llist *)ruvo::mem_calloc(mem, 1, sizeof(ruvo_llist));
    item->data = text;
    item->next = doc->retained;
    doc->retained = item;
  }
  if (is_short) {
    set_short_string_content(block, nullptr);
  } else {
    ruvo_strbuf *content = &block->content;
    content->ptr = ruvo_strbuf__initbuf;
    content->asize = 0;
    content->size = 0;
  }
}

// `block` and the blocks above it may hold text that a pass over the text
// has work in (see RUVO_NODE_FLAG_TEXT_SETTLED).
void mark_text_unsettled(ruvo_node *block) {
  // Every block got the flag on being entered, and clearing goes up to the
  // root: above a block whose flag is clear, all are clear.
  for (; block && (block->flags & RUVO_NODE_FLAG_TEXT_SETTLED); block = block->parent)
    block->flags &= (uint16_t)~RUVO_NODE_FLAG_TEXT_SETTLED;
}

void list_unsettled(ruvo_mem *mem, ruvo_document *doc, ruvo_node *block) {
  size_t n = doc->unsettled_count;
  // Grown at each power of two.
  if ((n & (n - 1)) == 0)
    doc->unsettled = (ruvo_node **)ruvo::mem_realloc(mem, doc->unsettled,
                                                     (n ? 2 * n : 1) * sizeof(ruvo_node *));
  doc->unsettled[doc->unsettled_count++] = block;
}

// Inline content of every block that has it; the text it borrows moves to the
// document. For postprocess hooks, a block is marked as settled text when
// every block in it is, and the document lists the parsed blocks that are not.
void parse_all_inlines(ruvo_parser_impl *p, ruvo_node *root) {
  ruvo_document *doc = root->as.document;
  p->marks_text = false;
  p->text_byte_count = 0;
  bool bytes_fit = true;
  for (ruvo_llist *it = p->syntax_extensions; it; it = it->next) {
    const ruvo_syntax_extension *ext = (ruvo_syntax_extension *)it->data;
    if (!ext->postprocess_func) continue;
    p->marks_text = true;
    for (int i = 0; i < ext->postprocess_text_byte_count; i++) {
      unsigned char b = ext->postprocess_text_bytes[i];
      if (memchr(p->text_bytes, b, (size_t)p->text_byte_count)) continue;
      if (p->text_byte_count == (int)sizeof p->text_bytes)
        bytes_fit = false;
      else
        p->text_bytes[p->text_byte_count++] = b;
    }
  }
  // Too many bytes to look for: no block is marked, and the hooks see all.
  if (!bytes_fit) p->marks_text = false;
  doc->unsettled_listed = p->marks_text;
  terminated_text texts;
  walk w(root);
  for (ruvo_event_type ev; (ev = w.next()) != RUVO_EVENT_DONE;) {
    ruvo_node *node = w.node;
    if (ev != RUVO_EVENT_ENTER) continue;
    if (!node_is_block(node)) {
      // Inline nodes that an extension's block hook made.
      if (p->marks_text) {
        mark_text_unsettled(node->parent);
        doc->unsettled_listed = 0;
      }
      continue;
    }
    if (!node_contains_inlines(node)) {
      if (p->marks_text) node->flags |= RUVO_NODE_FLAG_TEXT_SETTLED;
      continue;
    }
    // Children that an extension's block hook gave it stay unseen.
    const bool held_nodes = node->first_child != nullptr;
    parse_inlines(p, node, p->refmap);
    if (p->marks_text) {
      if (held_nodes) {
        node->flags &= (uint16_t)~RUVO_NODE_FLAG_TEXT_SETTLED;
        doc->unsettled_listed = 0;
      }
      if (!(node->flags & RUVO_NODE_FLAG_TEXT_SETTLED)) {
        mark_text_unsettled(node->parent);
        list_unsettled(node_mem(root), doc, node);
      }
    }
    // NUL-terminated text lets getters read a finished document without
    // writing to it.
    terminate_borrowed_text(node_mem(root), node, texts, &doc->retained);
    append_retained(node_mem(root), doc, node);
    w.reset(node, RUVO_EVENT_EXIT);  // its children are inlines
  }
}

// Copies `list` to the empty list at `head`, linking each item as it is
// made, so that a failure leaves every one owned.
void copy_list(ruvo_mem *mem, const ruvo_llist *list, ruvo_llist **head) {
  for (ruvo_llist **tail = head; list; list = list->next) {
    ruvo_llist *item = (ruvo_llist *)ruvo::mem_calloc(mem, 1, sizeof(ruvo_llist));
    item->data = list->data;
    *tail = item;
    tail = &item->next;
  }
}

}  // namespace

void scan_first_nonspace(ruvo_parser_impl *p) {
  p->indent_column = p->column;
  if (p->first_nonspace < p->offset) {
    const unsigned char *line = p->line;
    ruvo_bufsize_t i = p->offset;
    ruvo_bufsize_t col = p->column;
    for (;;) {
      unsigned char c = line[i];
      if (c == ' ') {
        col++;
      } else if (c == '\t') {
        col += 4 - (col & 3);
      } else {
        break;
      }
      i++;
    }
    p->first_nonspace = i;
    p->first_nonspace_column = col;
  }
  p->indent = p->first_nonspace_column - p->column;
  p->blank = is_line_end(p->line[p->first_nonspace]);
}

void advance_offset(ruvo_parser_impl *p, ruvo_bufsize_t count, bool columns) {
  const unsigned char *line = p->line;
  ruvo_bufsize_t last = p->line_len - 1;
  if (!columns) {
    // By bytes: the column differs from the offset only at tabs.
    ruvo_bufsize_t end = count < last - p->offset ? p->offset + count : last;
    while (p->offset < end) {
      const unsigned char *tab =
          (const unsigned char *)memchr(line + p->offset, '\t', (size_t)(end - p->offset));
      ruvo_bufsize_t stop = tab ? (ruvo_bufsize_t)(tab - line) : end;
      p->column += stop - p->offset;
      p->offset = stop;
      if (stop < end) {
        p->column += 4 - (p->column & 3);
        p->offset++;
      }
    }
    if (count > 0) p->partially_consumed_tab = false;
    return;
  }
  while (count > 0 && p->offset < last) {
    if (line[p->offset] == '\t') {
      ruvo_bufsize_t to_tab = 4 - (p->column & 3);
      p->partially_consumed_tab = to_tab > count;
      ruvo_bufsize_t step = to_tab > count ? count : to_tab;
      p->column += step;
      if (!p->partially_consumed_tab) p->offset++;
      count -= step;
    } else {
      p->partially_consumed_tab = false;
      p->offset++;
      p->column++;
      count--;
    }
  }
}

void skip_to_line_end(ruvo_parser_impl *p) {
  p->column += p->content_len - p->offset;
  p->offset = p->content_len;
  p->partially_consumed_tab = false;
}

ruvo_node *add_child(ruvo_parser_impl *p, ruvo_node *parent, uint16_t type, int start_column) {
  // Blocks that take no text lines need no content buffer: the host's
  // containers and breaks, and extension blocks, which get their text
  // through ruvo_node_set_string_content.
  ruvo_node *child = short_block_record_takes(type)
                         ? node_new_short(p->base.mem, type, p->line_number, start_column)
                         : node_new_full(p->base.mem, type, p->line_number, start_column);
  // Closed blocks that cannot hold the child are passed over, up to an open
  // block or one that can hold it.
  int32_t k;
  while ((k = (parent->flags & RUVO_NODE_FLAG_OPEN) ? open_index(p, parent) : -1) < 0) {
    if (!parent->parent || node_can_contain(parent, type)) {
      // Under a closed block the child is complete at once.
      node_append_child_unchecked(parent, child);
      child->end_line = p->line_number;
      child->end_column = p->content_len;
      return child;
    }
    parent = parent->parent;
  }
  close_below(p, k);
  while (k > 0 && !can_hold(parent, type)) {
    close_top(p);
    parent = p->open[--k];
  }
  node_append_child_unchecked(parent, child);
  push_open(p, child);
  return child;
}

void close_top(ruvo_parser_impl *p) {
  ruvo_node *node = p->open[--p->open_count];
  int32_t deepest = p->open_count > 0 ? p->open_count - 1 : 0;
  if (p->blank_run > deepest) p->blank_run = deepest;
  node->flags &= ~RUVO_NODE_FLAG_OPEN;
  // A block ends on the last line it took: at the end of the input, on this
  // line when it started on it, else on the previous line. Lists and items
  // take blank lines without markers; they end where their content ends.
  if (!node->end_line || !node->end_column) {
    int end_line, end_column;
    const ruvo_node *last = node->last_child;
    if (last && last->end_line &&
        (node->type == RUVO_NODE_LIST || node->type == RUVO_NODE_ITEM)) {
      end_line = last->end_line;
      end_column = last->end_column;
    } else if (p->finishing) {
      end_line = p->line_number;
      end_column = p->last_line_length;
    } else if (node->start_line >= p->line_number) {
      end_line = p->line_number;
      end_column = p->content_len;
    } else {
      end_line = p->line_number - 1;
      end_column = p->last_line_length;
    }
    if (!node->end_line) node->end_line = end_line;
    if (!node->end_column) node->end_column = end_column;
  }
  const block_rule *rule = rule_for(node);
  if (rule && rule->close) rule->close(p, node);
}

void add_rest_of_line(ruvo_parser_impl *p, ruvo_node *node) {
  if (p->partially_consumed_tab) {
    p->offset++;
    ruvo_bufsize_t spaces = 4 - (p->column & 3);
    for (ruvo_bufsize_t s = 0; s < spaces; s++) ruvo_strbuf_putc(&node->content, ' ');
    p->column += spaces;
    p->partially_consumed_tab = false;
  }
  ruvo_strbuf_put(&node->content, p->line + p->offset, p->line_len - p->offset);
}

void parser_start_document(ruvo_parser_impl *p) {
  ruvo_mem *mem = p->base.mem;
  ruvo_node *root = node_new(mem, RUVO_NODE_DOCUMENT, 1, 1);
  p->root = root;  // first, so that a failure below leaves nothing unowned
  root->as.document = (ruvo_document *)ruvo::mem_calloc(mem, 1, sizeof(ruvo_document));
  root->flags |= RUVO_NODE_FLAG_OPEN;
  p->open[0] = root;
  p->open_count = 1;
  p->blank_run = 0;
  p->blank_holder = nullptr;
  p->para_owner = nullptr;
  p->refmap = refmap_new(mem);
  p->line_number = 0;
  p->last_line_length = 0;
  p->total_bytes = 0;
  p->bom_matched = 0;
}

namespace {

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

void feed_text(ruvo_parser_impl *p, const unsigned char *buffer, size_t len) {
  if (!len) return;
  p->total_bytes += (int64_t)len;
  const unsigned char *q = buffer;
  const unsigned char *end = buffer + len;
  if (p->last_buffer_ended_with_cr) {
    // The pending line ended with a CR; a LF here belongs to the same ending.
    p->last_buffer_ended_with_cr = false;
    if (*q == '\n') ruvo_strbuf_putc(&p->linebuf, *q++);
    take_collected_line(p);
  }
  // Lines without NUL bytes are read where they lie unless they are to be
  // checked as UTF-8.
  bool in_place = !(p->options & RUVO_OPT_VALIDATE_UTF8);
  // The next LF, CR and NUL at or after q: each search runs forward once.
  const unsigned char *lf = nullptr, *cr = nullptr, *nul = nullptr;
  while (q < end) {
    if (!lf || lf < q) lf = find_byte(q, end, '\n');
    if (!cr || cr < q) cr = find_byte(q, end, '\r');
    if (!nul || nul < q) nul = find_byte(q, end, 0);
    const unsigned char *eol = lf < cr ? lf : cr;
    if (eol == end) {
      ruvo_strbuf_put(&p->linebuf, q, (ruvo_bufsize_t)(end - q));
      break;
    }
    const unsigned char *next = eol + 1;
    if (*eol == '\r') {
      if (next == end) {
        ruvo_strbuf_put(&p->linebuf, q, (ruvo_bufsize_t)(end - q));
        p->last_buffer_ended_with_cr = true;
        break;
      }
      if (*next == '\n') next++;
    }
    if (p->linebuf.size) {
      ruvo_strbuf_put(&p->linebuf, q, (ruvo_bufsize_t)(next - q));
      take_collected_line(p);
    } else if (in_place && nul >= next && next - q < INT32_MAX) {
      process_line(p, q, (ruvo_bufsize_t)(next - q), false);
    } else {
      take_line(p, q, (size_t)(next - q), nul < next, false);
    }
    q = next;
  }
}

}  // namespace

void parser_feed(ruvo_parser_impl *p, const unsigned char *buffer, size_t len) {
  if (p->bom_matched >= 0) {
    // One UTF-8 byte order mark at the very start is no text, however the
    // feeds split it.
    size_t i = 0;
    for (; i < len && p->bom_matched < 3 && buffer[i] == kByteOrderMark[p->bom_matched]; i++)
      p->bom_matched++;
    int8_t held = p->bom_matched;
    if (held == 3 || i < len) p->bom_matched = -1;
    if (held < 3 && i < len) feed_text(p, kByteOrderMark, (size_t)held);
    buffer += i;
    len -= i;
  }
  feed_text(p, buffer, len);
}

ruvo_node *parser_finish(ruvo_parser_impl *p) {
  // The input ended inside what began as a byte order mark: it was text.
  if (p->bom_matched > 0) feed_text(p, kByteOrderMark, (size_t)p->bom_matched);
  if (p->last_buffer_ended_with_cr) {
    p->last_buffer_ended_with_cr = false;
    take_collected_line(p);
  } else if (p->linebuf.size) {
    ruvo_strbuf_putc(&p->linebuf, '\n');
    take_collected_line(p);
  }
  p->finishing = true;
  while (p->open_count > 0) close_top(p);
  p->finishing = false;

  refmap_set_budget(p->refmap, kRefExpansionFactor * p->total_bytes + kRefExpansionFloor);
  ruvo_node *root = p->root;
  parse_all_inlines(p, root);
  copy_list(node_mem(root), p->syntax_extensions, &root->as.document->extensions);
  root->flags |= RUVO_NODE_FLAG_INLINES_AS_PARSED;
  for (ruvo_llist *it = p->syntax_extensions; it; it = it->next) {
    ruvo_syntax_extension *ext = (ruvo_syntax_extension *)it->data;
    if (ext->postprocess_func == nullptr) continue;
    ext->postprocess_func(ext, &p->base, root);
    root->flags &= (uint16_t)~RUVO_NODE_FLAG_INLINES_AS_PARSED;
  }
  root->flags &= (uint16_t)~RUVO_NODE_FLAG_INLINES_AS_PARSED;
  refmap_free(p->refmap);
  p->refmap = nullptr;
  return root;
}

}  // namespace ruvo
