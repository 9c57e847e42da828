// The application's HTML hooks (attributes, URLs, code blocks) and raw HTML
// shown as text.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

struct Case {
  const char *markdown;
  const char *html;
};

// Meant for inputs whose conversion succeeds, since the result goes straight into a string;
// renders that must fail call ruvo_render themselves. The C string is copied before it is freed.
std::string convert(const std::string &md, int options, const ruvo_render_config *config,
                    const char *extensions = nullptr) {
  char *out = ruvo_convert(md.data(), md.size(), RUVO_FORMAT_HTML, options, extensions, config,
                           nullptr);
  std::string html(out);
  free(out);
  return html;
}

// The names an element's own tag has, which the hook may not add.
struct Refusals {
  std::vector<const char *> names;
  // Summed over every element the hook is asked about, not per call.
  int refused = 0;
};

// Adds rel="nofollow" to links and class="wide" to everything else, then
// tries the element's own names and names refused everywhere.
void add_attributes(ruvo_node *node, ruvo_html_attributes *attributes, void *data) {
  Refusals *r = (Refusals *)data;
  if (ruvo_node_get_type(node) == RUVO_NODE_LINK)
    EXPECT_EQ(ruvo_html_attributes_add(attributes, "rel", "nofollow"), 1);
  else
    EXPECT_EQ(ruvo_html_attributes_add(attributes, "class", "wide"), 1);
  // A copy, because the hook can run more than once per render: appending to the shared list would
  // make it seven names longer for the second table cell.
  std::vector<const char *> names = r->names;
  for (const char *name : {"data-sourcepos", "onclick", "1x", "a b", "a\"", "", "_a"})
    names.push_back(name);
  // A return of 0 counts as one refusal. A name accepted by mistake lowers the count and also
  // shows up in the HTML with the value x.
  for (const char *name : names) r->refused += ruvo_html_attributes_add(attributes, name, "x") == 0;
}

// The expected HTML also shows which tags the hook is asked about: a, img, h1, pre, th and td gain
// an attribute, while p, table, tr and code do not. Own names in mixed case, such as "TITLE" and
// "Alt", check that case does not get a duplicate past the refusal.
TEST(AttributeHook, AddsEscapedAttributesAndKeepsWhatTheRendererOwns) {
  ruvo_render_config *config = ruvo_render_config_new();
  // Hides the outer Case within this test, to add the names each element already has.
  struct Case {
    const char *markdown;
    std::vector<const char *> own;
    const char *html;
  };
  const Case cases[] = {
      {"[a](/u \"T\")\n", {"href", "TITLE"}, "<p><a href=\"/u\" title=\"T\" rel=\"nofollow\">a</a></p>\n"},
      {"![i](/p.png \"T\")\n", {"src", "Alt", "title"},
       "<p><img src=\"/p.png\" alt=\"i\" title=\"T\" class=\"wide\" /></p>\n"},
      {"# H\n", {"id"}, "<h1 id=\"h\" class=\"wide\">H</h1>\n"},
      {"```py\nx\n```\n", {}, "<pre class=\"wide\"><code class=\"language-py\">x\n</code></pre>\n"},
      {"| a |\n| :- |\n| b |\n", {"align"},
       "<table>\n<thead>\n<tr>\n<th align=\"left\" class=\"wide\">a</th>\n</tr>\n</thead>\n"
       "<tbody>\n<tr>\n<td align=\"left\" class=\"wide\">b</td>\n</tr></tbody></table>\n"},
  };
  for (const Case &c : cases) {
    Refusals r{c.own};
    // The hook keeps a pointer to this iteration's counter, so it has to be set again for each
    // case before anything is rendered.
    ruvo_render_config_set_attribute_func(config, add_attributes, &r);
    EXPECT_EQ(convert(c.markdown, RUVO_OPT_HEADING_IDS, config, "table"), c.html) << c.markdown;
    // Cells are asked once each.
    int elements = c.own.size() == 1 && strcmp(c.own[0], "align") == 0 ? 2 : 1;
    // The link makes one call with 2 own names and 7 common ones, so 9 refusals; the table has a
    // header and a body cell, so 2 * (1 + 7) = 16.
    EXPECT_EQ(r.refused, elements * (int)(c.own.size() + 7)) << c.markdown;
  }
  ruvo_render_config_free(config);
}

// The value tries to close its quotes and start a second attribute; once escaped it has to stay a
// single data-x value.
void quote_in_value(ruvo_node *, ruvo_html_attributes *attributes, void *) {
  ruvo_html_attributes_add(attributes, "data-x", "a\" onmouseover=\"alert(1)<&>");
}

void event_handler(ruvo_node *, ruvo_html_attributes *attributes, void *added) {
  *(int *)added = ruvo_html_attributes_add(attributes, "onclick", "go()");
}

TEST(AttributeHook, ValuesAreEscapedAndHandlersPassOnlyWhenUnsafe) {
  ruvo_render_config *config = ruvo_render_config_new();
  ruvo_render_config_set_attribute_func(config, quote_in_value, nullptr);
  EXPECT_EQ(convert("[a](/u)\n", 0, config),
            "<p><a href=\"/u\" data-x=\"a&quot; onmouseover=&quot;alert(1)&lt;&amp;&gt;\">a</a></p>\n");
  // Neither of the values the add call is expected to return, so the 0 checked below proves that
  // the hook ran.
  int added = -1;
  ruvo_render_config_set_attribute_func(config, event_handler, &added);
  convert("[a](/u)\n", 0, config);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(convert("[a](/u)\n", RUVO_OPT_UNSAFE, config),
            "<p><a href=\"/u\" onclick=\"go()\">a</a></p>\n");
  EXPECT_EQ(added, 1);
  ruvo_render_config_free(config);
}

// Makes relative URLs absolute, refuses "/private" and turns "/evil" into a
// javascript: URL; records every URL it is given.
int rewrite_url(ruvo_node *, const char *url, size_t len, ruvo_buffer *replacement,
                void *seen) {
  // The URL arrives terminated as well as with its length, which the string comparisons below
  // depend on.
  EXPECT_EQ(strlen(url), len);
  ((std::vector<std::string> *)seen)->push_back(url);
  if (strcmp(url, "/private") == 0) return RUVO_URL_REFUSE;
  if (strcmp(url, "/evil") == 0) {
    ruvo_buffer_append(replacement, "javascript:alert(1)", 19);
    return RUVO_URL_REPLACE;
  }
  // Anything that does not start with a slash counts as absolute here, including the links made by
  // autolinks.
  if (url[0] != '/') return RUVO_URL_KEEP;
  ruvo_buffer_append(replacement, "https://example.com", 19);
  ruvo_buffer_append(replacement, url, len);
  return RUVO_URL_REPLACE;
}

// The order under test is the safety check on the original URL, then the hook, then a check on the
// replacement. A refused or dangerous URL leaves an empty href, and the link text stays.
TEST(UrlHook, RewritesOrRefusesAfterTheSafetyCheck) {
  ruvo_render_config *config = ruvo_render_config_new();
  std::vector<std::string> seen;
  ruvo_render_config_set_url_func(config, rewrite_url, &seen);
  const Case cases[] = {
      {"[a](</docs/x y.md> \"t\")\n", "<p><a href=\"https://example.com/docs/x%20y.md\" title=\"t\">a</a></p>\n"},
      {"![i](/i.png)\n", "<p><img src=\"https://example.com/i.png\" alt=\"i\" /></p>\n"},
      {"<http://a.org/?a&b>\n", "<p><a href=\"http://a.org/?a&amp;b\">http://a.org/?a&amp;b</a></p>\n"},
      {"www.a.org\n", "<p><a href=\"http://www.a.org\">www.a.org</a></p>\n"},
      {"[a](/private)\n", "<p><a href=\"\">a</a></p>\n"},
      // A dangerous replacement is emptied too.
      {"[a](/evil)\n", "<p><a href=\"\">a</a></p>\n"},
      // Never handed to the hook in safe mode.
      {"[a](javascript:alert(1))\n", "<p><a href=\"\">a</a></p>\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(convert(c.markdown, 0, config, "autolink"), c.html) << c.markdown;
  EXPECT_EQ(seen, (std::vector<std::string>{"/docs/x y.md", "/i.png", "http://a.org/?a&b",
                                            "http://www.a.org", "/private", "/evil"}));
  seen.clear();
  // In unsafe mode the hook is given the javascript URL too; it answers RUVO_URL_KEEP, as there is
  // no leading slash, and the URL is written unchanged.
  EXPECT_EQ(convert("[a](javascript:x)\n", RUVO_OPT_UNSAFE, config),
            "<p><a href=\"javascript:x\">a</a></p>\n");
  EXPECT_EQ(seen, std::vector<std::string>{"javascript:x"});
  ruvo_render_config_free(config);
}

// Highlights "py" blocks, declines others (after writing, which is dropped).
int highlight(ruvo_node *, const char *info, size_t info_len, const char *code, size_t code_len,
              ruvo_buffer *html, void *calls) {
  // Counted before the decision, so declined blocks are included in the total.
  ++*(int *)calls;
  EXPECT_EQ(strlen(info), info_len);
  EXPECT_EQ(strlen(code), code_len);
  ruvo_buffer_append(html, "<span class=\"k\">", 16);
  ruvo_buffer_append(html, code, code_len);
  ruvo_buffer_append(html, "</span>", 7);
  // The info string is passed whole, "py extra" in the first case, so only its start is compared.
  // The language class in the HTML uses just the first word. An indented block has an empty info
  // string and is declined.
  return strncmp(info, "py", 2) == 0;
}

// Accepted output goes inside the code element as written, without escaping; a declined block
// falls back to the usual escaped text.
TEST(CodeBlockHook, WritesTrustedHtmlInsideTheCodeElementOrDeclines) {
  ruvo_render_config *config = ruvo_render_config_new();
  int calls = 0;
  ruvo_render_config_set_code_block_func(config, highlight, &calls);
  const Case cases[] = {
      {"```py extra\nif x\n```\n",
       "<pre><code class=\"language-py\"><span class=\"k\">if x\n</span></code></pre>\n"},
      {"```c\n<a> & b\n```\n", "<pre><code class=\"language-c\">&lt;a&gt; &amp; b\n</code></pre>\n"},
      {"    indented\n", "<pre><code>indented\n</code></pre>\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(convert(c.markdown, 0, config), c.html) << c.markdown;
  EXPECT_EQ(calls, 3);
  ruvo_render_config_free(config);
}

// Writes more than the lowered size limit through every hook.
const std::string kTooMuch(4096, 'x');

// Returns 1 as if all had gone well, so the test shows that the failed append alone is enough to
// fail the render.
int too_long_code(ruvo_node *, const char *, size_t, const char *, size_t, ruvo_buffer *html,
                  void *) {
  ruvo_buffer_append(html, kTooMuch.data(), kTooMuch.size());
  ruvo_buffer_append(html, "y", 1);  // after the failure: nothing happens
  return 1;
}

int too_long_url(ruvo_node *, const char *, size_t, ruvo_buffer *replacement, void *) {
  ruvo_buffer_append(replacement, kTooMuch.data(), kTooMuch.size());
  return RUVO_URL_REPLACE;
}

// A value that is too long gets the same 0 as a refused name, but unlike a refusal it also fails
// the render.
void too_long_attribute(ruvo_node *, ruvo_html_attributes *attributes, void *) {
  EXPECT_EQ(ruvo_html_attributes_add(attributes, "title-x", kTooMuch.c_str()), 0);
}

TEST(HookFailure, AFailedCallInAHookFailsTheRenderOnceTheHookReturns) {
  // The limit outlives this test unless it is put back at the end. Only EXPECT checks stand in
  // between, because an ASSERT would return early and leave it lowered.
  ruvo::set_buffer_limit(1000);
  // Holds both a link and a code block, so that each of the three hooks has something to be called
  // for.
  const std::string md = "[a](/u)\n\n```\nx\n```\n";
  ruvo_node *doc = ruvo_parse_document(md.data(), md.size(), 0);
  for (int hook = 0; hook < 3; ++hook) {
    // A new config each time, so only one hook is set and the failure can come from that one
    // alone.
    ruvo_render_config *config = ruvo_render_config_new();
    if (hook == 0) ruvo_render_config_set_code_block_func(config, too_long_code, nullptr);
    if (hook == 1) ruvo_render_config_set_url_func(config, too_long_url, nullptr);
    if (hook == 2) ruvo_render_config_set_attribute_func(config, too_long_attribute, nullptr);
    // A failed render gives null, not the part written so far. The document is not used up by it
    // and serves the next round.
    EXPECT_EQ(ruvo_render(doc, RUVO_FORMAT_HTML, 0, nullptr, config), nullptr) << hook;
    EXPECT_EQ(ruvo_last_error(), RUVO_ERROR_TOO_LARGE) << hook;
    ruvo_render_config_free(config);
  }
  ruvo_node_free(doc);
  ruvo::set_buffer_limit(RUVO_MAX_BUFFER_SIZE);
}

// Only the raw HTML becomes text. A paragraph keeps its own p element around inline tags, while an
// HTML block gets no wrapper and its *x* stays literal.
TEST(EscapeHtml, RawHtmlIsShownAsText) {
  const Case cases[] = {
      {"a <b class=\"x\">b</b> & c\n", "<p>a &lt;b class=&quot;x&quot;&gt;b&lt;/b&gt; &amp; c</p>\n"},
      {"<div>\n*x*\n</div>\n", "&lt;div&gt;\n*x*\n&lt;/div&gt;\n"},
      {"<!-- c -->\n", "&lt;!-- c --&gt;\n"},
  };
  // Unsafe or not, with the tag filter or not.
  for (int options : {RUVO_OPT_ESCAPE_HTML, RUVO_OPT_ESCAPE_HTML | RUVO_OPT_UNSAFE})
    for (const Case &c : cases)
      EXPECT_EQ(convert(c.markdown, options, nullptr, "tagfilter"), c.html) << c.markdown;
}

}  // namespace
