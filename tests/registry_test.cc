// The extension registry and node type codes. The registry is process-wide
// and shared with the other tests, so these use names of their own and
// release the registry only in a child process.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "registry/syntax_extension.h"
#include "ruvo-oxa-extension.h"

namespace {

// The list comes newly allocated and is freed here with the allocator that made it. The names are
// copied into strings, so the result outlives the list; the extensions stay with the registry.
std::vector<std::string> registered_names() {
  std::vector<std::string> names;
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  ruvo_llist *list = ruvo_list_syntax_extensions(mem);
  for (ruvo_llist *it = list; it; it = it->next)
    names.push_back(ruvo_syntax_extension_get_name((ruvo_syntax_extension *)it->data));
  ruvo_llist_free(mem, list);
  return names;
}

// Returning 1 reports success, which ruvo_register_plugin passes on to its caller.
int register_alpha_beta(ruvo_plugin *plugin) {
  ruvo_plugin_register_syntax_extension(plugin, ruvo_syntax_extension_new("test-alpha"));
  ruvo_plugin_register_syntax_extension(plugin, ruvo_syntax_extension_new("test-beta"));
  return 1;
}

int register_gamma(ruvo_plugin *plugin) {
  ruvo_plugin_register_syntax_extension(plugin, ruvo_syntax_extension_new("test-gamma"));
  return 1;
}

// Hands over an extension before returning 0, so the test can check that a failed plugin leaves
// nothing behind in the registry.
int register_then_fail(ruvo_plugin *plugin) {
  ruvo_plugin_register_syntax_extension(plugin, ruvo_syntax_extension_new("test-failed"));
  return 0;
}

TEST(Registry, FilesExtensionsInOrderAndFindsThemByName) {
  ASSERT_EQ(ruvo_register_plugin(register_alpha_beta), 1);
  ASSERT_EQ(ruvo_register_plugin(register_gamma), 1);
  EXPECT_EQ(ruvo_register_plugin(register_then_fail), 0);

  // Extensions of libraries that register on the first lookup may follow.
  std::vector<std::string> names = registered_names();
  const std::vector<std::string> ours = {"test-alpha", "test-beta", "test-gamma"};
  // The search wants the three names adjacent and in order across two plugins; entries of other
  // tests may stand before or after them.
  EXPECT_NE(std::search(names.begin(), names.end(), ours.begin(), ours.end()), names.end());

  ruvo_syntax_extension *beta = ruvo_find_syntax_extension("test-beta");
  ASSERT_NE(beta, nullptr);
  EXPECT_STREQ(ruvo_syntax_extension_get_name(beta), "test-beta");
  EXPECT_EQ(ruvo_find_syntax_extension("test-failed"), nullptr);
  // "test" is a prefix of the names filed above, so a lookup that compared only the given length
  // would wrongly find one.
  EXPECT_EQ(ruvo_find_syntax_extension("test"), nullptr);
}

TEST(Registry, NameIsCopied) {
  char name[] = "copied";
  ruvo_syntax_extension *e = ruvo_syntax_extension_new(name);
  // If the record kept the pointer instead of a copy, its name would now read "Xopied".
  name[0] = 'X';
  EXPECT_STREQ(ruvo_syntax_extension_get_name(e), "copied");
  // The record owns its character list, replaced or not.
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  // Each list element carries the character in the data pointer itself, so there is nothing behind
  // it to free. The next call replaces this list.
  ruvo_syntax_extension_set_special_inline_chars(e, ruvo_llist_append(mem, nullptr, (void *)'~'));
  ruvo_syntax_extension_set_special_inline_chars(e, ruvo_llist_append(mem, nullptr, (void *)':'));
  EXPECT_EQ((uintptr_t)e->special_inline_chars->data, (uintptr_t)':');
  ruvo_syntax_extension_free(mem, e);
}

// Runs in a child process: it takes the shared registry down.
void release_and_register_again() {
  // Filed first so that the lookup after the release has something to miss.
  ruvo_register_plugin(register_gamma);
  ruvo_release_plugins();
  bool empty = ruvo_find_syntax_extension("test-gamma") == nullptr &&
               ruvo_list_syntax_extensions(ruvo_get_default_mem_allocator()) == nullptr;
  ruvo_register_plugin(register_alpha_beta);
  bool refilled = registered_names() == std::vector<std::string>{"test-alpha", "test-beta"};
  // The verdict travels in the exit code, since expectations that fail in a death test's child are
  // not counted in the parent.
  exit(empty && refilled ? 0 : 1);
}

TEST(Registry, ReleaseEmptiesTheRegistry) {
  EXPECT_EXIT(release_and_register_again(), ::testing::ExitedWithCode(0), "");
}

TEST(Registry, AddNodeHandsOutFreshCodesPerClass) {
  const int block1 = ruvo_syntax_extension_add_node(0);
  const int block2 = ruvo_syntax_extension_add_node(0);
  const int inline1 = ruvo_syntax_extension_add_node(1);
  const int inline2 = ruvo_syntax_extension_add_node(1);
  // A lower bound, because node types added earlier in the process move the first code up; only
  // the step of one between consecutive calls is exact.
  EXPECT_GE(block1, 0x800B);
  EXPECT_TRUE(RUVO_NODE_TYPE_IS_BLOCK(block1));
  EXPECT_EQ(block2, block1 + 1);
  EXPECT_GE(inline1, 0xC00B);
  EXPECT_TRUE(RUVO_NODE_TYPE_IS_INLINE(inline1));
  EXPECT_EQ(inline2, inline1 + 1);
}

}  // namespace
