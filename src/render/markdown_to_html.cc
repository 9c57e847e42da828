// The one-call conversion: parse without extensions, render, free the tree.
#include "ruvo-oxa.h"

extern "C" char *ruvo_markdown_to_html(const char *text, size_t len, int options) {
  ruvo_node *doc = ruvo_parse_document(text, len, options);
  if (doc == nullptr) return nullptr;
  char *html = ruvo_render_html(doc, options, nullptr);
  ruvo_node_free(doc);
  return html;
}
