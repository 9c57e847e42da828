#include "convert.h"

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

namespace ruvo_py {

void register_extensions() { core_extensions_ensure_registered(); }

std::vector<std::string> extension_names() {
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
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
  for (ruvo_syntax_extension *ext : extensions) ruvo_parser_attach_syntax_extension(parser, ext);
  ruvo_parser_feed(parser, text, len);
  ruvo_node *doc = ruvo_parser_finish(parser);
  if (doc == nullptr) *error = ruvo_parser_get_error(parser);
  ruvo_parser_free(parser);
  return doc;
}

namespace {

Rendered render_as(ruvo_node *doc, const Extensions &extensions, Format format, int options,
                   int width) {
  switch (format) {
    case Format::html: {
      ruvo_mem *mem = ruvo_get_default_mem_allocator();
      ruvo_llist *list = nullptr;
      for (ruvo_syntax_extension *ext : extensions) list = ruvo_llist_append(mem, list, ext);
      Rendered out(ruvo_render_html(doc, options, list));
      ruvo_llist_free(mem, list);
      return out;
    }
    case Format::xml:
      return Rendered(ruvo_render_xml(doc, options));
    case Format::commonmark:
      return Rendered(ruvo_render_commonmark(doc, options, width));
    case Format::plaintext:
      return Rendered(ruvo_render_plaintext(doc, options, width));
    case Format::latex:
      return Rendered(ruvo_render_latex(doc, options, width));
    case Format::man:
      return Rendered(ruvo_render_man(doc, options, width));
  }
  return nullptr;
}

}  // namespace

Rendered render(ruvo_node *doc, const Extensions &extensions, Format format, int options, int width,
                ruvo_error *error) {
  Rendered out = render_as(doc, extensions, format, options, width);
  if (out == nullptr) *error = ruvo_last_error();
  return out;
}

Rendered convert(const char *text, size_t len, const Extensions &extensions, Format format,
                 int options, int width, ruvo_error *error) {
  ruvo_node *doc = parse(text, len, extensions, options, error);
  if (doc == nullptr) return nullptr;
  Rendered out = render(doc, extensions, format, options, width, error);
  ruvo_node_free(doc);
  return out;
}

}  // namespace ruvo_py
