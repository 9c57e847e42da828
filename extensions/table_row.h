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

// A cell refers to the split string instead of holding a copy of its text:
// the text is copied once, into the cell node that keeps it (copy_cell_text).
struct table_cell {
  // The scanned bytes trimmed of whitespace, escaped pipes still escaped.
  int32_t text_offset;
  int32_t text_length;
  // Just past the nearest '|' before the cell's scanned text, or 0.
  int32_t start_offset;
  // The last scanned byte (trailing blanks included); one before the scan
  // position for an empty cell.
  int32_t end_offset;
  // Bytes from start_offset to the scan position.
  int32_t internal_offset;
  // Whether the text holds an escaped pipe; without one it is copied as is.
  bool escaped_pipe;
};

// Rows of up to this many cells need no allocation.
constexpr uint32_t kRowInlineCells = 16;

struct table_row {
  table_row() = default;
  table_row(const table_row &) = delete;
  table_row &operator=(const table_row &) = delete;
  ~table_row() { clear(); }
  // Back to no cells, and to the inline ones.
  void clear();
  // Whether the cells lie in the row record itself.
  bool is_inline() const { return cells == inline_cells; }

  uint32_t cell_count = 0;
  // Left to right; inline_cells until a row outgrows them, then from `mem`.
  table_cell *cells = inline_cells;
  uint32_t capacity = kRowInlineCells;
  ruvo_mem *mem = nullptr;
  table_cell inline_cells[kRowInlineCells];
};

// Splits `length` bytes of `string` into `row`, replacing its cells. False,
// with no cells, when the string is not a row or holds more than
// kMaxRowCells cells. string[length] must be writable; it is the same
// afterwards. The cells stay valid while the string is unchanged; a row that
// outgrows its inline cells takes memory from `mem` until it is cleared or
// destroyed.
bool row_from_string(ruvo_mem *mem, unsigned char *string, int32_t length, table_row *row);

// Writes the cell's text with its escaped pipes unescaped (the backslash
// goes, the '|' stays) to `out`, which has room for text_length bytes, and
// returns the number of bytes written. `string` is the split string.
int32_t copy_cell_text(const unsigned char *string, const table_cell &cell, unsigned char *out);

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
