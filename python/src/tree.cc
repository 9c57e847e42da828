#include "tree.h"

#include <string.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "keywords.h"
#include "ruvo-oxaextensions.h"
#include "text.h"

namespace py = pybind11;

namespace ruvo_py {

namespace {

// A node and the document that keeps it: the node stays valid as long as
// this object, as documents free no node before they go themselves.
struct Node {
  std::shared_ptr<DocState> doc;
  ruvo_node *node;
};

struct Document : Node {};

struct Walk {
  explicit Walk(const Node &from) : doc(from.doc) {
    DocLock lock(*doc);
    iter = ruvo_iter_new(from.node);
  }
  ~Walk() { ruvo_iter_free(iter); }
  Walk(const Walk &) = delete;
  Walk &operator=(const Walk &) = delete;

  std::shared_ptr<DocState> doc;
  ruvo_iter *iter = nullptr;
};

std::string type_of(ruvo_node *node) { return ruvo_node_get_type_string(node); }

// The types new_node makes, by the names the library gives them.
const std::vector<std::pair<std::string, ruvo_node_type>> &creatable_types() {
  static const auto types = [] {
    std::vector<std::pair<std::string, ruvo_node_type>> out;
    for (ruvo_node_type t :
         {RUVO_NODE_BLOCK_QUOTE, RUVO_NODE_LIST, RUVO_NODE_ITEM, RUVO_NODE_CODE_BLOCK,
          RUVO_NODE_HTML_BLOCK, RUVO_NODE_CUSTOM_BLOCK, RUVO_NODE_PARAGRAPH, RUVO_NODE_HEADING,
          RUVO_NODE_THEMATIC_BREAK, RUVO_NODE_TEXT, RUVO_NODE_SOFTBREAK, RUVO_NODE_LINEBREAK,
          RUVO_NODE_CODE, RUVO_NODE_HTML_INLINE, RUVO_NODE_CUSTOM_INLINE, RUVO_NODE_EMPH,
          RUVO_NODE_STRONG, RUVO_NODE_LINK, RUVO_NODE_IMAGE}) {
      ruvo_node *probe = ruvo_node_new(t);
      out.emplace_back(type_of(probe), t);
      ruvo_node_free(probe);
    }
    return out;
  }();
  return types;
}

py::object wrap(const std::shared_ptr<DocState> &doc, ruvo_node *node) {
  if (node == nullptr) return py::none();
  if (node == doc->root) return py::cast(Document{{doc, node}});
  return py::cast(Node{doc, node});
}

py::object optional_str(const char *s) {
  if (s == nullptr) return py::none();
  return short_str(s);
}

// The C string of a str for a setter: TypeError for another type,
// ValueError for a NUL, which would cut it short.
std::string setter_text(py::handle value, const char *what) {
  if (!PyUnicode_Check(value.ptr()))
    throw py::type_error(std::string(what) + " must be str, not " + Py_TYPE(value.ptr())->tp_name);
  InputText in(value, what);
  if (!in.prepare()) in.raise_unencodable();
  std::string_view bytes = in.bytes();
  if (bytes.find('\0') != std::string_view::npos)
    throw py::value_error(std::string(what) + " must not contain NUL characters");
  return std::string(bytes);
}

void set_text(Node &self, py::handle value, const char *what,
              int (*setter)(ruvo_node *, const char *)) {
  std::string text = setter_text(value, what);
  DocLock lock(*self.doc);
  if (!setter(self.node, text.c_str()))
    throw py::value_error("a " + type_of(self.node) + " node has no " + what);
}

// Checks that `other` may be linked into the tree of `self`'s document.
void check_movable(const Node &self, const Node &other) {
  if (self.doc != other.doc) throw py::value_error("the node belongs to another document");
  if (self.node == other.node) throw py::value_error("a node cannot be moved beside or into itself");
  if (other.node == other.doc->root) throw py::value_error("the document node cannot be moved");
}

void refuse_link(ruvo_node *parent, ruvo_node *child) {
  if (parent == nullptr) throw py::value_error("the node has no parent to insert beside it");
  for (ruvo_node *up = parent; up; up = ruvo_node_parent(up))
    if (up == child) throw py::value_error("a node cannot be moved inside itself");
  throw py::value_error("a " + type_of(parent) + " node cannot hold a " + type_of(child) + " node");
}

template <int (*link)(ruvo_node *, ruvo_node *)>
void link_node(Node &self, const Node &other, bool beside) {
  check_movable(self, other);
  DocLock lock(*self.doc);
  if (!link(self.node, other.node))
    refuse_link(beside ? ruvo_node_parent(self.node) : self.node, other.node);
}

py::object list_type(ruvo_node *node) {
  if (ruvo_node_get_type(node) != RUVO_NODE_LIST) return py::none();
  return py::str(ruvo_node_get_list_type(node) == RUVO_ORDERED_LIST ? "ordered" : "bullet");
}

py::object list_delim(ruvo_node *node) {
  if (ruvo_node_get_type(node) != RUVO_NODE_LIST) return py::none();
  switch (ruvo_node_get_list_delim(node)) {
    case RUVO_PERIOD_DELIM: return py::str("period");
    case RUVO_PAREN_DELIM: return py::str("paren");
    default: return py::none();
  }
}

py::object table_alignments(ruvo_node *node) {
  const uint8_t *align = ruvoextensions_get_table_alignments(node);
  if (align == nullptr) return py::none();
  uint16_t columns = ruvoextensions_get_table_columns(node);
  py::tuple out(columns);
  for (uint16_t i = 0; i < columns; ++i) {
    switch (align[i]) {
      case 'l': out[i] = py::str("left"); break;
      case 'c': out[i] = py::str("center"); break;
      case 'r': out[i] = py::str("right"); break;
      default: out[i] = py::none(); break;
    }
  }
  return out;
}

// A getter of a node property, run under the document's lock.
template <typename F>
auto getter(F f) {
  return [f](const Node &self) {
    DocLock lock(*self.doc);
    return f(self.node);
  };
}

}  // namespace

py::object document_object(std::shared_ptr<DocState> doc) {
  ruvo_node *root = doc->root;
  return py::cast(Document{{std::move(doc), root}});
}

void bind_tree(py::module_ &m) {
  py::class_<Node> node(m, "Node", R"(A node of a parsed document.

Nodes compare equal when they stand for the same node of the tree. A node
keeps its document alive; nodes taken out of the tree stay valid, and the
document frees them when it goes.)");

  node.def_property_readonly(
          "type", getter([](ruvo_node *n) { return type_of(n); }),
          "The node type: 'document', 'paragraph', 'heading', 'text', 'table_cell', ...")
      .def_property_readonly(
          "parent", [](const Node &s) { DocLock l(*s.doc); return wrap(s.doc, ruvo_node_parent(s.node)); },
          "The parent node, or None.")
      .def_property_readonly(
          "first_child", [](const Node &s) { DocLock l(*s.doc); return wrap(s.doc, ruvo_node_first_child(s.node)); },
          "The first child, or None.")
      .def_property_readonly(
          "last_child", [](const Node &s) { DocLock l(*s.doc); return wrap(s.doc, ruvo_node_last_child(s.node)); },
          "The last child, or None.")
      .def_property_readonly(
          "next", [](const Node &s) { DocLock l(*s.doc); return wrap(s.doc, ruvo_node_next(s.node)); },
          "The next sibling, or None.")
      .def_property_readonly(
          "previous", [](const Node &s) { DocLock l(*s.doc); return wrap(s.doc, ruvo_node_previous(s.node)); },
          "The previous sibling, or None.")
      .def_property_readonly(
          "children",
          [](const Node &s) {
            DocLock l(*s.doc);
            py::list out;
            for (ruvo_node *c = ruvo_node_first_child(s.node); c; c = ruvo_node_next(c))
              out.append(wrap(s.doc, c));
            return out;
          },
          "A new list of the children, in order.")
      .def_property_readonly(
          "document", [](const Node &s) { return document_object(s.doc); },
          "The document the node belongs to.")
      .def_property(
          "literal", getter([](ruvo_node *n) { return optional_str(ruvo_node_get_literal(n)); }),
          [](Node &s, py::handle v) { set_text(s, v, "literal", ruvo_node_set_literal); },
          "The text of a text, code, html_inline, html_block or code_block node; None for other "
          "types. Setting it on other types raises ValueError.")
      .def_property(
          "url", getter([](ruvo_node *n) { return optional_str(ruvo_node_get_url(n)); }),
          [](Node &s, py::handle v) { set_text(s, v, "url", ruvo_node_set_url); },
          "The destination of a link or image; None for other types.")
      .def_property(
          "title", getter([](ruvo_node *n) { return optional_str(ruvo_node_get_title(n)); }),
          [](Node &s, py::handle v) { set_text(s, v, "title", ruvo_node_set_title); },
          "The title of a link or image; None for other types.")
      .def_property_readonly(
          "level",
          getter([](ruvo_node *n) -> py::object {
            if (ruvo_node_get_type(n) != RUVO_NODE_HEADING) return py::none();
            return py::int_(ruvo_node_get_heading_level(n));
          }),
          "The level (1 to 6) of a heading; None for other types.")
      .def_property_readonly(
          "info", getter([](ruvo_node *n) { return optional_str(ruvo_node_get_fence_info(n)); }),
          "The info string of a code block; None for other types.")
      .def_property_readonly("list_type", getter(list_type),
                             "'bullet' or 'ordered' for a list; None for other types.")
      .def_property_readonly("list_delim", getter(list_delim),
                             "'period' or 'paren' for an ordered list; None otherwise.")
      .def_property_readonly(
          "list_start",
          getter([](ruvo_node *n) -> py::object {
            if (ruvo_node_get_type(n) != RUVO_NODE_LIST) return py::none();
            return py::int_(ruvo_node_get_list_start(n));
          }),
          "The number of the first item of a list; None for other types.")
      .def_property_readonly(
          "list_tight",
          getter([](ruvo_node *n) -> py::object {
            if (ruvo_node_get_type(n) != RUVO_NODE_LIST) return py::none();
            return py::bool_(ruvo_node_get_list_tight(n) != 0);
          }),
          "Whether a list is tight; None for other types.")
      .def_property_readonly(
          "table_columns",
          getter([](ruvo_node *n) -> py::object {
            if (ruvoextensions_get_table_alignments(n) == nullptr) return py::none();
            return py::int_(ruvoextensions_get_table_columns(n));
          }),
          "The number of columns of a table; None for other types.")
      .def_property_readonly(
          "table_alignments", getter(table_alignments),
          "One entry per column of a table: 'left', 'center', 'right' or None; None for other "
          "types.")
      .def_property_readonly(
          "start",
          getter([](ruvo_node *n) {
            return py::make_tuple(ruvo_node_get_start_line(n), ruvo_node_get_start_column(n));
          }),
          "(line, column) where the node starts in the source, both from 1.")
      .def_property_readonly(
          "end",
          getter([](ruvo_node *n) {
            return py::make_tuple(ruvo_node_get_end_line(n), ruvo_node_get_end_column(n));
          }),
          "(line, column) where the node ends in the source, both from 1.")
      .def("walk", [](const Node &s) { return std::make_unique<Walk>(s); },
           R"(Iterate over this node and its descendants in document order.

Yields (entering, node): entering is True when the walk enters a node and
False when it leaves one that can have children (leaves are only entered).
The walk uses no recursion and follows the tree as it stands: nodes inserted
behind the current one are seen, and once past a node that was taken out of
the tree, the walk ends.)")
      .def(
          "unlink",
          [](Node &s) {
            if (s.node == s.doc->root) throw py::value_error("the document node cannot be unlinked");
            DocLock l(*s.doc);
            ruvo_node_unlink(s.node);
            s.doc->loose.insert(s.node);
          },
          "Take the node, with its descendants, out of the tree. It stays usable and may be "
          "inserted again.")
      .def("insert_before", [](Node &s, const Node &o) { link_node<ruvo_node_insert_before>(s, o, true); },
           py::arg("sibling"),
           "Move `sibling` (a node of the same document) just before this node. ValueError when "
           "the parent cannot hold it.")
      .def("insert_after", [](Node &s, const Node &o) { link_node<ruvo_node_insert_after>(s, o, true); },
           py::arg("sibling"),
           "Move `sibling` (a node of the same document) just after this node. ValueError when "
           "the parent cannot hold it.")
      .def("append_child", [](Node &s, const Node &o) { link_node<ruvo_node_append_child>(s, o, false); },
           py::arg("child"),
           "Move `child` (a node of the same document) to the end of this node's children. "
           "ValueError when this node cannot hold it.")
      .def("prepend_child", [](Node &s, const Node &o) { link_node<ruvo_node_prepend_child>(s, o, false); },
           py::arg("child"),
           "Move `child` (a node of the same document) to the start of this node's children. "
           "ValueError when this node cannot hold it.")
      .def("__eq__", [](const Node &a, const Node &b) { return a.node == b.node; }, py::is_operator())
      .def("__hash__", [](const Node &s) { return std::hash<ruvo_node *>()(s.node); })
      .def("__repr__", [](const Node &s) {
        DocLock l(*s.doc);
        return "<ruvo_oxa.Node " + type_of(s.node) + " " +
               std::to_string(ruvo_node_get_start_line(s.node)) + ":" +
               std::to_string(ruvo_node_get_start_column(s.node)) + "-" +
               std::to_string(ruvo_node_get_end_line(s.node)) + ":" +
               std::to_string(ruvo_node_get_end_column(s.node)) + ">";
      });

  py::class_<Document, Node>(m, "Document", "A parsed document: the root node of its tree.")
      .def(
          "render",
          [](const Document &s, py::kwargs kwargs) {
            Settings settings;
            settings.options = s.doc->options;
            read_keywords(kwargs, kOutput | kRenderFlags, "render", settings);
            std::optional<OutputText> out;
            {
              py::gil_scoped_release unlocked;
              std::lock_guard<std::mutex> l(s.doc->mutex);
              out.emplace(render(s.node, s.doc->extensions, settings.format, settings.options,
                                 settings.width));
            }
            return out->to_str();
          },
          R"(Render the document as it stands.

Keyword arguments:
  format: 'html' (default), 'xml', 'commonmark', 'plaintext', 'latex' or 'man'.
  width: column to wrap commonmark, plaintext, latex and man output at; 0
    (default) does not wrap.
  unsafe, sourcepos, hardbreaks, nobreaks: bool; each defaults to what was
    given to parse() (see markdown() for their meaning).

The Python lock is released while rendering. TypeError for a value of the
wrong type, ValueError for an unknown option or format.)")
      .def(
          "new_node",
          [](const Document &s, const std::string &type) {
            std::string names;
            for (const auto &[name, t] : creatable_types()) {
              if (name == type) {
                DocLock l(*s.doc);
                ruvo_node *made = ruvo_node_new(t);
                s.doc->loose.insert(made);
                return wrap(s.doc, made);
              }
              names += names.empty() ? name : ", " + name;
            }
            throw py::value_error("cannot make a node of type '" + type + "'; valid: " + names);
          },
          py::arg("type"),
          "Make a node of `type` ('paragraph', 'text', 'link', ...) for this document, outside "
          "its tree; insert it with insert_before, insert_after, append_child or prepend_child. "
          "ValueError for a type that cannot be made.");

  py::class_<Walk>(m, "Walk", "An iterator of (entering, node) pairs; see Node.walk().")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", [](Walk &w) {
        DocLock l(*w.doc);
        if (ruvo_iter_next(w.iter) == RUVO_EVENT_DONE) throw py::stop_iteration();
        bool entering = ruvo_iter_get_event_type(w.iter) == RUVO_EVENT_ENTER;
        return py::make_tuple(entering, wrap(w.doc, ruvo_iter_get_node(w.iter)));
      });
}

}  // namespace ruvo_py
