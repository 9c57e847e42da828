// Link reference definitions: a map from normalised label to URL and title.
#ifndef RUVO_CORE_REFERENCES_H
#define RUVO_CORE_REFERENCES_H

#include "ruvo-oxa-extension.h"

namespace ruvo {

struct reference {
  reference *next;     // hash-bucket chain
  unsigned char *label;  // normalised: case-folded, white space collapsed, trimmed
  ruvo_bufsize_t label_len;
  ruvo_chunk url;       // owned
  ruvo_chunk title;     // owned
  uint32_t hash;
};

struct refmap;

refmap *refmap_new(ruvo_mem *mem);
void refmap_free(refmap *map);
// Adds a definition; `label` is the text between the brackets. The first
// definition of a label wins. `url` and `title` are raw (still escaped) and
// are cleaned up here. Labels that normalise to nothing are ignored.
void refmap_create(refmap *map, const ruvo_chunk *label, const ruvo_chunk *url,
                   const ruvo_chunk *title);
// The definition of `label`, or NULL.
const reference *refmap_lookup(refmap *map, const ruvo_chunk *label);

// Link destinations and titles as written (raw, between their delimiters
// for titles / without '<' '>' for destinations they are stripped here):
// backslash escapes and entity references decoded, into an owned chunk.
ruvo_chunk clean_url(ruvo_mem *mem, const ruvo_chunk *url);
ruvo_chunk clean_title(ruvo_mem *mem, const ruvo_chunk *title);

// Bytes that reference links may still copy from definitions. Every
// resolved reference charges the length of its URL and title; once the
// budget is spent, references are left as literal text, which keeps the
// output linear in the input.
int64_t refmap_budget(const refmap *map);
void refmap_charge(refmap *map, int64_t bytes);
void refmap_set_budget(refmap *map, int64_t bytes);

}  // namespace ruvo

#endif
