// Escaping of the CommonMark writer: which characters of text, titles and
// URLs take a backslash or a character reference where they are written.
#ifndef RUVO_RENDER_COMMONMARK_ESCAPING_H
#define RUVO_RENDER_COMMONMARK_ESCAPING_H

#include "render/text_renderer.h"

namespace ruvo::cm {

// Bit (1 << mode) of byte b is set when b goes through escape_char in that
// escaping mode.
extern const uint8_t *const kEscapedBytes;

// Writes `c` in `escape` mode; `nextc` is the byte that follows it, 0 when
// unknown.
void escape_char(ruvo_renderer *r, ruvo_node *node, ruvo_escaping escape, int32_t c,
                 unsigned char nextc);

}  // namespace ruvo::cm

#endif
