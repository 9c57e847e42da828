// Line-start protection of the CommonMark writer: raw HTML that a line
// begins with could be read as the start of an HTML block, and an HTML
// block without its end condition runs on past its last line.
#ifndef RUVO_RENDER_COMMONMARK_LINE_START_H
#define RUVO_RENDER_COMMONMARK_LINE_START_H

#include "render/text_renderer.h"

namespace ruvo::cm {

// Whether raw HTML at the start of a line would begin an HTML block that
// may interrupt a paragraph.
bool html_starts_block(const ruvo_chunk &html);

// Whether an HTML block of the kinds that end only at their end condition
// (<script>, <pre>, <style>, <textarea>, comments, processing
// instructions, declarations, CDATA) holds no end condition.
bool html_block_left_open(const ruvo_chunk &html);

// Called before the first line of a paragraph or setext heading; returns
// whether its first node, raw HTML, must move to the next line (see
// line_start.cc).
bool guard_leading_tag(text_renderer *tr, ruvo_node *block);

}  // namespace ruvo::cm

#endif
