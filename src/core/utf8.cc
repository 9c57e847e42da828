// UTF-8 decoding, validation and the Unicode properties the parser asks
// about. Decoding is strict (RFC 3629): no overlong forms, no surrogates,
// nothing above U+10FFFF.
#include "core/utf8.h"

#include <string.h>
#include <utf8proc.h>

#include "core/chars.h"
#include "core/strbuf.h"

namespace ruvo {

const uint8_t utf8_length_table[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 00
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 10
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 20
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 30
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 50
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 70
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 80 continuation bytes
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 90
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // A0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // B0
    1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // C0 (C0, C1: always overlong)
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // D0
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // E0
    4, 4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // F0 (F5 up: beyond U+10FFFF)
};

namespace {

const uint8_t kReplacement[] = {0xEF, 0xBF, 0xBD};

// Decodes the character at `s`. Returns its length, or, for malformed or
// cut-off input, minus the length of the longest valid prefix of a sequence
// (at least 1): that prefix is what one U+FFFD replaces.
int decode(const uint8_t *s, ruvo_bufsize_t len, int32_t *cp) {
  uint8_t c = s[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  int need = utf8_length_table[c];
  if (need == 1) return -1;
  // The second byte's range excludes overlongs, surrogates and > U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  if (c == 0xE0) lo = 0xA0;
  else if (c == 0xED) hi = 0x9F;
  else if (c == 0xF0) lo = 0x90;
  else if (c == 0xF4) hi = 0x8F;
  int32_t value = c & (0x7F >> need);
  for (int i = 1; i < need; i++) {
    if (i >= len || s[i] < lo || s[i] > hi) return -i;
    value = (value << 6) | (s[i] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  *cp = value;
  return need;
}

// The first index at or after `i` whose byte is not ASCII, or is NUL when
// `stop_at_nul`; eight bytes at a time while possible.
ruvo_bufsize_t skip_ascii(const uint8_t *s, ruvo_bufsize_t i, ruvo_bufsize_t len,
                          bool stop_at_nul) {
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  while (len - i >= 8) {
    uint64_t w;
    memcpy(&w, s + i, 8);
    uint64_t stop = w & kHigh;
    if (stop_at_nul) stop |= (w - kOnes) & ~w & kHigh;  // nonzero iff a byte is 0
    if (stop) break;
    i += 8;
  }
  while (i < len && s[i] < 0x80 && (s[i] || !stop_at_nul)) i++;
  return i;
}

void append_ascii_lower(ruvo_strbuf *dest, const uint8_t *s, ruvo_bufsize_t n) {
  strbuf_reserve(dest, n);
  unsigned char *out = dest->ptr + dest->size;
  for (ruvo_bufsize_t i = 0; i < n; i++) {
    out[i] = ascii_lower(s[i]);
  }
  dest->size += n;
  dest->ptr[dest->size] = '\0';
}

void append_fold(ruvo_strbuf *dest, int32_t cp) {
  utf8proc_int32_t folded[8];
  int boundclass = 0;
  utf8proc_ssize_t n = utf8proc_decompose_char(cp, folded, 8, UTF8PROC_CASEFOLD, &boundclass);
  if (n < 1 || n > 8) {
    ruvo_utf8proc_encode_char(cp, dest);
    return;
  }
  for (utf8proc_ssize_t i = 0; i < n; i++) ruvo_utf8proc_encode_char(folded[i], dest);
}

// Copies `str`, replacing malformed sequences (and NUL bytes when
// `nul_is_invalid`) by U+FFFD; valid stretches are copied in one piece.
void append_valid(ruvo_strbuf *dest, const uint8_t *str, ruvo_bufsize_t len,
                  bool nul_is_invalid) {
  strbuf_reserve(dest, len);
  ruvo_bufsize_t start = 0, i = 0;
  for (;;) {
    i = skip_ascii(str, i, len, nul_is_invalid);
    if (i >= len) break;
    int32_t cp;
    int n = str[i] ? decode(str + i, len - i, &cp) : -1;
    if (n > 0) {
      i += n;
      continue;
    }
    ruvo_strbuf_put(dest, str + start, i - start);
    ruvo_strbuf_put(dest, kReplacement, 3);
    i -= n;
    start = i;
  }
  ruvo_strbuf_put(dest, str + start, len - start);
}

}  // namespace

void utf8_sanitize(ruvo_strbuf *dest, const uint8_t *str, ruvo_bufsize_t len) {
  append_valid(dest, str, len, true);
}

int32_t utf8_char_before(const uint8_t *str, ruvo_bufsize_t pos) {
  if (pos <= 0) return '\n';
  ruvo_bufsize_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (str[start] & 0xC0) == 0x80) start--;
  int32_t cp = 0xFFFD;
  // What validation would have turned the bytes into.
  if (decode(str + start, pos - start, &cp) != pos - start) return 0xFFFD;
  return cp;
}

int32_t utf8_char_at(const uint8_t *str, ruvo_bufsize_t len, ruvo_bufsize_t pos) {
  if (pos >= len) return '\n';
  int32_t cp;
  return decode(str + pos, len - pos, &cp) > 0 ? cp : 0xFFFD;
}

}  // namespace ruvo

extern "C" {

int ruvo_utf8proc_iterate(const uint8_t *str, ruvo_bufsize_t len, int32_t *dst) {
  if (dst == nullptr) return -1;
  *dst = -1;
  if (len <= 0 || str == nullptr) return -1;
  int32_t cp;
  int n = ruvo::decode(str, len, &cp);
  if (n < 0) return -1;
  *dst = cp;
  return n;
}

int ruvo_utf8proc_is_space(int32_t uc) {
  if (uc < 0x80) return uc == ' ' || uc == '\t' || uc == '\n' || uc == '\f' || uc == '\r';
  return utf8proc_category(uc) == UTF8PROC_CATEGORY_ZS;
}

int ruvo_utf8proc_is_punctuation(int32_t uc) {
  if (uc < 0x80) return uc >= 0 && ruvo::is_punct((unsigned char)uc);
  utf8proc_category_t cat = utf8proc_category(uc);
  return cat >= UTF8PROC_CATEGORY_PC && cat <= UTF8PROC_CATEGORY_SO;
}

void ruvo_utf8proc_encode_char(int32_t uc, ruvo_strbuf *buf) {
  if (buf == nullptr) return;
  if (uc < 0 || uc > 0x10FFFF || (uc >= 0xD800 && uc < 0xE000)) uc = 0xFFFD;
  uint8_t out[4];
  int n;
  if (uc < 0x80) {
    out[0] = (uint8_t)uc;
    n = 1;
  } else if (uc < 0x800) {
    out[0] = (uint8_t)(0xC0 | (uc >> 6));
    out[1] = (uint8_t)(0x80 | (uc & 0x3F));
    n = 2;
  } else if (uc < 0x10000) {
    out[0] = (uint8_t)(0xE0 | (uc >> 12));
    out[1] = (uint8_t)(0x80 | ((uc >> 6) & 0x3F));
    out[2] = (uint8_t)(0x80 | (uc & 0x3F));
    n = 3;
  } else {
    out[0] = (uint8_t)(0xF0 | (uc >> 18));
    out[1] = (uint8_t)(0x80 | ((uc >> 12) & 0x3F));
    out[2] = (uint8_t)(0x80 | ((uc >> 6) & 0x3F));
    out[3] = (uint8_t)(0x80 | (uc & 0x3F));
    n = 4;
  }
  ruvo_strbuf_put(buf, out, n);
}

// Malformed bytes are kept as they are: a fold serves comparison, and two
// different invalid labels should not become equal.
void ruvo_utf8proc_case_fold(ruvo_strbuf *dest, const uint8_t *str, ruvo_bufsize_t len) {
  if (dest == nullptr || str == nullptr) return;
  ruvo_bufsize_t i = 0;
  while (i < len) {
    ruvo_bufsize_t end = ruvo::skip_ascii(str, i, len, false);
    if (end > i) {
      ruvo::append_ascii_lower(dest, str + i, end - i);
      i = end;
      continue;
    }
    int32_t cp;
    int n = ruvo::decode(str + i, len - i, &cp);
    if (n < 0) {
      ruvo_strbuf_put(dest, str + i, -n);
      i -= n;
    } else {
      ruvo::append_fold(dest, cp);
      i += n;
    }
  }
}

void ruvo_utf8proc_check(ruvo_strbuf *dest, const uint8_t *str, ruvo_bufsize_t len) {
  if (dest == nullptr || str == nullptr) return;
  ruvo::append_valid(dest, str, len, false);
}

}  // extern "C"
