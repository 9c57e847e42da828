// Scanners for the parts of links and link reference definitions:
// destinations, titles and labels.
#include <array>

#include "core/chars.h"
#include "inlines/inline_parser.h"

namespace ruvo {

namespace {

// Deeper nesting of parentheses in a plain destination is not a link. The
// bound also keeps failing scans short: "[a](b" repeated would otherwise
// scan to the end of the text from every "](".
constexpr int kMaxDestinationParens = 32;

// How a plain destination treats each byte: ASCII controls and space end it.
enum : uint8_t { kDestPlain, kDestEscape, kDestOpen, kDestClose, kDestEnd };

constexpr std::array<uint8_t, 256> make_destination_table() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c <= ' '; c++) t[c] = kDestEnd;
  t[0x7F] = kDestEnd;
  t['\\'] = kDestEscape;
  t['('] = kDestOpen;
  t[')'] = kDestClose;
  return t;
}
constexpr std::array<uint8_t, 256> kDestination = make_destination_table();

bool escapes_next(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i) {
  return data[i] == '\\' && i + 1 < len && is_punct(data[i + 1]);
}

}  // namespace

ruvo_bufsize_t skip_spaces_and_line_ending(const uint8_t *data, ruvo_bufsize_t len,
                                           ruvo_bufsize_t pos) {
  while (pos < len && is_space_or_tab(data[pos])) pos++;
  if (pos < len && data[pos] == '\r') {
    pos++;
    if (pos < len && data[pos] == '\n') pos++;
  } else if (pos < len && data[pos] == '\n') {
    pos++;
  }
  while (pos < len && is_space_or_tab(data[pos])) pos++;
  return pos;
}

ruvo_bufsize_t scan_link_destination(const uint8_t *data, ruvo_bufsize_t len,
                                     ruvo_bufsize_t pos) {
  if (pos < len && data[pos] == '<') {
    for (ruvo_bufsize_t i = pos + 1; i < len;) {
      uint8_t c = data[i];
      if (c == '>') return i + 1;
      if (c == '<' || is_line_end(c)) return -1;
      i += escapes_next(data, len, i) ? 2 : 1;
    }
    return -1;
  }
  int depth = 0;
  ruvo_bufsize_t i = pos;
  for (;;) {
    while (i < len && kDestination[data[i]] == kDestPlain) i++;
    if (i >= len) break;
    uint8_t kind = kDestination[data[i]];
    if (kind == kDestEnd) break;
    if (kind == kDestEscape) {
      i += i + 1 < len && is_punct(data[i + 1]) ? 2 : 1;
      continue;
    }
    if (kind == kDestOpen) {
      if (++depth > kMaxDestinationParens) return -1;
    } else {
      if (depth == 0) break;  // the ')' that closes the link
      depth--;
    }
    i++;
  }
  return depth == 0 ? i : -1;
}

ruvo_bufsize_t scan_link_title(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos) {
  if (pos >= len) return -1;
  uint8_t open = data[pos];
  uint8_t close;
  if (open == '"' || open == '\'') close = open;
  else if (open == '(') close = ')';
  else return -1;
  for (ruvo_bufsize_t i = pos + 1; i < len;) {
    uint8_t c = data[i];
    if (escapes_next(data, len, i)) {
      i += 2;
      continue;
    }
    if (c == close) return i + 1;
    if (open == '(' && c == '(') return -1;
    i++;
  }
  return -1;
}

ruvo_bufsize_t scan_link_label(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos) {
  if (pos >= len || data[pos] != '[') return -1;
  ruvo_bufsize_t limit = pos + 1 + kMaxLinkLabel;
  for (ruvo_bufsize_t i = pos + 1; i < len && i <= limit;) {
    uint8_t c = data[i];
    if (escapes_next(data, len, i)) {
      i += 2;
      continue;
    }
    if (c == ']') return i + 1;
    if (c == '[') return -1;
    i++;
  }
  return -1;
}

}  // namespace ruvo
