// ruvo-bench FILE|--tables|--links [--rounds N] [--parts]
//
// Default mode: times ruvo-oxa (parse + HTML render, table, strikethrough,
// autolink and tagfilter attached) and md4c (md_html with tables,
// strikethrough and permissive URL/www/e-mail autolinks) on the same input,
// alternating, after a warm-up, and prints the median MB/s of each, their
// ratio and the peak resident memory of one run of each (measured in a
// forked child). --parts times parse only, render only and every output
// format of ruvo-oxa.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "inputs.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

#ifdef RUVO_BENCH_MD4C
#include <md4c-html.h>
#endif

namespace {

const char *kExtensions[] = {"table", "strikethrough", "autolink", "tagfilter"};

ruvo_node *parse(const std::string &input) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const char *name : kExtensions)
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(parser, input.data(), input.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  ruvo_parser_free(parser);
  return doc;
}

size_t ruvo_html(const std::string &input) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const char *name : kExtensions)
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(parser, input.data(), input.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  char *html = ruvo_render_html(doc, RUVO_OPT_DEFAULT, ruvo_parser_get_syntax_extensions(parser));
  size_t n = strlen(html);
  free(html);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return n;
}

#ifdef RUVO_BENCH_MD4C
void md4c_sink(const MD_CHAR *text, MD_SIZE size, void *userdata) {
  ((std::string *)userdata)->append(text, size);
}

size_t md4c_html(const std::string &input) {
  std::string out;
  out.reserve(input.size() + input.size() / 4);
  md_html(input.data(), (MD_SIZE)input.size(), md4c_sink, &out,
          MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEURLAUTOLINKS |
              MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS,
          0);
  return out.size();
}
#endif

double seconds(const std::function<void()> &f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long rss_kb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + strlen(field));
  return 0;
}

// Peak resident memory added by one run of `f`, in a forked child so that
// runs do not share a high-water mark.
long peak_kb(const std::function<void()> &f) {
  fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    long before = rss_kb("VmRSS:");
    f();
    long grown = rss_kb("VmHWM:") - before;
    if (write(fds[1], &grown, sizeof grown) != (ssize_t)sizeof grown) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long grown = -1;
  if (read(fds[0], &grown, sizeof grown) != (ssize_t)sizeof grown) grown = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return grown;
}

void report(const char *name, double secs, size_t bytes) {
  printf("  %-22s %9.1f MB/s\n", name, bytes / secs / 1e6);
}

int run_parts(const std::string &input, int rounds) {
  struct Format {
    const char *name;
    std::function<char *(ruvo_node *)> render;
  };
  ruvo_node *doc = parse(input);
  std::vector<Format> formats = {
      {"render html", [](ruvo_node *d) { return ruvo_render_html(d, 0, nullptr); }},
      {"render xml", [](ruvo_node *d) { return ruvo_render_xml(d, 0); }},
      {"render commonmark", [](ruvo_node *d) { return ruvo_render_commonmark(d, 0, 0); }},
      {"render plaintext", [](ruvo_node *d) { return ruvo_render_plaintext(d, 0, 0); }},
      {"render latex", [](ruvo_node *d) { return ruvo_render_latex(d, 0, 0); }},
      {"render man", [](ruvo_node *d) { return ruvo_render_man(d, 0, 0); }},
  };
  std::vector<double> t;
  for (int r = 0; r < rounds; ++r) t.push_back(seconds([&] { ruvo_node_free(parse(input)); }));
  report("parse (+free)", median(t), input.size());
  for (const Format &f : formats) {
    t.clear();
    for (int r = 0; r < rounds; ++r) t.push_back(seconds([&] { free(f.render(doc)); }));
    report(f.name, median(t), input.size());
  }
  ruvo_node_free(doc);
  return 0;
}

int run_compare(const std::string &input, int rounds) {
  ruvo_html(input);  // warm-up
  std::vector<double> ours;
#ifdef RUVO_BENCH_MD4C
  md4c_html(input);
  std::vector<double> theirs;
#endif
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(seconds([&] { ruvo_html(input); }));
#ifdef RUVO_BENCH_MD4C
    theirs.push_back(seconds([&] { md4c_html(input); }));
#endif
  }
  double mb = input.size() / 1e6;
  printf("input: %.2f MB, %d rounds (median)\n", mb, rounds);
  printf("  ruvo-oxa  %9.1f MB/s  peak +%ld KiB\n", mb / median(ours),
         peak_kb([&] { ruvo_html(input); }));
#ifdef RUVO_BENCH_MD4C
  printf("  md4c      %9.1f MB/s  peak +%ld KiB\n", mb / median(theirs),
         peak_kb([&] { md4c_html(input); }));
  printf("  ratio ruvo-oxa / md4c: %.2f\n", median(theirs) / median(ours));
#else
  printf("  (md4c not found at build time: no comparison)\n");
#endif
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string input;
  int rounds = 9;
  bool parts = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, atoi(argv[++i]));
    } else if (a == "--parts") {
      parts = true;
    } else if (a == "--tables") {
      input = ruvo_bench::table_heavy(8 << 20);
    } else if (a == "--links") {
      input = ruvo_bench::link_heavy(8 << 20);
    } else {
      std::ifstream in(a, std::ios::binary);
      if (!in) {
        fprintf(stderr, "ruvo-bench: cannot read %s\n", a.c_str());
        return 1;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      input = ss.str();
    }
  }
  if (input.empty()) {
    fprintf(stderr, "usage: ruvo-bench FILE|--tables|--links [--rounds N] [--parts]\n");
    return 1;
  }
  core_extensions_ensure_registered();
  return parts ? run_parts(input, rounds) : run_compare(input, rounds);
}
