// ruvo_oxa._native: Markdown to HTML and other formats, and the document
// tree, for Python.
#include <pybind11/pybind11.h>

#include "convert.h"
#include "keywords.h"
#include "render.h"
#include "tree.h"

namespace py = pybind11;
using namespace ruvo_py;

namespace {

Extensions all_extensions() {
  Extensions out;
  for (const std::string &name : extension_names()) out.push_back(find_extension(name));
  return out;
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
  heading_ids: True gives every heading (HTML and XML) an id made from its
    text: lower-cased, characters but letters, digits, marks, spaces, '-'
    and '_' removed, spaces turned into '-', repeats made unique with -1,
    -2, ...; a str gives them with that prefix, e.g. 'user-content-'.
  escape_html: write raw HTML, inline and block, as escaped text.
  safe_html: let raw HTML on the built-in allowlist through, re-written from
    its parsed form, and neutralise the rest (wins over unsafe for raw HTML).
  standalone: write a complete document (HTML page, LaTeX article, man page)
    rather than a fragment.
  title: the title of standalone output (str); None (default) takes the
    text of the first heading.
  url: a callable given each link and image destination (str) that passed
    the safety check; it returns the URL to write (str), or None to refuse
    it (an empty href or src). HTML only, as are the next two.
  attributes: a callable given the element ('a', 'img', 'h1'..'h6', 'pre',
    'th', 'td') and its Node, which returns attributes to add to it, as a
    dict or an iterable of (name, value) pairs of str, or None. The renderer
    escapes the values and keeps its own attributes (href, src, alt, title,
    align, the heading id, data-sourcepos; in safe mode also on...), which
    raise ValueError.
  highlight: a callable given the info string and the code of each code
    block (str, str), which returns the HTML to write inside <pre><code>
    (trusted: written as it is, also in safe mode) or None to have the code
    escaped.

All arguments but text are keywords. The Python lock is released while
parsing and rendering, and taken again for each call of a callable. The
first exception a callable raises (or TypeError for a result of the wrong
type) ends the callables' calls and is raised from this call. TypeError for
a value of the wrong type, ValueError naming the valid choices for an
unknown extension, format or option; MemoryError when the library runs out
of memory, ValueError when a line or the output would pass its size limit
(2 GiB).)";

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
        read_keywords(kwargs, kExtensions | kOutput | kRenderFlags | kParseFlags | kHooks,
                      "markdown", s);
        return convert_text(text, s);
      },
      py::arg("text"), kMarkdownDoc);

  m.def(
      "extended",
      [](py::handle text, py::kwargs kwargs) {
        Settings s;
        s.extensions = every_extension;
        read_keywords(kwargs, kOutput | kRenderFlags | kParseFlags | kHooks, "extended", s);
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
        return document_object(parse_text(text, s));
      },
      py::arg("text"),
      R"(Parse Markdown into a Document, whose tree can be walked, edited and rendered.

Arguments:
  text: the Markdown, as str or bytes (see markdown()).
  extensions: names from EXTENSIONS to attach.
  unsafe, sourcepos, hardbreaks, nobreaks, heading_ids, escape_html, safe_html,
    standalone: the defaults of Document.render() (see markdown() for their
    meaning).
  validate_utf8: replace invalid UTF-8 in the input with U+FFFD.

All arguments but text are keywords. The Python lock is released while
parsing. TypeError for a value of the wrong type, ValueError naming the
valid choices for an unknown extension or option.)");
}
