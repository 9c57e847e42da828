// The tag filter in a program that takes its locale from the environment,
// under Turkish locales: there the C library's tolower maps 'I' to a dotless
// i, so a locale-dependent fold would let <SCRIPT> or <scrIpt> through. The
// locales are built with localedef in a temporary directory; the test is
// skipped (exit 77) where that cannot be done.
#include <ctype.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

constexpr int kSkipped = 77;
const char *const kNames[] = {"title",   "textarea", "style",    "xmp",      "iframe",
                              "noembed", "noframes", "script",   "plaintext"};

std::string render(const std::string &markdown) {
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_UNSAFE);
  ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension("tagfilter"));
  ruvo_parser_feed(parser, markdown.data(), markdown.size());
  ruvo_node *doc = ruvo_parser_finish(parser);
  char *html = ruvo_render_html(doc, RUVO_OPT_UNSAFE, ruvo_parser_get_syntax_extensions(parser));
  std::string out = html;
  free(html);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return out;
}

// Every upper/lower case spelling of every name, as a start and as an end
// tag, and the names with a Turkish dotted or dotless i (in UTF-8 and in
// ISO-8859-9) in place of an 'i', which name no HTML element and stay text;
// returns the number that pass as raw HTML.
int count_unfiltered() {
  int failures = 0;
  for (const char *name : kNames) {
    for (const char *turkish_i : {"\xC4\xB0", "\xC4\xB1", "\xDD", "\xFD"}) {
      std::string spelled = name;
      size_t at = spelled.find('i');
      if (at == std::string::npos) continue;
      spelled.replace(at, 1, turkish_i);
      std::string html = render("a <" + spelled + "> b\n");
      if (html != "<p>a &lt;" + spelled + "&gt; b</p>\n") {
        fprintf(stderr, "  <%s> passed: %s", spelled.c_str(), html.c_str());
        failures++;
      }
    }
  }
  for (const char *name : kNames) {
    size_t n = strlen(name);
    for (unsigned mask = 0; mask < 1u << n; mask++) {
      std::string spelled = name;
      for (size_t i = 0; i < n; i++)
        if (mask >> i & 1) spelled[i] = (char)(spelled[i] - 'a' + 'A');
      for (const char *slash : {"", "/"}) {
        std::string tag = std::string(slash) + spelled + ">";
        std::string html = render("a <" + tag + " b\n");
        if (html != "<p>a &lt;" + tag + " b</p>\n") {
          fprintf(stderr, "  <%s passed: %s", tag.c_str(), html.c_str());
          failures++;
        }
      }
    }
  }
  return failures;
}

}  // namespace

int main() {
  core_extensions_ensure_registered();
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error) /
                              ("ruvo-locales-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir, error);
  setenv("LOCPATH", dir.c_str(), 1);
  int failures = 0, tried = 0;
  for (const char *charmap : {"UTF-8", "ISO-8859-9"}) {
    std::string locale = std::string("tr_TR.") + charmap;
    std::string command = "localedef -i tr_TR -f " + std::string(charmap) + " '" +
                          (dir / locale).string() + "' >/dev/null 2>&1";
    // localedef exits 1 when it only warns; what counts is the locale it wrote.
    if (system(command.c_str()) == -1 || !std::filesystem::exists(dir / locale)) {
      printf("%s: cannot be built with localedef\n", locale.c_str());
      continue;
    }
    setenv("LC_ALL", locale.c_str(), 1);
    if (!setlocale(LC_ALL, "") || tolower('I') == 'i') {
      printf("%s: not in effect\n", locale.c_str());
      continue;
    }
    tried++;
    int unfiltered = count_unfiltered();
    printf("%s: %d tag spellings passed the filter\n", locale.c_str(), unfiltered);
    failures += unfiltered;
    setlocale(LC_ALL, "C");
  }
  std::filesystem::remove_all(dir, error);
  if (!tried) {
    printf("skipped: no Turkish locale could be made\n");
    return kSkipped;
  }
  return failures ? 1 : 0;
}
