// Helpers that many tests use.
#ifndef RUVO_TESTS_TEST_SUPPORT_H
#define RUVO_TESTS_TEST_SUPPORT_H

#include <stdlib.h>

#include <string>
#include <vector>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

// The text that a render call returned, which it frees; "(null)" when the
// call returned none.
inline std::string take(char *text) {
  std::string out = text ? text : "(null)";
  free(text);
  return out;
}

// A parser with the named extensions attached, or none when one is unknown.
inline ruvo_parser *parser_with(const std::vector<const char *> &names,
                                int options = RUVO_OPT_DEFAULT) {
  ruvo_parser *parser = ruvo_parser_new(options);
  for (const char *name : names) {
    ruvo_syntax_extension *ext = ruvo_find_syntax_extension(name);
    if (!ext || !ruvo_parser_attach_syntax_extension(parser, ext)) {
      ruvo_parser_free(parser);
      return nullptr;
    }
  }
  return parser;
}

// A document parsed with the named extensions, freed with its parser.
struct parsed_doc {
  ruvo_parser *parser;
  ruvo_node *root;

  parsed_doc(const std::string &markdown, const std::vector<const char *> &names,
             int options = RUVO_OPT_DEFAULT)
      : parser(parser_with(names, options)) {
    ruvo_parser_feed(parser, markdown.data(), markdown.size());
    root = ruvo_parser_finish(parser);
  }
  ~parsed_doc() {
    ruvo_node_free(root);
    ruvo_parser_free(parser);
  }
  parsed_doc(const parsed_doc &) = delete;
  parsed_doc &operator=(const parsed_doc &) = delete;

  std::string html(int options = RUVO_OPT_DEFAULT) const {
    return take(ruvo_render_html(root, options, ruvo_parser_get_syntax_extensions(parser)));
  }
  std::string commonmark(int width = 0) const {
    return take(ruvo_render_commonmark(root, RUVO_OPT_DEFAULT, width));
  }
};

// Empty when the CommonMark output of `markdown`, written at `width`, reads
// back as the same HTML with the same extensions; else what differs. Wrapping
// moves line ends, so with a width they count as spaces.
inline std::string commonmark_round_trip_fault(const std::string &markdown,
                                               const std::vector<const char *> &names,
                                               int width) {
  parsed_doc doc(markdown, names);
  std::string written = doc.commonmark(width);
  parsed_doc again(written, names);
  std::string expected = doc.html(), actual = again.html();
  if (width)
    for (std::string *html : {&expected, &actual})
      for (char &c : *html)
        if (c == '\n') c = ' ';
  if (actual == expected) return "";
  return "written as:\n" + written + "--- reads back as:\n" + actual + "--- not:\n" + expected;
}

#endif
