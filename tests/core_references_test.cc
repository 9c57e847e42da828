// The reference map: label matching, first definition wins, URL and title
// cleanup, and the expansion budget.
#include <gtest/gtest.h>

#include <string>

#include "core/references.h"
#include "ruvo-oxa-extension.h"

namespace {

// A borrowed view; `s` must outlive it.
ruvo_chunk chunk(const std::string &s) {
  // The cast drops const just to fit the field's type. The final 0 says that the chunk does not
  // own its bytes, in contrast to the cleaned results below, whose alloc is 1.
  return ruvo_chunk{(unsigned char *)s.data(), (ruvo_bufsize_t)s.size(), 0};
}

std::string str(const ruvo_chunk &c) { return std::string((const char *)c.data, (size_t)c.len); }

// Gives each test its own empty map and frees it afterwards, so a reference returned by a lookup
// must not be used beyond the test.
class CoreReferences : public testing::Test {
 protected:
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  // Members are initialised in the order of declaration, so mem has to stay above map, which is
  // created from it.
  ruvo::refmap *map = ruvo::refmap_new(mem);
  ~CoreReferences() override { ruvo::refmap_free(map); }

  // The chunks borrow from the arguments, which are often temporaries that are gone after the
  // call. Later lookups still succeed, so the map cannot depend on the caller's strings.
  void define(const std::string &label, const std::string &url, const std::string &title = "") {
    ruvo_chunk l = chunk(label), u = chunk(url), t = chunk(title);
    ruvo::refmap_create(map, &l, &u, &t);
  }
  // The URL that `label` resolves to, or "<none>".
  std::string url_of(const std::string &label) {
    ruvo_chunk l = chunk(label);
    const ruvo::reference *r = ruvo::refmap_lookup(map, &l);
    return r ? str(r->url) : "<none>";
  }
};

TEST_F(CoreReferences, LabelsMatchAfterCaseFoldAndWhiteSpaceCollapse) {
  define("Foo  Bar", "/1");
  // Folding turns the sharp s into "ss", so this label matches STRASSE; the capital form in the
  // next definition folds to "ss" as well. The literal is split because the e would otherwise be
  // read as another hex digit.
  define("Stra\xC3\x9F" "e", "/2");
  define("\xE1\xBA\x9E", "/3");
  struct Case {
    // A no-break space is not collapsed like ASCII white space, so the label containing one finds
    // nothing.
    const char *label, *url;
  } cases[] = {
      {"foo bar", "/1"},      {"  FOO\n\tbar \r\n", "/1"}, {"fOo   BaR", "/1"},
      {"foobar", "<none>"},   {"foo bar x", "<none>"},     {"foo\xC2\xA0" "bar", "<none>"},
      {"STRASSE", "/2"},      {"strasse", "/2"},           {"ss", "/3"},
      {"SS", "/3"},           {"", "<none>"},              {"  ", "<none>"},
  };
  for (const Case &c : cases) EXPECT_EQ(url_of(c.label), c.url) << c.label;
}

TEST_F(CoreReferences, FirstDefinitionWinsAndEmptyLabelsAreIgnored) {
  define("a", "/first", "\"one\"");
  // Folds to the same label as the line before, so this definition is dropped, both URL and title.
  define("A", "/second", "\"two\"");
  define(" \n\t", "/blank");
  EXPECT_EQ(url_of("a"), "/first");
  // Needs a name because the chunk only borrows it; a temporary would be gone before the lookup.
  std::string a = "a";
  ruvo_chunk l = chunk(a);
  const ruvo::reference *r = ruvo::refmap_lookup(map, &l);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(str(r->title), "one");
  EXPECT_EQ(std::string((const char *)r->label), "a");
  EXPECT_EQ(url_of(" "), "<none>");
}

TEST_F(CoreReferences, ManyDefinitionsStayFindable) {
  for (int i = 0; i < 5000; i++) define("Label " + std::to_string(i), "/" + std::to_string(i));
  for (int i = 0; i < 5000; i += 7) {
    // Capitals and a doubled space make each lookup go through label matching and not a plain byte
    // comparison.
    EXPECT_EQ(url_of("LABEL  " + std::to_string(i)), "/" + std::to_string(i));
  }
  EXPECT_EQ(url_of("label 5000"), "<none>");
}

TEST_F(CoreReferences, BudgetIsAPlainCounter) {
  ruvo::refmap_set_budget(map, 100);
  ruvo::refmap_charge(map, 30);
  ruvo::refmap_charge(map, 80);
  // 100 - 30 - 80 = -10: charging may take the budget below zero and does not stop at it.
  EXPECT_EQ(ruvo::refmap_budget(map), -10);
}

TEST(CoreLinkCleanup, UrlsLoseBracketsAndEscapes) {
  struct Case {
    // White space goes before the brackets are looked at, so " <a b> " loses both. Escapes and
    // references are then handled in one pass, whose output is not read again: "&#92;*" gives a
    // backslash and a star, not a star alone.
    std::string in, out;
  } cases[] = {
      {"  /url  ", "/url"},
      {"<a b>", "a b"},
      {" <a b> ", "a b"},
      {"<>", ""},
      {"<a", "<a"},
      {"<<a>>", "<a>"},  // one pair only
      {"\\*x&amp;y", "*x&y"},
      {"\\a\\", "\\a\\"},        // backslash before other bytes stays
      {"&#92;*", "\\*"},         // a decoded backslash escapes nothing
      {"\\&amp;", "&amp;"},      // an escaped '&' starts no reference
      {"&bogus; &", "&bogus; &"},
      {"/f\xC3\xB6\xC3\xB6", "/f\xC3\xB6\xC3\xB6"},
      {"", ""},
  };
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  for (const Case &c : cases) {
    ruvo_chunk in = chunk(c.in);
    ruvo_chunk out = ruvo::clean_url(mem, &in);
    EXPECT_EQ(str(out), c.out) << c.in;
    // The result is a new terminated string that the caller must free, even for the empty input in
    // the last row.
    EXPECT_EQ(out.alloc, 1);
    EXPECT_EQ(out.data[out.len], '\0');
    mem->free(out.data);
  }
}

TEST(CoreLinkCleanup, TitlesLoseTheirDelimiters) {
  struct Case {
    // Delimiters go only as a matching pair around the text: "\"a'" keeps both marks, and a lone
    // quote is not its own partner. Escapes inside are resolved as well, so '\'' becomes a single
    // apostrophe.
    std::string in, out;
  } cases[] = {
      {"\"t\\\"x\"", "t\"x"}, {"'a'", "a"},       {"(a &amp; b)", "a & b"},
      {"\"\"", ""},           {"\"", "\""},       {"", ""},
      {"\"a'", "\"a'"},       {"'\\''", "'"},     {"(\\))", ")"},
  };
  ruvo_mem *mem = ruvo_get_default_mem_allocator();
  for (const Case &c : cases) {
    ruvo_chunk in = chunk(c.in);
    ruvo_chunk out = ruvo::clean_title(mem, &in);
    EXPECT_EQ(str(out), c.out) << c.in;
    EXPECT_EQ(out.alloc, 1);
    mem->free(out.data);
  }
}

}  // namespace
