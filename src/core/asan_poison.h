// The address sanitizer's poisoning of memory that an allocator keeps but
// has not handed out; nothing without the sanitizer.
#ifndef RUVO_CORE_ASAN_POISON_H
#define RUVO_CORE_ASAN_POISON_H

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#endif
