// Footnotes: definitions "[^label]: text" (a container block whose later
// lines are indented four columns or continue its paragraph lazily) and
// references "[^label]". A reference is made only where its label has a
// definition, which the block pass has seen by the time inlines are parsed.
// The post-process hook numbers the notes in order of first reference,
// drops the rest and moves the notes into one section at the end.
#include "footnotes.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ruvo-oxaextensions.h"

int32_t footnote_definition_type, footnote_reference_type, footnote_section_type,
    footnote_backrefs_type;

extern "C" {
RUVO_EXTENSIONS_EXPORT int32_t RUVO_NODE_FOOTNOTE_DEFINITION = 0;
RUVO_EXTENSIONS_EXPORT int32_t RUVO_NODE_FOOTNOTE_REFERENCE = 0;
RUVO_EXTENSIONS_EXPORT int32_t RUVO_NODE_FOOTNOTE_SECTION = 0;
RUVO_EXTENSIONS_EXPORT int32_t RUVO_NODE_FOOTNOTE_BACKREFS = 0;
}

// The longest label, as for link labels.
static const ruvo_bufsize_t kMaxLabel = 999;

static const char kDefaultPrefix[] = "user-content-";

// What the extension keeps on a parser: the first definition of each label
// in the document being parsed, and the prefix of the ids.
struct footnote_state {
  std::unordered_map<std::string, ruvo_node *> definitions;
  std::string prefix = kDefaultPrefix;
};

static void free_state(ruvo_syntax_extension *, void *state) {
  delete (footnote_state *)state;
}

static footnote_state *state_of(ruvo_syntax_extension *self, ruvo_parser *parser) {
  auto *state = (footnote_state *)ruvo_parser_get_extension_state(parser, self);
  if (state) return state;
  state = new footnote_state;
  if (!ruvo_parser_set_extension_state(parser, self, state, free_state)) {
    delete state;
    return nullptr;
  }
  return state;
}

bool is_footnote_type(const ruvo_node *node, int32_t type) {
  return node && type && (int32_t)(uint16_t)node->type == type;
}

footnote *note_of(ruvo_node *node) {
  if (is_footnote_type(node, footnote_reference_type))
    return ((footnote_reference *)node->as.opaque)->note;
  if (is_footnote_type(node, footnote_definition_type) ||
      is_footnote_type(node, footnote_backrefs_type))
    return (footnote *)node->as.opaque;
  return nullptr;
}

// The length of "[^label]" at `s`, or 0. The label holds no blank, line
// end or bracket, and a backslash takes the byte after it along.
static ruvo_bufsize_t reference_length(const unsigned char *s, ruvo_bufsize_t len) {
  if (len < 4 || s[0] != '[' || s[1] != '^') return 0;
  ruvo_bufsize_t end = len < kMaxLabel + 3 ? len : kMaxLabel + 3;
  for (ruvo_bufsize_t i = 2; i < end; i++) {
    unsigned char c = s[i];
    if (c == ']') return i > 2 ? i + 1 : 0;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '[')
      return 0;
    if (c == '\\' && i + 1 < end && s[i + 1] != '\n' && s[i + 1] != '\r') i++;
  }
  return 0;
}

// The key of a label: its case fold, as link labels are matched.
static std::string label_key(const unsigned char *label, ruvo_bufsize_t len) {
  ruvo_strbuf folded = RUVO_BUF_INIT(ruvo_get_default_mem_allocator());
  std::unique_ptr<ruvo_strbuf, void (*)(ruvo_strbuf *)> owner(&folded, ruvo_strbuf_free);
  ruvo_utf8proc_case_fold(&folded, label, len);
  return std::string((const char *)folded.ptr, (size_t)folded.size);
}

static const char *get_type_string(ruvo_syntax_extension *, ruvo_node *node) {
  if (is_footnote_type(node, footnote_definition_type)) return "footnote_definition";
  if (is_footnote_type(node, footnote_reference_type)) return "footnote_reference";
  if (is_footnote_type(node, footnote_section_type)) return "footnote_section";
  if (is_footnote_type(node, footnote_backrefs_type)) return "footnote_backrefs";
  return "<unknown>";
}

static int can_contain(ruvo_syntax_extension *, ruvo_node *node, ruvo_node_type child_type) {
  if (is_footnote_type(node, footnote_definition_type))
    return RUVO_NODE_TYPE_IS_BLOCK(child_type) && child_type != RUVO_NODE_ITEM;
  if (is_footnote_type(node, footnote_section_type))
    return (int32_t)child_type == footnote_definition_type;
  return 0;
}

// Later lines belong to a definition when blank or indented four columns.
static int match_block(ruvo_syntax_extension *, ruvo_parser *parser, unsigned char *input, int,
                       ruvo_node *container) {
  if (!is_footnote_type(container, footnote_definition_type)) return 0;
  if (ruvo_parser_is_blank(parser)) return 1;
  if (ruvo_parser_get_indent(parser) < 4) return 0;
  ruvo_parser_advance_offset(parser, (const char *)input, 4, 1);
  return 1;
}

// A definition cannot interrupt a paragraph that the line continues, but
// ends one that the line would only continue lazily (so definitions may
// follow each other line by line).
static ruvo_node *open_block(ruvo_syntax_extension *self, int indented, ruvo_parser *parser,
                             ruvo_node *container, unsigned char *input, int len) {
  if (indented) return nullptr;
  int start = ruvo_parser_get_first_nonspace(parser);
  const unsigned char *s = input + start;
  ruvo_bufsize_t n = reference_length(s, len - start);
  if (n == 0 || n >= len - start || s[n] != ':') return nullptr;
  if (container->type == RUVO_NODE_PARAGRAPH) return nullptr;
  footnote_state *state = state_of(self, parser);
  if (!state) return nullptr;

  ruvo_node *definition = ruvo_parser_add_child(
      parser, container, (ruvo_node_type)footnote_definition_type,
      start + 1);
  ruvo_node_set_syntax_extension(definition, self);
  ruvo_strbuf label = RUVO_BUF_INIT(ruvo_node_get_mem(definition));
  ruvo_strbuf_put(&label, s + 2, n - 3);
  ruvo_node_take_string_content(definition, &label);
  ruvo_parser_advance_offset(parser, (const char *)input, start + (int)n + 1 -
                                                              ruvo_parser_get_offset(parser), 0);
  // The first definition of a label counts; later ones are dropped at the
  // end.
  state->definitions.emplace(label_key(s + 2, n - 3), definition);
  return definition;
}

static ruvo_node *match_inline(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *,
                               unsigned char character, ruvo_inline_parser *inline_parser) {
  if (character != '[') return nullptr;
  const ruvo_chunk *chunk = ruvo_inline_parser_get_chunk(inline_parser);
  int offset = ruvo_inline_parser_get_offset(inline_parser);
  const unsigned char *s = chunk->data + offset;
  ruvo_bufsize_t n = reference_length(s, chunk->len - offset);
  if (n == 0) return nullptr;
  auto *state = (footnote_state *)ruvo_parser_get_extension_state(parser, self);
  if (!state) return nullptr;
  auto found = state->definitions.find(label_key(s + 2, n - 3));
  if (found == state->definitions.end()) return nullptr;

  // Freed unless handed to the host, also when a failure leaves the hook.
  std::unique_ptr<ruvo_node, void (*)(ruvo_node *)> owner(
      ruvo_node_new_with_mem((ruvo_node_type)footnote_reference_type, parser->mem),
      ruvo_node_free);
  ruvo_node *reference = owner.get();
  reference->start_line = reference->end_line = ruvo_inline_parser_get_line(inline_parser);
  reference->start_column = ruvo_inline_parser_get_column(inline_parser);
  reference->end_column = reference->start_column + (int)n - 1;
  std::string label((const char *)s + 2, (size_t)n - 3);
  ruvo_node_set_string_content(reference, label.c_str());
  auto *payload = (footnote_reference *)ruvo_mem_calloc(parser->mem, 1, sizeof(footnote_reference));
  reference->as.opaque = payload;
  ruvo_node_set_syntax_extension(reference, self);
  payload->definition = found->second;
  ruvo_inline_parser_set_offset(inline_parser, offset + (int)n);
  return owner.release();
}

// ---- Post-process --------------------------------------------------------

namespace {

struct numbering {
  ruvo_syntax_extension *self;
  ruvo_mem *mem;
  const std::string &prefix;
  std::vector<ruvo_node *> numbered;  // definitions in order of number

  footnote *note_for(ruvo_node *definition) {
    if (definition->as.opaque) return (footnote *)definition->as.opaque;
    auto *note = (footnote *)ruvo_mem_calloc(mem, 1, sizeof(footnote));
    definition->as.opaque = note;
    note->definition = definition;
    note->holders = 1;
    // In ids the label is case-folded, percent-encoded as a URL and
    // escaped for an attribute.
    const char *label = ruvo_node_get_string_content(definition);
    std::string folded = label_key((const unsigned char *)label, (ruvo_bufsize_t)strlen(label));
    ruvo_strbuf text = RUVO_BUF_INIT(mem);
    ruvo_html_escape_text(&text, (const unsigned char *)prefix.data(), (ruvo_bufsize_t)prefix.size());
    note->prefix = {nullptr, text.size, 1};
    note->prefix.data = ruvo_strbuf_detach(&text);
    ruvo_html_escape_href(&text, (const unsigned char *)folded.data(), (ruvo_bufsize_t)folded.size());
    note->label = {nullptr, text.size, 1};
    note->label.data = ruvo_strbuf_detach(&text);
    return note;
  }

  // Numbers the references in `root`'s subtree, in document order, leaving
  // out the definitions inside it (they are numbered on their own).
  void walk(ruvo_node *root, bool in_note) {
    std::unique_ptr<ruvo_iter, void (*)(ruvo_iter *)> owner(ruvo_iter_new(root), ruvo_iter_free);
    ruvo_iter *iter = owner.get();
    int links = 0, images = 0;
    ruvo_event_type ev;
    while ((ev = ruvo_iter_next(iter)) != RUVO_EVENT_DONE) {
      ruvo_node *node = ruvo_iter_get_node(iter);
      if (node->type == RUVO_NODE_LINK) links += ev == RUVO_EVENT_ENTER ? 1 : -1;
      if (node->type == RUVO_NODE_IMAGE) images += ev == RUVO_EVENT_ENTER ? 1 : -1;
      if (ev != RUVO_EVENT_ENTER) continue;
      if (node != root && is_footnote_type(node, footnote_definition_type)) {
        ruvo_iter_reset(iter, node, RUVO_EVENT_EXIT);
        continue;
      }
      if (!is_footnote_type(node, footnote_reference_type)) continue;
      auto *ref = (footnote_reference *)node->as.opaque;
      if (images) {
        // An image's description is plain text: the reference is its text.
        literal_again(iter, node);
        continue;
      }
      ruvo_node *definition = ref->definition;
      footnote *note = note_for(definition);
      if (note->number == 0) {
        note->number = (int)numbered.size() + 1;
        note->first_in_text = !in_note;
        numbered.push_back(definition);
      }
      ref->note = note;
      ref->index = ++note->references;
      ref->in_note = in_note;
      ref->in_link = links > 0;
      note->holders++;
    }
  }

  // Turns a reference back into the text it was made of.
  void literal_again(ruvo_iter *iter, ruvo_node *node) {
    std::string text = std::string("[^") + ruvo_node_get_string_content(node) + "]";
    ruvo_node *literal = ruvo_node_new_with_mem(RUVO_NODE_TEXT, mem);
    if (!ruvo_node_insert_before(node, literal)) {
      ruvo_node_free(literal);
      return;
    }
    ruvo_node_set_literal(literal, text.c_str());
    literal->start_line = node->start_line;
    literal->start_column = node->start_column;
    literal->end_line = node->end_line;
    literal->end_column = node->end_column;
    ruvo_iter_reset(iter, literal, RUVO_EVENT_ENTER);
    ruvo_node_free(node);
  }
};

// The back references go at the end of the note's last paragraph, or in a
// paragraph of their own after its last block.
void add_backrefs(ruvo_syntax_extension *self, ruvo_mem *mem, ruvo_node *definition) {
  footnote *note = (footnote *)definition->as.opaque;
  ruvo_node *last = ruvo_node_last_child(definition);
  ruvo_node *paragraph = last && last->type == RUVO_NODE_PARAGRAPH ? last : nullptr;
  if (!paragraph) {
    paragraph = ruvo_node_new_with_mem(RUVO_NODE_PARAGRAPH, mem);
    if (!ruvo_node_append_child(definition, paragraph)) {
      ruvo_node_free(paragraph);
      return;
    }
    paragraph->start_line = paragraph->end_line = definition->end_line;
    paragraph->start_column = paragraph->end_column = definition->end_column;
  }
  ruvo_node *backrefs = ruvo_node_new_with_mem((ruvo_node_type)footnote_backrefs_type, mem);
  if (!ruvo_node_append_child(paragraph, backrefs)) {
    ruvo_node_free(backrefs);
    return;
  }
  backrefs->start_line = backrefs->end_line = paragraph->end_line;
  backrefs->start_column = backrefs->end_column = paragraph->end_column;
  backrefs->as.opaque = note;
  note->holders++;
  ruvo_node_set_syntax_extension(backrefs, self);
}

// The list that `definition` leaves, when it is an item's child: the list
// may have been loose only for the blank line before the definition.
ruvo_node *list_left(ruvo_node *definition) {
  ruvo_node *item = ruvo_node_parent(definition);
  return item && item->type == RUVO_NODE_ITEM ? ruvo_node_parent(item) : nullptr;
}

// Whether a blank line stands between two of the siblings from `first` on:
// the lines of blocks exclude the blank lines after them.
bool blank_between(ruvo_node *first) {
  for (ruvo_node *n = first; n && ruvo_node_next(n); n = ruvo_node_next(n))
    if (ruvo_node_next(n)->start_line > n->end_line + 1) return true;
  return false;
}

// A list's looseness again, from what its items still hold.
void settle_tightness(std::vector<ruvo_node *> &lists) {
  std::sort(lists.begin(), lists.end());
  lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
  for (ruvo_node *list : lists) {
    if (ruvo_node_get_list_tight(list)) continue;
    bool loose = blank_between(ruvo_node_first_child(list));
    for (ruvo_node *item = ruvo_node_first_child(list); item && !loose;
         item = ruvo_node_next(item))
      loose = blank_between(ruvo_node_first_child(item));
    if (!loose) ruvo_node_set_list_tight(list, 1);
  }
}

}  // namespace

static ruvo_node *postprocess(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *root) {
  auto *state = (footnote_state *)ruvo_parser_get_extension_state(parser, self);
  if (!state || state->definitions.empty()) return root;
  // The definitions of this document go with it, also on failure.
  struct clear_on_exit {
    footnote_state *state;
    ~clear_on_exit() { state->definitions.clear(); }
  } clear{state};

  numbering notes{self, parser->mem, state->prefix, {}};
  notes.walk(root, false);
  // A note's own references number the notes it refers to, after it.
  for (size_t i = 0; i < notes.numbered.size(); i++) notes.walk(notes.numbered[i], true);

  // Every definition leaves its place: the numbered ones for the section,
  // the others (with what they hold) for good.
  std::vector<ruvo_node *> lists;
  if (!notes.numbered.empty()) {
    ruvo_node *section =
        ruvo_node_new_with_mem((ruvo_node_type)footnote_section_type, parser->mem);
    if (!ruvo_node_append_child(root, section)) {
      ruvo_node_free(section);
      return root;
    }
    ruvo_node_set_syntax_extension(section, self);
    section->start_line = section->end_line = root->end_line;
    section->start_column = section->end_column = root->end_column;
    for (ruvo_node *definition : notes.numbered) {
      if (ruvo_node *list = list_left(definition)) lists.push_back(list);
      // A definition that a blank line closed ends with its last block.
      if (ruvo_node *last = ruvo_node_last_child(definition)) {
        definition->end_line = last->end_line;
        definition->end_column = last->end_column;
      }
      ruvo_node_append_child(section, definition);
      add_backrefs(self, parser->mem, definition);
    }
  }
  std::vector<ruvo_node *> unused;
  {
    std::unique_ptr<ruvo_iter, void (*)(ruvo_iter *)> owner(ruvo_iter_new(root), ruvo_iter_free);
    ruvo_iter *iter = owner.get();
    ruvo_event_type ev;
    while ((ev = ruvo_iter_next(iter)) != RUVO_EVENT_DONE) {
      ruvo_node *node = ruvo_iter_get_node(iter);
      if (ev == RUVO_EVENT_ENTER && is_footnote_type(node, footnote_definition_type) &&
          !node->as.opaque) {
        unused.push_back(node);
        if (ruvo_node *list = list_left(node)) lists.push_back(list);
        ruvo_iter_reset(iter, node, RUVO_EVENT_EXIT);
      }
    }
  }
  // Unlinked first: a list to settle may lie inside one of them.
  for (ruvo_node *definition : unused) ruvo_node_unlink(definition);
  settle_tightness(lists);
  for (ruvo_node *definition : unused) ruvo_node_free(definition);
  return root;
}

static void opaque_free(ruvo_syntax_extension *, ruvo_mem *mem, ruvo_node *node) {
  footnote *note = nullptr;
  if (is_footnote_type(node, footnote_reference_type)) {
    auto *ref = (footnote_reference *)node->as.opaque;
    if (!ref) return;
    note = ref->note;
    mem->free(ref);
  } else if (is_footnote_type(node, footnote_definition_type) ||
             is_footnote_type(node, footnote_backrefs_type)) {
    note = (footnote *)node->as.opaque;
    if (note && note->definition == node) note->definition = nullptr;
  }
  node->as.opaque = nullptr;
  if (note && --note->holders == 0) {
    mem->free(note->prefix.data);
    mem->free(note->label.data);
    mem->free(note);
  }
}

extern "C" RUVO_EXTENSIONS_EXPORT int ruvoextensions_set_footnotes_id_prefix(
    ruvo_parser *parser, const char *prefix) {
  ruvo_syntax_extension *self = nullptr;
  for (ruvo_llist *l = ruvo_parser_get_syntax_extensions(parser); l; l = l->next)
    if (strcmp(ruvo_syntax_extension_get_name((ruvo_syntax_extension *)l->data), "footnotes") == 0)
      self = (ruvo_syntax_extension *)l->data;
  if (!self || !prefix) return 0;
  footnote_state *state = state_of(self, parser);
  if (!state) return 0;
  state->prefix = prefix;
  return 1;
}

extern "C" RUVO_EXTENSIONS_EXPORT int ruvoextensions_get_footnote_number(ruvo_node *node) {
  footnote *note = note_of(node);
  return note ? note->number : 0;
}

extern "C" RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_footnotes_extension(void) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("footnotes");
  ruvo_syntax_extension_set_get_type_string_func(ext, get_type_string);
  ruvo_syntax_extension_set_can_contain_func(ext, can_contain);
  ruvo_syntax_extension_set_match_block_func(ext, match_block);
  ruvo_syntax_extension_set_open_block_func(ext, open_block);
  ruvo_syntax_extension_set_match_inline_func(ext, match_inline);
  ruvo_syntax_extension_set_special_inline_chars(
      ext, ruvo_llist_append(ruvo_get_default_mem_allocator(), nullptr, (void *)(intptr_t)'['));
  ruvo_syntax_extension_set_container_blocks(ext, 1);
  ruvo_syntax_extension_set_postprocess_func(ext, postprocess);
  ruvo_syntax_extension_set_opaque_free_func(ext, opaque_free);
  install_footnote_render_hooks(ext);
  RUVO_NODE_FOOTNOTE_DEFINITION = footnote_definition_type = ruvo_syntax_extension_add_node(0);
  RUVO_NODE_FOOTNOTE_REFERENCE = footnote_reference_type = ruvo_syntax_extension_add_node(1);
  RUVO_NODE_FOOTNOTE_SECTION = footnote_section_type = ruvo_syntax_extension_add_node(0);
  RUVO_NODE_FOOTNOTE_BACKREFS = footnote_backrefs_type = ruvo_syntax_extension_add_node(1);
  return ext;
}
