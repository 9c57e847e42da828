// Scratch scopes and the default allocator.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>

#include "ruvo-oxa-extension.h"

namespace {

// Exercises the arena and default allocators through their calloc, realloc and free pointers.
// Arena scopes nest: a push opens one, allocations go to the innermost, and a pop closes it and
// reports whether memory was released. The open scopes are state that outlives a test on the same
// thread, so every test that opens scopes also closes them; one left open would change the pop
// results of the next. Zero-filled results are verified byte by byte with the helper below.
bool all_zero(const void *p, size_t n) {
  const unsigned char *b = (const unsigned char *)p;
  for (size_t i = 0; i < n; i++) {
    if (b[i]) return false;
  }
  return true;
}

TEST(CoreArena, PopReportsWhetherTheScopeReleasedMemory) {
  ruvo_mem *arena = ruvo_get_arena_mem_allocator();
  EXPECT_EQ(ruvo_arena_pop(), 0);  // nothing open

  // A pop gives 0 both with no scope open and with an unused one, so the result tells of released
  // memory and not of whether a scope existed.
  ruvo_arena_push();
  EXPECT_EQ(ruvo_arena_pop(), 0);  // open but unused

  ruvo_arena_push();
  arena->calloc(1, 10);
  EXPECT_EQ(ruvo_arena_pop(), 1);
  EXPECT_EQ(ruvo_arena_pop(), 0);

  // Allocating with no scope open opens one; the next pop releases it.
  arena->calloc(3, 3);
  EXPECT_EQ(ruvo_arena_pop(), 1);
  EXPECT_EQ(ruvo_arena_pop(), 0);
}

TEST(CoreArena, InnerScopesLeaveOuterAllocationsAlone) {
  ruvo_mem *arena = ruvo_get_arena_mem_allocator();
  ruvo_arena_push();
  char *outer = (char *)arena->calloc(1, 6);
  memcpy(outer, "outer", 6);
  ruvo_arena_push();
  EXPECT_EQ(ruvo_arena_pop(), 0);  // the inner scope got nothing
  ruvo_arena_push();
  char *inner = (char *)arena->calloc(1, 100000);
  // The inner block is filled completely, so any overlap with the outer one would show in the
  // string compared after the pop.
  memset(inner, 'x', 100000);
  EXPECT_EQ(ruvo_arena_pop(), 1);
  EXPECT_STREQ(outer, "outer");
  EXPECT_EQ(ruvo_arena_pop(), 1);
}

TEST(CoreArena, CallocIsZeroFilledAndAlignedEvenForReusedMemory) {
  ruvo_mem *arena = ruvo_get_arena_mem_allocator();
  // Blocks are filled with 0xAB before each pop, so a later round that gets the same memory back
  // finds it dirty unless calloc clears it.
  for (int round = 0; round < 3; round++) {
    ruvo_arena_push();
    // Odd sizes such as 1, 7 and 3 would leave the next block misaligned if the arena did not
    // round up.
    for (size_t size : {1, 7, 100, 5000, 20000, 200000, 3}) {
      void *p = arena->calloc(size, 1);
      EXPECT_EQ((uintptr_t)p % alignof(max_align_t), 0u) << size;
      EXPECT_TRUE(all_zero(p, size)) << "round " << round << " size " << size;
      memset(p, 0xAB, size);
    }
    EXPECT_EQ(ruvo_arena_pop(), 1);
  }
}

TEST(CoreArena, ReallocKeepsTheContent) {
  ruvo_mem *arena = ruvo_get_arena_mem_allocator();
  ruvo_arena_push();
  // Reallocating a null pointer acts as a plain allocation; 11 bytes hold ten digits and the
  // terminator.
  char *p = (char *)arena->realloc(nullptr, 11);
  memcpy(p, "0123456789", 11);
  char *interleaved = (char *)arena->calloc(1, 4);  // p is no longer the last allocation
  p = (char *)arena->realloc(p, 50000);
  EXPECT_STREQ(p, "0123456789");
  // Still zero, so growing p did not run over the block that follows it.
  EXPECT_TRUE(all_zero(interleaved, 4));
  EXPECT_EQ(arena->realloc(p, 5), p);  // shrinking keeps the block
  arena->free(p);                       // does nothing
  EXPECT_STREQ(p, "0123456789");

  // A buffer grown step by step, the arena's usual customer.
  ruvo_strbuf buf = RUVO_BUF_INIT(arena);
  std::string expected;
  for (int i = 0; i < 200000; i++) {
    ruvo_strbuf_putc(&buf, '0' + i % 10);
    expected += (char)('0' + i % 10);
    // Every 1000th step puts another block after the buffer, so its growth cannot rely on its
    // being the newest allocation.
    if (i % 1000 == 0) arena->calloc(1, 16);
  }
  EXPECT_EQ(std::string((const char *)buf.ptr, (size_t)buf.size), expected);
  // The buffer is never freed by hand: its storage goes with the scope, so its content had to be
  // compared before this pop.
  EXPECT_EQ(ruvo_arena_pop(), 1);
}

TEST(CoreArena, ScopesBelongToTheirThread) {
  ruvo_arena_push();
  ruvo_get_arena_mem_allocator()->calloc(1, 8);
  // Neither pop result is -1, so this value would show that the thread never stored one. The join
  // makes reading it here well defined.
  int other = -1;
  std::thread t([&] { other = ruvo_arena_pop(); });
  t.join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(ruvo_arena_pop(), 1);
}

TEST(CoreMemory, DefaultAllocatorNeverReturnsNull) {
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  // The C library may answer a request for zero bytes with null; this allocator must return a
  // block that can be resized and freed.
  void *p = mem->calloc(0, 0);
  ASSERT_NE(p, nullptr);
  p = mem->realloc(p, 0);
  ASSERT_NE(p, nullptr);
  mem->free(p);
  int *zeroed = (int *)mem->calloc(100, sizeof(int));
  EXPECT_TRUE(all_zero(zeroed, 100 * sizeof(int)));
  mem->free(zeroed);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature and GCC defines __SANITIZE_ADDRESS__. The test is nested
// because a compiler without __has_feature could not parse it in one condition.
#define RUVO_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RUVO_UNDER_ASAN 1
#endif

TEST(CoreMemoryDeathTest, ExhaustionAbortsWithAMessage) {
#ifdef RUVO_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer reports impossible requests itself";
#else
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  // The product does not fit in size_t: with 64 bits, (2^63 - 1) * 4 wraps around to 2^64 - 4.
  // EXPECT_DEATH runs the call in a child process, so the abort does not end the test program.
  EXPECT_DEATH(mem->calloc(SIZE_MAX / 2, 4), "ruvo-oxa: out of memory");
  EXPECT_DEATH(mem->realloc(nullptr, SIZE_MAX - 16), "ruvo-oxa: out of memory");
  EXPECT_DEATH(ruvo_get_arena_mem_allocator()->calloc(SIZE_MAX / 2, 4), "ruvo-oxa: out of memory");
#endif
}

}  // namespace
