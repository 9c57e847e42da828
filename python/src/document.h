// A parsed document as Python sees it: the tree, and every node taken out
// of it or made for it, which the document keeps until it goes.
#ifndef RUVO_PY_DOCUMENT_H
#define RUVO_PY_DOCUMENT_H

#include <shared_mutex>
#include <string>
#include <unordered_set>

#include "convert.h"

namespace ruvo_py {

struct DocState {
  DocState(ruvo_node *root, int options, std::string heading_id_prefix)
      : root(root), options(options), heading_id_prefix(std::move(heading_id_prefix)) {}
  ~DocState();
  DocState(const DocState &) = delete;
  DocState &operator=(const DocState &) = delete;

  ruvo_node *const root;
  // What the document was parsed with; render starts from these.
  const int options;
  const std::string heading_id_prefix;
  // Nodes that were unlinked or made: any of them without a parent is the
  // root of a tree outside the document, which its free would miss. Nodes
  // are never freed before the document, so that no Python object that
  // names one can outlive it.
  std::unordered_set<ruvo_node *> loose;
  // Readers of the tree (getters, walks, renders, which run without the
  // Python lock) share it; a change holds it alone.
  std::shared_mutex mutex;
};

enum class Access { read, change };

// Holds a document's mutex, waiting for it without the Python lock, so that
// a render in another thread can finish. A thread that holds the document
// already, a render whose hooks call back into Python, reads on under that
// hold; a change there raises ValueError, as it would wait for itself.
class DocLock {
 public:
  DocLock(DocState &doc, Access access);
  ~DocLock();
  DocLock(const DocLock &) = delete;
  DocLock &operator=(const DocLock &) = delete;

 private:
  DocState &doc_;
  Access access_;
  bool owns_ = false;
};

}  // namespace ruvo_py

#endif
