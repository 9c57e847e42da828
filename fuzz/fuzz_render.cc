// Parses arbitrary bytes with all four extensions and renders every format.
// The first byte picks the options so that source positions, raw HTML and
// hard breaks are all exercised.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool registered = (core_extensions_ensure_registered(), true);
  (void)registered;
  if (size == 0) return 0;
  int options = 0;
  if (data[0] & 1) options |= RUVO_OPT_SOURCEPOS;
  if (data[0] & 2) options |= RUVO_OPT_UNSAFE;
  if (data[0] & 4) options |= RUVO_OPT_HARDBREAKS;
  if (data[0] & 8) options |= RUVO_OPT_VALIDATE_UTF8;
  int width = (data[0] & 0x10) ? 30 : 0;

  ruvo_parser *parser = ruvo_parser_new(options);
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(parser, (const char *)data + 1, size - 1);
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_llist *exts = ruvo_parser_get_syntax_extensions(parser);

  free(ruvo_render_html(doc, options, exts));
  free(ruvo_render_xml(doc, options));
  free(ruvo_render_commonmark(doc, options, width));
  free(ruvo_render_plaintext(doc, options, width));
  free(ruvo_render_latex(doc, options, width));
  free(ruvo_render_man(doc, options, width));

  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return 0;
}
