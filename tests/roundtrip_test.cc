// CommonMark output read back: every CommonMark example, rendered as
// CommonMark (unwrapped and wrapped at 20 columns) and parsed again, gives
// the HTML of the original; also with every extension attached to both
// parses. Wrapping turns spaces into soft breaks, which
// HTML writes as line ends, so wrapped output is compared with line ends
// outside <pre> taken as spaces.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <tuple>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"
#include "spec_data.h"
#include "test_support.h"

namespace {

ruvo_node *parse(const std::string &md, int options, bool extensions) {
  ruvo_parser *parser = ruvo_parser_new(options);
  if (extensions) {
    core_extensions_ensure_registered();
    for (const char *name :
         {"table", "strikethrough", "autolink", "tagfilter", "tasklist", "footnotes"})
      ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  }
  ruvo_parser_feed(parser, md.data(), md.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);
  return doc;
}

std::string html_of(const std::string &md, bool extensions) {
  ruvo_node *doc = parse(md, RUVO_OPT_UNSAFE, extensions);
  std::string html = take(ruvo_render_html(doc, RUVO_OPT_UNSAFE, nullptr));
  ruvo_node_free(doc);
  return html;
}

std::string commonmark_of(const std::string &md, int width, bool extensions) {
  ruvo_node *doc = parse(md, RUVO_OPT_DEFAULT, extensions);
  std::string cm = take(ruvo_render_commonmark(doc, RUVO_OPT_DEFAULT, width));
  ruvo_node_free(doc);
  return cm;
}

std::string lines_as_spaces(std::string html) {
  size_t i = 0;
  while (i < html.size()) {
    if (html.compare(i, 4, "<pre") == 0 && i + 4 < html.size() &&
        (html[i + 4] == '>' || html[i + 4] == ' ')) {
      size_t end = html.find("</pre>", i);
      if (end == std::string::npos) break;
      i = end + 6;
      continue;
    }
    if (html[i] == '\n') html[i] = ' ';
    i++;
  }
  return html;
}

// (width, extensions attached)
class RoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(RoundTrip, EveryExampleParsesBackToTheSameHtml) {
  const auto [width, extensions] = GetParam();
  const auto &examples = ruvo_test::spec_examples();
  ASSERT_GT(examples.size(), 600u);
  for (const auto &ex : examples) {
    std::string cm = commonmark_of(ex.markdown, width, extensions);
    std::string expected = html_of(ex.markdown, extensions), actual = html_of(cm, extensions);
    if (width) {
      expected = lines_as_spaces(expected);
      actual = lines_as_spaces(actual);
    }
    EXPECT_EQ(expected, actual) << "example " << ex.number << " (" << ex.section << ")\n--- input\n"
                                << ex.markdown << "--- commonmark\n"
                                << cm;
  }
}

// Writing what was read back gives the same text again: the output does not
// drift when a document goes through the renderer repeatedly.
TEST_P(RoundTrip, OutputIsStableUnderRerendering) {
  const auto [width, extensions] = GetParam();
  for (const auto &ex : ruvo_test::spec_examples()) {
    std::string once = commonmark_of(ex.markdown, width, extensions);
    std::string twice = commonmark_of(once, width, extensions);
    EXPECT_EQ(once, twice) << "example " << ex.number << "\n--- input\n" << ex.markdown;
  }
}

// Text the examples do not show: tabs before line endings are text, which
// the output keeps where a line ends.
TEST_P(RoundTrip, TabsBeforeLineEndsStay) {
  const auto [width, extensions] = GetParam();
  for (const char *md : {"foo\t\nbar\t  \nbaz\n", "a \t\nb\t \nc d\t\n\te\n"}) {
    std::string cm = commonmark_of(md, width, extensions);
    std::string expected = html_of(md, extensions), actual = html_of(cm, extensions);
    if (width) {
      expected = lines_as_spaces(expected);
      actual = lines_as_spaces(actual);
    }
    EXPECT_EQ(expected, actual) << md << "--- commonmark\n" << cm;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, RoundTrip,
                         ::testing::Combine(::testing::Values(0, 20), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>> &info) {
                           int width = std::get<0>(info.param);
                           return (width ? "Width" + std::to_string(width)
                                         : std::string("Unwrapped")) +
                                  (std::get<1>(info.param) ? "WithExtensions" : "");
                         });

}  // namespace
