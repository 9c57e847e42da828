// Feeding the input in arbitrary chunks must give the same HTML as one feed.
// The first two bytes seed the chunk sizes.
#include <cstdint>
#include <cstdio>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  uint32_t seed = data[0] | (data[1] << 8);
  std::string input((const char *)data + 2, size - 2);
  std::string whole = ruvo_fuzz::to_html(input, RUVO_OPT_UNSAFE | RUVO_OPT_SOURCEPOS);

  ruvo_parser *parser = ruvo_fuzz::parser_with_extensions(RUVO_OPT_UNSAFE | RUVO_OPT_SOURCEPOS);
  for (size_t pos = 0; pos < input.size();) {
    seed = seed * 1103515245u + 12345u;
    size_t n = std::min<size_t>(1 + (seed >> 16) % 17, input.size() - pos);
    ruvo_parser_feed(parser, input.data() + pos, n);
    pos += n;
  }
  ruvo_node *doc = ruvo_parser_finish(parser);
  std::string chunked = ruvo_fuzz::take(ruvo_render_html(
      doc, RUVO_OPT_UNSAFE | RUVO_OPT_SOURCEPOS, ruvo_parser_get_syntax_extensions(parser)));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  if (chunked != whole) {
    fprintf(stderr, "chunked feed differs\n--- whole:\n%s\n--- chunked:\n%s\n", whole.c_str(),
            chunked.c_str());
    abort();
  }
  return 0;
}
