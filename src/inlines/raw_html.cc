// Raw HTML in text: open and closing tags, comments, processing
// instructions, declarations and CDATA sections. Searches for a terminator
// remember where they failed, so unterminated constructs cost one scan.
#include <string.h>

#include "core/chars.h"
#include "inlines/inline_parser.h"

namespace ruvo {

namespace {

// Indexes of ruvo_inline_parser::html_fail.
enum { kEndComment, kEndPi, kEndCdata, kEndDeclaration, kEndDoubleQuote, kEndSingleQuote };

// Offset just past the first `pattern` at or after `from`, or -1.
ruvo_bufsize_t find_end(ruvo_inline_parser *s, int kind, ruvo_bufsize_t from,
                        const char *pattern) {
  // A failed search from a smaller or equal offset already proved that no terminator of this kind
  // lies ahead, so the answer comes without a scan. Each entry has to start above any offset
  // searched, or the first search would be refused.
  if (from >= s->html_fail[kind]) return -1;
  const uint8_t *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  ruvo_bufsize_t n = (ruvo_bufsize_t)strlen(pattern);
  for (ruvo_bufsize_t i = from; i + n <= len;) {
    // The count stops at the last offset where the whole pattern still fits, so memcmp stays
    // inside the input. With len 10, n 3 and i 4 it covers the four offsets 4 to 7.
    const uint8_t *hit = (const uint8_t *)memchr(data + i, pattern[0], (size_t)(len - n + 1 - i));
    if (hit == nullptr) break;
    i = (ruvo_bufsize_t)(hit - data);
    if (memcmp(hit, pattern, (size_t)n) == 0) return i + n;
    i++;
  }
  // Reached only with `from` below the old entry, so entries only move down and the refused range
  // only grows.
  s->html_fail[kind] = from;
  return -1;
}

bool is_tag_name_char(uint8_t c) { return is_alnum(c) || c == '-'; }
bool is_attr_start(uint8_t c) { return is_alpha(c) || c == '_' || c == ':'; }
bool is_attr_char(uint8_t c) { return is_alnum(c) || c == '_' || c == '.' || c == ':' || c == '-'; }
bool ends_unquoted(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '=' ||
         c == '<' || c == '>' || c == '`';
}

// `i` is at the first letter of the tag name.
ruvo_bufsize_t scan_open_tag(ruvo_inline_parser *s, ruvo_bufsize_t i) {
  const uint8_t *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  while (i < len && is_tag_name_char(data[i])) i++;
  for (;;) {
    ruvo_bufsize_t ws = skip_spaces_and_line_ending(data, len, i);
    if (ws >= len) return -1;
    if (data[ws] == '>') return ws + 1;
    if (data[ws] == '/') return ws + 1 < len && data[ws + 1] == '>' ? ws + 2 : -1;
    // An attribute needs white space before it: in <a b="c"d> the scan stands right at 'd' after
    // the quote, ws equals i, and the tag is rejected.
    if (ws == i || !is_attr_start(data[ws])) return -1;
    i = ws + 1;
    while (i < len && is_attr_char(data[i])) i++;
    ruvo_bufsize_t eq = skip_spaces_and_line_ending(data, len, i);
    // No value follows, so `i` stays at the end of the name and the next turn sees the white space
    // again. In <a b c>, i is 4 and ws 5; continuing from eq would make them equal and reject the
    // tag.
    if (eq >= len || data[eq] != '=') continue;
    ruvo_bufsize_t v = skip_spaces_and_line_ending(data, len, eq + 1);
    if (v >= len) return -1;
    if (data[v] == '"' || data[v] == '\'') {
      // Starting at v + 1 keeps the opening quote from matching as its own end. The value may hold
      // '>' and line endings.
      i = find_end(s, data[v] == '"' ? kEndDoubleQuote : kEndSingleQuote, v + 1,
                   data[v] == '"' ? "\"" : "'");
      if (i < 0) return -1;
    } else {
      i = v;
      while (i < len && !ends_unquoted(data[i])) i++;
      // An unquoted value may not be empty, so <a b=> is no tag.
      if (i == v) return -1;
    }
  }
}

ruvo_bufsize_t scan_closing_tag(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i) {
  if (i >= len || !is_alpha(data[i])) return -1;
  while (i < len && is_tag_name_char(data[i])) i++;
  i = skip_spaces_and_line_ending(data, len, i);
  return i < len && data[i] == '>' ? i + 1 : -1;
}

bool starts_with(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i, const char *p) {
  ruvo_bufsize_t n = (ruvo_bufsize_t)strlen(p);
  return len - i >= n && memcmp(data + i, p, (size_t)n) == 0;
}

// `i` is just after "<!".
ruvo_bufsize_t scan_bang(ruvo_inline_parser *s, ruvo_bufsize_t i) {
  const uint8_t *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  if (starts_with(data, len, i, "--")) {
    i += 2;
    // <!--> and <!---> are complete comments. The search below starts after the opening dashes and
    // would run past both to some later terminator.
    if (starts_with(data, len, i, ">")) return i + 1;
    if (starts_with(data, len, i, "->")) return i + 2;
    return find_end(s, kEndComment, i, "-->");
  }
  if (starts_with(data, len, i, "[CDATA[")) return find_end(s, kEndCdata, i + 7, "]]>");
  if (i < len && is_alpha(data[i])) return find_end(s, kEndDeclaration, i + 1, ">");
  return -1;
}

}  // namespace

bool parse_raw_html(ruvo_inline_parser *s) {
  const uint8_t *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  ruvo_bufsize_t lt = s->pos, i = lt + 1;
  if (i >= len) return false;
  ruvo_bufsize_t end;
  uint8_t c = data[i];
  if (is_alpha(c)) end = scan_open_tag(s, i);
  else if (c == '/') end = scan_closing_tag(data, len, i + 1);
  else if (c == '?') end = find_end(s, kEndPi, i + 1, "?>");
  else if (c == '!') end = scan_bang(s, i + 1);
  else return false;
  if (end < 0) return false;
  // Pending text goes into its node first, so that it precedes the HTML node among the block's
  // children. Up to here s->pos is unchanged, which lets a false result leave the '<' to the
  // caller.
  flush_text(s, lt);
  ruvo_node *html = append_inline(s, RUVO_NODE_HTML_INLINE, lt, end);
  // The literal points into the input instead of copying it, so the input bytes must outlive the
  // node.
  html->as.literal = ruvo_chunk{(unsigned char *)data + lt, end - lt, 0};
  s->pos = end;
  s->text_start = end;
  return true;
}

}  // namespace ruvo
