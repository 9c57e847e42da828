// Pipe-table timings: an ordinary table and the inputs whose naive handling
// is quadratic (a wide header over many short lines, header cells far from
// any pipe, many one-column delimiter rows under one paragraph). Each input
// is parsed and rendered as HTML at doubling sizes; time per byte should
// stay flat as the size grows.
//
//   table_bench [max_scale]    (default 4: sizes 1x, 2x, 4x)
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

std::string rep(const std::string &s, size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

struct row_pattern {
  const char *name;
  std::function<std::string(size_t)> make;
  size_t base;
};

double parse_and_render(const std::string &input) {
  auto start = std::chrono::steady_clock::now();
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension("table"));
  ruvo_parser_feed(parser, input.data(), input.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  free(ruvo_render_html(doc, RUVO_OPT_DEFAULT, ruvo_parser_get_syntax_extensions(parser)));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

}  // namespace

int main(int argc, char **argv) {
  size_t max_scale = argc > 1 ? strtoul(argv[1], nullptr, 10) : 4;
  core_extensions_ensure_registered();
  const row_pattern patterns[] = {
      {"ordinary table",
       [](size_t n) {
         return "| a | b | c |\n|:--|:-:|--:|\n" + rep("| one | *two* | `3` |\n", n);
       },
       100000},
      {"wide header, short lines",
       [](size_t n) {
         return "|" + rep("a|", n / 10) + "\n|" + rep("-|", n / 10) + "\n" + rep("x\n", n);
       },
       100000},
      {"header cells far from a pipe",
       [](size_t n) { return rep("x\n", n) + rep("-|", n - 1) + "-\n"; }, 15000},
      {"delimiter rows under a paragraph",
       [](size_t n) { return "a|b\n" + rep(":-\n", n); }, 100000},
  };
  for (const row_pattern &p : patterns) {
    printf("%s\n", p.name);
    for (size_t scale = 1; scale <= max_scale; scale *= 2) {
      std::string input = p.make(p.base * scale);
      double seconds = parse_and_render(input);
      printf("  %9zu bytes  %8.3f ms  %7.2f ns/byte\n", input.size(), seconds * 1e3,
             seconds * 1e9 / (double)input.size());
    }
  }
  return 0;
}
