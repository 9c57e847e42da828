#include "document.h"

#include <pybind11/pybind11.h>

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

DocLock::DocLock(DocState &doc) : lock_(doc.mutex, std::try_to_lock) {
  if (!lock_.owns_lock()) {
    pybind11::gil_scoped_release unlocked;
    lock_.lock();
  }
}

}  // namespace ruvo_py
