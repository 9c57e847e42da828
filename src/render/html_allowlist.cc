// Raw HTML re-written from its tokens: allowed elements with their allowed
// attributes only, values decoded, checked and escaped again; other tags as
// text; comments and the like left out; and the elements whose content a
// browser would not show as text (script, style, ...) left out with it. Text
// between tags is decoded and escaped again, so that nothing the input
// writes reaches the output as markup.
#include "render/html_allowlist.h"

#include <string.h>

#include <algorithm>

#include "core/chars.h"
#include "core/html_escape.h"
#include "core/strbuf.h"
#include "registry/syntax_extension.h"
#include "render/html_hooks.h"
#include "ruvo-oxa.h"

namespace ruvo {
namespace {

// Elements left out with their content, whatever the allowlist says. A
// content that an inline piece opens ends at the element's end tag among
// the piece's siblings, or else with its parent; one that an HTML block
// opens ends at the first later sibling HTML block holding the end tag, or
// else with the block.
constexpr const char *kDroppedContent[] = {"script",  "style",    "iframe",    "textarea",
                                           "title",   "xmp",      "noembed",   "noframes",
                                           "plaintext", "template"};

// Gives back the table's own pointer, not the caller's text, so the result outlives name_, which
// callers overwrite, and equal names always share one address. later_closer() relies on that
// address as part of its key. The name must already be in lower case.
const char *dropped_content(std::string_view name) {
  for (const char *d : kDroppedContent)
    if (name == d) return d;
  return nullptr;
}

// Attributes that take URLs which the filter does not check: an allowlist
// that names one is refused, as is one that names an event handler.
constexpr const char *kUncheckedUrls[] = {"action", "formaction", "data", "poster",
                                          "background", "codebase", "xlink:href", "ping"};

// Any name that starts with "on" is refused, whether or not an event of that name exists; the
// table is matched whole. Both tests expect lower case, so call lower_into() first.
bool refused_attribute(std::string_view name) {
  if (name.size() >= 2 && name[0] == 'o' && name[1] == 'n') return true;
  for (const char *u : kUncheckedUrls)
    if (name == u) return true;
  return false;
}

void lower_into(std::string *to, const uint8_t *s, size_t len) {
  to->resize(len);
  for (size_t i = 0; i < len; i++) (*to)[i] = (char)ascii_lower(s[i]);
}

bool is_list_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Keeps the vector sorted and free of duplicates, which sorted_has() needs for its binary search.
// A name listed twice in the allowlist is simply not added again.
void sorted_insert(std::vector<std::string> *v, std::string s) {
  auto at = std::lower_bound(v->begin(), v->end(), s);
  if (at == v->end() || *at != s) v->insert(at, std::move(s));
}

bool sorted_has(const std::vector<std::string> &v, std::string_view s) {
  auto at = std::lower_bound(v.begin(), v.end(), s,
                             [](const std::string &a, std::string_view b) { return a < b; });
  return at != v.end() && *at == s;
}

inline void put(ruvo_strbuf *b, std::string_view s) {
  ruvo_strbuf_put(b, (const unsigned char *)s.data(), (ruvo_bufsize_t)s.size());
}

inline void escaped(ruvo_strbuf *b, const ruvo_strbuf &s) {
  if (s.size > 0) escape_html(b, s.ptr, s.size);
}

bool is_url_space(uint8_t c) { return c <= ' '; }

}  // namespace

// Reads entries separated by white space, each an element name or "*", optionally followed by "="
// and names joined by commas. With "a=href,title *=lang b", a may carry href, title and lang, and
// b only lang. The first bad entry refuses the whole text, so no partial list is returned. The
// caller owns the result.
html_allowlist *html_allowlist::parse(const char *text) {
  html_allowlist list;
  std::string name;
  const char *p = text;
  for (;;) {
    while (is_list_space(*p)) p++;
    if (!*p) break;
    const char *start = p;
    while (*p && *p != '=' && !is_list_space(*p)) p++;
    size_t len = (size_t)(p - start);
    bool everywhere = len == 1 && *start == '*';
    if (!everywhere && !is_html_tag_name((const uint8_t *)start, len)) return nullptr;
    lower_into(&name, (const uint8_t *)start, len);
    if (dropped_content(name)) return nullptr;
    std::vector<std::string> *attributes = &list.everywhere_;
    if (!everywhere) {
      auto at = std::lower_bound(list.elements_.begin(), list.elements_.end(), name,
                                 [](const entry &e, const std::string &n) { return e.name < n; });
      // A repeated element adds to its existing entry: "a=href a=title" gives one entry with both
      // attributes. Inserting at the lower bound keeps elements_ sorted for element().
      if (at == list.elements_.end() || at->name != name) at = list.elements_.insert(at, {name, {}});
      attributes = &at->attributes;
    }
    // Without "=" the element is allowed with no attributes beyond those listed for "*".
    if (*p != '=') continue;
    // Each pass starts on the "=" or "," that precedes a name, and the increment steps over it.
    // The element name in `name` is overwritten here, which is fine because the entry already
    // holds its own copy.
    do {
      start = ++p;
      while (*p && *p != ',' && !is_list_space(*p)) p++;
      len = (size_t)(p - start);
      if (!is_html_attribute_name((const uint8_t *)start, len)) return nullptr;
      lower_into(&name, (const uint8_t *)start, len);
      if (refused_attribute(name)) return nullptr;
      sorted_insert(attributes, name);
    } while (*p == ',');
  }
  return new html_allowlist(std::move(list));
}

// Parsed on the first call and kept until the process ends. The result is dereferenced at once, so
// the default text must be one that parse() accepts.
const html_allowlist &html_allowlist::builtin() {
  static const html_allowlist *list = parse(RUVO_HTML_ALLOWLIST_DEFAULT);
  return *list;
}

int html_allowlist::element(std::string_view name) const {
  auto at = std::lower_bound(elements_.begin(), elements_.end(), name,
                             [](const entry &e, std::string_view n) { return e.name < n; });
  return at != elements_.end() && at->name == name ? (int)(at - elements_.begin()) : -1;
}

// `element` must be an index that element() returned; the -1 for an unknown element has to be
// handled before this call, since it is used directly as a subscript.
bool html_allowlist::allows(int element, std::string_view attribute) const {
  return sorted_has(elements_[(size_t)element].attributes, attribute) ||
         sorted_has(everywhere_, attribute);
}

raw_html_filter::raw_html_filter(const html_allowlist &allowlist,
                                 const ruvo_render_config *config, ruvo_llist *extensions)
    : allowlist_(allowlist), config_(config), extensions_(extensions), filtering_(false) {
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  ruvo_strbuf_init(mem, &decoded_, 0);
  ruvo_strbuf_init(mem, &scratch_, 0);
  ruvo_strbuf_init(mem, &url_, 0);
  for (ruvo_llist *l = extensions; l; l = l->next)
    if (((ruvo_syntax_extension *)l->data)->html_filter_func) filtering_ = true;
}

raw_html_filter::~raw_html_filter() {
  ruvo_strbuf_free(&decoded_);
  ruvo_strbuf_free(&scratch_);
  ruvo_strbuf_free(&url_);
}

// Decoding first keeps entities from being escaped twice: "&lt;b&gt;" decodes to "<b>" and is
// written as "&lt;b&gt;" again, not as "&amp;lt;b&amp;gt;". This overwrites decoded_.
void raw_html_filter::text(ruvo_strbuf *out, const uint8_t *data, ruvo_bufsize_t len) {
  ruvo_strbuf_clear(&decoded_);
  unescape_html(&decoded_, data, len);
  escaped(out, decoded_);
}

void raw_html_filter::write_tag(ruvo_strbuf *out, const uint8_t *data, ruvo_bufsize_t start,
                              ruvo_bufsize_t end) {
  bool allowed = true;
  if (filtering_) {
    // The extensions judge the tag as it would be written, not as the input spelled it, and the
    // first refusal ends the loop.
    for (ruvo_llist *l = extensions_; l && allowed; l = l->next) {
      auto *ext = (ruvo_syntax_extension *)l->data;
      if (ext->html_filter_func && !ext->html_filter_func(ext, scratch_.ptr, (size_t)scratch_.size))
        allowed = false;
    }
  }
  if (allowed) {
    ruvo_strbuf_put(out, scratch_.ptr, scratch_.size);
    tally_.passed++;
  } else {
    escape_html(out, data + start, end - start);
    tally_.escaped++;
  }
}

// Trims control characters and spaces at both ends by moving the chunk's bounds, leaving the bytes
// alone. The length is tested after the check, so a URL that ends up empty is refused too.
bool raw_html_filter::url(ruvo_node *piece, ruvo_chunk *value) {
  while (value->len > 0 && is_url_space(value->data[0])) {
    value->data++;
    value->len--;
  }
  while (value->len > 0 && is_url_space(value->data[value->len - 1])) value->len--;
  return checked_url(config_, piece, true, value, &url_) && value->len > 0;
}

// Candidates "URL [descriptor]" separated by commas; a URL may hold commas
// itself, but not at its end. Candidates whose URL is refused are left out,
// and the attribute with them when none is left.
void raw_html_filter::srcset(ruvo_strbuf *out, ruvo_node *piece, std::string_view value) {
  // A buffer of its own is needed: `value` lies in decoded_, `out` is the scratch_ that holds the
  // tag so far, and url() uses url_.
  ruvo_strbuf list = RUVO_BUF_INIT(ruvo_get_default_mem_allocator());
  strbuf_owner owner{&list};
  size_t i = 0, n = value.size();
  while (i < n) {
    while (i < n && (is_url_space((uint8_t)value[i]) || value[i] == ',')) i++;
    if (i >= n) break;
    size_t u = i;
    while (i < n && !is_url_space((uint8_t)value[i])) i++;
    size_t url_end = i;
    size_t d = i, d_end = i;
    // A comma at the end of the URL closes the candidate, which then has no descriptor. In "a.png,
    // b.png 2x" the first run is "a.png,", cut to "a.png"; the second is "b.png", followed by the
    // descriptor "2x".
    if (value[url_end - 1] == ',') {
      while (url_end > u && value[url_end - 1] == ',') url_end--;
    } else {
      // Commas inside parentheses belong to the descriptor, so "a.png f(1,2) 2x, b.png" splits
      // only before b.png. A parenthesis left open takes in the rest of the value.
      int depth = 0;
      while (i < n && (value[i] != ',' || depth > 0)) {
        if (value[i] == '(') depth++;
        if (value[i] == ')' && depth > 0) depth--;
        i++;
      }
      while (d < i && is_url_space((uint8_t)value[d])) d++;
      d_end = i;
      while (d_end > d && is_url_space((uint8_t)value[d_end - 1])) d_end--;
    }
    ruvo_chunk c = {(unsigned char *)value.data() + u, (ruvo_bufsize_t)(url_end - u), 0};
    // `i` is already past this candidate, so skipping it leaves the later ones unaffected.
    if (!url(piece, &c)) continue;
    if (list.size > 0) put(&list, ", ");
    escape_href(&list, c.data, c.len);
    if (d_end > d) {
      ruvo_strbuf_putc(&list, ' ');
      escape_html(&list, (const uint8_t *)value.data() + d, (ruvo_bufsize_t)(d_end - d));
    }
  }
  if (list.size == 0) return;
  put(out, " srcset=\"");
  ruvo_strbuf_put(out, list.ptr, list.size);
  ruvo_strbuf_putc(out, '"');
}

void raw_html_filter::attribute(ruvo_strbuf *out, ruvo_node *piece, const uint8_t *data,
                                const html_attribute &a, std::string_view name) {
  ruvo_strbuf_clear(&decoded_);
  unescape_html(&decoded_, data + a.value, a.value_end - a.value);
  std::string_view value((const char *)decoded_.ptr, (size_t)decoded_.size);
  if (name == "href" || name == "src" || name == "cite") {
    ruvo_chunk c = {decoded_.ptr, decoded_.size, 0};
    // Checked before anything is written, so a refused URL leaves no trace of the attribute in the
    // tag.
    if (!url(piece, &c)) return;
    ruvo_strbuf_putc(out, ' ');
    put(out, name);
    put(out, "=\"");
    escape_href(out, c.data, c.len);
  } else if (name == "srcset") {
    srcset(out, piece, value);
    return;
  } else {
    bool id = name == "id" || name == "name";
    // Prefixed, so that they cannot stand for the page's own ids.
    if (id && value.empty()) return;
    ruvo_strbuf_putc(out, ' ');
    put(out, name);
    put(out, id ? "=\"user-content-" : "=\"");
    escaped(out, decoded_);
  }
  ruvo_strbuf_putc(out, '"');
}

void raw_html_filter::start_tag(ruvo_strbuf *out, ruvo_node *piece, const uint8_t *data,
                                int element) {
  ruvo_strbuf_putc(out, '<');
  // name_ still holds the element's name here; the loop below reuses it for attribute names, so
  // this has to come first.
  put(out, name_);
  seen_.clear();
  for (const html_attribute &a : tag_.attributes) {
    lower_into(&name_, data + a.name, (size_t)(a.name_end - a.name));
    if (!allowlist_.allows(element, name_) ||
        std::find(seen_.begin(), seen_.end(), name_) != seen_.end())
      continue;
    // A browser keeps the first of repeated attributes.
    seen_.push_back(name_);
    // The name is recorded before its value is checked, so a first href with a refused URL still
    // shuts out a second href.
    attribute(out, piece, data, a, name_);
  }
  put(out, tag_.self_closing ? " />" : ">");
}

// A failed search is remembered for the parent and element name. The walk moves forward, so when
// no block after this one closes the element, none after a later sibling does either. A run of
// unclosed blocks under one parent is thus scanned once, not once per block. The key compares
// `name` by address, so it must come from dropped_content().
const ruvo_node *raw_html_filter::later_closer(const ruvo_node *block, const char *name) {
  auto key = std::make_pair(block->parent, name);
  if (unclosed_.count(key)) return nullptr;
  for (const ruvo_node *s = block->next; s; s = s->next) {
    ruvo_bufsize_t end;
    if (s->type == RUVO_NODE_HTML_BLOCK && s->as.literal.len > 0 &&
        find_html_closing_tag(s->as.literal.data, s->as.literal.len, 0, name, &end) >= 0)
      return s;
  }
  unclosed_.insert(key);
  return nullptr;
}

void raw_html_filter::write(ruvo_node *piece, ruvo_strbuf *out) {
  const uint8_t *data = piece->as.literal.data;
  ruvo_bufsize_t len = piece->as.literal.len > 0 ? piece->as.literal.len : 0;
  ruvo_bufsize_t from = 0;
  if (dropping_) {
    ruvo_bufsize_t end;
    // With closer_ set, every other piece is skipped unsearched; without it, each piece is
    // searched for the end tag. Once found, writing resumes in the same piece just behind that
    // tag.
    if ((closer_ && piece != closer_) ||
        find_html_closing_tag(data, len, 0, dropping_, &end) < 0)
      return;
    tally_.dropped++;
    dropping_ = nullptr;
    closer_ = nullptr;
    from = end;
  }
  html_tokenizer tokens(data, len, from, &tag_);
  html_markup kind;
  ruvo_bufsize_t start, end;
  while (tokens.next(&kind, &start, &end)) {
    switch (kind) {
      case html_markup::none:
        text(out, data + start, end - start);
        break;
      case html_markup::open_tag:
      case html_markup::closing_tag: {
        lower_into(&name_, data + tag_.name, (size_t)(tag_.name_end - tag_.name));
        if (const char *content = dropped_content(name_)) {
          tally_.dropped++;
          // An end tag with nothing open is left out by itself and does not start any dropping.
          if (kind == html_markup::closing_tag) break;
          ruvo_bufsize_t close_end;
          // For "<style>p{}</style><b>" both style tags are counted as dropped, and the tokenizer
          // goes on at "<b>".
          if (find_html_closing_tag(data, len, end, content, &close_end) >= 0) {
            tally_.dropped++;
            tokens.skip_to(close_end);
            break;
          }
          // The content goes on past this piece.
          closer_ = nullptr;
          // With no later block to close the element, only the rest of this block is lost:
          // dropping_ stays null and the next sibling is written normally.
          if (piece->type == RUVO_NODE_HTML_BLOCK && !(closer_ = later_closer(piece, content)))
            return;
          // From here drops() passes over other nodes until write() meets the end tag or left()
          // sees scope_ end.
          dropping_ = content;
          scope_ = piece->parent;
          return;
        }
        int element = allowlist_.element(name_);
        if (element < 0) {
          escape_html(out, data + start, end - start);
          tally_.escaped++;
          break;
        }
        // scratch_ is built afresh for each tag, since write_tag() copies the whole of it to the
        // output.
        ruvo_strbuf_clear(&scratch_);
        if (kind == html_markup::open_tag) {
          start_tag(&scratch_, piece, data, element);
        } else {
          put(&scratch_, "</");
          put(&scratch_, name_);
          ruvo_strbuf_putc(&scratch_, '>');
        }
        write_tag(out, data, start, end);
        break;
      }
      // Other kinds of markup, such as comments, are counted but write nothing.
      default:
        tally_.dropped++;
        break;
    }
  }
}

}  // namespace ruvo
