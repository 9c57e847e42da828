#include "render/commonmark/extension_output.h"

#include <string.h>

#include "render/commonmark/emphasis_runs.h"

namespace ruvo::cm {

namespace {

constexpr int kMaxSpanWalk = 64;  // ancestors a span looks through for an outer span of its kind

// What an extension's HTML hook writes for one event of `node`; empty when
// it writes nothing that can stand in a line of CommonMark as raw HTML.
std::string extension_html(ruvo_node *node, ruvo_event_type ev) {
  ruvo_syntax_extension *ext = node->extension;
  ruvo_strbuf html;
  ruvo_strbuf_init(ruvo_get_default_mem_allocator(), &html, 0);
  ruvo_html_renderer renderer = {.html = &html, .opaque = nullptr, .config = nullptr};
  ext->html_render_func(ext, &renderer, node, ev, RUVO_OPT_DEFAULT);
  std::string tag((const char *)html.ptr, (size_t)html.size);
  ruvo_strbuf_free(&html);
  if (tag.size() < 3 || tag[0] != '<' || tag.back() != '>' || tag.find_first_of("\n\r") != tag.npos)
    tag.clear();
  return tag;
}

// An outer span of `span`'s kind around it, within kMaxSpanWalk inline
// ancestors.
bool inside_span_of_its_kind(const ruvo_node *span) {
  const ruvo_node *outer = span->parent;
  for (int up = 0; outer && RUVO_NODE_TYPE_IS_INLINE(outer->type) && outer->type != span->type &&
                   up < kMaxSpanWalk;
       up++)
    outer = outer->parent;
  return outer && outer->type == span->type;
}

}  // namespace

// A character reference written from `at` on, right after the opening run of
// an emphasis-like extension's span (its first letter, say, before emphasis
// that needs punctuation there), leaves that run before punctuation. After
// punctuation too, the run could then close an outer span of its kind
// instead of opening its own, so the span's ends become the HTML tags its
// extension writes, as for a span that begins with a link (see
// write_extension). Returns how far the bytes from `at` on moved.
ruvo_bufsize_t tag_fresh_span(text_renderer *tr, cm_state &st, ruvo_bufsize_t at) {
  ruvo_node *span = st.ext.fresh_span;
  if (span == nullptr || at < st.ext.fresh_run) return 0;
  unsigned char *b = tr->buffer.ptr;
  ruvo_bufsize_t begin = at - st.ext.fresh_run;
  for (ruvo_bufsize_t i = begin; i < at; i++)
    if (b[i] != st.ext.fresh_char) return 0;
  if (begin == 0 || b[begin - 1] == st.ext.fresh_char ||
      ruvo_utf8proc_is_space(utf8_char_before(b, begin)) || !inside_span_of_its_kind(span))
    return 0;
  std::string open = extension_html(span, RUVO_EVENT_ENTER);
  std::string close = extension_html(span, RUVO_EVENT_EXIT);
  if (open.empty() || close.empty()) return 0;
  std::string tail((const char *)b + at, (size_t)(tr->buffer.size - at));
  ruvo_strbuf_truncate(&tr->buffer, begin);
  ruvo_strbuf_put(&tr->buffer, (const unsigned char *)open.data(), (ruvo_bufsize_t)open.size());
  ruvo_strbuf_put(&tr->buffer, (const unsigned char *)tail.data(), (ruvo_bufsize_t)tail.size());
  ruvo_bufsize_t delta = (ruvo_bufsize_t)open.size() - st.ext.fresh_run;
  if (!memchr(tail.data(), '\n', tail.size())) tr->r.column += (int)delta;
  if (tr->r.last_breakable >= at) tr->r.last_breakable += delta;
  if (tr->pending_space >= at) tr->pending_space += delta;
  for (emphasis_state::delimiter &d : st.em.delimiters)
    if (d.end >= at) d.end += delta;
  if (st.em.closer_after_word >= at) st.em.closer_after_word += delta;
  if (st.ext.run_end >= begin) st.ext.run_begin = st.ext.run_end = -1;
  if (st.ext.line_start_run >= begin) st.ext.line_start_run = -1;
  st.ext.tagged_spans.emplace_back(span, std::move(close));
  st.ext.fresh_span = nullptr;
  return delta;
}

// An extension's span that opens with a link right after punctuation, inside
// an open span of its kind: its opening run would stand between punctuation
// and the link's bracket, where it could close the outer span instead (in
// the source the link was bare text, which begins with a letter). Such a
// span is written as the raw HTML its extension writes for its ends, which
// reads back as the same span in the HTML output, as emphasis written as
// tags does.
bool write_extension(text_renderer *tr, ruvo_node *node, ruvo_event_type ev) {
  cm_state &st = state_of(tr);
  // At a line start, a node with a sibling before it, or the end of a span,
  // is on a later line of its block.
  st.ext.at_line_start = RUVO_NODE_TYPE_IS_INLINE(node->type) &&
                         (tr->lines_ended > 0 || tr->r.need_cr) &&
                         (ev == RUVO_EVENT_EXIT || node->prev);
  if (ev == RUVO_EVENT_EXIT) {
    st.ext.fresh_span = nullptr;
    if (st.ext.tagged_spans.empty() || st.ext.tagged_spans.back().first != node) return false;
    tr->write(st.ext.tagged_spans.back().second.c_str());
    st.ext.tagged_spans.pop_back();
    return true;
  }
  if (!RUVO_NODE_TYPE_IS_INLINE(node->type)) {
    st.ext.fresh_span = nullptr;
    return false;
  }
  // An opening run of an emphasis-like extension between a letter and
  // punctuation cannot open; the letter (an entity in the source) goes out
  // as a character reference, as before emphasis (see open_run).
  if (node->extension->emphasis && class_of(last_char(tr)) == kWord &&
      first_class(node->first_child, class_after_children(node)) == kPunct)
    reference_before(tr, st, tr->buffer.size);
  st.ext.fresh_span = nullptr;
  if (!node->extension->html_render_func) return false;
  // The e-mail pass may leave an empty text before the link it split off.
  const ruvo_node *first = node->first_child;
  while (first && first->type == RUVO_NODE_TEXT && first->as.literal.len == 0) first = first->next;
  if (!first || first->type != RUVO_NODE_LINK) return false;
  if (tr->r.need_cr || tr->lines_ended || tr->buffer.size == 0 || tr->pending_space >= 0)
    return false;
  int32_t before = utf8_char_before(tr->buffer.ptr, tr->buffer.size);
  if (ruvo_utf8proc_is_space(before) || !ruvo_utf8proc_is_punctuation(before)) return false;
  if (!inside_span_of_its_kind(node)) return false;
  std::string open = extension_html(node, RUVO_EVENT_ENTER);
  std::string close = extension_html(node, RUVO_EVENT_EXIT);
  if (open.empty() || close.empty()) return false;
  tr->write(open.c_str());
  st.ext.tagged_spans.emplace_back(node, std::move(close));
  return true;
}

namespace {

// Pads a run of one character that an extension's hook wrote from `start`
// when it joins the run before it (see extension_written) to a multiple of
// `limit`, the longest run the extension reads as one delimiter run (it
// reads a longer run as several); 0 when it declared none.
void pad_joined_run(text_renderer *tr, cm_state &st, ruvo_bufsize_t start, int limit) {
  const unsigned char *b = tr->buffer.ptr;
  ruvo_bufsize_t end = tr->buffer.size;
  if (start == 0 || end <= start || b[start - 1] != b[start] || !is_punct(b[start])) return;
  for (ruvo_bufsize_t i = start; i < end; i++)
    if (b[i] != b[start]) return;
  ruvo_bufsize_t begin;
  if (st.ext.run_end == start) {
    begin = st.ext.run_begin;
  } else {
    begin = start;
    while (begin > 0 && b[begin - 1] == b[start]) begin--;
    // A backslash makes its character text, no part of the run.
    ruvo_bufsize_t backslashes = 0;
    while (begin > backslashes && b[begin - 1 - backslashes] == '\\') backslashes++;
    if (backslashes % 2) begin++;
  }
  ruvo_bufsize_t length = start - begin;
  if (limit > 0 && length % limit != 0) {
    std::string pad((size_t)(limit - length % limit), (char)b[start]);
    tr->write(pad.data(), pad.size());
  }
  st.ext.run_begin = begin;
  st.ext.run_end = tr->buffer.size;
}

// Three tildes or backticks or more that begin a line would open a fenced
// code block. Written at the start of a continuation line, an extension's
// run is indented by four: a paragraph's lines lose their indentation, and
// four spaces can begin no fence.
void indent_fence_like_run(text_renderer *tr, cm_state &st, ruvo_bufsize_t start) {
  const unsigned char *b = tr->buffer.ptr;
  ruvo_bufsize_t end = tr->buffer.size;
  if (end == 0 || end <= start || (b[end - 1] != '~' && b[end - 1] != '`')) return;
  if (st.ext.at_line_start) {
    // The hook's output is a line end, the line's prefix, then its run.
    st.ext.at_line_start = false;
    ruvo_bufsize_t own = end;
    while (own > start && b[own - 1] == b[end - 1]) own--;
    st.ext.line_start_run = own;
  }
  if (st.ext.line_start_run == (ruvo_bufsize_t)-1) return;
  ruvo_bufsize_t run = st.ext.run_end == end ? st.ext.run_begin : st.ext.line_start_run;
  if (run != st.ext.line_start_run || end - run < 3) return;
  st.ext.line_start_run = -1;
  ruvo_strbuf_put(&tr->buffer, (const unsigned char *)"    ", 4);
  unsigned char *moved = tr->buffer.ptr + run;
  memmove(moved + 4, moved, (size_t)(end - run));
  memset(moved, ' ', 4);
  tr->r.column += 4;
  if (st.ext.run_end == end) {
    st.ext.run_begin += 4;
    st.ext.run_end += 4;
  }
}

}  // namespace

// What an extension's hook wrote may need mending where it meets the
// output before it. An extension's span whose opening or closing is a run
// of one character must not join the run written right before it (the
// other end of an empty span, or the closing run of a span just before):
// the joined run would be read as one. Lengthening the run before to the
// longest length the extension declared makes the parser split the runs
// where they meet.
void extension_written(text_renderer *tr, ruvo_node *node, ruvo_event_type ev,
                       ruvo_bufsize_t start) {
  cm_state &st = state_of(tr);
  if (RUVO_NODE_TYPE_IS_BLOCK(node->type)) {
    // An extension block after an HTML block left open in a container that
    // has ended: the blank line it asks for would belong to that HTML block
    // (which runs on through blank lines while its container lasts); a line
    // break ends the container all the same.
    if (ev == RUVO_EVENT_ENTER && st.open_html) {
      if (tr->r.need_cr > 1) tr->r.need_cr = 1;
      st.open_html = false;
    }
    // A blank line would make a tight list loose. Beside another block the
    // source had none: the block after ended the extension's block, or the
    // extension's block began after a block that ended.
    if (tr->r.need_cr > 1 && in_tight_item(node)) {
      if (ev == RUVO_EVENT_ENTER) {
        if (node->prev && node->prev->type != RUVO_NODE_PARAGRAPH) tr->r.need_cr = 1;
      } else if (node->next) {
        tr->r.need_cr = 1;
        // A paragraph ended the block only with a line the block refused.
        // Its first line written with a CR alone for its end is refused
        // too, whatever its text, by an extension that declares so.
        if (node->next->type == RUVO_NODE_PARAGRAPH && node->extension->refuses_cr_lines) {
          tr->flush_cr();
          tr->end_next_line_with_cr();
        }
      }
    }
    return;
  }
  if (!RUVO_NODE_TYPE_IS_INLINE(node->type)) return;
  // A closing run of one punctuation character after punctuation could not
  // close before a letter: that letter goes out as a character reference
  // (see write_text).
  const unsigned char *b = tr->buffer.ptr;
  bool guard = ev == RUVO_EVENT_EXIT && start > 0 && start < tr->buffer.size && is_punct(b[start]);
  for (ruvo_bufsize_t i = start; guard && i < tr->buffer.size; i++) guard = b[i] == b[start];
  guard = guard && ruvo_utf8proc_is_punctuation(utf8_char_before(b, start));
  pad_joined_run(tr, st, start, node->extension->delimiter_run_limit);
  indent_fence_like_run(tr, st, start);
  if (guard) st.em.closer_after_word = tr->buffer.size;
  b = tr->buffer.ptr;  // the mending may have moved it
  if (ev == RUVO_EVENT_ENTER && node->extension->emphasis && tr->buffer.size > start &&
      is_punct(b[tr->buffer.size - 1])) {
    ruvo_bufsize_t own = tr->buffer.size;
    while (own > start && b[own - 1] == b[tr->buffer.size - 1]) own--;
    st.ext.fresh_span = node;
    st.ext.fresh_char = b[tr->buffer.size - 1];
    st.ext.fresh_run = tr->buffer.size - own;
  }
}

}  // namespace ruvo::cm
