// Byte classes by table lookup. The exported ruvo_is* functions wrap these.
#ifndef RUVO_CORE_CHARS_H
#define RUVO_CORE_CHARS_H

#include <stddef.h>
#include <stdint.h>

namespace ruvo {

enum : uint8_t {
  CHAR_SPACE = 1,  // space, TAB, LF, VT, FF, CR
  CHAR_PUNCT = 2,  // ASCII punctuation
  CHAR_DIGIT = 4,
  CHAR_ALPHA = 8,
};

extern const uint8_t char_classes[256];

inline bool is_space(unsigned char c) { return char_classes[c] & CHAR_SPACE; }
inline bool is_punct(unsigned char c) { return char_classes[c] & CHAR_PUNCT; }
inline bool is_digit(unsigned char c) { return char_classes[c] & CHAR_DIGIT; }
inline bool is_alpha(unsigned char c) { return char_classes[c] & CHAR_ALPHA; }
inline bool is_alnum(unsigned char c) { return char_classes[c] & (CHAR_ALPHA | CHAR_DIGIT); }
// Space or tab only.
inline bool is_space_or_tab(unsigned char c) { return c == ' ' || c == '\t'; }
inline bool is_line_end(unsigned char c) { return c == '\n' || c == '\r'; }

// The one case fold of names (tags, schemes, keywords): A-Z only. The C
// library's tolower follows the process locale, and in a Turkish one 'I' is
// not the upper case of 'i'.
inline unsigned char ascii_lower(unsigned char c) {
  return (unsigned)(c - 'A') < 26 ? (unsigned char)(c + ('a' - 'A')) : c;
}

// Whether the `len` bytes at `s` begin with `word`, A-Z folded on both sides.
bool starts_with_nocase(const unsigned char *s, size_t len, const char *word);

}  // namespace ruvo

#endif
