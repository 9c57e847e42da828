// Complete documents around the output of the HTML, LaTeX and man renderers
// (RUVO_OPT_STANDALONE).
#ifndef RUVO_RENDER_STANDALONE_H
#define RUVO_RENDER_STANDALONE_H

#include "ruvo-oxa-extension.h"

namespace ruvo {

// Appends what goes before and after the HTML of `root`.
void append_html_head(ruvo_strbuf *out, ruvo_node *root);
void append_html_tail(ruvo_strbuf *out);

enum class text_document { latex, man };

// `body`, the output of the renderer for `kind` for `root` (default
// allocator), as a complete document when `options` ask for one: the body
// itself, or a new string after freeing it.
char *complete_text_document(ruvo_node *root, int options, text_document kind, char *body);

}  // namespace ruvo

#endif
