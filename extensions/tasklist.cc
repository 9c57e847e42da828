// Task lists: a list item whose first paragraph begins with "[ ]", "[x]" or
// "[X]" and a blank is a task item. The marker becomes an inline node at the
// start of that paragraph, so every format writes the item as usual and the
// marker where it stood; the blank after it stays text.
#include <memory>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

extern "C" {
RUVO_EXTENSIONS_EXPORT int32_t RUVO_NODE_TASKLIST_MARKER = 0;
}

static bool is_marker(const ruvo_node *node) {
  return node && (int32_t)(uint16_t)node->type == RUVO_NODE_TASKLIST_MARKER;
}

// Whether `s` begins with a marker and the blank after it: the state
// character (' ', 'x' or 'X'), or 0.
static unsigned char marker_head(const unsigned char *s, ruvo_bufsize_t len) {
  if (len < 4 || s[0] != '[' || s[2] != ']' || (s[3] != ' ' && s[3] != '\t')) return 0;
  return s[1] == ' ' || s[1] == 'x' || s[1] == 'X' ? s[1] : 0;
}

// The paragraph whose start makes `item` a task item when it begins with a
// marker: the item's first child, when that is a paragraph.
static ruvo_node *first_paragraph(ruvo_node *item) {
  if (!item || item->type != RUVO_NODE_ITEM) return nullptr;
  ruvo_node *first = item->first_child;
  return first && first->type == RUVO_NODE_PARAGRAPH ? first : nullptr;
}

static ruvo_node *marker_of(ruvo_node *node) {
  if (is_marker(node)) return node;
  ruvo_node *paragraph = first_paragraph(node);
  ruvo_node *first = paragraph ? paragraph->first_child : nullptr;
  return is_marker(first) ? first : nullptr;
}

static const char *get_type_string(ruvo_syntax_extension *, ruvo_node *node) {
  return is_marker(node) ? "tasklist_marker" : "<unknown>";
}

static int can_contain(ruvo_syntax_extension *, ruvo_node *, ruvo_node_type) { return 0; }

static ruvo_node *match(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *parent,
                        unsigned char character, ruvo_inline_parser *inline_parser) {
  if (character != '[' || ruvo_inline_parser_get_offset(inline_parser) != 0) return nullptr;
  if (!parent->parent || first_paragraph(parent->parent) != parent) return nullptr;
  const ruvo_chunk *chunk = ruvo_inline_parser_get_chunk(inline_parser);
  unsigned char state = marker_head(chunk->data, chunk->len);
  if (!state) return nullptr;
  // A marker with nothing after it on its line stays text.
  ruvo_bufsize_t i = 4;
  while (i < chunk->len && (chunk->data[i] == ' ' || chunk->data[i] == '\t')) i++;
  if (i == chunk->len || chunk->data[i] == '\n' || chunk->data[i] == '\r') return nullptr;

  // Freed unless handed to the host, also when a failure leaves the hook.
  std::unique_ptr<ruvo_node, void (*)(ruvo_node *)> owner(
      ruvo_node_new_with_mem((ruvo_node_type)RUVO_NODE_TASKLIST_MARKER, parser->mem),
      ruvo_node_free);
  ruvo_node *marker = owner.get();
  marker->start_line = marker->end_line = ruvo_inline_parser_get_line(inline_parser);
  marker->start_column = ruvo_inline_parser_get_column(inline_parser);
  marker->end_column = marker->start_column + 2;
  ruvo_node_set_syntax_extension(marker, self);
  ruvo_node_set_string_content(marker, state == ' ' ? " " : "x");
  ruvo_inline_parser_set_offset(inline_parser, 3);
  return owner.release();
}

static bool checked(ruvo_node *marker) { return ruvo_node_get_string_content(marker)[0] == 'x'; }

static const char *bracketed(ruvo_node *marker) { return checked(marker) ? "[x]" : "[ ]"; }

static void text_render(ruvo_syntax_extension *, ruvo_renderer *renderer, ruvo_node *node,
                        ruvo_event_type ev_type, int) {
  if (ev_type != RUVO_EVENT_ENTER) return;
  renderer->out(renderer, node, bracketed(node), false, RUVO_ESCAPE_LITERAL);
  // A marker alone on its line is no marker.
  renderer->keep_next_space = true;
}

// Braces keep the bracket from reading as the optional argument of \item.
static void latex_render(ruvo_syntax_extension *, ruvo_renderer *renderer, ruvo_node *node,
                         ruvo_event_type ev_type, int) {
  if (ev_type == RUVO_EVENT_ENTER)
    renderer->out(renderer, node, checked(node) ? "{[x]}" : "{[ ]}", false,
                  RUVO_ESCAPE_LITERAL);
}

static void html_render(ruvo_syntax_extension *, ruvo_html_renderer *renderer, ruvo_node *node,
                        ruvo_event_type ev_type, int) {
  if (ev_type != RUVO_EVENT_ENTER) return;
  ruvo_strbuf_puts(renderer->html, checked(node)
                                       ? "<input type=\"checkbox\" disabled=\"\" checked=\"\" />"
                                       : "<input type=\"checkbox\" disabled=\"\" />");
}

static void xml_attr(ruvo_syntax_extension *, ruvo_node *node, ruvo_strbuf *xml) {
  ruvo_strbuf_puts(xml, checked(node) ? " checked=\"true\"" : " checked=\"false\"");
}

// Text that would read as a marker where a task item's marker stands keeps
// its bracket escaped. The text may be split over several nodes.
static int commonmark_escape(ruvo_syntax_extension *, ruvo_node *node, int c) {
  if (c != '[' || node->type != RUVO_NODE_TEXT || node->prev) return 0;
  ruvo_node *paragraph = node->parent;
  if (!paragraph || first_paragraph(paragraph->parent) != paragraph) return 0;
  unsigned char head[4];
  ruvo_bufsize_t n = 0;
  for (ruvo_node *t = node; t && t->type == RUVO_NODE_TEXT && n < 4; t = t->next) {
    const ruvo_chunk &text = t->as.literal;
    for (ruvo_bufsize_t i = 0; i < text.len && n < 4; i++) head[n++] = text.data[i];
  }
  return marker_head(head, n) != 0;
}

extern "C" RUVO_EXTENSIONS_EXPORT int ruvoextensions_get_tasklist_item_checked(ruvo_node *node) {
  ruvo_node *marker = marker_of(node);
  return marker ? checked(marker) : -1;
}

extern "C" RUVO_EXTENSIONS_EXPORT int ruvoextensions_set_tasklist_item_checked(ruvo_node *node,
                                                                               int is_checked) {
  ruvo_node *marker = marker_of(node);
  return marker ? ruvo_node_set_string_content(marker, is_checked ? "x" : " ") : 0;
}

extern "C" RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_tasklist_extension(void) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("tasklist");
  ruvo_syntax_extension_set_get_type_string_func(ext, get_type_string);
  ruvo_syntax_extension_set_can_contain_func(ext, can_contain);
  ruvo_syntax_extension_set_commonmark_render_func(ext, text_render);
  ruvo_syntax_extension_set_plaintext_render_func(ext, text_render);
  ruvo_syntax_extension_set_man_render_func(ext, text_render);
  ruvo_syntax_extension_set_latex_render_func(ext, latex_render);
  ruvo_syntax_extension_set_html_render_func(ext, html_render);
  ruvo_syntax_extension_set_xml_attr_func(ext, xml_attr);
  ruvo_syntax_extension_set_commonmark_escape_func(ext, commonmark_escape);
  RUVO_NODE_TASKLIST_MARKER = ruvo_syntax_extension_add_node(1);
  ruvo_syntax_extension_set_match_inline_func(ext, match);
  ruvo_syntax_extension_set_special_inline_chars(
      ext, ruvo_llist_append(ruvo_get_default_mem_allocator(), nullptr, (void *)(intptr_t)'['));
  return ext;
}
