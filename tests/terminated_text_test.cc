// The text of a parsed document's inline nodes: each getter's string is the
// node's chunk, NUL-terminated, wherever the text was moved or copied to:
// spans packed to the front of the block's own text, spans without room to
// move there, spans shared by two chunks, and text from elsewhere.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "ruvo-oxa-extension.h"
#include "test_support.h"

namespace {

// Each inline node with text, in document order, as "type:text"; links and
// images as "type:url|title"; nodes without text (breaks, emphasis) are
// left out. Fails where a getter's string is not exactly
// its chunk.
std::string inline_texts(ruvo_node *root) {
  std::string out;
  auto add = [&](const char *type, const ruvo_chunk &chunk, const char *got) {
    EXPECT_EQ(strlen(got), (size_t)chunk.len) << type << " " << got;
    if (chunk.len) EXPECT_EQ(memcmp(got, chunk.data, (size_t)chunk.len), 0);
  };
  ruvo_iter *iter = ruvo_iter_new(root);
  for (ruvo_event_type ev; (ev = ruvo_iter_next(iter)) != RUVO_EVENT_DONE;) {
    ruvo_node *n = ruvo_iter_get_node(iter);
    if (ev != RUVO_EVENT_ENTER) continue;
    const char *type = ruvo_node_get_type_string(n);
    if (const char *literal = ruvo_node_get_literal(n)) {
      if (ruvo_node_get_type(n) == RUVO_NODE_CODE_BLOCK || ruvo_node_get_type(n) == RUVO_NODE_HTML_BLOCK)
        continue;
      add(type, n->as.literal, literal);
      out += std::string(out.empty() ? "" : " ") + type + ":" + literal;
    } else if (const char *url = ruvo_node_get_url(n)) {
      add(type, n->as.link.url, url);
      add(type, n->as.link.title, ruvo_node_get_title(n));
      out += std::string(out.empty() ? "" : " ") + type + ":" + url + "|" + ruvo_node_get_title(n);
    }
  }
  ruvo_iter_free(iter);
  return out;
}

struct text_case {
  const char *markdown;
  const char *texts;
};

TEST(TerminatedText, GettersReadEachChunkAsACString) {
  const text_case cases[] = {
      {"plain words\nand a second line\n", "text:plain words text:and a second line"},
      // Spans side by side, without room for a NUL between them.
      {"a*b c_d [e ![f\n", "text:a text:* text:b c_d  text:[ text:e  text:![ text:f"},
      // Spans one byte apart, and a span that ends the block.
      {"*a*`b`c\n", "text:a code:b text:c"},
      {"a\\*b  \nc\n", "text:a text:*b text:c"},
      // The URL and the text of an angle autolink are the same bytes.
      {"<http://x.y/z>\n", "link:http://x.y/z| text:http://x.y/z"},
      // The title lies behind the link text; a reference's URL comes from
      // the definition, another block.
      {"[t](/u \"ti\") [r]\n\n[r]: /ref 'rt'\n", "link:/u|ti text:t text:  link:/ref|rt text:r"},
      // Text the parser rewrote (references and escapes) is the node's own.
      {"&amp;x &#65; `a  b`\n", "text:& text:x  text:A text:  code:a  b"},
      {"# *h* `c`\n", "text:h text:  code:c"},
      // A block of one text node: at the front of its text, or behind an
      // escape, a marker or trailing white space, next to other such blocks.
      {"one\n\n  two  \n\n# three #\n\nfour\n---\n", "text:one text:two text:three text:four"},
      {"\\*\n\n> \\[q\n", "text:* text:[q"},
      {"- item\n-  \\*\n", "text:item text:*"},
  };
  for (const text_case &c : cases) {
    parsed_doc doc(c.markdown, {});
    EXPECT_EQ(inline_texts(doc.root), c.texts) << c.markdown;
  }
}

TEST(TerminatedText, CellsAndExtensionNodesKeepTheirText) {
  const text_case cases[] = {
      {"| a | `b` |\n|---|---|\n| ~~c~~ | www.d.org |\n",
       "text:a code:b text:c link:http://www.d.org| text:www.d.org"},
      {"| a | b |\n|---|:-:|\n| c |\n| \\| | d  |\n", "text:a text:b text:c text:| text:d"},
      {"x ~y~ z@e.fg\n", "text:x  text:y text:  link:mailto:z@e.fg| text:z@e.fg text:"},
  };
  for (const text_case &c : cases) {
    parsed_doc doc(c.markdown, {"table", "strikethrough", "autolink"});
    EXPECT_EQ(inline_texts(doc.root), c.texts) << c.markdown;
  }
}

// An extension's inline node for "@name" that keeps the name where it lies
// in the block's text: its payload points into that text.
int32_t mention_type = 0;

ruvo_node *borrowed_mention(ruvo_syntax_extension *self, ruvo_parser *parser, ruvo_node *,
                            unsigned char, ruvo_inline_parser *inline_parser) {
  ruvo_chunk *text = ruvo_inline_parser_get_chunk(inline_parser);
  int at = ruvo_inline_parser_get_offset(inline_parser), end = at + 1;
  while (end < text->len && text->data[end] >= 'a' && text->data[end] <= 'z') ++end;
  ruvo_inline_parser_set_offset(inline_parser, end);
  ruvo_node *node = ruvo_node_new_with_mem((ruvo_node_type)mention_type, parser->mem);
  ruvo_node_set_syntax_extension(node, self);
  node->as.literal = ruvo_chunk{text->data + at + 1, end - at - 1, 0};
  return node;
}

// Its text stays put, and so does every span of its block, which is copied
// instead; blocks without it still move theirs.
TEST(TerminatedText, TextThatAnExtensionsNodeHoldsStaysWhereItIs) {
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("borrowed_mention");
  mention_type = ruvo_syntax_extension_add_node(1);
  ruvo_syntax_extension_set_match_inline_func(ext, borrowed_mention);
  ruvo_syntax_extension_set_special_inline_chars(
      ext, ruvo_llist_append(ruvo_get_default_mem_allocator(), nullptr, (void *)(intptr_t)'@'));
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo_parser_attach_syntax_extension(parser, ext);
  const char text[] = "ab @xy cd *e*\n\nno mention *here*\n";
  ruvo_parser_feed(parser, text, sizeof text - 1);
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_node *first = ruvo_node_first_child(doc);
  ruvo_node *mention = ruvo_node_next(ruvo_node_first_child(first));
  ASSERT_EQ((int32_t)ruvo_node_get_type(mention), mention_type);
  EXPECT_EQ(std::string((const char *)mention->as.literal.data, (size_t)mention->as.literal.len),
            "xy");
  EXPECT_EQ(inline_texts(doc), "text:ab  text: cd  text:e text:no mention  text:here");
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), ext);
}

}  // namespace
