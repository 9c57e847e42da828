// Heading ids: the text they are made from, repeats, the prefix, and their
// attribute in HTML and XML.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "ruvo-oxa.h"

namespace {

std::string render(const std::string &md, ruvo_format format, int options,
                   const char *prefix = nullptr) {
  ruvo_render_config *config = ruvo_render_config_new();
  ruvo_render_config_set_heading_id_prefix(config, prefix);
  ruvo_node *doc = ruvo_parse_document(md.data(), md.size(), options);
  char *out = ruvo_render(doc, format, options | RUVO_OPT_HEADING_IDS, nullptr, config);
  std::string text(out);
  free(out);
  ruvo_node_free(doc);
  ruvo_render_config_free(config);
  return text;
}

// The ids of the document's headings, in order.
std::vector<std::string> ids(const std::string &md, const char *prefix = nullptr) {
  std::string html = render(md, RUVO_FORMAT_HTML, RUVO_OPT_DEFAULT, prefix);
  std::vector<std::string> found;
  for (size_t at = 0; (at = html.find(" id=\"", at)) != std::string::npos;) {
    at += 5;
    found.push_back(html.substr(at, html.find('"', at) - at));
  }
  return found;
}

TEST(HeadingIds, MadeFromThePlainText) {
  struct Case {
    const char *markdown;
    const char *id;
  };
  const Case cases[] = {
      {"# Hello World\n", "hello-world"},
      {"# What's new? (v2.0)\n", "whats-new-v20"},
      {"# snake_case and kebab-case\n", "snake_case-and-kebab-case"},
      {"# *Emphasis*, `code` and [a link](/u)\n", "emphasis-code-and-a-link"},
      {"# ![alt text](i.png)\n", "alt-text"},
      {"# a <b>raw</b> c\n", "a-raw-c"},
      {"Setext\ntwo lines\n===\n", "setext-two-lines"},
      {"# Größe ÉTÉ Ωμέγα\n", "größe-été-ωμέγα"},
      {"# 日本語 テキスト\n", "日本語-テキスト"},
      {"# ١٢٣ digits\n", "١٢٣-digits"},
      {"# e\xCC\x81 combining\n", "e\xCC\x81-combining"},
      {"# Party 🎉 time\n", "party--time"},
      {"# a&nbsp;b &amp; c\n", "a-b--c"},
      {"#   spaced   out   \n", "spaced---out"},
  };
  for (const Case &c : cases) EXPECT_EQ(ids(c.markdown), std::vector<std::string>{c.id}) << c.markdown;
}

TEST(HeadingIds, RepeatsAreNumberedWithoutTakingAnotherHeadingsId) {
  struct Case {
    const char *markdown;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"# A\n# A\n# A\n", {"a", "a-1", "a-2"}},
      // The heading whose text makes "a-1" keeps it, before or after.
      {"# A\n# A\n# A-1\n", {"a", "a-2", "a-1"}},
      {"# A-1\n# A\n# A\n", {"a-1", "a", "a-2"}},
      {"# A\n# A\n# A-1\n# A-1\n", {"a", "a-2", "a-1", "a-1-1"}},
      // Headings whose text leaves nothing: the empty id is never given.
      {"#\n# 🎉\n#\n", {"-1", "-2", "-3"}},
      {"# -1\n#\n", {"-1", "-2"}},
  };
  for (const Case &c : cases) EXPECT_EQ(ids(c.markdown), c.ids) << c.markdown;
}

TEST(HeadingIds, PrefixEscapingSafeModeAndXml) {
  EXPECT_EQ(ids("# A\n# A\n", "user-content-"),
            (std::vector<std::string>{"user-content-a", "user-content-a-1"}));
  // Ids are written in safe mode, escaped, before the source position.
  EXPECT_EQ(render("# A\n", RUVO_FORMAT_HTML, RUVO_OPT_SOURCEPOS, "x\"><script>"),
            "<h1 id=\"x&quot;&gt;&lt;script&gt;a\" data-sourcepos=\"1:1-1:3\">A</h1>\n");
  EXPECT_NE(render("# A b\n# A b\n", RUVO_FORMAT_XML, 0, "p-")
                .find("<heading level=\"1\" id=\"p-a-b-1\">"),
            std::string::npos);
  // Without the option no heading gets one.
  ruvo_node *doc = ruvo_parse_document("# A\n", 4, 0);
  char *html = ruvo_render_html(doc, 0, nullptr);
  EXPECT_STREQ(html, "<h1>A</h1>\n");
  free(html);
  ruvo_node_free(doc);
}

}  // namespace
