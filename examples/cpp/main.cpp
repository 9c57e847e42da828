// Prints the outline of a Markdown document: its headings, indented by
// level, found with the tree iterator.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include <ruvo-oxa.h>

// Walks the tree once, gathering text from a heading's enter event on and printing it at the exit
// event.
int main() {
  const std::string md = "# Title\n\nText.\n\n## Part *one*\n\n### Detail\n\n## Part two\n";
  std::unique_ptr<ruvo_node, decltype(&ruvo_node_free)> doc(
      ruvo_parse_document(md.data(), md.size(), RUVO_OPT_DEFAULT), ruvo_node_free);
  // Declared after doc, so it is destroyed first, while the tree still exists.
  std::unique_ptr<ruvo_iter, decltype(&ruvo_iter_free)> iter(ruvo_iter_new(doc.get()),
                                                               ruvo_iter_free);
  std::string heading;
  int level = 0;
  for (ruvo_event_type ev; (ev = ruvo_iter_next(iter.get())) != RUVO_EVENT_DONE;) {
    ruvo_node *node = ruvo_iter_get_node(iter.get());
    if (ruvo_node_get_type(node) == RUVO_NODE_HEADING) {
      if (ev == RUVO_EVENT_ENTER) {
        level = ruvo_node_get_heading_level(node);
        // level stays set once a heading closes, so "Text." is appended too; clearing here drops
        // it before "Part one" is gathered.
        heading.clear();
      } else {
        // Level 1 gets no indent; "### Detail" gets 2 * (3 - 1) = 4 spaces.
        std::cout << std::string(2 * (level - 1), ' ') << heading << '\n';
      }
    } else if (ruvo_node_get_type(node) == RUVO_NODE_TEXT && level) {
      heading += ruvo_node_get_literal(node);
    }
  }
  return 0;
}
