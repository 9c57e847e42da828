// HTML and XML output beyond what the CommonMark examples cover: source
// positions, safe mode, the raw-HTML filter hook, extension nodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"
#include "test_support.h"

namespace {

struct Case {
  const char *markdown;
  const char *html;
};

std::string html(const std::string &md, int options, ruvo_llist *extensions = nullptr) {
  ruvo_node *doc = ruvo_parse_document(md.data(), md.size(), options);
  std::string out = take(ruvo_render_html(doc, options, extensions));
  ruvo_node_free(doc);
  return out;
}

std::string xml(const std::string &md, int options) {
  ruvo_node *doc = ruvo_parse_document(md.data(), md.size(), options);
  std::string out = take(ruvo_render_xml(doc, options));
  ruvo_node_free(doc);
  return out;
}

void expect_cases(const std::vector<Case> &cases, int options) {
  for (const Case &c : cases) EXPECT_EQ(html(c.markdown, options), c.html) << c.markdown;
}

TEST(HtmlRender, SourcePositionsOnBlockElementsOnly) {
  expect_cases(
      {
          {"# Hi\n", "<h1 data-sourcepos=\"1:1-1:4\">Hi</h1>\n"},
          {"> a\n", "<blockquote data-sourcepos=\"1:1-1:3\">\n<p data-sourcepos=\"1:3-1:3\">a</p>\n"
                    "</blockquote>\n"},
          // Tight items write no paragraph element, so no position for it.
          {"3. a\n4. b\n", "<ol start=\"3\" data-sourcepos=\"1:1-2:4\">\n<li data-sourcepos=\"1:1-1:4\">a</li>\n"
                           "<li data-sourcepos=\"2:1-2:4\">b</li>\n</ol>\n"},
          {"```py\nx\n```\n",
           "<pre data-sourcepos=\"1:1-3:3\"><code class=\"language-py\">x\n</code></pre>\n"},
          {"***\n", "<hr data-sourcepos=\"1:1-1:3\" />\n"},
          {"*a* [b](c)\n", "<p data-sourcepos=\"1:1-1:10\"><em>a</em> <a href=\"c\">b</a></p>\n"},
      },
      RUVO_OPT_SOURCEPOS);
}

TEST(HtmlRender, SoftBreakOptions) {
  EXPECT_EQ(html("a\nb\n", RUVO_OPT_DEFAULT), "<p>a\nb</p>\n");
  EXPECT_EQ(html("a\nb\n", RUVO_OPT_HARDBREAKS), "<p>a<br />\nb</p>\n");
  EXPECT_EQ(html("a\nb\n", RUVO_OPT_NOBREAKS), "<p>a b</p>\n");
}

TEST(HtmlRender, SafeModeEmptiesDangerousUrls) {
  expect_cases(
      {
          {"[a](javascript:alert(1))", "<p><a href=\"\">a</a></p>\n"},
          {"[a](JaVaScRiPt:alert(1))", "<p><a href=\"\">a</a></p>\n"},
          {"[a](vbscript:x)", "<p><a href=\"\">a</a></p>\n"},
          {"[a](VBScript:x)", "<p><a href=\"\">a</a></p>\n"},
          {"[a](file:///etc/passwd)", "<p><a href=\"\">a</a></p>\n"},
          {"[a](data:text/html,x)", "<p><a href=\"\">a</a></p>\n"},
          {"![i](javascript:x \"t\")", "<p><img src=\"\" alt=\"i\" title=\"t\" /></p>\n"},
          {"<javascript:alert(1)>", "<p><a href=\"\">javascript:alert(1)</a></p>\n"},
          {"[r]\n\n[r]: Javascript:x", "<p><a href=\"\">r</a></p>\n"},
          {"![i](data:image/png;base64,AA)", "<p><img src=\"data:image/png;base64,AA\" alt=\"i\" /></p>\n"},
          {"![i](DATA:image/GIF;base64,AA)", "<p><img src=\"DATA:image/GIF;base64,AA\" alt=\"i\" /></p>\n"},
          {"![i](data:image/jpeg;base64,AA)", "<p><img src=\"data:image/jpeg;base64,AA\" alt=\"i\" /></p>\n"},
          {"![i](data:image/webp;base64,AA)", "<p><img src=\"data:image/webp;base64,AA\" alt=\"i\" /></p>\n"},
          {"![i](data:image/svg+xml,x)", "<p><img src=\"\" alt=\"i\" /></p>\n"},
          // Only the scheme counts.
          {"[a](/q?u=javascript:x)", "<p><a href=\"/q?u=javascript:x\">a</a></p>\n"},
      },
      RUVO_OPT_DEFAULT);
}

TEST(HtmlRender, SafeModeOmitsRawHtml) {
  expect_cases(
      {
          {"<div>\n*x*\n</div>\n", "<!-- raw HTML omitted -->\n"},
          {"a <b>c</b> <!-- d -->", "<p>a <!-- raw HTML omitted -->c<!-- raw HTML omitted --> "
                                    "<!-- raw HTML omitted --></p>\n"},
          {"<script>alert(1)</script>\n", "<!-- raw HTML omitted -->\n"},
      },
      RUVO_OPT_DEFAULT);
}

TEST(HtmlRender, UnsafePassesRawHtmlAndUrls) {
  expect_cases(
      {
          {"<div>\n*x*\n</div>\n", "<div>\n*x*\n</div>\n"},
          {"a <b>c</b>", "<p>a <b>c</b></p>\n"},
          {"[a](JaVaScRiPt:alert(1))", "<p><a href=\"JaVaScRiPt:alert(1)\">a</a></p>\n"},
      },
      RUVO_OPT_UNSAFE);
}

// ---- The raw-HTML filter hook --------------------------------------------

std::vector<std::string> g_offered;

// Refuses pieces that open or close a <bad> element.
int refuse_bad(ruvo_syntax_extension *, const unsigned char *tag, size_t len) {
  std::string piece((const char *)tag, len);
  g_offered.push_back(piece);
  return piece.rfind("<bad", 0) != 0 && piece.rfind("</bad", 0) != 0;
}

class HtmlFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    g_offered.clear();
    ext_ = ruvo_syntax_extension_new("test-filter");
    ruvo_syntax_extension_set_html_filter_func(ext_, refuse_bad);
    // An extension without a filter in the same list is passed over.
    plain_ = ruvo_syntax_extension_new("test-plain");
    list_ = ruvo_llist_append(mem_, nullptr, plain_);
    ruvo_llist_append(mem_, list_, ext_);
  }
  void TearDown() override {
    ruvo_llist_free(mem_, list_);
    ruvo_syntax_extension_free(mem_, ext_);
    ruvo_syntax_extension_free(mem_, plain_);
  }
  ruvo_mem *mem_ = ruvo_get_default_mem_allocator();
  ruvo_syntax_extension *ext_ = nullptr;
  ruvo_syntax_extension *plain_ = nullptr;
  ruvo_llist *list_ = nullptr;
};

TEST_F(HtmlFilter, RefusedPiecesGetTheirBracketEscaped) {
  const std::vector<Case> cases = {
      {"a <bad> b </bad>", "<p>a &lt;bad> b &lt;/bad></p>\n"},
      {"a <good> b", "<p>a <good> b</p>\n"},
      // A listed tag later in one block literal is still found.
      {"<div><i>x</i><bad>y</bad></div>\n", "<div><i>x</i>&lt;bad>y&lt;/bad></div>\n"},
      {"<!-- <bad> -->\n", "<!-- &lt;bad> -->\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(html(c.markdown, RUVO_OPT_UNSAFE, list_), c.html) << c.markdown;
}

TEST_F(HtmlFilter, OffersEveryPieceUpToTheLiteralEnd) {
  html("<div>a<b>c</b>\n\nx <em>y</em>", RUVO_OPT_UNSAFE, list_);
  EXPECT_EQ(g_offered, (std::vector<std::string>{"<div>a<b>c</b>\n", "<b>c</b>\n", "</b>\n", "<em>",
                                                 "</em>"}));
}

TEST_F(HtmlFilter, NotConsultedInSafeMode) {
  EXPECT_EQ(html("a <bad>", RUVO_OPT_DEFAULT, list_), "<p>a <!-- raw HTML omitted --></p>\n");
  EXPECT_TRUE(g_offered.empty());
}

// ---- Extension nodes ------------------------------------------------------

struct HookCall {
  ruvo_event_type ev;
  int options;
  void *opaque;
};
std::vector<HookCall> g_calls;

void probe_html(ruvo_syntax_extension *, ruvo_html_renderer *r, ruvo_node *, ruvo_event_type ev,
                int options) {
  g_calls.push_back({ev, options, r->opaque});
  ruvo_strbuf_puts(r->html, ev == RUVO_EVENT_ENTER ? "<x-probe>" : "</x-probe>");
  r->opaque = (void *)((uintptr_t)r->opaque + 1);
}

ruvo_node *text_node(const char *s) {
  ruvo_node *t = ruvo_node_new(RUVO_NODE_TEXT);
  ruvo_node_set_literal(t, s);
  return t;
}

class HtmlExtensionNode : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    hooked_ = ruvo_syntax_extension_new("test-hooked");
    ruvo_syntax_extension_set_html_render_func(hooked_, probe_html);
    bare_ = ruvo_syntax_extension_new("test-bare");
    type_ = ruvo_syntax_extension_add_node(1);
    doc_ = ruvo_node_new(RUVO_NODE_DOCUMENT);
    para_ = ruvo_node_new(RUVO_NODE_PARAGRAPH);
    ruvo_node_append_child(doc_, para_);
    ruvo_node_append_child(para_, text_node("x "));
  }
  void TearDown() override {
    ruvo_node_free(doc_);
    ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), hooked_);
    ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), bare_);
  }
  // An inline node of the extension's type holding "<in>" as text.
  ruvo_node *ext_node(ruvo_syntax_extension *ext) {
    ruvo_node *n = ruvo_node_new(type_);
    ruvo_node_set_syntax_extension(n, ext);
    EXPECT_TRUE(ruvo_node_append_child(n, text_node("<in>")));
    return n;
  }
  ruvo_syntax_extension *hooked_ = nullptr;
  ruvo_syntax_extension *bare_ = nullptr;
  ruvo_node_type type_ = RUVO_NODE_NONE;
  ruvo_node *doc_ = nullptr;
  ruvo_node *para_ = nullptr;
};

TEST_F(HtmlExtensionNode, HookWritesAroundTheChildren) {
  ASSERT_TRUE(ruvo_node_append_child(para_, ext_node(hooked_)));
  const int options = RUVO_OPT_NOBREAKS | RUVO_OPT_UNSAFE;
  for (int round = 0; round < 2; ++round) {
    g_calls.clear();
    EXPECT_EQ(take(ruvo_render_html(doc_, options, nullptr)),
              "<p>x <x-probe>&lt;in&gt;</x-probe></p>\n");
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].ev, RUVO_EVENT_ENTER);
    EXPECT_EQ(g_calls[1].ev, RUVO_EVENT_EXIT);
    EXPECT_EQ(g_calls[0].options, options);
    // The opaque word starts at zero in every render.
    EXPECT_EQ(g_calls[0].opaque, nullptr);
    EXPECT_EQ(g_calls[1].opaque, (void *)1);
  }
}

TEST_F(HtmlExtensionNode, WithoutHookOnlyTheChildrenAreWritten) {
  ASSERT_TRUE(ruvo_node_append_child(para_, ext_node(bare_)));
  EXPECT_EQ(take(ruvo_render_html(doc_, RUVO_OPT_DEFAULT, nullptr)), "<p>x &lt;in&gt;</p>\n");
}

TEST_F(HtmlExtensionNode, ImageAltIsPlainTextWithoutHooks) {
  ruvo_node *image = ruvo_node_new(RUVO_NODE_IMAGE);
  ruvo_node_set_url(image, "/i.png");
  ruvo_node *emph = ruvo_node_new(RUVO_NODE_EMPH);
  ruvo_node_append_child(emph, text_node("e"));
  ruvo_node_append_child(image, emph);
  ruvo_node_append_child(image, ruvo_node_new(RUVO_NODE_SOFTBREAK));
  ruvo_node_append_child(image, ext_node(hooked_));
  ASSERT_TRUE(ruvo_node_append_child(para_, image));
  EXPECT_EQ(take(ruvo_render_html(doc_, RUVO_OPT_DEFAULT, nullptr)),
            "<p>x <img src=\"/i.png\" alt=\"e &lt;in&gt;\" /></p>\n");
  EXPECT_TRUE(g_calls.empty());
}

TEST(HtmlRender, ImageAltDropsMarkupOfNestedInlines) {
  EXPECT_EQ(html("![a *b* `c`\n[d](/e) ![f](/g) <i>h</i>](/u \"t\")", RUVO_OPT_UNSAFE),
            "<p><img src=\"/u\" alt=\"a b c d f h\" title=\"t\" /></p>\n");
}

// ---- Streamed HTML -----------------------------------------------------------

struct Pieces {
  std::string text;
  int calls = 0;
  int stop_with = 0;  // returned from the first call when nonzero
};

int collect(const char *data, size_t len, void *pieces) {
  auto *p = static_cast<Pieces *>(pieces);
  p->text.append(data, len);
  p->calls++;
  return p->stop_with;
}

class StreamedHtml : public ::testing::Test {
 protected:
  void SetUp() override {
    core_extensions_ensure_registered();
    parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
      ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  }
  void TearDown() override { ruvo_parser_free(parser); }

  ruvo_node *parse(const std::string &md) {
    ruvo_parser_feed(parser, md.data(), md.size());
    return ruvo_parser_finish(parser);
  }

  ruvo_parser *parser = nullptr;
};

// Output is handed over between nodes once 64 KiB have gathered. The
// padding moves that point over every node of the list, which includes the
// place right after "<li>", where a table's hook must still see that the
// output does not end with a line feed.
TEST_F(StreamedHtml, MatchesTheWholeOutputWherePiecesEnd) {
  for (size_t pad = 65480; pad <= 65536; ++pad) {
    ruvo_node *doc = parse(std::string(pad, 'a') +
                           "\n\n- | a |\n  | - |\n  | ~b~ www.c.org |\n- d\n\n<div>\n\n"
                           "```\ne\n```\n");
    char *whole = ruvo_render_html(doc, RUVO_OPT_DEFAULT, ruvo_parser_get_syntax_extensions(parser));
    Pieces pieces;
    EXPECT_EQ(ruvo_render_html_to(doc, RUVO_OPT_DEFAULT, ruvo_parser_get_syntax_extensions(parser),
                                  collect, &pieces),
              0);
    EXPECT_TRUE(pieces.text == whole) << pad;  // too long to print
    EXPECT_EQ(pieces.calls, 2) << pad;
    free(whole);
    ruvo_node_free(doc);
  }
}

TEST_F(StreamedHtml, StopsAtTheFirstRefusal) {
  ruvo_node *doc = parse(std::string(200000, 'a') + "\n\n" + std::string(200000, 'b'));
  Pieces pieces;
  pieces.stop_with = 7;
  EXPECT_EQ(ruvo_render_html_to(doc, RUVO_OPT_DEFAULT, nullptr, collect, &pieces), 7);
  EXPECT_EQ(pieces.calls, 1);
  ruvo_node_free(doc);

  Pieces none;
  EXPECT_EQ(ruvo_render_html_to(nullptr, RUVO_OPT_DEFAULT, nullptr, collect, &none), 0);
  EXPECT_EQ(none.calls, 0);
}

// ---- XML --------------------------------------------------------------------

TEST(XmlRender, SmallDocument) {
  const char *md = "# T\n\n2) a\n3) [l](/u \"t\") ![i](/p)\\\n`c`\n\n---\n\n```c k\nx < \"y\"\n```\n";
  EXPECT_EQ(xml(md, RUVO_OPT_DEFAULT),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n"
            "<document xmlns=\"http://commonmark.org/xml/1.0\">\n"
            "  <heading level=\"1\">\n"
            "    <text xml:space=\"preserve\">T</text>\n"
            "  </heading>\n"
            "  <list type=\"ordered\" start=\"2\" delim=\"paren\" tight=\"true\">\n"
            "    <item>\n"
            "      <paragraph>\n"
            "        <text xml:space=\"preserve\">a</text>\n"
            "      </paragraph>\n"
            "    </item>\n"
            "    <item>\n"
            "      <paragraph>\n"
            "        <link destination=\"/u\" title=\"t\">\n"
            "          <text xml:space=\"preserve\">l</text>\n"
            "        </link>\n"
            "        <text xml:space=\"preserve\"> </text>\n"
            "        <image destination=\"/p\" title=\"\">\n"
            "          <text xml:space=\"preserve\">i</text>\n"
            "        </image>\n"
            "        <linebreak />\n"
            "        <code xml:space=\"preserve\">c</code>\n"
            "      </paragraph>\n"
            "    </item>\n"
            "  </list>\n"
            "  <thematic_break />\n"
            "  <code_block info=\"c k\" xml:space=\"preserve\">x &lt; &quot;y&quot;\n</code_block>\n"
            "</document>\n");
}

TEST(XmlRender, SourcePositionsAndEmptyContainers) {
  EXPECT_EQ(xml("a\nb\n\n-\n", RUVO_OPT_SOURCEPOS),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n"
            "<document sourcepos=\"1:1-4:1\" xmlns=\"http://commonmark.org/xml/1.0\">\n"
            "  <paragraph sourcepos=\"1:1-2:1\">\n"
            "    <text sourcepos=\"1:1-1:1\" xml:space=\"preserve\">a</text>\n"
            "    <softbreak sourcepos=\"1:2-1:2\" />\n"
            "    <text sourcepos=\"2:1-2:1\" xml:space=\"preserve\">b</text>\n"
            "  </paragraph>\n"
            "  <list sourcepos=\"4:1-4:1\" type=\"bullet\" tight=\"true\">\n"
            "    <item sourcepos=\"4:1-4:1\" />\n"
            "  </list>\n"
            "</document>\n");
}

TEST(XmlRender, ControlCharactersAndMalformedUtf8BecomeReplacementCharacters) {
  std::string out = xml("a\x01z\x1f", RUVO_OPT_DEFAULT);
  EXPECT_NE(out.find(">a\xEF\xBF\xBDz\xEF\xBF\xBD</text>"), std::string::npos) << out;
  out = xml("\xC3\xA9 \xA6\xC3(", RUVO_OPT_DEFAULT);
  EXPECT_NE(out.find(">\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD(</text>"), std::string::npos) << out;
}

TEST(XmlRender, IndentationStopsGrowingOnDeepNesting) {
  std::string out = xml(std::string(1000, '>') + " a\n", RUVO_OPT_DEFAULT);
  size_t widest = 0;
  for (size_t pos = 0; pos < out.size();) {
    size_t end = out.find('\n', pos);
    widest = std::max(widest, out.find_first_not_of(' ', pos) - pos);
    pos = end + 1;
  }
  EXPECT_EQ(widest, 80u);
  EXPECT_LT(out.size(), 1000u * 2 * (80 + 30));
}

}  // namespace
