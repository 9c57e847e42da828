// The tree walk: event order, and edits made during the walk.
#include <gtest/gtest.h>

#include <string>

#include "ruvo-oxa-extension.h"
#include "tree/node_internal.h"

namespace {

ruvo_node *add(ruvo_node *parent, ruvo_node_type type, const char *literal = nullptr) {
  ruvo_node *n = ruvo_node_new(type);
  if (literal) ruvo_node_set_literal(n, literal);
  if (parent) {
    EXPECT_TRUE(ruvo_node_append_child(parent, n));
  }
  return n;
}

// "name" for an enter event, "/name" for an exit; text shows its literal.
std::string walk(ruvo_node *root) {
  std::string out;
  ruvo_iter *it = ruvo_iter_new(root);
  ruvo_event_type ev;
  while ((ev = ruvo_iter_next(it)) != RUVO_EVENT_DONE) {
    ruvo_node *n = ruvo_iter_get_node(it);
    EXPECT_EQ(ruvo_iter_get_event_type(it), ev);
    if (!out.empty()) out += ' ';
    if (ev == RUVO_EVENT_EXIT) out += '/';
    out += n->type == RUVO_NODE_TEXT ? ruvo_node_get_literal(n) : ruvo_node_get_type_string(n);
  }
  EXPECT_EQ(ruvo_iter_next(it), RUVO_EVENT_DONE);  // stays done
  ruvo_iter_free(it);
  return out;
}

TEST(Iterator, EntersEveryNodeAndExitsContainers) {
  ruvo_node *doc = add(nullptr, RUVO_NODE_DOCUMENT);
  ruvo_node *p = add(doc, RUVO_NODE_PARAGRAPH);
  add(p, RUVO_NODE_TEXT, "a");
  ruvo_node *em = add(p, RUVO_NODE_EMPH);
  add(em, RUVO_NODE_TEXT, "b");
  add(p, RUVO_NODE_SOFTBREAK);
  add(p, RUVO_NODE_CODE, "c");
  add(doc, RUVO_NODE_THEMATIC_BREAK);
  add(doc, RUVO_NODE_BLOCK_QUOTE);  // empty container: enter and exit
  add(doc, RUVO_NODE_CODE_BLOCK, "x");
  add(doc, RUVO_NODE_HTML_BLOCK, "<p>");

  EXPECT_EQ(walk(doc),
            "document paragraph a emph b /emph softbreak code /paragraph thematic_break "
            "block_quote /block_quote code_block html_block /document");
  // A subtree walk ends at its root, not at the root's siblings.
  EXPECT_EQ(walk(em), "emph b /emph");
  EXPECT_EQ(walk(p->first_child), "a");
  ruvo_node_free(doc);
}

TEST(Iterator, SeesNodesInsertedBehindTheCurrentOne) {
  ruvo_node *p = add(nullptr, RUVO_NODE_PARAGRAPH);
  add(p, RUVO_NODE_TEXT, "a");
  add(p, RUVO_NODE_TEXT, "z");

  std::string seen;
  ruvo_iter *it = ruvo_iter_new(p);
  ruvo_event_type ev;
  while ((ev = ruvo_iter_next(it)) != RUVO_EVENT_DONE) {
    ruvo_node *n = ruvo_iter_get_node(it);
    if (ev != RUVO_EVENT_ENTER || n->type != RUVO_NODE_TEXT) continue;
    const std::string lit = ruvo_node_get_literal(n);
    seen += lit;
    if (lit == "a") {
      // What an inline pass does on splitting a text: a link behind it, then
      // the rest of the text; and a node behind it that goes away.
      ruvo_node *link = add(nullptr, RUVO_NODE_LINK);
      add(link, RUVO_NODE_TEXT, "b");
      ASSERT_TRUE(ruvo_node_insert_after(n, link));
      ruvo_node *rest = add(nullptr, RUVO_NODE_TEXT, "c");
      ASSERT_TRUE(ruvo_node_insert_after(link, rest));
      ruvo_node *doomed = add(nullptr, RUVO_NODE_TEXT, "gone");
      ASSERT_TRUE(ruvo_node_insert_after(n, doomed));
      ruvo_node_free(doomed);
    }
  }
  ruvo_iter_free(it);
  EXPECT_EQ(seen, "abcz");
  ruvo_node_free(p);
}

TEST(Iterator, ResetMovesThePosition) {
  ruvo_node *p = add(nullptr, RUVO_NODE_PARAGRAPH);
  ruvo_node *em = add(p, RUVO_NODE_EMPH);
  add(em, RUVO_NODE_TEXT, "skipped");
  ruvo_node *last = add(p, RUVO_NODE_TEXT, "last");

  ruvo_iter *it = ruvo_iter_new(p);
  EXPECT_EQ(ruvo_iter_get_root(it), p);
  EXPECT_EQ(ruvo_iter_next(it), RUVO_EVENT_ENTER);
  EXPECT_EQ(ruvo_iter_next(it), RUVO_EVENT_ENTER);
  ASSERT_EQ(ruvo_iter_get_node(it), em);
  ruvo_iter_reset(it, em, RUVO_EVENT_EXIT);  // skip the emphasis' content
  EXPECT_EQ(ruvo_iter_get_node(it), em);
  EXPECT_EQ(ruvo_iter_get_event_type(it), RUVO_EVENT_EXIT);
  EXPECT_EQ(ruvo_iter_next(it), RUVO_EVENT_ENTER);
  EXPECT_EQ(ruvo_iter_get_node(it), last);
  EXPECT_EQ(ruvo_iter_next(it), RUVO_EVENT_EXIT);
  EXPECT_EQ(ruvo_iter_get_node(it), p);
  EXPECT_EQ(ruvo_iter_next(it), RUVO_EVENT_DONE);
  ruvo_iter_free(it);
  ruvo_node_free(p);
}

TEST(Iterator, WalksDeepTreeWithoutRecursion) {
  EXPECT_EQ(ruvo_iter_new(nullptr), nullptr);
  const int depth = 100000;
  ruvo_node *root = add(nullptr, RUVO_NODE_DOCUMENT);
  ruvo_node *cur = root;
  for (int i = 0; i < depth; ++i) {
    ruvo_node *q = ruvo_node_new(RUVO_NODE_BLOCK_QUOTE);
    ruvo::node_append_child_unchecked(cur, q);
    cur = q;
  }
  int enters = 0, exits = 0;
  ruvo_iter *it = ruvo_iter_new(root);
  for (ruvo_event_type ev; (ev = ruvo_iter_next(it)) != RUVO_EVENT_DONE;)
    (ev == RUVO_EVENT_ENTER ? enters : exits)++;
  ruvo_iter_free(it);
  EXPECT_EQ(enters, depth + 1);
  EXPECT_EQ(exits, depth + 1);
  ruvo_node_free(root);
}

}  // namespace
