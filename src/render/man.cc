// roff with the man macros (a .TH line only in standalone documents, see
// standalone.cc). Every block starts on a line of its own; text lines never
// begin with a control character, and characters that roff reads specially
// or renders as typographic variants are written as escapes.
#include <stdio.h>

#include <vector>

#include "render/standalone.h"
#include "render/text_renderer.h"

namespace ruvo {
namespace {

constexpr uint8_t kAll =
    (1 << RUVO_ESCAPE_NORMAL) | (1 << RUVO_ESCAPE_TITLE) | (1 << RUVO_ESCAPE_URL);

struct special_table {
  uint8_t bits[256];
  constexpr special_table() : bits() {
    for (int c = 0; c < 0x20; c++) bits[c] = kAll;
    for (int c = 0x7F; c < 0x100; c++) bits[c] = kAll;
    for (unsigned char c : {'\\', '-', '"', '\'', '`', '^', '~'}) bits[c] = kAll;
  }
};
constexpr special_table kSpecial;

void outc(ruvo_renderer *r, ruvo_node *node, ruvo_escaping escape, int32_t c, unsigned char nextc) {
  text_renderer *tr = text_renderer_of(r);
  tr->flush_cr();
  if (escape == RUVO_ESCAPE_LITERAL) {
    tr->write_char(c);
    return;
  }
  if (c == '\n') {
    tr->newline();
    return;
  }
  tr->start_line();
  switch (c) {
    case '\\': tr->write("\\(rs"); return;
    case '-': tr->write("\\-"); return;
    case '"': tr->write("\\(dq"); return;
    case '\'': tr->write("\\(aq"); return;
    case '`': tr->write("\\(ga"); return;
    case '^': tr->write("\\(ha"); return;
    case '~': tr->write("\\(ti"); return;
    case '.':
      // A line that starts with a control character is a request.
      tr->write(r->begin_line ? "\\&." : ".");
      return;
    case '\t': tr->write("\t", 1); return;
    default: break;
  }
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return;
  if (c >= 0x80) {
    char tmp[16];
    int n = snprintf(tmp, sizeof tmp, "\\[u%04X]", (unsigned)c);
    tr->write(tmp, (size_t)n);
    return;
  }
  tr->write_char(c);
}

struct man_state {
  std::vector<int64_t> numbers;  // of the next item, per open list
  int bold = 0;
  int italic = 0;
};

// Selects the font for the emphasis open at this point.
void write_font(text_renderer *tr, const man_state &st) {
  tr->lit(st.bold && st.italic ? "\\f[BI]" : st.bold ? "\\f[B]" : st.italic ? "\\f[I]" : "\\f[R]");
}

// Starts a paragraph-like block. The first block of an item follows its .IP
// line; later ones keep the item's indentation.
void start_block(text_renderer *tr, ruvo_node *node, const char *outside_item) {
  tr->cr();
  ruvo_node *p = node->parent;
  if (p && p->type == RUVO_NODE_ITEM) {
    if (node->prev == nullptr) return;
    tr->lit(".IP");
  } else {
    tr->lit(outside_item);
  }
  tr->cr();
}

bool render_node(text_renderer *tr, ruvo_node *node, ruvo_event_type ev) {
  man_state &st = *(man_state *)tr->state;
  const bool entering = ev == RUVO_EVENT_ENTER;
  switch (node->type) {
    case RUVO_NODE_BLOCK_QUOTE:
      tr->cr();
      tr->lit(entering ? ".RS" : ".RE");
      tr->cr();
      break;

    case RUVO_NODE_LIST: {
      // A list inside an item is indented from the item's text.
      bool nested = node->parent && node->parent->type == RUVO_NODE_ITEM;
      if (entering) {
        st.numbers.push_back(node->as.list.start);
        if (nested) {
          tr->cr();
          tr->lit(".RS");
        }
      } else {
        st.numbers.pop_back();
        if (nested) {
          tr->cr();
          tr->lit(".RE");
        }
      }
      tr->cr();
      break;
    }

    case RUVO_NODE_ITEM:
      if (entering) {
        ruvo_node *list = item_list(node);
        tr->cr();
        if (list && list->as.list.list_type == RUVO_ORDERED_LIST && !st.numbers.empty()) {
          char tmp[48];
          snprintf(tmp, sizeof tmp, ".IP \"%lld%c\" 4", (long long)st.numbers.back()++,
                   list->as.list.delimiter == RUVO_PAREN_DELIM ? ')' : '.');
          tr->lit(tmp);
        } else {
          tr->lit(".IP \\(bu 2");
        }
      }
      tr->cr();
      break;

    case RUVO_NODE_HEADING: {
      int level = node->as.heading.level;
      if (entering) {
        tr->cr();
        if (level <= 2) {
          tr->lit(level <= 1 ? ".SH" : ".SS");
          // Without an argument the macro takes the next line.
          if (node->first_child == nullptr) tr->lit(" \"\"");
          tr->cr();
        } else {
          tr->lit(".PP");
          tr->cr();
          tr->lit("\\f[B]");
        }
        // The heading macros set bold type for their line.
        st.bold++;
        tr->r.no_linebreaks = true;
      } else {
        st.bold--;
        if (level > 2) write_font(tr, st);
        tr->r.no_linebreaks = false;
        tr->cr();
      }
      break;
    }

    case RUVO_NODE_CODE_BLOCK:
      start_block(tr, node, ".IP \"\" 4");
      tr->lit(".nf");
      tr->cr();
      tr->lit("\\f[C]");
      tr->cr();
      out_chunk(tr, node, node->as.code.literal, false, RUVO_ESCAPE_NORMAL);
      tr->cr();
      tr->lit("\\f[R]");
      tr->cr();
      tr->lit(".fi");
      tr->cr();
      break;

    case RUVO_NODE_HTML_BLOCK: break;

    case RUVO_NODE_THEMATIC_BREAK:
      start_block(tr, node, ".PP");
      tr->lit(".ce");
      tr->cr();
      tr->lit("* * *");
      tr->cr();
      break;

    case RUVO_NODE_PARAGRAPH:
      if (entering)
        start_block(tr, node, ".PP");
      else
        tr->cr();
      break;

    case RUVO_NODE_CUSTOM_BLOCK:
    case RUVO_NODE_CUSTOM_INLINE:
      out_chunk(tr, node, entering ? node->as.custom.on_enter : node->as.custom.on_exit, false,
                  RUVO_ESCAPE_LITERAL);
      if (!entering && node->type == RUVO_NODE_CUSTOM_BLOCK) tr->cr();
      break;

    case RUVO_NODE_TEXT: out_chunk(tr, node, node->as.literal, true, RUVO_ESCAPE_NORMAL); break;

    case RUVO_NODE_SOFTBREAK:
      if (tr->r.no_linebreaks) {
        tr->lit(" ");
      } else if (tr->r.options & RUVO_OPT_HARDBREAKS) {
        tr->cr();
        tr->lit(".br");
        tr->cr();
      } else if (tr->r.width == 0 && !(tr->r.options & RUVO_OPT_NOBREAKS)) {
        tr->cr();
      } else {
        tr->out(node, " ", 1, true, RUVO_ESCAPE_LITERAL);
      }
      break;

    case RUVO_NODE_LINEBREAK:
      if (tr->r.no_linebreaks) {
        tr->lit(" ");
      } else {
        tr->cr();
        tr->lit(".br");
        tr->cr();
      }
      break;

    case RUVO_NODE_CODE:
      tr->lit("\\f[C]");
      out_chunk(tr, node, node->as.literal, false, RUVO_ESCAPE_NORMAL);
      write_font(tr, st);
      break;

    case RUVO_NODE_HTML_INLINE: break;

    case RUVO_NODE_EMPH:
    case RUVO_NODE_STRONG: {
      int &depth = node->type == RUVO_NODE_EMPH ? st.italic : st.bold;
      depth += entering ? 1 : -1;
      write_font(tr, st);
      break;
    }

    case RUVO_NODE_LINK:
      // The URL follows the text unless the text is the URL.
      if (!entering && link_text_in_url(node) < 0 && node->as.link.url.len) {
        // \% keeps the URL from being hyphenated.
        tr->lit(node->first_child ? " (\\%" : "(\\%");
        out_chunk(tr, node, node->as.link.url, false, RUVO_ESCAPE_URL);
        tr->lit(")");
      }
      break;

    case RUVO_NODE_IMAGE: tr->lit(entering ? "[IMAGE: " : "]"); break;

    default: break;
  }
  return true;
}

const text_format kFormat = {
    .outc = outc,
    .node = render_node,
    .hook = &ruvo_syntax_extension::man_render_func,
    .special = kSpecial.bits,
    .ask_escape_hooks = false,
};

}  // namespace
}  // namespace ruvo

extern "C" char *ruvo_render_man(ruvo_node *root, int options, int width) {
  ruvo::man_state state;
  return ruvo::complete_text_document(
      root, options, ruvo::text_document::man,
      ruvo::render_text(root, options, width, ruvo::kFormat, &state));
}
