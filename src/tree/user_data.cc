// User data of nodes. Few nodes carry any, so it lives beside the tree,
// keyed by node, instead of taking a word in every record; a flag on the
// node says whether it has an entry, so that nodes without one cost nothing.
#include "tree/user_data.h"

#include <mutex>
#include <unordered_map>

#include "core/document_memory.h"

namespace ruvo {

namespace {

// Nodes of any thread's trees.
std::mutex user_data_lock;
std::unordered_map<const ruvo_node *, void *> &user_data_table() {
  static auto *table = new std::unordered_map<const ruvo_node *, void *>();
  return *table;
}

}  // namespace

void *user_data_get(const ruvo_node *node) {
  if (!(node->flags & RUVO_NODE_FLAG_USER_DATA)) return nullptr;
  std::lock_guard<std::mutex> hold(user_data_lock);
  auto it = user_data_table().find(node);
  return it == user_data_table().end() ? nullptr : it->second;
}

void user_data_set(ruvo_node *node, void *data) {
  if (data == nullptr) {
    user_data_forget(node);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(user_data_lock);
    user_data_table()[node] = data;
  }
  node->flags |= RUVO_NODE_FLAG_USER_DATA;
  // The entry must go when the node does: its document's free walks the tree.
  arena_note_walk_on_free(node);
}

void user_data_forget(ruvo_node *node) {
  if (!(node->flags & RUVO_NODE_FLAG_USER_DATA)) return;
  node->flags &= (uint16_t)~RUVO_NODE_FLAG_USER_DATA;
  std::lock_guard<std::mutex> hold(user_data_lock);
  user_data_table().erase(node);
}

size_t user_data_count() {
  std::lock_guard<std::mutex> hold(user_data_lock);
  return user_data_table().size();
}

}  // namespace ruvo
