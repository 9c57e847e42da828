#include "render/commonmark/emphasis_runs.h"

#include <stdio.h>
#include <string.h>

#include "render/commonmark/emphasis_plan.h"
#include "render/commonmark/extension_output.h"

namespace ruvo::cm {

void reference_before(text_renderer *tr, cm_state &st, ruvo_bufsize_t pos) {
  while (pos > 0 && pos <= tr->buffer.size) {
    int32_t c = utf8_char_before(tr->buffer.ptr, pos);
    if (class_of(c) != kWord) return;
    ruvo_bufsize_t start = pos - utf8_length(c);
    ruvo_bufsize_t moved = tag_fresh_span(tr, st, start);
    start += moved;
    pos += moved;
    std::string tail((const char *)tr->buffer.ptr + pos, (size_t)(tr->buffer.size - pos));
    ruvo_strbuf_truncate(&tr->buffer, start);
    char ref[16];
    int n = snprintf(ref, sizeof ref, "&#%d;", (int)c);
    ruvo_strbuf_put(&tr->buffer, (const unsigned char *)ref, n);
    ruvo_strbuf_put(&tr->buffer, (const unsigned char *)tail.data(), (ruvo_bufsize_t)tail.size());
    ruvo_bufsize_t delta = (ruvo_bufsize_t)n - (pos - start);
    if (!memchr(tail.data(), '\n', tail.size())) tr->r.column += (int)n - 1;
    if (tr->r.last_breakable >= pos) tr->r.last_breakable += delta;
    if (tr->pending_space >= pos) tr->pending_space += delta;
    ruvo_bufsize_t next = 0;
    for (emphasis_state::delimiter &d : st.em.delimiters) {
      if (d.end >= pos) d.end += delta;
      else if (d.end == start) next = d.end - d.size;
    }
    pos = next;
  }
}

namespace {

// Characters that are neither white space nor punctuation: next to them a
// '_' delimiter run cannot open or close.
bool written_word_char(const text_renderer *tr) {
  if (tr->r.need_cr || tr->lines_ended || tr->buffer.size == 0) return false;
  return is_other_char(utf8_char_before(tr->buffer.ptr, tr->buffer.size));
}

bool starts_word(const ruvo_node *n) {
  return n && n->type == RUVO_NODE_TEXT && n->as.literal.len &&
         is_other_char(utf8_char_at(n->as.literal.data, n->as.literal.len, 0));
}

// Chooses '*' or '_' for an emphasis node. Delimiters of nested nodes
// alternate, so that an inner opener or closer cannot pair with an outer
// one, and runs of one character on both sides of a boundary would merge
// into one run that pairs by lengths, so a delimiter right after a '*' is
// '_' too. A '_' does not fit next to a letter or digit, where it could not
// open or close or would take the flanking from the parent's delimiters;
// there the node keeps '*'.
unsigned char emphasis_char(text_renderer *tr, ruvo_node *node, const emphasis_state &st) {
  unsigned char before = byte_before(tr);
  ruvo_node *parent = node->parent;
  bool nested = parent && (parent->type == RUVO_NODE_EMPH || parent->type == RUVO_NODE_STRONG) &&
                !st.delimiters.empty();
  bool first = nested && node->prev == nullptr;
  bool last = nested && node->next == nullptr;
  // The innermost open emphasis, also across nodes of extensions between.
  unsigned char outer = st.delimiters.empty() ? 0 : st.delimiters.back().c;
  bool want_underscore = before == '*' || outer == '*';
  if (!want_underscore || before == '_') return '*';
  bool fits = !written_word_char(tr) && !starts_word(node->next) &&
              !(first && st.delimiters.back().after_word) && !(last && starts_word(parent->next));
  // A '*' that would join the run before it or the parent's closing run
  // pairs by run lengths, and one inside '*' that punctuation follows would
  // stand between punctuation and could close the outer run; '_' is made
  // to fit instead (see open_run).
  bool joins = before == '*' || (last && outer == '*');
  bool before_punctuation = outer == '*' && first_class(node->first_child, kPunct) == kPunct;
  return fits || joins || before_punctuation ? '_' : '*';
}

// Delimiter runs must open and close where the tree says; beside letters
// they may not, or may do both and pair with another node's run. A letter
// on the outer side of a run is then written as a character reference,
// which is punctuation: before an opening run (see open_run), after a
// closing one (see close_run and write_text).
//
// An opening run of '*' opens when a letter or punctuation follows and a
// letter does not stand before punctuation; one of '_' opens only after
// white space or punctuation. A '*' run between two letters can also close,
// which matters when an enclosing node uses '*' too.
void open_run(text_renderer *tr, ruvo_node *node, unsigned char c, cm_state &cms) {
  emphasis_state &st = cms.em;
  if (tr->r.need_cr || tr->lines_ended) return;
  // The parent's run is followed by this one, punctuation.
  if (is_emphasis(node->parent) && node->prev == nullptr && !st.delimiters.empty() &&
      st.delimiters.back().end == tr->buffer.size)
    reference_before(tr, cms, st.delimiters.back().end - st.delimiters.back().size);
  if (class_of(last_char(tr)) != kWord) return;
  char_class next = first_class(node->first_child, class_after_children(node));
  bool star_ancestor = false;
  for (const emphasis_state::delimiter &d : st.delimiters) star_ancestor |= d.c == '*';
  if (c == '_' || next == kPunct || (next == kWord && star_ancestor))
    reference_before(tr, cms, tr->buffer.size);
}

// A closing run of '*' closes unless punctuation stands before it and a
// letter after it; one of '_' closes only before white space or
// punctuation. Returns whether a letter that follows must become a
// character reference.
bool close_run(text_renderer *tr, ruvo_node *node, unsigned char c) {
  char_class next = first_class(node->next, class_after_children(node->parent));
  if (next != kWord) return false;
  return c == '_' || class_of(last_char(tr)) == kPunct;
}

}  // namespace

void write_emphasis(text_renderer *tr, ruvo_node *node, bool entering) {
  cm_state &st = state_of(tr);
  unsigned char c;
  bool after_word = false;
  bool merged = false;
  if (entering && !st.em.tag_top) {
    st.em.plan_budget += 16;
    bool fixed = false;
    c = 0;
    for (size_t i = st.em.planned.size(); i-- > 0;)
      if (st.em.planned[i].first == node) {
        c = st.em.planned[i].second;
        st.em.planned.erase(st.em.planned.begin() + (ptrdiff_t)i);
        fixed = true;
        break;
      }
    if (!fixed) c = emphasis_char(tr, node, st.em);
    if (!fixed) c = plan_emphasis(tr, node, c, st.em);
    // Tags pair back where no delimiter runs do (in an image
    // description the HTML output keeps only the text either way).
    if (c == 0) st.em.tag_top = node;
  }
  if (st.em.tag_top) {
    const char *tag = node->type == RUVO_NODE_STRONG ? (entering ? "<strong>" : "</strong>")
                                                     : (entering ? "<em>" : "</em>");
    tr->out(node, tag, strlen(tag), false, RUVO_ESCAPE_LITERAL);
    if (!entering && node == st.em.tag_top) st.em.tag_top = nullptr;
    return;
  }
  if (entering) {
    // A run that merges with its parent's opener follows what that did.
    merged = !tr->r.need_cr && tr->last_byte() == c && node->prev == nullptr &&
             !st.em.delimiters.empty() && st.em.delimiters.back().c == c &&
             st.em.delimiters.back().end == tr->buffer.size;
    after_word = merged ? st.em.delimiters.back().after_word : written_word_char(tr);
    open_run(tr, node, c, st);
  } else {
    c = st.em.delimiters.back().c;
    st.em.delimiters.pop_back();
  }
  bool reference_next = !entering && close_run(tr, node, c);
  char delim[2] = {(char)c, (char)c};
  ruvo_bufsize_t size = node->type == RUVO_NODE_STRONG ? 2 : 1;
  if (entering) {
    char_class before = merged ? (char_class)st.em.delimiters.back().before : class_of(last_char(tr));
    int run_length = (int)size;
    if (merged) run_length += st.em.delimiters.back().run_length;
    st.em.delimiters.push_back({c, after_word, 0, size, run_length, before, false, false});
    tr->out(node, delim, (size_t)size, false, RUVO_ESCAPE_LITERAL);
    emphasis_state::delimiter &d = st.em.delimiters.back();
    d.end = tr->buffer.size;
    model_run run = {c, run_length, run_length, false, false};
    flanking(run, before, first_class(node->first_child, class_after_children(node)));
    // Every node in the run sees the run's length and flanking.
    for (size_t i = st.em.delimiters.size(); i-- > 0;) {
      emphasis_state::delimiter &e = st.em.delimiters[i];
      e.run_length = run_length;
      e.can_open = run.can_open;
      e.can_close = run.can_close;
      if (i == 0 || st.em.delimiters[i - 1].c != c ||
          st.em.delimiters[i - 1].end != e.end - e.size)
        break;
    }
    return;
  }
  tr->out(node, delim, (size_t)size, false, RUVO_ESCAPE_LITERAL);
  if (reference_next) st.em.closer_after_word = tr->buffer.size;
}

}  // namespace ruvo::cm
