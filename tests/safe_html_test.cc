// Raw HTML through the allowlist: what passes, re-written; what shows as
// text; what is left out, also when it spans several pieces of raw HTML and
// the Markdown between them; the allowlist of a render config; the URL hook.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

struct Case {
  const char *markdown;
  const char *html;
};

// The default for convert, so most tests here run the allowlist together with the tag filter.
const char kAll[] = "table,strikethrough,autolink,tagfilter";

std::string convert(const std::string &md, int options = RUVO_OPT_SAFE_HTML,
                    const ruvo_render_config *config = nullptr, const char *extensions = kAll) {
  char *out = ruvo_convert(md.data(), md.size(), RUVO_FORMAT_HTML, options, extensions, config,
                           nullptr);
  // Not fatal: a failed conversion is reported with its input and goes on as an empty string, and
  // freeing null does nothing.
  EXPECT_NE(out, nullptr) << md;
  std::string html(out ? out : "");
  free(out);
  return html;
}

// Takes the cases as a pointer range. Every case is tried even after one fails, and the message
// names the Markdown concerned.
void expect_all(const Case *begin, const Case *end, int options = RUVO_OPT_SAFE_HTML,
                const ruvo_render_config *config = nullptr) {
  for (const Case *c = begin; c != end; ++c)
    EXPECT_EQ(convert(c->markdown, options, config), c->html) << c->markdown;
}

// An allowed tag is not copied through: its name and attribute names come out in lower case and
// its values in double quotes. Attributes that are not allowed, such as width on td or class and
// style on img, are dropped and the tag stays. Of two ids the first wins, an empty id goes, and id
// and name values get the prefix "user-content-".
TEST(SafeHtml, AllowedTagsAreWrittenAgainFromTheirTokens) {
  // Values are decoded first and then encoded for where they stand. The href written as /a
  // b?x=1&amp;y=&lt; decodes to a URL with a space, a bare ampersand and a less-than sign, which
  // come out as %20, &amp; and %3C.
  const Case cases[] = {
      {"<kbd>Ctrl</kbd>+<sup>2</sup> <br/> <wbr>", "<p><kbd>Ctrl</kbd>+<sup>2</sup> <br /> <wbr></p>\n"},
      {"<DIV ALIGN=center\nTitle='a \"q\"'>x</DIV>",
       "<div align=\"center\" title=\"a &quot;q&quot;\">x</div>\n"},
      {"<details open>\n<summary>More</summary>\n\n*text*\n\n</details>",
       "<details open=\"\">\n<summary>More</summary>\n<p><em>text</em></p>\n</details>\n"},
      {"<td colspan=2 rowspan=\"3\" width=9>", "<td colspan=\"2\" rowspan=\"3\">\n"},
      {"<a href=\"/a b?x=1&amp;y=&lt;\" name=top>x</a>",
       "<p><a href=\"/a%20b?x=1&amp;y=%3C\" name=\"user-content-top\">x</a></p>\n"},
      {"<h2 id='intro' id=second>x</h2>", "<h2 id=\"user-content-intro\">x</h2>\n"},
      {"<p id=\"\">x</p>", "<p>x</p>\n"},
      {"<img src=\"i.png\" alt=\"&quot;&lt;b&gt;\" class=x style=\"a:b\">",
       "<img src=\"i.png\" alt=\"&quot;&lt;b&gt;\">\n"},
      {"<picture><source media=\"(min-width: 9px)\" srcset=\"a.png 1x, b.png, c.png 2x\">",
       "<p><picture><source media=\"(min-width: 9px)\" srcset=\"a.png 1x, b.png, c.png 2x\"></p>\n"},
      {"<q cite=\"https://x.org/\">q</q> <time datetime=2020>t</time>",
       "<p><q cite=\"https://x.org/\">q</q> <time datetime=\"2020\">t</time></p>\n"},
      // Text between tags is decoded and escaped again.
      {"<div>\n&copy; a &amp; b &lt;i&gt; & 1 < 2 \"q\"\n</div>",
       "<div>\n© a &amp; b &lt;i&gt; &amp; 1 &lt; 2 &quot;q&quot;\n</div>\n"},
  };
  expect_all(std::begin(cases), std::end(cases));
}

// Two outcomes are kept apart here. A tag that is not on the list is shown as its source text,
// with quotes and case untouched, while comments, processing instructions, declarations and CDATA
// vanish and leave the spaces around them, hence the double spaces in the result.
TEST(SafeHtml, OtherTagsShowAsTextAndCommentsAndTheLikeGo) {
  // A comment without an end takes the rest of its HTML block with it, including the closing div.
  // A tag whose quote is never closed is not a tag at all, so it is shown as text and the closing
  // div after it still counts.
  const Case cases[] = {
      {"<foo bar=\"1\">x</foo>", "<p>&lt;foo bar=&quot;1&quot;&gt;x&lt;/foo&gt;</p>\n"},
      {"a <custom-el> b", "<p>a &lt;custom-el&gt; b</p>\n"},
      {"<form action=\"/x\"><input name=q></form>",
       "&lt;form action=&quot;/x&quot;&gt;&lt;input name=q&gt;&lt;/form&gt;\n"},
      {"a <!-- c --> b <?php x ?> c <!DOCTYPE html> d <![CDATA[ x ]]> e",
       "<p>a  b  c  d  e</p>\n"},
      {"<!-- open\n\nstill a comment", ""},
      {"<div>\nkeep <!-- unterminated\n</div>", "<div>\nkeep \n"},
      // Malformed tags are text.
      {"<div>\n<a href=\"x>y\n</div>", "<div>\n&lt;a href=&quot;x&gt;y\n</div>\n"},
  };
  expect_all(std::begin(cases), std::end(cases));
}

// A bad attribute costs the tag only that attribute, so an a element without its href remains. The
// scheme is looked for after character references are decoded and leading spaces and control
// characters skipped, in any letter case: jav&#x61;script&colon; is read as "javascript:".
TEST(SafeHtml, AttacksLoseWhatCouldRunScript) {
  // A srcset is judged candidate by candidate. Of "a.png 1x, javascript:alert(1) 2x,JAVASCRIPT:x"
  // only "a.png 1x" is left, and when no candidate survives the whole attribute goes. A data URL
  // passes as image/png but not as text/html.
  const Case cases[] = {
      {"<img src=x onerror=alert(1)>", "<img src=\"x\">\n"},
      {"<div onclick=\"a()\" onmouseover='b()' onfocus=c() ONLOAD = d onblur>x</div>",
       "<div>x</div>\n"},
      {"<details open ontoggle=alert(1)>", "<details open=\"\">\n"},
      {"<a href=\"javascript:alert(1)\">x</a>", "<p><a>x</a></p>\n"},
      {"<a href=\"JaVaScRiPt:alert(1)\">x</a>", "<p><a>x</a></p>\n"},
      {"<a href=\"jav&#x61;script&colon;alert(1)\">x</a>", "<p><a>x</a></p>\n"},
      {"<a href=\"&#106;&#97;vascript:alert(1)\">x</a>", "<p><a>x</a></p>\n"},
      {"<a href=\"&#x01; &Tab;javascript:alert(1)\">x</a>", "<p><a>x</a></p>\n"},
      {"<a href=\" \x01javascript:alert(1) \">x</a>", "<p><a>x</a></p>\n"},
      // Not a scheme once encoded: browsers drop only literal tabs.
      {"<a href=\"java&#9;script:alert(1)\">x</a>",
       "<p><a href=\"java%09script:alert(1)\">x</a></p>\n"},
      {"<a href=vbscript:x>x</a> <a href=\"data:text/html,x\">y</a>", "<p><a>x</a> <a>y</a></p>\n"},
      {"<img src=\"jav&#x09;ascript:x\" alt=\"a\"><img src='DATA:text/html,x'>",
       "<p><img src=\"jav%09ascript:x\" alt=\"a\"><img></p>\n"},
      {"<img src=\"data:image/png;base64,AA\">", "<img src=\"data:image/png;base64,AA\">\n"},
      {"<source srcset=\"a.png 1x, javascript:alert(1) 2x,JAVASCRIPT:x\">",
       "<source srcset=\"a.png 1x\">\n"},
      {"<source srcset=\"javascript:alert(1), &#x6A;avascript:b 2x\">", "<source>\n"},
      {"<blockquote cite=\"javascript:alert(1)\">q</blockquote>", "<blockquote>q</blockquote>\n"},
      {"<a title='\"><script>alert(1)</script>'>x</a>",
       "<p><a title=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">x</a></p>\n"},
      {"<img alt=\"\"><script>alert(1)</script>\">", "<p><img alt=\"\">&quot;&gt;</p>\n"},
      {"<svg onload=alert(1)><script>alert(1)</script></svg>",
       "<p>&lt;svg onload=alert(1)&gt;&lt;/svg&gt;</p>\n"},
      {"<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>",
       "<p>&lt;math&gt;&lt;mi xlink:href=&quot;javascript:alert(1)&quot;&gt;x&lt;/mi&gt;&lt;/"
       "math&gt;</p>\n"},
      {"<iframe src=\"https://evil.example\"></iframe> <object data=x>",
       " &lt;object data=x&gt;\n"},
      {"<div>\n<span><a href=\"javascript:alert(1)\" id=x>y</a></span>\n</div>",
       "<div>\n<span><a id=\"user-content-x\">y</a></span>\n</div>\n"},
      // Nested and misnested allowed tags stay as written.
      {"<b><i>x</b></i> <div><p></div></p>", "<p><b><i>x</b></i> <div><p></div></p></p>\n"},
      // An unterminated tag across lines is text.
      {"<a href=\"x\nonclick=alert(1)>y", "<p>&lt;a href=&quot;x\nonclick=alert(1)&gt;y</p>\n"},
      {"a <img src=x\n\nonerror=alert(1)>", "<p>a &lt;img src=x</p>\n<p>onerror=alert(1)&gt;</p>\n"},
  };
  expect_all(std::begin(cases), std::end(cases));
}

// For elements such as script, style, textarea and iframe, the content has to go along with the
// tags. The renderer therefore has to remember the open element across Markdown nodes: in the
// second case the emphasis, link and code between the script tags disappear too, and the end tag
// matches in any case and with a space before its bracket.
TEST(SafeHtml, ContentOfScriptAndTheLikeGoesAcrossPieces) {
  // How far the dropping reaches depends on where it starts. Opened inline, it ends with the
  // enclosing node: in the emphasis case "b" is lost, but "c" after the emphasis is written.
  // Opened in an HTML block, it runs over the following blocks up to a later end tag, so "para"
  // and the second div opening are lost.
  const Case cases[] = {
      {"a <script>alert(1)</script> b", "<p>a  b</p>\n"},
      {"a <SCRIPT type=x>*b* [c](/d) `e`</SCRIPT > f", "<p>a  f</p>\n"},
      // Unclosed: to the end of the paragraph, the emphasis, the cell.
      {"a <script> b\nc\n\nnext", "<p>a </p>\n<p>next</p>\n"},
      {"*a <style>b* c </style> d", "<p><em>a </em> c  d</p>\n"},
      {"| <script> | b |\n|---|---|\n| c | </script> |",
       "<table>\n<thead>\n<tr>\n<th></th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
       "<td>c</td>\n<td></td>\n</tr></tbody></table>\n"},
      {"<textarea>\n\n<b>x</b>\n\n</textarea>\n\nafter", "\n<p>after</p>\n"},
      {"<div>\n<style>\n</div>\n\npara\n\n<div>\n</style>\n</div>\n\nafter",
       "<div>\n\n</div>\n<p>after</p>\n"},
      // An HTML block that leaves one open without a later end drops only
      // its own rest.
      {"<div>\n<script>\n</div>\n\nkept\n\n> <div>\n> </script>", "<div>\n<p>kept</p>\n<blockquote>\n<div>\n\n</blockquote>\n"},
      {"<div><template><b>x</b></template></div>", "<div></div>\n"},
      {"<div><xmp><b></xmp><title>t</title><noembed>x</noembed><noframes></noframes>y</div>",
       "<div>y</div>\n"},
      {"<div>\n<plaintext>\n</div>\n\nnext", "<div>\n<p>next</p>\n"},
      {"a </script> b <iframe/> c", "<p>a  b </p>\n"},
  };
  // The last case covers two leftovers: an end tag with nothing open vanishes, and the slash in an
  // iframe tag does not close it, so the "c" after it is dropped.
  expect_all(std::begin(cases), std::end(cases));
}

// One input holds a handler attribute, a script and a Markdown link with a javascript URL, so each
// option's effect can be told apart. Adding RUVO_OPT_UNSAFE frees only the Markdown link, while
// raw HTML is still filtered. RUVO_OPT_ESCAPE_HTML wins over the allowlist, so even allowed tags
// are shown as text.
TEST(SafeHtml, PrecedenceAmongTheRawHtmlOptions) {
  const char md[] = "<b onclick=x>b</b><script>s</script>[l](javascript:x)";
  EXPECT_EQ(convert(md), "<p><b>b</b><a href=\"\">l</a></p>\n");
  EXPECT_EQ(convert(md, RUVO_OPT_SAFE_HTML | RUVO_OPT_UNSAFE),
            "<p><b>b</b><a href=\"javascript:x\">l</a></p>\n");
  EXPECT_EQ(convert(md, RUVO_OPT_SAFE_HTML | RUVO_OPT_ESCAPE_HTML),
            "<p>&lt;b onclick=x&gt;b&lt;/b&gt;&lt;script&gt;s&lt;/script&gt;<a href=\"\">l</a></p>\n");
  // The same without the tag filter, and in a streamed render.
  EXPECT_EQ(convert(md, RUVO_OPT_SAFE_HTML, nullptr, ""), "<p><b>b</b><a href=\"\">l</a></p>\n");
  // The length leaves out the terminating null that sizeof counts.
  ruvo_node *doc = ruvo_parse_document(md, sizeof md - 1, 0);
  std::string streamed;
  // The output may come in several pieces, so the callback appends each one.
  ruvo_render_html_to(
      doc, RUVO_OPT_SAFE_HTML, nullptr,
      [](const char *data, size_t len, void *out) {
        ((std::string *)out)->append(data, len);
        return 0;
      },
      &streamed);
  ruvo_node_free(doc);
  EXPECT_EQ(streamed, "<p><b>b</b><a href=\"\">l</a></p>\n");
}

// The filter looks for a lower-case b followed by a space, which the source "B TITLE=t" does not
// contain; it can match only the tag as written again. A refused tag is nevertheless shown as its
// original source. The plain b and the closing tags do not match and pass.
TEST(SafeHtml, ExtensionFiltersSeeTheTagsWrittenAgain) {
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  ruvo_syntax_extension *ext = ruvo_syntax_extension_new("no-bold");
  ruvo_syntax_extension_set_html_filter_func(
      ext, [](ruvo_syntax_extension *, const unsigned char *tag, size_t len) {
        // The length is tested first, so the comparison never reads beyond a shorter tag. A result
        // of 0 has the tag shown as text.
        return (int)!(len >= 3 && memcmp(tag, "<b ", 3) == 0);
      });
  // The extension is not registered anywhere; the renderer learns of it only through this list.
  ruvo_llist *extensions = ruvo_llist_append(mem, nullptr, ext);
  const char md[] = "<B TITLE=t>x</B> <b>y</b>";
  ruvo_node *doc = ruvo_parse_document(md, sizeof md - 1, 0);
  char *html = ruvo_render_html(doc, RUVO_OPT_SAFE_HTML, extensions);
  EXPECT_STREQ(html, "<p>&lt;B TITLE=t&gt;x</b> <b>y</b></p>\n");
  free(html);
  ruvo_node_free(doc);
  // Frees the list but not the extension in it, which was never given to the registry and is freed
  // separately below.
  ruvo_llist_free(mem, extensions);
  ruvo_syntax_extension_free(mem, ext);
}

TEST(SafeHtml, AllowlistOfARenderConfig) {
  ruvo_render_config *config = ruvo_render_config_new();
  const char md[] = "<span class=\"c\" title=t>s</span> <b>b</b> <u data-x=1>u</u>";
  // The list is a string of items separated by spaces, each a tag with optional attributes after
  // an equals sign. Appending to the default adds class to span, which keeps the title it already
  // had.
  ASSERT_EQ(ruvo_render_config_set_html_allowlist(config, RUVO_HTML_ALLOWLIST_DEFAULT " span=class"), 1);
  EXPECT_EQ(convert(md, RUVO_OPT_SAFE_HTML, config),
            "<p><span class=\"c\" title=\"t\">s</span> <b>b</b> <u>u</u></p>\n");
  // A new list replaces the old one entirely: b is no longer listed and turns into text, and span
  // loses title, which is now given to u alone. The star grants class to every listed tag. Letter
  // case and the kind of white space do not matter.
  ASSERT_EQ(ruvo_render_config_set_html_allowlist(config, "  SPAN U=Data-X,title\n*=class "), 1);
  EXPECT_EQ(convert(md, RUVO_OPT_SAFE_HTML, config),
            "<p><span class=\"c\">s</span> &lt;b&gt;b&lt;/b&gt; <u data-x=\"1\">u</u></p>\n");
  // Refused, leaving the list as it was.
  for (const char *refused :
       {"b=onclick", "script", "b STYLE", "a=href,ONmouseover", "form=action", "svg=xlink:href",
        "a=", "a=href,", "=x", "1a", "a=b=c", "*=", "a!"}) {
    // One bad item refuses the whole string, even when it begins with a good one, as in
    // "a=href,ONmouseover". Handler attributes and script or style elements cannot be listed in
    // any case, and neither can malformed items such as a trailing comma or a second equals sign.
    EXPECT_EQ(ruvo_render_config_set_html_allowlist(config, refused), 0) << refused;
  }
  EXPECT_EQ(convert(md, RUVO_OPT_SAFE_HTML, config),
            "<p><span class=\"c\">s</span> &lt;b&gt;b&lt;/b&gt; <u data-x=\"1\">u</u></p>\n");
  ASSERT_EQ(ruvo_render_config_set_html_allowlist(config, ""), 1);
  EXPECT_EQ(convert(md, RUVO_OPT_SAFE_HTML, config),
            "<p>&lt;span class=&quot;c&quot; title=t&gt;s&lt;/span&gt; &lt;b&gt;b&lt;/b&gt; "
            "&lt;u data-x=1&gt;u&lt;/u&gt;</p>\n");
  // Null brings the default list back, so span has its title again but not class, and u loses
  // data-x.
  ASSERT_EQ(ruvo_render_config_set_html_allowlist(config, nullptr), 1);
  EXPECT_EQ(convert(md, RUVO_OPT_SAFE_HTML, config),
            "<p><span title=\"t\">s</span> <b>b</b> <u>u</u></p>\n");
  EXPECT_EQ(ruvo_render_config_set_html_allowlist(nullptr, "b"), 0);
  ruvo_render_config_free(config);
}

// The hook is given the raw HTML node for URLs inside tags, and the link node for Markdown links.
// Refusing a raw HTML URL removes the attribute and keeps the others, such as title, instead of
// leaving an empty href as a Markdown link does.
TEST(SafeHtml, UrlsOfRawHtmlGoThroughTheUrlHook) {
  ruvo_render_config *config = ruvo_render_config_new();
  ruvo_render_config_set_url_func(
      config,
      [](ruvo_node *node, const char *url, size_t len, ruvo_buffer *replacement, void *) {
        EXPECT_EQ(strlen(url), len);
        ruvo_node_type type = ruvo_node_get_type(node);
        EXPECT_TRUE(type == RUVO_NODE_HTML_INLINE || type == RUVO_NODE_HTML_BLOCK ||
                    type == RUVO_NODE_LINK);
        if (strcmp(url, "refuse") == 0) return RUVO_URL_REFUSE;
        if (strncmp(url, "swap:", 5) == 0) {
          // Drops the five characters of "swap:", so "swap:/new" becomes "/new".
          ruvo_buffer_append(replacement, url + 5, len - 5);
          return RUVO_URL_REPLACE;
        }
        return RUVO_URL_KEEP;
      },
      nullptr);
  // Each srcset candidate goes to the hook separately: "refuse 1x" disappears with its descriptor,
  // "swap:/b.png 2x" becomes "/b.png 2x" and c.png is kept.
  const Case cases[] = {
      {"<a href=\"&lt;k&gt;\">x</a>", "<p><a href=\"%3Ck%3E\">x</a></p>\n"},
      {"<a href=refuse title=t>x</a>", "<p><a title=\"t\">x</a></p>\n"},
      {"<a href=\"swap:/new\">x</a>", "<p><a href=\"/new\">x</a></p>\n"},
      {"<a href=\"swap:javascript:alert(1)\">x</a>", "<p><a>x</a></p>\n"},
      {"<source srcset=\"refuse 1x, swap:/b.png 2x, c.png\">",
       "<source srcset=\"/b.png 2x, c.png\">\n"},
      {"[a](swap:/m) <q cite=swap:/c>q</q>", "<p><a href=\"/m\">a</a> <q cite=\"/c\">q</q></p>\n"},
  };
  // RUVO_OPT_UNSAFE is set as well, yet the javascript URL that the hook puts into a raw HTML tag
  // is still removed.
  expect_all(std::begin(cases), std::end(cases), RUVO_OPT_SAFE_HTML | RUVO_OPT_UNSAFE, config);
  ruvo_render_config_free(config);
}

}  // namespace
