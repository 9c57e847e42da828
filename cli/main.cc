// ruvo-oxa: converts Markdown from files or standard input into HTML, XML,
// CommonMark, plain text, LaTeX or man. Several files make one document,
// or with --output-dir each their own, converted on several threads.
// On any error the exit status is 1 and a file named with -o is left as it
// was; standard output may have received part of the HTML, which is written
// as it is made.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "each_file.h"
#include "output_file.h"
#include "ruvo-oxa-extension.h"
#include "ruvo-oxa.h"
#include "ruvo-oxaextensions.h"

namespace {

// One row ties a -t name to the library's format and to the file extension that run hands to
// convert_each_file. format_names builds the lists in the help and in error messages from these
// rows, but print_help spells out the extensions by hand, so a new row needs that text changed
// too.
struct format_name {
  const char *name;
  ruvo_format value;
  const char *extension;  // of the files --output-dir writes
};

// The default of settings::to needs a row here as well, or run would find no extension for it.
constexpr format_name kFormats[] = {
    {"html", RUVO_FORMAT_HTML, ".html"},
    {"xml", RUVO_FORMAT_XML, ".xml"},
    {"commonmark", RUVO_FORMAT_COMMONMARK, ".md"},
    {"plaintext", RUVO_FORMAT_PLAINTEXT, ".txt"},
    {"latex", RUVO_FORMAT_LATEX, ".tex"},
    {"man", RUVO_FORMAT_MAN, ".1"},
};

struct flag_option {
  const char *name;
  int bit;
};

// Matched against the whole argument, so --unsafe=1 is an unknown option. The bits are or-ed
// together and no flag takes one back: given both --hardbreaks and --nobreaks, the library gets
// both. The --heading-ids row covers the bare form; parse_arguments handles the one with a prefix.
constexpr flag_option kFlags[] = {
    {"--sourcepos", RUVO_OPT_SOURCEPOS},
    {"--unsafe", RUVO_OPT_UNSAFE},
    {"--hardbreaks", RUVO_OPT_HARDBREAKS},
    {"--nobreaks", RUVO_OPT_NOBREAKS},
    {"--validate-utf8", RUVO_OPT_VALIDATE_UTF8},
    {"--standalone", RUVO_OPT_STANDALONE},
    {"--heading-ids", RUVO_OPT_HEADING_IDS},
    {"--escape-html", RUVO_OPT_ESCAPE_HTML},
    {"--safe-html", RUVO_OPT_SAFE_HTML},
};

// The strings are borrowed, from argv or from convert_each_file, so a copy shares them and must
// not outlive them. Under --output-dir run makes such a copy for each conversion.
struct settings {
  std::vector<ruvo_syntax_extension *> extensions;
  std::vector<const char *> files;
  ruvo_format to = RUVO_FORMAT_HTML;
  int options = RUVO_OPT_DEFAULT;
  int width = 0;
  const char *heading_id_prefix = nullptr;
  const char *output = nullptr;
  // With --output-dir, what lstat found at the output, looked up already
  // (null: nothing there).
  std::optional<const struct stat *> output_there;
  const char *title = nullptr;
  const char *output_dir = nullptr;
  unsigned jobs = 0;  // 0: one per core
  bool help = false;
  bool version = false;
  bool list_extensions = false;
};

// With --output-dir, the file the calling thread converts, for messages.
thread_local const char *current_input = nullptr;

// Returns 1 so that a caller can report an error and give the exit status in one statement. The
// file name is kept per thread, so files converted at the same time do not mix up their messages.
int fail(const std::string &message) {
  if (current_input)
    fprintf(stderr, "ruvo-oxa: %s: %s\n", current_input, message.c_str());
  else
    fprintf(stderr, "ruvo-oxa: %s\n", message.c_str());
  return 1;
}

// The names are copied into the string before the list goes back to the allocator it was made
// with. With nothing registered the result is empty.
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

bool parse_width(const char *text, int *width) {
  // strtol would skip leading spaces and take a sign, so " 5", "+5" and "-5" are refused here, as
  // is an empty string, whose first character is the terminator.
  if (*text < '0' || *text > '9') return false;
  // strtol sets errno on overflow but does not clear it on success; a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  char *end;
  long v = strtol(text, &end, 10);
  // "80x" leaves end at the x, a number too large for long sets errno, and 3000000000 fits a
  // 64-bit long but exceeds INT_MAX (2147483647). In all three cases *width keeps its old value.
  if (*end || errno || v > INT_MAX) return false;
  *width = (int)v;
  return true;
}

bool parse_jobs(const char *text, unsigned *jobs) {
  int n;
  // Zero is refused because settings::jobs uses it for "not given". The limit of INT_MAX makes the
  // cast below exact.
  if (!parse_width(text, &n) || n == 0) return false;
  *jobs = (unsigned)n;
  return true;
}

// Fills `s` from the command line; returns 0, or 1 after reporting an error.
int parse_arguments(int argc, char **argv, settings *s) {
  bool operands_only = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    // A lone "-" counts as an operand and later stands for standard input. It keeps that meaning
    // after "--", so a file of that name has to be given as ./-.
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
    // Only noted here: parsing goes on, so a bad option after --help still ends in an error.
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
    // 14 is the length of "--heading-ids=", so "--heading-ids=doc-" gives the prefix "doc-". A
    // bare --heading-ids later on the line leaves the prefix as it is.
    if (strncmp(arg, "--heading-ids=", 14) == 0) {
      s->options |= RUVO_OPT_HEADING_IDS;
      s->heading_id_prefix = arg + 14;
      continue;
    }
    const char *value = nullptr;
    if (strncmp(arg, "--width=", 8) == 0) {
      value = arg + 8;
      // Renaming the argument lets "--width=72" and "--width 72" share the branch below.
      arg = "--width";
    } else if (strcmp(arg, "-e") == 0 || strcmp(arg, "-t") == 0 || strcmp(arg, "-o") == 0 ||
               strcmp(arg, "--width") == 0 || strcmp(arg, "--title") == 0 ||
               strcmp(arg, "-j") == 0 || strcmp(arg, "--output-dir") == 0) {
      if (i + 1 == argc) return fail(std::string("option '") + arg + "' needs an argument");
      // The next argument is taken whatever it looks like: "-o --help" names a file --help.
      value = argv[++i];
    } else {
      return fail(std::string("unknown option '") + arg + "' (see 'ruvo-oxa --help')");
    }

    // The chain ends in --width by elimination. A new option with a value must be named in the
    // condition above and get its own branch before the last one, or its value would be read as a
    // width.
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
      // A later -t replaces an earlier one, while each -e adds to the list.
      s->to = found->value;
    } else if (strcmp(arg, "-o") == 0) {
      s->output = value;
    } else if (strcmp(arg, "--title") == 0) {
      s->title = value;
    } else if (strcmp(arg, "--output-dir") == 0) {
      s->output_dir = value;
    } else if (strcmp(arg, "-j") == 0) {
      if (!parse_jobs(value, &s->jobs))
        return fail(std::string("invalid job count '") + value + "': expected a positive integer");
    } else if (!parse_width(value, &s->width)) {
      return fail(std::string("invalid width '") + value + "': expected a non-negative integer");
    }
  }
  // Checked after the loop because the options may come in any order.
  if (s->output_dir) {
    if (s->output) return fail("-o and --output-dir exclude each other");
    if (s->files.empty()) return fail("--output-dir needs files to convert");
    // Let through, "-" would get an output name such as "-.html" and a worker thread would read
    // standard input for it.
    for (const char *path : s->files)
      if (strcmp(path, "-") == 0) return fail("--output-dir converts files, not standard input");
  } else if (s->jobs) {
    return fail("-j needs --output-dir");
  }
  return 0;
}

void print_help() {
  printf(
      "Usage: ruvo-oxa [OPTION]... [FILE]...\n"
      "Converts Markdown to HTML or another format. Reads standard input when no\n"
      "FILE is given (or for '-'); several files are read as one document, or\n"
      "with --output-dir each as its own.\n"
      "\n"
      "Options:\n"
      "  -e NAME            attach the extension NAME (may be repeated)\n"
      "  -t FORMAT          output format (default html):\n"
      "                     %s\n"
      "  -o FILE            write the output to FILE instead of standard output\n"
      "  --output-dir DIR   convert each FILE as a document of its own, written to\n"
      "                     DIR under the FILE's path with the format's extension\n"
      "                     (.html .xml .md .txt .tex .1)\n"
      "  -j N               with --output-dir, convert N files at a time (default:\n"
      "                     one per core)\n"
      "  --sourcepos        include source positions\n"
      "  --unsafe           pass raw HTML and dangerous URLs through to HTML\n"
      "  --hardbreaks       render soft line breaks as hard line breaks\n"
      "  --nobreaks         render soft line breaks as spaces\n"
      "  --validate-utf8    replace invalid UTF-8 in the input with U+FFFD\n"
      "  --heading-ids[=PREFIX]\n"
      "                     give headings id attributes made from their text, in\n"
      "                     HTML and XML, with PREFIX before each\n"
      "  --escape-html      show raw HTML as escaped text in HTML output\n"
      "  --safe-html        pass raw HTML of the built-in allowlist, re-written,\n"
      "                     and show or drop the rest (even with --unsafe)\n"
      "  --width N          wrap text formats at N columns (default 0: no wrapping)\n"
      "  --standalone       write a complete HTML, LaTeX or man document\n"
      "  --title TEXT       its title (default: the text of the first heading)\n"
      "  --list-extensions  list the available extensions and exit\n"
      "  -h, --help         show this help and exit\n"
      "  --version          show the version and exit\n"
      "\n"
      "Extensions: %s\n"
      "\n"
      "Exit status: 0 on success, 1 on any error (reported on standard error). After\n"
      "an error a FILE named with -o is left as it was; HTML written to standard\n"
      "output may have been cut off. With --output-dir each file's errors are\n"
      "reported, the other files are still written, and the status is 1 if any\n"
      "file failed.\n",
      format_names().c_str(), registered_extensions(", ").c_str());
}

// Read into by each thread.
thread_local char read_buffer[1 << 16];

// Feeds `in` to the parser until its end or the parser's failure; returns
// false on a read error.
bool feed_stream(ruvo_parser *parser, FILE *in) {
  size_t n;
  // The parser is asked first, so nothing more is read once it has failed. That still counts as
  // success here; convert reports the parser's error.
  while (ruvo_parser_get_error(parser) == RUVO_ERROR_NONE &&
         (n = fread(read_buffer, 1, sizeof read_buffer, in)) > 0)
    ruvo_parser_feed(parser, read_buffer, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart.
  return !ferror(in);
}

// Feeds the file at `path` as feed_stream does, read by its descriptor;
// returns 0, or 1 after reporting an error.
int feed_file(ruvo_parser *parser, const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot open '") + path + "': " + strerror(errno));
  ssize_t n;
  // Only 0, the end of the file, stops the loop here; a negative result goes into the body to be
  // retried or reported.
  while (ruvo_parser_get_error(parser) == RUVO_ERROR_NONE &&
         (n = read(fd, read_buffer, sizeof read_buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may change errno.
      int err = errno;
      close(fd);
      return fail(std::string("cannot read '") + path + "': " + strerror(err));
    }
    ruvo_parser_feed(parser, read_buffer, (size_t)n);
  }
  close(fd);
  return 0;
}

// Inputs are fed back to back with nothing between them: if one ends in "foo" without a newline
// and the next starts with "bar", the parser gets "foobar". The first input that cannot be read
// ends the run.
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
    } else if (feed_file(parser, path) != 0) {
      return 1;
    }
  }
  return 0;
}

// Takes the error as an argument because errno may have changed by now. open_output calls this
// after a failed open too, so the name must be set even then.
std::string cannot_write(const output_file &o, int err) {
  return "cannot write " + o.name + ": " + strerror(err);
}

// Standard output, or the file named with -o, given what is there.
int open_output(const settings &s, output_file *o) {
  if (!s.output) {
    *o = standard_output();
    return 0;
  }
  struct stat st;
  const struct stat *there = nullptr;
  // Tests whether a lookup was made, not whether it found anything: a stored null also skips the
  // second lstat.
  if (s.output_there)
    there = *s.output_there;
  else if (lstat(s.output, &st) == 0)
    there = &st;
  if (int err = open_output_file(s.output, there, o)) return fail(cannot_write(*o, err));
  return 0;
}

std::string cannot_render() {
  return std::string("cannot render the document: ") + ruvo_error_message(ruvo_last_error());
}

// HTML goes out as it is made, so that a large document's output is never
// held whole beside its tree.
int write_output(ruvo_node *doc, const settings &s) {
  // Made before the output is opened, so a failure here leaves the output untouched.
  ruvo_render_config *config = ruvo_render_config_new();
  if (!config) return fail(cannot_render());
  ruvo_render_config_set_width(config, s.width);
  ruvo_render_config_set_heading_id_prefix(config, s.heading_id_prefix);
  output_file o;
  int status = open_output(s, &o);
  if (status == 0) {
    // The document's own extensions: those attached to the parser.
    int rendered =
        ruvo_render_to(doc, s.to, s.options, nullptr, config, write_output_piece, &o);
    // Called after a failed render as well, with false, so that an opened output is not left
    // unfinished.
    int err = finish_output_file(&o, rendered == 0);
    // A result of -1 is reported as a render error even if finishing failed too. Any other
    // non-zero result shows up only through err.
    if (rendered == -1)
      status = fail(cannot_render());
    else if (err)
      status = fail(cannot_write(o, err));
  }
  ruvo_render_config_free(config);
  return status;
}

// Asks the parser for its error, so it must run before the parser is freed.
std::string cannot_parse(ruvo_parser *parser) {
  return std::string("cannot parse the input: ") +
         ruvo_error_message(ruvo_parser_get_error(parser));
}

// Takes one document from parser to output. Under --output-dir several threads run this at once,
// each with its own settings, parser and tree.
int convert(const settings &s) {
  ruvo_parser *parser = ruvo_parser_new(s.options);
  if (!parser)
    return fail(std::string("cannot parse the input: ") + ruvo_error_message(ruvo_last_error()));
  // An extension that cannot be attached fails the parser, which says so
  // below.
  for (ruvo_syntax_extension *ext : s.extensions) ruvo_parser_attach_syntax_extension(parser, ext);
  int status = read_inputs(parser, s);
  // Skipped when reading failed, since that has been reported already.
  if (status == 0 && ruvo_parser_get_error(parser) != RUVO_ERROR_NONE)
    status = fail(cannot_parse(parser));
  if (status == 0) {
    // Finishing can fail even when feeding went well; the null result is then explained by the
    // parser's error.
    ruvo_node *doc = ruvo_parser_finish(parser);
    if (doc && s.title) ruvo_document_set_title(doc, s.title);
    status = doc ? write_output(doc, s) : fail(cannot_parse(parser));
    ruvo_node_free(doc);
  }
  // Freed last: cannot_parse and the rendering above come before it.
  ruvo_parser_free(parser);
  return status;
}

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
    // Without this check an empty registry would print a blank line.
    if (!names.empty()) printf("%s\n", names.c_str());
    return 0;
  }
  if (!s.output_dir) return convert(s);
  new_file_mode();  // before there are threads to make files
  const char *extension = "";
  for (const format_name &f : kFormats)
    if (f.value == s.to) extension = f.extension;
  return convert_each_file(s.files, s.output_dir, extension, s.jobs ? s.jobs : default_jobs(),
                           [&s](const char *input, const char *output,
                                const struct stat *there) {
                             // Threads share s, so each conversion changes a copy. The list of
                             // files is replaced, not extended; otherwise every output would hold
                             // all the inputs.
                             settings one = s;
                             one.files = {input};
                             one.output = output;
                             one.output_there = there;
                             current_input = input;
                             int status;
                             // An exception that left a worker thread would end the whole process.
                             // Caught here, it fails this file and the others go on.
                             try {
                               status = convert(one);
                             } catch (const std::bad_alloc &) {
                               status = fail("out of memory");
                             }
                             // The thread goes on to other work, and a later message must not
                             // carry this file's name.
                             current_input = nullptr;
                             return status;
                           });
}

}  // namespace

int main(int argc, char **argv) {
  // Must come before run, because -e, --help and --list-extensions look extensions up in the
  // registry.
  core_extensions_ensure_registered();
  int status;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc &) {
    status = fail("out of memory");
  }
  // Reached after an exception too, since the handler sets the status instead of returning. By now
  // run's settings, which point at extensions, are gone.
  ruvo_release_plugins();
  return status;
}
