/* Renders Markdown from standard input (or a built-in sample) as HTML with
 * the table, strikethrough and autolink extensions. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ruvo-oxa.h>
#include <ruvo-oxaextensions.h>

/* Takes one document through parser, tree and HTML string; extensions are registered, then
   attached by name, before any text is fed. */
int main(int argc, char **argv) {
  const char *md = "| a | b |\n| - | - |\n| ~~x~~ | www.example.com |\n";
  char buffer[65536];
  size_t len = strlen(md);
  if (argc > 1 && strcmp(argv[1], "-") == 0) {
    /* A single read takes at most 65536 bytes and adds no NUL, so len alone marks the end. */
    len = fread(buffer, 1, sizeof buffer, stdin);
    md = buffer;
  }
  core_extensions_ensure_registered();
  ruvo_parser *parser = ruvo_parser_new(RUVO_OPT_DEFAULT);
  const char *names[] = {"table", "strikethrough", "autolink"};
  for (int i = 0; i < 3; ++i)
    ruvo_parser_attach_syntax_extension(parser, ruvo_find_syntax_extension(names[i]));
  ruvo_parser_feed(parser, md, len);
  ruvo_node *doc = ruvo_parser_finish(parser);
  /* The extension list comes from the parser, which is therefore freed only after rendering. */
  char *html = ruvo_render_html(doc, RUVO_OPT_DEFAULT, ruvo_parser_get_syntax_extensions(parser));
  fputs(html, stdout);
  free(html);
  ruvo_node_free(doc);
  ruvo_parser_free(parser);
  return 0;
}
