// User data of nodes, kept beside the tree (see user_data.cc).
#ifndef RUVO_TREE_USER_DATA_H
#define RUVO_TREE_USER_DATA_H

#include <stddef.h>

#include "ruvo-oxa-extension.h"

namespace ruvo {

void *user_data_get(const ruvo_node *node);
// Null removes the entry.
void user_data_set(ruvo_node *node, void *data);
// Removes the node's entry, if it has one: the node is freed.
void user_data_forget(ruvo_node *node);
// The number of entries: nodes alive with user data.
size_t user_data_count();

}  // namespace ruvo

#endif
