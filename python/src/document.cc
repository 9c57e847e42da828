#include "document.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <vector>

namespace ruvo_py {

DocState::~DocState() {
  // Trees outside the document go first: their records may lie in its
  // arena, which freeing the document releases.
  std::vector<ruvo_node *> detached;
  for (ruvo_node *node : loose)
    if (ruvo_node_parent(node) == nullptr) detached.push_back(node);
  for (ruvo_node *node : detached) ruvo_node_free(node);
  ruvo_node_free(root);
}

namespace {

// The documents this thread holds, innermost last.
thread_local std::vector<const DocState *> held;

}  // namespace

DocLock::DocLock(DocState &doc, Access access) : doc_(doc), access_(access) {
  if (std::find(held.begin(), held.end(), &doc) != held.end()) {
    if (access == Access::change)
      throw pybind11::value_error("a document cannot be changed while it is rendered");
    return;
  }
  bool got = access == Access::read ? doc.mutex.try_lock_shared() : doc.mutex.try_lock();
  if (!got) {
    auto wait = [&] {
      if (access == Access::read)
        doc.mutex.lock_shared();
      else
        doc.mutex.lock();
    };
    if (PyGILState_Check()) {
      pybind11::gil_scoped_release unlocked;
      wait();
    } else {
      wait();
    }
  }
  owns_ = true;
  held.push_back(&doc);
}

DocLock::~DocLock() {
  if (!owns_) return;
  held.erase(std::find(held.begin(), held.end(), &doc_));
  if (access_ == Access::read)
    doc_.mutex.unlock_shared();
  else
    doc_.mutex.unlock();
}

}  // namespace ruvo_py
