// The inline parser calls of ruvo-oxa-extension.h.
#include "inlines/inline_parser.h"

using namespace ruvo;

extern "C" {

// Gives extension hooks access to the parser state: the input, the offset, the line and column,
// the brackets and the delimiter stack. A match hook called from try_extensions reads and moves
// the same pos that the inline loop uses, so the offset it leaves behind together with a node is
// where scanning resumes.
ruvo_chunk *ruvo_inline_parser_get_chunk(ruvo_inline_parser *parser) { return &parser->input; }

int ruvo_inline_parser_get_offset(ruvo_inline_parser *parser) { return parser->pos; }

void ruvo_inline_parser_set_offset(ruvo_inline_parser *parser, int offset) {
  if (offset < 0) offset = 0;
  // An offset equal to the length is allowed and ends the inline loop.
  if (offset > parser->input.len) offset = parser->input.len;
  parser->pos = offset;
}

int ruvo_inline_parser_get_line(ruvo_inline_parser *parser) {
  int line, column;
  locate(parser, parser->pos, &line, &column);
  return line;
}

int ruvo_inline_parser_get_column(ruvo_inline_parser *parser) {
  int line, column;
  locate(parser, parser->pos, &line, &column);
  return column;
}

int ruvo_inline_parser_in_bracket(ruvo_inline_parser *parser, int image) {
  return image ? parser->open_images > 0 : parser->active_links > 0;
}

int ruvo_inline_parser_scan_delimiters(ruvo_inline_parser *parser, int max_delims,
                                       unsigned char c, int *can_open, int *can_close,
                                       int *punct_before, int *punct_after) {
  return scan_delimiters(parser, max_delims, c, can_open, can_close, punct_before, punct_after);
}

void ruvo_inline_parser_push_delimiter(ruvo_inline_parser *parser, unsigned char c, int can_open,
                                       int can_close, ruvo_node *inl_text) {
  ruvo_bufsize_t length = inl_text ? inl_text->as.literal.len : 0;
  push_delimiter(parser, c, can_open != 0, can_close != 0, inl_text, parser->pos, length);
}

// The entry goes to the free list and the next push may reuse it, so the pointer must not be used
// afterwards.
void ruvo_inline_parser_remove_delimiter(ruvo_inline_parser *parser, ruvo_delimiter *delim) {
  remove_delimiter(parser, delim);
}

ruvo_delimiter *ruvo_inline_parser_get_last_delimiter(ruvo_inline_parser *parser) {
  return parser->last_delim;
}

}  // extern "C"
