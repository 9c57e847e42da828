#include "python_lock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

namespace ruvo_py {

namespace {

// When the thread that holds the claim took the lock (steady clock,
// nanoseconds), or 0 for no claim. It orders nothing but the waiting: the
// lock itself orders what threads see of each other's writes.
std::atomic<int64_t> claim{0};
// The claim this thread holds, or 0.
thread_local int64_t own_claim = 0;

// A claim held this long (nanoseconds) is taken to be left: a thread that
// holds the lock on its way to its next document gives it up much sooner.
constexpr int64_t kLeftAfter = 20'000;
// The longest a thread waits for claims (nanoseconds) before it takes the
// lock back without one.
constexpr int64_t kWaitAtMost = 100'000;

int64_t now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace

Unlocked::Unlocked() : state_(PyEval_SaveThread()) {
  // The lock is free now, and so is this thread's claim (unless another
  // thread took it over).
  if (int64_t mine = std::exchange(own_claim, 0))
    claim.compare_exchange_strong(mine, 0, std::memory_order_relaxed);
}

Unlocked::~Unlocked() {
  // A thread that claimed in a conversion nested in a callable of this
  // one's holds the claim already.
  for (int64_t start = now(), t = start; own_claim == 0; t = now()) {
    int64_t seen = claim.load(std::memory_order_relaxed);
    if ((seen == 0 || t - seen > kLeftAfter) &&
        claim.compare_exchange_strong(seen, t, std::memory_order_relaxed)) {
      own_claim = t;
    } else if (t - start > kWaitAtMost) {
      break;
    } else {
      relax();
    }
  }
  PyEval_RestoreThread(state_);
  // The claim's age counts from here: waiting for a thread that took the
  // lock without a claim is not holding it.
  if (int64_t mine = own_claim) {
    int64_t t = now();
    own_claim = claim.compare_exchange_strong(mine, t, std::memory_order_relaxed) ? t : 0;
  }
}

}  // namespace ruvo_py
