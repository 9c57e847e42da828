// ruvo-raw-html-tally FILE...
//
// Renders each file as HTML with RUVO_OPT_SAFE_HTML (table, strikethrough,
// autolink and tagfilter attached) and prints, per file and in total, how
// many pieces of raw HTML markup the allowlist filter passed (tags written
// again), escaped (tags written as text) and dropped (comments and the
// like, and the tags of elements left out with their content).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "render/html_allowlist.h"
#include "render/renderers.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  ruvo::raw_html_tally total{};
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string md = text.str();
    ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "autolink", "tagfilter"})
      ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
    ruvo_parser_feed(parser, md.data(), md.size());
    ruvo_node *doc = ruvo_parser_finish(parser);
    ruvo::raw_html_tally tally{};
    char *html = ruvo::render_html(doc, RUVO_OPT_SAFE_HTML, ruvo_parser_get_syntax_extensions(parser),
                                   nullptr, &tally);
    if (!html) {
      fprintf(stderr, "%s: %s: render failed\n", argv[0], argv[i]);
      return 1;
    }
    free(html);
    ruvo_node_free(doc);
    ruvo_parser_free(parser);
    printf("%s passed %lld escaped %lld dropped %lld\n", argv[i], (long long)tally.passed,
           (long long)tally.escaped, (long long)tally.dropped);
    total.passed += tally.passed;
    total.escaped += tally.escaped;
    total.dropped += tally.dropped;
  }
  printf("total passed %lld escaped %lld dropped %lld\n", (long long)total.passed,
         (long long)total.escaped, (long long)total.dropped);
  return 0;
}
