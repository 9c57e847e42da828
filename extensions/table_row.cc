// Row splitting: one loop over the table scanners, shared by the builder of
// cells and by the counters that only need to know how many there are.
#include "table_row.h"

#include "ext_scanners.h"

namespace ruvo {
namespace {

// Ends the text at `length` for the scanners while the split runs, as
// _ext_scan_at would for each scan, and restores the byte afterwards.
class planted_end {
 public:
  planted_end(unsigned char *string, int32_t length) : at_(string + length), saved_(*at_) {
    *at_ = 0;
  }
  ~planted_end() { *at_ = saved_; }
  planted_end(const planted_end &) = delete;
  planted_end &operator=(const planted_end &) = delete;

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

// Fills the list item `item` with a cell. Each allocation is linked to what
// the row owns before the next, so that a failure leaves nothing unowned.
void make_cell(ruvo_mem *mem, ruvo_llist *item, const unsigned char *string, int32_t p,
               int32_t c, bool escaped_pipe, int32_t last_pipe) {
  table_cell *cell = (table_cell *)ruvo_mem_calloc(mem, 1, sizeof(table_cell));
  item->data = cell;
  ruvo_strbuf *content = (ruvo_strbuf *)ruvo_mem_calloc(mem, 1, sizeof(ruvo_strbuf));
  cell->content = content;
  ruvo_strbuf_init(mem, content, c + 1);
  ruvo_strbuf_put(content, string + p, c);
  ruvo_strbuf_putc(content, 0);
  // Only an escaped pipe changes: the '|' stays, its backslash goes. The NUL
  // behind the text lets the test look one byte past it. Text the scan found
  // no escaped pipe in stays as it is.
  int32_t i = c;
  if (escaped_pipe) {
    unsigned char *b = content->ptr;
    i = 0;
    for (int32_t j = 0; j < c; ++i, ++j) {
      if (b[j] == '\\' && b[j + 1] == '|') ++j;
      b[i] = b[j];
    }
  }
  ruvo_strbuf_truncate(content, i);
  ruvo_strbuf_trim(content);
  cell->start_offset = last_pipe + 1;
  cell->end_offset = p + c - 1;
  cell->internal_offset = p - cell->start_offset;
}

}  // namespace

void split_count(unsigned char *string, int32_t length, int32_t stop, split_cursor *cursor) {
  if (cursor->failed) return;
  planted_end end(string, length);
  split_run(string, length, stop, cursor, [](int32_t, int32_t, int32_t, bool) {});
}

uint32_t row_cell_count(unsigned char *string, int32_t length) {
  split_cursor cursor{};
  split_count(string, length, length, &cursor);
  return cursor.failed ? 0 : cursor.cells;
}

table_row *row_from_string(ruvo_parser *parser, unsigned char *string, int32_t length) {
  ruvo_mem *mem = parser->mem;
  row_owner made{mem, (table_row *)ruvo_mem_calloc(mem, 1, sizeof(table_row))};
  table_row *row = made.row;
  ruvo_llist *tail = nullptr;
  // The last '|' before the current cell, escaped or not: that of the
  // separator behind the cell before, unless no separator followed it; then
  // its text may hold a nearer one. Nothing else between cells is a '|'.
  int32_t last_pipe = -1;
  split_cursor cursor{};
  {
    planted_end end(string, length);
    if (string[0] == '|') last_pipe = 0;
    auto add = [&](int32_t p, int32_t c, int32_t sep, bool escaped_pipe) {
      // Appended behind the tail: ruvo_llist_append walks the whole list.
      ruvo_llist *item = ruvo_llist_append(mem, nullptr, nullptr);
      if (tail)
        tail->next = item;
      else
        row->cells = item;
      tail = item;
      make_cell(mem, item, string, p, c, escaped_pipe, last_pipe);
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
  row->cell_count = (uint16_t)cursor.cells;
  if (cursor.failed || cursor.cells == 0) return nullptr;
  made.row = nullptr;
  return row;
}

void free_table_cell(ruvo_mem *mem, void *data) {
  table_cell *cell = (table_cell *)data;
  if (cell == nullptr) return;
  if (cell->content) {
    ruvo_strbuf_free(cell->content);
    mem->free(cell->content);
  }
  mem->free(cell);
}

void free_table_row(ruvo_mem *mem, table_row *row) {
  if (row == nullptr) return;
  ruvo_llist_free_full(mem, row->cells, free_table_cell);
  mem->free(row);
}

}  // namespace ruvo
