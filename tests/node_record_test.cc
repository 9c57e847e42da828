// Node records and the memory behind them: inline nodes get the short
// record, nothing an inline node needs is missing from it, and block text
// gives back the room it grew into.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <set>
#include <string>

#include "core/document_memory.h"
#include "counting_allocator.h"
#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"
#include "tree/node_internal.h"

namespace {

using ruvo_test::counting_mem;
using ruvo_test::live_blocks;

bool is_short(const ruvo_node *n) { return n->flags & RUVO_NODE_FLAG_SHORT_RECORD; }

std::string string_content(ruvo_node *n) { return ruvo_node_get_string_content(n); }

// A document with every kind of node the host and the extensions make; each
// kind is listed under the record it got.
TEST(NodeRecord, ParsedInlineNodesAndOnlyThemAreShort) {
  core_extensions_ensure_registered();
  const std::string markdown =
      "# Head *em* **strong** `code` <b>\n\n"
      "| a | b |\n|---|---|\n| [link](/u) | ![img](/i) |\n\n"
      "- ~~gone~~ www.example.com\n  next\\\n  soft\n\n"
      "```\nblock\n```\n\n<div>\n";
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(parser, markdown.data(), markdown.size());
  ruvo_node *doc = ruvo_parser_finish(parser);

  std::set<std::string> short_types, full_types;
  ruvo_iter *iter = ruvo_iter_new(doc);
  while (ruvo_iter_next(iter) != RUVO_EVENT_DONE) {
    ruvo_node *node = ruvo_iter_get_node(iter);
    (is_short(node) ? short_types : full_types).insert(ruvo_node_get_type_string(node));
    EXPECT_EQ(is_short(node), RUVO_NODE_TYPE_IS_INLINE(node->type))
        << ruvo_node_get_type_string(node);
    // The strikethrough extension keeps its delimiter as string content.
    if (node->type == RUVO_NODE_STRIKETHROUGH) {
      EXPECT_EQ(string_content(node), "~");
    }
  }
  ruvo_iter_free(iter);
  EXPECT_EQ(short_types,
            (std::set<std::string>{"text", "softbreak", "linebreak", "code", "html_inline", "emph",
                                   "strong", "link", "image", "strikethrough"}));
  EXPECT_EQ(full_types,
            (std::set<std::string>{"document", "heading", "table", "table_header", "table_cell",
                                   "table_row", "list", "item", "paragraph", "code_block",
                                   "html_block"}));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
}

// A short record takes any inline type and refuses every block type, leaving
// the node as it was; a full record takes either.
TEST(NodeRecord, TypeChangesThatNeedTheFullRecordAreRefused) {
  live_blocks = 0;
  ruvo_node *text = ruvo_node_new_with_mem(RUVO_NODE_TEXT, &counting_mem);
  ASSERT_TRUE(is_short(text));
  ruvo_node_set_literal(text, "keep");
  ruvo_node_set_string_content(text, "s");
  const ruvo_node_type block_types[] = {RUVO_NODE_PARAGRAPH, RUVO_NODE_BLOCK_QUOTE,
                                        RUVO_NODE_DOCUMENT, RUVO_NODE_CODE_BLOCK,
                                        ruvo_syntax_extension_add_node(0)};
  for (ruvo_node_type type : block_types) {
    EXPECT_FALSE(ruvo_node_set_type(text, type)) << type;
    EXPECT_EQ(ruvo_node_get_type(text), RUVO_NODE_TEXT);
    EXPECT_STREQ(ruvo_node_get_literal(text), "keep");
    EXPECT_EQ(string_content(text), "s");
  }
  for (ruvo_node_type type : {RUVO_NODE_EMPH, ruvo_syntax_extension_add_node(1), RUVO_NODE_LINK}) {
    EXPECT_TRUE(ruvo_node_set_type(text, type)) << type;
    EXPECT_EQ(string_content(text), "s");
  }

  ruvo_node *para = ruvo_node_new_with_mem(RUVO_NODE_PARAGRAPH, &counting_mem);
  ASSERT_FALSE(is_short(para));
  ruvo_node_set_string_content(para, "p");
  EXPECT_TRUE(ruvo_node_set_type(para, RUVO_NODE_TEXT));
  EXPECT_TRUE(ruvo_node_set_type(para, RUVO_NODE_HEADING));
  EXPECT_EQ(string_content(para), "p");

  ruvo_node_free(text);
  ruvo_node_free(para);
  EXPECT_EQ(live_blocks, 0);
}

// String content of a short record, on the heap and in a parsed document's
// memory: replaced, cleared, set from itself, and freed with the node.
TEST(NodeRecord, StringContentOfAShortRecord) {
  live_blocks = 0;
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo_parser_feed(parser, "a\n", 2);
  ruvo_node *doc = ruvo_parser_finish(parser);
  for (ruvo_mem *mem : {&counting_mem, doc->mem}) {
    ruvo_node *node = ruvo_node_new_with_mem(RUVO_NODE_CODE, mem);
    ASSERT_TRUE(is_short(node));
    EXPECT_EQ(string_content(node), "");
    const struct {
      const char *set;
      int from_own;  // >= 0: set from the node's own content at this offset
      const char *expected;
    } steps[] = {{"~", -1, "~"}, {"longer text", -1, "longer text"}, {nullptr, 2, "nger text"},
                 {"", -1, ""},   {"again", -1, "again"},             {nullptr, -1, ""}};
    for (const auto &step : steps) {
      const char *value = step.set;
      if (step.from_own >= 0) value = ruvo_node_get_string_content(node) + step.from_own;
      EXPECT_TRUE(ruvo_node_set_string_content(node, value));
      EXPECT_EQ(string_content(node), step.expected);
    }
    ruvo_node_set_string_content(node, "left for the free");
    ruvo_node_append_child(ruvo_node_first_child(doc), node);
  }
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  EXPECT_EQ(live_blocks, 0);
}

// Shrinking a document chunk keeps its bytes and alignment, and the room it
// leaves serves later allocations: the newest chunk shrinks in place, an
// older one moves and leaves its whole chunk for reuse.
TEST(NodeRecord, ShrunkDocumentChunksGiveTheirRoomBack) {
  ruvo::arena_scope scope(nullptr);
  ruvo::document_arena *arena = ruvo::arena_open();
  ruvo_mem *mem = ruvo::document_mem();

  auto *newest = (unsigned char *)mem->realloc(nullptr, 1000);
  memset(newest, 'n', 1000);
  ASSERT_EQ(mem->realloc(newest, 100), newest);
  EXPECT_EQ(newest[99], 'n');
  auto *after = (unsigned char *)mem->realloc(nullptr, 200);
  EXPECT_LT(after, newest + 1000) << "the room behind the shrunk chunk is reused";

  auto *older = (unsigned char *)mem->realloc(nullptr, 600);
  memset(older, 'o', 600);
  mem->realloc(nullptr, 8);  // now `older` is not the newest
  auto *moved = (unsigned char *)mem->realloc(older, 50);
  EXPECT_EQ(memcmp(moved, std::string(50, 'o').data(), 50), 0);
  EXPECT_EQ(mem->realloc(nullptr, 600), older);

  // A size class that is a multiple of 16 bytes is served 16-byte aligned.
  const struct {
    size_t from, to, align;
  } cases[] = {{136, 64, 16},   {200, 96, 16},     {1000, 16, 16}, {1000, 100, 8},
               {3000, 1024, 16}, {4096, 2000, 16}, {24, 8, 8}};
  for (const auto &c : cases) {
    for (bool newest_chunk : {true, false}) {
      auto *p = (unsigned char *)mem->realloc(nullptr, c.from);
      memset(p, 'x', c.from);
      if (!newest_chunk) mem->realloc(nullptr, 8);
      auto *q = (unsigned char *)mem->realloc(p, c.to);
      EXPECT_EQ((uintptr_t)q % c.align, 0u) << c.from << " -> " << c.to;
      EXPECT_EQ(q[0], 'x');
      EXPECT_EQ(q[c.to - 1], 'x') << c.from << " -> " << c.to;
    }
  }
  ruvo::arena_release(arena);
}

}  // namespace
