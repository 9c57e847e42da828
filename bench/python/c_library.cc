// ruvo-bench-files ROUNDS THREADS < PATHS
//
// The C library's side of bench/python/bench.py: reads the files named on
// standard input (one path a line), then converts each to HTML as
// ruvo_oxa.extended does (a parser with every registered extension, parse,
// render, free), one warm-up round and ROUNDS timed rounds. Prints the median
// seconds of a round in one thread by wall clock and by the thread's CPU
// time, then the median wall-clock seconds of a round shared by THREADS
// threads (each takes the next file, largest first, when it is done with its
// last, as a thread pool does).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

using Texts = std::vector<const std::string *>;

double seconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::vector<ruvo_syntax_extension *> every_extension() {
  std::vector<ruvo_syntax_extension *> out;
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  ruvo_llist *all = ruvo_list_syntax_extensions(mem);
  for (ruvo_llist *l = all; l; l = l->next) out.push_back((ruvo_syntax_extension *)l->data);
  ruvo_llist_free(mem, all);
  return out;
}

void convert(const std::string &text, const std::vector<ruvo_syntax_extension *> &extensions) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (ruvo_syntax_extension *ext : extensions) ruvo_parser_attach_syntax_extension(parser, ext);
  ruvo_parser_feed(parser, text.data(), text.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  free(ruvo_render_html(doc, RUVO_OPT_DEFAULT, ruvo_parser_get_syntax_extensions(parser)));
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
}

// Converts every text on `count` threads, each taking the next one.
void convert_on_threads(const Texts &texts, int count,
                        const std::vector<ruvo_syntax_extension *> &extensions) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < texts.size();)
      convert(*texts[i], extensions);
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < count; ++t) pool.emplace_back(work);
  for (std::thread &t : pool) t.join();
}

// Median (wall, cpu) of `rounds` runs of `run` after a warm-up.
std::pair<double, double> timed(int rounds, const std::function<void()> &run) {
  std::vector<double> wall, cpu;
  for (int r = 0; r <= rounds; ++r) {
    double w = seconds(CLOCK_MONOTONIC), c = seconds(CLOCK_THREAD_CPUTIME_ID);
    run();
    if (r == 0) continue;
    wall.push_back(seconds(CLOCK_MONOTONIC) - w);
    cpu.push_back(seconds(CLOCK_THREAD_CPUTIME_ID) - c);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = argc > 2 ? atoi(argv[1]) : 0;
  int threads = argc > 2 ? atoi(argv[2]) : 0;
  if (rounds < 1 || threads < 1) {
    fprintf(stderr, "usage: ruvo-bench-files ROUNDS THREADS < PATHS\n");
    return 1;
  }
  core_extensions_ensure_registered();
  const std::vector<ruvo_syntax_extension *> extensions = every_extension();

  std::vector<std::string> texts;
  for (std::string path; std::getline(std::cin, path);) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    std::ostringstream s;
    s << in.rdbuf();
    texts.push_back(s.str());
  }

  Texts all;
  for (const std::string &t : texts) all.push_back(&t);
  std::sort(all.begin(), all.end(), [](auto *a, auto *b) { return a->size() > b->size(); });
  auto one = timed(rounds, [&] {
    for (const std::string *t : all) convert(*t, extensions);
  });
  auto many = timed(rounds, [&] { convert_on_threads(all, threads, extensions); });
  printf("%.6f %.6f\n%.6f\n", one.first, one.second, many.first);
  return 0;
}
