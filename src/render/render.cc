// Rendering in a format chosen at run time, with the application's render
// settings.
#include <stdlib.h>
#include <string.h>

#include "render/render_config.h"
#include "render/renderers.h"

namespace {

// Sends a tree to the renderer of the requested format and returns the text or passes it to a
// write callback. HTML and XML receive the whole config, the other formats only its width, and the
// extensions matter to HTML alone. The range test relies on HTML being the first format value and
// MAN the last.
bool known_format(ruvo_format format) {
  return format >= RUVO_FORMAT_HTML && format <= RUVO_FORMAT_MAN;
}

}  // namespace

extern "C" {

char *ruvo_render(ruvo_node *root, ruvo_format format, int options, ruvo_llist *extensions,
                  const ruvo_render_config *config) {
  int width = config ? config->width : 0;
  switch (format) {
    case RUVO_FORMAT_HTML:
      return ruvo::render_html(root, options, extensions, config);
    case RUVO_FORMAT_XML:
      return ruvo::render_xml(root, options, config);
    case RUVO_FORMAT_COMMONMARK:
      return ruvo_render_commonmark(root, options, width);
    case RUVO_FORMAT_PLAINTEXT:
      return ruvo_render_plaintext(root, options, width);
    case RUVO_FORMAT_LATEX:
      return ruvo_render_latex(root, options, width);
    case RUVO_FORMAT_MAN:
      return ruvo_render_man(root, options, width);
  }
  return nullptr;
}

int ruvo_render_to(ruvo_node *root, ruvo_format format, int options, ruvo_llist *extensions,
                   const ruvo_render_config *config, ruvo_write_func write, void *userdata) {
  // Tested first, so an unknown format gives -1 even without a root or callback.
  if (!known_format(format)) return -1;
  if (format == RUVO_FORMAT_HTML)
    return ruvo::render_html_to(root, options, extensions, config, write, userdata);
  if (write == nullptr) return 0;
  if (root == nullptr) return 0;
  char *text = ruvo_render(root, format, options, extensions, config);
  if (text == nullptr) return -1;
  // The whole text goes out in one call, without its terminating NUL.
  int status = write(text, strlen(text), userdata);
  free(text);
  return status;
}

}  // extern "C"
