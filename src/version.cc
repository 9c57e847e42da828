// Library version.
#include "ruvo-oxa.h"

extern "C" {

int ruvo_version(void) {
  // Version 1.2.3 would give 0x010203; minor and patch must stay below 256.
  return (RUVO_OXA_VERSION_MAJOR << 16) | (RUVO_OXA_VERSION_MINOR << 8) | RUVO_OXA_VERSION_PATCH;
}

const char *ruvo_version_string(void) { return RUVO_OXA_VERSION_STRING; }

}  // extern "C"
