// The ids that RUVO_OPT_HEADING_IDS gives headings (without the prefix).
#ifndef RUVO_RENDER_HEADING_IDS_H
#define RUVO_RENDER_HEADING_IDS_H

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#include "ruvo-oxa-extension.h"

namespace ruvo {

// The id a heading's plain text makes before repeats are told apart.
std::string natural_heading_id(const unsigned char *text, size_t len);

// The ids of all headings under a root, made unique in document order.
class heading_ids {
 public:
  explicit heading_ids(ruvo_node *root);

  // The id of `heading`. Headings are asked for in document order, and a
  // renderer may leave some out; null for a node that is not a heading
  // after the last one asked for.
  const std::string *of(const ruvo_node *heading);

 private:
  std::vector<std::pair<const ruvo_node *, std::string>> ids_;
  size_t next_ = 0;
};

}  // namespace ruvo

#endif
