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

namespace {

constexpr size_t kSnippetMin = 200;
constexpr size_t kSnippetMax = 2000;

// The pieces of `doc` between blank lines, each grown by the next ones until
// it reaches a length of its own between the bounds (a fixed sequence, so
// that the sizes spread over the range as comments do); a piece longer than
// the upper bound on its own is left out.
void cut(const std::string &doc, unsigned *seed, std::vector<std::string> *out) {
  auto next_target = [&] {
    *seed = *seed * 1103515245u + 12345u;
    return kSnippetMin + (*seed >> 8) % (kSnippetMax - kSnippetMin);
  };
  size_t target = next_target();
  std::string piece;
  size_t pos = 0;
  while (pos < doc.size()) {
    size_t end = doc.find("\n\n", pos);
    end = end == std::string::npos ? doc.size() : end + 2;
    size_t len = end - pos;
    if (piece.size() + len > kSnippetMax) {
      if (piece.size() >= kSnippetMin) out->push_back(piece);
      piece.clear();
      target = next_target();
    }
    if (len <= kSnippetMax) piece.append(doc, pos, len);
    if (piece.size() >= target) {
      out->push_back(piece);
      piece.clear();
      target = next_target();
    }
    pos = end;
  }
  if (piece.size() >= kSnippetMin) out->push_back(piece);
}

}  // namespace

std::vector<std::string> snippets(const std::vector<std::string> &documents, size_t count) {
  std::vector<std::string> all;
  unsigned seed = 1;
  for (const std::string &doc : documents) cut(doc, &seed, &all);
  if (all.size() <= count) return all;
  std::vector<std::string> picked;
  picked.reserve(count);
  for (size_t i = 0; i < count; ++i) picked.push_back(std::move(all[i * all.size() / count]));
  return picked;
}

}  // namespace ruvo_bench
