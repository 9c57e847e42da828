// Inside the block parser: the line loop's calls for the constructs, and the
// rule of each construct the loop dispatches to.
#ifndef RUVO_BLOCKS_BLOCK_RULES_H
#define RUVO_BLOCKS_BLOCK_RULES_H

#include "blocks/parser_internal.h"
#include "core/chars.h"

namespace ruvo {

enum class match_result : uint8_t {
  no,
  yes,
  line_done,  // the block ended with this line, which needs nothing more
};

struct block_rule {
  // Opens the construct when the line starts it at its first non-space byte
  // (for indented code: when that byte is 4 or more columns in). Returns the
  // new container, or nullptr.
  ruvo_node *(*try_start)(ruvo_parser_impl *p, ruvo_node *container);
  // Whether the open block continues on this line; consumes its markers.
  match_result (*continues)(ruvo_parser_impl *p, ruvo_node *node);
  // Takes the rest of the line (nullptr: the block takes no text lines).
  void (*add_line)(ruvo_parser_impl *p, ruvo_node *node);
  // Completes the block once it is closed (nullptr: nothing to do).
  void (*close)(ruvo_parser_impl *p, ruvo_node *node);
};

// Host-internal flag of items: a block has been added to the item. A blank
// line continues an item with content, and the content may have gone again
// (a paragraph of only link reference definitions is removed).
constexpr uint16_t kItemHadChild = 1 << 3;
static_assert((kItemHadChild & ~RUVO_NODE_FLAGS_HOST) == 0, "one of the host's bits");

inline bool item_has_content(const ruvo_node *item) {
  return item->first_child != nullptr || (item->flags & kItemHadChild);
}

extern const block_rule block_quote_rule;
extern const block_rule list_rule;  // lists and items
extern const block_rule heading_rule;
extern const block_rule thematic_break_rule;
extern const block_rule fenced_code_rule;
extern const block_rule indented_code_rule;
extern const block_rule html_block_rule;
extern const block_rule paragraph_rule;

// ---- line state (block_parser.cc) ----

// Updates first_nonspace, first_nonspace_column, indent and blank for the
// current offset.
void scan_first_nonspace(ruvo_parser_impl *p);
inline void find_first_nonspace(ruvo_parser_impl *p) {
  if (p->column != p->indent_column) scan_first_nonspace(p);
}
// Moves the offset by `count` bytes, or by `count` columns (a tab may then be
// left partly consumed); never past the last byte of the line.
void advance_offset(ruvo_parser_impl *p, ruvo_bufsize_t count, bool columns);
// Moves the offset to the first non-space byte (find_first_nonspace has
// run for the current offset).
inline void skip_to_first_nonspace(ruvo_parser_impl *p) {
  p->offset = p->first_nonspace;
  p->column = p->first_nonspace_column;
  p->partially_consumed_tab = false;
}
// Moves the offset onto the line ending: the line is used up.
void skip_to_line_end(ruvo_parser_impl *p);
// Opens a block of `type` under `parent`, first closing the open blocks
// below `parent` and then each that cannot hold `type`; the new block becomes
// the deepest open one.
ruvo_node *add_child(ruvo_parser_impl *p, ruvo_node *parent, uint16_t type, int start_column);
// Closes the deepest open block.
void close_top(ruvo_parser_impl *p);
// Appends the rest of the line to the block's content, with the columns of
// a tab that container markers split as spaces.
void add_rest_of_line(ruvo_parser_impl *p, ruvo_node *node);

// ---- paragraph text shared with setext headings (paragraph.cc) ----

// Moves the link reference definitions at the start of the paragraph into
// the reference map and drops them (with their lines) from its content.
// Returns whether content remains.
bool paragraph_take_definitions(ruvo_parser_impl *p, ruvo_node *para);
// Stores the content line columns collected for the block.
void paragraph_store_line_columns(ruvo_parser_impl *p, ruvo_node *node);
// Gives back the room the block's content grew into beyond its size, once
// the content is complete.
void paragraph_fit_content(ruvo_node *node);

// ---- the document (block_parser.cc) ----

void parser_start_document(ruvo_parser_impl *p);
void parser_feed(ruvo_parser_impl *p, const unsigned char *buffer, size_t len);
// Ends the input and returns the document, which the parser no longer owns.
ruvo_node *parser_finish(ruvo_parser_impl *p);

}  // namespace ruvo

#endif
