// A small extension, "probe", that installs every hook the host offers and
// records when each is called. It proves the interface end to end:
//   "% text"      a container block (like a block quote) of paragraphs,
//   "%% text"     a leaf block whose content is parsed as inlines,
//   "==text=="    an emphasis-like inline span, paired by the host,
//   "<probe ...>" raw HTML that the filter hook refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "ruvo-oxa-extension.h"
#include "test_support.h"

namespace {

// Registers one extension that implements the host's hooks, then checks its effect on parsing,
// tree edits and rendering. Parsed attaches it to a parser; the block and inline hooks build nodes
// of the three types below, and the render hooks write them out again. The types get their values
// when make_probe first runs, so a hook can only compare against them after that. The call
// counters outlive a single test, so tests that read them clear them first, right before the step
// they measure.
ruvo_node_type PROBE_BLOCK, PROBE_LEAF, PROBE_MARK;
// Indexing a missing key creates it with 0, so a hook that never ran reads as 0.
std::map<std::string, int> calls;

// The number shows that the pointer reaching the free hook is the one attached when the block was
// opened.
struct BlockData {
  int magic;
};

// Decides whether an open container goes on with this line: 1 consumes the marker, 0 means no
// match. A "%%" line is refused here so that probe_open_block can make a leaf of it instead.
int probe_match_block(ruvo_syntax_extension *, ruvo_parser *parser, unsigned char *input, int len,
                      ruvo_node *container) {
  calls["match_block"]++;
  if (ruvo_node_get_type(container) != PROBE_BLOCK) return 0;
  int fns = ruvo_parser_get_first_nonspace(parser);
  if (fns < len && input[fns] == '%' && !(fns + 1 < len && input[fns + 1] == '%')) {
    // The distance runs from the parser's current offset, not from the start of the line. For "%
    // two" at offset 0 it is 1, and the one optional space makes it 2; further spaces stay in the
    // content.
    int skip = fns + 1 - ruvo_parser_get_offset(parser);
    if (fns + 1 < len && input[fns + 1] == ' ') ++skip;
    ruvo_parser_advance_offset(parser, (const char *)input, skip, 0);
    return 1;
  }
  return 0;
}

// Returns the new block, or null to leave the line to others. The leaf is tested before the
// container because "%%" also begins with the container's marker.
ruvo_node *probe_open_block(ruvo_syntax_extension *self, int indented, ruvo_parser *parser,
                            ruvo_node *container, unsigned char *input, int len) {
  calls["open_block"]++;
  if (indented) return nullptr;
  int fns = ruvo_parser_get_first_nonspace(parser);
  if (fns >= len || input[fns] != '%') return nullptr;
  int column = ruvo_parser_get_first_nonspace_column(parser) + 1;
  if (fns + 1 < len && input[fns + 1] == '%') {
    // A leaf: the rest of the line is its content; the line is consumed.
    ruvo_node *leaf = ruvo_parser_add_child(parser, container, PROBE_LEAF, column);
    ruvo_node_set_syntax_extension(leaf, self);
    int start = fns + 2;
    while (start < len && input[start] == ' ') ++start;
    // The text is cut by length, and its line ending is stripped so that it does not become part
    // of the inline content: "%% leaf *x*\n" yields "leaf *x*".
    std::string text((const char *)input + start, len - start);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    ruvo_node_set_string_content(leaf, text.c_str());
    // Moves to the last byte of the line, at len - 1, not behind it.
    ruvo_parser_advance_offset(parser, (const char *)input,
                               len - 1 - ruvo_parser_get_offset(parser), 0);
    return leaf;
  }
  ruvo_node *block = ruvo_parser_add_child(parser, container, PROBE_BLOCK, column);
  ruvo_node_set_syntax_extension(block, self);
  // Comes from the parser's allocator, to match the release through a ruvo_mem in
  // probe_opaque_free.
  BlockData *data = (BlockData *)parser->mem->calloc(1, sizeof(BlockData));
  data->magic = 42;
  block->as.opaque = data;
  // Same arithmetic as in probe_match_block; the two must agree, or the first line of a container
  // would keep different spacing from the lines after it.
  int skip = fns + 1 - ruvo_parser_get_offset(parser);
  if (fns + 1 < len && input[fns + 1] == ' ') ++skip;
  ruvo_parser_advance_offset(parser, (const char *)input, skip, 0);
  return block;
}

// Compares with ifs because the types are values assigned at run time and cannot be case labels.
const char *probe_type_string(ruvo_syntax_extension *, ruvo_node *node) {
  calls["get_type_string"]++;
  ruvo_node_type t = ruvo_node_get_type(node);
  if (t == PROBE_BLOCK) return "probe_block";
  if (t == PROBE_LEAF) return "probe_leaf";
  if (t == PROBE_MARK) return "probe_mark";
  return "<unknown>";
}

// The container takes blocks except bare list items. Leaf and mark take inlines only, which lets
// probe_from_delim move nodes into a mark and makes the append of a paragraph to a leaf fail.
int probe_can_contain(ruvo_syntax_extension *, ruvo_node *node, ruvo_node_type child) {
  calls["can_contain"]++;
  ruvo_node_type t = ruvo_node_get_type(node);
  if (t == PROBE_BLOCK) return RUVO_NODE_TYPE_IS_BLOCK(child) && child != RUVO_NODE_ITEM;
  if (t == PROBE_LEAF || t == PROBE_MARK) return RUVO_NODE_TYPE_IS_INLINE(child);
  return 0;
}

// Only the leaf holds inline text itself; the container's text sits in its paragraphs.
int probe_contains_inlines(ruvo_syntax_extension *, ruvo_node *node) {
  calls["contains_inlines"]++;
  return ruvo_node_get_type(node) == PROBE_LEAF;
}

// Shared by the four text formats, with the format name choosing the counter. The mark looks the
// same at both ends, so it writes "==" on entering and leaving alike, while a container writes
// nothing of its own.
void probe_text_render(const char *format, ruvo_renderer *renderer, ruvo_node *node,
                       ruvo_event_type ev) {
  calls[std::string(format) + "_render"]++;
  bool entering = ev == RUVO_EVENT_ENTER;
  ruvo_node_type t = ruvo_node_get_type(node);
  if (t == PROBE_MARK) {
    renderer->out(renderer, node, "==", false, RUVO_ESCAPE_LITERAL);
  } else if (t == PROBE_LEAF && entering) {
    renderer->cr(renderer);
    // Literal output, because probe_escape asks for an escape before '%' and the marker has to
    // come out bare.
    renderer->out(renderer, node, "%%", false, RUVO_ESCAPE_LITERAL);
  } else if (t == PROBE_LEAF) {
    renderer->blankline(renderer);
  }
}

void probe_commonmark(ruvo_syntax_extension *, ruvo_renderer *r, ruvo_node *n, ruvo_event_type ev,
                      int) {
  probe_text_render("commonmark", r, n, ev);
}
void probe_plaintext(ruvo_syntax_extension *, ruvo_renderer *r, ruvo_node *n, ruvo_event_type ev,
                     int) {
  probe_text_render("plaintext", r, n, ev);
}
void probe_latex(ruvo_syntax_extension *, ruvo_renderer *r, ruvo_node *n, ruvo_event_type ev,
                 int) {
  probe_text_render("latex", r, n, ev);
}
void probe_man(ruvo_syntax_extension *, ruvo_renderer *r, ruvo_node *n, ruvo_event_type ev, int) {
  probe_text_render("man", r, n, ev);
}

void probe_html(ruvo_syntax_extension *, ruvo_html_renderer *renderer, ruvo_node *node,
                ruvo_event_type ev, int) {
  calls["html_render"]++;
  bool entering = ev == RUVO_EVENT_ENTER;
  ruvo_node_type t = ruvo_node_get_type(node);
  if (t == PROBE_BLOCK) ruvo_strbuf_puts(renderer->html, entering ? "<aside>\n" : "</aside>\n");
  if (t == PROBE_LEAF) ruvo_strbuf_puts(renderer->html, entering ? "<p class=\"leaf\">" : "</p>\n");
  if (t == PROBE_MARK) ruvo_strbuf_puts(renderer->html, entering ? "<mark>" : "</mark>");
}

// Called with nodes of other types too as far as this check allows for, so it looks at type and
// pointer before reading the data. It releases what probe_open_block allocated.
void probe_opaque_free(ruvo_syntax_extension *, ruvo_mem *mem, ruvo_node *node) {
  if (ruvo_node_get_type(node) == PROBE_BLOCK && node->as.opaque) {
    EXPECT_EQ(((BlockData *)node->as.opaque)->magic, 42);
    calls["opaque_free"]++;
    mem->free(node->as.opaque);
  }
}

// Makes a '%' in text come out as "\%", so "100%" is not confused with a marker.
int probe_escape(ruvo_syntax_extension *, ruvo_node *, int c) {
  calls["commonmark_escape"]++;
  return c == '%';
}

// Turns a pair of '=' into a text node and offers it to the host as a delimiter. If no partner
// turns up, that node simply remains as the literal "==".
ruvo_node *probe_match_inline(ruvo_syntax_extension *, ruvo_parser *parser, ruvo_node *,
                              unsigned char c, ruvo_inline_parser *inline_parser) {
  calls["match_inline"]++;
  if (c != '=') return nullptr;
  // Position is read before the scan, which moves past the delimiters.
  int line = ruvo_inline_parser_get_line(inline_parser);
  int column = ruvo_inline_parser_get_column(inline_parser);
  int can_open = 0, can_close = 0, before = 0, after = 0;
  int n = ruvo_inline_parser_scan_delimiters(inline_parser, 2, '=', &can_open, &can_close,
                                             &before, &after);
  if (n != 2) {
    // A single '=' is no delimiter: the n bytes scanned are given back before declining, or they
    // would be lost from the text.
    ruvo_inline_parser_set_offset(inline_parser, ruvo_inline_parser_get_offset(inline_parser) - n);
    return nullptr;
  }
  ruvo_node *text = ruvo_node_new_with_mem(RUVO_NODE_TEXT, parser->mem);
  ruvo_node_set_literal(text, "==");
  text->start_line = text->end_line = line;
  text->start_column = column;
  // Two bytes wide, end inclusive: a start at column 3 ends at 4.
  text->end_column = column + 1;
  if (can_open || can_close)
    ruvo_inline_parser_push_delimiter(inline_parser, '=', can_open, can_close, text);
  return text;
}

// Reuses the opener's text node as the mark, moves everything up to the closer's text into it,
// then drops the closer's text and the delimiters. The result is the delimiter behind the closer,
// fetched first because the closer is removed on the way.
ruvo_delimiter *probe_from_delim(ruvo_syntax_extension *self, ruvo_parser *,
                                 ruvo_inline_parser *inline_parser, ruvo_delimiter *opener,
                                 ruvo_delimiter *closer) {
  calls["inline_from_delim"]++;
  ruvo_delimiter *next = closer->next;
  ruvo_node *mark = opener->inl_text;
  if (!ruvo_node_set_type(mark, PROBE_MARK)) return next;
  ruvo_node_set_syntax_extension(mark, self);
  for (ruvo_node *n = ruvo_node_next(mark); n && n != closer->inl_text;) {
    // Taken before the append, which makes n a child of the mark and so changes its next sibling.
    ruvo_node *following = ruvo_node_next(n);
    ruvo_node_append_child(mark, n);
    n = following;
  }
  // Has to be copied before the closer's text node is freed in the next step.
  mark->end_column = closer->inl_text->end_column;
  ruvo_node_free(closer->inl_text);
  // Walks backwards from the closer, also removing delimiters left between the two, whose text now
  // lies inside the mark. The previous pointer is read before each removal, and the opener goes
  // last because the loop stops on it.
  for (ruvo_delimiter *d = closer; d && d != opener;) {
    ruvo_delimiter *previous = d->previous;
    ruvo_inline_parser_remove_delimiter(inline_parser, d);
    d = previous;
  }
  ruvo_inline_parser_remove_delimiter(inline_parser, opener);
  return next;
}

ruvo_node *probe_postprocess(ruvo_syntax_extension *, ruvo_parser *, ruvo_node *root) {
  calls["postprocess"]++;
  EXPECT_EQ(ruvo_node_get_type(root), RUVO_NODE_DOCUMENT);
  return root;
}

// Nonzero lets the piece through, 0 refuses it. The length is tested first so that memcmp never
// reads beyond a shorter piece: "<div>" has five bytes and passes on length alone.
int probe_filter(ruvo_syntax_extension *, const unsigned char *tag, size_t len) {
  calls["html_filter"]++;
  return !(len >= 6 && memcmp(tag, "<probe", 6) == 0);
}

// Hands the extension to register_probe, whose signature has no room for it.
ruvo_syntax_extension *probe_record;

int register_probe(ruvo_plugin *plugin) {
  ruvo_plugin_register_syntax_extension(plugin, probe_record);
  return 1;
}

// The static initialiser runs once, on the first call, so the tests share one extension and one
// set of node types in whatever order they run.
ruvo_syntax_extension *make_probe() {
  static ruvo_syntax_extension *probe = [] {
    ruvo_syntax_extension *e = ruvo_syntax_extension_new("probe");
    // The argument selects the kind of node: 0 for a block, 1 for an inline.
    PROBE_BLOCK = ruvo_syntax_extension_add_node(0);
    PROBE_LEAF = ruvo_syntax_extension_add_node(0);
    PROBE_MARK = ruvo_syntax_extension_add_node(1);
    ruvo_syntax_extension_set_match_block_func(e, probe_match_block);
    ruvo_syntax_extension_set_open_block_func(e, probe_open_block);
    ruvo_syntax_extension_set_get_type_string_func(e, probe_type_string);
    ruvo_syntax_extension_set_can_contain_func(e, probe_can_contain);
    ruvo_syntax_extension_set_contains_inlines_func(e, probe_contains_inlines);
    ruvo_syntax_extension_set_commonmark_render_func(e, probe_commonmark);
    ruvo_syntax_extension_set_plaintext_render_func(e, probe_plaintext);
    ruvo_syntax_extension_set_latex_render_func(e, probe_latex);
    ruvo_syntax_extension_set_man_render_func(e, probe_man);
    ruvo_syntax_extension_set_html_render_func(e, probe_html);
    ruvo_syntax_extension_set_opaque_free_func(e, probe_opaque_free);
    ruvo_syntax_extension_set_commonmark_escape_func(e, probe_escape);
    ruvo_syntax_extension_set_match_inline_func(e, probe_match_inline);
    ruvo_syntax_extension_set_inline_from_delim_func(e, probe_from_delim);
    ruvo_syntax_extension_set_postprocess_func(e, probe_postprocess);
    ruvo_syntax_extension_set_html_filter_func(e, probe_filter);
    // The list element is the character value itself cast to a pointer, not an address.
    ruvo_syntax_extension_set_special_inline_chars(
        e, ruvo_llist_append(ruvo_get_default_mem_allocator(), nullptr, (void *)(intptr_t)'='));
    ruvo_syntax_extension_set_emphasis(e, 1);
    // Must be set before the plugin is registered, since register_probe reads it.
    probe_record = e;
    ruvo_register_plugin(register_probe);
    return e;
  }();
  return probe;
}

// Parses in the constructor and owns both parser and document until it goes out of scope. The
// extension is attached before any text is fed, so that its hooks see the first line.
struct Parsed {
  ruvo_parser *parser;
  ruvo_node *doc;
  explicit Parsed(const std::string &md, int options = RUVO_OPT_DEFAULT) {
    parser = ruvo_parser_new(options);
    ruvo_parser_attach_syntax_extension(parser, make_probe());
    ruvo_parser_feed(parser, md.data(), md.size());
    doc = ruvo_parser_finish(parser);
  }
  ~Parsed() {
    // Freeing the document is what triggers probe_opaque_free for its containers.
    ruvo_node_free(doc);
    ruvo_parser_free(parser);
  }
  std::string html(int options = RUVO_OPT_DEFAULT) {
    char *s = ruvo_render_html(doc, options, ruvo_parser_get_syntax_extensions(parser));
    // The rendered buffer belongs to the caller, so it is copied and then freed.
    std::string out(s);
    free(s);
    return out;
  }
};

TEST(ExtensionInterface, RegisteredAndFoundByName) {
  ruvo_syntax_extension *probe = make_probe();
  EXPECT_EQ(ruvo_find_syntax_extension("probe"), probe);
  EXPECT_STREQ(ruvo_syntax_extension_get_name(probe), "probe");
  // The top two bits tell block (0x8000) from inline (0xC000). The low 14 bits number the type,
  // and the last check keeps that number above the thematic break's.
  EXPECT_EQ(PROBE_BLOCK & 0xC000, 0x8000);
  EXPECT_EQ(PROBE_MARK & 0xC000, 0xC000);
  EXPECT_GT(PROBE_BLOCK & 0x3FFF, RUVO_NODE_THEMATIC_BREAK & 0x3FFF);
}

// The two "%" lines join into one paragraph inside one container, and the line after the leaf
// starts a paragraph of its own.
TEST(ExtensionInterface, BlockHooksBuildContainerAndLeaf) {
  calls.clear();
  {
    Parsed p("% one\n% two\n\n%% leaf *x*\nafter\n");
    EXPECT_GT(calls["open_block"], 0);
    EXPECT_GT(calls["match_block"], 0);
    EXPECT_GT(calls["contains_inlines"], 0);
    EXPECT_EQ(calls["postprocess"], 1);
    EXPECT_EQ(p.html(),
              "<aside>\n<p>one\ntwo</p>\n</aside>\n<p class=\"leaf\">leaf <em>x</em></p>\n"
              "<p>after</p>\n");
    ruvo_node *block = ruvo_node_first_child(p.doc);
    EXPECT_STREQ(ruvo_node_get_type_string(block), "probe_block");
    EXPECT_EQ(ruvo_node_get_start_line(block), 1);
    // The blank third line does not count towards the container.
    EXPECT_EQ(ruvo_node_get_end_line(block), 2);
    EXPECT_STREQ(ruvo_node_get_type_string(ruvo_node_next(block)), "probe_leaf");
  }
  // Checked outside the inner scope, because the data is only freed when p is destroyed.
  EXPECT_EQ(calls["opaque_free"], 1);
}

TEST(ExtensionInterface, CanContainIsConsultedOnEdits) {
  Parsed p("%% leaf\n");
  ruvo_node *leaf = ruvo_node_first_child(p.doc);
  ruvo_node *para = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  // Cleared after parsing, so that the count can only come from the append.
  calls.clear();
  EXPECT_EQ(ruvo_node_append_child(leaf, para), 0);
  EXPECT_GT(calls["can_contain"], 0);
  // The refused append did not take the paragraph over, so it is still the test's to free.
  ruvo_node_free(para);
}

TEST(ExtensionInterface, EmphasisLikeInlineIsPairedByHost) {
  calls.clear();
  Parsed p("a ==marked *and* more== b ==open\n");
  EXPECT_GT(calls["match_inline"], 0);
  // Three "==" give one pair; the third has no closer and stays as text.
  EXPECT_EQ(calls["inline_from_delim"], 1);
  EXPECT_EQ(p.html(), "<p>a <mark>marked <em>and</em> more</mark> b ==open</p>\n");
}

TEST(ExtensionInterface, HtmlFilterRefusesPieces) {
  calls.clear();
  // Raw HTML has to be allowed for its pieces to show in the output. A refused tag only has its
  // '<' escaped, both in an HTML block and inline.
  Parsed p("<div><probe x></div>\n\ntext <probe> and <b>\n", RUVO_OPT_UNSAFE);
  EXPECT_EQ(p.html(RUVO_OPT_UNSAFE),
            "<div>&lt;probe x></div>\n<p>text &lt;probe> and <b></p>\n");
  EXPECT_GT(calls["html_filter"], 0);
}

TEST(ExtensionInterface, TextRenderHooksAndEscape) {
  Parsed p("%% ==m== 100%\n");
  calls.clear();
  std::string cm = take(ruvo_render_commonmark(p.doc, 0, 0));
  // Can only be the leaf's marker, as the text has a single '%', which the next check expects
  // escaped.
  EXPECT_NE(cm.find("%%"), std::string::npos) << cm;
  EXPECT_NE(cm.find("\\%"), std::string::npos) << cm;
  EXPECT_GT(calls["commonmark_render"], 0);
  EXPECT_GT(calls["commonmark_escape"], 0);
  // The name must equal the format string that the matching render hook passes on, since it forms
  // the counter's key.
  struct Format {
    const char *name;
    char *(*render)(ruvo_node *, int, int);
  };
  for (Format f : {Format{"plaintext", ruvo_render_plaintext}, Format{"latex", ruvo_render_latex},
                   Format{"man", ruvo_render_man}}) {
    const char *format = f.name;
    std::string out = take(f.render(p.doc, 0, 0));
    EXPECT_NE(out.find("=="), std::string::npos) << format << ": " << out;
    EXPECT_GT(calls[std::string(format) + "_render"], 0) << format;
  }
}

// The element name comes from probe_type_string.
TEST(ExtensionInterface, XmlUsesTypeStringHook) {
  Parsed p("% quoted\n");
  std::string xml = take(ruvo_render_xml(p.doc, 0));
  EXPECT_NE(xml.find("<probe_block"), std::string::npos) << xml;
}

}  // namespace
