// HTML escaping, URL escaping, character references and the URL scheme check.
#include <gtest/gtest.h>

#include <string>

#include "core/html_escape.h"
#include "ruvo-oxa-extension.h"

namespace {

// Owns one buffer for the length of a scope. Copying an Out would make two destructors free the
// same block, so the tests pass the address of the buffer instead.
struct Out {
  ruvo_strbuf b = RUVO_BUF_INIT(ruvo_get_default_mem_allocator());
  ~Out() { ruvo_strbuf_free(&b); }
  std::string str() const { return std::string((const char *)b.ptr, (size_t)b.size); }
};

// The pointer is good only while the string lives. For a literal, a temporary string is made that
// lasts to the end of the full expression, which covers the call it is passed to.
const uint8_t *bytes(const std::string &s) { return (const uint8_t *)s.data(); }
ruvo_bufsize_t len(const std::string &s) { return (ruvo_bufsize_t)s.size(); }

TEST(CoreHtmlEscape, EscapesMarkupCharacters) {
  // The two modes differ only in the apostrophe: it stays as it is by default and becomes &#x27;
  // when the last argument is true.
  std::string in = "<a href=\"x\">&'</a>";
  Out plain, secure;
  ruvo::escape_html(&plain.b, bytes(in), len(in));
  ruvo::escape_html(&secure.b, bytes(in), len(in), true);
  EXPECT_EQ(plain.str(), "&lt;a href=&quot;x&quot;&gt;&amp;'&lt;/a&gt;");
  EXPECT_EQ(secure.str(), "&lt;a href=&quot;x&quot;&gt;&amp;&#x27;&lt;/a&gt;");
}

TEST(CoreHtmlEscape, HrefKeepsUrlCharactersAndEncodesTheRest) {
  struct Case {
    // These are std::string because one input holds a NUL byte; as a C string it would end after
    // two of its three bytes.
    std::string in, out;
  } cases[] = {
      {"http://example.com/a?b=c#d", "http://example.com/a?b=c#d"},
      {"-_.~!*();:@=+$,/?#", "-_.~!*();:@=+$,/?#"},
      {"/search=[x]", "/search=%5Bx%5D"},
      {"a b", "a%20b"},
      {"%41%zz%", "%41%zz%"},  // existing escapes stay as they are
      {"a&b'c", "a&amp;b&#x27;c"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"\xC3\xA4\xFF", "%C3%A4%FF"},
      {std::string("\x01\x7F\0", 3), "%01%7F%00"},
      {"", ""},
  };
  // The result is meant for an HTML attribute, so & and ' become character references while other
  // unsuitable bytes become percent escapes. Bytes above ASCII are encoded one by one with no
  // check for valid UTF-8: C3 A4 FF gives %C3%A4%FF.
  for (const Case &c : cases) {
    Out out;
    ruvo::escape_href(&out.b, bytes(c.in), len(c.in));
    EXPECT_EQ(out.str(), c.out) << c.in;
  }
}

// The escapes scan in blocks of 16 bytes, with shorter and overlapping reads
// at the ends: a byte to replace must be found at every offset of texts of
// every length around those sizes, after output already in the buffer, and
// every other byte copied where it stands (the filler differs from byte to
// byte, so that a byte read twice or from the wrong place shows; `at` ==
// `size` is text without a byte to replace).
TEST(CoreHtmlEscape, FindsEveryReplacedByteWhereverItFalls) {
  struct Mode {
    const char *name;
    // A default argument is not part of a function's type, so escape_html does not fit this
    // three-argument pointer; the lambdas supply the missing argument.
    void (*escape)(ruvo_strbuf *, const uint8_t *, ruvo_bufsize_t);
    char special;
    std::string replaced;
  } modes[] = {
      {"html", [](ruvo_strbuf *b, const uint8_t *s, ruvo_bufsize_t n) { ruvo::escape_html(b, s, n); },
       '<', "&lt;"},
      {"secure", [](ruvo_strbuf *b, const uint8_t *s,
                    ruvo_bufsize_t n) { ruvo::escape_html(b, s, n, true); },
       '\'', "&#x27;"},
      {"href", ruvo::escape_href, ' ', "%20"},
  };
  for (const Mode &m : modes) {
    // Sizes up to 40 cover texts shorter than a block, exactly one and two blocks (16 and 32), and
    // remainders after each.
    for (size_t size = 1; size <= 40; size++) {
      std::string filler;
      for (size_t i = 0; i < size; i++) filler += (char)('a' + i % 26);
      for (size_t at = 0; at <= size; at++) {
        for (bool twice : {false, true}) {
          std::string in = filler;
          // The expected text is built beside the input. For size 3, at 1 and '<', the input is
          // "a<c" and the expected text "a&lt;c".
          std::string want = filler.substr(0, at);
          if (at < size) {
            in[at] = m.special;
            want += m.replaced;
            want += filler.substr(at + 1);
          }
          // The second pass also replaces the last byte, unless it is the special one already:
          // "a<c" becomes "a<<", expected as "a&lt;&lt;". The last byte of the expected text is
          // still filler here, so exactly one character is exchanged.
          if (twice && at + 1 < size) {
            in[size - 1] = m.special;
            want.replace(want.size() - 1, 1, m.replaced);
          }
          Out out;
          // One byte is already there, so an escape that overwrote the buffer or counted from its
          // start would show.
          ruvo_strbuf_puts(&out.b, "x");
          m.escape(&out.b, bytes(in), len(in));
          EXPECT_EQ(out.str(), "x" + want) << m.name << " size " << size << " at " << at;
          EXPECT_EQ(out.b.ptr[out.b.size], '\0');
        }
      }
    }
  }
}

TEST(CoreHtmlEscape, DecodesOneCharacterReference) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;  // what follows the '&'
    std::string out;
    // The number of bytes taken after the '&', with the ';' included: "ouml;x" gives 5 and leaves
    // the x. Zero means no reference, and then nothing is written.
    ruvo_bufsize_t used;
  } cases[] = {
      {"amp;", "&", 4},
      {"ouml;x", "\xC3\xB6", 5},
      {"AElig;", "\xC3\x86", 6},
      {"ngE;", "\xE2\x89\xA7\xCC\xB8", 4},  // two code points
      {"CounterClockwiseContourIntegral;", "\xE2\x88\xB3", 32},
      {"amp", "", 0},  // the ';' is required
      {"amp ;", "", 0},
      {"nosuch;", "", 0},
      {"AMP;", "&", 4},
      {"Amp;", "", 0},  // names are case-sensitive
      {";", "", 0},
      {"", "", 0},
      {"#35;", "#", 4},
      {"#1234;", "\xD3\x92", 6},
      {"#0000035;", "#", 9},
      {"#0;", fffd, 3},
      {"#9999999;", fffd, 9},
      {"#12345678;", "", 0},  // eight digits
      {"#;", "", 0},
      {"#x;", "", 0},
      {"#-1;", "", 0},
      {"#X22;", "\"", 5},
      {"#xcab;", "\xE0\xB2\xAB", 6},
      {"#xD800;", fffd, 7},
      {"#x10FFFF;", "\xF4\x8F\xBF\xBF", 9},
      {"#x110000;", fffd, 9},
      {"#x1234567;", "", 0},  // seven hex digits
      {"#x12g;", "", 0},
  };
  // Numbers that are no valid character, namely 0, surrogates and values above 10FFFF, still count
  // as references and give U+FFFD. Too many digits make it no reference: seven decimal or six
  // hexadecimal digits are accepted, one more is not.
  for (const Case &c : cases) {
    Out out;
    EXPECT_EQ(ruvo::unescape_entity(&out.b, bytes(c.in), len(c.in)), c.used) << c.in;
    EXPECT_EQ(out.str(), c.out) << c.in;
  }
  Out cut;
  // The ';' is there in memory but lies beyond the given length of 3, so the decoder must not see
  // it.
  EXPECT_EQ(ruvo::unescape_entity(&cut.b, bytes("amp;"), 3), 0);
  EXPECT_EQ(ruvo::unescape_entity(&cut.b, bytes("#35;"), 3), 0);
}

TEST(CoreHtmlEscape, UnescapeHtmlDecodesValidReferencesOnly) {
  // The '&' right before "&copy;" and the one at the very end start no reference and are copied,
  // as is the unknown name with its ';'.
  std::string in = "a &amp; b &bogus; &#x41;&&copy;&";
  Out out;
  ruvo::unescape_html(&out.b, bytes(in), len(in));
  EXPECT_EQ(out.str(), "a & b &bogus; A&\xC2\xA9&");
}

TEST(CoreHtmlEscape, EntityTableLookup) {
  EXPECT_STREQ(ruvo::lookup_entity(bytes("lt"), 2), "<");
  EXPECT_STREQ(ruvo::lookup_entity(bytes("Zscr"), 4), "\xF0\x9D\x92\xB5");
  EXPECT_STREQ(ruvo::lookup_entity(bytes("AElig"), 5), "\xC3\x86");          // first
  EXPECT_STREQ(ruvo::lookup_entity(bytes("zwnj"), 4), "\xE2\x80\x8C");       // last
  // Names match whole and by the given length: neither a longer text that begins with "lt" nor a
  // mere beginning of it is found.
  EXPECT_EQ(ruvo::lookup_entity(bytes("ltx"), 3), nullptr);
  EXPECT_EQ(ruvo::lookup_entity(bytes("l"), 1), nullptr);
  EXPECT_EQ(ruvo::lookup_entity(bytes(""), 0), nullptr);
}

TEST(CoreHtmlEscape, DangerousUrlSchemes) {
  struct Case {
    const char *url;
    bool dangerous;
  } cases[] = {
      {"javascript:alert(1)", true},  {"JaVaScRiPt:x", true},
      {"vbscript:msgbox", true},      {"VBSCRIPT:x", true},
      {"file:///etc/passwd", true},   {"FiLe:x", true},
      {"data:text/html,<b>", true},   {"DATA:image/svg+xml,x", true},
      {"data:", true},                {"data:image/png;base64,x", false},
      {"Data:Image/GIF;x", false},    {"data:image/jpeg,x", false},
      {"data:image/webp,x", false},   {"http://example.com", false},
      {"javascript", false},          {"xjavascript:", false},
      {"", false},                    {"/javascript:x", false},
  };
  // A scheme counts only at the very start and with its colon, in any case. Data URLs are
  // dangerous except for png, gif, jpeg and webp images; an SVG image stays dangerous.
  for (const Case &c : cases) {
    std::string s = c.url;
    EXPECT_EQ(ruvo::is_dangerous_url(bytes(s), len(s)), c.dangerous) << c.url;
  }
}

}  // namespace
