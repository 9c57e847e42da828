// The tree walk. Only the current position is stored and its successor is
// worked out from the tree when asked for, so nodes inserted or removed
// after the current one are seen as the tree stands at that moment.
#include "tree/node_internal.h"

struct ruvo_iter {
  ruvo_mem *mem;
  ruvo_node *root;
  ruvo_node *node;
  ruvo_event_type ev;
};

namespace {

// Types that never have children get an enter event only.
bool is_leaf(const ruvo_node *node) {
  switch (node->type) {
    case RUVO_NODE_TEXT:
    case RUVO_NODE_SOFTBREAK:
    case RUVO_NODE_LINEBREAK:
    case RUVO_NODE_CODE:
    case RUVO_NODE_HTML_INLINE:
    case RUVO_NODE_CODE_BLOCK:
    case RUVO_NODE_HTML_BLOCK:
    case RUVO_NODE_THEMATIC_BREAK:
      return true;
    default:
      return false;
  }
}

void move_to(ruvo_iter *iter, ruvo_event_type ev, ruvo_node *node) {
  iter->ev = ev;
  iter->node = node;
}

}  // namespace

extern "C" {

ruvo_iter *ruvo_iter_new(ruvo_node *root) {
  if (root == nullptr) return nullptr;
  ruvo_iter *iter = (ruvo_iter *)root->mem->calloc(1, sizeof(ruvo_iter));
  iter->mem = root->mem;
  iter->root = root;
  iter->ev = RUVO_EVENT_NONE;
  return iter;
}

void ruvo_iter_free(ruvo_iter *iter) {
  if (iter) iter->mem->free(iter);
}

ruvo_event_type ruvo_iter_next(ruvo_iter *iter) {
  ruvo_node *node = iter->node;
  switch (iter->ev) {
    case RUVO_EVENT_DONE:
      return RUVO_EVENT_DONE;
    case RUVO_EVENT_NONE:
      move_to(iter, RUVO_EVENT_ENTER, iter->root);
      return RUVO_EVENT_ENTER;
    case RUVO_EVENT_ENTER:
      if (!is_leaf(node)) {
        if (node->first_child)
          move_to(iter, RUVO_EVENT_ENTER, node->first_child);
        else
          move_to(iter, RUVO_EVENT_EXIT, node);
        return iter->ev;
      }
      break;
    case RUVO_EVENT_EXIT:
      break;
  }
  // Past `node` and all of its descendants.
  if (node == iter->root)
    move_to(iter, RUVO_EVENT_DONE, nullptr);
  else if (node->next)
    move_to(iter, RUVO_EVENT_ENTER, node->next);
  else if (node->parent)
    move_to(iter, RUVO_EVENT_EXIT, node->parent);
  else
    move_to(iter, RUVO_EVENT_DONE, nullptr);  // the node was taken out of the tree
  return iter->ev;
}

ruvo_node *ruvo_iter_get_node(ruvo_iter *iter) { return iter->node; }

ruvo_event_type ruvo_iter_get_event_type(ruvo_iter *iter) { return iter->ev; }

ruvo_node *ruvo_iter_get_root(ruvo_iter *iter) { return iter->root; }

void ruvo_iter_reset(ruvo_iter *iter, ruvo_node *current, ruvo_event_type event) {
  if (current == nullptr) event = RUVO_EVENT_DONE;
  move_to(iter, event, current);
}

}  // extern "C"
