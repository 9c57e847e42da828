/*
 * Tells the writer's parts what stands next to a node in the output. Looking back reads the buffer
 * already written; looking ahead reads the node tree, because that output does not exist yet. The
 * answers steer escaping and the choice of character references beside delimiter runs.
 */
#include "render/commonmark/shared.h"

#include <stdio.h>

namespace ruvo::cm {

void write_entity(text_renderer *tr, int32_t c) {
  // Any int32_t fits: the longest, -2147483648, makes 14 characters and the terminating null.
  char tmp[16];
  int n = snprintf(tmp, sizeof tmp, "&#%d;", (int)c);
  tr->write(tmp, (size_t)n);
}

// `n` must be `root` or lie below it, as the climb stops nowhere else. Testing for `root` before
// looking at siblings keeps the walk inside the subtree.
ruvo_node *next_within(ruvo_node *n, ruvo_node *root) {
  if (n->first_child) return n->first_child;
  while (n != root) {
    if (n->next) return n->next;
    n = n->parent;
  }
  return nullptr;
}

unsigned char byte_after(ruvo_node *node) {
  ruvo_node *next = node->next;
  if (next == nullptr) {
    ruvo_node *p = node->parent;
    if (p == nullptr) return 0;
    switch (p->type) {
      case RUVO_NODE_LINK:
      case RUVO_NODE_IMAGE: return ']';
      case RUVO_NODE_EMPH:
      case RUVO_NODE_STRONG: return '*';
      // An extension's closing syntax is not known here; any other parent ends its line.
      default: return p->extension ? 0 : '\n';
    }
  }
  if (next->extension) return 0;
  switch (next->type) {
    case RUVO_NODE_TEXT: return next->as.literal.len ? next->as.literal.data[0] : 0;
    case RUVO_NODE_LINK: return '[';
    case RUVO_NODE_IMAGE: return '!';
    case RUVO_NODE_EMPH:
    case RUVO_NODE_STRONG: return '*';
    case RUVO_NODE_CODE: return '`';
    case RUVO_NODE_HTML_INLINE: return '<';
    case RUVO_NODE_SOFTBREAK:
    case RUVO_NODE_LINEBREAK: return '\n';
    default: return 0;
  }
}

char_class first_class(const ruvo_node *n, char_class after) {
  while (n && n->type == RUVO_NODE_TEXT && !n->extension && n->as.literal.len == 0) n = n->next;
  if (n == nullptr) return after;
  if (n->type == RUVO_NODE_TEXT && !n->extension)
    return class_of(utf8_char_at(n->as.literal.data, n->as.literal.len, 0));
  if (n->type == RUVO_NODE_SOFTBREAK) return kSpace;
  return kPunct;  // a delimiter, a backslash, '[', '!', '<', '`' or an extension's syntax
}

char_class class_after_children(const ruvo_node *parent) {
  if (parent == nullptr) return kSpace;
  if (is_emphasis(parent) || parent->type == RUVO_NODE_LINK || parent->type == RUVO_NODE_IMAGE ||
      (parent->extension && RUVO_NODE_TYPE_IS_INLINE(parent->type)))
    return kPunct;
  return kSpace;
}

unsigned char byte_before(const text_renderer *tr) {
  unsigned char b = tr->r.need_cr ? '\n' : tr->last_byte();
  if (b != '*' && b != '_') return b;
  ruvo_bufsize_t backslashes = 0;
  // An odd count escapes the character: `\*` gives the backslash, but in `\\*` the backslashes
  // pair up and '*' is returned.
  for (ruvo_bufsize_t i = tr->buffer.size - 1; i > 0 && tr->buffer.ptr[i - 1] == '\\'; i--)
    backslashes++;
  return backslashes % 2 ? '\\' : b;
}

int32_t last_char(const text_renderer *tr) {
  // A line end still pending is not in the buffer yet, but counts as written.
  if (tr->r.need_cr || tr->lines_ended || tr->buffer.size == 0) return '\n';
  return utf8_char_before(tr->buffer.ptr, tr->buffer.size);
}

bool link_at_edge(const ruvo_node *n, bool first) {
  bool crossed = false;
  while (n && (n->type == RUVO_NODE_EMPH || n->type == RUVO_NODE_STRONG ||
               (n->extension && RUVO_NODE_TYPE_IS_INLINE(n->type) && n->first_child))) {
    n = first ? n->first_child : n->last_child;
    while (n && n->type == RUVO_NODE_TEXT && !n->extension && n->as.literal.len == 0)
      n = first ? n->next : n->prev;
    crossed = true;
  }
  // A bare link gives false: without a node crossed, no delimiter run touches it.
  return crossed && n && n->type == RUVO_NODE_LINK;
}

}  // namespace ruvo::cm
