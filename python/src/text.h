// Markdown in and rendered text out, between Python objects and UTF-8. The
// conversions that take time run without the Python lock, so that threads
// converting documents do not wait on each other for them.
#ifndef RUVO_PY_TEXT_H
#define RUVO_PY_TEXT_H

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <string_view>

#include "convert.h"

namespace ruvo_py {

// The UTF-8 of a str, or the bytes of a bytes object. The object must live
// as long as this.
class InputText {
 public:
  // TypeError for anything but str and bytes.
  InputText(pybind11::handle text, const char *what);
  // Encodes a str that is not ASCII; false when UTF-8 cannot hold it (lone
  // surrogates). Needs no Python lock: it only reads the immutable str.
  bool prepare();
  std::string_view bytes() const { return view_; }
  // Frees the encoding, once bytes() is no longer needed. Needs no Python
  // lock.
  void release() { encoded_.reset(); }
  // Raises the UnicodeEncodeError of a str that prepare() refused.
  [[noreturn]] void raise_unencodable() const;

 private:
  PyObject *object_;
  std::string_view view_;
  int kind_ = 0;  // of a str that needs encoding
  const void *data_ = nullptr;
  size_t length_ = 0;
  std::unique_ptr<char[]> encoded_;
};

// Rendered UTF-8 on its way to a str.
class OutputText {
 public:
  // Measures the text and, unless it is ASCII or large, decodes it into the
  // code units of its str. Needs no Python lock.
  explicit OutputText(Rendered text);
  // The str. Byte sequences that are not UTF-8 (the library passes them
  // through from bytes input) become U+FFFD.
  pybind11::str to_str();

 private:
  Rendered text_;  // freed once decoded
  std::unique_ptr<char[]> units_;  // the decoded code units, if any
  size_t size_;
  size_t chars_ = 0;
  uint32_t max_char_ = 0;
  bool valid_ = true;
  bool fill_unlocked_ = false;
};

// A C string from the library as a str, bad bytes as U+FFFD (short strings:
// no lock juggling).
pybind11::str short_str(const char *text);

}  // namespace ruvo_py

#endif
