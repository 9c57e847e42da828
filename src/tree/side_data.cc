// What the host keeps of nodes beside the tree: user data, and the string
// content of leaf records, which have no room for it. Few nodes carry
// either, so neither takes a word in every record; a flag on the node says
// whether it has an entry, so that nodes without one cost nothing.
#include "tree/side_data.h"

#include <mutex>
#include <unordered_map>

#include "tree/node_internal.h"
#include "tree/node_store.h"

namespace ruvo {

namespace {

struct side_entry {
  void *user_data = nullptr;
  unsigned char *string_content = nullptr;  // from the node's allocator
};

// Nodes of any thread's trees.
std::mutex side_lock;
std::unordered_map<const ruvo_node *, side_entry> &side_table() {
  static auto *table = new std::unordered_map<const ruvo_node *, side_entry>();
  return *table;
}

// The node's entry, made when missing; under the lock.
side_entry &entry_of(ruvo_node *node) {
  if (!(node->flags & RUVO_NODE_FLAG_SIDE_DATA)) {
    node->flags |= RUVO_NODE_FLAG_SIDE_DATA;
    // The entry must go when the node does: its document's free walks the
    // tree.
    arena_note_walk_on_free(node);
  }
  return side_table()[node];
}

// Drops the node's entry once it holds nothing; under the lock.
void drop_if_empty(ruvo_node *node, const side_entry &e) {
  if (e.user_data || e.string_content) return;
  side_table().erase(node);
  node->flags &= (uint16_t)~RUVO_NODE_FLAG_SIDE_DATA;
}

const side_entry *find(const ruvo_node *node) {
  auto it = side_table().find(node);
  return it == side_table().end() ? nullptr : &it->second;
}

}  // namespace

void *user_data_get(const ruvo_node *node) {
  if (!(node->flags & RUVO_NODE_FLAG_SIDE_DATA)) return nullptr;
  std::lock_guard<std::mutex> hold(side_lock);
  const side_entry *e = find(node);
  return e ? e->user_data : nullptr;
}

void user_data_set(ruvo_node *node, void *data) {
  if (data == nullptr && !(node->flags & RUVO_NODE_FLAG_SIDE_DATA)) return;
  std::lock_guard<std::mutex> hold(side_lock);
  side_entry &e = entry_of(node);
  e.user_data = data;
  drop_if_empty(node, e);
}

const unsigned char *leaf_string_content(const ruvo_node *node) {
  if (!(node->flags & RUVO_NODE_FLAG_SIDE_DATA)) return nullptr;
  std::lock_guard<std::mutex> hold(side_lock);
  const side_entry *e = find(node);
  return e ? e->string_content : nullptr;
}

void set_leaf_string_content(ruvo_node *node, unsigned char *text) {
  unsigned char *old = nullptr;
  if (text != nullptr || (node->flags & RUVO_NODE_FLAG_SIDE_DATA)) {
    std::lock_guard<std::mutex> hold(side_lock);
    side_entry &e = entry_of(node);
    old = e.string_content;
    e.string_content = text;
    drop_if_empty(node, e);
  }
  if (old) node_mem(node)->free(old);
}

void side_data_forget(ruvo_node *node) {
  if (!(node->flags & RUVO_NODE_FLAG_SIDE_DATA)) return;
  node->flags &= (uint16_t)~RUVO_NODE_FLAG_SIDE_DATA;
  unsigned char *text = nullptr;
  {
    std::lock_guard<std::mutex> hold(side_lock);
    auto it = side_table().find(node);
    if (it == side_table().end()) return;
    text = it->second.string_content;
    side_table().erase(it);
  }
  if (text) node_mem(node)->free(text);
}

size_t side_data_count() {
  std::lock_guard<std::mutex> hold(side_lock);
  return side_table().size();
}

}  // namespace ruvo
