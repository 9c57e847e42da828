// Rendering for Python: a text in one call or a parsed document, with
// Python callables as the HTML hooks.
#ifndef RUVO_PY_RENDER_H
#define RUVO_PY_RENDER_H

#include <pybind11/pybind11.h>

#include <memory>

#include "document.h"
#include "keywords.h"

namespace ruvo_py {

// Parses and renders `text` (str or bytes) as `settings` say.
pybind11::str convert_text(pybind11::handle text, const Settings &settings);
// Parses `text` into a document, whose render defaults are the render
// options of `settings`.
std::shared_ptr<DocState> parse_text(pybind11::handle text, const Settings &settings);
// Renders the document as it stands, as `settings` say.
pybind11::str render_document(const std::shared_ptr<DocState> &doc, const Settings &settings);

}  // namespace ruvo_py

#endif
