// The text of autolinks in angle brackets, <scheme:...> and <local@domain>,
// read by the inline parser and checked by the CommonMark writer before it
// writes a link that way.
#ifndef RUVO_SYNTAX_AUTOLINK_SHAPE_H
#define RUVO_SYNTAX_AUTOLINK_SHAPE_H

#include "ruvo-oxa-extension.h"

namespace ruvo {

// How far the `len` bytes at `s` are the text of a URI autolink: a scheme
// (a letter, then 1 to 31 letters, digits, '+', '.' or '-') and ':', then
// bytes other than controls, space, '<' and '>'. Returns the offset of the
// first byte past it (where '>' must stand), or -1 when no scheme begins `s`.
ruvo_bufsize_t uri_autolink_text(const uint8_t *s, ruvo_bufsize_t len);

// The same for an e-mail autolink: a local part, '@', and labels of 1 to 63
// letters, digits and inner hyphens joined by '.'. Returns -1 when the
// address is malformed before the byte where it stops.
ruvo_bufsize_t email_autolink_text(const uint8_t *s, ruvo_bufsize_t len);

}  // namespace ruvo

#endif
