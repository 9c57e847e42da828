// Loads the CommonMark examples (tests/data/spec.json) for table-driven
// tests. The file is a flat array of objects with string and integer
// members, so a small reader is enough.
#ifndef RUVO_TESTS_SPEC_DATA_H
#define RUVO_TESTS_SPEC_DATA_H

#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ruvo_test {

// Reads a JSON array of test cases into records and keeps the result for the rest of the program.
// spec_examples() loads the text, JsonReader walks it once from left to right, and callers share
// the finished vector by reference. The parsing methods advance one common index, so a method must
// leave it just past the value it read for the next one to work.
struct SpecExample {
  int number = 0;
  std::string section;
  std::string markdown;
  std::string html;
};

// Test names and failure messages show the example's number, not its bytes.
inline void PrintTo(const SpecExample &ex, std::ostream *os) { *os << "example " << ex.number; }

class JsonReader {
 public:
  explicit JsonReader(std::string text) : s_(std::move(text)) {}

  // Works once per reader: the index is not rewound, and reading stops at the closing bracket.
  std::vector<SpecExample> examples() {
    std::vector<SpecExample> out;
    expect('[');
    while (true) {
      skip();
      if (peek() == ']') break;
      out.push_back(object());
      skip();
      if (peek() == ',') ++i_;
    }
    return out;
  }

 private:
  SpecExample object() {
    SpecExample ex;
    expect('{');
    while (true) {
      skip();
      if (peek() == '}') {
        ++i_;
        return ex;
      }
      std::string key = string();
      expect(':');
      skip();
      if (peek() == '"') {
        std::string value = string();
        if (key == "markdown") ex.markdown = value;
        else if (key == "html") ex.html = value;
        else if (key == "section") ex.section = value;
      } else {
        // Digits are consumed even when the key is not stored, so that the next key can be read. A
        // value that is neither string nor digits moves nothing, and the next pass throws in
        // string().
        long v = 0;
        while (i_ < s_.size() && isdigit((unsigned char)s_[i_])) v = v * 10 + (s_[i_++] - '0');
        if (key == "example") ex.number = (int)v;
      }
      skip();
      if (peek() == ',') ++i_;
    }
  }

  std::string string() {
    expect('"');
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          uint32_t cp = hex4();
          // Two escapes form one code point above 0xFFFF: D83D and DE00 give 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(i_, 2, "\\u") == 0) {
            i_ += 2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
          }
          utf8(cp, out);
          break;
        }
        // Covers the escaped quote, backslash and slash, which stand for themselves.
        default: out += e;
      }
    }
    ++i_;
    return out;
  }

  uint32_t hex4() {
    uint32_t v = std::stoul(s_.substr(i_, 4), nullptr, 16);
    i_ += 4;
    return v;
  }

  // Picks the sequence length by range; 0xE9 takes two bytes, 0xC0 | 3 and 0x80 | 0x29, giving C3
  // A9.
  static void utf8(uint32_t cp, std::string &out) {
    if (cp < 0x80) {
      out += (char)cp;
    } else if (cp < 0x800) {
      out += (char)(0xC0 | (cp >> 6));
      out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += (char)(0xE0 | (cp >> 12));
      out += (char)(0x80 | ((cp >> 6) & 0x3F));
      out += (char)(0x80 | (cp & 0x3F));
    } else {
      out += (char)(0xF0 | (cp >> 18));
      out += (char)(0x80 | ((cp >> 12) & 0x3F));
      out += (char)(0x80 | ((cp >> 6) & 0x3F));
      out += (char)(0x80 | (cp & 0x3F));
    }
  }

  void skip() {
    while (i_ < s_.size() && isspace((unsigned char)s_[i_])) ++i_;
  }
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  // Ends the parse on truncated text: past the end peek() yields a NUL, which matches none of the
  // expected characters.
  void expect(char c) {
    skip();
    if (peek() != c) throw std::runtime_error(std::string("spec.json: expected ") + c);
    ++i_;
  }

  std::string s_;
  size_t i_ = 0;
};

inline const std::vector<SpecExample> &spec_examples() {
  // Built on the first call only. If the file cannot be opened the text is empty, and expect('[')
  // throws.
  static const std::vector<SpecExample> examples = [] {
    std::ifstream in(std::string(RUVO_TEST_DATA_DIR) + "/spec.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return JsonReader(ss.str()).examples();
  }();
  return examples;
}

}  // namespace ruvo_test

#endif
