/* ruvo-oxa: the interface for extension authors.
 *
 * Extensions read and write the records below directly and install hooks
 * that the block parser, the inline parser and the renderers call. An
 * extension is made with ruvo_syntax_extension_new, given its hooks with the
 * setters, registered from a plug-in init function (ruvo_register_plugin)
 * and attached to a parser by name.
 */
#ifndef RUVO_OXA_EXTENSION_H
#define RUVO_OXA_EXTENSION_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ruvo-oxa.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ruvo_bufsize_t;

/* ---- Allocator ---------------------------------------------------------- */

struct ruvo_mem {
  void *(*calloc)(size_t count, size_t size);
  void *(*realloc)(void *ptr, size_t size);
  void (*free)(void *ptr);
};

/* mem->calloc and mem->realloc that never return NULL: inside a call of the
 * interface (every hook runs in one) exhaustion fails that call, which
 * leaves the hook by unwinding (see Failures in ruvo-oxa.h); outside one it
 * prints a message and aborts. An allocator given to
 * ruvo_parser_new_with_mem may return NULL, so hooks allocate through these
 * rather than through its members. The other calls here that allocate
 * (buffers, lists, nodes, the block and inline parser calls) and a buffer
 * that would pass RUVO_MAX_BUFFER_SIZE fail the same way: a hook never sees
 * a failure as a result. So that nothing leaks, a hook links what it makes
 * to something it is freed with (the tree, a node's payload, a buffer the
 * node owns) before it calls anything else that allocates, or frees it
 * from a C++ destructor. Hooks written in C need unwind tables (the default
 * of GCC and Clang on x86-64 and AArch64 Linux; elsewhere -fexceptions). */
RUVO_EXPORT void *ruvo_mem_calloc(ruvo_mem *mem, size_t count, size_t size);
RUVO_EXPORT void *ruvo_mem_realloc(ruvo_mem *mem, void *ptr, size_t size);

/* Scratch scopes. The arena allocator serves allocations from blocks that
 * live until the innermost open scope is popped; its free does nothing.
 * ruvo_arena_pop returns nonzero when it released memory (what was allocated
 * from the arena inside the scope is gone) and 0 when no scope was open or
 * nothing came from the arena. Scopes belong to the calling thread. */
RUVO_EXPORT ruvo_mem *ruvo_get_arena_mem_allocator(void);
RUVO_EXPORT void ruvo_arena_push(void);
RUVO_EXPORT int ruvo_arena_pop(void);

/* ---- Byte buffer -------------------------------------------------------- */

typedef struct ruvo_strbuf {
  ruvo_mem *mem;
  unsigned char *ptr; /* always NUL-terminated */
  ruvo_bufsize_t asize;
  ruvo_bufsize_t size;
} ruvo_strbuf;

#define RUVO_BUF_INIT(mem) {mem, ruvo_strbuf__initbuf, 0, 0}
RUVO_EXPORT extern unsigned char ruvo_strbuf__initbuf[];

RUVO_EXPORT void ruvo_strbuf_init(ruvo_mem *mem, ruvo_strbuf *buf, ruvo_bufsize_t initial_size);
RUVO_EXPORT void ruvo_strbuf_grow(ruvo_strbuf *buf, ruvo_bufsize_t target_size);
RUVO_EXPORT void ruvo_strbuf_free(ruvo_strbuf *buf);
RUVO_EXPORT void ruvo_strbuf_swap(ruvo_strbuf *a, ruvo_strbuf *b);
RUVO_EXPORT void ruvo_strbuf_clear(ruvo_strbuf *buf);
RUVO_EXPORT void ruvo_strbuf_set(ruvo_strbuf *buf, const unsigned char *data, ruvo_bufsize_t len);
RUVO_EXPORT void ruvo_strbuf_sets(ruvo_strbuf *buf, const char *string);
RUVO_EXPORT void ruvo_strbuf_putc(ruvo_strbuf *buf, int c);
RUVO_EXPORT void ruvo_strbuf_put(ruvo_strbuf *buf, const unsigned char *data, ruvo_bufsize_t len);
RUVO_EXPORT void ruvo_strbuf_puts(ruvo_strbuf *buf, const char *string);
/* Hands over the content (NUL-terminated, from buf->mem) and resets buf. */
RUVO_EXPORT unsigned char *ruvo_strbuf_detach(ruvo_strbuf *buf);
RUVO_EXPORT void ruvo_strbuf_truncate(ruvo_strbuf *buf, ruvo_bufsize_t len);
/* Removes the first `n` bytes. */
RUVO_EXPORT void ruvo_strbuf_drop(ruvo_strbuf *buf, ruvo_bufsize_t n);
RUVO_EXPORT void ruvo_strbuf_rtrim(ruvo_strbuf *buf);
RUVO_EXPORT void ruvo_strbuf_trim(ruvo_strbuf *buf);
/* Collapses runs of white space into one space. */
RUVO_EXPORT void ruvo_strbuf_normalize_whitespace(ruvo_strbuf *buf);
/* Removes backslashes before ASCII punctuation. */
RUVO_EXPORT void ruvo_strbuf_unescape(ruvo_strbuf *buf);
RUVO_EXPORT ruvo_bufsize_t ruvo_strbuf_strchr(const ruvo_strbuf *buf, int c, ruvo_bufsize_t pos);
RUVO_EXPORT ruvo_bufsize_t ruvo_strbuf_strrchr(const ruvo_strbuf *buf, int c, ruvo_bufsize_t pos);

/* ---- Chunk: a byte span, owned or borrowed ----------------------------- */

typedef struct ruvo_chunk {
  unsigned char *data;
  ruvo_bufsize_t len;
  /* 1: data is NUL-terminated and owned, from the node's allocator.
   * 0: data points into text that lives as long as the document, and the
   * byte after it is readable. In a finished document that byte is a NUL,
   * so that getters read the text as it lies; a hook that leaves text
   * borrowed must keep to that. */
  ruvo_bufsize_t alloc;
} ruvo_chunk;

/* ---- Singly linked list ----------------------------------------------- */

struct ruvo_llist {
  struct ruvo_llist *next;
  void *data;
};

typedef void (*ruvo_free_func)(ruvo_mem *mem, void *data);

/* Appends `data` and returns the head (a new head when `head` is NULL). */
RUVO_EXPORT ruvo_llist *ruvo_llist_append(ruvo_mem *mem, ruvo_llist *head, void *data);
RUVO_EXPORT void ruvo_llist_free_full(ruvo_mem *mem, ruvo_llist *head, ruvo_free_func free_func);

/* ---- Characters --------------------------------------------------------- */

/* ASCII classes of one byte; bytes >= 0x80 are none of them. ruvo_isspace is
 * space, TAB, LF, VT, FF and CR. */
RUVO_EXPORT int ruvo_isspace(char c);
RUVO_EXPORT int ruvo_ispunct(char c);
RUVO_EXPORT int ruvo_isalnum(char c);
RUVO_EXPORT int ruvo_isdigit(char c);
RUVO_EXPORT int ruvo_isalpha(char c);
/* Whether the `len` bytes at `s` begin with `word`, letters compared without
 * case. Only A-Z fold, whatever the process locale: compare names (tags,
 * URL schemes) with this rather than with tolower or strncasecmp. */
RUVO_EXPORT int ruvo_starts_with_nocase(const unsigned char *s, size_t len, const char *word);

/* Decodes one UTF-8 character from `str` (at most `len` bytes) into *dst and
 * returns its length, or -1 for malformed or cut-off input. */
RUVO_EXPORT int ruvo_utf8proc_iterate(const uint8_t *str, ruvo_bufsize_t len, int32_t *dst);
/* Unicode white space (Zs) plus TAB, LF, FF, CR. */
RUVO_EXPORT int ruvo_utf8proc_is_space(int32_t uc);
/* ASCII punctuation and the Unicode P and S categories. */
RUVO_EXPORT int ruvo_utf8proc_is_punctuation(int32_t uc);
RUVO_EXPORT void ruvo_utf8proc_encode_char(int32_t uc, ruvo_strbuf *buf);
/* Appends the Unicode case fold of `str`. */
RUVO_EXPORT void ruvo_utf8proc_case_fold(ruvo_strbuf *dest, const uint8_t *str, ruvo_bufsize_t len);
/* Appends `str` with every malformed sequence replaced by U+FFFD. */
RUVO_EXPORT void ruvo_utf8proc_check(ruvo_strbuf *dest, const uint8_t *str, ruvo_bufsize_t len);

/* ---- Nodes --------------------------------------------------------------- */

typedef struct ruvo_list {
  ruvo_list_type list_type;
  int marker_offset;
  int padding;
  int start;
  ruvo_delim_type delimiter;
  unsigned char bullet_char;
  bool tight;
} ruvo_list;

typedef struct ruvo_code {
  ruvo_chunk info;
  ruvo_chunk literal;
  uint8_t fence_length;
  uint8_t fence_offset;
  unsigned char fence_char;
  int8_t fenced;
} ruvo_code;

typedef struct ruvo_heading {
  int level;
  bool setext;
} ruvo_heading;

typedef struct ruvo_link {
  ruvo_chunk url;
  ruvo_chunk title;
} ruvo_link;

typedef struct ruvo_custom {
  ruvo_chunk on_enter;
  ruvo_chunk on_exit;
} ruvo_custom;

/* Payload of the document node. */
typedef struct ruvo_document {
  /* The extensions attached to the parser that built the document; the
   * text renderers ask their escape hooks. A copy owned by the document. */
  ruvo_llist *extensions;
  /* Text buffers that unowned chunks of the tree point into. */
  ruvo_llist *retained;
  /* Set by the inline parser, to be relied on only while the document holds
   * RUVO_NODE_FLAG_INLINES_AS_PARSED: when `unsettled_listed` is nonzero,
   * every inline node of the tree lies in a block it parsed, and
   * `unsettled` lists, in document order, the parsed blocks without
   * RUVO_NODE_FLAG_TEXT_SETTLED (`unsettled_count` of them). */
  struct ruvo_node **unsettled;
  size_t unsettled_count;
  int unsettled_listed;
  /* See ruvo_document_set_title; NULL when unset. */
  char *title;
} ruvo_document;

/* A node. Its allocator is not a member (see ruvo_node_get_mem): a record
 * in its document's arena has the document allocator, and any other record
 * keeps its allocator in the word before it. Its record has one of three
 * sizes, fixed when the node is made:
 * - full: every member; the host's block types, and extension block types
 *   made with ruvo_node_new.
 * - short (RUVO_NODE_FLAG_SHORT_RECORD): ends before `content`, as the
 *   members from there on serve blocks that take text lines only; inline
 *   nodes, lists, items, block quotes and thematic breaks, and the blocks
 *   of extension types that ruvo_parser_add_child opens, to which the host
 *   adds no lines (give them their text with ruvo_node_set_string_content
 *   or ruvo_node_take_string_content).
 * - leaf (RUVO_NODE_FLAG_LEAF_RECORD, with RUVO_NODE_FLAG_SHORT_RECORD):
 *   ends after as.literal, so it has no last_child either; the text,
 *   softbreak, linebreak, code and html_inline nodes that the inline parser
 *   makes (ruvo_node_new makes short records for these types too).
 * Hooks use the block members (line_columns, content, line_count) only on
 * full records, and last_child only through ruvo_node_last_child. On short records
 * the host keeps the string content in the place of line_columns, and for
 * leaf records beside the tree: on inline nodes use
 * ruvo_node_get_string_content and ruvo_node_set_string_content, never the
 * members. ruvo_node_set_type refuses, leaving the node as it was, a type
 * its record has no room for: a block type for a short record but lists,
 * items, block quotes, thematic breaks and extension blocks, and for a leaf
 * record any type but the five above. */
struct ruvo_node {
  /* The members up to `next` are what walks over the tree read. */
  uint16_t type;
  uint16_t flags;
  /* Bytes between the start column and the first byte of the content. */
  int internal_offset;

  ruvo_syntax_extension *extension;

  struct ruvo_node *parent;
  struct ruvo_node *first_child;
  struct ruvo_node *next;
  struct ruvo_node *prev;

  int start_line;
  int start_column;
  int end_line;
  int end_column;

  union {
    ruvo_chunk literal;
    ruvo_list list;
    ruvo_code code;
    ruvo_heading heading;
    ruvo_link link;
    ruvo_custom custom;
    ruvo_document *document;
    int html_block_type;
    void *opaque;
  } as;

  /* Short and full records only, from here on. */

  struct ruvo_node *last_child;

  /* Blocks: for content that spans lines, the source column (1-based) of
   * the first content byte of each line, from the parser's allocator; NULL
   * when the block has one line or no inline content. Short records: the
   * host's. */
  int32_t *line_columns;

  /* Full records only, from here on. */

  /* The raw text of a block while it is parsed (and after, for blocks that
   * keep it); see ruvo_node_get_string_content. */
  ruvo_strbuf content;
  /* The number of entries of line_columns. */
  int32_t line_count;
};

/* Flag bits of ruvo_node.flags. The bits of RUVO_NODE_FLAGS_HOST are the
 * host's: the named ones below and others it uses while parsing. Extensions
 * may read them and change none: the host tells records, and where their
 * memory comes from, by these. The bits of RUVO_NODE_FLAGS_EXTENSION are
 * the extensions': the host never sets, clears or reads them, so a bit an
 * extension sets on a node stays until it clears it or the node is freed
 * (a record made later at the same address starts with none). Extensions
 * attached to one parser share these bits and must agree on their use. */
enum {
  RUVO_NODE_FLAGS_HOST = 0x07FF,
  RUVO_NODE_FLAGS_EXTENSION = 0xF800,

  RUVO_NODE_FLAG_OPEN = 1 << 0,
  RUVO_NODE_FLAG_LAST_LINE_BLANK = 1 << 1,
  RUVO_NODE_FLAG_LAST_LINE_CHECKED = 1 << 2,
  /* The record ends before `content` (see struct ruvo_node). */
  RUVO_NODE_FLAG_SHORT_RECORD = 1 << 4,
  /* The record ends after as.literal (see struct ruvo_node). */
  RUVO_NODE_FLAG_LEAF_RECORD = 1 << 5,
  /* The node's document keeps it on the list of nodes whose free hook its
   * free must call: the nodes that ruvo_node_set_syntax_extension gave an
   * extension with an opaque-free hook while the document was parsed. */
  RUVO_NODE_FLAG_FREE_HOOK_NOTED = 1 << 6,
  /* Set by the inline parser on a block when no two text nodes under it
   * stand side by side (at any depth) and no text literal under it holds a
   * byte that the postprocess hook of an attached extension looks for (see
   * ruvo_syntax_extension_set_postprocess_text_bytes): a hook that merges
   * text runs and searches them for those bytes has nothing to do there.
   * To be relied on only while the document holds
   * RUVO_NODE_FLAG_INLINES_AS_PARSED. */
  RUVO_NODE_FLAG_TEXT_SETTLED = 1 << 7,
  /* On the document from the end of inline parsing until the first
   * postprocess hook returns: its inline content is as the inline parser
   * left it. */
  RUVO_NODE_FLAG_INLINES_AS_PARSED = 1 << 8,
  /* The record lies in its document's arena, without the header of other
   * memory from the document allocator: only ruvo_node_free frees it. */
  RUVO_NODE_FLAG_ARENA_RECORD = 1 << 9,
  /* The host keeps something of the node beside the tree: its user data
   * (ruvo_node_set_user_data), or the string content of a leaf record. */
  RUVO_NODE_FLAG_SIDE_DATA = 1 << 10
};

/* Takes the last `count` bytes of text back from the end of `parent`'s
 * children (text nodes), removing text nodes that become empty. */
RUVO_EXPORT void ruvo_node_unput(ruvo_node *parent, int count);

/* Sets the node's string content to the text of `buf` and leaves `buf`
 * empty: what ruvo_node_set_string_content does with the text, without its
 * copy when `buf` uses the node's allocator (ruvo_node_get_mem). */
RUVO_EXPORT int ruvo_node_take_string_content(ruvo_node *node, ruvo_strbuf *buf);

/* ---- Extension records ------------------------------------------------- */

typedef struct ruvo_inline_parser ruvo_inline_parser;
typedef struct ruvo_renderer ruvo_renderer;
typedef struct ruvo_html_renderer ruvo_html_renderer;
typedef struct ruvo_delimiter ruvo_delimiter;

/* The block parser as extensions see it; the host's state follows. */
struct ruvo_parser {
  ruvo_mem *mem;
};

/* An entry of the inline parser's delimiter stack. */
struct ruvo_delimiter {
  struct ruvo_delimiter *previous; /* older */
  struct ruvo_delimiter *next;     /* newer */
  ruvo_node *inl_text;
  ruvo_bufsize_t position;
  ruvo_bufsize_t length;
  ruvo_bufsize_t orig_length;
  unsigned char delim_char;
  int can_open;
  int can_close;
};

typedef enum ruvo_escaping {
  RUVO_ESCAPE_LITERAL = 0,
  RUVO_ESCAPE_NORMAL = 1,
  RUVO_ESCAPE_TITLE = 2,
  RUVO_ESCAPE_URL = 3
} ruvo_escaping;

/* A text renderer (CommonMark, plain text, LaTeX, man). */
struct ruvo_renderer {
  ruvo_mem *mem;
  ruvo_strbuf *buffer;
  ruvo_strbuf *prefix;
  int column;
  int width;
  int need_cr;
  ruvo_bufsize_t last_breakable;
  bool begin_line;
  bool begin_content;
  bool no_linebreaks;
  bool in_tight_list_item;
  int options;
  /* Writes one character in the renderer's format. */
  void (*outc)(ruvo_renderer *renderer, ruvo_node *node, ruvo_escaping escape, int32_t c,
               unsigned char nextc);
  /* Starts a new line unless at the start of one. */
  void (*cr)(ruvo_renderer *renderer);
  /* Asks for a blank line before the next output. */
  void (*blankline)(ruvo_renderer *renderer);
  /* Writes text; `wrap` allows breaking lines at its spaces. */
  void (*out)(ruvo_renderer *renderer, ruvo_node *node, const char *text, bool wrap,
              ruvo_escaping escape);
  /* The document's attached extensions (for escape hooks). */
  ruvo_llist *extensions;
  void *opaque;
  /* Set by a hook after its output: the next space written may not become
   * a line break (where a break there would change what the output reads
   * as). Cleared by the next output. */
  bool keep_next_space;
  /* Set by a hook on entering its node: the node's children are not
   * rendered (its exit still is). Cleared by the host. */
  bool skip_children;
};

/* The HTML renderer as extensions see it; the host's state follows. */
struct ruvo_html_renderer {
  ruvo_strbuf *html;
  /* Left to extensions, zero when a render starts. */
  void *opaque;
  /* The application's settings for the render, or NULL (read it only
   * through ruvo_html_renderer_add_attributes). */
  const ruvo_render_config *config;
};

/* Writes the attributes that the application's attribute hook (see
 * ruvo_render_config_set_attribute_func) adds to the start tag of `node`,
 * each as ` name="value"`: an HTML hook calls it for the elements that stand
 * for its nodes, right before the '>' of their start tags. `own` lists, with
 * spaces between, the attributes the hook writes on the tag itself, which
 * the application may not add. Writes nothing when no hook is set. */
RUVO_EXPORT void ruvo_html_renderer_add_attributes(ruvo_html_renderer *renderer,
                                                   ruvo_node *node, int options,
                                                   const char *own);
/* Writes the source position attribute of `node` (` data-sourcepos="..."`)
 * as the renderer writes it on its own start tags, when `options` has
 * RUVO_OPT_SOURCEPOS; nothing otherwise. */
RUVO_EXPORT void ruvo_html_renderer_add_sourcepos(ruvo_html_renderer *renderer,
                                                  ruvo_node *node, int options);

/* What the HTML renderer writes for text and for a link destination, for
 * hooks that write HTML of their own: `data` with &, <, > and " escaped;
 * `data` percent-encoded as a URL (existing %XX escapes kept) with & and '
 * escaped. */
RUVO_EXPORT void ruvo_html_escape_text(ruvo_strbuf *html, const unsigned char *data,
                                       ruvo_bufsize_t len);
RUVO_EXPORT void ruvo_html_escape_href(ruvo_strbuf *html, const unsigned char *data,
                                       ruvo_bufsize_t len);

/* ---- Hooks ------------------------------------------------------------- */

typedef int (*ruvo_match_block_func)(ruvo_syntax_extension *self, ruvo_parser *parser,
                                     unsigned char *input, int len,
                                     ruvo_node *parent_container);
typedef ruvo_node *(*ruvo_open_block_func)(ruvo_syntax_extension *self, int indented,
                                           ruvo_parser *parser, ruvo_node *parent_container,
                                           unsigned char *input, int len);
typedef const char *(*ruvo_get_type_string_func)(ruvo_syntax_extension *self, ruvo_node *node);
typedef int (*ruvo_can_contain_func)(ruvo_syntax_extension *self, ruvo_node *node,
                                     ruvo_node_type child_type);
typedef int (*ruvo_contains_inlines_func)(ruvo_syntax_extension *self, ruvo_node *node);
typedef void (*ruvo_common_render_func)(ruvo_syntax_extension *self, ruvo_renderer *renderer,
                                        ruvo_node *node, ruvo_event_type ev_type, int options);
typedef void (*ruvo_html_render_func)(ruvo_syntax_extension *self, ruvo_html_renderer *renderer,
                                      ruvo_node *node, ruvo_event_type ev_type, int options);
typedef void (*ruvo_opaque_free_func)(ruvo_syntax_extension *self, ruvo_mem *mem,
                                      ruvo_node *node);
typedef int (*ruvo_commonmark_escape_func)(ruvo_syntax_extension *self, ruvo_node *node, int c);
typedef ruvo_node *(*ruvo_match_inline_func)(ruvo_syntax_extension *self, ruvo_parser *parser,
                                             ruvo_node *parent, unsigned char character,
                                             ruvo_inline_parser *inline_parser);
typedef ruvo_delimiter *(*ruvo_inline_from_delim_func)(ruvo_syntax_extension *self,
                                                       ruvo_parser *parser,
                                                       ruvo_inline_parser *inline_parser,
                                                       ruvo_delimiter *opener,
                                                       ruvo_delimiter *closer);
typedef ruvo_node *(*ruvo_postprocess_func)(ruvo_syntax_extension *self, ruvo_parser *parser,
                                            ruvo_node *root);
typedef int (*ruvo_html_filter_func)(ruvo_syntax_extension *self, const unsigned char *tag,
                                     size_t tag_len);
/* Appends the XML attributes of one of the extension's nodes to `xml`, each
 * as ` name="value"` with the value escaped (ruvo_html_escape_text). */
typedef void (*ruvo_xml_attr_func)(ruvo_syntax_extension *self, ruvo_node *node,
                                   ruvo_strbuf *xml);

RUVO_EXPORT ruvo_syntax_extension *ruvo_syntax_extension_new(const char *name);
RUVO_EXPORT void ruvo_syntax_extension_free(ruvo_mem *mem, ruvo_syntax_extension *extension);
/* A fresh node type code: a block code for 0, an inline code for 1. */
RUVO_EXPORT ruvo_node_type ruvo_syntax_extension_add_node(int is_inline);

RUVO_EXPORT void ruvo_syntax_extension_set_match_block_func(ruvo_syntax_extension *e,
                                                            ruvo_match_block_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_open_block_func(ruvo_syntax_extension *e,
                                                           ruvo_open_block_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_get_type_string_func(ruvo_syntax_extension *e,
                                                                ruvo_get_type_string_func f);
/* The hook says whether `node`, one of the extension's, may hold a child of
 * `child_type`. It is also asked when a node that lies in one of the
 * extension's nodes (a part of its structure, such as a table row) is to be
 * moved under a node of another owner, which `node` then is: 0 refuses. */
RUVO_EXPORT void ruvo_syntax_extension_set_can_contain_func(ruvo_syntax_extension *e,
                                                            ruvo_can_contain_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_contains_inlines_func(ruvo_syntax_extension *e,
                                                                 ruvo_contains_inlines_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_commonmark_render_func(ruvo_syntax_extension *e,
                                                                  ruvo_common_render_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_plaintext_render_func(ruvo_syntax_extension *e,
                                                                 ruvo_common_render_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_latex_render_func(ruvo_syntax_extension *e,
                                                             ruvo_common_render_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_man_render_func(ruvo_syntax_extension *e,
                                                           ruvo_common_render_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_html_render_func(ruvo_syntax_extension *e,
                                                            ruvo_html_render_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_opaque_free_func(ruvo_syntax_extension *e,
                                                            ruvo_opaque_free_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_commonmark_escape_func(ruvo_syntax_extension *e,
                                                                  ruvo_commonmark_escape_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_match_inline_func(ruvo_syntax_extension *e,
                                                             ruvo_match_inline_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_inline_from_delim_func(ruvo_syntax_extension *e,
                                                                  ruvo_inline_from_delim_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_postprocess_func(ruvo_syntax_extension *e,
                                                            ruvo_postprocess_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_html_filter_func(ruvo_syntax_extension *e,
                                                            ruvo_html_filter_func f);
RUVO_EXPORT void ruvo_syntax_extension_set_xml_attr_func(ruvo_syntax_extension *e,
                                                         ruvo_xml_attr_func f);
/* `chars` is a list whose items hold character codes in their data slot,
 * allocated on the default allocator; the record takes it over. */
RUVO_EXPORT void ruvo_syntax_extension_set_special_inline_chars(ruvo_syntax_extension *e,
                                                                ruvo_llist *chars);
/* Marks the extension as emphasis-like: its delimiters are paired by the
 * host's emphasis algorithm and handed to the inline-from-delimiter hook. */
RUVO_EXPORT void ruvo_syntax_extension_set_emphasis(ruvo_syntax_extension *e, int emphasis);
/* The bytes (a C string of at most 8) that the extension's postprocess hook
 * searches text for: the blocks whose text holds none of them, and no text
 * nodes side by side, get RUVO_NODE_FLAG_TEXT_SETTLED, and the document
 * lists the others (see ruvo_document). Returns 0, keeping the bytes it
 * had, for a longer string. */
RUVO_EXPORT int ruvo_syntax_extension_set_postprocess_text_bytes(ruvo_syntax_extension *e,
                                                                 const char *bytes);

/* What the CommonMark writer (ruvo_render_commonmark) needs to know of the
 * extension's syntax so that its output reads back the same; nothing else
 * reads these. */
/* The longest run of one delimiter character that the extension reads as
 * one run, reading a longer run as several (0, the default: no limit). A
 * run the extension's hook writes right after a run of the same character
 * is padded to a multiple of it, so that the two are read apart. */
RUVO_EXPORT void ruvo_syntax_extension_set_delimiter_run_limit(ruvo_syntax_extension *e,
                                                               int limit);
/* Nonzero: a block of the extension takes no line that ends with a CR
 * alone. After such a block in a tight list item, the first line of a
 * paragraph that follows it is ended that way, so that the paragraph stays
 * a paragraph. */
RUVO_EXPORT void ruvo_syntax_extension_set_refuses_cr_lines(ruvo_syntax_extension *e,
                                                            int refuses);
/* Nonzero: the extension's blocks only hold blocks that the host parses (as
 * a block quote does), never text that the extension reads itself (as a
 * table's rows are). The writer then writes what is inside them
 * as anywhere else, with the backslashes of the host's rules only, and
 * wraps its lines. */
RUVO_EXPORT void ruvo_syntax_extension_set_container_blocks(ruvo_syntax_extension *e,
                                                            int containers);
/* Lines that a complete document (RUVO_OPT_STANDALONE) needs in its preamble
 * for what the extension's render hooks write: packages for LaTeX
 * (RUVO_FORMAT_LATEX), macro definitions for man (RUVO_FORMAT_MAN). Each
 * attached extension's text goes once, after the host's own preamble and in
 * the order the extensions were attached. The text is copied; NULL removes
 * it. Returns 0 for another format, or when the copy cannot be made. */
RUVO_EXPORT int ruvo_syntax_extension_set_standalone_preamble(ruvo_syntax_extension *e,
                                                              ruvo_format format,
                                                              const char *text);

RUVO_EXPORT int ruvo_plugin_register_syntax_extension(ruvo_plugin *plugin,
                                                      ruvo_syntax_extension *extension);

/* ---- Block parser calls for block hooks ------------------------------- */

/* Opens a block of `type` as the last child of `parent` (closing open blocks
 * that cannot hold it) and returns it. */
RUVO_EXPORT ruvo_node *ruvo_parser_add_child(ruvo_parser *parser, ruvo_node *parent,
                                             ruvo_node_type type, int start_column);
/* Index in the current line of the first non-space byte at or after the
 * offset (after the markers of the containers matched so far). */
RUVO_EXPORT int ruvo_parser_get_first_nonspace(ruvo_parser *parser);
RUVO_EXPORT int ruvo_parser_get_first_nonspace_column(ruvo_parser *parser);
RUVO_EXPORT int ruvo_parser_get_offset(ruvo_parser *parser);
RUVO_EXPORT int ruvo_parser_get_column(ruvo_parser *parser);
RUVO_EXPORT int ruvo_parser_get_indent(ruvo_parser *parser);
RUVO_EXPORT int ruvo_parser_get_line_number(ruvo_parser *parser);
/* Nonzero when the rest of the current line is blank. */
RUVO_EXPORT int ruvo_parser_is_blank(ruvo_parser *parser);
/* Moves the offset by `count` bytes (columns = 0) or columns (columns = 1). */
RUVO_EXPORT void ruvo_parser_advance_offset(ruvo_parser *parser, const char *input, int count,
                                            int columns);

/* ---- Per-parser extension state -------------------------------------- */

/* What an extension carries from one hook call to the next (a memo of an
 * earlier scan, say) lives on the parser, so that parsers used in turn or
 * on other threads never see each other's. */
typedef void (*ruvo_extension_state_free_func)(ruvo_syntax_extension *self, void *state);
/* Gives `extension`, attached to `parser`, the state `state` in place of
 * the one it had; `free_state` (may be NULL) is called with it when the
 * parser is freed or the state is replaced by another. Returns 0, keeping
 * nothing, when the extension is not attached to the parser. The parser's
 * documents may outlive it, so what rendering needs belongs on the nodes.
 * While the parser runs, parser->mem serves the document being built: make
 * the state with an allocator of its own, such as
 * ruvo_get_default_mem_allocator(). */
RUVO_EXPORT int ruvo_parser_set_extension_state(ruvo_parser *parser,
                                                ruvo_syntax_extension *extension, void *state,
                                                ruvo_extension_state_free_func free_state);
/* The state last set for `extension` on `parser`, or NULL. */
RUVO_EXPORT void *ruvo_parser_get_extension_state(ruvo_parser *parser,
                                                  ruvo_syntax_extension *extension);

/* ---- Inline parser calls for inline hooks ----------------------------- */

RUVO_EXPORT ruvo_chunk *ruvo_inline_parser_get_chunk(ruvo_inline_parser *parser);
RUVO_EXPORT int ruvo_inline_parser_get_offset(ruvo_inline_parser *parser);
RUVO_EXPORT void ruvo_inline_parser_set_offset(ruvo_inline_parser *parser, int offset);
/* 1-based source line and column of the current offset. */
RUVO_EXPORT int ruvo_inline_parser_get_line(ruvo_inline_parser *parser);
RUVO_EXPORT int ruvo_inline_parser_get_column(ruvo_inline_parser *parser);
/* Nonzero while a link bracket (image 0) or an image bracket (image 1) is
 * open. */
RUVO_EXPORT int ruvo_inline_parser_in_bracket(ruvo_inline_parser *parser, int image);
/* Measures the run of `c` at the offset (at most `max_delims` bytes), moves
 * past it and returns its length. can_open/can_close follow the flanking
 * rules of '*' (of '_' when c is '_'); punct_before/punct_after tell whether
 * punctuation stands on either side. */
RUVO_EXPORT int ruvo_inline_parser_scan_delimiters(ruvo_inline_parser *parser, int max_delims,
                                                   unsigned char c, int *can_open,
                                                   int *can_close, int *punct_before,
                                                   int *punct_after);
RUVO_EXPORT void ruvo_inline_parser_push_delimiter(ruvo_inline_parser *parser, unsigned char c,
                                                   int can_open, int can_close,
                                                   ruvo_node *inl_text);
/* Unlinks the entry and frees it; its text node is not touched. */
RUVO_EXPORT void ruvo_inline_parser_remove_delimiter(ruvo_inline_parser *parser,
                                                     ruvo_delimiter *delim);
RUVO_EXPORT ruvo_delimiter *ruvo_inline_parser_get_last_delimiter(ruvo_inline_parser *parser);

#ifdef __cplusplus
}
#endif

#endif
