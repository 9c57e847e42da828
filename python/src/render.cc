/*
 * Runs parsing and rendering with the Python lock given up, and turns what they leave behind into
 * a str or an exception once the lock is back. A text goes straight through the library's one-call
 * conversion, unless a title or an attribute callable needs a document; then it is parsed first
 * and rendered from there. Callables run in the middle of a render and leave their first exception
 * in a slot of the hook object, which is checked before the result is used.
 */
#include "render.h"

#include <string.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "failure.h"
#include "python_lock.h"
#include "text.h"
#include "tree.h"

namespace py = pybind11;

namespace ruvo_py {

namespace {

// The callables of a render as the library's hooks. Each call takes the
// Python lock for its time. The first exception a callable raises (or a
// result of the wrong kind) is kept; the hooks then decline without calling
// Python again, and raise_failure raises it once the render is over.
class Hooked {
 public:
  // The callables are held by reference, so the settings they come from must outlive this object.
  // `doc` may be null when there is no attribute callable, as no other hook uses it.
  Hooked(const Callables &callables, std::shared_ptr<DocState> doc)
      : callables_(callables), doc_(std::move(doc)) {}

  // Only hooks that have a callable are set. The table carries `this`, so the object must stay
  // where it is until the render is over.
  Hooks hooks() {
    Hooks h;
    if (!callables_.attributes.is_none()) h.attributes = attributes;
    if (!callables_.url.is_none()) h.url = url;
    if (!callables_.highlight.is_none()) h.code_block = code_block;
    h.user_data = this;
    return h;
  }

  // Needs the Python lock.
  void rethrow() {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  // No exception may pass through the library that called the hook, so every one is caught here
  // and 0 goes back. The lock is taken outside the try, so that the exception is stored, and the
  // call's Python objects are let go, while it is held.
  template <typename F>
  static int guarded(void *data, F call) {
    Hooked *self = (Hooked *)data;
    py::gil_scoped_acquire locked;
    if (self->failure_) return 0;
    try {
      return call(*self);
    } catch (...) {
      self->failure_ = std::current_exception();
      return 0;
    }
  }

  static py::str decoded(const char *text, size_t len) {
    PyObject *s = PyUnicode_DecodeUTF8(text, (Py_ssize_t)len, "replace");
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
  }

  // A str result as UTF-8.
  static std::string_view utf8(py::handle result, const char *hook) {
    if (!PyUnicode_Check(result.ptr()))
      throw py::type_error(std::string(hook) + " must return str or None, not " +
                           Py_TYPE(result.ptr())->tp_name);
    // The bytes belong to the str object, so the view is good only while the caller keeps `result`
    // alive.
    Py_ssize_t size;
    const char *text = PyUnicode_AsUTF8AndSize(result.ptr(), &size);
    if (text == nullptr) throw py::error_already_set();
    return {text, (size_t)size};
  }

  // The element the renderer writes for a node given to the attribute hook.
  static std::string element(ruvo_node *node) {
    switch (ruvo_node_get_type(node)) {
      case RUVO_NODE_LINK: return "a";
      case RUVO_NODE_IMAGE: return "img";
      case RUVO_NODE_HEADING: return "h" + std::to_string(ruvo_node_get_heading_level(node));
      case RUVO_NODE_CODE_BLOCK: return "pre";
      default: {
        const char *row = ruvo_node_get_type_string(ruvo_node_parent(node));
        return row && strcmp(row, "table_header") == 0 ? "th" : "td";
      }
    }
  }

  static void attributes(ruvo_node *node, ruvo_html_attributes *out, void *data) {
    guarded(data, [&](Hooked &self) {
      std::string tag = element(node);
      py::object result = self.callables_.attributes(tag, node_object(self.doc_, node));
      if (result.is_none()) return 0;
      if (PyDict_Check(result.ptr())) result = result.attr("items")();
      // A str is iterable too, but would be walked character by character, so it is refused along
      // with what cannot be iterated.
      if (PyUnicode_Check(result.ptr()) || !py::isinstance<py::iterable>(result))
        throw py::type_error(
            "attributes must return a dict, an iterable of (name, value) pairs or None, not " +
            std::string(Py_TYPE(result.ptr())->tp_name));
      for (py::handle item : result) {
        py::tuple pair = py::reinterpret_borrow<py::object>(item);
        // The check is on the item itself, not on the converted `pair`: a list of two strings
        // converts to a tuple, yet is refused.
        if (!PyTuple_Check(item.ptr()) || pair.size() != 2)
          throw py::type_error("attributes must give (name, value) pairs of str");
        std::string name(utf8(pair[0], "an attribute name"));
        std::string value(utf8(pair[1], "an attribute value"));
        // Both go to the library as C strings, which a NUL would cut short.
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
          throw py::value_error("attribute names and values must not contain NUL characters");
        // Pairs added before a bad one stay in `out`, but the kept exception is raised in place of
        // the rendered text.
        if (!ruvo_html_attributes_add(out, name.c_str(), value.c_str()))
          throw py::value_error("the attribute '" + name + "' cannot be added to <" + tag + ">");
      }
      return 0;
    });
  }

  static int url(ruvo_node *, const char *url, size_t len, ruvo_buffer *replacement,
                 void *data) {
    int result = guarded(data, [&](Hooked &self) {
      py::object given = self.callables_.url(decoded(url, len));
      if (given.is_none()) return RUVO_URL_REFUSE;
      std::string_view text = utf8(given, "url");
      ruvo_buffer_append(replacement, text.data(), text.size());
      return RUVO_URL_REPLACE;
    });
    // A failed call refuses: no URL it did not approve is written.
    return result == 0 ? RUVO_URL_REFUSE : result;
  }

  static int code_block(ruvo_node *, const char *info, size_t info_len, const char *code,
                        size_t code_len, ruvo_buffer *html, void *data) {
    return guarded(data, [&](Hooked &self) {
      py::object given =
          self.callables_.highlight(decoded(info, info_len), decoded(code, code_len));
      // None returns 0 and leaves the block to the library, while an empty str returns 1 with
      // nothing appended, so the two differ.
      if (given.is_none()) return 0;
      std::string_view text = utf8(given, "highlight");
      ruvo_buffer_append(html, text.data(), text.size());
      return 1;
    });
  }

  const Callables &callables_;
  const std::shared_ptr<DocState> doc_;
  std::exception_ptr failure_;
};

}  // namespace

std::shared_ptr<DocState> parse_text(py::handle text, const Settings &s) {
  InputText in(text, "text");
  bool encodable;
  ruvo_error error = RUVO_ERROR_NONE;
  ruvo_node *root = nullptr;
  {
    Unlocked unlocked;
    encodable = in.prepare();
    if (encodable)
      root = parse(in.bytes().data(), in.bytes().size(), s.extensions, s.output.options, &error);
  }
  // This comes first: a text that could not be encoded was never parsed, so `root` is null and
  // `error` still says none.
  if (!encodable) in.raise_unencodable();
  if (root == nullptr) raise_failure(error);
  return std::make_shared<DocState>(root, s.output.options, s.output.heading_id_prefix);
}

py::str render_document(const std::shared_ptr<DocState> &doc, const Settings &s) {
  Hooked hooked(s.callables, doc);
  Output output = s.output;
  output.hooks = hooked.hooks();
  ruvo_error error = RUVO_ERROR_NONE;
  std::optional<OutputText> out;
  {
    // Declared before the document's lock and so destroyed after it: the document is let go before
    // this thread waits for the Python lock at the end of the block.
    Unlocked unlocked;
    // The title is the document's own: setting it is a change.
    DocLock lock(*doc, s.title ? Access::change : Access::read);
    if (s.title && !ruvo_document_set_title(doc->root, s.title->c_str())) {
      error = ruvo_last_error();
    } else {
      Rendered text = render(doc->root, output, &error);
      // Taken off again whether or not the render worked, so that the title of one render does not
      // show up in the next.
      if (s.title) ruvo_document_set_title(doc->root, nullptr);
      if (text) out.emplace(std::move(text));
    }
  }
  // A callable's exception goes before the library's error, and is raised even when there is
  // output, which was then written with hooks that declined.
  hooked.rethrow();
  if (!out) raise_failure(error);
  return out->to_str();
}

py::str convert_text(py::handle text, const Settings &s) {
  // Attribute hooks get the nodes, and titles are set on the document: both
  // need a document of the binding's.
  if (s.title || !s.callables.attributes.is_none())
    return render_document(parse_text(text, s), s);
  InputText in(text, "text");
  Hooked hooked(s.callables, nullptr);
  bool encodable;
  ruvo_error error = RUVO_ERROR_NONE;
  std::optional<OutputText> out;
  {
    // Everything that needs no lock is done without it: other threads wait
    // for the lock.
    Unlocked unlocked;
    encodable = in.prepare();
    if (encodable) {
      Output output = s.output;
      output.hooks = hooked.hooks();
      Rendered html = convert(in.bytes().data(), in.bytes().size(), s.extensions, output, &error);
      // The encoding is not needed once the library is done, and dropping it here keeps it from
      // sharing memory with the decoded output. bytes() must not be read after this.
      in.release();
      if (html) out.emplace(std::move(html));
    }
  }
  if (!encodable) in.raise_unencodable();
  hooked.rethrow();
  if (!out) raise_failure(error);
  return out->to_str();
}

}  // namespace ruvo_py
