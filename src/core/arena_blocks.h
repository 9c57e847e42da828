// Where the blocks of document arenas come from and go back to: a thread
// keeps the blocks of the arenas it releases for its next documents, blocks
// of threads that ended wait in a reserve for threads that start later, and
// only then is fresh memory mapped.
#ifndef RUVO_CORE_ARENA_BLOCKS_H
#define RUVO_CORE_ARENA_BLOCKS_H

#include <stddef.h>

namespace ruvo {

// Blocks are this large and aligned to their size.
constexpr size_t kArenaBlockSize = 64 * 1024;

// A block for the calling thread's arenas, its bytes undefined; fails
// (out_of_memory) when there is no memory.
void *arena_block_take();
// Keeps a block of an arena that is being released for the calling thread.
void arena_block_keep(void *block);
// Trims what the thread keeps once an arena of `used` bytes has given its
// blocks back.
void arena_blocks_settle(size_t used);

}  // namespace ruvo

#endif
