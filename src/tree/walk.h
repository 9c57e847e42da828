// The tree walk behind ruvo_iter, for the host's own walks: inline and
// without an iterator record. The successor of a position is worked out
// from the tree when asked for, so nodes inserted or removed after the
// current one are seen as the tree stands at that moment.
#ifndef RUVO_TREE_WALK_H
#define RUVO_TREE_WALK_H

#include "ruvo-oxa-extension.h"

namespace ruvo {

// Types that never have children get an enter event only.
inline bool is_leaf_type(uint16_t type) {
  switch (type) {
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

struct walk {
  ruvo_node *root;
  ruvo_node *node = nullptr;
  ruvo_event_type ev = RUVO_EVENT_NONE;

  explicit walk(ruvo_node *r) : root(r) {}

  // Moves to the next event and returns it.
  ruvo_event_type next() {
    ruvo_node *n = node;
    switch (ev) {
      case RUVO_EVENT_DONE:
        return ev;
      case RUVO_EVENT_NONE:
        return set(RUVO_EVENT_ENTER, root);
      case RUVO_EVENT_ENTER:
        if (!is_leaf_type(n->type))
          return n->first_child ? set(RUVO_EVENT_ENTER, n->first_child) : set(RUVO_EVENT_EXIT, n);
        break;
      case RUVO_EVENT_EXIT:
        break;
    }
    // Past `n` and all of its descendants.
    if (n == root) return set(RUVO_EVENT_DONE, nullptr);
    if (n->next) return set(RUVO_EVENT_ENTER, n->next);
    if (n->parent) return set(RUVO_EVENT_EXIT, n->parent);
    return set(RUVO_EVENT_DONE, nullptr);  // the node was taken out of the tree
  }

  // Continues from `n` with the event `e`.
  void reset(ruvo_node *n, ruvo_event_type e) {
    if (n == nullptr) e = RUVO_EVENT_DONE;
    set(e, n);
  }

 private:
  ruvo_event_type set(ruvo_event_type e, ruvo_node *n) {
    ev = e;
    node = n;
    return e;
  }
};

}  // namespace ruvo

#endif
