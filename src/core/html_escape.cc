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
// Padded to 8 bytes so that one fixed-size copy writes any of them.
struct replacement {
  char text[8];
  ruvo_bufsize_t len;
};
const replacement kHtmlEntities[] = {
    {"", 0}, {"&quot;", 6}, {"&amp;", 5}, {"&lt;", 4}, {"&gt;", 4}, {"&#x27;", 6},
};
// The most bytes that one replaced byte becomes, padding copied included.
constexpr ruvo_bufsize_t kMaxReplacement = 8;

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

#if defined(__SSE2__)
// Bit k of the result is set when p[k] (k < 16) is one of the bytes that
// escape_html replaces.
inline unsigned html_hits(__m128i v, bool secure) {
  const __m128i quot = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_cmpeq_epi8(v, amp)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
  if (secure) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
  return (unsigned)_mm_movemask_epi8(hit);
}

// Bit k is set when escape_href does not copy p[k] as it is: controls,
// space, bytes past ASCII, and " & ' < > [ \ ] ^ ` { | } DEL.
inline unsigned href_hits(__m128i v) {
  auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  auto in_range = [&](char lo, char count) {
    __m128i off = _mm_sub_epi8(v, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(off, _mm_set1_epi8((char)(count - 1))), off);
  };
  // Signed: below '!' or at 0x80 and above.
  __m128i hit = _mm_cmplt_epi8(v, _mm_set1_epi8('!'));
  hit = _mm_or_si128(hit, _mm_or_si128(eq('"'), in_range('&', 2)));
  hit = _mm_or_si128(hit, _mm_or_si128(eq('<'), eq('>')));
  hit = _mm_or_si128(hit, _mm_or_si128(in_range('[', 4), eq('`')));
  hit = _mm_or_si128(hit, _mm_or_si128(in_range('{', 3), eq('\x7f')));
  return (unsigned)_mm_movemask_epi8(hit);
}

inline uint32_t load32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Nonzero when `hits` marks any of the `size` < 16 bytes at `src`, which are
// read with two overlapping loads so that no byte past the end is touched.
template <typename Hits>
inline unsigned short_hits(const uint8_t *src, ruvo_bufsize_t size, Hits hits) {
  if (size >= 8) {
    unsigned a = hits(_mm_loadl_epi64((const __m128i *)src)) & 0xFF;
    unsigned b = hits(_mm_loadl_epi64((const __m128i *)(src + size - 8))) & 0xFF;
    return a | b;
  }
  if (size >= 4) {
    unsigned a = hits(_mm_cvtsi32_si128((int)load32(src))) & 0xF;
    unsigned b = hits(_mm_cvtsi32_si128((int)load32(src + size - 4))) & 0xF;
    return a | b;
  }
  uint32_t v = src[0];
  if (size > 1) v |= (uint32_t)src[1] << 8;
  if (size > 2) v |= (uint32_t)src[2] << 16;
  return hits(_mm_cvtsi32_si128((int)v)) & ((1u << size) - 1);
}
#endif

// Writes the `n` bytes at `src` a byte at a time at `out` in `ob`, growing
// the buffer first so that every one of them may be replaced and `rest`
// (the bytes still to write, these included) fit after them unchanged.
// Returns the new end.
template <typename Marked, typename Replace>
[[gnu::noinline]] uint8_t *escape_bytewise(ruvo_strbuf *ob, uint8_t *out, const uint8_t *src,
                                           ruvo_bufsize_t n, ruvo_bufsize_t rest, Marked marked,
                                           Replace replace) {
  ob->size = (ruvo_bufsize_t)(out - ob->ptr);
  strbuf_reserve(ob, (int64_t)rest + (int64_t)n * kMaxReplacement);
  out = ob->ptr + ob->size;
  for (ruvo_bufsize_t i = 0; i < n; i++) {
    uint8_t c = src[i];
    if (marked(c))
      out = replace(out, c);
    else
      *out++ = c;
  }
  return out;
}

// Appends `src` to `ob`, writing each byte for which `marked` holds with
// `replace` (which returns the new end and writes at most kMaxReplacement
// bytes) and copying every other byte. Clean stretches are copied as they
// are scanned, 16 bytes at a time when SSE2 is there (`hits` then gives the
// marked bytes of a vector as a bit mask); the output is written through a
// raw pointer into capacity reserved beforehand.
template <typename Marked, typename Hits, typename Replace>
inline void escape_runs(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size, Marked marked,
                        [[maybe_unused]] Hits hits, Replace replace) {
  if (size <= 0) return;
  strbuf_reserve(ob, size);
  uint8_t *out = ob->ptr + ob->size;
  auto bytewise = [&](ruvo_bufsize_t from, ruvo_bufsize_t to) {
    out = escape_bytewise(ob, out, src + from, to - from, size - from, marked, replace);
  };
#if defined(__SSE2__)
  if (size < 16) {
    if (short_hits(src, size, hits)) {
      bytewise(0, size);
    } else if (size >= 8) {
      memcpy(out, src, 8);
      memcpy(out + size - 8, src + size - 8, 8);
      out += size;
    } else if (size >= 4) {
      memcpy(out, src, 4);
      memcpy(out + size - 4, src + size - 4, 4);
      out += size;
    } else {
      for (ruvo_bufsize_t i = 0; i < size; i++) *out++ = src[i];
    }
  } else {
    ruvo_bufsize_t i = 0;
    ruvo_bufsize_t clean_from = 0;  // src[clean_from, i) was copied unchanged
    for (; i + 16 <= size; i += 16) {
      __m128i v = _mm_loadu_si128((const __m128i *)(src + i));
      if (hits(v)) {
        bytewise(i, i + 16);
        clean_from = i + 16;
      } else {
        _mm_storeu_si128((__m128i *)out, v);
        out += 16;
      }
    }
    if (i < size) {
      // The last 16 bytes of `src`: when those before `i` went out unchanged,
      // one store rewrites them and adds the rest.
      ruvo_bufsize_t rest = size - i;
      __m128i v = _mm_loadu_si128((const __m128i *)(src + size - 16));
      if (clean_from <= size - 16 && !(hits(v) >> (16 - rest))) {
        _mm_storeu_si128((__m128i *)(out - (16 - rest)), v);
        out += rest;
      } else {
        bytewise(i, size);
      }
    }
  }
#else
  bytewise(0, size);
#endif
  ob->size = (ruvo_bufsize_t)(out - ob->ptr);
  *out = '\0';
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
  auto replace = [secure](uint8_t *out, uint8_t c) {
    const replacement &r = kHtmlEntities[(secure ? kHtmlTableSecure : kHtmlTable)[c]];
    memcpy(out, r.text, sizeof r.text);
    return out + r.len;
  };
#if defined(__SSE2__)
  auto hits = [](bool apos) { return [apos](__m128i v) { return html_hits(v, apos); }; };
#else
  auto hits = [](bool) { return nullptr; };
#endif
  if (secure)
    escape_runs(ob, src, size, [](uint8_t c) { return kHtmlTableSecure[c] != kKeep; },
                hits(true), replace);
  else
    escape_runs(ob, src, size, [](uint8_t c) { return kHtmlTable[c] != kKeep; }, hits(false),
                replace);
}

void escape_href(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  auto replace = [](uint8_t *out, uint8_t c) {
    switch (kHrefTable[c]) {
      case kHrefAmp:
        memcpy(out, "&amp;", 5);
        return out + 5;
      case kHrefApos:
        memcpy(out, "&#x27;", 6);
        return out + 6;
      default:
        out[0] = '%';
        out[1] = (uint8_t)kHex[c >> 4];
        out[2] = (uint8_t)kHex[c & 0xF];
        return out + 3;
    }
  };
#if defined(__SSE2__)
  auto hits = href_hits;
#else
  auto hits = nullptr;
#endif
  escape_runs(ob, src, size, [](uint8_t c) { return kHrefTable[c] != kHrefKeep; }, hits, replace);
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
