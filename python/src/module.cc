// ruvo_oxa._native: Markdown to HTML and other formats, and the document
// tree, for Python.
#include <pybind11/pybind11.h>

#include <exception>
#include <new>
#include <string>

#include "convert.h"
#include "keywords.h"
#include "render.h"
#include "tree.h"

namespace py = pybind11;
using namespace ruvo_py;

namespace {

// Looks each registered name up again to get its pointer, keeping registration order. It needs
// register_extensions to have run.
Extensions all_extensions() {
  Extensions out;
  for (const std::string &name : extension_names()) out.push_back(find_extension(name));
  return out;
}

constexpr const char *kMarkdownDoc = R"(markdown($module, text, **options)
--

Convert Markdown to HTML or another format.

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

constexpr const char *kExtendedDoc = R"(extended($module, text, **options)
--

Convert Markdown like markdown(), with every extension of EXTENSIONS attached.

Takes the same arguments as markdown() but extensions.)";

// A function that converts text in one call, and what it starts from.
struct Converter {
  const char *name;
  // The groups of keywords that read_keywords lets through for this function; they also decide
  // what its error message lists as valid.
  unsigned accepts;
  // Made once the extensions are registered; never freed, as the module is
  // never unloaded.
  const Settings *defaults;
};

// This object is a template argument of convert_call, so it needs static storage. It is not const
// because module initialisation fills in `defaults` later.
Converter markdown_function{"markdown", kExtensions | kOutput | kRenderFlags | kParseFlags | kHooks,
                            nullptr};
// Without kExtensions, an `extensions` keyword is refused as an unknown option; the defaults bring
// the extensions instead.
Converter extended_function{"extended", kOutput | kRenderFlags | kParseFlags | kHooks, nullptr};

// Sets the Python error that pybind11 would raise for the exception being
// handled.
void set_python_error() {
  // Rethrows the current exception to sort it by type, so this may only be called from inside a
  // catch block: a bare throw with nothing in flight ends the process. The specific types must
  // stay ahead of std::exception, their base, or a ValueError would reach Python as a
  // RuntimeError.
  try {
    throw;
  } catch (py::error_already_set &e) {
    e.restore();
  } catch (const py::builtin_exception &e) {
    e.set_error();
  } catch (const std::bad_alloc &) {
    PyErr_NoMemory();
  } catch (const std::exception &e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown error");
  }
}

// The text of a call, given by position or as `text`, and its other
// keywords.
py::handle bind_arguments(const Converter &f, PyObject *const *args, Py_ssize_t nargs,
                          PyObject *kwnames, py::kwargs &kwargs) {
  // nargs counts positional arguments only; the values of keywords follow them in `args`.
  if (nargs > 1)
    throw py::type_error(std::string(f.name) + "() takes 1 positional argument but " +
                         std::to_string(nargs) + " were given");
  // A null handle means not given. The tests of `text` below look at the pointer and not at Python
  // truth, so an empty str counts as given.
  py::handle text = nargs == 1 ? args[0] : nullptr;
  Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t i = 0; i < keywords; ++i) {
    // Names are in `kwnames` and values start at args[nargs]. For markdown("x", width=80), nargs
    // is 1, kwnames is ("width",) and the 80 is args[1].
    py::handle key = PyTuple_GET_ITEM(kwnames, i), value = args[nargs + i];
    if (PyUnicode_CompareWithASCIIString(key.ptr(), "text") != 0) {
      kwargs[key] = value;
    } else if (text) {
      // Reached when the text was given by position and again by name, as in markdown("x",
      // text="y").
      throw py::type_error(std::string(f.name) + "() got multiple values for argument 'text'");
    } else {
      text = value;
    }
  }
  if (!text) throw py::type_error(std::string(f.name) + "() missing required argument 'text'");
  // The handle is borrowed: the interpreter's argument array keeps the object alive until the call
  // returns.
  return text;
}

// The calls that programs make once per document, often from many threads:
// they take their arguments as the interpreter passes them, and a call with
// the text alone starts from the function's defaults as they are, so that a
// call holds the Python lock for as short a time as it can.
template <Converter &f>
PyObject *convert_call(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
  // The interpreter calls this function directly, without pybind11's dispatcher, so no C++
  // exception may leave it.
  try {
    // The interpreter passes a null kwnames when there are no keywords. This path builds no dict
    // and copies no Settings; release() hands the new reference to the interpreter, which then
    // owns it.
    if (nargs == 1 && kwnames == nullptr) return convert_text(args[0], *f.defaults).release().ptr();
    py::kwargs kwargs;
    py::handle text = bind_arguments(f, args, nargs, kwnames, kwargs);
    // A copy, because the defaults are shared by every call of the function: a keyword written
    // into them would carry over to later calls. For extended, the copy already holds the
    // extensions.
    Settings s = *f.defaults;
    read_keywords(kwargs, f.accepts, f.name, s);
    return convert_text(text, s).release().ptr();
  } catch (...) {
    set_python_error();
    // Null together with a pending Python error is how a C function tells the interpreter that it
    // raised.
    return nullptr;
  }
}

// The function objects made from this table keep pointers into it, so it must have static storage.
// The METH flags tell the interpreter to use the real four-argument signature, which is why the
// cast to PyCFunction is never called as such. The null entry ends the table.
PyMethodDef convert_methods[] = {
    {"markdown", (PyCFunction)(void (*)())convert_call<markdown_function>,
     METH_FASTCALL | METH_KEYWORDS, kMarkdownDoc},
    {"extended", (PyCFunction)(void (*)())convert_call<extended_function>,
     METH_FASTCALL | METH_KEYWORDS, kExtendedDoc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PYBIND11_MODULE(_native, m) {
  // Comes first because the lookups of extensions that follow work on the registered ones.
  register_extensions();
  const Extensions every_extension = all_extensions();

  m.doc() =
      "CommonMark parser and renderer with tables, strikethrough, autolinks and a tag filter.";
  m.attr("__version__") = ruvo_version_string();
  py::tuple names(every_extension.size());
  for (size_t i = 0; i < every_extension.size(); ++i)
    names[i] = py::str(ruvo_syntax_extension_get_name(every_extension[i]));
  // The tuple follows registration order, the same order in which extended attaches the
  // extensions.
  m.attr("EXTENSIONS") = names;
  py::tuple formats(std::size(kFormats));
  for (size_t i = 0; i < std::size(kFormats); ++i) formats[i] = py::str(kFormats[i].name);
  m.attr("FORMATS") = formats;

  bind_tree(m);

  // convert_call dereferences `defaults` without a test, so both functions get theirs before they
  // are added to the module. A Settings holds references to Python's None, so it is made here,
  // where the interpreter is running and the Python lock is held, and not as a static object.
  markdown_function.defaults = new Settings();
  // Kept as a non-const pointer just long enough to add the extensions; through the Converter it
  // can only be read.
  Settings *extended_defaults = new Settings();
  extended_defaults->extensions = every_extension;
  extended_function.defaults = extended_defaults;
  // Adds the functions through the C API so that calls skip pybind11's argument handling. A
  // negative result means that a Python error is already set, which is passed on.
  if (PyModule_AddFunctions(m.ptr(), convert_methods) < 0) throw py::error_already_set();

  m.def(
      "parse",
      [](py::handle text, py::kwargs kwargs) {
        // Starts from plain defaults on each call, with no extensions attached unless the keywords
        // name some.
        Settings s;
        // kOutput and kHooks are left out, so format, width, title, url, attributes and highlight
        // raise ValueError here. The render flags are accepted because the document keeps them as
        // the starting point for its renders.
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
