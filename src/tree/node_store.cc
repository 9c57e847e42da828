// The notes of a parsed document's arena on the nodes its free must visit.
#include "tree/node_store.h"

namespace ruvo {

namespace {

// Nodes noted for the document's free (arena_note_hooked_node), a chunk of
// the arena's 2048-byte class each.
struct hooked_nodes {
  hooked_nodes *next;  // older
  size_t count;
  ruvo_node *nodes[(2048 - sizeof(hooked_nodes *) - sizeof(size_t)) / sizeof(ruvo_node *)];
};
static_assert(sizeof(hooked_nodes) == 2048, "one chunk of the 2048-byte class");

// The owner of a parsed document's arena.
struct document_notes {
  ruvo_node *root;
  hooked_nodes *hooked;
  // Set when the notes may miss a node that must be freed: the document's
  // free then walks its tree.
  bool walk_on_free;
};

document_notes *notes_of(const document_arena *arena) {
  return static_cast<document_notes *>(arena_owner(arena));
}

// The arena of a node record that one holds, or nullptr for a record on
// the heap or from another allocator.
document_arena *arena_of_record(const ruvo_node *node) {
  return node->flags & RUVO_NODE_FLAG_ARENA_RECORD ? arena_holding(node) : nullptr;
}

}  // namespace

document_arena *document_arena_open() {
  document_arena *arena = arena_open();
  // The first chunk of an arena lies in the block that arena_open took:
  // this asks the system for nothing, so it cannot fail.
  arena_set_owner(arena, document_mem()->calloc(1, sizeof(document_notes)));
  return arena;
}

void arena_set_root(document_arena *arena, ruvo_node *root) { notes_of(arena)->root = root; }

document_arena *arena_owned_by(const ruvo_node *node) {
  if (node == nullptr || !(node->flags & RUVO_NODE_FLAG_ARENA_RECORD)) return nullptr;
  document_arena *a = arena_holding(node);
  const document_notes *notes = notes_of(a);
  return notes && notes->root == node ? a : nullptr;
}

void arena_note_hooked_node(ruvo_node *node) {
  if (node->flags & RUVO_NODE_FLAG_FREE_HOOK_NOTED) return;
  document_arena *a = arena_of_record(node);
  if (a == nullptr) return;  // freed by the walk: such a record keeps heap memory alive
  document_notes *notes = notes_of(a);
  if (!arena_is_current(a)) {
    // The arena grows only while its document is parsed.
    notes->walk_on_free = true;
    return;
  }
  hooked_nodes *h = notes->hooked;
  if (h == nullptr || h->count == sizeof h->nodes / sizeof h->nodes[0]) {
    h = (hooked_nodes *)document_mem()->realloc(nullptr, sizeof(hooked_nodes));
    h->next = notes->hooked;
    h->count = 0;
    notes->hooked = h;
  }
  h->nodes[h->count++] = node;
  node->flags |= RUVO_NODE_FLAG_FREE_HOOK_NOTED;
}

void arena_forget_hooked_node(ruvo_node *node) {
  document_arena *a = arena_of_record(node);
  if (a == nullptr) return;
  node->flags &= (uint16_t)~RUVO_NODE_FLAG_FREE_HOOK_NOTED;
  // Outside its parse the record stays as it is until the arena goes, and
  // the cleared flag tells the visit to pass it.
  if (!arena_is_current(a)) return;
  // In its parse the record is reused: its note must go. Nodes freed while
  // they are parsed are the newest ones (a block an extension gives up).
  document_notes *notes = notes_of(a);
  constexpr size_t kSearched = 16;
  if (hooked_nodes *h = notes->hooked) {
    for (size_t i = h->count, seen = 0; i > 0 && seen < kSearched; --i, ++seen) {
      if (h->nodes[i - 1] == node) {
        h->nodes[i - 1] = nullptr;
        return;
      }
    }
  }
  notes->walk_on_free = true;
}

void arena_note_link(const ruvo_node *parent, const ruvo_node *child) {
  document_arena *a = arena_of_record(parent);
  if (a != nullptr && arena_of_record(child) != a) notes_of(a)->walk_on_free = true;
}

void arena_note_walk_on_free(const ruvo_node *node) {
  if (document_arena *a = arena_of_record(node)) notes_of(a)->walk_on_free = true;
}

bool arena_visit_hooked_nodes(document_arena *arena, void (*visit)(ruvo_node *)) {
  const document_notes *notes = notes_of(arena);
  if (notes->walk_on_free) return false;
  // Each node is noted once (its flag says so), and its record is reused
  // only after its note went.
  for (hooked_nodes *h = notes->hooked; h; h = h->next) {
    for (size_t i = 0; i < h->count; ++i) {
      ruvo_node *node = h->nodes[i];
      if (node && (node->flags & RUVO_NODE_FLAG_FREE_HOOK_NOTED)) visit(node);
    }
  }
  return true;
}

}  // namespace ruvo
