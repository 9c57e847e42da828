// The keyword arguments of markdown, extended, parse and Document.render:
// which each takes, their types, and the options they stand for.
#ifndef RUVO_PY_KEYWORDS_H
#define RUVO_PY_KEYWORDS_H

#include <pybind11/pybind11.h>

#include "convert.h"

namespace ruvo_py {

struct Settings {
  Extensions extensions;
  Format format = Format::html;
  int options = RUVO_OPT_DEFAULT;
  int width = 0;
};

// Groups of keywords a call may take.
enum Accepts : unsigned {
  kExtensions = 1 << 0,
  kOutput = 1 << 1,       // format and width
  kRenderFlags = 1 << 2,  // unsafe, sourcepos, hardbreaks, nobreaks
  kParseFlags = 1 << 3,   // validate_utf8
};

// Reads `kwargs` into `settings` (whose options the flags given set or
// clear). TypeError for a value of the wrong type, ValueError naming the
// valid choices for an unknown keyword, extension or format.
void read_keywords(const pybind11::kwargs &kwargs, unsigned accepts, const char *function,
                   Settings &settings);

}  // namespace ruvo_py

#endif
