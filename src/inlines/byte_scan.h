// Scans over input bytes to the next byte of a set, sixteen bytes at a time
// where the processor allows. A scan returns the offset of the first byte
// of its set at or after `pos`, or `len` when there is none.
#ifndef RUVO_INLINES_BYTE_SCAN_H
#define RUVO_INLINES_BYTE_SCAN_H

#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ruvo-oxa-extension.h"

namespace ruvo {

#if defined(__SSE2__)

inline __m128i bytes_equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// Unsigned lo <= v <= hi, per byte.
inline __m128i bytes_between(__m128i v, char lo, char hi) {
  __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8((char)(hi - lo))), d);
}

// Runs `hits` (16 bytes -> a mask of the bytes in the set) over [pos, len).
// Inputs of at least 16 bytes end with one load that overlaps the bytes
// already passed, so no byte is tested alone. Shorter inputs return -1 for
// the caller to test byte by byte.
template <typename Hits>
inline ruvo_bufsize_t scan_vectors(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t pos,
                                   const Hits &hits) {
  if (len < 16) return -1;
  for (; pos + 16 <= len; pos += 16) {
    __m128i v = _mm_loadu_si128((const __m128i *)(data + pos));
    if (unsigned bits = (unsigned)_mm_movemask_epi8(hits(v))) return pos + __builtin_ctz(bits);
  }
  if (pos >= len) return len;
  ruvo_bufsize_t base = len - 16;
  __m128i v = _mm_loadu_si128((const __m128i *)(data + base));
  unsigned bits = (unsigned)_mm_movemask_epi8(hits(v)) >> (pos - base);
  return bits ? pos + __builtin_ctz(bits) : len;
}

#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define RUVO_NIBBLE_SCAN 1

// A byte set as two 16-entry tables indexed by a byte's low and high
// nibble: the two entries of a byte share a bit exactly when the byte is in
// the set. Each distinct high nibble takes one of the eight bits.
struct nibble_set {
  uint8_t lo[16];
  uint8_t hi[16];
  int used_bits;

  // False when the byte needs a ninth bit; the set is then unchanged.
  constexpr bool add(uint8_t byte) {
    uint8_t bit = hi[byte >> 4];
    if (bit == 0) {
      if (used_bits == 8) return false;
      bit = hi[byte >> 4] = (uint8_t)(1u << used_bits++);
    }
    lo[byte & 15] |= bit;
    return true;
  }
};

// True when the processor has the byte shuffles of find_in_nibble_set.
bool nibble_scan_available();

// The first byte of `set` in [pos, len); `len` is at least 16.
ruvo_bufsize_t find_in_nibble_set(const nibble_set &set, const uint8_t *data, ruvo_bufsize_t len,
                                  ruvo_bufsize_t pos);

#endif

}  // namespace ruvo

#endif
