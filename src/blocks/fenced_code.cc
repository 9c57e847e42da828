// Fenced code blocks: a run of three or more '`' or '~' with an info string,
// closed by a run of the same byte at least as long, with nothing after it.
#include <string.h>

#include "blocks/block_rules.h"
#include "core/chunk.h"
#include "core/html_escape.h"
#include "tree/node_internal.h"

namespace ruvo {

namespace {

// The info string with backslash escapes and entity references decoded.
ruvo_chunk decode_info(ruvo_mem *mem, const unsigned char *s, ruvo_bufsize_t len) {
  ruvo_strbuf out = RUVO_BUF_INIT(mem);
  ruvo_strbuf_grow(&out, len);
  ruvo_bufsize_t i = 0;
  while (i < len) {
    // Plain bytes are copied in runs; only a backslash or '&' stops the copy to be decoded.
    ruvo_bufsize_t run = i;
    while (run < len && s[run] != '\\' && s[run] != '&') run++;
    ruvo_strbuf_put(&out, s + i, run - i);
    if (run == len) break;
    i = run;
    if (s[i] == '\\') {
      // Only punctuation can be escaped: "\*" gives "*", while "\n" keeps its backslash and the
      // 'n' goes out with the next run. A backslash at the very end stays too.
      if (i + 1 < len && is_punct(s[i + 1])) {
        ruvo_strbuf_putc(&out, s[i + 1]);
        i += 2;
      } else {
        ruvo_strbuf_putc(&out, '\\');
        i++;
      }
    } else {
      // The call gets the text after the '&' and returns how many bytes it used, so "&amp;" moves
      // i by 1 + 4. Zero means no entity, and the '&' stays literal.
      ruvo_bufsize_t used = unescape_entity(&out, s + i + 1, len - i - 1);
      if (used) {
        i += 1 + used;
      } else {
        ruvo_strbuf_putc(&out, '&');
        i++;
      }
    }
  }
  return chunk_buf_detach(&out);
}

// The fence byte itself is not checked here, so this must only be asked at a '`' or '~'. Every
// rejection comes before add_child, which leaves the tree as it was.
ruvo_node *try_start(ruvo_parser_impl *p, ruvo_node *container) {
  const unsigned char *line = p->line;
  ruvo_bufsize_t start = p->first_nonspace;
  unsigned char fence = line[start];
  ruvo_bufsize_t i = start;
  while (line[i] == fence) i++;
  ruvo_bufsize_t length = i - start;
  if (length < 3) return nullptr;
  while (is_space_or_tab(line[i])) i++;
  ruvo_bufsize_t info_end = p->content_len;
  while (info_end > i && is_space_or_tab(line[info_end - 1])) info_end--;
  // A backtick in the info string means inline code, as in "```a```"; a tilde fence has no such
  // limit.
  if (fence == '`' && memchr(line + i, '`', (size_t)(info_end - i))) return nullptr;

  ruvo_node *node = add_child(p, container, RUVO_NODE_CODE_BLOCK, start + 1);
  ruvo_code *code = &node->as.code;
  code->fenced = 1;
  code->fence_char = fence;
  // The node's copy is capped: a run of 300 is kept as 255 here but as 300 in p->fence_length,
  // which continues() compares with.
  code->fence_length = length > 255 ? 255 : (uint8_t)length;
  code->fence_offset = (uint8_t)p->indent;
  code->info = decode_info(node_mem(node), line + i, info_end - i);
  p->fence_length = length;
  skip_to_line_end(p);
  return node;
}

match_result continues(ruvo_parser_impl *p, ruvo_node *node) {
  find_first_nonspace(p);
  const unsigned char *line = p->line;
  ruvo_code *code = &node->as.code;
  if (p->indent <= 3 && line[p->first_nonspace] == code->fence_char) {
    ruvo_bufsize_t i = p->first_nonspace;
    while (line[i] == code->fence_char) i++;
    // After an opening run of four, a line of three is content and a line of five closes the
    // block.
    if (i - p->first_nonspace >= p->fence_length) {
      ruvo_bufsize_t j = i;
      while (is_space_or_tab(line[j])) j++;
      // Text after the run, as in "``` x", makes the line content.
      if (is_line_end(line[j])) {
        node->end_line = p->line_number;
        node->end_column = p->content_len;
        return match_result::line_done;
      }
    }
  }
  // The fence's own indentation is removed from the content lines.
  for (int strip = code->fence_offset; strip > 0 && is_space_or_tab(line[p->offset]); strip--)
    advance_offset(p, 1, true);
  return match_result::yes;
}

void add_line(ruvo_parser_impl *p, ruvo_node *node) {
  if (node->start_line == p->line_number) return;  // the opening fence: the info string only
  add_rest_of_line(p, node);
}

// The collected content becomes the literal only now, once no more lines can be added.
void close(ruvo_parser_impl *, ruvo_node *node) {
  node->as.code.literal = chunk_buf_detach(&node->content);
}

}  // namespace

const block_rule fenced_code_rule = {try_start, continues, add_line, close};

}  // namespace ruvo
