// Every delimiter-row line offered while a paragraph is open needs the cell
// count of the paragraph's whole content. Splitting it afresh each time
// costs the square of the paragraph's length over a run of such lines, so
// the split of the content's complete lines is remembered between calls and
// only the lines added since are scanned. No split match crosses a line
// feed, so a split stopped after one goes on exactly as an uninterrupted one.
//
// The memo lives on the parser, for the one paragraph a parser has open at
// a time. The paragraph it covers carries kHeaderCountFlag: a node
// allocated later at the same address starts without it, so a stale memo
// is never taken for a new paragraph.
#include "table_header_count.h"

#include <string.h>

#include "table_row.h"

namespace ruvo {
namespace {

struct header_memo {
  const ruvo_node *paragraph;  // null: none
  split_cursor cursor;         // stopped just past a line feed
  int32_t nul_checked;         // bytes known to hold no NUL
  int32_t text_length;         // where a NUL ends the text; -1: none seen
};

void free_memo(ruvo_syntax_extension *, void *memo) {
  ruvo_get_default_mem_allocator()->free(memo);
}

// The parser's memo; made on first use, so that it outlives the parser's
// documents.
header_memo *parser_memo(ruvo_syntax_extension *self, ruvo_parser *parser) {
  auto *memo = (header_memo *)ruvo_parser_get_extension_state(parser, self);
  if (memo == nullptr) {
    memo = (header_memo *)ruvo_mem_calloc(ruvo_get_default_mem_allocator(), 1, sizeof(header_memo));
    ruvo_parser_set_extension_state(parser, self, memo, free_memo);
  }
  return memo;
}

header_memo *memo_for(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *paragraph) {
  header_memo *memo = parser_memo(self, parser);
  int32_t size = paragraph->content.size;
  if (memo->paragraph == paragraph && (paragraph->flags & kHeaderCountFlag) &&
      memo->cursor.position <= size && memo->nul_checked <= size && memo->text_length <= size)
    return memo;
  *memo = header_memo{paragraph, split_cursor{}, 0, -1};
  paragraph->flags |= kHeaderCountFlag;
  return memo;
}

}  // namespace

header_count paragraph_header_count(ruvo_syntax_extension *self, ruvo_parser *parser,
                                   ruvo_node *paragraph) {
  header_memo *memo = memo_for(self, parser, paragraph);
  unsigned char *text = paragraph->content.ptr;
  int32_t size = paragraph->content.size;
  if (memo->text_length < 0) {
    const void *nul = memchr(text + memo->nul_checked, 0, (size_t)(size - memo->nul_checked));
    if (nul)
      memo->text_length = (int32_t)((const unsigned char *)nul - text);
    else
      memo->nul_checked = size;
  }
  int32_t length = memo->text_length < 0 ? size : memo->text_length;
  int32_t lines_end = length;
  while (lines_end > memo->cursor.position && text[lines_end - 1] != '\n') --lines_end;
  if (lines_end > memo->cursor.position) split_count(text, length, lines_end, &memo->cursor);
  split_cursor rest = memo->cursor;
  split_count(text, length, length, &rest);
  return header_count{rest.failed ? 0 : rest.cells, length};
}

void forget_header_count(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *paragraph) {
  if (auto *memo = (header_memo *)ruvo_parser_get_extension_state(parser, self))
    if (memo->paragraph == paragraph) memo->paragraph = nullptr;
  paragraph->flags &= (uint16_t)~kHeaderCountFlag;
}

}  // namespace ruvo
