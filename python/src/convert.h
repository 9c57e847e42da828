// The calls into the C library that parse and render: everything the module
// asks of a parser lives here, so that the rest of the binding sees only
// documents and strings.
#ifndef RUVO_PY_CONVERT_H
#define RUVO_PY_CONVERT_H

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "ruvo-oxa.h"

namespace ruvo_py {

enum class Format { html, xml, commonmark, plaintext, latex, man };

struct FormatName {
  const char *name;
  Format value;
};

inline constexpr FormatName kFormats[] = {
    {"html", Format::html},           {"xml", Format::xml},     {"commonmark", Format::commonmark},
    {"plaintext", Format::plaintext}, {"latex", Format::latex}, {"man", Format::man},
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

// The calls below need no Python lock. When the library fails (it ran out
// of memory, or a buffer would pass its size limit) they return nullptr and
// put the reason in *error.

// The document of `len` bytes with `extensions` attached; the caller frees
// it with ruvo_node_free.
ruvo_node *parse(const char *text, size_t len, const Extensions &extensions, int options,
                 ruvo_error *error);
// `doc` as `format`; `extensions` are the ones it was parsed with, whose HTML
// filters apply.
Rendered render(ruvo_node *doc, const Extensions &extensions, Format format, int options, int width,
                ruvo_error *error);
// parse and render in one go.
Rendered convert(const char *text, size_t len, const Extensions &extensions, Format format,
                 int options, int width, ruvo_error *error);

}  // namespace ruvo_py

#endif
