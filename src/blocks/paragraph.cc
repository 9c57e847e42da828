// Paragraphs: text lines without their leading white space, each with its
// line ending. Link reference definitions at the start are taken out when the
// paragraph closes (or earlier, for a setext underline); a paragraph left
// without text is removed.
#include <string.h>

#include "blocks/block_rules.h"
#include "core/memory.h"
#include "inlines/inlines.h"

namespace ruvo {

namespace {

match_result continues(ruvo_parser_impl *p, ruvo_node *) {
  find_first_nonspace(p);
  return p->blank ? match_result::no : match_result::yes;
}

void add_line(ruvo_parser_impl *p, ruvo_node *node) {
  find_first_nonspace(p);
  skip_to_first_nonspace(p);
  if (node->content.size == 0) {
    // The first line, or the first after definitions that filled all lines.
    p->para_owner = node;
    p->para_count = 0;
    node->start_line = p->line_number;
    node->start_column = p->offset + 1;
  } else if (p->para_owner != node) {
    // Text set by other means: its lines are not known.
    p->para_owner = node;
    p->para_count = 0;
  }
  if (p->para_count == p->para_cap) {
    p->para_cap = p->para_cap ? p->para_cap * 2 : 16;
    p->para_columns =
        (int32_t *)ruvo::mem_realloc(p->base.mem, p->para_columns,
                                     (size_t)p->para_cap * sizeof(int32_t));
  }
  p->para_columns[p->para_count++] = p->offset + 1;
  ruvo_bufsize_t len = p->line_len - p->offset;
  // Most paragraphs have one line: room for just that line is what the
  // block keeps when it closes, so it is not cut down again then.
  if (node->content.asize == 0) ruvo_strbuf_init(node->content.mem, &node->content, len);
  ruvo_strbuf_put(&node->content, p->line + p->offset, len);
}

void close(ruvo_parser_impl *p, ruvo_node *node) {
  if (paragraph_take_definitions(p, node)) {
    paragraph_store_line_columns(p, node);
    paragraph_fit_content(node);
    return;
  }
  if (p->para_owner == node) p->para_owner = nullptr;
  ruvo_node_free(node);
}

// Whether a definition may begin at `at` of the text: only at a '['.
bool may_begin_definition(const ruvo_strbuf *text, ruvo_bufsize_t at) {
  return at < text->size && text->ptr[at] == '[';
}

// paragraph_take_definitions for a text that may begin with one. Apart, so
// that the paragraphs that cannot, most of them, return without its setup.
__attribute__((noinline)) bool take_definitions(ruvo_parser_impl *p, ruvo_node *para) {
  ruvo_strbuf *text = &para->content;
  ruvo_bufsize_t used = 0;
  while (may_begin_definition(text, used)) {
    ruvo_chunk rest = {text->ptr + used, text->size - used, 0};
    ruvo_bufsize_t n = parse_reference_inline(&rest, p->refmap);
    if (n <= 0) break;
    used += n;
  }
  if (used == 0) return text->size > 0;

  // Each definition ends with its line, so whole lines go. A destination
  // may be long (a data: URL), so the line feeds are found with memchr; only
  // text with a CR in it, which may end a line alone, is read byte by byte.
  int32_t lines = 0;
  const unsigned char *at = text->ptr, *end = text->ptr + used;
  if (memchr(at, '\r', (size_t)used)) {
    for (; at < end; at++)
      if (*at == '\n' || (*at == '\r' && at[1] != '\n')) lines++;
  } else {
    while ((at = (const unsigned char *)memchr(at, '\n', (size_t)(end - at)))) {
      lines++;
      at++;
    }
  }
  ruvo_strbuf_drop(text, used);
  para->start_line += lines;
  if (p->para_owner == para) {
    int32_t keep = p->para_count > lines ? p->para_count - lines : 0;
    memmove(p->para_columns, p->para_columns + (p->para_count - keep), (size_t)keep * sizeof(int32_t));
    p->para_count = keep;
    if (keep) para->start_column = p->para_columns[0];
  }
  return text->size > 0;
}

}  // namespace

bool paragraph_take_definitions(ruvo_parser_impl *p, ruvo_node *para) {
  if (!may_begin_definition(&para->content, 0)) return para->content.size > 0;
  return take_definitions(p, para);
}

void paragraph_store_line_columns(ruvo_parser_impl *p, ruvo_node *node) {
  if (p->para_owner != node) return;
  p->para_owner = nullptr;
  node->line_count = p->para_count;
  if (p->para_count > 1) {
    size_t bytes = (size_t)p->para_count * sizeof(int32_t);
    node->line_columns =
        (int32_t *)ruvo::mem_calloc(p->base.mem, (size_t)p->para_count, sizeof(int32_t));
    memcpy(node->line_columns, p->para_columns, bytes);
  }
}

// The text stays as long as the document (inline literals borrow from it),
// while its spare room, up to half its size again, would be memory the
// blocks still to come could use. Too little room is not worth the call.
void paragraph_fit_content(ruvo_node *node) {
  ruvo_strbuf *text = &node->content;
  ruvo_bufsize_t fitted = (text->size + 8) & ~(ruvo_bufsize_t)7;  // the NUL, rounded to words
  if (text->asize - fitted < 32) return;
  text->ptr = (unsigned char *)ruvo::mem_realloc(text->mem, text->ptr, (size_t)fitted);
  text->asize = fitted;
}

const block_rule paragraph_rule = {nullptr, continues, add_line, close};

}  // namespace ruvo
