// The inline parser on its own: a paragraph with known content and line
// mapping is parsed directly, so positions, extension calls, limits and
// hostile patterns can be checked exactly.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/chunk.h"
#include "core/references.h"
#include "inlines/inlines.h"
#include "inlines/parse_context.h"
#include "counting_allocator.h"
#include "ruvo-oxa-extension.h"
#include "tree/node_internal.h"

namespace {

using ruvo_test::counting_mem;
using ruvo_test::live_blocks;

// Input for one Paragraph besides its text. With the defaults there are no definitions and no
// extensions, and the content is one line that starts at column 1.
struct Options {
  std::string definitions;           // reference definitions, parsed first
  std::vector<int32_t> columns;      // source column of each content line
  std::vector<ruvo_syntax_extension *> extensions;
  int64_t budget = -1;               // reference budget; -1 keeps the default
};

// One paragraph on source line 1, parsed with the inline parser.
class Paragraph {
 public:
  // The order matters: extensions are attached and definitions read into the map before
  // parse_inlines runs, since it looks up both. The context, the map and the tree are all given
  // counting_mem, so that the fixture can tell whether they were released.
  explicit Paragraph(const std::string &content, const Options &opt = Options()) {
    ruvo::context_init(&context_, &counting_mem, RUVO_OPT_DEFAULT);
    refmap_ = ruvo::refmap_new(&counting_mem);
    // Zero is a real budget that allows no reference at all, so only negative values mean "not
    // set".
    if (opt.budget >= 0) ruvo::refmap_set_budget(refmap_, opt.budget);
    for (ruvo_syntax_extension *ext : opt.extensions) ruvo::context_attach(&context_, ext);
    size_t off = 0;
    // Each pass hands the parser the rest of the text and moves on by the bytes it consumed, so
    // several definitions can stand one after another. "[r]: /u\n" takes one pass of 8 bytes.
    while (off < opt.definitions.size()) {
      ruvo_chunk in = {(unsigned char *)opt.definitions.data() + off,
                       (ruvo_bufsize_t)(opt.definitions.size() - off), 0};
      ruvo_bufsize_t used = ruvo::parse_reference_inline(&in, refmap_);
      EXPECT_GT(used, 0) << "not a definition: " << opt.definitions.substr(off);
      // EXPECT_GT records the failure but does not stop the constructor, and without progress the
      // loop would never end.
      if (used <= 0) break;
      off += used;
    }
    doc_ = ruvo_node_new_with_mem(RUVO_NODE_DOCUMENT, &counting_mem);
    para_ = ruvo::node_new(&counting_mem, RUVO_NODE_PARAGRAPH, 1, 1);
    ruvo_strbuf_put(&para_->content, (const unsigned char *)content.data(),
                    (ruvo_bufsize_t)content.size());
    // A paragraph of several lines carries one start column per line, while a single line uses
    // start_column alone. Columns {3, 5} give line_count 2 and a copied array; {3} gives
    // line_count 1 and start_column 3. The array comes from counting_mem, the same allocator the
    // node was made with.
    if (opt.columns.size() > 1) {
      para_->line_count = (int32_t)opt.columns.size();
      para_->line_columns =
          (int32_t *)counting_mem.calloc(opt.columns.size(), sizeof(int32_t));
      memcpy(para_->line_columns, opt.columns.data(), opt.columns.size() * sizeof(int32_t));
    } else {
      para_->line_count = 1;
      para_->start_column = opt.columns.empty() ? 1 : opt.columns[0];
    }
    ruvo::node_append_child_unchecked(doc_, para_);
    ruvo::parse_inlines(&context_, para_, refmap_);
  }
  // The paragraph is a child of the document and goes with it, so para_ must not be freed on its
  // own.
  ~Paragraph() {
    ruvo_node_free(doc_);
    ruvo::refmap_free(refmap_);
    ruvo::context_release(&context_);
  }

  ruvo_node *para() { return para_; }

  // Renders with RUVO_OPT_UNSAFE so that raw HTML in the content reaches the output and can be
  // compared. The buffer is copied into a string first because it has to be given back with
  // free().
  std::string html() {
    char *s = ruvo_render_html(doc_, RUVO_OPT_UNSAFE, nullptr);
    std::string out(s);
    free(s);
    return out;
  }

  // "type line:col-line:col" for every inline node, in document order.
  std::string positions() {
    std::string out;
    ruvo_iter *it = ruvo_iter_new(para_);
    ruvo_event_type ev;
    while ((ev = ruvo_iter_next(it)) != RUVO_EVENT_DONE) {
      ruvo_node *n = ruvo_iter_get_node(it);
      // Containers such as emph also come up when the iterator leaves them, and the paragraph is
      // the root of the walk. Skipping both gives one entry per inline node.
      if (ev != RUVO_EVENT_ENTER || n == para_) continue;
      if (!out.empty()) out += ' ';
      out += std::string(ruvo_node_get_type_string(n)) + " " + std::to_string(n->start_line) +
             ":" + std::to_string(n->start_column) + "-" + std::to_string(n->end_line) + ":" +
             std::to_string(n->end_column);
    }
    ruvo_iter_free(it);
    return out;
  }

 private:
  ruvo::parse_context context_{};
  ruvo::refmap *refmap_;
  ruvo_node *doc_;
  ruvo_node *para_;
};

// Counts the blocks handed out by counting_mem over one test. A Paragraph or map made in a test
// body has to be gone before TearDown, which holds for locals and for explicit refmap_free calls.
class InlineTest : public ::testing::Test {
 protected:
  void SetUp() override { live_blocks = 0; }
  void TearDown() override { EXPECT_EQ(live_blocks, 0) << "allocations left after the parse"; }
};

// The temporary Paragraph lives until the string has been built, then releases its tree, map and
// context before the caller goes on. An extension passed in opt can therefore be freed once render
// has returned.
std::string render(const std::string &content, const Options &opt = Options()) {
  return Paragraph(content, opt).html();
}

// Builds the HTML expected for text that stays literal. It goes character by character, so the '&'
// of an inserted entity is not escaped again: "<a href='" becomes "&lt;a href='", with the single
// quote left as it is.
std::string escaped(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// Makes an extension whose match hook is offered the bytes in chars. An empty string leaves the
// list null, so nothing is claimed. The caller owns the result and frees it after the last parse
// that used it.
ruvo_syntax_extension *make_extension(const char *name, const char *chars,
                                      ruvo_match_inline_func match) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new(name);
  ruvo_syntax_extension_set_match_inline_func(ext, match);
  ruvo_llist *list = nullptr;
  // The list stores the byte values themselves in its pointers. The cast to unsigned char comes
  // first because a plain char may be signed, and 0xC3 would then turn into a huge sign-extended
  // value instead of 195. The terminating zero cannot be claimed this way.
  for (const char *c = chars; *c; c++)
    list = ruvo_llist_append(ruvo_get_default_mem_allocator(), list,
                             (void *)(uintptr_t)(unsigned char)*c);
  ruvo_syntax_extension_set_special_inline_chars(ext, list);
  return ext;
}

// ---- positions ------------------------------------------------------------

TEST_F(InlineTest, SourcePositionsOfEveryInlineNode) {
  // Columns count from 1 and the end is inclusive. In "***a**" the closing pair matches the two
  // inner asterisks, so the strong runs from column 2 to 6 and the first asterisk is left as text.
  // With columns {3, 5}, the 'b' that begins the second line is at 5 and the link's ')' at 9.
  struct Case {
    const char *content;
    std::vector<int32_t> columns;
    const char *expected;
  } cases[] = {
      {"a *b* `c`", {}, "text 1:1-1:2 emph 1:3-1:5 text 1:4-1:4 text 1:6-1:6 code 1:7-1:9"},
      // A heading-like offset: content starts at column 3.
      {"**x**", {3}, "strong 1:3-1:7 text 1:5-1:5"},
      {"***a**", {}, "text 1:1-1:1 strong 1:2-1:6 text 1:4-1:4"},
      // Lines of a paragraph in a block quote start at different columns.
      {"[a\nb](u)", {3, 5},
       "link 1:3-2:9 text 1:4-1:4 softbreak 1:5-1:5 text 2:5-2:5"},
      {"a  \nb\\\nc", {1, 1, 1},
       "text 1:1-1:1 linebreak 1:2-1:4 text 2:1-2:1 linebreak 2:2-2:3 text 3:1-3:1"},
      {"a\r\nb\rc", {1, 1, 1},
       "text 1:1-1:1 softbreak 1:2-1:2 text 2:1-2:1 softbreak 2:2-2:2 text 3:1-3:1"},
      {"x <http://a> <b> &amp; ![i](j)", {},
       "text 1:1-1:2 link 1:3-1:12 text 1:4-1:11 text 1:13-1:13 html_inline 1:14-1:16 "
       "text 1:17-1:17 text 1:18-1:22 text 1:23-1:23 image 1:24-1:30 text 1:26-1:26"},
      {"`a\nb` *c\nd*", {2, 4, 4},
       "code 1:2-2:5 text 2:6-2:6 emph 2:7-3:5 text 2:8-2:8 softbreak 2:9-2:9 text 3:4-3:4"},
      {"[x][r] [r]", {}, "link 1:1-1:6 text 1:2-1:2 text 1:7-1:7 link 1:8-1:10 text 1:9-1:9"},
      // Brackets that make no link are text like their neighbours.
      {"a [b] ![c] d", {}, "text 1:1-1:12"},
      {"a [`b`] c", {}, "text 1:1-1:2 text 1:3-1:3 code 1:4-1:6 text 1:7-1:9"},
  };
  for (const Case &c : cases) {
    Options opt;
    opt.columns = c.columns;
    // Given to all cases, though only "[x][r] [r]" refers to it; "[b]" and "[c]" have no
    // definition and so stay text.
    opt.definitions = "[r]: /u\n";
    Paragraph p(c.content, opt);
    EXPECT_EQ(p.positions(), c.expected) << c.content;
  }
}

TEST_F(InlineTest, PositionsThroughTheBlockParser) {
  // The block parser's line mapping for containers, lists and headings.
  const std::string md = "> a *b*\n>   `c`\n\n# x **y**\n\n- [l](u)\n  z\\\n  w\n";
  // Expected columns are those of the source line, markers included: in "# x **y**" the 'x' is at
  // column 3, and in the second quoted line the code starts at 5, after the '>' and three spaces.
  ruvo_node *doc = ruvo_parse_document(md.data(), md.size(), RUVO_OPT_DEFAULT);
  std::string out;
  ruvo_iter *it = ruvo_iter_new(doc);
  ruvo_event_type ev;
  while ((ev = ruvo_iter_next(it)) != RUVO_EVENT_DONE) {
    ruvo_node *n = ruvo_iter_get_node(it);
    // The walk starts at the document, so the quote, heading, list and paragraphs come up too and
    // have to be passed over.
    if (ev != RUVO_EVENT_ENTER || !RUVO_NODE_TYPE_IS_INLINE(n->type)) continue;
    out += std::string(ruvo_node_get_type_string(n)) + " " + std::to_string(n->start_line) + ":" +
           std::to_string(n->start_column) + "-" + std::to_string(n->end_line) + ":" +
           std::to_string(n->end_column) + "\n";
  }
  ruvo_iter_free(it);
  ruvo_node_free(doc);
  EXPECT_EQ(out,
            "text 1:3-1:4\nemph 1:5-1:7\ntext 1:6-1:6\nsoftbreak 1:8-1:8\ncode 2:5-2:7\n"
            "text 4:3-4:4\nstrong 4:5-4:9\ntext 4:7-4:7\n"
            "link 6:3-6:8\ntext 6:4-6:4\nsoftbreak 6:9-6:9\ntext 7:3-7:3\nlinebreak 7:4-7:5\n"
            "text 8:3-8:3\n");
}

// ---- behaviour the CommonMark examples leave open ---------------------------

TEST_F(InlineTest, EdgeCases) {
  // In the autolink the entity is decoded to '&' and the renderer escapes it again, which gives
  // back the same "&amp;". Had the parser kept it undecoded, the output would hold "&amp;amp;".
  struct Case {
    const char *content;
    const char *expected;
  } cases[] = {
      // CR and CR LF line endings in code spans and raw HTML.
      {"`a\r\nb\rc`", "<p><code>a b c</code></p>\n"},
      {"<a\r\nhref='x'>", "<p><a\r\nhref='x'></p>\n"},
      // Entities in autolinks are decoded in the URL and the text.
      {"<http://a?b&amp;c>", "<p><a href=\"http://a?b&amp;c\">http://a?b&amp;c</a></p>\n"},
      // A blank label is no label: "[r]" stays a shortcut reference.
      {"[r][ ]", "<p><a href=\"/u\">r</a>[ ]</p>\n"},
      {"[r][]", "<p><a href=\"/u\">r</a></p>\n"},
      // Escapes and entities stop a text run without changing its output.
      {"a\\*b&lt;c*d*", "<p>a*b&lt;c<em>d</em></p>\n"},
      {"\\", "<p>\\</p>\n"},
      // Trailing spaces at the end of the block vanish; no hard break there.
      {"a  ", "<p>a</p>\n"},
      {"a\\\n  b", "<p>a<br />\nb</p>\n"},
      // Only spaces go before a line ending; tabs there are text.
      {"foo\t\nbar\t  \nbaz", "<p>foo\t\nbar\t<br />\nbaz</p>\n"},
      {"a \t\nb\t \nc", "<p>a \t\nb\t\nc</p>\n"},
      // Comments of the short forms, declarations, CDATA, processing instructions.
      {"<!--> <!---> <!-- a -- b --> <!X y> <![CDATA[<]]> <?p?>",
       "<p><!--> <!---> <!-- a -- b --> <!X y> <![CDATA[<]]> <?p?></p>\n"},
      {"<a b=\"1\" c='2' d=3 e/> </a > <a\nb>", "<p><a b=\"1\" c='2' d=3 e/> </a > <a\nb></p>\n"},
      {"<a b=> <a =b> <a b='1'c>", "<p>&lt;a b=&gt; &lt;a =b&gt; &lt;a b='1'c&gt;</p>\n"},
      {"<a@b.c> <a@-b.c> <ab:> <a:b>", "<p><a href=\"mailto:a@b.c\">a@b.c</a> &lt;a@-b.c&gt; "
                                       "<a href=\"ab:\">ab:</a> &lt;a:b&gt;</p>\n"},
  };
  for (const Case &c : cases) {
    Options opt;
    opt.definitions = "[r]: /u\n";
    EXPECT_EQ(render(c.content, opt), c.expected) << c.content;
  }
}

TEST_F(InlineTest, DestinationParenthesesNestUpTo32Deep) {
  // One below the limit, the limit and one above it. At 33 the destination is refused as a whole,
  // so the brackets and parentheses all come out as text.
  for (int depth : {31, 32, 33}) {
    std::string dest = "b" + repeat("(", depth) + "c" + repeat(")", depth);
    std::string link = "[a](" + dest + ")";
    EXPECT_EQ(render(link), depth <= 32 ? "<p><a href=\"" + dest + "\">a</a></p>\n"
                                        : "<p>" + link + "</p>\n")
        << depth;
  }
}

TEST_F(InlineTest, LinkLabelsUpTo999Bytes) {
  Options opt;
  opt.definitions = "[" + std::string(999, 'x') + "]: /long\n";
  EXPECT_EQ(render("[" + std::string(999, 'x') + "]", opt), "<p><a href=\"/long\">" +
                                                                std::string(999, 'x') +
                                                                "</a></p>\n");
  // The label is in capitals here and in small letters in the definition, so the match also has to
  // ignore case.
  EXPECT_EQ(render("[a][" + std::string(999, 'X') + "]", opt),
            "<p><a href=\"/long\">a</a></p>\n");
  std::string over = "[" + std::string(1000, 'x') + "]";
  Options defs_only;
  // No definition goes with this label, because one of 1000 bytes is not accepted, as the direct
  // call below shows with its 0. Paragraph would report that as a failure, hence the separate map.
  EXPECT_EQ(render(over, defs_only), "<p>" + over + "</p>\n");
  ruvo::refmap *map = ruvo::refmap_new(&counting_mem);
  std::string def = over + ": /u\n";
  ruvo_chunk in = {(unsigned char *)def.data(), (ruvo_bufsize_t)def.size(), 0};
  EXPECT_EQ(ruvo::parse_reference_inline(&in, map), 0);
  ruvo::refmap_free(map);
}

TEST_F(InlineTest, ReferenceDefinitions) {
  // consumed includes the line ending: "[a]: /u\n" is 8 bytes, CR LF makes it 9, and 7 is enough
  // at the end of the input. Text after a title spoils the whole definition if the title shares
  // the destination's line; if the title is on the next line, only the first line is taken.
  struct Case {
    const char *input;
    ruvo_bufsize_t consumed;  // 0: not a definition
  } cases[] = {
      {"[a]: /u\nrest", 8},
      {"[a]: /u 't'\nrest", 12},
      {"[a]:\n/u\n't'\nrest", 12},
      {"[a]: /u\n't' x\nrest", 8},  // the title fails, the definition stands
      {"[a]: /u 't' x\n", 0},
      {"[a]: <>\n", 8},
      {"[a]: <b>c\n", 0},
      {"[a]:\n", 0},
      {"[ ]: /u\n", 0},
      {"[a] : /u\n", 0},
      {"[a]: /u\r\nx", 9},
      {"[a]: /u", 7},
  };
  for (const Case &c : cases) {
    ruvo::refmap *map = ruvo::refmap_new(&counting_mem);
    ruvo_chunk in = {(unsigned char *)c.input, (ruvo_bufsize_t)strlen(c.input), 0};
    EXPECT_EQ(ruvo::parse_reference_inline(&in, map), c.consumed) << c.input;
    ruvo_chunk label = ruvo::chunk_literal("a");
    // The map has to agree with the return value: a definition that was consumed can be found
    // under its label, and a rejected one must not leave an entry behind.
    EXPECT_EQ(ruvo::refmap_lookup(map, &label) != nullptr, c.consumed > 0) << c.input;
    ruvo::refmap_free(map);
  }
}

TEST_F(InlineTest, ReferenceBudgetLeavesFurtherReferencesAsText) {
  Options opt;
  opt.definitions = "[x]: /abcdef 't'\n";
  // The first [x] fits the budget and the next two uses no longer do, so they appear as they were
  // typed, brackets and all.
  opt.budget = 10;  // one use costs 6 + 1
  EXPECT_EQ(render("[x] [a][x] ![x][]", opt),
            "<p><a href=\"/abcdef\" title=\"t\">x</a> [a][x] ![x][]</p>\n");
  // With nothing to spend, even the first reference stays text, while a link with its destination
  // inline does not draw on the budget.
  opt.budget = 0;
  EXPECT_EQ(render("[x] [y](/inline)", opt), "<p>[x] <a href=\"/inline\">y</a></p>\n");
}

// ---- hostile patterns (correctness; their timing is a benchmark's) ----------

TEST_F(InlineTest, HostilePatternsGiveTheirLiteralText) {
  const int n = 2000;
  std::string backtick_runs;
  // The runs are 1 to 60 backticks long, each length once, so no run has an equal partner to close
  // it and the whole string stays text.
  for (int k = 1; k <= 60; k++) backtick_runs += std::string(k, '`') + "a";
  const std::string literal[] = {
      repeat("[", n),
      repeat("[", n) + "a" + repeat("]", n),
      repeat("]([\n", n),
      repeat("[a](<b", n),
      repeat("[ (](", n),
      repeat("![[", n),
      repeat("<a href='", n),
      repeat("<!--", n),
      repeat("<![CDATA[", n),
      repeat("<", n),
      repeat("&#", n),
      backtick_runs,
      repeat("[a](b", n),
  };
  for (const std::string &in : literal) {
    // A line ending at the end of the block is dropped, so it is cut from the expected text as
    // well; those between lines come out as newlines.
    std::string want = escaped(in);
    while (!want.empty() && want.back() == '\n') want.pop_back();
    EXPECT_EQ(render(in), "<p>" + want + "</p>\n") << in.substr(0, 20);
  }
}

TEST_F(InlineTest, HostilePatternsAtSmallSizes) {
  // Sizes small enough to pair by hand. "``a``a``a" has three runs of two: the first two enclose
  // an 'a' as code, and the third finds no partner and stays text.
  struct Case {
    std::string content;
    const char *expected;
  } cases[] = {
      {repeat("[*_a", 3), "<p>[<em>_a[</em>_a[*_a</p>\n"},
      {repeat("**_* ", 3), "<p>*<em>_</em> *<em>_</em> *<em>_</em></p>\n"},
      {repeat("a***", 3), "<p>a<em><strong>a</strong></em>a***</p>\n"},
      {repeat("*a ", 3) + repeat("a* ", 3),
       "<p><em>a <em>a <em>a a</em> a</em> a</em></p>\n"},
      {repeat("``a", 3), "<p><code>a</code>a``a</p>\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(render(c.content), c.expected) << c.content;
}

TEST_F(InlineTest, DeepNestingNeedsNoRecursion) {
  // Each Paragraph sits in a block of its own, so its destructor also frees a tree of that depth
  // before the next one is built.
  const int n = 100000;
  {
    Paragraph p(repeat("*", n) + "a" + repeat("*", n));
    int depth = 0;
    // Two asterisks from either side make one strong, so 100000 give 50000 nested nodes, and the
    // text inside adds one more level. The walk is a loop so that the test itself does not recurse
    // either.
    for (ruvo_node *node = p.para()->first_child; node; node = node->first_child) depth++;
    EXPECT_EQ(depth, n / 2 + 1);
  }
  {
    Paragraph p(repeat("[", n) + "a" + repeat("](u)", n));
    int depth = 0;
    ruvo_node *node = p.para()->first_child;
    // The innermost bracket makes the link; every outer one stays text.
    for (; node && node->type == RUVO_NODE_TEXT; node = node->next) depth++;
    // Has to be an ASSERT, since the next line reads through the pointer.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type, RUVO_NODE_LINK);
    EXPECT_EQ(depth, n - 1);
  }
  {
    // Images may contain images, so here all n openers pair and the tree is n deep; the walk stops
    // at the text 'a'.
    Paragraph p(repeat("![", n) + "a" + repeat("](u)", n));
    int depth = 0;
    for (ruvo_node *node = p.para()->first_child; node && node->type == RUVO_NODE_IMAGE;
         node = node->first_child)
      depth++;
    EXPECT_EQ(depth, n);
  }
  // None of these asterisks can close, because only white space or the start of the block stands
  // before them. The final space is trimmed at the end of the block, so the last repeat is written
  // without it.
  EXPECT_EQ(render(repeat("*a ", n)), "<p>" + repeat("*a ", n - 1) + "*a</p>\n");
}

// ---- extension calls ---------------------------------------------------------

std::string trace;

// At '@': what the hook sees of the brackets and of its position.
ruvo_node *bracket_probe(ruvo_syntax_extension *, ruvo_parser *, ruvo_node *, unsigned char,
                         ruvo_inline_parser *ip) {
  // The first digit is the answer for link openers (argument 0), the second for image openers
  // (argument 1), then come line and column. "01@1:17" means that only an image opener is still
  // active there.
  trace += std::to_string(ruvo_inline_parser_in_bracket(ip, 0)) +
           std::to_string(ruvo_inline_parser_in_bracket(ip, 1)) + "@" +
           std::to_string(ruvo_inline_parser_get_line(ip)) + ":" +
           std::to_string(ruvo_inline_parser_get_column(ip)) + " ";
  // A null result declines the byte, which then stays ordinary text.
  return nullptr;
}

TEST_F(InlineTest, InBracketAndPositionForHooks) {
  ruvo_syntax_extension *ext = make_extension("bracket_probe", "@", bracket_probe);
  Options opt;
  opt.extensions = {ext};
  // The second line starts at source column 3, so the last '@' is reported as 2:3 although it is
  // the first byte of its line.
  opt.columns = {1, 3};
  trace.clear();
  EXPECT_EQ(render("@ [@ ![@ [@](u) @] @](v)\n@", opt),
            "<p>@ [@ ![@ <a href=\"u\">@</a> @] @](v)\n@</p>\n");
  // A link deactivates the link openers around it; image openers stay open.
  EXPECT_EQ(trace, "00@1:1 10@1:4 11@1:8 11@1:11 01@1:17 00@1:20 00@2:3 ");
  // Freed only after render has returned, because the parse context held a pointer to the
  // extension until then.
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

// Hooks are offered every byte they claimed, however many distinct bytes
// the extensions claim between them.
std::string offered;
ruvo_node *offer_probe(ruvo_syntax_extension *, ruvo_parser *, ruvo_node *, unsigned char c,
                       ruvo_inline_parser *ip) {
  offered += std::to_string(c) + "@" + std::to_string(ruvo_inline_parser_get_offset(ip)) + " ";
  return nullptr;
}

TEST_F(InlineTest, HooksAreOfferedEveryClaimedByte) {
  const std::string content = "ab@cd efgh ijkl|mnop [q|r](s) t\xc3\xa9u *v@w* xyz@";
  // The second set adds the two bytes of a UTF-8 letter, claimed separately, and 0x01, which does
  // not occur in the content. The output must be the same for both sets, since the hook declines
  // all offers.
  for (const char *claimed : {"@|", "@|\xc3\xa9\x01"}) {
    ruvo_syntax_extension *ext = make_extension("offer_probe", claimed, offer_probe);
    Options opt;
    opt.extensions = {ext};
    offered.clear();
    std::string expected;
    // Offsets are byte positions in the content, also inside link text and emphasis: the '@' at
    // index 2 is written as "64@2". The content holds no zero byte, which strchr would match with
    // the end of claimed.
    for (size_t i = 0; i < content.size(); i++)
      if (strchr(claimed, content[i])) expected += std::to_string((unsigned char)content[i]) +
                                                   "@" + std::to_string(i) + " ";
    EXPECT_EQ(render(content, opt),
              "<p>ab@cd efgh ijkl|mnop <a href=\"s\">q|r</a> t\xc3\xa9u <em>v@w</em> xyz@</p>\n");
    EXPECT_EQ(offered, expected) << claimed;
    ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
  }
}

// Extensions that claim the same byte are offered it in the order they
// were attached, up to the first that makes a node: with few of them, and
// with more than the parser tells apart by a mask per byte.
std::vector<ruvo_syntax_extension *> claimants;
ruvo_node *claimant_probe(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *,
                          unsigned char c, ruvo_inline_parser *ip) {
  // All claimants share this function, so the extension finds its own number by looking up its
  // pointer in claimants.
  const size_t index = std::find(claimants.begin(), claimants.end(), self) - claimants.begin();
  offered += std::to_string(index) + (char)c + " ";
  // Number 6 takes '+' and the last one takes the other bytes. With four claimants there is no
  // number 6, so '+' is offered to 0 and 2, is declined by both and stays text.
  const bool takes = c == '+' ? index == 6 : index == claimants.size() - 1;
  if (!takes) return nullptr;
  // A hook that returns a node moves the offset past the bytes it has used.
  ruvo_inline_parser_set_offset(ip, ruvo_inline_parser_get_offset(ip) + 1);
  ruvo_node *code = ruvo_node_new_with_mem(RUVO_NODE_CODE, parser->mem);
  const char literal[2] = {(char)c, 0};
  ruvo_node_set_literal(code, literal);
  return code;
}

TEST_F(InlineTest, HooksClaimingOneByteAreOfferedItInAttachmentOrder) {
  struct Case {
    size_t count;
    const char *offers;
    const char *html;
  } cases[] = {
      {4, "0= 1= 2= 3= 0+ 2+ ", "<p>a<code>=</code>b+c%d</p>\n"},
      {9, "0= 1= 2= 3= 4= 5= 6= 8= 0+ 2+ 4+ 6+ 7% 8% ",
       "<p>a<code>=</code>b<code>+</code>c<code>%</code>d</p>\n"},
  };
  for (const Case &c : cases) {
    // All but the eighth claim '=', the even ones '+', those from the eighth
    // on '%'; the last takes '=' and '%', the seventh '+'.
    claimants.clear();
    Options opt;
    for (size_t i = 0; i < c.count; i++) {
      std::string claimed = i == 7 ? "" : "=";
      if (i % 2 == 0) claimed += "+";
      if (i >= 7) claimed += "%";
      claimants.push_back(make_extension(("claimant" + std::to_string(i)).c_str(),
                                         claimed.c_str(), claimant_probe));
      // Both vectors are filled in the same order, so an index in claimants is also the place in
      // the attachment order.
      opt.extensions.push_back(claimants.back());
    }
    offered.clear();
    EXPECT_EQ(render("a=b+c%d", opt), c.html);
    EXPECT_EQ(offered, c.offers) << c.count;
    for (ruvo_syntax_extension *ext : claimants)
      ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
  }
}

std::vector<std::string> scans;
// Handed to scan_probe through a global, because the hook's signature has no room for a test's own
// data. It caps the length of run a single scan may take.
int scan_max = 100;

ruvo_node *scan_probe(ruvo_syntax_extension *, ruvo_parser *, ruvo_node *, unsigned char c,
                      ruvo_inline_parser *ip) {
  int open, close, before, after;
  // Kept to show how far the scan itself moves the offset, which is the "+" number at the end of
  // an entry.
  int start = ruvo_inline_parser_get_offset(ip);
  int n = ruvo_inline_parser_scan_delimiters(ip, scan_max, c, &open, &close, &before, &after);
  scans.push_back(std::to_string(n) + " o" + std::to_string(open) + " c" +
                  std::to_string(close) + " pb" + std::to_string(before) + " pa" +
                  std::to_string(after) + " +" +
                  std::to_string(ruvo_inline_parser_get_offset(ip) - start));
  return nullptr;
}

TEST_F(InlineTest, ScanDelimitersJudgesFlanking) {
  ruvo_syntax_extension *ext = make_extension("scan_probe", "=_", scan_probe);
  Options opt;
  opt.extensions = {ext};
  // The numbers are run length, can open, can close, punctuation before, punctuation after and
  // bytes advanced. For "==== x" with max 3, the scan stops before the fourth '=', which then
  // counts as the punctuation that follows. The start of the block does not count as punctuation.
  struct Case {
    const char *content;
    int max;
    const char *expected;
  } cases[] = {
      {"a==b", 100, "2 o1 c1 pb0 pa0 +2"},
      {"a == b", 100, "2 o0 c0 pb0 pa0 +2"},
      {"(==a", 100, "2 o1 c0 pb1 pa0 +2"},
      {"a==)", 100, "2 o0 c1 pb0 pa1 +2"},
      {"==== x", 3, "3 o1 c0 pb0 pa1 +3"},  // the fourth '=' stands after the run
      {"a__b", 100, "2 o0 c0 pb0 pa0 +2"},   // '_' rules inside a word
      {"(__a", 100, "2 o1 c0 pb1 pa0 +2"},
      {"\xE2\x80\x9C==a", 100, "2 o1 c0 pb1 pa0 +2"},  // U+201C is punctuation
      {"a==\xC2\xA0", 100, "2 o0 c1 pb0 pa0 +2"},      // U+00A0 is white space
  };
  for (const Case &c : cases) {
    scans.clear();
    scan_max = c.max;
    render(c.content, opt);
    // Only the first scan is compared, and the ASSERT keeps scans[0] from being read when the hook
    // was not called.
    ASSERT_FALSE(scans.empty()) << c.content;
    EXPECT_EQ(scans[0], c.expected) << c.content;
  }
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

// An emphasis-like extension: runs of '=' become "mark" spans, paired by the
// host's delimiter algorithm.
ruvo_node_type MARK = RUVO_NODE_NONE;
// Counts the calls of mark_insert, that is, the pairs the host has found; tests set it to zero
// before they parse.
int inserts = 0;

// First half of the extension: turns a run of up to ten '=' into a text node and registers it as a
// delimiter. The host later passes matching pairs of these to mark_insert.
ruvo_node *mark_match(ruvo_syntax_extension *, ruvo_parser *parser, ruvo_node *, unsigned char c,
                      ruvo_inline_parser *ip) {
  // Read before the scan, which moves the offset past the run.
  int column = ruvo_inline_parser_get_column(ip);
  int open, close, before, after;
  int n = ruvo_inline_parser_scan_delimiters(ip, 10, c, &open, &close, &before, &after);
  ruvo_node *text = ruvo_node_new_with_mem(RUVO_NODE_TEXT, parser->mem);
  ruvo_node_set_literal(text, std::string(n, (char)c).c_str());
  // The hook sets the position itself. mark_insert relies on it, since the mark keeps the opener's
  // start and takes over the closer's end column.
  text->start_line = text->end_line = ruvo_inline_parser_get_line(ip);
  text->start_column = column;
  text->end_column = column + n - 1;
  // A run with white space on both sides can do neither, so it is returned as plain text and never
  // paired, as in "a = b == c".
  if (open || close) ruvo_inline_parser_push_delimiter(ip, c, open, close, text);
  return text;
}

// Second half: the opener's text node becomes the mark, the siblings up to the closer move into
// it, and the closer's node goes away. Whole runs are used up whatever their lengths, so one '='
// can pair with two. The result is the delimiter from which the host continues.
ruvo_delimiter *mark_insert(ruvo_syntax_extension *self, ruvo_parser *, ruvo_inline_parser *ip,
                            ruvo_delimiter *opener, ruvo_delimiter *closer) {
  inserts++;
  // Saved now, because closer is removed from the list below.
  ruvo_delimiter *next = closer->next;
  ruvo_node *mark = opener->inl_text;
  if (!ruvo_node_set_type(mark, MARK)) return next;
  ruvo_node_set_syntax_extension(mark, self);
  for (ruvo_node *n = ruvo_node_next(mark); n && n != closer->inl_text;) {
    // Appending moves n under the mark and changes its sibling link, so the next node has to be
    // fetched first.
    ruvo_node *following = ruvo_node_next(n);
    ruvo_node_append_child(mark, n);
    n = following;
  }
  // Must come before the free, which destroys the node that holds the end column.
  mark->end_column = closer->inl_text->end_column;
  ruvo_node_free(closer->inl_text);
  // Walks back from the closer and also drops the delimiters in between, since their text now lies
  // inside the mark. The previous pointer is read before the removal; the opener ends the loop and
  // is removed last.
  while (closer != opener) {
    ruvo_delimiter *previous = closer->previous;
    ruvo_inline_parser_remove_delimiter(ip, closer);
    closer = previous;
  }
  ruvo_inline_parser_remove_delimiter(ip, opener);
  return next;
}

void mark_html(ruvo_syntax_extension *, ruvo_html_renderer *r, ruvo_node *, ruvo_event_type ev,
               int) {
  // Called on entering and on leaving the node; the children are written in between.
  ruvo_strbuf_puts(r->html, ev == RUVO_EVENT_ENTER ? "<mark>" : "</mark>");
}

const char *mark_type(ruvo_syntax_extension *, ruvo_node *) { return "mark"; }

ruvo_syntax_extension *make_mark() {
  ruvo_syntax_extension *ext = make_extension("mark", "=", mark_match);
  // The node type is registered once and kept in a global, as more than one test calls make_mark
  // in the same process.
  if (MARK == RUVO_NODE_NONE) MARK = ruvo_syntax_extension_add_node(1);
  ruvo_syntax_extension_set_inline_from_delim_func(ext, mark_insert);
  ruvo_syntax_extension_set_html_render_func(ext, mark_html);
  ruvo_syntax_extension_set_get_type_string_func(ext, mark_type);
  ruvo_syntax_extension_set_emphasis(ext, 1);
  return ext;
}

TEST_F(InlineTest, EmphasisLikeExtensionIsPairedByTheHost) {
  ruvo_syntax_extension *ext = make_mark();
  Options opt;
  opt.extensions = {ext};
  // In "*==a*b==*" the second '*' closes the first and takes the "==" between them out of play.
  // The later "==" and '*' then find no opener, so mark_insert is not called.
  struct Case {
    const char *content;
    const char *expected;
    int inserts;
  } cases[] = {
      // The nearest opener wins; spans nest.
      {"==a ==b== c==", "<p><mark>a <mark>b</mark> c</mark></p>\n", 2},
      // No rule of three for extension characters: 1 + 2 pair.
      {"=a==b=", "<p><mark>a</mark>b=</p>\n", 1},
      // Built-in emphasis inside and around.
      {"*==a*b==*", "<p><em>==a</em>b==*</p>\n", 0},
      {"==*a*== *==b==*", "<p><mark><em>a</em></mark> <em><mark>b</mark></em></p>\n", 2},
      // Link text is paired on its own: an opener outside cannot reach in.
      {"[==a==](u) ==[b==](v)",
       "<p><a href=\"u\"><mark>a</mark></a> ==<a href=\"v\">b==</a></p>\n", 1},
      // Runs that can neither open nor close stay text.
      {"a = b == c", "<p>a = b == c</p>\n", 0},
  };
  for (const Case &c : cases) {
    inserts = 0;
    EXPECT_EQ(render(c.content, opt), c.expected) << c.content;
    EXPECT_EQ(inserts, c.inserts) << c.content;
  }
  {
    // The mark covers both runs, columns 3 to 8, and the text inside keeps its own columns, 5 to
    // 6.
    Paragraph p("x ==ab==", opt);
    EXPECT_EQ(p.positions(), "text 1:1-1:2 mark 1:3-1:8 text 1:5-1:6");
  }
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

TEST_F(InlineTest, ManyExtensionOpenersStayLinear) {
  // Each closer would otherwise walk back over every opener before it.
  ruvo_syntax_extension *ext = make_mark();
  Options opt;
  opt.extensions = {ext};
  inserts = 0;
  const int n = 20000;
  // The two closers pair with the two nearest openers, so n - 2 openers remain as text and only
  // two marks are made.
  EXPECT_EQ(render(repeat("==a ", n) + repeat("b== ", 2), opt),
            "<p>" + repeat("==a ", n - 2) + "<mark>a <mark>a b</mark> b</mark></p>\n");
  EXPECT_EQ(inserts, 2);
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

// At ':', takes the letters before it back from the text already emitted
// and returns them with the rest of the word as code.
ruvo_node *scheme_match(ruvo_syntax_extension *, ruvo_parser *parser, ruvo_node *parent,
                        unsigned char, ruvo_inline_parser *ip) {
  ruvo_chunk *chunk = ruvo_inline_parser_get_chunk(ip);
  int at = ruvo_inline_parser_get_offset(ip);
  // The search back stops at the first byte that is no letter, so in "*x*ab:cd" it ends at the '*'
  // and leaves the emphasised 'x' alone.
  int start = at;
  while (start > 0 && ruvo_isalpha((char)chunk->data[start - 1])) start--;
  int end = at + 1;
  while (end < chunk->len && ruvo_isalpha((char)chunk->data[end])) end++;
  // Declines unless a letter stands on both sides; "a: b" has none after the colon.
  if (start == at || end == at + 1) return nullptr;
  // The letters before the colon are already in the tree as text and would otherwise appear twice.
  // In "see ab:cd now" at is 6, start 4 and end 9: two bytes are taken back, and parsing goes on
  // at the space.
  ruvo_node_unput(parent, at - start);
  ruvo_inline_parser_set_offset(ip, end);
  ruvo_node *code = ruvo_node_new_with_mem(RUVO_NODE_CODE, parser->mem);
  // The chunk is not cut at the end of the word, so the bytes are copied into a string to get a
  // terminated literal.
  ruvo_node_set_literal(code, std::string((const char *)chunk->data + start, end - start).c_str());
  return code;
}

TEST_F(InlineTest, TextBeforeAHookCanBeTakenBack) {
  ruvo_syntax_extension *ext = make_extension("scheme", ":", scheme_match);
  Options opt;
  opt.extensions = {ext};
  struct Case {
    const char *content;
    const char *expected;
  } cases[] = {
      {"see ab:cd now", "<p>see <code>ab:cd</code> now</p>\n"},
      {"*x*ab:cd", "<p><em>x</em><code>ab:cd</code></p>\n"},
      {"\\*ab:cd", "<p>*<code>ab:cd</code></p>\n"},
      {"a: b", "<p>a: b</p>\n"},
      {"[ab:cd](u)", "<p><a href=\"u\"><code>ab:cd</code></a></p>\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(render(c.content, opt), c.expected) << c.content;
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

}  // namespace
