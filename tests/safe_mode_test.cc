// Classic script-injection vectors. In safe mode none may reach the HTML as
// a live URL, tag or attribute; with raw HTML allowed, the tag filter must
// still keep its nine elements from appearing as tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

// Feeds hostile Markdown through the parser and the HTML renderer with four extensions attached,
// then searches the resulting text. The default options must empty dangerous URLs and leave out
// raw HTML; with RUVO_OPT_UNSAFE raw HTML passes, which leaves the tag filter to be tested by
// itself. The extensions have to be registered before they are looked up by name, and the parser
// is freed last because the renderer uses its extension list. Most checks lower the case of the
// output first, so that one pattern covers each spelling.
std::string render(const std::string &md, int options) {
  core_extensions_ensure_registered();
  ruvo_parser *parser = ruvo_parser_new(options);
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(parser, md.data(), md.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  char *html = ruvo_render_html(doc, options, ruvo_parser_get_syntax_extensions(parser));
  std::string out(html);
  free(html);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return out;
}

// Goes through unsigned char because tolower is undefined for negative values, which bytes above
// 127 can be as plain char.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Every scheme spelling a browser would run.
std::vector<std::string> schemes() {
  // Besides mixed case, some spellings hide a letter or the colon in an entity: &#x61; and &#97;
  // are both "a". They are decoded in a destination, so the scheme has to be judged after
  // decoding.
  return {"javascript:", "JAVASCRIPT:", "JaVaScRiPt:", "vbscript:", "VbScript:",
          "jav&#x61;script:", "jav&#97;script:", "&#x6A;avascript:", "javascript&colon;",
          "file:", "FILE:", "data:text/html;base64,PHNjcmlwdD4=", "DATA:text/html,x"};
}

TEST(SafeMode, DangerousSchemesAreEmptiedEverywhere) {
  for (const std::string &scheme : schemes()) {
    std::string url = scheme + "alert(1)";
    // The same URL as inline link, image, bracketed destination, autolink and reference
    // definition, with and without a title, since each is parsed in its own way.
    for (const std::string &md : {
             "[a](" + url + ")",
             "![a](" + url + ")",
             "[a](<" + url + ">)",
             "<" + url + ">",
             "[a]\n\n[a]: " + url,
             "![a]\n\n[a]: " + url + " \"t\"",
             "[a](" + url + " \"title\")",
         }) {
      std::string html = lower(render(md, RUVO_OPT_DEFAULT));
      // Looks for the scheme right after the opening quote. The bare word may still appear as
      // visible text, for instance when a construct is not taken as a link.
      EXPECT_EQ(html.find("href=\"javascript"), std::string::npos) << md << "\n" << html;
      EXPECT_EQ(html.find("src=\"javascript"), std::string::npos) << md << "\n" << html;
      EXPECT_EQ(html.find("=\"vbscript"), std::string::npos) << md << "\n" << html;
      EXPECT_EQ(html.find("=\"file:"), std::string::npos) << md << "\n" << html;
      // Limited to text types, because data URLs of images are allowed, as a later test shows.
      EXPECT_EQ(html.find("=\"data:text"), std::string::npos) << md << "\n" << html;
    }
  }
}

TEST(SafeMode, ControlCharactersAndSpacesBeforeASchemeAreDefused) {
  // Browsers drop leading C0 controls and spaces and tabs inside a scheme;
  // the destination is percent-encoded, so none of them can be dropped.
  for (const std::string &md :
       {std::string("[a](<\x01javascript:alert(1)>)"), std::string("[a](< javascript:alert(1)>)"),
        std::string("[a](<java\tscript:alert(1)>)"), std::string("[a](&#1;javascript:alert(1))"),
        std::string("[a](java&Tab;script:alert(1))"), std::string("[a](%6Aavascript:alert(1))"),
        std::string("![a](<\x01javascript:alert(1)>)"), std::string("![a](&#x1F;JavaScript:alert(1))"),
        std::string("[a]\n\n[a]: <\x01javascript:alert(1)>"),
        std::string("![a]\n\n[a]: < jav&#x61;script:alert(1)>")}) {
    std::string html = lower(render(md, RUVO_OPT_DEFAULT));
    std::smatch m;
    // Stops if there is no link or image at all; otherwise an input that did not parse as one
    // would pass without testing anything. The match refers into html, which must outlive it.
    ASSERT_TRUE(std::regex_search(html, m, std::regex("(?:href|src)=\"([^\"]*)\"")))
        << md << "\n" << html;
    std::string href = m[1];
    EXPECT_EQ(href.find_first_of(std::string("\x01\x1f \t", 4)), std::string::npos)
        << md << "\n" << html;
    // Searching backwards from position 0 gives 0 only if the string starts with the scheme. An
    // encoded letter such as %6a must therefore stay encoded.
    EXPECT_NE(href.rfind("javascript:", 0), 0u) << md << "\n" << html;
  }
}

TEST(SafeMode, SafeSchemesAndImagesStay) {
  // Here the scheme is https, and "javascript:" is only part of the query, so the URL must come
  // through unchanged.
  EXPECT_EQ(render("[a](https://x.org/?q=javascript:1)", 0),
            "<p><a href=\"https://x.org/?q=javascript:1\">a</a></p>\n");
  EXPECT_EQ(render("![a](data:image/png;base64,AAAA)", 0),
            "<p><img src=\"data:image/png;base64,AAAA\" alt=\"a\" /></p>\n");
}

TEST(SafeMode, RawHtmlNeverReachesTheOutput) {
  for (const std::string &md : {
           // Covers raw HTML as a block, inside a line, in a quote, a list item and a table cell,
           // and after a comment.
           std::string("<script>alert(1)</script>"),
           std::string("text <script>alert(1)</script> more"),
           std::string("<iframe src=\"https://evil.example\"></iframe>"),
           std::string("a <img src=x onerror=alert(1)> b"),
           std::string("<div onclick=\"alert(1)\">x</div>"),
           std::string("<a href=\"javascript:alert(1)\">x</a>"),
           std::string("<svg onload=alert(1)>"),
           std::string("> <script>alert(1)</script>"),
           std::string("- <iframe srcdoc=\"<script>x</script>\">"),
           std::string("| a |\n| - |\n| <script>x</script> |"),
           std::string("<!-- comment --><script>alert(1)</script>"),
       }) {
    std::string html = lower(render(md, RUVO_OPT_DEFAULT));
    for (const char *bad : {"<script", "<iframe", "onerror", "onclick", "onload", "<svg",
                            "javascript:"}) {
      // Searches for bare words, so it is not enough to escape the markup: the tags and their
      // attributes must be left out entirely.
      EXPECT_EQ(html.find(bad), std::string::npos) << md << "\n" << html;
    }
  }
}

TEST(SafeMode, TagFilterKeepsItsElementsFromBecomingTags) {
  // Matches an opening or closing tag, with spaces allowed around the slash. The name must be
  // followed by a space, a slash, ">" or the end, so a longer name such as "titles" does not
  // count.
  const std::regex tag("<\\s*/?\\s*(title|textarea|style|xmp|iframe|noembed|noframes|script|"
                       "plaintext)([\\s/>]|$)",
                       std::regex::icase);
  for (const std::string name :
       {"title", "textarea", "style", "xmp", "iframe", "noembed", "noframes", "script",
        "plaintext"}) {
    // Places the tag at the start of a block, within a line, inside an HTML block and after other
    // tags, with a slash or a line end behind the name in some.
    for (const std::string &md : {
             "<" + name + ">x</" + name + ">",
             "text <" + name + " a=1>x</" + name + "> more",
             "<div>\n<" + name + "/src=x></" + name + ">\n</div>",
             "<DIV>\n<" + lower(name) + ">\n</div>",
             "<p>ok</p><" + name + ">",
             "a <" + name + "\nb=1> c",
         }) {
      std::string upper_md = md;
      // Uppercases the whole input, since HTML tag names ignore case and the filter must too.
      std::transform(upper_md.begin(), upper_md.end(), upper_md.begin(),
                     [](unsigned char c) { return std::toupper(c); });
      for (const std::string &input : {md, upper_md}) {
        std::string html = render(input, RUVO_OPT_UNSAFE);
        // Searches the output in its original case; the pattern itself ignores case.
        EXPECT_FALSE(std::regex_search(html, tag)) << input << "\n" << html;
      }
    }
  }
}

}  // namespace
