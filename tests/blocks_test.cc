// The block parser beyond what the CommonMark examples check: source
// positions and content line columns, tight and loose lists, feeding in
// pieces, line endings, NUL bytes and invalid UTF-8, the block hooks of
// extensions, and nesting far deeper than a stack would allow.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"

namespace {

using namespace std::string_literals;

// A null pointer and an empty string both come out as a bare pair of quotes, so dump can pass
// getter results straight in. Reading stops at the first NUL, so a failure message for an input
// such as "x\0y" shows only the x. Other bytes, tabs and quotes included, pass through unescaped.
std::string quoted(const char *s) {
  std::string out = "\"";
  for (; s && *s; s++) {
    // LF and CR get different escapes so that an expected tree can tell a kept "c\r\n" from a
    // "c\n", and so that each block stays on one line of the dump.
    if (*s == '\n') out += "\\n";
    else if (*s == '\r') out += "\\r";
    else out += *s;
  }
  return out + "\"";
}

// The text of a block's inline content; soft breaks as LF.
std::string inline_text(ruvo_node *block) {
  std::string out;
  ruvo_iter *it = ruvo_iter_new(block);
  while (ruvo_iter_next(it) != RUVO_EVENT_DONE) {
    ruvo_node *n = ruvo_iter_get_node(it);
    // Containers such as emphasis are met twice, on entry and on exit. Acting on entry alone adds
    // each piece of text once, so "*b*" gives "b".
    if (ruvo_iter_get_event_type(it) != RUVO_EVENT_ENTER) continue;
    switch (ruvo_node_get_type(n)) {
      case RUVO_NODE_TEXT:
      case RUVO_NODE_CODE: out += ruvo_node_get_literal(n); break;
      case RUVO_NODE_SOFTBREAK: out += "\n"; break;
      // Other inline kinds leave no trace. That is why the paragraph "a\n<x-y z='1'>" is expected
      // as "a\n" in the table below: the tag is raw HTML, and only the text and the soft break
      // before it count.
      default: break;
    }
  }
  ruvo_iter_free(it);
  return out;
}

// The iterator reports these blocks on entry only, with no exit event. dump relies on this list to
// keep its depth balanced: a block type without an exit that is missing here would push the lines
// after it one level too far right.
bool is_leaf(ruvo_node_type type) {
  return type == RUVO_NODE_CODE_BLOCK || type == RUVO_NODE_HTML_BLOCK ||
         type == RUVO_NODE_THEMATIC_BREAK;
}

// One line per block, indented by depth: type, positions and what the block
// holds (list tightness, code info and literal, HTML, inline text).
std::string dump(ruvo_node *root) {
  std::string out;
  int depth = 0;
  ruvo_iter *it = ruvo_iter_new(root);
  ruvo_event_type ev;
  while ((ev = ruvo_iter_next(it)) != RUVO_EVENT_DONE) {
    ruvo_node *n = ruvo_iter_get_node(it);
    ruvo_node_type type = ruvo_node_get_type(n);
    // Inline nodes are skipped before the depth is touched, since their own enter and exit events
    // would otherwise upset the indentation.
    if (!RUVO_NODE_TYPE_IS_BLOCK(type)) continue;
    if (ev == RUVO_EVENT_EXIT) {
      depth--;
      continue;
    }
    // Two spaces per level, then the start and end as line:column, both ends inclusive. The
    // document is at depth 0, so a top-level heading prints as "  heading 1:1-1:11 h2 ...".
    out += std::string(2 * depth, ' ') + ruvo_node_get_type_string(n) + " " +
           std::to_string(ruvo_node_get_start_line(n)) + ":" +
           std::to_string(ruvo_node_get_start_column(n)) + "-" +
           std::to_string(ruvo_node_get_end_line(n)) + ":" +
           std::to_string(ruvo_node_get_end_column(n));
    switch (type) {
      case RUVO_NODE_LIST: out += ruvo_node_get_list_tight(n) ? " tight" : " loose"; break;
      // The heading adds its level and then shares the paragraph's case for its text.
      case RUVO_NODE_HEADING: out += " h" + std::to_string(ruvo_node_get_heading_level(n)); [[fallthrough]];
      case RUVO_NODE_PARAGRAPH: out += " " + quoted(inline_text(n).c_str()); break;
      // A code block prints two quoted strings, the info string and then the literal, so a block
      // without an info string shows "" first. An HTML block prints its literal alone.
      case RUVO_NODE_CODE_BLOCK: out += " " + quoted(ruvo_node_get_fence_info(n)); [[fallthrough]];
      case RUVO_NODE_HTML_BLOCK: out += " " + quoted(ruvo_node_get_literal(n)); break;
      // Blocks of extensions end up here and show only type and positions. Their inline text has
      // to be checked separately, as NoteLinesGetInlineParsing does.
      default: break;
    }
    out += "\n";
    // An extension's block counts as a container even when it is empty, because it does get an
    // exit event.
    if (!is_leaf(type)) depth++;
  }
  ruvo_iter_free(it);
  return out;
}

// Passes the size along with the data, so that a NUL inside the string reaches the parser instead
// of ending the input. The dump is a string of its own, which lets the tree be freed before
// returning.
std::string parse_dump(const std::string &input, int options = RUVO_OPT_DEFAULT) {
  ruvo_node *doc = ruvo_parse_document(input.data(), input.size(), options);
  std::string out = dump(doc);
  ruvo_node_free(doc);
  return out;
}

struct Case {
  std::string input;
  std::string tree;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Case. Through it PrintToString names a failing case by its escaped input.
void PrintTo(const Case &c, std::ostream *os) { *os << quoted(c.input.c_str()); }

// ---- Structure and source positions ------------------------------------------

TEST(BlockTree, StructureAndPositions) {
  // Line endings are not counted in columns: "## Title ##" is 11 bytes and ends at 1:11. Tabs
  // count as one byte in positions but by their width in indentation. In ">\t\tcode" the first tab
  // spans three columns, one of which goes to the quote marker, and the second spans four. Of the
  // six columns left, four make it indented code, and two remain as the spaces in "  code". The
  // block starts at byte 3, the second tab.
  const std::vector<Case> cases = {
      {"## Title ##\n",
       "document 1:1-1:11\n"
       "  heading 1:1-1:11 h2 \"Title\"\n"},
      {"  ###   \n",
       "document 1:1-1:8\n"
       "  heading 1:3-1:8 h3 \"\"\n"},
      {"a\n b\n==\n",
       "document 1:1-3:2\n"
       "  heading 1:1-3:2 h1 \"a\\nb\"\n"},
      {"> a\nb\n\nc\n",
       "document 1:1-4:1\n"
       "  block_quote 1:1-2:1\n"
       "    paragraph 1:3-2:1 \"a\\nb\"\n"
       "  paragraph 4:1-4:1 \"c\"\n"},
      // Lists and items end with their content, not with the blank lines
      // they took.
      {"- a\n\n- b\n\n\nc\n",
       "document 1:1-6:1\n"
       "  list 1:1-3:3 loose\n"
       "    item 1:1-1:3\n"
       "      paragraph 1:3-1:3 \"a\"\n"
       "    item 3:1-3:3\n"
       "      paragraph 3:3-3:3 \"b\"\n"
       "  paragraph 6:1-6:1 \"c\"\n"},
      {"1) x\n2) y\n",
       "document 1:1-2:4\n"
       "  list 1:1-2:4 tight\n"
       "    item 1:1-1:4\n"
       "      paragraph 1:4-1:4 \"x\"\n"
       "    item 2:1-2:4\n"
       "      paragraph 2:4-2:4 \"y\"\n"},
      // Indented code ends on its last line that is not blank.
      {"    a\n\n    b\n\n\nc\n",
       "document 1:1-6:1\n"
       "  code_block 1:5-3:5 \"\" \"a\\n\\nb\\n\"\n"
       "  paragraph 6:1-6:1 \"c\"\n"},
      {" ```js  x\n  a\n   ```\n",
       "document 1:1-3:6\n"
       "  code_block 1:2-3:6 \"js  x\" \" a\\n\"\n"},
      {"~~~ a\\_b &amp; `c`\n",
       "document 1:1-1:18\n"
       "  code_block 1:1-1:18 \"a_b & `c`\" \"\"\n"},
      {"> ```\n> x\n\ny\n",
       "document 1:1-4:1\n"
       "  block_quote 1:1-2:3\n"
       "    code_block 1:3-2:3 \"\" \"x\\n\"\n"
       "  paragraph 4:1-4:1 \"y\"\n"},
      {"<!-- a -->\nb\n",
       "document 1:1-2:1\n"
       "  html_block 1:1-1:10 \"<!-- a -->\\n\"\n"
       "  paragraph 2:1-2:1 \"b\"\n"},
      {"<div>\nx\n\ny\n",
       "document 1:1-4:1\n"
       "  html_block 1:1-2:1 \"<div>\\nx\\n\"\n"
       "  paragraph 4:1-4:1 \"y\"\n"},
      // CDATA is written in capitals only; tag names take any case.
      {"<![CDATA[\nx\n]]>\ny\n",
       "document 1:1-4:1\n"
       "  html_block 1:1-3:3 \"<![CDATA[\\nx\\n]]>\\n\"\n"
       "  paragraph 4:1-4:1 \"y\"\n"},
      {"<![cdata[\nx\n]]>\n",
       "document 1:1-3:3\n"
       "  paragraph 1:1-3:3 \"<![cdata[\\nx\\n]]>\"\n"},
      {"a\n<x-y z='1'>\n\n<x-y z='1'>\nb\n",
       "document 1:1-5:1\n"
       "  paragraph 1:1-2:11 \"a\\n\"\n"
       "  html_block 4:1-5:1 \"<x-y z='1'>\\nb\\n\"\n"},
      {" ***\n",
       "document 1:1-1:4\n"
       "  thematic_break 1:2-1:4\n"},
      // Definitions leave the paragraph, which starts after them or goes.
      {"[a]: /u\n  b\nc\n",
       "document 1:1-3:1\n"
       "  paragraph 2:3-3:1 \"b\\nc\"\n"},
      {"[a]: /u\n[b]: /v\n",
       "document 1:1-2:7\n"},
      {"[a]: /u\n===\n",
       "document 1:1-2:3\n"
       "  paragraph 2:1-2:3 \"===\"\n"},
      {"[a]: /u\n---\n",
       "document 1:1-2:3\n"
       "  thematic_break 2:1-2:3\n"},
      // An item whose only content was a definition still takes blank lines.
      {"- [a]: /u\n\n\n  b\n",
       "document 1:1-4:3\n"
       "  list 1:1-4:3 tight\n"
       "    item 1:1-4:3\n"
       "      paragraph 4:3-4:3 \"b\"\n"},
      // A blank line ends an empty item whatever white space it holds.
      {"-\n  \n  foo\n",
       "document 1:1-3:5\n"
       "  list 1:1-1:1 tight\n"
       "    item 1:1-1:1\n"
       "  paragraph 3:3-3:5 \"foo\"\n"},
      {"- -\n   \t\n    x\n",
       "document 1:1-3:5\n"
       "  list 1:1-3:5 loose\n"
       "    item 1:1-3:5\n"
       "      list 1:3-1:3 tight\n"
       "        item 1:3-1:3\n"
       "      paragraph 3:5-3:5 \"x\"\n"},
      // Columns are bytes; a tab is one.
      {"-\tfoo\n\t  bar\n",
       "document 1:1-2:6\n"
       "  list 1:1-2:6 tight\n"
       "    item 1:1-2:6\n"
       "      paragraph 1:3-2:6 \"foo\\nbar\"\n"},
      {">\t\tcode\n",
       "document 1:1-1:7\n"
       "  block_quote 1:1-1:7\n"
       "    code_block 1:3-1:7 \"\" \"  code\\n\"\n"},
      // CR and CR LF end lines like LF.
      {"a\rb\r\r# h\r",
       "document 1:1-4:3\n"
       "  paragraph 1:1-2:1 \"a\\nb\"\n"
       "  heading 4:1-4:3 h1 \"h\"\n"},
      {"> a\r\n> b\r\n\r\n    c\r\n",
       "document 1:1-4:5\n"
       "  block_quote 1:1-2:3\n"
       "    paragraph 1:3-2:3 \"a\\nb\"\n"
       "  code_block 4:5-4:5 \"\" \"c\\r\\n\"\n"},
      // The last line needs no ending.
      {"    a",
       "document 1:1-1:5\n"
       "  code_block 1:5-1:5 \"\" \"a\\n\"\n"},
      {"```\nx",
       "document 1:1-2:1\n"
       "  code_block 1:1-2:1 \"\" \"x\\n\"\n"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the printed case
  // tells which row it was.
  for (const Case &c : cases) EXPECT_EQ(parse_dump(c.input), c.tree) << testing::PrintToString(c);
}

// Lists whose looseness depends on which block a blank line belongs to, and
// on blank lines seen from an outer list through nested ones.
TEST(BlockTree, TightAndLoose) {
  struct Tightness {
    std::string input;
    std::vector<bool> tight;  // lists in document order
  };
  // A blank line loosens the list whose items or item children it separates. In the first row it
  // lies between two inner items, so the inner list is loose and the outer one tight. In the
  // second it follows the nested list but separates the outer items, so the result is the reverse.
  // Blank lines inside a fence, behind a quote marker or after the last item loosen nothing.
  const std::vector<Tightness> cases = {
      {"- a\n  - b\n  -\n\n  - c\n- d\n", {true, false}},
      {"- a\n  - b\n\n- c\n", {false, true}},
      {"- a\n  - b\n\n\n    c\n", {true, false}},
      {"- a\n\n  b\n- c\n", {false}},
      {"- a\n  > b\n  >\n- c\n", {true}},
      {"- ```\n  x\n\n  ```\n- b\n", {true}},
      {"- a\n-\n\n- c\n", {false}},
      {"1. a\n\n   ```\n   b\n   ```\n", {false}},
      {"- a\n\n\n", {true}},
      {"- a\n  - b\n    - c\n\n\n      d\n", {true, true, false}},
  };
  for (const Tightness &c : cases) {
    ruvo_node *doc = ruvo_parse_document(c.input.data(), c.input.size(), 0);
    std::vector<bool> tight;
    ruvo_iter *it = ruvo_iter_new(doc);
    while (ruvo_iter_next(it) != RUVO_EVENT_DONE) {
      ruvo_node *n = ruvo_iter_get_node(it);
      // The iterator enters a list before the lists inside it, so the flags are collected
      // outermost first, in the order the table uses.
      if (ruvo_iter_get_event_type(it) == RUVO_EVENT_ENTER && ruvo_node_get_type(n) == RUVO_NODE_LIST)
        tight.push_back(ruvo_node_get_list_tight(n));
    }
    ruvo_iter_free(it);
    EXPECT_EQ(tight, c.tight) << quoted(c.input.c_str());
    ruvo_node_free(doc);
  }
}

// ---- Line columns of inline content --------------------------------------------

struct Columns {
  std::string input;
  int start_line;
  int start_column;
  std::vector<int32_t> columns;  // empty: one line, none stored
};

void PrintTo(const Columns &c, std::ostream *os) { *os << quoted(c.input.c_str()); }

// The first block with inline content, wherever it is.
ruvo_node *first_inline_block(ruvo_node *doc) {
  // The walk goes through the whole tree in document order, so a paragraph inside a quote or list
  // is found too. The result points into the tree and must be used before the document is freed.
  // It is null when there is no paragraph or heading.
  ruvo_iter *it = ruvo_iter_new(doc);
  ruvo_node *found = nullptr;
  while (!found && ruvo_iter_next(it) != RUVO_EVENT_DONE) {
    ruvo_node *n = ruvo_iter_get_node(it);
    ruvo_node_type t = ruvo_node_get_type(n);
    if (t == RUVO_NODE_PARAGRAPH || t == RUVO_NODE_HEADING) found = n;
  }
  ruvo_iter_free(it);
  return found;
}

TEST(BlockLineColumns, EachContentLineKnowsItsColumn) {
  // Columns start at 1 and count bytes up to the first byte after the indentation. In the first
  // row b follows two spaces and gets 3, while c follows a single tab and gets 2. In the second
  // row the lazy line "c" has no quote marker, so its column is 1 although the lines before it
  // have 3 and 4.
  const std::vector<Columns> cases = {
      {"a\n  b\n\tc\n", 1, 1, {1, 3, 2}},
      {"> a\n>  b\nc\n", 1, 3, {3, 4, 1}},
      {"- x\n  y\n", 1, 3, {3, 3}},
      {"[r]: /u\n  a\n   b\n", 2, 3, {3, 4}},
      {"[r]: /u\n  a\n", 2, 3, {}},
      {"a\n b\n===\n", 1, 1, {1, 2}},
      {"  # t\n", 1, 3, {}},
  };
  for (const Columns &c : cases) {
    ruvo_node *doc = ruvo_parse_document(c.input.data(), c.input.size(), 0);
    ruvo_node *block = first_inline_block(doc);
    // A fatal check, because the lines below read fields through this pointer.
    ASSERT_NE(block, nullptr) << testing::PrintToString(c);
    EXPECT_EQ(block->start_line, c.start_line) << testing::PrintToString(c);
    EXPECT_EQ(block->start_column, c.start_column) << testing::PrintToString(c);
    std::vector<int32_t> columns;
    // A block with one content line has a null array here, although its line_count is still 1. The
    // vector then stays empty, which is how the table writes that case.
    if (block->line_columns) columns.assign(block->line_columns, block->line_columns + block->line_count);
    EXPECT_EQ(columns, c.columns) << testing::PrintToString(c);
    // An empty expectation stands for one line, not for zero, so it has to be turned into a count
    // of 1.
    EXPECT_EQ(block->line_count, c.columns.empty() ? 1 : (int32_t)c.columns.size());
    ruvo_node_free(doc);
  }
}

// The inline parser places nodes on later lines by these columns.
TEST(BlockLineColumns, InlinePositionsFollowThem) {
  // On the second line the marker is byte 1 and three spaces follow, so "*b*" takes bytes 5 to 7.
  // Those are the columns expected below.
  const std::string input = "> a\n>   *b*\n";
  ruvo_node *doc = ruvo_parse_document(input.data(), input.size(), 0);
  // The path is document, block quote, paragraph. The emphasis comes last in the paragraph, after
  // the text "a" and the soft break.
  ruvo_node *para = ruvo_node_first_child(ruvo_node_first_child(doc));
  ruvo_node *emph = ruvo_node_last_child(para);
  ASSERT_EQ(ruvo_node_get_type(emph), RUVO_NODE_EMPH);
  EXPECT_EQ(ruvo_node_get_start_line(emph), 2);
  EXPECT_EQ(ruvo_node_get_start_column(emph), 5);
  EXPECT_EQ(ruvo_node_get_end_column(emph), 7);
  ruvo_node_free(doc);
}

// ---- Input: pieces, line endings, NUL, UTF-8 ------------------------------------

std::string feed_dump(const std::vector<std::string> &pieces, int options = RUVO_OPT_DEFAULT,
                      ruvo_syntax_extension *ext = nullptr) {
  ruvo_parser *parser = ruvo_parser_new(options);
  // Attached before the first feed, so that the hooks are in place for the first line.
  if (ext) ruvo_parser_attach_syntax_extension(parser, ext);
  for (const std::string &piece : pieces) ruvo_parser_feed(parser, piece.data(), piece.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  // The tree returned by finish does not depend on the parser, so it can still be dumped and freed
  // afterwards. The extension also outlives the parser and can be attached to the next one.
  ruvo_parser_free(parser);
  std::string out = dump(doc);
  ruvo_node_free(doc);
  return out;
}

// Declared early because the split test below also runs with the extension, whose hooks are
// defined further down.
ruvo_syntax_extension *note_extension();

TEST(BlockInput, AnySplitGivesTheSameTree) {
  // The s suffix on the row with NUL bytes keeps the full length. A plain literal converted to
  // std::string would end at the first NUL and leave just "x".
  const std::vector<std::string> docs = {
      "a\r\nb\r\n\r\n> c\r\n- d\r\n  e",
      "```\r\nx\r\n\r\n```\r\n",
      "a\rb\r\r- c\r  d\r",
      "x\0y\n\0\n    \0"s,
      "\t- a\n\t\tb\n\n\t  c",
      "[r]: /u\r\n'title'\r\n[r]\r\n",
      "<!--\r\nx -->\r\n<div>\r\n\r\ny",
      "!!a\r\n!!b\r\n> !!c\r\nd\r\n!!!\r",
  };
  for (const std::string &doc : docs) {
    for (int options : {RUVO_OPT_DEFAULT, RUVO_OPT_VALIDATE_UTF8}) {
      ruvo_syntax_extension *ext = note_extension();
      // The expected tree is the one from a single feed, not a literal. This test therefore checks
      // that splitting changes nothing, while the other tests check that the trees themselves are
      // right.
      std::string whole = feed_dump({doc}, options, ext);
      // Runs up to and including doc.size(), so the first or the last piece is empty at the two
      // ends. The empty piece in the middle checks that a feed of no bytes keeps pending state,
      // such as a CR still waiting for its LF.
      for (size_t i = 0; i <= doc.size(); i++)
        ASSERT_EQ(feed_dump({doc.substr(0, i), "", doc.substr(i)}, options, ext), whole)
            << quoted(doc.c_str()) << " split at " << i;
      // One byte per feed puts a boundary inside every CR LF pair, marker and fence at once, which
      // no single split can do.
      std::vector<std::string> bytes;
      for (char c : doc) bytes.push_back(std::string(1, c));
      EXPECT_EQ(feed_dump(bytes, options, ext), whole) << quoted(doc.c_str());
    }
  }
}

// One byte order mark at the very start goes, however the feeds split it;
// columns count from the byte after it. Any other, or part of one, is text.
TEST(BlockInput, ByteOrderMarkAtTheStartIsDropped) {
  // The mark is three bytes. With it gone, "# Title" is 7 bytes and ends at 1:7. A mark alone
  // leaves no line at all, hence the document end of 0:0. Some literals are written in two parts
  // because a hex escape takes in every hex digit after it, and "\xBFa" would be read as one
  // escape.
  const Case cases[] = {
      {"\xEF\xBB\xBF# Title\n",
       "document 1:1-1:7\n"
       "  heading 1:1-1:7 h1 \"Title\"\n"},
      {"\xEF\xBB\xBF", "document 1:1-0:0\n"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "a",
       "document 1:1-1:4\n"
       "  paragraph 1:1-1:4 \"\xEF\xBB\xBF" "a\"\n"},
      {"a\xEF\xBB\xBF",
       "document 1:1-1:4\n"
       "  paragraph 1:1-1:4 \"a\xEF\xBB\xBF\"\n"},
      {"\xEF\xBB",
       "document 1:1-1:2\n"
       "  paragraph 1:1-1:2 \"\xEF\xBB\"\n"},
      {"\xEF\xBB" "a",
       "document 1:1-1:3\n"
       "  paragraph 1:1-1:3 \"\xEF\xBB" "a\"\n"},
      {"\xEF" "a\xBB\xBF",
       "document 1:1-1:4\n"
       "  paragraph 1:1-1:4 \"\xEF" "a\xBB\xBF\"\n"},
  };
  for (const Case &c : cases) {
    const std::string &doc = c.input;
    EXPECT_EQ(feed_dump({doc}), c.tree) << testing::PrintToString(c);
    // Splitting at 1 and 2 cuts the mark itself, so its first bytes must be held back until it is
    // clear whether the rest follows.
    for (size_t i = 0; i <= doc.size(); i++)
      EXPECT_EQ(feed_dump({doc.substr(0, i), "", doc.substr(i)}), c.tree)
          << testing::PrintToString(c) << " split at " << i;
    std::vector<std::string> bytes;
    for (char b : doc) bytes.push_back(std::string(1, b));
    EXPECT_EQ(feed_dump(bytes), c.tree) << testing::PrintToString(c);
  }
  // Each document of a reused parser has a start of its own.
  const std::pair<std::vector<std::string>, std::string> documents[] = {
      {{"\xEF", "\xBB\xBF# a\n"}, "document 1:1-1:3\n  heading 1:1-1:3 h1 \"a\"\n"},
      {{"\xEF\xBB"}, "document 1:1-1:2\n  paragraph 1:1-1:2 \"\xEF\xBB\"\n"},
      {{"\xEF\xBB\xBF# b\n"}, "document 1:1-1:3\n  heading 1:1-1:3 h1 \"b\"\n"},
  };
  // One parser takes all three documents in turn. The second ends in the middle of a mark, and
  // finish must give those two bytes out as text. The third then loses its whole mark, which shows
  // that nothing of the earlier state is carried over.
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const auto &[pieces, tree] : documents) {
    for (const std::string &piece : pieces) ruvo_parser_feed(parser, piece.data(), piece.size());
    ruvo_node *doc = ruvo_parser_finish(parser);
    EXPECT_EQ(dump(doc), tree);
    ruvo_node_free(doc);
  }
  ruvo_parser_free(parser);
}

TEST(BlockInput, CarriageReturnAndLineFeedInSeparateFeedsEndOneLine) {
  EXPECT_EQ(feed_dump({"```\nx\r", "\n```\n"}),
            "document 1:1-3:3\n"
            "  code_block 1:1-3:3 \"\" \"x\\r\\n\"\n");
  // Here a second line ending would be a blank line and split the text into two paragraphs.
  EXPECT_EQ(feed_dump({"a\r", "", "\nb"}),
            "document 1:1-2:1\n"
            "  paragraph 1:1-2:1 \"a\\nb\"\n");
}

TEST(BlockInput, NulAndInvalidUtf8BecomeReplacementCharacters) {
  // The replacement character is three bytes in UTF-8 and columns count the replaced text, so "a",
  // NUL, "b" ends at column 5 rather than 3.
  EXPECT_EQ(parse_dump("a\0b"s),
            "document 1:1-1:5\n"
            "  paragraph 1:1-1:5 \"a\xEF\xBF\xBD" "b\"\n");
  EXPECT_EQ(parse_dump("```\n\0\n```"s),
            "document 1:1-3:3\n"
            "  code_block 1:1-3:3 \"\" \"\xEF\xBF\xBD\\n\"\n");
  // Without the validation option an invalid byte stays as it is, and the line keeps its 3 bytes.
  // With the option, below, it is replaced and the line grows to 5. A NUL is replaced in either
  // case.
  EXPECT_EQ(parse_dump("a\xFF" "b"),
            "document 1:1-1:3\n"
            "  paragraph 1:1-1:3 \"a\xFF" "b\"\n");
  EXPECT_EQ(parse_dump("a\xFF" "b", RUVO_OPT_VALIDATE_UTF8),
            "document 1:1-1:5\n"
            "  paragraph 1:1-1:5 \"a\xEF\xBF\xBD" "b\"\n");
  // A character split between feeds is still whole.
  EXPECT_EQ(feed_dump({"\xC3", "\xA9"}, RUVO_OPT_VALIDATE_UTF8),
            "document 1:1-1:2\n"
            "  paragraph 1:1-1:2 \"\xC3\xA9\"\n");
}

TEST(BlockParser, ReusedAfterFinish) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  const std::string first = "[a]: /u\n\n> x\n";
  ruvo_parser_feed(parser, first.data(), first.size());
  ruvo_node *doc1 = ruvo_parser_finish(parser);
  // Had the definition from the first document survived, "[a]" would become a link and its text
  // would be "a", without the brackets.
  ruvo_parser_feed(parser, "[a]\n", 4);
  ruvo_node *doc2 = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);
  // Both documents outlive the parser; the second knows nothing of the
  // first one's definitions or lines.
  EXPECT_EQ(dump(doc1),
            "document 1:1-3:3\n"
            "  block_quote 3:1-3:3\n"
            "    paragraph 3:3-3:3 \"x\"\n");
  EXPECT_EQ(dump(doc2),
            "document 1:1-1:3\n"
            "  paragraph 1:1-1:3 \"[a]\"\n");
  ruvo_node_free(doc1);
  ruvo_node_free(doc2);
}

// ---- The block hooks ---------------------------------------------------------------
//
// A small extension: a line "!!text" (at its first non-space byte) opens a
// note, which holds one note line per such line; a line "!!!" under a
// paragraph turns the paragraph into a note. Every hook call is recorded
// with what the parser reports at that moment.

struct HookCall {
  std::string hook;
  // The line as the hook received it, with its line ending and with markers such as "> " still in
  // front.
  std::string line;
  // The value passed to the open hook. The match hook has no such argument, so its calls record 0.
  int indented;
  // The parser's values count from 0, unlike node positions. Offsets are bytes, while columns and
  // indent measure tabs by their width.
  int first_nonspace, first_nonspace_column, offset, column, indent, line_number;
  bool blank;
  std::string container;
};

// Collects calls from every parser the extension is attached to until someone clears it. A test
// that looks up calls by line number must clear it first, directly or through note_dump.
std::vector<HookCall> g_calls;
int g_postprocess_calls = 0;
std::string g_paragraph_text;  // what a "!!!" line found in the paragraph
// Both are assigned on the first call of note_extension, so nothing may compare node types with
// them before that call.
ruvo_node_type g_note, g_note_line;

void record(const char *hook, int indented, ruvo_parser *parser, unsigned char *input, int len,
            ruvo_node *container) {
  // Hooks may read the line up to its NUL.
  EXPECT_EQ(strlen((const char *)input), (size_t)len);
  g_calls.push_back({hook, std::string((const char *)input, (size_t)len), indented,
                     ruvo_parser_get_first_nonspace(parser),
                     ruvo_parser_get_first_nonspace_column(parser), ruvo_parser_get_offset(parser),
                     ruvo_parser_get_column(parser), ruvo_parser_get_indent(parser),
                     ruvo_parser_get_line_number(parser), ruvo_parser_is_blank(parser) != 0,
                     ruvo_node_get_type_string(container)});
}

// Needs no length check: the line ends with a NUL, and the second byte is read only when the first
// is '!'.
bool at_marker(const unsigned char *input, int fns) { return input[fns] == '!' && input[fns + 1] == '!'; }

// Consumes the line: the offset goes to its last byte.
void consume(ruvo_parser *parser, unsigned char *input, int len) {
  // For "!!a\n" at offset 0 the length is 4, so the offset moves by 3 and rests on the LF. The
  // distance is computed from byte offsets, and the final 0 asks for bytes instead of columns.
  ruvo_parser_advance_offset(parser, (const char *)input, len - 1 - ruvo_parser_get_offset(parser), 0);
}

ruvo_node *add_note_line(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *parent,
                         unsigned char *input, int len) {
  int fns = ruvo_parser_get_first_nonspace(parser);
  // The text begins two bytes after the first non-space, and node columns start at 1, hence the 3.
  // In "> !!a" the first non-space is at 2 and the line's node starts at column 5.
  ruvo_node *line = ruvo_parser_add_child(parser, parent, g_note_line, fns + 3);
  // Ties the node to the extension, so that its hooks are the ones asked for the type name and
  // about inline content.
  ruvo_node_set_syntax_extension(line, self);
  // Leaves LF and CR off the text. The loop stops right after the two marks, so a line with
  // nothing behind them gets an empty text and never a negative length.
  int end = len;
  while (end > fns + 2 && (input[end - 1] == '\n' || input[end - 1] == '\r')) end--;
  // The copy provides a NUL after the text proper, which the input has only after its line ending.
  ruvo_node_set_string_content(line, std::string((const char *)input + fns + 2, end - fns - 2).c_str());
  line->end_column = len;  // a value of the extension's own, which the host keeps
  consume(parser, input, len);
  return line;
}

// A note goes on as long as lines start with the marker. A note line never goes on, so each new
// line closes the previous one. The call is recorded before the decision, which makes refusals
// visible to the tests too.
int note_matches(ruvo_syntax_extension *, ruvo_parser *parser, unsigned char *input, int len,
                 ruvo_node *container) {
  record("match", 0, parser, input, len, container);
  return container->type == g_note && at_marker(input, ruvo_parser_get_first_nonspace(parser));
}

// Returning null or the container unchanged both decline the line and leave it to the host.
// Otherwise the hook has consumed the line itself. The paragraph that becomes a note is the
// exception in form: it is the same container, but with a new type and the line consumed.
ruvo_node *note_open(ruvo_syntax_extension *self, int indented, ruvo_parser *parser,
                     ruvo_node *container, unsigned char *input, int len) {
  record("open", indented, parser, input, len, container);
  if (indented) return nullptr;
  int fns = ruvo_parser_get_first_nonspace(parser);
  // A note that is already open gets one more line. This is the branch for the second and third
  // lines of "> !!a\n> !!*b*\n> !!c\n".
  if (container->type == g_note && at_marker(input, fns)) {
    // Offered the last line block, which cannot hold another, the parser
    // closes it and backs up to the note.
    return add_note_line(self, parser, container->last_child ? container->last_child : container,
                         input, len);
  }
  // Under a paragraph only a line of exactly "!!!" counts. Other marker lines are handed back
  // here, before the general check below, so "x\n!!y" stays one paragraph. Byte fns + 3 is read
  // only after three marks have matched, so it lies within the line or on its NUL.
  if (container->type == RUVO_NODE_PARAGRAPH) {
    if (strncmp((const char *)input + fns, "!!!", 3) != 0 || (input[fns + 3] != '\n' && input[fns + 3] != '\r'))
      return container;
    const char *text = ruvo_node_get_string_content(container);
    // The host may refuse the new type, in which case the paragraph is returned untouched and the
    // line becomes part of it. The text pointer was taken before the change to check that the
    // change does not disturb it.
    if (!ruvo_node_set_type(container, g_note)) return container;
    g_paragraph_text = text;  // still the paragraph's text after the type change
    ruvo_node_set_syntax_extension(container, self);
    consume(parser, input, len);
    return container;
  }
  if (!at_marker(input, fns)) return container;
  // The note starts at its first mark, two columns before its first line's text: 1:3 against 1:5
  // in "> !!a".
  ruvo_node *note = ruvo_parser_add_child(parser, container, g_note, fns + 1);
  ruvo_node_set_syntax_extension(note, self);
  // The same input line opens the note and supplies its first line, so both nodes are made in one
  // call.
  add_note_line(self, parser, note, input, len);
  return note;
}

// A note holds note lines and nothing else, and a note line holds no blocks. The second part is
// what makes the parser back up to the note when note_open offers it the last line as parent.
int note_can_contain(ruvo_syntax_extension *, ruvo_node *node, ruvo_node_type child) {
  return node->type == g_note && child == g_note_line;
}

// The note itself gets no inline parsing. A paragraph turned into a note therefore ends up without
// inline children, and its text is checked through g_paragraph_text.
int note_contains_inlines(ruvo_syntax_extension *, ruvo_node *node) { return node->type == g_note_line; }

const char *note_type_string(ruvo_syntax_extension *, ruvo_node *node) {
  return node->type == g_note ? "note" : "note_line";
}

ruvo_node *note_postprocess(ruvo_syntax_extension *, ruvo_parser *, ruvo_node *root) {
  g_postprocess_calls++;
  EXPECT_EQ(ruvo_node_get_type(root), RUVO_NODE_DOCUMENT);
  return root;
}

// Built once, on the first call, and shared by all parsers of the test program. Building it again
// would register further node types and overwrite g_note and g_note_line.
ruvo_syntax_extension *note_extension() {
  static ruvo_syntax_extension *ext = [] {
    ruvo_syntax_extension *e = ruvo_syntax_extension_new("note");
    ruvo_syntax_extension_set_match_block_func(e, note_matches);
    ruvo_syntax_extension_set_open_block_func(e, note_open);
    ruvo_syntax_extension_set_can_contain_func(e, note_can_contain);
    ruvo_syntax_extension_set_contains_inlines_func(e, note_contains_inlines);
    ruvo_syntax_extension_set_get_type_string_func(e, note_type_string);
    ruvo_syntax_extension_set_postprocess_func(e, note_postprocess);
    g_note = ruvo_syntax_extension_add_node(0);
    g_note_line = ruvo_syntax_extension_add_node(0);
    return e;
  }();
  return ext;
}

// Clears only the recorded calls. The postprocess counter and the paragraph text keep their values
// from earlier runs.
std::string note_dump(const std::string &input) {
  g_calls.clear();
  return feed_dump({input}, RUVO_OPT_DEFAULT, note_extension());
}

// Returns the earliest call, as a hook may run several times for one line with different
// containers. Null means the hook did not run for that line. The pointer is good only until
// g_calls changes, so it must not be kept across another note_dump.
const HookCall *find_call(const char *hook, int line_number) {
  for (const HookCall &c : g_calls)
    if (c.hook == hook && c.line_number == line_number) return &c;
  return nullptr;
}

TEST(BlockHooks, ContainersOpenAndContinueThroughTheHooks) {
  // The note ends at 3:5, as set by the host, but its last line at 3:6. The latter is the length
  // of "> !!c\n" with its LF, which add_note_line stored and the host must leave alone.
  EXPECT_EQ(note_dump("> !!a\n> !!*b*\n> !!c\nd\n"),
            "document 1:1-4:1\n"
            "  block_quote 1:1-3:5\n"
            "    note 1:3-3:5\n"
            "      note_line 1:5-1:6\n"
            "      note_line 2:5-2:8\n"
            "      note_line 3:5-3:6\n"
            "  paragraph 4:1-4:1 \"d\"\n");
  // Inside the quote the hooks see the line after '> '.
  const HookCall *open = find_call("open", 1);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->line, "> !!a\n");
  EXPECT_EQ(open->container, "block_quote");
  EXPECT_EQ(open->first_nonspace, 2);
  EXPECT_EQ(open->offset, 2);
  EXPECT_EQ(open->indent, 0);
  EXPECT_FALSE(open->blank);
  // The note continued through its match hook, the open line before did not.
  std::vector<std::string> matched;
  for (const HookCall &c : g_calls)
    if (c.hook == "match" && c.line_number == 3) matched.push_back(c.container);
  EXPECT_EQ(matched, (std::vector<std::string>{"note", "note_line"}));
  EXPECT_EQ(find_call("open", 3)->container, "note");
}

TEST(BlockHooks, NoteLinesGetInlineParsing) {
  // This test drives the parser itself, since it needs the tree and not a dump, so it has to clear
  // the calls on its own.
  g_calls.clear();
  const std::string input = "!!*b*";
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo_parser_attach_syntax_extension(parser, note_extension());
  ruvo_parser_feed(parser, input.data(), input.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);
  ruvo_node *line = ruvo_node_first_child(ruvo_node_first_child(doc));
  ASSERT_EQ(ruvo_node_get_type(line), g_note_line);
  ASSERT_EQ(ruvo_node_get_type(ruvo_node_first_child(line)), RUVO_NODE_EMPH);
  EXPECT_EQ(inline_text(line), "b");
  // The last line came with a LF added.
  EXPECT_EQ(find_call("open", 1)->line, "!!*b*\n");
  ruvo_node_free(doc);
}

TEST(BlockHooks, ParagraphTurnedIntoAnotherBlockKeepsItsText) {
  EXPECT_EQ(note_dump("a\r\nb\n!!!\n"),
            "document 1:1-3:3\n"
            "  note 1:1-3:3\n");
  // The text still has the original CR LF, and the "!!!" line is not part of it.
  EXPECT_EQ(g_paragraph_text, "a\r\nb\n");
}

TEST(BlockHooks, DecliningLeavesTheLineToTheHost) {
  // Handed back unchanged, the container takes the line as text, lazily too.
  EXPECT_EQ(note_dump("x\n!!y"),
            "document 1:1-2:3\n"
            "  paragraph 1:1-2:3 \"x\\n!!y\"\n");
  EXPECT_EQ(find_call("open", 2)->container, "paragraph");
  // The second line has no quote marker, so the quote does not match and the hook is offered the
  // document. Once the hook declines, the line still joins the open paragraph inside the quote,
  // which then ends at 2:2.
  EXPECT_EQ(note_dump("> x\n!y\n"),
            "document 1:1-2:2\n"
            "  block_quote 1:1-2:2\n"
            "    paragraph 1:3-2:2 \"x\\n!y\"\n");
  EXPECT_EQ(find_call("open", 2)->container, "document");
  // Indented 4 or more columns: the hook is told so.
  EXPECT_EQ(note_dump("x\n    !!y\n"),
            "document 1:1-2:7\n"
            "  paragraph 1:1-2:7 \"x\\n!!y\"\n");
  EXPECT_EQ(find_call("open", 2)->indented, 1);
  // The host's own starts come first.
  EXPECT_EQ(note_dump("# !!\n"),
            "document 1:1-1:4\n"
            "  heading 1:1-1:4 h1 \"!!\"\n");
  // The heading took the line before the open hook was reached, so no call was recorded for it.
  EXPECT_EQ(find_call("open", 1), nullptr);
}

TEST(BlockHooks, PositionsAndColumnsAfterATab) {
  note_dump(">\t!!a\n");
  const HookCall *open = find_call("open", 1);
  ASSERT_NE(open, nullptr);
  // '>' and one column of the tab belong to the quote marker.
  EXPECT_EQ(open->offset, 1);
  // The tab runs from column 1 to 4. The quote takes one column of it, so the column is 2 while
  // the offset stays on the tab at byte 1. The text is at byte 2 and column 4, which leaves an
  // indent of 4 - 2 = 2.
  EXPECT_EQ(open->column, 2);
  EXPECT_EQ(open->first_nonspace, 2);
  EXPECT_EQ(open->first_nonspace_column, 4);
  EXPECT_EQ(open->indent, 2);
}

TEST(BlockHooks, PostprocessRunsOncePerDocument) {
  // Earlier tests that attached the extension have raised the counter too, so it starts again from
  // 0 here.
  g_postprocess_calls = 0;
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  EXPECT_EQ(ruvo_parser_attach_syntax_extension(parser, note_extension()), 1);
  // Attaching the same extension twice is refused with 0 and must not add a second entry, which
  // would run its hooks twice. The list checked below has exactly one.
  EXPECT_EQ(ruvo_parser_attach_syntax_extension(parser, note_extension()), 0);
  ruvo_llist *attached = ruvo_parser_get_syntax_extensions(parser);
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->data, note_extension());
  EXPECT_EQ(attached->next, nullptr);
  // Attached once, the extension stays with the parser across finish, so the counter goes up by
  // one for each of the two documents.
  for (int i = 1; i <= 2; i++) {
    ruvo_parser_feed(parser, "a\n", 2);
    ruvo_node *doc = ruvo_parser_finish(parser);
    EXPECT_EQ(g_postprocess_calls, i);
    ruvo_node_free(doc);
  }
  ruvo_parser_free(parser);
}

// ---- Nesting ---------------------------------------------------------------------------

std::string repeat(const std::string &unit, int n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (int i = 0; i < n; i++) out += unit;
  return out;
}

TEST(BlockNesting, HundredThousandLevelsParseAndFree) {
  // The number of repeated units, not of nodes: "- " makes a list and an item each time, so
  // 200,000 nested blocks, and "> - " makes 300,000.
  const int n = 100000;
  struct Deep {
    std::string unit;
    std::vector<ruvo_node_type> levels;
  };
  const std::vector<Deep> cases = {
      {">", {RUVO_NODE_BLOCK_QUOTE}},
      {"- ", {RUVO_NODE_LIST, RUVO_NODE_ITEM}},
      {"1. ", {RUVO_NODE_LIST, RUVO_NODE_ITEM}},
      {"> - ", {RUVO_NODE_BLOCK_QUOTE, RUVO_NODE_LIST, RUVO_NODE_ITEM}},
  };
  for (const Deep &c : cases) {
    const std::string input = repeat(c.unit, n) + "a\n";
    ruvo_node *doc = ruvo_parse_document(input.data(), input.size(), 0);
    ruvo_node *node = ruvo_node_first_child(doc);
    // Walks down by first children in a plain loop, so the test itself needs no deep stack. A dump
    // would not do here: with two spaces per level, 100,000 levels come to about ten billion bytes
    // of indentation.
    for (int i = 0; i < n && node; i++)
      for (ruvo_node_type type : c.levels) {
        ASSERT_EQ(ruvo_node_get_type(node), type) << c.unit << " at level " << i;
        node = ruvo_node_first_child(node);
      }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ruvo_node_get_type(node), RUVO_NODE_PARAGRAPH) << c.unit;
    // Part of the test: freeing must cope with the same depth as parsing.
    ruvo_node_free(doc);
  }
}

// Blank lines pass a deep chain of items without visiting each; the
// deepest item must still be the one they continue.
TEST(BlockNesting, BlankLinesInsideDeepItems) {
  const int n = 1000;
  // Each "1. " is three columns wide, so 3 * 1000 spaces reach the content of the innermost item
  // and make b its second paragraph. With 3 * 999 spaces the "2." lands where the innermost marker
  // stood, and c becomes the next item of that list.
  const std::string input = repeat("1. ", n) + "a\n\n\n" + std::string(3 * n, ' ') + "b\n\n" +
                            std::string(3 * (n - 1), ' ') + "2. c\n";
  ruvo_node *doc = ruvo_parse_document(input.data(), input.size(), 0);
  ruvo_node *list = ruvo_node_first_child(doc);
  // Goes down 999 times from list to item to inner list, ending at the thousandth. The lists
  // passed on the way must stay tight, because the blank lines belong to the innermost item alone.
  for (int i = 1; i < n; i++) {
    ASSERT_EQ(ruvo_node_get_type(list), RUVO_NODE_LIST);
    EXPECT_TRUE(ruvo_node_get_list_tight(list)) << "level " << i;
    list = ruvo_node_first_child(ruvo_node_first_child(list));
  }
  // The innermost list: an item with a and b, then item c.
  ASSERT_EQ(ruvo_node_get_type(list), RUVO_NODE_LIST);
  EXPECT_FALSE(ruvo_node_get_list_tight(list));
  ruvo_node *item = ruvo_node_first_child(list);
  EXPECT_EQ(inline_text(ruvo_node_first_child(item)), "a");
  EXPECT_EQ(inline_text(ruvo_node_last_child(item)), "b");
  ASSERT_NE(ruvo_node_next(item), nullptr);
  EXPECT_EQ(inline_text(ruvo_node_next(item)), "c");
  EXPECT_EQ(ruvo_node_get_start_line(ruvo_node_next(item)), 6);
  ruvo_node_free(doc);
}

}  // namespace
