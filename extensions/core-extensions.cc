// The plug-in entry point that files the four extensions with the host.
#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

// Set only after the host has run the plug-in, so a second call is a no-op.
static int registered = 0;

extern "C" {

RUVO_EXTENSIONS_EXPORT int core_extensions_registration(ruvo_plugin *plugin) {
  if (plugin == nullptr) return 0;
  // Each record is filed right after it is made, in the fixed order.
  ruvo_plugin_register_syntax_extension(plugin, create_table_extension());
  ruvo_plugin_register_syntax_extension(plugin, create_strikethrough_extension());
  ruvo_plugin_register_syntax_extension(plugin, create_autolink_extension());
  ruvo_plugin_register_syntax_extension(plugin, create_tagfilter_extension());
  return 1;
}

RUVO_EXTENSIONS_EXPORT void core_extensions_ensure_registered(void) {
  if (registered) return;
  ruvo_register_plugin(core_extensions_registration);
  registered = 1;
}

}  // extern "C"
