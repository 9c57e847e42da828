/*
 * Gives Python its view of a parsed tree: nodes, the document at the root, and walks. Each Python
 * object pairs a raw library node with a shared hold on its document, so neither can outlast the
 * other's memory. A read copies plain C++ values out under the document's lock and makes Python
 * objects of them after it; a change notes its outcome under the lock and raises afterwards. Nodes
 * outside the tree are entered in the document's `loose` set, as the tree no longer leads to them.
 */
#include "tree.h"

#include <string.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "keywords.h"
#include "render.h"
#include "ruvo-oxaextensions.h"
#include "text.h"

namespace py = pybind11;

namespace ruvo_py {

namespace {

// A node and the document that keeps it: the node stays valid as long as
// this object, as documents free no node before they go themselves.
struct Node {
  std::shared_ptr<DocState> doc;
  // Not owned: nothing here frees it when the Python object goes.
  ruvo_node *node;
};

// Adds no data. It is a type of its own so that the root gets a Python class with render and
// new_node, while all that works on a Node works on it too.
struct Document : Node {};

struct Walk {
  // Shares the document before the iterator is made, so the tree cannot go away during a walk,
  // even if Python drops the node it started from. A failure is raised after the inner block, with
  // the document's lock released.
  explicit Walk(const Node &from) : doc(from.doc) {
    {
      DocLock lock(*doc, Access::read);
      iter = ruvo_iter_new(from.node);
    }
    if (iter == nullptr) raise_failure(ruvo_last_error());
  }
  // The body of a destructor runs before the members go, so the iterator is freed while `doc`
  // still keeps its tree.
  ~Walk() { ruvo_iter_free(iter); }
  // A copy would free the same iterator twice.
  Walk(const Walk &) = delete;
  Walk &operator=(const Walk &) = delete;

  std::shared_ptr<DocState> doc;
  ruvo_iter *iter = nullptr;
};

// Returns a copy, which callers can carry out from under the lock.
std::string type_of(ruvo_node *node) { return ruvo_node_get_type_string(node); }

// The types new_node makes, by the names the library gives them.
const std::vector<std::pair<std::string, ruvo_node_type>> &creatable_types() {
  // Built once, on the first call, and shared from then on.
  static const auto types = [] {
    std::vector<std::pair<std::string, ruvo_node_type>> out;
    for (ruvo_node_type t :
         {RUVO_NODE_BLOCK_QUOTE, RUVO_NODE_LIST, RUVO_NODE_ITEM, RUVO_NODE_CODE_BLOCK,
          RUVO_NODE_HTML_BLOCK, RUVO_NODE_CUSTOM_BLOCK, RUVO_NODE_PARAGRAPH, RUVO_NODE_HEADING,
          RUVO_NODE_THEMATIC_BREAK, RUVO_NODE_TEXT, RUVO_NODE_SOFTBREAK, RUVO_NODE_LINEBREAK,
          RUVO_NODE_CODE, RUVO_NODE_HTML_INLINE, RUVO_NODE_CUSTOM_INLINE, RUVO_NODE_EMPH,
          RUVO_NODE_STRONG, RUVO_NODE_LINK, RUVO_NODE_IMAGE}) {
      // The name is read from a throwaway node, so the names new_node takes are the same as those
      // the `type` property gives. The probe belongs to no document and is freed at once, after
      // its name was copied.
      ruvo_node *probe = ruvo_node_new(t);
      out.emplace_back(type_of(probe), t);
      ruvo_node_free(probe);
    }
    return out;
  }();
  return types;
}

// Makes a new Python object at each call, so two objects may stand for one node; that is why
// equality and hash go by the node pointer. As it makes Python objects, it belongs after `locked`,
// not inside it.
py::object wrap(const std::shared_ptr<DocState> &doc, ruvo_node *node) {
  if (node == nullptr) return py::none();
  // The root comes back as a Document, so following `parent` upwards ends at an object that can
  // render.
  if (node == doc->root) return py::cast(Document{{doc, node}});
  return py::cast(Node{doc, node});
}

// Runs `f` on the node under its document's lock. `f` makes no Python
// object: making one may run a finalizer, which may use the same document
// (and wait for the lock this thread holds) or change the very node.
template <typename F>
auto locked(const Node &self, F f) {
  // The result is complete before the lock goes. It must not point at text that a later change
  // could free, which is why strings are returned as copies; node pointers may leave, since nodes
  // last as long as the document.
  DocLock lock(*self.doc, Access::read);
  return f(self.node);
}

// `locked` for a change of the tree.
template <typename F>
auto changing(const Node &self, F f) {
  DocLock lock(*self.doc, Access::change);
  return f(self.node);
}

using Text = std::optional<std::string>;

// Keeps a missing string apart from an empty one: null becomes None in Python, "" stays an empty
// str.
Text copy(const char *s) {
  if (s == nullptr) return std::nullopt;
  return std::string(s);
}

py::object text_object(const Text &t) {
  if (!t) return py::none();
  return short_str(t->c_str());
}

py::object int_object(std::optional<int> v) {
  if (!v) return py::none();
  return py::int_(*v);
}

// Takes a bare pointer, unlike text_object, because the names passed here are string literals,
// which no change of the tree can touch.
py::object name_object(const char *name) {
  if (name == nullptr) return py::none();
  return py::str(name);
}

bool is(ruvo_node *node, ruvo_node_type type) { return ruvo_node_get_type(node) == type; }

// The C string of a str for a setter: TypeError for another type,
// ValueError for a NUL, which would cut it short.
std::string setter_text(py::handle value, const char *what) {
  // InputText takes bytes as well, so they have to be turned away here.
  if (!PyUnicode_Check(value.ptr()))
    throw py::type_error(std::string(what) + " must be str, not " + Py_TYPE(value.ptr())->tp_name);
  InputText in(value, what);
  // This has to run before bytes(): for a str that is not ASCII the view is empty until the
  // encoding is made.
  if (!in.prepare()) in.raise_unencodable();
  std::string_view bytes = in.bytes();
  if (bytes.find('\0') != std::string_view::npos)
    throw py::value_error(std::string(what) + " must not contain NUL characters");
  // Copied because the view ends with `in`, or with the Python object behind it.
  return std::string(bytes);
}

// Sets a field with `setter`; a node whose `getter` gives nothing has no
// such field.
void set_text(Node &self, py::handle value, const char *what, const char *(*getter)(ruvo_node *),
              int (*setter)(ruvo_node *, const char *)) {
  // Checked and encoded before the document is locked, so a bad value raises without touching the
  // tree.
  std::string text = setter_text(value, what);
  enum { kSet, kNoField, kFailed } result;
  std::string type;
  ruvo_error error = RUVO_ERROR_NONE;
  changing(self, [&](ruvo_node *n) {
    // The getter is asked only when the setter fails. Setting `url` on a paragraph fails and its
    // getter gives null, so the node has no such field; on a link whose getter gives a string, the
    // same failure is an error of the library.
    result = setter(n, text.c_str()) ? kSet : getter(n) ? kFailed : kNoField;
    // The type is copied here because the message is put together after the lock is released.
    if (result == kNoField) type = type_of(n);
    if (result == kFailed) error = ruvo_last_error();
  });
  if (result == kNoField) throw py::value_error("a " + type + " node has no " + what);
  if (result == kFailed) raise_failure(error);
}

// Checks that `other` may be linked into the tree of `self`'s document.
void check_movable(const Node &self, const Node &other) {
  // These checks compare only pointers held by the objects and the document's root, so they need
  // no lock. Moving a node into its own descendant is not caught here; the library refuses it and
  // `refusal` finds the reason.
  if (self.doc != other.doc) throw py::value_error("the node belongs to another document");
  if (self.node == other.node)
    throw py::value_error("a node cannot be moved beside or into itself");
  if (other.node == other.doc->root) throw py::value_error("the document node cannot be moved");
}

// Why the library refused to link `child` under `parent`.
std::string refusal(ruvo_node *parent, ruvo_node *child) {
  if (parent == nullptr) return "the node has no parent to insert beside it";
  // Starts at the parent itself, not above it. Putting a list beside one of its own items makes
  // the list both `parent` and `child`, so the first step already finds the match.
  for (ruvo_node *up = parent; up; up = ruvo_node_parent(up))
    if (up == child) return "a node cannot be moved inside itself";
  return "a " + type_of(parent) + " node cannot hold a " + type_of(child) + " node";
}

// The library function is a template argument, so the four ways of linking share this code.
// `beside` says where the moved node would end up: under this node's parent when true, under this
// node when false.
template <int (*link)(ruvo_node *, ruvo_node *)>
void link_node(Node &self, const Node &other, bool beside) {
  check_movable(self, other);
  // An empty string means the link was made. The reason for a refusal is worked out under the same
  // lock, since it climbs the tree and must see it as the library did.
  std::string refused = changing(self, [&](ruvo_node *n) {
    if (link(n, other.node)) return std::string();
    return refusal(beside ? ruvo_node_parent(n) : n, other.node);
  });
  if (!refused.empty()) throw py::value_error(refused);
}

// Null for a node that is not a list, which Python sees as None. Any list that is not ordered
// counts as "bullet".
const char *list_type(ruvo_node *node) {
  if (!is(node, RUVO_NODE_LIST)) return nullptr;
  return ruvo_node_get_list_type(node) == RUVO_ORDERED_LIST ? "ordered" : "bullet";
}

const char *list_delim(ruvo_node *node) {
  if (!is(node, RUVO_NODE_LIST)) return nullptr;
  switch (ruvo_node_get_list_delim(node)) {
    case RUVO_PERIOD_DELIM:
      return "period";
    case RUVO_PAREN_DELIM:
      return "paren";
    // Any other delimiter has no name here, so such a list gives None just as a node of another
    // type does.
    default:
      return nullptr;
  }
}

// Column alignments of a table as names (nullptr for none); nothing for
// other nodes.
std::optional<std::vector<const char *>> table_alignments(ruvo_node *node) {
  // The library's array is null for a node that is not a table, which makes it the test for one as
  // well.
  const uint8_t *align = ruvoextensions_get_table_alignments(node);
  if (align == nullptr) return std::nullopt;
  // One entry per column, as counted by the library. Bytes 'l', 'x', 'r' would give "left", null,
  // "right", and Python gets ('left', None, 'right').
  std::vector<const char *> out(ruvoextensions_get_table_columns(node));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = align[i] == 'l'   ? "left"
             : align[i] == 'c' ? "center"
             : align[i] == 'r' ? "right"
                               : nullptr;
  return out;
}

// A property whose value `f` reads under the lock and `convert` turns into
// a Python object after it.
template <typename F, typename C>
auto property(F f, C convert) {
  // `f` and `convert` are captured by value, because the function made here is kept by the Python
  // class after bind_tree returns. The call to `locked` is over, and its lock released, before
  // `convert` starts.
  return [f, convert](const Node &self) { return convert(locked(self, f)); };
}

// A property that names a neighbouring node.
template <ruvo_node *(*step)(ruvo_node *)>
py::object neighbour(const Node &self) {
  // Only the pointer is fetched under the lock. If another thread moves the neighbour before it is
  // wrapped, the result is still a valid node, merely no longer the neighbour.
  return wrap(self.doc, locked(self, step));
}

}  // namespace

// Takes no document lock, so the attribute hook can call it in the middle of a render, which holds
// that lock.
py::object node_object(const std::shared_ptr<DocState> &doc, ruvo_node *node) {
  return wrap(doc, node);
}

py::object document_object(std::shared_ptr<DocState> doc) {
  // Read before `doc` is moved from: the braces below are evaluated left to right, so `doc->root`
  // written there would go through an empty pointer.
  ruvo_node *root = doc->root;
  return py::cast(Document{{std::move(doc), root}});
}

// Registers the classes with the module. Node has to come before Document, which names it as its
// base.
void bind_tree(py::module_ &m) {
  py::class_<Node> node(m, "Node", R"(A node of a parsed document.

Nodes compare equal when they stand for the same node of the tree. A node
keeps its document alive; nodes taken out of the tree stay valid, and the
document frees them when it goes.)");

  // Makes a getter for a string field: copied under the lock, turned into a str after it.
  auto text = [](const char *(*get)(ruvo_node *)) {
    return property([get](ruvo_node *n) { return copy(get(n)); }, text_object);
  };
  // An int getter has no null to say that the field is missing, so the node's type is compared
  // first and another type gives None.
  auto number = [](ruvo_node_type type, int (*get)(ruvo_node *)) {
    return property(
        [type, get](ruvo_node *n) {
          return is(n, type) ? std::optional<int>(get(n)) : std::nullopt;
        },
        int_object);
  };
  auto position = [](int (*line)(ruvo_node *), int (*column)(ruvo_node *)) {
    // Line and column are read under one lock, so the pair belongs to a single state of the node.
    return property([line, column](ruvo_node *n) { return std::make_pair(line(n), column(n)); },
                    [](std::pair<int, int> p) { return py::make_tuple(p.first, p.second); });
  };

  node.def_property_readonly(
          "type", property(type_of, [](const std::string &t) { return py::str(t); }),
          "The node type: 'document', 'paragraph', 'heading', 'text', 'table_cell', ...")
      .def_property_readonly("parent", neighbour<ruvo_node_parent>, "The parent node, or None.")
      .def_property_readonly("first_child", neighbour<ruvo_node_first_child>,
                             "The first child, or None.")
      .def_property_readonly("last_child", neighbour<ruvo_node_last_child>,
                             "The last child, or None.")
      .def_property_readonly("next", neighbour<ruvo_node_next>, "The next sibling, or None.")
      .def_property_readonly("previous", neighbour<ruvo_node_previous>,
                             "The previous sibling, or None.")
      .def_property_readonly(
          "children",
          [](const Node &s) {
            // The pointers are gathered first and wrapped after the lock is gone. The list is a
            // snapshot: moving children while looping over it in Python does not disturb the loop.
            std::vector<ruvo_node *> children = locked(s, [](ruvo_node *n) {
              std::vector<ruvo_node *> out;
              for (ruvo_node *c = ruvo_node_first_child(n); c; c = ruvo_node_next(c))
                out.push_back(c);
              return out;
            });
            py::list out;
            for (ruvo_node *c : children) out.append(wrap(s.doc, c));
            return out;
          },
          "A new list of the children, in order.")
      .def_property_readonly(
          "document", [](const Node &s) { return document_object(s.doc); },
          "The document the node belongs to.")
      .def_property(
          "literal", text(ruvo_node_get_literal),
          [](Node &s, py::handle v) {
            // The getter goes along so that set_text can tell a node without this field from a
            // value the library refused.
            set_text(s, v, "literal", ruvo_node_get_literal, ruvo_node_set_literal);
          },
          "The text of a text, code, html_inline, html_block or code_block node; None for other "
          "types. Setting it on other types raises ValueError.")
      .def_property(
          "url", text(ruvo_node_get_url),
          [](Node &s, py::handle v) {
            set_text(s, v, "url", ruvo_node_get_url, ruvo_node_set_url);
          },
          "The destination of a link or image; None for other types.")
      .def_property(
          "title", text(ruvo_node_get_title),
          [](Node &s, py::handle v) {
            set_text(s, v, "title", ruvo_node_get_title, ruvo_node_set_title);
          },
          "The title of a link or image; None for other types.")
      .def_property_readonly("level", number(RUVO_NODE_HEADING, ruvo_node_get_heading_level),
                             "The level (1 to 6) of a heading; None for other types.")
      .def_property_readonly("info", text(ruvo_node_get_fence_info),
                             "The info string of a code block; None for other types.")
      .def_property_readonly("list_type", property(list_type, name_object),
                             "'bullet' or 'ordered' for a list; None for other types.")
      .def_property_readonly("list_delim", property(list_delim, name_object),
                             "'period' or 'paren' for an ordered list; None otherwise.")
      .def_property_readonly("list_start", number(RUVO_NODE_LIST, ruvo_node_get_list_start),
                             "The number of the first item of a list; None for other types.")
      .def_property_readonly(
          "list_tight",
          property(
              [](ruvo_node *n) { return is(n, RUVO_NODE_LIST) ? ruvo_node_get_list_tight(n) : -1; },
              [](int tight) -> py::object {
                // -1 marks a node that is not a list; 0 and 1 are left to mean False and True.
                if (tight < 0) return py::none();
                return py::bool_(tight != 0);
              }),
          "Whether a list is tight; None for other types.")
      .def_property_readonly(
          "table_columns",
          property(
              [](ruvo_node *n) {
                // The alignments serve only to tell whether the node is a table; a count alone
                // could not say so.
                return ruvoextensions_get_table_alignments(n)
                           ? std::optional<int>(ruvoextensions_get_table_columns(n))
                           : std::nullopt;
              },
              int_object),
          "The number of columns of a table; None for other types.")
      .def_property_readonly(
          "table_alignments",
          property(table_alignments,
                   [](const std::optional<std::vector<const char *>> &names) -> py::object {
                     if (!names) return py::none();
                     py::tuple out(names->size());
                     for (size_t i = 0; i < names->size(); ++i) out[i] = name_object((*names)[i]);
                     return out;
                   }),
          "One entry per column of a table: 'left', 'center', 'right' or None; None for other "
          "types.")
      .def_property_readonly("start",
                             position(ruvo_node_get_start_line, ruvo_node_get_start_column),
                             "(line, column) where the node starts in the source, both from 1.")
      .def_property_readonly("end", position(ruvo_node_get_end_line, ruvo_node_get_end_column),
                             "(line, column) where the node ends in the source, both from 1.")
      .def(
          "walk", [](const Node &s) { return std::make_unique<Walk>(s); },
          R"(Iterate over this node and its descendants in document order.

Yields (entering, node): entering is True when the walk enters a node and
False when it leaves one that can have children (leaves are only entered).
The walk uses no recursion and follows the tree as it stands: nodes inserted
behind the current one are seen, and once past a node that was taken out of
the tree, the walk ends.)")
      .def(
          "unlink",
          [](Node &s) {
            // The root is what the document's tree hangs from, so it has to stay in place.
            if (s.node == s.doc->root)
              throw py::value_error("the document node cannot be unlinked");
            // Taking the node out and recording it are one change, so no other thread that takes
            // the document's lock finds it in neither place.
            changing(s, [&](ruvo_node *n) {
              ruvo_node_unlink(n);
              s.doc->loose.insert(n);
            });
          },
          "Take the node, with its descendants, out of the tree. It stays usable and may be "
          "inserted again.")
      .def(
          "insert_before",
          [](Node &s, const Node &o) { link_node<ruvo_node_insert_before>(s, o, true); },
          py::arg("sibling"),
          "Move `sibling` (a node of the same document) just before this node. ValueError when "
          "the parent cannot hold it.")
      .def(
          "insert_after",
          [](Node &s, const Node &o) { link_node<ruvo_node_insert_after>(s, o, true); },
          py::arg("sibling"),
          "Move `sibling` (a node of the same document) just after this node. ValueError when "
          "the parent cannot hold it.")
      .def(
          "append_child",
          [](Node &s, const Node &o) { link_node<ruvo_node_append_child>(s, o, false); },
          py::arg("child"),
          "Move `child` (a node of the same document) to the end of this node's children. "
          "ValueError when this node cannot hold it.")
      .def(
          "prepend_child",
          [](Node &s, const Node &o) { link_node<ruvo_node_prepend_child>(s, o, false); },
          py::arg("child"),
          "Move `child` (a node of the same document) to the start of this node's children. "
          "ValueError when this node cannot hold it.")
      .def(
          "__eq__", [](const Node &a, const Node &b) { return a.node == b.node; },
          py::is_operator())
      .def("__hash__", [](const Node &s) { return std::hash<ruvo_node *>()(s.node); })
      .def("__repr__", [](const Node &s) {
        return locked(s, [](ruvo_node *n) {
          return "<ruvo_oxa.Node " + type_of(n) + " " +
                 std::to_string(ruvo_node_get_start_line(n)) + ":" +
                 std::to_string(ruvo_node_get_start_column(n)) + "-" +
                 std::to_string(ruvo_node_get_end_line(n)) + ":" +
                 std::to_string(ruvo_node_get_end_column(n)) + ">";
        });
      });

  py::class_<Document, Node>(m, "Document", "A parsed document: the root node of its tree.")
      .def(
          "render",
          [](const Document &s, py::kwargs kwargs) {
            // The settings live until render_document returns, as its hooks refer to the callables
            // in them.
            Settings settings;
            // The document's own defaults go in before the keywords are read, so that a keyword
            // given to this call can replace them.
            settings.output.options = s.doc->options;
            settings.output.heading_id_prefix = s.doc->heading_id_prefix;
            read_keywords(kwargs, kOutput | kRenderFlags | kHooks, "render", settings);
            return render_document(s.doc, settings);
          },
          R"(Render the document as it stands.

Keyword arguments:
  format: 'html' (default), 'xml', 'commonmark', 'plaintext', 'latex' or 'man'.
  width: column to wrap commonmark, plaintext, latex and man output at; 0
    (default) does not wrap.
  title: the title of standalone output (str); None (default) takes the
    text of the first heading.
  unsafe, sourcepos, hardbreaks, nobreaks, heading_ids, escape_html, safe_html,
    standalone: each defaults to what was given to parse() (see markdown()
    for their meaning).
  url, attributes, highlight: callables as for markdown().

The Python lock is released while rendering, and taken again for each call
of a callable, which may read the tree but not change it (ValueError). An
exception raised in a callable ends its calls and is raised from render().
TypeError for a value of the wrong type, ValueError for an unknown option or
format.)")
      .def(
          "new_node",
          [](const Document &s, const std::string &type) {
            // Collects the names passed over on the way, so it holds the complete list just when
            // no type matched and the error needs it.
            std::string names;
            for (const auto &[name, t] : creatable_types()) {
              if (name == type) {
                // `t` is captured by a copy of its own because a lambda cannot portably capture a
                // structured binding by name. The node argument is ignored: the lock is wanted for
                // `loose`, not for the root.
                ruvo_node *made = changing(s, [&, t = t](ruvo_node *) {
                  ruvo_node *n = ruvo_node_new(t);
                  // Nothing links to the new node yet, so it is recorded at once. If the library
                  // could not make one, null is returned and raised as an error after the lock.
                  if (n) s.doc->loose.insert(n);
                  return n;
                });
                if (made == nullptr) raise_failure(ruvo_last_error());
                return wrap(s.doc, made);
              }
              // The first name goes in bare and later ones after a comma, as in "list, item".
              names += names.empty() ? name : ", " + name;
            }
            throw py::value_error("cannot make a node of type '" + type + "'; valid: " + names);
          },
          py::arg("type"),
          "Make a node of `type` ('paragraph', 'text', 'link', ...) for this document, outside "
          "its tree; insert it with insert_before, insert_after, append_child or prepend_child. "
          "ValueError for a type that cannot be made.");

  // The walk is its own iterator, so a second loop over the same object goes on where the first
  // stopped.
  py::class_<Walk>(m, "Walk", "An iterator of (entering, node) pairs; see Node.walk().")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", [](Walk &w) {
        std::pair<ruvo_event_type, ruvo_node *> step;
        {
          // The lock is held for one step only, so the tree may change between two steps. The
          // event and its node are read together, before another thread can move the iterator.
          DocLock l(*w.doc, Access::read);
          ruvo_event_type ev = ruvo_iter_next(w.iter);
          step = {ev, ruvo_iter_get_node(w.iter)};
        }
        // The end is checked before wrapping, so the node read along with the last event is not
        // used.
        if (step.first == RUVO_EVENT_DONE) throw py::stop_iteration();
        // An event other than entering is a leave here, as the end was handled above, so it gives
        // False.
        return py::make_tuple(step.first == RUVO_EVENT_ENTER, wrap(w.doc, step.second));
      });
}

}  // namespace ruvo_py
