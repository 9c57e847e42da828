// Node lifecycle and type rules: creation, payload ownership, freeing,
// type changes and which node may hold which.
#include <string.h>

#include <memory>

#include "core/chunk.h"
#include "core/document_memory.h"
#include "core/memory.h"
#include "registry/syntax_extension.h"
#include "tree/node_internal.h"
#include "tree/node_store.h"
#include "tree/side_data.h"

namespace ruvo {

namespace {

void free_retained_buffer(ruvo_mem *mem, void *data) { mem->free(data); }

// The payload of an extension type is its extension's to free; while the
// document allocator's frees do nothing (document_frees_are_noops), that is
// all that freeing a node of a parsed document does.
void call_free_hook(ruvo_node *node) {
  if (!is_host_type(node->type) && node->extension && node->extension->opaque_free_func)
    node->extension->opaque_free_func(node->extension, node_mem(node), node);
}

// Releases what the node's type owns in `as`. The payload of an extension
// type is the extension's business; the host never reads it.
void release_payload(ruvo_node *node) {
  ruvo_mem *mem = node_mem(node);
  switch (node->type) {
    case RUVO_NODE_TEXT:
    case RUVO_NODE_CODE:
    case RUVO_NODE_HTML_INLINE:
    case RUVO_NODE_HTML_BLOCK:
      chunk_free(mem, &node->as.literal);
      break;
    case RUVO_NODE_CODE_BLOCK:
      chunk_free(mem, &node->as.code.info);
      chunk_free(mem, &node->as.code.literal);
      break;
    case RUVO_NODE_LINK:
    case RUVO_NODE_IMAGE:
      chunk_free(mem, &node->as.link.url);
      chunk_free(mem, &node->as.link.title);
      break;
    case RUVO_NODE_CUSTOM_BLOCK:
    case RUVO_NODE_CUSTOM_INLINE:
      chunk_free(mem, &node->as.custom.on_enter);
      chunk_free(mem, &node->as.custom.on_exit);
      break;
    case RUVO_NODE_DOCUMENT:
      if (ruvo_document *doc = node->as.document) {
        // The list items are the document's; the extensions are the registry's.
        ruvo_llist_free(mem, doc->extensions);
        ruvo_llist_free_full(mem, doc->retained, free_retained_buffer);
        mem->free(doc->unsettled);
        mem->free(doc->title);
        mem->free(doc);
      }
      break;
    default:
      call_free_hook(node);
      break;
  }
}

void free_payload(ruvo_node *node) {
  release_payload(node);
  memset(&node->as, 0, node_is_leaf(node) ? kLeafPayloadSize : sizeof node->as);
}

// Everything the node owns, but not the node record, which is left as it is
// but for its links.
void free_owned(ruvo_node *node) {
  release_payload(node);
  // A leaf record has no line_columns: its string content lies beside the
  // tree (side_data_forget). The string content of a short record lies in
  // their place.
  if (node_is_leaf(node)) return;
  if (node->line_columns) node_mem(node)->free(node->line_columns);
  if (!node_is_short(node) && node->content.asize) node_mem(node)->free(node->content.ptr);
}

// What a node made through the public interface starts with, so that its
// getters and the renderers see a usable value.
void init_payload(ruvo_node *node) {
  switch (node->type) {
    case RUVO_NODE_HEADING:
      node->as.heading.level = 1;
      break;
    case RUVO_NODE_LIST:
      node->as.list.list_type = RUVO_BULLET_LIST;
      node->as.list.start = 1;
      break;
    case RUVO_NODE_DOCUMENT:
      node->as.document =
          (ruvo_document *)ruvo::mem_calloc(node_mem(node), 1, sizeof(ruvo_document));
      break;
    default:
      break;
  }
}

bool holds_any_block_but_item(uint16_t child_type) {
  return RUVO_NODE_TYPE_IS_BLOCK(child_type) && child_type != RUVO_NODE_ITEM;
}

}  // namespace

namespace {

template <size_t Size>
inline ruvo_node *record_new(ruvo_mem *mem, uint16_t type, int start_line, int start_column) {
  ruvo_node *node = mem == document_mem() ? document_node_calloc<Size>() : nullptr;
  if (node == nullptr) {
    // Outside an arena the record keeps its allocator in the word before it.
    auto **base = (ruvo_mem **)ruvo::mem_calloc(mem, 1, sizeof(ruvo_mem *) + Size);
    *base = mem;
    node = (ruvo_node *)(base + 1);
  }
  node->type = type;
  node->start_line = start_line;
  node->start_column = start_column;
  return node;
}

}  // namespace

ruvo_node *node_new(ruvo_mem *mem, uint16_t type, int start_line, int start_column) {
  if (!type_fits_leaf_record(type)) {
    if (RUVO_NODE_TYPE_IS_INLINE(type) || type_fits_short_block_record(type))
      return node_new_short(mem, type, start_line, start_column);
    return node_new_full(mem, type, start_line, start_column);
  }
  ruvo_node *node = record_new<kLeafRecordSize>(mem, type, start_line, start_column);
  node->flags |= RUVO_NODE_FLAG_SHORT_RECORD | RUVO_NODE_FLAG_LEAF_RECORD;
  return node;
}

ruvo_node *node_new_short(ruvo_mem *mem, uint16_t type, int start_line, int start_column) {
  ruvo_node *node = record_new<kShortRecordSize>(mem, type, start_line, start_column);
  node->flags |= RUVO_NODE_FLAG_SHORT_RECORD;
  return node;
}

ruvo_node *node_new_full(ruvo_mem *mem, uint16_t type, int start_line, int start_column) {
  ruvo_node *node = record_new<kFullRecordSize>(mem, type, start_line, start_column);
  node->content = RUVO_BUF_INIT(mem);
  return node;
}

namespace {

// The rule of the node's own type alone.
bool parent_rule_allows(ruvo_node *node, uint16_t child_type) {
  if (node_is_leaf(node)) return false;  // no room for a last child
  if (node->extension && node->extension->can_contain_func)
    return node->extension->can_contain_func(node->extension, node,
                                             (ruvo_node_type)child_type) != 0;
  switch (node->type) {
    case RUVO_NODE_DOCUMENT:
    case RUVO_NODE_BLOCK_QUOTE:
    case RUVO_NODE_ITEM:
    case RUVO_NODE_CUSTOM_BLOCK:
      return holds_any_block_but_item(child_type);
    case RUVO_NODE_LIST:
      return child_type == RUVO_NODE_ITEM;
    case RUVO_NODE_PARAGRAPH:
    case RUVO_NODE_HEADING:
    case RUVO_NODE_EMPH:
    case RUVO_NODE_STRONG:
    case RUVO_NODE_LINK:
    case RUVO_NODE_IMAGE:
    case RUVO_NODE_CUSTOM_INLINE:
      return RUVO_NODE_TYPE_IS_INLINE(child_type);
    default:
      break;
  }
  if (is_host_type(node->type)) return false;  // the leaves
  // An extension type without a rule of its own holds its own class.
  if (node_is_block(node)) return holds_any_block_but_item(child_type);
  if (node_is_inline(node)) return RUVO_NODE_TYPE_IS_INLINE(child_type);
  return false;
}

}  // namespace

bool node_can_contain(ruvo_node *node, uint16_t child_type, ruvo_syntax_extension *child_extension) {
  if (!parent_rule_allows(node, child_type)) return false;
  // A part of an extension's structure (a table row, say) belongs only
  // where its extension places it: its hook decides for parents that are
  // not the extension's own too.
  if (child_extension && child_extension != node->extension && child_extension->can_contain_func)
    return child_extension->can_contain_func(child_extension, node, (ruvo_node_type)child_type) != 0;
  return true;
}

namespace {

// Whether every child of `node` may stay under it.
bool children_fit(ruvo_node *node) {
  for (ruvo_node *c = node->first_child; c; c = c->next)
    if (!node_can_contain(node, c->type)) return false;
  return true;
}

}  // namespace

bool node_contains_inlines(ruvo_node *node) {
  if (node->extension && node->extension->contains_inlines_func)
    return node->extension->contains_inlines_func(node->extension, node) != 0;
  return node->type == RUVO_NODE_PARAGRAPH || node->type == RUVO_NODE_HEADING;
}

}  // namespace ruvo

using namespace ruvo;

extern "C" {

ruvo_node *ruvo_node_new_with_mem(ruvo_node_type type, ruvo_mem *mem) {
  if (mem == nullptr) mem = ruvo_get_default_mem_allocator();
  return call_guarded<ruvo_node *>(nullptr, [&] {
    // Never a leaf record, so that the node may become any inline type.
    std::unique_ptr<ruvo_node, void (*)(ruvo_node *)> node(
        type_fits_leaf_record((uint16_t)type) ? node_new_short(mem, (uint16_t)type, 0, 0)
                                              : node_new(mem, (uint16_t)type, 0, 0),
        ruvo_node_free);
    init_payload(node.get());
    return node.release();
  });
}

ruvo_node *ruvo_node_new(ruvo_node_type type) {
  return ruvo_node_new_with_mem(type, ruvo_get_default_mem_allocator());
}

void ruvo_node_free(ruvo_node *node) {
  if (node == nullptr) return;
  node_unlink(node);
  // Depth-first without a stack: each node's children are spliced in front of
  // its following siblings before it goes, so the chain of `next` links
  // always holds everything still to be freed. Arenas of documents met on
  // the way go last, as the nodes still to be visited may live in them; the
  // records are chained through their owners' `next` links, which are not
  // needed any more.
  // Most often nothing a host node of a parsed document owns lies outside
  // its arena, nor does its record: then a parsed document's free calls the
  // free hooks of the nodes that have one and releases the arena, and inside
  // a tree host nodes are only walked past.
  const bool arena_keeps_all = document_frees_are_noops();
  if (arena_keeps_all) {
    if (document_arena *arena = arena_owned_by(node)) {
      if (arena_visit_hooked_nodes(arena, call_free_hook)) {
        free_owned(node);
        arena_release(arena);
        return;
      }
    }
  }
  ruvo_node *arena_roots = nullptr;
  ruvo_node *cur = node;
  while (cur) {
    if (cur->first_child) {
      cur->last_child->next = cur->next;
      cur->next = cur->first_child;
    }
    ruvo_node *next = cur->next;
    if (cur->flags & RUVO_NODE_FLAG_FREE_HOOK_NOTED) arena_forget_hooked_node(cur);
    if (cur->flags & RUVO_NODE_FLAG_SIDE_DATA) side_data_forget(cur);
    if (cur->type == RUVO_NODE_DOCUMENT && arena_owned_by(cur)) {
      free_owned(cur);
      cur->next = arena_roots;
      arena_roots = cur;
    } else if (!(arena_keeps_all && node_mem(cur) == document_mem() && is_host_type(cur->type))) {
      free_owned(cur);
      if (cur->flags & RUVO_NODE_FLAG_ARENA_RECORD)
        document_node_free(cur, record_size(cur));
      else
        node_mem(cur)->free((ruvo_mem **)cur - 1);
    }
    cur = next;
  }
  while (arena_roots) {
    ruvo_node *next = arena_roots->next;
    arena_release(arena_owned_by(arena_roots));
    arena_roots = next;
  }
}

ruvo_node_type ruvo_node_get_type(ruvo_node *node) {
  return node ? (ruvo_node_type)node->type : RUVO_NODE_NONE;
}

int ruvo_node_set_type(ruvo_node *node, ruvo_node_type type) {
  if (node == nullptr) return 0;
  if (node->type == (uint16_t)type) return 1;
  // A short record has no room for what a block that takes text lines
  // needs, a leaf one none for children or a payload past as.literal.
  if (node_is_leaf(node) ? !type_fits_leaf_record((uint16_t)type)
                         : node_is_short(node) && !RUVO_NODE_TYPE_IS_INLINE(type) &&
                               !(node_is_block(node) && short_block_record_takes((uint16_t)type)))
    return 0;
  if (node->parent && !node_can_contain(node->parent, (uint16_t)type)) return 0;
  // A parsed document's node releases its arena when freed, and only as a
  // document.
  if (arena_owned_by(node)) return 0;
  // The children must fit the new type too: a table made a paragraph would
  // hold rows.
  const uint16_t old_type = node->type;
  node->type = (uint16_t)type;
  const bool fit = children_fit(node);
  node->type = old_type;
  if (!fit) return 0;
  // The one payload that takes memory is made before anything changes.
  ruvo_document *document = nullptr;
  if (type == RUVO_NODE_DOCUMENT) {
    document = call_guarded<ruvo_document *>(nullptr, [&] {
      return (ruvo_document *)mem_calloc(node_mem(node), 1, sizeof(ruvo_document));
    });
    if (document == nullptr) return 0;
  }
  // The string content stays: an extension turning a paragraph into its own
  // block still reads the text the paragraph collected.
  free_payload(node);
  node->type = (uint16_t)type;
  if (document)
    node->as.document = document;
  else
    init_payload(node);
  return 1;
}

const char *ruvo_node_get_type_string(ruvo_node *node) {
  if (node == nullptr) return nullptr;
  if (node->extension && node->extension->get_type_string_func)
    return node->extension->get_type_string_func(node->extension, node);
  switch (node->type) {
    case RUVO_NODE_DOCUMENT: return "document";
    case RUVO_NODE_BLOCK_QUOTE: return "block_quote";
    case RUVO_NODE_LIST: return "list";
    case RUVO_NODE_ITEM: return "item";
    case RUVO_NODE_CODE_BLOCK: return "code_block";
    case RUVO_NODE_HTML_BLOCK: return "html_block";
    case RUVO_NODE_CUSTOM_BLOCK: return "custom_block";
    case RUVO_NODE_PARAGRAPH: return "paragraph";
    case RUVO_NODE_HEADING: return "heading";
    case RUVO_NODE_THEMATIC_BREAK: return "thematic_break";
    case RUVO_NODE_TEXT: return "text";
    case RUVO_NODE_SOFTBREAK: return "softbreak";
    case RUVO_NODE_LINEBREAK: return "linebreak";
    case RUVO_NODE_CODE: return "code";
    case RUVO_NODE_HTML_INLINE: return "html_inline";
    case RUVO_NODE_CUSTOM_INLINE: return "custom_inline";
    case RUVO_NODE_EMPH: return "emph";
    case RUVO_NODE_STRONG: return "strong";
    case RUVO_NODE_LINK: return "link";
    case RUVO_NODE_IMAGE: return "image";
    default: return "<unknown>";
  }
}

}  // extern "C"
