#include "syntax/html_block_start.h"

#include <string.h>

#include <algorithm>

#include "core/chars.h"
#include "syntax/html_tag_tokenizer.h"

namespace ruvo {

namespace {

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
  const char *const *hit = std::lower_bound(
      kBlockNames, end, name, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  return hit != end && strcmp(*hit, name) == 0;
}

bool is_raw_name(const char *name) {
  for (const char *raw : kRawNames)
    if (strcmp(raw, name) == 0) return true;
  return false;
}

// The line as its scanners see it: past `end` stands a line end.
struct line_text {
  const unsigned char *end;
  unsigned char at(const unsigned char *p) const { return p < end ? *p : '\n'; }
  const unsigned char *skip_blank(const unsigned char *p) const {
    while (is_space_or_tab(at(p))) p++;
    return p;
  }
};

// Whether `word` ends just before `at`, letters compared without case.
bool ends_with_nocase(const unsigned char *begin, const unsigned char *at, const char *word) {
  size_t n = strlen(word);
  if ((size_t)(at - begin) < n) return false;
  return starts_with_nocase(at - n, n, word);
}

// A tag name at `s` (letter, then letters, digits and '-'); returns the byte
// after it, or nullptr. Its lower-case form goes to `name`, or "" when it
// does not fit (no name of interest is that long).
const unsigned char *scan_tag_name(const line_text &l, const unsigned char *s, char *name,
                                   size_t cap) {
  if (!is_alpha(l.at(s))) return nullptr;
  size_t n = 0;
  for (; is_alnum(l.at(s)) || l.at(s) == '-'; s++, n++)
    if (n + 1 < cap) name[n] = (char)ascii_lower(*s);
  name[n < cap ? n : 0] = '\0';
  return s;
}

}  // namespace

int html_block_start(const unsigned char *s, const unsigned char *end, bool allow_kind7) {
  const line_text l{end};
  const unsigned char *q = s + 1;
  if (l.at(q) == '!') {
    if (l.at(q + 1) == '-' && l.at(q + 2) == '-') return 2;
    // Unlike tag names, CDATA is written in capitals only.
    if (end - q > 7 && memcmp(q + 1, "[CDATA[", 7) == 0) return 5;
    return is_alpha(l.at(q + 1)) ? 4 : 0;
  }
  if (l.at(q) == '?') return 3;
  bool closing = l.at(q) == '/';
  if (closing) q++;
  char name[16];
  const unsigned char *after = scan_tag_name(l, q, name, sizeof name);
  if (!after) return 0;
  unsigned char next = l.at(after);
  if (!closing && is_raw_name(name) && (is_space_or_tab(next) || next == '>' || is_line_end(next)))
    return 1;
  if (is_block_name(name) && (is_space_or_tab(next) || is_line_end(next) || next == '>' ||
                              (next == '/' && l.at(after + 1) == '>')))
    return 6;
  if (!allow_kind7 || is_raw_name(name)) return 0;
  html_scan_memo memo;
  memo.reset();
  ruvo_bufsize_t tag_end;
  scan_html_markup(s, (ruvo_bufsize_t)(end - s), 0, &memo, nullptr, &tag_end);
  return tag_end >= 0 && is_line_end(l.at(l.skip_blank(s + tag_end))) ? 7 : 0;
}

// Every end marker ends with '>', so only the '>' bytes are looked at.
bool html_block_end_condition(int kind, const unsigned char *s, const unsigned char *end) {
  for (const unsigned char *gt = s;
       (gt = (const unsigned char *)memchr(gt, '>', (size_t)(end - gt))); gt++) {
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
      case 4: return true;
      case 5:
        if (ends_with_nocase(s, gt, "]]")) return true;
        break;
    }
  }
  return false;
}

}  // namespace ruvo
