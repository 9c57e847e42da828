// The pipe-table scanners: hand-written automata, one forward pass each.
// Inner loops test byte classes in constant 256-entry tables; the UTF-8
// ranges of cell text are tested by comparisons. No scanner reads past the
// first NUL byte.
#include "ext_scanners.h"

#include <string.h>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ruvo {
namespace {

struct class_table {
  uint8_t bits[256];
};

constexpr bool is_blank_byte(unsigned c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Delimiter rows.
constexpr uint8_t kHyphen = 0x80;
constexpr uint8_t kDelimBlank = 0x40;
// Cell text.
constexpr uint8_t kCellUnit = 0x80;  // a plain byte: a cell unit by itself
// Separators and row ends.
constexpr uint8_t kBlank = 0x80;

constexpr class_table make_delimiter_classes() {
  class_table t{};
  for (unsigned c = 0; c < 256; ++c)
    t.bits[c] = (c == '-' ? kHyphen : 0) | (is_blank_byte(c) ? kDelimBlank : 0);
  return t;
}

constexpr class_table make_cell_classes() {
  class_table t{};
  for (unsigned c = 0x01; c < 0x80; ++c)
    if (c != '\n' && c != '\r' && c != '|' && c != '\\') t.bits[c] = kCellUnit;
  return t;
}

constexpr class_table make_blank_classes() {
  class_table t{};
  for (unsigned c = 0; c < 256; ++c) t.bits[c] = is_blank_byte(c) ? kBlank : 0;
  return t;
}

constexpr class_table kDelimiterClasses = make_delimiter_classes();
constexpr class_table kCellClasses = make_cell_classes();
constexpr class_table kBlankClasses = make_blank_classes();

// Length of the well-formed UTF-8 character of two to four bytes at `q`, or
// 0. Each byte is read only after the one before it proved valid, so a NUL
// stops the test.
inline int utf8_character(const unsigned char *q) {
  unsigned char c = q[0];
  if (c < 0xC2) return 0;
  if (c <= 0xDF) return (q[1] & 0xC0) == 0x80 ? 2 : 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c <= 0xEF) {
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
    if (q[1] < lo || q[1] > hi) return 0;
    return (q[2] & 0xC0) == 0x80 ? 3 : 0;
  }
  if (c > 0xF4) return 0;
  if (c == 0xF0) lo = 0x90;
  if (c == 0xF4) hi = 0x8F;
  if (q[1] < lo || q[1] > hi) return 0;
  if ((q[2] & 0xC0) != 0x80) return 0;
  return (q[3] & 0xC0) == 0x80 ? 4 : 0;
}

// A cell unit that is not a single plain byte: a backslash, with the '|'
// behind it when there is one (an escaped pipe, reported in *escaped_pipe),
// or a UTF-8 character. 0 for a byte that ends cell text.
inline int special_cell_unit(const unsigned char *q, bool *escaped_pipe) {
  if (q[0] == '\\') {
    if (q[1] != '|') return 1;
    *escaped_pipe = true;
    return 2;
  }
  return utf8_character(q);
}

// Skips plain cell units, sixteen bytes at a time while a whole vector lies
// before `end`, then eight while a word does. The first byte below 0x20 or
// of 0x80 and above, backslash or '|' stops the skip. In a word, each such
// byte (backslash and '|' are the bytes that (b | 0x20) ^ 0x7C maps to 0)
// sets the high bit of its own byte; a borrow can set it also in later
// bytes, but never in an earlier one, so the first flagged byte is a true
// one. The bytes below 0x20 that are plain (TAB and other controls but LF
// and CR) are then taken byte by byte.
inline const unsigned char *skip_plain_bytes(const unsigned char *q, const unsigned char *end) {
#if defined(__SSE2__)
  // A signed compare below 0x20 takes the bytes of 0x80 and above too.
  const __m128i space = _mm_set1_epi8(0x20), pipe = _mm_set1_epi8('|'),
                backslash = _mm_set1_epi8('\\');
  while (end - q >= 16) {
    __m128i v = _mm_loadu_si128((const __m128i *)q);
    __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                _mm_or_si128(_mm_cmpeq_epi8(v, pipe), _mm_cmpeq_epi8(v, backslash)));
    if (int mask = _mm_movemask_epi8(stop)) {
      q += std::countr_zero((unsigned)mask);
      while (kCellClasses.bits[*q] & kCellUnit) ++q;
      return q;
    }
    q += 16;
  }
#endif
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x80 * ones;
  while (end - q >= 8) {
    uint64_t w;
    memcpy(&w, q, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    uint64_t controls = w - 0x20 * ones;
    uint64_t pipes = ((w | 0x20 * ones) ^ (0x7C * ones)) - ones;
    uint64_t flagged = (((controls | pipes) & ~w) | w) & highs;
    if (flagged) {
      q += std::countr_zero(flagged) / 8;
      break;
    }
    q += 8;
  }
  while (kCellClasses.bits[*q] & kCellUnit) ++q;
  return q;
}

// Length of LF or CR LF at `q`, else 0.
inline int32_t line_end(const unsigned char *q) {
  if (q[0] == '\n') return 1;
  if (q[0] == '\r' && q[1] == '\n') return 2;
  return 0;
}

}  // namespace
}  // namespace ruvo

using namespace ruvo;

extern "C" {

int32_t _ext_scan_at(int32_t (*scanner)(const unsigned char *), unsigned char *text,
                     int32_t length, int32_t offset) {
  if (text == nullptr || offset > length) return 0;
  unsigned char saved = text[length];
  text[length] = 0;
  int32_t result = scanner(text + offset);
  text[length] = saved;
  return result;
}

// '|'? column ('|' column)* '|'? blank* line_end, where a column is
// blank* ':'? '-'+ ':'? blank*. The only accepting point is the first line
// ending, so the scan stops there or at the first byte that cannot go on.
int32_t _scan_table_start(const unsigned char *p) {
  const uint8_t *cls = kDelimiterClasses.bits;
  const unsigned char *q = p;
  // A leading pipe, but no blank before it: those belong to a column.
  if (*q == '|') ++q;
  for (;;) {
    while (cls[*q] & kDelimBlank) ++q;
    if (*q == ':') ++q;
    if (!(cls[*q] & kHyphen)) return 0;
    while (cls[*q] & kHyphen) ++q;
    if (*q == ':') ++q;
    while (cls[*q] & kDelimBlank) ++q;
    if (*q != '|') break;
    // A pipe after a column: another column follows, or the row ends.
    ++q;
    while (cls[*q] & kDelimBlank) ++q;
    if (*q != ':' && !(cls[*q] & kHyphen)) break;
  }
  int32_t end = line_end(q);
  return end ? (int32_t)(q - p) + end : 0;
}

// The longest run of cell units: single bytes 0x01-0x7F but LF, CR and '|';
// a backslash with the '|' behind it; well-formed UTF-8 characters.
int32_t _scan_table_cell(const unsigned char *p) {
  const uint8_t *cls = kCellClasses.bits;
  const unsigned char *q = p;
  bool escaped_pipe = false;
  for (;;) {
    while (cls[*q] & kCellUnit) ++q;
    int n = special_cell_unit(q, &escaped_pipe);
    if (n == 0) break;
    q += n;
  }
  return (int32_t)(q - p);
}

// '|' blank* line_end?
int32_t _scan_table_cell_end(const unsigned char *p) {
  if (*p != '|') return 0;
  const unsigned char *q = p + 1;
  while (kBlankClasses.bits[*q] & kBlank) ++q;
  q += line_end(q);
  return (int32_t)(q - p);
}

// blank* line_end
int32_t _scan_table_row_end(const unsigned char *p) {
  const unsigned char *q = p;
  while (kBlankClasses.bits[*q] & kBlank) ++q;
  int32_t end = line_end(q);
  return end ? (int32_t)(q - p) + end : 0;
}

}  // extern "C"

namespace ruvo {

int32_t scan_table_cell_within(const unsigned char *p, const unsigned char *end,
                               bool *escaped_pipe) {
  const unsigned char *q = p;
  for (;;) {
    q = skip_plain_bytes(q, end);
    int n = special_cell_unit(q, escaped_pipe);
    if (n == 0) break;
    q += n;
  }
  return (int32_t)(q - p);
}

}  // namespace ruvo
