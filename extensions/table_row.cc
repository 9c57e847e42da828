// Row splitting: one loop over the table scanners, shared by the builder of
// cells and by the counters that only need to know how many there are.
#include "table_row.h"

#include <string.h>

#include "ext_scanners.h"

namespace ruvo {
namespace {

// Ends the text at `length` for the scanners while the split runs, as
// _ext_scan_at would for each scan, and restores the byte afterwards.
class PlantedEnd {
 public:
  PlantedEnd(unsigned char *string, int32_t length) : at_(string + length), saved_(*at_) {
    *at_ = 0;
  }
  ~PlantedEnd() { *at_ = saved_; }
  PlantedEnd(const PlantedEnd &) = delete;
  PlantedEnd &operator=(const PlantedEnd &) = delete;

 private:
  unsigned char *at_;
  unsigned char saved_;
};

// The split loop. `on_cell(p, c, sep, escaped_pipe)` is called for each
// cell, with its scan position, scanned length, the length of the separator
// behind it (0 for none) and whether its text holds an escaped pipe. The
// caller has planted the end at `length`.
template <class OnCell>
void split_run(const unsigned char *s, int32_t length, int32_t stop, split_cursor *cur,
               OnCell &&on_cell) {
  const unsigned char *end = s + length;
  int32_t p = cur->position;
  if (!cur->started) {
    // A leading '|' with its blanks makes no cell.
    p = _scan_table_cell_end(s);
    cur->started = true;
  }
  while (p < stop) {
    bool escaped_pipe = false;
    int32_t c = scan_table_cell_within(s + p, end, &escaped_pipe);
    int32_t sep = _scan_table_cell_end(s + p + c);
    if (c || sep) {
      if (cur->cells == kMaxRowCells) {
        cur->failed = true;
        break;
      }
      on_cell(p, c, sep, escaped_pipe);
      ++cur->cells;
      p += c + sep;
      if (sep) continue;
    }
    int32_t r = _scan_table_row_end(s + p);
    p += r;
    // Neither cell text, separator nor row end: a byte no row may hold.
    if (c == 0 && r == 0) {
      cur->failed = true;
      break;
    }
  }
  cur->position = p;
}

// The whitespace that trimming removes; LF and CR never occur in cell text.
inline bool is_trimmed(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void grow_cells(table_row *row) {
  uint32_t capacity = row->capacity * 2;
  if (capacity > kMaxRowCells) capacity = kMaxRowCells;
  auto *cells = (table_cell *)row->mem->realloc(
      row->is_inline() ? nullptr : row->cells, capacity * sizeof(table_cell));
  if (row->is_inline())
    memcpy(cells, row->inline_cells, sizeof row->inline_cells);
  row->cells = cells;
  row->capacity = capacity;
}

}  // namespace

void table_row::clear() {
  if (!is_inline()) mem->free(cells);
  cells = inline_cells;
  capacity = kRowInlineCells;
  cell_count = 0;
}

void split_count(unsigned char *string, int32_t length, int32_t stop, split_cursor *cursor) {
  if (cursor->failed) return;
  PlantedEnd end(string, length);
  split_run(string, length, stop, cursor, [](int32_t, int32_t, int32_t, bool) {});
}

uint32_t row_cell_count(unsigned char *string, int32_t length) {
  split_cursor cursor{};
  split_count(string, length, length, &cursor);
  return cursor.failed ? 0 : cursor.cells;
}

bool row_from_string(ruvo_mem *mem, unsigned char *string, int32_t length, table_row *row) {
  row->clear();
  row->mem = mem;
  // The last '|' before the current cell, escaped or not: that of the
  // separator behind the cell before, unless no separator followed it; then
  // its text may hold a nearer one. Nothing else between cells is a '|'.
  int32_t last_pipe = -1;
  split_cursor cursor{};
  {
    PlantedEnd end(string, length);
    if (string[0] == '|') last_pipe = 0;
    auto add = [&](int32_t p, int32_t c, int32_t sep, bool escaped_pipe) {
      if (row->cell_count == row->capacity) grow_cells(row);
      table_cell &cell = row->cells[row->cell_count++];
      int32_t from = p, to = p + c;
      while (from < to && is_trimmed(string[from])) ++from;
      while (to > from && is_trimmed(string[to - 1])) --to;
      cell.text_offset = from;
      cell.text_length = to - from;
      cell.start_offset = last_pipe + 1;
      cell.end_offset = p + c - 1;
      cell.internal_offset = p - cell.start_offset;
      cell.escaped_pipe = escaped_pipe;
      if (sep) {
        last_pipe = p + c;
      } else if (escaped_pipe) {
        for (int32_t i = p + c - 1;; --i) {
          if (string[i] == '|') {
            last_pipe = i;
            break;
          }
        }
      }
    };
    split_run(string, length, length, &cursor, add);
  }
  if (cursor.failed || cursor.cells == 0) {
    row->clear();
    return false;
  }
  return true;
}

int32_t copy_cell_text(const unsigned char *string, const table_cell &cell, unsigned char *out) {
  const unsigned char *from = string + cell.text_offset;
  const unsigned char *end = from + cell.text_length;
  if (!cell.escaped_pipe) {
    memcpy(out, from, (size_t)cell.text_length);
    return cell.text_length;
  }
  unsigned char *w = out;
  // Every '|' in cell text is an escaped one; the backslash before it goes.
  for (const unsigned char *search = from; search < end;) {
    const unsigned char *bar = (const unsigned char *)memchr(search, '|', (size_t)(end - search));
    if (bar == nullptr) break;
    if (bar > from && bar[-1] == '\\') {
      memcpy(w, from, (size_t)(bar - 1 - from));
      w += bar - 1 - from;
      from = bar;
    }
    search = bar + 1;
  }
  memcpy(w, from, (size_t)(end - from));
  w += end - from;
  return (int32_t)(w - out);
}

}  // namespace ruvo
