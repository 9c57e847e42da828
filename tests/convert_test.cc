// The one-call conversion, and the ways extensions could silently go
// missing: lookups before registration, attaching NULL, rendering without
// the parser's list.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"
#include "test_support.h"

namespace {

TEST(Convert, RendersEveryFormatWithNamedExtensions) {
  const std::string md = "~~a~~ www.b.org\n";
  // A NULL list of extensions, like an empty one, leaves ~~a~~ and the bare address as plain text.
  struct Case {
    ruvo_format format;
    const char *extensions;
    const char *output;
  };
  const Case cases[] = {
      {RUVO_FORMAT_HTML, "strikethrough,autolink",
       "<p><del>a</del> <a href=\"http://www.b.org\">www.b.org</a></p>\n"},
      // Blanks around names, empty entries and repeats do no harm.
      {RUVO_FORMAT_HTML, " strikethrough ,, autolink,strikethrough,",
       "<p><del>a</del> <a href=\"http://www.b.org\">www.b.org</a></p>\n"},
      {RUVO_FORMAT_HTML, nullptr, "<p>~~a~~ www.b.org</p>\n"},
      {RUVO_FORMAT_HTML, "", "<p>~~a~~ www.b.org</p>\n"},
      {RUVO_FORMAT_COMMONMARK, "strikethrough", "~a~ www\\.b.org\n"},
      {RUVO_FORMAT_PLAINTEXT, "strikethrough", "a www.b.org\n"},
      {RUVO_FORMAT_LATEX, "strikethrough", "\\sout{a} www.b.org\n"},
      {RUVO_FORMAT_MAN, "strikethrough", ".PP\n.ST \"a\"\n www.b.org\n"},
  };
  for (const Case &c : cases) {
    // The status starts as a failure, so finding RUVO_CONVERT_OK afterwards proves that the call
    // wrote it.
    ruvo_convert_status status = RUVO_CONVERT_UNKNOWN_FORMAT;
    EXPECT_EQ(take(ruvo_convert(md.data(), md.size(), c.format, 0, c.extensions, nullptr, &status)),
              c.output)
        << c.format << " " << (c.extensions ? c.extensions : "NULL");
    EXPECT_EQ(status, RUVO_CONVERT_OK);
  }
  // The XML is checked for the one element that only the extension makes, not as a whole. This
  // call also passes NULL for the status.
  char *xml = ruvo_convert(md.data(), md.size(), RUVO_FORMAT_XML, 0, "strikethrough", nullptr, nullptr);
  EXPECT_NE(strstr(xml, "<strikethrough>"), nullptr);
  free(xml);
}

TEST(Convert, ReportsWhatWentWrong) {
  struct Case {
    const char *text;
    size_t len;
    // The format is held as an int so that values outside the enumeration, such as -1, can stand
    // in the table; the cast comes at the call.
    int format;
    const char *extensions;
    ruvo_convert_status status;
  };
  // In "table,tables" the first name is known and the second is not: one unknown name fails the
  // whole call instead of being left out. "Table" fails because names are case-sensitive.
  const Case cases[] = {
      {"a", 1, RUVO_FORMAT_HTML, "table,tables", RUVO_CONVERT_UNKNOWN_EXTENSION},
      {"a", 1, RUVO_FORMAT_HTML, "Table", RUVO_CONVERT_UNKNOWN_EXTENSION},
      {"a", 1, RUVO_FORMAT_MAN + 1, nullptr, RUVO_CONVERT_UNKNOWN_FORMAT},
      {"a", 1, -1, nullptr, RUVO_CONVERT_UNKNOWN_FORMAT},
      {nullptr, 1, RUVO_FORMAT_HTML, nullptr, RUVO_CONVERT_NO_TEXT},
  };
  for (const Case &c : cases) {
    // Here the status starts as OK, the opposite of the test above, so a call that fails without
    // setting it is noticed.
    ruvo_convert_status status = RUVO_CONVERT_OK;
    EXPECT_EQ(ruvo_convert(c.text, c.len, (ruvo_format)c.format, 0, c.extensions, nullptr, &status),
              nullptr);
    EXPECT_EQ(status, c.status) << (c.extensions ? c.extensions : "NULL");
  }
  // Without a status the result alone tells; NULL text of length 0 is empty.
  EXPECT_EQ(ruvo_convert("a", 1, RUVO_FORMAT_HTML, 0, "nope", nullptr, nullptr), nullptr);
  // The empty document gives an empty string, not NULL, so a caller can tell it from a failure.
  EXPECT_EQ(take(ruvo_convert(nullptr, 0, RUVO_FORMAT_HTML, 0, nullptr, nullptr, nullptr)), "");
}

TEST(Convert, WidthComesFromTheConfig) {
  ruvo_render_config *config = ruvo_render_config_new();
  // With a width of 10, "one two three" would take 13 columns, so the line breaks after "one two";
  // "three four" is exactly 10 and still fits.
  ruvo_render_config_set_width(config, 10);
  const char md[] = "one two three four\n";
  EXPECT_EQ(take(ruvo_convert(md, sizeof md - 1, RUVO_FORMAT_PLAINTEXT, 0, nullptr, config, nullptr)),
            "one two\nthree four\n");
  ruvo_render_config_free(config);
}

TEST(Convert, ThreadsMayMakeTheFirstCallsAtOnce) {
  // Each test runs in a process of its own under CTest: these calls are the
  // first, and register the extensions while the others look them up.
  const std::string md = "| a |\n|---|\n| ~~b~~ |\n";
  // The output needs both extensions, a table with a <del> inside a cell, so a thread that ran
  // before either was registered would give something else.
  const std::string expected =
      "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
      "<td><del>b</del></td>\n</tr></tbody></table>\n";
  std::vector<std::string> outputs(8);
  std::vector<std::thread> threads;
  // The loop variable is a reference, so capturing it by reference reaches the vector's element
  // itself: each thread has its own string, and no index is needed.
  for (std::string &out : outputs)
    threads.emplace_back([&] {
      out = take(ruvo_convert(md.data(), md.size(), RUVO_FORMAT_HTML, 0, "table,strikethrough",
                              nullptr, nullptr));
    });
  for (std::thread &t : threads) t.join();
  for (const std::string &out : outputs) EXPECT_EQ(out, expected);
}

TEST(Registration, FirstLookupByNameRegistersTheExtensions) {
  // No registration call in this test: each test runs in a process of its
  // own under CTest, so this is the first lookup there.
  EXPECT_NE(ruvo_find_syntax_extension("table"), nullptr);
  EXPECT_NE(ruvo_find_syntax_extension("tagfilter"), nullptr);
}

TEST(Attach, NullAndRepeatsAreErrorsThatChangeNothing) {
  ruvo_parser *parser = ruvo_parser_new(0);
  ruvo_syntax_extension *table = ruvo_find_syntax_extension("table");
  // Attaching returns 1 when the extension was added and 0 when it was refused, as for NULL, an
  // unknown name and an extension that is already there.
  EXPECT_EQ(ruvo_parser_attach_syntax_extension(parser, nullptr), 0);
  EXPECT_EQ(ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension("nope")), 0);
  EXPECT_EQ(ruvo_parser_attach_syntax_extension(parser, table), 1);
  EXPECT_EQ(ruvo_parser_attach_syntax_extension(parser, table), 0);
  // Four attempts leave exactly one entry, whose data is the extension pointer itself.
  ruvo_llist *list = ruvo_parser_get_syntax_extensions(parser);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->data, table);
  EXPECT_EQ(list->next, nullptr);
  ruvo_parser_free(parser);
}

TEST(NoSilentDrops, RenderingWithoutAListUsesTheDocumentsExtensions) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_UNSAFE);
  ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension("tagfilter"));
  // The tag stands once as an HTML block and once inside a paragraph, because both have to pass
  // the filter. Only the opening "<" is replaced; the ">" stays.
  const char md[] = "<script>x</script>\n\na <script>y</script>\n";
  ruvo_parser_feed(parser, md, sizeof md - 1);
  ruvo_node *doc = ruvo_parser_finish(parser);
  // The parser goes before anything is rendered, so the list that the renderers find with a NULL
  // argument has to hang on the document and outlive the parser.
  ruvo_parser_free(parser);
  const std::string filtered = "&lt;script>x&lt;/script>\n<p>a &lt;script>y&lt;/script></p>\n";
  EXPECT_EQ(take(ruvo_render_html(doc, RUVO_OPT_UNSAFE, nullptr)), filtered);
  // A subtree finds its document's list too.
  EXPECT_EQ(take(ruvo_render_html(ruvo_node_last_child(doc), RUVO_OPT_UNSAFE, nullptr)),
            "<p>a &lt;script>y&lt;/script></p>\n");
  std::string streamed;
  // A lambda without captures converts to the plain function pointer wanted here, so the target
  // string travels through the void pointer. The text may come in pieces, and each is appended by
  // its length.
  ruvo_render_html_to(doc, RUVO_OPT_UNSAFE, nullptr,
                      [](const char *data, size_t len, void *out) {
                        ((std::string *)out)->append(data, len);
                        // Returning 0 lets the rendering go on to its end.
                        return 0;
                      },
                      &streamed);
  EXPECT_EQ(streamed, filtered);
  ruvo_node_free(doc);
}

TEST(Options, ParseAndRenderTimeOptionsAreHarmlessWhereTheyDoNotAct) {
  // The input gives the options something to act on: a heading, raw HTML, a soft break, a byte
  // that is not valid UTF-8 and a javascript link.
  const std::string md = "# A\n\n<b>x</b>\ny \xff [l](javascript:z)\n";
  const int render_only = RUVO_OPT_SOURCEPOS | RUVO_OPT_HARDBREAKS | RUVO_OPT_NOBREAKS |
                          RUVO_OPT_UNSAFE | RUVO_OPT_HEADING_IDS | RUVO_OPT_ESCAPE_HTML;
  ruvo_node *plain = ruvo_parse_document(md.data(), md.size(), 0);
  // Options for rendering must leave the parsed tree alone, which the two XML texts show. The HTML
  // comparison below tests the reverse: UTF-8 validation, a parser option, changes nothing when
  // given to a renderer.
  ruvo_node *with_render_options = ruvo_parse_document(md.data(), md.size(), render_only);
  EXPECT_EQ(take(ruvo_render_xml(plain, 0)), take(ruvo_render_xml(with_render_options, 0)));
  EXPECT_EQ(take(ruvo_render_html(plain, 0, nullptr)),
            take(ruvo_render_html(plain, RUVO_OPT_VALIDATE_UTF8, nullptr)));
  ruvo_node_free(plain);
  ruvo_node_free(with_render_options);
}

}  // namespace
