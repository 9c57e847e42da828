// Getters and setters of node fields and payloads.
#include <string.h>

#include "core/chunk.h"
#include "core/memory.h"
#include "registry/syntax_extension.h"
#include "tree/node_internal.h"
#include "tree/node_store.h"
#include "tree/side_data.h"

using namespace ruvo;

namespace {

// A finished document's borrowed text is NUL-terminated (see
// terminate_borrowed_text), so reading it writes nothing. Text borrowed
// without a terminator, which only a tree still being built holds (an
// extension's hook), gets an owned copy on first read, under the exclusive
// access that building has.
const char *chunk_cstr(ruvo_mem *mem, ruvo_chunk *c) {
  // An empty borrowed chunk is answered before `data` is looked at, so `data` may be null here. An
  // empty chunk that owns its buffer goes on to the next test.
  if (c->len == 0 && !c->alloc) return "";
  // The test reads one byte past the borrowed text, so that byte must be readable: for a borrowed
  // "abc" with len 3 it looks at data[3].
  if (c->alloc || c->data[c->len] == 0) return (const char *)c->data;
  *c = chunk_copy(mem, c->data, c->len);
  // The copy has replaced the chunk inside the node, so the pointer returned is the node's and the
  // caller must not free it.
  return (const char *)c->data;
}

// The getter and the setter of the literal both find their chunk here, so they accept the same
// types. Null covers a null node as well as a type without a literal, which lets both callers use
// node_mem(node) after one check.
ruvo_chunk *literal_of(ruvo_node *node) {
  if (node == nullptr) return nullptr;
  switch (node->type) {
    case RUVO_NODE_TEXT:
    case RUVO_NODE_CODE:
    case RUVO_NODE_HTML_INLINE:
    case RUVO_NODE_HTML_BLOCK:
      return &node->as.literal;
    case RUVO_NODE_CODE_BLOCK:
      return &node->as.code.literal;
    default:
      return nullptr;
  }
}

bool is_link_or_image(const ruvo_node *node) {
  return node && (node->type == RUVO_NODE_LINK || node->type == RUVO_NODE_IMAGE);
}

bool is_list(const ruvo_node *node) { return node && node->type == RUVO_NODE_LIST; }

bool is_code_block(const ruvo_node *node) { return node && node->type == RUVO_NODE_CODE_BLOCK; }

}  // namespace

extern "C" {

ruvo_node *ruvo_node_next(ruvo_node *node) { return node ? node->next : nullptr; }
ruvo_node *ruvo_node_previous(ruvo_node *node) { return node ? node->prev : nullptr; }
ruvo_node *ruvo_node_parent(ruvo_node *node) { return node ? node->parent : nullptr; }
ruvo_node *ruvo_node_first_child(ruvo_node *node) { return node ? node->first_child : nullptr; }
// Goes through node_last_child because a leaf record ends before its `last_child` field; the other
// links are present in every record size.
ruvo_node *ruvo_node_last_child(ruvo_node *node) { return node ? node_last_child(node) : nullptr; }

ruvo_mem *ruvo_node_get_mem(ruvo_node *node) { return node ? node_mem(node) : nullptr; }

void *ruvo_node_get_user_data(ruvo_node *node) { return node ? user_data_get(node) : nullptr; }

int ruvo_node_set_user_data(ruvo_node *node, void *user_data) {
  return call_guarded(0, [&] {
    if (node == nullptr) return 0;
    user_data_set(node, user_data);
    return 1;
  });
}

// Null means that the node has no literal at all, "" that it has an empty one. Reading can replace
// the chunk with an owned copy, so it is not a pure read while a tree is being built.
const char *ruvo_node_get_literal(ruvo_node *node) {
  ruvo_chunk *c = literal_of(node);
  return c ? chunk_cstr(node_mem(node), c) : nullptr;
}

int ruvo_node_set_literal(ruvo_node *node, const char *content) {
  return call_guarded(0, [&] {
    ruvo_chunk *c = literal_of(node);
    if (c == nullptr) return 0;
    chunk_set_cstr(node_mem(node), c, content);
    return 1;
  });
}

namespace {

// Gives a short or leaf record `text` (from node_mem(node), or null) for its
// string content, freeing the one it had.
void put_short_string_content(ruvo_node *node, unsigned char *text) {
  // Leaf is tested before anything else because a leaf record carries the short flag too, but not
  // the field that short_string_content uses.
  if (node_is_leaf(node)) {
    set_leaf_string_content(node, text);
    return;
  }
  // The old text is freed before the new one is stored, so `text` must not be the buffer that the
  // node already holds.
  if (unsigned char *old = short_string_content(node)) node_mem(node)->free(old);
  set_short_string_content(node, text);
}

}  // namespace

const char *ruvo_node_get_string_content(ruvo_node *node) {
  if (node == nullptr) return nullptr;
  // A short record ends where `content` would begin, so this test must come before any use of
  // node->content.
  if (node_is_short(node)) {
    const unsigned char *text =
        node_is_leaf(node) ? leaf_string_content(node) : short_string_content(node);
    return text ? (const char *)text : "";
  }
  return (const char *)node->content.ptr;
}

int ruvo_node_set_string_content(ruvo_node *node, const char *content) {
  return call_guarded(0, [&] {
    if (node == nullptr) return 0;
    if (node_is_short(node)) {
      // Copied before the old one goes, as `content` may point into it.
      unsigned char *fresh = nullptr;
      // Null and "" are both stored as no text, which the getter reports as "".
      if (content && *content) {
        size_t len = strlen(content);
        // One zeroed byte more than the text supplies the terminator: "abc" takes 4 bytes, of
        // which memcpy fills 3.
        fresh = (unsigned char *)ruvo::mem_calloc(node_mem(node), len + 1, 1);
        memcpy(fresh, content, len);
      }
      put_short_string_content(node, fresh);
      return 1;
    }
    // Built aside and swapped in, so `content` may point into the old buffer.
    ruvo_strbuf fresh = RUVO_BUF_INIT(node_mem(node));
    if (content) ruvo_strbuf_sets(&fresh, content);
    // After the swap `fresh` holds the node's former buffer, which is what the next line frees.
    ruvo_strbuf_swap(&node->content, &fresh);
    ruvo_strbuf_free(&fresh);
    return 1;
  });
}

// Moves the text of `buf` into the node, without copying where the record allows it. Once both
// arguments are non-null, `buf` is released on either path, even if the copy reports 0; with a
// null node it is left untouched and stays the caller's.
int ruvo_node_take_string_content(ruvo_node *node, ruvo_strbuf *buf) {
  return call_guarded(0, [&] {
    if (node == nullptr || buf == nullptr) return 0;
    // A leaf's string content is rare and lives beside the tree: copied.
    if (buf->mem != node_mem(node) || buf->asize == 0 || node_is_leaf(node)) {
      // Copying serves a buffer from another allocator, which the node could not free later with
      // its own, and one with no storage to hand over (asize 0).
      int set = ruvo_node_set_string_content(node, (const char *)buf->ptr);
      ruvo_strbuf_free(buf);
      return set;
    }
    if (node_is_short(node)) {
      // An empty text is kept as none, as ruvo_node_set_string_content keeps it.
      put_short_string_content(node, buf->size ? ruvo_strbuf_detach(buf) : nullptr);
    } else {
      ruvo_strbuf_swap(&node->content, buf);
    }
    // One call serves each case: after a swap it frees the node's old content, and for an empty
    // text on a short record the unused storage.
    ruvo_strbuf_free(buf);
    return 1;
  });
}

int ruvo_node_get_heading_level(ruvo_node *node) {
  return node && node->type == RUVO_NODE_HEADING ? node->as.heading.level : 0;
}

int ruvo_node_set_heading_level(ruvo_node *node, int level) {
  // A level out of range is refused, not clamped: 7 returns 0 and leaves the old level in place.
  if (node == nullptr || node->type != RUVO_NODE_HEADING || level < 1 || level > 6) return 0;
  node->as.heading.level = level;
  return 1;
}

ruvo_list_type ruvo_node_get_list_type(ruvo_node *node) {
  return is_list(node) ? node->as.list.list_type : RUVO_NO_LIST;
}

int ruvo_node_set_list_type(ruvo_node *node, ruvo_list_type type) {
  // RUVO_NO_LIST, the getter's answer for other nodes, cannot be set on a list.
  if (!is_list(node) || (type != RUVO_BULLET_LIST && type != RUVO_ORDERED_LIST)) return 0;
  node->as.list.list_type = type;
  return 1;
}

ruvo_delim_type ruvo_node_get_list_delim(ruvo_node *node) {
  return is_list(node) ? node->as.list.delimiter : RUVO_NO_DELIM;
}

int ruvo_node_set_list_delim(ruvo_node *node, ruvo_delim_type delim) {
  // The range test relies on the enum's order. RUVO_NO_DELIM is accepted, so reading it back does
  // not tell a list without a delimiter from a node that is no list.
  if (!is_list(node) || delim < RUVO_NO_DELIM || delim > RUVO_PAREN_DELIM) return 0;
  node->as.list.delimiter = delim;
  return 1;
}

int ruvo_node_get_list_start(ruvo_node *node) { return is_list(node) ? node->as.list.start : 0; }

int ruvo_node_set_list_start(ruvo_node *node, int start) {
  // Zero is a valid start, so a 0 from the getter does not prove that the node is no list.
  if (!is_list(node) || start < 0) return 0;
  node->as.list.start = start;
  return 1;
}

int ruvo_node_get_list_tight(ruvo_node *node) { return is_list(node) ? node->as.list.tight : 0; }

int ruvo_node_set_list_tight(ruvo_node *node, int tight) {
  if (!is_list(node)) return 0;
  // Stored as 0 or 1, whatever non-zero value is passed: 5 reads back as 1.
  node->as.list.tight = tight != 0;
  return 1;
}

const char *ruvo_node_get_fence_info(ruvo_node *node) {
  return is_code_block(node) ? chunk_cstr(node_mem(node), &node->as.code.info) : nullptr;
}

int ruvo_node_set_fence_info(ruvo_node *node, const char *info) {
  return call_guarded(0, [&] {
    if (!is_code_block(node)) return 0;
    chunk_set_cstr(node_mem(node), &node->as.code.info, info);
    return 1;
  });
}

const char *ruvo_node_get_url(ruvo_node *node) {
  return is_link_or_image(node) ? chunk_cstr(node_mem(node), &node->as.link.url) : nullptr;
}

int ruvo_node_set_url(ruvo_node *node, const char *url) {
  return call_guarded(0, [&] {
    // The type is checked before the payload is touched: a leaf record has room for a single
    // chunk, while a link's payload holds both a URL and a title.
    if (!is_link_or_image(node)) return 0;
    chunk_set_cstr(node_mem(node), &node->as.link.url, url);
    return 1;
  });
}

const char *ruvo_node_get_title(ruvo_node *node) {
  return is_link_or_image(node) ? chunk_cstr(node_mem(node), &node->as.link.title) : nullptr;
}

int ruvo_node_set_title(ruvo_node *node, const char *title) {
  return call_guarded(0, [&] {
    if (!is_link_or_image(node)) return 0;
    chunk_set_cstr(node_mem(node), &node->as.link.title, title);
    return 1;
  });
}

int ruvo_node_get_start_line(ruvo_node *node) { return node ? node->start_line : 0; }
int ruvo_node_get_start_column(ruvo_node *node) { return node ? node->start_column : 0; }
int ruvo_node_get_end_line(ruvo_node *node) { return node ? node->end_line : 0; }
int ruvo_node_get_end_column(ruvo_node *node) { return node ? node->end_column : 0; }

ruvo_syntax_extension *ruvo_node_get_syntax_extension(ruvo_node *node) {
  return node ? node->extension : nullptr;
}

// A null `extension` detaches the node from its extension; a note made earlier for the document's
// free is not withdrawn here.
int ruvo_node_set_syntax_extension(ruvo_node *node, ruvo_syntax_extension *extension) {
  if (node == nullptr) return 0;
  node->extension = extension;
  // A document's free may visit just the noted nodes instead of walking the tree, so a node whose
  // extension has a free hook must be noted when it gets that extension. Repeated calls add no
  // second note, and once parsing is over the call asks for a full walk instead.
  if (extension && extension->opaque_free_func) arena_note_hooked_node(node);
  return 1;
}

}  // extern "C"
