// The nibble-set scan: two table lookups per byte, done sixteen bytes at a
// time by byte shuffles.
#include "inlines/byte_scan.h"

#if defined(RUVO_NIBBLE_SCAN)

#include <tmmintrin.h>

namespace ruvo {

namespace {

__attribute__((target("ssse3"))) inline unsigned hits(__m128i v, __m128i lo, __m128i hi) {
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  __m128i l = _mm_shuffle_epi8(lo, _mm_and_si128(v, low_nibbles));
  __m128i h = _mm_shuffle_epi8(hi, _mm_and_si128(_mm_srli_epi16(v, 4), low_nibbles));
  __m128i none = _mm_cmpeq_epi8(_mm_and_si128(l, h), _mm_setzero_si128());
  return ~(unsigned)_mm_movemask_epi8(none) & 0xFFFF;
}

}  // namespace

bool nibble_scan_available() {
  static const bool available = __builtin_cpu_supports("ssse3");
  return available;
}

// The last load overlaps the bytes already passed, so no byte is tested
// alone.
__attribute__((target("ssse3"))) ruvo_bufsize_t find_in_nibble_set(const nibble_set &set,
                                                                    const uint8_t *data,
                                                                    ruvo_bufsize_t len,
                                                                    ruvo_bufsize_t pos) {
  const __m128i lo = _mm_loadu_si128((const __m128i *)set.lo);
  const __m128i hi = _mm_loadu_si128((const __m128i *)set.hi);
  for (; pos + 16 <= len; pos += 16) {
    unsigned bits = hits(_mm_loadu_si128((const __m128i *)(data + pos)), lo, hi);
    if (bits) return pos + __builtin_ctz(bits);
  }
  if (pos >= len) return len;
  ruvo_bufsize_t base = len - 16;
  unsigned bits = hits(_mm_loadu_si128((const __m128i *)(data + base)), lo, hi) >> (pos - base);
  return bits ? pos + __builtin_ctz(bits) : len;
}

}  // namespace ruvo

#endif
