/*
 * Measures the text of a URI or e-mail autolink byte by byte, giving the offset where it stops or
 * -1, and leaves the closing '>' for the caller to check.
 */
#include "syntax/autolink_shape.h"

#include <string.h>

#include "core/chars.h"

namespace ruvo {

namespace {

bool is_scheme_char(uint8_t c) { return is_alnum(c) || c == '+' || c == '.' || c == '-'; }

bool is_email_local_char(uint8_t c) {
  // strchr would match its own terminator for a zero byte, so that byte is ruled out first.
  return is_alnum(c) || (c != 0 && strchr(".!#$%&'*+/=?^_`{|}~-", c) != nullptr);
}

}  // namespace

ruvo_bufsize_t uri_autolink_text(const uint8_t *s, ruvo_bufsize_t len) {
  if (len == 0 || !is_alpha(s[0])) return -1;
  ruvo_bufsize_t i = 1;
  while (i < len && i <= 32 && is_scheme_char(s[i])) i++;
  // A scheme of 32 characters leaves i at 32, on the ':'; a 33rd makes it 33 and fails.
  if (i < 2 || i > 32 || i >= len || s[i] != ':') return -1;
  for (i++; i < len; i++)
    if (s[i] <= ' ' || s[i] == '<' || s[i] == '>' || s[i] == 0x7F) break;
  return i;
}

ruvo_bufsize_t email_autolink_text(const uint8_t *s, ruvo_bufsize_t len) {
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
