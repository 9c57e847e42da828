// Code spans. Closing runs are looked up in a cache of the last run of each
// length seen, so that openers without a closer never rescan the text.
#include <string.h>

#include "core/chars.h"
#include "core/chunk.h"
#include "core/memory.h"
#include "inlines/inline_parser.h"

namespace ruvo {

namespace {

ruvo_bufsize_t run_length(const unsigned char *data, ruvo_bufsize_t len, ruvo_bufsize_t pos) {
  ruvo_bufsize_t end = pos;
  while (end < len && data[end] == '`') end++;
  return end - pos;
}

// Start of the next run of backticks at or after `pos` (len when none).
ruvo_bufsize_t next_run(const unsigned char *data, ruvo_bufsize_t len, ruvo_bufsize_t pos) {
  if (pos >= len) return len;
  const unsigned char *p = (const unsigned char *)memchr(data + pos, '`', (size_t)(len - pos));
  return p ? (ruvo_bufsize_t)(p - data) : len;
}

void remember_run(ruvo_inline_parser *s, ruvo_bufsize_t at, ruvo_bufsize_t n) {
  if (n >= s->backtick_capacity) {
    int32_t cap = s->backtick_capacity ? s->backtick_capacity : kLocalEntries;
    while (cap <= n) cap *= 2;
    if (cap > kLocalEntries)
      s->backtick_last = (int32_t *)grow_array(s, s->backtick_last, s->local_backticks,
                                               (size_t)s->backtick_capacity * sizeof(int32_t),
                                               (size_t)cap * sizeof(int32_t));
    for (int32_t i = s->backtick_capacity; i < cap; i++) s->backtick_last[i] = -1;
    s->backtick_capacity = cap;
  }
  s->backtick_last[n] = at;
}

// Start of the first run of exactly `n` backticks at or after `from`, or -1.
ruvo_bufsize_t find_closer(ruvo_inline_parser *s, ruvo_bufsize_t from, ruvo_bufsize_t n) {
  const unsigned char *data = s->input.data;
  ruvo_bufsize_t len = s->input.len;
  if (from < s->backtick_from) {
    // Only an extension moving the offset back gets here: start afresh.
    for (int32_t i = 0; i < s->backtick_capacity; i++) s->backtick_last[i] = -1;
    s->backtick_from = s->backtick_scanned = from;
  }
  ruvo_bufsize_t scan = from;
  if (from < s->backtick_scanned) {
    bool seen = n < s->backtick_capacity && s->backtick_last[n] >= from;
    if (!seen) {
      scan = s->backtick_scanned;
    } else {
      // The closer lies in the part already scanned; what is passed here
      // becomes the span's content, so it is not scanned twice in vain.
      for (ruvo_bufsize_t at = next_run(data, len, from);; at = next_run(data, len, at)) {
        ruvo_bufsize_t m = run_length(data, len, at);
        if (m == n) return at;
        at += m;
      }
    }
  } else if (s->backtick_scanned < from) {
    s->backtick_from = s->backtick_scanned = from;
  }
  for (ruvo_bufsize_t at = next_run(data, len, scan); at < len; at = next_run(data, len, at)) {
    ruvo_bufsize_t m = run_length(data, len, at);
    remember_run(s, at, m);
    s->backtick_scanned = at + m;
    if (m == n) return at;
    at += m;
  }
  s->backtick_scanned = len;
  return -1;
}

// Line endings become spaces; one space comes off each end when both ends
// have one and the content is not all spaces.
ruvo_chunk code_content(ruvo_inline_parser *s, ruvo_bufsize_t start, ruvo_bufsize_t end) {
  const unsigned char *data = s->input.data;
  ruvo_bufsize_t n = end - start;
  bool line_end = memchr(data + start, '\n', (size_t)n) || memchr(data + start, '\r', (size_t)n);
  ruvo_chunk c;
  if (!line_end) {
    c = ruvo_chunk{(unsigned char *)data + start, n, 0};
  } else {
    unsigned char *out = (unsigned char *)ruvo::mem_calloc(s->mem, (size_t)n + 1, 1);
    ruvo_bufsize_t k = 0;
    for (ruvo_bufsize_t i = start; i < end; i++) {
      unsigned char ch = data[i];
      if (ch == '\r' && i + 1 < end && data[i + 1] == '\n') i++;
      out[k++] = is_line_end(ch) ? ' ' : ch;
    }
    out[k] = 0;
    c = ruvo_chunk{out, k, 1};
  }
  if (c.len >= 2 && c.data[0] == ' ' && c.data[c.len - 1] == ' ') {
    bool all_spaces = true;
    for (ruvo_bufsize_t i = 1; i < c.len - 1 && all_spaces; i++) all_spaces = c.data[i] == ' ';
    if (!all_spaces) {
      if (c.alloc) {
        memmove(c.data, c.data + 1, (size_t)c.len - 2);
        c.data[c.len - 2] = 0;
      } else {
        c.data++;
      }
      c.len -= 2;
    }
  }
  return c;
}

}  // namespace

void handle_backticks(ruvo_inline_parser *s) {
  ruvo_bufsize_t start = s->pos;
  ruvo_bufsize_t n = run_length(s->input.data, s->input.len, start);
  ruvo_bufsize_t after = start + n;
  ruvo_bufsize_t closer = find_closer(s, after, n);
  if (closer < 0) {
    // The whole run is literal text; a shorter run inside it opens nothing.
    s->pos = after;
    return;
  }
  flush_text(s, start);
  ruvo_bufsize_t end = closer + n;
  ruvo_node *code = append_inline(s, RUVO_NODE_CODE, start, end);
  code->as.literal = code_content(s, after, closer);
  s->pos = end;
  s->text_start = end;
}

}  // namespace ruvo
