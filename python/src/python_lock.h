// Giving the Python lock up around work that does not need it.
#ifndef RUVO_PY_PYTHON_LOCK_H
#define RUVO_PY_PYTHON_LOCK_H

#include <Python.h>

namespace ruvo_py {

// Gives the Python lock up for its lifetime. Threads that convert one short
// document after another take the lock back once a document. A thread that
// waits for it in the interpreter sleeps until it is woken, which costs
// more than a short document does, and the more threads sleep, the more
// they contend for the interpreter's own mutex. So a thread that takes the
// lock back here claims it first, and waits, spinning, while another thread
// holds the claim: the claim is given up where its holder gives the lock up
// here again, and the lock is free then, to be taken without sleeping. A
// claim is held from taking the lock back to the next document, which in a
// loop of conversions is soon; one held longer is taken to be left (its
// thread went on to other work) and may be taken over, and a thread that has
// waited for claims for a while takes the lock back as it would without
// them. No thread waits for a claim for long, then.
class Unlocked {
 public:
  Unlocked();
  ~Unlocked();
  Unlocked(const Unlocked &) = delete;
  Unlocked &operator=(const Unlocked &) = delete;

 private:
  PyThreadState *state_;
};

}  // namespace ruvo_py

#endif
