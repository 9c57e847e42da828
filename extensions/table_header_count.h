// The cell count of an open paragraph's content, the candidate header row
// of a table, kept up to date from one delimiter-row line to the next.
#ifndef RUVO_EXTENSIONS_TABLE_HEADER_COUNT_H
#define RUVO_EXTENSIONS_TABLE_HEADER_COUNT_H

#include <stdint.h>

#include "ruvo-oxa-extension.h"

namespace ruvo {

// Flag bit of ruvo_node.flags on a paragraph whose count is remembered.
constexpr uint16_t kHeaderCountFlag = 0x8000;
static_assert((kHeaderCountFlag & RUVO_NODE_FLAGS_EXTENSION) == kHeaderCountFlag,
              "a bit left to extensions");

struct header_count {
  uint32_t cells;  // as row_from_string would split the content; 0: no row
  int32_t length;  // of the content as a C string
};

// The count for the paragraph's content as it stands, remembered on the
// parser as the state of `self`. Only the bytes added since the last call
// are scanned, so a paragraph costs time linear in its length however often
// it is asked. Relies on the content of an open paragraph changing only by
// appends.
header_count paragraph_header_count(ruvo_syntax_extension *self, ruvo_parser *parser,
                                   ruvo_node *paragraph);

// Drops what is remembered for the paragraph (it has become something else).
void forget_header_count(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *paragraph);

}  // namespace ruvo

#endif
