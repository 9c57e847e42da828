// Plug-ins and the process-wide registry of extensions.
//
// The registry is written only by ruvo_register_plugin and
// ruvo_release_plugins, without a lock: every plug-in is registered before
// the first parse, after which the registry is only read (by lookups, from
// any thread). Extension records stay valid until ruvo_release_plugins.
// Loaders (ruvo_register_plugin_loader) are the exception: they register on
// the first lookup, which may come from any thread, so they run under a lock
// that the lookups take while any are pending.
#include <string.h>

#include <atomic>
#include <mutex>

#include "core/memory.h"
#include "registry/syntax_extension.h"

namespace {

// Registered extensions in registration order; `registry_tail` keeps
// appending constant-time.
ruvo_llist *registry = nullptr;
ruvo_llist *registry_tail = nullptr;

ruvo_mem *registry_mem() { return ruvo_get_default_mem_allocator(); }

// Loaders not yet run, newest first; `loaders_pending` is set while the list
// is not empty, so that lookups after the first cost one load. The lock is
// recursive: a loader may file another, which runs in the same pass.
struct loader {
  void (*load)(void);
  loader *next;
};
// Made on first use: libraries file loaders while they are loaded, maybe
// before this file's objects are constructed.
std::recursive_mutex &loaders_lock() {
  static std::recursive_mutex lock;
  return lock;
}
loader *pending_loaders = nullptr;
bool loaders_running = false;
std::atomic<bool> loaders_pending{false};

void run_pending_loaders() {
  if (!loaders_pending.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> hold(loaders_lock());
  if (loaders_running) return;  // a lookup made by a loader
  loaders_running = true;
  while (loader *l = pending_loaders) {
    pending_loaders = nullptr;
    loader *oldest = nullptr;
    while (l) {
      loader *next = l->next;
      l->next = oldest;
      oldest = l;
      l = next;
    }
    while (oldest) {
      loader *next = oldest->next;
      oldest->load();
      registry_mem()->free(oldest);
      oldest = next;
    }
  }
  loaders_running = false;
  loaders_pending.store(false, std::memory_order_release);
}

void free_extension(ruvo_mem *mem, void *data) {
  ruvo_syntax_extension_free(mem, (ruvo_syntax_extension *)data);
}

}  // namespace

extern "C" {

int ruvo_plugin_register_syntax_extension(ruvo_plugin *plugin,
                                          ruvo_syntax_extension *extension) {
  if (plugin == nullptr || extension == nullptr) return 0;
  // The record is the registry's from here on, also when it cannot be filed.
  try {
    plugin->syntax_extensions =
        ruvo_llist_append(registry_mem(), plugin->syntax_extensions, extension);
  } catch (...) {
    ruvo_syntax_extension_free(registry_mem(), extension);
    throw;
  }
  return 1;
}

int ruvo_register_plugin(ruvo_plugin_init_func init) {
  if (init == nullptr) return 0;
  ruvo_plugin plugin = {nullptr};
  // A failure inside `init` fails the plug-in.
  int result = ruvo::call_guarded(0, [&] { return init(&plugin); });
  if (!result) {
    // A plug-in that failed leaves nothing behind, not even what it registered.
    ruvo_llist_free_full(registry_mem(), plugin.syntax_extensions, free_extension);
    return result;
  }
  // The plug-in's list items move over to the registry as they are.
  if (plugin.syntax_extensions) {
    if (registry_tail)
      registry_tail->next = plugin.syntax_extensions;
    else
      registry = plugin.syntax_extensions;
    registry_tail = plugin.syntax_extensions;
    while (registry_tail->next) registry_tail = registry_tail->next;
  }
  return result;
}

void ruvo_release_plugins(void) {
  {
    // Loaders not run by now are dropped with the registry.
    std::lock_guard<std::recursive_mutex> hold(loaders_lock());
    while (loader *l = pending_loaders) {
      pending_loaders = l->next;
      registry_mem()->free(l);
    }
    loaders_pending.store(false, std::memory_order_release);
  }
  ruvo_llist_free_full(registry_mem(), registry, free_extension);
  registry = nullptr;
  registry_tail = nullptr;
}

int ruvo_register_plugin_loader(void (*load)(void)) {
  if (load == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> hold(loaders_lock());
  loader *l = (loader *)registry_mem()->calloc(1, sizeof(loader));
  l->load = load;
  l->next = pending_loaders;
  pending_loaders = l;
  loaders_pending.store(true, std::memory_order_release);
  return 1;
}

ruvo_syntax_extension *ruvo_find_syntax_extension(const char *name) {
  if (name == nullptr) return nullptr;
  run_pending_loaders();
  for (ruvo_llist *it = registry; it; it = it->next) {
    ruvo_syntax_extension *e = (ruvo_syntax_extension *)it->data;
    if (strcmp(e->name, name) == 0) return e;
  }
  return nullptr;
}

ruvo_llist *ruvo_list_syntax_extensions(ruvo_mem *mem) {
  if (mem == nullptr) mem = registry_mem();
  run_pending_loaders();
  ruvo_llist *head = nullptr;
  bool made = ruvo::call_guarded(false, [&] {
    ruvo_llist **tail = &head;
    for (ruvo_llist *it = registry; it; it = it->next) {
      // Appending at the tail keeps the copy linear.
      *tail = ruvo_llist_append(mem, nullptr, it->data);
      tail = &(*tail)->next;
    }
    return true;
  });
  if (made) return head;
  ruvo_llist_free(mem, head);
  return nullptr;
}

}  // extern "C"
