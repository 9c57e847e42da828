/* Scanners for the lexical shape of pipe-table text.
 *
 * Each scanner reads forward from `p` up to the first NUL byte and returns
 * the length of its longest match there, or 0:
 *   _scan_table_start     a delimiter row, line ending included
 *   _scan_table_cell      the text of one cell (escaped pipes included)
 *   _scan_table_cell_end  a '|', the blanks after it and a line ending
 *                         right behind them
 *   _scan_table_row_end   blanks and a line ending
 * Blanks are space, TAB, VT and FF; a line ending is LF or CR LF.
 *
 * _ext_scan_at runs `scanner` at `offset` of `length` bytes of `text`, which
 * need not be NUL-terminated: it stores a NUL at text[length] for the scan
 * and puts the old byte back, so text[length] must be writable. It returns 0
 * without scanning for a null text or an offset beyond `length`. */
#ifndef RUVO_EXTENSIONS_EXT_SCANNERS_H
#define RUVO_EXTENSIONS_EXT_SCANNERS_H

#include <stdint.h>

#include "ruvo-oxa-export.h"

#ifdef __cplusplus
extern "C" {
#endif

RUVO_EXTENSIONS_EXPORT int32_t _ext_scan_at(int32_t (*scanner)(const unsigned char *),
                                            unsigned char *text, int32_t length, int32_t offset);
RUVO_EXTENSIONS_EXPORT int32_t _scan_table_start(const unsigned char *p);
RUVO_EXTENSIONS_EXPORT int32_t _scan_table_cell(const unsigned char *p);
RUVO_EXTENSIONS_EXPORT int32_t _scan_table_cell_end(const unsigned char *p);
RUVO_EXTENSIONS_EXPORT int32_t _scan_table_row_end(const unsigned char *p);

#ifdef __cplusplus
}

namespace ruvo {
// _scan_table_cell(p) for a text that ends at `end`, where a NUL stands; the
// bytes before `end` may be read in words. Sets *escaped_pipe when the match
// holds an escaped pipe and leaves it alone otherwise.
int32_t scan_table_cell_within(const unsigned char *p, const unsigned char *end,
                               bool *escaped_pipe);
}  // namespace ruvo
#endif

#endif
