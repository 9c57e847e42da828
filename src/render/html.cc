// HTML output. The tree is walked without recursion; an image writes the
// text of its description, for the alt attribute, with a walk of its own.
#include <stdint.h>

#include <charconv>
#include <string.h>

#include "core/chars.h"
#include "core/html_escape.h"
#include "core/strbuf.h"
#include "registry/syntax_extension.h"
#include "ruvo-oxa-extension.h"
#include "tree/walk.h"

namespace ruvo {
namespace {

struct html_state {
  ruvo_html_renderer base;  // what extension hooks see; must stay first
  ruvo_strbuf out;
  ruvo_llist *extensions;
  int options;
  bool filtering;  // some extension in `extensions` has an HTML filter
};

inline void put(ruvo_strbuf *b, const unsigned char *data, ruvo_bufsize_t len) {
  if (len > 0) strbuf_append(b, data, len);
}

template <size_t N>
inline void lit(ruvo_strbuf *b, const char (&s)[N]) {
  strbuf_append(b, s, (ruvo_bufsize_t)(N - 1));
}

inline void put_int(ruvo_strbuf *b, int v) {
  char tmp[16];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  put(b, (const unsigned char *)tmp, (ruvo_bufsize_t)(r.ptr - tmp));
}

inline void cr(ruvo_strbuf *b) {
  if (b->size > 0 && b->ptr[b->size - 1] != '\n') strbuf_append_byte(b, '\n');
}

inline void escaped(ruvo_strbuf *b, const ruvo_chunk &c) {
  if (c.len > 0) escape_html(b, c.data, c.len);
}

void sourcepos(const html_state &st, ruvo_node *n) {
  if (!(st.options & RUVO_OPT_SOURCEPOS)) return;
  ruvo_strbuf *b = st.base.html;
  lit(b, " data-sourcepos=\"");
  put_int(b, n->start_line);
  strbuf_append_byte(b, ':');
  put_int(b, n->start_column);
  strbuf_append_byte(b, '-');
  put_int(b, n->end_line);
  strbuf_append_byte(b, ':');
  put_int(b, n->end_column);
  strbuf_append_byte(b, '"');
}

bool filters_allow(const html_state &st, const unsigned char *tag, size_t len) {
  for (ruvo_llist *l = st.extensions; l; l = l->next) {
    auto *ext = (ruvo_syntax_extension *)l->data;
    if (ext->html_filter_func && !ext->html_filter_func(ext, tag, len)) return false;
  }
  return true;
}

// Raw HTML from the input: omitted in safe mode; otherwise written as is,
// except that a '<' whose piece an extension filter refuses becomes "&lt;".
void raw_html(const html_state &st, const ruvo_chunk &c) {
  ruvo_strbuf *b = st.base.html;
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

void url_attr(const html_state &st, const ruvo_chunk &url) {
  if (url.len <= 0) return;
  if (!(st.options & RUVO_OPT_UNSAFE) && is_dangerous_url(url.data, url.len)) return;
  escape_href(st.base.html, url.data, url.len);
}

void title_attr(ruvo_strbuf *b, const ruvo_chunk &title) {
  if (title.len <= 0) return;
  lit(b, " title=\"");
  escape_html(b, title.data, title.len);
  strbuf_append_byte(b, '"');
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
      strbuf_append_byte(b, ' ');
      break;
    default:
      break;
  }
}

void code_block(const html_state &st, ruvo_node *n) {
  ruvo_strbuf *b = st.base.html;
  cr(b);
  lit(b, "<pre");
  sourcepos(st, n);
  const ruvo_chunk &info = n->as.code.info;
  if (info.len > 0) {
    ruvo_bufsize_t word = 0;
    while (word < info.len && !is_space(info.data[word])) ++word;
    lit(b, "><code class=\"language-");
    escape_html(b, info.data, word);
    lit(b, "\">");
  } else {
    lit(b, "><code>");
  }
  escaped(b, n->as.code.literal);
  lit(b, "</code></pre>\n");
}

[[gnu::always_inline]] inline void render_node(html_state &st, ruvo_node *n, bool entering) {
  ruvo_strbuf *b = st.base.html;
  switch (n->type) {
    case RUVO_NODE_BLOCK_QUOTE:
      cr(b);
      if (entering) {
        lit(b, "<blockquote");
        sourcepos(st, n);
        lit(b, ">\n");
      } else {
        lit(b, "</blockquote>\n");
      }
      break;

    case RUVO_NODE_LIST: {
      bool ordered = n->as.list.list_type == RUVO_ORDERED_LIST;
      cr(b);
      if (!entering) {
        if (ordered)
          lit(b, "</ol>\n");
        else
          lit(b, "</ul>\n");
        break;
      }
      if (ordered) {
        lit(b, "<ol");
        if (n->as.list.start != 1) {
          lit(b, " start=\"");
          put_int(b, n->as.list.start);
          strbuf_append_byte(b, '"');
        }
      } else {
        lit(b, "<ul");
      }
      sourcepos(st, n);
      lit(b, ">\n");
      break;
    }

    case RUVO_NODE_ITEM:
      if (entering) {
        cr(b);
        lit(b, "<li");
        sourcepos(st, n);
        strbuf_append_byte(b, '>');
      } else {
        lit(b, "</li>\n");
      }
      break;

    case RUVO_NODE_HEADING:
      if (entering) {
        cr(b);
        lit(b, "<h");
        put_int(b, n->as.heading.level);
        sourcepos(st, n);
        strbuf_append_byte(b, '>');
      } else {
        lit(b, "</h");
        put_int(b, n->as.heading.level);
        lit(b, ">\n");
      }
      break;

    case RUVO_NODE_CODE_BLOCK:
      code_block(st, n);
      break;

    case RUVO_NODE_HTML_BLOCK:
      cr(b);
      raw_html(st, n->as.literal);
      cr(b);
      break;

    case RUVO_NODE_CUSTOM_BLOCK:
      cr(b);
      if (entering) {
        put(b, n->as.custom.on_enter.data, n->as.custom.on_enter.len);
      } else {
        put(b, n->as.custom.on_exit.data, n->as.custom.on_exit.len);
        cr(b);
      }
      break;

    case RUVO_NODE_THEMATIC_BREAK:
      cr(b);
      lit(b, "<hr");
      sourcepos(st, n);
      lit(b, " />\n");
      break;

    case RUVO_NODE_PARAGRAPH:
      if (in_tight_list(n)) break;
      if (entering) {
        cr(b);
        lit(b, "<p");
        sourcepos(st, n);
        strbuf_append_byte(b, '>');
      } else {
        lit(b, "</p>\n");
      }
      break;

    case RUVO_NODE_TEXT:
      escaped(b, n->as.literal);
      break;

    case RUVO_NODE_LINEBREAK:
      lit(b, "<br />\n");
      break;

    case RUVO_NODE_SOFTBREAK:
      if (st.options & RUVO_OPT_HARDBREAKS)
        lit(b, "<br />\n");
      else if (st.options & RUVO_OPT_NOBREAKS)
        strbuf_append_byte(b, ' ');
      else
        strbuf_append_byte(b, '\n');
      break;

    case RUVO_NODE_CODE:
      lit(b, "<code>");
      escaped(b, n->as.literal);
      lit(b, "</code>");
      break;

    case RUVO_NODE_HTML_INLINE:
      raw_html(st, n->as.literal);
      break;

    case RUVO_NODE_CUSTOM_INLINE:
      if (entering)
        put(b, n->as.custom.on_enter.data, n->as.custom.on_enter.len);
      else
        put(b, n->as.custom.on_exit.data, n->as.custom.on_exit.len);
      break;

    case RUVO_NODE_STRONG:
      if (entering)
        lit(b, "<strong>");
      else
        lit(b, "</strong>");
      break;

    case RUVO_NODE_EMPH:
      if (entering)
        lit(b, "<em>");
      else
        lit(b, "</em>");
      break;

    case RUVO_NODE_LINK:
      if (entering) {
        lit(b, "<a href=\"");
        url_attr(st, n->as.link.url);
        strbuf_append_byte(b, '"');
        title_attr(b, n->as.link.title);
        strbuf_append_byte(b, '>');
      } else {
        lit(b, "</a>");
      }
      break;

    default:
      // The document, and extension nodes without an HTML hook: only their
      // children are written.
      break;
  }
}

// An image: its description goes into the alt attribute as plain text, and
// extension hooks are not asked about the nodes inside it.
void image(html_state &st, ruvo_node *img) {
  ruvo_strbuf *b = st.base.html;
  lit(b, "<img src=\"");
  url_attr(st, img->as.link.url);
  lit(b, "\" alt=\"");
  walk w(img);
  w.next();  // the image itself
  while (w.next() == RUVO_EVENT_ENTER || w.node != img)
    if (w.ev == RUVO_EVENT_ENTER) plain_text(b, w.node);
  lit(b, "\"");
  title_attr(b, img->as.link.title);
  lit(b, " />");
}

// Writes the start of `n`; true when that was all of it (its children, if
// any, are not to be visited and there is no exit to write).
[[gnu::always_inline]] inline bool enter(html_state &st, ruvo_node *n) {
  ruvo_syntax_extension *ext = n->extension;
  if (ext && ext->html_render_func) {
    ext->html_render_func(ext, &st.base, n, RUVO_EVENT_ENTER, st.options);
  } else if (n->type == RUVO_NODE_IMAGE) {
    image(st, n);
    return true;
  } else {
    render_node(st, n, true);
  }
  return is_leaf_type(n->type);
}

[[gnu::always_inline]] inline void leave(html_state &st, ruvo_node *n) {
  ruvo_syntax_extension *ext = n->extension;
  if (ext && ext->html_render_func)
    ext->html_render_func(ext, &st.base, n, RUVO_EVENT_EXIT, st.options);
  else
    render_node(st, n, false);
}

}  // namespace
}  // namespace ruvo

namespace ruvo {
namespace {

// A first guess at the size of the HTML, from the lines that `root` spans,
// so that a large document is not copied over and over while its output
// grows. Reserved memory that stays untouched costs only address space, so
// the guess is generous; the unused rest is given back at the end.
constexpr int64_t kGuessPerLine = 80;
constexpr int64_t kMaxGuess = INT32_MAX / 4;

ruvo_bufsize_t output_guess(const ruvo_node *root) {
  int64_t lines = (int64_t)root->end_line - root->start_line + 1;
  if (lines < 1) lines = 1;
  int64_t guess = lines * kGuessPerLine;
  return (ruvo_bufsize_t)(guess < kMaxGuess ? guess : kMaxGuess);
}

// Hands the output over, shrunk to its size when much of it went unused.
char *finish_output(ruvo_strbuf *out) {
  if (out->asize > 0 && out->asize - out->size > out->size / 4 + 4096) {
    out->ptr = (unsigned char *)out->mem->realloc(out->ptr, (size_t)out->size + 1);
    out->asize = out->size + 1;
  }
  return (char *)ruvo_strbuf_detach(out);
}

}  // namespace
}  // namespace ruvo

extern "C" char *ruvo_render_html(ruvo_node *root, int options, ruvo_llist *extensions) {
  using namespace ruvo;
  html_state st{};
  ruvo_strbuf_init(ruvo_get_default_mem_allocator(), &st.out, root ? output_guess(root) : 0);
  st.base.html = &st.out;
  st.extensions = extensions;
  st.options = options;
  for (ruvo_llist *l = extensions; l; l = l->next)
    if (((ruvo_syntax_extension *)l->data)->html_filter_func) st.filtering = true;

  if (!root) return (char *)ruvo_strbuf_detach(&st.out);
  // The walk of tree/walk.h, with each node's type looked at once: a leaf is
  // written on entering and has no exit.
  ruvo_node *n = root;
  bool entering = true;
  for (;;) {
    if (!entering) {
      leave(st, n);
    } else if (!enter(st, n)) {
      if (n->first_child) {
        n = n->first_child;
        continue;
      }
      leave(st, n);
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
  return finish_output(&st.out);
}
