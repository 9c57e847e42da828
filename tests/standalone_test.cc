// Complete documents (RUVO_OPT_STANDALONE): the frame of each format, the
// title and where it comes from, and streamed HTML matching whole HTML.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"
#include "test_support.h"

namespace {

// Renders small parsed documents as HTML, LaTeX and man, and checks what RUVO_OPT_STANDALONE adds
// around the plain output. Parsing uses the default options and the flag goes only to the render
// calls, so one tree gives both the fragment and the complete document. The title tests set or
// clear a title on the tree between renders and read it back, mostly through html_title. The test
// that parsed a tree frees it.
ruvo_node *parse(const std::string &md) {
  return ruvo_parse_document(md.data(), md.size(), RUVO_OPT_DEFAULT);
}

// Cuts the text between the title tags out of a complete HTML document; 7 is the length of
// "<title>". The text stays escaped, so callers compare with "&lt;" and not "<".
std::string html_title(ruvo_node *doc) {
  std::string html = take(ruvo_render_html(doc, RUVO_OPT_STANDALONE, nullptr));
  size_t start = html.find("<title>") + 7;
  return html.substr(start, html.find("</title>") - start);
}

TEST(Standalone, EachFormatFramesTheFragment) {
  ruvo_node *doc = parse("# T\n\nx\n");
  std::string html = take(ruvo_render_html(doc, RUVO_OPT_DEFAULT, nullptr));
  EXPECT_EQ("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>T</title>\n"
            "</head>\n<body>\n" + html + "</body>\n</html>\n",
            take(ruvo_render_html(doc, RUVO_OPT_STANDALONE, nullptr)));

  std::string latex = take(ruvo_render_latex(doc, RUVO_OPT_STANDALONE, 0));
  EXPECT_EQ(0u, latex.find("\\documentclass{article}\n"));
  // One contiguous match: the title setting stands directly before \begin{document}, and the
  // fragment fills the body unchanged. What lies between the class line and the title is left open
  // here.
  EXPECT_NE(std::string::npos, latex.find("\\hypersetup{pdftitle={T}}\n\\begin{document}\n" +
                                          take(ruvo_render_latex(doc, RUVO_OPT_DEFAULT, 0)) +
                                          "\\end{document}\n"));

  std::string man = take(ruvo_render_man(doc, RUVO_OPT_STANDALONE, 0));
  // The first line is the man page convention that asks for the tbl preprocessor, so it has to
  // come before .TH.
  EXPECT_EQ(0u, man.find("'\\\" t\n.TH \"T\" 1\n"));
  std::string body = take(ruvo_render_man(doc, RUVO_OPT_DEFAULT, 0));
  // The fragment must be the very end of the page: its last occurrence starts where the extra
  // leading bytes stop.
  EXPECT_EQ(man.size() - body.size(), man.rfind(body));
  ruvo_node_free(doc);
}

// What an extension's output needs goes into the preamble only when the
// document was parsed with it; each extension declares its own.
TEST(Standalone, PreamblesHoldWhatTheAttachedExtensionsDeclare) {
  ruvo_syntax_extension *strike = ruvo_find_syntax_extension("strikethrough");
  ASSERT_NE(nullptr, strike);
  for (bool attached : {false, true}) {
    ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
    if (attached) {
      ASSERT_EQ(1, ruvo_parser_attach_syntax_extension(parser, strike));
    }
    ruvo_parser_feed(parser, "~~x~~\n", 6);
    ruvo_node *doc = ruvo_parser_finish(parser);
    // The parser is gone before rendering, so the preambles must be found through the tree alone.
    ruvo_parser_free(parser);
    std::string latex = take(ruvo_render_latex(doc, RUVO_OPT_STANDALONE, 0));
    std::string man = take(ruvo_render_man(doc, RUVO_OPT_STANDALONE, 0));
    // Comparing with attached checks both ways: the package line must be missing in the first
    // round and stand right before \hypersetup in the second.
    EXPECT_EQ(attached, latex.find("\\usepackage[normalem]{ulem}\n\\hypersetup") !=
                            std::string::npos);
    EXPECT_EQ(attached, man.find(".TH \"Untitled\" 1\n.de ST\n") != std::string::npos);
    ruvo_node_free(doc);
  }
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("framed");
  EXPECT_EQ(1, ruvo_syntax_extension_set_standalone_preamble(ext, RUVO_FORMAT_LATEX, "a"));
  EXPECT_EQ(1, ruvo_syntax_extension_set_standalone_preamble(ext, RUVO_FORMAT_LATEX, nullptr));
  EXPECT_EQ(0, ruvo_syntax_extension_set_standalone_preamble(ext, RUVO_FORMAT_HTML, "a"));
  ruvo_syntax_extension_free(nullptr, ext);
}

// The first heading with text wins whatever its level, so "A *b* `c`" at level 2 beats the later
// level 1 and loses its markup. An empty heading is passed over. Line breaks become single spaces,
// and a set title also loses its outer spaces.
TEST(Standalone, TitleComesFromTheDocumentOrItsFirstHeading) {
  struct Case {
    const char *md;
    const char *set;  // given with ruvo_document_set_title, or null
    const char *title;
  } cases[] = {
      {"Intro\n\n## A *b* `c`\n\n# Later\n", nullptr, "A b c"},
      {"Setext\nline\n===\n", nullptr, "Setext line"},
      {"#\n\n# Second\n", nullptr, "Second"},
      {"no heading\n", nullptr, "Untitled"},
      {"", nullptr, "Untitled"},
      {"# <&>\"\n", nullptr, "&lt;&amp;&gt;&quot;"},
      {"# Heading\n", "Given", "Given"},
      {"# Heading\n", " two\n lines ", "two lines"},
      {"# Heading\n", "", "Heading"},
  };
  for (const Case &c : cases) {
    ruvo_node *doc = parse(c.md);
    // Null skips the call, while "" makes it: the call succeeds, yet the title still comes from
    // the heading.
    if (c.set) {
      EXPECT_EQ(1, ruvo_document_set_title(doc, c.set));
    }
    EXPECT_EQ(c.title, html_title(doc)) << c.md;
    ruvo_node_free(doc);
  }
}

TEST(Standalone, TitleCanBeResetAndOnlyDocumentsHaveOne) {
  ruvo_node *doc = parse("# Heading\n");
  ASSERT_EQ(1, ruvo_document_set_title(doc, "First"));
  ASSERT_EQ(1, ruvo_document_set_title(doc, "Second"));
  EXPECT_EQ("Second", html_title(doc));
  // Null takes the set title away, so the heading counts again.
  ASSERT_EQ(1, ruvo_document_set_title(doc, nullptr));
  EXPECT_EQ("Heading", html_title(doc));
  // A subtree takes the title of the document it is in.
  ruvo_document_set_title(doc, "Whole");
  EXPECT_EQ("Whole", html_title(ruvo_node_first_child(doc)));
  EXPECT_EQ(0, ruvo_document_set_title(ruvo_node_first_child(doc), "x"));
  EXPECT_EQ(0, ruvo_document_set_title(nullptr, "x"));
  ruvo_node_free(doc);
}

// The four backslashes in the C++ literal are two in the Markdown and one in the title. Man
// escapes the quotes, which would end the .TH argument, and the backslash; LaTeX escapes the
// backslash, percent sign and braces but leaves the quotes.
TEST(Standalone, TitlesAreEscapedForEachFormat) {
  ruvo_node *doc = parse("# a \"b\" \\\\ 50% {c} .d\n");
  EXPECT_NE(std::string::npos, take(ruvo_render_man(doc, RUVO_OPT_STANDALONE, 0))
                                   .find(".TH \"a \\(dqb\\(dq \\(rs 50% {c} .d\" 1\n"));
  EXPECT_NE(std::string::npos,
            take(ruvo_render_latex(doc, RUVO_OPT_STANDALONE, 0))
                .find("pdftitle={a \"b\" \\textbackslash{} 50\\% \\{c\\} .d}"));
  ruvo_node_free(doc);
}

int collect(const char *data, size_t len, void *out) {
  ((std::string *)out)->append(data, len);
  return 0;
}

TEST(Standalone, StreamedHtmlIsTheWholeHtml) {
  // With over 200,000 bytes of output, a piece lost, repeated or out of order would show in the
  // comparison.
  ruvo_node *doc = parse("# T\n\n" + std::string(200000, 'x') + "\n");
  std::string streamed;
  ASSERT_EQ(0, ruvo_render_html_to(doc, RUVO_OPT_STANDALONE, nullptr, collect, &streamed));
  EXPECT_EQ(take(ruvo_render_html(doc, RUVO_OPT_STANDALONE, nullptr)), streamed);
  ruvo_node_free(doc);
}

}  // namespace
