// Heading ids. The first heading with a given text keeps the id that text
// makes, even when an earlier repeat would otherwise have taken it as its
// numbered form: a link to "#a-1" finds the heading "A-1" whatever comes
// before it. Repeats get the first free numbered form of their id, counted
// per id, so that each numbered form is tried once: linear work however
// many headings repeat.
#include "render/heading_ids.h"

#include <string_view>
#include <unordered_map>

#include <utf8proc.h>

#include "core/strbuf.h"
#include "tree/walk.h"

namespace ruvo {
namespace {

// The text of the heading's inline content, line breaks as spaces.
void append_plain_text(ruvo_node *heading, std::string *text) {
  walk w(heading);
  w.next();
  while (w.next() != RUVO_EVENT_DONE && w.node != heading) {
    if (w.ev != RUVO_EVENT_ENTER) continue;
    ruvo_node *n = w.node;
    switch (n->type) {
      case RUVO_NODE_TEXT:
      case RUVO_NODE_CODE:
        if (n->as.literal.len > 0) text->append((const char *)n->as.literal.data, (size_t)n->as.literal.len);
        break;
      case RUVO_NODE_SOFTBREAK:
      case RUVO_NODE_LINEBREAK:
        text->push_back(' ');
        break;
      default:
        break;
    }
  }
}

bool kept_category(utf8proc_category_t category) {
  switch (category) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string natural_heading_id(const unsigned char *text, size_t len) {
  std::string id;
  ruvo_strbuf bytes = RUVO_BUF_INIT(ruvo_get_default_mem_allocator());
  strbuf_owner owner{&bytes};
  size_t i = 0;
  while (i < len) {
    unsigned char c = text[i];
    if (c < 0x80) {
      ++i;
      if (c >= 'A' && c <= 'Z')
        id.push_back((char)(c + ('a' - 'A')));
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
        id.push_back((char)c);
      else if (c == ' ' || c == '\t')
        id.push_back('-');
      continue;
    }
    int32_t cp;
    int n = ruvo_utf8proc_iterate(text + i, (ruvo_bufsize_t)(len - i), &cp);
    if (n <= 0) {  // a malformed byte is no character to keep
      ++i;
      continue;
    }
    i += (size_t)n;
    utf8proc_category_t category = utf8proc_category(cp);
    if (category == UTF8PROC_CATEGORY_ZS) {
      id.push_back('-');
    } else if (kept_category(category)) {
      ruvo_strbuf_clear(&bytes);
      ruvo_utf8proc_encode_char(utf8proc_tolower(cp), &bytes);
      id.append((const char *)bytes.ptr, (size_t)bytes.size);
    }
  }
  return id;
}

heading_ids::heading_ids(ruvo_node *root) {
  std::vector<const ruvo_node *> headings;
  std::vector<std::string> natural;
  std::string text;
  walk w(root);
  while (w.next() != RUVO_EVENT_DONE) {
    if (w.ev != RUVO_EVENT_ENTER || w.node->type != RUVO_NODE_HEADING) continue;
    text.clear();
    append_plain_text(w.node, &text);
    headings.push_back(w.node);
    natural.push_back(natural_heading_id((const unsigned char *)text.data(), text.size()));
    w.reset(w.node, RUVO_EVENT_EXIT);
  }

  // Per id that some heading's text makes: whether a heading has it, and
  // the number its next repeat tries first. A numbered id can clash only
  // with such an id: two numbered ids are equal only when both id and
  // number are, and each id hands out each number once.
  struct entry {
    uint64_t next_number = 0;
    bool taken = false;
  };
  std::unordered_map<std::string_view, entry> ids;
  ids.reserve(natural.size());
  std::vector<entry *> entry_of;
  entry_of.reserve(natural.size());
  for (const std::string &id : natural) entry_of.push_back(&ids[id]);

  ids_.reserve(natural.size());
  for (size_t i = 0; i < natural.size(); ++i) {
    entry &e = *entry_of[i];
    // The empty id is no id: headings without text count as its repeats.
    if (!e.taken && !natural[i].empty()) {
      e.taken = true;
      ids_.emplace_back(headings[i], natural[i]);
      continue;
    }
    std::string candidate;
    do {
      candidate = natural[i] + '-' + std::to_string(++e.next_number);
    } while (ids.count(candidate));
    ids_.emplace_back(headings[i], std::move(candidate));
  }
}

const std::string *heading_ids::of(const ruvo_node *heading) {
  for (size_t i = next_; i < ids_.size(); ++i) {
    if (ids_[i].first != heading) continue;
    next_ = i + 1;
    return &ids_[i].second;
  }
  return nullptr;
}

}  // namespace ruvo
