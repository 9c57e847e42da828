// The emphasis-delimiter planner of the CommonMark writer. Some nestings of
// emphasis cannot be written one delimiter run per node: in a chain of
// emphasis nodes each the first child of the one before, every inner opener
// stands between punctuation and can close too, so with the two characters
// alternating the third opener closes the first; and a node whose two
// children are both emphasis has three boundaries that each need different
// characters. The emphasis of a subtree is therefore planned as a whole:
// assignments of '*' and '_' to its nodes (where equal neighbours merge into
// one run) are tried on a model of the inline parser's pairing until one
// gives back the tree.
#ifndef RUVO_RENDER_COMMONMARK_EMPHASIS_PLAN_H
#define RUVO_RENDER_COMMONMARK_EMPHASIS_PLAN_H

#include "render/commonmark/shared.h"

namespace ruvo::cm {

// A delimiter run as the pairing of emphasis sees it.
struct model_run {
  unsigned char c;
  int length, left;  // at the start, and what pairing has not used
  bool can_open, can_close;
};

// Sets whether `run` can open and close between characters of the classes
// `before` and `after`.
void flanking(model_run &run, char_class before, char_class after);

// Plans the emphasis in `top`'s subtree and records the characters of the
// nodes inside (in st.planned), with the emphasis in the siblings after top
// along where that layout is small enough, as runs of neighbours can merge.
// `top_char` is the character the writer would choose. Returns top's
// character, or 0 when no choice pairs back.
unsigned char plan_emphasis(text_renderer *tr, ruvo_node *top, unsigned char top_char,
                            emphasis_state &st);

// Whether the `count` characters `c` that end a text, right before the
// emphasis `top`, are to be written as part of top's opening run: when
// top's subtree pairs back no other way. Records the plan then.
// `before_class` is the class of the character before them.
bool absorb_literal(text_renderer *tr, ruvo_node *top, unsigned char c, int count,
                    char_class before_class);

// The class of the character before the first `len` bytes of text `s` end,
// or of what is written before the text when `len` is 0.
char_class class_before_text_end(text_renderer *tr, const char *s, size_t len);

}  // namespace ruvo::cm

#endif
