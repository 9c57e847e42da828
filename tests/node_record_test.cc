// Node records and the memory behind them: inline nodes get the short
// record, nothing an inline node needs is missing from it, and block text
// gives back the room it grew into.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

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
// older small one splits its rest off, an older large one moves and leaves
// its whole chunk for reuse.
TEST(NodeRecord, ShrunkDocumentChunksGiveTheirRoomBack) {
  ruvo::arena_scope scope(nullptr);
  ruvo::document_arena *arena = ruvo::arena_open();
  ruvo_mem *mem = ruvo::document_mem();
  auto filled = [&](size_t size, char c) {
    auto *p = (unsigned char *)mem->realloc(nullptr, size);
    memset(p, c, size);
    return p;
  };
  auto older = [&](size_t size, char c) {
    unsigned char *p = filled(size, c);
    // Now `p` is not the newest: nothing here frees a chunk of this class,
    // so it comes from the bump region.
    mem->realloc(nullptr, 1016);
    return p;
  };

  unsigned char *newest = filled(1000, 'n');
  ASSERT_EQ(mem->realloc(newest, 100), newest);
  EXPECT_EQ(newest[99], 'n');
  auto *after = (unsigned char *)mem->realloc(nullptr, 200);
  EXPECT_LT(after, newest + 1000);

  unsigned char *small = older(600, 's');
  ASSERT_EQ(mem->realloc(small, 50), small);
  EXPECT_EQ(small[49], 's');
  // The rest: 600 bytes less the 56 kept and a header.
  auto *rest = (unsigned char *)mem->realloc(nullptr, 536);
  EXPECT_TRUE(rest > small && rest < small + 600);

  unsigned char *large = older(3000, 'l');
  auto *moved = (unsigned char *)mem->realloc(large, 100);
  EXPECT_EQ(memcmp(moved, std::string(100, 'l').data(), 100), 0);
  EXPECT_EQ(mem->realloc(nullptr, 4096), large);

  const struct {
    size_t from, to;
  } cases[] = {{136, 64}, {200, 96}, {200, 16}, {1000, 16}, {1000, 100}, {3000, 1024},
               {4096, 2000}, {24, 8}};
  std::vector<unsigned char *> shrunk;
  for (const auto &c : cases) {
    for (bool newest_chunk : {true, false}) {
      unsigned char *p = newest_chunk ? filled(c.from, 'x') : older(c.from, 'x');
      auto *q = (unsigned char *)mem->realloc(p, c.to);
      EXPECT_EQ(q[0], 'x');
      EXPECT_EQ(q[c.to - 1], 'x') << c.from << " -> " << c.to;
      shrunk.push_back(q);
    }
  }
  // A chunk of a class of 8 (mod 16) bytes that starts 16-aligned, as one
  // does behind a newest chunk shrunk from a multiple of 16 to such a class.
  unsigned char *big = filled(1024, 'b');
  ASSERT_EQ(mem->realloc(big, 100), big);
  unsigned char *odd = older(200, 'o');
  ASSERT_EQ((uintptr_t)odd % 16, 0u);
  shrunk.push_back((unsigned char *)mem->realloc(odd, 16));

  // What the shrinks kept and split off, freed and served again, is aligned
  // as its size may need: 16 bytes for a multiple of 16, else 8.
  for (unsigned char *q : shrunk) mem->free(q);
  for (size_t size = 8; size <= 1024; size += 8)
    for (int i = 0; i < 4; i++) {
      auto *p = (unsigned char *)mem->realloc(nullptr, size);
      EXPECT_EQ((uintptr_t)p % (size % 16 == 0 ? 16 : 8), 0u) << size;
    }
  ruvo::arena_release(arena);
}

}  // namespace
