// The CommonMark examples: every one must render exactly, fed at once and
// fed one byte at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ruvo-oxa.h"
#include "spec_data.h"

namespace {

using ruvo_test::SpecExample;

// Turns each loaded example into two tests that differ only in how the input is cut up for the
// parser. Both go through render(), which feeds the pieces, finishes the document and copies the
// HTML out before freeing buffer, tree and parser. The chunk size must not be zero, or the feeding
// loop would not advance.
std::string render(const std::string &markdown, size_t chunk) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_UNSAFE);
  for (size_t i = 0; i < markdown.size(); i += chunk)
    ruvo_parser_feed(parser, markdown.data() + i, std::min(chunk, markdown.size() - i));
  ruvo_node *doc = ruvo_parser_finish(parser);
  char *html = ruvo_render_html(doc, RUVO_OPT_UNSAFE, nullptr);
  std::string out(html);
  free(html);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return out;
}

class SpecExampleTest : public ::testing::TestWithParam<SpecExample> {};

TEST_P(SpecExampleTest, WholeInput) {
  const SpecExample &ex = GetParam();
  // One more than the size gives a single feed, and keeps the chunk nonzero for empty markdown.
  EXPECT_EQ(render(ex.markdown, ex.markdown.size() + 1), ex.html)
      << "example " << ex.number << " (" << ex.section << ")\n" << ex.markdown;
}

TEST_P(SpecExampleTest, OneByteChunks) {
  const SpecExample &ex = GetParam();
  EXPECT_EQ(render(ex.markdown, 1), ex.html)
      << "example " << ex.number << " (" << ex.section << ")\n" << ex.markdown;
}

INSTANTIATE_TEST_SUITE_P(CommonMark, SpecExampleTest,
                         ::testing::ValuesIn(ruvo_test::spec_examples()),
                         [](const ::testing::TestParamInfo<SpecExample> &info) {
                           // GoogleTest requires parameter names to be unique, so example numbers
                           // must not repeat.
                           return "example_" + std::to_string(info.param.number);
                         });

// A shortened list would otherwise just produce fewer tests and still pass.
TEST(SpecExamples, AllLoaded) { EXPECT_EQ(ruvo_test::spec_examples().size(), 652u); }

}  // namespace
