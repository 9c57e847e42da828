// The one-call conversion: text in, rendered text out, extensions by name.
#include <string.h>

#include <new>
#include <string>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Attaches each extension named in the comma-separated list; stops at the
// first name that is not registered.
ruvo_convert_status attach_named(ruvo_parser *parser, const char *names) try {
  std::string name;
  for (const char *p = names; p && *p;) {
    size_t len = strcspn(p, ",");
    const char *start = p, *end = p + len;
    p = *end ? end + 1 : end;
    while (start < end && is_blank(*start)) ++start;
    while (end > start && is_blank(end[-1])) --end;
    if (start == end) continue;
    name.assign(start, end);
    ruvo_syntax_extension *ext = ruvo_find_syntax_extension(name.c_str());
    if (!ext) return RUVO_CONVERT_UNKNOWN_EXTENSION;
    // A name given twice is attached once; a failure to attach fails the
    // parser, and so the finish.
    ruvo_parser_attach_syntax_extension(parser, ext);
  }
  return RUVO_CONVERT_OK;
} catch (const std::bad_alloc &) {
  return RUVO_CONVERT_FAILED;
}

char *fail(ruvo_convert_status *status, ruvo_convert_status why) {
  if (status) *status = why;
  return nullptr;
}

}  // namespace

extern "C" char *ruvo_convert(const char *text, size_t len, ruvo_format format, int options,
                              const char *extensions, const ruvo_render_config *config,
                              ruvo_convert_status *status) {
  if (text == nullptr && len > 0) return fail(status, RUVO_CONVERT_NO_TEXT);
  if (format < RUVO_FORMAT_HTML || format > RUVO_FORMAT_MAN)
    return fail(status, RUVO_CONVERT_UNKNOWN_FORMAT);
  core_extensions_ensure_registered();
  ruvo_parser *parser = ruvo_parser_new(options);
  if (!parser) return fail(status, RUVO_CONVERT_FAILED);
  ruvo_convert_status attached = attach_named(parser, extensions);
  if (attached != RUVO_CONVERT_OK) {
    ruvo_parser_free(parser);
    return fail(status, attached);
  }
  if (len > 0) ruvo_parser_feed(parser, text, len);
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);
  // A failed parse gives no document, and so no output.
  char *out = ruvo_render(doc, format, options, nullptr, config);
  ruvo_node_free(doc);
  if (status) *status = out ? RUVO_CONVERT_OK : RUVO_CONVERT_FAILED;
  return out;
}
