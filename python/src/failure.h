// Failures of the library as Python exceptions.
#ifndef RUVO_PY_FAILURE_H
#define RUVO_PY_FAILURE_H

#include "ruvo-oxa.h"

namespace ruvo_py {

// MemoryError when the library ran out of memory, ValueError when a buffer
// would have passed its size limit.
[[noreturn]] void raise_failure(ruvo_error error);

}  // namespace ruvo_py

#endif
