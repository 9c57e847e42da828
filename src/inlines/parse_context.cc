// Attaching extensions to a parser: the arrays the rules walk and the bytes
// the inline text scan stops at are made once, here. And the state that
// attached extensions keep on the parser.
#include "inlines/parse_context.h"

#include <utility>

#include "core/memory.h"
#include "inlines/stop_bytes.h"
#include "registry/syntax_extension.h"

namespace ruvo {

namespace {

#if defined(RUVO_NIBBLE_SCAN)
constexpr nibble_set make_stop_set() {
  nibble_set set{};
  for (int c = 0; c < 256; c++)
    if (kStopTable[c]) set.add((uint8_t)c);
  return set;
}
#endif

// Room for one more attachment in each array; moves the entries to the heap
// when the local ones are full. Changes nothing visible, so that a failure
// leaves the context as it was.
void reserve_attachment(parse_context *ctx) {
  int32_t capacity = ctx->capacity ? ctx->capacity : kLocalExtensions;
  if (ctx->state_count < capacity) return;
  ruvo_mem *mem = ctx->base.mem;
  size_t grown = (size_t)capacity * 2;
  // Freed on leaving: the new arrays when a later one cannot be made, the
  // old ones once replaced (unless they were the local ones).
  struct arrays {
    ruvo_mem *mem;
    extension_state *states = nullptr;
    ruvo_syntax_extension **openers = nullptr, **matchers = nullptr;
    ~arrays() {
      mem->free(states);
      mem->free(openers);
      mem->free(matchers);
    }
  } made{mem};
  using extension_ptr = ruvo_syntax_extension *;
  made.states = (extension_state *)mem_calloc(mem, grown, sizeof(extension_state));
  made.openers = (extension_ptr *)mem_calloc(mem, grown, sizeof(extension_ptr));
  made.matchers = (extension_ptr *)mem_calloc(mem, grown, sizeof(extension_ptr));
  memcpy(made.states, ctx->states, (size_t)ctx->state_count * sizeof(extension_state));
  memcpy(made.openers, ctx->openers, (size_t)ctx->opener_count * sizeof(extension_ptr));
  memcpy(made.matchers, ctx->matchers, (size_t)ctx->matcher_count * sizeof(extension_ptr));
  std::swap(made.states, ctx->states);
  std::swap(made.openers, ctx->openers);
  std::swap(made.matchers, ctx->matchers);
  if (ctx->capacity == 0) {
    made.states = nullptr;
    made.openers = made.matchers = nullptr;
  }
  ctx->capacity = (int32_t)grown;
}

bool is_local_item(const parse_context *ctx, const ruvo_llist *item) {
  auto at = (uintptr_t)item, first = (uintptr_t)ctx->local_items;
  return at >= first && at < first + sizeof ctx->local_items;
}

}  // namespace

bool claims(const ruvo_syntax_extension *extension, unsigned char c) {
  return extension->special_char_bits[c >> 6] >> (c & 63) & 1;
}

void context_init(parse_context *ctx, ruvo_mem *mem, int options) {
  ctx->base.mem = mem;
  ctx->options = options;
  ctx->states = ctx->local_states;
  ctx->openers = ctx->local_openers;
  ctx->matchers = ctx->local_matchers;
#if defined(RUVO_NIBBLE_SCAN)
  ctx->inline_stop_set = make_stop_set();
  ctx->inline_stop_set_usable = nibble_scan_available();
#endif
}

bool context_attach(parse_context *ctx, ruvo_syntax_extension *extension) {
  ruvo_llist **tail = &ctx->syntax_extensions;
  for (; *tail; tail = &(*tail)->next)
    if ((*tail)->data == extension) return false;
  // Everything is made before anything changes, so that a failure leaves
  // the context as it was.
  reserve_attachment(ctx);
  int32_t index = ctx->state_count;
  ruvo_llist *item = index < kLocalExtensions
                         ? &ctx->local_items[index]
                         : (ruvo_llist *)mem_calloc(ctx->base.mem, 1, sizeof(ruvo_llist));
  item->data = extension;
  item->next = nullptr;
  *tail = item;
  ctx->states[ctx->state_count++] = extension_state{extension, nullptr, nullptr};
  if (extension->try_opening_block) ctx->openers[ctx->opener_count++] = extension;
  uint8_t matcher_bit = 0;
  if (extension->match_inline) {
    matcher_bit = ctx->matcher_count < kMaskedMatchers ? (uint8_t)(1u << ctx->matcher_count)
                                                       : kLaterMatchers;
    ctx->matchers[ctx->matcher_count++] = extension;
  }
  uint8_t owner = index < kOwnerPastTable - 1 ? (uint8_t)(index + 1) : kOwnerPastTable;
  for (ruvo_llist *c = extension->special_inline_chars; c; c = c->next) {
    unsigned char byte = (unsigned char)(uintptr_t)c->data;
    if (!ctx->inline_char_owner[byte]) ctx->inline_char_owner[byte] = owner;
    ctx->inline_matchers[byte] |= matcher_bit;
#if defined(RUVO_NIBBLE_SCAN)
    // Bytes claimed by extensions without a match hook are offered to
    // none, so the scan may pass them.
    if (extension->match_inline) ctx->inline_stop_set_usable &= ctx->inline_stop_set.add(byte);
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
  if (ctx->capacity) {
    mem->free(ctx->states);
    mem->free(ctx->openers);
    mem->free(ctx->matchers);
  }
  for (ruvo_llist *item = ctx->syntax_extensions; item;) {
    ruvo_llist *next = item->next;
    if (!is_local_item(ctx, item)) mem->free(item);
    item = next;
  }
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
