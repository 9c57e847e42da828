// Footnotes: what the parsing hooks leave on the nodes for the render hooks.
#ifndef RUVO_EXTENSIONS_FOOTNOTES_H
#define RUVO_EXTENSIONS_FOOTNOTES_H

#include "ruvo-oxa-extension.h"

// One note, shared by its definition, its references and its back
// references. It lives in the document's memory; `holders` counts the
// nodes that point to it, the last of which frees it.
struct footnote {
  ruvo_node *definition;  // NULL once the definition is freed
  // The prefix of the ids and the label as they hold it, HTML-escaped.
  ruvo_chunk prefix, label;
  int number;             // in order of first reference; 0: never referenced
  int references;
  int holders;
  // The first reference stands in the text, not in another note: LaTeX
  // writes the note there.
  bool first_in_text;
};

// Payload of a reference.
struct footnote_reference {
  ruvo_node *definition;  // what the label matched, until the note is made
  footnote *note;         // NULL until numbered
  int index;     // 1 for the note's first reference
  bool in_note;  // inside a note's text
  bool in_link;  // inside a link's text, where HTML cannot nest another link
};

// Node types, set when the extension is made.
extern int32_t footnote_definition_type, footnote_reference_type, footnote_section_type,
    footnote_backrefs_type;

bool is_footnote_type(const ruvo_node *node, int32_t type);
footnote *note_of(ruvo_node *node);

void install_footnote_render_hooks(ruvo_syntax_extension *ext);

#endif
