// Linking and unlinking nodes.
#include "tree/node_internal.h"
#include "tree/node_store.h"

namespace ruvo {

namespace {

// Whether `child` is `node` or one of its ancestors. A node without children
// is nobody's ancestor, which spares the walk up for the common case of
// inserting a fresh leaf.
bool is_self_or_ancestor(const ruvo_node *child, const ruvo_node *node) {
  if (child == node) return true;
  if (child->first_child == nullptr) return false;
  for (const ruvo_node *up = node->parent; up; up = up->parent)
    if (up == child) return true;
  return false;
}

// A node that its extension placed in a node of its own is a part of the
// extension's structure (a row in a table, a cell in a row), whose hook
// then decides where else it may go.
ruvo_syntax_extension *structure_of(const ruvo_node *child) {
  ruvo_syntax_extension *e = child->extension;
  return e && child->parent && child->parent->extension == e ? e : nullptr;
}

bool may_adopt(ruvo_node *parent, ruvo_node *child) {
  if (!node_can_contain(parent, child->type, structure_of(child)) ||
      is_self_or_ancestor(child, parent))
    return false;
  arena_note_link(parent, child);
  return true;
}

}  // namespace

// Children stay attached and nothing is freed: the whole subtree comes loose, and a node already
// detached passes through unchanged.
void node_unlink(ruvo_node *node) {
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  if (ruvo_node *parent = node->parent) {
    if (parent->first_child == node) parent->first_child = node->next;
    if (parent->last_child == node) parent->last_child = node->prev;
  }
  // Cleared last, since the neighbours and the parent's end pointers are patched from these links.
  node->next = nullptr;
  node->prev = nullptr;
  node->parent = nullptr;
}

// Overwrites the child's links without reading them, so a child still attached elsewhere would
// leave its old neighbours and parent pointing at it.
void node_append_child_unchecked(ruvo_node *parent, ruvo_node *child) {
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last_child;
  if (parent->last_child)
    parent->last_child->next = child;
  else
    parent->first_child = child;
  parent->last_child = child;
}

}  // namespace ruvo

using namespace ruvo;

extern "C" {

void ruvo_node_unlink(ruvo_node *node) {
  if (node) node_unlink(node);
}

int ruvo_node_insert_before(ruvo_node *node, ruvo_node *sibling) {
  if (node == nullptr || sibling == nullptr || node == sibling) return 0;
  ruvo_node *parent = node->parent;
  // A node without a parent cannot gain siblings here, so roots are refused.
  if (parent == nullptr || !may_adopt(parent, sibling)) return 0;
  node_unlink(sibling);
  // Read after the unlink: `sibling` may have been node's predecessor.
  ruvo_node *before = node->prev;
  sibling->parent = parent;
  sibling->prev = before;
  sibling->next = node;
  node->prev = sibling;
  if (before)
    before->next = sibling;
  else
    parent->first_child = sibling;
  return 1;
}

int ruvo_node_insert_after(ruvo_node *node, ruvo_node *sibling) {
  if (node == nullptr || sibling == nullptr || node == sibling) return 0;
  ruvo_node *parent = node->parent;
  if (parent == nullptr || !may_adopt(parent, sibling)) return 0;
  node_unlink(sibling);
  // Read after the unlink: with children node, sibling, c, it must be c, or sibling would end up
  // linked to itself.
  ruvo_node *after = node->next;
  sibling->parent = parent;
  sibling->prev = node;
  sibling->next = after;
  node->next = sibling;
  if (after)
    after->prev = sibling;
  else
    parent->last_child = sibling;
  return 1;
}

// Inserting first means a refusal leaves oldnode in place. On success oldnode is detached but not
// freed. newnode may come from inside oldnode's subtree, as the insertion lifts it out.
int ruvo_node_replace(ruvo_node *oldnode, ruvo_node *newnode) {
  if (!ruvo_node_insert_before(oldnode, newnode)) return 0;
  node_unlink(oldnode);
  return 1;
}

int ruvo_node_prepend_child(ruvo_node *node, ruvo_node *child) {
  if (node == nullptr || child == nullptr || !may_adopt(node, child)) return 0;
  node_unlink(child);
  // Also read after the unlink: prepending a to a, b must find b here, and an only child must find
  // null.
  ruvo_node *first = node->first_child;
  child->parent = node;
  child->prev = nullptr;
  child->next = first;
  if (first)
    first->prev = child;
  else
    node->last_child = child;
  node->first_child = child;
  return 1;
}

int ruvo_node_append_child(ruvo_node *node, ruvo_node *child) {
  if (node == nullptr || child == nullptr || !may_adopt(node, child)) return 0;
  // A child already under this node moves to the end: appending a to a, b, c gives b, c, a.
  node_unlink(child);
  node_append_child_unchecked(node, child);
  return 1;
}

}  // extern "C"
