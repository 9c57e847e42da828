// The byte buffer, the linked list and the ASCII byte classes.
#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/chars.h"
#include "ruvo-oxa-extension.h"

namespace {

std::string str(const ruvo_strbuf &b) { return std::string((const char *)b.ptr, (size_t)b.size); }

// The member initialiser sets up the buffer before the constructor's body appends to it. The
// default empty string appends zero bytes, which leaves the buffer without memory of its own.
struct Buf {
  ruvo_strbuf b = RUVO_BUF_INIT(ruvo_get_default_mem_allocator());
  explicit Buf(const std::string &s = "") {
    ruvo_strbuf_put(&b, (const unsigned char *)s.data(), (ruvo_bufsize_t)s.size());
  }
  ~Buf() { ruvo_strbuf_free(&b); }
  // Content and terminator agree.
  std::string content() const {
    // The check does not stop the test, so the content is still returned and compared; each use of
    // this method tests the terminator as well.
    EXPECT_EQ(b.ptr[b.size], '\0');
    return str(b);
  }
};

TEST(CoreStrbuf, EmptyBufferOwnsNothingAndDetachesToFreshString) {
  Buf buf;
  // An empty buffer points at a shared static byte, and asize 0 marks that it owns no memory. None
  // of the calls below may allocate or write through that pointer.
  EXPECT_EQ(buf.b.ptr, ruvo_strbuf__initbuf);
  EXPECT_EQ(buf.b.asize, 0);
  ruvo_strbuf_clear(&buf.b);
  ruvo_strbuf_truncate(&buf.b, 0);
  ruvo_strbuf_rtrim(&buf.b);
  ruvo_strbuf_trim(&buf.b);
  ruvo_strbuf_drop(&buf.b, 3);
  ruvo_strbuf_put(&buf.b, (const unsigned char *)"x", 0);
  EXPECT_EQ(buf.b.ptr, ruvo_strbuf__initbuf);
  // Other empty buffers rely on the same byte as their terminator, so it has to be zero still.
  EXPECT_EQ(ruvo_strbuf__initbuf[0], '\0');

  // The caller frees what it detaches, so even an empty buffer must hand out a heap block and not
  // the static byte.
  unsigned char *s = ruvo_strbuf_detach(&buf.b);
  ASSERT_NE(s, ruvo_strbuf__initbuf);
  EXPECT_EQ(s[0], '\0');
  free(s);
}

TEST(CoreStrbuf, AppendsGrowAndStayTerminated) {
  Buf buf;
  ruvo_strbuf_puts(&buf.b, "ab");
  ruvo_strbuf_putc(&buf.b, 'c');
  // Only the given length counts: two of the five bytes are appended, and in the same way a set
  // with length 0 further down empties the buffer.
  ruvo_strbuf_put(&buf.b, (const unsigned char *)"defgh", 2);
  EXPECT_EQ(buf.content(), "abcde");
  ruvo_strbuf_sets(&buf.b, "xyz");
  EXPECT_EQ(buf.content(), "xyz");
  ruvo_strbuf_set(&buf.b, (const unsigned char *)"q", 0);
  EXPECT_EQ(buf.content(), "");

  std::string expected;
  for (int i = 0; i < 100000; i++) {
    ruvo_strbuf_putc(&buf.b, 'a' + i % 26);
    expected += (char)('a' + i % 26);
  }
  EXPECT_EQ(buf.content(), expected);
  // The capacity is strictly greater than the size because the terminator needs a byte of its own.
  EXPECT_GT(buf.b.asize, buf.b.size);
}

TEST(CoreStrbuf, AppendingOrSettingFromItselfSurvivesReallocation) {
  Buf buf("abc");
  // The source is the buffer's own memory, which growing may move, so the pointer passed in must
  // not be read after the old block is gone. Each round doubles the text: 3 bytes become 3 * 4096
  // = 12288.
  for (int i = 0; i < 12; i++) ruvo_strbuf_put(&buf.b, buf.b.ptr, buf.b.size);
  EXPECT_EQ(buf.b.size, 3 << 12);
  EXPECT_EQ(buf.content().substr(buf.b.size - 6), "abcabc");

  // Source and target overlap here: four bytes from offset 1, "bcab", move to the front.
  ruvo_strbuf_set(&buf.b, buf.b.ptr + 1, 4);
  EXPECT_EQ(buf.content(), "bcab");
}

TEST(CoreStrbuf, InPlaceEdits) {
  using Op = void (*)(ruvo_strbuf *);
  // Whitespace runs shrink to one space at the ends too, without being trimmed. Unescaping drops a
  // backslash only before ASCII punctuation, working from left to right: of three backslashes at
  // the end, the first pair gives one and the last stays, which makes two.
  struct Case {
    Op op;
    const char *in, *out;
  } cases[] = {
      {ruvo_strbuf_trim, " \t\n\v\f\rab c\r\n ", "ab c"},
      {ruvo_strbuf_trim, "   ", ""},
      {ruvo_strbuf_trim, "\xC2\xA0x", "\xC2\xA0x"},  // only ASCII white space
      {ruvo_strbuf_rtrim, "  a b  \n", "  a b"},
      {ruvo_strbuf_normalize_whitespace, "a  \t\nb c\r\r", "a b c "},
      {ruvo_strbuf_normalize_whitespace, "\n\nx", " x"},
      {ruvo_strbuf_unescape, "\\*a\\b\\\\\\", "*a\\b\\\\"},
      {ruvo_strbuf_unescape, "\\\\*", "\\*"},
      {ruvo_strbuf_unescape, "\\!\\~\\ \\\xC3\xA9", "!~\\ \\\xC3\xA9"},
  };
  for (const Case &c : cases) {
    Buf buf(c.in);
    c.op(&buf.b);
    EXPECT_EQ(buf.content(), c.out) << '"' << c.in << '"';
  }
}

TEST(CoreStrbuf, TruncateAndDropClampTheirArguments) {
  Buf buf("hello");
  // A length above the size changes nothing, a negative one counts as 0, and dropping more than
  // there is empties the buffer.
  ruvo_strbuf_truncate(&buf.b, 10);
  EXPECT_EQ(buf.content(), "hello");
  ruvo_strbuf_drop(&buf.b, 2);
  EXPECT_EQ(buf.content(), "llo");
  ruvo_strbuf_truncate(&buf.b, -1);
  EXPECT_EQ(buf.content(), "");
  ruvo_strbuf_puts(&buf.b, "abc");
  ruvo_strbuf_drop(&buf.b, 7);
  EXPECT_EQ(buf.content(), "");
}

TEST(CoreStrbuf, CharacterSearch) {
  Buf buf("a.b.c");
  struct Case {
    bool reverse;
    ruvo_bufsize_t pos, found;
  } cases[] = {
      {false, 0, 1}, {false, 2, 3}, {false, 4, -1}, {false, 9, -1}, {false, -3, 1},
      {true, 4, 3},  {true, 2, 1},  {true, 0, -1},  {true, 99, 3},  {true, -1, -1},
  };
  // The dots are at 1 and 3. A start outside the text is clamped where that leaves something to
  // search: forward from -3 begins at 0, backward from 99 begins at the end. Forward from 9 and
  // backward from -1 find nothing.
  for (const Case &c : cases) {
    ruvo_bufsize_t got = c.reverse ? ruvo_strbuf_strrchr(&buf.b, '.', c.pos)
                                   : ruvo_strbuf_strchr(&buf.b, '.', c.pos);
    EXPECT_EQ(got, c.found) << (c.reverse ? "strrchr " : "strchr ") << c.pos;
  }
}

TEST(CoreStrbuf, SwapExchangesContents) {
  Buf a("one"), b;
  ruvo_strbuf_swap(&a.b, &b.b);
  EXPECT_EQ(a.content(), "");
  EXPECT_EQ(b.content(), "one");
}

// Inside a call of the interface the failure is the call's (failure_test.cc).
TEST(CoreStrbufDeathTest, GrowingPastTheSizeLimitOutsideACallAborts) {
  Buf buf;
  // The statement runs in a child process, so the abort does not end the test program, and the
  // message is matched against what the child wrote to stderr.
  EXPECT_DEATH(ruvo_strbuf_grow(&buf.b, INT32_MAX),
               "ruvo-oxa: a line or an output exceeds the size limit");
}

TEST(CoreLlist, AppendKeepsOrderAndFreeFullVisitsEveryItem) {
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  int items[3] = {1, 2, 3};
  ruvo_llist *list = nullptr;
  // Appending returns the head of the list, which must be stored: the first call gets NULL and
  // makes the list.
  for (int &i : items) list = ruvo_llist_append(mem, list, &i);
  std::vector<int> seen;
  for (ruvo_llist *l = list; l; l = l->next) seen.push_back(*(int *)l->data);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

  // The callback is a plain function pointer, so its lambda can capture nothing and records into a
  // static. The static is cleared first because it survives a repeated run of the test.
  static std::vector<int> freed;
  freed.clear();
  ruvo_llist_free_full(mem, list, [](ruvo_mem *, void *d) { freed.push_back(*(int *)d); });
  EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
  // This form frees only the list's own node; the data is an array on the stack and must be left
  // alone.
  ruvo_llist_free(mem, ruvo_llist_append(mem, nullptr, items));
}

// The table must agree with the C library's "C" locale for ASCII and claim
// nothing above it.
TEST(CoreChars, ClassesMatchTheCLocaleForAsciiOnly) {
  for (int c = 0; c < 256; c++) {
    bool ascii = c < 0x80;
    // Where char is signed, values from 0x80 up become negative here, and the table lookups must
    // cope with that. The C functions get the int from 0 to 255, and their results are reduced to
    // true or false because they may return any nonzero value.
    char ch = (char)c;
    EXPECT_EQ(ruvo_isspace(ch) != 0, ascii && isspace(c)) << c;
    EXPECT_EQ(ruvo_ispunct(ch) != 0, ascii && ispunct(c)) << c;
    EXPECT_EQ(ruvo_isalnum(ch) != 0, ascii && isalnum(c)) << c;
    EXPECT_EQ(ruvo_isdigit(ch) != 0, ascii && isdigit(c)) << c;
    EXPECT_EQ(ruvo_isalpha(ch) != 0, ascii && isalpha(c)) << c;
    EXPECT_EQ(ruvo::is_space_or_tab((unsigned char)c), c == ' ' || c == '\t');
  }
}

// Only A-Z fold: the bytes one bit away from letters ('[' and '{', '@' and
// '`') and non-ASCII letters of any locale stay themselves.
TEST(CoreChars, NamesCompareWithoutCaseInAsciiOnly) {
  // Setting bit 0x20 in every byte would wrongly match '[' with '{' and 0x1A with ':' (0x3A), so
  // these pairs must differ. An empty word matches any text.
  const struct {
    const char *text, *word;
    bool match;
  } cases[] = {
      {"SCRIPT>", "script", true}, {"scrIpt", "script", true}, {"HtTp", "hTTp", true},
      {"x", "", true},             {"scrip", "script", false}, {"scr\xc4\xb1pt", "script", false},
      {"scr\xfdpt", "script", false}, {"[", "{", false},       {"@", "`", false},
      {"\x1a", ":", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ruvo_starts_with_nocase((const unsigned char *)c.text, strlen(c.text), c.word) != 0,
              c.match)
        << c.text << " " << c.word;
  // Only three bytes may be looked at, although the rest of the word follows in memory.
  EXPECT_FALSE(ruvo_starts_with_nocase((const unsigned char *)"SCRIPT", 3, "script"));
}

}  // namespace
