// Link reference definitions at the start of a paragraph's text:
// [label]: destination "optional title"
#include "core/chars.h"
#include "inlines/inline_parser.h"
#include "inlines/inlines.h"

namespace ruvo {

namespace {

// Offset after the line ending that ends the line at `i` when only spaces
// and tabs remain on it; -1 otherwise.
ruvo_bufsize_t end_of_blank_rest(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t i) {
  while (i < len && is_space_or_tab(data[i])) i++;
  if (i >= len) return len;
  if (data[i] == '\r') return i + 1 < len && data[i + 1] == '\n' ? i + 2 : i + 1;
  if (data[i] == '\n') return i + 1;
  return -1;
}

}  // namespace

ruvo_bufsize_t parse_reference_inline(const ruvo_chunk *input, refmap *map) {
  const uint8_t *data = input->data;
  ruvo_bufsize_t len = input->len;
  ruvo_bufsize_t label_end = scan_link_label(data, len, 0);
  if (label_end < 0 || label_end >= len || data[label_end] != ':') return 0;
  bool blank = true;
  for (ruvo_bufsize_t i = 1; i < label_end - 1 && blank; i++) blank = is_space(data[i]);
  if (blank) return 0;

  ruvo_bufsize_t dest = skip_spaces_and_line_ending(data, len, label_end + 1);
  bool decode;
  ruvo_bufsize_t dest_end = scan_link_destination(data, len, dest, &decode);
  if (dest_end <= dest) return 0;  // a plain destination may not be empty here

  ruvo_chunk title = {nullptr, 0, 0};
  ruvo_bufsize_t end = -1;
  ruvo_bufsize_t title_start = skip_spaces_and_line_ending(data, len, dest_end);
  if (title_start > dest_end) {
    ruvo_bufsize_t title_end = scan_link_title(data, len, title_start);
    if (title_end >= 0) {
      end = end_of_blank_rest(data, len, title_end);
      if (end >= 0)
        title = ruvo_chunk{(unsigned char *)data + title_start, title_end - title_start, 0};
    }
  }
  // Without a valid title the destination must end its line.
  if (end < 0) end = end_of_blank_rest(data, len, dest_end);
  if (end < 0) return 0;

  ruvo_chunk label = {(unsigned char *)data + 1, label_end - 2, 0};
  ruvo_chunk url = {(unsigned char *)data + dest, dest_end - dest, 0};
  refmap_create(map, &label, &url, &title);
  return end;
}

}  // namespace ruvo
