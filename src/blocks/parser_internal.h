// The block parser's state. Extensions see only the ruvo_parser prefix.
#ifndef RUVO_BLOCKS_PARSER_INTERNAL_H
#define RUVO_BLOCKS_PARSER_INTERNAL_H

#include "ruvo-oxa-extension.h"
#include "core/references.h"

struct ruvo_parser_impl {
  ruvo_parser base;  // the allocator; must stay first

  ruvo::refmap *refmap;
  ruvo_node *root;
  ruvo_node *current;
  int line_number;
  ruvo_bufsize_t offset;
  ruvo_bufsize_t column;
  ruvo_bufsize_t first_nonspace;
  ruvo_bufsize_t first_nonspace_column;
  ruvo_bufsize_t thematic_break_kill_pos;
  int indent;
  bool blank;
  bool partially_consumed_tab;
  ruvo_strbuf curline;
  ruvo_bufsize_t last_line_length;
  ruvo_strbuf linebuf;
  int options;
  bool last_buffer_ended_with_cr;
  int64_t total_bytes;  // input fed so far, for the limits that keep work linear

  ruvo_llist *syntax_extensions;         // attached, in attachment order
  ruvo_llist *inline_syntax_extensions;  // the attached ones with a match-inline hook
  // For each byte, the first attached extension whose special characters
  // include it (nullptr: none). The inline parser stops at these bytes.
  ruvo_syntax_extension *inline_char_owner[256];
};

inline ruvo_parser_impl *parser_impl(ruvo_parser *p) { return (ruvo_parser_impl *)p; }

#endif
