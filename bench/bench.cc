// ruvo-bench FILE|--tables|--links [--rounds N] [--parts] [--scale K] [--safe-html]
// ruvo-bench FILE --process [--rounds N]
// ruvo-bench --files DIR... [--rounds N]
// ruvo-bench --snippets DIR... [--rounds N]
// ruvo-bench --jobs N DIR... [--rounds N]
//
// Default mode: times ruvo-oxa (parse + HTML render, table, strikethrough,
// autolink and tagfilter attached) and md4c (md_html with tables,
// strikethrough and permissive URL/www/e-mail autolinks) on the same input,
// alternating, after a warm-up, and prints the median MB/s of each (by wall
// clock and by the CPU time of the timed thread), their ratios and the peak
// resident memory of one run of each, with the HTML kept in one string (as
// the timed runs keep it) and with it streamed to a sink that only counts
// it. Each peak is taken in a fresh process (this program run again), so
// that memory the timed runs left with the C library does not hide it.
// --parts times parse only, render only and every output format of
// ruvo-oxa. --scale K times ruvo-oxa on the input and on K copies of it,
// alternating, each run in a fresh process, and prints how many times
// longer the larger input takes. --safe-html times ruvo-oxa's HTML with and
// without RUVO_OPT_SAFE_HTML, parse and render and render alone. Beside the
// ratios it prints the minor page faults and system time of the median
// rounds, where the cost of fresh memory shows.
// --process runs the command line (-e for all four extensions, output to
// /dev/null) and md4c (this program again, md_html streamed to /dev/null) as
// fresh processes on FILE, in pairs whose order alternates, and prints the
// medians and the slowest run of each: wall, user and system time, minor
// faults and peak memory.
// --files converts every .md file under the folders in one process, each
// file its own document, ruvo-oxa and md4c in alternating rounds.
// --snippets does the same with about 11,000 comment-sized pieces of those
// files (200 to 2,000 bytes, cut at blank lines, taken evenly from all of
// them), where what each document costs before and after its text counts.
// --jobs N runs the command line on every .md file under the folders, each
// its own document written to a new output folder (--output-dir), with -j 1
// and with -j N, as fresh processes in pairs whose order alternates, and
// prints the medians (wall, user and system time) and how many times the
// throughput of -j 1 that -j N gets. The output folder is removed after each
// run, outside the timing.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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
constexpr size_t kSnippets = 11000;

// A parser with the four extensions that has parsed `input`.
ruvo_parser *parsed(const std::string &input, ruvo_node **doc) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  for (const char *name : kExtensions)
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
  ruvo_parser_feed(parser, input.data(), input.size());
  *doc = ruvo_parser_finish(parser);
  return parser;
}

ruvo_node *parse(const std::string &input) {
  ruvo_node *doc;
  ruvo_parser_free(parsed(input, &doc));
  return doc;
}

size_t ruvo_html(const std::string &input, int options = RUVO_OPT_DEFAULT) {
  ruvo_node *doc;
  ruvo_parser *parser = parsed(input, &doc);
  char *html = ruvo_render_html(doc, options, ruvo_parser_get_syntax_extensions(parser));
  size_t n = strlen(html);
  free(html);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return n;
}

int count_bytes(const char *, size_t len, void *total) {
  *(size_t *)total += len;
  return 0;
}

// ruvo_html with the output streamed and counted, not kept.
size_t ruvo_html_streamed(const std::string &input) {
  ruvo_node *doc;
  ruvo_parser *parser = parsed(input, &doc);
  size_t n = 0;
  ruvo_render_html_to(doc, RUVO_OPT_DEFAULT, ruvo_parser_get_syntax_extensions(parser),
                      count_bytes, &n);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return n;
}

#ifdef RUVO_BENCH_MD4C
void md4c_sink(const MD_CHAR *text, MD_SIZE size, void *userdata) {
  ((std::string *)userdata)->append(text, size);
}

void md4c_count(const MD_CHAR *, MD_SIZE size, void *total) { *(size_t *)total += size; }

const unsigned kMd4cFlags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH |
                            MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEWWWAUTOLINKS |
                            MD_FLAG_PERMISSIVEEMAILAUTOLINKS;

size_t md4c_html(const std::string &input) {
  std::string out;
  out.reserve(input.size() + input.size() / 4);
  md_html(input.data(), (MD_SIZE)input.size(), md4c_sink, &out, kMd4cFlags, 0);
  return out.size();
}

size_t md4c_html_streamed(const std::string &input) {
  size_t n = 0;
  md_html(input.data(), (MD_SIZE)input.size(), md4c_count, &n, kMd4cFlags, 0);
  return n;
}
#endif

double seconds(const std::function<void()> &f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Wall-clock and CPU time of rounds, kept apart: on a busy machine the CPU
// time of the timed thread (page faults included) varies far less.
double seconds_of(const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; }

struct timings {
  std::vector<double> wall, cpu, faults, sys;
  void run(const std::function<void()> &f) {
    rusage u0, u1;
    getrusage(RUSAGE_THREAD, &u0);
    double c0 = cpu_now();
    wall.push_back(seconds(f));
    cpu.push_back(cpu_now() - c0);
    getrusage(RUSAGE_THREAD, &u1);
    faults.push_back((double)(u1.ru_minflt - u0.ru_minflt));
    sys.push_back(seconds_of(u1.ru_stime) - seconds_of(u0.ru_stime));
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void print_kernel_share(const char *name, const timings &t) {
  printf("  %-9s %9.0f minor faults, %.3f s system time a round (medians)\n", name,
         median(t.faults), median(t.sys));
}

// The throughput of both engines on `mb` megabytes a round, their ratio and
// what the kernel took; md4c's figures only where the bench has it.
void print_rates(double mb, const timings &ours, const timings &theirs) {
  printf("            wall MB/s   CPU MB/s\n");
  printf("  ruvo-oxa  %9.1f  %9.1f\n", mb / median(ours.wall), mb / median(ours.cpu));
#ifdef RUVO_BENCH_MD4C
  printf("  md4c      %9.1f  %9.1f\n", mb / median(theirs.wall), mb / median(theirs.cpu));
  printf("  ratio ruvo-oxa / md4c: %.2f wall, %.2f CPU\n",
         median(theirs.wall) / median(ours.wall), median(theirs.cpu) / median(ours.cpu));
#else
  printf("  (md4c not found at build time: no comparison)\n");
#endif
  print_kernel_share("ruvo-oxa", ours);
#ifdef RUVO_BENCH_MD4C
  print_kernel_share("md4c", theirs);
#else
  (void)theirs;
#endif
}

long rss_kb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + strlen(field));
  return 0;
}

// The input as the command line names it, read into a string of its exact
// size.
bool load(const std::string &source, std::string *input) {
  if (source == "--tables") {
    *input = ruvo_bench::table_heavy(8 << 20);
  } else if (source == "--links") {
    *input = ruvo_bench::link_heavy(8 << 20);
  } else {
    FILE *f = fopen(source.c_str(), "rb");
    if (f == nullptr) return false;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    input->resize(size > 0 ? (size_t)size : 0);
    size_t got = input->empty() ? 0 : fread(&(*input)[0], 1, input->size(), f);
    fclose(f);
    if (got != input->size()) return false;
  }
  return true;
}

// Runs this program again with `args` and returns what it printed, or an
// empty string when it failed.
std::string run_child(const char *self, const std::vector<std::string> &args) {
  fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    std::vector<char *> argv = {(char *)self};
    for (const std::string &a : args) argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(self, argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

// Peak resident memory added by one run of `engine` on the input, in KiB,
// measured in a new process (see run_peak_child); -1 when that fails.
long peak_kb(const char *self, const std::string &source, const char *engine) {
  std::string out = run_child(self, {"--peak-child", engine, source});
  return out.empty() ? -1 : atol(out.c_str());
}

void report(const char *name, double secs, size_t bytes) {
  printf("  %-22s %9.1f MB/s\n", name, bytes / secs / 1e6);
}

int run_parts(const std::string &input, int rounds) {
  struct output_format {
    const char *name;
    std::function<char *(ruvo_node *)> render;
  };
  ruvo_node *doc = parse(input);
  std::vector<output_format> formats = {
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
  for (const output_format &f : formats) {
    t.clear();
    for (int r = 0; r < rounds; ++r) t.push_back(seconds([&] { free(f.render(doc)); }));
    report(f.name, median(t), input.size());
  }
  ruvo_node_free(doc);
  return 0;
}

// The peak with the output kept in one string, and with it streamed to a
// sink that only counts it.
void print_peak(const char *self, const std::string &source, const char *name,
                const std::string &engine, size_t input_bytes) {
  long kept = peak_kb(self, source, engine.c_str());
  long streamed = peak_kb(self, source, (engine + "-streamed").c_str());
  if (kept < 0 || streamed < 0) {
    printf("  %-9s peak: not measured\n", name);
    return;
  }
  printf("  %-9s peak +%ld KiB (%.1f x input) with the output kept, +%ld KiB (%.1f x input) "
         "streamed\n",
         name, kept, kept * 1024.0 / input_bytes, streamed, streamed * 1024.0 / input_bytes);
}

int run_compare(const char *self, const std::string &source, const std::string &input,
                int rounds) {
  ruvo_html(input);  // warm-up
  timings ours, theirs;
#ifdef RUVO_BENCH_MD4C
  md4c_html(input);
#endif
  for (int r = 0; r < rounds; ++r) {
    ours.run([&] { ruvo_html(input); });
#ifdef RUVO_BENCH_MD4C
    theirs.run([&] { md4c_html(input); });
#endif
  }
  double mb = input.size() / 1e6;
  printf("input: %.2f MB, %d rounds (median)\n", mb, rounds);
  print_rates(mb, ours, theirs);
  print_peak(self, source, "ruvo-oxa", "ruvo", input.size());
#ifdef RUVO_BENCH_MD4C
  print_peak(self, source, "md4c", "md4c", input.size());
#endif
  return 0;
}

// The default HTML against RUVO_OPT_SAFE_HTML, alternating: parse and
// render, then rendering one parsed document.
int run_safe_html(const std::string &input, int rounds) {
  ruvo_html(input, RUVO_OPT_SAFE_HTML);  // warm-up
  timings plain, safe, plain_render, safe_render;
  for (int r = 0; r < rounds; ++r) {
    plain.run([&] { ruvo_html(input); });
    safe.run([&] { ruvo_html(input, RUVO_OPT_SAFE_HTML); });
  }
  ruvo_node *doc;
  ruvo_parser *parser = parsed(input, &doc);
  ruvo_llist *extensions = ruvo_parser_get_syntax_extensions(parser);
  for (int r = 0; r < rounds; ++r) {
    plain_render.run([&] { free(ruvo_render_html(doc, RUVO_OPT_DEFAULT, extensions)); });
    safe_render.run([&] { free(ruvo_render_html(doc, RUVO_OPT_SAFE_HTML, extensions)); });
  }
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  double mb = input.size() / 1e6;
  printf("input: %.2f MB, %d rounds (median)\n", mb, rounds);
  printf("                         wall MB/s   CPU MB/s\n");
  const struct {
    const char *name;
    const timings &t;
  } rows[] = {{"parse+render default", plain},
              {"parse+render safe-html", safe},
              {"render default", plain_render},
              {"render safe-html", safe_render}};
  for (const auto &row : rows)
    printf("  %-22s %9.1f  %9.1f\n", row.name, mb / median(row.t.wall), mb / median(row.t.cpu));
  printf("  time safe-html / default: parse+render %.3f wall, %.3f CPU; render %.3f wall, "
         "%.3f CPU\n",
         median(safe.wall) / median(plain.wall), median(safe.cpu) / median(plain.cpu),
         median(safe_render.wall) / median(plain_render.wall),
         median(safe_render.cpu) / median(plain_render.cpu));
  return 0;
}

// One ruvo-oxa run on `copies` copies of the input in a new process, so that
// every run starts from the same state: memory that an earlier, larger run
// left with the C library would spare a later one its page faults.
bool scale_run(const char *self, const std::string &source, int copies, double *wall,
               double *cpu) {
  std::string out = run_child(self, {"--scale-child", std::to_string(copies), source});
  return sscanf(out.c_str(), "%lf %lf", wall, cpu) == 2;
}

int run_scale(const char *self, const std::string &source, const std::string &input, int copies,
              int rounds) {
  timings small_runs, large_runs;
  for (int r = 0; r < rounds; ++r) {
    double wall, cpu;
    if (!scale_run(self, source, 1, &wall, &cpu)) return 1;
    small_runs.wall.push_back(wall);
    small_runs.cpu.push_back(cpu);
    if (!scale_run(self, source, copies, &wall, &cpu)) return 1;
    large_runs.wall.push_back(wall);
    large_runs.cpu.push_back(cpu);
  }
  double mb = input.size() / 1e6;
  printf("input: %.2f MB and %d copies, %d rounds (median), each run in a new process\n", mb,
         copies, rounds);
  printf("  ruvo-oxa x1  %9.1f MB/s wall %9.1f MB/s CPU\n", mb / median(small_runs.wall),
         mb / median(small_runs.cpu));
  printf("  ruvo-oxa x%-2d %9.1f MB/s wall %9.1f MB/s CPU\n", copies,
         mb * copies / median(large_runs.wall), mb * copies / median(large_runs.cpu));
  printf("  time x%d / time x1: %.2f wall, %.2f CPU\n", copies,
         median(large_runs.wall) / median(small_runs.wall),
         median(large_runs.cpu) / median(small_runs.cpu));
  return 0;
}

int run_scale_child(const std::string &source, int copies) {
  std::string input;
  if (!load(source, &input)) return 1;
  std::string repeated;
  repeated.reserve(input.size() * (size_t)copies);
  for (int i = 0; i < copies; ++i) repeated += input;
  timings t;
  t.run([&] { ruvo_html(repeated); });
  printf("%.6f %.6f\n", t.wall[0], t.cpu[0]);
  return 0;
}

int run_peak_child(const std::string &source, const std::string &engine) {
  std::string input;
  if (!load(source, &input)) return 1;
  long before = rss_kb("VmRSS:");
  if (engine == "ruvo") {
    ruvo_html(input);
  } else if (engine == "ruvo-streamed") {
    ruvo_html_streamed(input);
#ifdef RUVO_BENCH_MD4C
  } else if (engine == "md4c") {
    md4c_html(input);
  } else if (engine == "md4c-streamed") {
    md4c_html_streamed(input);
#endif
  } else {
    return 1;
  }
  printf("%ld\n", rss_kb("VmHWM:") - before);
  return 0;
}

// One run of a program as a fresh process, its output to /dev/null.
struct process_run {
  double wall = 0, user = 0, sys = 0;
  long faults = 0, peak_kb = 0;
};

bool run_process(const std::vector<std::string> &args, process_run *r) {
  fflush(stdout);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage u;
  if (pid < 0 || wait4(pid, &status, 0, &u) != pid) return false;
  r->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r->user = seconds_of(u.ru_utime);
  r->sys = seconds_of(u.ru_stime);
  r->faults = u.ru_minflt;
  r->peak_kb = u.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct process_runs {
  std::vector<double> wall, user, sys, faults, peak;
  void add(const process_run &r) {
    wall.push_back(r.wall);
    user.push_back(r.user);
    sys.push_back(r.sys);
    faults.push_back((double)r.faults);
    peak.push_back((double)r.peak_kb);
  }
  void print(const char *name, size_t input_bytes) const {
    printf("  %-9s %7.3f s wall (slowest %.3f)  %.3f s user  %.3f s system (most %.3f)  "
           "%6.0f minor faults  peak %.1f x input\n",
           name, median(wall), *std::max_element(wall.begin(), wall.end()), median(user),
           median(sys), *std::max_element(sys.begin(), sys.end()), median(faults),
           median(peak) * 1024 / input_bytes);
  }
};

#ifdef RUVO_BENCH_MD4C
void md4c_write(const MD_CHAR *text, MD_SIZE size, void *out) { fwrite(text, 1, size, (FILE *)out); }

// The md4c side of --process: the file read whole, as its own command line
// reads it, and the HTML streamed to standard output.
int run_md4c_process(const std::string &source) {
  std::string input;
  if (!load(source, &input)) return 1;
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  return md_html(input.data(), (MD_SIZE)input.size(), md4c_write, stdout, kMd4cFlags, 0) == 0 &&
                 fflush(stdout) == 0
             ? 0
             : 1;
}
#endif

int run_process_compare(const char *self, const std::string &source, size_t input_bytes,
                        int rounds) {
#ifdef RUVO_BENCH_MD4C
  std::vector<std::string> ours = {RUVO_BENCH_CLI};
  for (const char *name : kExtensions) {
    ours.push_back("-e");
    ours.push_back(name);
  }
  ours.push_back(source);
  const std::vector<std::string> theirs = {self, "--md4c-process", source};
  process_runs a, b;
  std::vector<double> paired;
  process_run ra, rb;
  if (!run_process(ours, &ra) || !run_process(theirs, &rb)) {  // warm-up
    fprintf(stderr, "ruvo-bench: a process failed\n");
    return 1;
  }
  for (int r = 0; r < rounds; ++r) {
    bool ok = r % 2 ? run_process(theirs, &rb) && run_process(ours, &ra)
                    : run_process(ours, &ra) && run_process(theirs, &rb);
    if (!ok) {
      fprintf(stderr, "ruvo-bench: a process failed\n");
      return 1;
    }
    a.add(ra);
    b.add(rb);
    paired.push_back(ra.wall / rb.wall);
  }
  printf("input: %.2f MB, %d pairs of fresh processes (medians)\n", input_bytes / 1e6, rounds);
  a.print("ruvo-oxa", input_bytes);
  b.print("md4c", input_bytes);
  printf("  time ruvo-oxa / md4c: %.2f (medians), %.2f (median of the pairs), slowest %.2f\n",
         median(a.wall) / median(b.wall), median(paired),
         *std::max_element(a.wall.begin(), a.wall.end()) /
             *std::max_element(b.wall.begin(), b.wall.end()));
  return 0;
#else
  fprintf(stderr, "ruvo-bench: md4c not found at build time: no comparison\n");
  return 1;
#endif
}

// Every .md file under `folder`, by a walk that keeps its own stack.
void collect_markdown(const std::string &folder, std::vector<std::string> *paths) {
  std::vector<std::string> pending = {folder};
  while (!pending.empty()) {
    std::string dir = pending.back();
    pending.pop_back();
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) continue;
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = dir + "/" + name;
      struct stat st;
      if (stat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode))
        pending.push_back(path);
      else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0)
        paths->push_back(path);
    }
    closedir(d);
  }
  std::sort(paths->begin(), paths->end());
}

// Every .md file under the folders, sorted; false when there is none.
bool markdown_paths(const std::vector<std::string> &folders, std::vector<std::string> *paths) {
  for (const std::string &f : folders) collect_markdown(f, paths);
  if (paths->empty()) fprintf(stderr, "ruvo-bench: no .md files found\n");
  return !paths->empty();
}

// Every .md file under the folders, each read whole; false when one cannot
// be read or there is none.
bool load_files(const std::vector<std::string> &folders, std::vector<std::string> *inputs) {
  std::vector<std::string> paths;
  if (!markdown_paths(folders, &paths)) return false;
  inputs->resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!load(paths[i], &(*inputs)[i])) {
      fprintf(stderr, "ruvo-bench: cannot read %s\n", paths[i].c_str());
      return false;
    }
  }
  return true;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  return remove(path);
}

// The command line with -j 1 against -j `jobs` over the files, each run
// writing into a folder of its own that it makes.
int run_jobs_compare(const std::vector<std::string> &folders, int jobs, int rounds) {
  std::vector<std::string> paths;
  if (!markdown_paths(folders, &paths)) return 1;
  size_t bytes = 0;
  for (const std::string &p : paths) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0) bytes += (size_t)st.st_size;
  }
  const char *tmp = getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/ruvo-bench-jobs.XXXXXX";
  if (mkdtemp(base.data()) == nullptr) {
    fprintf(stderr, "ruvo-bench: cannot make a folder in %s\n", tmp && *tmp ? tmp : "/tmp");
    return 1;
  }
  const std::string out = base + "/out";
  auto command = [&](int j) {
    std::vector<std::string> args = {RUVO_BENCH_CLI};
    for (const char *name : kExtensions) {
      args.push_back("-e");
      args.push_back(name);
    }
    args.insert(args.end(), {"-j", std::to_string(j), "--output-dir", out});
    args.insert(args.end(), paths.begin(), paths.end());
    return args;
  };
  const std::vector<std::string> one = command(1), many = command(jobs);
  auto run = [&](const std::vector<std::string> &args, process_run *r) {
    bool ok = run_process(args, r);
    nftw(out.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return ok;
  };
  process_runs a, b;
  std::vector<double> paired;
  process_run ra, rb;
  bool ok = run(one, &ra) && run(many, &rb);  // warm-up
  for (int r = 0; ok && r < rounds; ++r) {
    ok = r % 2 ? run(many, &rb) && run(one, &ra) : run(one, &ra) && run(many, &rb);
    a.add(ra);
    b.add(rb);
    paired.push_back(ra.wall / rb.wall);
  }
  rmdir(base.c_str());
  if (!ok) {
    fprintf(stderr, "ruvo-bench: a process failed\n");
    return 1;
  }
  printf("%zu files, %.2f MB, each its own document, %d pairs of fresh processes (medians)\n",
         paths.size(), bytes / 1e6, rounds);
  auto print = [&](int j, const process_runs &p) {
    printf("  -j %-3d %7.3f s wall (slowest %.3f)  %.3f s user  %.3f s system  %6.0f minor faults\n",
           j, median(p.wall), *std::max_element(p.wall.begin(), p.wall.end()), median(p.user),
           median(p.sys), median(p.faults));
  };
  print(1, a);
  print(jobs, b);
  printf("  throughput -j %d / -j 1: %.2f (medians), %.2f (median of the pairs)\n", jobs,
         median(a.wall) / median(b.wall), median(paired));
  return 0;
}

// Converts the inputs one by one in one process, each its own document,
// ruvo-oxa and md4c in alternating rounds.
int run_documents(const std::vector<std::string> &inputs, const char *what, int rounds) {
  size_t bytes = 0;
  for (const std::string &in : inputs) bytes += in.size();
  auto ours_round = [&] {
    for (const std::string &in : inputs) ruvo_html(in);
  };
  ours_round();  // warm-up
  timings ours, theirs;
#ifdef RUVO_BENCH_MD4C
  auto theirs_round = [&] {
    for (const std::string &in : inputs) md4c_html(in);
  };
  theirs_round();
#endif
  for (int r = 0; r < rounds; ++r) {
    ours.run(ours_round);
#ifdef RUVO_BENCH_MD4C
    theirs.run(theirs_round);
#endif
  }
  double mb = bytes / 1e6;
  printf("%zu %s, %.2f MB, each its own document, %d rounds (median)\n", inputs.size(), what, mb,
         rounds);
  print_rates(mb, ours, theirs);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  core_extensions_ensure_registered();
  if (argc == 4 && strcmp(argv[1], "--peak-child") == 0) return run_peak_child(argv[3], argv[2]);
  if (argc == 4 && strcmp(argv[1], "--scale-child") == 0)
    return run_scale_child(argv[3], atoi(argv[2]));
#ifdef RUVO_BENCH_MD4C
  if (argc == 3 && strcmp(argv[1], "--md4c-process") == 0) return run_md4c_process(argv[2]);
#endif
  std::string source;
  std::vector<std::string> folders;
  int rounds = 9;
  int scale = 0, jobs = 0;
  bool parts = false, process = false, files = false, snippets = false;
  bool safe_html = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (files && a.rfind("--", 0) != 0) {
      folders.push_back(a);
    } else if (a == "--files") {
      files = true;
    } else if (a == "--snippets") {
      files = snippets = true;
    } else if (a == "--jobs" && i + 1 < argc) {
      files = true;
      jobs = std::max(1, atoi(argv[++i]));
    } else if (a == "--process") {
      process = true;
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, atoi(argv[++i]));
    } else if (a == "--scale" && i + 1 < argc) {
      scale = std::max(2, atoi(argv[++i]));
    } else if (a == "--parts") {
      parts = true;
    } else if (a == "--safe-html") {
      safe_html = true;
    } else {
      source = a;
    }
  }
  if (files && !folders.empty()) {
    if (jobs) return run_jobs_compare(folders, jobs, rounds);
    std::vector<std::string> inputs;
    if (!load_files(folders, &inputs)) return 1;
    if (!snippets) return run_documents(inputs, "files", rounds);
    return run_documents(ruvo_bench::snippets(inputs, kSnippets), "snippets", rounds);
  }
  std::string input;
  if (source.empty() || !load(source, &input) || input.empty()) {
    if (!source.empty()) fprintf(stderr, "ruvo-bench: cannot read %s\n", source.c_str());
    fprintf(stderr,
            "usage: ruvo-bench FILE|--tables|--links [--rounds N] [--parts] [--scale K] "
            "[--safe-html]\n"
            "       ruvo-bench FILE --process [--rounds N]\n"
            "       ruvo-bench --files DIR... [--rounds N]\n"
            "       ruvo-bench --snippets DIR... [--rounds N]\n"
            "       ruvo-bench --jobs N DIR... [--rounds N]\n");
    return 1;
  }
  if (process) return run_process_compare("/proc/self/exe", source, input.size(), rounds);
  if (parts) return run_parts(input, rounds);
  if (safe_html) return run_safe_html(input, rounds);
  if (scale) return run_scale("/proc/self/exe", source, input, scale, rounds);
  return run_compare("/proc/self/exe", source, input, rounds);
}
