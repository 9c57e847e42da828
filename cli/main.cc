// ruvo-oxa: converts Markdown from files or standard input into HTML, XML,
// CommonMark, plain text, LaTeX or man. Several files make one document.
// On any error nothing is written to the output and the exit status is 1.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

enum class format { html, xml, commonmark, plaintext, latex, man };

struct format_name {
  const char *name;
  format value;
};

constexpr format_name kFormats[] = {
    {"html", format::html},           {"xml", format::xml},     {"commonmark", format::commonmark},
    {"plaintext", format::plaintext}, {"latex", format::latex}, {"man", format::man},
};

struct flag_option {
  const char *name;
  int bit;
};

constexpr flag_option kFlags[] = {
    {"--sourcepos", RUVO_OPT_SOURCEPOS},
    {"--unsafe", RUVO_OPT_UNSAFE},
    {"--hardbreaks", RUVO_OPT_HARDBREAKS},
    {"--nobreaks", RUVO_OPT_NOBREAKS},
    {"--validate-utf8", RUVO_OPT_VALIDATE_UTF8},
};

// `files` and `output` point into argv, and nothing here frees the entries of `extensions`.
// `width` reaches only the CommonMark, plain text, LaTeX and man writers.
struct settings {
  std::vector<ruvo_syntax_extension *> extensions;
  std::vector<const char *> files;
  format to = format::html;
  int options = RUVO_OPT_DEFAULT;
  int width = 0;
  const char *output = nullptr;
  bool help = false;
  bool version = false;
  bool list_extensions = false;
};

int fail(const std::string &message) {
  fprintf(stderr, "ruvo-oxa: %s\n", message.c_str());
  return 1;
}

std::string registered_extensions(const char *separator) {
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  ruvo_llist *all = ruvo_list_syntax_extensions(mem);
  std::string names;
  for (ruvo_llist *l = all; l; l = l->next) {
    if (!names.empty()) names += separator;
    names += ruvo_syntax_extension_get_name((ruvo_syntax_extension *)l->data);
  }
  ruvo_llist_free(mem, all);
  return names;
}

std::string format_names() {
  std::string names;
  for (const format_name &f : kFormats) {
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

// Accepts decimal digits from 0 to INT_MAX and leaves *width alone otherwise. strtol by itself
// would take " 5", "+5" and "-5", and would read an empty text as 0, hence the test of the first
// character.
bool parse_width(const char *text, int *width) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char *end;
  long v = strtol(text, &end, 10);
  // Trailing text, as in "80x", leaves *end non-zero; errno catches values too large for long, and
  // the last test those that fit long but not int.
  if (*end || errno || v > INT_MAX) return false;
  *width = (int)v;
  return true;
}

// Fills `s` from the command line; returns 0, or 1 after reporting an error.
int parse_arguments(int argc, char **argv, settings *s) {
  bool operands_only = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    // A lone "-" counts as an operand and is later read as standard input; after "--" even "-e" is
    // a file name.
    if (operands_only || arg[0] != '-' || strcmp(arg, "-") == 0) {
      s->files.push_back(arg);
      continue;
    }
    if (strcmp(arg, "--") == 0) {
      operands_only = true;
      continue;
    }
    bool is_flag = false;
    for (const flag_option &f : kFlags) {
      if (strcmp(arg, f.name) == 0) {
        s->options |= f.bit;
        is_flag = true;
      }
    }
    if (is_flag) continue;
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      s->help = true;
      continue;
    }
    if (strcmp(arg, "--version") == 0) {
      s->version = true;
      continue;
    }
    if (strcmp(arg, "--list-extensions") == 0) {
      s->list_extensions = true;
      continue;
    }
    // Only --width also has an "=" form: "--width=80" becomes arg "--width" with value "80", so
    // both spellings share the last branch below.
    const char *value = nullptr;
    if (strncmp(arg, "--width=", 8) == 0) {
      value = arg + 8;
      arg = "--width";
    } else if (strcmp(arg, "-e") == 0 || strcmp(arg, "-t") == 0 || strcmp(arg, "-o") == 0 ||
               strcmp(arg, "--width") == 0) {
      if (i + 1 == argc) return fail(std::string("option '") + arg + "' needs an argument");
      value = argv[++i];
    } else {
      return fail(std::string("unknown option '") + arg + "' (see 'ruvo-oxa --help')");
    }

    // Anything else has returned or continued by now, so arg is -e, -t, -o or --width, and the
    // final branch needs no test for --width. Repeated -e options add up; for the others the last
    // one wins.
    if (strcmp(arg, "-e") == 0) {
      ruvo_syntax_extension *ext = ruvo_find_syntax_extension(value);
      if (!ext)
        return fail(std::string("unknown extension '") + value +
                    "'; registered: " + registered_extensions(", "));
      s->extensions.push_back(ext);
    } else if (strcmp(arg, "-t") == 0) {
      const format_name *found = nullptr;
      for (const format_name &f : kFormats)
        if (strcmp(value, f.name) == 0) found = &f;
      if (!found)
        return fail(std::string("unknown format '") + value + "'; valid: " + format_names());
      s->to = found->value;
    } else if (strcmp(arg, "-o") == 0) {
      s->output = value;
    } else if (!parse_width(value, &s->width)) {
      return fail(std::string("invalid width '") + value + "': expected a non-negative integer");
    }
  }
  return 0;
}

void print_help() {
  printf(
      "Usage: ruvo-oxa [OPTION]... [FILE]...\n"
      "Converts Markdown to HTML or another format. Reads standard input when no\n"
      "FILE is given (or for '-'); several files are read as one document.\n"
      "\n"
      "Options:\n"
      "  -e NAME            attach the extension NAME (may be repeated)\n"
      "  -t FORMAT          output format (default html):\n"
      "                     %s\n"
      "  -o FILE            write the output to FILE instead of standard output\n"
      "  --sourcepos        include source positions\n"
      "  --unsafe           pass raw HTML and dangerous URLs through to HTML\n"
      "  --hardbreaks       render soft line breaks as hard line breaks\n"
      "  --nobreaks         render soft line breaks as spaces\n"
      "  --validate-utf8    replace invalid UTF-8 in the input with U+FFFD\n"
      "  --width N          wrap text formats at N columns (default 0: no wrapping)\n"
      "  --list-extensions  list the available extensions and exit\n"
      "  -h, --help         show this help and exit\n"
      "  --version          show the version and exit\n"
      "\n"
      "Extensions: %s\n"
      "\n"
      "Exit status: 0 on success, 1 on any error (reported on standard error).\n",
      format_names().c_str(), registered_extensions(", ").c_str());
}

// Feeds the whole of `in` to the parser; returns false on a read error.
bool feed_stream(ruvo_parser *parser, FILE *in) {
  // Static storage keeps these 64 KiB off the stack. The parser gets the text piecewise, and a
  // piece may end inside a line or a UTF-8 sequence.
  static char buffer[1 << 16];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) ruvo_parser_feed(parser, buffer, n);
  return !ferror(in);
}

// Feeds the inputs in command-line order with nothing inserted between them, and stops at the
// first that fails; convert then drops the parser without rendering.
int read_inputs(ruvo_parser *parser, const settings &s) {
  if (s.files.empty()) {
    if (!feed_stream(parser, stdin))
      return fail(std::string("cannot read standard input: ") + strerror(errno));
    return 0;
  }
  for (const char *path : s.files) {
    if (strcmp(path, "-") == 0) {
      if (!feed_stream(parser, stdin))
        return fail(std::string("cannot read standard input: ") + strerror(errno));
      continue;
    }
    FILE *in = fopen(path, "rb");
    if (!in) return fail(std::string("cannot open '") + path + "': " + strerror(errno));
    bool ok = feed_stream(parser, in);
    // Saved before fclose, which may change errno.
    int err = errno;
    fclose(in);
    if (!ok) return fail(std::string("cannot read '") + path + "': " + strerror(err));
  }
  return 0;
}

// The output of the formats that are made whole before they are written.
char *render_text(ruvo_node *doc, const settings &s) {
  switch (s.to) {
    case format::xml:
      return ruvo_render_xml(doc, s.options);
    case format::commonmark:
      return ruvo_render_commonmark(doc, s.options, s.width);
    case format::plaintext:
      return ruvo_render_plaintext(doc, s.options, s.width);
    case format::latex:
      return ruvo_render_latex(doc, s.options, s.width);
    case format::man:
      return ruvo_render_man(doc, s.options, s.width);
    // write_output streams HTML and never asks for it here. It passes this function's result
    // straight to strlen, so a new format needs its own case above.
    case format::html:
      break;
  }
  return nullptr;
}

// Returns 0 when all bytes were accepted, else 1. write_output calls it directly and also hands it
// to ruvo_render_html_to as the sink.
int write_to_file(const char *data, size_t len, void *file) {
  return fwrite(data, 1, len, (FILE *)file) == len ? 0 : 1;
}

// HTML goes out as it is made, so that a large document's output is never
// held whole beside its tree.
int write_output(ruvo_parser *parser, ruvo_node *doc, const settings &s) {
  // Opening with "wb" empties an existing file, so this comes after all input has been read: a
  // missing input leaves the old output intact, and -o may even name one of the inputs.
  FILE *out = s.output ? fopen(s.output, "wb") : stdout;
  if (!out) return fail(std::string("cannot open '") + s.output + "': " + strerror(errno));
  bool ok;
  if (s.to == format::html) {
    ok = ruvo_render_html_to(doc, s.options, ruvo_parser_get_syntax_extensions(parser),
                             write_to_file, out) == 0;
  } else {
    char *text = render_text(doc, s);
    ok = write_to_file(text, strlen(text), out) == 0;
    free(text);
  }
  // fflush stands first in the condition so that it runs even after a failed write. Buffered bytes
  // may fail only here, and standard output is not closed below, so this is its last check.
  ok = fflush(out) == 0 && ok;
  int err = errno;
  // A file is closed even after a failure, but its close error counts only when nothing failed
  // before; otherwise err keeps the earlier value.
  if (s.output && fclose(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return 0;
  if (!s.output) return fail(std::string("cannot write standard output: ") + strerror(err));
  return fail(std::string("cannot write '") + s.output + "': " + strerror(err));
}

// Extensions are attached before any input is fed. The parser is freed last because write_output
// takes the extension list from it for HTML. When reading fails, no tree is requested and only the
// parser is freed.
int convert(const settings &s) {
  ruvo_parser *parser = ruvo_parser_new(s.options);
  for (ruvo_syntax_extension *ext : s.extensions) ruvo_parser_attach_syntax_extension(parser, ext);
  int status = read_inputs(parser, s);
  if (status == 0) {
    ruvo_node *doc = ruvo_parser_finish(parser);
    status = write_output(parser, doc, s);
    ruvo_node_free(doc);
  }
  ruvo_parser_free(parser);
  return status;
}

// When several of these switches are given, --help beats --version, which beats --list-extensions;
// none of them opens an input or output file.
int run(int argc, char **argv) {
  settings s;
  if (parse_arguments(argc, argv, &s) != 0) return 1;
  if (s.help) {
    print_help();
    return 0;
  }
  if (s.version) {
    printf("ruvo-oxa %s\n", ruvo_version_string());
    return 0;
  }
  if (s.list_extensions) {
    std::string names = registered_extensions("\n");
    if (!names.empty()) printf("%s\n", names.c_str());
    return 0;
  }
  return convert(s);
}

}  // namespace

// Registration comes first because parse_arguments looks extensions up by name. The plugins are
// released only after run has returned, when the parser, tree and settings are gone, so code
// inside run returns a status instead of calling exit.
int main(int argc, char **argv) {
  core_extensions_ensure_registered();
  int status = run(argc, argv);
  ruvo_release_plugins();
  return status;
}
