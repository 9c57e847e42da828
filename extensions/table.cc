// Pipe tables, block level: a paragraph followed by a delimiter row with as
// many cells becomes a table with a header row; each following line whose
// text splits into cells adds a body row. Also the node rules and the
// exported node types and accessors.
#include <string.h>

#include "ext_scanners.h"
#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"
#include "table.h"
#include "table_header_count.h"
#include "table_row.h"

extern "C" {
int32_t RUVO_NODE_TABLE = 0;
int32_t RUVO_NODE_TABLE_ROW = 0;
int32_t RUVO_NODE_TABLE_CELL = 0;
}

namespace ruvo {
namespace {

// ---- Opening a table ------------------------------------------------------

uint8_t alignment_of(const ruvo_strbuf *text) {
  if (text->size == 0) return 0;
  bool left = text->ptr[0] == ':';
  bool right = text->ptr[text->size - 1] == ':';
  if (left && right) return 'c';
  if (left) return 'l';
  if (right) return 'r';
  return 0;
}

table_row_data *new_row_data(ruvo_mem *mem, uint8_t is_header) {
  table_row_data *data = (table_row_data *)ruvo_mem_calloc(mem, 1, sizeof(table_row_data));
  data->is_header = is_header;
  return data;
}

// Moves the parser's offset onto the line's last byte, its line feed.
void consume_line(ruvo_parser *parser, unsigned char *line, int length) {
  ruvo_parser_advance_offset(parser, (const char *)line,
                             length - 1 - ruvo_parser_get_offset(parser), 0);
}

ruvo_node *add_cell(ruvo_parser *parser, ruvo_syntax_extension *self, ruvo_node *row,
                    const table_cell *cell, int start_column) {
  ruvo_node *node = ruvo_parser_add_child(parser, row, (ruvo_node_type)RUVO_NODE_TABLE_CELL,
                                          cell->start_offset + start_column);
  node->internal_offset = cell->internal_offset;
  node->end_column = cell->end_offset + start_column;
  // Without a copy: the split's text is the parser's, as the node is.
  ruvo_node_take_string_content(node, cell->content);
  ruvo_node_set_syntax_extension(node, self);
  return node;
}

// Apart, as is add_body_row, so that the hook returns for the lines that
// open nothing, most of them, without the setup of either.
__attribute__((noinline)) ruvo_node *open_table(ruvo_syntax_extension *self, ruvo_parser *parser,
                                                ruvo_node *paragraph, unsigned char *line,
                                                int length) {
  int fns = ruvo_parser_get_first_nonspace(parser);
  if (_ext_scan_at(_scan_table_start, line, length, fns) == 0) return paragraph;

  header_count header = paragraph_header_count(self, parser, paragraph);
  if (header.cells == 0) return paragraph;

  ruvo_mem *mem = parser->mem;
  ruvo_arena_push();
  row_owner delimiter{mem, row_from_string(parser, line + fns, length - fns)};
  if (delimiter.row == nullptr || delimiter.row->cell_count != header.cells) {
    free_table_row(mem, delimiter.row);
    delimiter.row = nullptr;
    ruvo_arena_pop();
    return paragraph;
  }
  // A nonzero pop took the split with it.
  if (ruvo_arena_pop()) {
    delimiter.row = nullptr;
    delimiter.row = row_from_string(parser, line + fns, length - fns);
  }

  if (!ruvo_node_set_type(paragraph, (ruvo_node_type)RUVO_NODE_TABLE)) return paragraph;
  forget_header_count(self, parser, paragraph);
  ruvo_node *table = paragraph;
  ruvo_node_set_syntax_extension(table, self);
  table_node_data *data = (table_node_data *)ruvo_mem_calloc(mem, 1, sizeof(table_node_data));
  table->as.opaque = data;
  data->column_count = (uint16_t)header.cells;
  data->source_bytes = (int64_t)header.length + (length - fns);

  uint8_t *alignments = (uint8_t *)ruvo_mem_calloc(mem, data->column_count, 1);
  data->alignments = alignments;
  uint16_t i = 0;
  for (ruvo_llist *it = delimiter.row->cells; it; it = it->next, ++i)
    alignments[i] = alignment_of(((table_cell *)it->data)->content);

  // Counted equal above; the split of the unchanged text gives the same cells.
  row_owner cells{mem, row_from_string(parser, table->content.ptr, header.length)};
  int start_column = table->start_column;
  ruvo_node *row = ruvo_parser_add_child(parser, table, (ruvo_node_type)RUVO_NODE_TABLE_ROW,
                                         start_column);
  ruvo_node_set_syntax_extension(row, self);
  row->end_column = header.length + start_column - 2;
  row->start_line = row->end_line = table->start_line;
  row->as.opaque = new_row_data(mem, 1);
  for (ruvo_llist *it = cells.row->cells; it; it = it->next) {
    ruvo_node *cell = add_cell(parser, self, row, (table_cell *)it->data, start_column);
    cell->start_line = cell->end_line = table->start_line;
  }

  consume_line(parser, line, (int)strlen((const char *)line));
  return table;
}

// ---- Body rows --------------------------------------------------------------

// Whether a body row of `cells` cells from `bytes` bytes of text stays within
// the table's budget of added empty cells.
bool row_fits(const table_node_data *data, uint32_t cells, int32_t bytes) {
  int64_t added = cells < data->column_count ? data->column_count - cells : 0;
  return data->added_cells + added <= kTableCellsPerByte * (data->source_bytes + bytes);
}

__attribute__((noinline)) ruvo_node *add_body_row(ruvo_syntax_extension *self,
                                                  ruvo_parser *parser, ruvo_node *table,
                                                  unsigned char *line, int length) {
  if (ruvo_parser_is_blank(parser)) return nullptr;
  table_node_data *data = table_data(table);
  if (data == nullptr) return nullptr;
  ruvo_mem *mem = parser->mem;
  int start_column = table->start_column;
  ruvo_node *row = ruvo_parser_add_child(parser, table, (ruvo_node_type)RUVO_NODE_TABLE_ROW,
                                         start_column);
  ruvo_node_set_syntax_extension(row, self);
  row->end_column = table->end_column;
  row->as.opaque = new_row_data(mem, 0);

  int fns = ruvo_parser_get_first_nonspace(parser);
  row_owner split{mem, row_from_string(parser, line + fns, length - fns)};
  uint32_t made = 0;
  if (split.row) {
    for (ruvo_llist *it = split.row->cells; it && made < data->column_count;
         it = it->next, ++made)
      add_cell(parser, self, row, (table_cell *)it->data, start_column);
  }
  data->added_cells += data->column_count - made;
  data->source_bytes += length - fns;
  for (; made < data->column_count; ++made) {
    ruvo_node *cell =
        ruvo_parser_add_child(parser, row, (ruvo_node_type)RUVO_NODE_TABLE_CELL, 0);
    ruvo_node_set_syntax_extension(cell, self);
  }
  consume_line(parser, line, length);
  return row;
}

// ---- Hooks ------------------------------------------------------------------

ruvo_node *try_opening_table_block(ruvo_syntax_extension *self, int indented,
                                   ruvo_parser *parser, ruvo_node *container,
                                   unsigned char *line, int length) {
  if (indented) return nullptr;
  if (container->type == RUVO_NODE_PARAGRAPH)
    return open_table(self, parser, container, line, length);
  if (is_table(container)) return add_body_row(self, parser, container, line, length);
  return nullptr;
}

// An open table goes on at every line whose text splits into cells, unless
// the row would take the table past its budget of added cells.
int matches(ruvo_syntax_extension *self, ruvo_parser *parser, unsigned char *line, int length,
            ruvo_node *container) {
  if (!is_table(container)) return 0;
  int fns = ruvo_parser_get_first_nonspace(parser);
  uint32_t cells = row_cell_count(line + fns, length - fns);
  if (cells == 0) return 0;
  const table_node_data *data = table_data(container);
  return data && row_fits(data, cells, length - fns);
}

void opaque_free(ruvo_syntax_extension *self, ruvo_mem *mem, ruvo_node *node) {
  if (node->as.opaque == nullptr) return;
  if (is_table(node)) {
    table_node_data *data = (table_node_data *)node->as.opaque;
    mem->free(data->alignments);
    mem->free(data);
  } else if (is_table_row(node)) {
    mem->free(node->as.opaque);
  }
}

const char *get_type_string(ruvo_syntax_extension *self, ruvo_node *node) {
  if (is_table(node)) return "table";
  if (is_table_row(node)) return is_header_row(node) ? "table_header" : "table_row";
  if (is_table_cell(node)) return "table_cell";
  return "<unknown>";
}

int can_contain(ruvo_syntax_extension *self, ruvo_node *node, ruvo_node_type child_type) {
  int32_t child = (int32_t)child_type;
  if (is_table(node)) return child == RUVO_NODE_TABLE_ROW;
  if (is_table_row(node)) return child == RUVO_NODE_TABLE_CELL;
  if (is_table_cell(node)) {
    // Text, code, inline HTML, emphasis, strong emphasis, link and image;
    // not line breaks and not custom inlines.
    uint32_t d = (uint32_t)child - RUVO_NODE_TEXT;
    if (d <= 9 && ((0x3D9u >> d) & 1)) return 1;
    return child == RUVO_NODE_STRIKETHROUGH;
  }
  // Under a parent of another extension or of the host: rows only in a
  // table, cells only in a row.
  if (ruvo_node_get_syntax_extension(node) == self) return 0;
  return child != RUVO_NODE_TABLE_ROW && child != RUVO_NODE_TABLE_CELL;
}

int contains_inlines(ruvo_syntax_extension *self, ruvo_node *node) {
  return is_table_cell(node);
}

// A '|' in the text of a cell would split it when read back; the table's own
// output writes its pipes through the table nodes.
int escape(ruvo_syntax_extension *self, ruvo_node *node, int c) {
  return c == '|' && !is_table(node) && !is_table_row(node) && !is_table_cell(node);
}

}  // namespace
}  // namespace ruvo

using namespace ruvo;

extern "C" {

ruvo_syntax_extension *create_table_extension(void) {
  ruvo_syntax_extension *self = ruvo_syntax_extension_new("table");
  ruvo_syntax_extension_set_match_block_func(self, matches);
  ruvo_syntax_extension_set_open_block_func(self, try_opening_table_block);
  ruvo_syntax_extension_set_get_type_string_func(self, get_type_string);
  ruvo_syntax_extension_set_can_contain_func(self, can_contain);
  ruvo_syntax_extension_set_contains_inlines_func(self, contains_inlines);
  ruvo_syntax_extension_set_commonmark_render_func(self, commonmark_render);
  ruvo_syntax_extension_set_plaintext_render_func(self, commonmark_render);
  ruvo_syntax_extension_set_latex_render_func(self, latex_render);
  ruvo_syntax_extension_set_man_render_func(self, man_render);
  ruvo_syntax_extension_set_html_render_func(self, html_render);
  ruvo_syntax_extension_set_opaque_free_func(self, opaque_free);
  ruvo_syntax_extension_set_commonmark_escape_func(self, escape);
  ruvo_syntax_extension_set_refuses_cr_lines(self, 1);
  RUVO_NODE_TABLE = ruvo_syntax_extension_add_node(0);
  RUVO_NODE_TABLE_ROW = ruvo_syntax_extension_add_node(0);
  RUVO_NODE_TABLE_CELL = ruvo_syntax_extension_add_node(0);
  return self;
}

uint16_t ruvoextensions_get_table_columns(ruvo_node *node) {
  const table_node_data *data = table_data(node);
  return data ? data->column_count : 0;
}

uint8_t *ruvoextensions_get_table_alignments(ruvo_node *node) {
  const table_node_data *data = table_data(node);
  return data ? data->alignments : nullptr;
}

}  // extern "C"
