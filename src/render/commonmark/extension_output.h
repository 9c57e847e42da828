// Extension output in the CommonMark writer. An extension's hook writes its
// own syntax; what it wrote may need mending where it meets the output
// around it (runs that would join, fences at a line start), and some
// extension spans can only be written as the HTML tags of their extension.
// The writer knows an extension only by what it declared on its record.
#ifndef RUVO_RENDER_COMMONMARK_EXTENSION_OUTPUT_H
#define RUVO_RENDER_COMMONMARK_EXTENSION_OUTPUT_H

#include "render/commonmark/shared.h"

namespace ruvo::cm {

// Called before an extension's hook; true when it wrote the event itself.
bool write_extension(text_renderer *tr, ruvo_node *node, ruvo_event_type ev);

// Called after an extension's hook wrote the output of one event, from
// `start` in the buffer on.
void extension_written(text_renderer *tr, ruvo_node *node, ruvo_event_type ev,
                       ruvo_bufsize_t start);

// Called before a character reference is written from `at` on; returns how
// far the bytes from `at` on moved (see extension_output.cc).
ruvo_bufsize_t tag_fresh_span(text_renderer *tr, cm_state &st, ruvo_bufsize_t at);

}  // namespace ruvo::cm

#endif
