// Nodes: type rules, editing, payload ownership, text runs.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "registry/syntax_extension.h"
#include "counting_allocator.h"
#include "ruvo-oxa-extension.h"
#include "tree/node_internal.h"

namespace {

using ruvo_test::counting_mem;
using ruvo_test::live_blocks;

// Exercises the node tree API: which parent accepts which child, how insert, move, replace and
// unlink keep the links right, who owns a payload, and how text runs are merged or cut back. Nodes
// come from a counting allocator, and roots_ lists the ones TearDown must free, each with the
// subtree below it. A test that attaches a listed node to a parent, or frees it, has to call
// forget, or TearDown would free it twice; a node taken out of a tree goes back into the list. The
// count of live blocks must then be zero, so these tests are leak checks as well.
class NodeTest : public ::testing::Test {
 protected:
  // The counter lives outside the fixture, so without this reset a leak in one test would also
  // fail the ones after it.
  void SetUp() override { live_blocks = 0; }
  void TearDown() override {
    for (ruvo_node *n : roots_) ruvo_node_free(n);
    EXPECT_EQ(live_blocks, 0) << "allocations left after freeing every tree";
  }
  // Nodes made here are freed at the end of the test unless the test does it.
  ruvo_node *make(ruvo_node_type type, ruvo_node *parent = nullptr) {
    ruvo_node *n = ruvo_node_new_with_mem(type, &counting_mem);
    // A node with a parent is freed along with that parent's tree, so it must not be listed as
    // well.
    if (parent)
      EXPECT_TRUE(ruvo_node_append_child(parent, n));
    else
      roots_.push_back(n);
    return n;
  }
  ruvo_node *text(const char *literal, ruvo_node *parent = nullptr) {
    ruvo_node *n = make(RUVO_NODE_TEXT, parent);
    ruvo_node_set_literal(n, literal);
    return n;
  }
  // Drops the pointer from the list and frees nothing; a node that is not listed is simply
  // ignored.
  void forget(ruvo_node *n) { std::erase(roots_, n); }

  std::vector<ruvo_node *> roots_;
};

// Joins the direct children with "|", using the type name where a child has no literal: the text
// "a" followed by an emphasis gives "a|emph". Grandchildren do not show.
std::string child_literals(ruvo_node *parent) {
  std::string out;
  for (ruvo_node *c = parent->first_child; c; c = c->next) {
    if (!out.empty()) out += "|";
    const char *lit = ruvo_node_get_literal(c);
    out += lit ? lit : ruvo_node_get_type_string(c);
  }
  return out;
}

// Checks the links of `parent`'s children both ways.
void expect_consistent(ruvo_node *parent) {
  // prev trails the walk by one node. It starts as null, so the first child must have no previous
  // sibling, and it ends on the last node visited, or null for a childless parent, which
  // last_child has to match.
  ruvo_node *prev = nullptr;
  for (ruvo_node *c = parent->first_child; c; c = c->next) {
    EXPECT_EQ(c->parent, parent);
    EXPECT_EQ(c->prev, prev);
    prev = c;
  }
  EXPECT_EQ(parent->last_child, prev);
}

TEST_F(NodeTest, TypeStrings) {
  const std::pair<ruvo_node_type, const char *> cases[] = {
      {RUVO_NODE_DOCUMENT, "document"},       {RUVO_NODE_BLOCK_QUOTE, "block_quote"},
      {RUVO_NODE_LIST, "list"},               {RUVO_NODE_ITEM, "item"},
      {RUVO_NODE_CODE_BLOCK, "code_block"},   {RUVO_NODE_HTML_BLOCK, "html_block"},
      {RUVO_NODE_CUSTOM_BLOCK, "custom_block"}, {RUVO_NODE_PARAGRAPH, "paragraph"},
      {RUVO_NODE_HEADING, "heading"},         {RUVO_NODE_THEMATIC_BREAK, "thematic_break"},
      {RUVO_NODE_TEXT, "text"},               {RUVO_NODE_SOFTBREAK, "softbreak"},
      {RUVO_NODE_LINEBREAK, "linebreak"},     {RUVO_NODE_CODE, "code"},
      {RUVO_NODE_HTML_INLINE, "html_inline"}, {RUVO_NODE_CUSTOM_INLINE, "custom_inline"},
      {RUVO_NODE_EMPH, "emph"},               {RUVO_NODE_STRONG, "strong"},
      {RUVO_NODE_LINK, "link"},               {RUVO_NODE_IMAGE, "image"},
      {(ruvo_node_type)0xC0FF, "<unknown>"},
  };
  // Each type gets a node of its own, left in roots_ for TearDown. A code without a name must
  // still give a printable string, not null.
  for (const auto &[type, name] : cases)
    EXPECT_STREQ(ruvo_node_get_type_string(make(type)), name) << std::hex << type;

  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("named");
  // The expected name differs from the extension's own name, "named", so a match proves that the
  // string came from the callback.
  ruvo_syntax_extension_set_get_type_string_func(
      ext, [](ruvo_syntax_extension *, ruvo_node *) { return "my_block"; });
  ruvo_node *n = make(ruvo_syntax_extension_add_node(0));
  ruvo_node_set_syntax_extension(n, ext);
  EXPECT_STREQ(ruvo_node_get_type_string(n), "my_block");
  ruvo_node_free(n);  // before its extension
  // Safe to call after the free because it only compares pointers and never reads the node.
  forget(n);
  ruvo_syntax_extension_free(nullptr, ext);
}

// Probes the type rules through append, using a fresh pair of nodes per case so that no earlier
// link can influence the answer.
TEST_F(NodeTest, CanContain) {
  // The argument selects the class of the new code: 0 for a block, 1 for an inline.
  const ruvo_node_type ext_block = ruvo_syntax_extension_add_node(0);
  const ruvo_node_type ext_inline = ruvo_syntax_extension_add_node(1);
  struct Case {
    ruvo_node_type parent, child;
    bool ok;
  };
  const Case cases[] = {
      {RUVO_NODE_DOCUMENT, RUVO_NODE_PARAGRAPH, true},
      {RUVO_NODE_DOCUMENT, RUVO_NODE_ITEM, false},
      {RUVO_NODE_DOCUMENT, RUVO_NODE_TEXT, false},
      {RUVO_NODE_BLOCK_QUOTE, RUVO_NODE_LIST, true},
      {RUVO_NODE_ITEM, RUVO_NODE_CODE_BLOCK, true},
      {RUVO_NODE_ITEM, RUVO_NODE_ITEM, false},
      {RUVO_NODE_CUSTOM_BLOCK, RUVO_NODE_THEMATIC_BREAK, true},
      {RUVO_NODE_LIST, RUVO_NODE_ITEM, true},
      {RUVO_NODE_LIST, RUVO_NODE_PARAGRAPH, false},
      {RUVO_NODE_PARAGRAPH, RUVO_NODE_TEXT, true},
      {RUVO_NODE_PARAGRAPH, RUVO_NODE_PARAGRAPH, false},
      {RUVO_NODE_HEADING, RUVO_NODE_LINK, true},
      {RUVO_NODE_EMPH, RUVO_NODE_STRONG, true},
      {RUVO_NODE_IMAGE, RUVO_NODE_BLOCK_QUOTE, false},
      {RUVO_NODE_CUSTOM_INLINE, RUVO_NODE_SOFTBREAK, true},
      {RUVO_NODE_TEXT, RUVO_NODE_TEXT, false},
      {RUVO_NODE_CODE_BLOCK, RUVO_NODE_TEXT, false},
      {RUVO_NODE_THEMATIC_BREAK, RUVO_NODE_PARAGRAPH, false},
      {RUVO_NODE_LINK, RUVO_NODE_CODE, true},
      // Extension types without a hook go by the class of their code.
      {RUVO_NODE_DOCUMENT, ext_block, true},
      {RUVO_NODE_PARAGRAPH, ext_inline, true},
      {RUVO_NODE_PARAGRAPH, ext_block, false},
      {ext_block, RUVO_NODE_PARAGRAPH, true},
      {ext_block, RUVO_NODE_ITEM, false},
      {ext_inline, RUVO_NODE_TEXT, true},
      {ext_inline, RUVO_NODE_PARAGRAPH, false},
  };
  for (const Case &c : cases) {
    ruvo_node *parent = make(c.parent);
    ruvo_node *child = make(c.child);
    EXPECT_EQ(ruvo_node_append_child(parent, child), c.ok)
        << ruvo_node_get_type_string(parent) << " <- " << ruvo_node_get_type_string(child);
    // A refused append must leave the parent without children, not just return false.
    EXPECT_EQ(parent->first_child, c.ok ? child : nullptr);
    // An accepted child now belongs to its parent. A refused one is still a root and stays listed.
    if (c.ok) forget(child);
  }
}

TEST_F(NodeTest, ExtensionHookDecidesContainment) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("only-code");
  ruvo_syntax_extension_set_can_contain_func(
      ext, [](ruvo_syntax_extension *, ruvo_node *, ruvo_node_type t) {
        // The hook receives the type of the would-be child, so this one accepts code spans and
        // turns down the rest, text included.
        return (int)(t == RUVO_NODE_CODE);
      });
  // The hook overrides even a host type's own rule.
  ruvo_node *para = make(RUVO_NODE_PARAGRAPH);
  ruvo_node_set_syntax_extension(para, ext);
  // Plain paragraphs accept text, so the refusal can only come from the hook. The rejected node
  // stays in roots_.
  EXPECT_FALSE(ruvo_node_append_child(para, make(RUVO_NODE_TEXT)));
  ruvo_node *code = make(RUVO_NODE_CODE);
  EXPECT_TRUE(ruvo_node_append_child(para, code));
  forget(code);
  // The paragraph still points at the extension, so it has to go first. Its code child is freed
  // with it.
  ruvo_node_free(para);
  forget(para);
  ruvo_syntax_extension_free(nullptr, ext);
}

// Builds doc > outer > inner, where a block quote may hold a block quote. The type rules would
// allow these moves, so the refusals come from the check for cycles.
TEST_F(NodeTest, InsertRefusesCycles) {
  ruvo_node *doc = make(RUVO_NODE_DOCUMENT);
  ruvo_node *outer = make(RUVO_NODE_BLOCK_QUOTE, doc);
  ruvo_node *inner = make(RUVO_NODE_BLOCK_QUOTE, outer);
  ruvo_node *emph = make(RUVO_NODE_EMPH);
  EXPECT_FALSE(ruvo_node_append_child(inner, outer));
  EXPECT_FALSE(ruvo_node_prepend_child(inner, outer));
  EXPECT_FALSE(ruvo_node_append_child(outer, outer));
  EXPECT_FALSE(ruvo_node_append_child(emph, emph));  // a childless node too
  // The first argument is the position and the second the node to move. Placing outer beside inner
  // would make outer its own child, since outer is inner's parent.
  EXPECT_FALSE(ruvo_node_insert_after(inner, outer));
  EXPECT_FALSE(ruvo_node_insert_before(inner, inner));
  // The refused calls must not have unlinked anything on the way: the chain is still doc > outer >
  // inner.
  EXPECT_EQ(doc->first_child, outer);
  EXPECT_EQ(outer->first_child, inner);
  EXPECT_EQ(inner->first_child, nullptr);
  // A sibling needs a parent to hold it, and a root has none.
  EXPECT_FALSE(ruvo_node_insert_after(doc, make(RUVO_NODE_PARAGRAPH)));  // no parent
}

TEST_F(NodeTest, EditingKeepsLinksConsistent) {
  ruvo_node *p = make(RUVO_NODE_PARAGRAPH);
  ruvo_node *b = text("b", p);
  ruvo_node *d = text("d", p);
  ruvo_node *a = text("a");
  // The node is about to get a parent, which then owns it, so it leaves the list.
  forget(a);
  EXPECT_TRUE(ruvo_node_prepend_child(p, a));
  ruvo_node *c = text("c");
  forget(c);
  EXPECT_TRUE(ruvo_node_insert_after(b, c));
  ruvo_node *e = text("e");
  forget(e);
  // Inserting after the last child has to move last_child along, which expect_consistent then
  // verifies.
  EXPECT_TRUE(ruvo_node_insert_after(d, e));
  EXPECT_EQ(child_literals(p), "a|b|c|d|e");
  expect_consistent(p);

  // Moving within the same parent, to either end.
  EXPECT_TRUE(ruvo_node_append_child(p, a));
  // After the append the order is b c d e a. Moving e before b gives e b c d a, and moving b after
  // c gives e c b d a.
  EXPECT_TRUE(ruvo_node_insert_before(b, e));
  EXPECT_TRUE(ruvo_node_insert_after(c, b));
  EXPECT_EQ(child_literals(p), "e|c|b|d|a");
  expect_consistent(p);

  ruvo_node *x = text("x");
  forget(x);
  // The new node takes over the old one's place. The old one is detached but not freed, so it
  // returns to roots_.
  EXPECT_TRUE(ruvo_node_replace(d, x));
  EXPECT_EQ(d->parent, nullptr);
  roots_.push_back(d);
  EXPECT_EQ(child_literals(p), "e|c|b|x|a");

  // These two are the first and the last child, so unlinking them has to update first_child and
  // last_child as well as the neighbours.
  ruvo_node_unlink(e);
  ruvo_node_unlink(a);
  roots_.push_back(e);
  roots_.push_back(a);
  EXPECT_EQ(child_literals(p), "c|b|x");
  expect_consistent(p);
}

TEST_F(NodeTest, SetTypeRefusedWhenParentCannotHoldIt) {
  ruvo_node *p = make(RUVO_NODE_PARAGRAPH);
  ruvo_node *t = text("keep", p);
  // The parent must be consulted before the old payload is released; otherwise a refused change
  // would already have lost the literal checked below.
  EXPECT_FALSE(ruvo_node_set_type(t, RUVO_NODE_BLOCK_QUOTE));
  EXPECT_EQ(ruvo_node_get_type(t), RUVO_NODE_TEXT);
  EXPECT_STREQ(ruvo_node_get_literal(t), "keep");

  // Accepted: the old payload goes, the string content stays.
  ruvo_node_set_string_content(t, "~");
  EXPECT_TRUE(ruvo_node_set_type(t, RUVO_NODE_EMPH));
  // Emphasis has no literal, so the getter returns null rather than an empty string.
  EXPECT_EQ(ruvo_node_get_literal(t), nullptr);
  EXPECT_STREQ(ruvo_node_get_string_content(t), "~");
  EXPECT_TRUE(ruvo_node_set_type(t, RUVO_NODE_TEXT));
  // Going back to text starts with an empty payload; the earlier "keep" does not return.
  EXPECT_STREQ(ruvo_node_get_literal(t), "");

  ruvo_node *root_para = make(RUVO_NODE_PARAGRAPH);
  ruvo_node_set_string_content(root_para, "a | b");
  // A root has no parent that could object, so a paragraph may become an extension block, and its
  // string content must survive that change too.
  EXPECT_TRUE(ruvo_node_set_type(root_para, ruvo_syntax_extension_add_node(0)));
  EXPECT_STREQ(ruvo_node_get_string_content(root_para), "a | b");
}

int opaque_frees = 0;
// Releases one node's payload through the allocator it is handed, so the payload must have been
// taken from that same allocator. The counter lets the test see how often the hook ran.
void free_opaque(ruvo_syntax_extension *, ruvo_mem *mem, ruvo_node *node) {
  ++opaque_frees;
  mem->free(node->as.opaque);
}

TEST_F(NodeTest, ExtensionPayloadIsReleasedByItsHook) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("payload");
  ruvo_syntax_extension_set_opaque_free_func(ext, free_opaque);
  const ruvo_node_type type = ruvo_syntax_extension_add_node(0);
  opaque_frees = 0;

  ruvo_node *doc = make(RUVO_NODE_DOCUMENT);
  for (int i = 0; i < 2; ++i) {
    ruvo_node *n = make(type, doc);
    ruvo_node_set_syntax_extension(n, ext);
    // Taken from the counting allocator, so a payload the hook misses shows up as a leak in
    // TearDown.
    n->as.opaque = counting_mem.calloc(1, 16);
  }
  // Changing the type away from the extension's releases its data too.
  ruvo_node *changed = doc->first_child;
  EXPECT_TRUE(ruvo_node_set_type(changed, RUVO_NODE_PARAGRAPH));
  EXPECT_EQ(opaque_frees, 1);
  // The pointer has to be cleared with the type change, or freeing the node later would release
  // the buffer a second time.
  EXPECT_EQ(changed->as.opaque, nullptr);

  ruvo_node_free(doc);
  forget(doc);
  // Only the unchanged node still had a payload, so the count goes from 1 to 2. A total of 3 would
  // mean a double release.
  EXPECT_EQ(opaque_frees, 2);
  ruvo_syntax_extension_free(nullptr, ext);
}

TEST_F(NodeTest, DocumentPayloadIsFreed) {
  ruvo_node *doc = make(RUVO_NODE_DOCUMENT);
  // The record is created together with the document node. The test stops here if it is missing,
  // since the next lines write through it.
  ASSERT_NE(doc->as.document, nullptr);
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("listed");
  // The document owns the cells of this list but not the extension they point to, whereas the
  // buffers in retained are freed with it.
  doc->as.document->extensions = ruvo_llist_append(&counting_mem, nullptr, ext);
  for (int i = 0; i < 3; ++i)
    doc->as.document->retained =
        ruvo_llist_append(&counting_mem, doc->as.document->retained, counting_mem.calloc(8, 1));
  // The leak check in TearDown covers the record, both lists and the buffers;
  // the extension itself must survive.
  ruvo_node_free(doc);
  forget(doc);
  // Reads the name after the document is gone, to show that the extension was left alone.
  EXPECT_STREQ(ruvo_syntax_extension_get_name(ext), "listed");
  ruvo_syntax_extension_free(nullptr, ext);
}

TEST_F(NodeTest, BorrowedChunksBecomeCStringsOnDemand) {
  static const char source[] = "abcdef";
  ruvo_node *t = make(RUVO_NODE_TEXT);
  t->as.literal = {(unsigned char *)source, 3, 0};
  EXPECT_STREQ(ruvo_node_get_literal(t), "abc");
  EXPECT_EQ(t->as.literal.alloc, 1);
  EXPECT_STREQ(source, "abcdef");
  // Text that ends in a NUL is read where it lies, without a write.
  ruvo_node *tail = make(RUVO_NODE_TEXT);
  tail->as.literal = {(unsigned char *)source + 3, 3, 0};
  EXPECT_EQ(ruvo_node_get_literal(tail), source + 3);
  EXPECT_EQ(tail->as.literal.alloc, 0);

  ruvo_node *link = make(RUVO_NODE_LINK);
  link->as.link.url = {(unsigned char *)source + 1, 2, 0};
  EXPECT_STREQ(ruvo_node_get_url(link), "bc");
  EXPECT_STREQ(ruvo_node_get_title(link), "");

  ruvo_node *code = make(RUVO_NODE_CODE_BLOCK);
  code->as.code.info = {(unsigned char *)source + 4, 2, 0};
  EXPECT_STREQ(ruvo_node_get_fence_info(code), "ef");
}

TEST_F(NodeTest, SettersCopyAndCheckType) {
  char buf[] = "url";
  ruvo_node *img = make(RUVO_NODE_IMAGE);
  EXPECT_TRUE(ruvo_node_set_url(img, buf));
  EXPECT_TRUE(ruvo_node_set_title(img, "t"));
  // Changing the caller's buffer must not show in the node, which proves that the setter made a
  // copy.
  buf[0] = 'X';
  EXPECT_STREQ(ruvo_node_get_url(img), "url");
  EXPECT_STREQ(ruvo_node_get_title(img), "t");
  // Setting a value from its own storage.
  EXPECT_TRUE(ruvo_node_set_url(img, ruvo_node_get_url(img) + 1));
  EXPECT_STREQ(ruvo_node_get_url(img), "rl");

  ruvo_node *para = make(RUVO_NODE_PARAGRAPH);
  // Setters refuse a node whose type lacks the field, and the matching getter then gives null.
  EXPECT_FALSE(ruvo_node_set_literal(para, "x"));
  EXPECT_EQ(ruvo_node_get_literal(para), nullptr);
  EXPECT_FALSE(ruvo_node_set_url(para, "x"));
  EXPECT_FALSE(ruvo_node_set_fence_info(para, "x"));
  EXPECT_TRUE(ruvo_node_set_string_content(para, "hello world"));
  // The same self-assignment for string content: skipping 6 characters of "hello world" leaves
  // "world".
  EXPECT_TRUE(ruvo_node_set_string_content(para, ruvo_node_get_string_content(para) + 6));
  EXPECT_STREQ(ruvo_node_get_string_content(para), "world");

  ruvo_node *code = make(RUVO_NODE_CODE_BLOCK);
  EXPECT_TRUE(ruvo_node_set_literal(code, "int x;\n"));
  EXPECT_TRUE(ruvo_node_set_fence_info(code, "c"));
  EXPECT_STREQ(ruvo_node_get_literal(code), "int x;\n");
  EXPECT_STREQ(ruvo_node_get_fence_info(code), "c");

  ruvo_node *h = make(RUVO_NODE_HEADING);
  // A new heading starts at level 1. Levels 1 to 6 are valid, so the values just outside, 0 and 7,
  // are refused.
  EXPECT_EQ(ruvo_node_get_heading_level(h), 1);
  EXPECT_FALSE(ruvo_node_set_heading_level(h, 7));
  EXPECT_FALSE(ruvo_node_set_heading_level(h, 0));
  EXPECT_TRUE(ruvo_node_set_heading_level(h, 6));
  EXPECT_EQ(ruvo_node_get_heading_level(h), 6);
  EXPECT_FALSE(ruvo_node_set_heading_level(para, 2));

  ruvo_node *list = make(RUVO_NODE_LIST);
  EXPECT_EQ(ruvo_node_get_list_type(list), RUVO_BULLET_LIST);
  EXPECT_TRUE(ruvo_node_set_list_type(list, RUVO_ORDERED_LIST));
  EXPECT_TRUE(ruvo_node_set_list_delim(list, RUVO_PAREN_DELIM));
  EXPECT_TRUE(ruvo_node_set_list_start(list, 7));
  // A negative start is refused and the earlier 7 stays, as the getter confirms below.
  EXPECT_FALSE(ruvo_node_set_list_start(list, -1));
  // Any nonzero value counts as tight and is stored as 1, so 5 reads back as 1.
  EXPECT_TRUE(ruvo_node_set_list_tight(list, 5));
  EXPECT_EQ(ruvo_node_get_list_type(list), RUVO_ORDERED_LIST);
  EXPECT_EQ(ruvo_node_get_list_delim(list), RUVO_PAREN_DELIM);
  EXPECT_EQ(ruvo_node_get_list_start(list), 7);
  EXPECT_EQ(ruvo_node_get_list_tight(list), 1);
  EXPECT_FALSE(ruvo_node_set_list_tight(para, 1));
  EXPECT_EQ(ruvo_node_get_list_type(para), RUVO_NO_LIST);
}

// One call frame per level could exhaust the stack at 100000 levels, so freeing must walk the tree
// in a loop.
TEST_F(NodeTest, FreesDeepTreeWithoutRecursion) {
  ruvo_node *root = make(RUVO_NODE_DOCUMENT);
  ruvo_node *cur = root;
  for (int i = 0; i < 100000; ++i) {
    ruvo_node *q = ruvo_node_new_with_mem(RUVO_NODE_BLOCK_QUOTE, &counting_mem);
    ruvo::node_append_child_unchecked(cur, q);
    // Each quote holds a paragraph and then the next quote, so the walk has to handle siblings as
    // well as depth.
    text("leaf", make(RUVO_NODE_PARAGRAPH, q));  // a sibling of the next level
    cur = q;
  }
  ruvo_node_free(root);
  forget(root);
}

TEST_F(NodeTest, FreeUnlinksFromParent) {
  ruvo_node *p = make(RUVO_NODE_PARAGRAPH);
  text("a", p);
  ruvo_node *em = make(RUVO_NODE_EMPH, p);
  text("inner", em);
  text("c", p);
  // Frees a middle child while its parent lives on: its own text goes with it, and "a" and "c"
  // must become neighbours.
  ruvo_node_free(em);
  EXPECT_EQ(child_literals(p), "a|c");
  expect_consistent(p);
}

TEST_F(NodeTest, ConsolidateMergesEachRun) {
  static const char source[] = "aXb";
  ruvo_node *doc = make(RUVO_NODE_DOCUMENT);
  ruvo_node *p = make(RUVO_NODE_PARAGRAPH, doc);
  ruvo_node *first = make(RUVO_NODE_TEXT, p);
  // Only the "a" is borrowed. Appending the next text in place would overwrite the X behind it,
  // which the check on source would catch.
  first->as.literal = {(unsigned char *)source, 1, 0};  // borrowed
  ruvo_node *second = text("b", p);
  // The end position of the last node in a run has to pass to the node that survives the merge.
  second->end_line = 3;
  second->end_column = 9;
  ruvo_node *em = make(RUVO_NODE_EMPH, p);
  text("c", em);
  // An empty node between two others must vanish without breaking the run.
  text("", em);
  text("d", em);
  text("e", p);
  make(RUVO_NODE_SOFTBREAK, p);
  text("f", p);
  text("g", p);

  ruvo_consolidate_text_nodes(doc);
  // Emphasis and soft breaks end a run, so "e" stays alone while its neighbours merge into "ab"
  // and "fg". The text inside the emphasis forms a run of its own.
  EXPECT_EQ(child_literals(p), "ab|emph|e|softbreak|fg");
  EXPECT_EQ(child_literals(em), "cd");
  EXPECT_EQ(first->as.literal.alloc, 1);
  EXPECT_EQ(first->end_line, 3);
  EXPECT_EQ(first->end_column, 9);
  EXPECT_STREQ(source, "aXb");
  expect_consistent(p);
}

TEST_F(NodeTest, ConsolidateStaysBelowRoot) {
  ruvo_node *p = make(RUVO_NODE_PARAGRAPH);
  ruvo_node *a = text("a", p);
  text("b", p);
  // The sibling "b" lies outside the subtree given as root, so it must not be merged into "a".
  ruvo_consolidate_text_nodes(a);
  EXPECT_EQ(child_literals(p), "a|b");
}

TEST_F(NodeTest, UnputTakesTextBackAcrossNodes) {
  ruvo_node *p = make(RUVO_NODE_PARAGRAPH);
  text("x", p);
  make(RUVO_NODE_EMPH, p);
  text("ab", p);
  ruvo_node *last = text("cd", p);
  last->end_column = 10;

  // Removes characters from the end of the paragraph: "cd" becomes "c", and the end column drops
  // by the same 1, from 10 to 9.
  ruvo_node_unput(p, 1);
  EXPECT_EQ(child_literals(p), "x|emph|ab|c");
  EXPECT_EQ(last->end_column, 9);
  ruvo_node_unput(p, 2);  // empties "c", shortens "ab"
  EXPECT_EQ(child_literals(p), "x|emph|a");
  // The shortened text must stay terminated. The node behind last is gone by now, so the check
  // goes through last_child.
  EXPECT_EQ(p->last_child->as.literal.data[1], '\0');
  // Only one character is left to take. The "a" node is removed and the remaining count is
  // dropped, so "x" before the emphasis stays.
  ruvo_node_unput(p, 5);  // stops at the emphasis
  EXPECT_EQ(child_literals(p), "x|emph");
  expect_consistent(p);
}

}  // namespace
