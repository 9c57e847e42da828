/* ruvo-oxa extensions: pipe tables, strikethrough, autolinks, the raw HTML
 * tag filter, task lists and footnotes.
 *
 * ruvo_convert does all in one call. Otherwise find the extensions by name
 * ("table", "strikethrough", "autolink", "tagfilter", "tasklist",
 * "footnotes") with ruvo_find_syntax_extension and attach them to a parser:
 * the first lookup registers them (so does core_extensions_ensure_registered). */
#ifndef RUVO_OXAEXTENSIONS_H
#define RUVO_OXAEXTENSIONS_H

#include <stddef.h>
#include <stdint.h>

#include "ruvo-oxa.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the extensions with the host; later calls do nothing. The
 * first call may come from several threads at once. */
RUVO_EXTENSIONS_EXPORT void core_extensions_ensure_registered(void);
/* The plug-in init function that the registration runs. */
RUVO_EXTENSIONS_EXPORT int core_extensions_registration(ruvo_plugin *plugin);

/* Results of ruvo_convert. */
typedef enum ruvo_convert_status {
  RUVO_CONVERT_OK = 0,
  /* A name in the extension list is not a registered extension. */
  RUVO_CONVERT_UNKNOWN_EXTENSION = 1,
  /* The format is not one of ruvo_format. */
  RUVO_CONVERT_UNKNOWN_FORMAT = 2,
  /* The text is NULL while `len` is not 0. */
  RUVO_CONVERT_NO_TEXT = 3,
  /* Parsing or rendering failed; ruvo_last_error tells why. */
  RUVO_CONVERT_FAILED = 4
} ruvo_convert_status;

/* Parses `len` bytes of `text` with the extensions named in `extensions`
 * and renders the document in `format` with `options` (parse-time and
 * render-time alike) and `config` (NULL: none). `extensions` is a
 * comma-separated list of names, e.g. "table,strikethrough,autolink,
 * tagfilter"; white space around a name and empty entries are ignored, and
 * NULL or "" stands for none. The extensions of this library are registered
 * on the first call; any other registered extension may be named too.
 * Returns the output, the caller's (free()), and RUVO_CONVERT_OK in
 * *status; or NULL and the reason in *status. `status` may be NULL. Safe to
 * call from several threads at once. */
RUVO_EXTENSIONS_EXPORT char *ruvo_convert(const char *text, size_t len, ruvo_format format,
                                          int options, const char *extensions,
                                          const ruvo_render_config *config,
                                          ruvo_convert_status *status);

/* Each call makes a new extension record (and, but for autolink and
 * tagfilter, new node types, stored in the variables below). */
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_table_extension(void);
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_strikethrough_extension(void);
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_autolink_extension(void);
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_tagfilter_extension(void);
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_tasklist_extension(void);
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_footnotes_extension(void);

/* Node types of the most recently created extensions; 0 before creation.
 * A task item's marker is an inline node of type RUVO_NODE_TASKLIST_MARKER,
 * the first child of the item's first paragraph. Footnotes: a reference
 * is an inline node; once parsed, the referenced definitions (blocks whose
 * children are the note's blocks) stand in order of number in one section
 * node, the document's last child, and each note's last paragraph ends
 * with an inline node for the links back to its references. The string
 * content of a reference and a definition is its label. */
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_TABLE;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_TABLE_ROW;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_TABLE_CELL;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_STRIKETHROUGH;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_TASKLIST_MARKER;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_FOOTNOTE_DEFINITION;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_FOOTNOTE_REFERENCE;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_FOOTNOTE_SECTION;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_FOOTNOTE_BACKREFS;

/* Number of columns of a table node; 0 for any other node. */
RUVO_EXTENSIONS_EXPORT uint16_t ruvoextensions_get_table_columns(ruvo_node *node);
/* Column alignments of a table node, one byte per column: 0 (none), 'l',
 * 'c' or 'r'; owned by the node. NULL for any other node. */
RUVO_EXTENSIONS_EXPORT uint8_t *ruvoextensions_get_table_alignments(ruvo_node *node);

/* Whether the task item `node` (a list item or its marker) is checked: 1
 * checked, 0 not, -1 for any other node. */
RUVO_EXTENSIONS_EXPORT int ruvoextensions_get_tasklist_item_checked(ruvo_node *node);
/* Checks (nonzero `checked`) or unchecks the task item `node`; returns 1, or
 * 0 for any other node. */
RUVO_EXTENSIONS_EXPORT int ruvoextensions_set_tasklist_item_checked(ruvo_node *node,
                                                                    int checked);

/* The number of the note that `node` (a footnote reference, definition or
 * back-reference node) belongs to; 0 for any other node. */
RUVO_EXTENSIONS_EXPORT int ruvoextensions_get_footnote_number(ruvo_node *node);
/* The prefix of the ids that HTML gives notes and references in documents
 * that `parser` makes from now on ("user-content-" by default); returns 0,
 * changing nothing, when the footnotes extension is not attached to it. */
RUVO_EXTENSIONS_EXPORT int ruvoextensions_set_footnotes_id_prefix(ruvo_parser *parser,
                                                                  const char *prefix);

#ifdef __cplusplus
}
#endif

#endif
