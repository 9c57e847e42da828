// UTF-8 decoding and validation, Unicode classes and case folding.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/utf8.h"
#include "ruvo-oxa-extension.h"

namespace {

using Fn = void (*)(ruvo_strbuf *, const uint8_t *, ruvo_bufsize_t);

// Runs one buffer-filling function over the input and hands back what it wrote. The string is
// built from pointer and size, not as a C string, because some results hold NUL bytes, and it has
// to be copied out before the buffer is freed.
std::string transform(Fn fn, const std::string &in) {
  ruvo_strbuf buf = RUVO_BUF_INIT(ruvo_get_default_mem_allocator());
  fn(&buf, (const uint8_t *)in.data(), (ruvo_bufsize_t)in.size());
  std::string out((const char *)buf.ptr, (size_t)buf.size);
  ruvo_strbuf_free(&buf);
  return out;
}

std::string fold(const std::string &s) { return transform(ruvo_utf8proc_case_fold, s); }

// The UTF-8 bytes of U+FFFD, the replacement character.
const std::string kFFFD = "\xEF\xBF\xBD";

// The cases sit at the edges of each sequence length: 0x7F is the last one-byte code point and
// 0x80 the first of two bytes. 0xD7FF and 0xE000 are the neighbours of the surrogate range.
TEST(CoreUtf8, IterateDecodesWellFormedSequences) {
  struct Case {
    std::string bytes;
    int32_t cp;
  } cases[] = {
      {"A", 0x41},           {std::string(1, '\0'), 0},  {"\x7F", 0x7F},
      {"\xC2\x80", 0x80},    {"\xDF\xBF", 0x7FF},        {"\xE0\xA0\x80", 0x800},
      {"\xED\x9F\xBF", 0xD7FF}, {"\xEE\x80\x80", 0xE000}, {"\xEF\xBF\xBF", 0xFFFF},
      {"\xF0\x90\x80\x80", 0x10000}, {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const Case &c : cases) {
    std::string in = c.bytes + "x";  // trailing bytes are not consumed
    // Starts at -2, which is neither a code point nor the -1 stored on failure, so a decoder that
    // leaves it alone is noticed.
    int32_t cp = -2;
    EXPECT_EQ(ruvo_utf8proc_iterate((const uint8_t *)in.data(), (ruvo_bufsize_t)in.size(), &cp),
              (int)c.bytes.size())
        << std::hex << c.cp;
    EXPECT_EQ(cp, c.cp);
  }
}

TEST(CoreUtf8, IterateRejectsMalformedAndCutOffSequences) {
  struct Case {
    std::string bytes;
    ruvo_bufsize_t len;  // -1: all of it
  } cases[] = {
      {"\x80", -1},              // lone continuation
      {"\xBF", -1},
      {"\xC0\x80", -1},          // overlong NUL
      {"\xC1\xBF", -1},
      {"\xE0\x9F\xBF", -1},      // overlong three-byte
      {"\xF0\x8F\xBF\xBF", -1},  // overlong four-byte
      {"\xED\xA0\x80", -1},      // surrogates
      {"\xED\xBF\xBF", -1},
      {"\xF4\x90\x80\x80", -1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", -1},
      {"\xFF", -1},
      {"\xC3" "A", -1},          // bad continuation
      {"\xE2\x82\x28", -1},
      {"\xE2\x82", -1},          // cut off
      {"\xF0\x9F\x98", -1},
      {"\xC3\xA9", 1},           // cut off by the length
      {"A", 0},
  };
  for (const Case &c : cases) {
    // A negative length stands for the whole string. C3 A9 with length 1 gives the decoder only
    // the lead byte, although the continuation byte lies right behind it.
    ruvo_bufsize_t len = c.len < 0 ? (ruvo_bufsize_t)c.bytes.size() : c.len;
    int32_t cp = 0;
    EXPECT_EQ(ruvo_utf8proc_iterate((const uint8_t *)c.bytes.data(), len, &cp), -1)
        << testing::PrintToString(c.bytes);
    // Failure is reported twice, as the return value and in the code point, which started at 0 and
    // so must have been overwritten.
    EXPECT_EQ(cp, -1);
  }
}

TEST(CoreUtf8, EncodeRoundTripsAndReplacesInvalidCodePoints) {
  // First and last code points of the four encoded lengths, from one byte up to 0x7F to four bytes
  // up to 0x10FFFF.
  for (int32_t cp : {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}) {
    ruvo_strbuf buf = RUVO_BUF_INIT(ruvo_get_default_mem_allocator());
    ruvo_utf8proc_encode_char(cp, &buf);
    int32_t back = -2;
    // The decoder must consume the whole buffer, which shows that exactly one sequence was
    // written: 0x800 becomes E0 A0 80, and both sides are 3.
    EXPECT_EQ(ruvo_utf8proc_iterate(buf.ptr, buf.size, &back), buf.size);
    EXPECT_EQ(back, cp);
    ruvo_strbuf_free(&buf);
  }
  // Values just outside the Unicode range and both ends of the surrogates still produce output,
  // namely one U+FFFD.
  for (int32_t cp : {-1, 0xD800, 0xDFFF, 0x110000}) {
    ruvo_strbuf buf = RUVO_BUF_INIT(ruvo_get_default_mem_allocator());
    ruvo_utf8proc_encode_char(cp, &buf);
    EXPECT_EQ(std::string((const char *)buf.ptr, (size_t)buf.size), kFFFD) << cp;
    ruvo_strbuf_free(&buf);
  }
}

TEST(CoreUtf8, CheckAndSanitizeReplaceEachMalformedStretchOnce) {
  // Plain runs that place the malformed byte or the NUL at offset 20, with text to be copied on
  // both sides of it.
  std::string a20(20, 'a'), b20(20, 'b');
  struct Case {
    std::string in, checked, sanitized;
  } cases[] = {
      {"plain ascii", "plain ascii", "plain ascii"},
      {"h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80",
       "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + kFFFD + "b", "a" + kFFFD + "b"},
      // A valid prefix of a sequence is replaced as one unit ...
      {"\xE2\x82" "A", kFFFD + "A", kFFFD + "A"},
      {"x\xF0\x9F\x98", "x" + kFFFD, "x" + kFFFD},
      // ... bytes that no sequence may start with one by one.
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD, kFFFD + kFFFD + kFFFD},
      {"\xC0\xAF", kFFFD + kFFFD, kFFFD + kFFFD},
      {a20 + "\x80" + b20, a20 + kFFFD + b20, a20 + kFFFD + b20},
      {a20 + std::string(1, '\0') + b20, a20 + std::string(1, '\0') + b20, a20 + kFFFD + b20},
      {std::string("\0\0", 2), std::string("\0\0", 2), kFFFD + kFFFD},
      {"", "", ""},
  };
  // The two functions differ only in their treatment of NUL: checking keeps it, sanitising turns
  // each one into U+FFFD, so two NULs stay two bytes in one and become six in the other.
  for (const Case &c : cases) {
    EXPECT_EQ(transform(ruvo_utf8proc_check, c.in), c.checked) << testing::PrintToString(c.in);
    EXPECT_EQ(transform(ruvo::utf8_sanitize, c.in), c.sanitized) << testing::PrintToString(c.in);
  }
}

// Random mixes of lead, continuation, ASCII and NUL bytes: the sanitised
// text always decodes completely, has no NUL, and valid text passes through.
TEST(CoreUtf8, SanitizedTextIsAlwaysWellFormed) {
  // The continuation bytes mark where the second byte's range narrows: 0x8F may follow F4 but is
  // overlong after F0, and 0x9F may follow ED but not E0.
  const uint8_t alphabet[] = {0x00, 'a',  0x7F, 0x80, 0x8F, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                              0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  // The fixed seed makes every run test the same inputs, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; round++) {
    std::string in;
    // The length, 0 to 39, is drawn once, before the bytes.
    for (int i = 0, n = (int)(rng() % 40); i < n; i++) in += (char)alphabet[rng() % sizeof alphabet];
    std::string out = transform(ruvo::utf8_sanitize, in);
    ruvo_bufsize_t pos = 0, len = (ruvo_bufsize_t)out.size();
    while (pos < len) {
      int32_t cp;
      int n = ruvo_utf8proc_iterate((const uint8_t *)out.data() + pos, len - pos, &cp);
      // This has to be an ASSERT: after a failed decode n is -1, and going on would move pos
      // backwards.
      ASSERT_GT(n, 0) << testing::PrintToString(in);
      ASSERT_NE(cp, 0);
      pos += n;
    }
    // Sanitising is idempotent, and its output also gives the checker nothing to replace.
    EXPECT_EQ(transform(ruvo::utf8_sanitize, out), out);
    EXPECT_EQ(transform(ruvo_utf8proc_check, out), out);
  }
}

// Full folding may turn one code point into several, so the output can be longer in characters
// than the input, as with the ffi ligature.
TEST(CoreUtf8, CaseFoldIsFullUnicodeFolding) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"ABC xyz 09", "abc xyz 09"},
      {"\xE1\xBA\x9E", "ss"},                  // U+1E9E capital sharp s
      {"Stra\xC3\x9F" "e", "strasse"},         // U+00DF
      {"\xCE\xA3\xCE\x91\xCF\x82", "\xCF\x83\xCE\xB1\xCF\x83"},  // Σ Α ς -> σ α σ
      {"\xC4\xB0", "i\xCC\x87"},               // U+0130 -> i + U+0307
      {"\xEF\xAC\x83", "ffi"},                 // U+FB03 ligature
      {"\xE2\x84\xAA", "k"},                   // U+212A Kelvin sign
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // U+10400 -> U+10428
      {"A\xFF" "B", "a\xFF" "b"},              // malformed bytes kept as they are
  };
  for (const Case &c : cases) EXPECT_EQ(fold(c.in), c.out) << c.in;
  // Different spellings meet in one folded form: the capital sharp s and SS both become "ss".
  EXPECT_EQ(fold("\xE1\xBA\x9E"), fold("SS"));
  EXPECT_EQ(fold("STRASSE"), fold("stra\xC3\x9F" "e"));
}

TEST(CoreUtf8, WhiteSpaceAndPunctuationClasses) {
  struct Case {
    int32_t cp;
    bool space, punct;
  } cases[] = {
      {' ', true, false},     {'\t', true, false},   {'\n', true, false},
      {'\f', true, false},    {'\r', true, false},   {'\v', false, false},
      {0xA0, true, false},    {0x3000, true, false}, {0x2028, false, false},  // Zs yes, Zl no
      {0x200B, false, false}, {'a', false, false},   {'0', false, false},
      {'!', false, true},     {'~', false, true},    {'$', false, true},
      {0xA7, false, true},    {0x2014, false, true}, {0x20AC, false, true},  // Po, Pd, Sc
      {0x1F600, false, true}, {0xE9, false, false},  {-1, false, false},
      {0x110000, false, false},
  };
  for (const Case &c : cases) {
    // Only zero or nonzero counts in the results. Symbols such as the euro sign count as
    // punctuation, and values outside Unicode belong to neither class.
    EXPECT_EQ(ruvo_utf8proc_is_space(c.cp) != 0, c.space) << std::hex << c.cp;
    EXPECT_EQ(ruvo_utf8proc_is_punctuation(c.cp) != 0, c.punct) << std::hex << c.cp;
  }
}

TEST(CoreUtf8, CharactersAroundAPosition) {
  // Byte offsets: 'a' at 0, U+00E9 at 1 and 2, U+1F600 at 3 to 6, a stray continuation byte at 7
  // and 'z' at 8, nine bytes in all.
  const uint8_t *s = (const uint8_t *)"a\xC3\xA9\xF0\x9F\x98\x80\x80z";
  EXPECT_EQ(ruvo::utf8_char_before(s, 0), '\n');
  EXPECT_EQ(ruvo::utf8_char_before(s, 1), 'a');
  EXPECT_EQ(ruvo::utf8_char_before(s, 3), 0xE9);
  EXPECT_EQ(ruvo::utf8_char_before(s, 7), 0x1F600);
  EXPECT_EQ(ruvo::utf8_char_before(s, 8), 0xFFFD);  // stray continuation byte
  EXPECT_EQ(ruvo::utf8_char_before(s, 2), 0xFFFD);  // inside a sequence
  EXPECT_EQ(ruvo::utf8_char_at(s, 9, 1), 0xE9);
  EXPECT_EQ(ruvo::utf8_char_at(s, 9, 2), 0xFFFD);
  EXPECT_EQ(ruvo::utf8_char_at(s, 9, 8), 'z');
  EXPECT_EQ(ruvo::utf8_char_at(s, 9, 9), '\n');
  // With length 5 only F0 9F remain of the four-byte sequence at offset 3.
  EXPECT_EQ(ruvo::utf8_char_at(s, 5, 3), 0xFFFD);  // cut off by the length
}

TEST(CoreUtf8, LengthTableAgreesWithTheDecoder) {
  for (int c = 0; c < 256; c++) {
    // The longest well-formed continuation for the byte, if any.
    uint8_t seq[4] = {(uint8_t)c, 0x90, 0x80, 0x80};
    // F4 90 would lie above U+10FFFF, so the second byte has to be lowered to 8F.
    if (c == 0xF4) seq[1] = 0x8F;
    if (c == 0xED) seq[1] = 0x80;
    // After E0 a second byte below A0 is overlong; E0 A0 80 is U+0800, the first three-byte code
    // point.
    if (c == 0xE0) seq[1] = 0xA0;
    int32_t cp;
    int n = ruvo_utf8proc_iterate(seq, 4, &cp);
    // Bytes that cannot start a sequence, such as 0x80 or 0xFF, make the decoder return -1, but
    // the table holds 1 for them.
    EXPECT_EQ(ruvo::utf8_length_table[c], n > 0 ? n : 1) << c;
  }
}

}  // namespace
