// The raw HTML tag filter: its answers for single pieces, and what the
// command writes for raw HTML with --unsafe -e tagfilter.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "registry/syntax_extension.h"
#include "ruvo-oxaextensions.h"

namespace {

int filter(const std::string &piece) {
  core_extensions_ensure_registered();
  ruvo_syntax_extension *ext = ruvo_find_syntax_extension("tagfilter");
  return ext->html_filter_func(ext, (const unsigned char *)piece.data(), piece.size());
}

TEST(TagFilter, RefusesStartAndEndTagsOfTheNineElements) {
  for (const char *piece :
       {"<script>", "<SCRIPT>", "</script>", "<Style>", "<script x", "</TiTlE >", "<STYLE type=x>",
        "<iframe src=x>", "<script\n", "<script\t", "<script/>", "<title/>", "<noembed/>", "<xmp>",
        "<noframes>", "<textarea>", "<PlainText>",
        // A '/' after the name counts whatever follows: browsers read
        // '<script/src=x>' as a script tag with a src attribute.
        "<script/", "<script/x", "<script/src=x>", "</style/"})
    EXPECT_EQ(filter(piece), 0) << piece;
}

TEST(TagFilter, PassesEverythingElse) {
  for (const char *piece :
       {"<script", "</script", "<scripts>", "<scriptx", "<titlex>", "< script>", "<//script>",
        " <script>", "<b><script>", "<p>", "</x>", "</", "<", "", "ab", "<scrip>", "<xm>"})
    EXPECT_EQ(filter(piece), 1) << piece;
}

TEST(TagFilter, ReadsOnlyTheGivenLength) {
  core_extensions_ensure_registered();
  ruvo_syntax_extension *ext = ruvo_find_syntax_extension("tagfilter");
  const unsigned char *tag = (const unsigned char *)"<script>";
  EXPECT_EQ(ext->html_filter_func(ext, tag, 7), 1);
  EXPECT_EQ(ext->html_filter_func(ext, tag, 8), 0);
}

std::string unsafe_html(const std::string &markdown) {
  // A file of its own: other runs of the tests may share the directory.
  std::string path = ::testing::TempDir() + "tagfilter-XXXXXX";
  int fd = mkstemp(path.data());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, markdown.data(), markdown.size()), (ssize_t)markdown.size());
  close(fd);
  std::string command = std::string(RUVO_CLI_PATH) + " --unsafe -e tagfilter " + path;
  FILE *pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << markdown;
  remove(path.c_str());
  return out;
}

TEST(TagFilter, NeutralisesTheTagsInRawHtml) {
  const std::pair<const char *, const char *> cases[] = {
      {"a <script>alert(1)</script> b\n", "<p>a &lt;script>alert(1)&lt;/script> b</p>\n"},
      {"<i>x</i> <STYLE type=x> <scripts>\n", "<p><i>x</i> &lt;STYLE type=x> <scripts></p>\n"},
      {"<script>\nalert(1)\n</script>\n", "&lt;script>\nalert(1)\n&lt;/script>\n"},
      // Every '<' of a block is asked, not only the first.
      {"<div>\n<b><title>x</title></b>\n</div>\n",
       "<div>\n<b>&lt;title>x&lt;/title></b>\n</div>\n"},
      {"<div>\n<script/src=x></script>\n</div>\n",
       "<div>\n&lt;script/src=x>&lt;/script>\n</div>\n"},
  };
  for (const auto &[markdown, html] : cases) EXPECT_EQ(unsafe_html(markdown), html) << markdown;
}

}  // namespace
