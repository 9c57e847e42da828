// Attaching extensions to a parser: the lists the rules walk and the bytes
// the inline text scan stops at are made once, here. And the state that
// attached extensions keep on the parser.
#include "inlines/parse_context.h"

#include "core/memory.h"
#include "inlines/stop_bytes.h"
#include "registry/syntax_extension.h"

namespace ruvo {

namespace {

// Links `item`, holding `data`, at the end of the list at `head`.
void append_item(ruvo_llist **head, ruvo_llist *item, void *data) {
  item->data = data;
  while (*head) head = &(*head)->next;
  *head = item;
}

// List items made for an attachment, freed unless they were linked.
struct made_items {
  ruvo_mem *mem;
  ruvo_llist *items[3];
  ~made_items() {
    for (ruvo_llist *item : items)
      if (item) mem->free(item);
  }
};

#if defined(RUVO_NIBBLE_SCAN)
constexpr nibble_set make_stop_set() {
  nibble_set set{};
  for (int c = 0; c < 256; c++)
    if (kStopTable[c]) set.add((uint8_t)c);
  return set;
}
#endif

}  // namespace

void context_init(parse_context *ctx, ruvo_mem *mem, int options) {
  ctx->base.mem = mem;
  ctx->options = options;
#if defined(RUVO_NIBBLE_SCAN)
  ctx->inline_stop_set = make_stop_set();
  ctx->inline_stop_set_fits = true;
#endif
}

bool context_attach(parse_context *ctx, ruvo_syntax_extension *extension) {
  for (ruvo_llist *it = ctx->syntax_extensions; it; it = it->next)
    if (it->data == extension) return false;
  ruvo_llist **lists[3] = {&ctx->syntax_extensions,
                           extension->try_opening_block ? &ctx->block_opening_extensions : nullptr,
                           extension->match_inline ? &ctx->inline_syntax_extensions : nullptr};
  // Everything is made before anything changes, so that a failure leaves
  // the context as it was.
  ruvo_mem *mem = ctx->base.mem;
  // The state array grows first: it keeps its entries, so that growing
  // changes nothing yet.
  ctx->states = (extension_state *)mem_realloc(
      mem, ctx->states, (size_t)(ctx->state_count + 1) * sizeof(extension_state));
  made_items made{mem, {}};
  for (int i = 0; i < 3; ++i)
    if (lists[i]) made.items[i] = (ruvo_llist *)mem_calloc(made.mem, 1, sizeof(ruvo_llist));
  for (int i = 0; i < 3; ++i) {
    if (lists[i]) append_item(lists[i], made.items[i], extension);
    made.items[i] = nullptr;
  }
  ctx->states[ctx->state_count++] = extension_state{extension, nullptr, nullptr};
  for (ruvo_llist *c = extension->special_inline_chars; c; c = c->next) {
    unsigned char byte = (unsigned char)(uintptr_t)c->data;
    if (!ctx->inline_char_owner[byte]) ctx->inline_char_owner[byte] = extension;
#if defined(RUVO_NIBBLE_SCAN)
    // Bytes claimed by extensions without a match hook are offered to
    // none, so the scan may pass them.
    if (extension->match_inline) ctx->inline_stop_set_fits &= ctx->inline_stop_set.add(byte);
#endif
  }
  return true;
}

void context_release(parse_context *ctx) {
  ruvo_mem *mem = ctx->base.mem;
  for (int32_t i = 0; i < ctx->state_count; i++) {
    extension_state &s = ctx->states[i];
    if (s.state && s.free_state) s.free_state(s.extension, s.state);
  }
  mem->free(ctx->states);
  ruvo_llist_free(mem, ctx->syntax_extensions);
  ruvo_llist_free(mem, ctx->inline_syntax_extensions);
  ruvo_llist_free(mem, ctx->block_opening_extensions);
}

namespace {

extension_state *state_of(parse_context *ctx, const ruvo_syntax_extension *extension) {
  for (int32_t i = 0; i < ctx->state_count; i++)
    if (ctx->states[i].extension == extension) return &ctx->states[i];
  return nullptr;
}

// The parser is its parse context, whose first member is the ruvo_parser.
parse_context *context_of(ruvo_parser *parser) {
  return reinterpret_cast<parse_context *>(parser);
}

}  // namespace

}  // namespace ruvo

using namespace ruvo;

extern "C" {

int ruvo_parser_set_extension_state(ruvo_parser *parser, ruvo_syntax_extension *extension,
                                    void *state, ruvo_extension_state_free_func free_state) {
  if (parser == nullptr) return 0;
  extension_state *s = state_of(context_of(parser), extension);
  if (s == nullptr) return 0;
  if (s->state && s->free_state && s->state != state) s->free_state(s->extension, s->state);
  s->state = state;
  s->free_state = free_state;
  return 1;
}

void *ruvo_parser_get_extension_state(ruvo_parser *parser, ruvo_syntax_extension *extension) {
  if (parser == nullptr) return nullptr;
  extension_state *s = state_of(context_of(parser), extension);
  return s ? s->state : nullptr;
}

}  // extern "C"
