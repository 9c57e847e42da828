// What the host keeps of nodes beside the tree (see side_data.cc).
#ifndef RUVO_TREE_SIDE_DATA_H
#define RUVO_TREE_SIDE_DATA_H

#include <stddef.h>

#include "ruvo-oxa-extension.h"

namespace ruvo {

void *user_data_get(const ruvo_node *node);
// Null clears it.
void user_data_set(ruvo_node *node, void *data);

// The string content of a leaf record, or null.
const unsigned char *leaf_string_content(const ruvo_node *node);
// Takes `text`, a C string from node_mem(node), or null to clear it; frees
// the one it replaces.
void set_leaf_string_content(ruvo_node *node, unsigned char *text);

// Removes and frees what the node has here: the node is freed.
void side_data_forget(ruvo_node *node);
// The number of nodes alive with something kept here.
size_t side_data_count();

}  // namespace ruvo

#endif
