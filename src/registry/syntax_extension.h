// The extension record and the process-wide registry.
#ifndef RUVO_REGISTRY_SYNTAX_EXTENSION_H
#define RUVO_REGISTRY_SYNTAX_EXTENSION_H

#include <stdint.h>

#include "ruvo-oxa-extension.h"

struct ruvo_syntax_extension {
  char *name;
  ruvo_match_block_func last_block_matches;
  ruvo_open_block_func try_opening_block;
  ruvo_match_inline_func match_inline;
  ruvo_inline_from_delim_func insert_inline_from_delim;
  ruvo_llist *special_inline_chars;
  uint64_t special_char_bits[4];  // the same characters, a bit each
  bool emphasis;
  unsigned char postprocess_text_bytes[8];
  int postprocess_text_byte_count;
  // What the CommonMark writer needs to know of the extension's syntax.
  int delimiter_run_limit;
  bool refuses_cr_lines;
  bool container_blocks;
  // What a complete LaTeX or man document needs in its preamble for the
  // extension's output (owned).
  char *latex_preamble;
  char *man_preamble;
  ruvo_get_type_string_func get_type_string_func;
  ruvo_can_contain_func can_contain_func;
  ruvo_contains_inlines_func contains_inlines_func;
  ruvo_common_render_func commonmark_render_func;
  ruvo_common_render_func plaintext_render_func;
  ruvo_common_render_func latex_render_func;
  ruvo_common_render_func man_render_func;
  ruvo_html_render_func html_render_func;
  ruvo_html_filter_func html_filter_func;
  ruvo_xml_attr_func xml_attr_func;
  ruvo_postprocess_func postprocess_func;
  ruvo_opaque_free_func opaque_free_func;
  ruvo_commonmark_escape_func commonmark_escape_func;
};

struct ruvo_plugin {
  ruvo_llist *syntax_extensions;
};

#endif
