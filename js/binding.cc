// The calls the JavaScript wrapper makes into the WebAssembly build. The
// wrapper checks arguments and converts strings; everything here takes UTF-8
// bytes and small integers. The names of the extensions, formats and flags
// are listed here once and read by the wrapper, whose bit i of a mask then
// means the i-th name.
#include <emscripten/emscripten.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

const char *const kFormats = "html\nxml\ncommonmark\nplaintext\nlatex\nman";

struct flag {
  const char *name;
  int option;
};
const flag kFlags[] = {
    {"sourcepos", RUVO_OPT_SOURCEPOS},   {"hardbreaks", RUVO_OPT_HARDBREAKS},
    {"nobreaks", RUVO_OPT_NOBREAKS},     {"validateUtf8", RUVO_OPT_VALIDATE_UTF8},
    {"unsafe", RUVO_OPT_UNSAFE},         {"safeHtml", RUVO_OPT_SAFE_HTML},
    {"headingIds", RUVO_OPT_HEADING_IDS},
    {"escapeHtml", RUVO_OPT_ESCAPE_HTML}, {"standalone", RUVO_OPT_STANDALONE},
};

std::vector<ruvo_syntax_extension *> &extensions() {
  static std::vector<ruvo_syntax_extension *> all = [] {
    core_extensions_ensure_registered();
    std::vector<ruvo_syntax_extension *> list;
    ruvo_mem *mem = ruvo_get_default_mem_allocator();
    ruvo_llist *head = ruvo_list_syntax_extensions(mem);
    for (ruvo_llist *it = head; it; it = it->next)
      list.push_back((ruvo_syntax_extension *)it->data);
    ruvo_llist_free(mem, head);
    return list;
  }();
  return all;
}

int options_of(uint32_t flags) {
  int options = RUVO_OPT_DEFAULT;
  for (size_t i = 0; i < sizeof kFlags / sizeof kFlags[0]; i++)
    if (flags & (1u << i)) options |= kFlags[i].option;
  return options;
}

// The names of the extensions in the mask, as ruvo_convert takes them.
std::string extension_list(uint32_t extension_mask) {
  std::string names;
  const std::vector<ruvo_syntax_extension *> &all = extensions();
  for (size_t i = 0; i < all.size(); i++) {
    if (!(extension_mask & (1u << i))) continue;
    if (!names.empty()) names += ',';
    names += ruvo_syntax_extension_get_name(all[i]);
  }
  return names;
}

ruvo_parser *parser_for(int options, uint32_t extension_mask) {
  ruvo_parser *parser = ruvo_parser_new(options);
  const std::vector<ruvo_syntax_extension *> &all = extensions();
  for (size_t i = 0; i < all.size(); i++)
    if (extension_mask & (1u << i)) ruvo_parser_attach_syntax_extension(parser, all[i]);
  return parser;
}

// Where results are handed over: the length of rendered output, or the parts of
// a serialised tree.
uint32_t handoff[6];

// A tree as flat records, one per node in document order:
//   header (shape | name index << 4), start line, start column, end line,
//   end column, number of children, then the fields of the shape.
// Strings are UTF-16 offsets [start, end) into one text blob, so that the
// wrapper decodes the blob once and slices it.
enum shape : int32_t {
  kContainer,
  kLeaf,
  kLiteral,    // literal
  kCodeBlock,  // info, literal
  kHeading,    // level
  kList,       // list type, start, tight, delimiter
  kLink,       // url, title
  kTable,      // alignments: one of "lcr-" per column
};

struct tree_writer {
  std::vector<int32_t> records;
  ruvo_strbuf blob = RUVO_BUF_INIT(ruvo_get_default_mem_allocator());
  int32_t blob_units = 0;  // UTF-16 length of the blob
  std::vector<const char *> name_ptrs;
  std::vector<int32_t> names;  // start, end per distinct type name

  // Appends `len` bytes, malformed sequences replaced; returns the end of
  // their span, which starts at the blob's previous end.
  int32_t put(const char *s, size_t len) {
    ruvo_bufsize_t from = blob.size;
    ruvo_utf8proc_check(&blob, (const uint8_t *)s, (ruvo_bufsize_t)len);
    for (ruvo_bufsize_t i = from; i < blob.size; i++) {
      uint8_t b = blob.ptr[i];
      blob_units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return blob_units;
  }
  void text(const char *s, size_t len) {
    records.push_back(blob_units);
    records.push_back(put(s, len));
  }
  void text(const char *s) { text(s ? s : "", s ? strlen(s) : 0); }

  int32_t name_index(const char *name) {
    for (size_t i = 0; i < name_ptrs.size(); i++)
      if (name_ptrs[i] == name) return (int32_t)i;
    name_ptrs.push_back(name);
    names.push_back(blob_units);
    names.push_back(put(name, strlen(name)));
    return (int32_t)name_ptrs.size() - 1;
  }

  static shape shape_of(ruvo_node *n) {
    switch (ruvo_node_get_type(n)) {
      case RUVO_NODE_TEXT:
      case RUVO_NODE_CODE:
      case RUVO_NODE_HTML_INLINE:
      case RUVO_NODE_HTML_BLOCK: return kLiteral;
      case RUVO_NODE_CODE_BLOCK: return kCodeBlock;
      case RUVO_NODE_SOFTBREAK:
      case RUVO_NODE_LINEBREAK:
      case RUVO_NODE_THEMATIC_BREAK: return kLeaf;
      case RUVO_NODE_HEADING: return kHeading;
      case RUVO_NODE_LIST: return kList;
      case RUVO_NODE_LINK:
      case RUVO_NODE_IMAGE: return kLink;
      default: return ruvoextensions_get_table_alignments(n) ? kTable : kContainer;
    }
  }

  void node(ruvo_node *n) {
    shape s = shape_of(n);
    int32_t name = name_index(ruvo_node_get_type_string(n));
    records.push_back(s | name << 4);
    records.push_back(ruvo_node_get_start_line(n));
    records.push_back(ruvo_node_get_start_column(n));
    records.push_back(ruvo_node_get_end_line(n));
    records.push_back(ruvo_node_get_end_column(n));
    int32_t children = 0;
    for (ruvo_node *c = ruvo_node_first_child(n); c; c = ruvo_node_next(c)) children++;
    records.push_back(children);
    switch (s) {
      case kLiteral: text(ruvo_node_get_literal(n)); break;
      case kCodeBlock:
        text(ruvo_node_get_fence_info(n));
        text(ruvo_node_get_literal(n));
        break;
      case kHeading: records.push_back(ruvo_node_get_heading_level(n)); break;
      case kList:
        records.push_back(ruvo_node_get_list_type(n));
        records.push_back(ruvo_node_get_list_start(n));
        records.push_back(ruvo_node_get_list_tight(n));
        records.push_back(ruvo_node_get_list_delim(n));
        break;
      case kLink:
        text(ruvo_node_get_url(n));
        text(ruvo_node_get_title(n));
        break;
      case kTable: {
        const uint8_t *align = ruvoextensions_get_table_alignments(n);
        std::string columns(ruvoextensions_get_table_columns(n), '-');
        for (size_t i = 0; i < columns.size(); i++)
          if (align[i]) columns[i] = (char)align[i];
        text(columns.data(), columns.size());
        break;
      }
      case kContainer:
      case kLeaf: break;
    }
  }
};

tree_writer *last_tree;

// The wrapper's url and highlight callables (index.js): each appends its
// result with ruvo_buffer_append and returns what the hook returns.
EM_JS(int, call_url, (const char *url, size_t len, ruvo_buffer *out),
      { return Module.ruvoUrl(url, len, out); });
EM_JS(int, call_highlight,
      (const char *info, size_t info_len, const char *code, size_t code_len, ruvo_buffer *out),
      { return Module.ruvoHighlight(info, info_len, code, code_len, out); });

int url_hook(ruvo_node *, const char *url, size_t len, ruvo_buffer *out, void *) {
  return call_url(url, len, out);
}

int code_block_hook(ruvo_node *, const char *info, size_t info_len, const char *code,
                    size_t code_len, ruvo_buffer *out, void *) {
  return call_highlight(info, info_len, code, code_len, out);
}

// Bits of the hooks argument of ruvojs_render.
enum : uint32_t { kUrlHook = 1, kHighlightHook = 2 };

}  // namespace

extern "C" {

// The names the masks refer to, one per line: 0 extensions, 1 formats,
// 2 flags.
EMSCRIPTEN_KEEPALIVE const char *ruvojs_names(int which) {
  static std::string lists[3];
  if (lists[0].empty()) {
    for (ruvo_syntax_extension *e : extensions())
      lists[0] += std::string(lists[0].empty() ? "" : "\n") + ruvo_syntax_extension_get_name(e);
    lists[1] = kFormats;
    for (const flag &f : kFlags) lists[2] += std::string(lists[2].empty() ? "" : "\n") + f.name;
  }
  return which >= 0 && which < 3 ? lists[which].c_str() : "";
}

// Renders in the format of index `format` (the order of kFormats, that of
// ruvo_format) with the heading id prefix, the title of standalone output
// (NULL: none) and the wrapper's callables that `hooks` names. Returns the output, to be released with free(); its length
// is handoff[0]. NULL when the library failed: ruvojs_failure tells why.
EMSCRIPTEN_KEEPALIVE char *ruvojs_render(const char *text, size_t len, uint32_t flags,
                                         uint32_t extension_mask, int format, int width,
                                         const char *heading_id_prefix, const char *title,
                                         uint32_t hooks) {
  int options = options_of(flags);
  ruvo_render_config *config = ruvo_render_config_new();
  char *out = nullptr;
  if (config && ruvo_render_config_set_heading_id_prefix(config, heading_id_prefix)) {
    ruvo_render_config_set_width(config, width);
    if (hooks & kUrlHook) ruvo_render_config_set_url_func(config, url_hook, nullptr);
    if (hooks & kHighlightHook) ruvo_render_config_set_code_block_func(config, code_block_hook, nullptr);
    if (title == nullptr) {
      out = ruvo_convert(text, len, (ruvo_format)format, options,
                         extension_list(extension_mask).c_str(), config, nullptr);
    } else {
      // The title is the document's: it takes a document of our own.
      ruvo_parser *parser = parser_for(options, extension_mask);
      ruvo_parser_feed(parser, text, len);
      ruvo_node *doc = ruvo_parser_finish(parser);
      if (doc && ruvo_document_set_title(doc, title))
        out = ruvo_render(doc, (ruvo_format)format, options, nullptr, config);
      ruvo_node_free(doc);
      ruvo_parser_free(parser);
    }
  }
  ruvo_render_config_free(config);
  handoff[0] = out ? (uint32_t)strlen(out) : 0;
  return out;
}

// Why the latest call failed.
EMSCRIPTEN_KEEPALIVE const char *ruvojs_failure(void) {
  return ruvo_error_message(ruvo_last_error());
}

// Parses and serialises the tree; handoff holds records, record count, blob,
// blob length, names and name count until ruvojs_release_tree.
EMSCRIPTEN_KEEPALIVE uint32_t *ruvojs_parse(const char *text, size_t len, uint32_t flags,
                                            uint32_t extension_mask) {
  ruvo_parser *parser = parser_for(options_of(flags), extension_mask);
  ruvo_parser_feed(parser, text, len);
  ruvo_node *doc = ruvo_parser_finish(parser);
  last_tree = new tree_writer;
  ruvo_iter *iter = ruvo_iter_new(doc);
  ruvo_event_type ev;
  while ((ev = ruvo_iter_next(iter)) != RUVO_EVENT_DONE)
    if (ev == RUVO_EVENT_ENTER) last_tree->node(ruvo_iter_get_node(iter));
  ruvo_iter_free(iter);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  handoff[0] = (uint32_t)(uintptr_t)last_tree->records.data();
  handoff[1] = (uint32_t)last_tree->records.size();
  handoff[2] = (uint32_t)(uintptr_t)last_tree->blob.ptr;
  handoff[3] = (uint32_t)last_tree->blob.size;
  handoff[4] = (uint32_t)(uintptr_t)last_tree->names.data();
  handoff[5] = (uint32_t)last_tree->names.size() / 2;
  return handoff;
}

EMSCRIPTEN_KEEPALIVE void ruvojs_release_tree(void) {
  ruvo_strbuf_free(&last_tree->blob);
  delete last_tree;
  last_tree = nullptr;
}

EMSCRIPTEN_KEEPALIVE uint32_t *ruvojs_handoff(void) { return handoff; }

// Bytes of the heap that are allocated now.
EMSCRIPTEN_KEEPALIVE uint32_t ruvojs_heap_in_use(void) { return (uint32_t)mallinfo().uordblks; }

}  // extern "C"
