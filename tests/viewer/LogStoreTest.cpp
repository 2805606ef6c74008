// The log window's store: appends in pieces, CR LF across polls, a log
// emptied and refilled between polls.
#include <gtest/gtest.h>

#include "viewer/LogStore.h"

namespace {

// Stands in for the log file: Size reports the current byte count and Read answers everything from
// an offset to the end, counting its calls in Reads. The lambdas capture this, so the FakeLog must
// outlive every Poll that uses them.
struct FakeLog {
  std::string Bytes;
  int64_t Reads = 0;
  TLogStore::TSizeFn Size() {
    return [this] { return static_cast<int64_t>(Bytes.size()); };
  }
  TLogStore::TReadFn Read() {
    return [this](int64_t offset) {
      ++Reads;
      return Bytes.substr(static_cast<size_t>(offset));
    };
  }
};

// Cuts each line's text out of the store's Text by its offset and length.
std::vector<std::string> linesOf(const TLogStore& store) {
  std::vector<std::string> lines;
  for (const TLogStore::TLine& line : store.Lines())
    lines.push_back(store.Text().substr(static_cast<size_t>(line.Offset), static_cast<size_t>(line.Length)));
  return lines;
}

TEST(LogStore, PiecesWithoutLineEndExtendTheLastLine) {
  FakeLog log;
  TLogStore store;
  // An empty log gives nothing new to poll, so Poll answers false.
  EXPECT_FALSE(store.Poll(log.Size(), log.Read()));
  // "three\r" followed by "\nfour" splits a CR LF across two polls, and it still ends only one
  // line.
  for (const char* piece : {"one", " two", " three\r", "\nfour\n", "five"}) {
    log.Bytes += piece;
    EXPECT_TRUE(store.Poll(log.Size(), log.Read()));
  }
  EXPECT_EQ(linesOf(store), (std::vector<std::string>{"one two three", "four", "five"}));
  EXPECT_FALSE(store.LastLineComplete());
  // 13 is the length of "one two three".
  EXPECT_EQ(store.LongestLine(), 13);
  EXPECT_EQ(store.Rebuilds(), 0);
  EXPECT_FALSE(store.Poll(log.Size(), log.Read()));
}

TEST(LogStore, ClearedOrRefilledLogIsRebuilt) {
  FakeLog log;
  TLogStore store;
  log.Bytes = "first line\r\nsecond line\r\n";
  store.Poll(log.Size(), log.Read());
  // Cleared and refilled with less text.
  log.Bytes = "new\r\n";
  // The log is now smaller than what was already read, so the store rebuilds from the start.
  EXPECT_TRUE(store.Poll(log.Size(), log.Read()));
  EXPECT_EQ(linesOf(store), (std::vector<std::string>{"new"}));
  // Cleared and refilled with more text than before: the old end no longer matches.
  log.Bytes = "a quite different and longer text\r\nline\r\n";
  EXPECT_TRUE(store.Poll(log.Size(), log.Read()));
  EXPECT_EQ(linesOf(store), (std::vector<std::string>{"a quite different and longer text", "line"}));
  // Both refills counted as rebuilds.
  EXPECT_EQ(store.Rebuilds(), 2);
  log.Bytes.clear();
  EXPECT_TRUE(store.Poll(log.Size(), log.Read()));
  EXPECT_TRUE(store.Lines().empty());
}

TEST(LogStore, BlankLinesAndLoneCarriageReturnsAreLineEnds) {
  TLogStore store;
  // "\r\r" yields an empty line between "a" and "b"; the trailing "\r" ends "c", so the next
  // Append starts the new line "d".
  store.Append("a\r\rb\n\nc\r");
  store.Append("d");
  EXPECT_EQ(linesOf(store), (std::vector<std::string>{"a", "", "b", "", "c", "d"}));
}

}  // namespace
