// Failure handling shared by the allocators and the byte buffer.
#ifndef RUVO_CORE_MEMORY_H
#define RUVO_CORE_MEMORY_H

namespace ruvo {

// Prints "ruvo-oxa: <what>" on stderr and aborts. Allocation failures and
// oversized buffers end the process so that callers never test results.
[[noreturn]] void fatal(const char *what);

[[noreturn]] inline void out_of_memory() { fatal("out of memory"); }

}  // namespace ruvo

#endif
