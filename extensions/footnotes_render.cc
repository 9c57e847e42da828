// Footnotes in every format. HTML: a numbered link at each reference and a
// section of notes, each with links back to its references. A reference
// inside a link's text cannot be a link itself (HTML links do not nest): it
// is written as the number with the reference's id, which the note's back
// link still reaches.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "footnotes.h"

namespace {

void put(ruvo_strbuf *b, const char *s) { ruvo_strbuf_puts(b, s); }
void put(ruvo_strbuf *b, const ruvo_chunk &c) { ruvo_strbuf_put(b, c.data, c.len); }
void put_int(ruvo_strbuf *b, int n) { ruvo_strbuf_puts(b, std::to_string(n).c_str()); }

// "fnref-LABEL", with "-INDEX" after the first reference.
void reference_id(ruvo_strbuf *b, const footnote *note, int index) {
  put(b, note->prefix);
  put(b, "fnref-");
  put(b, note->label);
  if (index > 1) {
    put(b, "-");
    put_int(b, index);
  }
}

void html_reference(ruvo_strbuf *b, const footnote_reference *ref) {
  const footnote *note = ref->note;
  if (ref->in_link) {
    put(b, "<sup id=\"");
    reference_id(b, note, ref->index);
  } else {
    put(b, "<sup><a href=\"#");
    put(b, note->prefix);
    put(b, "fn-");
    put(b, note->label);
    put(b, "\" id=\"");
    reference_id(b, note, ref->index);
    put(b, "\" data-footnote-ref=\"\" aria-describedby=\"footnote-label");
  }
  put(b, "\">");
  put_int(b, note->number);
  put(b, ref->in_link ? "</sup>" : "</a></sup>");
}

void html_backrefs(ruvo_strbuf *b, ruvo_node *node, const footnote *note) {
  for (int i = 1; i <= note->references; i++) {
    // One space from the text before, none in a paragraph of their own.
    if (i > 1 || ruvo_node_previous(node)) put(b, " ");
    put(b, "<a href=\"#");
    reference_id(b, note, i);
    put(b, "\" data-footnote-backref=\"\" aria-label=\"Back to reference ");
    put_int(b, note->number);
    if (i > 1) {
      put(b, "-");
      put_int(b, i);
    }
    put(b, "\" class=\"data-footnote-backref\">\xE2\x86\xA9");
    if (i > 1) {
      put(b, "<sup>");
      put_int(b, i);
      put(b, "</sup>");
    }
    put(b, "</a>");
  }
}

void html_render(ruvo_syntax_extension *, ruvo_html_renderer *renderer, ruvo_node *node,
                 ruvo_event_type ev_type, int options) {
  ruvo_strbuf *b = renderer->html;
  bool enter = ev_type == RUVO_EVENT_ENTER;
  if (is_footnote_type(node, footnote_reference_type)) {
    auto *ref = (footnote_reference *)node->as.opaque;
    if (enter && ref && ref->note) html_reference(b, ref);
  } else if (is_footnote_type(node, footnote_backrefs_type)) {
    if (enter && node->as.opaque) html_backrefs(b, node, (footnote *)node->as.opaque);
  } else if (is_footnote_type(node, footnote_section_type)) {
    if (b->size && b->ptr[b->size - 1] != '\n') put(b, "\n");
    put(b, enter ? "<section data-footnotes=\"\" class=\"footnotes\"><h2 id=\"footnote-label\" "
                   "class=\"sr-only\">Footnotes</h2>\n<ol>\n"
                 : "</ol>\n</section>\n");
  } else if (is_footnote_type(node, footnote_definition_type)) {
    const footnote *note = note_of(node);
    if (!note) return;
    if (b->size && b->ptr[b->size - 1] != '\n') put(b, "\n");
    if (!enter) {
      put(b, "</li>\n");
      return;
    }
    put(b, "<li");
    ruvo_html_renderer_add_sourcepos(renderer, node, options);
    put(b, " id=\"");
    put(b, note->prefix);
    put(b, "fn-");
    put(b, note->label);
    put(b, "\">\n");
  }
}

void xml_attr(ruvo_syntax_extension *, ruvo_node *node, ruvo_strbuf *xml) {
  const footnote *note = note_of(node);
  if (!note || is_footnote_type(node, footnote_backrefs_type)) return;
  const char *label = ruvo_node_get_string_content(node);
  put(xml, " label=\"");
  ruvo_html_escape_text(xml, (const unsigned char *)label, (ruvo_bufsize_t)strlen(label));
  put(xml, "\" number=\"");
  put_int(xml, note->number);
  put(xml, "\"");
}

void out(ruvo_renderer *renderer, ruvo_node *node, const std::string &text) {
  renderer->out(renderer, node, text.c_str(), false, RUVO_ESCAPE_LITERAL);
}

std::string bracketed_label(ruvo_node *node) {
  return std::string("[^") + ruvo_node_get_string_content(node) + "]";
}

// Definitions go at the end with their text indented four columns, starting
// on the line after the label so that any block may come first.
void commonmark_render(ruvo_syntax_extension *, ruvo_renderer *renderer, ruvo_node *node,
                       ruvo_event_type ev_type, int) {
  if (is_footnote_type(node, footnote_reference_type)) {
    if (ev_type == RUVO_EVENT_ENTER) out(renderer, node, bracketed_label(node));
  } else if (is_footnote_type(node, footnote_definition_type)) {
    if (ev_type == RUVO_EVENT_ENTER) {
      renderer->blankline(renderer);
      out(renderer, node, bracketed_label(node) + ":");
      renderer->cr(renderer);
      ruvo_strbuf_puts(renderer->prefix, "    ");
    } else {
      ruvo_strbuf_truncate(renderer->prefix, renderer->prefix->size - 4);
    }
  }
}

// Every bracket of text is escaped: a reference reads back as text only so.
// A colon right after a reference is too, as the two could begin a
// definition at the start of a line.
int commonmark_escape(ruvo_syntax_extension *, ruvo_node *node, int c) {
  if (node->type != RUVO_NODE_TEXT) return 0;
  return c == '[' || (c == ':' && is_footnote_type(ruvo_node_previous(node), footnote_reference_type));
}

std::string number_of(ruvo_node *node) {
  const footnote *note = note_of(node);
  return "[" + std::to_string(note ? note->number : 0) + "]";
}

// Plain text and man: the number at each reference, the notes at the end,
// each after a line (`before`: a blank one, or a request) with its number.
void notes_at_end(ruvo_renderer *renderer, ruvo_node *node, ruvo_event_type ev_type,
                  const char *heading, const char *before) {
  if (ev_type != RUVO_EVENT_ENTER) return;
  if (is_footnote_type(node, footnote_reference_type)) {
    out(renderer, node, number_of(node));
    return;
  }
  bool section = is_footnote_type(node, footnote_section_type);
  if (!section && !is_footnote_type(node, footnote_definition_type)) return;
  if (*before) {
    renderer->cr(renderer);
    out(renderer, node, section ? heading : before);
  } else {
    renderer->blankline(renderer);
    if (section) out(renderer, node, heading);
  }
  if (!section) {
    if (*before) renderer->cr(renderer);
    out(renderer, node, number_of(node));
  }
  renderer->cr(renderer);
}

void plaintext_render(ruvo_syntax_extension *, ruvo_renderer *renderer, ruvo_node *node,
                      ruvo_event_type ev_type, int) {
  notes_at_end(renderer, node, ev_type, "Footnotes", "");
}

void man_render(ruvo_syntax_extension *, ruvo_renderer *renderer, ruvo_node *node,
                ruvo_event_type ev_type, int) {
  notes_at_end(renderer, node, ev_type, ".SS Footnotes", ".PP");
}

// The note's blocks as LaTeX, one after another.
std::string latex_of_note(ruvo_node *definition, int options, int width) {
  std::string text;
  for (ruvo_node *child = ruvo_node_first_child(definition); child;
       child = ruvo_node_next(child)) {
    char *block = ruvo_render_latex(child, options, width);
    if (!block) continue;
    std::string part(block);
    free(block);
    while (!part.empty() && part.back() == '\n') part.pop_back();
    if (part.empty()) continue;
    if (!text.empty()) text += "\n\n";
    text += part;
  }
  return text;
}

// \footnote{...} at the first reference in the text; later references, and
// references from inside notes, are \footnotemark[N]. A note first
// referred to from another note is \footnotetext[N]{...} at the end. So no
// note is written inside another's, and each once.
void latex_render(ruvo_syntax_extension *, ruvo_renderer *renderer, ruvo_node *node,
                  ruvo_event_type ev_type, int options) {
  const footnote *note = note_of(node);
  if (!note) return;
  std::string number = std::to_string(note->number);
  if (is_footnote_type(node, footnote_reference_type)) {
    if (ev_type != RUVO_EVENT_ENTER) return;
    auto *ref = (footnote_reference *)node->as.opaque;
    if (ref->index == 1 && !ref->in_note && note->definition)
      out(renderer, node,
          "\\footnote{" + latex_of_note(note->definition, options, renderer->width) + "}");
    else
      out(renderer, node, "\\footnotemark[" + number + "]");
  } else if (is_footnote_type(node, footnote_definition_type)) {
    if (note->first_in_text) {
      renderer->skip_children = true;
    } else if (ev_type == RUVO_EVENT_ENTER) {
      renderer->cr(renderer);
      out(renderer, node, "\\footnotetext[" + number + "]{");
    } else {
      out(renderer, node, "}");
      renderer->cr(renderer);
    }
  }
}

}  // namespace

void install_footnote_render_hooks(ruvo_syntax_extension *ext) {
  ruvo_syntax_extension_set_html_render_func(ext, html_render);
  ruvo_syntax_extension_set_xml_attr_func(ext, xml_attr);
  ruvo_syntax_extension_set_commonmark_render_func(ext, commonmark_render);
  ruvo_syntax_extension_set_commonmark_escape_func(ext, commonmark_escape);
  ruvo_syntax_extension_set_plaintext_render_func(ext, plaintext_render);
  ruvo_syntax_extension_set_man_render_func(ext, man_render);
  ruvo_syntax_extension_set_latex_render_func(ext, latex_render);
}
