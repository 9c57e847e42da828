// The renderers that take the application's render settings, for the calls
// that choose a format (render.cc).
#ifndef RUVO_RENDER_RENDERERS_H
#define RUVO_RENDER_RENDERERS_H

#include "ruvo-oxa-extension.h"

namespace ruvo {

struct raw_html_tally;

// ruvo_render_html and ruvo_render_html_to with `config` (null: none);
// with RUVO_OPT_SAFE_HTML, `tally` (may be null) receives what the
// allowlist filter did.
char *render_html(ruvo_node *root, int options, ruvo_llist *extensions,
                  const ruvo_render_config *config, raw_html_tally *tally = nullptr);
int render_html_to(ruvo_node *root, int options, ruvo_llist *extensions,
                   const ruvo_render_config *config, ruvo_write_func write, void *userdata);
// ruvo_render_xml with the heading id prefix of `config` (null: none).
char *render_xml(ruvo_node *root, int options, const ruvo_render_config *config);

}  // namespace ruvo

#endif
