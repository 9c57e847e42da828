// HTML escaping of text and URLs, and decoding of character references.
#include "core/html_escape.h"

#include <string.h>

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/chars.h"
#include "core/strbuf.h"

namespace ruvo {
namespace {

// Bytes that escape_html replaces, by index into kHtmlEntities.
enum : uint8_t { kKeep, kQuot, kAmp, kLt, kGt, kApos };
struct replacement {
  const char *text;
  ruvo_bufsize_t len;
};
const replacement kHtmlEntities[] = {
    {"", 0}, {"&quot;", 6}, {"&amp;", 5}, {"&lt;", 4}, {"&gt;", 4}, {"&#x27;", 6},
};

constexpr std::array<uint8_t, 256> make_html_table(bool secure) {
  std::array<uint8_t, 256> t{};
  t['"'] = kQuot;
  t['&'] = kAmp;
  t['<'] = kLt;
  t['>'] = kGt;
  if (secure) t['\''] = kApos;
  return t;
}
constexpr std::array<uint8_t, 256> kHtmlTable = make_html_table(false);
constexpr std::array<uint8_t, 256> kHtmlTableSecure = make_html_table(true);

// How escape_href writes each byte.
enum : uint8_t { kHrefEncode, kHrefKeep, kHrefAmp, kHrefApos };

constexpr std::array<uint8_t, 256> make_href_table() {
  std::array<uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; c++) t[c] = kHrefKeep;
  for (int c = 'A'; c <= 'Z'; c++) t[c] = kHrefKeep;
  for (int c = 'a'; c <= 'z'; c++) t[c] = kHrefKeep;
  // '[' and ']' are not kept: the CommonMark examples expect them encoded.
  for (const char *p = "-_.~!*();:@=+$,/?#%"; *p; p++) t[(unsigned char)*p] = kHrefKeep;
  t['&'] = kHrefAmp;
  t['\''] = kHrefApos;
  return t;
}
constexpr std::array<uint8_t, 256> kHrefTable = make_href_table();

// No HTML5 reference name is longer than 31 characters, so a name scan can
// stop after 32.
constexpr ruvo_bufsize_t kMaxEntityName = 32;

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  c |= 0x20;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "#123;" or "#x1F;" after the '&'; 0 when it is not one.
ruvo_bufsize_t unescape_numeric(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size) {
  bool hex = size > 1 && (src[1] == 'x' || src[1] == 'X');
  ruvo_bufsize_t begin = hex ? 2 : 1;
  ruvo_bufsize_t max_digits = hex ? 6 : 7;
  int32_t cp = 0;
  ruvo_bufsize_t i = begin;
  for (; i < size && i - begin < max_digits; i++) {
    int d = hex ? hex_value(src[i]) : (is_digit(src[i]) ? src[i] - '0' : -1);
    if (d < 0) break;
    cp = cp * (hex ? 16 : 10) + d;
  }
  if (i == begin || i >= size || src[i] != ';') return 0;
  if (cp == 0 || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) cp = 0xFFFD;
  ruvo_utf8proc_encode_char(cp, ob);
  return i + 1;
}

ruvo_bufsize_t unescape_named(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size) {
  ruvo_bufsize_t i = 0;
  while (i < size && i < kMaxEntityName && is_alnum(src[i])) i++;
  if (i == 0 || i >= size || src[i] != ';') return 0;
  const char *value = lookup_entity(src, i);
  if (value == nullptr) return 0;
  ruvo_strbuf_puts(ob, value);
  return i + 1;
}

// The first byte at or after `i` that escape_html replaces, or `size`.
inline ruvo_bufsize_t find_escaped(const uint8_t *table, const uint8_t *src, ruvo_bufsize_t i,
                                   ruvo_bufsize_t size, bool secure) {
#if defined(__SSE2__)
  const __m128i quot = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  const __m128i apos = _mm_set1_epi8(secure ? '\'' : '"');
  for (; i + 16 <= size; i += 16) {
    __m128i v = _mm_loadu_si128((const __m128i *)(src + i));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_cmpeq_epi8(v, amp)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, apos));
    if (int bits = _mm_movemask_epi8(hit)) return i + __builtin_ctz((unsigned)bits);
  }
#else
  (void)secure;
#endif
  while (i < size && !table[src[i]]) i++;
  return i;
}

bool has_prefix_nocase(const uint8_t *s, ruvo_bufsize_t len, const char *prefix) {
  for (ruvo_bufsize_t i = 0; prefix[i]; i++) {
    if (i >= len) return false;
    uint8_t c = s[i];
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != (uint8_t)prefix[i]) return false;
  }
  return true;
}

}  // namespace

void escape_html(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size, bool secure) {
  const uint8_t *table = secure ? kHtmlTableSecure.data() : kHtmlTable.data();
  ruvo_bufsize_t start = 0;
  for (;;) {
    ruvo_bufsize_t i = find_escaped(table, src, start, size, secure);
    if (i >= size) break;
    const replacement &r = kHtmlEntities[table[src[i]]];
    strbuf_append(ob, src + start, i - start);
    strbuf_append(ob, r.text, r.len);
    start = i + 1;
  }
  strbuf_append(ob, src + start, size - start);
}

void escape_href(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  ruvo_bufsize_t start = 0;
  for (ruvo_bufsize_t i = 0; i < size; i++) {
    while (i + 4 <= size && kHrefTable[src[i]] == kHrefKeep &&
           kHrefTable[src[i + 1]] == kHrefKeep && kHrefTable[src[i + 2]] == kHrefKeep &&
           kHrefTable[src[i + 3]] == kHrefKeep)
      i += 4;
    if (i >= size) break;
    uint8_t k = kHrefTable[src[i]];
    if (k == kHrefKeep) continue;
    strbuf_append(ob, src + start, i - start);
    if (k == kHrefAmp) {
      strbuf_append(ob, "&amp;", 5);
    } else if (k == kHrefApos) {
      strbuf_append(ob, "&#x27;", 6);
    } else {
      const unsigned char enc[3] = {'%', (unsigned char)kHex[src[i] >> 4],
                                    (unsigned char)kHex[src[i] & 0xF]};
      strbuf_append(ob, enc, 3);
    }
    start = i + 1;
  }
  strbuf_append(ob, src + start, size - start);
}

ruvo_bufsize_t unescape_entity(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size) {
  if (size > 0 && src[0] == '#') return unescape_numeric(ob, src, size);
  return unescape_named(ob, src, size);
}

void unescape_html(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size) {
  ruvo_bufsize_t i = 0;
  while (i < size) {
    const uint8_t *amp = (const uint8_t *)memchr(src + i, '&', (size_t)(size - i));
    if (amp == nullptr) break;
    ruvo_bufsize_t at = (ruvo_bufsize_t)(amp - src);
    ruvo_strbuf_put(ob, src + i, at - i);
    ruvo_bufsize_t used = unescape_entity(ob, src + at + 1, size - at - 1);
    if (used == 0) ruvo_strbuf_putc(ob, '&');
    i = at + 1 + used;
  }
  ruvo_strbuf_put(ob, src + i, size - i);
}

bool is_dangerous_url(const uint8_t *url, ruvo_bufsize_t len) {
  if (has_prefix_nocase(url, len, "javascript:") || has_prefix_nocase(url, len, "vbscript:") ||
      has_prefix_nocase(url, len, "file:")) {
    return true;
  }
  if (!has_prefix_nocase(url, len, "data:")) return false;
  return !(has_prefix_nocase(url, len, "data:image/png") ||
           has_prefix_nocase(url, len, "data:image/gif") ||
           has_prefix_nocase(url, len, "data:image/jpeg") ||
           has_prefix_nocase(url, len, "data:image/webp"));
}

}  // namespace ruvo
