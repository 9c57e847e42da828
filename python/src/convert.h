// The calls into the C library that parse and render: everything the module
// asks of a parser or a renderer lives here, so that the rest of the binding
// sees only documents and strings.
#ifndef RUVO_PY_CONVERT_H
#define RUVO_PY_CONVERT_H

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "ruvo-oxa.h"

namespace ruvo_py {

struct FormatName {
  const char *name;
  ruvo_format value;
};

inline constexpr FormatName kFormats[] = {
    {"html", RUVO_FORMAT_HTML},
    {"xml", RUVO_FORMAT_XML},
    {"commonmark", RUVO_FORMAT_COMMONMARK},
    {"plaintext", RUVO_FORMAT_PLAINTEXT},
    {"latex", RUVO_FORMAT_LATEX},
    {"man", RUVO_FORMAT_MAN},
};

using Extensions = std::vector<ruvo_syntax_extension *>;

// Registers the library's extensions; call once, before any other function.
void register_extensions();
// The names of the registered extensions, in registration order.
std::vector<std::string> extension_names();
// A registered extension by name, or nullptr.
ruvo_syntax_extension *find_extension(const std::string &name);

struct FreeChars {
  void operator()(char *p) const { free(p); }
};
// Output of a renderer, NUL-terminated.
using Rendered = std::unique_ptr<char, FreeChars>;

// The HTML hooks of a render and the pointer they are handed; any may be
// missing.
struct Hooks {
  ruvo_attribute_func attributes = nullptr;
  ruvo_url_func url = nullptr;
  ruvo_code_block_func code_block = nullptr;
  void *user_data = nullptr;
};

// Everything a render takes.
struct Output {
  ruvo_format format = RUVO_FORMAT_HTML;
  int options = RUVO_OPT_DEFAULT;
  int width = 0;
  std::string heading_id_prefix;
  Hooks hooks;
};

// The calls below need no Python lock. When the library fails (it ran out
// of memory, or a buffer would pass its size limit) they return nullptr and
// put the reason in *error.

// The document of `len` bytes with `extensions` attached; the caller frees
// it with ruvo_node_free.
ruvo_node *parse(const char *text, size_t len, const Extensions &extensions, int options,
                 ruvo_error *error);
// `doc` as `output` says, with the extensions it was parsed with.
Rendered render(ruvo_node *doc, const Output &output, ruvo_error *error);
// Parses with `extensions` and renders in one call of the library.
Rendered convert(const char *text, size_t len, const Extensions &extensions,
                 const Output &output, ruvo_error *error);

}  // namespace ruvo_py

#endif
