// The keyword table: lookup rules, value numbering and the sharing of lists
// by their source text.
#include <gtest/gtest.h>

#include <string>

#include "highlight/KeywordList.h"
#include "util/DiagLog.h"

namespace {

// Holds one reference from construction to destruction, so each test's list lives exactly as long
// as the holder.
struct ListHolder {
  explicit ListHolder(std::string_view text) : list(new TKeywordList) {
    list->AddRef();
    list->LoadKeywords(text, true);
  }
  ~ListHolder() { list->Release(); }
  TKeywordList* operator->() const { return list; }
  TKeywordList* list;
};

// Words are numbered from 1 in list order, 0 means not found; a length argument limits the input
// looked at, so "xy" with length 1 finds "x". MinLen 1 and MaxLen 5 come from "x" and "begin".
TEST(KeywordList, LookupIgnoresCaseAndNeedsTheWholeWord) {
  ListHolder k("begin;end;if;x;");
  struct Case {
    const char* word;
    int value;
  } cases[] = {
      {"begin", 1}, {"Begin", 1}, {"BEGIN", 1}, {"begins", 0}, {"begi", 0}, {"END", 2},
      {"if", 3},    {"iF", 3},    {"x", 4},     {"X", 4},      {"xx", 0},   {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, k->KeywordValue(c.word)) << c.word;
  // A one-letter word is found only for an input of length one.
  EXPECT_EQ(0, k->KeywordValue("xy", 2));
  EXPECT_EQ(4, k->KeywordValue("xy", 1));
  EXPECT_EQ(1, k->MinLen());
  EXPECT_EQ(5, k->MaxLen());
}

// "=n" sets a word's value and later words count on from it, "$1F" is hex 31; text after a space
// in an entry is ignored, and a repeated word, in any case, takes the newer value.
TEST(KeywordList, WordListTextNumbering) {
  struct Case {
    const char* text;
    const char* word;
    int value;
  } cases[] = {
      {"a;b", "a", 1},
      {"a;b", "b", 2},
      {"x=7;y", "x", 7},
      {"x=7;y", "y", 8},
      {"procedure=1;function=2", "function", 2},
      {"h=$1F;i", "h", 31},
      {"h=$1F;i", "i", 32},
      {"  spaced ignored;next", "spaced", 1},
      {"  spaced ignored;next", "ignored", 0},
      {"  spaced ignored;next", "next", 2},
      {"a=3;A", "a", 4},  // the same word again takes the new value
  };
  for (const Case& c : cases) {
    ListHolder k(c.text);
    EXPECT_EQ(c.value, k->KeywordValue(c.word)) << c.text << " / " << c.word;
  }
}

// Values of 0 or above 255 are not stored; 255 is the highest accepted.
TEST(KeywordList, ValuesOutsideAByteAreRefusedNotWrapped) {
  ListHolder k("big=300;zero=0;ok=255;after");
  EXPECT_EQ(0, k->KeywordValue("big"));
  EXPECT_EQ(0, k->KeywordValue("zero"));
  EXPECT_EQ(255, k->KeywordValue("ok"));
  // The next number would be 256: refused, not 0 or 1.
  EXPECT_EQ(0, k->KeywordValue("after"));
  EXPECT_EQ(255, k->MaxValue());
}

// The first word added gets value 1; a word of 256 characters is dropped.
TEST(KeywordList, WordsLongerThan255AreNotStored) {
  ListHolder k("");
  k->AddKeyword(std::string(255, 'a'), 0);
  k->AddKeyword(std::string(256, 'b'), 0);
  EXPECT_EQ(1, k->KeywordValue(std::string(255, 'A')));
  EXPECT_EQ(0, k->KeywordValue(std::string(256, 'b')));
}

// Letters enter the set in both cases; "_" and the byte 0xE1 only as themselves, giving 4 entries.
TEST(KeywordList, FirstCharSetHoldsBothCasesOfLetters) {
  ListHolder k("Begin;_x;\xE1z");
  const TKeywordList::TCharSet set = k->FirstCharSet();
  EXPECT_TRUE(set.test('b'));
  EXPECT_TRUE(set.test('B'));
  EXPECT_TRUE(set.test('_'));
  EXPECT_TRUE(set.test(0xE1));
  EXPECT_FALSE(set.test('e'));
  EXPECT_EQ(4u, set.count());
}

// Shared lists are found by their source text regardless of case, and each acquire adds a
// reference; the list stays findable until the last Release.
TEST(KeywordList, SharedListsAreFoundBySourceUntilTheLastUseGoes) {
  const char* text = "shared;list;for;test;";
  ASSERT_EQ(nullptr, TKeywordList::FindSharedList(text));
  TKeywordList* a = TKeywordList::AcquireShared(text);
  TKeywordList* b = TKeywordList::AcquireShared("SHARED;LIST;FOR;TEST;");
  EXPECT_EQ(a, b);
  EXPECT_EQ(2, a->RefCount());
  EXPECT_EQ(a, TKeywordList::FindSharedList(text));
  a->Release();
  EXPECT_EQ(b, TKeywordList::FindSharedList(text));
  b->Release();
  EXPECT_EQ(nullptr, TKeywordList::FindSharedList(text));
}

// Clear resets MinLen to 255, MaxValue to 0, the source to empty and the first-character set to
// none.
TEST(KeywordList, ClearEmptiesAndForgetsTheSource) {
  ListHolder k("a;b;c");
  k->Clear();
  EXPECT_EQ(0, k->KeywordValue("a"));
  EXPECT_EQ(0, k->MaxValue());
  EXPECT_EQ(255, k->MinLen());
  EXPECT_EQ("", k->Source());
  EXPECT_TRUE(k->FirstCharSet().none());
}

}  // namespace
