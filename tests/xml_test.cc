// XML output of every node type is well formed, as a real XML parser reads
// it: the host's types, the extensions' types, and types nobody names.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

// Parses one Markdown sample with the table, strikethrough and autolink extensions attached, then
// grafts on nodes that are built by hand, custom ones and ones of freshly added types. The
// finished tree is rendered to XML with and without source positions. Each rendering goes through
// a temporary file to xmllint, and is then searched for the expected element names, so that a node
// type missing from the output can't go unnoticed.
const char kEveryType[] =
    "# h *e* **s** `c` <b>x</b>\n\n"
    "soft [l](/u \"t\") ![i](/i) ~~d~~ www.example.com x\\\nbreak\nsoft\n"
    "\n> q\n\n- a\n\n1. b\n\n```info\ncode\n```\n\n<div>\n</div>\n\n***\n\n"
    "| a |\n|:-:|\n| b |\n";

// xmllint's verdict on the text, or a skip where it is not installed.
::testing::AssertionResult well_formed(const std::string &xml) {
  // mkstemp replaces the X's in place, so this has to be a writable array rather than a pointer to
  // a literal.
  char path[] = "/tmp/ruvo-xml-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return ::testing::AssertionFailure() << "no temporary file";
  FILE *f = fdopen(fd, "w");
  fwrite(xml.data(), 1, xml.size(), f);
  fclose(f);
  // xmllint reports errors on stderr; merging it into stdout lets popen capture them for the
  // failure message.
  const std::string cmd = std::string("xmllint --noout --nonet ") + path + " 2>&1";
  FILE *out = popen(cmd.c_str(), "r");
  std::string report;
  char buf[512];
  while (out && fgets(buf, sizeof buf, out)) report += buf;
  // A popen that failed counts as -1, so it can't pass for exit status 0.
  int status = out ? pclose(out) : -1;
  unlink(path);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << report << "\n" << xml;
}

TEST(Xml, EveryNodeTypeIsWellFormed) {
  if (system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  core_extensions_ensure_registered();
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const char *name : {"table", "strikethrough", "autolink"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  // The - 1 leaves out the literal's terminating NUL, which would otherwise be parsed as text.
  ruvo_parser_feed(parser, kEveryType, sizeof kEveryType - 1);
  ruvo_node *doc = ruvo_parser_finish(parser);

  // Custom nodes, and a block and an inline of types without an extension
  // to name them.
  ruvo_node *custom = ruvo_node_new(RUVO_NODE_CUSTOM_BLOCK);
  ruvo_node *paragraph = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  ASSERT_TRUE(ruvo_node_append_child(custom, paragraph));
  ASSERT_TRUE(ruvo_node_append_child(paragraph, ruvo_node_new(RUVO_NODE_CUSTOM_INLINE)));
  // Argument 1 gives an inline type, fit for a paragraph; the 0 below gives a block type.
  ruvo_node *unnamed_inline = ruvo_node_new(ruvo_syntax_extension_add_node(1));
  ASSERT_TRUE(ruvo_node_append_child(paragraph, unnamed_inline));
  ASSERT_TRUE(ruvo_node_append_child(doc, custom));
  ASSERT_TRUE(ruvo_node_append_child(doc, ruvo_node_new(ruvo_syntax_extension_add_node(0))));
  // The type string itself holds angle brackets, which would break the XML if written raw as an
  // element name.
  ASSERT_STREQ(ruvo_node_get_type_string(unnamed_inline), "<unknown>");

  for (int options : {RUVO_OPT_DEFAULT, RUVO_OPT_SOURCEPOS}) {
    char *xml = ruvo_render_xml(doc, options);
    const std::string text(xml);
    free(xml);
    EXPECT_TRUE(well_formed(text));
    // The space after code keeps code_block from satisfying the search for inline code.
    for (const char *element : {"<heading", "<emph", "<strong", "<code ", "<html_inline",
                                "<linebreak", "<softbreak", "<link", "<image", "<strikethrough",
                                "<block_quote", "<list", "<item", "<code_block", "<html_block",
                                "<thematic_break", "<table", "<table_header", "<table_row",
                                "<table_cell", "<custom_block", "<custom_inline", "<unknown"})
      EXPECT_NE(text.find(element), std::string::npos) << element;
  }
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
}

}  // namespace
