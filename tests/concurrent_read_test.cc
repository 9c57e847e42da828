// One finished document read by many threads at once: walkers that call
// every getter beside threads that render it. Under ThreadSanitizer (the
// tsan preset) any write to the tree shows as a race; under AddressSanitizer
// a getter that copies text leaks it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

// Every node type that parsing makes, with text borrowed in every way the
// inline parser and the extensions borrow it.
const char kDocument[] =
    "# Heading *one*\n"
    "\n"
    "Text with **strong**, `code`, <span>html</span>, &amp; \\* and a\n"
    "soft break, a hard one  \n"
    "[link](/url \"title\"), ![image](/img.png 'alt'), [ref], <http://auto.example>,\n"
    "www.example.com, https://example.org/x and mail@example.com ~~gone~~ ~one~.\n"
    "\n"
    "[ref]: /reference \"ref title\"\n"
    "\n"
    "> quoted\n"
    "\n"
    "1. first\n"
    "2. second\n"
    "\n"
    "- loose\n"
    "\n"
    "- list\n"
    "\n"
    "```c++ info\n"
    "int x;\n"
    "```\n"
    "\n"
    "    indented\n"
    "\n"
    "<div>\n"
    "block\n"
    "</div>\n"
    "\n"
    "***\n"
    "\n"
    "| a | b |\n"
    "|:--|--:|\n"
    "| `c` | d@example.com |\n";

// A getter may answer NULL, and a std::string made from a null pointer is undefined behaviour, so
// NULL turns into the text "(null)", which the checks at the end of the test look for.
std::string str(const char *s) { return s ? s : "(null)"; }

// What every getter says of every node, in document order.
std::string describe(ruvo_node *root) {
  std::string out;
  ruvo_iter *iter = ruvo_iter_new(root);
  for (ruvo_event_type ev; (ev = ruvo_iter_next(iter)) != RUVO_EVENT_DONE;) {
    // The iterator reports a container on the way in and again on the way out; taking ENTER alone
    // gives one line for each node.
    if (ev != RUVO_EVENT_ENTER) continue;
    ruvo_node *n = ruvo_iter_get_node(iter);
    // The order of the fields is part of the test: type, literal, url, title, fence info, string
    // content, then the numbers. A link to /url titled "title" begins "link|(null)|/url|title|".
    // Getters are called whatever the node's type, so their answers for nodes they do not fit are
    // compared too.
    out += str(ruvo_node_get_type_string(n)) + "|" + str(ruvo_node_get_literal(n)) + "|" +
           str(ruvo_node_get_url(n)) + "|" + str(ruvo_node_get_title(n)) + "|" +
           str(ruvo_node_get_fence_info(n)) + "|" + str(ruvo_node_get_string_content(n)) + "|" +
           std::to_string(ruvo_node_get_heading_level(n)) + "," +
           std::to_string(ruvo_node_get_list_type(n)) + "," +
           std::to_string(ruvo_node_get_list_delim(n)) + "," +
           std::to_string(ruvo_node_get_list_start(n)) + "," +
           std::to_string(ruvo_node_get_list_tight(n)) + "," +
           std::to_string(ruvo_node_get_start_line(n)) + ":" +
           std::to_string(ruvo_node_get_start_column(n)) + "-" +
           std::to_string(ruvo_node_get_end_line(n)) + ":" +
           std::to_string(ruvo_node_get_end_column(n)) + "," +
           std::to_string(ruvoextensions_get_table_columns(n)) + "," +
           (ruvo_node_get_user_data(n) ? "u" : "-") +
           (ruvo_node_get_syntax_extension(n) ? "e" : "-") + "\n";
    // The results are dropped on purpose: these calls only make their reads of the tree run beside
    // the other threads.
    ruvo_node_parent(n);
    ruvo_node_previous(n);
    ruvo_node_last_child(n);
  }
  ruvo_iter_free(iter);
  return out;
}

std::string render_all(ruvo_node *root, ruvo_llist *extensions) {
  std::string out;
  // The braced list is built in full before the first pass, so six rendered strings are alive at
  // once. The loop copies each into the result and then frees it.
  for (char *s : {ruvo_render_html(root, RUVO_OPT_SOURCEPOS, extensions),
                  ruvo_render_xml(root, RUVO_OPT_SOURCEPOS), ruvo_render_commonmark(root, 0, 0),
                  ruvo_render_plaintext(root, 0, 0), ruvo_render_latex(root, 0, 0),
                  ruvo_render_man(root, 0, 0)}) {
    out += s;
    free(s);
  }
  return out;
}

// The parameter picks the allocator: true gives the parser's own arena, false the default heap
// allocator.
class ConcurrentRead : public ::testing::TestWithParam<bool> {};

TEST_P(ConcurrentRead, WalkersAndRenderersShareOneFinishedDocument) {
  core_extensions_ensure_registered();
  // With the parser's own allocator the document lies in an arena; with
  // the default allocator given, every record is on the heap.
  ruvo_parser *parser = GetParam() ? ruvo_parser_new(RUVO_OPT_DEFAULT)
                                   : ruvo_parser_new_with_mem(RUVO_OPT_DEFAULT,
                                                              ruvo_get_default_mem_allocator());
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ASSERT_TRUE(ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name)));
  // sizeof counts the terminating NUL, and the minus one keeps it out of the parsed text.
  ruvo_parser_feed(parser, kDocument, sizeof kDocument - 1);
  ruvo_node *doc = ruvo_parser_finish(parser);
  // The list comes from the parser, so the parser is kept until the last rendering is done.
  ruvo_llist *extensions = ruvo_parser_get_syntax_extensions(parser);

  constexpr int kWalkers = 8, kRenderers = 4, kRounds = 20;
  // Both vectors have their final size before a thread starts, and each thread writes only its own
  // element, so the results need no lock.
  std::vector<std::string> walked(kWalkers), rendered(kRenderers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWalkers; i++)
    threads.emplace_back([&, i] {
      // The index is captured by value because the loop goes on changing it. Only the last round's
      // text is kept; the earlier rounds prolong the overlap with the other threads.
      for (int r = 0; r < kRounds; r++) walked[i] = describe(doc);
    });
  for (int i = 0; i < kRenderers; i++)
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRounds; r++) rendered[i] = render_all(doc, extensions);
    });
  for (std::thread &t : threads) t.join();

  // The text to compare with is made after the joins. Made before, it would let a value that is
  // filled in on first use be written while no other thread is reading, and the race would not
  // show.
  const std::string walked_alone = describe(doc), rendered_alone = render_all(doc, extensions);
  // Equal but empty answers would pass the comparisons below, so three known pieces of the
  // document are looked up first. The last is the address in the table cell, which has to become a
  // mailto link.
  EXPECT_NE(walked_alone.find("link|(null)|/url|title|"), std::string::npos);
  EXPECT_NE(walked_alone.find("|c++ info|"), std::string::npos);
  EXPECT_NE(walked_alone.find("link|(null)|mailto:d@example.com|"), std::string::npos);
  for (const std::string &w : walked) EXPECT_EQ(w, walked_alone);
  for (const std::string &r : rendered) EXPECT_EQ(r, rendered_alone);

  ruvo_node_free(doc);
  ruvo_parser_free(parser);
}

// The names put "Arena" or "Heap" into the test's name, so a failure tells which allocator it
// belongs to.
INSTANTIATE_TEST_SUITE_P(Allocators, ConcurrentRead, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Arena" : "Heap"; });

}  // namespace
