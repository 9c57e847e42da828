// A parsed document as Python sees it: the tree, and every node taken out
// of it or made for it, which the document keeps until it goes.
#ifndef RUVO_PY_DOCUMENT_H
#define RUVO_PY_DOCUMENT_H

#include <mutex>
#include <unordered_set>

#include "convert.h"

namespace ruvo_py {

struct DocState {
  DocState(ruvo_node *root, Extensions extensions, int options)
      : root(root), extensions(std::move(extensions)), options(options) {}
  ~DocState();
  DocState(const DocState &) = delete;
  DocState &operator=(const DocState &) = delete;

  ruvo_node *const root;
  const Extensions extensions;
  // What the document was parsed with; render starts from these.
  const int options;
  // Nodes that were unlinked or made: any of them without a parent is the
  // root of a tree outside the document, which its free would miss. Nodes
  // are never freed before the document, so that no Python object that
  // names one can outlive it.
  std::unordered_set<ruvo_node *> loose;
  // Renderers run without the Python lock, and even getters may change a
  // node (a literal is copied on first read): every use of the tree holds
  // this.
  std::mutex mutex;
};

// Holds a document's mutex; waits for it without the Python lock, so that a
// render in another thread can finish.
class DocLock {
 public:
  explicit DocLock(DocState &doc);

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace ruvo_py

#endif
