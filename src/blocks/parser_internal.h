// The block parser's state. Extensions see only the ruvo_parser prefix of
// its parse context.
#ifndef RUVO_BLOCKS_PARSER_INTERNAL_H
#define RUVO_BLOCKS_PARSER_INTERNAL_H

#include "ruvo-oxa-extension.h"
#include "core/references.h"
#include "inlines/parse_context.h"

struct ruvo_parser_impl : ruvo::parse_context {
  ruvo::refmap *refmap;
  ruvo_node *root;
  int line_number;

  // The line being processed, with its line ending (every line has one; the
  // last line of the input gets a LF), and its length without the ending.
  const unsigned char *line;
  ruvo_bufsize_t line_len;
  ruvo_bufsize_t content_len;

  ruvo_bufsize_t offset;
  ruvo_bufsize_t column;  // tab-expanded, 0-based, of `offset`
  // The first byte at or after `offset` that is not a space or tab, and its
  // column; still valid while it is not behind `offset` (-1: not computed).
  ruvo_bufsize_t first_nonspace;
  ruvo_bufsize_t first_nonspace_column;
  // The column at which indent and blank were last found (-1: not yet on
  // this line). Each column of a line belongs to one place in it, a tab
  // partly consumed included.
  ruvo_bufsize_t indent_column;
  // A scan for a thematic break failed here; one that starts on an earlier
  // byte of this line would fail here too.
  ruvo_bufsize_t thematic_break_kill_pos;
  int indent;
  bool blank;
  bool partially_consumed_tab;
  // The deepest open block is a paragraph and no container started on this
  // line, so the line may be a lazy continuation.
  bool maybe_lazy;
  bool finishing;
  ruvo_bufsize_t last_line_length;  // of the previous line, without its ending
  // A copy of the line: NUL-terminated, NUL bytes or invalid UTF-8 replaced.
  ruvo_strbuf curline;
  // A NUL follows the line's ending. Lines are read in place from the fed
  // buffer; block hooks read up to the NUL, so a line is copied (once) when
  // one is about to be asked.
  bool line_terminated;
  ruvo_strbuf linebuf;  // an unfinished line, collected across feeds
  bool last_buffer_ended_with_cr;  // linebuf holds a line ended by that CR
  // Bytes of a byte order mark read at the start of the document and held
  // back until it is whole or turns out to be text; -1 past the start.
  int8_t bom_matched;
  int64_t total_bytes;  // input fed so far, for the limits that keep work linear
  // Why a feed or the finish failed; from then on the parser only frees.
  ruvo_error error;

  // The open blocks from the root down; open[i + 1] is the last child of
  // open[i], and the last one is the parser's current block.
  ruvo_node **open;
  int32_t open_count;
  int32_t open_cap;
  // open[1 .. blank_run] are lists and items with content: a blank line
  // continues all of them, so it need not visit them one by one.
  int32_t blank_run;
  // The open block marked as ending with a blank line on the last line that
  // was blank; the only open block that can carry the mark.
  ruvo_node *blank_holder;
  int32_t fence_length;  // of the open fenced code block (its node keeps 8 bits)
  // Content line columns of the open paragraph, copied to it when it closes.
  ruvo_node *para_owner;
  int32_t *para_columns;
  int32_t para_count;
  int32_t para_cap;
};

// The parser is its parse context, whose first member is the ruvo_parser.
inline ruvo_parser_impl *parser_impl(ruvo_parser *p) {
  return static_cast<ruvo_parser_impl *>(reinterpret_cast<ruvo::parse_context *>(p));
}

#endif
