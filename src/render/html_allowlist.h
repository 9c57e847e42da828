// Raw HTML under RUVO_OPT_SAFE_HTML: the elements and attributes allowed,
// and the filter that re-writes raw HTML from its tokens as the HTML
// renderer walks the tree.
#ifndef RUVO_RENDER_HTML_ALLOWLIST_H
#define RUVO_RENDER_HTML_ALLOWLIST_H

#include <stdint.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo-oxa-extension.h"
#include "syntax/html_tag_tokenizer.h"

namespace ruvo {

class html_allowlist {
 public:
  // The list that a text in the form of RUVO_HTML_ALLOWLIST_DEFAULT
  // describes, or null when it is malformed or allows what the filter never
  // lets through (see ruvo_render_config_set_html_allowlist).
  static html_allowlist *parse(const char *text);
  // RUVO_HTML_ALLOWLIST_DEFAULT, parsed once.
  static const html_allowlist &builtin();

  // The index of the element `name` (lower case), or -1.
  int element(std::string_view name) const;
  // Whether the element of index `element` may carry `attribute` (lower case).
  bool allows(int element, std::string_view attribute) const;

 private:
  struct entry {
    std::string name;
    std::vector<std::string> attributes;  // sorted
  };
  std::vector<entry> elements_;  // sorted by name
  std::vector<std::string> everywhere_;  // sorted
};

// What the filter did with the markup of raw HTML: tags written again,
// tags written as text, and tags, comments and the like left out.
struct raw_html_tally {
  int64_t passed, escaped, dropped;
};

class raw_html_filter {
 public:
  // `extensions` are the extensions whose HTML filters the re-written tags
  // must pass; `config` (may be null) gives the URL hook.
  raw_html_filter(const html_allowlist &allowlist, const ruvo_render_config *config,
                  ruvo_llist *extensions);
  ~raw_html_filter();
  raw_html_filter(const raw_html_filter &) = delete;
  raw_html_filter &operator=(const raw_html_filter &) = delete;

  // Whether the node that the walk enters lies in the content of an element
  // being dropped, and is to be passed over with its children. Raw HTML is
  // not: it goes to write(), which looks for the element's end.
  bool drops(const ruvo_node *n) const {
    return dropping_ != nullptr && n->type != RUVO_NODE_HTML_INLINE &&
           n->type != RUVO_NODE_HTML_BLOCK;
  }
  // The walk leaves `n`: the end of a parent ends the dropping that one of
  // its children began.
  void left(const ruvo_node *n) {
    if (dropping_ != nullptr && n == scope_) dropping_ = nullptr;
  }
  // Writes the raw HTML `piece` (an inline piece or an HTML block) to `out`.
  void write(ruvo_node *piece, ruvo_strbuf *out);

  const raw_html_tally &tally() const { return tally_; }

 private:
  void text(ruvo_strbuf *out, const uint8_t *data, ruvo_bufsize_t len);
  void start_tag(ruvo_strbuf *out, ruvo_node *piece, const uint8_t *data, int element);
  void attribute(ruvo_strbuf *out, ruvo_node *piece, const uint8_t *data,
                 const html_attribute &a, std::string_view name);
  bool url(ruvo_node *piece, ruvo_chunk *value);
  void srcset(ruvo_strbuf *out, ruvo_node *piece, std::string_view value);
  // The tag re-written in scratch_, or, when an extension's HTML filter
  // refuses that, the input's tag from `start` to `end` as text.
  void write_tag(ruvo_strbuf *out, const uint8_t *data, ruvo_bufsize_t start,
                 ruvo_bufsize_t end);
  const ruvo_node *later_closer(const ruvo_node *block, const char *name);

  const html_allowlist &allowlist_;
  const ruvo_render_config *config_;
  ruvo_llist *extensions_;
  bool filtering_;  // some extension has an HTML filter

  // The element whose content is being dropped (a static name), or null;
  // the parent of the piece that opened it; and, when an HTML block opened
  // it, the later HTML block that holds its end tag.
  const char *dropping_ = nullptr;
  const ruvo_node *scope_ = nullptr;
  const ruvo_node *closer_ = nullptr;
  // Parents without an HTML block that closes the element after the one
  // last asked about, so that each parent's blocks are searched once.
  std::set<std::pair<const ruvo_node *, const char *>> unclosed_;

  html_tag tag_;
  std::string name_;  // a tag or attribute name in lower case
  std::vector<std::string> seen_;  // attributes written on the current tag
  ruvo_strbuf decoded_, scratch_, url_;
  raw_html_tally tally_{};
};

}  // namespace ruvo

#endif
