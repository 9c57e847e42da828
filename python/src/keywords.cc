#include "keywords.h"

#include <limits.h>

#include <string>

namespace py = pybind11;

namespace ruvo_py {

namespace {

struct Flag {
  const char *name;
  int bit;
  Accepts group;
};

constexpr Flag kFlags[] = {
    {"unsafe", RUVO_OPT_UNSAFE, kRenderFlags},
    {"sourcepos", RUVO_OPT_SOURCEPOS, kRenderFlags},
    {"hardbreaks", RUVO_OPT_HARDBREAKS, kRenderFlags},
    {"nobreaks", RUVO_OPT_NOBREAKS, kRenderFlags},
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

std::string valid_keywords(unsigned accepts) {
  std::vector<std::string> names;
  if (accepts & kExtensions) names.emplace_back("extensions");
  if (accepts & kOutput) {
    names.emplace_back("format");
    names.emplace_back("width");
  }
  for (const Flag &f : kFlags)
    if (accepts & f.group) names.emplace_back(f.name);
  return join(names);
}

Extensions read_extensions(py::handle value) {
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
    out.push_back(ext);
  }
  return out;
}

Format read_format(py::handle value) {
  if (!PyUnicode_Check(value.ptr()))
    throw py::type_error("format must be str, not " + type_name(value));
  std::string name = value.cast<std::string>();
  std::vector<std::string> names;
  for (const FormatName &f : kFormats) {
    if (name == f.name) return f.value;
    names.emplace_back(f.name);
  }
  throw py::value_error("unknown format '" + name + "'; valid: " + join(names));
}

int read_width(py::handle value) {
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
    throw py::type_error("width must be int, not " + type_name(value));
  int overflow = 0;
  long long width = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow || width < 0 || width > INT_MAX)
    throw py::value_error("width must be between 0 and " + std::to_string(INT_MAX));
  return (int)width;
}

}  // namespace

void read_keywords(const py::kwargs &kwargs, unsigned accepts, const char *function,
                   Settings &settings) {
  for (auto item : kwargs) {
    std::string key = item.first.cast<std::string>();
    py::handle value = item.second;
    if ((accepts & kExtensions) && key == "extensions") {
      settings.extensions = read_extensions(value);
      continue;
    }
    if ((accepts & kOutput) && key == "format") {
      settings.format = read_format(value);
      continue;
    }
    if ((accepts & kOutput) && key == "width") {
      settings.width = read_width(value);
      continue;
    }
    const Flag *flag = nullptr;
    for (const Flag &f : kFlags)
      if ((accepts & f.group) && key == f.name) flag = &f;
    if (flag == nullptr)
      throw py::value_error(std::string("unknown option '") + key + "' for " + function +
                            "(); valid: " + valid_keywords(accepts));
    if (!PyBool_Check(value.ptr()))
      throw py::type_error(key + " must be bool, not " + type_name(value));
    if (value.ptr() == Py_True)
      settings.options |= flag->bit;
    else
      settings.options &= ~flag->bit;
  }
}

}  // namespace ruvo_py
