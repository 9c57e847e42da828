// The autolink matcher and the e-mail pass on arbitrary text: parse with the
// autolink extension alone, so every byte reaches them as inline text.
#include <cstdint>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool registered = (core_extensions_ensure_registered(), true);
  (void)registered;
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_SOURCEPOS);
  ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension("autolink"));
  ruvo_parser_feed(parser, (const char *)data, size);
  ruvo_node *doc = ruvo_parser_finish(parser);
  free(ruvo_render_html(doc, RUVO_OPT_SOURCEPOS, nullptr));
  free(ruvo_render_commonmark(doc, 0, 0));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return 0;
}
