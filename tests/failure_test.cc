// Calls that run out of memory or past the size limit fail and say so, leave
// nothing allocated and leave a parser that can be freed. Run under the
// asan preset, the leak checker also sees what the C library's allocator
// gives the renderers.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/memory.h"
#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

namespace {

// An allocator that refuses every request after the first `budget`, and
// counts the blocks it has handed out and not got back.
long budget = 0;
long live_blocks = 0;

void *failing_calloc(size_t n, size_t size) {
  if (budget-- <= 0) return nullptr;
  ++live_blocks;
  return calloc(n, size);
}

void *failing_realloc(void *p, size_t size) {
  if (budget-- <= 0) return nullptr;
  if (p == nullptr) ++live_blocks;
  return realloc(p, size);
}

void failing_free(void *p) {
  if (p) --live_blocks;
  free(p);
}

ruvo_mem failing_mem = {failing_calloc, failing_realloc, failing_free};

// Every construct of the host and the extensions, so that the allocation
// points of each are met.
const char kDocument[] =
    "# Title *emph* and `code`\n\n"
    "> quote with [a link][ref] and ![img](/i.png \"t\")\n"
    "> lazy line ~~struck~~ www.example.com and a@b.org\n\n"
    "- item one\n- item two\n  1. nested\n\n"
    "| a | b |\n|:--|--:|\n| 1 | **2** |\n| x |\n\n"
    "```info\ncode block\n```\n\n"
    "<div>html <script>x</script></div>\n\n"
    "    indented\n\n"
    "Setext\n===\n\n***\n\n"
    "text <span>inline</span> &amp; \\* https://a.b/c?d=e hard  \nbreak\n\n"
    "- [x] task[^n] and [^m]\n\n  [^m]: in an item\n\n"
    "[^n]: a note[^n]\n\n    with two paragraphs\n\n"
    "[ref]: /url \"title\"\n";

// Parses kDocument with all extensions and an allocator that fails after
// `allowed` requests; returns whether everything succeeded.
bool parse_and_render(long allowed) {
  budget = allowed;
  ruvo_parser *parser = ruvo_parser_new_with_mem(RUVO_OPT_DEFAULT, &failing_mem);
  if (parser == nullptr) {
    EXPECT_EQ(ruvo_last_error(), RUVO_ERROR_OUT_OF_MEMORY);
    return false;
  }
  for (const char *name :
       {"table", "strikethrough", "autolink", "tagfilter", "tasklist", "footnotes"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  bool ok = true;
  // Two documents, the second after the parser started it anew, each fed in
  // two pieces that split a line.
  for (int round = 0; round < 2 && ok; ++round) {
    size_t half = sizeof kDocument / 2;
    ruvo_parser_feed(parser, kDocument, half);
    ruvo_parser_feed(parser, kDocument + half, sizeof kDocument - 1 - half);
    ruvo_node *doc = ruvo_parser_finish(parser);
    if (doc == nullptr) {
      EXPECT_EQ(ruvo_parser_get_error(parser), RUVO_ERROR_OUT_OF_MEMORY);
      ruvo_parser_feed(parser, "more\n", 5);  // ignored by a failed parser
      EXPECT_EQ(ruvo_parser_finish(parser), nullptr);
      ok = false;
      break;
    }
    ruvo_llist *extensions = ruvo_parser_get_syntax_extensions(parser);
    for (char *out : {ruvo_render_html(doc, RUVO_OPT_DEFAULT, extensions),
                      ruvo_render_xml(doc, RUVO_OPT_SOURCEPOS),
                      ruvo_render_commonmark(doc, RUVO_OPT_DEFAULT, 20),
                      ruvo_render_plaintext(doc, RUVO_OPT_DEFAULT, 0),
                      ruvo_render_latex(doc, RUVO_OPT_DEFAULT, 0),
                      ruvo_render_man(doc, RUVO_OPT_DEFAULT, 0)}) {
      // The renderers take only their walk's iterator from the document's
      // allocator.
      if (out == nullptr) {
        EXPECT_EQ(ruvo_last_error(), RUVO_ERROR_OUT_OF_MEMORY);
        ok = false;
      }
      free(out);
    }
    // Edits with the parser's allocator, which may run out too.
    ruvo_node *text = ruvo_node_new_with_mem(RUVO_NODE_TEXT, &failing_mem);
    if (text != nullptr) {
      if (!ruvo_node_set_literal(text, "added")) ok = false;
      if (!ruvo_node_append_child(ruvo_node_first_child(doc), text)) ruvo_node_free(text);
    } else {
      ok = false;
    }
    if (!ruvo_document_set_title(doc, "Title")) {
      EXPECT_EQ(ruvo_last_error(), RUVO_ERROR_OUT_OF_MEMORY);
      ok = false;
    }
    ruvo_consolidate_text_nodes(doc);
    ruvo_iter *iter = ruvo_iter_new(doc);
    if (iter == nullptr) ok = false;
    ruvo_iter_free(iter);
    ruvo_node_free(doc);
  }
  if (ruvo_parser_get_error(parser) != RUVO_ERROR_NONE) ok = false;
  ruvo_parser_free(parser);
  return ok;
}

TEST(Failure, EveryAllocationThatFailsFailsTheCallAndLeaksNothing) {
  core_extensions_ensure_registered();
  long allowed = 0;
  while (!parse_and_render(allowed)) {
    ASSERT_EQ(live_blocks, 0) << "after a failure at allocation " << allowed;
    ASSERT_LT(++allowed, 100000) << "the document never parses";
  }
  EXPECT_EQ(live_blocks, 0);
  EXPECT_GT(allowed, 50) << "the sweep met too few allocation points";
}

// Lowers the size limit for the life of the scope.
struct size_limit {
  explicit size_limit(int64_t bytes) { ruvo::set_buffer_limit(bytes); }
  ~size_limit() { ruvo::set_buffer_limit(RUVO_MAX_BUFFER_SIZE); }
};

TEST(Failure, ALineLongerThanTheLimitFailsTheParser) {
  size_limit limit(1000);
  // The line whole in one feed, collected over feeds, and in a line of
  // valid UTF-8 checked into a copy.
  struct row {
    std::string line;
    size_t piece;
    int options;
  };
  const std::string long_line(1200, 'a');
  const row rows[] = {{long_line + "\n", 1300, RUVO_OPT_DEFAULT},
                      {long_line, 100, RUVO_OPT_DEFAULT},
                      {long_line + "\n", 1300, RUVO_OPT_VALIDATE_UTF8}};
  for (const row &r : rows) {
    ruvo_parser *parser = ruvo_parser_new(r.options);
    ruvo_parser_feed(parser, "# fine\n", 7);
    for (size_t at = 0; at < r.line.size(); at += r.piece)
      ruvo_parser_feed(parser, r.line.data() + at, std::min(r.piece, r.line.size() - at));
    EXPECT_EQ(ruvo_parser_finish(parser), nullptr) << r.piece;
    EXPECT_EQ(ruvo_parser_get_error(parser), RUVO_ERROR_TOO_LARGE) << r.piece;
    ruvo_parser_free(parser);
  }
  EXPECT_EQ(ruvo_markdown_to_html(long_line.data(), long_line.size(), 0), nullptr);
  EXPECT_EQ(ruvo_last_error(), RUVO_ERROR_TOO_LARGE);
  EXPECT_STREQ(ruvo_error_message(RUVO_ERROR_TOO_LARGE),
               "a line or an output exceeds the size limit of 2 GiB");
}

// Documents in the parsers' own arenas: each limit stops the parse at
// another buffer (a line, a block's text, a table cell), and the parser
// still frees everything it made.
TEST(Failure, AParseThatPassesTheLimitFailsAtEverySize) {
  core_extensions_ensure_registered();
  std::string md;
  for (int i = 0; i < 4; ++i) md += kDocument;
  md += "| " + std::string(3000, 'c') + " |\n|---|\n";
  for (int64_t bytes = 0; bytes < 3000; bytes += 37) {
    size_limit limit(bytes);
    ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
    ASSERT_NE(parser, nullptr) << bytes;
    for (const char *name :
         {"table", "strikethrough", "autolink", "tagfilter", "tasklist", "footnotes"})
      ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
    for (size_t at = 0; at < md.size(); at += 1000)
      ruvo_parser_feed(parser, md.data() + at, std::min<size_t>(1000, md.size() - at));
    ruvo_node *doc = ruvo_parser_finish(parser);
    EXPECT_EQ(doc, nullptr) << bytes;
    EXPECT_EQ(ruvo_parser_get_error(parser), RUVO_ERROR_TOO_LARGE) << bytes;
    ruvo_parser_free(parser);
  }
}

int count_bytes(const char *, size_t len, void *total) {
  *(size_t *)total += len;
  return 0;
}

TEST(Failure, AnOutputLongerThanTheLimitFailsItsRenderAtEverySize) {
  core_extensions_ensure_registered();
  std::string md;
  for (int i = 0; i < 8; ++i) md += kDocument;
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const char *name :
       {"table", "strikethrough", "autolink", "tagfilter", "tasklist", "footnotes"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(parser, md.data(), md.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_llist *extensions = ruvo_parser_get_syntax_extensions(parser);
  using render = char *(*)(ruvo_node *, ruvo_llist *);
  const render renders[] = {
      [](ruvo_node *d, ruvo_llist *e) { return ruvo_render_html(d, RUVO_OPT_SOURCEPOS, e); },
      [](ruvo_node *d, ruvo_llist *) { return ruvo_render_xml(d, RUVO_OPT_SOURCEPOS); },
      [](ruvo_node *d, ruvo_llist *) { return ruvo_render_commonmark(d, 0, 30); },
      [](ruvo_node *d, ruvo_llist *) { return ruvo_render_plaintext(d, 0, 30); },
      [](ruvo_node *d, ruvo_llist *) { return ruvo_render_latex(d, 0, 30); },
      [](ruvo_node *d, ruvo_llist *) { return ruvo_render_man(d, 0, 30); },
      [](ruvo_node *d, ruvo_llist *e) { return ruvo_render_html(d, RUVO_OPT_STANDALONE, e); },
      [](ruvo_node *d, ruvo_llist *) { return ruvo_render_latex(d, RUVO_OPT_STANDALONE, 30); },
      [](ruvo_node *d, ruvo_llist *) { return ruvo_render_man(d, RUVO_OPT_STANDALONE, 30); },
  };
  for (render r : renders) {
    char *whole = r(doc, extensions);
    const int64_t size = (int64_t)strlen(whole);
    free(whole);
    // Each limit stops the render at another place of its walk.
    for (int64_t bytes = 0; bytes < size; bytes += 1 + size / 61) {
      size_limit limit(bytes);
      char *out = r(doc, extensions);
      EXPECT_EQ(out, nullptr) << bytes << " of " << size;
      EXPECT_EQ(ruvo_last_error(), RUVO_ERROR_TOO_LARGE);
      free(out);
    }
    // A render reserves room ahead of what it writes, and may hold a little
    // more than it ends with.
    size_limit limit(2 * size);
    char *out = r(doc, extensions);
    EXPECT_NE(out, nullptr) << size;
    free(out);
  }
  // The streamed HTML is never held whole, so only its pieces are limited.
  size_limit limit(200 * 1024);
  size_t streamed = 0;
  EXPECT_EQ(ruvo_render_html_to(doc, RUVO_OPT_DEFAULT, extensions, count_bytes, &streamed), 0);
  EXPECT_GT(streamed, 6000u);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
}

}  // namespace
