// Emphasis: delimiter runs go on a stack while the text is scanned and are
// paired afterwards (at the end of a link text and at the end of the
// block). Each search for an opener stops at the lowest point where an
// earlier search of the same kind failed, which keeps pairing linear.
#include <limits.h>
#include <string.h>

#include "core/chars.h"
#include "core/chunk.h"
#include "core/memory.h"
#include "core/utf8.h"
#include "inlines/inline_parser.h"
#include "registry/syntax_extension.h"
#include "tree/node_internal.h"

namespace ruvo {

namespace {

// Built-in delimiters have 2 characters x can-open x length mod 3 search
// floors; extension characters follow with one floor each.
constexpr int kBuiltinFloors = 12;

bool unicode_space(int32_t c) { return ruvo_utf8proc_is_space(c) != 0; }
bool unicode_punct(int32_t c) { return ruvo_utf8proc_is_punctuation(c) != 0; }

int32_t char_before(const ruvo_inline_parser *s, ruvo_bufsize_t pos) {
  if (pos > 0 && s->input.data[pos - 1] < 0x80) return s->input.data[pos - 1];
  return utf8_char_before(s->input.data, pos);
}

int32_t char_at(const ruvo_inline_parser *s, ruvo_bufsize_t pos) {
  if (pos < s->input.len && s->input.data[pos] < 0x80) return s->input.data[pos];
  return utf8_char_at(s->input.data, s->input.len, pos);
}

// Rule of three: a run that can both open and close pairs with another only
// if their lengths do not add up to a multiple of 3, unless both are one.
bool breaks_rule_of_three(const ruvo_delimiter *opener, const ruvo_delimiter *closer) {
  return (closer->can_open || opener->can_close) &&
         (opener->orig_length + closer->orig_length) % 3 == 0 &&
         !(opener->orig_length % 3 == 0 && closer->orig_length % 3 == 0);
}

// Drops `n` bytes from the front of a delimiter's text.
void drop_front(ruvo_chunk *c, ruvo_bufsize_t n) {
  if (c->alloc) {
    memmove(c->data, c->data + n, (size_t)(c->len - n));
    c->data[c->len - n] = 0;
  } else {
    c->data += n;
  }
  c->len -= n;
}

void drop_back(ruvo_chunk *c, ruvo_bufsize_t n) {
  c->len -= n;
  if (c->alloc) c->data[c->len] = 0;
}

// Makes emphasis or strong emphasis of the innermost characters of the two
// runs around what lies between them. Returns the closer to go on with.
ruvo_delimiter *emphasize(ruvo_inline_parser *s, ruvo_delimiter *opener, ruvo_delimiter *closer) {
  ruvo_bufsize_t use = opener->length >= 2 && closer->length >= 2 ? 2 : 1;
  ruvo_node *open_text = opener->inl_text;
  ruvo_node *close_text = closer->inl_text;
  opener->length -= use;
  closer->length -= use;
  drop_back(&open_text->as.literal, use);
  open_text->end_column -= use;
  drop_front(&close_text->as.literal, use);
  close_text->start_column += use;

  uint16_t type = use == 1 ? RUVO_NODE_EMPH : RUVO_NODE_STRONG;
  ruvo_node *emph;
  if (opener->length == 0) {
    // The opener's text is used up: its node becomes the emphasis.
    emph = open_text;
    chunk_free(node_mem(emph), &emph->as.literal);
    emph->type = type;
  } else {
    emph = node_new(s->mem, type, open_text->start_line, open_text->start_column + opener->length);
    insert_after(open_text, emph);
  }
  emph->end_line = close_text->start_line;
  emph->end_column = close_text->start_column - 1;
  move_siblings(emph->next, close_text, emph);

  for (ruvo_delimiter *d = closer->previous; d && d != opener;) {
    ruvo_delimiter *previous = d->previous;
    remove_delimiter(s, d);
    d = previous;
  }
  if (opener->length == 0) remove_delimiter(s, opener);
  if (closer->length == 0) {
    ruvo_delimiter *next = closer->next;
    ruvo_node_free(close_text);
    remove_delimiter(s, closer);
    return next;
  }
  return closer;
}

// The search floor of an extension character; assigned when its first
// delimiter is pushed.
int extension_floor(ruvo_inline_parser *s, unsigned char c) {
  for (int slot = 0; slot < s->ext_count; slot++)
    if (s->ext_chars[slot] == c) return kBuiltinFloors + slot;
  s->ext_chars[s->ext_count] = c;
  return kBuiltinFloors + s->ext_count++;
}

}  // namespace

int scan_delimiters(ruvo_inline_parser *s, int max_delims, unsigned char c, int *can_open,
                    int *can_close, int *punct_before, int *punct_after) {
  const unsigned char *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  ruvo_bufsize_t start = s->pos;
  ruvo_bufsize_t end = start;
  while (end < len && data[end] == c && end - start < max_delims) end++;
  s->pos = end;

  int32_t before = char_before(s, start);
  int32_t after = char_at(s, end);
  bool space_before = unicode_space(before), space_after = unicode_space(after);
  bool p_before = unicode_punct(before), p_after = unicode_punct(after);
  bool left = !space_after && (!p_after || space_before || p_before);
  bool right = !space_before && (!p_before || space_after || p_after);
  if (c == '_') {
    *can_open = left && (!right || p_before);
    *can_close = right && (!left || p_after);
  } else {
    *can_open = left;
    *can_close = right;
  }
  *punct_before = p_before;
  *punct_after = p_after;
  return (int)(end - start);
}

void handle_delimiter_run(ruvo_inline_parser *s, unsigned char c) {
  ruvo_bufsize_t start = s->pos;
  int can_open, can_close, punct_before, punct_after;
  int n = scan_delimiters(s, INT_MAX, c, &can_open, &can_close, &punct_before, &punct_after);
  if (!can_open && !can_close) return;  // stays part of the text around it
  flush_text(s, start);
  ruvo_node *text = append_delimiter_text(s, start, start + n);
  push_delimiter(s, c, can_open, can_close, text, start, n);
  s->text_start = s->pos;
}

ruvo_delimiter *push_delimiter(ruvo_inline_parser *s, unsigned char c, bool can_open,
                               bool can_close, ruvo_node *inl_text, ruvo_bufsize_t position,
                               ruvo_bufsize_t length) {
  delimiter_entry *e = s->free_delims;
  if (e) {
    s->free_delims = (delimiter_entry *)e->d.next;
  } else if (s->local_delims_used < kLocalEntries) {
    e = &s->local_delims[s->local_delims_used++];
    e->on_heap = false;
  } else {
    e = (delimiter_entry *)ruvo::mem_calloc(s->mem, 1, sizeof(delimiter_entry));
    e->on_heap = true;
  }
  e->seq = s->next_seq++;
  ruvo_delimiter *d = &e->d;
  d->previous = s->last_delim;
  d->next = nullptr;
  d->inl_text = inl_text;
  d->position = position;
  d->length = length;
  d->orig_length = length;
  d->delim_char = c;
  d->can_open = can_open;
  d->can_close = can_close;
  if (s->last_delim) s->last_delim->next = d;
  s->last_delim = d;
  if (c != '*' && c != '_') extension_floor(s, c);
  return d;
}

void remove_delimiter(ruvo_inline_parser *s, ruvo_delimiter *d) {
  if (d->next) d->next->previous = d->previous;
  else s->last_delim = d->previous;
  if (d->previous) d->previous->next = d->next;
  delimiter_entry *e = reinterpret_cast<delimiter_entry *>(d);
  e->d.next = (ruvo_delimiter *)s->free_delims;
  s->free_delims = e;
}

void pair_delimiters(ruvo_inline_parser *s, uint32_t bottom) {
  ruvo_delimiter *closer = nullptr;
  for (ruvo_delimiter *d = s->last_delim; d && delim_seq(d) > bottom; d = d->previous) closer = d;

  uint32_t floors[kBuiltinFloors + 256];
  int floors_set = kBuiltinFloors + s->ext_count;
  for (int i = 0; i < floors_set; i++) floors[i] = bottom;

  while (closer) {
    if (!closer->can_close) {
      closer = closer->next;
      continue;
    }
    unsigned char c = closer->delim_char;
    bool builtin = c == '*' || c == '_';
    ruvo_syntax_extension *owner = nullptr;
    int floor;
    if (builtin) {
      floor = (c == '_' ? 6 : 0) + (closer->can_open ? 3 : 0) + closer->orig_length % 3;
    } else {
      owner = char_owner(s->context, c);
      if (owner == nullptr || !owner->emphasis || owner->insert_inline_from_delim == nullptr) {
        closer = closer->next;
        continue;
      }
      floor = extension_floor(s, c);
      // A hook may have pushed a character not seen before.
      while (floors_set <= floor) floors[floors_set++] = bottom;
    }

    ruvo_delimiter *opener = closer->previous;
    while (opener && delim_seq(opener) > floors[floor]) {
      if (opener->delim_char == c && opener->can_open &&
          !(builtin && breaks_rule_of_three(opener, closer)))
        break;
      opener = opener->previous;
    }
    if (opener && delim_seq(opener) > floors[floor]) {
      closer = builtin ? emphasize(s, opener, closer)
                       : owner->insert_inline_from_delim(owner, &s->context->base, s, opener,
                                                         closer);
      continue;
    }
    // Nothing below can open for a closer of this kind, now or later.
    floors[floor] = delim_seq(closer) - 1;
    ruvo_delimiter *next = closer->next;
    if (!closer->can_open) remove_delimiter(s, closer);
    closer = next;
  }
  while (s->last_delim && delim_seq(s->last_delim) > bottom) remove_delimiter(s, s->last_delim);
}

}  // namespace ruvo
