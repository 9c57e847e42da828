// Extension records: creation, hook setters, node type codes.
#include "registry/syntax_extension.h"

#include <atomic>
#include <string.h>

#include "core/memory.h"

namespace {

// Codes after the host's own; each class has its own counter. The codes are
// unique in the process, so nodes of two creations of one extension differ.
std::atomic<uint32_t> next_block_code{RUVO_NODE_THEMATIC_BREAK + 1};
// First value handed out for inlines is RUVO_NODE_IMAGE + 1. It never restarts, not even when
// ruvo_release_plugins frees the records.
std::atomic<uint32_t> next_inline_code{RUVO_NODE_IMAGE + 1};

// Both limits are inclusive: the last code is still given out, and only a larger one counts as
// exhausted.
constexpr uint32_t kLastBlockCode = 0xBFFF;
constexpr uint32_t kLastInlineCode = 0xFFFF;

}  // namespace

extern "C" {

// The caller owns the record until it passes it to ruvo_plugin_register_syntax_extension. The name
// is copied, and a null name becomes an empty string, because ruvo_find_syntax_extension hands
// e->name to strcmp without a null check. Returns null when an allocation fails.
ruvo_syntax_extension *ruvo_syntax_extension_new(const char *name) {
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  return ruvo::call_guarded<ruvo_syntax_extension *>(nullptr, [&] {
    auto *e = (ruvo_syntax_extension *)ruvo::mem_calloc(mem, 1, sizeof(ruvo_syntax_extension));
    size_t len = name ? strlen(name) : 0;
    // Until the lambda returns, only `e` points to the record, so a failed name allocation has to
    // free it here. The rethrow lets call_guarded turn the failure into null.
    try {
      e->name = (char *)ruvo::mem_calloc(mem, len + 1, 1);
    } catch (...) {
      mem->free(e);
      throw;
    }
    // Only the characters are copied; the zeroed extra byte ends the string. For "abc", 4 bytes
    // are allocated and 3 copied.
    if (len) memcpy(e->name, name, len);
    return e;
  });
}

// Records and their character lists always come from the default allocator
// (see ruvo_syntax_extension_new), so `mem` is not needed to release them.
void ruvo_syntax_extension_free(ruvo_mem *mem, ruvo_syntax_extension *extension) {
  if (extension == nullptr) return;
  ruvo_mem *own = ruvo_get_default_mem_allocator();
  // Frees the list items only; their data are byte values stored in the pointer, not allocations.
  ruvo_llist_free(own, extension->special_inline_chars);
  own->free(extension->name);
  own->free(extension->latex_preamble);
  own->free(extension->man_preamble);
  own->free(extension);
}

// Returns a new code of the requested class, or RUVO_NODE_NONE once that class is used up.
ruvo_node_type ruvo_syntax_extension_add_node(int is_inline) {
  std::atomic<uint32_t> &next = is_inline ? next_inline_code : next_block_code;
  uint32_t last = is_inline ? kLastInlineCode : kLastBlockCode;
  // fetch_add returns the value before the increment, so two threads calling at once get different
  // codes.
  uint32_t code = next.fetch_add(1);
  // Once a class is used up it stays so; the counter must not wrap into the
  // other class.
  if (code > last) {
    // Undoes the increment. For blocks, the counter rests at 0xC000: a further call reads 0xC000,
    // leaves 0xC001 and sets it back to 0xC000.
    next.store(last + 1);
    return RUVO_NODE_NONE;
  }
  return (ruvo_node_type)code;
}

// The string belongs to the record, so it is valid only until the record is freed.
const char *ruvo_syntax_extension_get_name(ruvo_syntax_extension *extension) {
  return extension ? extension->name : nullptr;
}

// The hook setters share one contract: a null record is ignored, and a call replaces the earlier
// hook.
void ruvo_syntax_extension_set_match_block_func(ruvo_syntax_extension *e,
                                                ruvo_match_block_func f) {
  if (e == nullptr) return;
  e->last_block_matches = f;
}

// context_attach lists the extension among a parser's openers only if this hook is set by then, so
// set it before attaching.
void ruvo_syntax_extension_set_open_block_func(ruvo_syntax_extension *e,
                                               ruvo_open_block_func f) {
  if (e == nullptr) return;
  e->try_opening_block = f;
}

void ruvo_syntax_extension_set_get_type_string_func(ruvo_syntax_extension *e,
                                                    ruvo_get_type_string_func f) {
  if (e == nullptr) return;
  e->get_type_string_func = f;
}

void ruvo_syntax_extension_set_can_contain_func(ruvo_syntax_extension *e,
                                                ruvo_can_contain_func f) {
  if (e == nullptr) return;
  e->can_contain_func = f;
}

void ruvo_syntax_extension_set_contains_inlines_func(ruvo_syntax_extension *e,
                                                     ruvo_contains_inlines_func f) {
  if (e == nullptr) return;
  e->contains_inlines_func = f;
}

void ruvo_syntax_extension_set_commonmark_render_func(ruvo_syntax_extension *e,
                                                      ruvo_common_render_func f) {
  if (e == nullptr) return;
  e->commonmark_render_func = f;
}

void ruvo_syntax_extension_set_plaintext_render_func(ruvo_syntax_extension *e,
                                                     ruvo_common_render_func f) {
  if (e == nullptr) return;
  e->plaintext_render_func = f;
}

void ruvo_syntax_extension_set_latex_render_func(ruvo_syntax_extension *e,
                                                 ruvo_common_render_func f) {
  if (e == nullptr) return;
  e->latex_render_func = f;
}

void ruvo_syntax_extension_set_man_render_func(ruvo_syntax_extension *e,
                                               ruvo_common_render_func f) {
  if (e == nullptr) return;
  e->man_render_func = f;
}

void ruvo_syntax_extension_set_html_render_func(ruvo_syntax_extension *e,
                                                ruvo_html_render_func f) {
  if (e == nullptr) return;
  e->html_render_func = f;
}

void ruvo_syntax_extension_set_opaque_free_func(ruvo_syntax_extension *e,
                                                ruvo_opaque_free_func f) {
  if (e == nullptr) return;
  e->opaque_free_func = f;
}

void ruvo_syntax_extension_set_commonmark_escape_func(ruvo_syntax_extension *e,
                                                      ruvo_commonmark_escape_func f) {
  if (e == nullptr) return;
  e->commonmark_escape_func = f;
}

// Must also precede context_attach, which gives the extension a matcher bit for its special
// characters only when this hook is present.
void ruvo_syntax_extension_set_match_inline_func(ruvo_syntax_extension *e,
                                                 ruvo_match_inline_func f) {
  if (e == nullptr) return;
  e->match_inline = f;
}

void ruvo_syntax_extension_set_inline_from_delim_func(ruvo_syntax_extension *e,
                                                      ruvo_inline_from_delim_func f) {
  if (e == nullptr) return;
  e->insert_inline_from_delim = f;
}

void ruvo_syntax_extension_set_postprocess_func(ruvo_syntax_extension *e,
                                                ruvo_postprocess_func f) {
  if (e == nullptr) return;
  e->postprocess_func = f;
}

void ruvo_syntax_extension_set_html_filter_func(ruvo_syntax_extension *e,
                                                ruvo_html_filter_func f) {
  if (e == nullptr) return;
  e->html_filter_func = f;
}

void ruvo_syntax_extension_set_xml_attr_func(ruvo_syntax_extension *e, ruvo_xml_attr_func f) {
  if (e == nullptr) return;
  e->xml_attr_func = f;
}

// Takes ownership of `chars`, which must come from the default allocator, since it is released
// there. Each item's data is the byte itself. context_attach copies the bytes into the parser's
// own tables, so set them before attaching.
void ruvo_syntax_extension_set_special_inline_chars(ruvo_syntax_extension *e,
                                                    ruvo_llist *chars) {
  if (e == nullptr) return;
  // Without this, passing the current list again would free it and then walk the freed items.
  if (chars == e->special_inline_chars) return;
  ruvo_llist_free(ruvo_get_default_mem_allocator(), e->special_inline_chars);
  e->special_inline_chars = chars;
  for (uint64_t &bits : e->special_char_bits) bits = 0;
  for (ruvo_llist *c = chars; c; c = c->next) {
    unsigned char byte = (unsigned char)(uintptr_t)c->data;
    // Four 64-bit words cover the 256 byte values: the top two bits choose the word, the low six
    // the bit. For '~' (126) that is word 1, bit 62. claims() reads the same layout, so both must
    // change together.
    e->special_char_bits[byte >> 6] |= uint64_t{1} << (byte & 63);
  }
}

void ruvo_syntax_extension_set_container_blocks(ruvo_syntax_extension *e, int containers) {
  if (e == nullptr) return;
  e->container_blocks = containers != 0;
}

void ruvo_syntax_extension_set_emphasis(ruvo_syntax_extension *e, int emphasis) {
  if (e == nullptr) return;
  e->emphasis = emphasis != 0;
}

// Replaces the earlier set of bytes and returns 1. Returns 0 and keeps the earlier set when an
// argument is null or the string is too long. A zero byte cannot be listed, as it ends the string.
int ruvo_syntax_extension_set_postprocess_text_bytes(ruvo_syntax_extension *e,
                                                     const char *bytes) {
  if (e == nullptr || bytes == nullptr) return 0;
  size_t n = strlen(bytes);
  if (n > sizeof e->postprocess_text_bytes) return 0;
  // Copied without a terminator, so a string may fill the array exactly. The count alone tells how
  // many entries are valid; bytes of a longer earlier set may remain after them.
  memcpy(e->postprocess_text_bytes, bytes, n);
  e->postprocess_text_byte_count = (int)n;
  return 1;
}

void ruvo_syntax_extension_set_delimiter_run_limit(ruvo_syntax_extension *e, int limit) {
  if (e == nullptr) return;
  // Negative limits are stored as 0, so readers never meet one.
  e->delimiter_run_limit = limit > 0 ? limit : 0;
}

void ruvo_syntax_extension_set_refuses_cr_lines(ruvo_syntax_extension *e, int refuses) {
  if (e == nullptr) return;
  e->refuses_cr_lines = refuses != 0;
}

// Keeps its own copy of `text`; null removes the preamble. Returns 0 for a format other than LaTeX
// or man, and when the copy cannot be allocated.
int ruvo_syntax_extension_set_standalone_preamble(ruvo_syntax_extension *e, ruvo_format format,
                                                  const char *text) {
  if (e == nullptr) return 0;
  char **slot = format == RUVO_FORMAT_LATEX ? &e->latex_preamble
                : format == RUVO_FORMAT_MAN ? &e->man_preamble
                                            : nullptr;
  if (slot == nullptr) return 0;
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  return ruvo::call_guarded<int>(0, [&] {
    char *copy = nullptr;
    if (text) {
      size_t len = strlen(text);
      copy = (char *)ruvo::mem_calloc(mem, len + 1, 1);
      memcpy(copy, text, len);
    }
    // The old text goes only after the copy exists, so a failed allocation leaves the earlier
    // preamble in place, and `text` may even be that preamble.
    mem->free(*slot);
    *slot = copy;
    return 1;
  });
}

}  // extern "C"
