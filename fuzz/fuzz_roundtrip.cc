// Rendering a document as CommonMark and parsing that again must give the
// same HTML.
#include <cstdint>
#include <cstdio>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input((const char *)data, size);
  // to_html frees its tree before returning, so the parse is spelled out here: one tree must yield
  // both the HTML and the CommonMark.
  ruvo_parser *parser = ruvo_fuzz::parser_with_extensions(RUVO_OPT_UNSAFE);
  ruvo_parser_feed(parser, input.data(), input.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  std::string html = ruvo_fuzz::take(
      ruvo_render_html(doc, RUVO_OPT_UNSAFE, ruvo_parser_get_syntax_extensions(parser)));
  std::string markdown = ruvo_fuzz::take(ruvo_render_commonmark(doc, 0, 0));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);

  // Same options and extensions as the first parse, so that the two HTML strings are comparable.
  std::string again = ruvo_fuzz::to_html(markdown, RUVO_OPT_UNSAFE);
  if (again != html) {
    fprintf(stderr, "round trip changed the document\n--- commonmark:\n%s\n--- html:\n%s\n--- "
            "html after round trip:\n%s\n", markdown.c_str(), html.c_str(), again.c_str());
    // The abort makes the fuzzer report this input as a crash.
    abort();
  }
  return 0;
}
