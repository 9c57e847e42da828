// The table scanners and the row splitter on arbitrary bytes: results stay
// within the text, and the text (including the byte behind it, which the
// driver borrows) is unchanged afterwards.
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ext_scanners.h"
#include "ruvo-oxa-extension.h"
#include "table_row.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  std::vector<unsigned char> text(data, data + size);
  text.push_back(0xA5);  // the byte behind the text must survive every scan
  const std::vector<unsigned char> original = text;
  int32_t length = (int32_t)size;

  for (auto scanner : {_scan_table_start, _scan_table_cell, _scan_table_cell_end,
                       _scan_table_row_end}) {
    for (int32_t offset = 0; offset <= length + 1; ++offset) {
      int32_t n = _ext_scan_at(scanner, text.data(), length, offset);
      if (n < 0 || (offset > length && n != 0) || (offset <= length && n > length - offset))
        abort();
      if (text != original) abort();
    }
  }
  if (_ext_scan_at(_scan_table_start, nullptr, length, 0) != 0) abort();

  // The word-wise cell scan agrees with the byte-wise one.
  text[size] = 0;
  for (int32_t offset = 0; offset <= length; ++offset) {
    bool escaped_pipe = false;
    if (ruvo::scan_table_cell_within(text.data() + offset, text.data() + length, &escaped_pipe) !=
        _scan_table_cell(text.data() + offset))
      abort();
  }
  text[size] = original[size];

  ruvo::table_row row;
  bool is_row = ruvo::row_from_string(ruvo_get_default_mem_allocator(), text.data(), length, &row);
  if (text != original) abort();
  if (is_row) {
    std::vector<unsigned char> cell_text;
    for (uint32_t i = 0; i < row.cell_count; ++i) {
      const ruvo::table_cell &cell = row.cells[i];
      if (cell.start_offset < 0 || cell.start_offset > length) abort();
      if (cell.end_offset < -1 || cell.end_offset >= length) abort();
      if (cell.internal_offset < 0 || cell.start_offset + cell.internal_offset > length) abort();
      if (cell.text_offset < 0 || cell.text_length < 0 ||
          cell.text_offset + cell.text_length > length)
        abort();
      cell_text.resize((size_t)cell.text_length + 1);
      int32_t n = ruvo::copy_cell_text(text.data(), cell, cell_text.data());
      if (n < 0 || n > cell.text_length || memchr(cell_text.data(), 0, (size_t)n)) abort();
    }
    if (row.cell_count == 0 || row.cell_count != ruvo::row_cell_count(text.data(), length)) abort();
  } else if (row.cell_count != 0 || ruvo::row_cell_count(text.data(), length) != 0) {
    abort();
  }
  return 0;
}
