// Shared text-renderer machinery; see text_renderer.h.
#include "render/text_renderer.h"

#include <string.h>

#include <memory>
#include <vector>

#include "core/memory.h"
#include "core/strbuf.h"
#include "tree/node_internal.h"
#include "tree/walk.h"

namespace ruvo {
namespace {

// Bytes that may start a line that a wrap creates: letters, the bytes of
// non-ASCII characters and the backslash of an escape mean nothing at the
// start of a line in any of the formats.
inline bool safe_line_start(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80 || b == '\\';
}

inline int columns_of(const unsigned char *s, size_t n) {
  int cols = 0;
  for (size_t i = 0; i < n; i++) cols += (s[i] & 0xC0) != 0x80;
  return cols;
}

void out_cb(ruvo_renderer *r, ruvo_node *node, const char *text, bool wrap, ruvo_escaping escape) {
  if (text) text_renderer_of(r)->out(node, text, strlen(text), wrap, escape);
}

void cr_cb(ruvo_renderer *r) {
  if (r->need_cr < 1) r->need_cr = 1;
}

void blankline_cb(ruvo_renderer *r) {
  if (r->need_cr < 2) r->need_cr = 2;
}

}  // namespace

void text_renderer::flush_cr() {
  if (r.need_cr == 0) return;
  // Nothing to separate from at the start of the output, and a block that
  // follows a container marker ("> ", "- ") starts on the marker's line.
  if (buffer.size == 0 || (lines_ended == 0 && r.begin_content)) {
    r.need_cr = 0;
    return;
  }
  while (lines_ended < r.need_cr) newline();
  r.need_cr = 0;
}

void text_renderer::start_line() {
  if (lines_ended == 0) return;
  if (lazy_prefix()) {
    lazy_line = buffer.size;
    r.column = 0;
  } else {
    if (prefix.size) ruvo_strbuf_put(&buffer, prefix.ptr, prefix.size);
    r.column = columns_of(prefix.ptr, (size_t)prefix.size);
  }
  lines_ended = 0;
  r.begin_line = true;
  r.begin_content = true;
  r.last_breakable = 0;
  pending_space = -1;
}

// A continuation line reads the same without the containers' prefix when
// nothing on it can begin a block: the line-start escaping of the formats
// protects its first byte wherever it stands, and blanks before a letter
// leave nothing to begin one. Blanks before anything else could match the
// indentation of list items and let the rest begin a block there; only
// when the outermost container is a block quote, which an indented line
// never continues, four of them are known to be a paragraph's. `s` holds
// the bytes about to be written; none (the line ends) keeps the prefix.
void text_renderer::settle_lazy_line(const char *s, size_t n) {
  size_t blanks = 0;
  while (blanks < n && (s[blanks] == ' ' || s[blanks] == '\t')) blanks++;
  if (n > 0 && blanks == n) return;  // still undecided
  size_t before = (size_t)(buffer.size - lazy_line);
  bool lazy = false;
  if (n > 0) {
    bool spaces_only = memchr(s, '\t', blanks) == nullptr &&
                       memchr(buffer.ptr + lazy_line, '\t', before) == nullptr;
    lazy = before + blanks == 0 || safe_line_start((unsigned char)s[blanks]) ||
           (prefix.ptr[0] == '>' && spaces_only && before + blanks >= 4);
  }
  ruvo_bufsize_t at = lazy_line;
  lazy_line = -1;
  if (lazy) return;
  ruvo_bufsize_t grow = prefix.size;
  ruvo_strbuf_put(&buffer, prefix.ptr, grow);  // room; overwritten below
  memmove(buffer.ptr + at + grow, buffer.ptr + at, before);
  memcpy(buffer.ptr + at, prefix.ptr, (size_t)grow);
  r.column += columns_of(prefix.ptr, (size_t)prefix.size);
}

void text_renderer::newline(const char *end) {
  if (lazy_line >= 0) settle_lazy_line(nullptr, 0);
  if (lines_ended > 0) {
    // A blank line keeps the markers of the containers it is in (">") but
    // not the indentation.
    ruvo_bufsize_t n = prefix.size;
    while (n > 0 && (prefix.ptr[n - 1] == ' ' || prefix.ptr[n - 1] == '\t')) n--;
    if (n) ruvo_strbuf_put(&buffer, prefix.ptr, n);
  }
  // After a line end that is a CR alone, a line feed would join it into one
  // CR LF line end.
  if (end[0] == '\n' && (cr_line_end || (buffer.size && buffer.ptr[buffer.size - 1] == '\r')))
    end = "\r";
  cr_line_end = false;
  ruvo_strbuf_puts(&buffer, end);
  lines_ended++;
  r.column = 0;
  r.last_breakable = 0;
  r.begin_line = true;
  r.begin_content = true;
  pending_space = -1;
}

void text_renderer::write(const char *s, size_t n) {
  if (n == 0) return;
  start_line();
  if (lazy_line >= 0) settle_lazy_line(s, n);
  if (lazy_lines == kLazyArmed) lazy_lines = kLazyOn;
  if (pending_space >= 0) {
    if (safe_line_start((unsigned char)s[0])) r.last_breakable = pending_space;
    pending_space = -1;
  }
  ruvo_strbuf_put(&buffer, (const unsigned char *)s, (ruvo_bufsize_t)n);
  r.column += columns_of((const unsigned char *)s, n);
  r.begin_line = false;
  r.begin_content = false;
  r.keep_next_space = false;
}

void text_renderer::write(const char *s) { write(s, strlen(s)); }

void text_renderer::write_char(int32_t c) {
  char tmp[4];
  size_t n;
  if (c < 0x80) {
    tmp[0] = (char)c;
    n = 1;
  } else if (c < 0x800) {
    tmp[0] = (char)(0xC0 | (c >> 6));
    tmp[1] = (char)(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    tmp[0] = (char)(0xE0 | (c >> 12));
    tmp[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    tmp[2] = (char)(0x80 | (c & 0x3F));
    n = 3;
  } else {
    tmp[0] = (char)(0xF0 | (c >> 18));
    tmp[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    tmp[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    tmp[3] = (char)(0x80 | (c & 0x3F));
    n = 4;
  }
  write(tmp, n);
}

bool text_renderer::hooks_escape(ruvo_node *node, int32_t c) {
  for (int i = 0; i < escape_hook_count; i++)
    if (escape_hooks[i]->commonmark_escape_func(escape_hooks[i], node, c)) return true;
  return false;
}

void text_renderer::wrap_if_needed() {
  if (r.last_breakable <= 0 || r.column <= r.width || r.width <= 0 || r.no_linebreaks ||
      extension_depth > 0)
    return;
  // The break point is a space; it becomes the line end and the rest of the
  // line moves behind the prefix.
  ruvo_bufsize_t at = r.last_breakable;
  ruvo_bufsize_t rest = buffer.size - at - 1;
  // The rest begins with a byte that begins no block.
  ruvo_bufsize_t grow = lazy_prefix() ? 0 : prefix.size;
  if (grow) {
    ruvo_strbuf_put(&buffer, prefix.ptr, grow);  // room; overwritten below
    memmove(buffer.ptr + at + 1 + grow, buffer.ptr + at + 1, (size_t)rest);
    memcpy(buffer.ptr + at + 1, prefix.ptr, (size_t)grow);
  }
  buffer.ptr[at] = cr_line_end ? '\r' : '\n';
  cr_line_end = false;
  if (pending_space > at) pending_space += grow;
  r.column = columns_of(prefix.ptr, (size_t)grow) +
             columns_of(buffer.ptr + at + 1 + grow, (size_t)rest);
  r.last_breakable = 0;
}

void text_renderer::out(ruvo_node *node, const char *text, size_t len, bool wrap,
                        ruvo_escaping escape) {
  if (len == 0) return;
  flush_cr();
  wrap = wrap && r.width > 0 && !r.no_linebreaks && extension_depth == 0;
  const unsigned char *s = (const unsigned char *)text;
  const uint8_t bit = escape == RUVO_ESCAPE_LITERAL ? 0 : (uint8_t)(1u << escape);
  // Escape hooks answer per character and node, so every character goes to
  // the format's outc while there are any.
  const bool each_char = bit && format->ask_escape_hooks && escape_hook_count > 0;
  const uint8_t *special = format->special;
  size_t i = 0;
  while (i < len) {
    unsigned char c = s[i];
    // Literal text keeps its own line ends: a CR alone, or CR LF; one that
    // ends a line asked to end with a CR stays as it is (see
    // end_next_line_with_cr).
    if ((c == '\n' || c == '\r') && !(special[c] & bit)) {
      bool crlf = c == '\r' && i + 1 < len && s[i + 1] == '\n';
      cr_line_end = false;
      newline(c == '\n' ? "\n" : crlf ? "\r\n" : "\r");
      i += crlf ? 2 : 1;
      continue;
    }
    start_line();
    const bool line_start = r.begin_line || r.begin_content;
    if (c == ' ' && wrap && !(bit && line_start)) {
      unsigned char before = last_byte();
      bool breakable = !line_start && before != ' ' && before != '\t' && !r.keep_next_space;
      write(" ", 1);
      if (breakable) pending_space = buffer.size - 1;
      i++;
      continue;
    }
    if (!bit || (!each_char && !line_start && !char_by_char && !(special[c] & bit))) {
      size_t j = i + 1;
      if (!bit) {
        while (j < len && s[j] != '\n' && s[j] != '\r' && !(wrap && s[j] == ' ')) j++;
      } else {
        while (j < len && !(special[s[j]] & bit) && s[j] != '\n' && s[j] != '\r' &&
               !(wrap && s[j] == ' '))
          j++;
      }
      write(text + i, j - i);
      wrap_if_needed();
      i = j;
      continue;
    }
    int32_t cp;
    int n = ruvo_utf8proc_iterate(s + i, (ruvo_bufsize_t)(len - i), &cp);
    if (n <= 0) {
      // Malformed bytes pass through unchanged.
      write(text + i, 1);
      i++;
      continue;
    }
    unsigned char nextc = i + (size_t)n < len ? s[i + (size_t)n] : follow;
    format->outc(&r, node, escape, cp, nextc);
    i += (size_t)n;
    wrap_if_needed();
  }
}

int link_text_in_url(ruvo_node *link) {
  if (link->first_child == nullptr) return -1;
  ruvo_bufsize_t total = 0;
  for (ruvo_node *c = link->first_child; c; c = c->next) {
    if (c->type != RUVO_NODE_TEXT || c->extension) return -1;
    total += c->as.literal.len;
  }
  const ruvo_chunk &url = link->as.link.url;
  int offset = url.len == total                                              ? 0
               : url.len == total + 7 && memcmp(url.data, "mailto:", 7) == 0 ? 7
                                                                             : -1;
  if (offset < 0) return -1;
  ruvo_bufsize_t pos = offset;
  for (ruvo_node *c = link->first_child; c; c = c->next) {
    if (c->as.literal.len && memcmp(url.data + pos, c->as.literal.data, (size_t)c->as.literal.len))
      return -1;
    pos += c->as.literal.len;
  }
  return offset;
}

namespace {

char *render_guarded(ruvo_node *root, int options, int width, const text_format &format,
                     void *state) {
  ruvo_mem *mem = ruvo_get_default_mem_allocator();

  text_renderer tr{};
  ruvo_strbuf_init(mem, &tr.buffer, 0);
  ruvo_strbuf_init(mem, &tr.prefix, 0);
  strbuf_owner buffer_owner{&tr.buffer}, prefix_owner{&tr.prefix};
  tr.r.mem = mem;
  tr.r.buffer = &tr.buffer;
  tr.r.prefix = &tr.prefix;
  tr.r.width = width > 0 ? width : 0;
  tr.r.options = options;
  tr.r.begin_line = true;
  tr.r.begin_content = true;
  tr.r.outc = format.outc;
  tr.r.cr = cr_cb;
  tr.r.blankline = blankline_cb;
  tr.r.out = out_cb;
  tr.r.extensions = document_extensions(root);
  tr.format = &format;
  tr.state = state;
  tr.lines_ended = 1;
  tr.pending_space = -1;
  tr.lazy_line = -1;

  std::vector<ruvo_syntax_extension *> hooks;
  if (format.ask_escape_hooks)
    for (ruvo_llist *l = tr.r.extensions; l; l = l->next) {
      auto *ext = (ruvo_syntax_extension *)l->data;
      if (ext && ext->commonmark_escape_func) hooks.push_back(ext);
    }
  tr.escape_hooks = hooks.data();
  tr.escape_hook_count = (int)hooks.size();

  // Tightness of the items being rendered, for in_tight_list_item.
  std::vector<bool> tight;
  std::unique_ptr<ruvo_iter, void (*)(ruvo_iter *)> iter_owner(ruvo_iter_new(root), ruvo_iter_free);
  ruvo_iter *iter = iter_owner.get();
  ruvo_event_type ev;
  while ((ev = ruvo_iter_next(iter)) != RUVO_EVENT_DONE) {
    ruvo_node *node = ruvo_iter_get_node(iter);
    if (node->extension) {
      ruvo_common_render_func hook = node->extension->*format.hook;
      if (hook) {
        // Blocks that hold host blocks leave what is inside them to the
        // host's rules.
        bool exited = !is_leaf_type(node->type) && !node->extension->container_blocks;
        int block = RUVO_NODE_TYPE_IS_BLOCK(node->type) ? 1 : 0;
        if (ev == RUVO_EVENT_ENTER && exited) {
          tr.extension_depth++;
          tr.extension_block_depth += block;
        }
        if (!format.write_extension || !format.write_extension(&tr, node, ev)) {
          ruvo_bufsize_t start = tr.buffer.size;
          hook(node->extension, &tr.r, node, ev, options);
          if (format.extension_written) format.extension_written(&tr, node, ev, start);
          if (tr.r.skip_children) {
            tr.r.skip_children = false;
            if (ev == RUVO_EVENT_ENTER && !is_leaf_type(node->type))
              ruvo_iter_reset(iter, node, RUVO_EVENT_EXIT);
          }
        }
        if (ev == RUVO_EVENT_EXIT && exited) {
          tr.extension_depth--;
          tr.extension_block_depth -= block;
        }
        continue;
      }
      // Without a hook an extension node stands for its children.
      if (!is_host_type(node->type)) continue;
    }
    if (node->type == RUVO_NODE_ITEM) {
      if (ev == RUVO_EVENT_ENTER) {
        ruvo_node *list = item_list(node);
        tight.push_back(list && list->as.list.tight);
      } else if (!tight.empty()) {
        tight.pop_back();
      }
      tr.r.in_tight_list_item = !tight.empty() && tight.back();
    }
    if (!format.node(&tr, node, ev)) ruvo_iter_reset(iter, node, RUVO_EVENT_EXIT);
  }

  // A line end at the end; line ends and blank lines still asked for are
  // not written.
  if (tr.buffer.size > 0 && tr.buffer.ptr[tr.buffer.size - 1] != '\n')
    ruvo_strbuf_putc(&tr.buffer, tr.cr_line_end ? '\r' : '\n');
  return (char *)ruvo_strbuf_detach(&tr.buffer);
}

}  // namespace

char *render_text(ruvo_node *root, int options, int width, const text_format &format, void *state) {
  if (root == nullptr) return nullptr;
  return call_guarded<char *>(nullptr,
                              [&] { return render_guarded(root, options, width, format, state); });
}

}  // namespace ruvo
