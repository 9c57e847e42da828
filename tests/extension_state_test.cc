// State that extensions keep on a parser: set, replaced and freed with the
// parser, and never seen by another parser, however parsers take turns.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

namespace {

int states_freed;

void free_state(ruvo_syntax_extension *, void *state) {
  states_freed++;
  delete static_cast<int *>(state);
}

// A hook that counts, in its state on each parser, the documents it finished.
ruvo_node *count_documents(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *root) {
  auto *count = static_cast<int *>(ruvo_parser_get_extension_state(parser, self));
  if (count == nullptr) {
    count = new int(0);
    ruvo_parser_set_extension_state(parser, self, count, free_state);
  }
  ++*count;
  return root;
}

int documents_of(ruvo_parser *parser, ruvo_syntax_extension *ext) {
  return *static_cast<int *>(ruvo_parser_get_extension_state(parser, ext));
}

TEST(ExtensionState, KeptPerParserReplacedAndFreedWithTheParser) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("counter");
  ruvo_syntax_extension_set_postprocess_func(ext, count_documents);
  ruvo_parser *a = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo_parser *b = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo_parser *unattached = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo_parser_attach_syntax_extension(a, ext);
  ruvo_parser_attach_syntax_extension(b, ext);
  EXPECT_EQ(ruvo_parser_get_extension_state(a, ext), nullptr);
  for (ruvo_parser *p : {a, b, a, a}) ruvo_node_free(ruvo_parser_finish(p));
  EXPECT_EQ(documents_of(a, ext), 3);
  EXPECT_EQ(documents_of(b, ext), 1);

  states_freed = 0;
  int *fresh = new int(10);
  EXPECT_EQ(ruvo_parser_set_extension_state(a, ext, fresh, free_state), 1);
  EXPECT_EQ(states_freed, 1);  // the count it replaced
  EXPECT_EQ(ruvo_parser_set_extension_state(a, ext, fresh, free_state), 1);
  EXPECT_EQ(states_freed, 1);  // the same state again stays
  EXPECT_EQ(ruvo_parser_get_extension_state(a, ext), fresh);

  int local = 0;
  EXPECT_EQ(ruvo_parser_set_extension_state(unattached, ext, &local, free_state), 0);
  EXPECT_EQ(ruvo_parser_get_extension_state(unattached, ext), nullptr);

  ruvo_parser_free(unattached);
  ruvo_parser_free(a);
  ruvo_parser_free(b);
  EXPECT_EQ(states_freed, 3);
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

TEST(ExtensionState, AParserMadeAfterAnotherWasFreedHasNoneOfItsExtensionsStateOrInput) {
  core_extensions_ensure_registered();
  ruvo_syntax_extension *counter = ruvo_syntax_extension_new("counter");
  ruvo_syntax_extension_set_postprocess_func(counter, count_documents);
  const char table[] = "a | b\n--|--\nc | d\nno newline at the end";
  ruvo_parser *first = ruvo_parser_new(RUVO_OPT_VALIDATE_UTF8);
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ruvo_parser_attach_syntax_extension(first, ruvo_find_syntax_extension(name));
  ruvo_parser_attach_syntax_extension(first, counter);
  ruvo_node_free(ruvo_parser_finish(first));
  ruvo_parser_feed(first, table, sizeof table - 1);  // left unfinished
  states_freed = 0;
  ruvo_parser_free(first);
  EXPECT_EQ(states_freed, 1);

  ruvo_parser *second = ruvo_parser_new(RUVO_OPT_DEFAULT);
  EXPECT_EQ(ruvo_parser_get_syntax_extensions(second), nullptr);
  EXPECT_EQ(ruvo_parser_get_extension_state(second, counter), nullptr);
  const char text[] = "\xff ~~x~~ www.a.b\n";
  ruvo_parser_feed(second, text, sizeof text - 1);
  ruvo_node *doc = ruvo_parser_finish(second);
  char *html = ruvo_render_html(doc, RUVO_OPT_DEFAULT, nullptr);
  EXPECT_STREQ(html, "<p>\xff ~~x~~ www.a.b</p>\n");
  free(html);
  ruvo_node_free(doc);
  ruvo_parser_free(second);
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), counter);
}

// ---- More extensions than a parser keeps room for in itself ----------------

// Writes its capital letter as a code span of the letter in lower case.
ruvo_node *letter_as_code(ruvo_syntax_extension *, ruvo_parser *parser, ruvo_node *,
                          unsigned char c, ruvo_inline_parser *inline_parser) {
  ruvo_inline_parser_set_offset(inline_parser, ruvo_inline_parser_get_offset(inline_parser) + 1);
  ruvo_node *code = ruvo_node_new_with_mem(RUVO_NODE_CODE, parser->mem);
  char literal[2] = {(char)(c - 'A' + 'a'), 0};
  ruvo_node_set_literal(code, literal);
  return code;
}

// A line of "%%%" is a thematic break.
ruvo_node *percent_break(ruvo_syntax_extension *, int indented, ruvo_parser *parser,
                         ruvo_node *container, unsigned char *line, int len) {
  int at = ruvo_parser_get_first_nonspace(parser);
  if (indented || len - at < 4 || std::string((char *)line + at, 4) != "%%%\n") return nullptr;
  ruvo_node *hr = ruvo_parser_add_child(parser, container, RUVO_NODE_THEMATIC_BREAK, at + 1);
  ruvo_parser_advance_offset(parser, (char *)line, len - 1 - ruvo_parser_get_offset(parser), 0);
  return hr;
}

TEST(ExtensionState, ParsersWithMoreExtensionsThanTheirOwnRoomKeepEveryHookAndState) {
  core_extensions_ensure_registered();
  std::vector<ruvo_syntax_extension *> letters;
  for (char c = 'A'; c <= 'J'; ++c) {
    ruvo_syntax_extension *ext = ruvo_syntax_extension_new(std::string(1, c).c_str());
    ruvo_syntax_extension_set_match_inline_func(ext, letter_as_code);
    ruvo_syntax_extension_set_special_inline_chars(
        ext, ruvo_llist_append(ruvo_get_default_mem_allocator(), nullptr, (void *)(intptr_t)c));
    letters.push_back(ext);
  }
  ruvo_syntax_extension_set_open_block_func(letters.back(), percent_break);
  states_freed = 0;
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  // Each state is set before the later attachments move the entries.
  for (const char *name :
       {"table", "strikethrough", "autolink", "tagfilter", "tasklist", "footnotes"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(ruvo_parser_attach_syntax_extension(parser, letters[i]), 1);
    ruvo_parser_set_extension_state(parser, letters[i], new int((int)i), free_state);
  }
  EXPECT_EQ(ruvo_parser_attach_syntax_extension(parser, letters[3]), 0);
  const char text[] = "A B ~~C~~ D E F G H I J www.x.y\n\n%%%\n";
  ruvo_parser_feed(parser, text, sizeof text - 1);
  ruvo_node *doc = ruvo_parser_finish(parser);
  char *html = ruvo_render_html(doc, RUVO_OPT_DEFAULT, nullptr);
  EXPECT_STREQ(html,
               "<p><code>a</code> <code>b</code> <del><code>c</code></del> <code>d</code> "
               "<code>e</code> <code>f</code> <code>g</code> <code>h</code> <code>i</code> "
               "<code>j</code> <a href=\"http://www.x.y\">www.x.y</a></p>\n<hr />\n");
  free(html);
  for (size_t i = 0; i < letters.size(); ++i)
    EXPECT_EQ(*static_cast<int *>(ruvo_parser_get_extension_state(parser, letters[i])), (int)i);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  EXPECT_EQ(states_freed, (int)letters.size());
  for (ruvo_syntax_extension *ext : letters)
    ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

// ---- The built-in extensions' memos --------------------------------------------

ruvo_parser *new_parser() {
  core_extensions_ensure_registered();
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  return parser;
}

// HTML and CommonMark, with the extensions of the document's own list, which
// outlives the parser.
std::string rendered(ruvo_node *doc) {
  char *html = ruvo_render_html(doc, RUVO_OPT_UNSAFE, doc->as.document->extensions);
  char *cm = ruvo_render_commonmark(doc, RUVO_OPT_DEFAULT, 0);
  std::string out = std::string(html) + "----\n" + cm;
  free(html);
  free(cm);
  return out;
}

// Each document in pieces, so that a table's header row, its delimiter row
// and its body arrive in separate feeds while the other parser is fed.
const std::vector<std::vector<std::string>> kPieces = {
    {"p | q\n", "-|-|-\n\n| a | b |\n", "|---|:-:|\n| e | f |\nwww.a_www.a_www.b.c x@y.z\n",
     "\ntext ~~gone~~ <script>\n"},
    {"x | y | z\n", "-|-|-\n", "1 | 2 | 3\n\npara www.q.r_www.s\n\n",
     "u | v\n--|--\nw | www.t.u\n"},
};

std::string one_at_a_time(const std::vector<std::string> &pieces) {
  ruvo_parser *parser = new_parser();
  for (const std::string &piece : pieces) ruvo_parser_feed(parser, piece.data(), piece.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  std::string out = rendered(doc);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return out;
}

TEST(ExtensionState, ParsersFedInTurnOnOneThreadMatchOneAtATime) {
  std::vector<std::string> expected;
  for (const auto &pieces : kPieces) expected.push_back(one_at_a_time(pieces));
  EXPECT_NE(expected[0].find("<table>"), std::string::npos) << expected[0];
  EXPECT_NE(expected[1].find("<table>"), std::string::npos) << expected[1];

  // Twice each, the second documents on the same parsers, freed before the
  // documents are rendered.
  ruvo_parser *parsers[2] = {new_parser(), new_parser()};
  std::vector<ruvo_node *> docs;
  for (int round = 0; round < 2; ++round) {
    for (size_t piece = 0; piece < 4; ++piece)
      for (int p : {0, 1})
        ruvo_parser_feed(parsers[p], kPieces[p][piece].data(), kPieces[p][piece].size());
    for (int p : {1, 0}) docs.push_back(ruvo_parser_finish(parsers[p]));
  }
  for (ruvo_parser *parser : parsers) ruvo_parser_free(parser);
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(rendered(docs[i]), expected[1 - i % 2]) << i;
    ruvo_node_free(docs[i]);
  }
}

}  // namespace
