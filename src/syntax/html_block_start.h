// Where HTML blocks begin and end: the seven start conditions and the end
// conditions of kinds 1 to 5 (kinds 6 and 7 end before a blank line). The
// block parser reads lines with them and the CommonMark writer asks them
// whether raw HTML it writes would start or keep open a block.
#ifndef RUVO_SYNTAX_HTML_BLOCK_START_H
#define RUVO_SYNTAX_HTML_BLOCK_START_H

namespace ruvo {

// The kind (1 to 7) of HTML block that a line whose text runs from `s` (a
// '<') to `end` starts, or 0. A line end at or before `end` ends the line
// too. Kind 7 only when `allow_kind7` (it cannot interrupt a paragraph).
int html_block_start(const unsigned char *s, const unsigned char *end, bool allow_kind7);

// Whether the text from `s` to `end` holds the end condition of a block of
// `kind` (1 to 5).
bool html_block_end_condition(int kind, const unsigned char *s, const unsigned char *end);

}  // namespace ruvo

#endif
