// What an extension declares on its record for the host: the bytes its
// postprocess hook searches text for decide which blocks the inline parser
// marks as settled for it.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"

namespace {

// The paragraphs' flags as the postprocess hook saw them, and the document's
// list of the blocks with work.
std::vector<bool> settled;
size_t listed = 0;

ruvo_node *record_settled(ruvo_syntax_extension *, ruvo_parser *, ruvo_node *root) {
  settled.clear();
  EXPECT_TRUE(root->flags & RUVO_NODE_FLAG_INLINES_AS_PARSED);
  for (ruvo_node *n = root->first_child; n; n = n->next)
    settled.push_back((n->flags & RUVO_NODE_FLAG_TEXT_SETTLED) != 0);
  listed = root->as.document->unsettled_listed ? root->as.document->unsettled_count : SIZE_MAX;
  return root;
}

void parse_with(ruvo_syntax_extension *ext, const std::string &md) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ASSERT_TRUE(ruvo_parser_attach_syntax_extension(parser, ext));
  ruvo_parser_feed(parser, md.data(), md.size());
  ruvo_node_free(ruvo_parser_finish(parser));
  ruvo_parser_free(parser);
}

TEST(ExtensionDeclarationsTest, PostprocessTextBytesMarkTheBlocksWithoutThem) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("settled-probe");
  ruvo_syntax_extension_set_postprocess_func(ext, record_settled);
  EXPECT_EQ(ruvo_syntax_extension_set_postprocess_text_bytes(ext, "123456789"), 0);
  EXPECT_EQ(ruvo_syntax_extension_set_postprocess_text_bytes(ext, "#$"), 1);
  // A decoded reference brings a byte the input lacks.
  parse_with(ext, "plain\n\nwith $\n\nref &#35;\n\n*a*b\n");
  EXPECT_EQ(settled, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(listed, 2u);
  // Declared as none: only text nodes side by side leave work.
  EXPECT_EQ(ruvo_syntax_extension_set_postprocess_text_bytes(ext, ""), 1);
  parse_with(ext, "plain\n\nwith $\n");
  EXPECT_EQ(settled, (std::vector<bool>{true, true}));
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

// Blocks of plain text on one line take a shorter path through the inline
// parser than blocks with a construct or a line break: both must find a
// declared byte wherever it stands, and nothing else.
TEST(ExtensionDeclarationsTest, SettledFlagIsTheSameOnEveryPathThroughABlock) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("settled-probe");
  ruvo_syntax_extension_set_postprocess_func(ext, record_settled);
  ASSERT_EQ(ruvo_syntax_extension_set_postprocess_text_bytes(ext, "$"), 1);
  const struct {
    const char *md;
    std::vector<bool> settled;
  } cases[] = {
      {"plain\n", {true}},
      {"$\n", {false}},
      {"$plain\n", {false}},
      {"plain$\n", {false}},
      {"plain $  \n", {false}},
      {"   indented $ text\n", {false}},
      {"# heading\n", {true}},
      {"# heading $\n", {false}},
      {"# heading $ #\n", {false}},
      {"#\n", {true}},
      {"plain\n\nwith $\n\nplain\n", {true, false, true}},
      {"two\nlines\n", {true}},
      {"two\nlines $\n", {false}},
      {"*a* $\n", {false}},
      {"*a* b\n", {true}},
      {"a\\$\n", {false}},
      {"`$`\n", {false}},
  };
  for (const auto &c : cases) {
    parse_with(ext, c.md);
    EXPECT_EQ(settled, c.settled) << c.md;
  }
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

}  // namespace
