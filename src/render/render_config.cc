// The application's render settings: a plain record behind setters, so that
// fields can be added without breaking programs built against older ones.
#include "render/render_config.h"

#include <string.h>

#include "core/memory.h"
#include "render/html_allowlist.h"

extern "C" {

// Creates, fills and frees the record of render settings. Zeroed memory is the default state: no
// width, prefix, hooks or allowlist of its own. Setters ignore a null config, and those that can
// fail return 1 on success and 0 otherwise. The record owns its prefix and allowlist, which
// ruvo_render_config_free releases with it.
ruvo_render_config *ruvo_render_config_new(void) {
  return ruvo::call_guarded<ruvo_render_config *>(nullptr, [] {
    return (ruvo_render_config *)ruvo::mem_calloc(ruvo_get_default_mem_allocator(), 1,
                                                  sizeof(ruvo_render_config));
  });
}

void ruvo_render_config_free(ruvo_render_config *config) {
  if (config == nullptr) return;
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  mem->free(config->heading_id_prefix);
  delete config->html_allowlist;
  mem->free(config);
}

void ruvo_render_config_set_width(ruvo_render_config *config, int width) {
  if (config) config->width = width < 0 ? 0 : width;
}

// A null or empty prefix removes the current one. The config changes only once the copy is
// complete; "sec-" takes five zeroed bytes, the last being its NUL.
int ruvo_render_config_set_heading_id_prefix(ruvo_render_config *config, const char *prefix) {
  if (config == nullptr) return 0;
  return ruvo::call_guarded(0, [&] {
    ruvo_mem *mem = ruvo_get_default_mem_allocator();
    // Copied before the old one goes, as `prefix` may be it.
    char *copy = nullptr;
    size_t len = prefix ? strlen(prefix) : 0;
    if (len > 0) {
      // Has to come before the length is narrowed to ruvo_bufsize_t below.
      ruvo::check_buffer_size((int64_t)len);
      copy = (char *)ruvo::mem_calloc(mem, len + 1, 1);
      memcpy(copy, prefix, len);
    }
    mem->free(config->heading_id_prefix);
    config->heading_id_prefix = copy;
    config->heading_id_prefix_len = (ruvo_bufsize_t)len;
    return 1;
  });
}

int ruvo_render_config_set_html_allowlist(ruvo_render_config *config, const char *allowlist) {
  if (config == nullptr) return 0;
  return ruvo::call_guarded(0, [&] {
    ruvo::html_allowlist *parsed = nullptr;
    // Parsed before the old list is deleted, so a rejected text leaves the config as it was. A
    // null `allowlist` skips parsing and restores the built-in list.
    if (allowlist && !(parsed = ruvo::html_allowlist::parse(allowlist))) return 0;
    delete config->html_allowlist;
    config->html_allowlist = parsed;
    return 1;
  });
}

// Here and in the setters below, `user_data` stays the application's: it is stored beside its
// function and not released with the config.
void ruvo_render_config_set_attribute_func(ruvo_render_config *config, ruvo_attribute_func func,
                                           void *user_data) {
  if (config == nullptr) return;
  config->attribute_func = func;
  config->attribute_data = user_data;
}

void ruvo_render_config_set_url_func(ruvo_render_config *config, ruvo_url_func func,
                                     void *user_data) {
  if (config == nullptr) return;
  config->url_func = func;
  config->url_data = user_data;
}

void ruvo_render_config_set_code_block_func(ruvo_render_config *config,
                                            ruvo_code_block_func func, void *user_data) {
  if (config == nullptr) return;
  config->code_block_func = func;
  config->code_block_data = user_data;
}

}  // extern "C"
