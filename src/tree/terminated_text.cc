// Text that a parsed block's inlines borrow is rewritten, each span
// followed by a NUL, so that the getters can hand it out as C strings
// without writing to the tree and any number of threads may read one
// finished document at a time. Spans in the block's own text move to its
// front, in the buffer that the document keeps anyway; the others, and
// spans with too little room between them, are copied into buffers of the
// document.
#include <algorithm>

#include "core/chunk.h"
#include "core/memory.h"
#include "tree/node_internal.h"

namespace ruvo {

namespace {

// A buffer of `size` bytes that the document keeps: its arena, or the
// `retained` list, whose item is made before the buffer is handed out, so
// that a failure leaves nothing unowned. Every byte is written later: none
// is zeroed.
unsigned char *kept_buffer(ruvo_mem *mem, size_t size, ruvo_llist **retained) {
  unsigned char *buf = (unsigned char *)mem_realloc(mem, nullptr, size);
  if (arena_keeps(mem, buf)) return buf;
  ruvo_llist *item;
  try {
    item = (ruvo_llist *)mem_calloc(mem, 1, sizeof(ruvo_llist));
  } catch (...) {
    mem->free(buf);
    throw;
  }
  item->data = buf;
  item->next = *retained;
  *retained = item;
  return buf;
}

// The block's own text: its content buffer, or the string content of a
// short record; empty when it has none.
void own_text(ruvo_node *block, unsigned char **begin, unsigned char **end) {
  unsigned char *text = nullptr;
  size_t capacity = 0;
  if (node_is_short(block)) {
    text = short_string_content(block);
    if (text) capacity = strlen((const char *)text) + 1;
  } else if (block->content.asize > 0) {
    text = block->content.ptr;
    capacity = (size_t)block->content.asize;
  }
  *begin = text;
  *end = text + capacity;
}

// Whether a word of the payload of `node`, an extension's node, whose
// payload the host cannot read, points into [begin, end): then the
// extension may hold the block's text, and none of it may move.
bool payload_points_into(const ruvo_node *node, const unsigned char *begin,
                         const unsigned char *end) {
  const unsigned char *const *words = reinterpret_cast<const unsigned char *const *>(&node->as);
  for (size_t i = 0; i < sizeof node->as / sizeof *words; ++i)
    if (words[i] >= begin && words[i] < end) return true;
  return false;
}

// Copies the span into `pool`, or a buffer of its own when it needs more
// than a shared one holds.
void copy_span(ruvo_mem *mem, ruvo_chunk *c, terminated_text &pool, ruvo_llist **retained) {
  const size_t size = (size_t)c->len + 1;
  unsigned char *at = pool.at;
  if (size > (size_t)(pool.end - pool.at)) {
    // Blocks share buffers of a fixed size, which spares an allocation for
    // each; a span that needs more gets one of its own.
    if (size > terminated_text::kShared) {
      at = kept_buffer(mem, size, retained);
    } else {
      at = kept_buffer(mem, terminated_text::kShared, retained);
      pool.at = at + size;
      pool.end = at + terminated_text::kShared;
    }
  } else {
    pool.at += size;
  }
  memcpy(at, c->data, (size_t)c->len);
  at[c->len] = 0;
  c->data = at;
}

}  // namespace

void terminate_borrowed_text(ruvo_mem *mem, ruvo_node *block, terminated_text &pool,
                             ruvo_llist **retained) {
  unsigned char *begin, *end;
  own_text(block, &begin, &end);
  // Most blocks are one text node from the front of their own text: it
  // stays where it is, followed by its NUL.
  const ruvo_node *only = block->first_child;
  if (only && only == block->last_child && only->type == RUVO_NODE_TEXT) {
    const ruvo_chunk &c = only->as.literal;
    if (!c.alloc && c.len > 0 && c.data == begin && c.data + c.len < end) {
      begin[c.len] = 0;
      return;
    }
  }
  std::vector<ruvo_chunk *> &spans = pool.spans;
  spans.clear();
  // Spans in the block's own text wait in `spans` to move to its front;
  // the others are copied at once, as no move reaches them.
  bool movable = begin != end;
  bool in_order = true;
  const unsigned char *last = begin;
  auto take = [&](ruvo_chunk *c) {
    if (c->alloc || c->len == 0) return;
    if (c->data >= begin && c->data + c->len < end) {
      in_order &= c->data >= last;
      last = c->data;
      spans.push_back(c);
    } else {
      copy_span(mem, c, pool, retained);
    }
  };
  // A link's URL and title follow its text in the input: taken when the
  // walk leaves the link, they keep the spans in address order.
  auto leave = [&](ruvo_node *node) {
    if (node->type == RUVO_NODE_LINK || node->type == RUVO_NODE_IMAGE) {
      take(&node->as.link.url);
      take(&node->as.link.title);
    }
  };
  // Depth first through the block's descendants.
  for (ruvo_node *node = block->first_child; node;) {
    switch (node->type) {
      case RUVO_NODE_TEXT:
      case RUVO_NODE_CODE:
      case RUVO_NODE_HTML_INLINE:
        take(&node->as.literal);
        break;
      case RUVO_NODE_LINK:
      case RUVO_NODE_IMAGE:
        break;
      default:
        if (!is_host_type(node->type) && payload_points_into(node, begin, end)) movable = false;
        break;
    }
    if (node->first_child) {
      node = node->first_child;
      continue;
    }
    leave(node);
    while (node->next == nullptr) {
      node = node->parent;
      if (node == block) break;
      leave(node);
    }
    node = node == block ? nullptr : node->next;
  }
  if (!movable) {
    for (ruvo_chunk *c : spans) copy_span(mem, c, pool, retained);
    return;
  }
  if (!in_order) {
    std::sort(spans.begin(), spans.end(),
              [](const ruvo_chunk *a, const ruvo_chunk *b) { return a->data < b->data; });
  }
  // In address order, each span moves to the front when it and its NUL end
  // before the next span starts, so that no move overwrites text not yet
  // moved or copied; the others are copied. No move reaches a span's bytes
  // before its turn: the front stays at or before the next span.
  unsigned char *to = begin;
  for (size_t i = 0; i < spans.size(); ++i) {
    ruvo_chunk *c = spans[i];
    const unsigned char *limit = i + 1 == spans.size() ? end : spans[i + 1]->data;
    if ((size_t)(limit - to) > (size_t)c->len) {
      if (to != c->data) memmove(to, c->data, (size_t)c->len);
      to[c->len] = 0;
      c->data = to;
      to += c->len + 1;
    } else {
      copy_span(mem, c, pool, retained);
    }
  }
}

}  // namespace ruvo
