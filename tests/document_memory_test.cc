// The document allocator: arenas per parsed document, heap memory outside
// parser calls, and documents that outlive their parser, are edited, nest or
// give nodes to each other. Run under the asan preset, the leak checker and
// the poisoned free chunks catch what the expectations cannot see.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "core/document_memory.h"
#include "tree/node_store.h"
#include "tree/side_data.h"
#include "counting_allocator.h"
#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

namespace {

using ruvo::arena_scope;
using ruvo::document_mem;

std::string render(ruvo_node *doc) {
  char *html = ruvo_render_html(doc, RUVO_OPT_DEFAULT, nullptr);
  std::string out = html;
  free(html);
  return out;
}

ruvo_node *parse(const std::string &md) {
  return ruvo_parse_document(md.data(), md.size(), RUVO_OPT_DEFAULT);
}

std::string html_of(const std::string &md) {
  ruvo_node *doc = parse(md);
  std::string out = render(doc);
  ruvo_node_free(doc);
  return out;
}

TEST(DocumentMemory, ChunksAreAlignedZeroedAndKeepTheirBytesAsTheyGrow) {
  arena_scope scope(nullptr);
  ruvo::document_arena *arena = ruvo::arena_open();
  ruvo_mem *mem = document_mem();
  std::vector<unsigned char *> blocks;
  for (size_t size : {1, 7, 8, 16, 24, 168, 1000, 1024, 1025, 2048, 3000, 4096, 4097, 70000}) {
    auto *p = (unsigned char *)mem->calloc(1, size);
    size_t align = size % 16 == 0 ? 16 : 8;
    EXPECT_EQ((uintptr_t)p % align, 0u) << size;
    for (size_t i = 0; i < size; i++) ASSERT_EQ(p[i], 0) << size;
    memset(p, 'a' + (int)(size % 26), size);
    // Grown within the arena, onto the heap past its largest chunk, and on.
    for (size_t grown : {size + 1, size * 3, size + 5000}) {
      p = (unsigned char *)mem->realloc(p, grown);
      ASSERT_EQ(p[0], 'a' + size % 26);
      ASSERT_EQ(p[size - 1], 'a' + size % 26) << size << " -> " << grown;
    }
    blocks.push_back(p);
  }
  for (unsigned char *p : blocks) mem->free(p);
  ruvo::arena_release(arena);
}

TEST(DocumentMemory, FreedChunksAreReusedWithinTheArena) {
  arena_scope scope(nullptr);
  ruvo::document_arena *arena = ruvo::arena_open();
  ruvo_mem *mem = document_mem();
  void *first = mem->calloc(1, 100);
  mem->free(first);
  EXPECT_EQ(mem->calloc(1, 100), first);
  ruvo::arena_release(arena);
}

TEST(DocumentMemory, OutsideParserCallsMemoryComesFromTheHeap) {
  ruvo_mem *mem = document_mem();
  // No arena is current: these are heap blocks, freed one by one (the leak
  // checker sees any left behind), and a heap block stays one as it grows.
  void *p = mem->calloc(3, 5);
  p = mem->realloc(p, 100000);
  mem->free(p);
  p = mem->realloc(nullptr, 10);
  mem->free(p);
  mem->free(nullptr);
}

TEST(DocumentMemory, DocumentsOwnTheirArenaAndOutliveTheParser) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  EXPECT_EQ(parser->mem, document_mem());
  const std::string md = "# Title\n\nSome *text* and [a link](/url).\n";
  ruvo_parser_feed(parser, md.data(), md.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);
  EXPECT_NE(ruvo::arena_owned_by(doc), nullptr);
  EXPECT_EQ(ruvo::arena_owned_by(ruvo_node_first_child(doc)), nullptr);
  EXPECT_EQ(render(doc), html_of(md));
  ruvo_node_free(doc);
}

// A document edited after parsing holds heap memory next to arena memory;
// freeing it releases both.
TEST(DocumentMemory, EditsAfterParsingAreFreedWithTheDocument) {
  ruvo_node *doc = parse("para *em* [link](/u \"t\")\n\n```\ncode\n```\n");
  ruvo_node *para = ruvo_node_first_child(doc);
  ruvo_node *text = ruvo_node_first_child(para);
  ASSERT_TRUE(ruvo_node_set_literal(text, "changed "));
  ruvo_node *link = ruvo_node_last_child(para);
  ASSERT_EQ(ruvo_node_get_type(link), RUVO_NODE_LINK);
  ASSERT_TRUE(ruvo_node_set_url(link, "/new"));
  ASSERT_TRUE(ruvo_node_set_title(link, nullptr));
  ruvo_node *code = ruvo_node_next(para);
  ASSERT_TRUE(ruvo_node_set_literal(code, std::string(10000, 'x').c_str()));
  ASSERT_TRUE(ruvo_node_set_fence_info(code, "c"));
  ASSERT_TRUE(ruvo_node_set_string_content(para, "raw"));
  // New nodes from the document's allocator and from the default one.
  ruvo_node *extra = ruvo_node_new_with_mem(RUVO_NODE_TEXT, ruvo_node_get_mem(doc));
  ruvo_node_set_literal(extra, " more");
  ASSERT_TRUE(ruvo_node_append_child(para, extra));
  ruvo_node *quote = ruvo_node_new(RUVO_NODE_BLOCK_QUOTE);
  ASSERT_TRUE(ruvo_node_append_child(doc, quote));
  // A node taken out of the tree and freed on its own.
  ruvo_node_free(ruvo_node_first_child(ruvo_node_next(text)));
  EXPECT_EQ(render(doc),
            "<p>changed <em></em> <a href=\"/new\">link</a> more</p>\n"
            "<pre><code class=\"language-c\">" + std::string(10000, 'x') +
                "</code></pre>\n<blockquote>\n</blockquote>\n");
  ruvo_node_free(doc);
}

// Freeing a parsed document walks past its host nodes while nothing they
// own lies on the heap: a parser's own buffers do not count, an edit's
// memory does until it is freed.
TEST(DocumentMemory, FreesAreNoOpsUntilAnEditPutsMemoryOnTheHeap) {
  core_extensions_ensure_registered();
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ASSERT_TRUE(ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension("table")));
  EXPECT_FALSE(ruvo_parser_attach_syntax_extension(parser, nullptr));
  const char md[] = "a *b* [c](/d)\n\n| x |\n| - |\n";
  ruvo_parser_feed(parser, md, sizeof md - 1);
  ruvo_node *doc = ruvo_parser_finish(parser);
  render(doc);
  EXPECT_TRUE(ruvo::document_frees_are_noops());
  ruvo_node *text = ruvo_node_first_child(ruvo_node_first_child(doc));
  ASSERT_TRUE(ruvo_node_set_literal(text, "edited "));
  EXPECT_FALSE(ruvo::document_frees_are_noops());
  EXPECT_EQ(render(doc).substr(0, 13), "<p>edited <em");
  ruvo_node_free(doc);
  EXPECT_TRUE(ruvo::document_frees_are_noops());
  {
    arena_scope scope(nullptr);
    ruvo_node *node = ruvo_node_new_with_mem(RUVO_NODE_TEXT, document_mem());
    EXPECT_FALSE(ruvo::document_frees_are_noops());
    ruvo_node_free(node);
  }
  EXPECT_TRUE(ruvo::document_frees_are_noops());
  ruvo_parser_free(parser);
  EXPECT_TRUE(ruvo::document_frees_are_noops());
}

// An extension whose '%' nodes own heap memory that only their free hook
// releases: the leak checker and the double-free check see a hook missed or
// called twice. Each match first makes and frees a node of its own, so that
// a noted record is reused in the parse.
struct owning_nodes {
  static inline int frees = 0;
  static inline ruvo_node_type type = RUVO_NODE_NONE;

  static void free_payload(ruvo_syntax_extension *, ruvo_mem *, ruvo_node *node) {
    free(node->as.opaque);
    ++frees;
  }

  static ruvo_node *make(ruvo_syntax_extension *self, ruvo_mem *mem) {
    ruvo_node *node = ruvo_node_new_with_mem(type, mem);
    node->as.opaque = malloc(1);
    ruvo_node_set_syntax_extension(node, self);
    return node;
  }

  static ruvo_node *match(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *,
                          unsigned char, ruvo_inline_parser *) {
    ruvo_node_free(make(self, parser->mem));
    return make(self, parser->mem);
  }

  static ruvo_syntax_extension *extension() {
    static ruvo_syntax_extension *ext = [] {
      ruvo_syntax_extension *e = ruvo_syntax_extension_new("owning");
      type = ruvo_syntax_extension_add_node(1);
      ruvo_syntax_extension_set_match_inline_func(e, match);
      ruvo_syntax_extension_set_opaque_free_func(e, free_payload);
      ruvo_syntax_extension_set_special_inline_chars(
          e, ruvo_llist_append(ruvo_get_default_mem_allocator(), nullptr, (void *)(intptr_t)'%'));
      return e;
    }();
    return ext;
  }

  static ruvo_node *parse(const char *md) {
    ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
    ruvo_parser_attach_syntax_extension(parser, extension());
    ruvo_parser_feed(parser, md, strlen(md));
    ruvo_node *doc = ruvo_parser_finish(parser);
    ruvo_parser_free(parser);
    return doc;
  }
};

// A parsed document's free calls the free hook of every node that has one
// exactly once, whether the document's free visits only those nodes or has
// to walk the tree: nodes freed on their own before, moved between
// documents, or brought in from another allocator.
TEST(DocumentMemory, FreeHooksRunOnceForEveryNodeThatHasOne) {
  auto percents = [](ruvo_node *doc) {
    std::vector<ruvo_node *> found;
    ruvo_iter *it = ruvo_iter_new(doc);
    while (ruvo_iter_next(it) != RUVO_EVENT_DONE)
      if (ruvo_node_get_type(ruvo_iter_get_node(it)) == owning_nodes::type &&
          ruvo_iter_get_event_type(it) == RUVO_EVENT_ENTER)
        found.push_back(ruvo_iter_get_node(it));
    ruvo_iter_free(it);
    return found;
  };
  owning_nodes::frees = 0;
  ruvo_node *doc = owning_nodes::parse("a % b %\n\n> c %\n");
  EXPECT_EQ(owning_nodes::frees, 3);  // the nodes the parse made and freed
  ASSERT_EQ(percents(doc).size(), 3u);
  ruvo_node_free(doc);
  EXPECT_EQ(owning_nodes::frees, 6);

  owning_nodes::frees = 0;
  doc = owning_nodes::parse("% % %\n");
  std::vector<ruvo_node *> nodes = percents(doc);
  ASSERT_EQ(nodes.size(), 3u);
  ruvo_node_free(nodes[1]);
  EXPECT_EQ(owning_nodes::frees, 4);
  ruvo_node_free(doc);
  EXPECT_EQ(owning_nodes::frees, 6);

  // One node moves to another document, which gets a node of the default
  // allocator too and goes first, as a moved node must.
  owning_nodes::frees = 0;
  ruvo_node *from = owning_nodes::parse("% %\n");
  ruvo_node *to = owning_nodes::parse("x\n");
  ruvo_node *para = ruvo_node_first_child(to);
  ASSERT_TRUE(ruvo_node_append_child(para, percents(from)[0]));
  ASSERT_TRUE(ruvo_node_append_child(
      para, owning_nodes::make(owning_nodes::extension(), ruvo_get_default_mem_allocator())));
  EXPECT_EQ(percents(to).size(), 2u);
  ruvo_node_free(to);
  EXPECT_EQ(owning_nodes::frees, 4);  // two in the parse, the moved and the foreign one
  ruvo_node_free(from);
  EXPECT_EQ(owning_nodes::frees, 5);
}

// The parser's own buffers live on the heap: a document freed before the
// parser's next one leaves the parser intact. The first input grows them
// all: nesting past the open-block stack's first size, a NUL byte (the line
// copy), a long paragraph (its line columns, and text beyond the arena's
// largest chunk).
TEST(DocumentMemory, ParserBuffersOutliveEachDocument) {
  std::string first(100, '>');
  first += " deep\n";
  first += std::string("a\0b\n", 4);
  for (int i = 0; i < 1000; i++) first += "line " + std::to_string(i) + "\n";
  const std::string second = "> quote\n\n- item\n- item *two*\n";
  core_extensions_ensure_registered();
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_VALIDATE_UTF8);
  ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension("table"));
  for (int round = 0; round < 3; round++) {
    ruvo_parser_feed(parser, first.data(), first.size());
    ruvo_node *doc = ruvo_parser_finish(parser);
    ruvo_node_free(doc);
    ruvo_parser_feed(parser, second.data(), second.size());
    doc = ruvo_parser_finish(parser);
    EXPECT_EQ(render(doc), html_of(second));
    ruvo_node_free(doc);
  }
  // Unfinished input goes with the parser.
  ruvo_parser_feed(parser, first.data(), first.size());
  ruvo_parser_free(parser);
}

TEST(DocumentMemory, NodesMovedBetweenDocuments) {
  ruvo_node *source = parse("first *one*\n\nsecond\n");
  ruvo_node *target = parse("> target\n");
  ruvo_node *moved = ruvo_node_first_child(source);
  ASSERT_TRUE(ruvo_node_append_child(ruvo_node_first_child(target), moved));
  EXPECT_EQ(render(target), "<blockquote>\n<p>target</p>\n<p>first <em>one</em></p>\n</blockquote>\n");
  EXPECT_EQ(render(source), "<p>second</p>\n");
  // The moved node goes with its new document, which goes first.
  ruvo_node_free(target);
  ruvo_node_free(source);
}

TEST(DocumentMemory, ADocumentInsideAnotherGoesWithIt) {
  ruvo_node *outer = parse("outer\n");
  ruvo_node *inner = parse("inner *text*\n");
  ASSERT_TRUE(ruvo_node_append_child(outer, inner));
  EXPECT_EQ(render(outer), "<p>outer</p>\n<p>inner <em>text</em></p>\n");
  ruvo_node_free(outer);
}

// Memory a hook takes from parser->mem during the parse belongs to the
// document; giving it back after the parse is harmless.
TEST(DocumentMemory, HookMemoryFreedAfterTheParse) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("user-data");
  ruvo_syntax_extension_set_postprocess_func(
      ext, +[](ruvo_syntax_extension *, ruvo_parser *parser, ruvo_node *root) {
        char *note = (char *)parser->mem->calloc(1, 16);
        strcpy(note, "noted");
        ruvo_node_set_user_data(root, note);
        return root;
      });
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo_parser_attach_syntax_extension(parser, ext);
  ruvo_parser_feed(parser, "text\n", 5);
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);
  char *note = (char *)ruvo_node_get_user_data(doc);
  EXPECT_STREQ(note, "noted");
  ruvo_node_get_mem(doc)->free(note);
  ruvo_node_free(doc);
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

// User data is kept beside the tree: it is there until it is cleared or its
// node goes, whether the node is freed on its own or with its document, and
// whether that document is parsed or made by hand.
TEST(DocumentMemory, UserDataGoesWithItsNode) {
  const size_t before = ruvo::side_data_count();
  int a = 1, b = 2;
  ruvo_node *doc = parse("one *two* three\n\n- item\n");
  ruvo_node *para = ruvo_node_first_child(doc);
  ruvo_node *text = ruvo_node_first_child(para);
  ruvo_node *loose = ruvo_node_new(RUVO_NODE_TEXT);
  EXPECT_EQ(ruvo_node_get_user_data(text), nullptr);
  for (ruvo_node *node : {doc, para, text, loose}) ASSERT_TRUE(ruvo_node_set_user_data(node, &a));
  ASSERT_TRUE(ruvo_node_set_user_data(text, &b));
  EXPECT_EQ(ruvo_node_get_user_data(text), &b);
  EXPECT_EQ(ruvo_node_get_user_data(para), &a);
  EXPECT_EQ(ruvo_node_get_user_data(ruvo_node_next(text)), nullptr);
  EXPECT_EQ(ruvo::side_data_count(), before + 4);
  ASSERT_TRUE(ruvo_node_set_user_data(para, nullptr));
  EXPECT_EQ(ruvo_node_get_user_data(para), nullptr);
  ruvo_node_free(text);
  EXPECT_EQ(ruvo::side_data_count(), before + 2);
  ruvo_node_free(loose);
  ruvo_node_free(doc);
  EXPECT_EQ(ruvo::side_data_count(), before);
}

// With an allocator of the caller's, everything comes from it and goes back
// to it; no arena is involved.
using ruvo_test::counting_mem;
using ruvo_test::live_blocks;

TEST(DocumentMemory, ACallersAllocatorServesTheWholeParse) {
  live_blocks = 0;
  core_extensions_ensure_registered();
  const std::string md = "| a | b |\n|---|---|\n| *x* | www.example.com |\n\nmail a@b.co\n";
  ruvo_parser *parser = ruvo_parser_new_with_mem(RUVO_OPT_DEFAULT, &counting_mem);
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(parser, md.data(), md.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  EXPECT_EQ(ruvo_node_get_mem(doc), &counting_mem);
  EXPECT_EQ(ruvo::arena_owned_by(doc), nullptr);
  EXPECT_GT(live_blocks, 0);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  EXPECT_EQ(live_blocks, 0);
}

TEST(DocumentMemory, ThreadsParseSideBySide) {
  std::vector<std::string> inputs;
  for (int t = 0; t < 4; t++) {
    std::string md;
    for (int i = 0; i < 300; i++)
      md += "- item " + std::to_string(t * 1000 + i) + " *em* `code` [l](/" + std::to_string(i) +
            ")\n";
    inputs.push_back(md);
  }
  std::vector<std::string> expected;
  for (const std::string &md : inputs) expected.push_back(html_of(md));
  std::vector<std::string> got(inputs.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < inputs.size(); t++)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; round++) got[t] = html_of(inputs[t]);
    });
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(got, expected);
}

// Blocks kept from freed documents serve later ones: whatever the limit,
// documents parsed one after another (large enough to span many blocks,
// edited after parsing, freed in another order) come out the same.
TEST(DocumentMemory, KeptBlocksServeLaterDocuments) {
  std::string md;
  for (int i = 0; i < 4000; i++) md += "> - item " + std::to_string(i) + " *em* [l](/x)\n";
  std::string expected = html_of(md);
  size_t previous = ruvo_set_memory_cache_limit(12345);
  EXPECT_EQ(ruvo_set_memory_cache_limit(previous), 12345u);
  for (size_t limit : {(size_t)0, (size_t)64 * 1024, (size_t)1 << 20, (size_t)1 << 30}) {
    ruvo_set_memory_cache_limit(limit);
    ruvo_node *a = parse(md);
    ruvo_node *b = parse(md);
    ruvo_node *text = b;
    for (int depth = 0; depth < 5; depth++) text = ruvo_node_first_child(text);
    ASSERT_TRUE(ruvo_node_set_literal(text, "edited"));
    EXPECT_FALSE(ruvo_node_set_type(a, RUVO_NODE_BLOCK_QUOTE)) << "it would keep its arena";
    ruvo_node_free(a);
    ruvo_node *c = parse(md);
    ruvo_node_free(b);
    EXPECT_EQ(render(c), expected) << limit;
    ruvo_node_free(c);
  }
  ruvo_set_memory_cache_limit(previous);
}

// Destructors that run at a thread's end after the thread has given its
// blocks back may still free and parse documents.
TEST(DocumentMemory, DocumentsAfterTheThreadGaveItsBlocksBack) {
  std::string md;
  for (int i = 0; i < 3000; i++) md += "- item " + std::to_string(i) + " *em*\n";
  std::string expected = html_of(md);
  std::string late;
  std::thread([&] {
    struct late_user {
      ruvo_node *doc = nullptr;
      std::string *out = nullptr;
      ~late_user() {
        ruvo_node_free(doc);
        *out = html_of(*out);
      }
    };
    // Made before the thread's first block, so it goes after the blocks do.
    static thread_local late_user user;
    user.out = &late;
    user.doc = parse(md);
    late = md;
  }).join();
  EXPECT_EQ(late, expected);
}

// At its end a thread leaves the blocks it mapped to threads that start
// later, as far as the reserve takes them, and gives back the rest, however
// the documents that used them were freed: a thread that follows it maps no
// more than it did.
TEST(DocumentMemory, ThreadsThatEndLeaveTheirBlocksToTheNextOrGiveThemBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers map memory of their own";
#endif
  auto mapped = [] {
    long pages = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    EXPECT_EQ(fscanf(f, "%ld", &pages), 1);
    fclose(f);
    return pages;
  };
  // Documents of many sizes, past the point where mappings grow, freed in
  // an order that scatters their blocks among the kept ones.
  auto work = [] {
    std::vector<ruvo_node *> docs;
    for (int d = 0; d < 12; d++) {
      std::string md;
      for (int i = 0; i < 2000 * (d % 5 + 1); i++) md += "- item *" + std::to_string(i) + "*\n";
      docs.push_back(parse(md));
    }
    for (size_t i = 0; i < docs.size(); i += 2) ruvo_node_free(docs[i]);
    for (size_t i = 1; i < docs.size(); i += 2) ruvo_node_free(docs[i]);
    ruvo_node_free(parse("a\n"));
  };
  std::thread(work).join();  // the C library keeps the thread's stack and heap for the next
  long before = mapped();
  // The next thread takes what the last one left in the reserve.
  std::thread(work).join();
  EXPECT_EQ(mapped(), before);
  // A limit empties the reserve at once.
  size_t limit = ruvo_set_memory_cache_limit(0);
  EXPECT_LT(mapped(), before);
  ruvo_set_memory_cache_limit(limit);
}

}  // namespace
