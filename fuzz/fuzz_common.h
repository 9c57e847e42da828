// Shared helpers of the fuzz targets.
#ifndef RUVO_FUZZ_COMMON_H
#define RUVO_FUZZ_COMMON_H

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace ruvo_fuzz {

// The caller owns the returned parser and frees it with ruvo_parser_free.
inline ruvo_parser *parser_with_extensions(int options) {
  // The comma expression makes registration the initializer of a static, so it runs on the first
  // call only, before the lookups by name below.
  static bool registered = (core_extensions_ensure_registered(), true);
  (void)registered;
  ruvo_parser *parser = ruvo_parser_new(options);
  for (const char *name :
       {"table", "strikethrough", "autolink", "tagfilter", "tasklist", "footnotes"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  return parser;
}

// Copies up to the first NUL, then frees `s`, which must be non-null and come from malloc.
inline std::string take(char *s) {
  std::string out(s);
  free(s);
  return out;
}

// HTML of `text` parsed in one feed with the extensions above.
inline std::string to_html(const std::string &text, int options) {
  ruvo_parser *parser = parser_with_extensions(options);
  ruvo_parser_feed(parser, text.data(), text.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  // Rendering uses the extension list got from the parser, so the parser is freed only afterwards.
  std::string html = take(ruvo_render_html(doc, options, ruvo_parser_get_syntax_extensions(parser)));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return html;
}

}  // namespace ruvo_fuzz

#endif
