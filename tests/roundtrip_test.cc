// CommonMark output read back: every CommonMark example, rendered as
// CommonMark (unwrapped and wrapped at 20 columns) and parsed again, gives
// the HTML of the original. Wrapping turns spaces into soft breaks, which
// HTML writes as line ends, so wrapped output is compared with line ends
// outside <pre> taken as spaces.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "ruvo-oxa.h"
#include "spec_data.h"

namespace {

std::string take(char *s) {
  std::string out(s);
  free(s);
  return out;
}

std::string html_of(const std::string &md) {
  ruvo_node *doc = ruvo_parse_document(md.data(), md.size(), RUVO_OPT_UNSAFE);
  std::string html = take(ruvo_render_html(doc, RUVO_OPT_UNSAFE, nullptr));
  ruvo_node_free(doc);
  return html;
}

std::string commonmark_of(const std::string &md, int width) {
  ruvo_node *doc = ruvo_parse_document(md.data(), md.size(), RUVO_OPT_DEFAULT);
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

class RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(RoundTrip, EveryExampleParsesBackToTheSameHtml) {
  const int width = GetParam();
  const auto &examples = ruvo_test::spec_examples();
  ASSERT_GT(examples.size(), 600u);
  for (const auto &ex : examples) {
    std::string cm = commonmark_of(ex.markdown, width);
    std::string expected = html_of(ex.markdown), actual = html_of(cm);
    if (width) {
      expected = lines_as_spaces(expected);
      actual = lines_as_spaces(actual);
    }
    EXPECT_EQ(expected, actual)
        << "example " << ex.number << " (" << ex.section << ")\n--- input\n"
        << ex.markdown << "--- commonmark\n"
        << cm;
  }
}

// Writing what was read back gives the same text again: the output does not
// drift when a document goes through the renderer repeatedly.
TEST_P(RoundTrip, OutputIsStableUnderRerendering) {
  const int width = GetParam();
  for (const auto &ex : ruvo_test::spec_examples()) {
    std::string once = commonmark_of(ex.markdown, width);
    std::string twice = commonmark_of(once, width);
    EXPECT_EQ(once, twice) << "example " << ex.number << "\n--- input\n" << ex.markdown;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, RoundTrip, ::testing::Values(0, 20),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return info.param ? "Width" + std::to_string(info.param)
                                             : std::string("Unwrapped");
                         });

}  // namespace
