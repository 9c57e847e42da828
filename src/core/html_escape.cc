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
// Byte-wise v == c, or v | bits == c: one compare catches the pair of bytes
// that differ in one bit.
inline __m128i eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline __m128i eq_or(__m128i v, char bits, char c) {
  return eq(_mm_or_si128(v, _mm_set1_epi8(bits)), c);
}
// Byte-wise lo <= v < lo + count (count <= 128): shifted so that the range
// starts at the least signed byte.
inline __m128i in_range(__m128i v, char lo, int count) {
  __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8((char)(0x80 - (uint8_t)lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8((char)(-128 + count)));
}

// Bit k of the result is set when byte k of `v` is one of the bytes that
// escape_html replaces.
[[gnu::always_inline]] inline unsigned html_hits(__m128i v, bool secure) {
  // '"' and '&' differ in bit 2, '<' and '>' in bit 1.
  __m128i hit = _mm_or_si128(eq_or(v, 0x04, '&'), eq_or(v, 0x02, '>'));
  if (secure) hit = _mm_or_si128(hit, eq(v, '\''));
  return (unsigned)_mm_movemask_epi8(hit);
}

// Bit k is set when escape_href does not copy byte k as it is: controls,
// space, bytes past ASCII, and " & ' < > [ \ ] ^ ` { | } DEL.
[[gnu::always_inline]] inline unsigned href_hits(__m128i v) {
  // Signed: below '!' or at 0x80 and above.
  __m128i hit = _mm_cmplt_epi8(v, _mm_set1_epi8('!'));
  hit = _mm_or_si128(hit, _mm_or_si128(eq_or(v, 0x04, '&'), eq(v, '\'')));
  hit = _mm_or_si128(hit, _mm_or_si128(eq_or(v, 0x02, '>'), in_range(v, '[', 4)));
  hit = _mm_or_si128(hit, _mm_or_si128(eq(v, '`'), in_range(v, '{', 3)));
  hit = _mm_or_si128(hit, eq(v, '\x7f'));
  return (unsigned)_mm_movemask_epi8(hit);
}

// Room that a block of 16 input bytes may need in the output: each byte
// replaced, plus a 16-byte copy past the last replacement.
constexpr ruvo_bufsize_t kBlockRoom = 16 * kMaxReplacement + 16;

// Writes bytes [pos, end) of `block` (16 bytes of input, readable up to
// block + 32) at `out`, those that `mask` marks with `replace`. Clean runs
// are written with fixed 16-byte copies whose excess the next write covers.
template <typename Replace>
inline uint8_t *escape_block(uint8_t *out, const uint8_t *block, unsigned pos, unsigned end,
                             unsigned mask, Replace replace) {
  while (mask) {
    unsigned k = (unsigned)__builtin_ctz(mask);
    memcpy(out, block + pos, 16);
    out = replace(out + (k - pos), block[k]);
    pos = k + 1;
    mask &= mask - 1;
  }
  memcpy(out, block + pos, 16);
  return out + (end - pos);
}

// Grows `ob` so that `room` bytes fit from `out` on; returns `out` as it
// stands after a reallocation.
[[gnu::noinline]] uint8_t *escape_grow(ruvo_strbuf *ob, uint8_t *out, int64_t room) {
  ob->size = (ruvo_bufsize_t)(out - ob->ptr);
  strbuf_reserve(ob, room);
  return ob->ptr + ob->size;
}

inline uint8_t *ensure_room(ruvo_strbuf *ob, uint8_t *out, int64_t room) {
  if (room >= ob->asize - (out - ob->ptr)) return escape_grow(ob, out, room);
  return out;
}

// Appends `src` to `ob` as escape_runs does, for text that has bytes to
// replace: a string shorter than 16 bytes is gathered into one block with
// two overlapping loads, longer ones go block by block. The output is
// written through a raw pointer into capacity reserved beforehand.
template <typename Hits, typename Replace>
[[gnu::noinline]] void escape_general(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size,
                                      Hits hits, Replace replace) {
  alignas(16) uint8_t block[32];
  _mm_store_si128((__m128i *)(block + 16), _mm_setzero_si128());
  uint8_t *out;
  if (size < 16) {
    strbuf_reserve(ob, kBlockRoom);
    out = ob->ptr + ob->size;
    _mm_store_si128((__m128i *)block, _mm_setzero_si128());
    if (size >= 8) {
      memcpy(block, src, 8);
      memcpy(block + size - 8, src + size - 8, 8);
    } else if (size >= 4) {
      memcpy(block, src, 4);
      memcpy(block + size - 4, src + size - 4, 4);
    } else {
      block[0] = src[0];
      block[size >> 1] = src[size >> 1];
      block[size - 1] = src[size - 1];
    }
    unsigned mask = hits(_mm_load_si128((const __m128i *)block)) & ((1u << size) - 1);
    if (mask) {
      out = escape_block(out, block, 0, (unsigned)size, mask, replace);
    } else {
      memcpy(out, block, 16);
      out += size;
    }
  } else {
    // From each block on, the rest of the input and a 16-byte copy fit.
    strbuf_reserve(ob, (int64_t)size + 16);
    out = ob->ptr + ob->size;
    ruvo_bufsize_t i = 0;
    for (; i + 16 <= size; i += 16) {
      __m128i v = _mm_loadu_si128((const __m128i *)(src + i));
      unsigned mask = hits(v);
      if (!mask) {
        _mm_storeu_si128((__m128i *)out, v);
        out += 16;
        continue;
      }
      out = ensure_room(ob, out, (int64_t)(size - i) + kBlockRoom);
      _mm_store_si128((__m128i *)block, v);
      out = escape_block(out, block, 0, 16, mask, replace);
    }
    if (i < size) {
      // The last 16 bytes of the input, of which the first `skip` are done.
      unsigned skip = (unsigned)(16 - (size - i));
      __m128i v = _mm_loadu_si128((const __m128i *)(src + size - 16));
      _mm_store_si128((__m128i *)block, v);
      unsigned mask = hits(v) >> skip << skip;
      if (mask) {
        out = ensure_room(ob, out, kBlockRoom);
        out = escape_block(out, block, skip, 16, mask, replace);
      } else {
        memcpy(out, block + skip, 16);
        out += 16 - skip;
      }
    }
  }
  ob->size = (ruvo_bufsize_t)(out - ob->ptr);
  *out = '\0';
}

// A string shorter than 16 bytes in the low bytes of a vector, the rest
// zero, read with loads that stay inside it.
inline __m128i load_short(const uint8_t *src, ruvo_bufsize_t size) {
  uint64_t lo = 0, hi = 0;
  if (size >= 8) {
    memcpy(&lo, src, 8);
    memcpy(&hi, src + size - 8, 8);
    hi = size > 8 ? hi >> (8 * (16 - size)) : 0;
  } else if (size >= 4) {
    uint32_t first, last;
    memcpy(&first, src, 4);
    memcpy(&last, src + size - 4, 4);
    lo = first | (uint64_t)last << (8 * (size - 4));
  } else {
    lo = src[0] | (uint64_t)src[size >> 1] << (8 * (size >> 1)) |
         (uint64_t)src[size - 1] << (8 * (size - 1));
  }
  return _mm_set_epi64x((long long)hi, (long long)lo);
}

// Copies `src` to `out` (room for size + 16 bytes) 16 bytes at a time up to
// the first block that has a byte to replace, and returns where that block
// starts: `size` when there is none.
template <typename Hits>
inline ruvo_bufsize_t copy_clean(uint8_t *out, const uint8_t *src, ruvo_bufsize_t size,
                                 Hits hits) {
  if (size < 16) {
    __m128i v = load_short(src, size);
    if (hits(v) & ((1u << size) - 1)) return 0;
    _mm_storeu_si128((__m128i *)out, v);
    return size;
  }
  ruvo_bufsize_t i = 0;
  for (; i + 16 <= size; i += 16) {
    __m128i v = _mm_loadu_si128((const __m128i *)(src + i));
    if (hits(v)) return i;
    _mm_storeu_si128((__m128i *)(out + i), v);
  }
  if (i < size) {
    // The last 16 bytes of the input, of which the first `skip` are done.
    unsigned skip = (unsigned)(16 - (size - i));
    __m128i v = _mm_loadu_si128((const __m128i *)(src + size - 16));
    if (hits(v) >> skip) return i;
    _mm_storeu_si128((__m128i *)(out + size - 16), v);
  }
  return size;
}
#endif

// Appends `src` to `ob`, writing each byte for which `marked` holds with
// `replace` (which returns the new end and writes at most kMaxReplacement
// bytes) and copying every other byte. With SSE2, `hits` gives the marked
// bytes of 16 as a bit mask. Most text has nothing to replace: it is copied
// whole, and only from a block that has something on does the general
// case take over.
template <typename Marked, typename Hits, typename Replace>
inline void escape_runs(ruvo_strbuf *ob, const uint8_t *src, ruvo_bufsize_t size,
                        [[maybe_unused]] Marked marked, [[maybe_unused]] Hits hits,
                        Replace replace) {
  if (size <= 0) return;
#if defined(__SSE2__)
  strbuf_reserve(ob, (int64_t)size + 16);
  uint8_t *out = ob->ptr + ob->size;
  ruvo_bufsize_t clean = copy_clean(out, src, size, hits);
  if (clean < size) {
    ob->size += clean;
    escape_general(ob, src + clean, size - clean, hits, replace);
    return;
  }
  ob->size += size;
  out[size] = '\0';
#else
  strbuf_reserve(ob, (int64_t)size * kMaxReplacement);
  uint8_t *out = ob->ptr + ob->size;
  for (ruvo_bufsize_t i = 0; i < size; i++) {
    uint8_t c = src[i];
    if (marked(c))
      out = replace(out, c);
    else
      *out++ = c;
  }
  ob->size = (ruvo_bufsize_t)(out - ob->ptr);
  *out = '\0';
#endif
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
  // Most URLs are told apart by their first letter.
  if (len < 5) return false;
  switch (url[0] | 0x20) {
    case 'j':
    case 'v':
    case 'f':
    case 'd':
      break;
    default:
      return false;
  }
  if (starts_with_nocase(url, len, "javascript:") || starts_with_nocase(url, len, "vbscript:") ||
      starts_with_nocase(url, len, "file:")) {
    return true;
  }
  if (!starts_with_nocase(url, len, "data:")) return false;
  return !(starts_with_nocase(url, len, "data:image/png") ||
           starts_with_nocase(url, len, "data:image/gif") ||
           starts_with_nocase(url, len, "data:image/jpeg") ||
           starts_with_nocase(url, len, "data:image/webp"));
}

}  // namespace ruvo

extern "C" void ruvo_html_escape_text(ruvo_strbuf *html, const unsigned char *data,
                                      ruvo_bufsize_t len) {
  if (html && (data || len == 0)) ruvo::escape_html(html, data, len);
}

extern "C" void ruvo_html_escape_href(ruvo_strbuf *html, const unsigned char *data,
                                      ruvo_bufsize_t len) {
  if (html && (data || len == 0)) ruvo::escape_href(html, data, len);
}
