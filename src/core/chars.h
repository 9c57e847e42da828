// Byte classes by table lookup. The exported ruvo_is* functions wrap these.
#ifndef RUVO_CORE_CHARS_H
#define RUVO_CORE_CHARS_H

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

}  // namespace ruvo

#endif
