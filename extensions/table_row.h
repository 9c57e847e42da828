// Splitting text into the cells of one pipe-table row.
//
// A row is consumed completely as an optional leading separator ('|' with
// its blanks), then cells, each followed by a separator or by a row end
// (blanks and a line ending). Several lines split as one row: a row end
// between cells does not stop the split, and a '|' that begins a later line
// makes an empty cell.
#ifndef RUVO_EXTENSIONS_TABLE_ROW_H
#define RUVO_EXTENSIONS_TABLE_ROW_H

#include <stdint.h>

#include "ruvo-oxa-extension.h"

namespace ruvo {

// More cells than this make no row, so that 16-bit counts never wrap.
constexpr uint32_t kMaxRowCells = 65535;

struct table_cell {
  // Unescaped and trimmed text; NUL-terminated.
  ruvo_strbuf *content;
  // Just past the nearest '|' before the cell's scanned text, or 0.
  int32_t start_offset;
  // The last scanned byte (trailing blanks included); one before the scan
  // position for an empty cell.
  int32_t end_offset;
  // Bytes from start_offset to the scan position.
  int32_t internal_offset;
};

struct table_row {
  uint16_t cell_count;
  ruvo_llist *cells;  // of table_cell, left to right; owned
};

// The cells of `length` bytes of `string`, or null when the string is not a
// row or holds more than kMaxRowCells cells. string[length] must be writable;
// it is the same afterwards. Memory comes from the parser's allocator.
table_row *row_from_string(ruvo_parser *parser, unsigned char *string, int32_t length);
void free_table_row(ruvo_mem *mem, table_row *row);
void free_table_cell(ruvo_mem *mem, void *cell);

// Frees its row when the scope ends, also when a failed allocation leaves
// the scope.
struct row_owner {
  ruvo_mem *mem;
  table_row *row;
  ~row_owner() { free_table_row(mem, row); }
};

// A split in progress, for counting cells without building them.
struct split_cursor {
  int32_t position;
  uint32_t cells;
  bool started;  // the leading separator has been skipped
  bool failed;   // the text is not a row, whatever follows
};

// Runs the split of `string` (scans end at `length`) from the cursor until
// its position reaches `stop` or the split fails. `stop` must be `length` or
// just past a line feed: no match crosses a line feed, so a cursor stopped
// there stays valid when more lines are appended to the text.
void split_count(unsigned char *string, int32_t length, int32_t stop, split_cursor *cursor);

// The number of cells row_from_string would give, 0 for no row.
uint32_t row_cell_count(unsigned char *string, int32_t length);

}  // namespace ruvo

#endif
