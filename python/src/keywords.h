// The keyword arguments of markdown, extended, parse and Document.render:
// which each takes, their types, and the options they stand for.
#ifndef RUVO_PY_KEYWORDS_H
#define RUVO_PY_KEYWORDS_H

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "convert.h"

namespace ruvo_py {

// The Python callables given as hooks; None where not given.
struct Callables {
  pybind11::object url = pybind11::none();
  pybind11::object attributes = pybind11::none();
  pybind11::object highlight = pybind11::none();
};

struct Settings {
  Extensions extensions;
  Output output;
  // Of the standalone output; none: the document's first heading.
  std::optional<std::string> title;
  Callables callables;
};

// Groups of keywords a call may take.
enum Accepts : unsigned {
  kExtensions = 1 << 0,
  kOutput = 1 << 1,       // format, width and title
  kRenderFlags = 1 << 2,  // unsafe, sourcepos, hardbreaks, nobreaks, heading_ids, ...
  kParseFlags = 1 << 3,   // validate_utf8
  kHooks = 1 << 4,        // url, attributes, highlight
};

// Reads `kwargs` into `settings` (whose options the flags given set or
// clear). TypeError for a value of the wrong type, ValueError naming the
// valid choices for an unknown keyword, extension or format.
void read_keywords(const pybind11::kwargs &kwargs, unsigned accepts, const char *function,
                   Settings &settings);

}  // namespace ruvo_py

#endif
