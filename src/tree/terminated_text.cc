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

// Plans the moves of the spans in `moves`, which lie in [begin, end), to its
// front, in address order. A span moves only when it and its NUL end before
// the next span starts, so that no move overwrites text not yet moved; those
// that cannot go to `spans`, to be copied.
void plan_moves(std::vector<terminated_text::move> &moves, unsigned char *begin,
                unsigned char *end, std::vector<ruvo_chunk *> &spans) {
  // Mostly in order already: the text of inlines comes in the order of the
  // nodes, but for a link's URL and title, which come before its text.
  auto by_address = [](const terminated_text::move &a, const terminated_text::move &b) {
    return a.chunk->data < b.chunk->data;
  };
  if (!std::is_sorted(moves.begin(), moves.end(), by_address))
    std::sort(moves.begin(), moves.end(), by_address);
  size_t kept = 0;
  unsigned char *to = begin;
  for (size_t i = 0; i < moves.size(); ++i) {
    ruvo_chunk *c = moves[i].chunk;
    const unsigned char *limit = i + 1 == moves.size() ? end : moves[i + 1].chunk->data;
    if ((size_t)(limit - to) > (size_t)c->len) {
      moves[kept++] = {c, to};
      to += c->len + 1;
    } else {
      spans.push_back(c);
    }
  }
  moves.resize(kept);
}

// Copies the spans into `pool`, or a buffer of their own when they need more
// than a shared one holds.
void copy_spans(ruvo_mem *mem, const std::vector<ruvo_chunk *> &spans, terminated_text &pool,
                ruvo_llist **retained) {
  size_t total = 0;
  for (const ruvo_chunk *c : spans) total += (size_t)c->len + 1;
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

}  // namespace

void terminate_borrowed_text(ruvo_mem *mem, ruvo_node *block, terminated_text &pool,
                             ruvo_llist **retained) {
  std::vector<ruvo_chunk *> &spans = pool.spans;
  std::vector<terminated_text::move> &moves = pool.moves;
  spans.clear();
  moves.clear();
  unsigned char *begin, *end;
  own_text(block, &begin, &end);
  // Spans in the block's own text wait in `moves` until their moves are
  // planned; the others are copied.
  bool movable = begin != end;
  auto take = [&](ruvo_chunk *c) {
    if (c->alloc || c->len == 0) return;
    if (c->data >= begin && c->data + c->len < end)
      moves.push_back({c, nullptr});
    else
      spans.push_back(c);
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
        if (!is_host_type(node->type) && payload_points_into(node, begin, end)) movable = false;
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
  if (movable) {
    plan_moves(moves, begin, end, spans);
  } else {
    for (const terminated_text::move &m : moves) spans.push_back(m.chunk);
    moves.clear();
  }
  // The copies first: they read text that the moves may overwrite.
  copy_spans(mem, spans, pool, retained);
  for (const terminated_text::move &m : moves) {
    memmove(m.to, m.chunk->data, (size_t)m.chunk->len);
    m.to[m.chunk->len] = 0;
    m.chunk->data = m.to;
  }
}

}  // namespace ruvo
