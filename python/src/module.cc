// ruvo_oxa._native: Markdown to HTML and other formats, and the document
// tree, for Python.
#include <pybind11/pybind11.h>

#include <optional>

#include "convert.h"
#include "failure.h"
#include "keywords.h"
#include "text.h"
#include "tree.h"

namespace py = pybind11;
using namespace ruvo_py;

namespace {

Extensions all_extensions() {
  Extensions out;
  for (const std::string &name : extension_names()) out.push_back(find_extension(name));
  return out;
}

py::str convert_text(py::handle text, const Settings &s) {
  InputText in(text, "text");
  bool encodable;
  ruvo_error error = RUVO_ERROR_NONE;
  std::optional<OutputText> out;
  {
    py::gil_scoped_release unlocked;
    encodable = in.prepare();
    if (encodable) {
      Rendered html = convert(in.bytes().data(), in.bytes().size(), s.extensions, s.format,
                              s.options, s.width, &error);
      if (html) out.emplace(std::move(html));
    }
  }
  if (!encodable) in.raise_unencodable();
  if (!out) raise_failure(error);
  return out->to_str();
}

constexpr const char *kMarkdownDoc = R"(Convert Markdown to HTML or another format.

Arguments:
  text: the Markdown, as str or as bytes (UTF-8; invalid sequences are
    handled as the C library handles them, and any left in the output
    become U+FFFD).
  extensions: names from EXTENSIONS to attach, e.g. ("table", "autolink").
  format: 'html' (default), 'xml', 'commonmark', 'plaintext', 'latex' or 'man'.
  unsafe: pass raw HTML and dangerous URLs (javascript:, vbscript:, file:,
    data:) through to HTML; by default raw HTML becomes a comment and such
    URLs are emptied.
  sourcepos: add source positions (data-sourcepos in HTML, sourcepos in XML).
  hardbreaks: render soft line breaks as hard line breaks.
  width: column to wrap commonmark, plaintext, latex and man output at; 0
    (default) does not wrap.
  nobreaks: render soft line breaks as spaces.
  validate_utf8: replace invalid UTF-8 in the input with U+FFFD before parsing.

All arguments but text are keywords. The Python lock is released while
parsing and rendering. TypeError for a value of the wrong type, ValueError
naming the valid choices for an unknown extension, format or option;
MemoryError when the library runs out of memory, ValueError when a line or
the output would pass its size limit (2 GiB).)";

}  // namespace

PYBIND11_MODULE(_native, m) {
  register_extensions();
  static const Extensions every_extension = all_extensions();

  m.doc() =
      "CommonMark parser and renderer with tables, strikethrough, autolinks and a tag filter.";
  m.attr("__version__") = ruvo_version_string();
  py::tuple names(every_extension.size());
  for (size_t i = 0; i < every_extension.size(); ++i)
    names[i] = py::str(ruvo_syntax_extension_get_name(every_extension[i]));
  m.attr("EXTENSIONS") = names;
  py::tuple formats(std::size(kFormats));
  for (size_t i = 0; i < std::size(kFormats); ++i) formats[i] = py::str(kFormats[i].name);
  m.attr("FORMATS") = formats;

  bind_tree(m);

  m.def(
      "markdown",
      [](py::handle text, py::kwargs kwargs) {
        Settings s;
        read_keywords(kwargs, kExtensions | kOutput | kRenderFlags | kParseFlags, "markdown", s);
        return convert_text(text, s);
      },
      py::arg("text"), kMarkdownDoc);

  m.def(
      "extended",
      [](py::handle text, py::kwargs kwargs) {
        Settings s;
        s.extensions = every_extension;
        read_keywords(kwargs, kOutput | kRenderFlags | kParseFlags, "extended", s);
        return convert_text(text, s);
      },
      py::arg("text"),
      R"(Convert Markdown like markdown(), with every extension of EXTENSIONS attached.

Takes the same arguments as markdown() but extensions.)");

  m.def(
      "parse",
      [](py::handle text, py::kwargs kwargs) {
        Settings s;
        read_keywords(kwargs, kExtensions | kRenderFlags | kParseFlags, "parse", s);
        InputText in(text, "text");
        bool encodable;
        ruvo_error error = RUVO_ERROR_NONE;
        ruvo_node *root = nullptr;
        {
          py::gil_scoped_release unlocked;
          encodable = in.prepare();
          if (encodable)
            root = parse(in.bytes().data(), in.bytes().size(), s.extensions, s.options, &error);
        }
        if (!encodable) in.raise_unencodable();
        if (root == nullptr) raise_failure(error);
        return document_object(std::make_shared<DocState>(root, s.extensions, s.options));
      },
      py::arg("text"),
      R"(Parse Markdown into a Document, whose tree can be walked, edited and rendered.

Arguments:
  text: the Markdown, as str or bytes (see markdown()).
  extensions: names from EXTENSIONS to attach.
  unsafe, sourcepos, hardbreaks, nobreaks: bool, the defaults of
    Document.render() (see markdown() for their meaning).
  validate_utf8: replace invalid UTF-8 in the input with U+FFFD.

All arguments but text are keywords. The Python lock is released while
parsing. TypeError for a value of the wrong type, ValueError naming the
valid choices for an unknown extension or option.)");
}
