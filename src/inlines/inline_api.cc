// The inline parser calls of ruvo-oxa-extension.h.
#include "inlines/inline_parser.h"

using namespace ruvo;

extern "C" {

// Points at the parser's own chunk, not a copy; its text has trailing white space already cut off.
ruvo_chunk *ruvo_inline_parser_get_chunk(ruvo_inline_parser *parser) {
  return parser ? &parser->input : nullptr;
}

int ruvo_inline_parser_get_offset(ruvo_inline_parser *parser) { return parser ? parser->pos : 0; }

// Clamps to [0, input.len]: for 10 bytes of input, -3 becomes 0 and 12 becomes 10. After a
// match-inline hook returns null, try_extensions puts the offset back at the trigger byte.
void ruvo_inline_parser_set_offset(ruvo_inline_parser *parser, int offset) {
  if (parser == nullptr) return;
  if (offset < 0) offset = 0;
  if (offset > parser->input.len) offset = parser->input.len;
  parser->pos = offset;
}

int ruvo_inline_parser_get_line(ruvo_inline_parser *parser) {
  if (parser == nullptr) return 0;
  int line, column;
  locate(parser, parser->pos, &line, &column);
  return line;
}

// Counts bytes from the line's first column: 4 bytes into a line that starts at column 3 gives 7.
int ruvo_inline_parser_get_column(ruvo_inline_parser *parser) {
  if (parser == nullptr) return 0;
  int line, column;
  locate(parser, parser->pos, &line, &column);
  return column;
}

int ruvo_inline_parser_in_bracket(ruvo_inline_parser *parser, int image) {
  if (parser == nullptr) return 0;
  // Links are counted by active openers, since an opener below link_floor can no longer form a
  // link.
  return image ? parser->open_images > 0 : parser->active_links > 0;
}

// Moves the offset past the run as well as measuring it. Output pointers may be null; each then
// gets its own throwaway slot.
int ruvo_inline_parser_scan_delimiters(ruvo_inline_parser *parser, int max_delims,
                                       unsigned char c, int *can_open, int *can_close,
                                       int *punct_before, int *punct_after) {
  if (parser == nullptr) return 0;
  int unused[4];
  return scan_delimiters(parser, max_delims, c, can_open ? can_open : &unused[0],
                         can_close ? can_close : &unused[1],
                         punct_before ? punct_before : &unused[2],
                         punct_after ? punct_after : &unused[3]);
}

void ruvo_inline_parser_push_delimiter(ruvo_inline_parser *parser, unsigned char c, int can_open,
                                       int can_close, ruvo_node *inl_text) {
  // Pairing edits the delimiter's text node: there is none to push without.
  if (parser == nullptr || inl_text == nullptr) return;
  // The length comes from the node's literal, so that must be set before the push; the position is
  // the current offset.
  push_delimiter(parser, c, can_open != 0, can_close != 0, inl_text, parser->pos,
                 inl_text->as.literal.len);
}

void ruvo_inline_parser_remove_delimiter(ruvo_inline_parser *parser, ruvo_delimiter *delim) {
  if (parser && delim) remove_delimiter(parser, delim);
}

// Top of the stack, the newest delimiter; null when the stack is empty.
ruvo_delimiter *ruvo_inline_parser_get_last_delimiter(ruvo_inline_parser *parser) {
  return parser ? parser->last_delim : nullptr;
}

}  // extern "C"
