// UTF-8 helpers beyond the exported ruvo_utf8proc_* calls.
#ifndef RUVO_CORE_UTF8_H
#define RUVO_CORE_UTF8_H

#include "ruvo-oxa-extension.h"

namespace ruvo {

// Length of the UTF-8 sequence announced by a first byte (1 for ASCII and for
// bytes that cannot start a sequence).
extern const uint8_t utf8_length_table[256];

// Appends `str` with malformed sequences and NUL bytes replaced by U+FFFD.
void utf8_sanitize(ruvo_strbuf *dest, const uint8_t *str, ruvo_bufsize_t len);

// Decodes the character that ends just before `pos` (for looking behind a
// delimiter run); returns U+000A (newline) at the start of the text. Both
// lookups read malformed bytes as U+FFFD, as validation would rewrite them.
int32_t utf8_char_before(const uint8_t *str, ruvo_bufsize_t pos);
// Decodes the character at `pos`; returns U+000A at or past the end.
int32_t utf8_char_at(const uint8_t *str, ruvo_bufsize_t len, ruvo_bufsize_t pos);

}  // namespace ruvo

#endif
