// Byte buffer helpers beyond the exported ruvo_strbuf_* calls.
#ifndef RUVO_CORE_STRBUF_H
#define RUVO_CORE_STRBUF_H

#include "ruvo-oxa-extension.h"

namespace ruvo {

// Makes room for `extra` more bytes (and the NUL) so that they can be
// written at ptr + size directly; aborts past the 32-bit size limit.
void strbuf_reserve(ruvo_strbuf *buf, int64_t extra);

}  // namespace ruvo

#endif
