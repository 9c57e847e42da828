/* ruvo-oxa: a CommonMark parser and renderer.
 *
 * This is the application API: parse Markdown into a tree of nodes, walk and
 * edit the tree, render it as HTML, XML, CommonMark, plain text, LaTeX or man.
 * Everything here is plain C. Extension authors also include
 * ruvo-oxa-extension.h, which exposes the records that hooks work on.
 */
#ifndef RUVO_OXA_H
#define RUVO_OXA_H

#include <stddef.h>
#include <stdint.h>

#include "ruvo-oxa-export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RUVO_OXA_VERSION_MAJOR 0
#define RUVO_OXA_VERSION_MINOR 1
#define RUVO_OXA_VERSION_PATCH 0
#define RUVO_OXA_VERSION_STRING "0.1.0"

/* (major << 16) | (minor << 8) | patch */
RUVO_EXPORT int ruvo_version(void);
/* A static string. */
RUVO_EXPORT const char *ruvo_version_string(void);

/* ---- Threads ------------------------------------------------------------
 *
 * Distinct parsers and distinct documents may be used on distinct threads
 * at the same time. A finished document (one ruvo_parser_finish returned)
 * may be read by any number of threads at once: walking it with nodes or
 * iterators (each thread its own iterator), every getter, and every
 * renderer: none of them writes to the tree (an extension's render hook
 * must not either). Everything that changes a
 * tree needs it alone: the setters (user data too), inserting, unlinking,
 * freeing and ruvo_consolidate_text_nodes, as well as a parser while it
 * builds its document. Extension registration is covered below.
 *
 * Shared by all threads and safe to use from any: the registered extension
 * records (attach one to any number of parsers at once), the lookups
 * ruvo_find_syntax_extension and ruvo_list_syntax_extensions,
 * ruvo_markdown_to_html, ruvo_get_default_mem_allocator and
 * ruvo_set_memory_cache_limit. Per thread: ruvo_last_error, and the arena
 * blocks freed documents leave behind, which stay with the thread that
 * frees the document; a document may be freed on another thread than the
 * one that parsed it. A parser and its document move between threads freely
 * as long as one thread at a time uses them. */

/* ---- Options (bit flags, combined with |) ----------------------------
 * Each option acts either when a document is parsed (given to
 * ruvo_parser_new, ruvo_parse_document) or when it is rendered (given to a
 * renderer). One options word may go to both: a parser ignores the
 * render-time options and a renderer the parse-time ones. */

#define RUVO_OPT_DEFAULT 0
/* Render time: source positions, data-sourcepos attributes in HTML and
 * sourcepos in XML (the parser records positions always). */
#define RUVO_OPT_SOURCEPOS (1 << 1)
/* Render time: soft breaks as hard line breaks. */
#define RUVO_OPT_HARDBREAKS (1 << 2)
/* Render time: soft breaks as spaces. */
#define RUVO_OPT_NOBREAKS (1 << 4)
/* Parse time: invalid UTF-8 in the input becomes U+FFFD. */
#define RUVO_OPT_VALIDATE_UTF8 (1 << 9)
/* Render time, HTML: raw HTML and dangerous URLs (javascript:, vbscript:,
 * file:, data:) are passed through. Off by default: raw HTML is replaced by
 * a comment and such URLs are emptied. */
#define RUVO_OPT_UNSAFE (1 << 17)
/* Render time, HTML and XML: every heading gets an id (an id attribute) made
 * from its plain text: lower-cased, every character but letters, digits,
 * marks, spaces, '-' and '_' removed, spaces turned into '-'. A heading whose
 * id an earlier heading has, or which another heading's text makes, gets the
 * first of id-1, id-2, ... that is free of both; the first heading with a
 * text keeps its id, whatever comes before it. A text that leaves nothing
 * counts as taken: such headings get -1, -2, ... The prefix set with
 * ruvo_render_config_set_heading_id_prefix goes before every id. Written in
 * safe mode too. */
#define RUVO_OPT_HEADING_IDS (1 << 20)
/* Render time, HTML: raw HTML, inline and block, is written as escaped text
 * (as it stands in the input) instead of being omitted or passed through;
 * it takes precedence over RUVO_OPT_UNSAFE, which still passes dangerous
 * URLs. */
#define RUVO_OPT_ESCAPE_HTML (1 << 21)
/* Render time, HTML, LaTeX and man: write a complete document, not a fragment:
 * an HTML5 page with <meta charset="utf-8"> and <title>, a LaTeX article
 * with the packages the output uses, a man page with its .TH line. The title
 * is the document's (ruvo_document_set_title) or else the text of the first
 * heading ("Untitled" without one). */
#define RUVO_OPT_STANDALONE (1 << 23)
/* Render time, HTML: raw HTML is written again from its tags as the
 * allowlist of the render config permits (RUVO_HTML_ALLOWLIST_DEFAULT
 * unless ruvo_render_config_set_html_allowlist set another): allowed
 * elements keep their allowed attributes, with values decoded, escaped
 * again and double-quoted; the URLs of href, src, cite and srcset go through
 * the dangerous-URL check and the URL hook (with the HTML node); id and name
 * values get the prefix "user-content-". Tags of other elements are written
 * as text; comments, processing instructions, declarations and CDATA are
 * left out, and so are script, style, iframe, textarea, title, xmp,
 * noembed, noframes, plaintext and template with their content. Content
 * that an inline piece opens ends at the element's end tag among the
 * piece's siblings, or else with its parent (the paragraph, cell, link, ...);
 * content that an HTML block opens ends at the first later HTML block beside
 * it that holds the end tag, or else with the block. The text between tags
 * is decoded and escaped again. Takes precedence over RUVO_OPT_UNSAFE (which
 * still passes the dangerous URLs of Markdown links); RUVO_OPT_ESCAPE_HTML
 * takes precedence over it. */
#define RUVO_OPT_SAFE_HTML (1 << 24)

/* ---- Node types ---------------------------------------------------------
 * Block codes are 0x8000 | n, inline codes 0xC000 | n; extensions get fresh
 * codes after these from ruvo_syntax_extension_add_node. */

typedef enum ruvo_node_type {
  RUVO_NODE_NONE = 0x0000,

  RUVO_NODE_DOCUMENT = 0x8001,
  RUVO_NODE_BLOCK_QUOTE = 0x8002,
  RUVO_NODE_LIST = 0x8003,
  RUVO_NODE_ITEM = 0x8004,
  RUVO_NODE_CODE_BLOCK = 0x8005,
  RUVO_NODE_HTML_BLOCK = 0x8006,
  RUVO_NODE_CUSTOM_BLOCK = 0x8007,
  RUVO_NODE_PARAGRAPH = 0x8008,
  RUVO_NODE_HEADING = 0x8009,
  RUVO_NODE_THEMATIC_BREAK = 0x800A,

  RUVO_NODE_TEXT = 0xC001,
  RUVO_NODE_SOFTBREAK = 0xC002,
  RUVO_NODE_LINEBREAK = 0xC003,
  RUVO_NODE_CODE = 0xC004,
  RUVO_NODE_HTML_INLINE = 0xC005,
  RUVO_NODE_CUSTOM_INLINE = 0xC006,
  RUVO_NODE_EMPH = 0xC007,
  RUVO_NODE_STRONG = 0xC008,
  RUVO_NODE_LINK = 0xC009,
  RUVO_NODE_IMAGE = 0xC00A
} ruvo_node_type;

#define RUVO_NODE_TYPE_BLOCK 0x8000
#define RUVO_NODE_TYPE_INLINE 0xC000
#define RUVO_NODE_TYPE_MASK 0xC000
#define RUVO_NODE_TYPE_IS_INLINE(t) (((t) & RUVO_NODE_TYPE_MASK) == RUVO_NODE_TYPE_INLINE)
#define RUVO_NODE_TYPE_IS_BLOCK(t) (((t) & RUVO_NODE_TYPE_MASK) == RUVO_NODE_TYPE_BLOCK)

typedef enum ruvo_list_type {
  RUVO_NO_LIST = 0,
  RUVO_BULLET_LIST = 1,
  RUVO_ORDERED_LIST = 2
} ruvo_list_type;

typedef enum ruvo_delim_type {
  RUVO_NO_DELIM = 0,
  RUVO_PERIOD_DELIM = 1,
  RUVO_PAREN_DELIM = 2
} ruvo_delim_type;

typedef enum ruvo_event_type {
  RUVO_EVENT_NONE = 0,
  RUVO_EVENT_DONE = 1,
  RUVO_EVENT_ENTER = 2,
  RUVO_EVENT_EXIT = 3
} ruvo_event_type;

typedef struct ruvo_node ruvo_node;
typedef struct ruvo_parser ruvo_parser;
typedef struct ruvo_iter ruvo_iter;
typedef struct ruvo_mem ruvo_mem;
typedef struct ruvo_llist ruvo_llist;
typedef struct ruvo_syntax_extension ruvo_syntax_extension;
typedef struct ruvo_plugin ruvo_plugin;

/* ---- NULL arguments ------------------------------------------------------
 * Every function of this header, ruvo-oxa-extension.h and
 * ruvo-oxaextensions.h accepts NULL for any pointer argument:
 * - a NULL object to work on or with (parser, node, document root, iterator,
 *   buffer, extension record, plug-in, inline parser, write callback) makes
 *   the call do nothing; it returns NULL, 0, RUVO_NODE_NONE,
 *   RUVO_EVENT_NONE, RUVO_NO_LIST or RUVO_NO_DELIM (the buffer searches
 *   return -1, their "not found");
 * - NULL bytes with a length of 0 are empty input (ruvo_parse_document(NULL,
 *   0, ...) is an empty document); with a length above 0 they are refused:
 *   the call does nothing and returns NULL or 0;
 * - a NULL string is the empty string; a NULL allocator is the default one;
 * - where NULL is itself a value (user data, a node's extension, an empty
 *   list, an output pointer left unused) it means that value. */

/* ---- Failures -------------------------------------------------------------
 * A call that runs out of memory, or that would make a buffer larger than
 * RUVO_MAX_BUFFER_SIZE bytes, fails, frees what it made and says so: it
 * returns NULL (a string, a node, a parser, an iterator), 0 (a setter, which
 * leaves the node as it was) or -1 (ruvo_render_html_to), and
 * ruvo_last_error tells why. ruvo_consolidate_text_nodes leaves the runs it
 * could not merge as they were. A parser whose attachment, feed or finish
 * fails keeps failing: further feeds are ignored, finish returns NULL and
 * ruvo_parser_get_error tells why; ruvo_parser_free frees it with its
 * unfinished document. Memory runs out when an allocator returns NULL (see
 * ruvo_parser_new_with_mem) or the C++ runtime cannot allocate. Nothing of
 * this interface aborts the process, but a caller's own use of the default
 * allocator and of the buffer calls of ruvo-oxa-extension.h outside a call
 * of the interface (see ruvo_mem_calloc). */

typedef enum ruvo_error {
  RUVO_ERROR_NONE = 0,
  RUVO_ERROR_OUT_OF_MEMORY = 1,
  /* A line, a buffer or an output would exceed RUVO_MAX_BUFFER_SIZE. */
  RUVO_ERROR_TOO_LARGE = 2
} ruvo_error;

/* The most bytes one buffer may hold, 2 GiB less 2 bytes: a line of input
 * with its line ending, the text of one block or node, and a rendered
 * output (a render that reserves room ahead may fail a little before its
 * output reaches the limit). ruvo_render_html_to holds only pieces of its
 * output, which is not limited; the input as a whole is not limited either. */
#define RUVO_MAX_BUFFER_SIZE 2147483646

/* Why the calling thread's latest failed call failed; calls that succeed
 * leave it as it is. */
RUVO_EXPORT ruvo_error ruvo_last_error(void);
/* A short English description, such as "out of memory"; never NULL. */
RUVO_EXPORT const char *ruvo_error_message(ruvo_error error);

/* ---- Ownership -----------------------------------------------------------
 * Strings that a call returns as char * are the caller's: release them with
 * free(). Records from a _new call are released by the matching _free call
 * (ruvo_node_free for nodes and documents). const char * results and every
 * other pointer that a getter returns stay owned by the record they come
 * from; each call says how long they stay valid. */

/* ---- One call ------------------------------------------------------------ */

/* Parses `len` bytes, without extensions, and renders them as HTML. The
 * result is the caller's (free()); NULL when the call failed (see
 * Failures). With extensions, formats and hooks: ruvo_convert of
 * ruvo-oxaextensions.h. */
RUVO_EXPORT char *ruvo_markdown_to_html(const char *text, size_t len, int options);

/* ---- Parsing ------------------------------------------------------------ */

/* A parser; the caller's, released with ruvo_parser_free. */
RUVO_EXPORT ruvo_parser *ruvo_parser_new(int options);
/* A parser that takes all its memory, and its documents', from `mem` (NULL:
 * as ruvo_parser_new). Its calloc and realloc may return NULL when they
 * have no memory to give (realloc then keeps the block it was given): the
 * call in progress fails as described under Failures, and nothing it
 * allocated stays allocated. Its free must accept NULL, as free() does. */
RUVO_EXPORT ruvo_parser *ruvo_parser_new_with_mem(int options, ruvo_mem *mem);
/* Frees the parser; documents it finished stay valid. */
RUVO_EXPORT void ruvo_parser_free(ruvo_parser *parser);
/* Feeds input; any split of the input into feeds gives the same document. */
RUVO_EXPORT void ruvo_parser_feed(ruvo_parser *parser, const char *buffer, size_t len);
/* Ends the input and returns the document. The caller owns it and frees it
 * with ruvo_node_free; it may outlive the parser. The document remembers
 * the extensions attached to the parser (see ruvo_render_html). */
RUVO_EXPORT ruvo_node *ruvo_parser_finish(ruvo_parser *parser);
/* RUVO_ERROR_NONE, or why an attachment, a feed or the finish failed. */
RUVO_EXPORT ruvo_error ruvo_parser_get_error(ruvo_parser *parser);
/* Attaches a registered extension (see ruvo_find_syntax_extension) to the
 * documents the parser makes from then on. Returns 1 when attached, and 0
 * when `extension` is NULL (as ruvo_find_syntax_extension returns for an
 * unknown name) or attached already, errors that change nothing, or when it
 * could not be attached for want of memory, which fails the parser (see
 * Failures). */
RUVO_EXPORT int ruvo_parser_attach_syntax_extension(ruvo_parser *parser,
                                                     ruvo_syntax_extension *extension);
/* The attached extensions, in attachment order; items hold
 * ruvo_syntax_extension pointers. The list belongs to the parser and stays
 * valid until the next attach or ruvo_parser_free. */
RUVO_EXPORT ruvo_llist *ruvo_parser_get_syntax_extensions(ruvo_parser *parser);

/* Parses a whole buffer in one call, without extensions; the document is the
 * caller's (ruvo_node_free). */
RUVO_EXPORT ruvo_node *ruvo_parse_document(const char *buffer, size_t len, int options);

/* ---- Rendering ---------------------------------------------------------
 * Every renderer returns a NUL-terminated string allocated with the default
 * allocator; release it with free(). */

/* `extensions` is the list whose HTML filters apply to raw HTML. NULL means
 * the extensions attached when the document of `root` was parsed, which the
 * document keeps, so the tag filter applies also after the parser is gone.
 * To render without them, pass a list that does not hold them. */
RUVO_EXPORT char *ruvo_render_html(ruvo_node *root, int options, ruvo_llist *extensions);
/* Receives output as it is made; returns 0 to go on, a positive value to
 * stop. */
typedef int (*ruvo_write_func)(const char *data, size_t len, void *userdata);
/* The HTML of ruvo_render_html, handed to `write` in pieces of about 64 KiB
 * as the tree is walked, so that the whole output is never held in memory.
 * Returns 0 when every call returned 0; otherwise the walk stops at the
 * first nonzero result, which is returned; -1 when the render failed (see
 * Failures), after `write` may have received part of the output. */
RUVO_EXPORT int ruvo_render_html_to(ruvo_node *root, int options, ruvo_llist *extensions,
                                    ruvo_write_func write, void *userdata);
RUVO_EXPORT char *ruvo_render_xml(ruvo_node *root, int options);
/* `width` 0 means no wrapping. */
RUVO_EXPORT char *ruvo_render_commonmark(ruvo_node *root, int options, int width);
RUVO_EXPORT char *ruvo_render_plaintext(ruvo_node *root, int options, int width);
RUVO_EXPORT char *ruvo_render_latex(ruvo_node *root, int options, int width);
RUVO_EXPORT char *ruvo_render_man(ruvo_node *root, int options, int width);
/* Sets the title of the document's standalone output (RUVO_OPT_STANDALONE);
 * the document keeps a copy. NULL or "" goes back to the first heading's
 * text. Returns 0, changing nothing, when `document` is not a document node
 * or the call fails. */
RUVO_EXPORT int ruvo_document_set_title(ruvo_node *document, const char *title);

typedef enum ruvo_format {
  RUVO_FORMAT_HTML = 0,
  RUVO_FORMAT_XML = 1,
  RUVO_FORMAT_COMMONMARK = 2,
  RUVO_FORMAT_PLAINTEXT = 3,
  RUVO_FORMAT_LATEX = 4,
  RUVO_FORMAT_MAN = 5
} ruvo_format;

/* ---- Render settings and hooks for applications --------------------------
 * A render config holds what a render takes beyond its options: the width
 * of the text formats, the heading id prefix and three HTML hooks, each
 * with a pointer of the application's that it is handed back. All are
 * optional. A config is only read by renders, so several may share one (from
 * several threads when its hooks allow it). Hooks must not change the tree.
 *
 * The renderer writes the elements, their titles and alt texts, and makes
 * the safety checks; hooks only add to that. None can make safe mode
 * (without RUVO_OPT_UNSAFE) unsafe, except the HTML that a code-block hook
 * returns, which the renderer trusts and writes as it is. */

typedef struct ruvo_render_config ruvo_render_config;
/* Where a hook writes text; what it appends is copied at once. */
typedef struct ruvo_buffer ruvo_buffer;
/* The extra attributes of one element, filled by an attribute hook. */
typedef struct ruvo_html_attributes ruvo_html_attributes;

RUVO_EXPORT void ruvo_buffer_append(ruvo_buffer *buffer, const char *data, size_t len);

/* Adds ` name="value"` to the element; the value is escaped (NULL stands for
 * ""). Returns 1 when added, 0 when refused: a name that is not an ASCII
 * letter followed by letters, digits, '-', '_', ':' or '.', one that the
 * renderer writes on that element itself (href and title of links; src, alt
 * and title of images; id of headings with RUVO_OPT_HEADING_IDS; align of
 * table cells; data-sourcepos anywhere; in any case), or, in safe mode, an
 * event handler (a name that begins with "on"). */
RUVO_EXPORT int ruvo_html_attributes_add(ruvo_html_attributes *attributes, const char *name,
                                         const char *value);

/* Called for each link (<a>), image (<img>), heading (<h1>..<h6>), code
 * block (its <pre>) and table cell (<td>, <th>), before the start tag ends,
 * to add attributes with ruvo_html_attributes_add. */
typedef void (*ruvo_attribute_func)(ruvo_node *node, ruvo_html_attributes *attributes,
                                    void *user_data);

/* Results of a URL hook. */
#define RUVO_URL_KEEP 0    /* write the URL as it is */
#define RUVO_URL_REPLACE 1 /* write what the hook appended to `replacement` */
#define RUVO_URL_REFUSE 2  /* write an empty href or src; so does any other value */

/* Called for each link and image destination (`url`, NUL-terminated, `len`
 * bytes, as the node holds it) that passed the safety check: in safe mode a
 * dangerous URL is emptied without reaching the hook, and a replacement
 * that is dangerous is emptied too. The renderer escapes what it writes.
 * With RUVO_OPT_SAFE_HTML it is also called, with the raw HTML node, for
 * the URLs of allowed raw HTML attributes (decoded, checked in any mode); a
 * refused one leaves out its attribute or srcset entry. */
typedef int (*ruvo_url_func)(ruvo_node *node, const char *url, size_t len,
                             ruvo_buffer *replacement, void *user_data);

/* Called for each code block with its info string and code (both
 * NUL-terminated, as the node holds them). Returns nonzero when the HTML it
 * appended to `html` is to stand inside <pre><code ...> and </code></pre>
 * (the class from the info string stays the renderer's); 0 declines, and
 * the code is written escaped. That HTML is trusted: it is written as it is,
 * in safe mode too. */
typedef int (*ruvo_code_block_func)(ruvo_node *node, const char *info, size_t info_len,
                                    const char *code, size_t code_len, ruvo_buffer *html,
                                    void *user_data);

/* A config with nothing set; the caller's, released with
 * ruvo_render_config_free. NULL when it failed (see Failures). */
RUVO_EXPORT ruvo_render_config *ruvo_render_config_new(void);
RUVO_EXPORT void ruvo_render_config_free(ruvo_render_config *config);
/* The wrap width of the text formats (CommonMark, plain text, LaTeX, man);
 * 0, the default, does not wrap. */
RUVO_EXPORT void ruvo_render_config_set_width(ruvo_render_config *config, int width);
/* What goes before every heading id (RUVO_OPT_HEADING_IDS), e.g.
 * "user-content-"; copied. NULL or "" for none. Returns 1, or 0 when it
 * failed (see Failures), leaving the prefix as it was. */
RUVO_EXPORT int ruvo_render_config_set_heading_id_prefix(ruvo_render_config *config,
                                                         const char *prefix);
/* The built-in allowlist of RUVO_OPT_SAFE_HTML, in the form that
 * ruvo_render_config_set_html_allowlist reads: entries separated by
 * spaces, each an element name or `name=attribute,attribute,...`; the
 * attributes of the entry `*` are allowed on every element listed. */
#define RUVO_HTML_ALLOWLIST_DEFAULT                                                    \
  "*=title,lang,dir,align,id,name a=href abbr b bdi bdo blockquote=cite br caption "   \
  "cite code dd del=cite,datetime details=open dfn div dl dt em figcaption figure h1 " \
  "h2 h3 h4 h5 h6 hr i img=src,alt,width,height ins=cite,datetime kbd li mark "        \
  "ol=start p picture pre q=cite rp rt ruby s samp small "                            \
  "source=src,srcset,media,alt,width,height span strike strong sub summary sup "      \
  "table tbody td=colspan,rowspan tfoot th=colspan,rowspan thead time=datetime tr tt " \
  "u ul var wbr"
/* Replaces the allowlist of RUVO_OPT_SAFE_HTML with the one `allowlist`
 * describes (names in any case; RUVO_HTML_ALLOWLIST_DEFAULT " span=class"
 * extends the built-in one); NULL goes back to the built-in one. Returns 1,
 * or 0, leaving the allowlist as it was, when the text is malformed, when
 * it names an element that is always left out (script, style, ...), an
 * event handler (on...) or an attribute that takes a URL the filter does
 * not check (action, formaction, data, poster, background, codebase,
 * xlink:href, ping), or when it failed (see Failures). */
RUVO_EXPORT int ruvo_render_config_set_html_allowlist(ruvo_render_config *config,
                                                      const char *allowlist);
/* Each setter replaces the hook and its pointer; a NULL hook removes it. */
RUVO_EXPORT void ruvo_render_config_set_attribute_func(ruvo_render_config *config,
                                                       ruvo_attribute_func func,
                                                       void *user_data);
RUVO_EXPORT void ruvo_render_config_set_url_func(ruvo_render_config *config, ruvo_url_func func,
                                                 void *user_data);
RUVO_EXPORT void ruvo_render_config_set_code_block_func(ruvo_render_config *config,
                                                        ruvo_code_block_func func,
                                                        void *user_data);

/* Renders `root` in `format` with `config` (NULL: none); `extensions` as for
 * ruvo_render_html. The result is the caller's (free()); NULL for a format
 * that is not one of ruvo_format, or when the render failed (see Failures). */
RUVO_EXPORT char *ruvo_render(ruvo_node *root, ruvo_format format, int options,
                              ruvo_llist *extensions, const ruvo_render_config *config);
/* ruvo_render, handed to `write`: HTML in pieces as ruvo_render_html_to
 * does, the other formats in one piece. Returns what ruvo_render_html_to
 * returns; -1, without a call of `write`, for an unknown format or a failed
 * render of another format. */
RUVO_EXPORT int ruvo_render_to(ruvo_node *root, ruvo_format format, int options,
                               ruvo_llist *extensions, const ruvo_render_config *config,
                               ruvo_write_func write, void *userdata);

/* ---- Nodes --------------------------------------------------------------
 * A node that is not in a tree is its creator's, released with
 * ruvo_node_free; a node in a tree belongs to the tree and goes with its
 * root. Node pointers from the getters (next, parent, ...) stay valid as
 * long as those nodes are not freed. */

/* A new node, the caller's. */
RUVO_EXPORT ruvo_node *ruvo_node_new(ruvo_node_type type);
RUVO_EXPORT ruvo_node *ruvo_node_new_with_mem(ruvo_node_type type, ruvo_mem *mem);
/* The allocator that the node and what it owns come from: the one it was
 * made with, or its parser's; it lives as long as the node. */
RUVO_EXPORT ruvo_mem *ruvo_node_get_mem(ruvo_node *node);
/* Unlinks the node and frees it with all its descendants. */
RUVO_EXPORT void ruvo_node_free(ruvo_node *node);

RUVO_EXPORT ruvo_node *ruvo_node_next(ruvo_node *node);
RUVO_EXPORT ruvo_node *ruvo_node_previous(ruvo_node *node);
RUVO_EXPORT ruvo_node *ruvo_node_parent(ruvo_node *node);
RUVO_EXPORT ruvo_node *ruvo_node_first_child(ruvo_node *node);
RUVO_EXPORT ruvo_node *ruvo_node_last_child(ruvo_node *node);

RUVO_EXPORT void *ruvo_node_get_user_data(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_user_data(ruvo_node *node, void *user_data);

RUVO_EXPORT ruvo_node_type ruvo_node_get_type(ruvo_node *node);
/* Returns 0 (and changes nothing) when the parent cannot hold the new type. */
RUVO_EXPORT int ruvo_node_set_type(ruvo_node *node, ruvo_node_type type);
/* "document", "paragraph", "text", ... or the owning extension's name for
 * it: a static string, or the extension's, valid while it is registered. */
RUVO_EXPORT const char *ruvo_node_get_type_string(ruvo_node *node);

/* The string getters below return text that the node owns, NUL-terminated;
 * it stays valid until the node's setter for that text is called or the
 * node is freed. */
/* Text of text, code, html and code-block nodes; NULL for other types. */
RUVO_EXPORT const char *ruvo_node_get_literal(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_literal(ruvo_node *node, const char *content);
/* The raw text of a block as the block parser collected it. */
RUVO_EXPORT const char *ruvo_node_get_string_content(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_string_content(ruvo_node *node, const char *content);

RUVO_EXPORT int ruvo_node_get_heading_level(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_heading_level(ruvo_node *node, int level);
RUVO_EXPORT ruvo_list_type ruvo_node_get_list_type(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_list_type(ruvo_node *node, ruvo_list_type type);
RUVO_EXPORT ruvo_delim_type ruvo_node_get_list_delim(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_list_delim(ruvo_node *node, ruvo_delim_type delim);
RUVO_EXPORT int ruvo_node_get_list_start(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_list_start(ruvo_node *node, int start);
RUVO_EXPORT int ruvo_node_get_list_tight(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_list_tight(ruvo_node *node, int tight);
RUVO_EXPORT const char *ruvo_node_get_fence_info(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_fence_info(ruvo_node *node, const char *info);
RUVO_EXPORT const char *ruvo_node_get_url(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_url(ruvo_node *node, const char *url);
RUVO_EXPORT const char *ruvo_node_get_title(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_title(ruvo_node *node, const char *title);

RUVO_EXPORT int ruvo_node_get_start_line(ruvo_node *node);
RUVO_EXPORT int ruvo_node_get_start_column(ruvo_node *node);
RUVO_EXPORT int ruvo_node_get_end_line(ruvo_node *node);
RUVO_EXPORT int ruvo_node_get_end_column(ruvo_node *node);

/* The registry's record (see ruvo_find_syntax_extension), or NULL. */
RUVO_EXPORT ruvo_syntax_extension *ruvo_node_get_syntax_extension(ruvo_node *node);
RUVO_EXPORT int ruvo_node_set_syntax_extension(ruvo_node *node, ruvo_syntax_extension *extension);

/* Tree editing. The insert functions return 1 on success and 0 when the
 * parent cannot hold the node; a node being inserted is unlinked first. */
RUVO_EXPORT void ruvo_node_unlink(ruvo_node *node);
RUVO_EXPORT int ruvo_node_insert_before(ruvo_node *node, ruvo_node *sibling);
RUVO_EXPORT int ruvo_node_insert_after(ruvo_node *node, ruvo_node *sibling);
RUVO_EXPORT int ruvo_node_replace(ruvo_node *oldnode, ruvo_node *newnode);
RUVO_EXPORT int ruvo_node_prepend_child(ruvo_node *node, ruvo_node *child);
RUVO_EXPORT int ruvo_node_append_child(ruvo_node *node, ruvo_node *child);

/* Merges adjacent text nodes below `root`. */
RUVO_EXPORT void ruvo_consolidate_text_nodes(ruvo_node *root);

/* ---- Iterator ----------------------------------------------------------
 * Walks a tree without recursion: every node is entered, and every node
 * that can have children is also exited. Nodes may be inserted behind the
 * current node during the walk. */

/* An iterator, the caller's (ruvo_iter_free); the nodes it hands out are
 * the tree's. */
RUVO_EXPORT ruvo_iter *ruvo_iter_new(ruvo_node *root);
RUVO_EXPORT void ruvo_iter_free(ruvo_iter *iter);
RUVO_EXPORT ruvo_event_type ruvo_iter_next(ruvo_iter *iter);
RUVO_EXPORT ruvo_node *ruvo_iter_get_node(ruvo_iter *iter);
RUVO_EXPORT ruvo_event_type ruvo_iter_get_event_type(ruvo_iter *iter);
RUVO_EXPORT ruvo_node *ruvo_iter_get_root(ruvo_iter *iter);
/* Moves the iterator to `current` with the event `event`. */
RUVO_EXPORT void ruvo_iter_reset(ruvo_iter *iter, ruvo_node *current, ruvo_event_type event);

/* ---- Extensions --------------------------------------------------------
 * The registry is process-wide. Register plug-ins before the first parse;
 * registration is not thread-safe, lookups afterwards are. Extension records
 * and their names belong to the registry and stay valid until
 * ruvo_release_plugins. */

typedef int (*ruvo_plugin_init_func)(ruvo_plugin *plugin);
/* Runs `init` and files the extensions it registers. Returns its result. */
RUVO_EXPORT int ruvo_register_plugin(ruvo_plugin_init_func init);
/* Frees every registered extension and drops the loaders not yet run; only
 * for the end of a process. */
RUVO_EXPORT void ruvo_release_plugins(void);
/* Files `load` to be called once, under a lock, by the first lookup or
 * listing of extensions that follows. A library of extensions files its
 * registration call as it is loaded, so that its extensions are found by
 * name without one. Returns 0 when `load` is NULL, 1 otherwise. */
RUVO_EXPORT int ruvo_register_plugin_loader(void (*load)(void));
/* A registered extension by name, or NULL; runs the pending loaders first. */
RUVO_EXPORT ruvo_syntax_extension *ruvo_find_syntax_extension(const char *name);
/* All registered extensions in registration order (the pending loaders run
 * first), as a new list allocated with `mem`; free it with ruvo_llist_free
 * (the items are not owned). */
RUVO_EXPORT ruvo_llist *ruvo_list_syntax_extensions(ruvo_mem *mem);
RUVO_EXPORT const char *ruvo_syntax_extension_get_name(ruvo_syntax_extension *extension);

/* ---- Memory --------------------------------------------------------- */

/* The allocator built on malloc, a static record; it never returns NULL. Exhaustion inside a
 * call of this interface fails that call (see Failures); exhaustion in a
 * caller's own use of it prints a message on stderr and aborts. */
RUVO_EXPORT ruvo_mem *ruvo_get_default_mem_allocator(void);
RUVO_EXPORT void ruvo_llist_free(ruvo_mem *mem, ruvo_llist *head);

/* Documents that parsers build with their own allocator live in arenas of
 * 64 KiB blocks. When such a document is freed, its thread keeps its blocks
 * for the next documents it parses, as many as the largest of the last eight
 * documents it freed used (at least 8 MiB worth, when it has them), so that
 * parsing one document after another, or the same one again after an edit,
 * reuses memory instead of faulting in fresh pages each time. Smaller
 * documents freed later trim the kept blocks. When a thread ends, its blocks
 * wait, up to 64 MiB in all, for threads that start later (a pool that
 * grows and shrinks, a batch run in fresh threads); the rest go back to the
 * system. This call caps what each thread keeps, and what waits for new
 * threads, at `bytes` (no cap unless set; 0 keeps nothing), trims the
 * calling thread's blocks and the waiting ones to it at once (other
 * threads' as they next free a document) and returns the previous cap. */
RUVO_EXPORT size_t ruvo_set_memory_cache_limit(size_t bytes);

#ifdef __cplusplus
}
#endif

#endif
