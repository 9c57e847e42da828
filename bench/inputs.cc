/*
 * Builds repeatable Markdown by appending whole blocks until the requested size is reached, so a
 * result may run past it by less than one block; a running counter keeps the rows and links
 * distinct.
 */
#include "inputs.h"

namespace ruvo_bench {

std::string table_heavy(size_t bytes) {
  std::string out;
  int n = 0;
  while (out.size() < bytes) {
    out += "| Name | Value | Notes |\n| :--- | ---: | :---: |\n";
    for (int r = 0; r < 20; ++r, ++n) {
      out += "| item " + std::to_string(n) + " | " + std::to_string(n * 7) +
             " | *fine* `code` [x](/u) |\n";
    }
    out += "\n";
  }
  return out;
}

std::string link_heavy(size_t bytes) {
  std::string out;
  int n = 0;
  while (out.size() < bytes) {
    out += "See https://example.org/path/" + std::to_string(n) +
           "?q=1 and www.site" + std::to_string(n) + ".com/x, or mail user" +
           std::to_string(n) + "@mail.example.net (also http://a.b/c).\n";
    // A blank line after every eighth line ends the paragraph.
    if (++n % 8 == 0) out += "\n";
  }
  return out;
}

}  // namespace ruvo_bench
