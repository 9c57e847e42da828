// Text that a parsed block's inlines borrow from the block's content is
// copied, each span followed by a NUL, into buffers of the document, so
// that the getters can hand it out as C strings without writing to the tree
// and any number of threads may read one finished document at a time.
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

}  // namespace

void terminate_borrowed_text(ruvo_mem *mem, ruvo_node *block, terminated_text &pool,
                             ruvo_llist **retained) {
  std::vector<ruvo_chunk *> &spans = pool.spans;
  spans.clear();
  size_t total = 0;
  auto take = [&](ruvo_chunk *c) {
    if (c->alloc || c->len == 0) return;
    spans.push_back(c);
    total += (size_t)c->len + 1;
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
        take(&node->as.link.url);
        take(&node->as.link.title);
        break;
      default:
        break;
    }
    if (node->first_child) {
      node = node->first_child;
      continue;
    }
    while (node->next == nullptr) {
      node = node->parent;
      if (node == block) break;
    }
    node = node == block ? nullptr : node->next;
  }
  if (total == 0) return;
  // Blocks share buffers of a fixed size, which spares an allocation for
  // each; one that holds more gets one of its own.
  unsigned char *at = pool.at;
  if (total > (size_t)(pool.end - pool.at)) {
    const size_t size = total > terminated_text::kShared ? total : terminated_text::kShared;
    at = kept_buffer(mem, size, retained);
    if (size == terminated_text::kShared) {
      pool.at = at + total;
      pool.end = at + size;
    }
  } else {
    pool.at += total;
  }
  for (ruvo_chunk *c : spans) {
    memcpy(at, c->data, (size_t)c->len);
    c->data = at;
    at += c->len;
    *at++ = 0;
  }
}

}  // namespace ruvo
