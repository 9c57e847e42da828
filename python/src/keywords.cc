/*
 * Turns Python keyword arguments into a Settings, checking the type and range of values before
 * they reach the C library. read_keywords takes the keywords one at a time, tries the groups that
 * the call accepts, and passes each value to a small reader or treats it as an on/off flag. Values
 * are laid over what the Settings already holds, so defaults survive for keywords that are not
 * given. Failures leave as C++ exceptions that stand for Python errors, and the Python lock must
 * be held throughout.
 */
#include "keywords.h"

#include <limits.h>

#include <iterator>
#include <string>

namespace py = pybind11;

namespace ruvo_py {

namespace {

// A keyword that is strictly bool: True sets `bit` in the options and False clears it. It is known
// only to calls whose accepted groups include `group`.
struct Flag {
  const char *name;
  int bit;
  Accepts group;
};

// heading_ids is not in this table because it may also be a str; it has its own reader and is
// added by hand in valid_keywords.
constexpr Flag kFlags[] = {
    {"unsafe", RUVO_OPT_UNSAFE, kRenderFlags},
    {"sourcepos", RUVO_OPT_SOURCEPOS, kRenderFlags},
    {"hardbreaks", RUVO_OPT_HARDBREAKS, kRenderFlags},
    {"nobreaks", RUVO_OPT_NOBREAKS, kRenderFlags},
    {"escape_html", RUVO_OPT_ESCAPE_HTML, kRenderFlags},
    {"safe_html", RUVO_OPT_SAFE_HTML, kRenderFlags},
    {"standalone", RUVO_OPT_STANDALONE, kRenderFlags},
    {"validate_utf8", RUVO_OPT_VALIDATE_UTF8, kParseFlags},
};

std::string type_name(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

std::string join(const std::vector<std::string> &names) {
  std::string out;
  for (const std::string &n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

constexpr const char *kHookNames[] = {"url", "attributes", "highlight"};

// Builds the list for the unknown-option message. It repeats the choices of read_keywords by hand
// except for the flags, so a keyword added there needs an entry here to be listed.
std::string valid_keywords(unsigned accepts) {
  std::vector<std::string> names;
  if (accepts & kExtensions) names.emplace_back("extensions");
  if (accepts & kOutput) {
    names.emplace_back("format");
    names.emplace_back("width");
    names.emplace_back("title");
  }
  if (accepts & kRenderFlags) names.emplace_back("heading_ids");
  for (const Flag &f : kFlags)
    if (accepts & f.group) names.emplace_back(f.name);
  if (accepts & kHooks) names.insert(names.end(), std::begin(kHookNames), std::end(kHookNames));
  return join(names);
}

// A str as the library takes it: UTF-8 without NUL characters.
std::string c_text(py::handle value, const std::string &what) {
  if (!PyUnicode_Check(value.ptr()))
    throw py::type_error(what + " must be str, not " + type_name(value));
  Py_ssize_t size;
  const char *utf8 = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
  // A str with lone surrogates has no UTF-8 form; Python has then set the error that is passed on
  // here.
  if (utf8 == nullptr) throw py::error_already_set();
  // Copied with its explicit size, so that a NUL inside is kept and found below. Read as a C
  // string, "a\0b" would end after "a".
  std::string out(utf8, (size_t)size);
  if (out.find('\0') != std::string::npos)
    throw py::value_error(what + " must not contain NUL characters");
  return out;
}

// heading_ids: True for ids, a str for ids with that prefix, False for none.
void read_heading_ids(py::handle value, Output &output) {
  // Cleared first so that a bool also drops a prefix the settings started with: over
  // "user-content-", True gives ids without a prefix. An empty str has the same effect as True.
  output.heading_id_prefix.clear();
  if (PyUnicode_Check(value.ptr())) {
    output.heading_id_prefix = c_text(value, "the heading_ids prefix");
    output.options |= RUVO_OPT_HEADING_IDS;
  } else if (PyBool_Check(value.ptr())) {
    if (value.ptr() == Py_True)
      output.options |= RUVO_OPT_HEADING_IDS;
    else
      output.options &= ~RUVO_OPT_HEADING_IDS;
  } else {
    throw py::type_error("heading_ids must be bool or str, not " + type_name(value));
  }
}

// A hook: a callable, or None for none.
py::object read_hook(py::handle value, const std::string &key) {
  if (!value.is_none() && !PyCallable_Check(value.ptr()))
    throw py::type_error(key + " must be callable or None, not " + type_name(value));
  // Takes a reference of its own, so the callable stays alive independently of the keyword dict.
  return py::reinterpret_borrow<py::object>(value);
}

Extensions read_extensions(py::handle value) {
  // str and bytes are iterable too, so they are refused by name: "table" would otherwise be read
  // as the extensions "t", "a", "b" and so on.
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) ||
      !py::isinstance<py::iterable>(value))
    throw py::type_error("extensions must be an iterable of extension names, not " +
                         type_name(value));
  Extensions out;
  for (py::handle item : value) {
    if (!PyUnicode_Check(item.ptr()))
      throw py::type_error("extension names must be str, not " + type_name(item));
    std::string name = item.cast<std::string>();
    ruvo_syntax_extension *ext = find_extension(name);
    if (ext == nullptr)
      throw py::value_error("unknown extension '" + name + "'; valid: " + join(extension_names()));
    // The order and any repeats are kept as the caller gave them.
    out.push_back(ext);
  }
  return out;
}

ruvo_format read_format(py::handle value) {
  if (!PyUnicode_Check(value.ptr()))
    throw py::type_error("format must be str, not " + type_name(value));
  std::string name = value.cast<std::string>();
  // Collected only for the error message; by the time the loop ends without a match it holds each
  // format name.
  std::vector<std::string> names;
  for (const FormatName &f : kFormats) {
    if (name == f.name) return f.value;
    names.emplace_back(f.name);
  }
  throw py::value_error("unknown format '" + name + "'; valid: " + join(names));
}

int read_width(py::handle value) {
  // In Python bool is a subclass of int, so without the second test width=True would pass as 1.
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
    throw py::type_error("width must be int, not " + type_name(value));
  int overflow = 0;
  long long width = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // An int beyond long long, such as 2**70, sets `overflow` without raising a Python error. One
  // that fits, such as 2**40, is stopped by the INT_MAX test, so the cast below cannot change the
  // value.
  if (overflow || width < 0 || width > INT_MAX)
    throw py::value_error("width must be between 0 and " + std::to_string(INT_MAX));
  return (int)width;
}

}  // namespace

void read_keywords(const py::kwargs &kwargs, unsigned accepts, const char *function,
                   Settings &settings) {
  // A keyword whose group is not accepted falls through each test to the unknown-option error.
  // When a value is refused, the keywords before it have already been stored, so `settings` should
  // be one that the caller can throw away.
  for (auto item : kwargs) {
    std::string key = item.first.cast<std::string>();
    py::handle value = item.second;
    if ((accepts & kExtensions) && key == "extensions") {
      settings.extensions = read_extensions(value);
      continue;
    }
    if ((accepts & kOutput) && key == "format") {
      settings.output.format = read_format(value);
      continue;
    }
    if ((accepts & kOutput) && key == "width") {
      settings.output.width = read_width(value);
      continue;
    }
    if ((accepts & kOutput) && key == "title") {
      if (value.is_none())
        settings.title.reset();
      else
        settings.title = c_text(value, "title");
      continue;
    }
    if ((accepts & kRenderFlags) && key == "heading_ids") {
      read_heading_ids(value, settings.output);
      continue;
    }
    if (accepts & kHooks) {
      Callables &c = settings.callables;
      // Any other key gives a null pointer and goes on to the flags. None as a value replaces a
      // hook that was set before.
      py::object *hook = key == "url"          ? &c.url
                         : key == "attributes" ? &c.attributes
                         : key == "highlight"  ? &c.highlight
                                               : nullptr;
      if (hook) {
        *hook = read_hook(value, key);
        continue;
      }
    }
    const Flag *flag = nullptr;
    for (const Flag &f : kFlags)
      if ((accepts & f.group) && key == f.name) flag = &f;
    if (flag == nullptr)
      throw py::value_error(std::string("unknown option '") + key + "' for " + function +
                            "(); valid: " + valid_keywords(accepts));
    if (!PyBool_Check(value.ptr()))
      throw py::type_error(key + " must be bool, not " + type_name(value));
    // PyBool_Check has left only the two singletons, so comparing pointers is enough. False is not
    // the same as leaving the keyword out: it clears a bit that the starting options had set.
    if (value.ptr() == Py_True)
      settings.output.options |= flag->bit;
    else
      settings.output.options &= ~flag->bit;
  }
}

}  // namespace ruvo_py
