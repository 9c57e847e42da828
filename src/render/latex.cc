// LaTeX body text (a preamble only in standalone documents, see
// standalone.cc). Uses \href and \url from hyperref and \includegraphics
// from graphicx. Characters that TeX treats specially, that
// the default font encoding lacks, or that form ligatures are written as
// commands or broken apart.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "render/standalone.h"
#include "render/text_renderer.h"

namespace ruvo {
namespace {

// Turns a document tree into LaTeX source. render_node writes the commands around a node and
// passes text on to be escaped, while outc writes one character under the escaping mode it is
// given. kSpecial marks, with a bit per non-literal mode, the bytes that outc may write as
// something else, so the table and the switches in outc must change together. latex_state, reached
// through tr->state, carries list and heading depth from one event to the next, so enter and exit
// have to balance. kFormat ties these pieces together for render_text, which ruvo_render_latex
// calls.
constexpr uint8_t kNormal = 1 << RUVO_ESCAPE_NORMAL;
constexpr uint8_t kTitle = 1 << RUVO_ESCAPE_TITLE;
constexpr uint8_t kUrl = 1 << RUVO_ESCAPE_URL;
constexpr uint8_t kText = kNormal | kTitle;

// A byte's entry is a set of mode bits: '{' has all three, ' ' only kUrl, and '&' only kText
// because URL mode writes it unchanged. Bytes from 0x80 up have none, as outc has no case for
// them.
struct special_table {
  uint8_t bits[256];
  constexpr special_table() : bits() {
    for (int c = 0; c < 0x20; c++) bits[c] = kText | kUrl;
    bits[0x7F] = kText | kUrl;
    for (unsigned char c : {'{', '}', '#', '$', '%', '&', '_', '^', '~', '\\', '|', '<', '>', '[',
                            ']', '\'', '`', '-'})
      bits[c] |= kText;
    for (unsigned char c : {'{', '}', '#', '%', '\\', ' '}) bits[c] |= kUrl;
  }
};
constexpr special_table kSpecial;

// The order of the tests matters: literal output leaves first with its line ends and control
// characters intact, then both are dealt with for text and URLs alike, and only then do the two
// modes part. `nextc` is used for the hyphen alone.
void outc(ruvo_renderer *r, ruvo_node *node, ruvo_escaping escape, int32_t c, unsigned char nextc) {
  text_renderer *tr = text_renderer_of(r);
  tr->flush_cr();
  if (escape == RUVO_ESCAPE_LITERAL) {
    tr->write_char(c);
    return;
  }
  if (c == '\n') {
    // One line end is a space; two would end the paragraph.
    if (tr->lines_ended == 0) tr->newline();
    return;
  }
  // Covers tabs too; '\n' must have been handled before, or it would end up here as a plain space.
  if (c < 0x20 || c == 0x7F) {
    tr->write(" ", 1);
    return;
  }
  if (escape == RUVO_ESCAPE_URL) {
    // Braces and backslashes cannot be escaped inside \href and \url;
    // their percent encoding means the same.
    switch (c) {
      case '{': tr->write("%7B"); return;
      case '}': tr->write("%7D"); return;
      case '\\': tr->write("%5C"); return;
      case ' ': tr->write("%20"); return;
      case '#': tr->write("\\#"); return;
      case '%': tr->write("\\%"); return;
      default: tr->write_char(c); return;
    }
  }
  switch (c) {
    case '{':
    case '}':
    case '#':
    case '$':
    case '%':
    case '&':
    case '_':
      tr->write("\\", 1);
      tr->write_char(c);
      break;
    // \^ is an accent command: the empty group gives it nothing to sit on, where it would
    // otherwise land on the next letter.
    case '^': tr->write("\\^{}"); break;
    // In this and the commands below, "{}" ends the command name, so that a following letter does
    // not join it and a following space is not swallowed.
    case '~': tr->write("\\textasciitilde{}"); break;
    case '\\': tr->write("\\textbackslash{}"); break;
    case '|': tr->write("\\textbar{}"); break;
    case '<': tr->write("\\textless{}"); break;
    case '>': tr->write("\\textgreater{}"); break;
    // In braces a bracket cannot be taken for an optional argument.
    case '[': tr->write("{[}"); break;
    case ']': tr->write("{]}"); break;
    case '\'': tr->write("\\textquotesingle{}"); break;
    case '`': tr->write("\\textasciigrave{}"); break;
    case '-':
      // "--" and "---" are dashes; the text may go on in the next node.
      tr->write(nextc == '-' || nextc == 0 ? "-{}" : "-");
      break;
    default: tr->write_char(c);
  }
}

// Lives for one render. enumerate_depth counts the open ordered lists only, as itemize uses none
// of the enum counters; a nonzero heading_depth turns hard line breaks into something a heading's
// argument can hold.
struct latex_state {
  int enumerate_depth = 0;
  int heading_depth = 0;
};

// Splits each end line after its "\end", four characters in, and puts a space there. For
// "a\end{verbatim}b" the match is at i = 1: "a\end" goes out, then the space, and start = 5 leaves
// "{verbatim}b" for the last call.
void write_verbatim(text_renderer *tr, ruvo_node *node) {
  // Nothing ends verbatim but its end line, so the content cannot hold one.
  const char *s = chunk_bytes(node->as.code.literal);
  size_t len = (size_t)node->as.code.literal.len;
  static const char kEnd[] = "\\end{verbatim}";
  const size_t end_len = sizeof kEnd - 1;
  size_t start = 0;
  // Written as a sum because len - end_len would wrap around for content shorter than the end
  // line; it also keeps memcmp inside the content.
  for (size_t i = 0; i + end_len <= len; i++) {
    if (s[i] == '\\' && memcmp(s + i, kEnd, end_len) == 0) {
      tr->out(node, s + start, i + 4 - start, false, RUVO_ESCAPE_LITERAL);
      tr->lit(" ");
      start = i + 4;
    }
  }
  tr->out(node, s + start, len - start, false, RUVO_ESCAPE_LITERAL);
}

// Whether nothing visible precedes `node` in its block.
bool starts_block(ruvo_node *node) {
  // Both top bits set mark an inline type, so the climb goes through enclosing emphasis or links
  // and stops at the block. Raw inline HTML does not count as visible, since render_node writes
  // nothing for it.
  for (ruvo_node *n = node; n && (n->type & 0xC000) == 0xC000; n = n->parent)
    for (ruvo_node *p = n->prev; p; p = p->prev)
      if (p->type != RUVO_NODE_HTML_INLINE) return false;
  return true;
}

// "{}" keeps a following '*' or '[' from being read as part of the command;
// a break before any text needs \leavevmode to have a line to end.
void write_line_break(text_renderer *tr, ruvo_node *node) {
  tr->lit(starts_block(node) ? "\\leavevmode\\\\{}" : "\\\\{}");
  tr->cr();
}

// Returns false when the node has been written whole, closing brace included, and its children are
// not to be rendered.
bool render_node(text_renderer *tr, ruvo_node *node, ruvo_event_type ev) {
  latex_state &st = *(latex_state *)tr->state;
  const bool entering = ev == RUVO_EVENT_ENTER;
  switch (node->type) {
    case RUVO_NODE_BLOCK_QUOTE:
      if (entering) {
        tr->cr();
        tr->lit("\\begin{quote}");
        tr->cr();
      } else {
        tr->cr();
        tr->lit("\\end{quote}");
        end_block(tr, node);
      }
      break;

    case RUVO_NODE_LIST: {
      bool ordered = node->as.list.list_type == RUVO_ORDERED_LIST;
      if (entering) {
        tr->cr();
        tr->lit(ordered ? "\\begin{enumerate}" : "\\begin{itemize}");
        if (ordered) {
          // The counters of the four levels LaTeX has.
          static const char *const kCounters[] = {"enumi", "enumii", "enumiii", "enumiv"};
          int start = node->as.list.start;
          // \item steps the counter before printing it, so a list that starts at 5 needs
          // \setcounter{enumi}{4}. The depth is read before it is raised, which gives the
          // outermost list enumi; from the fifth level on there is no counter to set.
          if (st.enumerate_depth < 4 && start != 1) {
            char tmp[64];
            snprintf(tmp, sizeof tmp, "\\setcounter{%s}{%d}", kCounters[st.enumerate_depth],
                     start > 0 ? start - 1 : 0);
            tr->lit(tmp);
          }
          st.enumerate_depth++;
        }
        tr->cr();
      } else {
        if (ordered) st.enumerate_depth--;
        tr->cr();
        tr->lit(ordered ? "\\end{enumerate}" : "\\end{itemize}");
        end_block(tr, node);
      }
      break;
    }

    case RUVO_NODE_ITEM:
      if (entering) {
        tr->cr();
        tr->lit("\\item ");
      } else {
        tr->cr();
      }
      break;

    case RUVO_NODE_HEADING:
      if (entering) {
        static const char *const kCommands[] = {"\\section{",       "\\subsection{",
                                                "\\subsubsection{", "\\paragraph{",
                                                "\\subparagraph{",  "\\subparagraph{"};
        // Keeps the index within the six commands: 0 becomes 1 and 9 becomes 6. Levels 5 and 6
        // share \subparagraph.
        int level = node->as.heading.level < 1   ? 1
                    : node->as.heading.level > 6 ? 6
                                                 : node->as.heading.level;
        tr->cr();
        tr->lit(kCommands[level - 1]);
        st.heading_depth++;
      } else {
        st.heading_depth--;
        tr->lit("}");
        end_block(tr, node);
      }
      break;

    case RUVO_NODE_CODE_BLOCK:
      tr->cr();
      tr->lit("\\begin{verbatim}");
      tr->cr();
      write_verbatim(tr, node);
      tr->cr();
      tr->lit("\\end{verbatim}");
      end_block(tr, node);
      break;

    case RUVO_NODE_HTML_BLOCK: break;

    case RUVO_NODE_THEMATIC_BREAK:
      tr->cr();
      tr->lit("\\begin{center}\\rule{0.5\\linewidth}{0.4pt}\\end{center}");
      end_block(tr, node);
      break;

    case RUVO_NODE_PARAGRAPH:
      if (!entering) end_block(tr, node);
      break;

    case RUVO_NODE_CUSTOM_BLOCK:
    case RUVO_NODE_CUSTOM_INLINE:
      // Custom content goes out unescaped, so it has to be LaTeX already.
      out_chunk(tr, node, entering ? node->as.custom.on_enter : node->as.custom.on_exit, false,
                RUVO_ESCAPE_LITERAL);
      if (!entering && node->type == RUVO_NODE_CUSTOM_BLOCK) end_block(tr, node);
      break;

    case RUVO_NODE_TEXT:
      tr->out(node, chunk_bytes(node->as.literal), (size_t)node->as.literal.len, true,
              RUVO_ESCAPE_NORMAL);
      break;

    case RUVO_NODE_SOFTBREAK:
      if ((tr->r.options & RUVO_OPT_HARDBREAKS) && st.heading_depth == 0) {
        write_line_break(tr, node);
      } else if (tr->r.width == 0 && !(tr->r.options & RUVO_OPT_NOBREAKS)) {
        tr->cr();
      } else {
        tr->out(node, " ", 1, true, RUVO_ESCAPE_LITERAL);
      }
      break;

    case RUVO_NODE_LINEBREAK:
      if (st.heading_depth)
        tr->lit(" ");
      else
        write_line_break(tr, node);
      break;

    case RUVO_NODE_CODE:
      // The content is escaped like text, since \texttt changes only the font, but its spaces are
      // not offered for wrapping.
      tr->lit("\\texttt{");
      tr->out(node, chunk_bytes(node->as.literal), (size_t)node->as.literal.len, false,
              RUVO_ESCAPE_NORMAL);
      tr->lit("}");
      break;

    case RUVO_NODE_HTML_INLINE: break;

    case RUVO_NODE_EMPH: tr->lit(entering ? "\\emph{" : "}"); break;

    case RUVO_NODE_STRONG: tr->lit(entering ? "\\textbf{" : "}"); break;

    case RUVO_NODE_LINK:
      if (entering) {
        const ruvo_chunk &url = node->as.link.url;
        if (link_text_in_url(node) == 0) {
          tr->lit("\\url{");
          out_chunk(tr, node, url, false, RUVO_ESCAPE_URL);
          tr->lit("}");
          return false;
        }
        tr->lit("\\href{");
        out_chunk(tr, node, url, false, RUVO_ESCAPE_URL);
        tr->lit("}{");
      } else {
        tr->lit("}");
      }
      break;

    case RUVO_NODE_IMAGE:
      // The description has no place in the output.
      tr->lit("\\protect\\includegraphics{");
      out_chunk(tr, node, node->as.link.url, false, RUVO_ESCAPE_URL);
      tr->lit("}");
      return false;

    default: break;
  }
  return true;
}

const text_format kFormat = {
    .outc = outc,
    .node = render_node,
    .hook = &ruvo_syntax_extension::latex_render_func,
    .special = kSpecial.bits,
    .ask_escape_hooks = false,
};

}  // namespace
}  // namespace ruvo

// The state is a local, so each call starts with both depths at zero; render_text is done with it
// before complete_text_document receives the text.
extern "C" char *ruvo_render_latex(ruvo_node *root, int options, int width) {
  ruvo::latex_state state;
  return ruvo::complete_text_document(
      root, options, ruvo::text_document::latex,
      ruvo::render_text(root, options, width, ruvo::kFormat, &state));
}
