#include "render/commonmark/emphasis_plan.h"

namespace ruvo::cm {

void flanking(model_run &run, char_class before, char_class after) {
  bool left = after != kSpace && (after != kPunct || before != kWord);
  bool right = before != kSpace && (before != kPunct || after != kWord);
  if (run.c == '_') {
    run.can_open = left && (!right || before == kPunct);
    run.can_close = right && (!left || after == kPunct);
  } else {
    run.can_open = left;
    run.can_close = right;
  }
}

namespace {

struct model_pair {
  int opener, closer, used;
  bool operator==(const model_pair &o) const {
    return opener == o.opener && closer == o.closer && used == o.used;
  }
};

// The pairing of the inline parser, with its rule of three and search floors.
void pair_runs(std::vector<model_run> runs, std::vector<model_pair> &pairs) {
  int floors[12];
  for (int &f : floors) f = -1;
  std::vector<bool> gone(runs.size(), false);
  for (int closer = 0; closer < (int)runs.size();) {
    model_run &cl = runs[(size_t)closer];
    if (gone[(size_t)closer] || !cl.can_close || cl.left == 0) {
      closer++;
      continue;
    }
    int &floor = floors[(cl.c == '_' ? 6 : 0) + (cl.can_open ? 3 : 0) + cl.length % 3];
    int opener = closer - 1;
    for (; opener > floor; opener--) {
      const model_run &op = runs[(size_t)opener];
      if (gone[(size_t)opener] || op.c != cl.c || !op.can_open || op.left == 0) continue;
      bool three = (cl.can_open || op.can_close) && (op.length + cl.length) % 3 == 0 &&
                   !(op.length % 3 == 0 && cl.length % 3 == 0);
      if (!three) break;
    }
    if (opener > floor) {
      model_run &op = runs[(size_t)opener];
      int used = op.left >= 2 && cl.left >= 2 ? 2 : 1;
      op.left -= used;
      cl.left -= used;
      pairs.push_back({opener, closer, used});
      for (int i = opener + 1; i < closer; i++) gone[(size_t)i] = true;
      if (op.left == 0) gone[(size_t)opener] = true;
      if (cl.left == 0) closer++;
      continue;
    }
    floor = closer - 1;
    if (!cl.can_open) gone[(size_t)closer] = true;
    closer++;
  }
}

int size_of(const ruvo_node *n) { return n->type == RUVO_NODE_STRONG ? 2 : 1; }

// What a subtree of emphasis writes, as the model sees it: the delimiter
// runs of its emphasis nodes in order, and between two runs the classes of
// the first and last characters written there (nothing, when the runs are
// adjacent).
struct emphasis_layout {
  struct gap {
    bool empty = true, single = false;  // single: one character
    char_class first = kPunct, last = kPunct;
    // Delimiter characters that begin (end) the gap's first (last) text,
    // with the class of the character after (before) them.
    ruvo_node *lead_text = nullptr, *trail_text = nullptr;
    unsigned char lead_char = 0, trail_char = 0;
    int lead_count = 0, trail_count = 0;
    char_class after_lead = kPunct, before_trail = kPunct;
  };
  struct run {
    int node;  // index in `nodes`
    bool opening;
  };
  std::vector<ruvo_node *> nodes;  // in document order
  std::vector<run> runs;           // in document order
  std::vector<gap> gaps;           // gaps[i] lies before runs[i]; one more after the last
  ruvo_node *last = nullptr;       // the last sibling of the top laid out
};

// Literal delimiter characters of the top's written right before its
// opening run and right after its closing run, as parts of them.
struct absorbed_literals {
  int before = 0, after = 0;
};

constexpr size_t kMaxPlanned = 10;     // emphasis nodes in one plan
constexpr int kMaxPlanWalk = 64;       // nodes looked at for one plan
// A subtree too big to plan is still checked with depth-alternating
// characters, up to these sizes.
constexpr size_t kMaxChecked = 32;
constexpr int kMaxCheckWalk = 1024;
constexpr size_t kModelledAncestors = 8;

void add_to_gap(emphasis_layout::gap &g, char_class first, char_class last, bool single) {
  if (g.empty) {
    g.first = first;
    g.single = single;
  } else {
    g.single = false;
  }
  g.last = last;
  g.empty = false;
}

// Notes the delimiter characters at the ends of text `n`, just added to gap
// `g` (as its first content when `first`), that runs beside could take.
void literal_ends(ruvo_node *n, bool first, char_class before_text, emphasis_layout::gap &g) {
  const ruvo_chunk &t = n->as.literal;
  g.trail_text = nullptr;
  unsigned char c = t.data[0];
  ruvo_bufsize_t i = 0;
  if (first && (c == '*' || c == '_')) {
    while (i < t.len && t.data[i] == c) i++;
    g.lead_text = n;
    g.lead_char = c;
    g.lead_count = (int)i;
    g.after_lead = i < t.len ? class_of(utf8_char_at(t.data, t.len, i))
                             : first_class(n->next, class_after_children(n->parent));
  }
  c = t.data[t.len - 1];
  if ((c == '*' || c == '_') && n->next) {
    ruvo_bufsize_t j = t.len;
    while (j > 0 && t.data[j - 1] == c) j--;
    g.trail_text = n;
    g.trail_char = c;
    g.trail_count = (int)(t.len - j);
    g.before_trail = j > 0 ? class_of(utf8_char_before(t.data, j)) : before_text;
  }
}

// The layout of `top`'s subtree, and with `siblings` of the siblings after
// it too; false when it holds more than `max_nodes` emphasis nodes or
// `max_walk` nodes.
bool lay_out(ruvo_node *top, emphasis_layout &out, bool siblings, size_t max_nodes = kMaxPlanned,
             int max_walk = kMaxPlanWalk) {
  out.last = siblings ? top->parent->last_child : top;
  out.gaps.emplace_back();
  int walked = 0;
  ruvo_node *n = top;
  bool entering = true;
  while (true) {
    if (++walked > max_walk) return false;
    if (is_emphasis(n)) {
      if (entering) {
        if (out.nodes.size() == max_nodes) return false;
        out.nodes.push_back(n);
      }
      int index = 0;
      for (size_t i = out.nodes.size(); i-- > 0;)
        if (out.nodes[i] == n) index = (int)i;
      out.runs.push_back({index, entering});
      out.gaps.emplace_back();
    } else if (entering) {
      emphasis_layout::gap &g = out.gaps.back();
      if (n->type == RUVO_NODE_TEXT && !n->extension) {
        const ruvo_chunk &t = n->as.literal;
        if (t.len) {
          int32_t first = utf8_char_at(t.data, t.len, 0);
          int32_t last = utf8_char_before(t.data, t.len);
          // Blanks before a closing run are written as character references.
          char_class lc = (last == ' ' || last == '\t') && n->next == nullptr ? kPunct : class_of(last);
          bool was_empty = g.empty;
          char_class before_text = was_empty ? kPunct : g.last;
          add_to_gap(g, class_of(first), lc, (ruvo_bufsize_t)utf8_length(first) >= t.len);
          literal_ends(n, was_empty, before_text, g);
        }
      } else if (n->type == RUVO_NODE_SOFTBREAK || n->type == RUVO_NODE_LINEBREAK) {
        // A hard line break is a backslash before the line end.
        add_to_gap(g, n->type == RUVO_NODE_LINEBREAK ? kPunct : kSpace, kSpace, false);
        g.trail_text = nullptr;
      } else {
        add_to_gap(g, kPunct, kPunct, false);
        g.trail_text = nullptr;
      }
    } else if (n->extension) {
      add_to_gap(out.gaps.back(), kPunct, kPunct, false);
      out.gaps.back().trail_text = nullptr;
    }
    // Into emphasis and extension spans; links pair their text apart.
    bool descend = entering && n->first_child &&
                   (is_emphasis(n) || (n->extension && RUVO_NODE_TYPE_IS_INLINE(n->type)));
    if (descend) {
      n = n->first_child;
      continue;
    }
    if (n == out.last) break;
    if (n->next) {
      n = n->next;
      entering = true;
    } else {
      n = n->parent;
      entering = false;
    }
  }
  return true;
}

// Whether writing the layout with characters `bits` (bit i: node i uses
// '_') pairs every run as the tree says. The class before the first run is
// `before`, after the last `after`; open runs outside come first in `runs`.
bool layout_pairs_back(const emphasis_layout &lay, unsigned bits, char_class before,
                       char_class after, bool star_ancestor, absorbed_literals absorbed,
                       unsigned absorb_chars, std::vector<model_run> runs,
                       std::vector<raw_text> *raws, int *references) {
  std::vector<emphasis_layout::gap> gaps = lay.gaps;
  gaps.front() = {false, true, before, before};
  // Siblings laid out along may leave text after the last run.
  if (gaps.back().empty) gaps.back() = {false, true, after, after};
  auto char_of = [&](size_t i) -> unsigned char { return bits >> lay.runs[i].node & 1 ? '_' : '*'; };
  size_t count = lay.runs.size();
  // The references that open_run and close_run write beside letters.
  auto class_before = [&](size_t i) { return gaps[i].empty ? kPunct : gaps[i].last; };
  auto class_after = [&](size_t i) { return gaps[i + 1].empty ? kPunct : gaps[i + 1].first; };
  int stars = star_ancestor ? 1 : 0;
  for (size_t i = 0; i < count; i++) {
    char_class prev = class_before(i), next = class_after(i);
    if (lay.runs[i].opening) {
      if (!gaps[i].empty && prev == kWord && !(i == 0 && absorbed.before) &&
          (char_of(i) == '_' || next == kPunct || (next == kWord && stars > 0))) {
        // The letter becomes punctuation; when it was the first after an
        // opening run, so does the letter before that run.
        for (size_t j = i;;) {
          gaps[j].last = kPunct;
          ++*references;
          if (!gaps[j].single || j == 0) break;
          gaps[j].first = kPunct;
          if (!lay.runs[j - 1].opening || gaps[j - 1].empty || gaps[j - 1].last != kWord) break;
          j--;
        }
      }
      if (char_of(i) == '*') stars++;
    } else {
      if (!gaps[i + 1].empty && next == kWord && !(i + 1 == count && absorbed.after) &&
          (char_of(i) == '_' || prev == kPunct)) {
        gaps[i + 1].first = kPunct;
        ++*references;
        if (gaps[i + 1].single) gaps[i + 1].last = kPunct;
      }
      if (char_of(i) == '*') stars--;
    }
  }
  std::vector<int> token(count);
  for (size_t i = 0; i < count; i++) {
    int size = size_of(lay.nodes[(size_t)lay.runs[i].node]);
    if (i > 0 && gaps[i].empty && runs.back().c == char_of(i)) {
      runs.back().length += size;
      runs.back().left += size;
    } else {
      runs.push_back({char_of(i), size, size, false, false});
    }
    token[i] = (int)runs.size() - 1;
  }
  auto absorbs = [&](unsigned char c) { return (absorb_chars & (c == '_' ? 2u : 1u)) != 0; };
  // Flanking from the characters around each whole run, literal
  // characters it takes in included (a text's characters go to one run).
  int lead_taken = -1;
  for (size_t i = 0; i < count;) {
    size_t j = i;
    bool opening = lay.runs[i].opening, closing = !opening;
    while (j + 1 < count && token[j + 1] == token[i]) {
      j++;
      opening &= lay.runs[j].opening;
      closing &= !lay.runs[j].opening;
    }
    model_run &run = runs[(size_t)token[i]];
    char_class prev = class_before(i), next = class_after(j);
    int extra = 0;
    if (i == 0 && absorbed.before) {
      extra += absorbed.before;
    } else if (opening && gaps[i].trail_text && gaps[i].trail_char == run.c && absorbs(run.c) &&
               !(gaps[i].trail_text == gaps[i].lead_text && lead_taken == (int)i)) {
      extra += gaps[i].trail_count;
      prev = gaps[i].before_trail;
      if (raws) raws->push_back({gaps[i].trail_text, 0, gaps[i].trail_count});
    }
    if (j + 1 == count && absorbed.after) {
      extra += absorbed.after;
    } else if (closing && gaps[j + 1].lead_text && gaps[j + 1].lead_char == run.c &&
               absorbs(run.c)) {
      extra += gaps[j + 1].lead_count;
      next = gaps[j + 1].after_lead;
      lead_taken = (int)j + 1;
      if (raws) raws->push_back({gaps[j + 1].lead_text, gaps[j + 1].lead_count, 0});
    }
    run.length += extra;
    run.left += extra;
    flanking(run, prev, next);
    i = j + 1;
  }
  std::vector<model_pair> want, got;
  std::vector<int> opener(lay.nodes.size());
  for (size_t i = 0; i < count; i++) {
    const ruvo_node *n = lay.nodes[(size_t)lay.runs[i].node];
    if (lay.runs[i].opening)
      opener[(size_t)lay.runs[i].node] = token[i];
    else
      want.push_back({opener[(size_t)lay.runs[i].node], token[i], size_of(n)});
  }
  pair_runs(runs, got);
  return got == want;
}

// The characters for the emphasis in `top`'s subtree (bit i: node i of its
// layout uses '_'): depth alternating from `top_bit` when that pairs back,
// else the first assignment that does, with the top's bit kept if
// `top_fixed`; -1 when none does. `absorbed` literal characters of the
// top's are written right before it, as part of its opening run. Without
// `search` only the alternating assignment is tried.
long find_plan(text_renderer *tr, const emphasis_layout &lay, ruvo_node *top, unsigned top_bit,
               bool top_fixed, char_class before, absorbed_literals absorbed,
               char_class after, unsigned absorb_chars, emphasis_state &st, bool search = true) {
  std::vector<model_run> outside;
  size_t from =
      st.delimiters.size() > kModelledAncestors ? st.delimiters.size() - kModelledAncestors : 0;
  for (size_t i = from; i < st.delimiters.size(); i++) {
    const emphasis_state::delimiter &d = st.delimiters[i];
    outside.push_back({d.c, d.run_length, (int)d.size, d.can_open, d.can_close});
  }
  bool star_ancestor = false;
  for (const emphasis_state::delimiter &d : st.delimiters) star_ancestor |= d.c == '*';
  unsigned alternating = 0;
  for (size_t i = 0; i < lay.nodes.size(); i++) {
    unsigned depth = 0;
    for (ruvo_node *p = lay.nodes[i]; p->parent != top->parent; p = p->parent)
      depth += is_emphasis(p->parent);
    alternating |= (top_bit ^ (depth & 1)) << i;
  }
  int references = 0;
  auto pairs_back = [&](unsigned bits) {
    references = 0;
    return layout_pairs_back(lay, bits, before, after, star_ancestor, absorbed, absorb_chars,
                             outside, nullptr, &references);
  };
  // The texts whose ends the plan writes as they are.
  auto take = [&](unsigned bits) {
    if (absorb_chars)
      layout_pairs_back(lay, bits, before, after, star_ancestor, absorbed, absorb_chars, outside,
                        &st.raw_texts, &references);
    return (long)bits;
  };
  // Letters stay letters where some assignment lets them.
  long fallback = -1;
  if (pairs_back(alternating)) {
    if (references == 0) return take(alternating);
    fallback = alternating;
  }
  if (!search) return fallback < 0 ? -1 : take((unsigned)fallback);
  unsigned count = 1u << lay.nodes.size();
  for (unsigned pass = 0; pass < (top_fixed ? 1u : 2u); pass++)
    for (unsigned bits = 0; bits < count; bits++) {
      if ((bits & 1) != (top_bit ^ pass) || (long)bits == fallback) continue;
      if (st.plan_budget-- <= 0) break;
      if (!pairs_back(bits)) continue;
      if (references == 0) return take(bits);
      if (fallback < 0) fallback = bits;
    }
  return fallback < 0 ? -1 : take((unsigned)fallback);
}

void record_plan(const emphasis_layout &lay, unsigned bits, size_t from, emphasis_state &st) {
  for (size_t i = from; i < lay.nodes.size(); i++)
    st.planned.push_back({lay.nodes[i], bits >> i & 1 ? '_' : '*'});
}

// Literal delimiter characters beside a run become part of it, and what
// pairing leaves of the run stays text: the outer ones. Writing them so is
// sometimes the only way a subtree pairs back (the parser found the tree
// in such runs). What pairing leaves could still pair with a later run of
// the same character, so this is done only where no open emphasis uses
// that character and no emphasis follows in the same inline content.
bool may_absorb(const ruvo_node *top, unsigned char c, const emphasis_state &st) {
  for (const emphasis_state::delimiter &d : st.delimiters)
    if (d.c == c) return false;
  const ruvo_node *root = top->parent;
  while (root && RUVO_NODE_TYPE_IS_INLINE(root->type) && root->type != RUVO_NODE_LINK &&
         root->type != RUVO_NODE_IMAGE)
    root = root->parent;
  const ruvo_node *n = top;
  while (n != root && n->next == nullptr) n = n->parent;
  int walked = 0;
  for (n = n == root ? nullptr : n->next; n; n = next_within((ruvo_node *)n, (ruvo_node *)root))
    if (++walked > kMaxPlanWalk || is_emphasis(n)) return false;
  return true;
}

// The number of characters `c` that begin the text after `top`, and the
// class of what follows them.
int leading_literals(const ruvo_node *top, unsigned char c, char_class *after) {
  const ruvo_node *t = top->next;
  if (t == nullptr || t->type != RUVO_NODE_TEXT || t->extension) return 0;
  const ruvo_chunk &lit = t->as.literal;
  ruvo_bufsize_t i = 0;
  while (i < lit.len && lit.data[i] == c) i++;
  *after = i < lit.len ? class_of(utf8_char_at(lit.data, lit.len, i))
                       : first_class(t->next, class_after_children(t->parent));
  return (int)i;
}

// Plans top's subtree with literal characters `c` taken into its runs:
// `before` of them before it (already decided by the caller), and those
// that begin the text after it if that helps. Records the plan, from node
// `from` of the layout on.
bool plan_absorbing(text_renderer *tr, const emphasis_layout &lay, ruvo_node *top,
                    unsigned char c, int before_count, char_class before, size_t from,
                    unsigned absorb_chars, emphasis_state &st) {
  char_class after = first_class(lay.last->next, class_after_children(top->parent));
  char_class after_literals = after;
  int after_count = leading_literals(lay.last, c, &after_literals);
  for (int take_after = 0; take_after < 2; take_after++) {
    if (take_after && after_count == 0) break;
    if (!take_after && before_count == 0 && !absorb_chars) continue;
    absorbed_literals absorbed = {before_count, take_after ? after_count : 0};
    long bits = find_plan(tr, lay, top, c == '_', true, before, absorbed,
                          take_after ? after_literals : after, absorb_chars, st);
    if (bits < 0) continue;
    record_plan(lay, (unsigned)bits, from, st);
    if (take_after) st.raw_texts.push_back({lay.last->next, after_count, 0});
    return true;
  }
  return false;
}

}  // namespace

unsigned char plan_emphasis(text_renderer *tr, ruvo_node *top, unsigned char top_char,
                            emphasis_state &st) {
  char_class before = class_of(last_char(tr));
  // The closing run of emphasis just written would merge with top's opening
  // run: top takes the other character.
  unsigned char prev = byte_before(tr);
  bool avoid = prev == '*' || prev == '_';
  unsigned top_bit = avoid ? prev == '*' : top_char == '_';
  bool searched = false;  // the subtree alone was small enough to search
  for (bool siblings : {true, false}) {
    emphasis_layout lay;
    if (siblings && top->next == nullptr) continue;
    if (!lay_out(top, lay, siblings)) continue;
    searched = !siblings;
    long bits = find_plan(tr, lay, top, top_bit, avoid, before, {},
                          first_class(lay.last->next, class_after_children(top->parent)), 0, st);
    if (bits >= 0) {
      record_plan(lay, (unsigned)bits, 1, st);
      return bits & 1 ? '_' : '*';
    }
    unsigned absorb_chars =
        (may_absorb(lay.last, '*', st) ? 1u : 0u) | (may_absorb(lay.last, '_', st) ? 2u : 0u);
    for (unsigned char c : {'*', '_'})
      if (absorb_chars & (c == '_' ? 2u : 1u) && !(avoid && c == prev) &&
          plan_absorbing(tr, lay, top, c, 0, before, 1, absorb_chars, st))
        return c;
  }
  emphasis_layout lay;
  if (searched || !lay_out(top, lay, false, kMaxChecked, kMaxCheckWalk)) return 0;
  long bits = find_plan(tr, lay, top, top_bit, avoid, before, {},
                        first_class(top->next, class_after_children(top->parent)), 0, st, false);
  if (bits < 0) return 0;
  record_plan(lay, (unsigned)bits, 1, st);
  return bits & 1 ? '_' : '*';
}

char_class class_before_text_end(text_renderer *tr, const char *s, size_t len) {
  if (len == 0) return class_of(last_char(tr));
  return class_of(utf8_char_before((const unsigned char *)s, (ruvo_bufsize_t)len));
}

bool absorb_literal(text_renderer *tr, ruvo_node *top, unsigned char c, int count,
                    char_class before_class) {
  emphasis_state &st = state_of(tr).em;
  if (st.tag_top || !is_emphasis(top) || !may_absorb(top, c, st)) return false;
  for (const auto &p : st.planned)
    if (p.first == top) return false;
  emphasis_layout lay;
  if (!lay_out(top, lay, false)) return false;
  if (find_plan(tr, lay, top, c == '_', false, kPunct, {},
                first_class(top->next, class_after_children(top->parent)), 0, st) >= 0)
    return false;
  unsigned absorb_chars = (may_absorb(top, '*', st) ? 1u : 0u) | (may_absorb(top, '_', st) ? 2u : 0u);
  return plan_absorbing(tr, lay, top, c, count, before_class, 0, absorb_chars, st);
}

}  // namespace ruvo::cm
