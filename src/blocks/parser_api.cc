// The public parser calls and the calls block hooks make on the parser.
#include <string.h>

#include <type_traits>

#include "blocks/block_rules.h"
#include "core/document_memory.h"
#include "core/memory.h"
#include "tree/node_store.h"

using namespace ruvo;

namespace {

// The hook calls only mean something while a line is processed.
bool on_line(ruvo_parser_impl *p) { return p->line != nullptr; }

// Starts the parser's next document, in an arena of its own when the parser
// uses the document allocator, unless one is started already. Started on the
// first feed or finish that needs it, so that a parser freed after its finish,
// as most are, starts none in vain. On a failure the arena goes unless the
// document's node, which owns it, was made.
void start_document(ruvo_parser_impl *p) {
  if (p->root) return;
  arena_scope scope(nullptr);
  struct arena_claim {
    ruvo_parser_impl *p;
    document_arena *arena;
    ~arena_claim() {
      if (arena == nullptr) return;
      if (p->root)
        arena_set_root(arena, p->root);
      else
        arena_release(arena);
    }
  } claim{p, p->base.mem == document_mem() ? document_arena_open() : nullptr};
  parser_start_document(p);
}

// Runs `body` as a public parser call; a failure puts the parser in its
// failed state.
template <class F>
bool parser_call(ruvo_parser_impl *p, F &&body) {
  if (p->error) return false;
  bool done = call_guarded(false, [&] {
    body();
    return true;
  });
  if (!done) p->error = ruvo_last_error();
  return done;
}

// Frees a parser that a failure leaves behind, unless it was handed out.
struct parser_holder {
  ruvo_parser_impl *p;
  ~parser_holder() {
    if (p) ruvo_parser_free(&p->base);
  }
};

// The room a parser's own buffers start with.
constexpr ruvo_bufsize_t kLineRoom = 128;
constexpr int32_t kOpenRoom = 32;
constexpr int32_t kParagraphRoom = 16;
// A record whose buffers grew past this is not kept for the next parser.
constexpr ruvo_bufsize_t kKeptLineRoom = 4096;

void free_record(ruvo_parser_impl *p) {
  ruvo_mem *mem = p->base.mem;
  parser_state_scope scope;
  ruvo_strbuf_free(&p->curline);
  ruvo_strbuf_free(&p->linebuf);
  mem->free(p->open);
  mem->free(p->para_columns);
  mem->free(p);
}

// A thread keeps the record of the last parser of the document allocator it
// freed, with its buffers, for the next parser it makes: programs that make
// a parser for each document then spare the heap ten calls a document.
// Trivially destructible, so that it stays usable for the whole life of its
// thread, also from destructors that run at the thread's end.
struct kept_record {
  ruvo_parser_impl *p;
  bool ended;  // the thread has ended: records freed from now on go
};
thread_local kept_record kept;

// Frees the kept record when the thread ends.
struct kept_record_release {
  ~kept_record_release() {
    kept.ended = true;
    if (kept.p) free_record(kept.p);
    kept.p = nullptr;
  }
};

// Keeps `p`, whose state is released, unless the thread keeps one already.
bool keep_record(ruvo_parser_impl *p) {
  if (p->base.mem != document_mem() || kept.p || kept.ended || p->open_cap != kOpenRoom ||
      p->para_cap != kParagraphRoom || p->curline.asize > kKeptLineRoom ||
      p->linebuf.asize > kKeptLineRoom)
    return false;
  static thread_local kept_record_release release;
  (void)release;
  kept.p = p;
  return true;
}

// The kept record, as a new parser's: all but its buffers cleared.
ruvo_parser_impl *reuse_record(int options) {
  ruvo_parser_impl *p = kept.p;
  kept.p = nullptr;
  ruvo_strbuf curline = p->curline, linebuf = p->linebuf;
  ruvo_node **open = p->open;
  int32_t *para_columns = p->para_columns;
  static_assert(std::is_trivially_copyable_v<ruvo_parser_impl>, "cleared as bytes");
  memset((void *)p, 0, sizeof *p);
  context_init(p, document_mem(), options);
  p->curline = curline;
  p->linebuf = linebuf;
  ruvo_strbuf_clear(&p->curline);
  ruvo_strbuf_clear(&p->linebuf);
  p->open = open;
  p->open_cap = kOpenRoom;
  p->para_columns = para_columns;
  p->para_cap = kParagraphRoom;
  return p;
}

}  // namespace

extern "C" {

ruvo_parser *ruvo_parser_new_with_mem(int options, ruvo_mem *mem) {
  if (mem == nullptr) mem = document_mem();
  if (mem == document_mem() && kept.p) return &reuse_record(options)->base;
  return call_guarded<ruvo_parser *>(nullptr, [&] {
    // The parser's own buffers outlive its documents: they are made on the
    // heap, where they stay as they grow.
    parser_holder made{nullptr};
    {
      parser_state_scope scope;
      made.p = (ruvo_parser_impl *)mem_calloc(mem, 1, sizeof(ruvo_parser_impl));
      ruvo_parser_impl *p = made.p;
      context_init(p, mem, options);
      ruvo_strbuf_init(mem, &p->curline, kLineRoom);
      ruvo_strbuf_init(mem, &p->linebuf, kLineRoom);
      p->open_cap = kOpenRoom;
      p->open = (ruvo_node **)mem_calloc(mem, (size_t)p->open_cap, sizeof(ruvo_node *));
      p->para_cap = kParagraphRoom;
      p->para_columns = (int32_t *)mem_calloc(mem, (size_t)p->para_cap, sizeof(int32_t));
    }
    ruvo_parser_impl *p = made.p;
    made.p = nullptr;
    return &p->base;
  });
}

ruvo_parser *ruvo_parser_new(int options) { return ruvo_parser_new_with_mem(options, nullptr); }

void ruvo_parser_free(ruvo_parser *parser) {
  if (parser == nullptr) return;
  ruvo_parser_impl *p = parser_impl(parser);
  refmap_free(p->refmap);  // before the document, in whose arena it lives
  ruvo_node_free(p->root);
  {
    parser_state_scope scope;
    context_release(p);
  }
  if (!keep_record(p)) free_record(p);
}

void ruvo_parser_feed(ruvo_parser *parser, const char *buffer, size_t len) {
  if (parser == nullptr || buffer == nullptr) return;
  ruvo_parser_impl *p = parser_impl(parser);
  parser_call(p, [&] {
    start_document(p);
    arena_scope scope(arena_owned_by(p->root));
    parser_feed(p, (const unsigned char *)buffer, len);
  });
}

ruvo_node *ruvo_parser_finish(ruvo_parser *parser) {
  if (parser == nullptr) return nullptr;
  ruvo_parser_impl *p = parser_impl(parser);
  ruvo_node *root = nullptr;
  if (!parser_call(p, [&] {
        start_document(p);
        arena_scope scope(arena_owned_by(p->root));
        root = parser_finish(p);
      }))
    return nullptr;
  p->root = nullptr;  // the caller's now
  return root;
}

ruvo_error ruvo_parser_get_error(ruvo_parser *parser) { return parser_impl(parser)->error; }

int ruvo_parser_attach_syntax_extension(ruvo_parser *parser, ruvo_syntax_extension *extension) {
  if (parser == nullptr || extension == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  parser_state_scope scope;  // the lists live as long as the parser
  int attached = 0;
  if (!call_guarded(false, [&] {
        attached = context_attach(p, extension) ? 1 : 0;
        return true;
      })) {
    p->error = ruvo_last_error();
    return 0;
  }
  return attached;
}

ruvo_llist *ruvo_parser_get_syntax_extensions(ruvo_parser *parser) {
  return parser ? parser_impl(parser)->syntax_extensions : nullptr;
}

ruvo_node *ruvo_parse_document(const char *buffer, size_t len, int options) {
  if (buffer == nullptr && len > 0) return nullptr;
  parser_holder parser{parser_impl(ruvo_parser_new(options))};
  if (parser.p == nullptr) return nullptr;
  ruvo_parser_feed(&parser.p->base, buffer, len);
  return ruvo_parser_finish(&parser.p->base);
}

ruvo_node *ruvo_parser_add_child(ruvo_parser *parser, ruvo_node *parent, ruvo_node_type type,
                                 int start_column) {
  if (parser == nullptr || parent == nullptr) return nullptr;
  return add_child(parser_impl(parser), parent, (uint16_t)type, start_column);
}

int ruvo_parser_get_first_nonspace(ruvo_parser *parser) {
  if (parser == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return 0;
  find_first_nonspace(p);
  return p->first_nonspace;
}

int ruvo_parser_get_first_nonspace_column(ruvo_parser *parser) {
  if (parser == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return 0;
  find_first_nonspace(p);
  return p->first_nonspace_column;
}

int ruvo_parser_get_offset(ruvo_parser *parser) { return parser ? parser_impl(parser)->offset : 0; }

int ruvo_parser_get_column(ruvo_parser *parser) { return parser ? parser_impl(parser)->column : 0; }

int ruvo_parser_get_indent(ruvo_parser *parser) {
  if (parser == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return 0;
  find_first_nonspace(p);
  return p->indent;
}

int ruvo_parser_get_line_number(ruvo_parser *parser) {
  return parser ? parser_impl(parser)->line_number : 0;
}

int ruvo_parser_is_blank(ruvo_parser *parser) {
  if (parser == nullptr) return 0;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return 1;
  find_first_nonspace(p);
  return p->blank;
}

void ruvo_parser_advance_offset(ruvo_parser *parser, const char *input, int count, int columns) {
  if (parser == nullptr) return;
  ruvo_parser_impl *p = parser_impl(parser);
  if (!on_line(p)) return;
  advance_offset(p, count, columns != 0);
}

}  // extern "C"
