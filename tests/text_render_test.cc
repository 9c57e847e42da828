// The text renderers: CommonMark escaping and layout (checked by parsing the
// output again), wrapping, plain text, LaTeX and man output (checked with
// pdflatex and groff where installed), escape hooks and extension nodes
// rendered through their hooks.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"
#include "test_support.h"

namespace {

ruvo_node *parse(const std::string &md) {
  return ruvo_parse_document(md.data(), md.size(), RUVO_OPT_DEFAULT);
}

using render_fn = char *(*)(ruvo_node *, int, int);

std::string render(render_fn fn, const std::string &md, int width = 0) {
  ruvo_node *doc = parse(md);
  std::string out = take(fn(doc, RUVO_OPT_DEFAULT, width));
  ruvo_node_free(doc);
  return out;
}

std::string html_of(ruvo_node *doc) {
  return take(ruvo_render_html(doc, RUVO_OPT_UNSAFE, nullptr));
}

std::string html_of(const std::string &md) {
  ruvo_node *doc = parse(md);
  std::string html = html_of(doc);
  ruvo_node_free(doc);
  return html;
}

// ---- Trees built through the API ------------------------------------------

ruvo_node *node(ruvo_node_type type, std::vector<ruvo_node *> children = {}) {
  ruvo_node *n = ruvo_node_new(type);
  for (ruvo_node *c : children) EXPECT_TRUE(ruvo_node_append_child(n, c));
  return n;
}

ruvo_node *text(const std::string &s) {
  ruvo_node *n = ruvo_node_new(RUVO_NODE_TEXT);
  ruvo_node_set_literal(n, s.c_str());
  return n;
}

ruvo_node *code(const std::string &s) {
  ruvo_node *n = ruvo_node_new(RUVO_NODE_CODE);
  ruvo_node_set_literal(n, s.c_str());
  return n;
}

ruvo_node *link(ruvo_node_type type, const std::string &url, const std::string &title,
                std::vector<ruvo_node *> children) {
  ruvo_node *n = node(type, children);
  ruvo_node_set_url(n, url.c_str());
  ruvo_node_set_title(n, title.c_str());
  return n;
}

ruvo_node *paragraph(std::vector<ruvo_node *> children) {
  return node(RUVO_NODE_PARAGRAPH, children);
}

ruvo_node *document(std::vector<ruvo_node *> children) {
  return node(RUVO_NODE_DOCUMENT, children);
}

ruvo_node *list(ruvo_list_type type, char bullet, bool tight, std::vector<ruvo_node *> items) {
  ruvo_node *n = node(RUVO_NODE_LIST, items);
  ruvo_node_set_list_type(n, type);
  ruvo_node_set_list_tight(n, tight);
  if (type == RUVO_ORDERED_LIST) {
    ruvo_node_set_list_start(n, 1);
    ruvo_node_set_list_delim(n, bullet == ')' ? RUVO_PAREN_DELIM : RUVO_PERIOD_DELIM);
  } else {
    n->as.list.bullet_char = (unsigned char)bullet;
  }
  return n;
}

ruvo_node *item(std::vector<ruvo_node *> children) { return node(RUVO_NODE_ITEM, children); }

// Wrapping turns spaces into soft breaks, which HTML writes as line ends:
// the HTML of wrapped output is compared with line ends outside <pre> taken
// as spaces.
std::string lines_as_spaces(std::string html) {
  bool in_pre = false;
  for (size_t i = 0; i < html.size(); i++) {
    if (html.compare(i, 5, "<pre>") == 0 || html.compare(i, 5, "<pre ") == 0) in_pre = true;
    if (html.compare(i, 6, "</pre>") == 0) in_pre = false;
    if (html[i] == '\n' && !in_pre) html[i] = ' ';
  }
  return html;
}

// Rendering a tree as CommonMark and parsing the result gives the tree's
// HTML, also when the output is wrapped.
void expect_round_trip(ruvo_node *doc, const std::string &what) {
  std::string expected = html_of(doc);
  std::string cm = take(ruvo_render_commonmark(doc, RUVO_OPT_DEFAULT, 0));
  EXPECT_EQ(expected, html_of(cm)) << what << "\n--- commonmark\n" << cm;
  std::string wrapped = take(ruvo_render_commonmark(doc, RUVO_OPT_DEFAULT, 8));
  EXPECT_EQ(lines_as_spaces(expected), lines_as_spaces(html_of(wrapped)))
      << what << "\n--- commonmark, width 8\n"
      << wrapped;
  ruvo_node_free(doc);
}

// Text that means something in Markdown where it stands: each is written so
// that it reads back as the same text, alone, at the start of a later line
// and in headings.
const char *const kAwkwardText[] = {
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~",
    "1. item",
    "12) item",
    "123456789. item",
    "- item",
    "+ item",
    "* item",
    "-",
    "--",
    "=",
    "===",
    "# heading",
    "###### h",
    "#",
    "> quote",
    ">",
    "***",
    "___",
    "- - -",
    "```",
    "~~~",
    "    code",
    "\tcode",
    "  two spaces",
    "trailing  ",
    "tab\t",
    "<div>",
    "<!-- c -->",
    "<a href=\"x\">",
    "<http://x.y>",
    "[a]: /b",
    "[a]",
    "![a](b)",
    "[a](b)",
    "&amp;",
    "&#35;",
    "&",
    "a\\",
    "\\",
    "!",
    "a\nb",
    "*a*",
    "_a_",
    "**a**",
    "`a`",
    "a  \nb",
    "|a|b|",
    "ünïcödé ✓",
};

TEST(CommonMarkOutput, AwkwardTextReadsBackUnchanged) {
  for (const char *s : kAwkwardText) {
    expect_round_trip(document({paragraph({text(s)})}), std::string("paragraph: ") + s);
    expect_round_trip(document({paragraph({text("a"), node(RUVO_NODE_SOFTBREAK), text(s),
                                           node(RUVO_NODE_LINEBREAK), text(s), text(s)})}),
                      std::string("after line ends: ") + s);
    for (int level : {1, 2, 4}) {
      ruvo_node *h = node(RUVO_NODE_HEADING, {text(s)});
      ruvo_node_set_heading_level(h, level);
      expect_round_trip(document({h}), std::string("heading: ") + s);
    }
    expect_round_trip(document({list(RUVO_BULLET_LIST, '*', true, {item({paragraph({text(s)})})}),
                                node(RUVO_NODE_BLOCK_QUOTE, {paragraph({text(s)})})}),
                      std::string("in containers: ") + s);
  }
}

TEST(CommonMarkOutput, LinkDestinationsAndTitlesReadBackUnchanged) {
  const char *const urls[] = {"",     "/a b", "a(b",  "a)b",  "(a)", "<a>", "a\\b",      "&amp;",
                              "a\"b", "%20",  "a\tb", "a\nb", "ü",   "a|b", "http://x.y"};
  const char *const titles[] = {"", "t", "a\"b", "a\\b", "a\nb", "&amp;", "(x)", "'", "a|b"};
  for (const char *u : urls)
    for (const char *t : titles)
      for (ruvo_node_type type : {RUVO_NODE_LINK, RUVO_NODE_IMAGE})
        expect_round_trip(document({paragraph({text("x"), link(type, u, t, {text("y ]z")})})}),
                          std::string("url ") + u + " title " + t);
}

// A link whose text is its URL may be written as an autolink, which knows no
// escapes.
TEST(CommonMarkOutput, LinksWhoseTextIsTheUrl) {
  const std::pair<const char *, const char *> cases[] = {{"http://x.y/a_b*c", "http://x.y/a_b*c"},
                                                         {"mailto:a@b.c", "a@b.c"},
                                                         {"mailto:a@b.c", "mailto:a@b.c"},
                                                         {"http://x.y/a b", "http://x.y/a b"},
                                                         {"x:y", "x:y"},
                                                         {"mailto:a@-b.c", "a@-b.c"},
                                                         {"http://a\\b", "http://a\\b"},
                                                         {"h<t>tp://x", "h<t>tp://x"}};
  for (auto [url, label] : cases)
    expect_round_trip(document({paragraph({link(RUVO_NODE_LINK, url, "", {text(label)})})}),
                      std::string("autolink ") + url);
  ruvo_node *doc =
      document({paragraph({link(RUVO_NODE_LINK, "http://x.y/a_b", "", {text("http://x.y/a_b")})})});
  EXPECT_EQ("<http://x.y/a_b>\n", take(ruvo_render_commonmark(doc, 0, 0)));
  ruvo_node_free(doc);
}

TEST(CommonMarkOutput, CodeReadsBackUnchanged) {
  const char *const spans[] = {"a", "`", "``a`", "a`", " a ", "  ", " a", "a``b`c", "`a`", "|"};
  for (const char *s : spans)
    expect_round_trip(document({paragraph({text("x"), code(s), text("y")})}),
                      std::string("code span ") + s);
  const std::pair<const char *, const char *> blocks[] = {
      {"", "plain\n"},           {"c", "```\n````\n"},   {"a`b", "x\n"},
      {"a&amp;b \\*", "~~~\n"},  {"", "\n\n  lead\n\n"}, {"", ""},
      {"", "\ttab\n    four\n"}, {"~~~", "```\n~~~~\n"}};
  for (auto [info, literal] : blocks) {
    ruvo_node *block = ruvo_node_new(RUVO_NODE_CODE_BLOCK);
    ruvo_node_set_fence_info(block, info);
    ruvo_node_set_literal(block, literal);
    ruvo_node *in_list = ruvo_node_new(RUVO_NODE_CODE_BLOCK);
    ruvo_node_set_fence_info(in_list, info);
    ruvo_node_set_literal(in_list, literal);
    expect_round_trip(
        document({block, node(RUVO_NODE_BLOCK_QUOTE,
                              {list(RUVO_ORDERED_LIST, '.', false, {item({in_list})})})}),
        std::string("code block ") + info + " / " + literal);
  }
}

// Delimiter runs next to each other merge; the renderer picks delimiters
// that pair back into the same nesting.
TEST(CommonMarkOutput, NestedAndAdjacentEmphasis) {
  auto em = [](std::vector<ruvo_node *> c) { return node(RUVO_NODE_EMPH, c); };
  auto strong = [](std::vector<ruvo_node *> c) { return node(RUVO_NODE_STRONG, c); };
  std::vector<std::function<std::vector<ruvo_node *>()>> cases = {
      [&] { return std::vector<ruvo_node *>{strong({em({text("x")})})}; },
      [&] { return std::vector<ruvo_node *>{em({em({text("x")})})}; },
      [&] { return std::vector<ruvo_node *>{em({strong({text("x")})})}; },
      [&] { return std::vector<ruvo_node *>{strong({strong({text("x")})})}; },
      [&] {
        return std::vector<ruvo_node *>{em({text("x")}), em({text("y")})};
      },
      [&] {
        return std::vector<ruvo_node *>{strong({text("x")}), strong({text("y")})};
      },
      [&] {
        return std::vector<ruvo_node *>{em({text("x")}), strong({text("y")}), text(" z")};
      },
      [&] {
        return std::vector<ruvo_node *>{strong({em({text("x")}), text(" y")})};
      },
      [&] {
        return std::vector<ruvo_node *>{strong({text("x "), em({text("y")})})};
      },
      [&] {
        return std::vector<ruvo_node *>{text("a"), em({text("b")}), text("c")};
      },
      [&] {
        return std::vector<ruvo_node *>{text("*"), em({text("*b*")}), text("*")};
      },
      [&] {
        return std::vector<ruvo_node *>{
            em({text("x"), link(RUVO_NODE_LINK, "u", "", {em({text("y")})})})};
      },
  };
  for (size_t i = 0; i < cases.size(); i++)
    expect_round_trip(document({paragraph(cases[i]())}), "emphasis case " + std::to_string(i));
}

TEST(CommonMarkOutput, BlockStructureReadsBackUnchanged) {
  auto hr = [] { return node(RUVO_NODE_THEMATIC_BREAK); };
  auto html = [](const char *s) {
    ruvo_node *n = ruvo_node_new(RUVO_NODE_HTML_BLOCK);
    ruvo_node_set_literal(n, s);
    return n;
  };
  auto heading = [](int level, std::vector<ruvo_node *> c) {
    ruvo_node *h = node(RUVO_NODE_HEADING, c);
    ruvo_node_set_heading_level(h, level);
    return h;
  };
  std::vector<std::pair<const char *, std::function<ruvo_node *()>>> cases = {
      {"adjacent lists with one marker",
       [&] {
         return document({list(RUVO_BULLET_LIST, '-', true, {item({paragraph({text("a")})})}),
                          list(RUVO_BULLET_LIST, '-', true, {item({paragraph({text("b")})})}),
                          list(RUVO_ORDERED_LIST, '.', true, {item({paragraph({text("c")})})}),
                          list(RUVO_ORDERED_LIST, '.', true, {item({paragraph({text("d")})})})});
       }},
      {"thematic breaks in items",
       [&] {
         return document(
             {list(RUVO_BULLET_LIST, '*', true,
                   {item({hr()}), item({list(RUVO_BULLET_LIST, '-', true, {item({hr()})})})}),
              paragraph({text("p")}), hr()});
       }},
      {"tight item holding a quote of two paragraphs and a list",
       [&] {
         return document({list(
             RUVO_BULLET_LIST, '-', true,
             {item({paragraph({text("a")}),
                    node(RUVO_NODE_BLOCK_QUOTE, {paragraph({text("b")}), paragraph({text("c")})}),
                    list(RUVO_BULLET_LIST, '+', false,
                         {item({paragraph({text("d")})}), item({paragraph({text("e")})})})}),
              item({})})});
       }},
      {"empty containers",
       [&] {
         return document({node(RUVO_NODE_BLOCK_QUOTE),
                          list(RUVO_BULLET_LIST, '-', true, {item({})}), heading(1, {}),
                          paragraph({text("x")})});
       }},
      {"indented HTML block opening an item",
       [&] {
         return document({list(RUVO_BULLET_LIST, '-', true, {item({html("  <div>\n  x\n</div>")})}),
                          html("<!--\n\nc\n-->")});
       }},
      {"headings with line ends",
       [&] {
         return document({heading(1, {text("a"), node(RUVO_NODE_SOFTBREAK), text("b")}),
                          heading(2, {text("c"), node(RUVO_NODE_LINEBREAK), text("d")}),
                          paragraph({text("e")})});
       }},
      {"ordered list numbers", [&] {
         ruvo_node *l = list(RUVO_ORDERED_LIST, ')', true,
                             {item({paragraph({text("a")})}), item({paragraph({text("b")})})});
         ruvo_node_set_list_start(l, 999999999);
         return document({l});
       }}};
  for (auto &[what, make] : cases) expect_round_trip(make(), what);
}

// Documents whose parse depends on where lines begin and end, on what a
// link reference definition left behind, or on delimiter runs next to
// letters.
TEST(CommonMarkOutput, ParsedInputReadsBackUnchanged) {
  const char *const cases[] = {
      "[a]: /u\n<a>\n",  // a lone tag left as a paragraph
      "[a]: /u\n    <div>x\n\n[b]: /v\n<i>\nc\n===\n",
      "a\n\t<div>\n",           // raw HTML indented below a paragraph line
      "a <!--x\n\t<div>-->\n",  // raw HTML over several lines
      "- <!--\nb\n",            // an HTML block ended by its item
      "> <!--\n\n> b\n",        // and by its block quote
      "- a\n  <!--\n- b\n",
      "<xmp> and <b>bold</b> and more\n",
      "1\t x y z\n",
      "*a*_b_ **c**__d__\n",
      "foo***bar***baz and foo******bar*********baz\n",
      "**_x_**y and *(*(a*)*\n",
      "\xea\xb2\xbd **_\xed\x95\x9c_\xeb\x8a\x94 x**\n",
      "[x]: /u \"t\"\n\n[x], [x][], [y][x] and ![x]\n",
      "\\[x\\]: /u\n",
      "[see http://a.b/c#d] and [x](y)\n",
      "<http://a.b/?x&amp;y> <mailto:a@b.c>\n",
  };
  for (const char *md : cases)
    for (int width : {0, 6}) {
      std::string cm = render(ruvo_render_commonmark, md, width);
      EXPECT_EQ(lines_as_spaces(html_of(md)), lines_as_spaces(html_of(cm)))
          << md << "\n--- commonmark, width " << width << "\n"
          << cm;
    }
}

TEST(CommonMarkOutput, Layout) {
  struct Case {
    const char *markdown;
    int width;
    const char *expected;
  };
  const Case cases[] = {
      {"- a\n- b\n", 0, "- a\n- b\n"},
      {"* a\n\n  b\n* c\n", 0, "* a\n\n  b\n\n* c\n"},
      {"7) a\n8) b\n", 0, "7) a\n8) b\n"},
      {"> a\n>\n> > b\n", 0, "> a\n>\n> > b\n"},
      {"a\\\nb  \nc\nd\n", 0, "a\\\nb\\\nc\nd\n"},
      {"Title\n=====\n\n    code\n", 0, "# Title\n\n```\ncode\n```\n"},
      // Wrapping keeps the prefixes and never starts a line with a character
      // that could begin a block.
      {"> aaa bbb ccc ddd eee fff\n", 10, "> aaa bbb\n> ccc ddd\n> eee fff\n"},
      {"1. aaa bbb ccc ddd\n", 9, "1. aaa\n   bbb\n   ccc\n   ddd\n"},
      {"aaa 1. bbb - ccc\n", 5, "aaa 1.\nbbb -\nccc\n"},
      {"aaaaaaaaaaaa bb `c d e f` g\n", 5, "aaaaaaaaaaaa\nbb `c d e f`\ng\n"},
      {"# a b c d e f g h\n", 5, "# a b c d e f g h\n"},
      // Below a long prefix a paragraph's later lines go without it.
      {"- - - - - - - - - - - - - - - - - a\nb\n", 0,
       "- * - * - * - * - * - * - * - * - a\nb\n"},
      {"> > > > > > > > > > > > > > > > > a\nb\n> > > > > > > > > > > > > > > > > *c*\n", 0,
       "> > > > > > > > > > > > > > > > > a\nb\n*c*\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, render(ruvo_render_commonmark, c.markdown, c.width))
        << c.markdown << " at width " << c.width;
}

// ---- Escape hooks ------------------------------------------------------------

std::vector<std::pair<int, int>> g_escape_calls;  // (node type, character)

int escape_at_sign(ruvo_syntax_extension *, ruvo_node *node, int c) {
  g_escape_calls.emplace_back(node ? (int)node->type : 0, c);
  return c == '@' && node && node->type == RUVO_NODE_TEXT;
}

TEST(CommonMarkOutput, AsksTheEscapeHooksOfTheDocumentsExtensions) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("escape-at-test");
  ruvo_syntax_extension_set_commonmark_escape_func(ext, escape_at_sign);
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ASSERT_TRUE(ruvo_parser_attach_syntax_extension(parser, ext));
  const std::string md = "mail me@home, `code@x` [at@](u@v)\n";
  ruvo_parser_feed(parser, md.data(), md.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);

  g_escape_calls.clear();
  EXPECT_EQ("mail me\\@home, `code@x` [at\\@](u@v)\n", take(ruvo_render_commonmark(doc, 0, 0)));
  // Asked for written characters with the node they belong to; code spans
  // are written literally and not asked about.
  bool asked_link = false, asked_code = false;
  for (auto [type, c] : g_escape_calls) {
    asked_link |= type == RUVO_NODE_LINK && c == '@';
    asked_code |= type == RUVO_NODE_CODE;
  }
  EXPECT_TRUE(asked_link);
  EXPECT_FALSE(asked_code);
  // Rendering a subtree still finds the document's extensions.
  g_escape_calls.clear();
  EXPECT_EQ("mail me\\@home, `code@x` [at\\@](u@v)\n",
            take(ruvo_render_commonmark(doc->first_child, 0, 0)));
  // The other formats have no escaping of this kind.
  EXPECT_EQ("mail me@home, code@x at@\n", take(ruvo_render_plaintext(doc, 0, 0)));
  ruvo_node_free(doc);
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

// The extensions of the library: their nodes are written by their hooks,
// and '|' inside table cells, code spans and raw HTML included, is escaped
// through the table's escape hook.
TEST(CommonMarkOutput, ExtensionSyntaxReadsBackUnchanged) {
  core_extensions_ensure_registered();
  auto parse_ext = [](const std::string &md) {
    ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_UNSAFE);
    for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
      ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
    ruvo_parser_feed(parser, md.data(), md.size());
    ruvo_node *doc = ruvo_parser_finish(parser);
    ruvo_parser_free(parser);
    return doc;
  };
  auto html_ext = [&](const std::string &md) {
    ruvo_node *doc = parse_ext(md);
    std::string html = html_of(doc);
    ruvo_node_free(doc);
    return html;
  };
  const char *const cases[] = {
      "| a | b |\n| --- | :-: |\n| `x\\|y` | [l](u\\|v \"t\\|\") \\| w |\n| <b title='a\\|b'>t</b> "
      "| <http://x.y/a\\|b> |\n",
      "- | a |\n  |---|\n  | b |\n\n> | c | d |\n> |--:|:--|\n",
      "a | b and `c | d`\n",
      "~~del~~ and ~one~ and a\\~b and ~~~x~~~\n",
      "www.example.com/x, http://a.b/c?d and foo@bar.com\n",
      "<xmp> and <b>bold</b>\n",
      "<b> and\n<i> too\n",
      "a | b\n:-\n",
      "[see http://a.b/c#d] and ~x http://a.b~\n",
  };
  for (const char *md : cases) {
    ruvo_node *doc = parse_ext(md);
    for (int width : {0, 10}) {
      std::string cm = take(ruvo_render_commonmark(doc, RUVO_OPT_DEFAULT, width));
      EXPECT_EQ(lines_as_spaces(html_of(doc)), lines_as_spaces(html_ext(cm)))
          << md << "\n--- commonmark, width " << width << "\n"
          << cm;
    }
    ruvo_node_free(doc);
  }
}

// ---- Extension nodes -----------------------------------------------------------

struct HookCall {
  std::string format;
  ruvo_event_type ev;
  int options;
};
std::vector<HookCall> g_hook_calls;

template <const char *Format>
void marker_hook(ruvo_syntax_extension *, ruvo_renderer *r, ruvo_node *node, ruvo_event_type ev,
                 int options) {
  g_hook_calls.push_back({Format, ev, options});
  bool block = RUVO_NODE_TYPE_IS_BLOCK(node->type);
  if (ev == RUVO_EVENT_ENTER) {
    r->out(r, node, block ? "[box]" : "<<", false, RUVO_ESCAPE_LITERAL);
    if (block) r->cr(r);
  } else {
    if (block) r->cr(r);
    r->out(r, node, block ? "[/box]" : ">>", false, RUVO_ESCAPE_LITERAL);
    if (block) r->blankline(r);
  }
}

constexpr char kCommonMark[] = "commonmark", kPlain[] = "plaintext", kLatex[] = "latex",
               kMan[] = "man";

struct ExtensionNodes : ::testing::Test {
  void SetUp() override {
    hooked = ruvo_syntax_extension_new("hooked-test");
    ruvo_syntax_extension_set_commonmark_render_func(hooked, marker_hook<kCommonMark>);
    ruvo_syntax_extension_set_plaintext_render_func(hooked, marker_hook<kPlain>);
    ruvo_syntax_extension_set_latex_render_func(hooked, marker_hook<kLatex>);
    ruvo_syntax_extension_set_man_render_func(hooked, marker_hook<kMan>);
    bare = ruvo_syntax_extension_new("bare-test");
    inline_type = ruvo_syntax_extension_add_node(1);
    block_type = ruvo_syntax_extension_add_node(0);
    g_hook_calls.clear();
  }
  void TearDown() override {
    ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), hooked);
    ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), bare);
  }
  ruvo_node *ext_node(ruvo_node_type type, ruvo_syntax_extension *ext, std::vector<ruvo_node *> c) {
    ruvo_node *n = node(type, c);
    ruvo_node_set_syntax_extension(n, ext);
    return n;
  }
  // "a <<b*c d>> e" around an inline node; a block node holding a paragraph.
  ruvo_node *sample(ruvo_syntax_extension *ext) {
    return document(
        {paragraph({text("a "), ext_node(inline_type, ext, {text("b*c d")}), text(" e")}),
         ext_node(block_type, ext, {paragraph({text("in")})}), paragraph({text("after")})});
  }
  ruvo_syntax_extension *hooked = nullptr, *bare = nullptr;
  ruvo_node_type inline_type = RUVO_NODE_NONE, block_type = RUVO_NODE_NONE;
};

TEST_F(ExtensionNodes, RenderedThroughTheirHooksInEachFormat) {
  ruvo_node *doc = sample(hooked);
  EXPECT_EQ("a <<b\\*c d>> e\n\n[box]\nin\n\n[/box]\n\nafter\n",
            take(ruvo_render_commonmark(doc, RUVO_OPT_SOURCEPOS, 0)));
  EXPECT_EQ("a <<b*c d>> e\n\n[box]\nin\n\n[/box]\n\nafter\n",
            take(ruvo_render_plaintext(doc, RUVO_OPT_SOURCEPOS, 0)));
  EXPECT_EQ("a <<b*c d>> e\n\n[box]\nin\n\n[/box]\n\nafter\n",
            take(ruvo_render_latex(doc, RUVO_OPT_SOURCEPOS, 0)));
  EXPECT_EQ(".PP\na <<b*c d>> e\n[box]\n.PP\nin\n[/box]\n\n.PP\nafter\n",
            take(ruvo_render_man(doc, RUVO_OPT_SOURCEPOS, 0)));
  // Each format called its own hook: enter and exit for both nodes, with the
  // render options.
  ASSERT_EQ(16u, g_hook_calls.size());
  for (size_t i = 0; i < g_hook_calls.size(); i++) {
    static const char *const kOrder[] = {kCommonMark, kPlain, kLatex, kMan};
    EXPECT_EQ(kOrder[i / 4], g_hook_calls[i].format);
    EXPECT_EQ(i % 2 ? RUVO_EVENT_EXIT : RUVO_EVENT_ENTER, g_hook_calls[i].ev);
    EXPECT_EQ(RUVO_OPT_SOURCEPOS, g_hook_calls[i].options);
  }
  ruvo_node_free(doc);
}

TEST_F(ExtensionNodes, WithoutAHookOnlyTheChildrenAreWritten) {
  ruvo_node *doc = sample(bare);
  EXPECT_EQ("a b\\*c d e\n\nin\n\nafter\n", take(ruvo_render_commonmark(doc, 0, 0)));
  EXPECT_EQ("a b*c d e\n\nin\n\nafter\n", take(ruvo_render_plaintext(doc, 0, 0)));
  EXPECT_EQ("a b*c d e\n\nin\n\nafter\n", take(ruvo_render_latex(doc, 0, 0)));
  EXPECT_EQ(".PP\na b*c d e\n.PP\nin\n.PP\nafter\n", take(ruvo_render_man(doc, 0, 0)));
  ruvo_node_free(doc);
}

// Inside an extension's node its own syntax rules, so the text is not
// wrapped there.
TEST_F(ExtensionNodes, NoWrappingInsideThem) {
  ruvo_node *doc = document({paragraph(
      {text("aa bb "), ext_node(inline_type, hooked, {text("cc dd ee")}), text(" ff gg")})});
  EXPECT_EQ("aa bb <<cc dd ee>>\nff gg\n", take(ruvo_render_commonmark(doc, 0, 5)));
  EXPECT_EQ("aa bb <<cc dd ee>>\nff gg\n", take(ruvo_render_plaintext(doc, 0, 5)));
  ruvo_node_free(doc);
}

// ---- Plain text --------------------------------------------------------------

TEST(PlainTextOutput, TextWithoutMarkup) {
  const std::pair<const char *, const char *> cases[] = {
      {"# Title *x*\n\nSome *emph*, **strong**, `code`, [link](http://x) and ![alt](i.png).\n",
       "Title x\n\nSome emph, strong, code, link and alt.\n"},
      {"- one\n- two\n  continued\n\n3. three\n4. four\n",
       "- one\n- two\n  continued\n\n3. three\n4. four\n"},
      {"> quoted\n> text\n\n```\ncode\n  block\n```\n\n<div>raw</div>\n\n***\n\nend\n",
       "quoted\ntext\n\ncode\n  block\n\nend\n"},
      {"a <b>c</b> d\\\ne\n", "a c d\ne\n"},
  };
  for (auto [md, expected] : cases) EXPECT_EQ(expected, render(ruvo_render_plaintext, md)) << md;
  EXPECT_EQ("aaa bbb\nccc\n", render(ruvo_render_plaintext, "aaa\nbbb ccc\n", 7));
}

// ---- LaTeX and man --------------------------------------------------------------

// A document with every CommonMark construct and the characters that the
// formats treat specially.
const char kEveryConstruct[] = R"md(# Heading *one* with `code` and \_

Setext heading
--------------

### Third level [with link](http://example.com/a_b#c%20d)

#### Fourth

##### Fifth

###### Sixth

Paragraph with *emphasis*, **strong**, ***both***, `code with $ & % # _ { } ~ ^ \`,
a [link](http://example.com/path?q=1&r=2#frag "Title"), an autolink <https://example.com/~user>,
an email <foo@example.com>, an image ![alt text](img.png), raw <span>html</span>,
special characters: \\ { } $ & # ^ _ % ~ " ' \` -- --- < > | [brackets] and a hard  
break, and a backslash break\
here. Entities: &copy; &amp; &#35; &nbsp;. Leading dot:
.not a request and
'quote and
-hyphen and [*nested* `link` ![img](img.png)](/u)

> A block quote
> with two lines.
>
> > Nested quote.
>
> - list in quote

- bullet one
- bullet two
  - nested *item*
  - another

    with a second paragraph

    ```
    code in item
    ```

3. third
4. fourth

1) paren
2) list

```c
int main(void) { return "\\"[0]; }
.SH not a macro
\end{verbatim}
```

    indented code
    with two lines

<div>
raw html block
</div>

***

Final paragraph.
)md";

bool have_tool(const char *name) {
  return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/ruvo-text-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string &name, const std::string &content) const {
    std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string read(const std::string &name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string path;
};

// A 1x1 grey PNG for \includegraphics.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
    0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00, 0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x48, 0xaf, 0xa4, 0x71, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(LatexOutput, EscapesSpecialCharacters) {
  const std::pair<const char *, const char *> cases[] = {
      {"a{b}$c#d%e&f_g^h~i\\\\j|k < l > m[n]o'p\\`q--r---s\n",
       "a\\{b\\}\\$c\\#d\\%e\\&f\\_g\\^{}h\\textasciitilde{}i\\textbackslash{}j\\textbar{}k "
       "\\textless{} l \\textgreater{} "
       "m{[}n{]}o\\textquotesingle{}p\\textasciigrave{}q-{}-r-{}-{}-s\n"},
      {"# H *e* **s** `c_d`\n", "\\section{H \\emph{e} \\textbf{s} \\texttt{c\\_d}}\n"},
      {"[t](http://x/a%20b#c{d}) <http://x/~y>\n",
       "\\href{http://x/a\\%20b\\#c%7Bd%7D}{t} \\url{http://x/~y}\n"},
      {"- a\n- b\n", "\\begin{itemize}\n\\item a\n\\item b\n\\end{itemize}\n"},
      {"3. a\n", "\\begin{enumerate}\\setcounter{enumi}{2}\n\\item a\n\\end{enumerate}\n"},
      {"a\\\n[b]\n", "a\\\\{}\n{[}b{]}\n"},
      {"```\n\\end{verbatim}\n```\n", "\\begin{verbatim}\n\\end {verbatim}\n\\end{verbatim}\n"},
  };
  for (auto [md, expected] : cases) EXPECT_EQ(expected, render(ruvo_render_latex, md)) << md;
}

TEST(LatexOutput, PdflatexAcceptsEveryConstruct) {
  if (!have_tool("pdflatex")) GTEST_SKIP() << "pdflatex is not installed";
  TempDir dir;
  dir.file("img.png", std::string((const char *)kPng, sizeof kPng));
  ruvo_node *doc = parse(kEveryConstruct);
  for (int width : {0, 30}) {
    std::string body = take(ruvo_render_latex(doc, RUVO_OPT_STANDALONE, width));
    dir.file("doc.tex", body);
    std::string cmd =
        "cd " + dir.path +
        " && pdflatex -interaction=nonstopmode -halt-on-error doc.tex >pdflatex.log 2>&1";
    EXPECT_EQ(0, system(cmd.c_str())) << dir.read("pdflatex.log") << "\n--- LaTeX\n" << body;
  }
  ruvo_node_free(doc);
}

TEST(ManOutput, EscapesSpecialCharacters) {
  const std::pair<const char *, const char *> cases[] = {
      {"a\n.b\n'c\n-d \\\\ \"e\" `f` ^~\n",
       ".PP\na\n\\&.b\n\\(aqc\n\\-d \\(rs \\(dqe\\(dq \\f[C]f\\f[R] \\(ha\\(ti\n"},
      {"# Head *x*\n\n## Sub\n\n### Third\n",
       ".SH\nHead \\f[BI]x\\f[B]\n.SS\nSub\n.PP\n\\f[B]Third\\f[R]\n"},
      {"caf\xc3\xa9 [t](http://x)\n", ".PP\ncaf\\[u00E9] t (\\%http://x)\n"},
      {"- a\n\n  b\n  - c\n", ".IP \\(bu 2\na\n.IP\nb\n.RS\n.IP \\(bu 2\nc\n.RE\n"},
      {"a  \nb\n", ".PP\na\n.br\nb\n"},
  };
  for (auto [md, expected] : cases) EXPECT_EQ(expected, render(ruvo_render_man, md)) << md;
}

TEST(ManOutput, GroffFormatsEveryConstructWithoutWarnings) {
  if (!have_tool("groff")) GTEST_SKIP() << "groff is not installed";
  TempDir dir;
  ruvo_node *doc = parse(kEveryConstruct);
  for (int width : {0, 30}) {
    std::string page = take(ruvo_render_man(doc, RUVO_OPT_STANDALONE, width));
    dir.file("doc.1", page);
    std::string cmd = "cd " + dir.path + " && groff -man -Tutf8 -ww -z doc.1 2>warnings.txt";
    EXPECT_EQ(0, system(cmd.c_str()));
    EXPECT_EQ("", dir.read("warnings.txt")) << page;
    // The escaped characters come out as written.
    cmd = "cd " + dir.path + " && groff -man -Tutf8 -rHY=0 -P-cbou doc.1 >page.txt 2>/dev/null";
    ASSERT_EQ(0, system(cmd.c_str()));
    // Filling and adjustment move words and widen spaces.
    std::string formatted;
    for (char c : dir.read("page.txt"))
      if (c != ' ' && c != '\n')
        formatted += c;
      else if (formatted.empty() || formatted.back() != ' ')
        formatted += ' ';
    for (const char *s : {"$ & % # _ { } ~ ^ \\", "\" ' ` -- ---", ".not a request", "'quote",
                          "-hyphen", "return \"\\\\\"[0];", ".SH not a macro", "\xc2\xa9"})
      EXPECT_NE(std::string::npos, formatted.find(s)) << s << "\n--- formatted\n" << formatted;
  }
  ruvo_node_free(doc);
}

// ---- Every format ----------------------------------------------------------------

// Lines that continue a paragraph deep in containers without their markers
// (lazy lines): no format repeats the containers' prefix on each, and the
// CommonMark output reads back the same.
TEST(TextRenderers, LazyLinesBelowDeepContainers) {
  struct Shape {
    const char *container;  // repeated on the first line
    const char *lines;      // the lazy lines, repeated
    const char *last;       // a last line behind the full prefix, or ""
  };
  const Shape shapes[] = {
      {"- ", "b\n", ""},
      {"> ", "b\n", ""},
      {"> 1. ", "*b* `c`\n", ""},
      {"- ", "b\n*c* d\n`e`\n\\f\n<span>\n&amp;\n", ""},
      {"> ", "b\n    <div>\n", ""},
      {"1. > ", "b <a\nc>\n", ""},
      {"> ", "b\n", "===\n"},  // a setext heading
  };
  for (const Shape &s : shapes) {
    auto make = [&](int depth, int lines) {
      std::string prefix;
      for (int i = 0; i < depth; i++) prefix += s.container;
      std::string md = prefix + "a\n";
      for (int i = 0; i < lines; i++) md += s.lines;
      if (*s.last) md += prefix + s.last;
      return md;
    };
    std::string small = make(20, 3);
    for (int width : {0, 6}) {
      std::string cm = render(ruvo_render_commonmark, small, width);
      EXPECT_EQ(lines_as_spaces(html_of(small)), lines_as_spaces(html_of(cm)))
          << small << "\n--- commonmark, width " << width << "\n"
          << cm;
    }
    std::string large = make(1000, 1000);
    for (render_fn fn :
         {ruvo_render_commonmark, ruvo_render_plaintext, ruvo_render_latex, ruvo_render_man})
      EXPECT_LT(render(fn, large).size(), 40 * large.size()) << s.container << " " << s.lines;
  }
}

TEST(TextRenderers, DeepNestingAndEmptyInput) {
  const std::string deep[] = {std::string(100000, '>') + " a\n",
                              std::string(50000, '*') + "a" + std::string(50000, '*') + "\n", [] {
                                std::string s;
                                for (int i = 0; i < 1000; i++)
                                  s += std::string(i * 2, ' ') + "- a\n";
                                return s;
                              }()};
  for (render_fn fn :
       {ruvo_render_commonmark, ruvo_render_plaintext, ruvo_render_latex, ruvo_render_man}) {
    for (const std::string &md : deep) {
      std::string out = render(fn, md, 40);
      EXPECT_FALSE(out.empty());
      EXPECT_LT(out.size(), 40 * md.size());
    }
    EXPECT_EQ("", render(fn, ""));
    EXPECT_EQ(nullptr, fn(nullptr, 0, 0));
  }
  EXPECT_EQ(html_of(deep[0]), html_of(render(ruvo_render_commonmark, deep[0])));
}

}  // namespace
