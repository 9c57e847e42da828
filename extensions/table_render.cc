// Pipe tables, output: HTML, CommonMark and plain text, LaTeX and man.
#include <stdio.h>
#include <string.h>

#include "table.h"

namespace ruvo {
namespace {

bool entering(ruvo_event_type ev_type) { return ev_type == RUVO_EVENT_ENTER; }

const uint8_t *alignments_of(const ruvo_node *table) {
  const table_node_data *data = table_data(table);
  return data ? data->alignments : nullptr;
}

uint16_t columns_of(const ruvo_node *table) {
  const table_node_data *data = table_data(table);
  return data ? data->column_count : 0;
}

// ---- HTML -------------------------------------------------------------------
//
// Render state in the renderer's opaque word: two flags, and the index of
// the next cell of the row being written, so that a cell's column is known
// without walking its siblings (a walk per cell is quadratic in the width).
// The index is valid only between entering and leaving a row; a cell
// rendered without its row counts its siblings instead.

constexpr uintptr_t kBodyOpen = 1;
constexpr uintptr_t kInHeaderRow = 2;
constexpr uintptr_t kCellIndexValid = 4;
constexpr int kCellIndexShift = 8;
// Past any column; also keeps the index within 32-bit words.
constexpr uintptr_t kCellIndexLimit = 0x10000;

uintptr_t cell_index(uintptr_t state) { return state >> kCellIndexShift; }
uintptr_t with_cell_index(uintptr_t state, uintptr_t index) {
  return (state & ((1u << kCellIndexShift) - 1)) | (index << kCellIndexShift);
}

// One tag (or a few in a row) written straight into room reserved at the
// end of the output, which takes it when the tags go out of scope: tables
// are many small tags, and an append per piece has its fixed cost.
class table_tags {
 public:
  explicit table_tags(ruvo_strbuf *html) : html_(html) {
    if (html->size + kRoom >= html->asize) ruvo_strbuf_grow(html, html->size + kRoom);
    text_ = html->ptr + html->size;
  }
  table_tags(const table_tags &) = delete;
  table_tags &operator=(const table_tags &) = delete;
  ~table_tags() {
    html_->size += size_;
    html_->ptr[html_->size] = 0;
  }

  // The line-break rule, applied to the output as it will stand.
  void line_break() {
    bool at_line_start = size_ ? text_[size_ - 1] == '\n'
                               : html_->size == 0 || html_->ptr[html_->size - 1] == '\n';
    if (!at_line_start) text_[size_++] = '\n';
  }

  template <size_t N>
  void add(const char (&text)[N]) {
    memcpy(text_ + size_, text, N - 1);
    size_ += (int)(N - 1);
  }

  void sourcepos(ruvo_node *node, int options) {
    if (!(options & RUVO_OPT_SOURCEPOS)) return;
    size_ += snprintf((char *)text_ + size_, kSourceposRoom, " data-sourcepos=\"%d:%d-%d:%d\"",
                      ruvo_node_get_start_line(node), ruvo_node_get_start_column(node),
                      ruvo_node_get_end_line(node), ruvo_node_get_end_column(node));
  }

 private:
  // Four decimal integers and 21 fixed bytes never reach it.
  static constexpr int kSourceposRoom = 100;
  // Also the longest fixed text, a cell's line break, "<th", align attribute
  // and ">" (21 bytes), and the terminating NUL.
  static constexpr int kRoom = 32 + kSourceposRoom;
  ruvo_strbuf *html_;
  unsigned char *text_;
  int size_ = 0;
};

uintptr_t sibling_index(const ruvo_node *cell) {
  if (cell->parent == nullptr) return 0;
  uintptr_t i = 0;
  for (const ruvo_node *n = cell->parent->first_child; n && n != cell; n = n->next) ++i;
  return i;
}

void add_align_attribute(table_tags &tags, uint8_t code) {
  switch (code) {
    case 'l': return tags.add(" align=\"left\"");
    case 'c': return tags.add(" align=\"center\"");
    case 'r': return tags.add(" align=\"right\"");
    default: return;
  }
}

uintptr_t html_table(ruvo_strbuf *html, ruvo_node *node, bool enter, int options,
                     uintptr_t state) {
  table_tags tags(html);
  if (enter) {
    tags.line_break();
    tags.add("<table");
    tags.sourcepos(node, options);
    tags.add(">");
  } else {
    if (state & kBodyOpen) tags.add("</tbody>");
    tags.add("</table>\n");
  }
  return state & ~kBodyOpen;
}

uintptr_t html_row(ruvo_strbuf *html, ruvo_node *node, bool enter, int options,
                   uintptr_t state) {
  bool header = is_header_row(node);
  table_tags tags(html);
  if (enter) {
    tags.line_break();
    if (header) {
      state |= kInHeaderRow;
      tags.add("<thead>");
      tags.line_break();
    } else if (!(state & kBodyOpen)) {
      tags.add("<tbody>");
      tags.line_break();
      state |= kBodyOpen;
    }
    tags.add("<tr");
    tags.sourcepos(node, options);
    tags.add(">");
    return with_cell_index(state, 0) | kCellIndexValid;
  }
  tags.line_break();
  tags.add("</tr>");
  if (header) {
    tags.line_break();
    tags.add("</thead>");
    state &= ~kInHeaderRow;
  }
  return state & ~kCellIndexValid;
}

uintptr_t html_cell(ruvo_html_renderer *renderer, ruvo_node *node, bool enter, int options,
                    uintptr_t state) {
  bool th = state & kInHeaderRow;
  ruvo_strbuf *html = renderer->html;
  if (!enter) {
    table_tags tags(html);
    if (th)
      tags.add("</th>");
    else
      tags.add("</td>");
    if (!(state & kCellIndexValid)) return state;
    uintptr_t next = cell_index(state) + 1;
    return with_cell_index(state, next < kCellIndexLimit ? next : kCellIndexLimit);
  }
  const ruvo_node *table = node->parent ? node->parent->parent : nullptr;
  const uint8_t *alignments = alignments_of(table);
  {
    table_tags tags(html);
    tags.line_break();
    if (th)
      tags.add("<th");
    else
      tags.add("<td");
    if (alignments) {
      uintptr_t i = (state & kCellIndexValid) ? cell_index(state) : sibling_index(node);
      // A cell past the table's columns occurs only in trees built by hand.
      if (i < columns_of(table)) add_align_attribute(tags, alignments[i]);
    }
    tags.sourcepos(node, options);
    if (!renderer->config) {
      tags.add(">");
      return state;
    }
  }
  // The application's attributes (the render settings are set only then).
  ruvo_html_renderer_add_attributes(renderer, node, options, "align");
  ruvo_strbuf_putc(html, '>');
  return state;
}

// ---- Text renderers -----------------------------------------------------------

void out(ruvo_renderer *renderer, ruvo_node *node, const char *text) {
  renderer->out(renderer, node, text, false, RUVO_ESCAPE_LITERAL);
}

const char *delimiter_text(uint8_t code) {
  switch (code) {
    case 0: return " --- |";
    case 'l': return " :-- |";
    case 'c': return " :-: |";
    case 'r': return " --: |";
    default: return nullptr;
  }
}

const char *latex_letter(uint8_t code) {
  switch (code) {
    case 0:
    case 'l': return "l";
    case 'c': return "c";
    case 'r': return "r";
    default: return nullptr;
  }
}

const char *man_letter(uint8_t code) {
  switch (code) {
    case 0:
    case 'c': return "c";
    case 'l': return "l";
    case 'r': return "r";
    default: return nullptr;
  }
}

// One text per column of `table`, chosen by its alignment code.
void out_columns(ruvo_renderer *renderer, ruvo_node *table, const char *(*text_for)(uint8_t)) {
  const uint8_t *alignments = alignments_of(table);
  uint16_t columns = columns_of(table);
  for (uint16_t i = 0; i < columns; ++i)
    if (const char *text = text_for(alignments[i])) out(renderer, table, text);
}

}  // namespace

void html_render(ruvo_syntax_extension *self, ruvo_html_renderer *renderer, ruvo_node *node,
                 ruvo_event_type ev_type, int options) {
  uintptr_t state = (uintptr_t)renderer->opaque;
  bool enter = entering(ev_type);
  ruvo_strbuf *html = renderer->html;
  if (is_table(node))
    state = html_table(html, node, enter, options, state);
  else if (is_table_row(node))
    state = html_row(html, node, enter, options, state);
  else if (is_table_cell(node))
    state = html_cell(renderer, node, enter, options, state);
  renderer->opaque = (void *)state;
}

void commonmark_render(ruvo_syntax_extension *self, ruvo_renderer *renderer, ruvo_node *node,
                       ruvo_event_type ev_type, int options) {
  bool enter = entering(ev_type);
  if (is_table(node)) {
    renderer->blankline(renderer);
  } else if (is_table_row(node)) {
    if (enter) {
      renderer->cr(renderer);
      out(renderer, node, "|");
    }
  } else if (is_table_cell(node)) {
    if (enter) {
      out(renderer, node, " ");
      return;
    }
    out(renderer, node, " |");
    if (node->next || !is_header_row(node->parent)) return;
    // After the header row's last cell: the delimiter row. A header row
    // outside a table (built by hand) has none.
    ruvo_node *table = node->parent->parent;
    if (table_data(table) == nullptr) return;
    renderer->cr(renderer);
    out(renderer, node, "|");
    const uint8_t *alignments = alignments_of(table);
    for (uint16_t i = 0, n = columns_of(table); i < n; ++i)
      if (const char *text = delimiter_text(alignments[i])) out(renderer, node, text);
    renderer->cr(renderer);
  }
}

void latex_render(ruvo_syntax_extension *self, ruvo_renderer *renderer, ruvo_node *node,
                  ruvo_event_type ev_type, int options) {
  bool enter = entering(ev_type);
  if (is_table(node)) {
    if (enter) {
      renderer->cr(renderer);
      out(renderer, node, "\\begin{table}");
      renderer->cr(renderer);
      out(renderer, node, "\\begin{tabular}{");
      out_columns(renderer, node, latex_letter);
      out(renderer, node, "}");
      renderer->cr(renderer);
    } else {
      out(renderer, node, "\\end{tabular}");
      renderer->cr(renderer);
      out(renderer, node, "\\end{table}");
      renderer->cr(renderer);
    }
  } else if (is_table_row(node)) {
    if (!enter) renderer->cr(renderer);
  } else if (is_table_cell(node)) {
    if (!enter) out(renderer, node, node->next ? " & " : " \\\\");
  }
}

void man_render(ruvo_syntax_extension *self, ruvo_renderer *renderer, ruvo_node *node,
                ruvo_event_type ev_type, int options) {
  bool enter = entering(ev_type);
  if (is_table(node)) {
    if (enter) {
      renderer->cr(renderer);
      out(renderer, node, ".TS");
      renderer->cr(renderer);
      out(renderer, node, "tab(@);");
      renderer->cr(renderer);
      if (columns_of(node) > 0) {
        out_columns(renderer, node, man_letter);
        out(renderer, node, ".");
        renderer->cr(renderer);
      }
    } else {
      out(renderer, node, ".TE");
      renderer->cr(renderer);
    }
  } else if (is_table_row(node)) {
    if (!enter) renderer->cr(renderer);
  } else if (is_table_cell(node)) {
    if (!enter && node->next) out(renderer, node, "@");
  }
}

}  // namespace ruvo
