// The machinery shared by the text renderers (CommonMark, plain text, LaTeX,
// man): the output buffer with line prefixes, pending line breaks, wrapping
// at a width, and the walk that hands nodes to a format or to the owning
// extension's hook.
#ifndef RUVO_RENDER_TEXT_RENDERER_H
#define RUVO_RENDER_TEXT_RENDERER_H

#include <vector>
#include "registry/syntax_extension.h"
#include "ruvo-oxa-extension.h"

namespace ruvo {

struct text_renderer;

// Bytes of line prefix that a paragraph's continuation lines always repeat
// (see text_renderer::arm_lazy_lines).
constexpr int kLazyPrefixLimit = 32;

// What a format supplies.
struct text_format {
  // Writes one character in an escaping mode other than literal.
  void (*outc)(ruvo_renderer *renderer, ruvo_node *node, ruvo_escaping escape, int32_t c,
               unsigned char nextc);
  // Renders one event of a host node; false skips the node's children.
  bool (*node)(text_renderer *tr, ruvo_node *node, ruvo_event_type ev);
  // The extension hook for this format.
  ruvo_common_render_func ruvo_syntax_extension::*hook;
  // Bit (1 << mode) of byte b is set when b needs outc in that escaping
  // mode; other bytes are copied as they are.
  const uint8_t *special;
  // Whether the escape hooks of the document's extensions are consulted.
  bool ask_escape_hooks;
  // Called after an extension's hook wrote the output of one event, from
  // `start` in the buffer to its end; may be null.
  void (*extension_written)(text_renderer *tr, ruvo_node *node, ruvo_event_type ev,
                            ruvo_bufsize_t start) = nullptr;
  // Called before an extension's hook; when it returns true it has written
  // the event itself and the hook is not called. May be null.
  bool (*write_extension)(text_renderer *tr, ruvo_node *node, ruvo_event_type ev) = nullptr;
};

// Renderer state. The public record comes first so that the pointer handed
// to extensions converts back.
struct text_renderer {
  ruvo_renderer r;
  ruvo_strbuf buffer;
  ruvo_strbuf prefix;
  const text_format *format;
  void *state;  // the format's own
  // Line ends written since the last content byte: 0 inside a line, 1 just
  // after a line end, 2 or more after blank lines. The prefix of a line is
  // written with its first byte, so a changed prefix applies to the lines
  // that follow.
  int lines_ended;
  // A single wrappable space that becomes a break point once the byte after
  // it is known to be safe at the start of a line; -1 when none.
  ruvo_bufsize_t pending_space;
  // The next line end, and the blank lines right after it, are a CR alone
  // (see end_next_line_with_cr).
  bool cr_line_end;
  // Extension nodes being rendered: their syntax is theirs, so no wrapping
  // inside them.
  int extension_depth;
  int extension_block_depth;  // of which blocks
  // A block whose later lines may leave out a long prefix (see
  // arm_lazy_lines): off, armed before the block's first byte, or on.
  enum { kLazyOff, kLazyArmed, kLazyOn } lazy_lines;
  // Where the current line begins when its prefix is held back until the
  // line shows that it reads the same without it; -1 when none is.
  ruvo_bufsize_t lazy_line;
  // Set by a format's outc when the characters that follow must reach it
  // one by one too (their escaping depends on what came before).
  bool char_by_char;
  // The byte that follows the text being written, handed to outc as the
  // lookahead of its last character; 0 when unknown.
  unsigned char follow;
  ruvo_syntax_extension **escape_hooks;  // extensions with an escape hook
  int escape_hook_count;

  // Honours a pending cr or blank line.
  void flush_cr();
  // Writes the line prefix when a new line is about to get content.
  void start_line();
  // Writes bytes of one line (no line end among them) as they are.
  void write(const char *s, size_t n);
  void write(const char *s);
  void write_char(int32_t c);  // UTF-8
  // Ends the current line with `end`: a line feed, or a line end that
  // literal text brings (CR LF, or a CR alone).
  void newline(const char *end = "\n");
  // Ends the line that comes next with a CR alone instead of a line feed:
  // a line that an extension's block that declared so refuses, whatever
  // its text (see ruvo_syntax_extension_set_refuses_cr_lines).
  void end_next_line_with_cr() { cr_line_end = true; }
  // The block about to be written is a paragraph (or the text of a setext
  // heading): its lines after the first continue it without the
  // containers' markers too. Where the prefix is longer than
  // kLazyPrefixLimit such a line is written without it when its first
  // bytes cannot begin a block at any of the containers, so that a deep
  // nest of containers followed by many lines does not repeat its prefix
  // on each of them.
  void arm_lazy_lines() {
    if (extension_block_depth == 0) lazy_lines = kLazyArmed;
  }
  void end_lazy_lines() { lazy_lines = kLazyOff; }
  // Text through the format's escaping (or as is, for literal).
  void out(ruvo_node *node, const char *text, size_t len, bool wrap, ruvo_escaping escape);
  void lit(const char *text) { r.out(&r, nullptr, text, false, RUVO_ESCAPE_LITERAL); }
  void cr() { r.cr(&r); }
  void blankline() { r.blankline(&r); }
  // Whether an extension's escape hook asks for a backslash before `c`.
  bool hooks_escape(ruvo_node *node, int32_t c);
  // Appends to / cuts back the line prefix.
  void push_prefix(const char *s, size_t n) {
    ruvo_strbuf_put(&prefix, (const unsigned char *)s, (ruvo_bufsize_t)n);
  }
  void set_prefix_length(ruvo_bufsize_t n) { ruvo_strbuf_truncate(&prefix, n); }

  // Last byte written, or '\n' at the start of a line or of the output.
  unsigned char last_byte() const {
    return lines_ended || buffer.size == 0 ? '\n' : buffer.ptr[buffer.size - 1];
  }

 private:
  void wrap_if_needed();
  bool lazy_prefix() const { return lazy_lines == kLazyOn && prefix.size > kLazyPrefixLimit; }
  void settle_lazy_line(const char *s, size_t n);
};

inline text_renderer *text_renderer_of(ruvo_renderer *r) { return (text_renderer *)r; }

// Walks `root` with the iterator and returns the output (default
// allocator, NUL-terminated, ending with a line end unless empty).
char *render_text(ruvo_node *root, int options, int width, const text_format &format, void *state);

// Helpers shared by the formats.

// The bytes of a chunk (empty when unset).
inline const char *chunk_bytes(const ruvo_chunk &c) { return c.data ? (const char *)c.data : ""; }

// The list a node belongs to as an item, or NULL.
inline ruvo_node *item_list(ruvo_node *item) {
  ruvo_node *p = item ? item->parent : nullptr;
  return p && p->type == RUVO_NODE_LIST ? p : nullptr;
}

// Whether a block sits directly in an item of a tight list: such siblings
// are separated by a line end rather than a blank line.
inline bool in_tight_item(ruvo_node *node) {
  ruvo_node *p = node->parent;
  if (p == nullptr || p->type != RUVO_NODE_ITEM) return false;
  ruvo_node *list = item_list(p);
  return list && list->as.list.tight;
}

// Asks for the separation that follows a finished block.
inline void end_block(text_renderer *tr, ruvo_node *node) {
  if (in_tight_item(node))
    tr->cr();
  else
    tr->blankline();
}

// Writes a chunk's bytes.
inline void out_chunk(text_renderer *tr, ruvo_node *node, const ruvo_chunk &c, bool wrap,
                      ruvo_escaping escape) {
  tr->out(node, chunk_bytes(c), (size_t)c.len, wrap, escape);
}

// Leaving an item: restores the prefix saved when it was entered and asks
// for the separation its list wants.
inline void leave_item(text_renderer *tr, ruvo_node *item,
                       std::vector<ruvo_bufsize_t> &prefix_lengths) {
  tr->set_prefix_length(prefix_lengths.back());
  prefix_lengths.pop_back();
  ruvo_node *list = item_list(item);
  tr->r.need_cr = 0;
  if (list && list->as.list.tight)
    tr->cr();
  else
    tr->blankline();
}

// When a link's children are text that spells its URL, or the address of
// a mailto: URL, the offset of that text in the URL (0 or 7); else -1.
int link_text_in_url(ruvo_node *link);

}  // namespace ruvo

#endif
