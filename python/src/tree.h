// The Python classes of the tree: Node, Document and the walk over a tree.
#ifndef RUVO_PY_TREE_H
#define RUVO_PY_TREE_H

#include <pybind11/pybind11.h>

#include <memory>

#include "document.h"

namespace ruvo_py {

void bind_tree(pybind11::module_ &m);
// The Node (or Document) object of a node of `doc`; None for nullptr.
pybind11::object node_object(const std::shared_ptr<DocState> &doc, ruvo_node *node);
// The Document object of a freshly parsed tree.
pybind11::object document_object(std::shared_ptr<DocState> doc);

}  // namespace ruvo_py

#endif
