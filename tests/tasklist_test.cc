// The task list extension: which items become task items, their marker in
// every format, the checked state through the API, and CommonMark output
// that reads back as the same document.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxaextensions.h"
#include "test_support.h"

namespace {

const std::vector<const char *> kTasklist = {"tasklist"};
const std::vector<const char *> kAll = {"table", "strikethrough", "autolink", "tagfilter",
                                        "tasklist"};

struct Doc : parsed_doc {
  explicit Doc(const std::string &markdown, const std::vector<const char *> &names = kTasklist,
               int options = RUVO_OPT_DEFAULT)
      : parsed_doc(markdown, names, options) {}
};

struct Case {
  const char *markdown, *html;
};

const Case kCases[] = {
    {"- [ ] todo\n- [x] done\nmore\n",
     "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> todo</li>\n"
     "<li><input type=\"checkbox\" disabled=\"\" checked=\"\" /> done\nmore</li>\n</ul>\n"},
    {"- [ ] todo\n\n- [X] b\n",
     "<ul>\n<li>\n<p><input type=\"checkbox\" disabled=\"\" /> todo</p>\n</li>\n"
     "<li>\n<p><input type=\"checkbox\" disabled=\"\" checked=\"\" /> b</p>\n</li>\n</ul>\n"},
    // The blanks after the marker stay, a tab included.
    {"- [ ]   three\n- [x]\ttab\n",
     "<ul>\n<li><input type=\"checkbox\" disabled=\"\" />   three</li>\n"
     "<li><input type=\"checkbox\" disabled=\"\" checked=\"\" />\ttab</li>\n</ul>\n"},
    {"1. [x] one\n2) [ ] other list\n",
     "<ol>\n<li><input type=\"checkbox\" disabled=\"\" checked=\"\" /> one</li>\n</ol>\n"
     "<ol start=\"2\">\n<li><input type=\"checkbox\" disabled=\"\" /> other list</li>\n</ol>\n"},
    {"- [ ] outer\n  - [x] inner\n    > - [ ] quoted\n",
     "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> outer\n<ul>\n"
     "<li><input type=\"checkbox\" disabled=\"\" checked=\"\" /> inner\n<blockquote>\n<ul>\n"
     "<li><input type=\"checkbox\" disabled=\"\" /> quoted</li>\n</ul>\n</blockquote>\n</li>\n"
     "</ul>\n</li>\n</ul>\n"},
    {"- [ ] *emphasis* and [link](/u)\n",
     "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> <em>emphasis</em> and "
     "<a href=\"/u\">link</a></li>\n</ul>\n"},
    // Other contents of the brackets, no blank after them, nothing after
    // the blank, and escapes stay text.
    {"- [-] a\n- [xx] a\n- [ x] a\n- [] a\n- [x]a\n- [ ]\n- [x] \n- \\[x] a\n- [x\\] a\n",
     "<ul>\n<li>[-] a</li>\n<li>[xx] a</li>\n<li>[ x] a</li>\n<li>[] a</li>\n<li>[x]a</li>\n"
     "<li>[ ]</li>\n<li>[x]</li>\n<li>[x] a</li>\n<li>[x] a</li>\n</ul>\n"},
    // The marker begins the item's first paragraph, or nothing.
    {"- a\n\n  [ ] b\n- *[ ] c*\n- # [ ] d\n- text [ ] e\n",
     "<ul>\n<li>\n<p>a</p>\n<p>[ ] b</p>\n</li>\n<li>\n<p><em>[ ] c</em></p>\n</li>\n"
     "<li>\n<h1>[ ] d</h1>\n</li>\n<li>\n<p>text [ ] e</p>\n</li>\n</ul>\n"},
    {"- ```\n  [ ] code\n  ```\n", "<ul>\n<li>\n<pre><code>[ ] code\n</code></pre>\n</li>\n</ul>\n"},
    {"[ ] not in a list\n\n> [x] quoted\n",
     "<p>[ ] not in a list</p>\n<blockquote>\n<p>[x] quoted</p>\n</blockquote>\n"},
    // The marker wins over a reference of the same label.
    {"- [x] [x]\n\n[x]: /u\n",
     "<ul>\n<li><input type=\"checkbox\" disabled=\"\" checked=\"\" /> "
     "<a href=\"/u\">x</a></li>\n</ul>\n"},
};

TEST(Tasklist, Items) {
  for (const Case &c : kCases) {
    Doc doc(c.markdown);
    EXPECT_EQ(doc.html(), c.html) << c.markdown;
  }
}

TEST(Tasklist, EveryFormat) {
  Doc doc("- [ ] todo\n- [x] done\n");
  EXPECT_EQ(take(ruvo_render_xml(doc.root, RUVO_OPT_SOURCEPOS)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n"
            "<document sourcepos=\"1:1-2:10\" xmlns=\"http://commonmark.org/xml/1.0\">\n"
            "  <list sourcepos=\"1:1-2:10\" type=\"bullet\" tight=\"true\">\n"
            "    <item sourcepos=\"1:1-1:10\">\n"
            "      <paragraph sourcepos=\"1:3-1:10\">\n"
            "        <tasklist_marker sourcepos=\"1:3-1:5\" checked=\"false\" />\n"
            "        <text sourcepos=\"1:6-1:10\" xml:space=\"preserve\"> todo</text>\n"
            "      </paragraph>\n"
            "    </item>\n"
            "    <item sourcepos=\"2:1-2:10\">\n"
            "      <paragraph sourcepos=\"2:3-2:10\">\n"
            "        <tasklist_marker sourcepos=\"2:3-2:5\" checked=\"true\" />\n"
            "        <text sourcepos=\"2:6-2:10\" xml:space=\"preserve\"> done</text>\n"
            "      </paragraph>\n"
            "    </item>\n"
            "  </list>\n"
            "</document>\n");
  EXPECT_EQ(doc.commonmark(), "- [ ] todo\n- [x] done\n");
  EXPECT_EQ(take(ruvo_render_plaintext(doc.root, RUVO_OPT_DEFAULT, 0)), "- [ ] todo\n- [x] done\n");
  EXPECT_EQ(take(ruvo_render_latex(doc.root, RUVO_OPT_DEFAULT, 0)),
            "\\begin{itemize}\n\\item {[ ]} todo\n\\item {[x]} done\n\\end{itemize}\n");
  EXPECT_EQ(take(ruvo_render_man(doc.root, RUVO_OPT_DEFAULT, 0)),
            ".IP \\(bu 2\n[ ] todo\n.IP \\(bu 2\n[x] done\n");
}

TEST(Tasklist, CheckedStateThroughTheApi) {
  Doc doc("- [ ] a\n- [X] b\n- c\n");
  ruvo_node *list = ruvo_node_first_child(doc.root);
  ruvo_node *first = ruvo_node_first_child(list);
  ruvo_node *second = ruvo_node_next(first);
  ruvo_node *plain = ruvo_node_next(second);
  ruvo_node *marker = ruvo_node_first_child(ruvo_node_first_child(first));
  EXPECT_EQ(ruvo_node_get_type(marker), RUVO_NODE_TASKLIST_MARKER);
  EXPECT_EQ(ruvoextensions_get_tasklist_item_checked(first), 0);
  EXPECT_EQ(ruvoextensions_get_tasklist_item_checked(marker), 0);
  EXPECT_EQ(ruvoextensions_get_tasklist_item_checked(second), 1);
  EXPECT_EQ(ruvoextensions_get_tasklist_item_checked(plain), -1);
  EXPECT_EQ(ruvoextensions_get_tasklist_item_checked(list), -1);

  EXPECT_EQ(ruvoextensions_set_tasklist_item_checked(first, 1), 1);
  EXPECT_EQ(ruvoextensions_set_tasklist_item_checked(second, 0), 1);
  EXPECT_EQ(ruvoextensions_set_tasklist_item_checked(plain, 1), 0);
  EXPECT_EQ(doc.commonmark(), "- [x] a\n- [ ] b\n- c\n");
  EXPECT_EQ(doc.html(),
            "<ul>\n<li><input type=\"checkbox\" disabled=\"\" checked=\"\" /> a</li>\n"
            "<li><input type=\"checkbox\" disabled=\"\" /> b</li>\n<li>c</li>\n</ul>\n");
}

// CommonMark output of every case reads back as the same HTML, wrapped or
// not, with the task lists alone or beside the other extensions; text that
// only looks like a marker keeps a backslash.
TEST(Tasklist, CommonMarkReadsBack) {
  std::vector<std::string> inputs;
  for (const Case &c : kCases) inputs.push_back(c.markdown);
  inputs.push_back("- [ ] a long item whose words wrap\n- \\[ ] text | not a table\n");
  for (const auto *names : {&kTasklist, &kAll})
    for (int width : {0, 3})
      for (const std::string &input : inputs) {
        EXPECT_EQ("", commonmark_round_trip_fault(input, *names, width)) << input;
      }
}

}  // namespace
