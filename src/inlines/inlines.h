// Entry points of the inline parser for the block parser.
#ifndef RUVO_INLINES_INLINES_H
#define RUVO_INLINES_INLINES_H

#include "core/references.h"
#include "inlines/parse_context.h"

namespace ruvo {

// Parses the string content of `block` into inline children. Source
// positions: content line i stands on source line block->start_line + i; its
// first byte is at column block->line_columns[i] when line_columns is set,
// else (one line) at block->start_column + block->internal_offset.
// Text literals may borrow from block->content, which the caller keeps
// alive for the life of the document.
void parse_inlines(parse_context *context, ruvo_node *block, refmap *refmap);

// Parses one link reference definition at the start of `input`. On success
// adds it to `refmap` and returns the bytes consumed (through the end of its
// last line); otherwise returns 0 and adds nothing.
ruvo_bufsize_t parse_reference_inline(const ruvo_chunk *input, refmap *refmap);

}  // namespace ruvo

#endif
