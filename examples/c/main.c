/*
 * Converts one Markdown string to HTML with four named extensions and prints it.
 */
#include <stdio.h>
#include <stdlib.h>
#include <ruvo-oxaextensions.h>
int main(void) {
  const char md[] = "a | b\n--|--\n~~old~~ | www.example.com\n\n<script>alert(1)</script>\n";
  /* The length passed leaves out the array's terminating NUL. */
  char *html = ruvo_convert(md, sizeof md - 1, RUVO_FORMAT_HTML, RUVO_OPT_UNSAFE, "table,strikethrough,autolink,tagfilter", NULL, NULL);
  if (!html) return 1;
  fputs(html, stdout);
  free(html);
}
