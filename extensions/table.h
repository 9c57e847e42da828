// The table extension's node data and the render hooks, shared by the
// block parser (table.cc) and the renderers (table_render.cc).
#ifndef RUVO_EXTENSIONS_TABLE_H
#define RUVO_EXTENSIONS_TABLE_H

#include <stdint.h>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

namespace ruvo {

// A table may add at most this many empty cells to its short body rows per
// byte of the text it was built from (header, delimiter row and body lines).
// Real tables stay far below it; past it the table ends at the line that
// would cross it, and the rest is parsed as ordinary text. Without a bound a
// header of n columns over m one-byte lines would make n * m cells.
constexpr int64_t kTableCellsPerByte = 8;

struct table_node_data {
  uint16_t column_count;
  uint8_t *alignments;  // column_count codes: 0, 'l', 'c' or 'r'
  // For kTableCellsPerByte.
  int64_t added_cells;
  int64_t source_bytes;
};

struct table_row_data {
  uint8_t is_header;
};

inline bool is_table(const ruvo_node *node) {
  return node && (int32_t)node->type == RUVO_NODE_TABLE;
}
inline bool is_table_row(const ruvo_node *node) {
  return node && (int32_t)node->type == RUVO_NODE_TABLE_ROW;
}
inline bool is_table_cell(const ruvo_node *node) {
  return node && (int32_t)node->type == RUVO_NODE_TABLE_CELL;
}

// The data of a table node; null for other nodes and for tables made
// through the tree interface rather than by the parser.
inline table_node_data *table_data(const ruvo_node *node) {
  return is_table(node) ? (table_node_data *)node->as.opaque : nullptr;
}

// Whether the node is a header row.
inline bool is_header_row(const ruvo_node *node) {
  if (!is_table_row(node) || node->as.opaque == nullptr) return false;
  return ((const table_row_data *)node->as.opaque)->is_header != 0;
}

void html_render(ruvo_syntax_extension *self, ruvo_html_renderer *renderer, ruvo_node *node,
                 ruvo_event_type ev_type, int options);
void commonmark_render(ruvo_syntax_extension *self, ruvo_renderer *renderer, ruvo_node *node,
                       ruvo_event_type ev_type, int options);
void latex_render(ruvo_syntax_extension *self, ruvo_renderer *renderer, ruvo_node *node,
                  ruvo_event_type ev_type, int options);
void man_render(ruvo_syntax_extension *self, ruvo_renderer *renderer, ruvo_node *node,
                ruvo_event_type ev_type, int options);

}  // namespace ruvo

#endif
