// The delimiter characters that the CommonMark writer chooses for emphasis:
// each case is written as expected and reads back as the same tree. Trees
// that parsing rarely makes are built by hand: chains of emphasis, each the
// first child of the one before, where alternating characters would let an
// inner opener close an outer one.
#include <gtest/gtest.h>

#include <string>

#include "ruvo-oxa.h"
#include "test_support.h"

namespace {

std::string html_of(ruvo_node *doc) { return take(ruvo_render_html(doc, RUVO_OPT_UNSAFE, nullptr)); }

ruvo_node *parse(const std::string &md) {
  return ruvo_parse_document(md.data(), md.size(), RUVO_OPT_DEFAULT);
}

// Writes `doc` as CommonMark, checks that it reads back as the same HTML
// and returns it.
std::string written(ruvo_node *doc) {
  std::string cm = take(ruvo_render_commonmark(doc, RUVO_OPT_DEFAULT, 0));
  ruvo_node *again = parse(cm);
  EXPECT_EQ(html_of(again), html_of(doc)) << cm;
  ruvo_node_free(again);
  return cm;
}

TEST(CommonmarkEmphasisTest, ParsedEmphasis) {
  struct Case {
    const char *markdown, *written;
  };
  const Case rows[] = {
      // Nested nodes alternate, and a run right after a '*' run takes '_'.
      {"*a **b** c*", "*a __b__ c*\n"},
      {"***a***", "*__a__*\n"},
      {"*(*a*)*", "*(_a_)*\n"},
      {"*(**(*a*)**)*", "*(__(*a*)__)*\n"},
      {"***a* *b***", "**_a_ _b_**\n"},
      // Beside letters '_' could not open or close; '*' stays.
      {"**a*b*c**", "__a*b*c__\n"},
      {"*foo**bar**baz*", "_foo**bar**baz_\n"},
      {"a*b*c", "a*b*c\n"},
      {"*a*_b_", "*a*_b_\n"},
      // Literal delimiter characters beside runs are escaped.
      {"x*[a](u)*y", "x\\*[a](u)\\*y\n"},
      {"**a*", "\\**a*\n"},
      {"*a**", "*a*\\*\n"},
      {"*(**a**b*)*", "*(**a**b*)\\*\n"},
      {"**(*(**(*a*)**)*)**", "**(\\*(**(*a*)**)\\*)**\n"},
      {"*.*.*.*a*.*.*.*", "*.*.*._a_.*.*.*\n"},
  };
  for (const Case &r : rows) {
    ruvo_node *doc = parse(r.markdown);
    EXPECT_EQ(written(doc), r.written) << r.markdown;
    ruvo_node_free(doc);
  }
}

// A paragraph holding `kinds` nested ('e' emphasis, 's' strong), each the
// first child of the one before, with `inner` text in the innermost and
// `between` text after every inner node.
ruvo_node *chain(const std::string &kinds, const char *inner, const char *between) {
  ruvo_node *doc = ruvo_node_new(RUVO_NODE_DOCUMENT);
  ruvo_node *parent = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  ruvo_node_append_child(doc, parent);
  for (size_t i = 0; i < kinds.size(); i++) {
    ruvo_node *n = ruvo_node_new(kinds[i] == 's' ? RUVO_NODE_STRONG : RUVO_NODE_EMPH);
    ruvo_node_append_child(parent, n);
    if (i > 0 && *between) {
      ruvo_node *text = ruvo_node_new(RUVO_NODE_TEXT);
      ruvo_node_set_literal(text, between);
      ruvo_node_append_child(parent, text);
    }
    parent = n;
  }
  ruvo_node *text = ruvo_node_new(RUVO_NODE_TEXT);
  ruvo_node_set_literal(text, inner);
  ruvo_node_append_child(parent, text);
  return doc;
}

TEST(CommonmarkEmphasisTest, PlannedChains) {
  struct Case {
    const char *kinds, *inner, *between, *written;
  };
  const Case rows[] = {
      {"eee", "a", "", "*_*a*_*\n"},
      {"eee", "a", "b", "***a*b*b*\n"},
      {"eeee", "a", ".", "****a*.*.*.*\n"},
      {"sese", "a", "", "**___*a*___**\n"},
      {"eses", ".", ".", "******.**.*.**.*\n"},
      // No choice of characters pairs back: HTML tags do.
      {"eee", "(a)", "", "<em><em><em>(a)</em></em></em>\n"},
  };
  for (const Case &r : rows) {
    ruvo_node *doc = chain(r.kinds, r.inner, r.between);
    EXPECT_EQ(written(doc), r.written) << r.kinds << " " << r.inner << " " << r.between;
    ruvo_node_free(doc);
  }
}

}  // namespace
