// Scanners for the parts of links and link reference definitions:
// destinations, titles and labels.
#include <array>

#include "core/chars.h"
#include "inlines/byte_scan.h"
#include "inlines/inline_parser.h"

namespace ruvo {

namespace {

// Deeper nesting of parentheses in a plain destination is not a link. The
// bound also keeps failing scans short: "[a](b" repeated would otherwise
// scan to the end of the text from every "](".
constexpr int kMaxDestinationParens = 32;

// How a plain destination treats each byte: ASCII controls and space end
// it; '&' and '\\' may need decoding.
enum : uint8_t { kDestPlain, kDestEscape, kDestOpen, kDestClose, kDestEnd, kDestReference };

constexpr std::array<uint8_t, 256> make_destination_table() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c <= ' '; c++) t[c] = kDestEnd;
  t[0x7F] = kDestEnd;
  t['\\'] = kDestEscape;
  t['('] = kDestOpen;
  t[')'] = kDestClose;
  t['&'] = kDestReference;
  return t;
}
constexpr std::array<uint8_t, 256> kDestination = make_destination_table();

// The next byte of a plain destination that is not kDestPlain.
ruvo_bufsize_t next_destination_stop(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos) {
#if defined(__SSE2__)
  ruvo_bufsize_t at = scan_vectors(data, len, pos, [](__m128i v) {
    __m128i end = _mm_or_si128(bytes_between(v, 0, ' '), bytes_equal(v, 0x7F));
    __m128i parens = bytes_between(v, '(', ')');
    return _mm_or_si128(_mm_or_si128(end, parens),
                        _mm_or_si128(bytes_equal(v, '\\'), bytes_equal(v, '&')));
  });
  if (at >= 0) return at;
#endif
  while (pos < len && kDestination[data[pos]] == kDestPlain) pos++;
  return pos;
}

// The next byte of a destination in angle brackets that is not plain: '<',
// '>', a line ending, or one that may need decoding.
ruvo_bufsize_t next_angle_stop(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos) {
#if defined(__SSE2__)
  ruvo_bufsize_t at = scan_vectors(data, len, pos, [](__m128i v) {
    __m128i angles = _mm_or_si128(bytes_equal(v, '<'), bytes_equal(v, '>'));
    __m128i ends = _mm_or_si128(bytes_equal(v, '\n'), bytes_equal(v, '\r'));
    return _mm_or_si128(_mm_or_si128(angles, ends),
                        _mm_or_si128(bytes_equal(v, '\\'), bytes_equal(v, '&')));
  });
  if (at >= 0) return at;
#endif
  while (pos < len && data[pos] != '<' && data[pos] != '>' && !is_line_end(data[pos]) &&
         data[pos] != '\\' && data[pos] != '&')
    pos++;
  return pos;
}

// The next '[', ']' or '\\'.
ruvo_bufsize_t next_label_stop(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos) {
#if defined(__SSE2__)
  ruvo_bufsize_t at = scan_vectors(data, len, pos, [](__m128i v) {
    return bytes_between(v, '[', ']');
  });
  if (at >= 0) return at;
#endif
  while (pos < len && data[pos] != '[' && data[pos] != ']' && data[pos] != '\\') pos++;
  return pos;
}

bool escapes_next(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i) {
  return data[i] == '\\' && i + 1 < len && is_punct(data[i + 1]);
}

}  // namespace

ruvo_bufsize_t scan_link_destination(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos,
                                     bool *needs_decoding) {
  *needs_decoding = false;
  if (pos < len && data[pos] == '<') {
    for (ruvo_bufsize_t i = pos + 1;;) {
      i = next_angle_stop(data, len, i);
      if (i >= len) break;
      uint8_t c = data[i];
      if (c == '>') return i + 1;
      if (c == '<' || is_line_end(c)) return -1;
      if (c == '\\' || c == '&') *needs_decoding = true;
      i += escapes_next(data, len, i) ? 2 : 1;
    }
    return -1;
  }
  int depth = 0;
  ruvo_bufsize_t i = pos;
  for (;;) {
    i = next_destination_stop(data, len, i);
    if (i >= len) break;
    uint8_t kind = kDestination[data[i]];
    if (kind == kDestEnd) break;
    if (kind == kDestEscape || kind == kDestReference) {
      *needs_decoding = true;
      i += kind == kDestEscape && i + 1 < len && is_punct(data[i + 1]) ? 2 : 1;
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
  // The closing ']' may stand at most kMaxLinkLabel bytes after the opening one.
  ruvo_bufsize_t end = len - pos > kMaxLinkLabel + 1 ? pos + kMaxLinkLabel + 2 : len;
  for (ruvo_bufsize_t i = pos + 1;;) {
    i = next_label_stop(data, end, i);
    if (i >= end) return -1;
    uint8_t c = data[i];
    if (c == ']') return i + 1;
    if (c == '[') return -1;
    i += escapes_next(data, len, i) ? 2 : 1;
  }
}

}  // namespace ruvo
