// HTML escaping and unescaping shared by the parser and the renderers.
#ifndef RUVO_CORE_HTML_ESCAPE_H
#define RUVO_CORE_HTML_ESCAPE_H

#include "ruvo-oxa-extension.h"

namespace ruvo {

// Appends `src` with &, <, > and " escaped (and ' too when `secure`).
void escape_html(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size, bool secure = false);

// Appends a URL for an href/src attribute: percent-encodes bytes that are not
// safe in a URL (keeping existing %XX escapes) and escapes & and '.
void escape_href(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size);

// Decodes one entity or numeric character reference that starts just after
// an '&' at `src` ("amp;", "#123;", "#x1F;"). Appends the decoded UTF-8 to
// `ob` and returns the bytes consumed (the ';' included), or 0 when `src`
// does not begin a valid reference.
ruvo_bufsize_t unescape_entity(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size);

// Appends `src` with every valid entity reference decoded.
void unescape_html(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size);

// The HTML5 named entity `name` (without '&' and ';'): its UTF-8 expansion,
// or NULL.
const char *lookup_entity(const uint8_t *name, ruvo_bufsize_t len);

// True when `url` starts (case-insensitively) with a scheme that safe mode
// refuses: javascript:, vbscript:, file:, data: other than data:image/png,
// gif, jpeg and webp.
bool is_dangerous_url(const uint8_t *url, ruvo_bufsize_t len);

}  // namespace ruvo

#endif
