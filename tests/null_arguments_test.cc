// Every public function called with NULL where it takes a pointer: a NULL
// object is a call that does nothing and returns NULL, 0 or the type's
// "none" value; NULL text of length 0 is empty text; NULL text with a
// length is refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"
#include "test_support.h"

namespace {

struct Call {
  const char *name;
  std::function<void()> run;
};

// Parses "a" after the given feeds; what the feeds add shows in the HTML.
std::string html_after(const std::function<void(ruvo_parser *)> &feeds) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  feeds(parser);
  ruvo_parser_feed(parser, "a", 1);
  ruvo_node *doc = ruvo_parser_finish(parser);
  std::string html = take(ruvo_render_html(doc, RUVO_OPT_DEFAULT, nullptr));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return html;
}

const Call kApplicationCalls[] = {
    {"markdown_to_html",
     [] {
       EXPECT_EQ(take(ruvo_markdown_to_html(nullptr, 0, 0)), "");
       EXPECT_EQ(ruvo_markdown_to_html(nullptr, 5, 0), nullptr);
     }},
    {"parse_document",
     [] {
       ruvo_node *doc = ruvo_parse_document(nullptr, 0, 0);
       ASSERT_NE(doc, nullptr);
       EXPECT_EQ(ruvo_node_first_child(doc), nullptr);
       ruvo_node_free(doc);
       EXPECT_EQ(ruvo_parse_document(nullptr, 5, 0), nullptr);
     }},
    {"parser",
     [] {
       ruvo_parser_free(nullptr);
       ruvo_parser_feed(nullptr, "a", 1);
       EXPECT_EQ(ruvo_parser_finish(nullptr), nullptr);
       EXPECT_EQ(ruvo_parser_attach_syntax_extension(nullptr, nullptr), 0);
       EXPECT_EQ(ruvo_parser_get_syntax_extensions(nullptr), nullptr);
       EXPECT_EQ(html_after([](ruvo_parser *p) {
                   ruvo_parser_feed(p, nullptr, 0);
                   ruvo_parser_feed(p, nullptr, 5);
                   EXPECT_EQ(ruvo_parser_attach_syntax_extension(p, nullptr), 0);
                 }),
                 "<p>a</p>\n");
       ruvo_parser *parser = ruvo_parser_new_with_mem(0, nullptr);
       EXPECT_NE(parser, nullptr);
       ruvo_parser_free(parser);
     }},
    {"render",
     [] {
       EXPECT_EQ(ruvo_render_html(nullptr, 0, nullptr), nullptr);
       EXPECT_EQ(ruvo_render_xml(nullptr, 0), nullptr);
       EXPECT_EQ(ruvo_render_commonmark(nullptr, 0, 0), nullptr);
       EXPECT_EQ(ruvo_render_plaintext(nullptr, 0, 0), nullptr);
       EXPECT_EQ(ruvo_render_latex(nullptr, 0, 0), nullptr);
       EXPECT_EQ(ruvo_render_man(nullptr, 0, 0), nullptr);
       auto write = [](const char *, size_t, void *) { return 0; };
       EXPECT_EQ(ruvo_render_html_to(nullptr, 0, nullptr, write, nullptr), 0);
       ruvo_node *doc = ruvo_parse_document("a", 1, 0);
       EXPECT_EQ(ruvo_render_html_to(doc, 0, nullptr, nullptr, nullptr), 0);
       ruvo_node_free(doc);
     }},
    {"render config, hooks and the one call",
     [] {
       auto write = [](const char *, size_t, void *) { return 0; };
       EXPECT_EQ(ruvo_render(nullptr, RUVO_FORMAT_HTML, 0, nullptr, nullptr), nullptr);
       EXPECT_EQ(ruvo_render(nullptr, RUVO_FORMAT_MAN, 0, nullptr, nullptr), nullptr);
       EXPECT_EQ(ruvo_render_to(nullptr, RUVO_FORMAT_XML, 0, nullptr, nullptr, write, nullptr), 0);
       ruvo_render_config_free(nullptr);
       ruvo_render_config_set_width(nullptr, 1);
       ruvo_render_config_set_heading_id_prefix(nullptr, "p");
       ruvo_render_config_set_attribute_func(nullptr, nullptr, nullptr);
       ruvo_render_config_set_url_func(nullptr, nullptr, nullptr);
       ruvo_render_config_set_code_block_func(nullptr, nullptr, nullptr);
       ruvo_buffer_append(nullptr, "a", 1);
       EXPECT_EQ(ruvo_html_attributes_add(nullptr, "a", "b"), 0);
       ruvo_html_renderer_add_attributes(nullptr, nullptr, 0, nullptr);
       ruvo_html_renderer_add_sourcepos(nullptr, nullptr, RUVO_OPT_SOURCEPOS);
       EXPECT_EQ(ruvo_register_plugin_loader(nullptr), 0);
       EXPECT_EQ(ruvo_convert(nullptr, 5, RUVO_FORMAT_HTML, 0, nullptr, nullptr, nullptr), nullptr);
       EXPECT_EQ(take(ruvo_convert(nullptr, 0, RUVO_FORMAT_HTML, 0, nullptr, nullptr, nullptr)), "");
     }},
    {"node getters",
     [] {
       EXPECT_EQ(ruvo_node_get_mem(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_next(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_previous(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_parent(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_first_child(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_last_child(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_get_user_data(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_get_type(nullptr), RUVO_NODE_NONE);
       EXPECT_EQ(ruvo_node_get_type_string(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_get_literal(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_get_string_content(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_get_heading_level(nullptr), 0);
       EXPECT_EQ(ruvo_node_get_list_type(nullptr), RUVO_NO_LIST);
       EXPECT_EQ(ruvo_node_get_list_delim(nullptr), RUVO_NO_DELIM);
       EXPECT_EQ(ruvo_node_get_list_start(nullptr), 0);
       EXPECT_EQ(ruvo_node_get_list_tight(nullptr), 0);
       EXPECT_EQ(ruvo_node_get_fence_info(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_get_url(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_get_title(nullptr), nullptr);
       EXPECT_EQ(ruvo_node_get_start_line(nullptr), 0);
       EXPECT_EQ(ruvo_node_get_start_column(nullptr), 0);
       EXPECT_EQ(ruvo_node_get_end_line(nullptr), 0);
       EXPECT_EQ(ruvo_node_get_end_column(nullptr), 0);
       EXPECT_EQ(ruvo_node_get_syntax_extension(nullptr), nullptr);
     }},
    {"node setters",
     [] {
       int x = 0;
       EXPECT_EQ(ruvo_node_set_user_data(nullptr, &x), 0);
       EXPECT_EQ(ruvo_node_set_type(nullptr, RUVO_NODE_TEXT), 0);
       EXPECT_EQ(ruvo_node_set_literal(nullptr, "x"), 0);
       EXPECT_EQ(ruvo_node_set_string_content(nullptr, "x"), 0);
       EXPECT_EQ(ruvo_node_set_heading_level(nullptr, 1), 0);
       EXPECT_EQ(ruvo_node_set_list_type(nullptr, RUVO_BULLET_LIST), 0);
       EXPECT_EQ(ruvo_node_set_list_delim(nullptr, RUVO_PERIOD_DELIM), 0);
       EXPECT_EQ(ruvo_node_set_list_start(nullptr, 1), 0);
       EXPECT_EQ(ruvo_node_set_list_tight(nullptr, 1), 0);
       EXPECT_EQ(ruvo_node_set_fence_info(nullptr, "x"), 0);
       EXPECT_EQ(ruvo_node_set_url(nullptr, "x"), 0);
       EXPECT_EQ(ruvo_node_set_title(nullptr, "x"), 0);
       EXPECT_EQ(ruvo_node_set_syntax_extension(nullptr, nullptr), 0);
       // A NULL string is the empty string.
       ruvo_node *text = ruvo_node_new(RUVO_NODE_TEXT);
       EXPECT_EQ(ruvo_node_set_literal(text, nullptr), 1);
       EXPECT_STREQ(ruvo_node_get_literal(text), "");
       ruvo_node_free(text);
       ruvo_node *link = ruvo_node_new(RUVO_NODE_LINK);
       EXPECT_EQ(ruvo_node_set_url(link, nullptr), 1);
       EXPECT_STREQ(ruvo_node_get_url(link), "");
       EXPECT_EQ(ruvo_node_set_title(link, nullptr), 1);
       EXPECT_STREQ(ruvo_node_get_title(link), "");
       ruvo_node_free(link);
       ruvo_node *code = ruvo_node_new(RUVO_NODE_CODE_BLOCK);
       EXPECT_EQ(ruvo_node_set_fence_info(code, nullptr), 1);
       EXPECT_STREQ(ruvo_node_get_fence_info(code), "");
       ruvo_node_free(code);
       ruvo_node *para = ruvo_node_new(RUVO_NODE_PARAGRAPH);
       EXPECT_EQ(ruvo_node_set_string_content(para, nullptr), 1);
       EXPECT_STREQ(ruvo_node_get_string_content(para), "");
       ruvo_node_free(para);
     }},
    {"tree edits",
     [] {
       ruvo_node *para = ruvo_node_new(RUVO_NODE_PARAGRAPH);
       ruvo_node_free(nullptr);
       ruvo_node_unlink(nullptr);
       ruvo_consolidate_text_nodes(nullptr);
       for (ruvo_node *node : {(ruvo_node *)nullptr, para}) {
         ruvo_node *other = node ? nullptr : para;
         EXPECT_EQ(ruvo_node_insert_before(node, other), 0);
         EXPECT_EQ(ruvo_node_insert_after(node, other), 0);
         EXPECT_EQ(ruvo_node_replace(node, other), 0);
         EXPECT_EQ(ruvo_node_prepend_child(node, other), 0);
         EXPECT_EQ(ruvo_node_append_child(node, other), 0);
       }
       EXPECT_EQ(ruvo_node_first_child(para), nullptr);
       ruvo_node_free(para);
       ruvo_node *node = ruvo_node_new_with_mem(RUVO_NODE_TEXT, nullptr);
       EXPECT_NE(node, nullptr);
       ruvo_node_free(node);
     }},
    {"iterator",
     [] {
       EXPECT_EQ(ruvo_iter_new(nullptr), nullptr);
       ruvo_iter_free(nullptr);
       EXPECT_EQ(ruvo_iter_next(nullptr), RUVO_EVENT_NONE);
       EXPECT_EQ(ruvo_iter_get_node(nullptr), nullptr);
       EXPECT_EQ(ruvo_iter_get_event_type(nullptr), RUVO_EVENT_NONE);
       EXPECT_EQ(ruvo_iter_get_root(nullptr), nullptr);
       ruvo_iter_reset(nullptr, nullptr, RUVO_EVENT_ENTER);
       ruvo_node *doc = ruvo_parse_document("a", 1, 0);
       ruvo_iter *it = ruvo_iter_new(doc);
       ruvo_iter_reset(it, nullptr, RUVO_EVENT_ENTER);
       EXPECT_EQ(ruvo_iter_next(it), RUVO_EVENT_ENTER);
       EXPECT_EQ(ruvo_iter_get_node(it), doc);
       ruvo_iter_free(it);
       ruvo_node_free(doc);
     }},
    {"registry",
     [] {
       EXPECT_EQ(ruvo_register_plugin(nullptr), 0);
       EXPECT_EQ(ruvo_find_syntax_extension(nullptr), nullptr);
       EXPECT_EQ(ruvo_syntax_extension_get_name(nullptr), nullptr);
       ruvo_llist_free(ruvo_get_default_mem_allocator(), nullptr);
       ruvo_llist_free(nullptr, ruvo_list_syntax_extensions(nullptr));
     }},
};

// Calls from inside a match-inline hook, where the inline parser is real.
int hook_calls = 0;
ruvo_node *scan_without_outputs(ruvo_syntax_extension *, ruvo_parser *, ruvo_node *,
                                unsigned char, ruvo_inline_parser *inline_parser) {
  hook_calls++;
  int n = ruvo_inline_parser_scan_delimiters(inline_parser, 2, '^', nullptr, nullptr, nullptr,
                                             nullptr);
  EXPECT_EQ(n, 1);
  ruvo_inline_parser_set_offset(inline_parser, ruvo_inline_parser_get_offset(inline_parser) - n);
  ruvo_inline_parser_push_delimiter(inline_parser, '^', 1, 1, nullptr);
  EXPECT_EQ(ruvo_inline_parser_get_last_delimiter(inline_parser), nullptr);
  ruvo_inline_parser_remove_delimiter(inline_parser, nullptr);
  return nullptr;  // declined: the byte stays text
}

const Call kExtensionCalls[] = {
    {"strbuf without a buffer",
     [] {
       ruvo_strbuf_init(nullptr, nullptr, 8);
       ruvo_strbuf_grow(nullptr, 8);
       ruvo_strbuf_free(nullptr);
       ruvo_strbuf_swap(nullptr, nullptr);
       ruvo_strbuf_clear(nullptr);
       ruvo_strbuf_set(nullptr, (const unsigned char *)"x", 1);
       ruvo_strbuf_sets(nullptr, "x");
       ruvo_strbuf_putc(nullptr, 'x');
       ruvo_strbuf_put(nullptr, (const unsigned char *)"x", 1);
       ruvo_strbuf_puts(nullptr, "x");
       EXPECT_EQ(ruvo_strbuf_detach(nullptr), nullptr);
       ruvo_strbuf_truncate(nullptr, 0);
       ruvo_strbuf_drop(nullptr, 1);
       ruvo_strbuf_rtrim(nullptr);
       ruvo_strbuf_trim(nullptr);
       ruvo_strbuf_normalize_whitespace(nullptr);
       ruvo_strbuf_unescape(nullptr);
       EXPECT_EQ(ruvo_strbuf_strchr(nullptr, 'x', 0), -1);
       EXPECT_EQ(ruvo_strbuf_strrchr(nullptr, 'x', 0), -1);
     }},
    {"strbuf with NULL text",
     [] {
       ruvo_strbuf buf;
       ruvo_strbuf_init(nullptr, &buf, 0);
       ruvo_strbuf_sets(&buf, "ab");
       ruvo_strbuf_put(&buf, nullptr, 0);
       ruvo_strbuf_put(&buf, nullptr, 5);
       ruvo_strbuf_puts(&buf, nullptr);
       EXPECT_STREQ((const char *)buf.ptr, "ab");
       ruvo_strbuf_set(&buf, nullptr, 5);
       EXPECT_STREQ((const char *)buf.ptr, "ab");
       ruvo_strbuf_set(&buf, nullptr, 0);
       EXPECT_STREQ((const char *)buf.ptr, "");
       ruvo_strbuf_sets(&buf, "ab");
       ruvo_strbuf_sets(&buf, nullptr);
       EXPECT_STREQ((const char *)buf.ptr, "");
       ruvo_strbuf_swap(&buf, nullptr);
       ruvo_strbuf_free(&buf);
     }},
    {"lists and characters",
     [] {
       ruvo_llist *list = ruvo_llist_append(nullptr, nullptr, nullptr);
       ASSERT_NE(list, nullptr);
       ruvo_llist_free_full(nullptr, list, nullptr);
       ruvo_llist_free_full(nullptr, nullptr, nullptr);
       EXPECT_EQ(ruvo_starts_with_nocase(nullptr, 0, ""), 1);
       EXPECT_EQ(ruvo_starts_with_nocase(nullptr, 0, "x"), 0);
       EXPECT_EQ(ruvo_starts_with_nocase(nullptr, 5, ""), 0);
       EXPECT_EQ(ruvo_starts_with_nocase((const unsigned char *)"x", 1, nullptr), 1);
     }},
    {"utf8",
     [] {
       int32_t c = 7;
       EXPECT_EQ(ruvo_utf8proc_iterate(nullptr, 0, &c), -1);
       EXPECT_EQ(ruvo_utf8proc_iterate(nullptr, 5, &c), -1);
       EXPECT_EQ(ruvo_utf8proc_iterate((const uint8_t *)"x", 1, nullptr), -1);
       ruvo_utf8proc_encode_char('x', nullptr);
       ruvo_utf8proc_case_fold(nullptr, (const uint8_t *)"X", 1);
       ruvo_utf8proc_check(nullptr, (const uint8_t *)"X", 1);
       ruvo_strbuf buf;
       ruvo_strbuf_init(nullptr, &buf, 0);
       ruvo_utf8proc_case_fold(&buf, nullptr, 0);
       ruvo_utf8proc_case_fold(&buf, nullptr, 5);
       ruvo_utf8proc_check(&buf, nullptr, 0);
       ruvo_utf8proc_check(&buf, nullptr, 5);
       EXPECT_EQ(buf.size, 0);
       ruvo_strbuf_free(&buf);
     }},
    {"HTML escaping",
     [] {
       ruvo_html_escape_text(nullptr, (const unsigned char *)"<", 1);
       ruvo_html_escape_href(nullptr, (const unsigned char *)"<", 1);
       ruvo_strbuf buf;
       ruvo_strbuf_init(nullptr, &buf, 0);
       ruvo_html_escape_text(&buf, nullptr, 0);
       ruvo_html_escape_text(&buf, nullptr, 5);
       ruvo_html_escape_href(&buf, nullptr, 0);
       ruvo_html_escape_href(&buf, nullptr, 5);
       EXPECT_EQ(buf.size, 0);
       ruvo_strbuf_free(&buf);
     }},
    {"nodes",
     [] {
       ruvo_node_unput(nullptr, 1);
       ruvo_strbuf buf;
       ruvo_strbuf_init(nullptr, &buf, 0);
       EXPECT_EQ(ruvo_node_take_string_content(nullptr, &buf), 0);
       ruvo_strbuf_free(&buf);
       ruvo_node *para = ruvo_node_new(RUVO_NODE_PARAGRAPH);
       EXPECT_EQ(ruvo_node_take_string_content(para, nullptr), 0);
       ruvo_node_free(para);
     }},
    {"extension records",
     [] {
       ruvo_syntax_extension_free(nullptr, nullptr);
       ruvo_syntax_extension_set_match_block_func(nullptr, nullptr);
       ruvo_syntax_extension_set_open_block_func(nullptr, nullptr);
       ruvo_syntax_extension_set_get_type_string_func(nullptr, nullptr);
       ruvo_syntax_extension_set_can_contain_func(nullptr, nullptr);
       ruvo_syntax_extension_set_contains_inlines_func(nullptr, nullptr);
       ruvo_syntax_extension_set_commonmark_render_func(nullptr, nullptr);
       ruvo_syntax_extension_set_plaintext_render_func(nullptr, nullptr);
       ruvo_syntax_extension_set_latex_render_func(nullptr, nullptr);
       ruvo_syntax_extension_set_man_render_func(nullptr, nullptr);
       ruvo_syntax_extension_set_html_render_func(nullptr, nullptr);
       ruvo_syntax_extension_set_opaque_free_func(nullptr, nullptr);
       ruvo_syntax_extension_set_commonmark_escape_func(nullptr, nullptr);
       ruvo_syntax_extension_set_match_inline_func(nullptr, nullptr);
       ruvo_syntax_extension_set_inline_from_delim_func(nullptr, nullptr);
       ruvo_syntax_extension_set_postprocess_func(nullptr, nullptr);
       ruvo_syntax_extension_set_html_filter_func(nullptr, nullptr);
       ruvo_syntax_extension_set_xml_attr_func(nullptr, nullptr);
       ruvo_syntax_extension_set_special_inline_chars(nullptr, nullptr);
       ruvo_syntax_extension_set_emphasis(nullptr, 1);
       ruvo_syntax_extension_set_delimiter_run_limit(nullptr, 100);
       ruvo_syntax_extension_set_refuses_cr_lines(nullptr, 1);
       EXPECT_EQ(ruvo_syntax_extension_set_standalone_preamble(nullptr, RUVO_FORMAT_MAN, "x"), 0);
       EXPECT_EQ(ruvo_syntax_extension_set_postprocess_text_bytes(nullptr, "@"), 0);
       ruvo_syntax_extension_set_container_blocks(nullptr, 1);
       EXPECT_EQ(ruvo_plugin_register_syntax_extension(nullptr, nullptr), 0);
       // A NULL name is the empty one.
       ruvo_syntax_extension *unnamed = ruvo_syntax_extension_new(nullptr);
       EXPECT_STREQ(ruvo_syntax_extension_get_name(unnamed), "");
       EXPECT_EQ(ruvo_syntax_extension_set_postprocess_text_bytes(unnamed, nullptr), 0);
       ruvo_syntax_extension_free(nullptr, unnamed);
     }},
    {"block and inline parser calls",
     [] {
       EXPECT_EQ(ruvo_parser_add_child(nullptr, nullptr, RUVO_NODE_PARAGRAPH, 1), nullptr);
       EXPECT_EQ(ruvo_parser_get_first_nonspace(nullptr), 0);
       EXPECT_EQ(ruvo_parser_get_first_nonspace_column(nullptr), 0);
       EXPECT_EQ(ruvo_parser_get_offset(nullptr), 0);
       EXPECT_EQ(ruvo_parser_get_column(nullptr), 0);
       EXPECT_EQ(ruvo_parser_get_indent(nullptr), 0);
       EXPECT_EQ(ruvo_parser_get_line_number(nullptr), 0);
       EXPECT_EQ(ruvo_parser_is_blank(nullptr), 0);
       ruvo_parser_advance_offset(nullptr, nullptr, 1, 0);
       EXPECT_EQ(ruvo_parser_set_extension_state(nullptr, nullptr, nullptr, nullptr), 0);
       EXPECT_EQ(ruvo_parser_get_extension_state(nullptr, nullptr), nullptr);
       ruvo_parser *parser = ruvo_parser_new(0);
       EXPECT_EQ(ruvo_parser_add_child(parser, nullptr, RUVO_NODE_PARAGRAPH, 1), nullptr);
       int state = 0;
       EXPECT_EQ(ruvo_parser_set_extension_state(parser, nullptr, &state, nullptr), 0);
       EXPECT_EQ(ruvo_parser_get_extension_state(parser, nullptr), nullptr);
       ruvo_parser_free(parser);
       EXPECT_EQ(ruvo_inline_parser_get_chunk(nullptr), nullptr);
       EXPECT_EQ(ruvo_inline_parser_get_offset(nullptr), 0);
       ruvo_inline_parser_set_offset(nullptr, 1);
       EXPECT_EQ(ruvo_inline_parser_get_line(nullptr), 0);
       EXPECT_EQ(ruvo_inline_parser_get_column(nullptr), 0);
       EXPECT_EQ(ruvo_inline_parser_in_bracket(nullptr, 0), 0);
       int a = 1, b = 1, c = 1, d = 1;
       EXPECT_EQ(ruvo_inline_parser_scan_delimiters(nullptr, 1, '=', &a, &b, &c, &d), 0);
       ruvo_inline_parser_push_delimiter(nullptr, '=', 1, 1, nullptr);
       ruvo_inline_parser_remove_delimiter(nullptr, nullptr);
       EXPECT_EQ(ruvo_inline_parser_get_last_delimiter(nullptr), nullptr);

       ruvo_syntax_extension *ext = ruvo_syntax_extension_new("null-outputs");
       ruvo_syntax_extension_set_match_inline_func(ext, scan_without_outputs);
       ruvo_syntax_extension_set_special_inline_chars(
           ext, ruvo_llist_append(nullptr, nullptr, (void *)(intptr_t)'^'));
       EXPECT_EQ(html_after([ext](ruvo_parser *p) {
                   ruvo_parser_attach_syntax_extension(p, ext);
                   ruvo_parser_feed(p, "x^", 2);
                 }),
                 "<p>x^a</p>\n");
       EXPECT_EQ(hook_calls, 1);
       ruvo_syntax_extension_free(nullptr, ext);
     }},
    {"extension library",
     [] {
       EXPECT_EQ(core_extensions_registration(nullptr), 0);
       EXPECT_EQ(ruvoextensions_get_table_columns(nullptr), 0);
       EXPECT_EQ(ruvoextensions_get_table_alignments(nullptr), nullptr);
       EXPECT_EQ(ruvoextensions_get_tasklist_item_checked(nullptr), -1);
       EXPECT_EQ(ruvoextensions_set_tasklist_item_checked(nullptr, 1), 0);
     }},
};

TEST(NullArguments, ApplicationInterface) {
  for (const Call &call : kApplicationCalls) {
    SCOPED_TRACE(call.name);
    call.run();
  }
}

TEST(NullArguments, ExtensionInterface) {
  for (const Call &call : kExtensionCalls) {
    SCOPED_TRACE(call.name);
    call.run();
  }
}

}  // namespace
