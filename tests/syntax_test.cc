// The syntax checks that the parser and the CommonMark writer share, on
// text that ends where the line does and on text that runs on.
#include <gtest/gtest.h>

#include <string>

#include "syntax/autolink_shape.h"
#include "syntax/html_block_start.h"

namespace {

// Calls the HTML block and autolink checks directly on byte ranges, without a parser. Each test
// walks a table of texts and passes begin and end pointers, or a pointer and a length. Expected
// results are a block kind with 0 for none, a yes or no, or a stopping offset with -1 for no
// match. The pointers made by bytes point into the string, so it must outlive them.
const unsigned char *bytes(const std::string &s) { return (const unsigned char *)s.data(); }

TEST(HtmlBlockStartTest, KindOfEachStartCondition) {
  struct Case {
    const char *line;
    // Kind 7, any other complete tag alone on its line, cannot interrupt a paragraph in
    // CommonMark; "<source x>" gives 7 or 0 by this flag.
    bool allow_kind7;
    int kind;
  };
  const Case rows[] = {
      {"<pre>", false, 1},         {"<SCRIPT type=x>", false, 1}, {"<textarea", false, 1},
      {"<pre/>", true, 0},         {"<pre/>", false, 0},          {"</pre>", false, 0},
      {"<!-- x", false, 2},        {"<!-x", false, 0},            {"<?php", false, 3},
      {"<!DOCTYPE html>", false, 4}, {"<![CDATA[", false, 5},     {"<![cdata[", false, 0},
      {"<div>", false, 6},         {"</DIV>", false, 6},          {"<div", false, 6},
      {"<hr/>", false, 6},         {"<div/x", false, 0},          {"<search>", false, 6},
      {"<source x>", false, 0},    {"<source x>", true, 7},       {"<custom-tag>", true, 7},
      {"<a href=\"x\">", true, 7}, {"<a href=\"x\">", false, 0},  {"<a href=\"x", true, 0},
      {"<a> b", true, 0},          {"</a >", true, 7},            {"<1>", true, 0},
  };
  for (const Case &r : rows) {
    std::string s = r.line;
    EXPECT_EQ(ruvo::html_block_start(bytes(s), bytes(s) + s.size(), r.allow_kind7), r.kind)
        << r.line;
    // A line end after the text ends the line as the end of the text does.
    std::string line = s + "\nmore";
    EXPECT_EQ(ruvo::html_block_start(bytes(line), bytes(line) + line.size(), r.allow_kind7),
              r.kind)
        << r.line;
  }
}

// Kind 1 ends at a closing tag of any of its names, in any case, so "</script>" closes "<pre>".
// The end marker may share characters with the start, as in "<!-->" and "<?>".
TEST(HtmlBlockStartTest, EndConditions) {
  struct Case {
    int kind;
    const char *text;
    bool ends;
  };
  const Case rows[] = {
      {1, "<pre>\nx", false},    {1, "<pre>x</PRE>", true}, {1, "<pre>x</script>", true},
      {1, "<pre>x</pre", false}, {2, "<!-->", true},        {2, "<!-- x -- >", false},
      {2, "<!-- x -->", true},   {3, "<?>", true},          {3, "<? x >", false},
      {4, "<!X", false},         {4, "<!X >", true},        {5, "<![CDATA[x]]>", true},
      {5, "<![CDATA[x]>", false},
  };
  for (const Case &r : rows) {
    std::string s = r.text;
    EXPECT_EQ(ruvo::html_block_end_condition(r.kind, bytes(s), bytes(s) + s.size()), r.ends)
        << r.text;
  }
}

TEST(AutolinkShapeTest, WhereTheTextStops) {
  struct Case {
    const char *text;
    int uri, email;
  };
  const Case rows[] = {
      {"http://a.b", 10, -1},
      {"http://a.b>c", 10, -1},
      {"a+b.c-d:x y", 9, -1},
      {"m:x", -1, -1},  // a scheme has two characters at least
      {"abcdefghijabcdefghijabcdefghijab:x", 34, -1},
      {"abcdefghijabcdefghijabcdefghijabc:x", -1, -1},
      {"http://a<b", 8, -1},
      {"a@b.c", -1, 5},
      {"a&b'c@d-e.f>", -1, 11},
      {"a@b-", -1, -1},
      {"a@-b", -1, -1},
      {"a@b.", -1, -1},
      {"@b", -1, -1},
      {"a@b c", -1, 3},
  };
  for (const Case &r : rows) {
    std::string s = r.text;
    EXPECT_EQ(ruvo::uri_autolink_text(bytes(s), (ruvo_bufsize_t)s.size()), r.uri) << r.text;
    EXPECT_EQ(ruvo::email_autolink_text(bytes(s), (ruvo_bufsize_t)s.size()), r.email) << r.text;
  }
  // A label holds 63 characters at most: the scan stops after them.
  std::string label(64, 'x');
  std::string address = "a@" + label;
  // The result is 65 of 66 bytes and not -1: the 64th x is just where the text stops.
  EXPECT_EQ(ruvo::email_autolink_text(bytes(address), (ruvo_bufsize_t)address.size()), 2 + 63);
}

}  // namespace
