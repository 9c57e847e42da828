// The text of autolinks in angle brackets, <scheme:...> and <local@domain>,
// read by the inline parser and checked by the CommonMark writer before it
// writes a link that way.
#ifndef RUVO_SYNTAX_AUTOLINK_SHAPE_H
#define RUVO_SYNTAX_AUTOLINK_SHAPE_H

#include <string.h>

#include "core/chars.h"
#include "ruvo-oxa-extension.h"

namespace ruvo {

inline bool is_scheme_char(uint8_t c) { return is_alnum(c) || c == '+' || c == '.' || c == '-'; }

inline bool is_email_local_char(uint8_t c) {
  return is_alnum(c) || (c != 0 && strchr(".!#$%&'*+/=?^_`{|}~-", c) != nullptr);
}

// How far the `len` bytes at `s` are the text of a URI autolink: a scheme
// (a letter, then 1 to 31 letters, digits, '+', '.' or '-') and ':', then
// bytes other than controls, space, '<' and '>'. Returns the offset of the
// first byte past it (where '>' must stand), or -1 when no scheme begins `s`.
inline ruvo_bufsize_t uri_autolink_text(const uint8_t *s, ruvo_bufsize_t len) {
  if (len == 0 || !is_alpha(s[0])) return -1;
  ruvo_bufsize_t i = 1;
  while (i < len && i <= 32 && is_scheme_char(s[i])) i++;
  if (i < 2 || i > 32 || i >= len || s[i] != ':') return -1;
  for (i++; i < len; i++)
    if (s[i] <= ' ' || s[i] == '<' || s[i] == '>' || s[i] == 0x7F) break;
  return i;
}

// The same for an e-mail autolink: a local part, '@', and labels of 1 to 63
// letters, digits and inner hyphens joined by '.'. Returns -1 when the
// address is malformed before the byte where it stops.
inline ruvo_bufsize_t email_autolink_text(const uint8_t *s, ruvo_bufsize_t len) {
  ruvo_bufsize_t i = 0;
  while (i < len && is_email_local_char(s[i])) i++;
  if (i == 0 || i >= len || s[i] != '@') return -1;
  i++;
  for (;;) {
    ruvo_bufsize_t label = i;
    if (i >= len || !is_alnum(s[i])) return -1;
    while (i < len && i - label < 63 && (is_alnum(s[i]) || s[i] == '-')) i++;
    if (s[i - 1] == '-') return -1;
    if (i == len || s[i] != '.') return i;
    i++;
  }
}

}  // namespace ruvo

#endif
