// The public parser calls and the calls block hooks make on the parser.
#include "blocks/block_rules.h"
#include "core/document_memory.h"
#include "registry/syntax_extension.h"

using namespace ruvo;

namespace {

ruvo_llist *append_item(ruvo_mem *mem, ruvo_llist *head, void *data) {
  ruvo_llist *item = (ruvo_llist *)mem->calloc(1, sizeof(ruvo_llist));
  item->data = data;
  if (!head) return item;
  ruvo_llist *last = head;
  while (last->next) last = last->next;
  last->next = item;
  return head;
}

// The hook calls only mean something while a line is processed.
bool on_line(ruvo_parser_impl *p) { return p->line != nullptr; }

// Starts the parser's next document, in an arena of its own when the parser
// uses the document allocator.
void start_document(ruvo_parser_impl *p) {
  arena_scope scope(nullptr);
  document_arena *arena = p->base.mem == document_mem() ? arena_open() : nullptr;
  parser_start_document(p);
  if (arena) arena_set_owner(arena, p->root);
}

}  // namespace

extern "C" {

ruvo_parser *ruvo_parser_new_with_mem(int options, ruvo_mem *mem) {
  if (mem == nullptr) mem = document_mem();
  // The parser's own buffers outlive its documents: they are made on the
  // heap, where they stay as they grow.
  parser_state_scope scope;
  ruvo_parser_impl *p = (ruvo_parser_impl *)mem->calloc(1, sizeof(ruvo_parser_impl));
  p->base.mem = mem;
  p->options = options;
  ruvo_strbuf_init(mem, &p->curline, 128);
  ruvo_strbuf_init(mem, &p->linebuf, 128);
  p->open_cap = 32;
  p->open = (ruvo_node **)mem->calloc((size_t)p->open_cap, sizeof(ruvo_node *));
  p->para_cap = 16;
  p->para_columns = (int32_t *)mem->calloc((size_t)p->para_cap, sizeof(int32_t));
  start_document(p);
  return &p->base;
}

ruvo_parser *ruvo_parser_new(int options) { return ruvo_parser_new_with_mem(options, nullptr); }

void ruvo_parser_free(ruvo_parser *parser) {
  if (parser == nullptr) return;
  ruvo_parser_impl *p = parser_impl(parser);
  ruvo_mem *mem = p->base.mem;
  refmap_free(p->refmap);  // before the document, in whose arena it lives
  ruvo_node_free(p->root);
  parser_state_scope scope;
  ruvo_strbuf_free(&p->curline);
  ruvo_strbuf_free(&p->linebuf);
  mem->free(p->open);
  mem->free(p->para_columns);
  ruvo_llist_free(mem, p->syntax_extensions);
  ruvo_llist_free(mem, p->inline_syntax_extensions);
  ruvo_llist_free(mem, p->block_opening_extensions);
  mem->free(p);
}

void ruvo_parser_feed(ruvo_parser *parser, const char *buffer, size_t len) {
  if (parser == nullptr || buffer == nullptr) return;
  ruvo_parser_impl *p = parser_impl(parser);
  arena_scope scope(arena_owned_by(p->root));
  parser_feed(p, (const unsigned char *)buffer, len);
}

ruvo_node *ruvo_parser_finish(ruvo_parser *parser) {
  if (parser == nullptr) return nullptr;
  ruvo_parser_impl *p = parser_impl(parser);
  document_arena *arena = arena_owned_by(p->root);
  ruvo_node *root;
  {
    arena_scope scope(arena);
    root = parser_finish(p);
  }
  // The next document that parser_finish started lies in the arena of the
  // finished one; it starts again in its own, the first one left for the
  // finished document's arena to take.
  if (arena) {
    refmap_free(p->refmap);
    start_document(p);
  }
  return root;
}

int ruvo_parser_attach_syntax_extension(ruvo_parser *parser, ruvo_syntax_extension *extension) {
  if (parser == nullptr || extension == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  parser_state_scope scope;  // the lists live as long as the parser
  for (ruvo_llist *it = p->syntax_extensions; it; it = it->next)
    if (it->data == extension) return 0;
  ruvo_mem *mem = p->base.mem;
  p->syntax_extensions = append_item(mem, p->syntax_extensions, extension);
  if (extension->try_opening_block)
    p->block_opening_extensions = append_item(mem, p->block_opening_extensions, extension);
  if (extension->match_inline)
    p->inline_syntax_extensions = append_item(mem, p->inline_syntax_extensions, extension);
  for (ruvo_llist *c = extension->special_inline_chars; c; c = c->next) {
    unsigned char byte = (unsigned char)(uintptr_t)c->data;
    if (!p->inline_char_owner[byte]) p->inline_char_owner[byte] = extension;
  }
#if defined(RUVO_NIBBLE_SCAN)
  p->inline_stop_set_state = 0;
#endif
  return 1;
}

ruvo_llist *ruvo_parser_get_syntax_extensions(ruvo_parser *parser) {
  return parser ? parser_impl(parser)->syntax_extensions : nullptr;
}

ruvo_node *ruvo_parse_document(const char *buffer, size_t len, int options) {
  if (buffer == nullptr && len > 0) return nullptr;
  ruvo_parser *parser = ruvo_parser_new(options);
  ruvo_parser_feed(parser, buffer, len);
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);
  return doc;
}

ruvo_node *ruvo_parser_add_child(ruvo_parser *parser, ruvo_node *parent, ruvo_node_type type,
                                 int start_column) {
  if (parser == nullptr || parent == nullptr) return nullptr;
  return add_child(parser_impl(parser), parent, (uint16_t)type, start_column);
}

int ruvo_parser_get_first_nonspace(ruvo_parser *parser) {
  if (parser == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return 0;
  find_first_nonspace(p);
  return p->first_nonspace;
}

int ruvo_parser_get_first_nonspace_column(ruvo_parser *parser) {
  if (parser == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return 0;
  find_first_nonspace(p);
  return p->first_nonspace_column;
}

int ruvo_parser_get_offset(ruvo_parser *parser) { return parser ? parser_impl(parser)->offset : 0; }

int ruvo_parser_get_column(ruvo_parser *parser) { return parser ? parser_impl(parser)->column : 0; }

int ruvo_parser_get_indent(ruvo_parser *parser) {
  if (parser == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return 0;
  find_first_nonspace(p);
  return p->indent;
}

int ruvo_parser_get_line_number(ruvo_parser *parser) {
  return parser ? parser_impl(parser)->line_number : 0;
}

int ruvo_parser_is_blank(ruvo_parser *parser) {
  if (parser == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return 1;
  find_first_nonspace(p);
  return p->blank;
}

void ruvo_parser_advance_offset(ruvo_parser *parser, const char *input, int count, int columns) {
  if (parser == nullptr) return;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return;
  advance_offset(p, count, columns != 0);
}

}  // extern "C"
