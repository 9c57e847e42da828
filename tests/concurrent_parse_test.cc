// Distinct documents parsed, rendered and freed on many threads at once, as
// the command line's --output-dir does, sharing the registered extensions.
// Under ThreadSanitizer (the tsan preset) shared state written without
// order shows as a race; each thread's output must match the one made alone.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

// Document `i`: a different size and mix of constructs for each.
std::string document(int i) {
  std::string text = "# Document " + std::to_string(i) + "\n\n";
  for (int k = 0; k <= i % 7; ++k)
    text += "Para *" + std::to_string(k) + "* with [a link](/u" + std::to_string(k) +
            ") www.example.com/" + std::to_string(i) + " x@example.com ~~old~~ <b>raw</b>\n\n"
            "| a | b |\n|---|:-:|\n| `c` | " + std::to_string(k) + " |\n\n"
            "> - item\n>   [ref]\n\n[ref]: /r" + std::to_string(i) + "\n\n";
  return text;
}

ruvo_node *parse(const std::string &text, ruvo_parser **parser) {
  *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ruvo_parser_attach_syntax_extension(*parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(*parser, text.data(), text.size());
  return ruvo_parser_finish(*parser);
}

std::string render(ruvo_node *doc, ruvo_parser *parser) {
  std::string out;
  for (char *s : {ruvo_render_html(doc, RUVO_OPT_UNSAFE, ruvo_parser_get_syntax_extensions(parser)),
                  ruvo_render_xml(doc, RUVO_OPT_SOURCEPOS), ruvo_render_commonmark(doc, 0, 40),
                  ruvo_render_man(doc, 0, 0)}) {
    out += s;
    free(s);
  }
  return out;
}

std::string convert(const std::string &text) {
  ruvo_parser *parser;
  ruvo_node *doc = parse(text, &parser);
  std::string out = render(doc, parser);
  char *html = ruvo_markdown_to_html(text.data(), text.size(), RUVO_OPT_DEFAULT);
  out += html;
  free(html);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return out;
}

TEST(ConcurrentParse, DistinctDocumentsOnDistinctThreads) {
  core_extensions_ensure_registered();
  constexpr int kThreads = 8, kDocuments = 24;
  std::vector<std::string> alone(kDocuments);
  for (int i = 0; i < kDocuments; ++i) alone[i] = convert(document(i));

  std::vector<std::string> together(kThreads * kDocuments);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // One thread also changes what the threads keep of freed documents.
      if (t == 0) ruvo_set_memory_cache_limit(1 << 20);
      for (int i = 0; i < kDocuments; ++i)
        together[t * kDocuments + i] = convert(document((i + t) % kDocuments));
    });
  for (std::thread &t : threads) t.join();
  ruvo_set_memory_cache_limit(SIZE_MAX);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kDocuments; ++i)
      EXPECT_EQ(together[t * kDocuments + i], alone[(i + t) % kDocuments]) << t << " " << i;
}

// Documents made on one thread are read and freed on another while the
// thread that made them goes on parsing: the arena's blocks pass to the
// freeing thread's keeping.
TEST(ConcurrentParse, DocumentsFreedOnAnotherThread) {
  core_extensions_ensure_registered();
  constexpr int kDocuments = 16;
  std::vector<ruvo_node *> docs(kDocuments);
  std::vector<ruvo_parser *> parsers(kDocuments);
  std::vector<std::string> made(kDocuments), read(kDocuments);
  std::atomic<int> ready{0};
  std::thread maker([&] {
    for (int i = 0; i < kDocuments; ++i) {
      docs[i] = parse(document(i), &parsers[i]);
      made[i] = render(docs[i], parsers[i]);
      ready.store(i + 1, std::memory_order_release);
    }
    for (int i = 0; i < kDocuments; ++i) EXPECT_FALSE(convert(document(i)).empty());
  });
  std::thread reader([&] {
    for (int i = 0; i < kDocuments; ++i) {
      while (ready.load(std::memory_order_acquire) <= i) std::this_thread::yield();
      read[i] = render(docs[i], parsers[i]);
      ruvo_node_free(docs[i]);
      ruvo_parser_free(parsers[i]);
      EXPECT_FALSE(convert(document(i)).empty());
    }
  });
  maker.join();
  reader.join();
  EXPECT_EQ(read, made);
}

}  // namespace
