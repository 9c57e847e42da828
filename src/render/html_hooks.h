// The HTML renderer's calls of the application's hooks (ruvo_render_config):
// attributes on start tags, link and image destinations, code blocks.
#ifndef RUVO_RENDER_HTML_HOOKS_H
#define RUVO_RENDER_HTML_HOOKS_H

#include "core/html_escape.h"
#include "render/render_config.h"
#include "ruvo-oxa-extension.h"

namespace ruvo {

// Appends `url` as an href or src value: nothing for a dangerous URL in
// safe mode.
inline void write_url(ruvo_strbuf *out, const unsigned char *url, ruvo_bufsize_t len,
                      int options) {
  if (len <= 0) return;
  if (!(options & RUVO_OPT_UNSAFE) && is_dangerous_url(url, len)) return;
  escape_href(out, url, len);
}

// Appends the attributes that the attribute hook of `config` (which may be
// null) adds to the start tag of `node`; `own` lists, space-separated, the
// names the tag has already.
void hook_attributes(const ruvo_render_config *config, ruvo_strbuf *out, ruvo_node *node,
                     int options, const char *own);

// Appends the href or src value for `url` of a link or image through the
// URL hook of `config`, which must be set: emptied in safe mode when
// dangerous, else given to the hook, whose result is checked again.
void hook_url(const ruvo_render_config *config, ruvo_strbuf *out, ruvo_node *node,
              const ruvo_chunk &url, int options);

// Appends what the code-block hook of `config` returns for the inside of
// the code element of `node`; false when there is no hook or it declined.
bool hook_code_block(const ruvo_render_config *config, ruvo_strbuf *out, ruvo_node *node);

}  // namespace ruvo

#endif
