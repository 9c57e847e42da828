// Raw HTML as Markdown reads it: open and closing tags, comments,
// processing instructions, declarations and CDATA sections. The inline
// parser reads raw HTML with it, and the HTML renderer's allowlist filter
// takes raw HTML apart with it, names and attributes included.
#ifndef RUVO_SYNTAX_HTML_TAG_TOKENIZER_H
#define RUVO_SYNTAX_HTML_TAG_TOKENIZER_H

#include <stdint.h>

#include <vector>

#include "ruvo-oxa-extension.h"

namespace ruvo {

// Spaces and tabs, at most one line ending, spaces and tabs: the space
// between attributes, and in link destinations and titles.
inline ruvo_bufsize_t skip_spaces_and_line_ending(const uint8_t *data, ruvo_bufsize_t len,
                                                  ruvo_bufsize_t pos) {
  while (pos < len && (data[pos] == ' ' || data[pos] == '\t')) pos++;
  if (pos < len && data[pos] == '\r') {
    pos++;
    if (pos < len && data[pos] == '\n') pos++;
  } else if (pos < len && data[pos] == '\n') {
    pos++;
  }
  while (pos < len && (data[pos] == ' ' || data[pos] == '\t')) pos++;
  return pos;
}

enum class html_markup : uint8_t {
  none,  // the '<' begins no markup
  open_tag,
  closing_tag,
  comment,
  processing_instruction,
  declaration,
  cdata,
};

// Where searches for a terminator failed: one that failed from fail[k]
// fails from any later offset too, so unterminated constructs cost one scan
// however many '<' come before them. Valid for one text.
struct html_scan_memo {
  ruvo_bufsize_t fail[6];
  void reset() {
    for (ruvo_bufsize_t &f : fail) f = INT32_MAX;
  }
};

// Offsets into the scanned text. A valueless attribute has value ==
// value_end == name_end.
struct html_attribute {
  ruvo_bufsize_t name, name_end;
  ruvo_bufsize_t value, value_end;  // inside the quotes, when quoted
  bool has_value;
};

// What an open or closing tag holds.
struct html_tag {
  ruvo_bufsize_t name, name_end;
  bool self_closing;
  std::vector<html_attribute> attributes;
};

// The markup that the '<' at data[lt] begins, with *end set to the offset
// just past it. When a comment, processing instruction, declaration or
// CDATA section begins there but has no terminator, its kind is returned
// with *end = -1; a malformed tag gives none. With `tag`, an open or closing
// tag's name, attributes and slash are put there.
html_markup scan_html_markup(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t lt,
                             html_scan_memo *memo, html_tag *tag, ruvo_bufsize_t *end);

// The closing tag `</name>` (name in lower case, matched in any case) at or
// after `from`: its offset, with *end just past it; -1 when there is none.
ruvo_bufsize_t find_html_closing_tag(const uint8_t *data, ruvo_bufsize_t len,
                                     ruvo_bufsize_t from, const char *name,
                                     ruvo_bufsize_t *end);

// Whether the `len` bytes at `s` are a tag name (a letter, then letters,
// digits and '-') or an attribute name (a letter, '_' or ':', then those,
// digits, '.' and '-').
bool is_html_tag_name(const uint8_t *s, size_t len);
bool is_html_attribute_name(const uint8_t *s, size_t len);

// Splits a text (an HTML block, an inline piece) into runs of text and
// markup. A comment, processing instruction, declaration or CDATA section
// without its terminator runs to the end of the text, as it would in a
// browser that met the text alone.
class html_tokenizer {
 public:
  // `tag` receives what each tag holds; it is the caller's, so that its
  // room is kept from one text to the next.
  html_tokenizer(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t from, html_tag *tag);

  // The next token, from `start` to `end`: markup, or text (kind none) up
  // to the next markup. False at the end of the text. After an open or
  // closing tag, the caller's html_tag tells what it holds.
  bool next(html_markup *kind, ruvo_bufsize_t *start, ruvo_bufsize_t *end);
  // Goes on from `pos` (past a run that the caller consumed itself).
  void skip_to(ruvo_bufsize_t pos) {
    pos_ = pos;
    pending_ = html_markup::none;
  }

 private:
  const uint8_t *data_;
  ruvo_bufsize_t len_, pos_;
  html_scan_memo memo_;
  html_tag *tag_;
  // Markup found after a run of text, handed out next.
  html_markup pending_;
  ruvo_bufsize_t pending_end_;
};

}  // namespace ruvo

#endif
