// CommonMark output that parses back to the same document: the node walk.
// Text is escaped where its characters could be read as markup
// (escaping.cc), and every construct is written in a form whose meaning
// does not depend on its neighbours: code blocks are always fenced,
// emphasis delimiters avoid merging with adjacent runs (emphasis_runs.cc,
// emphasis_plan.cc), adjacent lists get different markers, raw HTML is kept
// from starting HTML blocks (line_start.cc), and what extensions write is
// mended where it meets the rest (extension_output.cc).
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "render/commonmark/emphasis_plan.h"
#include "render/commonmark/emphasis_runs.h"
#include "render/commonmark/escaping.h"
#include "render/commonmark/extension_output.h"
#include "render/commonmark/line_start.h"
#include "render/commonmark/shared.h"
#include "syntax/autolink_shape.h"

namespace ruvo::cm {
namespace {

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

// Closing a container replaces what its last child asked for.
void end_container(text_renderer *tr, ruvo_node *node) {
  tr->r.need_cr = 0;
  if (state_of(tr).open_html)
    tr->cr();
  else
    end_block(tr, node);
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

// A link written as <...>: its text is its URL (or the address of a mailto:
// URL) and nothing in it needs a backslash, which autolinks do not know.
// Only an extension's block reads the raw text before the inline parser
// (see write_raw_inline); elsewhere the URL stands in the source as it is.
bool write_as_autolink(text_renderer *tr, ruvo_node *link) {
  int offset = link->as.link.title.len ? -1 : link_text_in_url(link);
  if (offset < 0) return false;
  const unsigned char *text = link->as.link.url.data + offset;
  ruvo_bufsize_t len = link->as.link.url.len - offset;
  if ((offset ? email_autolink_text(text, len) : uri_autolink_text(text, len)) != len)
    return false;
  // Entity references are decoded in autolinks too; an '&' that cannot
  // begin one is fine.
  for (ruvo_bufsize_t i = 0; i < len; i++)
    if (text[i] == '&' && begins_reference(text + i + 1, len - i - 1)) return false;
  if (tr->extension_block_depth && tr->escape_hook_count)
    for (ruvo_bufsize_t i = 0; i < len; i++)
      if (tr->hooks_escape(link, text[i])) return false;
  tr->lit("<");
  tr->out(link, (const char *)text, (size_t)len, false, RUVO_ESCAPE_LITERAL);
  tr->lit(">");
  return true;
}

void write_destination(text_renderer *tr, ruvo_node *link) {
  const ruvo_chunk &url = link->as.link.url;
  const ruvo_chunk &title = link->as.link.title;
  tr->lit("](");
  bool angle = (url.len == 0 && title.len) || memchr(chunk_bytes(url), ' ', (size_t)url.len);
  if (angle) tr->lit("<");
  // An extension's block may refuse a line with malformed UTF-8; its bytes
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
// inline parser does (it may split its lines at a character), so literal text too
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
  bool after_closer = st.em.closer_after_word == tr->buffer.size && !tr->r.need_cr && !tr->lines_ended;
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
  for (size_t i = st.em.raw_texts.size(); i-- > 0;)
    if (st.em.raw_texts[i].text == node) {
      size_t raw = std::min((size_t)st.em.raw_texts[i].leading, end - start);
      tr->out(node, s + start, raw, false, RUVO_ESCAPE_LITERAL);
      start += raw;
      raw_trailing = st.em.raw_texts[i].trailing;
      st.em.raw_texts.erase(st.em.raw_texts.begin() + (ptrdiff_t)i);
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

bool render_node(text_renderer *tr, ruvo_node *node, ruvo_event_type ev) {
  cm_state &st = state_of(tr);
  const bool entering = ev == RUVO_EVENT_ENTER;
  if (entering) st.open_html = false;
  // Only the span's first text and the node after it can be written right
  // after its opening run.
  if (st.ext.fresh_span && !(entering && node->parent == st.ext.fresh_span &&
                         (node->prev == nullptr || node->prev == st.ext.fresh_span->first_child)))
    st.ext.fresh_span = nullptr;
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
      st.open_html = html_block_left_open(lit);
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
          html_starts_block(lit))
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
      if (line_start) tr->r.keep_next_space = true;
      break;
    }

    case RUVO_NODE_EMPH:
    case RUVO_NODE_STRONG: write_emphasis(tr, node, entering); break;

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

const text_format kFormat = {
    .outc = escape_char,
    .node = render_node,
    .hook = &ruvo_syntax_extension::commonmark_render_func,
    .special = kEscapedBytes,
    .ask_escape_hooks = true,
    .extension_written = extension_written,
    .write_extension = write_extension,
};

}  // namespace
}  // namespace ruvo::cm

extern "C" char *ruvo_render_commonmark(ruvo_node *root, int options, int width) {
  ruvo::cm::cm_state state;
  return ruvo::render_text(root, options, width, ruvo::cm::kFormat, &state);
}
