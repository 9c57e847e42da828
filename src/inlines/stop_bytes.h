// The bytes where a built-in inline construct may start: the inline loop
// passes over all others as text, unless an extension claimed them.
#ifndef RUVO_INLINES_STOP_BYTES_H
#define RUVO_INLINES_STOP_BYTES_H

#include <array>

namespace ruvo {

constexpr std::array<bool, 256> make_stop_table() {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\n', '\r', '\\', '`', '&', '<', '[', ']', '!', '*', '_'}) t[c] = true;
  return t;
}
inline constexpr std::array<bool, 256> kStopTable = make_stop_table();

}  // namespace ruvo

#endif
