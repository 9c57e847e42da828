// The application's render settings (ruvo_render_config) as the renderers
// read them.
#ifndef RUVO_RENDER_RENDER_CONFIG_H
#define RUVO_RENDER_RENDER_CONFIG_H

#include "ruvo-oxa-extension.h"

namespace ruvo {
class html_allowlist;
}

struct ruvo_render_config {
  int width;
  // From the default allocator, NUL-terminated; null for none.
  char *heading_id_prefix;
  ruvo_bufsize_t heading_id_prefix_len;
  ruvo_attribute_func attribute_func;
  void *attribute_data;
  ruvo_url_func url_func;
  void *url_data;
  ruvo_code_block_func code_block_func;
  void *code_block_data;
  // RUVO_OPT_SAFE_HTML's own; null for the built-in one.
  ruvo::html_allowlist *html_allowlist;
};

#endif
