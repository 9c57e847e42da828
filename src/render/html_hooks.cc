// The application's HTML hooks. What they hand back is checked and escaped,
// so that no hook but the code-block one, whose HTML is trusted, can make
// safe mode unsafe. A failure in a call that a hook makes is kept until the
// hook returns, rather than unwound through the application's frames, and
// then fails the render.
#include "render/html_hooks.h"

#include <string.h>

#include <new>

#include "core/html_escape.h"
#include "core/memory.h"
#include "core/strbuf.h"

struct ruvo_buffer {
  ruvo_strbuf text;
  ruvo_error failed;
};

struct ruvo_html_attributes {
  ruvo_strbuf *out;
  int options;
  const char *own;
  ruvo_error failed;
};

namespace ruvo {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + ('a' - 'A')) : c; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool valid_name(const char *name) {
  if (!is_letter(name[0])) return false;
  for (const char *p = name + 1; *p; ++p)
    if (!is_letter(*p) && !(*p >= '0' && *p <= '9') && !strchr("-_:.", *p)) return false;
  return true;
}

// Whether `name` is one of the space-separated names of `list`, in any case.
bool listed(const char *list, const char *name, size_t len) {
  while (*list) {
    while (*list == ' ') ++list;
    size_t n = strcspn(list, " ");
    if (n == len) {
      size_t i = 0;
      while (i < n && lower(list[i]) == lower(name[i])) ++i;
      if (i == n) return true;
    }
    list += n;
  }
  return false;
}

bool refused(const ruvo_html_attributes *a, const char *name) {
  if (!valid_name(name)) return true;
  size_t len = strlen(name);
  if (listed("data-sourcepos", name, len) || (a->own && listed(a->own, name, len))) return true;
  // Event handlers run script.
  return !(a->options & RUVO_OPT_UNSAFE) && lower(name[0]) == 'o' && lower(name[1]) == 'n';
}

// Runs `body` for a call made by a hook; false when it failed, now or in an
// earlier call of the same hook, which `*failed` keeps.
template <class F>
bool hook_call(ruvo_error *failed, F &&body) {
  if (*failed != RUVO_ERROR_NONE) return false;
  try {
    body();
    return true;
  } catch (const failure &f) {
    *failed = f.code;
  } catch (const std::bad_alloc &) {
    *failed = RUVO_ERROR_OUT_OF_MEMORY;
  }
  return false;
}

void fail_if(ruvo_error failed) {
  if (failed != RUVO_ERROR_NONE) fail(failed);
}

// The text of a chunk as a NUL-terminated string: the chunk itself when it
// owns its bytes, else a copy in `scratch`.
const char *c_string(const ruvo_chunk &c, ruvo_strbuf *scratch) {
  if (c.alloc && c.len > 0) return (const char *)c.data;
  ruvo_strbuf_set(scratch, c.data, c.len > 0 ? c.len : 0);
  return (const char *)scratch->ptr;
}

}  // namespace

void hook_attributes(const ruvo_render_config *config, ruvo_strbuf *out, ruvo_node *node,
                     int options, const char *own) {
  if (config == nullptr || config->attribute_func == nullptr) return;
  ruvo_html_attributes attributes = {out, options, own, RUVO_ERROR_NONE};
  config->attribute_func(node, &attributes, config->attribute_data);
  fail_if(attributes.failed);
}

bool hook_url(const ruvo_render_config *config, ruvo_node *node, const ruvo_chunk &url,
              ruvo_strbuf *result) {
  ruvo_strbuf_clear(result);
  ruvo_buffer replacement = {RUVO_BUF_INIT(ruvo_get_default_mem_allocator()), RUVO_ERROR_NONE};
  strbuf_owner owner{&replacement.text};
  const char *text = c_string(url, result);
  size_t len = url.len > 0 ? (size_t)url.len : 0;
  bool written = true;
  int answer = config->url_func(node, text, len, &replacement, config->url_data);
  fail_if(replacement.failed);
  switch (answer) {
    case RUVO_URL_KEEP:
      ruvo_strbuf_set(result, url.data, (ruvo_bufsize_t)len);
      break;
    case RUVO_URL_REPLACE:
      ruvo_strbuf_swap(result, &replacement.text);
      break;
    default:
      written = false;
      break;
  }
  return written;
}

bool hook_code_block(const ruvo_render_config *config, ruvo_strbuf *out, ruvo_node *node) {
  if (config == nullptr || config->code_block_func == nullptr) return false;
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  ruvo_strbuf info_copy = RUVO_BUF_INIT(mem);
  ruvo_strbuf code_copy = RUVO_BUF_INIT(mem);
  ruvo_buffer html = {RUVO_BUF_INIT(mem), RUVO_ERROR_NONE};
  strbuf_owner owners[] = {{&info_copy}, {&code_copy}, {&html.text}};
  const ruvo_chunk &info = node->as.code.info;
  const ruvo_chunk &code = node->as.code.literal;
  bool written = config->code_block_func(
      node, c_string(info, &info_copy), info.len > 0 ? (size_t)info.len : 0,
      c_string(code, &code_copy), code.len > 0 ? (size_t)code.len : 0, &html,
      config->code_block_data);
  fail_if(html.failed);
  if (written) ruvo_strbuf_put(out, html.text.ptr, html.text.size);
  return written;
}

}  // namespace ruvo

extern "C" {

void ruvo_buffer_append(ruvo_buffer *buffer, const char *data, size_t len) {
  if (buffer == nullptr || data == nullptr || len == 0) return;
  ruvo::hook_call(&buffer->failed, [&] {
    ruvo::check_buffer_size((int64_t)buffer->text.size + (int64_t)len);
    ruvo_strbuf_put(&buffer->text, (const unsigned char *)data, (ruvo_bufsize_t)len);
  });
}

int ruvo_html_attributes_add(ruvo_html_attributes *attributes, const char *name,
                             const char *value) {
  if (attributes == nullptr || name == nullptr || ruvo::refused(attributes, name)) return 0;
  ruvo_strbuf *out = attributes->out;
  return ruvo::hook_call(&attributes->failed, [&] {
    size_t len = value ? strlen(value) : 0;
    ruvo::check_buffer_size((int64_t)out->size + (int64_t)strlen(name) + 6 * (int64_t)len + 4);
    ruvo_strbuf_putc(out, ' ');
    ruvo_strbuf_puts(out, name);
    ruvo_strbuf_puts(out, "=\"");
    if (len) ruvo::escape_html(out, (const unsigned char *)value, (ruvo_bufsize_t)len);
    ruvo_strbuf_putc(out, '"');
  });
}

void ruvo_html_renderer_add_attributes(ruvo_html_renderer *renderer, ruvo_node *node,
                                       int options, const char *own) {
  if (renderer == nullptr || node == nullptr) return;
  ruvo::hook_attributes(renderer->config, renderer->html, node, options, own);
}

}  // extern "C"
