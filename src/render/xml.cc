// XML output in the CommonMark document format: one element per node, named
// by its type string, indented two spaces per level.
#include <array>
#include <charconv>
#include <optional>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/memory.h"
#include "core/strbuf.h"
#include "render/heading_ids.h"
#include "render/render_config.h"
#include "render/renderers.h"
#include "registry/syntax_extension.h"
#include "ruvo-oxa-extension.h"
#include "tree/walk.h"

namespace ruvo {
namespace {

// Indentation stops growing at this depth, so that deeply nested input
// still gives output linear in its size.
constexpr int kMaxIndentDepth = 40;

// Per byte: 0 copy, 1 escape as an entity, 2 replace with U+FFFD (control
// characters that XML 1.0 does not allow), 3 start of a multi-byte sequence,
// copied when well-formed (an XML reader rejects malformed UTF-8).
constexpr auto kXmlClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 2;
  t['\t'] = t['\n'] = t['\r'] = 0;
  t['"'] = t['&'] = t['<'] = t['>'] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 3;
  return t;
}();

inline void put(ruvo_strbuf *b, const void *data, size_t len) {
  if (len > 0) strbuf_append(b, data, (ruvo_bufsize_t)len);
}

template <size_t N>
inline void lit(ruvo_strbuf *b, const char (&s)[N]) {
  put(b, s, N - 1);
}

inline void put_int(ruvo_strbuf *b, int v) {
  strbuf_reserve(b, 11);
  char *p = (char *)b->ptr + b->size;
  b->size = (ruvo_bufsize_t)(std::to_chars(p, p + 11, v).ptr - (char *)b->ptr);
  b->ptr[b->size] = '\0';
}

inline void putc(ruvo_strbuf *b, unsigned char c) { strbuf_append_byte(b, c); }

#if defined(__SSE2__)
// Bit k is set when byte k of `v` has a class other than 0 in kXmlClass.
inline unsigned xml_hits(__m128i v) {
  auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // Signed: controls, and bytes at 0x80 and above; tab, LF and CR stay.
  __m128i hit = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(eq('\t'), eq('\n')), eq('\r')),
                                 _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
  // '"' and '&' differ in bit 2, '<' and '>' in bit 1.
  __m128i quot_amp = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x04)), _mm_set1_epi8('&'));
  __m128i lt_gt = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x02)), _mm_set1_epi8('>'));
  return (unsigned)_mm_movemask_epi8(_mm_or_si128(hit, _mm_or_si128(quot_amp, lt_gt)));
}
#endif

// The index of the first byte from `i` on with a class other than 0, or len.
inline ruvo_bufsize_t skip_plain(const unsigned char *data, ruvo_bufsize_t i, ruvo_bufsize_t len) {
#if defined(__SSE2__)
  for (; i + 16 <= len; i += 16) {
    unsigned mask = xml_hits(_mm_loadu_si128((const __m128i *)(data + i)));
    if (mask) return i + (ruvo_bufsize_t)__builtin_ctz(mask);
  }
#endif
  while (i < len && !kXmlClass[data[i]]) ++i;
  return i;
}

void escape_xml(ruvo_strbuf *b, const unsigned char *data, ruvo_bufsize_t len) {
  ruvo_bufsize_t start = 0;
  for (ruvo_bufsize_t i = 0; (i = skip_plain(data, i, len)) < len; ++i) {
    uint8_t cls = kXmlClass[data[i]];
    if (cls == 3) {
      int32_t cp;
      int n = ruvo_utf8proc_iterate(data + i, len - i, &cp);
      if (n > 0) {
        i += n - 1;
        continue;
      }
    }
    put(b, data + start, (size_t)(i - start));
    start = i + 1;
    if (cls >= 2) {
      lit(b, "\xEF\xBF\xBD");
      continue;
    }
    switch (data[i]) {
      case '"': lit(b, "&quot;"); break;
      case '&': lit(b, "&amp;"); break;
      case '<': lit(b, "&lt;"); break;
      default: lit(b, "&gt;"); break;
    }
  }
  put(b, data + start, (size_t)(len - start));
}

void attr(ruvo_strbuf *b, const char *name, const ruvo_chunk &value) {
  putc(b, ' ');
  put(b, name, strlen(name));
  lit(b, "=\"");
  if (value.len > 0) escape_xml(b, value.data, value.len);
  putc(b, '"');
}

void indent(ruvo_strbuf *b, int depth) {
  static const char spaces[] = "                                                                                ";
  static_assert(sizeof spaces - 1 == 2 * kMaxIndentDepth);
  put(b, spaces, (size_t)(2 * (depth < kMaxIndentDepth ? depth : kMaxIndentDepth)));
}

// The literal that a leaf node holds as its content, or nullptr.
const ruvo_chunk *leaf_literal(ruvo_node *n) {
  switch (n->type) {
    case RUVO_NODE_TEXT:
    case RUVO_NODE_CODE:
    case RUVO_NODE_HTML_INLINE:
    case RUVO_NODE_HTML_BLOCK:
      return &n->as.literal;
    case RUVO_NODE_CODE_BLOCK:
      return &n->as.code.literal;
    default:
      return nullptr;
  }
}

void attributes(ruvo_strbuf *b, ruvo_node *n, int options) {
  if (options & RUVO_OPT_SOURCEPOS) {
    lit(b, " sourcepos=\"");
    put_int(b, n->start_line);
    putc(b, ':');
    put_int(b, n->start_column);
    putc(b, '-');
    put_int(b, n->end_line);
    putc(b, ':');
    put_int(b, n->end_column);
    putc(b, '"');
  }
  switch (n->type) {
    case RUVO_NODE_DOCUMENT:
      lit(b, " xmlns=\"http://commonmark.org/xml/1.0\"");
      break;
    case RUVO_NODE_LIST:
      if (n->as.list.list_type == RUVO_ORDERED_LIST) {
        lit(b, " type=\"ordered\" start=\"");
        put_int(b, n->as.list.start);
        if (n->as.list.delimiter == RUVO_PAREN_DELIM)
          lit(b, "\" delim=\"paren\"");
        else
          lit(b, "\" delim=\"period\"");
      } else {
        lit(b, " type=\"bullet\"");
      }
      if (n->as.list.tight)
        lit(b, " tight=\"true\"");
      else
        lit(b, " tight=\"false\"");
      break;
    case RUVO_NODE_HEADING:
      lit(b, " level=\"");
      put_int(b, n->as.heading.level);
      putc(b, '"');
      break;
    case RUVO_NODE_CODE_BLOCK:
      if (n->as.code.info.len > 0) attr(b, "info", n->as.code.info);
      break;
    case RUVO_NODE_LINK:
    case RUVO_NODE_IMAGE:
      attr(b, "destination", n->as.link.url);
      attr(b, "title", n->as.link.title);
      break;
    case RUVO_NODE_CUSTOM_BLOCK:
    case RUVO_NODE_CUSTOM_INLINE:
      attr(b, "on_enter", n->as.custom.on_enter);
      attr(b, "on_exit", n->as.custom.on_exit);
      break;
    default:
      break;
  }
  if (n->extension && n->extension->xml_attr_func) n->extension->xml_attr_func(n->extension, n, b);
}

void heading_id(ruvo_strbuf *b, const std::string &id, const ruvo_render_config *config) {
  lit(b, " id=\"");
  if (config && config->heading_id_prefix)
    escape_xml(b, (const unsigned char *)config->heading_id_prefix, config->heading_id_prefix_len);
  escape_xml(b, (const unsigned char *)id.data(), (ruvo_bufsize_t)id.size());
  putc(b, '"');
}

// The node's type name, or "unknown" where it would not make a well-formed
// element name (an unknown type is "<unknown>"; an extension may name its
// types anything).
const char *element_name(ruvo_node *n) {
  const char *name = ruvo_node_get_type_string(n);
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  bool valid = letter(name[0]);
  for (const char *c = name + 1; valid && *c; c++)
    valid = letter(*c) || (*c >= '0' && *c <= '9') || *c == '-' || *c == '.';
  return valid ? name : "unknown";
}

char *write_xml(ruvo_node *root, int options, const ruvo_render_config *config) {
  ruvo_strbuf out;
  ruvo_strbuf_init(ruvo_get_default_mem_allocator(), &out, 1024);
  strbuf_owner owner{&out};
  lit(&out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  lit(&out, "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n");

  std::optional<heading_ids> ids;
  if (options & RUVO_OPT_HEADING_IDS) ids.emplace(root);
  walk w(root);
  int depth = 0;
  ruvo_event_type ev;
  while ((ev = w.next()) == RUVO_EVENT_ENTER || ev == RUVO_EVENT_EXIT) {
    ruvo_node *n = w.node;
    // Childless containers were closed on entering.
    if (!n->first_child && ev == RUVO_EVENT_EXIT) continue;
    const char *name = element_name(n);
    size_t name_len = strlen(name);
    if (ev == RUVO_EVENT_EXIT) {
      --depth;
      indent(&out, depth);
      lit(&out, "</");
      put(&out, name, name_len);
      lit(&out, ">\n");
      continue;
    }
    indent(&out, depth);
    putc(&out, '<');
    put(&out, name, name_len);
    attributes(&out, n, options);
    if (ids && n->type == RUVO_NODE_HEADING)
      if (const std::string *id = ids->of(n)) heading_id(&out, *id, config);
    const ruvo_chunk *literal = leaf_literal(n);
    if (literal) {
      lit(&out, " xml:space=\"preserve\">");
      if (literal->len > 0) escape_xml(&out, literal->data, literal->len);
      lit(&out, "</");
      put(&out, name, name_len);
      lit(&out, ">\n");
    } else if (n->first_child) {
      lit(&out, ">\n");
      ++depth;
    } else {
      lit(&out, " />\n");
    }
  }
  return (char *)ruvo_strbuf_detach(&out);
}

}  // namespace

char *render_xml(ruvo_node *root, int options, const ruvo_render_config *config) {
  if (!root) return nullptr;
  return call_guarded<char *>(nullptr, [&] { return write_xml(root, options, config); });
}

}  // namespace ruvo

extern "C" char *ruvo_render_xml(ruvo_node *root, int options) {
  return ruvo::render_xml(root, options, nullptr);
}
