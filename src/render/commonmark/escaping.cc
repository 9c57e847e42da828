// Output that an extension's hooks write is escaped as they ask (see
// text_renderer::hooks_escape). Text of a document parsed without
// extensions must read back the same when it is read with them too, where
// no hook of theirs is asked: so text also escapes what the common extended
// syntax would take as markup, runs of '~', the ':' and '.' that make a
// bare URL, and blanks before a row of '|', '-' and ':'.
#include "render/commonmark/escaping.h"

#include <string.h>

#include "render/commonmark/shared.h"

namespace ruvo::cm {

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

// '&' begins an entity or character reference when a name or '#' follows;
// at the end of a piece of text the next piece is unknown.
inline bool ampersand_needs_escape(unsigned char nextc) {
  return nextc == 0 || nextc == '#' || is_alnum(nextc);
}

// Whether a '[' that begins `node` could begin a link reference definition:
// it starts a paragraph (or a setext heading) and what is written after it
// reaches a "]:" before any other bracket. A literal bracket also keeps a
// bare URL after it from being linked, so it is left unescaped where it
// can be.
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

}  // namespace

const uint8_t *const kEscapedBytes = kSpecial.bits;

void escape_char(ruvo_renderer *r, ruvo_node *node, ruvo_escaping escape, int32_t c,
                 unsigned char nextc) {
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
  // any blank may stand before a row of '|', '-' and ':' that could be read as
  // a delimiter row, which only these characters continue.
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
          // delimiter rows
          needs = line_start;
          break;
        case ':':
          // Text that was not linked must not become a bare URL when read
          // again with bare URLs linked, as it would where its reasons (an
          // open bracket, say) are no longer there. Link text is inside
          // brackets either way.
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

}  // namespace ruvo::cm
