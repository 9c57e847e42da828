// Node records and the memory behind them: inline nodes get a short or a
// leaf record, nothing an inline node needs is missing from it, and block
// text gives back the room it grew into.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/document_memory.h"
#include "counting_allocator.h"
#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"
#include "tree/node_internal.h"
#include "tree/node_store.h"
#include "tree/side_data.h"
#include "test_support.h"

namespace {

using ruvo_test::counting_mem;
using ruvo_test::live_blocks;

bool is_short(const ruvo_node *n) { return n->flags & RUVO_NODE_FLAG_SHORT_RECORD; }
bool is_leaf(const ruvo_node *n) { return n->flags & RUVO_NODE_FLAG_LEAF_RECORD; }

std::string string_content(ruvo_node *n) { return ruvo_node_get_string_content(n); }

// A document with every kind of node the host and the extensions make; each
// kind is listed under the record it got. Text is also in short records:
// the runs that may turn into emphasis, and what extensions make. Table
// rows and cells, which the table extension opens, take no text lines.
TEST(NodeRecord, ParsedInlineNodesAndBlocksWithoutLinesAreShortOrLeaves) {
  core_extensions_ensure_registered();
  const std::string markdown =
      "# Head *em* **strong** `code` <b>\n\n"
      "| a | b |\n|---|---|\n| [link](/u) | ![img](/i) |\n\n"
      "- ~~gone~~ www.example.com\n  next\\\n  soft\n\n"
      "> ***\n\n"
      "```\nblock\n```\n\n<div>\n";
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(parser, markdown.data(), markdown.size());
  ruvo_node *doc = ruvo_parser_finish(parser);

  std::set<std::string> leaf_types, short_types, full_types;
  ruvo_iter *iter = ruvo_iter_new(doc);
  while (ruvo_iter_next(iter) != RUVO_EVENT_DONE) {
    ruvo_node *node = ruvo_iter_get_node(iter);
    (is_leaf(node)    ? leaf_types
     : is_short(node) ? short_types
                      : full_types)
        .insert(ruvo_node_get_type_string(node));
    // The strikethrough extension keeps its delimiter as string content.
    if (node->type == RUVO_NODE_STRIKETHROUGH) {
      EXPECT_EQ(string_content(node), "~");
    }
  }
  ruvo_iter_free(iter);
  EXPECT_EQ(leaf_types,
            (std::set<std::string>{"text", "softbreak", "linebreak", "code", "html_inline"}));
  EXPECT_EQ(short_types,
            (std::set<std::string>{"text", "emph", "strong", "strikethrough", "link", "image",
                                   "list", "item", "block_quote", "thematic_break", "table_header",
                                   "table_row", "table_cell"}));
  // A table is the paragraph it was.
  EXPECT_EQ(full_types, (std::set<std::string>{"document", "heading", "table", "paragraph",
                                                "code_block", "html_block"}));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
}

// The first text node of `markdown`, parsed with `mem`: a leaf record.
ruvo_node *parsed_text(ruvo_mem *mem, const char *markdown, ruvo_node **doc) {
  ruvo_parser *parser = ruvo_parser_new_with_mem(RUVO_OPT_DEFAULT, mem);
  ruvo_parser_feed(parser, markdown, strlen(markdown));
  *doc = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);
  return ruvo_node_first_child(ruvo_node_first_child(*doc));
}

// Each record refuses the types it has no room for, leaving the node as it
// was: a leaf one every type but the five leaf types, a short one every
// block type; a full record takes either.
TEST(NodeRecord, TypeChangesThatNeedALargerRecordAreRefused) {
  live_blocks = 0;
  const ruvo_node_type block_types[] = {RUVO_NODE_PARAGRAPH, RUVO_NODE_BLOCK_QUOTE,
                                        RUVO_NODE_DOCUMENT, RUVO_NODE_CODE_BLOCK,
                                        ruvo_syntax_extension_add_node(0)};
  const ruvo_node_type extension_inline = ruvo_syntax_extension_add_node(1);
  ruvo_node *doc = nullptr;
  const struct {
    ruvo_node *node;
    bool leaf;
    std::vector<ruvo_node_type> refused_inline, accepted;
  } records[] = {
      {parsed_text(&counting_mem, "a\n", &doc),
       true,
       {RUVO_NODE_LINK, RUVO_NODE_IMAGE, RUVO_NODE_CUSTOM_INLINE, RUVO_NODE_EMPH, extension_inline},
       {RUVO_NODE_CODE, RUVO_NODE_SOFTBREAK, RUVO_NODE_HTML_INLINE, RUVO_NODE_TEXT}},
      {ruvo_node_new_with_mem(RUVO_NODE_TEXT, &counting_mem),
       false,
       {},
       {RUVO_NODE_EMPH, extension_inline, RUVO_NODE_LINK, RUVO_NODE_TEXT}},
      {ruvo_node_new_with_mem(RUVO_NODE_LINK, &counting_mem),
       false,
       {},
       {RUVO_NODE_TEXT, RUVO_NODE_CUSTOM_INLINE, extension_inline, RUVO_NODE_IMAGE}},
  };
  for (const auto &r : records) {
    ruvo_node *node = r.node;
    const ruvo_node_type made_as = ruvo_node_get_type(node);
    ASSERT_TRUE(is_short(node));
    ASSERT_EQ(is_leaf(node), r.leaf);
    const bool literal = made_as == RUVO_NODE_TEXT;
    if (literal)
      ruvo_node_set_literal(node, "keep");
    else
      ruvo_node_set_url(node, "/keep");
    ruvo_node_set_string_content(node, "s");
    std::vector<ruvo_node_type> refused(std::begin(block_types), std::end(block_types));
    refused.insert(refused.end(), r.refused_inline.begin(), r.refused_inline.end());
    for (ruvo_node_type type : refused) {
      EXPECT_FALSE(ruvo_node_set_type(node, type)) << made_as << " -> " << type;
      EXPECT_EQ(ruvo_node_get_type(node), made_as);
      EXPECT_STREQ(literal ? ruvo_node_get_literal(node) : ruvo_node_get_url(node),
                   literal ? "keep" : "/keep");
      EXPECT_EQ(string_content(node), "s");
    }
    for (ruvo_node_type type : r.accepted) {
      EXPECT_TRUE(ruvo_node_set_type(node, type)) << made_as << " -> " << type;
      EXPECT_EQ(string_content(node), "s");
    }
    // A leaf takes no children, whatever its extension says.
    if (r.leaf) {
      ruvo_node *child = ruvo_node_new_with_mem(RUVO_NODE_TEXT, &counting_mem);
      EXPECT_FALSE(ruvo_node_append_child(node, child));
      EXPECT_EQ(ruvo_node_last_child(node), nullptr);
      ruvo_node_free(child);
    } else {
      ruvo_node_free(node);
    }
  }
  ruvo_node_free(doc);

  // A block that takes no text lines has a short record, which the other
  // such blocks fit, extension blocks too (the host adds no lines to them),
  // and no block with lines does.
  ruvo_node *list = ruvo_node_new_with_mem(RUVO_NODE_LIST, &counting_mem);
  ASSERT_TRUE(is_short(list));
  for (ruvo_node_type type :
       {RUVO_NODE_PARAGRAPH, RUVO_NODE_DOCUMENT, RUVO_NODE_CODE_BLOCK, RUVO_NODE_HEADING})
    EXPECT_FALSE(ruvo_node_set_type(list, type)) << type;
  EXPECT_EQ(ruvo_node_get_type(list), RUVO_NODE_LIST);
  EXPECT_TRUE(ruvo_node_set_type(list, RUVO_NODE_BLOCK_QUOTE));
  EXPECT_TRUE(ruvo_node_set_type(list, block_types[4]));
  EXPECT_TRUE(ruvo_node_set_type(list, RUVO_NODE_THEMATIC_BREAK));
  ruvo_node_free(list);

  ruvo_node *para = ruvo_node_new_with_mem(RUVO_NODE_PARAGRAPH, &counting_mem);
  ASSERT_FALSE(is_short(para));
  ruvo_node_set_string_content(para, "p");
  EXPECT_TRUE(ruvo_node_set_type(para, RUVO_NODE_TEXT));
  EXPECT_TRUE(ruvo_node_set_type(para, RUVO_NODE_LINK));
  EXPECT_TRUE(ruvo_node_set_type(para, RUVO_NODE_HEADING));
  EXPECT_EQ(string_content(para), "p");
  ruvo_node_free(para);
  EXPECT_EQ(live_blocks, 0);
}

// The strikethrough extension turns the opener's text node, which it made,
// into its span in place and keeps its delimiter as string content; the
// span renders in every format, around a leaf and a short child.
TEST(NodeRecord, StrikethroughMadeFromItsTextNodeRendersInEveryFormat) {
  core_extensions_ensure_registered();
  const std::string markdown = "a ~~b *c* [d](/u)~~ e\n";
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension("strikethrough"));
  ruvo_parser_feed(parser, markdown.data(), markdown.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_node *span = ruvo_node_next(ruvo_node_first_child(ruvo_node_first_child(doc)));
  ASSERT_EQ(ruvo_node_get_type(span), (ruvo_node_type)RUVO_NODE_STRIKETHROUGH);
  EXPECT_TRUE(is_short(span) && !is_leaf(span));
  EXPECT_EQ(string_content(span), "~");

  const struct {
    const char *format;
    std::string output, expected;
  } renders[] = {
      {"html",
       take(ruvo_render_html(doc, RUVO_OPT_DEFAULT, ruvo_parser_get_syntax_extensions(parser))),
       "<p>a <del>b <em>c</em> <a href=\"/u\">d</a></del> e</p>\n"},
      {"xml", take(ruvo_render_xml(doc, RUVO_OPT_DEFAULT)),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n"
       "<document xmlns=\"http://commonmark.org/xml/1.0\">\n"
       "  <paragraph>\n"
       "    <text xml:space=\"preserve\">a </text>\n"
       "    <strikethrough>\n"
       "      <text xml:space=\"preserve\">b </text>\n"
       "      <emph>\n"
       "        <text xml:space=\"preserve\">c</text>\n"
       "      </emph>\n"
       "      <text xml:space=\"preserve\"> </text>\n"
       "      <link destination=\"/u\" title=\"\">\n"
       "        <text xml:space=\"preserve\">d</text>\n"
       "      </link>\n"
       "    </strikethrough>\n"
       "    <text xml:space=\"preserve\"> e</text>\n"
       "  </paragraph>\n"
       "</document>\n"},
      {"commonmark", take(ruvo_render_commonmark(doc, RUVO_OPT_DEFAULT, 0)),
       "a ~b *c* [d](/u)~ e\n"},
      {"plaintext", take(ruvo_render_plaintext(doc, RUVO_OPT_DEFAULT, 0)), "a b c d e\n"},
      {"latex", take(ruvo_render_latex(doc, RUVO_OPT_DEFAULT, 0)),
       "a \\sout{b \\emph{c} \\href{/u}{d}} e\n"},
      {"man", take(ruvo_render_man(doc, RUVO_OPT_DEFAULT, 0)),
       ".PP\na \n.ST \"b \\f[I]c\\f[R] d (\\%/u)\"\n e\n"},
  };
  for (const auto &r : renders) EXPECT_EQ(r.output, r.expected) << r.format;
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
}

// Node records in an arena have no header and are 8-aligned, so that
// consecutive ones lie side by side; freed, they serve the next records of
// their size, zero-filled again, and nothing else, which keeps its
// alignment.
TEST(NodeRecord, ArenaRecordsPackWithoutHeadersAndServeAgain) {
  ruvo::arena_scope scope(nullptr);
  ruvo::document_arena *arena = ruvo::arena_open();
  std::vector<ruvo_node *> records;
  for (int i = 0; i < 8; i++) records.push_back(ruvo::document_node_calloc<ruvo::kLeafRecordSize>());
  for (size_t i = 0; i < records.size(); i++) {
    EXPECT_TRUE(records[i]->flags & RUVO_NODE_FLAG_ARENA_RECORD);
    if (i > 0) {
      EXPECT_EQ((char *)records[i] - (char *)records[i - 1], (ptrdiff_t)ruvo::kLeafRecordSize);
    }
    memset(&records[i]->as, 0xAB, sizeof records[i]->as.literal);
    records[i]->next = records[i];
  }
  for (ruvo_node *r : records) ruvo::document_node_free(r, ruvo::kLeafRecordSize);
  void *chunk = ruvo::document_mem()->calloc(1, ruvo::kLeafRecordSize);
  EXPECT_EQ((uintptr_t)chunk % (ruvo::kLeafRecordSize % 16 == 0 ? 16 : 8), 0u);
  EXPECT_EQ(std::count(records.begin(), records.end(), chunk), 0);
  std::set<ruvo_node *> reused;
  for (size_t i = 0; i < records.size(); i++) {
    ruvo_node *r = ruvo::document_node_calloc<ruvo::kLeafRecordSize>();
    EXPECT_EQ(r->next, nullptr);
    EXPECT_EQ(r->as.literal.data, nullptr);
    reused.insert(r);
  }
  for (ruvo_node *r : records) EXPECT_EQ(reused.count(r), 1u) << "every freed record serves again";
  ruvo::arena_release(arena);
}

// String content of a short and of a leaf record, on the heap and in a
// parsed document's memory: replaced, cleared, set from itself, and freed
// with the node, leaving the payload beside it alone.
TEST(NodeRecord, StringContentOfShortAndLeafRecords) {
  live_blocks = 0;
  const size_t side_entries = ruvo::side_data_count();
  for (ruvo_mem *mem : {&counting_mem, ruvo_get_default_mem_allocator()}) {
    ruvo_node *doc = nullptr;
    ruvo_node *leaf = parsed_text(mem, "`payload`\n", &doc);
    ruvo_node *link = ruvo_node_new_with_mem(RUVO_NODE_LINK, ruvo_node_get_mem(doc));
    ruvo_node_set_title(link, "payload");
    for (ruvo_node *node : {leaf, link}) {
      ASSERT_TRUE(is_short(node));
      ASSERT_EQ(is_leaf(node), node == leaf);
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
      // The payload's last member, next to where the record ends.
      EXPECT_STREQ(node == leaf ? ruvo_node_get_literal(node) : ruvo_node_get_title(node),
                   "payload");
      ruvo_node_set_string_content(node, "left for the free");
    }
    ruvo_node_append_child(ruvo_node_first_child(doc), link);
    ruvo_node_free(doc);
  }
  EXPECT_EQ(ruvo::side_data_count(), side_entries);
  EXPECT_EQ(live_blocks, 0);
}

// Taking a buffer's text: adopted by a short or full record that shares
// its allocator, copied otherwise; the buffer is left empty either way.
TEST(NodeRecord, TakenStringContentMovesWithoutACopyWhereItCan) {
  live_blocks = 0;
  ruvo_node *doc = nullptr;
  ruvo_node *leaf = parsed_text(&counting_mem, "a\n", &doc);
  const struct {
    ruvo_node *node;
    ruvo_mem *buffer_mem;
    bool adopted;
  } cases[] = {
      {ruvo_node_new_with_mem(RUVO_NODE_LINK, &counting_mem), &counting_mem, true},
      {ruvo_node_new_with_mem(RUVO_NODE_PARAGRAPH, &counting_mem), &counting_mem, true},
      {ruvo_node_new_with_mem(RUVO_NODE_LINK, &counting_mem), ruvo_get_default_mem_allocator(),
       false},
      {leaf, &counting_mem, false},
  };
  for (const auto &c : cases) {
    ruvo_strbuf buf;
    ruvo_strbuf_init(c.buffer_mem, &buf, 8);
    ruvo_strbuf_puts(&buf, "cell");
    const unsigned char *text = buf.ptr;
    EXPECT_TRUE(ruvo_node_take_string_content(c.node, &buf));
    EXPECT_EQ(string_content(c.node), "cell");
    EXPECT_EQ((const unsigned char *)ruvo_node_get_string_content(c.node) == text, c.adopted);
    EXPECT_EQ(buf.size, 0);
    EXPECT_EQ(buf.asize, 0);
    if (c.node != leaf) ruvo_node_free(c.node);
  }
  ruvo_node_free(doc);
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
