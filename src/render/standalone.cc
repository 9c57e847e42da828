// Complete documents: the title, and the frame that each format needs
// around a rendered body to stand on its own.
#include "render/standalone.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "core/html_escape.h"
#include "core/memory.h"
#include "ruvo-oxa.h"
#include "registry/syntax_extension.h"
#include "tree/node_internal.h"

namespace ruvo {
namespace {

// The node after `n` in document order inside `root`, or null.
ruvo_node *next_within(ruvo_node *root, ruvo_node *n) {
  if (n->first_child) return n->first_child;
  while (n != root && !n->next) n = n->parent;
  return n == root ? nullptr : n->next;
}

// `text` on one line, with single spaces and none at either end.
std::string one_line(const std::string &text) {
  std::string line;
  for (char c : text) {
    if ((unsigned char)c > ' ' && c != 0x7F)
      line += c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The text of a heading's inlines.
std::string plain_text(ruvo_node *heading) {
  std::string text;
  for (ruvo_node *n = heading; n; n = next_within(heading, n)) {
    if (n->type == RUVO_NODE_TEXT || n->type == RUVO_NODE_CODE) {
      if (const char *literal = ruvo_node_get_literal(n)) text += literal;
    } else if (n->type == RUVO_NODE_SOFTBREAK || n->type == RUVO_NODE_LINEBREAK)
      text += ' ';
  }
  return one_line(text);
}

std::string title_of(ruvo_node *root) {
  std::string title;
  ruvo_node *top = root;
  while (top && top->parent) top = top->parent;
  if (top && top->type == RUVO_NODE_DOCUMENT && top->as.document && top->as.document->title)
    title = one_line(top->as.document->title);
  for (ruvo_node *n = root; n && title.empty(); n = next_within(root, n))
    if (n->type == RUVO_NODE_HEADING) title = plain_text(n);
  return title.empty() ? "Untitled" : title;
}

using node_ptr = std::unique_ptr<ruvo_node, decltype(&ruvo_node_free)>;
using text_ptr = std::unique_ptr<char, decltype(&free)>;

// The title escaped as the renderer of `kind` escapes text: the text lines
// of a paragraph holding it, without the format's requests.
std::string escaped_title(ruvo_node *root, text_document kind) {
  std::string title = title_of(root);
  node_ptr doc(ruvo_node_new(RUVO_NODE_DOCUMENT), ruvo_node_free);
  ruvo_node *para = ruvo_node_new(RUVO_NODE_PARAGRAPH);
  ruvo_node_append_child(doc.get(), para);
  ruvo_node *text = ruvo_node_new(RUVO_NODE_TEXT);
  ruvo_node_append_child(para, text);
  ruvo_node_set_literal(text, title.c_str());
  text_ptr out(kind == text_document::latex ? ruvo_render_latex(doc.get(), 0, 0)
                                            : ruvo_render_man(doc.get(), 0, 0),
               free);
  // Rendering this small document fails only when memory runs out.
  if (!out) out_of_memory();
  std::string escaped;
  for (const char *line = out.get(); *line;) {
    const char *end = strchr(line, '\n');
    size_t len = end ? (size_t)(end - line) : strlen(line);
    if (len && !(kind == text_document::man && line[0] == '.')) {
      if (!escaped.empty()) escaped += ' ';
      escaped.append(line, len);
    }
    line += len + (end ? 1 : 0);
  }
  return escaped;
}

// Links need hyperref, images graphicx; textcomp has the quote and grave
// accent symbols for TeX systems older than 2020. Extensions add their own
// (ruvo_syntax_extension_set_standalone_preamble).
constexpr char kLatexPreamble[] =
    "\\documentclass{article}\n"
    "\\usepackage[utf8]{inputenc}\n"
    "\\usepackage{textcomp}\n"
    "\\usepackage{graphicx}\n"
    "\\usepackage{hyperref}\n";

// The preamble lines the document's extensions declare for `kind`.
std::string extension_preambles(ruvo_node *root, text_document kind) {
  std::string lines;
  for (ruvo_llist *it = document_extensions(root); it; it = it->next) {
    auto *ext = (ruvo_syntax_extension *)it->data;
    const char *text = kind == text_document::latex ? ext->latex_preamble : ext->man_preamble;
    if (text == nullptr) continue;
    lines += text;
    if (!lines.empty() && lines.back() != '\n') lines += '\n';
  }
  return lines;
}

}  // namespace

void append_html_head(ruvo_strbuf *out, ruvo_node *root) {
  std::string title = title_of(root);
  ruvo_strbuf_puts(out,
                   "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
  escape_html(out, (const uint8_t *)title.data(), (ruvo_bufsize_t)title.size());
  ruvo_strbuf_puts(out, "</title>\n</head>\n<body>\n");
}

void append_html_tail(ruvo_strbuf *out) { ruvo_strbuf_puts(out, "</body>\n</html>\n"); }

char *complete_text_document(ruvo_node *root, int options, text_document kind, char *body) {
  if (!(options & RUVO_OPT_STANDALONE) || body == nullptr) return body;
  text_ptr owned(body, free);
  return call_guarded<char *>(nullptr, [&] {
    std::string doc;
    if (kind == text_document::latex) {
      doc = kLatexPreamble;
      doc += extension_preambles(root, kind);
      doc += "\\hypersetup{pdftitle={" + escaped_title(root, kind) + "}}\n\\begin{document}\n";
      doc += body;
      doc += "\\end{document}\n";
    } else {
      // The first line asks man for tbl (tables); section 1, as for a
      // command, and no date, source or manual.
      doc = "'\\\" t\n.TH \"" + escaped_title(root, kind) + "\" 1\n";
      doc += extension_preambles(root, kind);
      doc += body;
    }
    check_buffer_size((int64_t)doc.size() + 1);
    char *result = (char *)mem_calloc(ruvo_get_default_mem_allocator(), 1, doc.size() + 1);
    memcpy(result, doc.data(), doc.size());
    return result;
  });
}

}  // namespace ruvo

extern "C" int ruvo_document_set_title(ruvo_node *document, const char *title) {
  using namespace ruvo;
  if (document == nullptr || document->type != RUVO_NODE_DOCUMENT || !document->as.document)
    return 0;
  return call_guarded<int>(0, [&] {
    ruvo_mem *mem = node_mem(document);
    char *copy = nullptr;
    if (title && *title) {
      size_t len = strlen(title);
      copy = (char *)mem_calloc(mem, 1, len + 1);
      memcpy(copy, title, len);
    }
    mem->free(document->as.document->title);
    document->as.document->title = copy;
    return 1;
  });
}
