// The inline parser's state, shared by the files of src/inlines. Extensions
// see it only through the ruvo_inline_parser_* calls.
#ifndef RUVO_INLINES_INLINE_PARSER_H
#define RUVO_INLINES_INLINE_PARSER_H

#include <stdint.h>

#include "core/references.h"
#include "inlines/byte_scan.h"
#include "inlines/parse_context.h"
#include "syntax/html_tag_tokenizer.h"
#include "ruvo-oxa-extension.h"

namespace ruvo {

// A delimiter run on the stack. `seq` grows from the bottom of the stack to
// the top, so "pushed after X" survives the removal of X.
struct delimiter_entry {
  ruvo_delimiter d;  // first: extensions get &d
  uint32_t seq;
  bool on_heap;  // else one of the parser's local_delims
};

inline uint32_t delim_seq(const ruvo_delimiter *d) {
  return reinterpret_cast<const delimiter_entry *>(d)->seq;
}

// An opening '[' or '![' waiting for its ']'.
struct bracket {
  ruvo_node *inl_text;      // the "[" or "![" text node
  ruvo_node *text_before;   // the text node that text could extend before it
  ruvo_bufsize_t position;  // just after the opener
  uint32_t delim_seq;       // delimiters above this were pushed inside the brackets
  bool image;
  bool bracket_after;  // another bracket opened inside: no shortcut reference
};

// Room in the parser's own storage for the first entries of its stacks,
// which is all most blocks need.
constexpr int kLocalEntries = 16;

}  // namespace ruvo

struct ruvo_inline_parser {
  ruvo_mem *mem;
  ruvo::parse_context *context;
  ruvo::refmap *refmap;
  ruvo_node *block;
  ruvo_chunk input;  // the block's content without trailing white space; borrowed
  ruvo_bufsize_t pos;
  // Literal text from here up to pos is not yet in a node.
  ruvo_bufsize_t text_start;
  // The last text node appended, which text that follows it directly in the
  // input may extend instead of making a node of its own.
  ruvo_node *last_text;
  // A text literal that is more than a copy of input bytes (a decoded
  // reference, what an extension made) may hold a byte that a postprocess
  // hook looks for and the input lacks.
  bool text_from_elsewhere;
  // The text scan stops at the built-in bytes and at those that extensions
  // with a match-inline hook claimed, the bytes with a mask here (see
  // parse_context).
  const uint8_t *claimed;
#if defined(RUVO_NIBBLE_SCAN)
  // The bytes the text scan stops at, when they fit, the processor can and
  // the input is long enough; else null.
  const ruvo::nibble_set *stop_set;
#endif

  // Source positions: content line i is source line start_line + i and its
  // first byte is at column line_columns[i] (one line: base_column).
  int start_line;
  int base_column;
  const int32_t *line_columns;
  int32_t line_count;
  int32_t *line_starts;  // offsets of the lines found so far; filled on demand
  int32_t lines_known;
  bool lines_complete;
  // The line of the last position asked for: offsets [loc_start, loc_next)
  // are on source line loc_line, loc_start at column loc_column.
  int32_t loc_index;
  ruvo_bufsize_t loc_start;
  ruvo_bufsize_t loc_next;
  int loc_line;
  int loc_column;

  // Delimiter stack (newest on top) and entries kept for reuse; entries
  // come from local_delims first.
  ruvo_delimiter *last_delim;
  ruvo::delimiter_entry *free_delims;
  uint32_t next_seq;
  int32_t local_delims_used;
  ruvo::delimiter_entry local_delims[ruvo::kLocalEntries];
  // Characters of extension delimiters seen so far, ext_chars[0..ext_count):
  // few, as few extensions claim delimiter characters.
  int ext_count;
  unsigned char ext_chars[256];

  // Bracket stack, in local_brackets until it outgrows them. Link openers
  // below link_floor are inactive (a link cannot contain a link); image
  // openers stay active.
  ruvo::bracket *brackets;
  int32_t bracket_count;
  int32_t bracket_capacity;
  int32_t link_floor;
  int32_t active_links;
  int32_t open_images;
  ruvo::bracket local_brackets[ruvo::kLocalEntries];

  // Code spans: backtick_last[n] is the start of the last run of exactly n
  // backticks in [backtick_from, backtick_scanned), or -1. The array starts
  // in local_backticks.
  int32_t *backtick_last;
  int32_t backtick_capacity;
  ruvo_bufsize_t backtick_from;
  ruvo_bufsize_t backtick_scanned;
  int32_t local_backticks[ruvo::kLocalEntries];

  // Raw HTML: where searches for a terminator failed.
  ruvo::html_scan_memo html_memo;

  ruvo_strbuf scratch;
};

namespace ruvo {

// ---- inline_parser.cc: positions, text, nodes --------------------------

// Moves the line cache to the line that holds `pos`.
void find_line(ruvo_inline_parser *s, ruvo_bufsize_t pos);

// The 1-based source line and column of byte `pos` of the input.
inline void locate(ruvo_inline_parser *s, ruvo_bufsize_t pos, int *line, int *column) {
  if (pos < s->loc_start || pos >= s->loc_next) find_line(s, pos);
  *line = s->loc_line;
  *column = s->loc_column + (pos - s->loc_start);
}

inline void set_start(ruvo_inline_parser *s, ruvo_node *n, ruvo_bufsize_t pos) {
  locate(s, pos, &n->start_line, &n->start_column);
}
// `pos` is the node's last byte.
inline void set_end(ruvo_inline_parser *s, ruvo_node *n, ruvo_bufsize_t pos) {
  locate(s, pos, &n->end_line, &n->end_column);
}

// Text [start, end) that follows the block's other children: the last
// text node takes it when it ends where the text begins, else a new one.
void add_text(ruvo_inline_parser *s, ruvo_bufsize_t start, ruvo_bufsize_t end);
// Puts the pending text [text_start, end) into a text node and moves
// text_start to `end`. Inlined: most calls find no text pending.
inline void flush_text(ruvo_inline_parser *s, ruvo_bufsize_t end) {
  ruvo_bufsize_t start = s->text_start;
  s->text_start = end;
  if (end > start) add_text(s, start, end);
}
// Appends a node spanning input bytes [start, end) to the block.
ruvo_node *append_inline(ruvo_inline_parser *s, uint16_t type, ruvo_bufsize_t start,
                         ruvo_bufsize_t end);
// A text node borrowing input bytes [start, end), appended to the block.
ruvo_node *append_text_node(ruvo_inline_parser *s, ruvo_bufsize_t start, ruvo_bufsize_t end);
// The same in a record with room to turn into a link, an image or emphasis
// in place: the text of a bracket opener or of a delimiter run.
ruvo_node *append_delimiter_text(ruvo_inline_parser *s, ruvo_bufsize_t start, ruvo_bufsize_t end);
// The same text node, appended to `parent` instead.
void append_text_to(ruvo_inline_parser *s, ruvo_node *parent, ruvo_bufsize_t start,
                    ruvo_bufsize_t end);

// Grows `array`, of which `used` bytes are in use, to `size` bytes. An array
// still in the parser's own storage `local` moves to the heap.
void *grow_array(ruvo_inline_parser *s, void *array, const void *local, size_t used, size_t size);

// Moves `first` and its following siblings up to `stop` (exclusive; NULL:
// to the end) to the end of `parent`'s children.
void move_siblings(ruvo_node *first, ruvo_node *stop, ruvo_node *parent);
// Links the detached `node` right after `anchor`.
void insert_after(ruvo_node *anchor, ruvo_node *node);

// ---- one construct each ----------------------------------------------------

// line_breaks.cc. At a line ending: a soft or (two spaces before it) hard break.
void handle_newline(ruvo_inline_parser *s);
// Appends a break node from `start` to the line ending at s->pos, then
// consumes the line ending and the next line's leading spaces and tabs.
void emit_line_break(ruvo_inline_parser *s, ruvo_bufsize_t start, bool hard);

// escape.cc. At '\\'.
void handle_backslash(ruvo_inline_parser *s);
// entity.cc. At '&'.
void handle_entity(ruvo_inline_parser *s);
// code_span.cc. At '`'.
void handle_backticks(ruvo_inline_parser *s);
// autolink_angle.cc. At '<': <URI> or <e-mail>; false when neither.
bool parse_angle_autolink(ruvo_inline_parser *s);
// raw_html.cc. At '<': a tag, comment, processing instruction, declaration
// or CDATA section; false when none.
bool parse_raw_html(ruvo_inline_parser *s);

// brackets.cc. At '[' (image false) or "![" (image true), and at ']'.
void handle_open_bracket(ruvo_inline_parser *s, bool image);
void handle_close_bracket(ruvo_inline_parser *s);
inline bool bracket_active(const ruvo_inline_parser *s, int32_t index) {
  return s->brackets[index].image || index >= s->link_floor;
}

// emphasis.cc. At '*' or '_'.
void handle_delimiter_run(ruvo_inline_parser *s, unsigned char c);
// Measures the run of `c` at s->pos (at most max_delims bytes), moves past
// it and judges its flanking.
int scan_delimiters(ruvo_inline_parser *s, int max_delims, unsigned char c, int *can_open,
                    int *can_close, int *punct_before, int *punct_after);
ruvo_delimiter *push_delimiter(ruvo_inline_parser *s, unsigned char c, bool can_open,
                               bool can_close, ruvo_node *inl_text, ruvo_bufsize_t position,
                               ruvo_bufsize_t length);
void remove_delimiter(ruvo_inline_parser *s, ruvo_delimiter *d);
// Pairs the delimiters pushed after sequence number `bottom` and removes
// them all from the stack.
void pair_delimiters(ruvo_inline_parser *s, uint32_t bottom);
inline void process_emphasis(ruvo_inline_parser *s, uint32_t bottom) {
  if (s->last_delim && delim_seq(s->last_delim) > bottom) pair_delimiters(s, bottom);
}

// link_destination.cc. Scanners over input bytes; each returns the offset
// just past what it recognised, or -1.
// A destination "<...>" or a run with balanced parentheses; a plain run
// may be empty (the result is then `pos`). *needs_decoding tells whether it
// holds a backslash or '&', which the destination's value may not keep.
ruvo_bufsize_t scan_link_destination(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos,
                                     bool *needs_decoding);
// A title in "", '' or ().
ruvo_bufsize_t scan_link_title(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos);
// A label "[...]" of at most kMaxLinkLabel bytes without unescaped brackets.
ruvo_bufsize_t scan_link_label(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos);

// Longest link label, in bytes between the brackets.
constexpr ruvo_bufsize_t kMaxLinkLabel = 999;

}  // namespace ruvo

#endif
