// Helpers that many tests use.
#ifndef RUVO_TESTS_TEST_SUPPORT_H
#define RUVO_TESTS_TEST_SUPPORT_H

#include <stdlib.h>

#include <string>

// The text that a render call returned, which it frees; "(null)" when the
// call returned none.
inline std::string take(char *text) {
  std::string out = text ? text : "(null)";
  free(text);
  return out;
}

#endif
