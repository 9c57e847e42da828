/*
 * Wraps the C library's parser and renderers so that what they allocate is released on each path.
 * Text goes either through parse, whose tree render can write out later, or through convert, which
 * does both in one library call and returns no tree. Both rendering paths build their config from
 * an Output with the same helper and return a string that frees itself. A null result comes with a
 * reason in *error, which is left untouched on success.
 */
#include "convert.h"

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

namespace ruvo_py {

void register_extensions() { core_extensions_ensure_registered(); }

std::vector<std::string> extension_names() {
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  // The list is allocated from `mem`, so it must go back to the same allocator. The names are
  // copied into strings before that.
  ruvo_llist *all = ruvo_list_syntax_extensions(mem);
  std::vector<std::string> names;
  for (ruvo_llist *l = all; l; l = l->next)
    names.emplace_back(ruvo_syntax_extension_get_name((ruvo_syntax_extension *)l->data));
  ruvo_llist_free(mem, all);
  return names;
}

ruvo_syntax_extension *find_extension(const std::string &name) {
  return ruvo_find_syntax_extension(name.c_str());
}

ruvo_node *parse(const char *text, size_t len, const Extensions &extensions, int options,
                 ruvo_error *error) {
  ruvo_parser *parser = ruvo_parser_new(options);
  if (parser == nullptr) {
    *error = ruvo_last_error();
    return nullptr;
  }
  // Extensions take part in parsing, so they are attached before the first byte is fed.
  for (ruvo_syntax_extension *ext : extensions) ruvo_parser_attach_syntax_extension(parser, ext);
  ruvo_parser_feed(parser, text, len);
  ruvo_node *doc = ruvo_parser_finish(parser);
  // The reason is kept in the parser, so it is read before the parser is freed.
  if (doc == nullptr) *error = ruvo_parser_get_error(parser);
  ruvo_parser_free(parser);
  return doc;
}

namespace {

struct FreeConfig {
  void operator()(ruvo_render_config *c) const { ruvo_render_config_free(c); }
};
using Config = std::unique_ptr<ruvo_render_config, FreeConfig>;

// The library's config for `output`; an empty one stands for none, which
// spares the common render an allocation.
bool make_config(const Output &output, Config &config) {
  const Hooks &h = output.hooks;
  if (output.width == 0 && output.heading_id_prefix.empty() && !h.attributes && !h.url &&
      !h.code_block)
    return true;
  // A false return, for a config or prefix that could not be set up, makes the callers skip the
  // render and ask ruvo_last_error for the reason.
  config.reset(ruvo_render_config_new());
  if (!config ||
      !ruvo_render_config_set_heading_id_prefix(config.get(), output.heading_id_prefix.c_str()))
    return false;
  ruvo_render_config_set_width(config.get(), output.width);
  ruvo_render_config_set_attribute_func(config.get(), h.attributes, h.user_data);
  ruvo_render_config_set_url_func(config.get(), h.url, h.user_data);
  ruvo_render_config_set_code_block_func(config.get(), h.code_block, h.user_data);
  return true;
}

}  // namespace

Rendered render(ruvo_node *doc, const Output &output, ruvo_error *error) {
  Config config;
  Rendered out;
  if (make_config(output, config))
    out.reset(ruvo_render(doc, output.format, output.options, nullptr, config.get()));
  if (out == nullptr) *error = ruvo_last_error();
  return out;
}

Rendered convert(const char *text, size_t len, const Extensions &extensions,
                 const Output &output, ruvo_error *error) {
  // The one-call conversion takes extension names rather than pointers, joined by commas: table
  // and autolink become "table,autolink", and no extensions give an empty string.
  std::string names;
  for (ruvo_syntax_extension *ext : extensions) {
    if (!names.empty()) names += ',';
    names += ruvo_syntax_extension_get_name(ext);
  }
  Config config;
  Rendered out;
  if (make_config(output, config))
    out.reset(ruvo_convert(text, len, output.format, output.options, names.c_str(), config.get(),
                           nullptr));
  if (out == nullptr) *error = ruvo_last_error();
  return out;
}

}  // namespace ruvo_py
