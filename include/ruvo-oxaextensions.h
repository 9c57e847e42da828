/* ruvo-oxa extensions: pipe tables, strikethrough, autolinks and the raw
 * HTML tag filter.
 *
 * Call core_extensions_ensure_registered() once before parsing; then find
 * the extensions by name ("table", "strikethrough", "autolink", "tagfilter")
 * with ruvo_find_syntax_extension and attach them to a parser. */
#ifndef RUVO_OXAEXTENSIONS_H
#define RUVO_OXAEXTENSIONS_H

#include <stdint.h>

#include "ruvo-oxa.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the four extensions with the host; later calls do nothing. Not
 * thread-safe on its first call. */
RUVO_EXTENSIONS_EXPORT void core_extensions_ensure_registered(void);
/* The plug-in init function that the registration runs. */
RUVO_EXTENSIONS_EXPORT int core_extensions_registration(ruvo_plugin *plugin);

/* Each call makes a new extension record (and, for table and strikethrough,
 * new node types, stored in the variables below). */
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_table_extension(void);
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_strikethrough_extension(void);
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_autolink_extension(void);
RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_tagfilter_extension(void);

/* Node types of the most recently created table and strikethrough
 * extensions; 0 before creation. */
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_TABLE;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_TABLE_ROW;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_TABLE_CELL;
RUVO_EXTENSIONS_EXPORT extern int32_t RUVO_NODE_STRIKETHROUGH;

/* Number of columns of a table node; 0 for any other node. */
RUVO_EXTENSIONS_EXPORT uint16_t ruvoextensions_get_table_columns(ruvo_node *node);
/* Column alignments of a table node, one byte per column: 0 (none), 'l',
 * 'c' or 'r'; owned by the node. NULL for any other node. */
RUVO_EXTENSIONS_EXPORT uint8_t *ruvoextensions_get_table_alignments(ruvo_node *node);

#ifdef __cplusplus
}
#endif

#endif
