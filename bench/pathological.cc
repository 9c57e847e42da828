// Hostile inputs: for each pattern, doubling its size must at most double
// the work of parsing and writing every output format (HTML also through
// the raw HTML allowlist), and the output of
// each format (checked with generous margins on CPU time, so the check is
// about growth, not about how fast this machine is).
//
// ruvo-pathological [NAME-SUBSTRING]   exits 1 when some pattern grows
// faster than linearly.
#include <time.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

struct input_pattern {
  const char *name;
  std::function<std::string(size_t)> make;
};

std::string rep(const std::string &s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<input_pattern> patterns() {
  return {
      {"block quotes '>' x n", [](size_t n) { return rep(">", n) + " a\n"; }},
      {"list items '- ' x n", [](size_t n) { return rep("- ", n) + "a\n"; }},
      {"quote lists '> - ' x n", [](size_t n) { return rep("> - ", n) + "a\n"; }},
      // Lines that continue a paragraph deep in containers without their
      // markers.
      {"'- ' x n, n lazy lines", [](size_t n) { return rep("- ", n) + "a\n" + rep("b\n", n); }},
      {"'> ' x n, n lazy lines", [](size_t n) { return rep("> ", n) + "a\n" + rep("b\n", n); }},
      {"'> 1. ' x n, n lazy lines",
       [](size_t n) { return rep("> 1. ", n) + "a\n" + rep("*b* `c`\n", n); }},
      {"open brackets '[' x n", [](size_t n) { return rep("[", n); }},
      {"nested brackets", [](size_t n) { return rep("[", n) + "a" + rep("]", n); }},
      {"']([' LF x n", [](size_t n) { return rep("]([\n", n); }},
      {"'[a](<b' x n", [](size_t n) { return rep("[a](<b", n); }},
      {"'[ (](' x n", [](size_t n) { return rep("[ (](", n); }},
      {"'[*_a' x n", [](size_t n) { return rep("[*_a", n); }},
      {"'![[' x n", [](size_t n) { return rep("![[", n); }},
      {"'**_* ' x n", [](size_t n) { return rep("**_* ", n); }},
      {"'a***' x n", [](size_t n) { return rep("a***", n); }},
      {"'*a ' then 'a* '", [](size_t n) { return rep("*a ", n) + rep("a* ", n); }},
      {"backtick runs 1..k",
       [](size_t n) {
         std::string s;
         for (size_t k = 1; s.size() < n * 4; ++k) s += std::string(k, '`') + "a";
         return s;
       }},
      {"'``a' x n", [](size_t n) { return rep("``a", n); }},
      {"\"<a href='\" x n", [](size_t n) { return rep("<a href='", n); }},
      {"'<!--' x n", [](size_t n) { return rep("<!--", n); }},
      {"'<![CDATA[' x n", [](size_t n) { return rep("<![CDATA[", n); }},
      {"'<' x n", [](size_t n) { return rep("<", n); }},
      {"'&#' x n", [](size_t n) { return rep("&#", n); }},
      {"a megabyte line", [](size_t n) { return rep("abc def ", n) + "\n"; }},
      {"short lines", [](size_t n) { return rep("a\n", n); }},
      {"reference expansion",
       [](size_t n) { return "[x]: /" + std::string(10000, 'u') + "\n\n" + rep("[x] ", n); }},
      // Extensions.
      {"wide header, short rows",
       [](size_t n) { return rep("|a", 1000) + "|\n" + rep("|-", 1000) + "|\n" + rep("x\n", n); }},
      // Columns and rows both grow: the cells that short rows lack are
      // what has to stay bounded.
      {"header of n columns, n short rows",
       [](size_t n) { return rep("|a", n) + "|\n" + rep("|-", n) + "|\n" + rep("x\n", n); }},
      {"row of pipes", [](size_t n) { return "|a|\n|-|\n" + rep("|", n) + "\n"; }},
      {"many tables", [](size_t n) { return rep("|a|\n|-|\n|b|\n\n", n); }},
      {"quoted tables", [](size_t n) { return rep("> ", n) + "|a|\n" + rep("> ", n) + "|-|\n"; }},
      {"paragraph then delimiter row", [](size_t n) { return rep("x\n", n) + ":-\n"; }},
      {"delimiter rows after a row", [](size_t n) { return "a|b\n" + rep(":-\n", n); }},
      {"URL and ')' x n", [](size_t n) { return "http://a.b/" + rep(")", n); }},
      {"URL and '.' x n", [](size_t n) { return "www.a.b/" + rep(".", n); }},
      {"'a@' x n", [](size_t n) { return rep("a@", n); }},
      {"'www._' x n", [](size_t n) { return rep("www._", n); }},
      {"'http://' x n", [](size_t n) { return rep("http://", n); }},
      // In a paragraph: at the start of a line, three or more would open a
      // code fence.
      {"'~' x n", [](size_t n) { return "a" + rep("~", n); }},
      {"'~ ' x n", [](size_t n) { return rep("~ ", n); }},
      {"'~a' x n", [](size_t n) { return rep("~a", n); }},
      {"'[' then '~' x n", [](size_t n) { return "[" + rep("~", n); }},
      {"'~x~' x n", [](size_t n) { return rep("~x~", n); }},
      {"'***]*]*]*' x n", [](size_t n) { return rep("***]*]*]* ", n); }},
      {"'__b_*.*_' x n", [](size_t n) { return rep("__b_*.*_ ", n); }},
      {"'~>~www.<a[]' x n", [](size_t n) { return rep("~>~www.<a[]", n) + rep("~", 2 * n); }},
      // Heading ids: repeats, and repeats whose numbered ids other headings
      // take.
      {"'# x' LF x n", [](size_t n) { return rep("# x\n", n); }},
      {"'# a' x n, then '# a-1' .. '# a-n'",
       [](size_t n) {
         std::string s = rep("# a\n", n);
         for (size_t i = 1; i <= n; ++i) s += "# a-" + std::to_string(i) + "\n";
         return s;
       }},
      {"'- [ ] ' x n", [](size_t n) { return rep("- [ ] ", n) + "a\n"; }},
      {"'[^' x n", [](size_t n) { return rep("[^", n); }},
      {"'[^a]' x n, one long note",
       [](size_t n) { return rep("[^a]", n) + "\n\n[^a]: " + rep("long ", n) + "\n"; }},
      {"n notes, each refers to the next",
       [](size_t n) {
         std::string s = "x[^0]\n\n";
         for (size_t i = 0; i < n; ++i)
           s += "[^" + std::to_string(i) + "]: see[^" + std::to_string(i + 1) + "]\n";
         return s;
       }},
      {"a note referring to itself x n",
       [](size_t n) { return "x[^a]\n\n[^a]: " + rep("[^a]", n) + "\n"; }},
      {"notes in '> - ' x n", [](size_t n) { return "x[^a]\n\n" + rep("> - ", n) + "[^a]: b\n"; }},
      {"notes in '- ' x n, each line",
       [](size_t n) {
         std::string s = "x[^a]\n\n";
         for (size_t i = 0; i < n; ++i) s += rep("  ", i % 64) + "- [^a]: b\n";
         return s;
       }},
      {"n distinct labels",
       [](size_t n) {
         std::string refs, notes;
         for (size_t i = 0; i < n; ++i) {
           refs += "[^n" + std::to_string(i) + "] ";
           notes += "[^N" + std::to_string(i) + "]: " + std::to_string(i) + "\n";
         }
         return refs + "\n\n" + notes;
       }},
      // Raw HTML through the allowlist: elements left open across blocks and
      // pieces, and tags with many attributes.
      {"'<style>' blocks beside quoted ones",
       [](size_t n) { return rep("<div>\n<style>\n\n> <div>\n> <style>\n\n", n); }},
      {"'<div><script>' blocks, paragraphs",
       [](size_t n) { return rep("<div><script>\n\npara\n\n", n) + "<div></script>\n"; }},
      {"'a <script> ' x n", [](size_t n) { return rep("a <script> ", n); }},
      {"'<b' with n allowed attributes", [](size_t n) { return "<b " + rep("title=x id=y ", n) + ">"; }},
      {"'</scrip' x n in a block", [](size_t n) { return "<div><script>\n" + rep("</scrip", n); }},
      {"\"<a href='\" x n in a block", [](size_t n) { return "<div>\n" + rep("<a href='<b c=\"", n); }},
  };
}

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

const char *const kFormats[] = {"html",      "html --safe-html", "xml", "commonmark",
                                "plaintext", "latex",            "man"};
constexpr int kFormatCount = 7;

struct run_result {
  double seconds;
  size_t output[kFormatCount];
};

size_t take_length(char *s) {
  size_t n = strlen(s);
  free(s);
  return n;
}

run_result run_once(const std::string &input) {
  run_result best{1e300, {}};
  for (int i = 0; i < 3; ++i) {
    double t0 = cpu_seconds();
    ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
    for (const char *name :
         {"table", "strikethrough", "autolink", "tagfilter", "tasklist", "footnotes"})
      ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(name));
    ruvo_parser_feed(parser, input.data(), input.size());
    ruvo_node *doc = ruvo_parser_finish(parser);
    best.output[0] = take_length(
        ruvo_render_html(doc, RUVO_OPT_HEADING_IDS, ruvo_parser_get_syntax_extensions(parser)));
    best.output[1] = take_length(ruvo_render_html(doc, RUVO_OPT_SAFE_HTML, nullptr));
    best.output[2] = take_length(ruvo_render_xml(doc, RUVO_OPT_HEADING_IDS));
    // The CommonMark writer plans delimiters over runs of nodes; it must stay
    // linear too.
    best.output[3] = take_length(ruvo_render_commonmark(doc, 0, 0));
    best.output[4] = take_length(ruvo_render_plaintext(doc, 0, 0));
    best.output[5] = take_length(ruvo_render_latex(doc, 0, 0));
    best.output[6] = take_length(ruvo_render_man(doc, 0, 0));
    ruvo_node_free(doc);
    ruvo_parser_free(parser);
    best.seconds = std::min(best.seconds, cpu_seconds() - t0);
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
#ifdef __GLIBC__
  // Freed memory stays with the process: otherwise large inputs get fresh
  // pages from the kernel on every run while small ones reuse the heap, and
  // the page faults, not the parser, set the ratio.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
#endif
  core_extensions_ensure_registered();
  const char *filter = argc > 1 ? argv[1] : nullptr;
  int failures = 0, checked = 0;
  for (const input_pattern &p : patterns()) {
    if (filter && !strstr(p.name, filter)) continue;
    ++checked;
    // Grow n until one run takes long enough to measure, then compare n
    // with 4n: linear work gives about 4x, quadratic about 16x. A busy
    // machine can inflate one measurement, so a pattern fails only when
    // every one of several attempts grows too fast.
    size_t n = 1000;
    run_result small = run_once(p.make(n));
    while (small.seconds < 0.03 && n < (size_t)1 << 22) {
      n *= 2;
      small = run_once(p.make(n));
    }
    double time_ratio = 0, out_ratio = 0;
    const char *widest = kFormats[0];  // the format whose output grew most
    bool ok = false;
    for (int attempt = 0; attempt < 4 && !ok; ++attempt) {
      if (attempt) small = run_once(p.make(n));
      run_result large = run_once(p.make(n * 4));
      time_ratio = large.seconds / std::max(small.seconds, 1e-9);
      out_ratio = 0;
      for (int f = 0; f < kFormatCount; ++f) {
        double r = (double)large.output[f] / std::max<size_t>(small.output[f], 1);
        if (r > out_ratio) {
          out_ratio = r;
          widest = kFormats[f];
        }
      }
      // A pattern that stays this cheap at the largest size cannot be
      // quadratic there, and its timings are mostly page-fault noise.
      ok = (time_ratio < 8.0 || large.seconds < 0.1) && out_ratio < 5.0;
    }
    printf("%-32s n=%-8zu time x%-6.2f output x%-6.2f (%s) %s\n", p.name, n, time_ratio,
           out_ratio, widest, ok ? "ok" : "SUPERLINEAR");
    if (!ok) ++failures;
  }
  printf("%d passed, %d failed\n", checked - failures, failures);
  return failures ? 1 : 0;
}
