// The footnotes extension: definitions and references, numbering, the notes
// section in every format, and CommonMark output that reads back as the
// same document.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"
#include "test_support.h"

namespace {

const std::vector<const char *> kFootnotes = {"table", "footnotes"};
const std::vector<const char *> kAll = {"table",     "strikethrough", "autolink",
                                        "tagfilter", "tasklist",      "footnotes"};

struct Doc : parsed_doc {
  explicit Doc(const std::string &markdown, const std::vector<const char *> &names = kFootnotes)
      : parsed_doc(markdown, names) {}
};

void erase_all(std::string &s, const std::string &what) {
  for (size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}

// The HTML without what every note and reference repeats, so that the
// cases show what differs.
std::string compact(std::string html) {
  erase_all(html, " data-footnote-ref=\"\" aria-describedby=\"footnote-label\"");
  erase_all(html, " data-footnotes=\"\" class=\"footnotes\"><h2 id=\"footnote-label\" "
                  "class=\"sr-only\">Footnotes</h2>\n<ol");
  size_t end_of_notes = html.find("</ol>\n</section>");
  if (end_of_notes != std::string::npos) html.erase(end_of_notes, 6);
  erase_all(html, "user-content-");
  const std::string backref = " data-footnote-backref=\"\"",
                    end = "class=\"data-footnote-backref\"";
  for (size_t at; (at = html.find(backref)) != std::string::npos;)
    html.erase(at, html.find(end, at) + end.size() - at);
  return html;
}

const char kExample[] = "Text with note[^1] and again[^1].\n\n[^1]: The note.\n";

TEST(Footnotes, HtmlLayout) {
  Doc doc(kExample);
  EXPECT_EQ(doc.html(),
            "<p>Text with note<sup><a href=\"#user-content-fn-1\" id=\"user-content-fnref-1\" "
            "data-footnote-ref=\"\" aria-describedby=\"footnote-label\">1</a></sup> and "
            "again<sup><a href=\"#user-content-fn-1\" id=\"user-content-fnref-1-2\" "
            "data-footnote-ref=\"\" aria-describedby=\"footnote-label\">1</a></sup>.</p>\n"
            "<section data-footnotes=\"\" class=\"footnotes\"><h2 id=\"footnote-label\" "
            "class=\"sr-only\">Footnotes</h2>\n"
            "<ol>\n"
            "<li id=\"user-content-fn-1\">\n"
            "<p>The note. <a href=\"#user-content-fnref-1\" data-footnote-backref=\"\" "
            "aria-label=\"Back to reference 1\" class=\"data-footnote-backref\">↩</a> <a "
            "href=\"#user-content-fnref-1-2\" data-footnote-backref=\"\" aria-label=\"Back to "
            "reference 1-2\" class=\"data-footnote-backref\">↩<sup>2</sup></a></p>\n"
            "</li>\n"
            "</ol>\n"
            "</section>\n");
  EXPECT_EQ(compact(doc.html(RUVO_OPT_SOURCEPOS)),
            "<p data-sourcepos=\"1:1-1:33\">Text with note<sup><a href=\"#fn-1\" id=\"fnref-1\">1"
            "</a></sup> and again<sup><a href=\"#fn-1\" id=\"fnref-1-2\">1</a></sup>.</p>\n"
            "<section>\n"
            "<li data-sourcepos=\"3:1-3:15\" id=\"fn-1\">\n"
            "<p data-sourcepos=\"3:7-3:15\">The note. <a href=\"#fnref-1\">↩</a> <a "
            "href=\"#fnref-1-2\">↩<sup>2</sup></a></p>\n"
            "</li>\n"
            "</section>\n");
}

struct Case {
  const char *markdown, *html;
};

const Case kCases[] = {
    // labels: a blank, case and Unicode differences, characters escaped in ids
    {"a[^Note Here] b[^ü&x] c[^UPPER]\n"
     "\n"
     "[^upper]: up\n"
     "[^Ü&X]: uml\n",
     "<p>a[^Note Here] b<sup><a href=\"#fn-%C3%BC&amp;x\" id=\"fnref-%C3%BC&amp;x\">1</a></sup> c<sup><a href=\"#fn-upper\" id=\"fnref-upper\">2</a></sup></p>\n"
     "<section>\n"
     "<li id=\"fn-%C3%BC&amp;x\">\n"
     "<p>uml <a href=\"#fnref-%C3%BC&amp;x\">↩</a></p>\n"
     "</li>\n"
     "<li id=\"fn-upper\">\n"
     "<p>up <a href=\"#fnref-upper\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // in a table cell
    {"| a | b |\n"
     "|---|---|\n"
     "| c[^t] | d |\n"
     "\n"
     "[^t]: cell note\n",
     "<table>\n"
     "<thead>\n"
     "<tr>\n"
     "<th>a</th>\n"
     "<th>b</th>\n"
     "</tr>\n"
     "</thead>\n"
     "<tbody>\n"
     "<tr>\n"
     "<td>c<sup><a href=\"#fn-t\" id=\"fnref-t\">1</a></sup></td>\n"
     "<td>d</td>\n"
     "</tr></tbody></table>\n"
     "<section>\n"
     "<li id=\"fn-t\">\n"
     "<p>cell note <a href=\"#fnref-t\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // in a link's text: the number with its id, no link; in an image's description: text
    {"[link [^k] text](/u) and ![img [^k]](/i.png)\n"
     "\n"
     "[^k]: k\n",
     "<p><a href=\"/u\">link <sup id=\"fnref-k\">1</sup> text</a> and <img src=\"/i.png\" alt=\"img [^k]\" /></p>\n"
     "<section>\n"
     "<li id=\"fn-k\">\n"
     "<p>k <a href=\"#fnref-k\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // definitions inside containers go to the notes; the list is tight again
    {"> quote[^q]\n"
     ">\n"
     "> [^q]: in quote\n"
     "\n"
     "- item[^l]\n"
     "\n"
     "  [^l]: in list\n",
     "<blockquote>\n"
     "<p>quote<sup><a href=\"#fn-q\" id=\"fnref-q\">1</a></sup></p>\n"
     "</blockquote>\n"
     "<ul>\n"
     "<li>item<sup><a href=\"#fn-l\" id=\"fnref-l\">2</a></sup></li>\n"
     "</ul>\n"
     "<section>\n"
     "<li id=\"fn-q\">\n"
     "<p>in quote <a href=\"#fnref-q\">↩</a></p>\n"
     "</li>\n"
     "<li id=\"fn-l\">\n"
     "<p>in list <a href=\"#fnref-l\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // undefined references stay text, unreferenced definitions are left out
    {"undefined[^nope] and [^unused]x\n"
     "\n"
     "[^unused2]: never\n",
     "<p>undefined[^nope] and [^unused]x</p>\n"},
    // a second definition of a label is ignored
    {"x[^d]\n"
     "\n"
     "[^d]: first\n"
     "\n"
     "[^D]: second\n",
     "<p>x<sup><a href=\"#fn-d\" id=\"fnref-d\">1</a></sup></p>\n"
     "<section>\n"
     "<li id=\"fn-d\">\n"
     "<p>first <a href=\"#fnref-d\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // numbered by first reference; definitions may come first
    {"[^a]: first\n"
     "\n"
     "text[^b][^a]\n"
     "\n"
     "[^b]: second\n",
     "<p>text<sup><a href=\"#fn-b\" id=\"fnref-b\">1</a></sup><sup><a href=\"#fn-a\" id=\"fnref-a\">2</a></sup></p>\n"
     "<section>\n"
     "<li id=\"fn-b\">\n"
     "<p>second <a href=\"#fnref-b\">↩</a></p>\n"
     "</li>\n"
     "<li id=\"fn-a\">\n"
     "<p>first <a href=\"#fnref-a\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // several blocks; the back link after a last block that is no paragraph
    {"m[^m]\n"
     "\n"
     "[^m]: para one\n"
     "\n"
     "    para two\n"
     "\n"
     "        code\n",
     "<p>m<sup><a href=\"#fn-m\" id=\"fnref-m\">1</a></sup></p>\n"
     "<section>\n"
     "<li id=\"fn-m\">\n"
     "<p>para one</p>\n"
     "<p>para two</p>\n"
     "<pre><code>code\n"
     "</code></pre>\n"
     "<p><a href=\"#fnref-m\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // any block may come first
    {"x[^1]\n"
     "\n"
     "[^1]:\n"
     "    > quoted\n"
     "    - item\n",
     "<p>x<sup><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup></p>\n"
     "<section>\n"
     "<li id=\"fn-1\">\n"
     "<blockquote>\n"
     "<p>quoted</p>\n"
     "</blockquote>\n"
     "<ul>\n"
     "<li>item</li>\n"
     "</ul>\n"
     "<p><a href=\"#fnref-1\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // a lazy continuation line
    {"lazy[^z]\n"
     "\n"
     "[^z]: line one\n"
     "lazy two\n",
     "<p>lazy<sup><a href=\"#fn-z\" id=\"fnref-z\">1</a></sup></p>\n"
     "<section>\n"
     "<li id=\"fn-z\">\n"
     "<p>line one\n"
     "lazy two <a href=\"#fnref-z\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // references inside notes, to the note itself and to later ones
    {"self[^s]\n"
     "\n"
     "[^s]: me[^s] and [^t]\n"
     "[^t]: next\n",
     "<p>self<sup><a href=\"#fn-s\" id=\"fnref-s\">1</a></sup></p>\n"
     "<section>\n"
     "<li id=\"fn-s\">\n"
     "<p>me<sup><a href=\"#fn-s\" id=\"fnref-s-2\">1</a></sup> and <sup><a href=\"#fn-t\" id=\"fnref-t\">2</a></sup> <a href=\"#fnref-s\">↩</a> <a href=\"#fnref-s-2\">↩<sup>2</sup></a></p>\n"
     "</li>\n"
     "<li id=\"fn-t\">\n"
     "<p>next <a href=\"#fnref-t\">↩</a></p>\n"
     "</li>\n"
     "</section>\n"},
    // a definition does not interrupt a paragraph
    {"para\n"
     "[^x]: not a def[^x]\n",
     "<p>para\n"
     "[^x]: not a def[^x]</p>\n"},
};

TEST(Footnotes, Cases) {
  for (const Case &c : kCases) {
    Doc doc(c.markdown);
    EXPECT_EQ(compact(doc.html()), c.html) << c.markdown;
  }
}

TEST(Footnotes, EveryFormat) {
  Doc doc("a[^x] b[^y] c[^x]\n\n[^x]: one[^z]\n[^y]: two\n\n[^z]: three\n");
  EXPECT_EQ(take(ruvo_render_xml(doc.root, RUVO_OPT_SOURCEPOS)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n"
            "<document sourcepos=\"1:1-6:11\" xmlns=\"http://commonmark.org/xml/1.0\">\n"
            "  <paragraph sourcepos=\"1:1-1:17\">\n"
            "    <text sourcepos=\"1:1-1:1\" xml:space=\"preserve\">a</text>\n"
            "    <footnote_reference sourcepos=\"1:2-1:5\" label=\"x\" number=\"1\" />\n"
            "    <text sourcepos=\"1:6-1:7\" xml:space=\"preserve\"> b</text>\n"
            "    <footnote_reference sourcepos=\"1:8-1:11\" label=\"y\" number=\"2\" />\n"
            "    <text sourcepos=\"1:12-1:13\" xml:space=\"preserve\"> c</text>\n"
            "    <footnote_reference sourcepos=\"1:14-1:17\" label=\"x\" number=\"1\" />\n"
            "  </paragraph>\n"
            "  <footnote_section sourcepos=\"6:11-6:11\">\n"
            "    <footnote_definition sourcepos=\"3:1-3:13\" label=\"x\" number=\"1\">\n"
            "      <paragraph sourcepos=\"3:7-3:13\">\n"
            "        <text sourcepos=\"3:7-3:9\" xml:space=\"preserve\">one</text>\n"
            "        <footnote_reference sourcepos=\"3:10-3:13\" label=\"z\" number=\"3\" />\n"
            "        <footnote_backrefs sourcepos=\"3:13-3:13\" />\n"
            "      </paragraph>\n"
            "    </footnote_definition>\n"
            "    <footnote_definition sourcepos=\"4:1-4:9\" label=\"y\" number=\"2\">\n"
            "      <paragraph sourcepos=\"4:7-4:9\">\n"
            "        <text sourcepos=\"4:7-4:9\" xml:space=\"preserve\">two</text>\n"
            "        <footnote_backrefs sourcepos=\"4:9-4:9\" />\n"
            "      </paragraph>\n"
            "    </footnote_definition>\n"
            "    <footnote_definition sourcepos=\"6:1-6:11\" label=\"z\" number=\"3\">\n"
            "      <paragraph sourcepos=\"6:7-6:11\">\n"
            "        <text sourcepos=\"6:7-6:11\" xml:space=\"preserve\">three</text>\n"
            "        <footnote_backrefs sourcepos=\"6:11-6:11\" />\n"
            "      </paragraph>\n"
            "    </footnote_definition>\n"
            "  </footnote_section>\n"
            "</document>\n");
  EXPECT_EQ(take(ruvo_render_commonmark(doc.root, RUVO_OPT_DEFAULT, 0)),
            "a[^x] b[^y] c[^x]\n\n[^x]:\n    one[^z]\n\n[^y]:\n    two\n\n[^z]:\n    three\n");
  EXPECT_EQ(take(ruvo_render_plaintext(doc.root, RUVO_OPT_DEFAULT, 0)),
            "a[1] b[2] c[1]\n\nFootnotes\n\n[1]\none[3]\n\n[2]\ntwo\n\n[3]\nthree\n");
  // The note referred to from another note alone is written at the end.
  EXPECT_EQ(take(ruvo_render_latex(doc.root, RUVO_OPT_DEFAULT, 0)),
            "a\\footnote{one\\footnotemark[3]} b\\footnote{two} c\\footnotemark[1]\n\n"
            "\\footnotetext[3]{three\n\n}\n");
  EXPECT_EQ(take(ruvo_render_man(doc.root, RUVO_OPT_DEFAULT, 0)),
            ".PP\na[1] b[2] c[1]\n.SS Footnotes\n.PP\n[1]\n.PP\none[3]\n.PP\n[2]\n.PP\ntwo\n"
            ".PP\n[3]\n.PP\nthree\n");
}

TEST(Footnotes, NumbersPrefixAndParserReuse) {
  ruvo_parser *parser = parser_with(kFootnotes);
  EXPECT_EQ(ruvoextensions_set_footnotes_id_prefix(parser, "p-"), 1);
  const std::string first = "x[^a]\n\n[^a]: note\n";
  ruvo_parser_feed(parser, first.data(), first.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_node *ref = ruvo_node_last_child(ruvo_node_first_child(doc));
  EXPECT_EQ(ruvo_node_get_type(ref), RUVO_NODE_FOOTNOTE_REFERENCE);
  EXPECT_EQ(ruvoextensions_get_footnote_number(ref), 1);
  EXPECT_EQ(ruvoextensions_get_footnote_number(ruvo_node_first_child(doc)), 0);
  std::string html = take(ruvo_render_html(doc, 0, ruvo_parser_get_syntax_extensions(parser)));
  EXPECT_NE(html.find("<li id=\"p-fn-a\">"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"#p-fnref-a\""), std::string::npos) << html;

  // The next document knows nothing of the last one's definitions, and
  // the first document stays whole after the parser has gone on.
  const std::string second = "y[^a]\n";
  ruvo_parser_feed(parser, second.data(), second.size());
  ruvo_node *next = ruvo_parser_finish(parser);
  EXPECT_EQ(take(ruvo_render_html(next, 0, nullptr)), "<p>y[^a]</p>\n");
  ruvo_node_free(next);
  ruvo_parser_free(parser);
  EXPECT_EQ(take(ruvo_render_html(doc, 0, nullptr)), html);
  ruvo_node_free(doc);

  ruvo_parser *plain = parser_with({"table"});
  EXPECT_EQ(ruvoextensions_set_footnotes_id_prefix(plain, "p-"), 0);
  ruvo_parser_free(plain);
}

// A note's references and definition may be freed in any order.
TEST(Footnotes, NodesFreedApart) {
  Doc doc(kExample);
  ruvo_node *paragraph = ruvo_node_first_child(doc.root);
  ruvo_node *section = ruvo_node_next(paragraph);
  ruvo_node_free(ruvo_node_first_child(section));
  EXPECT_EQ(take(ruvo_render_commonmark(doc.root, 0, 0)), "Text with note[^1] and again[^1].\n");
  ruvo_node_free(paragraph);
}

// CommonMark output of every case reads back as the same HTML, wrapped or
// not, with footnotes beside the table extension or beside all the others.
TEST(Footnotes, CommonMarkReadsBack) {
  // Text that would read as a reference or a definition keeps a backslash.
  std::vector<std::string> inputs = {kExample, "\\[^1] and [^1]\n\n[^1]: x\n",
                                     "![x][^1]\n\n[^1]: y\n", "x[^b]\n\n[^b]: [^b]: y\n",
                                     // no table reads a note: its '|' stays as it is
                                     "x[^c]\n\n[^c]: `a|b` c|d\n"};
  for (const Case &c : kCases) inputs.push_back(c.markdown);
  for (const auto *names : {&kFootnotes, &kAll})
    for (int width : {0, 5})
      for (const std::string &input : inputs) {
        EXPECT_EQ("", commonmark_round_trip_fault(input, *names, width)) << input;
      }
}

}  // namespace
