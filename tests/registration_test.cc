// Registration of the extension library with the host's registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

namespace {

std::vector<std::string> registered_names() {
  std::vector<std::string> names;
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  ruvo_llist *list = ruvo_list_syntax_extensions(mem);
  for (ruvo_llist *it = list; it; it = it->next)
    names.push_back(ruvo_syntax_extension_get_name((ruvo_syntax_extension *)it->data));
  ruvo_llist_free(mem, list);
  return names;
}

TEST(Registration, FilesTheFourExtensionsInOrderOnce) {
  core_extensions_ensure_registered();
  const int32_t table = RUVO_NODE_TABLE, strikethrough = RUVO_NODE_STRIKETHROUGH;
  const std::vector<std::string> first = registered_names();

  // A second call runs no creator (the node types stay) and files nothing.
  core_extensions_ensure_registered();
  EXPECT_EQ(RUVO_NODE_TABLE, table);
  EXPECT_EQ(RUVO_NODE_STRIKETHROUGH, strikethrough);
  const std::vector<std::string> names = registered_names();
  EXPECT_EQ(names, first);

  // Other tests share the registry, so ours need only be adjacent.
  const std::vector<std::string> ours = {"table",     "strikethrough", "autolink",
                                         "tagfilter", "tasklist",      "footnotes"};
  auto at = std::search(names.begin(), names.end(), ours.begin(), ours.end());
  ASSERT_NE(at, names.end());
  for (const std::string &name : ours) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    ruvo_syntax_extension *ext = ruvo_find_syntax_extension(name.c_str());
    ASSERT_NE(ext, nullptr) << name;
    EXPECT_EQ(ruvo_syntax_extension_get_name(ext), name);
  }
  EXPECT_TRUE(RUVO_NODE_TYPE_IS_INLINE(strikethrough));
}

}  // namespace
