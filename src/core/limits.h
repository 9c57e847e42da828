// Limits that keep parsing and rendering linear in the size of the input.
// Each is chosen far above what real documents need; the README lists them.
#ifndef RUVO_CORE_LIMITS_H
#define RUVO_CORE_LIMITS_H

#include <stdint.h>

namespace ruvo {

// Reference links may copy at most this many bytes of URL and title per
// byte of input (plus the floor below) before further references are left
// as literal text.
constexpr int64_t kRefExpansionFactor = 16;
constexpr int64_t kRefExpansionFloor = 1 << 20;

}  // namespace ruvo

#endif
