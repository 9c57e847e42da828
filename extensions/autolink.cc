// Autolinks: bare "http://", "https://" and "ftp://" URLs and "www." host
// names, found while inline text is parsed, and e-mail addresses, found in a
// pass over the finished tree. The links are the host's own link nodes.
#include <stdint.h>
#include <string.h>

#include <array>
#include <memory>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"

// ---- Byte classes ------------------------------------------------------------

enum : uint16_t {
  kHostByte = 1,     // continues a host name whatever follows: letters, digits, '-'
  kLinkEnd = 2,      // ends the move to white space: white space and '<'
  kTrailing = 4,     // dropped from a link's end: "?!.,:*_~'\""
  kBeforeWww = 8,    // may stand before "www.": white space and "*_~("
  kLocalPart = 16,   // letters, digits and ".+-_"
  kDomainByte = 32,  // letters, digits, '-' and '_'
  kAlnum = 64,
  kAlpha = 128,
  kParen = 256,    // '(' and ')'
  kNotHost = 512,  // ASCII white space and punctuation, which is_valid_hostchar refuses
};

static constexpr std::array<uint16_t, 256> make_byte_classes() {
  std::array<uint16_t, 256> t{};
  auto add = [&t](const char *bytes, uint16_t bits) {
    for (; *bytes; ++bytes) t[(uint8_t)*bytes] |= bits;
  };
  for (int c = 0; c < 256; ++c) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool alnum = alpha || (c >= '0' && c <= '9');
    if (alpha) t[c] |= kAlpha;
    if (alnum) t[c] |= kAlnum | kHostByte | kLocalPart | kDomainByte;
  }
  add(" \t\n\v\f\r", kLinkEnd | kBeforeWww);
  add("<", kLinkEnd);
  add("?!.,:*_~'\"", kTrailing);
  add("*_~(", kBeforeWww);
  add("-", kHostByte | kDomainByte);
  add(".+-_", kLocalPart);
  add("_", kDomainByte);
  add("()", kParen);
  add(" \t\n\f\r", kNotHost);
  for (int c = 0x21; c < 0x7F; ++c)
    if (!(t[c] & kAlnum)) t[c] |= kNotHost;
  return t;
}
static constexpr std::array<uint16_t, 256> kByteClass = make_byte_classes();

static bool has_class(uint8_t c, uint16_t bits) { return (kByteClass[c] & bits) != 0; }

// ---- Link ends and host names ------------------------------------------------

// Where a candidate link ends before trimming, and the parentheses in it.
struct link_end {
  size_t end;
  size_t opening, closing;
};

// The length a candidate keeps once what belongs to the sentence around it
// is dropped from its end; 0 when nothing is left. The candidate holds no
// '<': nothing from a '<' on belongs to a link.
static size_t autolink_delim(const uint8_t *data, link_end link) {
  // Only a dropped ')' changes the parentheses of the kept part.
  size_t end = link.end;
  while (end > 0) {
    uint8_t c = data[end - 1];
    if (c == ')') {
      if (link.closing <= link.opening) break;
      --link.closing;
      --end;
    } else if (has_class(c, kTrailing)) {
      --end;
    } else if (c == ';') {
      // An entity reference ("&amp;") goes as a whole; a lone ';' by itself.
      size_t letters = end - 1;
      while (letters > 0 && has_class(data[letters - 1], kAlpha)) --letters;
      if (letters < end - 1 && letters > 0 && data[letters - 1] == '&')
        end = letters - 1;
      else
        --end;
    } else {
      break;
    }
  }
  return end;
}

// Whether the UTF-8 character at `data` may stand in a host name: anything
// but white space, punctuation and malformed input.
static int is_valid_hostchar(const uint8_t *data, size_t length) {
  int32_t ch;
  if (ruvo_utf8proc_iterate(data, (ruvo_bufsize_t)length, &ch) < 0) return 0;
  return !ruvo_utf8proc_is_space(ch) && !ruvo_utf8proc_is_punctuation(ch);
}

// is_valid_hostchar, answered from the byte classes for ASCII letters,
// digits, white space and punctuation.
static bool is_hostchar_at(const uint8_t *data, size_t length) {
  if (has_class(data[0], kAlnum)) return true;
  if (has_class(data[0], kNotHost)) return false;
  return is_valid_hostchar(data, length);
}

// How far host bytes reach from the start of a span, and where the last two
// dots and the last underscore before that point are. Position 0 is never
// examined, so 0 stands for "none".
struct host_scan {
  size_t end;
  size_t prev_dot;
  size_t last_dot;
  size_t last_underscore;
};

// Examines positions 1 to length - 2 (length is at least 3). The scan steps
// one byte at a time, so it stops at the second byte of a multi-byte
// character; callers only extend the link from there.
static host_scan scan_host(const uint8_t *data, size_t length) {
  host_scan scan = {length - 1, 0, 0, 0};
  for (size_t i = 1; i < length - 1; ++i) {
    uint8_t c = data[i];
    if (has_class(c, kHostByte)) continue;
    if (c == '_') {
      scan.last_underscore = i;
    } else if (c == '.') {
      scan.prev_dot = scan.last_dot;
      scan.last_dot = i;
    } else if (!is_hostchar_at(data + i, length - i)) {
      scan.end = i;
      break;
    }
  }
  return scan;
}

// The domain check of the span that begins `from` bytes into a scanned one
// (0 for the scanned span itself); `from` lies before the scan's end. An
// underscore in either of the last two labels rejects the domain.
static size_t domain_result(const host_scan &scan, size_t from, int dot_optional) {
  size_t last_two_labels = scan.prev_dot > from ? scan.prev_dot : from;
  if (scan.last_underscore > last_two_labels) return 0;
  if (!dot_optional && scan.last_dot <= from) return 0;
  return scan.end - from;
}

// The length of the host part at the start of the span, or 0 when the
// domain is rejected. A span of one or two bytes is not examined.
static size_t check_domain(const uint8_t *data, size_t length, int dot_optional) {
  if (length <= 2) return dot_optional ? 1 : 0;
  return domain_result(scan_host(data, length), 0, dot_optional);
}

// Moves a link end on to the next white space, counting the parentheses on
// the way; the bytes before `end` (scheme or "www." and host bytes) hold
// none. A '<' stops it as well: nothing from there on belongs to the link,
// and stopping early keeps a long word of '<'-separated candidates from
// being scanned once per candidate.
static link_end extend_link(const uint8_t *data, size_t end, size_t rest) {
  link_end link = {end, 0, 0};
  for (; link.end < rest; ++link.end) {
    uint8_t c = data[link.end];
    if (!has_class(c, kLinkEnd | kParen)) continue;
    if (has_class(c, kLinkEnd)) break;
    if (c == '(')
      ++link.opening;
    else
      ++link.closing;
  }
  return link;
}

// ---- Inline links ------------------------------------------------------------

struct scheme {
  const char *name;  // followed by "://" in the link
  size_t len;
};
static const scheme valid_uris[] = {{"http", 4}, {"https", 5}, {"ftp", 3}};
// The longest scheme name in valid_uris.
static const size_t kLongestScheme = 5;

// Whether the `len` letters at `letters` name a scheme of valid_uris, in
// any case.
static bool is_scheme(const uint8_t *letters, size_t len) {
  for (const scheme &uri : valid_uris)
    if (uri.len == len && ruvo_starts_with_nocase(letters, len, uri.name)) return true;
  return false;
}

// The host scan of the last "www." candidate. In a word like 'www.a_www.a_…'
// every "www." after an underscore lies inside the scan of the one before
// and stops where it stops, so it is answered from that scan rather than
// scanning the rest of the word again. The memo lives on the parser; the
// post-process pass clears it at the end of each document, before any
// chunk address can be reused.
struct www_memo {
  const ruvo_inline_parser *parser;
  const uint8_t *chunk;
  size_t chunk_len;
  size_t origin;
  host_scan scan;
};

static void free_memo(ruvo_syntax_extension *, void *memo) {
  ruvo_get_default_mem_allocator()->free(memo);
}

// The parser's memo, or nullptr while it has none.
static www_memo *memo_of(ruvo_syntax_extension *self, ruvo_parser *parser) {
  return (www_memo *)ruvo_parser_get_extension_state(parser, self);
}

// Made on first use, so that it outlives the parser's documents.
static www_memo *parser_memo(ruvo_syntax_extension *self, ruvo_parser *parser) {
  www_memo *memo = memo_of(self, parser);
  if (memo == nullptr) {
    memo = (www_memo *)ruvo_mem_calloc(ruvo_get_default_mem_allocator(), 1, sizeof(www_memo));
    ruvo_parser_set_extension_state(parser, self, memo, free_memo);
  }
  return memo;
}

static size_t www_domain(www_memo *memo, ruvo_inline_parser *inline_parser,
                         const ruvo_chunk *chunk, size_t offset) {
  size_t chunk_len = (size_t)chunk->len;
  if (memo->parser == inline_parser && memo->chunk == chunk->data &&
      memo->chunk_len == chunk_len && memo->origin < offset &&
      offset < memo->origin + memo->scan.end)
    return domain_result(memo->scan, offset - memo->origin, 0);
  *memo = {inline_parser, chunk->data, chunk_len, offset,
           scan_host(chunk->data + offset, chunk_len - offset)};
  return domain_result(memo->scan, 0, 0);
}

// Gives the link and its text the span from `start_column` to the byte
// before the inline parser's (already moved) offset.
static void place_link(ruvo_node *link, ruvo_inline_parser *inline_parser, int start_column) {
  int line = ruvo_inline_parser_get_line(inline_parser);
  int end_column = ruvo_inline_parser_get_column(inline_parser) - 1;
  for (ruvo_node *node = link; node; node = node->first_child) {
    node->start_line = node->end_line = line;
    node->start_column = start_column;
    node->end_column = end_column;
  }
}

// A node that is freed unless it was released into a tree, also when a
// failed allocation leaves the hook.
using node_owner = std::unique_ptr<ruvo_node, void (*)(ruvo_node *)>;

static node_owner new_node(ruvo_node_type type, ruvo_mem *mem) {
  return node_owner(ruvo_node_new_with_mem(type, mem), ruvo_node_free);
}

// `prefix` and then `len` bytes of `data`, NUL-terminated, in one buffer
// from `mem` that its node owns.
static ruvo_chunk prefixed_copy(ruvo_mem *mem, const char (&prefix)[8], const uint8_t *data,
                                size_t len) {
  const size_t prefix_len = sizeof prefix - 1;
  unsigned char *bytes = (unsigned char *)ruvo_mem_calloc(mem, prefix_len + len + 1, 1);
  memcpy(bytes, prefix, prefix_len);
  memcpy(bytes + prefix_len, data, len);
  return ruvo_chunk{bytes, (ruvo_bufsize_t)(prefix_len + len), 1};
}

// A link node without a URL yet, whose text child borrows the bytes of the
// link.
static node_owner new_link(ruvo_mem *mem, ruvo_chunk text_literal) {
  node_owner link = new_node(RUVO_NODE_LINK, mem);
  ruvo_node *text = ruvo_node_new_with_mem(RUVO_NODE_TEXT, mem);
  text->as.literal = text_literal;
  ruvo_node_append_child(link.get(), text);
  return link;
}

static bool in_bracket(ruvo_inline_parser *inline_parser) {
  return ruvo_inline_parser_in_bracket(inline_parser, 0) ||
         ruvo_inline_parser_in_bracket(inline_parser, 1);
}

// At a ':' whose scheme name the inline parser has already emitted as text.
static ruvo_node *url_match(ruvo_parser *parser, ruvo_node *parent,
                            ruvo_inline_parser *inline_parser) {
  ruvo_chunk *chunk = ruvo_inline_parser_get_chunk(inline_parser);
  size_t offset = (size_t)ruvo_inline_parser_get_offset(inline_parser);
  const uint8_t *data = chunk->data + offset;
  size_t rest = (size_t)chunk->len - offset;
  if (rest < 4 || data[1] != '/' || data[2] != '/') return nullptr;

  // The letters before the ':'. A run longer than every scheme name matches
  // none of them, so counting stops there.
  size_t run = 0;
  while (run < offset && run <= kLongestScheme && has_class(data[-1 - (ptrdiff_t)run], kAlpha))
    ++run;
  const uint8_t *candidate = data - run;
  if (!is_scheme(candidate, run) || !is_hostchar_at(data + 3, rest - 3) ||
      in_bracket(inline_parser))
    return nullptr;

  size_t end = check_domain(data + 3, rest - 3, 1);
  if (end == 0) return nullptr;
  end = autolink_delim(data, extend_link(data, end + 3, rest));
  if (end == 0) return nullptr;

  int start_column = ruvo_inline_parser_get_column(inline_parser) - (int)run;
  ruvo_inline_parser_set_offset(inline_parser, (int)(offset + end));
  ruvo_node_unput(parent, (int)run);

  // The URL is the text as written: both borrow it.
  ruvo_chunk url = {(unsigned char *)candidate, (ruvo_bufsize_t)(run + end), 0};
  node_owner link = new_link(parser->mem, url);
  link->as.link.url = url;
  place_link(link.get(), inline_parser, start_column);
  return link.release();
}

static ruvo_node *www_match(ruvo_syntax_extension *self, ruvo_parser *parser,
                            ruvo_inline_parser *inline_parser) {
  ruvo_chunk *chunk = ruvo_inline_parser_get_chunk(inline_parser);
  size_t offset = (size_t)ruvo_inline_parser_get_offset(inline_parser);
  const uint8_t *data = chunk->data + offset;
  size_t rest = (size_t)chunk->len - offset;
  if (offset > 0 && !has_class(data[-1], kBeforeWww)) return nullptr;
  if (rest < 4 || memcmp(data, "www.", 4) != 0 || in_bracket(inline_parser)) return nullptr;

  size_t end = www_domain(parser_memo(self, parser), inline_parser, chunk, offset);
  if (end == 0) return nullptr;
  end = autolink_delim(data, extend_link(data, end, rest));
  if (end == 0) return nullptr;

  int start_column = ruvo_inline_parser_get_column(inline_parser);
  ruvo_inline_parser_set_offset(inline_parser, (int)(offset + end));

  node_owner link =
      new_link(parser->mem, ruvo_chunk{(unsigned char *)data, (ruvo_bufsize_t)end, 0});
  link->as.link.url = prefixed_copy(parser->mem, "http://", data, end);
  place_link(link.get(), inline_parser, start_column);
  return link.release();
}

// The bracket questions are asked only once the cheap tests at the trigger
// have passed: most ':' and 'w' of running text start nothing.
static ruvo_node *match(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *parent,
                        unsigned char trigger, ruvo_inline_parser *inline_parser) {
  if (trigger == ':') return url_match(parser, parent, inline_parser);
  if (trigger == 'w') return www_match(self, parser, inline_parser);
  return nullptr;
}

// ---- E-mail addresses ----------------------------------------------------------

// Where the bytes of a merged text literal came from: one segment per text
// node of a run, recorded before the run is merged. Only runs of two or more
// nodes are recorded; a lone node is its own segment.
struct segment {
  ruvo_node *first;  // the run's first node, on the run's first segment
  ruvo_bufsize_t len;
  int start_line, start_column, end_line, end_column;
};

struct segment_list {
  ruvo_mem *mem;
  segment *items;
  size_t size, capacity;
};

static segment segment_of(ruvo_node *first, const ruvo_node *text) {
  return {first,          text->as.literal.len, text->start_line, text->start_column,
          text->end_line, text->end_column};
}

static void push_segment(segment_list *list, ruvo_node *first, const ruvo_node *text) {
  if (list->size == list->capacity) {
    list->capacity = list->capacity ? 2 * list->capacity : 64;
    list->items =
        (segment *)ruvo_mem_realloc(list->mem, list->items, list->capacity * sizeof(segment));
  }
  list->items[list->size++] = segment_of(first, text);
}

static bool has_at(const ruvo_node *text) {
  return text->as.literal.len > 0 &&
         memchr(text->as.literal.data, '@', (size_t)text->as.literal.len) != nullptr;
}

struct source_pos {
  int line, column;
};

// Maps offsets of one literal, asked for in increasing order, to source
// positions. A segment whose literal is as long as its one-line source span
// maps byte to byte; any other (an entity, say) maps as a whole.
struct source_map {
  const segment *segments;
  size_t count;
  size_t index;
  ruvo_bufsize_t base;  // literal offset of segments[index]

  const segment &at(ruvo_bufsize_t offset) {
    while (index + 1 < count && base + segments[index].len <= offset) base += segments[index++].len;
    return segments[index];
  }
  static bool byte_for_byte(const segment &s) {
    return s.start_line == s.end_line && s.len == s.end_column - s.start_column + 1;
  }
  source_pos start_of(ruvo_bufsize_t offset) {
    const segment &s = at(offset);
    if (byte_for_byte(s)) return {s.start_line, s.start_column + (offset - base)};
    return {s.start_line, s.start_column};
  }
  source_pos end_of(ruvo_bufsize_t offset) {
    const segment &s = at(offset);
    if (byte_for_byte(s)) return {s.start_line, s.start_column + (offset - base)};
    return {s.end_line, s.end_column};
  }
};

static void place(ruvo_node *node, source_pos start, source_pos end) {
  node->start_line = start.line;
  node->start_column = start.column;
  node->end_line = end.line;
  node->end_column = end.column;
}

// Places a piece of the literal, [begin, end), that follows a node ending
// at `previous_end`; an empty piece gets an empty span right after it.
static void place_piece(ruvo_node *node, source_map *map, ruvo_bufsize_t begin,
                        ruvo_bufsize_t end, source_pos previous_end) {
  if (begin < end) {
    source_pos start = map->start_of(begin);  // before end_of: the map only moves on
    place(node, start, map->end_of(end - 1));
  } else {
    place(node, {previous_end.line, previous_end.column + 1}, previous_end);
  }
}

// Finds the address around the '@' at `at`, whose local part may reach back
// to `start`; sets [*begin, *end) and returns true when there is one.
static bool find_address(const uint8_t *data, ruvo_bufsize_t len, ruvo_bufsize_t start,
                         ruvo_bufsize_t at, ruvo_bufsize_t *begin, ruvo_bufsize_t *end) {
  ruvo_bufsize_t local = at;
  while (local > start && has_class(data[local - 1], kLocalPart)) --local;
  if (local == at || (local > start && data[local - 1] == '/')) return false;

  // A second '@' spoils the candidate whatever follows, so the scan ends
  // there rather than running on through text like 'a@a@a@…'.
  ruvo_bufsize_t domain = at + 1;
  int dots = 0;
  while (domain < len) {
    uint8_t c = data[domain];
    if (has_class(c, kDomainByte)) {
      ++domain;
    } else if (c == '.' && domain + 1 < len && has_class(data[domain + 1], kAlnum)) {
      ++dots;
      ++domain;
    } else if (c == '@') {
      return false;
    } else {
      break;
    }
  }
  // An address ends in a letter, which the trimming of link ends keeps, so
  // the domain is the link's end as it stands.
  if (domain - at < 2 || dots == 0 || !has_class(data[domain - 1], kAlpha)) return false;
  *begin = local;
  *end = domain;
  return true;
}

// A text node for the bytes [begin, end) of the literal being split, copied:
// text borrowed in a finished document must end in a NUL, so that reading
// it writes nothing.
static ruvo_node *new_piece(ruvo_mem *mem, const ruvo_chunk &literal, ruvo_bufsize_t begin,
                            ruvo_bufsize_t end) {
  node_owner text = new_node(RUVO_NODE_TEXT, mem);
  ruvo_bufsize_t len = end - begin;
  unsigned char *copy = (unsigned char *)ruvo_mem_calloc(mem, (size_t)len + 1, 1);
  memcpy(copy, literal.data + begin, (size_t)len);
  text->as.literal = ruvo_chunk{copy, len, 1};
  return text.release();
}

// Splits every address out of the text node: the node keeps the text before
// the first, each address becomes a link, and the text between and after
// them follows in new text nodes. Each byte is copied at most once. Returns
// the last node of the sequence (the node itself when nothing was found).
static ruvo_node *postprocess_text(ruvo_mem *mem, ruvo_node *node, source_map *map) {
  const ruvo_chunk literal = node->as.literal;
  const uint8_t *data = literal.data;
  const ruvo_bufsize_t len = literal.len;
  ruvo_node *last = node;
  ruvo_bufsize_t cut = 0;    // the node's own text ends here
  ruvo_bufsize_t piece = 0;  // the text after the last address begins here
  ruvo_bufsize_t start = 0;
  while (start < len) {
    const void *found = memchr(data + start, '@', (size_t)(len - start));
    if (found == nullptr) break;
    ruvo_bufsize_t at = (ruvo_bufsize_t)((const uint8_t *)found - data);
    ruvo_bufsize_t begin, end;
    if (!find_address(data, len, start, at, &begin, &end)) {
      start = at + 1;
      continue;
    }
    node_owner owner = new_node(RUVO_NODE_LINK, mem);
    ruvo_node *link = owner.get();
    link->as.link.url = prefixed_copy(mem, "mailto:", data + begin, end - begin);
    ruvo_node_append_child(link, new_piece(mem, literal, begin, end));
    source_pos previous_end;
    if (last == node) {
      // A parent that holds text but refuses links keeps its text whole.
      if (!ruvo_node_insert_after(node, link)) return node;
      owner.release();
      cut = begin;
      previous_end = begin > 0 ? map->end_of(begin - 1)
                               : source_pos{node->start_line, node->start_column - 1};
      node->end_line = previous_end.line;
      node->end_column = previous_end.column;
    } else {
      ruvo_node *between = new_piece(mem, literal, piece, begin);
      ruvo_node_insert_after(last, between);
      ruvo_node_insert_after(between, owner.release());
      place_piece(between, map, piece, begin, {last->end_line, last->end_column});
      previous_end = {between->end_line, between->end_column};
    }
    place_piece(link, map, begin, end, previous_end);
    place(link->first_child, {link->start_line, link->start_column},
          {link->end_line, link->end_column});
    last = link;
    piece = start = end;
  }
  if (last == node) return node;

  ruvo_node *after = new_piece(mem, literal, piece, len);
  ruvo_node_insert_after(last, after);
  place_piece(after, map, piece, len, {last->end_line, last->end_column});

  // Cut last: the pieces above were copied from the bytes the cut overwrites.
  if (literal.alloc) {
    node->as.literal.data[cut] = 0;
    node->as.literal.len = cut;
  } else {
    // Borrowed bytes are never written; the node gets its own copy, from
    // the allocator it frees its literal with.
    unsigned char *copy =
        (unsigned char *)ruvo_mem_calloc(ruvo_node_get_mem(node), (size_t)cut + 1, 1);
    memcpy(copy, data, (size_t)cut);
    node->as.literal = ruvo_chunk{copy, cut, 1};
  }
  return after;
}

// Walks the text nodes that the e-mail pass searches: everything outside
// links (image descriptions included), by the nodes' own links. `visit`
// returns the last node it placed behind the text node; the walk goes on
// after that one. Returns whether it passed a link that has children.
template <typename Visit>
static bool walk_searched_text(ruvo_node *root, Visit visit) {
  ruvo_node *node = root;
  bool passed_link = false;
  for (;;) {
    if (node->type == RUVO_NODE_TEXT) {
      if (node == root) {
        visit(node);
        return passed_link;
      }
      node = visit(node);
    } else if (node->first_child) {
      if (node->type != RUVO_NODE_LINK) {
        node = node->first_child;
        continue;
      }
      passed_link = true;
    }
    while (node != root && node->next == nullptr) node = node->parent;
    if (node == root) return passed_link;
    node = node->next;
  }
}

// The e-mail pass over the inline content under `unit`.
static void search_unit(ruvo_mem *mem, ruvo_node *unit, segment_list *segments) {
  // A lone text node is searched at once: splitting it makes no new run of
  // text. For a run of text nodes that holds an '@', record where each piece
  // came from, then merge the runs, so that an address the inline parser cut
  // into several nodes is seen whole and still gets its source positions.
  segments->size = 0;
  // Merging has work only where text nodes stand side by side, which the
  // walk sees, or inside links, which it passes.
  bool side_by_side = false;
  bool passed_link = walk_searched_text(unit, [&](ruvo_node *text) {
    if (text->prev && text->prev->type == RUVO_NODE_TEXT) return text;
    side_by_side |= text->next && text->next->type == RUVO_NODE_TEXT;
    if (!text->next || text->next->type != RUVO_NODE_TEXT) {
      if (!has_at(text)) return text;
      segment own = segment_of(text, text);
      source_map map = {&own, 1, 0, 0};
      return postprocess_text(mem, text, &map);
    }
    bool at = false;
    for (ruvo_node *n = text; !at && n && n->type == RUVO_NODE_TEXT; n = n->next) at = has_at(n);
    if (at) {
      push_segment(segments, text, text);
      for (ruvo_node *n = text->next; n && n->type == RUVO_NODE_TEXT; n = n->next)
        push_segment(segments, nullptr, n);
    }
    return text;
  });
  if (side_by_side || passed_link) ruvo_consolidate_text_nodes(unit);

  for (size_t run = 0; run < segments->size;) {
    size_t run_end = run + 1;
    while (run_end < segments->size && segments->items[run_end].first == nullptr) ++run_end;
    ruvo_node *text = segments->items[run].first;
    source_map map = {segments->items + run, run_end - run, 0, 0};
    ruvo_node *last = postprocess_text(mem, text, &map);
    // A run too long for one literal was merged into several nodes; those
    // after the first map as a whole.
    for (ruvo_node *n = last->next; n && n->type == RUVO_NODE_TEXT;) {
      segment own = segment_of(n, n);
      source_map whole = {&own, 1, 0, 0};
      ruvo_node *end = postprocess_text(mem, n, &whole);
      n = end->next;
    }
    run = run_end;
  }
}

static bool holds_inline(const ruvo_node *node) {
  for (const ruvo_node *c = node->first_child; c; c = c->next)
    if (RUVO_NODE_TYPE_IS_INLINE(c->type)) return true;
  return false;
}

// Block by block, while each block's nodes are still in the cache: its
// text is searched, its runs merged and split in one go, which is what the
// three steps over the whole tree come to, as text runs never cross a
// block. A block that holds inline nodes is one unit (an extension's block
// may hold blocks too); inline nodes after blocks in a block of the host's
// (left by edits before this pass) make the whole tree one.
static ruvo_node *postprocess(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *root) {
  if (www_memo *memo = memo_of(self, parser)) *memo = www_memo{};
  ruvo_mem *mem = parser->mem;
  segment_list segments = {mem, nullptr, 0, 0};
  bool stray = RUVO_NODE_TYPE_IS_INLINE(root->type);
  // Blocks the inline parser marked have no address and no run to merge.
  const bool marks_hold = root->flags & RUVO_NODE_FLAG_INLINES_AS_PARSED;
  if (marks_hold && (root->flags & RUVO_NODE_FLAG_TEXT_SETTLED)) return root;
  // Where every inline node lies in a block the inline parser parsed, those
  // blocks are the units, and the host lists the ones with work.
  const ruvo_document *doc = root->type == RUVO_NODE_DOCUMENT ? root->as.document : nullptr;
  if (marks_hold && doc && doc->unsettled_listed) {
    for (size_t i = 0; i < doc->unsettled_count; ++i)
      search_unit(mem, doc->unsettled[i], &segments);
    mem->free(segments.items);
    return root;
  }
  for (ruvo_node *node = stray ? nullptr : root->first_child; node;) {
    if (RUVO_NODE_TYPE_IS_INLINE(node->type)) {
      stray = true;
      break;
    }
    ruvo_node *child = nullptr;
    bool unit = false;
    if (!(marks_hold && (node->flags & RUVO_NODE_FLAG_TEXT_SETTLED))) {
      child = node->first_child;
      unit = child && (RUVO_NODE_TYPE_IS_INLINE(child->type) ||
                       (node->extension && holds_inline(node)));
    }
    if (child && !unit) {
      node = child;
      continue;
    }
    if (unit) search_unit(mem, node, &segments);
    while (node != root && node->next == nullptr) node = node->parent;
    node = node == root ? nullptr : node->next;
  }
  if (stray) search_unit(mem, root, &segments);
  mem->free(segments.items);
  return root;
}

extern "C" RUVO_EXTENSIONS_EXPORT ruvo_syntax_extension *create_autolink_extension(void) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("autolink");
  ruvo_syntax_extension_set_match_inline_func(ext, match);
  ruvo_syntax_extension_set_postprocess_func(ext, postprocess);
  ruvo_syntax_extension_set_postprocess_text_bytes(ext, "@");
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  ruvo_llist *chars = ruvo_llist_append(mem, nullptr, (void *)(intptr_t)':');
  chars = ruvo_llist_append(mem, chars, (void *)(intptr_t)'w');
  ruvo_syntax_extension_set_special_inline_chars(ext, chars);
  return ext;
}
