#include "text.h"

#include <string.h>

#include "python_lock.h"

namespace py = pybind11;

namespace ruvo_py {

namespace {

// Whether the eight bytes at p hold ASCII code units of one width only.
template <typename Unit>
bool ascii_units(const Unit *p) {
  constexpr uint64_t kHigh = sizeof(Unit) == 1   ? 0x8080808080808080ull
                             : sizeof(Unit) == 2 ? 0xFF80FF80FF80FF80ull
                                                 : 0xFFFFFF80FFFFFF80ull;
  uint64_t w;
  memcpy(&w, p, 8);
  return (w & kHigh) == 0;
}

// Encodes code units of one width as UTF-8 into `out`, which has room for
// the longest encoding; returns the end, or nullptr at a lone surrogate.
template <typename Unit>
char *encode(const Unit *in, size_t n, char *out) {
  constexpr size_t kPerWord = 8 / sizeof(Unit);
  size_t i = 0;
  while (i < n) {
    if (n - i >= kPerWord && ascii_units(in + i)) {
      for (size_t k = 0; k < kPerWord; ++k) out[k] = (char)in[i + k];
      out += kPerWord;
      i += kPerWord;
      continue;
    }
    uint32_t c = in[i++];
    if (c < 0x80) {
      *out++ = (char)c;
    } else if (c < 0x800) {
      *out++ = (char)(0xC0 | (c >> 6));
      *out++ = (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) return nullptr;
      *out++ = (char)(0xE0 | (c >> 12));
      *out++ = (char)(0x80 | ((c >> 6) & 0x3F));
      *out++ = (char)(0x80 | (c & 0x3F));
    } else {
      *out++ = (char)(0xF0 | (c >> 18));
      *out++ = (char)(0x80 | ((c >> 12) & 0x3F));
      *out++ = (char)(0x80 | ((c >> 6) & 0x3F));
      *out++ = (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool ascii_word(const unsigned char *p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}

bool ascii_block(const unsigned char *p) {  // 32 bytes
  uint64_t w[4];
  memcpy(w, p, 32);
  return ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) == 0;
}

// The code point of the well-formed UTF-8 sequence at p[*i] (not ASCII),
// moving *i past it; -1, leaving *i, when the bytes there are not one.
int32_t decode_one(const unsigned char *p, size_t size, size_t *i) {
  unsigned char b = p[*i];
  size_t n;
  uint32_t c, min;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, c = b & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  if (size - *i < n) return -1;
  for (size_t k = 1; k < n; ++k) {
    if ((p[*i + k] & 0xC0) != 0x80) return -1;
    c = (c << 6) | (p[*i + k] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  *i += n;
  return (int32_t)c;
}

// Decodes well-formed UTF-8 into code units of one width; runs of ASCII go
// eight bytes at a time.
template <typename Unit>
void decode_into(const unsigned char *p, size_t size, Unit *out) {
  size_t i = 0;
  while (i < size) {
    if (size - i >= 8 && ascii_word(p + i)) {
      for (int k = 0; k < 8; ++k) out[k] = p[i + k];
      out += 8;
      i += 8;
    } else if (p[i] < 0x80) {
      *out++ = p[i++];
    } else {
      *out++ = (Unit)decode_one(p, size, &i);
    }
  }
}

// The width in bytes of the code units of a str whose largest code point is
// `max_char`, as PyUnicode_New chooses it.
int unit_width(uint32_t max_char) { return max_char < 0x100 ? 1 : max_char < 0x10000 ? 2 : 4; }

// Decodes well-formed UTF-8 into code units `width` bytes wide.
void decode_units(const unsigned char *p, size_t size, int width, void *out) {
  if (width == 1)
    decode_into(p, size, (Py_UCS1 *)out);
  else if (width == 2)
    decode_into(p, size, (Py_UCS2 *)out);
  else
    decode_into(p, size, (Py_UCS4 *)out);
}

// A str of this many bytes or more is filled without the Python lock, which
// costs taking the lock once more; a smaller one is decoded beforehand, so
// that only a copy is done with the lock held.
constexpr size_t kFillUnlockedFrom = 256 * 1024;

std::string type_name(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

}  // namespace

InputText::InputText(py::handle text, const char *what) : object_(text.ptr()) {
  if (PyBytes_Check(object_)) {
    view_ = {PyBytes_AS_STRING(object_), (size_t)PyBytes_GET_SIZE(object_)};
  } else if (PyUnicode_Check(object_)) {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(object_) < 0) throw py::error_already_set();
#endif
    if (PyUnicode_IS_ASCII(object_)) {
      view_ = {(const char *)PyUnicode_DATA(object_), (size_t)PyUnicode_GET_LENGTH(object_)};
    } else {
      kind_ = PyUnicode_KIND(object_);
      data_ = PyUnicode_DATA(object_);
      length_ = (size_t)PyUnicode_GET_LENGTH(object_);
    }
  } else {
    throw py::type_error(std::string(what) + " must be str or bytes, not " + type_name(text));
  }
}

bool InputText::prepare() {
  if (data_ == nullptr) return true;
  // Room for the longest encoding, left uninitialised: pages that the
  // encoding does not reach are never touched.
  size_t per_unit = kind_ == PyUnicode_1BYTE_KIND ? 2 : kind_ == PyUnicode_2BYTE_KIND ? 3 : 4;
  encoded_.reset(new char[length_ * per_unit + 1]);
  char *end =
      kind_ == PyUnicode_1BYTE_KIND   ? encode((const Py_UCS1 *)data_, length_, encoded_.get())
      : kind_ == PyUnicode_2BYTE_KIND ? encode((const Py_UCS2 *)data_, length_, encoded_.get())
                                      : encode((const Py_UCS4 *)data_, length_, encoded_.get());
  if (end == nullptr) return false;
  view_ = {encoded_.get(), (size_t)(end - encoded_.get())};
  return true;
}

void InputText::raise_unencodable() const {
  PyUnicode_AsUTF8AndSize(object_, nullptr);
  throw py::error_already_set();
}

OutputText::OutputText(Rendered text) : text_(std::move(text)), size_(strlen(text_.get())) {
  const unsigned char *p = (const unsigned char *)text_.get();
  size_t i = 0;
  while (i < size_) {
    if (size_ - i >= 32 && ascii_block(p + i)) {
      i += 32;
      chars_ += 32;
    } else if (size_ - i >= 8 && ascii_word(p + i)) {
      i += 8;
      chars_ += 8;
    } else if (p[i] < 0x80) {
      ++i;
      ++chars_;
    } else {
      int32_t c = decode_one(p, size_, &i);
      if (c < 0) {
        valid_ = false;
        return;
      }
      if ((uint32_t)c > max_char_) max_char_ = (uint32_t)c;
      ++chars_;
    }
  }
  fill_unlocked_ = chars_ * unit_width(max_char_) >= kFillUnlockedFrom;
  if (max_char_ < 0x80 || fill_unlocked_) return;
  units_.reset(new char[chars_ * unit_width(max_char_)]);
  decode_units(p, size_, unit_width(max_char_), units_.get());
  text_.reset();
}

py::str OutputText::to_str() {
  if (!valid_) {
    PyObject *s = PyUnicode_DecodeUTF8(text_.get(), (Py_ssize_t)size_, "replace");
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
  }
  PyObject *s = PyUnicode_New((Py_ssize_t)chars_, max_char_ < 0x80 ? 0x7F : max_char_);
  if (s == nullptr) throw py::error_already_set();
  void *data = PyUnicode_DATA(s);
  if (units_) {
    memcpy(data, units_.get(), chars_ * unit_width(max_char_));
  } else if (!fill_unlocked_) {
    memcpy(data, text_.get(), size_);
  } else {
    // Nothing else can see the new str yet.
    Unlocked unlocked;
    const unsigned char *p = (const unsigned char *)text_.get();
    if (max_char_ < 0x80)
      memcpy(data, p, size_);
    else
      decode_units(p, size_, unit_width(max_char_), data);
    text_.reset();
  }
  return py::reinterpret_steal<py::str>(s);
}

py::str short_str(const char *text) {
  PyObject *s = PyUnicode_DecodeUTF8(text, (Py_ssize_t)strlen(text), "replace");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

}  // namespace ruvo_py
