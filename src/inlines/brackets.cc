// Links and images: openers go on a bracket stack; at ']' the text after it
// decides between an inline link, a full, collapsed or shortcut reference,
// and literal text.
#include "core/chars.h"
#include "core/chunk.h"
#include "core/references.h"
#include "inlines/inline_parser.h"
#include "tree/node_internal.h"

namespace ruvo {

namespace {

bool is_blank(const uint8_t *p, ruvo_bufsize_t n) {
  for (ruvo_bufsize_t i = 0; i < n; i++)
    if (!is_space(p[i])) return false;
  return true;
}

struct link_target {
  ruvo_chunk url;
  ruvo_chunk title;
  ruvo_bufsize_t end;  // offset after the link
};

void pop_bracket(ruvo_inline_parser *s) {
  int32_t top = --s->bracket_count;
  if (s->brackets[top].image) s->open_images--;
  else if (top >= s->link_floor) s->active_links--;
  if (s->link_floor > s->bracket_count) s->link_floor = s->bracket_count;
}

// An opener that makes no link is text. While nothing has been emitted
// after it, it turns back into pending text, so that it and the text around
// it end up in one node.
void drop_bracket(ruvo_inline_parser *s) {
  const bracket &b = s->brackets[s->bracket_count - 1];
  ruvo_node *opener = b.inl_text;
  if (s->block->last_child == opener && opener->as.literal.data + opener->as.literal.len ==
                                            s->input.data + s->text_start) {
    s->text_start = (ruvo_bufsize_t)(opener->as.literal.data - s->input.data);
    ruvo_node_free(opener);
    if (b.text_before && s->block->last_child == b.text_before) s->last_text = b.text_before;
  }
  pop_bracket(s);
}

// "(destination title)" at `open`, the '(' after the ']'.
bool parse_inline_target(ruvo_inline_parser *s, ruvo_bufsize_t open, link_target *out) {
  const uint8_t *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  ruvo_bufsize_t dest = skip_spaces_and_line_ending(data, len, open + 1);
  ruvo_bufsize_t dest_end = dest, title = -1, title_end = -1, close;
  bool decode = false;
  if (dest < len && data[dest] == ')') {
    close = dest;
  } else {
    dest_end = scan_link_destination(data, len, dest, &decode);
    if (dest_end < 0) return false;
    ruvo_bufsize_t next = skip_spaces_and_line_ending(data, len, dest_end);
    if (next > dest_end && next < len && data[next] != ')') {
      title = next;
      title_end = scan_link_title(data, len, title);
      if (title_end < 0) return false;
      next = skip_spaces_and_line_ending(data, len, title_end);
    }
    if (next >= len || data[next] != ')') return false;
    close = next;
  }
  ruvo_chunk raw_url = {(unsigned char *)data + dest, dest_end - dest, 0};
  if (decode) {
    out->url = clean_url(s->mem, &raw_url);
  } else {
    // Nothing to unescape: the destination borrows its bytes from the input.
    if (raw_url.len >= 2 && raw_url.data[0] == '<') {
      raw_url.data++;
      raw_url.len -= 2;
    }
    out->url = raw_url.len ? raw_url : chunk_literal("");
  }
  if (title >= 0) {
    ruvo_chunk raw_title = {(unsigned char *)data + title, title_end - title, 0};
    out->title = clean_title(s->mem, &raw_title);
  } else {
    out->title = chunk_literal("");
  }
  out->end = close + 1;
  return true;
}

// A reference after the ']' at `close` (full "[label]", collapsed "[]") or
// the link text itself as the label (shortcut).
bool parse_reference_target(ruvo_inline_parser *s, const bracket &b, ruvo_bufsize_t close,
                            link_target *out) {
  const uint8_t *data = s->input.data;
  ruvo_bufsize_t after = close + 1;
  ruvo_bufsize_t label_end = scan_link_label(data, s->input.len, after);
  ruvo_chunk label;
  ruvo_bufsize_t end;
  if (label_end > after + 2 && is_blank(data + after + 1, label_end - after - 2)) {
    label_end = -1;  // not a label: what follows is text after a shortcut
  }
  if (label_end > after + 2) {
    label = ruvo_chunk{(unsigned char *)data + after + 1, label_end - after - 2, 0};
    end = label_end;
  } else {
    // A shortcut or collapsed reference takes its label from the link text,
    // which must not hold brackets of its own.
    if (b.bracket_after || close - b.position > kMaxLinkLabel) return false;
    label = ruvo_chunk{(unsigned char *)data + b.position, close - b.position, 0};
    end = label_end > 0 ? label_end : after;
  }
  const reference *ref = s->refmap ? refmap_lookup(s->refmap, &label) : nullptr;
  if (ref == nullptr) return false;
  int64_t cost = (int64_t)ref->url.len + ref->title.len;
  if (cost > refmap_budget(s->refmap)) return false;  // left as literal text
  refmap_charge(s->refmap, cost);
  out->url = chunk_copy(s->mem, ref->url.data, ref->url.len);
  out->title = ref->title.len ? chunk_copy(s->mem, ref->title.data, ref->title.len)
                              : chunk_literal("");
  out->end = end;
  return true;
}

}  // namespace

void handle_open_bracket(ruvo_inline_parser *s, bool image) {
  ruvo_bufsize_t start = s->pos;
  ruvo_bufsize_t after = start + (image ? 2 : 1);
  flush_text(s, start);
  ruvo_node *text_before = s->last_text;
  ruvo_node *text = append_delimiter_text(s, start, after);
  if (s->bracket_count == s->bracket_capacity) {
    int32_t cap = s->bracket_capacity * 2;
    s->brackets = (bracket *)grow_array(s, s->brackets, s->local_brackets,
                                        (size_t)s->bracket_count * sizeof(bracket),
                                        (size_t)cap * sizeof(bracket));
    s->bracket_capacity = cap;
  }
  if (s->bracket_count > 0) s->brackets[s->bracket_count - 1].bracket_after = true;
  bracket &b = s->brackets[s->bracket_count++];
  b.inl_text = text;
  b.text_before = text_before;
  b.position = after;
  b.delim_seq = s->last_delim ? delim_seq(s->last_delim) : 0;
  b.image = image;
  b.bracket_after = false;
  if (image) s->open_images++;
  else s->active_links++;
  s->pos = after;
  s->text_start = after;
}

void handle_close_bracket(ruvo_inline_parser *s) {
  ruvo_bufsize_t close = s->pos;
  s->pos = close + 1;  // unless a link forms, the ']' is text
  if (s->bracket_count == 0) return;
  int32_t top = s->bracket_count - 1;
  if (!bracket_active(s, top)) {
    drop_bracket(s);
    return;
  }
  const bracket b = s->brackets[top];
  link_target target{};
  // The target's copies go when a failure comes before the link holds them.
  struct target_owner {
    ruvo_mem *mem;
    link_target *target;
    ~target_owner() {
      if (target == nullptr) return;
      chunk_free(mem, &target->url);
      chunk_free(mem, &target->title);
    }
  } owner{s->mem, &target};
  bool inline_form = close + 1 < s->input.len && s->input.data[close + 1] == '(' &&
                     parse_inline_target(s, close + 1, &target);
  if (!inline_form && !parse_reference_target(s, b, close, &target)) {
    drop_bracket(s);
    return;
  }

  // The opener's text node becomes the link.
  ruvo_node *link = b.inl_text;
  if (s->block->last_child == link && s->last_text != link) {
    // Nothing but pending text after the opener: it goes straight into the
    // link.
    if (s->text_start < close) append_text_to(s, link, s->text_start, close);
    s->text_start = close;
  } else {
    flush_text(s, close);
    move_siblings(link->next, nullptr, link);
  }
  link->type = b.image ? RUVO_NODE_IMAGE : RUVO_NODE_LINK;
  set_end(s, link, target.end - 1);
  link->as.link.url = target.url;
  link->as.link.title = target.title;
  owner.target = nullptr;
  pop_bracket(s);
  process_emphasis(s, b.delim_seq);
  if (!b.image) {
    // Links do not nest: every link opener still open becomes text.
    s->link_floor = s->bracket_count;
    s->active_links = 0;
  }
  s->last_text = nullptr;
  s->pos = target.end;
  s->text_start = target.end;
}

}  // namespace ruvo
