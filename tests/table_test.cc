// Pipe tables: row splitting, block parsing, node rules and the five output
// forms, plus inputs that would cost more than linear time or memory if the
// work were done naively.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"
#include "table.h"
#include "table_header_count.h"
#include "table_row.h"
#include "test_support.h"

namespace {

// ---- Row splitting ------------------------------------------------------------

struct Cell {
  std::string text;
  int32_t start, end, internal;
  bool operator==(const Cell &o) const {
    return text == o.text && start == o.start && end == o.end && internal == o.internal;
  }
};

void PrintTo(const Cell &c, std::ostream *os) {
  *os << testing::PrintToString(c.text) << " " << c.start << "," << c.end << "," << c.internal;
}

// The cells of a split, or nullopt-like {false, ...} for no row.
struct Split {
  bool is_row;
  std::vector<Cell> cells;
};

Split split(const std::string &input) {
  ruvo_parser parser{ruvo_get_default_mem_allocator()};
  std::vector<unsigned char> text(input.begin(), input.end());
  text.push_back('#');
  ruvo::table_row *row = ruvo::row_from_string(&parser, text.data(), (int32_t)input.size());
  EXPECT_EQ(text.back(), '#');
  EXPECT_EQ(std::string(text.begin(), text.end() - 1), input);
  Split result{row != nullptr, {}};
  if (row == nullptr) return result;
  for (ruvo_llist *it = row->cells; it; it = it->next) {
    auto *cell = (ruvo::table_cell *)it->data;
    result.cells.push_back(Cell{std::string((const char *)cell->content->ptr, cell->content->size),
                                cell->start_offset, cell->end_offset, cell->internal_offset});
  }
  EXPECT_EQ(row->cell_count, result.cells.size());
  EXPECT_EQ(ruvo::row_cell_count(text.data(), (int32_t)input.size()), row->cell_count);
  ruvo::free_table_row(parser.mem, row);
  return result;
}

TEST(TableRowSplit, CellsAndOffsets) {
  struct Case {
    std::string input;
    std::vector<Cell> cells;
  };
  const std::vector<Case> cases = {
      {"| a | b |\n", {{"a", 1, 3, 1}, {"b", 5, 7, 1}}},
      {"a | b\n", {{"a", 0, 1, 0}, {"b", 3, 4, 1}}},
      {"a\n", {{"a", 0, 0, 0}}},
      {"a", {{"a", 0, 0, 0}}},
      {"a||b\n", {{"a", 0, 0, 0}, {"", 2, 1, 0}, {"b", 3, 3, 0}}},
      {"||\n", {{"", 1, 0, 0}}},
      {"|a|\n|b|\n", {{"a", 1, 1, 0}, {"", 3, 3, 1}, {"b", 5, 5, 0}}},
      {"x\ny\n", {{"x", 0, 0, 0}, {"y", 0, 2, 2}}},
      {"a \\| b | c\n", {{"a | b", 0, 6, 0}, {"c", 8, 9, 1}}},
      // The back walk stops at any '|', also one of an escaped pipe on an
      // earlier line.
      {"a\\|b\nc\n", {{"a|b", 0, 3, 0}, {"c", 3, 5, 2}}},
      {"a\\\n", {{"a\\", 0, 1, 0}}},
      {"a\\\\|b\n", {{"a\\|b", 0, 4, 0}}},
      {"  a  |  b  \n", {{"a", 0, 4, 0}, {"b", 6, 10, 2}}},
      {"a|b\r\nc\n", {{"a", 0, 0, 0}, {"b", 2, 2, 0}, {"c", 2, 5, 3}}},
      {"\xc3\xa9|\xf0\x9f\x98\x80\n", {{"\xc3\xa9", 0, 1, 0}, {"\xf0\x9f\x98\x80", 3, 6, 0}}},
  };
  for (const Case &c : cases) {
    Split s = split(c.input);
    EXPECT_TRUE(s.is_row) << testing::PrintToString(c.input);
    EXPECT_EQ(s.cells, c.cells) << testing::PrintToString(c.input);
  }
}

TEST(TableRowSplit, NotARow) {
  for (const std::string input : {"\n", "", "|\n", "| \n", "a\rb\n", "a|b\r", "a\xff" "b\n",
                                  "a\xc3\n", "a|\xe2\x82\n", "a\xed\xa0\x80\n", "a\xc0\xaf\n"})
    EXPECT_FALSE(split(input).is_row) << testing::PrintToString(input);
}

TEST(TableRowSplit, AtMost65535Cells) {
  std::string row;
  for (int i = 0; i < 65535; ++i) row += "a|";
  EXPECT_EQ(split(row + "\n").cells.size(), 65535u);
  EXPECT_FALSE(split(row + "a\n").is_row);
  EXPECT_FALSE(split("|" + row + "|\n").is_row);
}

// n lines without a pipe: every cell's nearest pipe is the start.
TEST(TableRowSplit, LongBackWalk) {
  const int n = 60000;
  std::string text;
  for (int i = 0; i < n; ++i) text += "x\n";
  Split s = split(text);
  ASSERT_EQ(s.cells.size(), (size_t)n);
  EXPECT_EQ(s.cells.back(), (Cell{"x", 0, 2 * (n - 1), 2 * (n - 1)}));
}

// The count of a text split in stages, stopping after whole lines, is the
// count of the text split at once.
TEST(TableRowSplit, CountResumesAfterWholeLines) {
  for (const std::string text : {"| a | b |\nc|\n|d\n", "|\n|x\n", "a\nb|c\r\n\xff\n"}) {
    std::string copy = text;
    unsigned char *s = (unsigned char *)copy.data();
    ruvo::split_cursor cursor{};
    for (size_t i = 0; i < copy.size(); ++i)
      if (copy[i] == '\n') ruvo::split_count(s, (int32_t)copy.size(), (int32_t)i + 1, &cursor);
    uint32_t staged = cursor.failed ? 0 : cursor.cells;
    EXPECT_EQ(staged, ruvo::row_cell_count(s, (int32_t)copy.size())) << text;
  }
}

// ---- The remembered header count of an open paragraph ------------------------------

// The count is remembered on a parser with the table extension attached.
class HeaderCounter {
 public:
  HeaderCounter() : parser_(ruvo_parser_new(RUVO_OPT_DEFAULT)) {
    core_extensions_ensure_registered();
    table_ = ruvo_find_syntax_extension("table");
    ruvo_parser_attach_syntax_extension(parser_, table_);
  }
  ~HeaderCounter() { ruvo_parser_free(parser_); }

  ruvo::header_count count(ruvo_node *paragraph) {
    return ruvo::paragraph_header_count(table_, parser_, paragraph);
  }
  uint32_t cells_of(ruvo_node *paragraph) { return count(paragraph).cells; }
  void forget(ruvo_node *paragraph) { ruvo::forget_header_count(table_, parser_, paragraph); }

 private:
  ruvo_parser *parser_;
  ruvo_syntax_extension *table_;
};

// What row_from_string would count for the paragraph's text as a C string.
uint32_t fresh_count(ruvo_node *paragraph) {
  std::string text((const char *)paragraph->content.ptr);
  return ruvo::row_cell_count((unsigned char *)text.data(), (int32_t)text.size());
}

TEST(TableHeaderCount, FollowsTheParagraphAsItGrows) {
  struct Step {
    std::string added;
    uint32_t cells;
  };
  const std::vector<Step> steps = {
      {"| a | b |\n", 2}, {"c", 3}, {"|x\n", 4}, {"|d\n", 6}, {":-\n", 7}, {"\xff\n", 0},
      {"e\n", 0},
  };
  HeaderCounter counter;
  ruvo_node *paragraph = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  for (const Step &step : steps) {
    ruvo_strbuf_puts(&paragraph->content, step.added.c_str());
    EXPECT_EQ(counter.cells_of(paragraph), step.cells) << paragraph->content.ptr;
    EXPECT_EQ(fresh_count(paragraph), step.cells);
  }
  ruvo_node_free(paragraph);
}

TEST(TableHeaderCount, CountsUpToANul) {
  HeaderCounter counter;
  ruvo_node *paragraph = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  ruvo_strbuf_put(&paragraph->content, (const unsigned char *)"a|b\n\0c|d\n", 9);
  EXPECT_EQ(counter.count(paragraph).length, 4);
  EXPECT_EQ(counter.cells_of(paragraph), 2u);
  ruvo_strbuf_puts(&paragraph->content, "e|f|g\n");
  EXPECT_EQ(counter.cells_of(paragraph), 2u);
  ruvo_node_free(paragraph);
}

// A node at the address of one whose count is remembered starts without the
// flag; a content that shrank was replaced. Either way the count starts over.
TEST(TableHeaderCount, StartsOverForAnotherParagraph) {
  HeaderCounter counter;
  ruvo_node *paragraph = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  ruvo_node_set_string_content(paragraph, "p|q|r\nzz\n");
  EXPECT_EQ(counter.cells_of(paragraph), 4u);
  EXPECT_TRUE(paragraph->flags & ruvo::kHeaderCountFlag);
  paragraph->flags &= (uint16_t)~ruvo::kHeaderCountFlag;
  ruvo_node_set_string_content(paragraph, "xxxxxxxxxx\n");
  EXPECT_EQ(counter.cells_of(paragraph), 1u);
  ruvo_node_set_string_content(paragraph, "a|b\n");
  EXPECT_EQ(counter.cells_of(paragraph), 2u);
  counter.forget(paragraph);
  EXPECT_FALSE(paragraph->flags & ruvo::kHeaderCountFlag);
  ruvo_node_free(paragraph);
}

// Paragraphs growing in turn, each taking the memo from the one before.
TEST(TableHeaderCount, ParagraphsAskedInTurn) {
  HeaderCounter counter;
  std::vector<ruvo_node *> paragraphs;
  for (int i = 0; i < 7; ++i) paragraphs.push_back(ruvo_node_new(RUVO_NODE_PARAGRAPH));
  for (int line = 0; line < 20; ++line) {
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      ruvo_strbuf_puts(&paragraphs[i]->content, std::string(1 + (line + i) % 3, '|').c_str());
      ruvo_strbuf_puts(&paragraphs[i]->content, "a\n");
      EXPECT_EQ(counter.cells_of(paragraphs[i]), fresh_count(paragraphs[i]));
    }
  }
  for (ruvo_node *p : paragraphs) ruvo_node_free(p);
}

// ---- Parsing and rendering ---------------------------------------------------------

class Doc {
 public:
  explicit Doc(const std::string &markdown, int options = RUVO_OPT_DEFAULT)
      : parser_(ruvo_parser_new(options)) {
    core_extensions_ensure_registered();
    ruvo_parser_attach_syntax_extension(parser_, ruvo_find_syntax_extension("table"));
    ruvo_parser_attach_syntax_extension(parser_, ruvo_find_syntax_extension("strikethrough"));
    ruvo_parser_feed(parser_, markdown.data(), markdown.size());
    root_ = ruvo_parser_finish(parser_);
  }
  ~Doc() {
    ruvo_node_free(root_);
    ruvo_parser_free(parser_);
  }
  Doc(const Doc &) = delete;
  Doc &operator=(const Doc &) = delete;

  ruvo_node *root() const { return root_; }
  ruvo_node *first() const { return ruvo_node_first_child(root_); }

  std::string html(int options = RUVO_OPT_DEFAULT) const {
    return take(ruvo_render_html(root_, options, ruvo_parser_get_syntax_extensions(parser_)));
  }
  std::string commonmark() const { return take(ruvo_render_commonmark(root_, 0, 0)); }
  std::string plaintext() const { return take(ruvo_render_plaintext(root_, 0, 0)); }
  std::string latex() const { return take(ruvo_render_latex(root_, 0, 0)); }
  std::string man() const { return take(ruvo_render_man(root_, 0, 0)); }

 private:
  ruvo_parser *parser_;
  ruvo_node *root_;
};

std::string html(const std::string &markdown) { return Doc(markdown).html(); }

std::vector<ruvo_node *> children(ruvo_node *node) {
  std::vector<ruvo_node *> v;
  for (ruvo_node *c = ruvo_node_first_child(node); c; c = ruvo_node_next(c)) v.push_back(c);
  return v;
}

bool is_type(ruvo_node *node, int32_t type) {
  return node && (int32_t)ruvo_node_get_type(node) == type;
}

// The road of one table: a paragraph, a delimiter row that turns it into a
// table with a header row, a body row, a blank line.
TEST(Tables, RoadOfOneTable) {
  Doc doc("| a | b |\n| :-- | --: |\n| 1 | 2 |\n\nafter\n");
  EXPECT_EQ(doc.html(),
            "<table>\n"
            "<thead>\n"
            "<tr>\n"
            "<th align=\"left\">a</th>\n"
            "<th align=\"right\">b</th>\n"
            "</tr>\n"
            "</thead>\n"
            "<tbody>\n"
            "<tr>\n"
            "<td align=\"left\">1</td>\n"
            "<td align=\"right\">2</td>\n"
            "</tr></tbody></table>\n"
            "<p>after</p>\n");
  ruvo_node *table = doc.first();
  ASSERT_TRUE(is_type(table, RUVO_NODE_TABLE));
  EXPECT_STREQ(ruvo_node_get_type_string(table), "table");
  EXPECT_EQ(ruvoextensions_get_table_columns(table), 2);
  EXPECT_EQ(std::string((const char *)ruvoextensions_get_table_alignments(table), 2), "lr");
  std::vector<ruvo_node *> rows = children(table);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_STREQ(ruvo_node_get_type_string(rows[0]), "table_header");
  EXPECT_STREQ(ruvo_node_get_type_string(rows[1]), "table_row");
  EXPECT_STREQ(ruvo_node_get_type_string(ruvo_node_first_child(rows[1])), "table_cell");
  for (ruvo_node *n : {rows[0], ruvo_node_first_child(rows[0])}) {
    EXPECT_EQ(ruvoextensions_get_table_columns(n), 0);
    EXPECT_EQ(ruvoextensions_get_table_alignments(n), nullptr);
  }
  EXPECT_EQ(ruvoextensions_get_table_columns(ruvo_node_next(table)), 0);
}

TEST(Tables, Alignments) {
  Doc doc("a|b|c|d\n:-:|---|:--|--:\n");
  ruvo_node *table = doc.first();
  ASSERT_EQ(ruvoextensions_get_table_columns(table), 4);
  EXPECT_EQ(std::string((const char *)ruvoextensions_get_table_alignments(table), 4),
            std::string("c\0lr", 4));
  EXPECT_EQ(doc.html(),
            "<table>\n<thead>\n<tr>\n<th align=\"center\">a</th>\n<th>b</th>\n"
            "<th align=\"left\">c</th>\n<th align=\"right\">d</th>\n</tr>\n</thead></table>\n");
}

TEST(Tables, HtmlCases) {
  const std::string head_ab = "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>";
  struct Case {
    std::string input, expected;
  };
  const std::vector<Case> cases = {
      // A header row only: no tbody.
      {"a|b\n-|-\n", head_ab + "</table>\n"},
      // Short rows get empty cells, long rows lose their extra cells.
      {"a|b\n-|-\nx\nx|y|z\n",
       head_ab + "\n<tbody>\n<tr>\n<td>x</td>\n<td></td>\n</tr>\n<tr>\n<td>x</td>\n<td>y</td>\n"
                 "</tr></tbody></table>\n"},
      {"a|b|c\n-|-|-\n||\n",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n<th>c</th>\n</tr>\n</thead>\n<tbody>\n"
       "<tr>\n<td></td>\n<td></td>\n<td></td>\n</tr></tbody></table>\n"},
      // The end of a table: a blank line, a lone '|', another block start, a
      // line that is not a row.
      {"a|b\n-|-\nc|d\n\ne|f\n",
       head_ab + "\n<tbody>\n<tr>\n<td>c</td>\n<td>d</td>\n</tr></tbody></table>\n<p>e|f</p>\n"},
      {"a|b\n-|-\n|\nc\n", head_ab + "</table>\n<p>|\nc</p>\n"},
      {"a|b\n-|-\n# h\n", head_ab + "</table>\n<h1>h</h1>\n"},
      {"a|b\n-|-\n> q\n", head_ab + "</table>\n<blockquote>\n<p>q</p>\n</blockquote>\n"},
      {"a|b\n-|-\n- i\n", head_ab + "</table>\n<ul>\n<li>i</li>\n</ul>\n"},
      {"a|b\n-|-\n    c|d\n", head_ab + "</table>\n<pre><code>c|d\n</code></pre>\n"},
      {"a|b\n-|-\nc\xc3\n", head_ab + "</table>\n<p>c\xc3</p>\n"},
      // Inline content of cells; escaped pipes are plain pipes in the cell text,
      // also inside code spans.
      {"| *em* | `c\\|d` | [l](/u) | ~~s~~ |\n|-|-|-|-|\n",
       "<table>\n<thead>\n<tr>\n<th><em>em</em></th>\n<th><code>c|d</code></th>\n"
       "<th><a href=\"/u\">l</a></th>\n<th><del>s</del></th>\n</tr>\n</thead></table>\n"},
      {"a \\| b | c\n-|-\n",
       "<table>\n<thead>\n<tr>\n<th>a | b</th>\n<th>c</th>\n</tr>\n</thead></table>\n"},
      // No table: differing counts, an indented delimiter row.
      {"a|b\n:-\n", "<p>a|b\n:-</p>\n"},
      {"x | y\nz | w\n-|-\n", "<p>x | y\nz | w\n-|-</p>\n"},
      {"a|b\n    -|-\n", "<p>a|b\n-|-</p>\n"},
      // A paragraph of several lines is one header row.
      {"x | y\nz | w\n-|-|-|-\n",
       "<table>\n<thead>\n<tr>\n<th>x</th>\n<th>y</th>\n<th>z</th>\n<th>w</th>\n</tr>\n"
       "</thead></table>\n"},
      {"a|b\r\n-|-\r\nc|d\r\n",
       head_ab + "\n<tbody>\n<tr>\n<td>c</td>\n<td>d</td>\n</tr></tbody></table>\n"},
      // Each table gets its own tbody.
      {"a|b\n-|-\nc|d\n\na|b\n-|-\ne|f\n",
       head_ab + "\n<tbody>\n<tr>\n<td>c</td>\n<td>d</td>\n</tr></tbody></table>\n" + head_ab +
           "\n<tbody>\n<tr>\n<td>e</td>\n<td>f</td>\n</tr></tbody></table>\n"},
      // Tables in containers.
      {"> a|b\n> -|-\n> c|d\n",
       "<blockquote>\n" + head_ab +
           "\n<tbody>\n<tr>\n<td>c</td>\n<td>d</td>\n</tr></tbody></table>\n</blockquote>\n"},
      {"> a|b\n> -|-\nc|d\n", "<blockquote>\n" + head_ab + "</table>\n</blockquote>\n<p>c|d</p>\n"},
      {"- a|b\n  -|-\n  c|d\n- e\n",
       "<ul>\n<li>\n" + head_ab +
           "\n<tbody>\n<tr>\n<td>c</td>\n<td>d</td>\n</tr></tbody></table>\n</li>\n<li>e</li>\n"
           "</ul>\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(html(c.input), c.expected) << c.input;
}

// With the scratch allocator as the parser's, closing the scratch scope
// takes the trial split of the delimiter row with it; the table is the same.
TEST(Tables, SplitsLostWithTheScratchScope) {
  const std::string input = "| a | b |\n| :-- | --: |\n| 1 | 2 |\n";
  core_extensions_ensure_registered();
  ruvo_parser *parser = ruvo_parser_new_with_mem(0, ruvo_get_arena_mem_allocator());
  ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension("table"));
  ruvo_parser_feed(parser, input.data(), input.size());
  ruvo_node *root = ruvo_parser_finish(parser);
  char *out = ruvo_render_html(root, 0, ruvo_parser_get_syntax_extensions(parser));
  EXPECT_EQ(out, html(input));
  free(out);
  ruvo_node_free(root);
  ruvo_parser_free(parser);
  // The parse opened a scope of its own; closing it releases the tree.
  EXPECT_EQ(ruvo_arena_pop(), 1);
}

// Positions of table, row and cell nodes. The table starts where the
// paragraph did; cell offsets count from the text's start and add the
// table's start column.
TEST(Tables, SourcePositions) {
  Doc doc("para\n\n| a | b |\n| :-- | --: |\n|  1 | 2  |\nx\n");
  std::vector<ruvo_node *> blocks = children(doc.root());
  ASSERT_EQ(blocks.size(), 2u);
  ruvo_node *table = blocks[1];
  ASSERT_TRUE(is_type(table, RUVO_NODE_TABLE));
  EXPECT_EQ(ruvo_node_get_start_line(table), 3);
  EXPECT_EQ(ruvo_node_get_start_column(table), 1);
  std::vector<ruvo_node *> rows = children(table);
  ASSERT_EQ(rows.size(), 3u);

  struct Pos {
    int start_line, start_column, end_line, end_column, internal_offset;
  };
  auto pos = [](ruvo_node *n) {
    return Pos{ruvo_node_get_start_line(n), ruvo_node_get_start_column(n),
               ruvo_node_get_end_line(n), ruvo_node_get_end_column(n), n->internal_offset};
  };
  auto expect_pos = [&](ruvo_node *n, Pos want) {
    Pos got = pos(n);
    EXPECT_EQ(got.start_line, want.start_line);
    EXPECT_EQ(got.start_column, want.start_column);
    EXPECT_EQ(got.end_line, want.end_line);
    EXPECT_EQ(got.end_column, want.end_column);
    EXPECT_EQ(got.internal_offset, want.internal_offset);
  };
  Pos header = pos(rows[0]);
  EXPECT_EQ(header.start_line, 3);
  EXPECT_EQ(header.start_column, 1);
  EXPECT_EQ(header.end_line, 3);
  EXPECT_EQ(header.end_column, 9);
  std::vector<ruvo_node *> head = children(rows[0]);
  ASSERT_EQ(head.size(), 2u);
  expect_pos(head[0], {3, 2, 3, 4, 1});
  expect_pos(head[1], {3, 6, 3, 8, 1});

  EXPECT_EQ(ruvo_node_get_start_line(rows[1]), 5);
  EXPECT_EQ(ruvo_node_get_start_column(rows[1]), 1);
  std::vector<ruvo_node *> body = children(rows[1]);
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(ruvo_node_get_start_column(body[0]), 2);
  EXPECT_EQ(ruvo_node_get_end_column(body[0]), 5);
  EXPECT_EQ(body[0]->internal_offset, 2);
  EXPECT_EQ(ruvo_node_get_start_column(body[1]), 7);
  EXPECT_EQ(ruvo_node_get_end_column(body[1]), 10);
  EXPECT_EQ(body[1]->internal_offset, 1);

  // 'x': one cell of its own and an added empty one at column 0.
  std::vector<ruvo_node *> last = children(rows[2]);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(ruvo_node_get_start_column(last[0]), 1);
  EXPECT_EQ(ruvo_node_get_start_column(last[1]), 0);
  EXPECT_EQ(ruvo_node_first_child(last[1]), nullptr);
}

std::string run_cli(const std::vector<std::string> &args, const std::string &input) {
  char path[] = "/tmp/ruvo-table-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()), (ssize_t)input.size());
  close(fd);
  std::string command = RUVO_CLI_PATH;
  for (const std::string &a : args) command += " " + a;
  command += " ";
  command += path;
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
  }
  unlink(path);
  return out;
}

// A table in a block quote starts at the quote's content column; every
// table, row and cell start tag carries its node's positions, the cell's
// behind its align attribute, and thead and tbody carry none.
TEST(Tables, CliSourcePositions) {
  std::string out =
      run_cli({"-e", "table", "--sourcepos"}, "> | a | b |\n> |:--|---|\n> | 1 | 2 |\n");
  EXPECT_NE(out.find("<table data-sourcepos=\"1:3-"), std::string::npos) << out;
  EXPECT_NE(out.find("<thead>\n<tr data-sourcepos=\"1:3-1:11\">\n"
                     "<th align=\"left\" data-sourcepos=\"1:4-1:6\">a</th>\n"
                     "<th data-sourcepos=\"1:8-1:10\">b</th>\n</tr>\n</thead>\n<tbody>\n"
                     "<tr data-sourcepos=\"3:3-"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<td align=\"left\" data-sourcepos=\"3:4-3:6\">1</td>\n"
                     "<td data-sourcepos=\"3:8-3:10\">2</td>\n</tr></tbody></table>\n"),
            std::string::npos)
      << out;
}

TEST(Tables, TextRenderers) {
  Doc body("a|b|c\n:-|-|-:\n1|2|3\n");
  EXPECT_EQ(body.commonmark(), "| a | b | c |\n| :-- | --- | --: |\n| 1 | 2 | 3 |\n");
  EXPECT_EQ(body.plaintext(), "| a | b | c |\n| :-- | --- | --: |\n| 1 | 2 | 3 |\n");
  EXPECT_EQ(body.latex(),
            "\\begin{table}\n\\begin{tabular}{llr}\na & b & c \\\\\n1 & 2 & 3 \\\\\n"
            "\\end{tabular}\n\\end{table}\n");
  EXPECT_EQ(body.man(), ".TS\ntab(@);\nlcr.\na@b@c\n1@2@3\n.TE\n");

  Doc head("a|b\n:-:|-\n");
  EXPECT_EQ(head.commonmark(), "| a | b |\n| :-: | --- |\n");
  EXPECT_EQ(head.plaintext(), "| a | b |\n| :-: | --- |\n");
  EXPECT_EQ(head.latex(), "\\begin{table}\n\\begin{tabular}{cl}\na & b \\\\\n\\end{tabular}\n"
                          "\\end{table}\n");
  EXPECT_EQ(head.man(), ".TS\ntab(@);\ncc.\na@b\n.TE\n");
}

// A pipe in cell text is escaped in CommonMark so that it reads back as the
// same cell; the table's own pipes are not.
TEST(Tables, CommonMarkEscapesPipesInCells) {
  Doc doc("a \\| b | c\n-|-\n\nx | y\n");
  EXPECT_EQ(doc.commonmark(), "| a \\| b | c |\n| --- | --- |\n\nx \\| y\n");
  EXPECT_EQ(Doc(doc.commonmark()).html(), doc.html());
}

TEST(Tables, NodeRules) {
  core_extensions_ensure_registered();
  ruvo_syntax_extension *ext = ruvo_find_syntax_extension("table");
  auto make = [&](int32_t type) {
    ruvo_node *n = ruvo_node_new((ruvo_node_type)type);
    ruvo_node_set_syntax_extension(n, ext);
    return n;
  };
  auto append = [](ruvo_node *parent, ruvo_node *child) {
    int ok = ruvo_node_append_child(parent, child);
    if (!ok) ruvo_node_free(child);
    return ok;
  };
  ruvo_node *table = make(RUVO_NODE_TABLE);
  ruvo_node *row = make(RUVO_NODE_TABLE_ROW);
  ruvo_node *cell = make(RUVO_NODE_TABLE_CELL);
  EXPECT_FALSE(append(table, make(RUVO_NODE_TABLE_CELL)));
  EXPECT_FALSE(append(row, make(RUVO_NODE_TABLE_ROW)));
  EXPECT_FALSE(append(cell, ruvo_node_new(RUVO_NODE_PARAGRAPH)));
  for (ruvo_node_type refused : {RUVO_NODE_SOFTBREAK, RUVO_NODE_LINEBREAK, RUVO_NODE_CUSTOM_INLINE})
    EXPECT_FALSE(append(cell, ruvo_node_new(refused))) << refused;
  for (ruvo_node_type accepted : {RUVO_NODE_TEXT, RUVO_NODE_CODE, RUVO_NODE_HTML_INLINE,
                                  RUVO_NODE_EMPH, RUVO_NODE_STRONG, RUVO_NODE_LINK,
                                  RUVO_NODE_IMAGE, (ruvo_node_type)RUVO_NODE_STRIKETHROUGH})
    EXPECT_TRUE(append(cell, ruvo_node_new(accepted))) << accepted;
  EXPECT_TRUE(append(row, cell));
  EXPECT_TRUE(append(table, row));
  // A row made through the tree interface has no header flag, a table no data.
  EXPECT_STREQ(ruvo_node_get_type_string(row), "table_row");
  EXPECT_EQ(ruvoextensions_get_table_columns(table), 0);
  EXPECT_EQ(ruvoextensions_get_table_alignments(table), nullptr);
  ruvo_node_free(table);
}

// Edits that would leave a row outside a table, a cell outside a row, or a
// table holding what is no row are refused and change nothing.
TEST(Tables, EditsKeepRowsInTablesAndCellsInRows) {
  Doc d("| a | b |\n|---|---|\n| c | d |\n\n> quote\n\npara\n\n| e |\n|---|\n");
  const std::string before = d.html();
  ruvo_node *table = d.first();
  ruvo_node *quote = ruvo_node_next(table);
  ruvo_node *para = ruvo_node_next(quote);
  ruvo_node *other = ruvo_node_next(para);
  ruvo_node *head = ruvo_node_first_child(table);
  ruvo_node *cell = ruvo_node_first_child(head);
  ASSERT_STREQ(ruvo_node_get_type_string(head), "table_header");
  struct Edit {
    const char *what;
    std::function<int()> apply;
  };
  const Edit refused[] = {
      {"head into the document", [&] { return ruvo_node_append_child(d.root(), head); }},
      {"head into a block quote", [&] { return ruvo_node_append_child(quote, head); }},
      {"head before a paragraph", [&] { return ruvo_node_insert_before(para, head); }},
      {"head after a paragraph", [&] { return ruvo_node_insert_after(para, head); }},
      {"cell into the document", [&] { return ruvo_node_prepend_child(d.root(), cell); }},
      {"cell into a paragraph", [&] { return ruvo_node_append_child(para, cell); }},
      {"cell into a table", [&] { return ruvo_node_append_child(other, cell); }},
      {"row into a row", [&] { return ruvo_node_append_child(ruvo_node_first_child(other), head); }},
      {"table into a block quote", [&] { return ruvo_node_set_type(table, RUVO_NODE_BLOCK_QUOTE); }},
      {"table into a paragraph", [&] { return ruvo_node_set_type(table, RUVO_NODE_PARAGRAPH); }},
      {"row into a paragraph", [&] { return ruvo_node_set_type(head, RUVO_NODE_PARAGRAPH); }},
      {"paragraph with text into a table",
       [&] { return ruvo_node_set_type(para, (ruvo_node_type)RUVO_NODE_TABLE); }},
  };
  for (const Edit &e : refused) EXPECT_EQ(e.apply(), 0) << e.what;
  EXPECT_EQ(d.html(), before);

  const Edit accepted[] = {
      {"table into a block quote", [&] { return ruvo_node_append_child(quote, table); }},
      {"head into another table", [&] { return ruvo_node_prepend_child(other, head); }},
      {"cell into another row", [&] { return ruvo_node_append_child(ruvo_node_last_child(other), cell); }},
      {"paragraph into a heading", [&] { return ruvo_node_set_type(para, RUVO_NODE_HEADING); }},
  };
  for (const Edit &e : accepted) EXPECT_EQ(e.apply(), 1) << e.what;
  EXPECT_EQ(ruvo_node_parent(table), quote);
  EXPECT_EQ(ruvo_node_parent(head), other);
}

// ---- Inputs that must stay linear ------------------------------------------------

// A header of 10,000 columns over 100,000 one-byte lines would ask for a
// billion empty cells; the table ends once its added cells pass the budget
// and the rest is an ordinary paragraph.
TEST(TablesLinear, WideHeaderOverShortLines) {
  const int columns = 10000, lines = 100000;
  std::string input = "|";
  for (int i = 0; i < columns; ++i) input += "a|";
  input += "\n|";
  for (int i = 0; i < columns; ++i) input += "-|";
  input += "\n";
  for (int i = 0; i < lines; ++i) input += "x\n";

  Doc doc(input);
  std::vector<ruvo_node *> blocks = children(doc.root());
  ASSERT_EQ(blocks.size(), 2u);
  ASSERT_TRUE(is_type(blocks[0], RUVO_NODE_TABLE));
  EXPECT_EQ(ruvoextensions_get_table_columns(blocks[0]), columns);
  size_t rows = children(blocks[0]).size();
  EXPECT_GT(rows, 1u);
  EXPECT_LE((int64_t)(rows - 1) * (columns - 1), ruvo::kTableCellsPerByte * (int64_t)input.size());
  ASSERT_TRUE(is_type(blocks[1], RUVO_NODE_PARAGRAPH));
  EXPECT_EQ(ruvo_node_get_start_line(blocks[1]), (int)rows + 2);
  EXPECT_EQ(ruvo_node_get_end_line(blocks[1]), lines + 2);
  EXPECT_LT(doc.html().size(), 100 * input.size());
}

// A real table with short rows stays whole.
TEST(TablesLinear, SparseTableStaysWhole) {
  std::string input = "|a|b|c|d|e|f|g|h|\n|-|-|-|-|-|-|-|-|\n";
  for (int i = 0; i < 1000; ++i) input += "|x|\n";
  Doc doc(input);
  ASSERT_EQ(children(doc.root()).size(), 1u);
  EXPECT_EQ(children(doc.first()).size(), 1001u);
}

// 16-bit counts: a header of more than 65,535 cells makes no table.
TEST(TablesLinear, AtMost65535Columns) {
  auto table_of = [](int columns) {
    std::string head, delimiter;
    for (int i = 0; i < columns; ++i) {
      head += "|a";
      delimiter += "|-";
    }
    return head + "|\n" + delimiter + "|\n";
  };
  Doc widest(table_of(65535));
  EXPECT_EQ(ruvoextensions_get_table_columns(widest.first()), 65535);
  Doc too_wide(table_of(65536));
  EXPECT_TRUE(is_type(too_wide.first(), RUVO_NODE_PARAGRAPH));
}

// Every header cell of a paragraph of n lines without a pipe walks back to
// the paragraph's start.
TEST(TablesLinear, HeaderCellsFarFromAnyPipe) {
  const int n = 20000;
  std::string input;
  for (int i = 0; i < n; ++i) input += "x\n";
  for (int i = 1; i < n; ++i) input += "-|";
  input += "-\n";
  Doc doc(input);
  ruvo_node *table = doc.first();
  ASSERT_TRUE(is_type(table, RUVO_NODE_TABLE));
  EXPECT_EQ(ruvoextensions_get_table_columns(table), n);
  ruvo_node *last = ruvo_node_last_child(ruvo_node_first_child(table));
  EXPECT_EQ(ruvo_node_get_start_column(last), 1);
  EXPECT_EQ(ruvo_node_get_end_column(last), 2 * (n - 1) + 1);
  EXPECT_EQ(last->internal_offset, 2 * (n - 1));
}

// 'a|b' and n one-column delimiter rows: none matches, each joins the
// paragraph, and the count of the paragraph is never taken afresh.
TEST(TablesLinear, ManyDelimiterRowsUnderOneParagraph) {
  auto rows = [](int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += ":-\n";
    return r;
  };
  std::string many = rows(100000);
  EXPECT_EQ(html("a|b\n" + many), "<p>a|b\n" + many.substr(0, many.size() - 1) + "</p>\n");

  // Such a paragraph with a delimiter row of n + 2 cells at its end.
  const int n = 60000;
  std::string delimiter;
  for (int i = 0; i < n + 1; ++i) delimiter += "-|";
  Doc doc("a|b\n" + rows(n) + delimiter + "-\n");
  ruvo_node *table = doc.first();
  ASSERT_TRUE(is_type(table, RUVO_NODE_TABLE));
  EXPECT_EQ(ruvoextensions_get_table_columns(table), n + 2);
  EXPECT_STREQ(ruvo_node_get_literal(ruvo_node_first_child(
                   ruvo_node_last_child(ruvo_node_first_child(table)))),
               ":-");
}

// The remembered split of a paragraph belongs to that paragraph only:
// documents parsed one after another, and parsers fed in turn, line by line,
// get the tables they would get alone.
TEST(TablesLinear, RememberedSplitsStayWithTheirParagraph) {
  const std::vector<std::pair<std::string, int>> docs = {
      {"p|q|r\nzz\n:-\n", 0},       {"xxxxxxxxxx\n:-\n", 1},      {"p|q|r\nzz\n:-\n-|-|-|-|-\n", 5},
      {"a|b\n:-\n:-\n-|-|-|-\n", 4}, {"a\nb\n:-\n:-|:-\n:-|-|-\n", 0}, {"a\nb\n:-\n-|-|-\n", 3},
  };
  auto columns = [](ruvo_node *root) {
    ruvo_node *first = ruvo_node_first_child(root);
    return (int)ruvoextensions_get_table_columns(first);
  };
  for (int round = 0; round < 3; ++round)
    for (const auto &[text, cols] : docs) EXPECT_EQ(columns(Doc(text).root()), cols) << text;

  core_extensions_ensure_registered();
  std::vector<ruvo_parser *> parsers;
  for (size_t i = 0; i < docs.size(); ++i) {
    parsers.push_back(ruvo_parser_new(0));
    ruvo_parser_attach_syntax_extension(parsers.back(), ruvo_find_syntax_extension("table"));
  }
  for (size_t line = 0, done = 0; done < docs.size(); ++line) {
    done = 0;
    for (size_t i = 0; i < docs.size(); ++i) {
      const std::string &text = docs[i].first;
      size_t begin = 0;
      for (size_t l = 0; l < line && begin != std::string::npos; ++l) {
        begin = text.find('\n', begin);
        if (begin != std::string::npos) ++begin;
      }
      if (begin == std::string::npos || begin >= text.size()) {
        ++done;
        continue;
      }
      size_t end = text.find('\n', begin);
      ruvo_parser_feed(parsers[i], text.data() + begin, end - begin + 1);
    }
  }
  for (size_t i = 0; i < docs.size(); ++i) {
    ruvo_node *root = ruvo_parser_finish(parsers[i]);
    EXPECT_EQ(columns(root), docs[i].second) << docs[i].first;
    ruvo_node_free(root);
    ruvo_parser_free(parsers[i]);
  }
}

}  // namespace
