// Strikethrough: text between runs of '~'. The runs go on the host's
// delimiter stack; the host pairs them and hands each pair to `insert`.
#include <string.h>

#include <memory>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

extern "C" {
RUVO_EXTENSIONS_EXPORT int32_t RUVO_NODE_STRIKETHROUGH = 0;
}

// The longest run one text node holds; a longer run continues in the next
// node, so the literal fits the fixed buffer of `match`.
static const int kMaxRun = 100;

static bool is_strikethrough(ruvo_node *node) {
  return (int32_t)(uint16_t)node->type == RUVO_NODE_STRIKETHROUGH;
}

static const char *get_type_string(ruvo_syntax_extension *, ruvo_node *node) {
  return is_strikethrough(node) ? "strikethrough" : "<unknown>";
}

// A strikethrough holds inlines, and may lie wherever a parent of another
// extension or of the host allows.
static int can_contain(ruvo_syntax_extension *self, ruvo_node *node, ruvo_node_type child_type) {
  if (is_strikethrough(node)) return RUVO_NODE_TYPE_IS_INLINE(child_type);
  return ruvo_node_get_syntax_extension(node) != self;
}

static ruvo_node *match(ruvo_syntax_extension *, ruvo_parser *parser, ruvo_node *,
                        unsigned char character, ruvo_inline_parser *inline_parser) {
  if (character != '~') return nullptr;
  int can_open = 0, can_close = 0, punct_before = 0, punct_after = 0;
  int run = ruvo_inline_parser_scan_delimiters(inline_parser, kMaxRun, '~', &can_open, &can_close,
                                               &punct_before, &punct_after);
  char literal[kMaxRun + 1];
  memset(literal, '~', (size_t)run);
  literal[run] = 0;

  // Freed unless handed to the host, also when a failure leaves the hook.
  std::unique_ptr<ruvo_node, void (*)(ruvo_node *)> owner(
      ruvo_node_new_with_mem(RUVO_NODE_TEXT, parser->mem), ruvo_node_free);
  ruvo_node *text = owner.get();
  ruvo_node_set_literal(text, literal);
  // The scan has moved past the run: the column now is the one after it.
  int after = ruvo_inline_parser_get_column(inline_parser);
  text->start_line = text->end_line = ruvo_inline_parser_get_line(inline_parser);
  text->start_column = after - run;
  text->end_column = after - 1;

  // A run that can neither open nor close stays plain text.
  if (can_open || can_close)
    ruvo_inline_parser_push_delimiter(inline_parser, '~', can_open, can_close, text);
  return owner.release();
}

static ruvo_delimiter *insert(ruvo_syntax_extension *self, ruvo_parser *,
                              ruvo_inline_parser *inline_parser, ruvo_delimiter *opener,
                              ruvo_delimiter *closer) {
  ruvo_delimiter *resume = closer->next;
  ruvo_node *span = opener->inl_text;
  ruvo_node *closer_text = closer->inl_text;
  if (!ruvo_node_set_type(span, (ruvo_node_type)RUVO_NODE_STRIKETHROUGH)) return resume;
  ruvo_node_set_syntax_extension(span, self);
  ruvo_node_set_string_content(span, "~");

  for (ruvo_node *child = ruvo_node_next(span); child && child != closer_text;) {
    ruvo_node *next = ruvo_node_next(child);
    ruvo_node_append_child(span, child);
    child = next;
  }
  // The span ends with the closing run, also when that run is on a later line.
  span->end_line = closer_text->end_line;
  span->end_column = closer_text->start_column + closer_text->as.literal.len - 1;
  ruvo_node_free(closer_text);

  // Whatever was pushed between the two runs stays literal inside the span.
  for (ruvo_delimiter *delim = closer; delim && delim != opener;) {
    ruvo_delimiter *previous = delim->previous;
    ruvo_inline_parser_remove_delimiter(inline_parser, delim);
    delim = previous;
  }
  ruvo_inline_parser_remove_delimiter(inline_parser, opener);
  return resume;
}

static void out(ruvo_renderer *renderer, ruvo_node *node, const char *text) {
  renderer->out(renderer, node, text, false, RUVO_ESCAPE_LITERAL);
}

static void commonmark_render(ruvo_syntax_extension *, ruvo_renderer *renderer, ruvo_node *node,
                              ruvo_event_type, int) {
  out(renderer, node, ruvo_node_get_string_content(node));
}

static void latex_render(ruvo_syntax_extension *, ruvo_renderer *renderer, ruvo_node *node,
                         ruvo_event_type ev_type, int) {
  out(renderer, node, ev_type == RUVO_EVENT_ENTER ? "\\sout{" : "}");
}

static void man_render(ruvo_syntax_extension *, ruvo_renderer *renderer, ruvo_node *node,
                       ruvo_event_type ev_type, int) {
  if (ev_type == RUVO_EVENT_ENTER) {
    renderer->cr(renderer);
    out(renderer, node, ".ST \"");
  } else {
    out(renderer, node, "\"");
    renderer->cr(renderer);
  }
}

static void html_render(ruvo_syntax_extension *, ruvo_html_renderer *renderer, ruvo_node *,
                        ruvo_event_type ev_type, int) {
  ruvo_strbuf_puts(renderer->html, ev_type == RUVO_EVENT_ENTER ? "<del>" : "</del>");
}

extern "C" RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_strikethrough_extension(void) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("strikethrough");
  ruvo_syntax_extension_set_get_type_string_func(ext, get_type_string);
  ruvo_syntax_extension_set_can_contain_func(ext, can_contain);
  ruvo_syntax_extension_set_commonmark_render_func(ext, commonmark_render);
  ruvo_syntax_extension_set_latex_render_func(ext, latex_render);
  ruvo_syntax_extension_set_man_render_func(ext, man_render);
  // normalem keeps \emph in italics. A terminal has no struck font: the
  // man macro writes the text as it is.
  ruvo_syntax_extension_set_standalone_preamble(ext, RUVO_FORMAT_LATEX,
                                                "\\usepackage[normalem]{ulem}");
  ruvo_syntax_extension_set_standalone_preamble(ext, RUVO_FORMAT_MAN, ".de ST\n\\&\\\\$1\n..");
  ruvo_syntax_extension_set_html_render_func(ext, html_render);
  RUVO_NODE_STRIKETHROUGH = ruvo_syntax_extension_add_node(1);
  ruvo_syntax_extension_set_match_inline_func(ext, match);
  ruvo_syntax_extension_set_inline_from_delim_func(ext, insert);
  ruvo_syntax_extension_set_special_inline_chars(
      ext, ruvo_llist_append(ruvo_get_default_mem_allocator(), nullptr, (void *)(intptr_t)'~'));
  ruvo_syntax_extension_set_emphasis(ext, 1);
  ruvo_syntax_extension_set_delimiter_run_limit(ext, kMaxRun);
  return ext;
}
