// The byte scanners of the inline parser, at every offset around the
// sixteen-byte steps of their vector loops and the overlapping last load.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "inlines/byte_scan.h"
#include "inlines/inline_parser.h"

namespace {

// The pointer borrows the string's buffer, so the string has to stay alive and unchanged while a
// scanner reads it; a temporary lasts until the end of the full expression.
const uint8_t *bytes(const std::string &s) { return (const uint8_t *)s.data(); }

#if defined(RUVO_NIBBLE_SCAN)

// The scanner returns the index of the first member at or after from, or len when there is none.
// With a member at 5 and len 16, from 0 to 5 gives 5, and from 6 to 16 gives 16.
TEST(InlineScanTest, NibbleSetFindsItsBytesAtEveryOffset) {
  if (!ruvo::nibble_scan_available()) GTEST_SKIP() << "no byte shuffles on this processor";
  ruvo::nibble_set set{};
  const uint8_t members[] = {'\n', '*', '[', ']', 'w', 0xE2};
  for (uint8_t c : members) ASSERT_TRUE(set.add(c));
  // Bytes sharing a nibble with a member, but not members themselves.
  const std::string filler = "xZ{)+\x0b" "g\xe3\x82";
  for (int len = 16; len <= 40; len++) {
    std::string base;
    for (int i = 0; i < len; i++) base += filler[i % filler.size()];
    EXPECT_EQ(ruvo::find_in_nibble_set(set, bytes(base), len, 0), len);
    for (int at = 0; at < len; at++) {
      // One ASCII member, '[', and one with the top bit set, 0xE2.
      for (uint8_t member : {members[2], members[5]}) {
        std::string s = base;
        s[at] = (char)member;
        for (int from = 0; from <= len; from++)
          ASSERT_EQ(ruvo::find_in_nibble_set(set, bytes(s), len, from), from <= at ? at : len)
              << "len " << len << " member at " << at << " from " << from;
      }
    }
  }
}

TEST(InlineScanTest, NibbleSetRefusesANinthHighNibble) {
  ruvo::nibble_set set{};
  // The loop uses up the high nibbles 0 to 7, which fills the set, and 0x91 would bring in a
  // ninth. A refused add must leave the set unchanged, hence the bytewise comparison.
  for (uint8_t c = 0; c < 0x80; c += 0x10) ASSERT_TRUE(set.add(c));
  ruvo::nibble_set before = set;
  EXPECT_FALSE(set.add(0x91));
  EXPECT_EQ(memcmp(&before, &set, sizeof set), 0);
  EXPECT_TRUE(set.add(0x71));  // a high nibble already in use
}

#endif

TEST(InlineScanTest, DestinationsOfEveryLength) {
  for (int n = 1; n <= 40; n++) {
    const std::string plain(n, 'a');
    // end is the offset just past the destination: for n = 3, "aaa(b)aaa)" ends at 9, before the
    // unmatched ')'. The form in angle brackets counts its '>'.
    struct Case {
      std::string text;
      ruvo_bufsize_t end;
      bool decode;
    } cases[] = {
        {plain + ")rest", n, false},
        {plain + " \"t\")", n, false},
        {plain, n, false},
        {plain + "(b)" + plain + ")", 2 * n + 3, false},
        {plain + "\\))", n + 2, true},
        {plain + "&amp;)", n + 5, true},
        {"<" + plain + ">)", n + 2, false},
        {"<" + plain + "&>)", n + 3, true},
        {plain + "(", -1, false},
    };
    for (const Case &c : cases) {
      // Starting from the opposite value makes the check below pass only if the scanner writes the
      // flag itself.
      bool decode = !c.decode;
      ruvo_bufsize_t len = (ruvo_bufsize_t)c.text.size();
      ASSERT_EQ(ruvo::scan_link_destination(bytes(c.text), len, 0, &decode), c.end) << c.text;
      if (c.end >= 0) {
        EXPECT_EQ(decode, c.decode) << c.text;
      }
    }
  }
}

TEST(InlineScanTest, LabelsOfEveryLength) {
  for (int n = 0; n <= 40; n++) {
    const std::string inner(n, 'a');
    // An escaped bracket does not close the label: for n = 2 the scan passes both the backslash
    // and the bracket after it and ends at 6.
    struct Case {
      std::string text;
      ruvo_bufsize_t end;
    } cases[] = {
        {"[" + inner + "]tail", n + 2},
        {"[" + inner + "\\]]", n + 4},
        {"[" + inner + "[]", -1},
        {"[" + inner, -1},
    };
    for (const Case &c : cases)
      ASSERT_EQ(ruvo::scan_link_label(bytes(c.text), (ruvo_bufsize_t)c.text.size(), 0), c.end)
          << c.text;
  }
  // The limit counts the bytes between the brackets, so exactly kMaxLinkLabel of them pass and one
  // more gives -1.
  const std::string longest = "[" + std::string(ruvo::kMaxLinkLabel, 'a') + "]";
  EXPECT_EQ(ruvo::scan_link_label(bytes(longest + "x"), (ruvo_bufsize_t)longest.size() + 1, 0),
            (ruvo_bufsize_t)longest.size());
  const std::string over = "[" + std::string(ruvo::kMaxLinkLabel + 1, 'a') + "]";
  EXPECT_EQ(ruvo::scan_link_label(bytes(over), (ruvo_bufsize_t)over.size(), 0), -1);
}

}  // namespace
