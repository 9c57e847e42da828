// The HTML renderer's calls of the application's hooks (ruvo_render_config):
// attributes on start tags, link and image destinations, code blocks.
#ifndef RUVO_RENDER_HTML_HOOKS_H
#define RUVO_RENDER_HTML_HOOKS_H

#include "core/html_escape.h"
#include "render/render_config.h"
#include "ruvo-oxa-extension.h"

namespace ruvo {

// The hooks are rare next to the links and headings that go without: the
// calls are kept out of line and out of the renderer's hot paths.

// Appends the attributes that the attribute hook of `config` (which may be
// null) adds to the start tag of `node`; `own` lists, space-separated, the
// names the tag has already.
[[gnu::cold]] void hook_attributes(const ruvo_render_config *config, ruvo_strbuf *out,
                                   ruvo_node *node, int options, const char *own);

// Puts in `result` the URL to write for `url`, a URL of `node` (a link or
// image destination, or an attribute of raw HTML), as the URL hook of
// `config` (which must be set) keeps or replaces it; false when the hook
// refuses it. The caller makes the safety checks, before and after.
[[gnu::cold]] bool hook_url(const ruvo_render_config *config, ruvo_node *node,
                            const ruvo_chunk &url, ruvo_strbuf *result);

// Moves `*url` to the URL to write for it, as the URL hook of `config`
// (which may be null) leaves it; false when it is to be left out: refused
// by the hook, or dangerous when `check`, before the hook sees it or after
// it replaced it. A replacement lies in `scratch`.
inline bool checked_url(const ruvo_render_config *config, ruvo_node *node, bool check,
                        ruvo_chunk *url, ruvo_strbuf *scratch) {
  bool hooked = !(config && config->url_func);
  for (;;) {
    if (url->len > 0 && check && is_dangerous_url(url->data, url->len)) return false;
    if (hooked) return true;
    hooked = true;
    if (!hook_url(config, node, *url, scratch)) return false;
    *url = ruvo_chunk{scratch->ptr, scratch->size, 0};
  }
}

// Appends what the code-block hook of `config` returns for the inside of
// the code element of `node`; false when there is no hook or it declined.
[[gnu::cold]] bool hook_code_block(const ruvo_render_config *config, ruvo_strbuf *out,
                                   ruvo_node *node);

}  // namespace ruvo

#endif
