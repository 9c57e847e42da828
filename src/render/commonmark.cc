// CommonMark output that parses back to the same document. Text is escaped
// where its characters could be read as markup, and every construct is
// written in a form whose meaning does not depend on its neighbours: code
// blocks are always fenced, emphasis delimiters avoid merging with adjacent
// runs, adjacent lists get different markers.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/utf8.h"
#include "render/text_renderer.h"

namespace ruvo {
namespace {

constexpr uint8_t kNormal = 1 << RUVO_ESCAPE_NORMAL;
constexpr uint8_t kTitle = 1 << RUVO_ESCAPE_TITLE;
constexpr uint8_t kUrl = 1 << RUVO_ESCAPE_URL;

struct special_table {
  uint8_t bits[256];
  constexpr special_table() : bits() {
    for (int c = 0; c < 0x20; c++) bits[c] = kNormal | kTitle | kUrl;
    bits[0x7F] = kNormal | kTitle | kUrl;
    for (unsigned char c : {'*', '_', '[', ']', '#', '<', '\\', '`', '~', '!', '&', ':', '.'})
      bits[c] |= kNormal;
    for (unsigned char c : {'"', '\\', '&'}) bits[c] |= kTitle;
    for (unsigned char c : {'(', ')', '<', '>', '\\', '&'}) bits[c] |= kUrl;
  }
};
constexpr special_table kSpecial;

struct list_state {
  unsigned char marker;  // bullet character, or '.' / ')' after a number
  bool ordered;
  int number;  // of the next item
};

// A text whose first or last characters are written as they are, as parts
// of the delimiter runs beside them (see plan_emphasis).
struct raw_text {
  ruvo_node *text;
  int leading, trailing;
};

struct cm_state {
  std::vector<list_state> lists;
  std::vector<ruvo_bufsize_t> prefix_lengths;  // to restore when a container ends
  struct delimiter {
    unsigned char c;
    bool after_word;      // the opener follows a letter or digit
    ruvo_bufsize_t end;   // where the opening run ends in the output
    ruvo_bufsize_t size;  // its length
    // The whole run the opener is part of (see plan_emphasis): its length,
    // the class of the character before it, and its flanking.
    int run_length;
    int before;
    bool can_open, can_close;
  };
  std::vector<delimiter> delimiters;  // of the open emphasis nodes
  // Characters chosen ahead for emphasis nodes (see plan_emphasis).
  std::vector<std::pair<ruvo_node *, unsigned char>> planned;
  std::vector<raw_text> raw_texts;
  // Assignments that planning may still try: a start, and more for every
  // emphasis node written, which keeps the output's time linear.
  long plan_budget = 1024;
  // The emphasis whose subtree is written with HTML tags: no choice of
  // delimiter characters pairs back to it.
  ruvo_node *tag_top = nullptr;
  // Extension spans being written as HTML tags, innermost last, each with
  // the tag that ends it (see write_extension).
  std::vector<std::pair<ruvo_node *, std::string>> tagged_spans;
  ruvo_node *last_list = nullptr;     // the list that ended last, and its marker
  unsigned char last_list_marker = 0;
  bool setext = false;                 // the heading being written is a setext heading
  int link_depth = 0;                  // links and images whose text is being written
  bool open_html = false;              // the last block was an HTML block without its end
  ruvo_node *indented_html = nullptr;  // raw HTML moved below a definition
  // Text siblings still to come that hold only white space, and whether a
  // line end follows them (so that their white space must be kept).
  ruvo_node *blank_run_next = nullptr;
  ruvo_node *blank_run_last = nullptr;
  bool blank_run_at_line_end = false;
  // The output's size right after a closing '*' run that a letter must not
  // follow (see write_text).
  ruvo_bufsize_t closer_after_word = -1;
  // The run of one character that extension output ended last (see
  // extension_written), so that a long run is measured once.
  ruvo_bufsize_t ext_run_begin = -1, ext_run_end = -1;
  // Whether the extension output being written begins a continuation line
  // of its block, and where the last such output's run began (see
  // indent_fence_like_run).
  bool ext_at_line_start = false;
  ruvo_bufsize_t line_start_run = -1;
  // The emphasis-like extension span whose opening run was written last,
  // while nothing but its first text follows it, and that run's character
  // and length (see tag_fresh_span).
  ruvo_node *fresh_span = nullptr;
  unsigned char fresh_char = 0;
  ruvo_bufsize_t fresh_run = 0;
};

inline cm_state &state_of(text_renderer *tr) { return *(cm_state *)tr->state; }

void write_entity(text_renderer *tr, int32_t c) {
  char tmp[16];
  int n = snprintf(tmp, sizeof tmp, "&#%d;", (int)c);
  tr->write(tmp, (size_t)n);
}

// '&' begins an entity or character reference when a name or '#' follows;
// at the end of a piece of text the next piece is unknown.
inline bool ampersand_needs_escape(unsigned char nextc) {
  return nextc == 0 || nextc == '#' || is_alnum(nextc);
}

unsigned char byte_after(ruvo_node *node);
ruvo_node *next_within(ruvo_node *n, ruvo_node *root);
ruvo_bufsize_t tag_fresh_span(text_renderer *tr, cm_state &st, ruvo_bufsize_t at);

// Whether a '[' that begins `node` could begin a link reference definition:
// it starts a paragraph (or a setext heading) and what is written after it
// reaches a "]:" before any other bracket. A literal bracket also keeps the
// autolink extension from linking what follows, so it is left unescaped
// where it can be.
bool may_open_definition(ruvo_node *node) {
  ruvo_node *block = node ? node->parent : nullptr;
  if (!block || node->prev ||
      (block->type != RUVO_NODE_PARAGRAPH && block->type != RUVO_NODE_HEADING))
    return false;
  for (ruvo_node *n = node; n; n = next_within(n, block)) {
    // An extension's inline node stands for its content here.
    if (n->extension) {
      if (RUVO_NODE_TYPE_IS_INLINE(n->type)) continue;
      return true;
    }
    switch (n->type) {
      case RUVO_NODE_SOFTBREAK:
      case RUVO_NODE_LINEBREAK:
      case RUVO_NODE_EMPH:
      case RUVO_NODE_STRONG: continue;
      case RUVO_NODE_TEXT:
      case RUVO_NODE_CODE:
      case RUVO_NODE_HTML_INLINE: break;
      case RUVO_NODE_LINK:
        // An inline link writes a '[', which no label may hold.
        return link_text_in_url(n) >= 0;
      case RUVO_NODE_IMAGE: return false;
      default: return true;
    }
    const unsigned char *s = n->as.literal.data;
    ruvo_bufsize_t len = n->as.literal.len;
    for (ruvo_bufsize_t j = n == node ? 1 : 0; j < len; j++) {
      if (s[j] == '[') return false;
      if (s[j] != ']') continue;
      unsigned char next = j + 1 < len ? s[j + 1] : n->type == RUVO_NODE_CODE ? '`' : byte_after(n);
      // Text writes a ']' before '(' with a backslash.
      if (next == '(' && n->type == RUVO_NODE_TEXT) continue;
      return next == ':' || next == 0;
    }
  }
  return false;
}

// Whether the current line ends with `word`; letters match in either case
// (what a URL scheme allows), other bytes exactly.
bool written_ends_with(const text_renderer *tr, const char *word) {
  size_t n = strlen(word);
  if (tr->lines_ended || (size_t)tr->buffer.size < n) return false;
  return starts_with_nocase(tr->buffer.ptr + tr->buffer.size - n, n, word);
}

void outc(ruvo_renderer *r, ruvo_node *node, ruvo_escaping escape, int32_t c, unsigned char nextc) {
  text_renderer *tr = text_renderer_of(r);
  tr->flush_cr();
  tr->start_line();
  const bool line_start = r->begin_line || r->begin_content;
  const bool after_digits = tr->char_by_char;  // only digits since the line began
  tr->char_by_char = false;
  if (escape == RUVO_ESCAPE_LITERAL) {
    tr->write_char(c);
    return;
  }
  // Control characters cannot be escaped with a backslash. In text they
  // stay as they are, since a character reference would be punctuation to
  // the delimiter runs beside it; only line ends, NUL and white space at
  // the start of a line need one: spaces and tabs are stripped there, and
  // any blank may stand before a table's delimiter row, which only these
  // characters continue.
  if (c < 0x20 || c == 0x7F) {
    bool kept_blank = (c == '\v' || c == '\f') && nextc && !strchr("|-: \t\v\f", nextc);
    bool literal = escape == RUVO_ESCAPE_NORMAL && c != '\n' && c != '\r' && c != 0 &&
                   !(is_space((unsigned char)c) && line_start && !kept_blank);
    if (literal)
      tr->write_char(c);
    else
      write_entity(tr, c);
    return;
  }
  bool needs = false;
  switch (escape) {
    case RUVO_ESCAPE_NORMAL:
      switch (c) {
        case ' ':
          if (line_start) {
            write_entity(tr, c);
            return;
          }
          break;
        case '*':
        case '\\':
        case '`':
        case '~': needs = true; break;
        case '_':
          // Between letters or digits '_' cannot open or close emphasis.
          needs = !(is_alnum(tr->last_byte()) && is_alnum(nextc));
          break;
        case '#':
          // ATX headings: the opening sequence, and closing sequences.
          needs = line_start || r->no_linebreaks;
          break;
        case '<':
          // Raw HTML and autolinks begin with a letter, '/', '!' or '?'.
          needs = nextc == 0 || is_alpha(nextc) || nextc == '/' || nextc == '!' || nextc == '?';
          break;
        case '[':
          // The output defines no link references, so a bracket only makes
          // a link when "](" follows it. At the start of a paragraph it
          // could begin a definition, inside link text it could pair with
          // the link's own bracket.
          needs = state_of(tr).link_depth > 0 || (line_start && may_open_definition(node));
          break;
        case ']': needs = nextc == '(' || nextc == 0 || state_of(tr).link_depth > 0; break;
        case '!': needs = nextc == '[' || nextc == 0; break;
        case '&': needs = ampersand_needs_escape(nextc); break;
        case '-':
        case '+':
        case '=':
        case '>':
          // list markers, setext underlines, thematic breaks, block quotes,
          // table delimiter rows
          needs = line_start;
          break;
        case ':':
          // Text that was not linked must not become a bare URL when read
          // again with the autolink extension, as it would where its
          // reasons (an open bracket, say) are no longer there. Link text
          // is inside brackets either way.
          needs = line_start ||
                  (state_of(tr).link_depth == 0 &&
                   (written_ends_with(tr, "http") || written_ends_with(tr, "https") ||
                    written_ends_with(tr, "ftp")));
          break;
        case '.':
          needs = after_digits ||  // an ordered list marker
                  (state_of(tr).link_depth == 0 && written_ends_with(tr, "www"));
          break;
        case ')': needs = after_digits; break;
        default:
          if (c >= '0' && c <= '9' && (line_start || after_digits)) tr->char_by_char = true;
      }
      break;
    case RUVO_ESCAPE_URL:
      needs = c == '(' || c == ')' || c == '<' || c == '>' || c == '\\' ||
              (c == '&' && ampersand_needs_escape(nextc));
      break;
    case RUVO_ESCAPE_TITLE:
      needs = c == '"' || c == '\\' || (c == '&' && ampersand_needs_escape(nextc));
      break;
    default: break;
  }
  if (!needs && tr->escape_hook_count) needs = tr->hooks_escape(node, c);
  if (needs) tr->write("\\", 1);
  tr->write_char(c);
}

// The next node after `n` in document order within `root`'s subtree.
ruvo_node *next_within(ruvo_node *n, ruvo_node *root) {
  if (n->first_child) return n->first_child;
  while (n != root) {
    if (n->next) return n->next;
    n = n->parent;
  }
  return nullptr;
}

bool html_starts_block(const unsigned char *s, ruvo_bufsize_t len);

bool contains_break(ruvo_node *heading) {
  for (ruvo_node *n = heading->first_child; n; n = next_within(n, heading)) {
    if (n->type == RUVO_NODE_SOFTBREAK || n->type == RUVO_NODE_LINEBREAK) return true;
    // Raw HTML and code are written as they are, line ends included.
    if ((n->type == RUVO_NODE_HTML_INLINE || n->type == RUVO_NODE_CODE) &&
        memchr(chunk_bytes(n->as.literal), '\n', (size_t)n->as.literal.len))
      return true;
  }
  return false;
}

// A paragraph whose first line would be a lone tag would be read as an HTML
// block. A link reference definition before it keeps the lines a paragraph
// and adds nothing: its label cannot occur in the output, where text writes
// a backslash as "\\".
// Raw HTML that could start an HTML block of another kind then moves to
// the definition's next line, as a paragraph line, indented.
bool guard_leading_tag(text_renderer *tr, ruvo_node *block) {
  ruvo_node *first = block->first_child;
  if (first == nullptr || first->type != RUVO_NODE_HTML_INLINE) return false;
  bool starts_block = html_starts_block(first->as.literal.data, first->as.literal.len);
  if (!starts_block && first->next && first->next->type != RUVO_NODE_SOFTBREAK) return false;
  tr->lit("[\\q]: #");
  tr->cr();
  return starts_block;
}

// Closing a container replaces what its last child asked for.
void end_container(text_renderer *tr, ruvo_node *node) {
  tr->r.need_cr = 0;
  if (state_of(tr).open_html)
    tr->cr();
  else
    end_block(tr, node);
}

bool contains_nocase(const unsigned char *s, ruvo_bufsize_t len, const char *needle) {
  for (ruvo_bufsize_t i = 0; i < len; i++)
    if (starts_with_nocase(s + i, len - i, needle)) return true;
  return false;
}

// Whether an HTML block of the kinds that end only at their end condition
// (<script>, <pre>, <style>, <textarea>, comments, processing
// instructions, declarations, CDATA) holds no end condition.
bool html_block_open(const unsigned char *s, ruvo_bufsize_t len) {
  ruvo_bufsize_t i = 0;
  while (i < len && i < 3 && s[i] == ' ') i++;
  s += i;
  len -= i;
  static const char *const kRaw[] = {"script", "pre", "style", "textarea"};
  if (len > 1 && s[0] == '<') {
    for (const char *tag : kRaw) {
      ruvo_bufsize_t n = (ruvo_bufsize_t)strlen(tag);
      if (starts_with_nocase(s + 1, len - 1, tag) &&
          (len == n + 1 || s[n + 1] == '>' || is_space(s[n + 1]))) {
        std::string close = std::string("</") + tag + ">";
        return !contains_nocase(s, len, close.c_str());
      }
    }
  }
  auto open_after = [&](const char *start, const char *end) {
    ruvo_bufsize_t n = (ruvo_bufsize_t)strlen(start);
    for (ruvo_bufsize_t j = n; j + strlen(end) <= (size_t)len; j++)
      if (memcmp(s + j, end, strlen(end)) == 0) return false;
    return true;
  };
  if (starts_with_nocase(s, len, "<!--")) return open_after("<!--", "-->");
  if (starts_with_nocase(s, len, "<?")) return open_after("<?", "?>");
  if (len >= 9 && memcmp(s, "<![CDATA[", 9) == 0) return open_after("<![CDATA[", "]]>");
  if (len > 2 && s[0] == '<' && s[1] == '!' && is_alpha(s[2])) return open_after("<!", ">");
  return false;
}

// Whether raw HTML at the start of a line would begin an HTML block that
// may interrupt a paragraph.
bool html_starts_block(const unsigned char *s, ruvo_bufsize_t len) {
  if (len < 2 || s[0] != '<') return false;
  if (s[1] == '?' || (s[1] == '!' && len > 2 && (s[2] == '-' || s[2] == '[' || is_alpha(s[2]))))
    return true;
  static const char *const kTags[] = {
      "script",   "pre",      "style",      "textarea", "address", "article",  "aside",
      "base",     "basefont", "blockquote", "body",     "caption", "center",   "col",
      "colgroup", "dd",       "details",    "dialog",   "dir",     "div",      "dl",
      "dt",       "fieldset", "figcaption", "figure",   "footer",  "form",     "frame",
      "frameset", "h1",       "h2",         "h3",       "h4",      "h5",       "h6",
      "head",     "header",   "hr",         "html",     "iframe",  "legend",   "li",
      "link",     "main",     "menu",       "menuitem", "nav",     "noframes", "ol",
      "optgroup", "option",   "p",          "param",    "search",  "section",  "source",
      "summary",  "table",    "tbody",      "td",       "tfoot",   "th",       "thead",
      "title",    "tr",       "track",      "ul"};
  ruvo_bufsize_t start = s[1] == '/' ? 2 : 1;
  ruvo_bufsize_t end = start;
  while (end < len && is_alnum(s[end])) end++;
  if (end == start || (end < len && !(is_space(s[end]) || s[end] == '>' || s[end] == '/')))
    return false;
  for (const char *tag : kTags)
    if ((ruvo_bufsize_t)strlen(tag) == end - start &&
        starts_with_nocase(s + start, end - start, tag))
      return true;
  return false;
}

// Whether what follows an '&' makes it a character or entity reference:
// a name, or '#' and decimal or hexadecimal digits, then ';'.
bool begins_reference(const unsigned char *s, ruvo_bufsize_t len) {
  ruvo_bufsize_t i = 0;
  bool hex = false;
  if (i < len && s[i] == '#') {
    i++;
    if (i < len && (s[i] | 0x20) == 'x') {
      hex = true;
      i++;
    }
  }
  ruvo_bufsize_t start = i;
  auto digit = [&](unsigned char c) {
    if (hex) return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    return start ? is_digit(c) : is_alnum(c);
  };
  while (i < len && digit(s[i])) i++;
  return i > start && i < len && s[i] == ';';
}

bool is_uri_autolink(const unsigned char *s, ruvo_bufsize_t len) {
  ruvo_bufsize_t i = 0;
  if (len == 0 || !is_alpha(s[0])) return false;
  while (i < len && (is_alnum(s[i]) || s[i] == '+' || s[i] == '.' || s[i] == '-')) i++;
  if (i < 2 || i > 32 || i >= len || s[i] != ':') return false;
  // Entity references are decoded in autolinks too; an '&' that cannot
  // begin one is fine.
  for (i++; i < len; i++)
    if (s[i] <= 0x20 || s[i] == '<' || s[i] == '>' || s[i] == 0x7F ||
        (s[i] == '&' && begins_reference(s + i + 1, len - i - 1)))
      return false;
  return true;
}

bool is_email_autolink(const unsigned char *s, ruvo_bufsize_t len) {
  static const char kLocal[] = ".!#$%'*+/=?^_`{|}~-";
  ruvo_bufsize_t i = 0;
  while (i < len && s[i] && (is_alnum(s[i]) || strchr(kLocal, s[i]))) i++;
  if (i == 0 || i >= len || s[i] != '@') return false;
  i++;
  // Labels of letters, digits and inner hyphens, at most 63 long.
  while (true) {
    ruvo_bufsize_t start = i;
    while (i < len && (is_alnum(s[i]) || s[i] == '-')) i++;
    ruvo_bufsize_t n = i - start;
    if (n == 0 || n > 63 || s[start] == '-' || s[i - 1] == '-') return false;
    if (i == len) return true;
    if (s[i] != '.') return false;
    i++;
  }
}

// A link written as <...>: its text is its URL (or the address of a mailto:
// URL) and nothing in it needs a backslash, which autolinks do not know.
// Only an extension's block reads the raw text before the inline parser
// (see write_raw_inline); elsewhere the URL stands in the source as it is.
bool write_as_autolink(text_renderer *tr, ruvo_node *link) {
  int offset = link->as.link.title.len ? -1 : link_text_in_url(link);
  if (offset < 0) return false;
  const unsigned char *text = link->as.link.url.data + offset;
  ruvo_bufsize_t len = link->as.link.url.len - offset;
  if (offset ? !is_email_autolink(text, len) : !is_uri_autolink(text, len)) return false;
  if (tr->extension_block_depth && tr->escape_hook_count)
    for (ruvo_bufsize_t i = 0; i < len; i++)
      if (tr->hooks_escape(link, text[i])) return false;
  tr->lit("<");
  tr->out(link, (const char *)text, (size_t)len, false, RUVO_ESCAPE_LITERAL);
  tr->lit(">");
  return true;
}

// The longest run of one character that an extension reads as one
// delimiter run (the strikethrough extension's limit); a longer run is read
// as several.
constexpr ruvo_bufsize_t kLongestExtensionRun = 100;

constexpr int kMaxSpanWalk = 64;  // ancestors a span looks through for an outer span of its kind

// Whether the first line of `paragraph` holds malformed UTF-8, which text
// keeps as it is: a row-splitting extension refuses such a line as written.
bool first_line_malformed(ruvo_node *paragraph) {
  for (ruvo_node *n = paragraph->first_child; n; n = next_within(n, paragraph)) {
    if (n->type == RUVO_NODE_SOFTBREAK || n->type == RUVO_NODE_LINEBREAK) break;
    if (n->type != RUVO_NODE_TEXT) continue;
    const unsigned char *t = n->as.literal.data;
    for (ruvo_bufsize_t i = 0, len = n->as.literal.len; i < len;) {
      int32_t c;
      int k = ruvo_utf8proc_iterate(t + i, len - i, &c);
      if (k <= 0) return true;
      i += k;
    }
  }
  return false;
}

void write_destination(text_renderer *tr, ruvo_node *link) {
  const ruvo_chunk &url = link->as.link.url;
  const ruvo_chunk &title = link->as.link.title;
  tr->lit("](");
  bool angle = (url.len == 0 && title.len) || memchr(chunk_bytes(url), ' ', (size_t)url.len);
  if (angle) tr->lit("<");
  // Malformed UTF-8 would end a table row that holds the link; its bytes
  // percent-encoded make the same destination.
  std::string encoded;
  const unsigned char *u = url.data;
  for (ruvo_bufsize_t i = 0; i < url.len;) {
    int32_t c;
    int n = ruvo_utf8proc_iterate(u + i, url.len - i, &c);
    if (n > 0) {
      encoded.append((const char *)u + i, (size_t)n);
      i += n;
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", u[i++]);
      encoded += hex;
    }
  }
  tr->out(link, encoded.data(), encoded.size(), false, RUVO_ESCAPE_URL);
  if (angle) tr->lit(">");
  if (title.len) {
    tr->lit(" \"");
    tr->out(link, chunk_bytes(title), (size_t)title.len, false, RUVO_ESCAPE_TITLE);
    tr->lit("\"");
  }
  tr->lit(")");
}

// Inside an extension's block the extension reads the raw text before the
// inline parser does (a table splits its rows at '|'), so literal text too
// takes the backslashes that the escape hooks ask for.
void write_raw_inline(text_renderer *tr, ruvo_node *node, const char *s, size_t len) {
  size_t start = 0;
  if (tr->extension_block_depth && tr->escape_hook_count)
    for (size_t i = 0; i < len; i++)
      if ((unsigned char)s[i] < 0x80 && tr->hooks_escape(node, (unsigned char)s[i])) {
        tr->out(node, s + start, i - start, false, RUVO_ESCAPE_LITERAL);
        tr->lit("\\");
        start = i;
      }
  tr->out(node, s + start, len - start, false, RUVO_ESCAPE_LITERAL);
}

void write_code_span(text_renderer *tr, ruvo_node *node) {
  const unsigned char *s = node->as.literal.data;
  size_t len = (size_t)node->as.literal.len;
  // The fence is the shortest backtick run that does not occur inside.
  std::vector<bool> used(len + 2, false);
  bool all_spaces = true;
  for (size_t i = 0; i < len;) {
    if (s[i] != ' ') all_spaces = false;
    if (s[i] != '`') {
      i++;
      continue;
    }
    size_t j = i;
    while (j < len && s[j] == '`') j++;
    used[j - i] = true;
    i = j;
  }
  size_t fence = 1;
  while (used[fence]) fence++;
  // One space on each side is stripped again when the content begins or ends
  // with a backtick or is wrapped in spaces.
  bool pad = len == 0 || s[0] == '`' || s[len - 1] == '`' ||
             (s[0] == ' ' && s[len - 1] == ' ' && !all_spaces);
  std::vector<char> ticks(fence, '`');
  tr->out(node, ticks.data(), fence, false, RUVO_ESCAPE_LITERAL);
  if (pad) tr->lit(" ");
  write_raw_inline(tr, node, (const char *)s, len);
  if (pad) tr->lit(" ");
  tr->out(node, ticks.data(), fence, false, RUVO_ESCAPE_LITERAL);
}

void write_code_block(text_renderer *tr, ruvo_node *node) {
  const ruvo_chunk &info = node->as.code.info;
  const ruvo_chunk &lit = node->as.code.literal;
  char fence_char = memchr(chunk_bytes(info), '`', (size_t)info.len) ? '~' : '`';
  size_t run = 0, longest = 0;
  for (ruvo_bufsize_t i = 0; i < lit.len; i++) {
    run = lit.data[i] == fence_char ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  std::vector<char> fence(longest < 3 ? 3 : longest + 1, fence_char);
  tr->out(node, fence.data(), fence.size(), false, RUVO_ESCAPE_LITERAL);
  tr->out(node, chunk_bytes(info), (size_t)info.len, false, RUVO_ESCAPE_NORMAL);
  tr->cr();
  tr->out(node, chunk_bytes(lit), (size_t)lit.len, false, RUVO_ESCAPE_LITERAL);
  tr->cr();
  tr->out(node, fence.data(), fence.size(), false, RUVO_ESCAPE_LITERAL);
}

// The first byte written after a text node, as far as it decides the
// escaping of the text's last character ('!' before '[', '&' before a name);
// 0 when unknown.
unsigned char byte_after(ruvo_node *node) {
  ruvo_node *next = node->next;
  if (next == nullptr) {
    ruvo_node *p = node->parent;
    if (p == nullptr) return 0;
    switch (p->type) {
      case RUVO_NODE_LINK:
      case RUVO_NODE_IMAGE: return ']';
      case RUVO_NODE_EMPH:
      case RUVO_NODE_STRONG: return '*';
      default: return p->extension ? 0 : '\n';
    }
  }
  if (next->extension) return 0;
  switch (next->type) {
    case RUVO_NODE_TEXT: return next->as.literal.len ? next->as.literal.data[0] : 0;
    case RUVO_NODE_LINK: return '[';
    case RUVO_NODE_IMAGE: return '!';
    case RUVO_NODE_EMPH:
    case RUVO_NODE_STRONG: return '*';
    case RUVO_NODE_CODE: return '`';
    case RUVO_NODE_HTML_INLINE: return '<';
    case RUVO_NODE_SOFTBREAK:
    case RUVO_NODE_LINEBREAK: return '\n';
    default: return 0;
  }
}

bool is_blank_text(const ruvo_node *n) {
  if (n->type != RUVO_NODE_TEXT || n->extension) return false;
  for (ruvo_bufsize_t i = 0; i < n->as.literal.len; i++)
    if (n->as.literal.data[i] != ' ' && n->as.literal.data[i] != '\t') return false;
  return true;
}

// Whether only white space stands between the end of `node` and a line end
// or the end of the block. The answer for a run of blank text nodes is
// worked out once.
bool line_ends_after(cm_state &st, ruvo_node *node) {
  if (node == st.blank_run_next) {
    bool at_end = st.blank_run_at_line_end;
    st.blank_run_next = node == st.blank_run_last ? nullptr : node->next;
    return at_end;
  }
  ruvo_node *n = node->next, *last = nullptr;
  while (n && is_blank_text(n)) {
    last = n;
    n = n->next;
  }
  bool at_end = n == nullptr || n->type == RUVO_NODE_SOFTBREAK || n->type == RUVO_NODE_LINEBREAK;
  st.blank_run_next = last ? node->next : nullptr;
  st.blank_run_last = last;
  st.blank_run_at_line_end = at_end;
  return at_end;
}

// Whether `n` is an emphasis-like node (one that writes a delimiter run)
// whose first (or last) descendants down to a link are all such nodes.
// Empty text writes nothing and is passed over.
bool link_at_edge(const ruvo_node *n, bool first) {
  bool crossed = false;
  while (n && (n->type == RUVO_NODE_EMPH || n->type == RUVO_NODE_STRONG ||
               (n->extension && RUVO_NODE_TYPE_IS_INLINE(n->type) && n->first_child))) {
    n = first ? n->first_child : n->last_child;
    while (n && n->type == RUVO_NODE_TEXT && !n->extension && n->as.literal.len == 0)
      n = first ? n->next : n->prev;
    crossed = true;
  }
  return crossed && n && n->type == RUVO_NODE_LINK;
}

// Neither white space nor punctuation, to the delimiter-run rules.
bool is_other_char(int32_t c) {
  return !ruvo_utf8proc_is_space(c) && !ruvo_utf8proc_is_punctuation(c);
}

int utf8_length(int32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

bool absorb_literal(text_renderer *tr, ruvo_node *top, unsigned char c, int count,
                    int before_class);
int class_before_text_end(text_renderer *tr, const char *s, size_t end);

void write_text(text_renderer *tr, ruvo_node *node) {
  const char *s = chunk_bytes(node->as.literal);
  size_t len = (size_t)node->as.literal.len;
  // White space before a line end or the end of the block would be
  // stripped; as character references it stays.
  size_t keep = len;
  while (keep > 0 && (s[keep - 1] == ' ' || s[keep - 1] == '\t')) keep--;
  if (keep == len || !line_ends_after(state_of(tr), node)) keep = len;
  // A link is written with punctuation at both ends ("[...](...)" or
  // "<...>") where its source, a bare URL or address, had letters. Next to
  // the delimiter run of an emphasis-like node that the link begins or
  // ends, that would change the run's flanking, unless the character on the
  // run's other side becomes punctuation too: a character reference.
  const unsigned char *u = (const unsigned char *)s;
  int32_t first_char = -1, last_char = -1;
  size_t start = 0, end = keep;
  // After some closing runs a letter is written as a character reference,
  // punctuation: a closing run between punctuation and a letter could not
  // close, and one between two letters of nested emphasis could open too
  // and pair by the rule of three.
  cm_state &st = state_of(tr);
  bool after_closer = st.closer_after_word == tr->buffer.size && !tr->r.need_cr && !tr->lines_ended;
  if (keep > 0 && ((node->prev && link_at_edge(node->prev, false)) || after_closer)) {
    int n = ruvo_utf8proc_iterate(u, (ruvo_bufsize_t)keep, &first_char);
    if (n > 0 && is_other_char(first_char))
      start = (size_t)n;
    else
      first_char = -1;
  }
  if (keep > start && keep == len && node->next && link_at_edge(node->next, true)) {
    last_char = utf8_char_before(u, (ruvo_bufsize_t)keep);
    if (is_other_char(last_char))
      end = keep - (size_t)utf8_length(last_char);
    else
      last_char = -1;
  }
  // A line end still pending comes before the references.
  if (first_char >= 0 || last_char >= 0) tr->flush_cr();
  if (first_char >= 0) write_entity(tr, first_char);
  int raw_trailing = 0;
  for (size_t i = st.raw_texts.size(); i-- > 0;)
    if (st.raw_texts[i].text == node) {
      size_t raw = std::min((size_t)st.raw_texts[i].leading, end - start);
      tr->out(node, s + start, raw, false, RUVO_ESCAPE_LITERAL);
      start += raw;
      raw_trailing = st.raw_texts[i].trailing;
      st.raw_texts.erase(st.raw_texts.begin() + (ptrdiff_t)i);
      break;
    }
  tr->follow = last_char >= 0 ? '&' : keep < len ? (unsigned char)s[keep] : byte_after(node);
  // Delimiter characters at the end that emphasis right after takes into
  // its opening run (see absorb_literal) are written as they are.
  size_t literal = end;
  if (raw_trailing && (size_t)raw_trailing <= end - start) {
    literal = end - (size_t)raw_trailing;
  } else if (end == len && end > start && (s[end - 1] == '*' || s[end - 1] == '_')) {
    while (literal > start && s[literal - 1] == s[end - 1]) literal--;
    // Nor when they would join a run written right before them, which the
    // plan does not see.
    if ((literal == start && tr->last_byte() == (unsigned char)s[end - 1]) ||
        !absorb_literal(tr, node->next, (unsigned char)s[end - 1], (int)(end - literal),
                        class_before_text_end(tr, s + start, literal - start)))
      literal = end;
  }
  if (literal < end) tr->follow = (unsigned char)s[literal];
  tr->out(node, s + start, literal - start, true, RUVO_ESCAPE_NORMAL);
  if (literal < end) tr->out(node, s + literal, end - literal, false, RUVO_ESCAPE_LITERAL);
  tr->follow = 0;
  if (last_char >= 0) {
    tag_fresh_span(tr, st, tr->buffer.size);
    write_entity(tr, last_char);
  }
  for (size_t i = keep; i < len; i++) tr->lit(s[i] == ' ' ? "&#32;" : "&#9;");
}

void enter_item(text_renderer *tr, ruvo_node *node) {
  cm_state &st = state_of(tr);
  list_state fallback = {'-', false, 0};
  list_state &ls = st.lists.empty() || !item_list(node) ? fallback : st.lists.back();
  char marker[16];
  int n;
  if (ls.ordered) {
    n = snprintf(marker, sizeof marker, "%d%c", ls.number, ls.marker);
    if (ls.number < 999999999) ls.number++;
  } else {
    n = snprintf(marker, sizeof marker, "%c", ls.marker);
  }
  tr->out(node, marker, (size_t)n, false, RUVO_ESCAPE_LITERAL);
  ruvo_node *first = node->first_child;
  // Content that begins with white space (an indented HTML block) goes on
  // the next line, or the spaces would count as the marker's.
  bool next_line = first && first->type == RUVO_NODE_HTML_BLOCK && first->as.literal.len &&
                   (first->as.literal.data[0] == ' ' || first->as.literal.data[0] == '\t');
  // An HTML block after the list that begins with spaces would be read as
  // the last item's content unless that content sits deeper.
  static const char kSpaces[] = "                ";
  int width = n + 1;
  ruvo_node *list = item_list(node);
  ruvo_node *after = list && !node->next ? list->next : nullptr;
  // An empty item cannot interrupt a paragraph, and a lone '-' would make
  // it a heading; a definition (see guard_leading_tag) fills the item and
  // adds nothing.
  bool filled = !first && list && node == list->first_child && list->prev &&
                list->prev->type == RUVO_NODE_PARAGRAPH;
  if (((first && !next_line) || filled) && after && after->type == RUVO_NODE_HTML_BLOCK) {
    int spaces = 0;
    while (spaces < 3 && spaces < after->as.literal.len && after->as.literal.data[spaces] == ' ')
      spaces++;
    if (spaces + 1 > width) width = spaces + 1;
  }
  if ((first && !next_line) || filled) {
    tr->out(node, kSpaces, (size_t)(width - n), false, RUVO_ESCAPE_LITERAL);
    tr->r.begin_content = true;
    if (filled) tr->lit("[\\q]: #");
  } else if (next_line) {
    tr->cr();
  }
  st.prefix_lengths.push_back(tr->prefix.size);
  tr->push_prefix(kSpaces, (size_t)width);
}

void enter_list(text_renderer *tr, ruvo_node *node) {
  cm_state &st = state_of(tr);
  const ruvo_list &l = node->as.list;
  list_state ls;
  ls.ordered = l.list_type == RUVO_ORDERED_LIST;
  if (ls.ordered) {
    ls.marker = l.delimiter == RUVO_PAREN_DELIM ? ')' : '.';
    ls.number = l.start < 0 ? 0 : l.start > 999999999 ? 999999999 : l.start;
  } else {
    ls.marker = l.bullet_char == '*' || l.bullet_char == '+' ? l.bullet_char : '-';
    ls.number = 0;
  }
  // A list right after a list with the same marker would continue it, and
  // one that begins an item on the item's line could make a thematic break
  // of the markers.
  bool nested_on_line = node->parent && node->parent->type == RUVO_NODE_ITEM &&
                        node->parent->first_child == node && st.lists.size() > 0 &&
                        st.lists.back().marker == ls.marker;
  if (nested_on_line ||
      (node->prev && node->prev == st.last_list && st.last_list_marker == ls.marker)) {
    if (ls.ordered)
      ls.marker = ls.marker == '.' ? ')' : '.';
    else
      ls.marker = ls.marker == '-' ? '*' : '-';
  }
  st.lists.push_back(ls);
}

// Characters that are neither white space nor punctuation: next to them a
// '_' delimiter run cannot open or close.
bool written_word_char(const text_renderer *tr) {
  if (tr->r.need_cr || tr->lines_ended || tr->buffer.size == 0) return false;
  return is_other_char(utf8_char_before(tr->buffer.ptr, tr->buffer.size));
}

bool starts_word(const ruvo_node *n) {
  return n && n->type == RUVO_NODE_TEXT && n->as.literal.len &&
         is_other_char(utf8_char_at(n->as.literal.data, n->as.literal.len, 0));
}

// Chooses '*' or '_' for an emphasis node. Delimiters of nested nodes
// alternate, so that an inner opener or closer cannot pair with an outer
// one, and runs of one character on both sides of a boundary would merge
// into one run that pairs by lengths, so a delimiter right after a '*' is
// '_' too. A '_' does not fit next to a letter or digit, where it could not
// open or close or would take the flanking from the parent's delimiters;
// there the node keeps '*'.
bool is_emphasis(const ruvo_node *n) {
  return n && (n->type == RUVO_NODE_EMPH || n->type == RUVO_NODE_STRONG);
}

enum char_class { kSpace, kPunct, kWord };

char_class class_of(int32_t c) {
  return ruvo_utf8proc_is_space(c) ? kSpace : ruvo_utf8proc_is_punctuation(c) ? kPunct : kWord;
}

// The class of the first character written for `n` and its siblings after
// it; `after` stands for what follows the last of them.
char_class first_class(const ruvo_node *n, char_class after) {
  while (n && n->type == RUVO_NODE_TEXT && !n->extension && n->as.literal.len == 0) n = n->next;
  if (n == nullptr) return after;
  if (n->type == RUVO_NODE_TEXT && !n->extension)
    return class_of(utf8_char_at(n->as.literal.data, n->as.literal.len, 0));
  if (n->type == RUVO_NODE_SOFTBREAK) return kSpace;
  return kPunct;  // a delimiter, a backslash, '[', '!', '<', '`' or an extension's syntax
}

// What follows the last child of `parent` when the children are written:
// its closing delimiter, the end of a link text, or the end of the block.
char_class class_after_children(const ruvo_node *parent) {
  if (parent == nullptr) return kSpace;
  if (is_emphasis(parent) || parent->type == RUVO_NODE_LINK || parent->type == RUVO_NODE_IMAGE ||
      (parent->extension && RUVO_NODE_TYPE_IS_INLINE(parent->type)))
    return kPunct;
  return kSpace;
}

// The last byte written; an escaped '*' or '_' is no delimiter and joins no
// run, so it counts as the backslash.
unsigned char byte_before(const text_renderer *tr) {
  unsigned char b = tr->r.need_cr ? '\n' : tr->last_byte();
  if (b != '*' && b != '_') return b;
  ruvo_bufsize_t backslashes = 0;
  for (ruvo_bufsize_t i = tr->buffer.size - 1; i > 0 && tr->buffer.ptr[i - 1] == '\\'; i--)
    backslashes++;
  return backslashes % 2 ? '\\' : b;
}

unsigned char emphasis_char(text_renderer *tr, ruvo_node *node, const cm_state &st) {
  unsigned char before = byte_before(tr);
  ruvo_node *parent = node->parent;
  bool nested = parent && (parent->type == RUVO_NODE_EMPH || parent->type == RUVO_NODE_STRONG) &&
                !st.delimiters.empty();
  bool first = nested && node->prev == nullptr;
  bool last = nested && node->next == nullptr;
  // The innermost open emphasis, also across nodes of extensions between.
  unsigned char outer = st.delimiters.empty() ? 0 : st.delimiters.back().c;
  bool want_underscore = before == '*' || outer == '*';
  if (!want_underscore || before == '_') return '*';
  bool fits = !written_word_char(tr) && !starts_word(node->next) &&
              !(first && st.delimiters.back().after_word) && !(last && starts_word(parent->next));
  // A '*' that would join the run before it or the parent's closing run
  // pairs by run lengths, and one inside '*' that punctuation follows would
  // stand between punctuation and could close the outer run; '_' is made
  // to fit instead (see open_run).
  bool joins = before == '*' || (last && outer == '*');
  bool before_punctuation = outer == '*' && first_class(node->first_child, kPunct) == kPunct;
  return fits || joins || before_punctuation ? '_' : '*';
}

// The last character written, or '\n' at the start of a line.
int32_t last_char(const text_renderer *tr) {
  if (tr->r.need_cr || tr->lines_ended || tr->buffer.size == 0) return '\n';
  return utf8_char_before(tr->buffer.ptr, tr->buffer.size);
}

// Rewrites the letter (any character of the word class) that ends at `pos`
// in the output as a character reference, which is punctuation. When that
// letter was the first after an opening run, the run now stands before
// punctuation and needs the same for the letter before it.
void reference_before(text_renderer *tr, cm_state &st, ruvo_bufsize_t pos) {
  while (pos > 0 && pos <= tr->buffer.size) {
    int32_t c = utf8_char_before(tr->buffer.ptr, pos);
    if (class_of(c) != kWord) return;
    ruvo_bufsize_t start = pos - utf8_length(c);
    ruvo_bufsize_t moved = tag_fresh_span(tr, st, start);
    start += moved;
    pos += moved;
    std::string tail((const char *)tr->buffer.ptr + pos, (size_t)(tr->buffer.size - pos));
    ruvo_strbuf_truncate(&tr->buffer, start);
    char ref[16];
    int n = snprintf(ref, sizeof ref, "&#%d;", (int)c);
    ruvo_strbuf_put(&tr->buffer, (const unsigned char *)ref, n);
    ruvo_strbuf_put(&tr->buffer, (const unsigned char *)tail.data(), (ruvo_bufsize_t)tail.size());
    ruvo_bufsize_t delta = (ruvo_bufsize_t)n - (pos - start);
    if (!memchr(tail.data(), '\n', tail.size())) tr->r.column += (int)n - 1;
    if (tr->r.last_breakable >= pos) tr->r.last_breakable += delta;
    if (tr->pending_space >= pos) tr->pending_space += delta;
    ruvo_bufsize_t next = 0;
    for (cm_state::delimiter &d : st.delimiters) {
      if (d.end >= pos) d.end += delta;
      else if (d.end == start) next = d.end - d.size;
    }
    pos = next;
  }
}

// Delimiter runs must open and close where the tree says; beside letters
// they may not, or may do both and pair with another node's run. A letter
// on the outer side of a run is then written as a character reference,
// which is punctuation: before an opening run (see open_run), after a
// closing one (see close_run and write_text).
//
// An opening run of '*' opens when a letter or punctuation follows and a
// letter does not stand before punctuation; one of '_' opens only after
// white space or punctuation. A '*' run between two letters can also close,
// which matters when an enclosing node uses '*' too.
void open_run(text_renderer *tr, ruvo_node *node, unsigned char c, cm_state &st) {
  if (tr->r.need_cr || tr->lines_ended) return;
  // The parent's run is followed by this one, punctuation.
  if (is_emphasis(node->parent) && node->prev == nullptr && !st.delimiters.empty() &&
      st.delimiters.back().end == tr->buffer.size)
    reference_before(tr, st, st.delimiters.back().end - st.delimiters.back().size);
  if (class_of(last_char(tr)) != kWord) return;
  char_class next = first_class(node->first_child, class_after_children(node));
  bool star_ancestor = false;
  for (const cm_state::delimiter &d : st.delimiters) star_ancestor |= d.c == '*';
  if (c == '_' || next == kPunct || (next == kWord && star_ancestor))
    reference_before(tr, st, tr->buffer.size);
}

// A closing run of '*' closes unless punctuation stands before it and a
// letter after it; one of '_' closes only before white space or
// punctuation. Returns whether a letter that follows must become a
// character reference.
bool close_run(text_renderer *tr, ruvo_node *node, unsigned char c) {
  char_class next = first_class(node->next, class_after_children(node->parent));
  if (next != kWord) return false;
  return c == '_' || class_of(last_char(tr)) == kPunct;
}

// Delimiter runs as the pairing of emphasis sees them. Some nestings cannot
// be written one run per node: in a chain of emphasis nodes each the first
// child of the one before, every inner opener stands between punctuation
// and can close too, so with the two characters alternating the third
// opener closes the first; and a node whose two children are both emphasis
// has three boundaries that each need different characters. The emphasis
// of a subtree is therefore planned as a whole: assignments of '*' and '_'
// to its nodes (where equal neighbours merge into one run) are tried on a
// model of the pairing until one gives back the tree.
struct model_run {
  unsigned char c;
  int length, left;  // at the start, and what pairing has not used
  bool can_open, can_close;
};

struct model_pair {
  int opener, closer, used;
  bool operator==(const model_pair &o) const {
    return opener == o.opener && closer == o.closer && used == o.used;
  }
};

void flanking(model_run &run, char_class before, char_class after) {
  bool left = after != kSpace && (after != kPunct || before != kWord);
  bool right = before != kSpace && (before != kPunct || after != kWord);
  if (run.c == '_') {
    run.can_open = left && (!right || before == kPunct);
    run.can_close = right && (!left || after == kPunct);
  } else {
    run.can_open = left;
    run.can_close = right;
  }
}

// The pairing of the inline parser, with its rule of three and search floors.
void pair_runs(std::vector<model_run> runs, std::vector<model_pair> &pairs) {
  int floors[12];
  for (int &f : floors) f = -1;
  std::vector<bool> gone(runs.size(), false);
  for (int closer = 0; closer < (int)runs.size();) {
    model_run &cl = runs[(size_t)closer];
    if (gone[(size_t)closer] || !cl.can_close || cl.left == 0) {
      closer++;
      continue;
    }
    int &floor = floors[(cl.c == '_' ? 6 : 0) + (cl.can_open ? 3 : 0) + cl.length % 3];
    int opener = closer - 1;
    for (; opener > floor; opener--) {
      const model_run &op = runs[(size_t)opener];
      if (gone[(size_t)opener] || op.c != cl.c || !op.can_open || op.left == 0) continue;
      bool three = (cl.can_open || op.can_close) && (op.length + cl.length) % 3 == 0 &&
                   !(op.length % 3 == 0 && cl.length % 3 == 0);
      if (!three) break;
    }
    if (opener > floor) {
      model_run &op = runs[(size_t)opener];
      int used = op.left >= 2 && cl.left >= 2 ? 2 : 1;
      op.left -= used;
      cl.left -= used;
      pairs.push_back({opener, closer, used});
      for (int i = opener + 1; i < closer; i++) gone[(size_t)i] = true;
      if (op.left == 0) gone[(size_t)opener] = true;
      if (cl.left == 0) closer++;
      continue;
    }
    floor = closer - 1;
    if (!cl.can_open) gone[(size_t)closer] = true;
    closer++;
  }
}

int size_of(const ruvo_node *n) { return n->type == RUVO_NODE_STRONG ? 2 : 1; }

// What a subtree of emphasis writes, as the model sees it: the delimiter
// runs of its emphasis nodes in order, and between two runs the classes of
// the first and last characters written there (nothing, when the runs are
// adjacent).
struct emphasis_layout {
  struct gap {
    bool empty = true, single = false;  // single: one character
    char_class first = kPunct, last = kPunct;
    // Delimiter characters that begin (end) the gap's first (last) text,
    // with the class of the character after (before) them.
    ruvo_node *lead_text = nullptr, *trail_text = nullptr;
    unsigned char lead_char = 0, trail_char = 0;
    int lead_count = 0, trail_count = 0;
    char_class after_lead = kPunct, before_trail = kPunct;
  };
  struct run {
    int node;  // index in `nodes`
    bool opening;
  };
  std::vector<ruvo_node *> nodes;  // in document order
  std::vector<run> runs;           // in document order
  std::vector<gap> gaps;           // gaps[i] lies before runs[i]; one more after the last
  ruvo_node *last = nullptr;       // the last sibling of the top laid out
};

// Literal delimiter characters of the top's written right before its
// opening run and right after its closing run, as parts of them.
struct absorbed_literals {
  int before = 0, after = 0;
};

constexpr size_t kMaxPlanned = 10;     // emphasis nodes in one plan
constexpr int kMaxPlanWalk = 64;       // nodes looked at for one plan
// A subtree too big to plan is still checked with depth-alternating
// characters, up to these sizes.
constexpr size_t kMaxChecked = 32;
constexpr int kMaxCheckWalk = 1024;
constexpr size_t kModelledAncestors = 8;

void add_to_gap(emphasis_layout::gap &g, char_class first, char_class last, bool single) {
  if (g.empty) {
    g.first = first;
    g.single = single;
  } else {
    g.single = false;
  }
  g.last = last;
  g.empty = false;
}

// Notes the delimiter characters at the ends of text `n`, just added to gap
// `g` (as its first content when `first`), that runs beside could take.
void literal_ends(ruvo_node *n, bool first, char_class before_text, emphasis_layout::gap &g) {
  const ruvo_chunk &t = n->as.literal;
  g.trail_text = nullptr;
  unsigned char c = t.data[0];
  ruvo_bufsize_t i = 0;
  if (first && (c == '*' || c == '_')) {
    while (i < t.len && t.data[i] == c) i++;
    g.lead_text = n;
    g.lead_char = c;
    g.lead_count = (int)i;
    g.after_lead = i < t.len ? class_of(utf8_char_at(t.data, t.len, i))
                             : first_class(n->next, class_after_children(n->parent));
  }
  c = t.data[t.len - 1];
  if ((c == '*' || c == '_') && n->next) {
    ruvo_bufsize_t j = t.len;
    while (j > 0 && t.data[j - 1] == c) j--;
    g.trail_text = n;
    g.trail_char = c;
    g.trail_count = (int)(t.len - j);
    g.before_trail = j > 0 ? class_of(utf8_char_before(t.data, j)) : before_text;
  }
}

// The layout of `top`'s subtree, and with `siblings` of the siblings after
// it too; false when it holds more than `max_nodes` emphasis nodes or
// `max_walk` nodes.
bool lay_out(ruvo_node *top, emphasis_layout &out, bool siblings, size_t max_nodes = kMaxPlanned,
             int max_walk = kMaxPlanWalk) {
  out.last = siblings ? top->parent->last_child : top;
  out.gaps.emplace_back();
  int walked = 0;
  ruvo_node *n = top;
  bool entering = true;
  while (true) {
    if (++walked > max_walk) return false;
    if (is_emphasis(n)) {
      if (entering) {
        if (out.nodes.size() == max_nodes) return false;
        out.nodes.push_back(n);
      }
      int index = 0;
      for (size_t i = out.nodes.size(); i-- > 0;)
        if (out.nodes[i] == n) index = (int)i;
      out.runs.push_back({index, entering});
      out.gaps.emplace_back();
    } else if (entering) {
      emphasis_layout::gap &g = out.gaps.back();
      if (n->type == RUVO_NODE_TEXT && !n->extension) {
        const ruvo_chunk &t = n->as.literal;
        if (t.len) {
          int32_t first = utf8_char_at(t.data, t.len, 0);
          int32_t last = utf8_char_before(t.data, t.len);
          // Blanks before a closing run are written as character references.
          char_class lc = (last == ' ' || last == '\t') && n->next == nullptr ? kPunct : class_of(last);
          bool was_empty = g.empty;
          char_class before_text = was_empty ? kPunct : g.last;
          add_to_gap(g, class_of(first), lc, (ruvo_bufsize_t)utf8_length(first) >= t.len);
          literal_ends(n, was_empty, before_text, g);
        }
      } else if (n->type == RUVO_NODE_SOFTBREAK || n->type == RUVO_NODE_LINEBREAK) {
        // A hard line break is a backslash before the line end.
        add_to_gap(g, n->type == RUVO_NODE_LINEBREAK ? kPunct : kSpace, kSpace, false);
        g.trail_text = nullptr;
      } else {
        add_to_gap(g, kPunct, kPunct, false);
        g.trail_text = nullptr;
      }
    } else if (n->extension) {
      add_to_gap(out.gaps.back(), kPunct, kPunct, false);
      out.gaps.back().trail_text = nullptr;
    }
    // Into emphasis and extension spans; links pair their text apart.
    bool descend = entering && n->first_child &&
                   (is_emphasis(n) || (n->extension && RUVO_NODE_TYPE_IS_INLINE(n->type)));
    if (descend) {
      n = n->first_child;
      continue;
    }
    if (n == out.last) break;
    if (n->next) {
      n = n->next;
      entering = true;
    } else {
      n = n->parent;
      entering = false;
    }
  }
  return true;
}

// Whether writing the layout with characters `bits` (bit i: node i uses
// '_') pairs every run as the tree says. The class before the first run is
// `before`, after the last `after`; open runs outside come first in `runs`.
bool layout_pairs_back(const emphasis_layout &lay, unsigned bits, char_class before,
                       char_class after, bool star_ancestor, absorbed_literals absorbed,
                       unsigned absorb_chars, std::vector<model_run> runs,
                       std::vector<raw_text> *raws, int *references) {
  std::vector<emphasis_layout::gap> gaps = lay.gaps;
  gaps.front() = {false, true, before, before};
  // Siblings laid out along may leave text after the last run.
  if (gaps.back().empty) gaps.back() = {false, true, after, after};
  auto char_of = [&](size_t i) -> unsigned char { return bits >> lay.runs[i].node & 1 ? '_' : '*'; };
  size_t count = lay.runs.size();
  // The references that open_run and close_run write beside letters.
  auto class_before = [&](size_t i) { return gaps[i].empty ? kPunct : gaps[i].last; };
  auto class_after = [&](size_t i) { return gaps[i + 1].empty ? kPunct : gaps[i + 1].first; };
  int stars = star_ancestor ? 1 : 0;
  for (size_t i = 0; i < count; i++) {
    char_class prev = class_before(i), next = class_after(i);
    if (lay.runs[i].opening) {
      if (!gaps[i].empty && prev == kWord && !(i == 0 && absorbed.before) &&
          (char_of(i) == '_' || next == kPunct || (next == kWord && stars > 0))) {
        // The letter becomes punctuation; when it was the first after an
        // opening run, so does the letter before that run.
        for (size_t j = i;;) {
          gaps[j].last = kPunct;
          ++*references;
          if (!gaps[j].single || j == 0) break;
          gaps[j].first = kPunct;
          if (!lay.runs[j - 1].opening || gaps[j - 1].empty || gaps[j - 1].last != kWord) break;
          j--;
        }
      }
      if (char_of(i) == '*') stars++;
    } else {
      if (!gaps[i + 1].empty && next == kWord && !(i + 1 == count && absorbed.after) &&
          (char_of(i) == '_' || prev == kPunct)) {
        gaps[i + 1].first = kPunct;
        ++*references;
        if (gaps[i + 1].single) gaps[i + 1].last = kPunct;
      }
      if (char_of(i) == '*') stars--;
    }
  }
  std::vector<int> token(count);
  for (size_t i = 0; i < count; i++) {
    int size = size_of(lay.nodes[(size_t)lay.runs[i].node]);
    if (i > 0 && gaps[i].empty && runs.back().c == char_of(i)) {
      runs.back().length += size;
      runs.back().left += size;
    } else {
      runs.push_back({char_of(i), size, size, false, false});
    }
    token[i] = (int)runs.size() - 1;
  }
  auto absorbs = [&](unsigned char c) { return (absorb_chars & (c == '_' ? 2u : 1u)) != 0; };
  // Flanking from the characters around each whole run, literal
  // characters it takes in included (a text's characters go to one run).
  int lead_taken = -1;
  for (size_t i = 0; i < count;) {
    size_t j = i;
    bool opening = lay.runs[i].opening, closing = !opening;
    while (j + 1 < count && token[j + 1] == token[i]) {
      j++;
      opening &= lay.runs[j].opening;
      closing &= !lay.runs[j].opening;
    }
    model_run &run = runs[(size_t)token[i]];
    char_class prev = class_before(i), next = class_after(j);
    int extra = 0;
    if (i == 0 && absorbed.before) {
      extra += absorbed.before;
    } else if (opening && gaps[i].trail_text && gaps[i].trail_char == run.c && absorbs(run.c) &&
               !(gaps[i].trail_text == gaps[i].lead_text && lead_taken == (int)i)) {
      extra += gaps[i].trail_count;
      prev = gaps[i].before_trail;
      if (raws) raws->push_back({gaps[i].trail_text, 0, gaps[i].trail_count});
    }
    if (j + 1 == count && absorbed.after) {
      extra += absorbed.after;
    } else if (closing && gaps[j + 1].lead_text && gaps[j + 1].lead_char == run.c &&
               absorbs(run.c)) {
      extra += gaps[j + 1].lead_count;
      next = gaps[j + 1].after_lead;
      lead_taken = (int)j + 1;
      if (raws) raws->push_back({gaps[j + 1].lead_text, gaps[j + 1].lead_count, 0});
    }
    run.length += extra;
    run.left += extra;
    flanking(run, prev, next);
    i = j + 1;
  }
  std::vector<model_pair> want, got;
  std::vector<int> opener(lay.nodes.size());
  for (size_t i = 0; i < count; i++) {
    const ruvo_node *n = lay.nodes[(size_t)lay.runs[i].node];
    if (lay.runs[i].opening)
      opener[(size_t)lay.runs[i].node] = token[i];
    else
      want.push_back({opener[(size_t)lay.runs[i].node], token[i], size_of(n)});
  }
  pair_runs(runs, got);
  return got == want;
}

// The characters for the emphasis in `top`'s subtree (bit i: node i of its
// layout uses '_'): depth alternating from `top_bit` when that pairs back,
// else the first assignment that does, with the top's bit kept if
// `top_fixed`; -1 when none does. `absorbed` literal characters of the
// top's are written right before it, as part of its opening run. Without
// `search` only the alternating assignment is tried.
long find_plan(text_renderer *tr, const emphasis_layout &lay, ruvo_node *top, unsigned top_bit,
               bool top_fixed, char_class before, absorbed_literals absorbed,
               char_class after, unsigned absorb_chars, cm_state &st, bool search = true) {
  std::vector<model_run> outside;
  size_t from =
      st.delimiters.size() > kModelledAncestors ? st.delimiters.size() - kModelledAncestors : 0;
  for (size_t i = from; i < st.delimiters.size(); i++) {
    const cm_state::delimiter &d = st.delimiters[i];
    outside.push_back({d.c, d.run_length, (int)d.size, d.can_open, d.can_close});
  }
  bool star_ancestor = false;
  for (const cm_state::delimiter &d : st.delimiters) star_ancestor |= d.c == '*';
  unsigned alternating = 0;
  for (size_t i = 0; i < lay.nodes.size(); i++) {
    unsigned depth = 0;
    for (ruvo_node *p = lay.nodes[i]; p->parent != top->parent; p = p->parent)
      depth += is_emphasis(p->parent);
    alternating |= (top_bit ^ (depth & 1)) << i;
  }
  int references = 0;
  auto pairs_back = [&](unsigned bits) {
    references = 0;
    return layout_pairs_back(lay, bits, before, after, star_ancestor, absorbed, absorb_chars,
                             outside, nullptr, &references);
  };
  // The texts whose ends the plan writes as they are.
  auto take = [&](unsigned bits) {
    if (absorb_chars)
      layout_pairs_back(lay, bits, before, after, star_ancestor, absorbed, absorb_chars, outside,
                        &st.raw_texts, &references);
    return (long)bits;
  };
  // Letters stay letters where some assignment lets them.
  long fallback = -1;
  if (pairs_back(alternating)) {
    if (references == 0) return take(alternating);
    fallback = alternating;
  }
  if (!search) return fallback < 0 ? -1 : take((unsigned)fallback);
  unsigned count = 1u << lay.nodes.size();
  for (unsigned pass = 0; pass < (top_fixed ? 1u : 2u); pass++)
    for (unsigned bits = 0; bits < count; bits++) {
      if ((bits & 1) != (top_bit ^ pass) || (long)bits == fallback) continue;
      if (st.plan_budget-- <= 0) break;
      if (!pairs_back(bits)) continue;
      if (references == 0) return take(bits);
      if (fallback < 0) fallback = bits;
    }
  return fallback < 0 ? -1 : take((unsigned)fallback);
}

void record_plan(const emphasis_layout &lay, unsigned bits, size_t from, cm_state &st) {
  for (size_t i = from; i < lay.nodes.size(); i++)
    st.planned.push_back({lay.nodes[i], bits >> i & 1 ? '_' : '*'});
}

// Literal delimiter characters beside a run become part of it, and what
// pairing leaves of the run stays text: the outer ones. Writing them so is
// sometimes the only way a subtree pairs back (the parser found the tree
// in such runs). What pairing leaves could still pair with a later run of
// the same character, so this is done only where no open emphasis uses
// that character and no emphasis follows in the same inline content.
bool may_absorb(const ruvo_node *top, unsigned char c, const cm_state &st) {
  for (const cm_state::delimiter &d : st.delimiters)
    if (d.c == c) return false;
  const ruvo_node *root = top->parent;
  while (root && RUVO_NODE_TYPE_IS_INLINE(root->type) && root->type != RUVO_NODE_LINK &&
         root->type != RUVO_NODE_IMAGE)
    root = root->parent;
  const ruvo_node *n = top;
  while (n != root && n->next == nullptr) n = n->parent;
  int walked = 0;
  for (n = n == root ? nullptr : n->next; n; n = next_within((ruvo_node *)n, (ruvo_node *)root))
    if (++walked > kMaxPlanWalk || is_emphasis(n)) return false;
  return true;
}

// The number of characters `c` that begin the text after `top`, and the
// class of what follows them.
int leading_literals(const ruvo_node *top, unsigned char c, char_class *after) {
  const ruvo_node *t = top->next;
  if (t == nullptr || t->type != RUVO_NODE_TEXT || t->extension) return 0;
  const ruvo_chunk &lit = t->as.literal;
  ruvo_bufsize_t i = 0;
  while (i < lit.len && lit.data[i] == c) i++;
  *after = i < lit.len ? class_of(utf8_char_at(lit.data, lit.len, i))
                       : first_class(t->next, class_after_children(t->parent));
  return (int)i;
}

// Plans top's subtree with literal characters `c` taken into its runs:
// `before` of them before it (already decided by the caller), and those
// that begin the text after it if that helps. Records the plan, from node
// `from` of the layout on.
bool plan_absorbing(text_renderer *tr, const emphasis_layout &lay, ruvo_node *top,
                    unsigned char c, int before_count, char_class before, size_t from,
                    unsigned absorb_chars, cm_state &st) {
  char_class after = first_class(lay.last->next, class_after_children(top->parent));
  char_class after_literals = after;
  int after_count = leading_literals(lay.last, c, &after_literals);
  for (int take_after = 0; take_after < 2; take_after++) {
    if (take_after && after_count == 0) break;
    if (!take_after && before_count == 0 && !absorb_chars) continue;
    absorbed_literals absorbed = {before_count, take_after ? after_count : 0};
    long bits = find_plan(tr, lay, top, c == '_', true, before, absorbed,
                          take_after ? after_literals : after, absorb_chars, st);
    if (bits < 0) continue;
    record_plan(lay, (unsigned)bits, from, st);
    if (take_after) st.raw_texts.push_back({lay.last->next, after_count, 0});
    return true;
  }
  return false;
}

// Plans the emphasis in `top`'s subtree (see find_plan) and records the
// characters of the nodes inside, with the emphasis in the siblings after
// top along where that layout is small enough, as runs of neighbours can
// merge. Returns top's character, or 0 when no choice pairs back.
unsigned char plan_emphasis(text_renderer *tr, ruvo_node *top, unsigned char top_char,
                            cm_state &st) {
  char_class before = class_of(last_char(tr));
  // The closing run of emphasis just written would merge with top's opening
  // run: top takes the other character.
  unsigned char prev = byte_before(tr);
  bool avoid = prev == '*' || prev == '_';
  unsigned top_bit = avoid ? prev == '*' : top_char == '_';
  bool searched = false;  // the subtree alone was small enough to search
  for (bool siblings : {true, false}) {
    emphasis_layout lay;
    if (siblings && top->next == nullptr) continue;
    if (!lay_out(top, lay, siblings)) continue;
    searched = !siblings;
    long bits = find_plan(tr, lay, top, top_bit, avoid, before, {},
                          first_class(lay.last->next, class_after_children(top->parent)), 0, st);
    if (bits >= 0) {
      record_plan(lay, (unsigned)bits, 1, st);
      return bits & 1 ? '_' : '*';
    }
    unsigned absorb_chars =
        (may_absorb(lay.last, '*', st) ? 1u : 0u) | (may_absorb(lay.last, '_', st) ? 2u : 0u);
    for (unsigned char c : {'*', '_'})
      if (absorb_chars & (c == '_' ? 2u : 1u) && !(avoid && c == prev) &&
          plan_absorbing(tr, lay, top, c, 0, before, 1, absorb_chars, st))
        return c;
  }
  emphasis_layout lay;
  if (searched || !lay_out(top, lay, false, kMaxChecked, kMaxCheckWalk)) return 0;
  long bits = find_plan(tr, lay, top, top_bit, avoid, before, {},
                        first_class(top->next, class_after_children(top->parent)), 0, st, false);
  if (bits < 0) return 0;
  record_plan(lay, (unsigned)bits, 1, st);
  return bits & 1 ? '_' : '*';
}

// The class of the character before the first `len` bytes of text `s` end,
// or of what is written before the text when `len` is 0.
int class_before_text_end(text_renderer *tr, const char *s, size_t len) {
  if (len == 0) return class_of(last_char(tr));
  return class_of(utf8_char_before((const unsigned char *)s, (ruvo_bufsize_t)len));
}

// Whether the `count` characters `c` that end a text, right before the
// emphasis `top`, are to be written as part of top's opening run (see
// may_absorb): when top's subtree pairs back no other way. Records the plan
// then. `before_class` is the class of the character before them.
bool absorb_literal(text_renderer *tr, ruvo_node *top, unsigned char c, int count,
                    int before_class) {
  cm_state &st = state_of(tr);
  if (st.tag_top || !is_emphasis(top) || !may_absorb(top, c, st)) return false;
  for (const auto &p : st.planned)
    if (p.first == top) return false;
  emphasis_layout lay;
  if (!lay_out(top, lay, false)) return false;
  if (find_plan(tr, lay, top, c == '_', false, kPunct, {},
                first_class(top->next, class_after_children(top->parent)), 0, st) >= 0)
    return false;
  unsigned absorb_chars = (may_absorb(top, '*', st) ? 1u : 0u) | (may_absorb(top, '_', st) ? 2u : 0u);
  return plan_absorbing(tr, lay, top, c, count, (char_class)before_class, 0, absorb_chars, st);
}

bool render_node(text_renderer *tr, ruvo_node *node, ruvo_event_type ev) {
  cm_state &st = state_of(tr);
  const bool entering = ev == RUVO_EVENT_ENTER;
  if (entering) st.open_html = false;
  // Only the span's first text and the node after it can be written right
  // after its opening run.
  if (st.fresh_span && !(entering && node->parent == st.fresh_span &&
                         (node->prev == nullptr || node->prev == st.fresh_span->first_child)))
    st.fresh_span = nullptr;
  switch (node->type) {
    case RUVO_NODE_DOCUMENT: break;

    case RUVO_NODE_BLOCK_QUOTE:
      if (entering) {
        tr->lit(node->first_child ? "> " : ">");
        tr->r.begin_content = node->first_child != nullptr;
        st.prefix_lengths.push_back(tr->prefix.size);
        tr->push_prefix("> ", 2);
      } else {
        tr->set_prefix_length(st.prefix_lengths.back());
        st.prefix_lengths.pop_back();
        // A line without '>' ends the quote and everything in it.
        st.open_html = false;
        end_container(tr, node);
      }
      break;

    case RUVO_NODE_LIST:
      if (entering) {
        enter_list(tr, node);
      } else {
        st.last_list = node;
        st.last_list_marker = st.lists.back().marker;
        st.lists.pop_back();
        end_container(tr, node);
      }
      break;

    case RUVO_NODE_ITEM:
      if (entering) {
        enter_item(tr, node);
      } else {
        leave_item(tr, node, st.prefix_lengths);
        // A blank line would belong to an HTML block still open; the
        // original had none there either.
        if (st.open_html) {
          tr->r.need_cr = 0;
          tr->cr();
        }
      }
      break;

    case RUVO_NODE_HEADING: {
      int level = node->as.heading.level < 1   ? 1
                  : node->as.heading.level > 6 ? 6
                                               : node->as.heading.level;
      if (entering) {
        // Line breaks only fit in setext headings.
        st.setext = level <= 2 && contains_break(node);
        if (st.setext) {
          st.indented_html = guard_leading_tag(tr, node) ? node->first_child : nullptr;
          tr->arm_lazy_lines();
        }
        if (!st.setext) {
          tr->out(node, "######", (size_t)level, false, RUVO_ESCAPE_LITERAL);
          if (node->first_child) {
            tr->lit(" ");
            tr->r.begin_content = true;
          }
          tr->r.no_linebreaks = true;
        }
      } else {
        if (st.setext) {
          tr->end_lazy_lines();
          tr->cr();
          tr->lit(level == 1 ? "===" : "---");
        }
        tr->r.no_linebreaks = false;
        st.setext = false;
        end_block(tr, node);
      }
      break;
    }

    case RUVO_NODE_CODE_BLOCK:
      write_code_block(tr, node);
      end_block(tr, node);
      break;

    case RUVO_NODE_HTML_BLOCK: {
      const ruvo_chunk &lit = node->as.literal;
      tr->out(node, chunk_bytes(lit), (size_t)lit.len, false, RUVO_ESCAPE_LITERAL);
      // A block that its end condition did not end runs on through blank
      // lines; only the end of its container stops it.
      st.open_html = html_block_open(lit.data, lit.len);
      if (st.open_html)
        tr->cr();
      else
        end_block(tr, node);
      break;
    }

    case RUVO_NODE_THEMATIC_BREAK: {
      // After a list marker "***" or "---" could make the whole line a
      // thematic break; "___" never can.
      bool after_marker = tr->lines_ended == 0 && tr->r.begin_content && tr->buffer.size > 0;
      tr->lit(after_marker ? "___" : "***");
      end_block(tr, node);
      break;
    }

    case RUVO_NODE_PARAGRAPH:
      if (entering) {
        st.indented_html = guard_leading_tag(tr, node) ? node->first_child : nullptr;
        tr->arm_lazy_lines();
      } else {
        tr->end_lazy_lines();
        end_block(tr, node);
      }
      break;

    case RUVO_NODE_CUSTOM_BLOCK:
    case RUVO_NODE_CUSTOM_INLINE: {
      const ruvo_chunk &c = entering ? node->as.custom.on_enter : node->as.custom.on_exit;
      tr->out(node, chunk_bytes(c), (size_t)c.len, false, RUVO_ESCAPE_LITERAL);
      if (!entering && node->type == RUVO_NODE_CUSTOM_BLOCK) end_block(tr, node);
      break;
    }

    case RUVO_NODE_TEXT:
      write_text(tr, node);
      break;

    case RUVO_NODE_SOFTBREAK:
      if (tr->r.no_linebreaks || (tr->r.options & RUVO_OPT_NOBREAKS)) {
        tr->out(node, " ", 1, true, RUVO_ESCAPE_LITERAL);
      } else {
        if (tr->r.options & RUVO_OPT_HARDBREAKS) tr->lit("\\");
        tr->cr();
      }
      break;

    case RUVO_NODE_LINEBREAK:
      if (tr->r.no_linebreaks) {
        tr->lit(" ");
      } else {
        tr->lit("\\");
        tr->cr();
      }
      break;

    case RUVO_NODE_CODE: write_code_span(tr, node); break;

    case RUVO_NODE_HTML_INLINE: {
      const ruvo_chunk &lit = node->as.literal;
      tr->flush_cr();
      bool line_start = tr->lines_ended > 0 || tr->r.begin_content;
      // Further down a paragraph, indentation keeps raw HTML that could
      // start an HTML block inline; a paragraph drops it again. The same
      // goes for the later lines of raw HTML that spans lines.
      if (line_start && (node->prev || node == st.indented_html) &&
          html_starts_block(lit.data, lit.len))
        tr->lit("    ");
      const char *s = chunk_bytes(lit);
      size_t len = (size_t)lit.len, start = 0;
      for (size_t i = 0; i < len; i++)
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == len || s[i + 1] != '\n'))) {
          write_raw_inline(tr, node, s + start, i + 1 - start);
          tr->lit("    ");
          start = i + 1;
        }
      write_raw_inline(tr, node, s + start, len - start);
      // A tag alone on the first line of a paragraph would start an HTML
      // block, so no wrap may end the line right after it.
      if (line_start) tr->keep_next_space = true;
      break;
    }

    case RUVO_NODE_EMPH:
    case RUVO_NODE_STRONG: {
      unsigned char c;
      bool after_word = false;
      bool merged = false;
      if (entering && !st.tag_top) {
        st.plan_budget += 16;
        bool fixed = false;
        c = 0;
        for (size_t i = st.planned.size(); i-- > 0;)
          if (st.planned[i].first == node) {
            c = st.planned[i].second;
            st.planned.erase(st.planned.begin() + (ptrdiff_t)i);
            fixed = true;
            break;
          }
        if (!fixed) c = emphasis_char(tr, node, st);
        if (!fixed) c = plan_emphasis(tr, node, c, st);
        // Tags pair back where no delimiter runs do (in an image
        // description the HTML output keeps only the text either way).
        if (c == 0) st.tag_top = node;
      }
      if (st.tag_top) {
        const char *tag = node->type == RUVO_NODE_STRONG ? (entering ? "<strong>" : "</strong>")
                                                         : (entering ? "<em>" : "</em>");
        tr->out(node, tag, strlen(tag), false, RUVO_ESCAPE_LITERAL);
        if (!entering && node == st.tag_top) st.tag_top = nullptr;
        break;
      }
      if (entering) {
        // A run that merges with its parent's opener follows what that did.
        merged = !tr->r.need_cr && tr->last_byte() == c && node->prev == nullptr &&
                 !st.delimiters.empty() && st.delimiters.back().c == c &&
                 st.delimiters.back().end == tr->buffer.size;
        after_word = merged ? st.delimiters.back().after_word : written_word_char(tr);
        open_run(tr, node, c, st);
      } else {
        c = st.delimiters.back().c;
        st.delimiters.pop_back();
      }
      bool reference_next = !entering && close_run(tr, node, c);
      char delim[2] = {(char)c, (char)c};
      ruvo_bufsize_t size = node->type == RUVO_NODE_STRONG ? 2 : 1;
      if (entering) {
        char_class before = merged ? (char_class)st.delimiters.back().before : class_of(last_char(tr));
        int run_length = (int)size;
        if (merged) run_length += st.delimiters.back().run_length;
        st.delimiters.push_back({c, after_word, 0, size, run_length, before, false, false});
        tr->out(node, delim, (size_t)size, false, RUVO_ESCAPE_LITERAL);
        cm_state::delimiter &d = st.delimiters.back();
        d.end = tr->buffer.size;
        model_run run = {c, run_length, run_length, false, false};
        flanking(run, before, first_class(node->first_child, class_after_children(node)));
        // Every node in the run sees the run's length and flanking.
        for (size_t i = st.delimiters.size(); i-- > 0;) {
          cm_state::delimiter &e = st.delimiters[i];
          e.run_length = run_length;
          e.can_open = run.can_open;
          e.can_close = run.can_close;
          if (i == 0 || st.delimiters[i - 1].c != c ||
              st.delimiters[i - 1].end != e.end - e.size)
            break;
        }
        break;
      }
      tr->out(node, delim, (size_t)size, false, RUVO_ESCAPE_LITERAL);
      if (reference_next) st.closer_after_word = tr->buffer.size;
      break;
    }

    case RUVO_NODE_LINK:
    case RUVO_NODE_IMAGE:
      if (entering) {
        if (node->type == RUVO_NODE_LINK && write_as_autolink(tr, node))
          return false;
        tr->lit(node->type == RUVO_NODE_IMAGE ? "![" : "[");
        st.link_depth++;
      } else {
        st.link_depth--;
        write_destination(tr, node);
      }
      break;

    default: break;
  }
  return true;
}

// What an extension's HTML hook writes for one event of `node`; empty when
// it writes nothing that can stand in a line of CommonMark as raw HTML.
std::string extension_html(ruvo_node *node, ruvo_event_type ev) {
  ruvo_syntax_extension *ext = node->extension;
  ruvo_strbuf html;
  ruvo_strbuf_init(ruvo_get_default_mem_allocator(), &html, 0);
  ruvo_html_renderer renderer = {&html, nullptr, nullptr};
  ext->html_render_func(ext, &renderer, node, ev, RUVO_OPT_DEFAULT);
  std::string tag((const char *)html.ptr, (size_t)html.size);
  ruvo_strbuf_free(&html);
  if (tag.size() < 3 || tag[0] != '<' || tag.back() != '>' || tag.find_first_of("\n\r") != tag.npos)
    tag.clear();
  return tag;
}

// An outer span of `span`'s kind around it, within kMaxSpanWalk inline
// ancestors.
bool inside_span_of_its_kind(const ruvo_node *span) {
  const ruvo_node *outer = span->parent;
  for (int up = 0; outer && RUVO_NODE_TYPE_IS_INLINE(outer->type) && outer->type != span->type &&
                   up < kMaxSpanWalk;
       up++)
    outer = outer->parent;
  return outer && outer->type == span->type;
}

// A character reference written from `at` on, right after the opening run of
// an emphasis-like extension's span (its first letter, say, before emphasis
// that needs punctuation there), leaves that run before punctuation. After
// punctuation too, the run could then close an outer span of its kind
// instead of opening its own, so the span's ends become the HTML tags its
// extension writes, as for a span that begins with a link (see
// write_extension). Returns how far the bytes from `at` on moved.
ruvo_bufsize_t tag_fresh_span(text_renderer *tr, cm_state &st, ruvo_bufsize_t at) {
  ruvo_node *span = st.fresh_span;
  if (span == nullptr || at < st.fresh_run) return 0;
  unsigned char *b = tr->buffer.ptr;
  ruvo_bufsize_t begin = at - st.fresh_run;
  for (ruvo_bufsize_t i = begin; i < at; i++)
    if (b[i] != st.fresh_char) return 0;
  if (begin == 0 || b[begin - 1] == st.fresh_char ||
      ruvo_utf8proc_is_space(utf8_char_before(b, begin)) || !inside_span_of_its_kind(span))
    return 0;
  std::string open = extension_html(span, RUVO_EVENT_ENTER);
  std::string close = extension_html(span, RUVO_EVENT_EXIT);
  if (open.empty() || close.empty()) return 0;
  std::string tail((const char *)b + at, (size_t)(tr->buffer.size - at));
  ruvo_strbuf_truncate(&tr->buffer, begin);
  ruvo_strbuf_put(&tr->buffer, (const unsigned char *)open.data(), (ruvo_bufsize_t)open.size());
  ruvo_strbuf_put(&tr->buffer, (const unsigned char *)tail.data(), (ruvo_bufsize_t)tail.size());
  ruvo_bufsize_t delta = (ruvo_bufsize_t)open.size() - st.fresh_run;
  if (!memchr(tail.data(), '\n', tail.size())) tr->r.column += (int)delta;
  if (tr->r.last_breakable >= at) tr->r.last_breakable += delta;
  if (tr->pending_space >= at) tr->pending_space += delta;
  for (cm_state::delimiter &d : st.delimiters)
    if (d.end >= at) d.end += delta;
  if (st.closer_after_word >= at) st.closer_after_word += delta;
  if (st.ext_run_end >= begin) st.ext_run_begin = st.ext_run_end = -1;
  if (st.line_start_run >= begin) st.line_start_run = -1;
  st.tagged_spans.emplace_back(span, std::move(close));
  st.fresh_span = nullptr;
  return delta;
}

// An extension's span that opens with a link right after punctuation, inside
// an open span of its kind: its opening run would stand between punctuation
// and the link's bracket, where it could close the outer span instead (in
// the source the link was bare text, which begins with a letter). Such a
// span is written as the raw HTML its extension writes for its ends, which
// reads back as the same span in the HTML output, as emphasis written as
// tags does.
bool write_extension(text_renderer *tr, ruvo_node *node, ruvo_event_type ev) {
  cm_state &st = state_of(tr);
  // At a line start, a node with a sibling before it, or the end of a span,
  // is on a later line of its block.
  st.ext_at_line_start = RUVO_NODE_TYPE_IS_INLINE(node->type) &&
                         (tr->lines_ended > 0 || tr->r.need_cr) &&
                         (ev == RUVO_EVENT_EXIT || node->prev);
  if (ev == RUVO_EVENT_EXIT) {
    st.fresh_span = nullptr;
    if (st.tagged_spans.empty() || st.tagged_spans.back().first != node) return false;
    tr->write(st.tagged_spans.back().second.c_str());
    st.tagged_spans.pop_back();
    return true;
  }
  if (!RUVO_NODE_TYPE_IS_INLINE(node->type)) {
    st.fresh_span = nullptr;
    return false;
  }
  // An opening run of an emphasis-like extension between a letter and
  // punctuation cannot open; the letter (an entity in the source) goes out
  // as a character reference, as before emphasis (see open_run).
  if (node->extension->emphasis && class_of(last_char(tr)) == kWord &&
      first_class(node->first_child, class_after_children(node)) == kPunct)
    reference_before(tr, st, tr->buffer.size);
  st.fresh_span = nullptr;
  if (!node->extension->html_render_func) return false;
  // The e-mail pass may leave an empty text before the link it split off.
  const ruvo_node *first = node->first_child;
  while (first && first->type == RUVO_NODE_TEXT && first->as.literal.len == 0) first = first->next;
  if (!first || first->type != RUVO_NODE_LINK) return false;
  if (tr->r.need_cr || tr->lines_ended || tr->buffer.size == 0 || tr->pending_space >= 0)
    return false;
  int32_t before = utf8_char_before(tr->buffer.ptr, tr->buffer.size);
  if (ruvo_utf8proc_is_space(before) || !ruvo_utf8proc_is_punctuation(before)) return false;
  if (!inside_span_of_its_kind(node)) return false;
  std::string open = extension_html(node, RUVO_EVENT_ENTER);
  std::string close = extension_html(node, RUVO_EVENT_EXIT);
  if (open.empty() || close.empty()) return false;
  tr->write(open.c_str());
  st.tagged_spans.emplace_back(node, std::move(close));
  return true;
}

// Pads a run of one character that an extension's hook wrote from `start`
// when it joins the run before it (see extension_written).
void pad_joined_run(text_renderer *tr, cm_state &st, ruvo_bufsize_t start) {
  const unsigned char *b = tr->buffer.ptr;
  ruvo_bufsize_t end = tr->buffer.size;
  if (start == 0 || end <= start || b[start - 1] != b[start] || !is_punct(b[start])) return;
  for (ruvo_bufsize_t i = start; i < end; i++)
    if (b[i] != b[start]) return;
  ruvo_bufsize_t begin;
  if (st.ext_run_end == start) {
    begin = st.ext_run_begin;
  } else {
    begin = start;
    while (begin > 0 && b[begin - 1] == b[start]) begin--;
    // A backslash makes its character text, no part of the run.
    ruvo_bufsize_t backslashes = 0;
    while (begin > backslashes && b[begin - 1 - backslashes] == '\\') backslashes++;
    if (backslashes % 2) begin++;
  }
  ruvo_bufsize_t length = start - begin;
  if (length % kLongestExtensionRun != 0) {
    std::string pad((size_t)(kLongestExtensionRun - length % kLongestExtensionRun), (char)b[start]);
    tr->write(pad.data(), pad.size());
  }
  st.ext_run_begin = begin;
  st.ext_run_end = tr->buffer.size;
}

// Three tildes or backticks or more that begin a line would open a fenced
// code block. Written at the start of a continuation line, an extension's
// run is indented by four: a paragraph's lines lose their indentation, and
// four spaces can begin no fence.
void indent_fence_like_run(text_renderer *tr, cm_state &st, ruvo_bufsize_t start) {
  const unsigned char *b = tr->buffer.ptr;
  ruvo_bufsize_t end = tr->buffer.size;
  if (end == 0 || end <= start || (b[end - 1] != '~' && b[end - 1] != '`')) return;
  if (st.ext_at_line_start) {
    // The hook's output is a line end, the line's prefix, then its run.
    st.ext_at_line_start = false;
    ruvo_bufsize_t own = end;
    while (own > start && b[own - 1] == b[end - 1]) own--;
    st.line_start_run = own;
  }
  if (st.line_start_run == (ruvo_bufsize_t)-1) return;
  ruvo_bufsize_t run = st.ext_run_end == end ? st.ext_run_begin : st.line_start_run;
  if (run != st.line_start_run || end - run < 3) return;
  st.line_start_run = -1;
  ruvo_strbuf_put(&tr->buffer, (const unsigned char *)"    ", 4);
  unsigned char *moved = tr->buffer.ptr + run;
  memmove(moved + 4, moved, (size_t)(end - run));
  memset(moved, ' ', 4);
  tr->r.column += 4;
  if (st.ext_run_end == end) {
    st.ext_run_begin += 4;
    st.ext_run_end += 4;
  }
}

// What an extension's hook wrote may need mending where it meets the
// output before it. An extension's span whose opening or closing is a run
// of one character, as strikethrough's, must not join the run written right
// before it (the other end of an empty span, or the closing run of a span
// just before): the joined run would be read as one. Lengthening the run
// before to the longest length makes the parser split the runs where they
// meet.
void extension_written(text_renderer *tr, ruvo_node *node, ruvo_event_type ev,
                       ruvo_bufsize_t start) {
  cm_state &st = state_of(tr);
  if (RUVO_NODE_TYPE_IS_BLOCK(node->type)) {
    // An extension block after an HTML block left open in a container that
    // has ended: the blank line it asks for would belong to that HTML block
    // (which runs on through blank lines while its container lasts); a line
    // break ends the container all the same.
    if (ev == RUVO_EVENT_ENTER && st.open_html) {
      if (tr->r.need_cr > 1) tr->r.need_cr = 1;
      st.open_html = false;
    }
    // A blank line would make a tight list loose. Beside another block the
    // source had none: the block after ended the extension's block (a
    // table), or the extension's block began after a block that ended.
    if (tr->r.need_cr > 1 && in_tight_item(node)) {
      if (ev == RUVO_EVENT_ENTER) {
        if (node->prev && node->prev->type != RUVO_NODE_PARAGRAPH) tr->r.need_cr = 1;
      } else if (node->next) {
        tr->r.need_cr = 1;
        // A paragraph ended a table only with a line the table refused. Its
        // first line written with a CR alone for its end is refused too,
        // whatever its text (one with malformed UTF-8 is as it stands).
        if (node->next->type == RUVO_NODE_PARAGRAPH && !first_line_malformed(node->next)) {
          tr->flush_cr();
          tr->end_next_line_with_cr();
        }
      }
    }
    return;
  }
  if (!RUVO_NODE_TYPE_IS_INLINE(node->type)) return;
  // A closing run of one punctuation character after punctuation could not
  // close before a letter: that letter goes out as a character reference
  // (see write_text).
  const unsigned char *b = tr->buffer.ptr;
  bool guard = ev == RUVO_EVENT_EXIT && start > 0 && start < tr->buffer.size && is_punct(b[start]);
  for (ruvo_bufsize_t i = start; guard && i < tr->buffer.size; i++) guard = b[i] == b[start];
  guard = guard && ruvo_utf8proc_is_punctuation(utf8_char_before(b, start));
  pad_joined_run(tr, st, start);
  indent_fence_like_run(tr, st, start);
  if (guard) st.closer_after_word = tr->buffer.size;
  b = tr->buffer.ptr;  // the mending may have moved it
  if (ev == RUVO_EVENT_ENTER && node->extension->emphasis && tr->buffer.size > start &&
      is_punct(b[tr->buffer.size - 1])) {
    ruvo_bufsize_t own = tr->buffer.size;
    while (own > start && b[own - 1] == b[tr->buffer.size - 1]) own--;
    st.fresh_span = node;
    st.fresh_char = b[tr->buffer.size - 1];
    st.fresh_run = tr->buffer.size - own;
  }
}

const text_format kFormat = {outc,          render_node, &ruvo_syntax_extension::commonmark_render_func,
                             kSpecial.bits, true,        extension_written,
                             write_extension};

}  // namespace
}  // namespace ruvo

extern "C" char *ruvo_render_commonmark(ruvo_node *root, int options, int width) {
  ruvo::cm_state state;
  return ruvo::render_text(root, options, width, ruvo::kFormat, &state);
}
