// Raw HTML: tags, comments, processing instructions, declarations and CDATA
// sections, and the split of a text into them and the text between.
#include "syntax/html_tag_tokenizer.h"

#include <string.h>

#include "core/chars.h"

namespace ruvo {

namespace {

// Indexes of html_scan_memo::fail.
enum { kEndComment, kEndPi, kEndCdata, kEndDeclaration, kEndDoubleQuote, kEndSingleQuote };

// Offset just past the first `pattern` at or after `from`, or -1.
ruvo_bufsize_t find_end(const uint8_t *data, ruvo_bufsize_t len, html_scan_memo *memo, int kind,
                        ruvo_bufsize_t from, const char *pattern) {
  // reset() puts INT32_MAX in each entry, so the first search for a terminator runs.
  if (from >= memo->fail[kind]) return -1;
  ruvo_bufsize_t n = (ruvo_bufsize_t)strlen(pattern);
  for (ruvo_bufsize_t i = from; i + n <= len;) {
    // Only offsets where the whole pattern still fits are searched: with len 10, n 3 and i 4 the
    // count is 4, for offsets 4 to 7.
    const uint8_t *hit = (const uint8_t *)memchr(data + i, pattern[0], (size_t)(len - n + 1 - i));
    if (hit == nullptr) break;
    i = (ruvo_bufsize_t)(hit - data);
    if (memcmp(hit, pattern, (size_t)n) == 0) return i + n;
    i++;
  }
  // Reached only with `from` below the stored offset, so the entry moves down and still covers the
  // earlier failure.
  memo->fail[kind] = from;
  return -1;
}

bool is_tag_name_char(uint8_t c) { return is_alnum(c) || c == '-'; }
bool is_attr_start(uint8_t c) { return is_alpha(c) || c == '_' || c == ':'; }
bool is_attr_char(uint8_t c) { return is_alnum(c) || c == '_' || c == '.' || c == ':' || c == '-'; }
bool ends_unquoted(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '=' ||
         c == '<' || c == '>' || c == '`';
}

// Past the tag name that starts at `i`, which `tag` (when given) records as
// a tag without attributes.
ruvo_bufsize_t scan_tag_name(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i,
                             html_tag *tag) {
  ruvo_bufsize_t name = i;
  while (i < len && is_tag_name_char(data[i])) i++;
  if (tag) {
    tag->name = name;
    tag->name_end = i;
    tag->self_closing = false;
    // clear() keeps the vector's capacity, so one html_tag can serve many tags without allocating
    // for each.
    tag->attributes.clear();
  }
  return i;
}

// `i` is at the first letter of the tag name.
ruvo_bufsize_t scan_open_tag(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i,
                             html_scan_memo *memo, html_tag *tag) {
  // `tag` is filled as the scan goes, so after a return of -1 it may hold the name and some
  // attributes of a rejected tag.
  i = scan_tag_name(data, len, i, tag);
  for (;;) {
    ruvo_bufsize_t ws = skip_spaces_and_line_ending(data, len, i);
    if (ws >= len) return -1;
    if (data[ws] == '>') return ws + 1;
    if (data[ws] == '/') {
      if (ws + 1 >= len || data[ws + 1] != '>') return -1;
      if (tag) tag->self_closing = true;
      return ws + 2;
    }
    // White space must come before an attribute: in b="1"c the scan after the closing quote finds
    // none, ws equals i and the tag is malformed.
    if (ws == i || !is_attr_start(data[ws])) return -1;
    html_attribute a;
    a.name = ws;
    i = ws + 1;
    while (i < len && is_attr_char(data[i])) i++;
    a.name_end = a.value = a.value_end = i;
    a.has_value = false;
    ruvo_bufsize_t eq = skip_spaces_and_line_ending(data, len, i);
    // Without '=', i stays at the end of the name, so the next round passes the same white space
    // again and takes it as the separator: in "b c" this is what lets c begin an attribute.
    if (eq < len && data[eq] == '=') {
      ruvo_bufsize_t v = skip_spaces_and_line_ending(data, len, eq + 1);
      if (v >= len) return -1;
      a.has_value = true;
      if (data[v] == '"' || data[v] == '\'') {
        bool dq = data[v] == '"';
        i = find_end(data, len, memo, dq ? kEndDoubleQuote : kEndSingleQuote, v + 1,
                     dq ? "\"" : "'");
        if (i < 0) return -1;
        // find_end returns the offset past the closing quote, hence the - 1 below: for "x" with
        // its opening quote at 5, i is 8 and the value runs from 6 to 7.
        a.value = v + 1;
        a.value_end = i - 1;
      } else {
        i = v;
        while (i < len && !ends_unquoted(data[i])) i++;
        // An unquoted value cannot be empty: b= right before '>' fails the tag, while b="" passes.
        if (i == v) return -1;
        a.value = v;
        a.value_end = i;
      }
    }
    if (tag) tag->attributes.push_back(a);
  }
}

// `i` is just after "</". Only white space may stand between the name and '>'; an attribute or a
// slash there gives -1.
ruvo_bufsize_t scan_closing_tag(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i,
                                html_tag *tag) {
  if (i >= len || !is_alpha(data[i])) return -1;
  i = scan_tag_name(data, len, i, tag);
  i = skip_spaces_and_line_ending(data, len, i);
  return i < len && data[i] == '>' ? i + 1 : -1;
}

bool starts_with(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i, const char *p) {
  ruvo_bufsize_t n = (ruvo_bufsize_t)strlen(p);
  return len - i >= n && memcmp(data + i, p, (size_t)n) == 0;
}

// `i` is just after "<!".
html_markup scan_bang(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i,
                      html_scan_memo *memo, ruvo_bufsize_t *end) {
  if (starts_with(data, len, i, "--")) {
    i += 2;
    // A comment may close right after its opening with ">" or "->", which a search for "-->" from
    // here would miss: with '<' at 0, i is 4 and *end becomes 5 or 6.
    if (starts_with(data, len, i, ">")) *end = i + 1;
    else if (starts_with(data, len, i, "->")) *end = i + 2;
    else *end = find_end(data, len, memo, kEndComment, i, "-->");
    return html_markup::comment;
  }
  if (starts_with(data, len, i, "[CDATA[")) {
    *end = find_end(data, len, memo, kEndCdata, i + 7, "]]>");
    return html_markup::cdata;
  }
  if (i < len && is_alpha(data[i])) {
    *end = find_end(data, len, memo, kEndDeclaration, i + 1, ">");
    return html_markup::declaration;
  }
  return html_markup::none;
}

}  // namespace

html_markup scan_html_markup(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t lt,
                             html_scan_memo *memo, html_tag *tag, ruvo_bufsize_t *end) {
  ruvo_bufsize_t i = lt + 1;
  *end = -1;
  if (i >= len) return html_markup::none;
  uint8_t c = data[i];
  if (is_alpha(c)) {
    *end = scan_open_tag(data, len, i, memo, tag);
    return *end < 0 ? html_markup::none : html_markup::open_tag;
  }
  if (c == '/') {
    *end = scan_closing_tag(data, len, i + 1, tag);
    return *end < 0 ? html_markup::none : html_markup::closing_tag;
  }
  if (c == '?') {
    *end = find_end(data, len, memo, kEndPi, i + 1, "?>");
    return html_markup::processing_instruction;
  }
  if (c == '!') return scan_bang(data, len, i + 1, memo, end);
  return html_markup::none;
}

// Goes from '<' to '<' and lets scan_closing_tag judge those whose name matches. The byte after
// the name must not continue it, so "pre" does not match a closing "prefix". *end is written only
// once a name has matched, so it means nothing when -1 is returned.
ruvo_bufsize_t find_html_closing_tag(const uint8_t *data, ruvo_bufsize_t len,
                                     ruvo_bufsize_t from, const char *name,
                                     ruvo_bufsize_t *end) {
  size_t n = strlen(name);
  for (ruvo_bufsize_t i = from; i + 1 < len;) {
    const uint8_t *hit = (const uint8_t *)memchr(data + i, '<', (size_t)(len - i));
    if (hit == nullptr) break;
    i = (ruvo_bufsize_t)(hit - data);
    if (data[i + 1] == '/' && (size_t)(len - i - 2) >= n &&
        starts_with_nocase(data + i + 2, n, name) &&
        (i + 2 + (ruvo_bufsize_t)n == len || !is_tag_name_char(data[i + 2 + n]))) {
      *end = scan_closing_tag(data, len, i + 2, nullptr);
      if (*end >= 0) return i;
    }
    i++;
  }
  return -1;
}

// Every byte must belong to the name, whereas scan_tag_name stops at the first one that does not.
bool is_html_tag_name(const uint8_t *s, size_t len) {
  if (len == 0 || !is_alpha(s[0])) return false;
  for (size_t i = 1; i < len; i++)
    if (!is_tag_name_char(s[i])) return false;
  return true;
}

bool is_html_attribute_name(const uint8_t *s, size_t len) {
  if (len == 0 || !is_attr_start(s[0])) return false;
  for (size_t i = 1; i < len; i++)
    if (!is_attr_char(s[i])) return false;
  return true;
}

html_tokenizer::html_tokenizer(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t from,
                               html_tag *tag)
    : data_(data), len_(len), pos_(from), tag_(tag), pending_(html_markup::none), pending_end_(0) {
  // The memo's entries have no initial values, so they must be filled before the first scan. They
  // then serve the whole text, as data_ and len_ do not change.
  memo_.reset();
}

// Text and the markup after it are found in one scan but handed out in two calls. For "a", then an
// open tag from 1 to 4, the first call returns text 0 to 1 and keeps the tag pending, the second
// returns 1 to 4, the third false. The html_tag is already filled when the text is returned, so
// the caller must leave it alone until the tag's own token.
bool html_tokenizer::next(html_markup *kind, ruvo_bufsize_t *start, ruvo_bufsize_t *end) {
  if (pos_ >= len_) return false;
  *start = pos_;
  if (pending_ != html_markup::none) {
    *kind = pending_;
    pending_ = html_markup::none;
    *end = pos_ = pending_end_;
    return true;
  }
  for (ruvo_bufsize_t i = pos_; i < len_; i++) {
    const uint8_t *hit = (const uint8_t *)memchr(data_ + i, '<', (size_t)(len_ - i));
    if (hit == nullptr) break;
    i = (ruvo_bufsize_t)(hit - data_);
    ruvo_bufsize_t markup_end;
    html_markup k = scan_html_markup(data_, len_, i, &memo_, tag_, &markup_end);
    // pos_ has not moved, so a '<' that begins no markup becomes part of the text run around it.
    if (k == html_markup::none) continue;
    if (markup_end < 0) markup_end = len_;
    if (i > pos_) {
      // The text before it comes first.
      pending_ = k;
      pending_end_ = markup_end;
      *kind = html_markup::none;
      *end = pos_ = i;
      return true;
    }
    *kind = k;
    *end = pos_ = markup_end;
    return true;
  }
  *kind = html_markup::none;
  *end = pos_ = len_;
  return true;
}

}  // namespace ruvo
