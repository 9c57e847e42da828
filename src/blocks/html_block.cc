// HTML blocks: the seven start conditions and the end conditions of kinds 1
// to 5 (kinds 6 and 7 end before a blank line).
#include <string.h>

#include <algorithm>

#include "blocks/block_rules.h"
#include "core/chunk.h"

namespace ruvo {

namespace {

// Case-insensitive match of `word` ending just before `at`.
bool ends_with_nocase(const unsigned char *begin, const unsigned char *at, const char *word) {
  size_t n = strlen(word);
  if ((size_t)(at - begin) < n) return false;
  return starts_with_nocase(at - n, n, word);
}

// Kind 6 names, sorted.
constexpr const char *kBlockNames[] = {
    "address",  "article", "aside",    "base",    "basefont", "blockquote", "body",
    "caption",  "center",  "col",      "colgroup", "dd",      "details",    "dialog",
    "dir",      "div",     "dl",       "dt",      "fieldset", "figcaption", "figure",
    "footer",   "form",    "frame",    "frameset", "h1",      "h2",         "h3",
    "h4",       "h5",      "h6",       "head",    "header",   "hr",         "html",
    "iframe",   "legend",  "li",       "link",    "main",     "menu",       "menuitem",
    "nav",      "noframes", "ol",      "optgroup", "option",  "p",          "param",
    "search",   "section", "summary",  "table",   "tbody",    "td",         "tfoot",
    "th",       "thead",   "title",    "tr",      "track",    "ul"};

// Kind 1 names, and the closing tags that end such a block (without '>').
constexpr const char *kRawNames[] = {"pre", "script", "style", "textarea"};
constexpr const char *kRawEnds[] = {"</pre", "</script", "</style", "</textarea"};

bool is_block_name(const char *name) {
  const char *const *end = kBlockNames + sizeof kBlockNames / sizeof *kBlockNames;
  const char *const *hit =
      std::lower_bound(kBlockNames, end, name, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  return hit != end && strcmp(*hit, name) == 0;
}

bool is_raw_name(const char *name) {
  for (const char *raw : kRawNames)
    if (strcmp(raw, name) == 0) return true;
  return false;
}

// A tag name at `s` (letter, then letters, digits and '-'); returns the byte
// after it, or nullptr. Its lower-case form goes to `name`, or "" when it
// does not fit (no name of interest is that long).
const unsigned char *scan_tag_name(const unsigned char *s, char *name, size_t cap) {
  if (!is_alpha(*s)) return nullptr;
  size_t n = 0;
  for (; is_alnum(*s) || *s == '-'; s++, n++)
    if (n + 1 < cap) name[n] = (char)ascii_lower(*s);
  name[n < cap ? n : 0] = '\0';
  return s;
}

inline const unsigned char *skip_blank(const unsigned char *s) {
  while (is_space_or_tab(*s)) s++;
  return s;
}

// The attributes and end of an open tag whose name ends at `s`; returns the
// byte after '>', or nullptr. `end` is the line ending.
const unsigned char *scan_open_tag_rest(const unsigned char *s, const unsigned char *end) {
  for (;;) {
    const unsigned char *after_ws = skip_blank(s);
    if (after_ws == s || !(is_alpha(*after_ws) || *after_ws == '_' || *after_ws == ':')) {
      s = after_ws;
      break;
    }
    s = after_ws + 1;
    while (is_alnum(*s) || *s == '_' || *s == '.' || *s == ':' || *s == '-') s++;
    const unsigned char *v = skip_blank(s);
    if (*v != '=') continue;
    v = skip_blank(v + 1);
    if (*v == '"' || *v == '\'') {
      const unsigned char *close = (const unsigned char *)memchr(v + 1, *v, (size_t)(end - v - 1));
      if (!close) return nullptr;
      s = close + 1;
    } else {
      const unsigned char *u = v;
      while (u < end && !is_space_or_tab(*u) && !strchr("\"'=<>`", *u)) u++;
      if (u == v) return nullptr;
      s = u;
    }
  }
  if (*s == '/') s++;
  return *s == '>' ? s + 1 : nullptr;
}

// The kind of HTML block a line starts at `s` ('<'), or 0.
int start_kind(const unsigned char *s, const unsigned char *end, bool allow_kind7) {
  const unsigned char *q = s + 1;
  if (*q == '!') {
    if (q[1] == '-' && q[2] == '-') return 2;
    // Unlike tag names, CDATA is written in capitals only.
    if (end - q > 7 && memcmp(q + 1, "[CDATA[", 7) == 0) return 5;
    return is_alpha(q[1]) ? 4 : 0;
  }
  if (*q == '?') return 3;
  bool closing = *q == '/';
  if (closing) q++;
  char name[16];
  const unsigned char *after = scan_tag_name(q, name, sizeof name);
  if (!after) return 0;
  if (!closing && is_raw_name(name) && (is_space_or_tab(*after) || *after == '>' || is_line_end(*after)))
    return 1;
  if (is_block_name(name) && (is_space_or_tab(*after) || is_line_end(*after) || *after == '>' ||
                              (after[0] == '/' && after[1] == '>')))
    return 6;
  if (!allow_kind7 || is_raw_name(name)) return 0;
  const unsigned char *tag_end;
  if (closing) {
    tag_end = skip_blank(after);
    tag_end = *tag_end == '>' ? tag_end + 1 : nullptr;
  } else {
    tag_end = scan_open_tag_rest(after, end);
  }
  return tag_end && is_line_end(*skip_blank(tag_end)) ? 7 : 0;
}

// Whether the text holds the end marker of a block of kind 1 to 5. Every
// marker ends with '>', so only the '>' bytes are looked at.
bool has_end_marker(int kind, const unsigned char *s, const unsigned char *end) {
  for (const unsigned char *gt = s; (gt = (const unsigned char *)memchr(gt, '>', (size_t)(end - gt)));
       gt++) {
    switch (kind) {
      case 1:
        for (const char *marker : kRawEnds)
          if (ends_with_nocase(s, gt, marker)) return true;
        break;
      case 2:
        if (ends_with_nocase(s, gt, "--")) return true;
        break;
      case 3:
        if (ends_with_nocase(s, gt, "?")) return true;
        break;
      case 4:
        return true;
      case 5:
        if (ends_with_nocase(s, gt, "]]")) return true;
        break;
    }
  }
  return false;
}

ruvo_node *try_start(ruvo_parser_impl *p, ruvo_node *container) {
  const unsigned char *s = p->line + p->first_nonspace;
  // Kind 7 cannot interrupt a paragraph, not even a lazily continued one.
  int kind = start_kind(s, p->line + p->content_len, !p->maybe_lazy);
  if (!kind) return nullptr;
  ruvo_node *node = add_child(p, container, RUVO_NODE_HTML_BLOCK, p->first_nonspace + 1);
  node->as.html_block_type = kind;
  return node;
}

match_result continues(ruvo_parser_impl *p, ruvo_node *node) {
  if (node->as.html_block_type < 6) return match_result::yes;
  find_first_nonspace(p);
  return p->blank ? match_result::no : match_result::yes;
}

void add_line(ruvo_parser_impl *p, ruvo_node *node) {
  ruvo_bufsize_t from = p->offset;
  add_rest_of_line(p, node);
  int kind = node->as.html_block_type;
  if (kind <= 5 && has_end_marker(kind, p->line + from, p->line + p->content_len)) {
    node->end_line = p->line_number;
    node->end_column = p->content_len;
    close_top(p);
  }
}

void close(ruvo_parser_impl *, ruvo_node *node) {
  node->as.literal = chunk_buf_detach(&node->content);
}

}  // namespace

const block_rule html_block_rule = {try_start, continues, add_line, close};

}  // namespace ruvo
