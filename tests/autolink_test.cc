// The autolink extension through the command: bare URLs, "www." host names
// and e-mail addresses, their ends, their source positions and hostile
// inputs.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "registry/syntax_extension.h"
#include "ruvo-oxaextensions.h"

namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

std::string run(const std::string &options, const std::string &markdown) {
  // A file of its own: other runs of the tests may share the directory.
  std::string path = ::testing::TempDir() + "autolink-XXXXXX";
  int fd = mkstemp(path.data());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, markdown.data(), markdown.size()), (ssize_t)markdown.size());
  close(fd);
  std::string command = std::string(RUVO_CLI_PATH) + " -e autolink " + options + " " + path;
  FILE *pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << markdown;
  remove(path.c_str());
  return out;
}

std::string html(const std::string &markdown) { return run("", markdown); }

std::string link(const std::string &url, const std::string &text) {
  return "<a href=\"" + url + "\">" + text + "</a>";
}

std::string www(const std::string &host) { return link("http://" + host, host); }
std::string mail(const std::string &address) { return link("mailto:" + address, address); }

void expect_paragraphs(const Cases &cases) {
  for (const auto &[markdown, inner] : cases)
    EXPECT_EQ(html(markdown + "\n"), "<p>" + inner + "</p>\n") << markdown;
}

TEST(Autolink, WwwLinks) {
  expect_paragraphs({
      {"www.example.com", www("www.example.com")},
      {"see www.example.com.", "see " + www("www.example.com") + "."},
      {"xwww.example.com", "xwww.example.com"},
      {"(www.example.com)", "(" + www("www.example.com") + ")"},
      {"*www.example.com*", "<em>" + www("www.example.com") + "</em>"},
      {"~www.example.com", "~" + www("www.example.com")},
      {"WWW.example.com", "WWW.example.com"},
      // The dot of "www." needs a byte after it, and is trimmed afterwards.
      {"a www.", "a www."},
      {"www. x", www("www") + ". x"},
      {"www.\nx", www("www") + ".\nx"},
      {"www.x", www("www.x")},
      {"www...", www("www") + "..."},
      {"www.x<y", www("www.x") + "&lt;y"},
      // An underscore counts in the last two labels only.
      {"www.a_b.c", "www.a_b.c"},
      {"www.a_b.c.d", www("www.a_b.c.d")},
      {"www.ab.c_", www("www.ab.c") + "_"},
      // Past a multi-byte character the link runs on to the next space.
      {"www.\xC3\xA9.c/x y", link("http://www.%C3%A9.c/x", "www.\xC3\xA9.c/x") + " y"},
  });
}

TEST(Autolink, SchemeLinks) {
  auto url = [](const std::string &u) { return link(u, u); };
  expect_paragraphs({
      {"go http://example.com/path?q=1). end",
       "go " + url("http://example.com/path?q=1") + "). end"},
      {"(http://a.b/c(d))", "(" + url("http://a.b/c(d)") + ")"},
      {"http://a)b)", url("http://a)b") + ")"},
      {"https://a.b/x(y)z", url("https://a.b/x(y)z")},
      {"ftp://x.y/a?!", url("ftp://x.y/a") + "?!"},
      {"http://a", url("http://a")},
      {"http://", "http://"},
      {"https:/x", "https:/x"},
      {"http://_x", "http://_x"},
      {"mailto://a", "mailto://a"},
      {"ftp://x_y.z", "ftp://x_y.z"},
      {"http://a_b.c.d", url("http://a_b.c.d")},
      // The scheme keeps its case; a letter right before it prevents the link.
      {"1HtTp://example.com", "1" + url("HtTp://example.com")},
      {"xhttp://example.com", "xhttp://example.com"},
      {"*https://a.b*", "<em>" + url("https://a.b") + "</em>"},
      // Entity references at the end go; numeric ones lose their ';' only.
      {"http://x.y/&amp;", url("http://x.y/") + "&amp;"},
      {"http://x.y&#39;", link("http://x.y&amp;#39", "http://x.y&amp;#39") + ";"},
      {"http://x.y&amp;;", url("http://x.y") + "&amp;;"},
      {"http://a.b<c", url("http://a.b") + "&lt;c"},
      {"http://a.b/\"x\"", link("http://a.b/%22x", "http://a.b/&quot;x") + "&quot;"},
  });
}

TEST(Autolink, NoLinksInsideBrackets) {
  expect_paragraphs({
      {"[see http://a.b](/u)", link("/u", "see http://a.b")},
      {"[www.a.b](/u)", link("/u", "www.a.b")},
      {"![http://a.b](/i.png)", "<img src=\"/i.png\" alt=\"http://a.b\" />"},
      // A bracket that never becomes a link still holds back autolinks.
      {"[x http://a.b", "[x http://a.b"},
      {"[x] www.a.b", "[x] " + www("www.a.b")},
  });
}

TEST(Autolink, EmailAddresses) {
  expect_paragraphs({
      {"mail me at foo.bar+baz@mail.example.org, thanks",
       "mail me at " + mail("foo.bar+baz@mail.example.org") + ", thanks"},
      {"a@b.c", mail("a@b.c")},
      {"a@b", "a@b"},
      {"a@b.c1", "a@b.c1"},
      {"a@b.c-", "a@b.c-"},
      {"a@b..c", "a@b..c"},
      {"@b.c", "@b.c"},
      {"a @b.c", "a @b.c"},
      {"x/a@b.c", "x/a@b.c"},
      {"x a/@b.c", "x a/@b.c"},
      {"a@b.1c", mail("a@b.1c")},
      {"a@1.b", mail("a@1.b")},
      {"a@-b.c", mail("a@-b.c")},
      {"a@b-.c", mail("a@b-.c")},
      {"a@b_c.d", mail("a@b_c.d")},
      {"a@b.c_x", mail("a@b.c_x")},
      {"a.@b.c", mail("a.@b.c")},
      {"foo@example.com.", mail("foo@example.com") + "."},
      {"a@b.c&amp;", mail("a@b.c") + "&amp;"},
      {"(a@b.c)", "(" + mail("a@b.c") + ")"},
      {"\\<a@b.c>", "&lt;" + mail("a@b.c") + "&gt;"},
      // A second '@' spoils the first candidate; the next may start after it.
      {"p@q@r.s", "p@" + mail("q@r.s")},
      {"a@b.c@d.e", "a@" + mail("b.c@d.e")},
      {"a@b.c+d@e.f", mail("a@b.c") + mail("+d@e.f")},
      {"x@y.z w@v.u", mail("x@y.z") + " " + mail("w@v.u")},
      {"\xC3\xA9@b.c", "\xC3\xA9@b.c"},
      {"ab@b.c\xC3\xA9", mail("ab@b.c") + "\xC3\xA9"},
      // Text the inline parser cut into pieces is searched as one.
      {"a_b@c_d.e", mail("a_b@c_d.e")},
      {"x&amp;y@b.c", "x&amp;" + mail("y@b.c")},
      // An '@' that only a character reference writes.
      {"a&#64;b.c", mail("a@b.c")},
      {"see a&commat;b.c", "see " + mail("a@b.c")},
      // Links are left alone, the host's own autolinks included.
      {"[a@b.c](/u)", link("/u", "a@b.c")},
      {"<a@b.c>", mail("a@b.c")},
      {"www.a@b.c", www("www.a@b.c")},
  });
}

// The inline nodes of the XML output as "type start-end text".
std::vector<std::string> inline_positions(const std::string &markdown) {
  std::string xml = run("-t xml --sourcepos", markdown);
  static const std::regex node(R"re(<(text|link|emph|image) sourcepos="([^"]*)")re"
                               R"re([^>]*?(?: xml:space="preserve">([^<]*)<|>))re");
  std::vector<std::string> nodes;
  for (std::sregex_iterator it(xml.begin(), xml.end(), node), end; it != end; ++it) {
    std::string entry = (*it)[1].str() + " " + (*it)[2].str();
    if ((*it)[3].matched) entry += " '" + (*it)[3].str() + "'";
    nodes.push_back(entry);
  }
  return nodes;
}

TEST(Autolink, SourcePositions) {
  using Nodes = std::vector<std::string>;
  EXPECT_EQ(inline_positions("see www.example.com.\n"),
            (Nodes{"text 1:1-1:4 'see '", "link 1:5-1:19", "text 1:5-1:19 'www.example.com'",
                   "text 1:20-1:20 '.'"}));
  EXPECT_EQ(inline_positions("x http://a.b y\n"),
            (Nodes{"text 1:1-1:2 'x '", "link 1:3-1:12", "text 1:3-1:12 'http://a.b'",
                   "text 1:13-1:14 ' y'"}));
  EXPECT_EQ(inline_positions("mail a@b.c now\n"),
            (Nodes{"text 1:1-1:5 'mail '", "link 1:6-1:10", "text 1:6-1:10 'a@b.c'",
                   "text 1:11-1:14 ' now'"}));
  // Empty texts around an address take empty spans beside it.
  EXPECT_EQ(inline_positions("> x\n> a@b.c\n"),
            (Nodes{"text 1:3-1:3 'x'", "text 2:3-2:2 ''", "link 2:3-2:7", "text 2:3-2:7 'a@b.c'",
                   "text 2:8-2:7 ''"}));
  // Text that stands for more source than itself (an entity, an escape)
  // maps as a whole and shifts nothing after it.
  EXPECT_EQ(inline_positions("&amp; \\_a@b.c\n"),
            (Nodes{"text 1:1-1:6 '&amp; '", "link 1:8-1:13", "text 1:8-1:13 '_a@b.c'",
                   "text 1:14-1:13 ''"}));
  EXPECT_EQ(inline_positions("&#97;b@c.d\n"),
            (Nodes{"text 1:1-1:0 ''", "link 1:1-1:10", "text 1:1-1:10 'ab@c.d'",
                   "text 1:11-1:10 ''"}));
  EXPECT_EQ(inline_positions("*a@b.c* x@y.z\n"),
            (Nodes{"emph 1:1-1:7", "text 1:2-1:1 ''", "link 1:2-1:6", "text 1:2-1:6 'a@b.c'",
                   "text 1:7-1:6 ''", "text 1:8-1:8 ' '", "link 1:9-1:13",
                   "text 1:9-1:13 'x@y.z'", "text 1:14-1:13 ''"}));
  // An address in an image description becomes a link inside the image.
  EXPECT_EQ(inline_positions("![a@b.c](/i)\n"),
            (Nodes{"image 1:1-1:12", "text 1:3-1:2 ''", "link 1:3-1:7", "text 1:3-1:7 'a@b.c'",
                   "text 1:8-1:7 ''"}));
}

// Compares long outputs without printing them whole.
void expect_same(const std::string &actual, const std::string &expected) {
  size_t at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
              actual.begin();
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(at, expected.size()) << "differs at " << at << ": '" << actual.substr(at, 60)
                                 << "' for '" << expected.substr(at, 60) << "'";
}

TEST(Autolink, HostileInputsParseCorrectly) {
  // Trimming a million unbalanced parentheses.
  const std::string parens(1000000, ')');
  expect_same(html("http://a" + parens + "\n"),
            "<p>" + link("http://a", "http://a") + parens + "</p>\n");

  // Every '@' a candidate whose domain runs into the next '@'.
  std::string ats;
  for (int i = 0; i < 500000; ++i) ats += "a@";
  expect_same(html(ats + "\n"), "<p>" + ats + "</p>\n");

  // Every "www." after an underscore starts a candidate spanning the word;
  // only the last one's final labels are free of underscores.
  std::string chain;
  for (int i = 0; i < 200000; ++i) chain += "www.a_";
  expect_same(html(chain + "\n"),
            "<p>" + chain.substr(0, chain.size() - 6) + www("www.a") + "_</p>\n");

  // Candidates cut short by '<' in one long word.
  std::string cut, expected;
  for (int i = 0; i < 100000; ++i) {
    cut += "http://a<";
    expected += link("http://a", "http://a") + "&lt;";
  }
  expect_same(html(cut + "\n"), "<p>" + expected + "</p>\n");

  // Many addresses in one text node.
  std::string many, linked;
  for (int i = 0; i < 100000; ++i) {
    many += "a@b.c ";
    linked += mail("a@b.c") + " ";
  }
  linked.pop_back();
  expect_same(html(many + "\n"), "<p>" + linked + "</p>\n");
}

// Runs the e-mail pass on a hand-built document.
void postprocess(ruvo_node *doc) {
  core_extensions_ensure_registered();
  ruvo_syntax_extension *autolink = ruvo_find_syntax_extension("autolink");
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  EXPECT_EQ(autolink->postprocess_func(autolink, parser, doc), doc);
  ruvo_parser_free(parser);
}

TEST(Autolink, SplitsBorrowedTextWithoutWritingToIt) {
  const std::string source = "x a@b.c y";
  ruvo_node *doc = ruvo_node_new(RUVO_NODE_DOCUMENT);
  ruvo_node *paragraph = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  ruvo_node_append_child(doc, paragraph);
  ruvo_node *text = ruvo_node_new(RUVO_NODE_TEXT);
  text->as.literal = ruvo_chunk{(unsigned char *)source.data(), (ruvo_bufsize_t)source.size(), 0};
  ruvo_node_append_child(paragraph, text);

  postprocess(doc);
  EXPECT_EQ(source, "x a@b.c y");
  EXPECT_EQ(text->as.literal.alloc, 1);
  EXPECT_STREQ(ruvo_node_get_literal(text), "x ");
  EXPECT_STREQ(ruvo_node_get_url(ruvo_node_next(text)), "mailto:a@b.c");
  EXPECT_STREQ(ruvo_node_get_literal(ruvo_node_last_child(paragraph)), " y");
  ruvo_node_free(doc);
}

TEST(Autolink, KeepsTextWhereNoLinkMayStand) {
  ruvo_syntax_extension *text_only = ruvo_syntax_extension_new("text-only");
  ruvo_syntax_extension_set_can_contain_func(
      text_only, +[](ruvo_syntax_extension *, ruvo_node *, ruvo_node_type child) {
        return (int)(child == RUVO_NODE_TEXT);
      });
  ruvo_node *doc = ruvo_node_new(RUVO_NODE_DOCUMENT);
  ruvo_node *paragraph = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  ruvo_node_append_child(doc, paragraph);
  ruvo_node *holder = ruvo_node_new(ruvo_syntax_extension_add_node(1));
  ruvo_node_set_syntax_extension(holder, text_only);
  ruvo_node_append_child(paragraph, holder);
  ruvo_node *text = ruvo_node_new(RUVO_NODE_TEXT);
  ruvo_node_set_literal(text, "x a@b.c");
  ASSERT_EQ(ruvo_node_append_child(holder, text), 1);

  postprocess(doc);
  EXPECT_EQ(ruvo_node_first_child(holder), text);
  EXPECT_EQ(ruvo_node_next(text), nullptr);
  EXPECT_STREQ(ruvo_node_get_literal(text), "x a@b.c");
  ruvo_node_free(doc);
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), text_only);
}

// The e-mail pass also searches text that the inline parser did not make:
// a node an extension's block hook put in its block, and text a
// postprocess hook that runs first adds.
TEST(Autolink, SearchesTextThatOtherExtensionsMade) {
  core_extensions_ensure_registered();
  static ruvo_node_type holder_type = ruvo_syntax_extension_add_node(0);
  ruvo_syntax_extension *maker = ruvo_syntax_extension_new("text-maker");
  ruvo_syntax_extension_set_can_contain_func(
      maker, +[](ruvo_syntax_extension *, ruvo_node *, ruvo_node_type child) {
        return (int)(child == RUVO_NODE_TEXT || child == RUVO_NODE_LINK);
      });
  // A line "%" is a block of the extension's with its text made at once.
  ruvo_syntax_extension_set_open_block_func(
      maker, +[](ruvo_syntax_extension *self, int, ruvo_parser *parser, ruvo_node *container,
                 unsigned char *line, int len) {
        if (line[ruvo_parser_get_offset(parser)] != '%') return container;
        ruvo_node *block = ruvo_parser_add_child(parser, container, holder_type, 1);
        ruvo_node_set_syntax_extension(block, self);
        ruvo_node *text = ruvo_node_new_with_mem(RUVO_NODE_TEXT, parser->mem);
        ruvo_node_set_literal(text, "hook c@d.co");
        ruvo_node_append_child(block, text);
        ruvo_parser_advance_offset(parser, (const char *)line,
                                   len - 1 - ruvo_parser_get_offset(parser), 0);
        return block;
      });
  ruvo_syntax_extension_set_postprocess_func(
      maker, +[](ruvo_syntax_extension *, ruvo_parser *parser, ruvo_node *root) {
        ruvo_node *para = ruvo_node_new_with_mem(RUVO_NODE_PARAGRAPH, parser->mem);
        ruvo_node *text = ruvo_node_new_with_mem(RUVO_NODE_TEXT, parser->mem);
        ruvo_node_set_literal(text, "later a@b.co");
        ruvo_node_append_child(para, text);
        ruvo_node_append_child(root, para);
        return root;
      });
  // The hook's text is searched when the pass runs after it; text added
  // after the pass is not.
  const struct {
    bool autolink_first, with_block;
    std::vector<std::string> urls;
  } runs[] = {
      {false, false, {"mailto:a@b.co"}},
      {false, true, {"mailto:c@d.co", "mailto:a@b.co"}},
      {true, true, {"mailto:c@d.co"}},
  };
  for (const auto &run : runs) {
    ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
    ruvo_syntax_extension *autolink = ruvo_find_syntax_extension("autolink");
    ruvo_parser_attach_syntax_extension(parser, run.autolink_first ? autolink : maker);
    ruvo_parser_attach_syntax_extension(parser, run.autolink_first ? maker : autolink);
    const std::string md = run.with_block ? "plain\n\n%\n" : "plain\n";
    ruvo_parser_feed(parser, md.data(), md.size());
    ruvo_node *doc = ruvo_parser_finish(parser);
    std::vector<std::string> urls;
    ruvo_iter *it = ruvo_iter_new(doc);
    while (ruvo_iter_next(it) != RUVO_EVENT_DONE) {
      ruvo_node *node = ruvo_iter_get_node(it);
      if (ruvo_iter_get_event_type(it) == RUVO_EVENT_ENTER &&
          ruvo_node_get_type(node) == RUVO_NODE_LINK)
        urls.push_back(ruvo_node_get_url(node));
    }
    ruvo_iter_free(it);
    EXPECT_EQ(urls, run.urls) << run.autolink_first << run.with_block;
    ruvo_node_free(doc);
    ruvo_parser_free(parser);
  }
  ruvo_syntax_extension_free(ruvo_get_default_mem_allocator(), maker);
}

}  // namespace
