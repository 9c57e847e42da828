// ASCII byte classes; bytes 0x80 and above belong to none.
#include "core/chars.h"

#include "ruvo-oxa-extension.h"

namespace ruvo {

namespace {
// A byte's high hex digit picks the table row and its low digit the column: 'A' is 0x41, so row
// 40, column 1.
constexpr uint8_t S = CHAR_SPACE, P = CHAR_PUNCT, D = CHAR_DIGIT, A = CHAR_ALPHA;
}

// Only the first 128 entries are written out; the language zeroes the rest, which is what leaves
// bytes from 0x80 up without a class.
const uint8_t char_classes[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, S, S, S, S, S, 0, 0,  // 00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 10
    S, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P,  // 20
    D, D, D, D, D, D, D, D, D, D, P, P, P, P, P, P,  // 30
    P, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,  // 40
    A, A, A, A, A, A, A, A, A, A, A, P, P, P, P, P,  // 50
    P, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,  // 60
    A, A, A, A, A, A, A, A, A, A, A, P, P, P, P, 0,  // 70
};

bool starts_with_nocase(const unsigned char *s, size_t len, const char *word) {
  for (size_t i = 0; word[i]; i++)
    if (i == len || ascii_lower(s[i]) != ascii_lower((unsigned char)word[i])) return false;
  return true;
}

}  // namespace ruvo

extern "C" {

// The bool return turns the class mask into 0 or 1, so a letter gives 1 from ruvo_isalpha, not 8.
int ruvo_isspace(char c) { return ruvo::is_space((unsigned char)c); }
int ruvo_ispunct(char c) { return ruvo::is_punct((unsigned char)c); }
int ruvo_isalnum(char c) { return ruvo::is_alnum((unsigned char)c); }
int ruvo_isdigit(char c) { return ruvo::is_digit((unsigned char)c); }
int ruvo_isalpha(char c) { return ruvo::is_alpha((unsigned char)c); }
int ruvo_starts_with_nocase(const unsigned char *s, size_t len, const char *word) {
  // A null `s` passes only with length 0; a null `word` then counts as empty, which matches any
  // input.
  if (s == nullptr && len > 0) return 0;
  return ruvo::starts_with_nocase(s, len, word ? word : "");
}

}  // extern "C"
