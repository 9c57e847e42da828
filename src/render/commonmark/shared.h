// What the parts of the CommonMark writer share: the state of each part
// (one record per part, held together by the writer's), the character
// classes of the delimiter-run rules, and where a node's neighbours stand
// in the output.
#ifndef RUVO_RENDER_COMMONMARK_SHARED_H
#define RUVO_RENDER_COMMONMARK_SHARED_H

#include <string>
#include <utility>
#include <vector>

#include "core/chars.h"
#include "core/utf8.h"
#include "render/text_renderer.h"

namespace ruvo::cm {

// A text whose first or last characters are written as they are, as parts
// of the delimiter runs beside them (see plan_emphasis).
struct raw_text {
  ruvo_node *text;
  int leading, trailing;
};

// Of the emphasis writer (emphasis_runs.cc) and its planner
// (emphasis_plan.cc).
struct emphasis_state {
  struct delimiter {
    unsigned char c;
    bool after_word;      // the opener follows a letter or digit
    ruvo_bufsize_t end;   // where the opening run ends in the output
    ruvo_bufsize_t size;  // its length
    // The whole run the opener is part of (see plan_emphasis): its length,
    // the class of the character before it, and its flanking.
    int run_length;
    int before;
    bool can_open, can_close;
  };
  std::vector<delimiter> delimiters;  // of the open emphasis nodes
  // Characters chosen ahead for emphasis nodes (see plan_emphasis).
  std::vector<std::pair<ruvo_node *, unsigned char>> planned;
  std::vector<raw_text> raw_texts;
  // Assignments that planning may still try: a start, and more for every
  // emphasis node written, which keeps the output's time linear.
  long plan_budget = 1024;
  // The emphasis whose subtree is written with HTML tags: no choice of
  // delimiter characters pairs back to it.
  ruvo_node *tag_top = nullptr;
  // The output's size right after a closing run that a letter must not
  // follow (see write_text).
  ruvo_bufsize_t closer_after_word = -1;
};

// Of the mending of extension output (extension_output.cc).
struct extension_output_state {
  // Extension spans being written as HTML tags, innermost last, each with
  // the tag that ends it (see write_extension).
  std::vector<std::pair<ruvo_node *, std::string>> tagged_spans;
  // The run of one character that extension output ended last (see
  // extension_written), so that a long run is measured once.
  ruvo_bufsize_t run_begin = -1, run_end = -1;
  // Whether the extension output being written begins a continuation line
  // of its block, and where the last such output's run began (see
  // indent_fence_like_run).
  bool at_line_start = false;
  ruvo_bufsize_t line_start_run = -1;
  // The emphasis-like extension span whose opening run was written last,
  // while nothing but its first text follows it, and that run's character
  // and length (see tag_fresh_span).
  ruvo_node *fresh_span = nullptr;
  unsigned char fresh_char = 0;
  ruvo_bufsize_t fresh_run = 0;
};

struct list_state {
  unsigned char marker;  // bullet character, or '.' / ')' after a number
  bool ordered;
  int number;  // of the next item
};

// Of the node walk (writer.cc), with the records of the other parts.
struct cm_state {
  std::vector<list_state> lists;
  std::vector<ruvo_bufsize_t> prefix_lengths;  // to restore when a container ends
  ruvo_node *last_list = nullptr;     // the list that ended last, and its marker
  unsigned char last_list_marker = 0;
  bool setext = false;                 // the heading being written is a setext heading
  int link_depth = 0;                  // links and images whose text is being written
  bool open_html = false;              // the last block was an HTML block without its end
  ruvo_node *indented_html = nullptr;  // raw HTML moved below a definition
  // Text siblings still to come that hold only white space, and whether a
  // line end follows them (so that their white space must be kept).
  ruvo_node *blank_run_next = nullptr;
  ruvo_node *blank_run_last = nullptr;
  bool blank_run_at_line_end = false;
  emphasis_state em;
  extension_output_state ext;
};

inline cm_state &state_of(text_renderer *tr) { return *(cm_state *)tr->state; }

void write_entity(text_renderer *tr, int32_t c);

// The next node after `n` in document order within `root`'s subtree.
ruvo_node *next_within(ruvo_node *n, ruvo_node *root);

// The first byte written after a text node, as far as it decides the
// escaping of the text's last character ('!' before '[', '&' before a name);
// 0 when unknown.
unsigned char byte_after(ruvo_node *node);

inline bool is_emphasis(const ruvo_node *n) {
  return n && (n->type == RUVO_NODE_EMPH || n->type == RUVO_NODE_STRONG);
}

// Neither white space nor punctuation, to the delimiter-run rules.
inline bool is_other_char(int32_t c) {
  return !ruvo_utf8proc_is_space(c) && !ruvo_utf8proc_is_punctuation(c);
}

inline int utf8_length(int32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

enum char_class { kSpace, kPunct, kWord };

inline char_class class_of(int32_t c) {
  return ruvo_utf8proc_is_space(c) ? kSpace : ruvo_utf8proc_is_punctuation(c) ? kPunct : kWord;
}

// The class of the first character written for `n` and its siblings after
// it; `after` stands for what follows the last of them.
char_class first_class(const ruvo_node *n, char_class after);

// What follows the last child of `parent` when the children are written:
// its closing delimiter, the end of a link text, or the end of the block.
char_class class_after_children(const ruvo_node *parent);

// The last byte written; an escaped '*' or '_' is no delimiter and joins no
// run, so it counts as the backslash.
unsigned char byte_before(const text_renderer *tr);

// The last character written, or '\n' at the start of a line.
int32_t last_char(const text_renderer *tr);

// Whether `n` is an emphasis-like node (one that writes a delimiter run)
// whose first (or last) descendants down to a link are all such nodes.
// Empty text writes nothing and is passed over.
bool link_at_edge(const ruvo_node *n, bool first);

}  // namespace ruvo::cm

#endif
