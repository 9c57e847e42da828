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

  // The word-wise cell scan agrees with the byte-wise one, and reports an
  // escaped pipe exactly when the match holds a '|' (cell text holds no
  // other).
  text[size] = 0;
  for (int32_t offset = 0; offset <= length; ++offset) {
    bool escaped_pipe = false;
    int32_t n =
        ruvo::scan_table_cell_within(text.data() + offset, text.data() + length, &escaped_pipe);
    if (n != _scan_table_cell(text.data() + offset)) abort();
    if (escaped_pipe != (memchr(text.data() + offset, '|', (size_t)n) != nullptr)) abort();
  }
  text[size] = original[size];

  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo::table_row *row = ruvo::row_from_string(parser, text.data(), length);
  if (text != original) abort();
  if (row) {
    uint32_t cells = 0;
    for (ruvo_llist *item = row->cells; item; item = item->next, ++cells) {
      auto *cell = (ruvo::table_cell *)item->data;
      if (cell->start_offset < 0 || cell->start_offset > length) abort();
      if (cell->end_offset < -1 || cell->end_offset >= length) abort();
      if (cell->internal_offset < 0 || cell->start_offset + cell->internal_offset > length) abort();
      if ((int32_t)strlen((const char *)cell->content->ptr) != cell->content->size) abort();
    }
    if (cells != row->cell_count || cells == 0) abort();
    if (cells != ruvo::row_cell_count(text.data(), length)) abort();
  } else if (ruvo::row_cell_count(text.data(), length) != 0) {
    abort();
  }
  ruvo::free_table_row(parser->mem, row);
  ruvo_parser_free(parser);
  return 0;
}
