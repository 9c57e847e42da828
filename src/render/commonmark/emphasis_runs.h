// Emphasis in the CommonMark writer: the delimiter character of each node
// (alternating with depth, or as planned, see emphasis_plan.h), and the
// character references beside runs that must open or close where the tree
// says.
#ifndef RUVO_RENDER_COMMONMARK_EMPHASIS_RUNS_H
#define RUVO_RENDER_COMMONMARK_EMPHASIS_RUNS_H

#include "render/commonmark/shared.h"

namespace ruvo::cm {

// Writes the opening (`entering`) or closing run of an emphasis node.
void write_emphasis(text_renderer *tr, ruvo_node *node, bool entering);

// Rewrites the letter (any character of the word class) that ends at `pos`
// in the output as a character reference, which is punctuation. When that
// letter was the first after an opening run, the run now stands before
// punctuation and needs the same for the letter before it.
void reference_before(text_renderer *tr, cm_state &st, ruvo_bufsize_t pos);

}  // namespace ruvo::cm

#endif
