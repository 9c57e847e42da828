// The raw HTML filter: refuses pieces that begin with a start or end tag of
// an element that can take over the rest of a page.
#include <stddef.h>
#include <string.h>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

static const char *const blacklist[] = {
    "title", "textarea", "style", "xmp", "iframe", "noembed", "noframes", "script", "plaintext",
    nullptr,
};

// Whether `tag` opens or closes the element `name`. A name followed by '/'
// counts whatever comes next: browsers read '<script/src=x>' as a script tag.
static bool is_tag(const unsigned char *tag, size_t length, const char *name) {
  size_t i = tag[1] == '/' ? 2 : 1;
  if (!ruvo_starts_with_nocase(tag + i, length - i, name)) return false;
  i += strlen(name);
  if (i == length) return false;
  return ruvo_isspace((char)tag[i]) || tag[i] == '>' || tag[i] == '/';
}

static int filter(ruvo_syntax_extension *, const unsigned char *tag, size_t length) {
  if (length <= 2 || tag[0] != '<') return 1;
  for (const char *const *name = blacklist; *name; ++name)
    if (is_tag(tag, length, *name)) return 0;
  return 1;
}

extern "C" RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_tagfilter_extension(void) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("tagfilter");
  ruvo_syntax_extension_set_html_filter_func(ext, filter);
  return ext;
}
