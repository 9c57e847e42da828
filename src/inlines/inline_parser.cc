// The inline loop: skip text up to the next byte that may start a
// construct, then hand that byte to its rule or to the extensions that
// claimed it.
#include <string.h>

#include "core/memory.h"
#include "inlines/inline_parser.h"
#include "inlines/inlines.h"
#include "inlines/stop_bytes.h"
#include "registry/syntax_extension.h"
#include "tree/node_internal.h"
#include "tree/node_store.h"

namespace ruvo {

namespace {

bool is_trailing_space(unsigned char c) {
  return c <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// What every block needs: its text, where that text is in the source and
// the bytes the text scan stops at.
void init_input(ruvo_inline_parser *s, parse_context *context, ruvo_node *block) {
  s->mem = context->base.mem;
  s->context = context;
  s->block = block;
  // A short record (an extension's block) keeps its text as a C string.
  const bool short_record = node_is_short(block);
  unsigned char *data = short_record ? short_string_content(block) : block->content.ptr;
  if (data == nullptr) data = ruvo_strbuf__initbuf;  // no text: the shared empty byte
  ruvo_bufsize_t len =
      short_record ? (ruvo_bufsize_t)strlen((const char *)data) : block->content.size;
  while (len > 0 && is_trailing_space(data[len - 1])) len--;
  s->input = ruvo_chunk{data, len, 0};
  s->pos = 0;
  s->text_start = 0;
  s->last_text = nullptr;
  s->text_from_elsewhere = false;

  s->start_line = block->start_line;
  s->base_column = block->start_column + block->internal_offset;
  s->line_columns = nullptr;
  s->line_count = short_record ? 0 : block->line_count;
  if (!short_record && block->line_columns) {
    if (block->line_count == 1)
      s->base_column = block->line_columns[0];
    else if (block->line_count > 1)
      s->line_columns = block->line_columns;
  }
  s->line_starts = nullptr;
  s->lines_known = 0;
  s->lines_complete = false;
  // Made now rather than when a position is first asked for: positions are
  // found as nodes are made, and a failure there would leave a node unlinked.
  if (s->line_columns) {
    s->line_starts = (int32_t *)ruvo::mem_calloc(s->mem, (size_t)s->line_count, sizeof(int32_t));
    s->lines_known = 1;
  }
  // One line covers everything until the mapping is needed.
  s->loc_index = 0;
  s->loc_start = 0;
  s->loc_next = s->line_columns ? 0 : INT32_MAX;
  s->loc_line = s->start_line;
  s->loc_column = s->base_column;

  s->claimed = context->inline_matchers;
#if defined(RUVO_NIBBLE_SCAN)
  s->stop_set = len >= 16 && context->inline_stop_set_usable ? &context->inline_stop_set : nullptr;
#endif
}

// The stacks and buffers of the constructs, which a block without a byte
// that may start one never uses.
void init_constructs(ruvo_inline_parser *s, refmap *map) {
  s->refmap = map;
  s->last_delim = nullptr;
  s->free_delims = nullptr;
  s->next_seq = 1;
  s->local_delims_used = 0;
  s->ext_count = 0;

  s->brackets = s->local_brackets;
  s->bracket_count = 0;
  s->bracket_capacity = kLocalEntries;
  s->link_floor = 0;
  s->active_links = 0;
  s->open_images = 0;

  s->backtick_last = s->local_backticks;
  s->backtick_capacity = 0;  // entries are set as they come into use
  s->backtick_from = 0;
  s->backtick_scanned = 0;
  s->html_memo.reset();

  s->scratch = RUVO_BUF_INIT(s->mem);
}

void release_subject(ruvo_inline_parser *s) {
  while (s->last_delim) remove_delimiter(s, s->last_delim);
  // Removing the delimiters has put all entries on the free list. Heap entries are made only after
  // the local ones run out, so below that count there is nothing to free. The next pointer is read
  // before its entry goes.
  if (s->local_delims_used == kLocalEntries) {
    for (delimiter_entry *e = s->free_delims; e;) {
      delimiter_entry *next = (delimiter_entry *)e->d.next;
      if (e->on_heap) s->mem->free(e);
      e = next;
    }
  }
  if (s->brackets != s->local_brackets) s->mem->free(s->brackets);
  if (s->backtick_last != s->local_backticks) s->mem->free(s->backtick_last);
  if (s->line_starts) s->mem->free(s->line_starts);
  if (s->scratch.asize) ruvo_strbuf_free(&s->scratch);
}

// Records where the line after the last known one starts.
void find_next_line(ruvo_inline_parser *s) {
  const unsigned char *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  ruvo_bufsize_t from = s->line_starts[s->lines_known - 1];
  const unsigned char *lf = (const unsigned char *)memchr(data + from, '\n', (size_t)(len - from));
  ruvo_bufsize_t end = lf ? (ruvo_bufsize_t)(lf - data) : len;
  // The search for '\r' ends at the '\n' found above, so the earlier of the two decides. In
  // "a\r\nb" the '\r' at 1 is followed by '\n' and the next line starts at 3; in "a\rb\nc" it
  // starts at 2.
  const unsigned char *cr = (const unsigned char *)memchr(data + from, '\r', (size_t)(end - from));
  ruvo_bufsize_t next;
  if (cr) {
    ruvo_bufsize_t at = (ruvo_bufsize_t)(cr - data);
    next = at + 1 < len && data[at + 1] == '\n' ? at + 2 : at + 1;
  } else if (lf) {
    next = end + 1;
  } else {
    s->lines_complete = true;
    return;
  }
  // line_starts has line_count entries; lines_complete, set when they are full, keeps find_line
  // from asking for another.
  s->line_starts[s->lines_known++] = next;
  if (s->lines_known == s->line_count) s->lines_complete = true;
}

// Offers the byte at s->pos to the extensions that claimed it, in the
// order of their attachment. True when one of them produced a node.
bool try_extensions(ruvo_inline_parser *s, unsigned char c) {
  flush_text(s, s->pos);
  const ruvo_bufsize_t trigger = s->pos;
  const parse_context *context = s->context;
  auto offer = [&](ruvo_syntax_extension *ext) {
    if (ext->match_inline == nullptr) return false;
    ruvo_node *node = ext->match_inline(ext, &s->context->base, s->block, c, s);
    if (node == nullptr) {
      s->pos = trigger;
      return false;
    }
    if (node->parent) node_unlink(node);
    arena_note_link(s->block, node);
    node_append_child_unchecked(s->block, node);
    s->text_from_elsewhere = true;
    if (s->pos <= trigger) s->pos = trigger + 1;
    s->text_start = s->pos;
    s->last_text = nullptr;
    return true;
  };
  const unsigned mask = context->inline_matchers[c];
  for (unsigned bits = mask & (kLaterMatchers - 1); bits; bits &= bits - 1)
    if (offer(context->matchers[__builtin_ctz(bits)])) return true;
  if (mask & kLaterMatchers) {
    for (int32_t i = kMaskedMatchers; i < context->matcher_count; i++)
      if (claims(context->matchers[i], c) && offer(context->matchers[i])) return true;
  }
  if (s->block->last_child != s->last_text) s->last_text = nullptr;
  return false;
}

// The next byte at or after `pos` that the text scan stops at, or the end.
ruvo_bufsize_t next_stop(const ruvo_inline_parser *s, ruvo_bufsize_t pos) {
  const unsigned char *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
#if defined(RUVO_NIBBLE_SCAN)
  if (s->stop_set) return find_in_nibble_set(*s->stop_set, data, len, pos);
#endif
  while (pos < len && !kStopTable[data[pos]] && !s->claimed[data[pos]]) pos++;
  return pos;
}

void dispatch(ruvo_inline_parser *s, unsigned char c) {
  switch (c) {
    case '\n':
    case '\r':
      handle_newline(s);
      break;
    case '\\':
      handle_backslash(s);
      break;
    case '`':
      handle_backticks(s);
      break;
    case '&':
      handle_entity(s);
      break;
    case '<':
      // The order matters only while both can still match; when neither does, the '<' is ordinary
      // text.
      if (!parse_angle_autolink(s) && !parse_raw_html(s)) s->pos++;
      break;
    case '[':
      handle_open_bracket(s, false);
      break;
    case '!':
      if (s->pos + 1 < s->input.len && s->input.data[s->pos + 1] == '[')
        handle_open_bracket(s, true);
      else
        s->pos++;
      break;
    case ']':
      handle_close_bracket(s);
      break;
    case '*':
    case '_':
      handle_delimiter_run(s, c);
      break;
    default:
      s->pos++;
      break;
  }
}

}  // namespace

void find_line(ruvo_inline_parser *s, ruvo_bufsize_t pos) {
  int32_t i = s->loc_index;
  while (i > 0 && pos < s->line_starts[i]) i--;
  // Knowing where line i ends takes the start of line i + 1.
  for (;;) {
    if (i + 1 >= s->lines_known && !s->lines_complete) find_next_line(s);
    if (i + 1 < s->lines_known && pos >= s->line_starts[i + 1]) i++;
    else break;
  }
  s->loc_index = i;
  s->loc_start = s->line_starts[i];
  s->loc_next = i + 1 < s->lines_known ? s->line_starts[i + 1] : INT32_MAX;
  s->loc_line = s->start_line + i;
  s->loc_column = s->line_columns[i];
}

void add_text(ruvo_inline_parser *s, ruvo_bufsize_t start, ruvo_bufsize_t end) {
  ruvo_node *last = s->last_text;
  if (last && s->block->last_child == last &&
      last->as.literal.data + last->as.literal.len == s->input.data + start) {
    last->as.literal.len += end - start;
    set_end(s, last, end - 1);
    return;
  }
  s->last_text = append_text_node(s, start, end);
}

namespace {

// `end` is one past the last byte, while a node's end position is that of its last byte, hence end
// - 1. The range must not be empty.
ruvo_node *located(ruvo_inline_parser *s, ruvo_node *node, ruvo_bufsize_t start,
                   ruvo_bufsize_t end) {
  set_start(s, node, start);
  set_end(s, node, end - 1);
  return node;
}

ruvo_node *new_inline(ruvo_inline_parser *s, uint16_t type, ruvo_bufsize_t start,
                      ruvo_bufsize_t end) {
  ruvo_node *node = type_fits_leaf_record(type) ? inline_node_new<kLeafRecordSize>(s->mem, type)
                                                : node_new(s->mem, type, 0, 0);
  return located(s, node, start, end);
}

// `node`, a fresh text node, borrowing input bytes [start, end).
ruvo_node *borrowing_text(ruvo_inline_parser *s, ruvo_node *node, ruvo_bufsize_t start,
                          ruvo_bufsize_t end) {
  located(s, node, start, end);
  node->as.literal = ruvo_chunk{s->input.data + start, end - start, 0};
  return node;
}

ruvo_node *new_text_node(ruvo_inline_parser *s, ruvo_bufsize_t start, ruvo_bufsize_t end) {
  return borrowing_text(s, inline_node_new<kLeafRecordSize>(s->mem, RUVO_NODE_TEXT), start, end);
}

}  // namespace

ruvo_node *append_inline(ruvo_inline_parser *s, uint16_t type, ruvo_bufsize_t start,
                         ruvo_bufsize_t end) {
  ruvo_node *node = new_inline(s, type, start, end);
  node_append_child_unchecked(s->block, node);
  s->last_text = nullptr;
  return node;
}

ruvo_node *append_text_node(ruvo_inline_parser *s, ruvo_bufsize_t start, ruvo_bufsize_t end) {
  ruvo_node *node = new_text_node(s, start, end);
  node_append_child_unchecked(s->block, node);
  s->last_text = nullptr;
  return node;
}

ruvo_node *append_delimiter_text(ruvo_inline_parser *s, ruvo_bufsize_t start, ruvo_bufsize_t end) {
  ruvo_node *node =
      borrowing_text(s, inline_node_new<kShortRecordSize>(s->mem, RUVO_NODE_TEXT), start, end);
  node_append_child_unchecked(s->block, node);
  s->last_text = nullptr;
  return node;
}

void append_text_to(ruvo_inline_parser *s, ruvo_node *parent, ruvo_bufsize_t start,
                    ruvo_bufsize_t end) {
  node_append_child_unchecked(parent, new_text_node(s, start, end));
}

void *grow_array(ruvo_inline_parser *s, void *array, const void *local, size_t used, size_t size) {
  if (array != local) return ruvo::mem_realloc(s->mem, array, size);
  void *heap = ruvo::mem_calloc(s->mem, size, 1);
  memcpy(heap, local, used);
  return heap;
}

// Moves the siblings from `first` up to but not including `stop` to the end of the children of
// `parent`; a null `stop` takes all that follow.
void move_siblings(ruvo_node *first, ruvo_node *stop, ruvo_node *parent) {
  if (first == nullptr || first == stop) return;
  ruvo_node *old = first->parent;
  ruvo_node *last = stop ? stop->prev : old->last_child;
  if (first->prev) first->prev->next = stop;
  else old->first_child = stop;
  if (stop) stop->prev = first->prev;
  else old->last_child = first->prev;

  // The old list was closed with first->prev above, so it may be overwritten only now.
  first->prev = parent->last_child;
  if (parent->last_child) parent->last_child->next = first;
  else parent->first_child = first;
  parent->last_child = last;
  // Cuts the chain from `stop`; otherwise the loop below would give the nodes left behind the new
  // parent too.
  last->next = nullptr;
  for (ruvo_node *n = first; n; n = n->next) n->parent = parent;
}

// `node` must not be in a list yet, and `anchor` must have a parent.
void insert_after(ruvo_node *anchor, ruvo_node *node) {
  ruvo_node *parent = anchor->parent;
  node->parent = parent;
  node->prev = anchor;
  node->next = anchor->next;
  if (anchor->next) anchor->next->prev = node;
  else parent->last_child = node;
  anchor->next = node;
}

namespace {

// Walks the tree depth first over the parent links, without recursion, so deep nesting uses no
// stack.
bool text_side_by_side(const ruvo_node *root) {
  const ruvo_node *n = root->first_child;
  while (n) {
    if (n->type == RUVO_NODE_TEXT && n->next && n->next->type == RUVO_NODE_TEXT) return true;
    if (n->first_child) {
      n = n->first_child;
      continue;
    }
    // Climbs to the nearest ancestor with a next sibling. Reaching the root ends the walk before
    // its own siblings are looked at.
    while (n->next == nullptr) {
      n = n->parent;
      if (n == root) return false;
    }
    n = n->next;
  }
  return false;
}

}  // namespace

namespace {

// Whether the block's inlines leave nothing for the postprocess hooks to do
// in it: no text they may look at and no two text nodes side by side.
[[gnu::always_inline]] inline bool text_settled(const ruvo_inline_parser &s) {
  return !s.text_from_elsewhere && !holds_text_byte(s.context, s.input.data, (size_t)s.input.len) &&
         !text_side_by_side(s.block);
}

}  // namespace

void parse_inlines(parse_context *context, ruvo_node *block, refmap *map) {
  ruvo_inline_parser s;
  init_input(&s, context, block);
  const unsigned char *data = s.input.data;
  const ruvo_bufsize_t len = s.input.len;
  ruvo_bufsize_t pos = next_stop(&s, 0);
  // Many blocks are plain text on one line: one text node, and no construct
  // state to set up or release.
  if (pos >= len && s.line_columns == nullptr) {
    if (len > 0) append_text_node(&s, 0, len);
    if (context->marks_text && text_settled(s)) block->flags |= RUVO_NODE_FLAG_TEXT_SETTLED;
    return;
  }
  init_constructs(&s, map);
  // Also when a failure leaves the parse.
  struct subject_release {
    ruvo_inline_parser *s;
    ~subject_release() { release_subject(s); }
  } release{&s};
  for (;; pos = next_stop(&s, s.pos)) {
    if (pos >= len) break;
    s.pos = pos;
    unsigned char c = data[pos];
    // Extensions see a byte they claimed before the built-in rule does.
    if (s.claimed[c] && try_extensions(&s, c)) continue;
    if (kStopTable[c]) dispatch(&s, c);
    else s.pos++;
  }
  s.pos = len;
  flush_text(&s, len);
  process_emphasis(&s, 0);
  // Checked while the block's nodes are still in the cache, for passes over
  // the whole tree that would find nothing to do in it.
  if (context->marks_text && text_settled(s)) block->flags |= RUVO_NODE_FLAG_TEXT_SETTLED;
}

}  // namespace ruvo
