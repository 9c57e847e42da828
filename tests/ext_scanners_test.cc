// The pipe-table scanners, byte by byte, and the driver that runs them on
// text that is not NUL-terminated.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ext_scanners.h"

namespace {

using Scanner = int32_t (*)(const unsigned char *);

// Feeds short byte strings to the table scanners and compares the returned match length, where 0
// means no match. The tests that list inputs with their expected lengths go through expect_cases
// and scan to _ext_scan_at, which takes the length separately. One test derives its expectations
// from a regular expression, one holds the word-wise cell scan against the byte-wise one, and the
// last calls the driver directly with chosen lengths and offsets.
struct Case {
  std::string input;
  int32_t expected;
};

// Scans the whole input as a text of its own length, behind which stands a
// byte that must not be read as part of it.
int32_t scan(Scanner scanner, const std::string &input) {
  // The copy is one byte longer than the input and writable, because the driver plants its NUL at
  // index input.size(). For "abc" the cell scan must give 3; reading the 'x' as well would give 4.
  std::vector<unsigned char> text(input.begin(), input.end());
  text.push_back('x');
  int32_t result = _ext_scan_at(scanner, text.data(), (int32_t)input.size(), 0);
  // The driver has to put the overwritten byte back before it returns.
  EXPECT_EQ(text.back(), 'x');
  return result;
}

void expect_cases(Scanner scanner, const std::vector<Case> &cases) {
  for (const Case &c : cases)
    EXPECT_EQ(scan(scanner, c.input), c.expected) << "input: " << testing::PrintToString(c.input);
}

// A match includes the line ending: "|---|---|\n" is nine bytes plus the line feed, so 10, and
// without a line ending the result is 0. Blanks may lead a cell but not the opening pipe, hence 5
// for " ---\n" and 0 for " |---\n".
TEST(TableScanners, DelimiterRow) {
  expect_cases(_scan_table_start,
               {
                   {"|---|---|\n", 10},
                   {"| :-- | :-: | --: |\r\n", 21},
                   {"---\n", 4},
                   {"-\n", 2},
                   {"-|-\n", 4},
                   {":-\n", 3},
                   {"-:\n", 3},
                   {":-:\n", 4},
                   {"|:-:|\n", 6},
                   {":\n", 0},
                   {"::\n", 0},
                   {"|\n", 0},
                   {"||\n", 0},
                   {"|-||\n", 0},
                   {"- -\n", 0},
                   {": -\n", 0},
                   {"-- :\n", 0},
                   {"-::\n", 0},
                   {"-:-\n", 0},
                   {" ---\n", 5},
                   {" |---\n", 0},
                   {"|---| \t\n", 8},
                   {"|--|\v\f\n", 7},
                   {"\t:--:\t|\t--\t\n", 12},
                   {"--- x\n", 0},
                   {"a|b\n", 0},
                   {"---|---", 0},
                   {"---", 0},
                   {"--- | ---\r", 0},
                   {"-\r\r\n", 0},
                   {"|---|---|\nnext", 10},
                   {"", 0},
               });
}

// Every short string over the bytes that matter: the automaton against the
// grammar of a delimiter row, whose only end is the first line ending.
TEST(TableScanners, DelimiterRowAgreesWithItsGrammar) {
  // Each cell needs at least one dash, so "|\n" and "||\n" fail. Only the space stands for blanks
  // here, which suffices because the alphabet below has no other.
  const std::regex row(R"(\|?( *:?-+:? *)(\|( *:?-+:? *))*\|? *\r?\n)");
  const std::string alphabet = "|-: x\r\n";
  std::vector<std::string> strings = {""};
  // Each round extends the strings of the previous length by each of the seven bytes. Six rounds
  // give 1 + 7 + 49 + ... + 117649 = 137257 strings, the empty one included.
  for (size_t begin = 0, length = 0; length < 6; ++length) {
    // The end is fixed before the inner loop appends; testing against the growing size would never
    // finish.
    size_t end = strings.size();
    for (size_t i = begin; i < end; ++i)
      for (char c : alphabet) strings.push_back(strings[i] + c);
    begin = end;
  }
  for (const std::string &s : strings) {
    // Whatever follows the first line feed is cut off before matching, so "-\n-\n" expects 2.
    size_t lf = s.find('\n');
    int32_t expected =
        lf != std::string::npos && std::regex_match(s.substr(0, lf + 1), row) ? (int32_t)lf + 1 : 0;
    // Stops at the first mismatch, as one wrong rule could otherwise report thousands of strings.
    ASSERT_EQ(scan(_scan_table_start, s), expected) << testing::PrintToString(s);
  }
}

// Lengths are in bytes, so a two-byte character counts 2. A backslash directly before a pipe keeps
// that pipe in the cell, even if another backslash precedes it: a, two backslashes, pipe, b gives
// 5. A malformed or truncated UTF-8 sequence ends the cell in front of its first byte.
TEST(TableScanners, CellText) {
  expect_cases(_scan_table_cell,
               {
                   {"abc|def", 3},
                   {"  a  |", 5},
                   {"|x", 0},
                   {"\n", 0},
                   {"\r\n", 0},
                   {"", 0},
                   {"a\\|b|", 4},
                   {"a\\\\|b|", 5},
                   {"\\\n", 1},
                   {"\\", 1},
                   {"a\rb", 1},
                   {"a\x01\x7f" "b|", 4},
                   {"\xc3\xa9|", 2},
                   {"\xf0\x9f\x98\x80|", 4},
                   {"\xe2\x82\xac\xf4\x8f\xbf\xbf|", 7},
                   {"\xc3(", 0},
                   {"a\xc3(", 1},
                   {"x\xe2\x82|", 1},
                   {"\xed\xa0\x80|", 0},
                   {"\xf4\x90\x80\x80|", 0},
                   {"\xe0\x80\x80|", 0},
                   {"\xc0\xaf|", 0},
                   {"\x80|", 0},
                   {"\xf5\x80\x80\x80|", 0},
                   {"ab\xf0\x9f\x98", 2},
                   {"abc", 3},
                   {"\\|", 2},
                   {std::string("a\0b|", 4), 1},
               });
}

// The cell scan in vectors and words agrees with the byte-wise one wherever
// in a vector or word the byte that ends or interrupts a plain run stands,
// also for a text that ends inside one; it reports escaped pipes.
TEST(TableScanners, CellTextInWords) {
  // The NUL needs an explicit length, or the string would be empty.
  const std::vector<std::string> stoppers = {"|", "\n", "\r\n", std::string("\0", 1),
                                             "\\|", "\\x", "\t", "\x7f", "\xc3\xa9",
                                             "\xc3(", "\xff", "\xe2\x82\xac"};
  for (const std::string &stopper : stoppers) {
    for (size_t before = 0; before < 40; ++before) {
      for (size_t after : {0, 3, 11}) {
        std::string input = std::string(before, 'a') + stopper + std::string(after, 'b');
        std::vector<unsigned char> text(input.begin(), input.end());
        // The byte-wise scanner gets no length and relies on this NUL, while the other one gets
        // the end pointer. The byte must be added before data() is taken, since growing the vector
        // may move it.
        text.push_back(0);
        const unsigned char *p = text.data();
        bool escaped_pipe = false;
        int32_t within = ruvo::scan_table_cell_within(p, p + input.size(), &escaped_pipe);
        EXPECT_EQ(within, _scan_table_cell(p)) << testing::PrintToString(input);
        // Neither a bare pipe nor a backslash before another byte may set the flag.
        EXPECT_EQ(escaped_pipe, stopper == "\\|") << testing::PrintToString(input);
      }
    }
  }
}

// Takes one pipe, the blanks behind it and at most one line ending: "| \n\n" gives 3. A second
// pipe is left for the next cell, and a carriage return without a line feed is not consumed.
TEST(TableScanners, Separator) {
  expect_cases(_scan_table_cell_end,
               {
                   {"|", 1},
                   {"||", 1},
                   {"|   x", 4},
                   {"| \n", 3},
                   {"|\r\n", 3},
                   {"| \t\r\n", 5},
                   {"|\n|", 2},
                   {"| \n\n", 3},
                   {"|\r", 1},
                   {" |", 0},
                   {"x", 0},
                   {"", 0},
               });
}

// Unlike the separator, this needs a line ending to match: blanks alone give 0, and so does a
// carriage return that is not directly followed by a line feed.
TEST(TableScanners, RowEnd) {
  expect_cases(_scan_table_row_end,
               {
                   {"\n", 1},
                   {"\r\n", 2},
                   {"  \n", 3},
                   {" \t\r\n", 4},
                   {"\v\f\n", 3},
                   {"\n\n", 1},
                   {"\r", 0},
                   {" \r \n", 0},
                   {" ", 0},
                   {"", 0},
                   {"a\n", 0},
               });
}

TEST(TableScanners, DriverPlantsAndRestoresTheEnd) {
  // An array, not a pointer to a literal, because the driver writes into the text.
  unsigned char text[] = "|--|\nrest";
  EXPECT_EQ(_ext_scan_at(_scan_table_start, text, 5, 0), 5);
  // The planted NUL stands where the line feed was.
  EXPECT_EQ(_ext_scan_at(_scan_table_start, text, 4, 0), 0);
  EXPECT_STREQ((const char *)text, "|--|\nrest");

  unsigned char shifted[] = "ab|--|\nrest";
  // The length counts from the start of the text, not from the offset: 7 with offset 2 leaves the
  // five bytes "|--|\n".
  EXPECT_EQ(_ext_scan_at(_scan_table_start, shifted, 7, 2), 5);
  // An offset at or beyond the length yields 0, as does a null text.
  EXPECT_EQ(_ext_scan_at(_scan_table_start, shifted, 7, 8), 0);
  EXPECT_EQ(_ext_scan_at(_scan_table_start, shifted, 7, 7), 0);
  EXPECT_EQ(_ext_scan_at(_scan_table_cell, shifted, 7, 7), 0);
  EXPECT_EQ(_ext_scan_at(_scan_table_cell, nullptr, 7, 0), 0);
  EXPECT_STREQ((const char *)shifted, "ab|--|\nrest");
}

}  // namespace
