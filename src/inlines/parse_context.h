// What a parser holds for every block and inline rule: its allocator and
// options, the extensions attached to it, the bytes they claim and the
// state they keep on it. The block parser's state extends it; the inline
// parser sees only this.
#ifndef RUVO_INLINES_PARSE_CONTEXT_H
#define RUVO_INLINES_PARSE_CONTEXT_H

#include <string.h>

#include "inlines/byte_scan.h"
#include "ruvo-oxa-extension.h"

namespace ruvo {

// What an attached extension keeps on the parser (see
// ruvo_parser_set_extension_state).
struct extension_state {
  ruvo_syntax_extension *extension;
  void *state;
  ruvo_extension_state_free_func free_state;
};

// Room in the context itself for the first attachments, which is all most
// parsers make, so that attaching allocates nothing.
constexpr int kLocalExtensions = 6;

struct parse_context {
  ruvo_parser base;  // the allocator; must stay first, as hooks get &base
  int options;
  // An attached extension has a postprocess hook, for which inline parsing
  // marks the blocks whose text has nothing for it (see parse_all_inlines),
  // and the bytes that the hooks look for in text.
  bool marks_text;
  unsigned char text_bytes[32];
  int text_byte_count;

  ruvo_llist *syntax_extensions;  // attached, in attachment order
  // For each byte, the first attached extension whose special characters
  // include it: 0 for none, else 1 + its index in `states`, or
  // kOwnerPastTable when that index does not fit (see char_owner). The
  // inline parser stops at these bytes.
  uint8_t inline_char_owner[256];
  // For each byte, the attached extensions with a match-inline hook that
  // claim it: bit i for matchers[i] while i < kMaskedMatchers, and the top
  // bit for any later one. The inline parser offers a byte to these alone.
  uint8_t inline_matchers[256];
  // One entry per attached extension, in attachment order; and, in the same
  // order, the attached extensions with an open-block hook and those with a
  // match-inline hook, which the rules offer lines and bytes to.
  extension_state *states;
  ruvo_syntax_extension **openers;
  ruvo_syntax_extension **matchers;
  int32_t state_count;
  int32_t opener_count;
  int32_t matcher_count;
  int32_t capacity;  // of each of the three; 0 while they are the local ones
#if defined(RUVO_NIBBLE_SCAN)
  // The bytes the inline text scan stops at, built-in and claimed by an
  // extension with a match-inline hook; the scan uses them when they fit
  // and the processor can.
  nibble_set inline_stop_set;
  bool inline_stop_set_usable;
#endif
  extension_state local_states[kLocalExtensions];
  ruvo_syntax_extension *local_openers[kLocalExtensions];
  ruvo_syntax_extension *local_matchers[kLocalExtensions];
  ruvo_llist local_items[kLocalExtensions];  // of syntax_extensions
};

constexpr uint8_t kOwnerPastTable = 255;
constexpr int kMaskedMatchers = 7;
constexpr uint8_t kLaterMatchers = 1u << kMaskedMatchers;

// Whether `extension` has `c` among its special inline characters.
bool claims(const ruvo_syntax_extension *extension, unsigned char c);

// The first attached extension whose special characters include `c`, or
// nullptr.
inline ruvo_syntax_extension *char_owner(const parse_context *ctx, unsigned char c) {
  uint8_t k = ctx->inline_char_owner[c];
  if (k == 0) return nullptr;
  if (k != kOwnerPastTable) return ctx->states[k - 1].extension;
  for (int32_t i = kOwnerPastTable - 1; i < ctx->state_count; i++)
    if (claims(ctx->states[i].extension, c)) return ctx->states[i].extension;
  return nullptr;
}

// A context without extensions, for a parser with `mem` and `options`.
void context_init(parse_context *ctx, ruvo_mem *mem, int options);
// Attaches `extension`; false when it is attached already. A failure (see
// call_guarded) leaves the context as it was.
bool context_attach(parse_context *ctx, ruvo_syntax_extension *extension);
// Frees what the context holds, the extensions' state included, but not
// the context itself.
void context_release(parse_context *ctx);

// Whether the `len` bytes at `s` hold one that a postprocess hook looks for.
// Asked once per block: a single byte, the usual case, is one memchr.
inline bool holds_text_byte(const parse_context *ctx, const void *s, size_t len) {
  if (ctx->text_byte_count == 1) return memchr(s, ctx->text_bytes[0], len) != nullptr;
  for (int i = 0; i < ctx->text_byte_count; i++)
    if (memchr(s, ctx->text_bytes[i], len)) return true;
  return false;
}

}  // namespace ruvo

#endif
