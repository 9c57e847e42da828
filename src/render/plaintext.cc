// Plain text: the document's text without markup. List items keep a marker
// and their indentation; raw HTML and thematic breaks leave only the
// separation of blocks.
#include <stdio.h>

#include <vector>

#include "render/text_renderer.h"

namespace ruvo {
namespace {

// Writes the text of a document without escaping anything, which is why this table marks no byte.
// render_text calls render_node on entering and leaving nodes, and text passes through
// write_literal to the renderer's out. Lists and items push their numbering and indentation onto
// the stacks in plain_state on entry and take them off on exit, so the two events must stay
// paired.
constexpr uint8_t kNone[256] = {};

// Items deeper than this are indented as deep as this level, so that every
// line of a deep nest does not repeat an indentation as long as the nest.
constexpr size_t kMaxIndentedLevels = 40;

// out copies literal text by itself; this serves direct calls through the renderer's outc pointer.
void outc(ruvo_renderer *r, ruvo_node *node, ruvo_escaping escape, int32_t c, unsigned char nextc) {
  text_renderer *tr = text_renderer_of(r);
  tr->flush_cr();
  tr->write_char(c);
}

struct plain_state {
  std::vector<int64_t> numbers;  // of the next item, per open list
  // Length of the line prefix before each open item added its indentation.
  std::vector<ruvo_bufsize_t> prefix_lengths;
};

void write_literal(text_renderer *tr, ruvo_node *node, const ruvo_chunk &c, bool wrap) {
  tr->out(node, chunk_bytes(c), (size_t)c.len, wrap, RUVO_ESCAPE_LITERAL);
}

bool render_node(text_renderer *tr, ruvo_node *node, ruvo_event_type ev) {
  plain_state &st = *(plain_state *)tr->state;
  const bool entering = ev == RUVO_EVENT_ENTER;
  switch (node->type) {
    case RUVO_NODE_BLOCK_QUOTE:
    case RUVO_NODE_HEADING:
    case RUVO_NODE_PARAGRAPH:
      if (!entering) end_block(tr, node);
      break;

    case RUVO_NODE_LIST:
      if (entering) {
        st.numbers.push_back(node->as.list.start);
      } else {
        st.numbers.pop_back();
        tr->r.need_cr = 0;
        end_block(tr, node);
      }
      break;

    case RUVO_NODE_ITEM:
      if (entering) {
        ruvo_node *list = item_list(node);
        char marker[24];
        int n;
        if (list && list->as.list.list_type == RUVO_ORDERED_LIST && !st.numbers.empty())
          n = snprintf(marker, sizeof marker, "%lld%c ", (long long)st.numbers.back()++,
                       list->as.list.delimiter == RUVO_PAREN_DELIM ? ')' : '.');
        else
          n = snprintf(marker, sizeof marker, "- ");
        tr->out(node, marker, (size_t)n, false, RUVO_ESCAPE_LITERAL);
        tr->r.begin_content = true;
        size_t depth = st.prefix_lengths.size();
        st.prefix_lengths.push_back(tr->prefix.size);
        static const char kSpaces[] = "                        ";
        if (depth < kMaxIndentedLevels) tr->push_prefix(kSpaces, (size_t)n);
      } else {
        leave_item(tr, node, st.prefix_lengths);
      }
      break;

    case RUVO_NODE_CODE_BLOCK:
      write_literal(tr, node, node->as.code.literal, false);
      end_block(tr, node);
      break;

    case RUVO_NODE_HTML_BLOCK:
    case RUVO_NODE_THEMATIC_BREAK: end_block(tr, node); break;

    case RUVO_NODE_CUSTOM_BLOCK:
    case RUVO_NODE_CUSTOM_INLINE:
      write_literal(tr, node, entering ? node->as.custom.on_enter : node->as.custom.on_exit, false);
      if (!entering && node->type == RUVO_NODE_CUSTOM_BLOCK) end_block(tr, node);
      break;

    case RUVO_NODE_TEXT: write_literal(tr, node, node->as.literal, true); break;

    case RUVO_NODE_CODE: write_literal(tr, node, node->as.literal, false); break;

    case RUVO_NODE_SOFTBREAK:
      // With a width the text is filled anew.
      if ((tr->r.options & RUVO_OPT_HARDBREAKS) ||
          (tr->r.width == 0 && !(tr->r.options & RUVO_OPT_NOBREAKS)))
        tr->cr();
      else
        tr->out(node, " ", 1, true, RUVO_ESCAPE_LITERAL);
      break;

    case RUVO_NODE_LINEBREAK: tr->cr(); break;

    default: break;
  }
  return true;
}

const text_format kFormat = {
    .outc = outc,
    .node = render_node,
    .hook = &ruvo_syntax_extension::plaintext_render_func,
    .special = kNone,
    .ask_escape_hooks = false,
};

}  // namespace
}  // namespace ruvo

// A null root gives an empty string. The caller owns the result.
extern "C" char *ruvo_render_plaintext(ruvo_node *root, int options, int width) {
  ruvo::plain_state state;
  return ruvo::render_text(root, options, width, ruvo::kFormat, &state);
}
