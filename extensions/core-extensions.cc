// The plug-in entry point that files the extensions with the host.
#include <mutex>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

namespace {

// Runs the plug-in once; the first call is safe from several threads, as
// the one-call conversion and lookups by name may make it from any thread.
std::once_flag registration_once;

// Lookups by name register the extensions, so that a program that never
// calls core_extensions_ensure_registered still finds them.
[[maybe_unused]] const int loader_filed = ruvo_register_plugin_loader(core_extensions_ensure_registered);

}  // namespace

extern "C" {

RUVO_EXTENSIONS_EXPORT int core_extensions_registration(ruvo_plugin *plugin) {
  if (plugin == nullptr) return 0;
  // Each record is filed right after it is made, in the fixed order.
  ruvo_plugin_register_syntax_extension(plugin, create_table_extension());
  ruvo_plugin_register_syntax_extension(plugin, create_strikethrough_extension());
  ruvo_plugin_register_syntax_extension(plugin, create_autolink_extension());
  ruvo_plugin_register_syntax_extension(plugin, create_tagfilter_extension());
  ruvo_plugin_register_syntax_extension(plugin, create_tasklist_extension());
  ruvo_plugin_register_syntax_extension(plugin, create_footnotes_extension());
  return 1;
}

RUVO_EXTENSIONS_EXPORT void core_extensions_ensure_registered(void) {
  std::call_once(registration_once, [] { ruvo_register_plugin(core_extensions_registration); });
}

}  // extern "C"
