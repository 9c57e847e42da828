// HTML output. The tree is walked without recursion; an image writes the
// text of its description, for the alt attribute, with a walk of its own.
#include <stdint.h>

#include <charconv>
#include <optional>
#include <string.h>

#include "core/chars.h"
#include "core/html_escape.h"
#include "core/memory.h"
#include "core/strbuf.h"
#include "render/standalone.h"
#include "registry/syntax_extension.h"
#include "render/heading_ids.h"
#include "render/html_allowlist.h"
#include "render/html_hooks.h"
#include "render/renderers.h"
#include "ruvo-oxa-extension.h"
#include "tree/node_internal.h"
#include "tree/walk.h"

namespace ruvo {
namespace {

struct html_state {
  ruvo_html_renderer base;  // what extension hooks see; must stay first
  ruvo_strbuf out;
  ruvo_llist *extensions;
  int options;
  bool filtering;  // some extension in `extensions` has an HTML filter
  // Room that a node's source position attribute may take: 0 without it.
  ruvo_bufsize_t sourcepos_room;
  // Where output goes while it is made (ruvo_render_html_to), or null.
  ruvo_write_func sink;
  void *sink_data;
  int sink_status;
  // The application's hooks and heading id prefix, or null.
  const ruvo_render_config *config;
  // With RUVO_OPT_HEADING_IDS.
  std::optional<heading_ids> ids;
  // A link or image destination as the URL hook leaves it.
  ruvo_strbuf url;
  // With RUVO_OPT_SAFE_HTML.
  std::optional<raw_html_filter> safe;
};

// The longest data-sourcepos attribute: four ints and its punctuation.
constexpr ruvo_bufsize_t kSourceposRoom = 17 + 4 * 11 + 4;

// Writes into room reserved beforehand, through a local pointer: the fixed
// parts of a node take one capacity check. The NUL after the content is
// left out while rendering; it is written when an extension hook gets to
// see the buffer and when the output is handed over.
struct writer {
  ruvo_strbuf *b;
  unsigned char *p;

  writer(ruvo_strbuf *buf, ruvo_bufsize_t room) : b(buf) {
    strbuf_reserve(buf, room);
    p = buf->ptr + buf->size;
  }
  ~writer() { b->size = (ruvo_bufsize_t)(p - b->ptr); }

  template <size_t N>
  void lit(const char (&s)[N]) {
    memcpy(p, s, N - 1);
    p += N - 1;
  }
  void byte(unsigned char c) { *p++ = c; }
  void integer(int v) { p = (unsigned char *)std::to_chars((char *)p, (char *)p + 11, v).ptr; }
  // A line break unless the output is empty or already ends with one.
  void cr() {
    if (p != b->ptr && p[-1] != '\n') *p++ = '\n';
  }
  void sourcepos(const html_state &st, const ruvo_node *n) {
    if (st.sourcepos_room) positions(n);
  }
  void positions(const ruvo_node *n) {
    lit(" data-sourcepos=\"");
    integer(n->start_line);
    byte(':');
    integer(n->start_column);
    byte('-');
    integer(n->end_line);
    byte(':');
    integer(n->end_column);
    byte('"');
  }
};

template <size_t N>
inline void lit(ruvo_strbuf *b, const char (&s)[N]) {
  writer(b, N - 1).lit(s);
}

// A tag that starts on its own line, with the node's source position before
// `close` when asked for.
template <size_t N, size_t M>
[[gnu::always_inline]] inline void block_tag(html_state &st, const ruvo_node *n,
                                             const char (&open)[N], const char (&close)[M]) {
  writer w(st.base.html, 1 + (N - 1) + st.sourcepos_room + (M - 1));
  w.cr();
  w.lit(open);
  w.sourcepos(st, n);
  w.lit(close);
}

inline void put(ruvo_strbuf *b, const unsigned char *data, ruvo_bufsize_t len) {
  if (len <= 0) return;
  strbuf_reserve(b, len);
  memcpy(b->ptr + b->size, data, (size_t)len);
  b->size += len;
}

inline void cr(ruvo_strbuf *b) { writer(b, 1).cr(); }

// Ends the content with its NUL, for an extension hook or the caller.
inline void terminate(ruvo_strbuf *b) {
  if (b->asize) b->ptr[b->size] = '\0';
}

inline void escaped(ruvo_strbuf *b, const ruvo_chunk &c) {
  if (c.len > 0) escape_html(b, c.data, c.len);
}

bool filters_allow(const html_state &st, const unsigned char *tag, size_t len) {
  for (ruvo_llist *l = st.extensions; l; l = l->next) {
    auto *ext = (ruvo_syntax_extension *)l->data;
    if (ext->html_filter_func && !ext->html_filter_func(ext, tag, len)) return false;
  }
  return true;
}

// Raw HTML from the input: shown as text when asked for, re-written
// through the allowlist, or omitted in safe mode; otherwise written as is,
// except that a '<' whose piece an extension filter refuses becomes "&lt;".
void raw_html(html_state &st, ruvo_node *n) {
  ruvo_strbuf *b = st.base.html;
  const ruvo_chunk &c = n->as.literal;
  if (st.options & RUVO_OPT_ESCAPE_HTML) {
    escaped(b, c);
    return;
  }
  if (st.safe) {
    st.safe->write(n, b);
    return;
  }
  if (!(st.options & RUVO_OPT_UNSAFE)) {
    lit(b, "<!-- raw HTML omitted -->");
    return;
  }
  if (c.len <= 0) return;
  const unsigned char *start = c.data;
  const unsigned char *end = c.data + c.len;
  if (st.filtering) {
    const unsigned char *p = start;
    while (p < end && (p = (const unsigned char *)memchr(p, '<', (size_t)(end - p)))) {
      if (!filters_allow(st, p, (size_t)(end - p))) {
        put(b, start, (ruvo_bufsize_t)(p - start));
        lit(b, "&lt;");
        start = p + 1;
      }
      ++p;
    }
  }
  put(b, start, (ruvo_bufsize_t)(end - start));
}

// The destination of a link or image, as the URL hook leaves it: emptied in
// safe mode when dangerous, both before the hook sees it and after.
void url_attr(html_state &st, ruvo_node *n) {
  ruvo_chunk url = n->as.link.url;
  if (checked_url(st.config, n, !(st.options & RUVO_OPT_UNSAFE), &url, &st.url) && url.len > 0)
    escape_href(st.base.html, url.data, url.len);
}

bool in_tight_list(ruvo_node *paragraph) {
  ruvo_node *item = paragraph->parent;
  ruvo_node *list = item ? item->parent : nullptr;
  return list && list->type == RUVO_NODE_LIST && list->as.list.tight;
}

// The description of an image, as text for its alt attribute.
void plain_text(ruvo_strbuf *b, ruvo_node *n) {
  switch (n->type) {
    case RUVO_NODE_TEXT:
    case RUVO_NODE_CODE:
      escaped(b, n->as.literal);
      break;
    case RUVO_NODE_SOFTBREAK:
    case RUVO_NODE_LINEBREAK:
      writer(b, 1).byte(' ');
      break;
    default:
      break;
  }
}

void code_block(const html_state &st, ruvo_node *n) {
  ruvo_strbuf *b = st.base.html;
  const ruvo_chunk &info = n->as.code.info;
  {
    writer w(b, 1 + 4 + st.sourcepos_room);
    w.cr();
    w.lit("<pre");
    w.sourcepos(st, n);
  }
  if (st.config) hook_attributes(st.config, b, n, st.options, nullptr);
  if (info.len > 0) {
    lit(b, "><code class=\"language-");
    ruvo_bufsize_t word = 0;
    while (word < info.len && !is_space(info.data[word])) ++word;
    escape_html(b, info.data, word);
    lit(b, "\">");
  } else {
    lit(b, "><code>");
  }
  if (!st.config || !hook_code_block(st.config, b, n)) escaped(b, n->as.code.literal);
  lit(b, "</code></pre>\n");
}

void soft_break(const html_state &st) {
  writer w(st.base.html, 7);
  if (st.options & RUVO_OPT_HARDBREAKS)
    w.lit("<br />\n");
  else if (st.options & RUVO_OPT_NOBREAKS)
    w.byte(' ');
  else
    w.byte('\n');
}

void link(html_state &st, ruvo_node *n) {
  ruvo_strbuf *b = st.base.html;
  lit(b, "<a href=\"");
  url_attr(st, n);
  const ruvo_chunk &title = n->as.link.title;
  if (title.len > 0) {
    lit(b, "\" title=\"");
    escape_html(b, title.data, title.len);
  }
  if (st.config) {
    lit(b, "\"");
    hook_attributes(st.config, b, n, st.options, "href title");
    lit(b, ">");
  } else {
    lit(b, "\">");
  }
}

// An image: its description goes into the alt attribute as plain text, and
// extension hooks are not asked about the nodes inside it.
void image(html_state &st, ruvo_node *img) {
  ruvo_strbuf *b = st.base.html;
  lit(b, "<img src=\"");
  url_attr(st, img);
  lit(b, "\" alt=\"");
  walk w(img);
  w.next();  // the image itself
  while (w.next() == RUVO_EVENT_ENTER || w.node != img)
    if (w.ev == RUVO_EVENT_ENTER) plain_text(b, w.node);
  const ruvo_chunk &title = img->as.link.title;
  if (title.len > 0) {
    lit(b, "\" title=\"");
    escape_html(b, title.data, title.len);
  }
  if (st.config) {
    lit(b, "\"");
    hook_attributes(st.config, b, img, st.options, "src alt title");
    lit(b, " />");
  } else {
    lit(b, "\" />");
  }
}

// A heading's start tag with its id and the application's attributes.
[[gnu::cold]] void heading_start(html_state &st, ruvo_node *n) {
  ruvo_strbuf *b = st.base.html;
  {
    writer w(b, 3 + 11);
    w.cr();
    w.lit("<h");
    w.integer(n->as.heading.level);
  }
  const std::string *id = st.ids ? st.ids->of(n) : nullptr;
  if (id) {
    lit(b, " id=\"");
    if (st.config && st.config->heading_id_prefix)
      escape_html(b, (const unsigned char *)st.config->heading_id_prefix,
                  st.config->heading_id_prefix_len);
    escape_html(b, (const unsigned char *)id->data(), (ruvo_bufsize_t)id->size());
    lit(b, "\"");
  }
  {
    writer w(b, st.sourcepos_room);
    w.sourcepos(st, n);
  }
  hook_attributes(st.config, b, n, st.options, st.ids ? "id" : nullptr);
  lit(b, ">");
}

// Writes the start of `n`; true when that was all of it (a leaf, or an
// image: its children are not to be visited and there is no exit).
// kGuarded: the output may go to a sink or through the safe-mode filter.
template <bool kGuarded>
[[gnu::always_inline]] inline bool enter(html_state &st, ruvo_node *n) {
  ruvo_strbuf *b = st.base.html;
  if (kGuarded && st.safe && st.safe->drops(n)) return true;
  ruvo_syntax_extension *ext = n->extension;
  if (ext && ext->html_render_func) {
    terminate(b);
    ext->html_render_func(ext, &st.base, n, RUVO_EVENT_ENTER, st.options);
    return is_leaf_type(n->type);
  }
  // Text, the most frequent node, before the jump tables of the switch.
  if (n->type == RUVO_NODE_TEXT) {
    escaped(b, n->as.literal);
    return true;
  }
  switch (n->type) {
    case RUVO_NODE_SOFTBREAK:
      soft_break(st);
      return true;

    case RUVO_NODE_PARAGRAPH:
      if (!in_tight_list(n)) {
        block_tag(st, n, "<p", ">");
      }
      return false;

    case RUVO_NODE_CODE: {
      lit(b, "<code>");
      escaped(b, n->as.literal);
      lit(b, "</code>");
      return true;
    }

    case RUVO_NODE_LINK:
      link(st, n);
      return false;

    case RUVO_NODE_EMPH:
      lit(b, "<em>");
      return false;

    case RUVO_NODE_STRONG:
      lit(b, "<strong>");
      return false;

    case RUVO_NODE_ITEM:
      block_tag(st, n, "<li", ">");
      return false;

    case RUVO_NODE_LIST: {
      writer w(b, 4 + 8 + 11 + 1 + st.sourcepos_room + 2);
      w.cr();
      if (n->as.list.list_type == RUVO_ORDERED_LIST) {
        w.lit("<ol");
        if (n->as.list.start != 1) {
          w.lit(" start=\"");
          w.integer(n->as.list.start);
          w.byte('"');
        }
      } else {
        w.lit("<ul");
      }
      w.sourcepos(st, n);
      w.lit(">\n");
      return false;
    }

    case RUVO_NODE_HEADING: {
      if (st.config || st.ids) {
        heading_start(st, n);
        return false;
      }
      writer w(b, 3 + 11 + st.sourcepos_room + 1);
      w.cr();
      w.lit("<h");
      w.integer(n->as.heading.level);
      w.sourcepos(st, n);
      w.byte('>');
      return false;
    }

    case RUVO_NODE_BLOCK_QUOTE:
      block_tag(st, n, "<blockquote", ">\n");
      return false;

    case RUVO_NODE_CODE_BLOCK:
      code_block(st, n);
      return true;

    case RUVO_NODE_HTML_BLOCK:
      cr(b);
      raw_html(st, n);
      cr(b);
      return true;

    case RUVO_NODE_HTML_INLINE:
      raw_html(st, n);
      return true;

    case RUVO_NODE_LINEBREAK:
      lit(b, "<br />\n");
      return true;

    case RUVO_NODE_THEMATIC_BREAK:
      block_tag(st, n, "<hr", " />\n");
      return true;

    case RUVO_NODE_IMAGE:
      image(st, n);
      return true;

    case RUVO_NODE_CUSTOM_BLOCK:
      cr(b);
      put(b, n->as.custom.on_enter.data, n->as.custom.on_enter.len);
      return false;

    case RUVO_NODE_CUSTOM_INLINE:
      put(b, n->as.custom.on_enter.data, n->as.custom.on_enter.len);
      return false;

    default:
      // The document, and extension nodes without an HTML hook: only their
      // children are written.
      return is_leaf_type(n->type);
  }
}

template <bool kGuarded>
[[gnu::always_inline]] inline void leave(html_state &st, ruvo_node *n) {
  ruvo_strbuf *b = st.base.html;
  if (kGuarded && st.safe) st.safe->left(n);
  ruvo_syntax_extension *ext = n->extension;
  if (ext && ext->html_render_func) {
    terminate(b);
    ext->html_render_func(ext, &st.base, n, RUVO_EVENT_EXIT, st.options);
    return;
  }
  switch (n->type) {
    case RUVO_NODE_PARAGRAPH:
      if (!in_tight_list(n)) lit(b, "</p>\n");
      break;

    case RUVO_NODE_LINK:
      lit(b, "</a>");
      break;

    case RUVO_NODE_EMPH:
      lit(b, "</em>");
      break;

    case RUVO_NODE_STRONG:
      lit(b, "</strong>");
      break;

    case RUVO_NODE_ITEM:
      lit(b, "</li>\n");
      break;

    case RUVO_NODE_LIST: {
      writer w(b, 1 + 6);
      w.cr();
      if (n->as.list.list_type == RUVO_ORDERED_LIST)
        w.lit("</ol>\n");
      else
        w.lit("</ul>\n");
      break;
    }

    case RUVO_NODE_HEADING: {
      writer w(b, 3 + 11 + 2);
      w.lit("</h");
      w.integer(n->as.heading.level);
      w.lit(">\n");
      break;
    }

    case RUVO_NODE_BLOCK_QUOTE: {
      writer w(b, 1 + 14);
      w.cr();
      w.lit("</blockquote>\n");
      break;
    }

    case RUVO_NODE_CUSTOM_BLOCK:
      cr(b);
      put(b, n->as.custom.on_exit.data, n->as.custom.on_exit.len);
      cr(b);
      break;

    case RUVO_NODE_CUSTOM_INLINE:
      put(b, n->as.custom.on_exit.data, n->as.custom.on_exit.len);
      break;

    default:
      break;
  }
}

}  // namespace
}  // namespace ruvo

namespace ruvo {
namespace {

// Unused room up to this much (and a quarter of the content) stays with
// the output when it is handed over.
constexpr int64_t kSlackKept = 4096;

// A first guess at the size of the HTML, from the lines that `root` spans,
// so that a large document is not copied over and over while its output
// grows. Reserved memory that stays untouched costs only address space, so
// the guess is generous; the unused rest is given back at the end. A small
// document gets the slack it may keep, so that long lines rarely make its
// output grow.
constexpr int64_t kGuessPerLine = 80;
constexpr int64_t kMaxGuess = INT32_MAX / 4;

ruvo_bufsize_t output_guess(const ruvo_node *root) {
  int64_t lines = (int64_t)root->end_line - root->start_line + 1;
  int64_t guess = lines * kGuessPerLine;
  if (guess < kSlackKept) guess = kSlackKept;
  return (ruvo_bufsize_t)(guess < kMaxGuess ? guess : kMaxGuess);
}

// Hands the output over, shrunk to its size when much of it went unused.
char *finish_output(ruvo_strbuf *out) {
  terminate(out);
  if (out->asize > 0 && out->asize - out->size > out->size / 4 + kSlackKept) {
    out->ptr = (unsigned char *)ruvo::mem_realloc(out->mem, out->ptr, (size_t)out->size + 1);
    out->asize = out->size + 1;
  }
  return (char *)ruvo_strbuf_detach(out);
}

// Output beyond this much is handed to the sink between nodes.
constexpr ruvo_bufsize_t kFlushAt = 64 * 1024;

// Hands all but the last byte of the output to the sink: the line-break
// rule of the host and of extension hooks looks at that byte. False when
// the sink asked to stop.
[[gnu::noinline]] bool flush(html_state &st, bool all) {
  ruvo_strbuf *out = &st.out;
  ruvo_bufsize_t keep = all || out->size == 0 ? 0 : 1;
  ruvo_bufsize_t len = out->size - keep;
  if (len > 0) st.sink_status = st.sink((const char *)out->ptr, (size_t)len, st.sink_data);
  if (keep) out->ptr[0] = out->ptr[len];
  out->size = keep;
  return st.sink_status == 0;
}

void start(html_state &st, ruvo_node *root, ruvo_bufsize_t capacity, int options,
           ruvo_llist *extensions, const ruvo_render_config *config) {
  ruvo_strbuf_init(ruvo_get_default_mem_allocator(), &st.out, capacity);
  st.base.html = &st.out;
  st.base.config = config;
  st.config = config;
  ruvo_strbuf_init(ruvo_get_default_mem_allocator(), &st.url, 0);
  if (!extensions) extensions = document_extensions(root);
  st.extensions = extensions;
  st.options = options;
  if (root && (options & RUVO_OPT_HEADING_IDS)) st.ids.emplace(root);
  if (options & RUVO_OPT_SOURCEPOS) st.sourcepos_room = kSourceposRoom;
  for (ruvo_llist *l = extensions; l; l = l->next)
    if (((ruvo_syntax_extension *)l->data)->html_filter_func) st.filtering = true;
  if (options & RUVO_OPT_SAFE_HTML)
    st.safe.emplace(config && config->html_allowlist ? *config->html_allowlist
                                                     : html_allowlist::builtin(),
                    config, extensions);
}

// The walk of tree/walk.h, with each node's type looked at once: a leaf is
// written on entering and has no exit. False when the sink asked to stop.
// Made twice: the plain walk, for output kept whole without the safe-mode
// filter, skips their checks at every node.
template <bool kGuarded>
bool walk_nodes(html_state &st, ruvo_node *root) {
  ruvo_node *n = root;
  bool entering = true;
  for (;;) {
    if (kGuarded && st.sink && st.out.size >= kFlushAt && !flush(st, false)) return false;
    if (!entering) {
      leave<kGuarded>(st, n);
    } else if (!enter<kGuarded>(st, n)) {
      if (n->first_child) {
        n = n->first_child;
        continue;
      }
      leave<kGuarded>(st, n);
    }
    if (n == root) break;
    if (n->next) {
      n = n->next;
      entering = true;
    } else {
      n = n->parent;
      entering = false;
      if (!n) break;  // the node was taken out of the tree
    }
  }
  return true;
}

bool write_tree(html_state &st, ruvo_node *root) {
  if (st.sink || st.safe) return walk_nodes<true>(st, root);
  return walk_nodes<false>(st, root);
}

}  // namespace
}  // namespace ruvo

namespace ruvo {

char *render_html(ruvo_node *root, int options, ruvo_llist *extensions,
                  const ruvo_render_config *config, raw_html_tally *tally) {
  if (root == nullptr) return nullptr;
  return call_guarded<char *>(nullptr, [&] {
    html_state st{};
    // Owned before start, which may fail after making them.
    strbuf_owner owner{&st.out}, url_owner{&st.url};
    start(st, root, output_guess(root), options, extensions, config);
    if (options & RUVO_OPT_STANDALONE) append_html_head(&st.out, root);
    write_tree(st, root);
    if (options & RUVO_OPT_STANDALONE) append_html_tail(&st.out);
    if (tally && st.safe) *tally = st.safe->tally();
    return finish_output(&st.out);
  });
}

int render_html_to(ruvo_node *root, int options, ruvo_llist *extensions,
                   const ruvo_render_config *config, ruvo_write_func write, void *userdata) {
  if (root == nullptr || write == nullptr) return 0;
  return call_guarded<int>(-1, [&] {
    html_state st{};
    // Owned before start, which may fail after making them.
    strbuf_owner owner{&st.out}, url_owner{&st.url};
    start(st, root, kFlushAt + kFlushAt / 4, options, extensions, config);
    st.sink = write;
    st.sink_data = userdata;
    if (options & RUVO_OPT_STANDALONE) append_html_head(&st.out, root);
    if (write_tree(st, root)) {
      if (options & RUVO_OPT_STANDALONE) append_html_tail(&st.out);
      flush(st, true);
    }
    return st.sink_status;
  });
}

}  // namespace ruvo

extern "C" void ruvo_html_renderer_add_sourcepos(ruvo_html_renderer *renderer, ruvo_node *node,
                                                 int options) {
  if (renderer == nullptr || node == nullptr || !(options & RUVO_OPT_SOURCEPOS)) return;
  ruvo_strbuf *b = renderer->html;
  ruvo::writer(b, ruvo::kSourceposRoom).positions(node);
  b->ptr[b->size] = '\0';  // hooks go on with the buffer calls, which expect it
}

extern "C" char *ruvo_render_html(ruvo_node *root, int options, ruvo_llist *extensions) {
  return ruvo::render_html(root, options, extensions, nullptr);
}

extern "C" int ruvo_render_html_to(ruvo_node *root, int options, ruvo_llist *extensions,
                                   ruvo_write_func write, void *userdata) {
  return ruvo::render_html_to(root, options, extensions, nullptr, write, userdata);
}
