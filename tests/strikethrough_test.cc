// The strikethrough extension: tilde runs, their pairing through the host's
// delimiter stack, the node rules and the four render hooks.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"
#include "test_support.h"

namespace {

// Registration comes first, because the lookup is by name among the registered extensions.
ruvo_syntax_extension *strikethrough() {
  core_extensions_ensure_registered();
  return ruvo_find_syntax_extension("strikethrough");
}

struct Doc : parsed_doc {
  explicit Doc(const std::string &markdown) : parsed_doc(markdown, {"strikethrough"}) {}
};

TEST(Strikethrough, RendersInEveryFormat) {
  struct Case {
    const char *markdown, *html, *commonmark, *latex, *man;
  };
  // Two tildes and one give the same span, and CommonMark output uses a single tilde for both, so
  // ~~word~~ comes back as ~word~.
  const Case cases[] = {
      {"~~word~~\n", "<p><del>word</del></p>\n", "~word~\n", "\\sout{word}\n",
       ".PP\n.ST \"word\"\n"},
      {"~word~\n", "<p><del>word</del></p>\n", "~word~\n", "\\sout{word}\n",
       ".PP\n.ST \"word\"\n"},
      {"a ~~b~~ c\n", "<p>a <del>b</del> c</p>\n", "a ~b~ c\n", "a \\sout{b} c\n",
       ".PP\na \n.ST \"b\"\n c\n"},
  };
  for (const Case &c : cases) {
    // One tree serves all four renderers, so this also checks that no renderer spoils it for the
    // next.
    Doc doc(c.markdown);
    EXPECT_EQ(doc.html(), c.html) << c.markdown;
    EXPECT_EQ(take(ruvo_render_commonmark(doc.root, RUVO_OPT_DEFAULT, 0)), c.commonmark)
        << c.markdown;
    EXPECT_EQ(take(ruvo_render_latex(doc.root, RUVO_OPT_DEFAULT, 0)), c.latex) << c.markdown;
    EXPECT_EQ(take(ruvo_render_man(doc.root, RUVO_OPT_DEFAULT, 0)), c.man) << c.markdown;
  }
}

TEST(Strikethrough, PairsRunsByTheDelimiterRules) {
  // Where spans would overlap, the one that closes first wins. In "*a ~~b* c~~" the second star
  // closes the emphasis and drops the tilde run inside it, so the final run finds no opener and
  // stays text.
  const std::pair<const char *, const char *> cases[] = {
      // Runs of other lengths pair as well; the whole opening run goes.
      {"x ~~~a~\n", "<p>x <del>a</del></p>\n"},
      // Runs that can neither open nor close stay text.
      {"a ~ b ~~ c\n", "<p>a ~ b ~~ c</p>\n"},
      {"~~ a~~\n", "<p>~~ a~~</p>\n"},
      {"~~a\nb~~\n", "<p><del>a\nb</del></p>\n"},
      {"~~a ~b~ c~~\n", "<p><del>a <del>b</del> c</del></p>\n"},
      // Delimiters left open inside the span become literal text.
      {"~~a *b~~ c*\n", "<p><del>a *b</del> c*</p>\n"},
      {"*a ~~b* c~~\n", "<p><em>a ~~b</em> c~~</p>\n"},
      {"**~~a~~**\n", "<p><strong><del>a</del></strong></p>\n"},
      // Code spans come first; links close their own runs.
      {"~~`a~~b`~~\n", "<p><del><code>a~~b</code></del></p>\n"},
      {"`~~a~~`\n", "<p><code>~~a~~</code></p>\n"},
      {"~~[a](u)~~\n", "<p><del><a href=\"u\">a</a></del></p>\n"},
      {"[~~a](u)~~\n", "<p><a href=\"u\">~~a</a>~~</p>\n"},
      {"[~~a~~](u)\n", "<p><a href=\"u\"><del>a</del></a></p>\n"},
  };
  for (const auto &[markdown, html] : cases) EXPECT_EQ(Doc(markdown).html(), html) << markdown;
}

// Collects, in document order, the length of each text node that begins with a tilde. The whole
// literal is measured, so any other characters following the tildes in the same node would count
// too.
std::vector<int> tilde_text_lengths(ruvo_node *root) {
  std::vector<int> lengths;
  ruvo_iter *iter = ruvo_iter_new(root);
  while (ruvo_iter_next(iter) != RUVO_EVENT_DONE) {
    ruvo_node *node = ruvo_iter_get_node(iter);
    if (ruvo_node_get_type(node) == RUVO_NODE_TEXT && ruvo_node_get_literal(node)[0] == '~')
      lengths.push_back((int)strlen(ruvo_node_get_literal(node)));
  }
  ruvo_iter_free(iter);
  return lengths;
}

TEST(Strikethrough, LongRunsAreSplitIntoTextNodesOfAtMostAHundred) {
  // Between letters the pieces can only close, then only open: they stay text.
  const std::string run(150, '~');
  Doc between_letters("a" + run + "a\n");
  // 150 tildes are cut into 100 and 50; the letter nodes are skipped because they do not begin
  // with a tilde.
  EXPECT_EQ(tilde_text_lengths(between_letters.root), (std::vector<int>{100, 50}));
  EXPECT_EQ(between_letters.html(), "<p>a" + run + "a</p>\n");

  // Here the first two pieces pair up and the third is left over.
  Doc spaced("a " + std::string(250, '~') + " b\n");
  // 250 tildes become 100, 100 and 50. The first two pieces enclose nothing, hence the empty
  // element.
  EXPECT_EQ(spaced.html(), "<p>a <del></del>" + std::string(50, '~') + " b</p>\n");

  // 101 is the first length over the limit. The larger ones check that the bound holds however
  // many pieces are needed.
  for (int length : {101, 1000, 100000}) {
    Doc doc("x" + std::string(length, '~') + "y ~~z~~\n");
    for (int piece : tilde_text_lengths(doc.root)) EXPECT_LE(piece, 100) << length;
  }
}

TEST(Strikethrough, SourcePositionsSpanBothRuns) {
  Doc doc("x ~~a~~ y\n~~b\nc~~\n");
  std::string xml = take(ruvo_render_xml(doc.root, RUVO_OPT_SOURCEPOS));
  // Columns count from 1 and the end is inclusive: the opening run takes columns 3 and 4, the
  // letter 5, the closing run 6 and 7.
  EXPECT_NE(xml.find("<strikethrough sourcepos=\"1:3-1:7\">"), std::string::npos) << xml;
  // Across a line break the end column belongs to the last line, where "c~~" fills columns 1 to 3.
  EXPECT_NE(xml.find("<strikethrough sourcepos=\"2:1-3:3\">"), std::string::npos) << xml;
}

TEST(Strikethrough, NodeRules) {
  ruvo_syntax_extension *ext = strikethrough();
  ruvo_node *span = ruvo_node_new((ruvo_node_type)RUVO_NODE_STRIKETHROUGH);
  ruvo_node_set_syntax_extension(span, ext);
  EXPECT_STREQ(ruvo_node_get_type_string(span), "strikethrough");

  ruvo_node *paragraph = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  // Zero means the child was refused. It then has no parent, so the test must free it itself;
  // accepted children are freed along with the tree.
  EXPECT_EQ(ruvo_node_append_child(span, paragraph), 0);
  ruvo_node_free(paragraph);
  ruvo_node *nested = ruvo_node_new((ruvo_node_type)RUVO_NODE_STRIKETHROUGH);
  ruvo_node_set_syntax_extension(nested, ext);
  EXPECT_EQ(ruvo_node_append_child(span, nested), 1);
  ruvo_node *text = ruvo_node_new(RUVO_NODE_TEXT);
  ruvo_node_set_literal(text, "x");
  EXPECT_EQ(ruvo_node_append_child(nested, text), 1);

  // A node of another type owned by the extension is no strikethrough.
  ruvo_node *other = ruvo_node_new(RUVO_NODE_EMPH);
  ruvo_node_set_syntax_extension(other, ext);
  // The type string depends on the node's type as well as on its extension.
  EXPECT_STREQ(ruvo_node_get_type_string(other), "<unknown>");
  ruvo_node *child = ruvo_node_new(RUVO_NODE_TEXT);
  EXPECT_EQ(ruvo_node_append_child(other, child), 0);
  ruvo_node_free(child);
  ruvo_node_free(other);

  // Built without string content, the span writes no tildes in CommonMark.
  ruvo_node *doc = ruvo_node_new(RUVO_NODE_DOCUMENT);
  ruvo_node *para = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  ruvo_node_append_child(doc, para);
  EXPECT_EQ(ruvo_node_append_child(para, span), 1);
  EXPECT_EQ(take(ruvo_render_commonmark(doc, RUVO_OPT_DEFAULT, 0)), "x\n");
  // The extension list is null here, yet the tags appear: the extension set on each node is enough
  // for rendering.
  EXPECT_EQ(take(ruvo_render_html(doc, RUVO_OPT_DEFAULT, nullptr)),
            "<p><del><del>x</del></del></p>\n");
  // Releases span, nested and text too, since they all hang below this document by now.
  ruvo_node_free(doc);
}

}  // namespace
