// Inputs the fuzz targets found, minimised. Every one goes through the
// checks of every target: all six renderers (with and without source
// positions and raw HTML), the same HTML when fed in small chunks, and the
// same HTML after a round trip through CommonMark, all with the four
// extensions attached.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"
#include "test_support.h"

namespace {

ruvo_parser *new_parser(int options) {
  core_extensions_ensure_registered();
  ruvo_parser *parser = ruvo_parser_new(options);
  for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  return parser;
}

// HTML of `md` fed in pieces of at most `chunk` bytes (0: in one feed),
// and its CommonMark when `commonmark` is given.
std::string html_of(const std::string &md, int options, size_t chunk = 0,
                    std::string *commonmark = nullptr) {
  ruvo_parser *parser = new_parser(options);
  for (size_t pos = 0; pos < md.size();) {
    size_t n = chunk ? std::min(chunk, md.size() - pos) : md.size();
    ruvo_parser_feed(parser, md.data() + pos, n);
    pos += n;
  }
  ruvo_node *doc = ruvo_parser_finish(parser);
  std::string html = take(ruvo_render_html(doc, options, ruvo_parser_get_syntax_extensions(parser)));
  if (commonmark) *commonmark = take(ruvo_render_commonmark(doc, 0, 0));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return html;
}

void render_every_format(const std::string &md, int options) {
  ruvo_parser *parser = new_parser(options);
  ruvo_parser_feed(parser, md.data(), md.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  free(ruvo_render_html(doc, options, ruvo_parser_get_syntax_extensions(parser)));
  free(ruvo_render_xml(doc, options));
  for (int width : {0, 30}) {
    free(ruvo_render_commonmark(doc, options, width));
    free(ruvo_render_plaintext(doc, options, width));
    free(ruvo_render_latex(doc, options, width));
    free(ruvo_render_man(doc, options, width));
  }
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
}

// The bytes of a literal, NULs included.
template <size_t N>
std::string bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

struct Finding {
  const char *what;
  std::string input;
};

const std::vector<Finding> &findings() {
  static const std::vector<Finding> all = {
      // Text that the autolink extension left alone because of an open
      // bracket; the CommonMark output escapes the bracket, so the URL
      // must not be linkable either.
      {"URL in an open bracket", "[ftp://g]:"},
      {"www host in an open bracket", "[x www.example.com]:"},
      {"URL in an open bracket, upper case scheme", "[HTTPS://a.b]:"},
      // A control character written as a character reference is
      // punctuation to the delimiter runs beside it.
      {"control character in emphasis", std::string("*\x16*9")},
      {"control character in emphasis after a word", std::string("b*\x01*")},
      {"vertical tab in emphasis", std::string("*\x0b*\xd8\x94")},
      // A link from the autolink extension comes out in brackets, whose
      // punctuation would change the flanking of the delimiter runs around
      // it.
      {"e-mail link opening emphasis after a word", "j*n@.l*"},
      {"e-mail link closing emphasis before a word", "*n@.u*n"},
      {"www link opening strikethrough after a word", "t~www.~"},
      {"www link after a control character", std::string("\x02*www.*")},
      {"e-mail link in emphasis on a later line", std::string("\x1d\nu*t@.j*")},
      // A '*' run between two letters in nested emphasis could also close
      // and pair by the rule of three.
      {"nested emphasis opening between letters", "F**7 *%** e**"},
      {"nested emphasis closing between letters", "***b*b*b"},
      {"emphasis first in strong opening between letters", "f**r*a***"},
      // An escaped '_' is no delimiter run that a '*' would have to avoid.
      {"nested emphasis after escaped underscores", "*___\xff_*"},
      // A '*' inside '*' before punctuation could close the outer run.
      {"emphasis in emphasis before U+FFFD", bytes("**\0*\0m*m*")},
      // Emphasis inside strikethrough inside emphasis still alternates.
      {"emphasis in strikethrough in emphasis", "_~*\xc2\xbf*~_"},
      // Malformed UTF-8 would end the table row that a link's destination
      // is written in.
      {"malformed destination in a table cell", "t\n|-\n[Org]\n[Org]:\xce"},
      // NUL and malformed bytes read as U+FFFD, which is punctuation, so
      // '_' runs fit beside them.
      {"nested emphasis around U+FFFD", bytes("___\0_\0_")},
      {"nested emphasis around a control character", bytes("__\x04_\0__")},
      {"nested emphasis around U+FFFD and DEL", bytes("**\x7f*\0**")},
      // An HTML block that begins with spaces, after a list.
      {"indented HTML block after a list item", "*  [\n  <!n"},
      // A blank line before a table would go into an HTML block left open in
      // the list item before it.
      {"table after an item ending in an open HTML block", "- <!t\ni\n-|"},
      {"table after an item ending in an open style block", "* <style\n-|\n|-"},
      // A list whose only content was a definition interrupts a paragraph.
      {"emptied list item after a paragraph", bytes("- :\n  - [\0]:/")},
      // Inside link text a link can only be written as an autolink.
      {"autolink with an ampersand in link text", "[<pp:&>]()"},
      // A vertical tab at the start of a line is a blank before a table's
      // delimiter row.
      {"vertical tab before a dash in a lazy line", "* r\n\x0b-"},
      // Code and HTML block lines that end in a CR alone keep it, and the
      // line after it still gets its container's prefix.
      {"indented code ending in CR", "\t:\r"},
      {"indented code ending in NUL and CR", bytes("\t\0\r")},
      {"fenced code in a quote with CR lines", "> ```\r> a\r> b\r> ```\r"},
      {"HTML block with CR lines before a blank line", "<div>\rx\r</div>\r\r*y*\r"},
      // Emphasis nested three deep, each the first child of the one before:
      // the inner openers stand between punctuation and can close, so the
      // chain needs one merged run.
      {"three nested emphasis before brackets", "***]*]*]*"},
      {"three nested emphasis before U+FFFD", bytes("***\0*\0*\0*")},
      {"three nested underscore emphasis before U+FFFD", bytes("___\0_\0_\0_")},
      // Emphasis whose two children are both emphasis has three boundaries
      // between runs; one of them must merge.
      {"emphasis holding two emphasis, malformed byte", "__b_*\xbf*_"},
      {"emphasis holding two emphasis after a literal star", "**_D_*h**"},
      // A reference written for a letter makes the run before it stand
      // between punctuation.
      {"strong after a letter in nested emphasis", "*\xd2*r**r***r*"},
      {"emphasis chain inside emphasis after a colon", bytes("*\xbf*o:**b*\0***")},
      // Literal delimiter characters that only pair back as parts of the
      // runs beside them.
      {"literal underscore before emphasis holding two", "___~_*(*_"},
      {"literal underscore before emphasis around a control character", "__*\xa1*_\x01__"},
      {"literal underscore inside emphasis", "*___]_]_*"},
      {"literal star after emphasis", "**:*\"*\xd5* :**"},
      {"literal star before inner emphasis", "_***\xff*.*_"},
      {"literal underscore after an inner closing run", "_>__a_]__]__]_"},
      {"literal star before emphasis holding two", "**\x8b**G*\x82*\xb3***"},
      {"literal underscore before strong in a chain", "______(_>__~_\x8f_\x8f"},
      // Runs of neighbouring emphasis nodes that only pair back merged.
      {"closing run merged with the next emphasis", "__]_]_]_ \xad__\xad__"},
      {"deep nesting in one run", "*****************u*********r*****r***"},
      // A hard line break begins with a backslash, punctuation.
      {"emphasis opening with a hard line break", "**\xff*\\\n\x1c*\x1c*"},
      // Strikethrough runs longer than the extension reads at once.
      {"empty strikethrough", "[" + std::string(101, '~')},
      {"adjacent strikethrough", "R~t" + std::string(101, '~') + "p~a"},
      // Blocks around raw HTML and list markers.
      {"item after an open HTML block in a loose list", "* <!t\n*\n\n*"},
      {"nested empty lists on one line", "*\n  * *"},
      {"raw HTML with a CR inside", "<B\r\t>"},
      {"autolink with an ampersand that makes no reference", "[<ht:&i>]()"},
      // Emphasis that no choice of delimiter characters pairs back to is
      // written with tags, also where the HTML output keeps only its text.
      {"emphasis pairs back only as tags", "**_!_*h** *\x8f*"},
      {"emphasis with a bracket pairs back only as tags", "**, **[k*)** *o*"},
      {"tagged emphasis in an image description", "![**_!_*h** *\x8f*](u)"},
      {"nesting deeper than a plan, around punctuation",
       std::string(25, '*') + "(" + std::string(25, '*')},
      {"strong nested deeper than a plan", std::string(26, '_') + "u" + std::string(26, '_')},
      // A link that was bare text in the source, right after a strikethrough
      // opener that follows punctuation, inside another strikethrough: its
      // brackets would let the opener close, so the inner span is written
      // as tags.
      {"www link opening nested strikethrough after punctuation", "~>~www.\nb~>~"},
      {"www link with a digit after nested strikethrough opener", "~>~www.9\nt~>~"},
      {"www link and a colon after nested strikethrough opener", "~>~www.: >~>~"},
      {"www link before an angle bracket and a strikethrough closer", "~>~www.<~\xff~"},
      {"www link before an exclamation mark and a strikethrough closer", "~>~www.!~ c~"},
      {"www link after a strikethrough opener after a pipe", "|~www.~<a"},
      {"www link after a closed bracket written with a backslash", "~[](~www. a~a~"},
      {"www link before a hard line break", "~>~www.  \n%~\xff~"},
      {"www link before an escaped underscore", "~>~www.~_~"},
      {"www link before an escaped star and a space", "~>~www.* \xff~\xff~"},
      {"www link before an escaped pipe", "~>~www.| a~a~"},
      {"www link before something like a declaration", "~>~www.<!c~v@s.c~"},
      {"e-mail link opening nested strikethrough", "~\xbf~v@.c~]~"},
      {"www link before a closing tag's start", "~>~www.></~\xff~"},
      {"www link before a pipe and a line break", "~>~www.|\nt~\xff~"},
      {"www link before an underscore after a '>'", "~>~www.>_ a~a~"},
      {"www link before something like an autolink", "~>~www.<in:~\xbf~<>"},
      // The same for a nested strikethrough whose first letter is written as
      // a character reference, punctuation, before emphasis.
      {"reference after a nested strikethrough opener", "~~(~~x***y***~~)~~"},
      {"reference after a nested strikethrough opener, then text", "~(~x***y** z*~)~"},
      {"reference before a link after a nested strikethrough opener", "~(~x*www.a.b*~)~"},
      {"URL link with a pipe opening nested strikethrough", "~\xbf~http://g|\n\xbf~\xbf~"},
      {"www link after a pipe and a run longer than one",
       "|" + std::string(101, '~') + "www.><a~\xbf~"},
      {"www link before an angle bracket and a letter", "~>~www.<f~\xff~"},
      {"www link before an angle bracket, a letter and a '>'", "~>~www.<o~>~"},
      {"www link before something like a tag without attributes", "~#~www.~<a \">~"},
      {"www link before something like a tag with a bad attribute", "~>~www.<a \xbf>~\xbf~"},
      {"www link before something like an autolink with a short scheme", "~>~www.<n:~\xbf~>"},
      {"www link before something like a tag with an open quote", "~#~www.~<a d=\"\" h=\"~>"},
      {"autolink with a pipe in link text", "[<ps:|>]()"},
      {"strikethrough opened after an entity letter before punctuation", "&ouml;~_~"},
      {"indented HTML block after an empty item after a paragraph", ":\n\n*\n\n  <!--"},
      {"emphasis after a form feed that begins a line",
       std::string("_b\n\x0c__\xff_\n\x00_ b_", 14)},
      // A table in a tight list item, with the block after it in the item
      // and no blank line between them.
      {"table in a tight item before a quote", "* a|b\n  -|-\n  > q\n* c"},
      {"table in a tight item after a heading", "* # h\n  a|b\n  -|-\n* c"},
      {"table in a tight item before malformed UTF-8", "* [||\n  -|-\n  \x90"},
      {"table in a tight item before a NUL byte", std::string("* a|b\n  -|-\n  x\0y\n* c", 21)},
      {"table in a tight item before a NUL and malformed UTF-8",
       std::string("- [||\n  -|-\n  \0\xff", 16)},
      // Lines the table refused for what surrounds the text, not for the
      // text: a lone pipe, a line ended by a CR alone, a malformed link
      // destination.
      {"table in a tight item before a lone pipe", "- l|c\n  -|-\n  |"},
      {"table in a tight item before a line that ends with a CR", "- [||\n  -|-\n  u\r"},
      {"table in a tight item before a CR line in the middle", "- a|b\n  -|-\n  u\r- x\n"},
      {"table in a tight item before a malformed link destination",
       "- [||\n  -|-\n  [](\x94)"},
      {"table in a tight item before two lines", "- a|b\n  -|-\n  |\n  v\n\nend"},
      {"table in a tight item before raw HTML with malformed UTF-8", "- i||\n  -|-\n  o<!--\xed-->"},
      {"empty strikethrough of 101 tildes on a continuation line",
       ")\n    " + std::string(101, '~')},
      // A strikethrough closing run after punctuation closes only before
      // punctuation: a letter after it is written as a reference.
      {"strikethrough closed before an entity letter", "~\xbf~&ouml;"},
      {"www link after a strikethrough run longer than one",
       "| " + std::string(101, '~') + "www.<c~c~"},
      {"literal stars between a closing run and absorbing emphasis",
       "*o**9 *%** -" + std::string(27, '*') + "=* *%** \x11*****z*"},
      // The closing run of one emphasis must not merge with the opening run
      // of the next.
      {"emphasis after emphasis planned alone",
       "**z*\xbf\x11**r**b*z*\xbf*a*b*z***r**f**r**a**"},
  };
  return all;
}

TEST(FuzzRegressions, EveryRendererTakesTheInput) {
  for (const Finding &f : findings())
    for (int options : {RUVO_OPT_DEFAULT, RUVO_OPT_SOURCEPOS | RUVO_OPT_UNSAFE})
      render_every_format(f.input, options);
}

TEST(FuzzRegressions, ChunkedFeedGivesTheSameHtml) {
  for (const Finding &f : findings()) {
    std::string whole = html_of(f.input, RUVO_OPT_UNSAFE | RUVO_OPT_SOURCEPOS);
    for (size_t chunk : {1, 2, 3})
      EXPECT_EQ(whole, html_of(f.input, RUVO_OPT_UNSAFE | RUVO_OPT_SOURCEPOS, chunk))
          << f.what << ", chunks of " << chunk;
  }
}

TEST(FuzzRegressions, CommonMarkParsesBackToTheSameHtml) {
  for (const Finding &f : findings()) {
    std::string cm;
    std::string html = html_of(f.input, RUVO_OPT_UNSAFE, 0, &cm);
    EXPECT_EQ(html, html_of(cm, RUVO_OPT_UNSAFE)) << f.what << "\n--- commonmark\n" << cm;
  }
}

}  // namespace
