/*
 * Checks TBookmarkList, a doubly linked list of markers ordered by offset, each with an
 * identifier, a value and a text. Non-negative identifiers name one marker each, while negative
 * ones, the highlighter markers, may repeat. ShiftMarkers applies an edit at an offset to every
 * marker, treating a marker's value as its length, and a list handed to an edit buffer receives
 * the edits made through an edit position. SetMarker takes identifier, value, offset, while the
 * tuples compared here hold identifier, offset, value.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "textbuf/EditBuffer.h"
#include "textbuf/EditPos.h"
#include "view/BookmarkList.h"

namespace {

using Marks = std::vector<std::tuple<int32_t, int64_t, int32_t>>;  // id, offset, value

Marks marksOf(const TBookmarkList& list) {
  Marks out;
  // Collects markers in list order; the callback returns true each time, and the tests expect
  // every marker back.
  list.EnumMarkers([&](int32_t id, int64_t offset, const std::string&, int32_t value) {
    out.emplace_back(id, offset, value);
    return true;
  });
  return out;
}

// The list stays sorted and its links agree both ways.
void expectConsistent(const TBookmarkList& list) {
  int32_t n = 0;
  const TMarker* prev = nullptr;
  // Walks forward checking each Prev link and non-decreasing offsets, then Last and Count.
  for (const TMarker* m = list.First(); m; m = m->Next, ++n) {
    EXPECT_EQ(prev, m->Prev);
    if (prev) {
      EXPECT_LE(prev->Offset, m->Offset);
    }
    prev = m;
  }
  EXPECT_EQ(prev, list.Last());
  EXPECT_EQ(n, list.Count());
}

TEST(BookmarkList, NonNegativeIdentifiersAreUnique) {
  TBookmarkList list;
  list.SetMarker(3, 0, 100);
  // Identifier 3 moves from 100 to 50 rather than appearing twice.
  list.SetMarker(3, 0, 50);
  list.SetMarker(1, 7, 60);
  EXPECT_EQ((Marks{{3, 50, 0}, {1, 60, 7}}), marksOf(list));
  list.SetMarker(3, 9, 50);  // same offset: only the value
  // -1 as the offset finds identifier 3 wherever it is.
  EXPECT_EQ(9, list.FindMarker(3, -1)->Value);
  EXPECT_EQ(nullptr, list.SetMarker(3, 0, -1));  // a negative offset removes it
  EXPECT_EQ((Marks{{1, 60, 7}}), marksOf(list));
  expectConsistent(list);
}

TEST(BookmarkList, NegativeIdentifiersMayRepeat) {
  TBookmarkList list;
  list.SetMarker(-5, 0, 10);
  // A second -5 at another offset is a new marker.
  list.SetMarker(-5, 0, 20);
  list.SetMarker(-5, 4, 10);  // same place: new value
  list.SetMarker(-6, 1, 10);  // equal offsets keep the order of insertion
  EXPECT_EQ((Marks{{-5, 10, 4}, {-6, 10, 1}, {-5, 20, 0}}), marksOf(list));
  EXPECT_EQ(20, list.FindMarker(-5, 20)->Offset);
  EXPECT_EQ(nullptr, list.FindMarker(-5, 15));
  // -1 removes every -5 marker.
  list.RemoveMarker(-5, -1);
  EXPECT_EQ((Marks{{-6, 10, 1}}), marksOf(list));
  expectConsistent(list);
}

TEST(BookmarkList, ShiftMarkersTable) {
  struct Case {
    const char* what;
    int32_t id;
    int64_t offset;
    int32_t value;
    bool sticky;
    int64_t delta;
    int64_t at;
    bool kept;
    int64_t newOffset;
    int32_t newValue;
  };
  // The marker covers offset to offset + value, here 100 to 110. Deleting 10 at 95 removes 95 to
  // 105 and keeps 105 to 110, moved to 95 with length 5; deleting 20 at 105 leaves 100 to 105. An
  // insertion at the start moves the marker, one at its end grows it unless it is sticky. In these
  // rows a highlighter marker whose start the deletion covers is dropped, while a bookmark stays
  // with length 0.
  const Case cases[] = {
      {"insert before", 7, 100, 10, false, 5, 90, true, 105, 10},
      {"insert at the start moves it", 7, 100, 10, false, 5, 100, true, 105, 10},
      {"insert inside grows it", 7, 100, 10, false, 5, 104, true, 100, 15},
      {"insert at the end grows it", 7, 100, 10, false, 5, 110, true, 100, 15},
      {"insert at the end of a sticky one", 7, 100, 10, true, 5, 110, true, 100, 10},
      {"insert after", 7, 100, 10, false, 5, 111, true, 100, 10},
      {"delete inside shrinks it", 7, 100, 10, false, -3, 102, true, 100, 7},
      {"delete over its end takes the overlap", 7, 100, 10, false, -20, 105, true, 100, 5},
      {"delete before moves it", 7, 100, 10, false, -30, 50, true, 70, 10},
      {"delete over its start", 7, 100, 10, false, -10, 95, true, 95, 5},
      {"delete around it", 7, 100, 10, false, -50, 80, true, 80, 0},
      {"delete of the whole text start", 7, 3, 2, false, -10, 0, true, 0, 0},
      {"highlighter marker inside a deletion goes", -2, 100, 10, false, -10, 95, false, 0, 0},
      {"highlighter marker before it shrinks", -2, 100, 10, false, -3, 102, true, 100, 7},
      {"delete after", 7, 100, 10, false, -5, 110, true, 100, 10},
  };
  for (const Case& c : cases) {
    TBookmarkList list;
    TMarker* m = list.SetMarker(c.id, c.value, c.offset);
    list.SetMarkerSticky(m, c.sticky);
    list.ShiftMarkers(c.delta, c.at);
    TMarker* after = list.FindMarker(c.id, -1);
    ASSERT_EQ(c.kept, after != nullptr) << c.what;
    if (!after) continue;
    EXPECT_EQ(c.newOffset, after->Offset) << c.what;
    EXPECT_EQ(c.newValue, after->Value) << c.what;
    // No shift may push an offset below 0, as when deleting 10 at 0 over a marker at 3.
    EXPECT_GE(after->Offset, 0) << c.what;
  }
}

// Edits made through an edit position reach the buffer's marker list with
// the offsets and deltas the buffer reports.
TEST(BookmarkList, BufferEditsMoveMarkers) {
  const std::string text = "0123456789\r\nabcdefghij\r\nKLMNOPQRST\r\n";
  struct Case {
    const char* what;
    int32_t at;
    int32_t deleted;
    const char* inserted;
    Marks expected;
  };
  // Bookmark 2 marks line 1 ("abcdefghij", 12 .. 22), marker 7 "cdefg" (14 .. 19),
  // highlighter marker -3 "MNO" (26 .. 29).
  const Case cases[] = {
      {"insert at a marker's start", 14, 0, "xy", {{2, 12, 12}, {7, 16, 5}, {-3, 28, 3}}},
      {"insert at a marker's end", 19, 0, "xy", {{2, 12, 12}, {7, 14, 7}, {-3, 28, 3}}},
      {"insert a line end inside", 16, 0, "\r\n", {{2, 12, 12}, {7, 14, 7}, {-3, 28, 3}}},
      {"delete at a marker's start", 14, 2, "", {{2, 12, 8}, {7, 14, 3}, {-3, 24, 3}}},
      {"delete over a marker's end", 18, 3, "", {{2, 12, 7}, {7, 14, 4}, {-3, 23, 3}}},
      {"delete the line end before a marker", 10, 2, "", {{2, 10, 10}, {7, 12, 5}, {-3, 24, 3}}},
      {"delete spanning markers", 9, 18, "", {{2, 9, 0}, {7, 9, 0}}},
      {"delete all", 0, 36, "", {{2, 0, 0}, {7, 0, 0}}},
  };
  // For example deleting 3 at 18 removes 18 to 21: the bookmark 12..22 keeps 7, marker 7 (14..19)
  // keeps 4, and -3 moves from 26 to 23. Deleting 18 at 9 covers the start of -3 at 26, which
  // goes.
  for (const Case& c : cases) {
    TRefPtr<TEditBuffer> buffer(new TEditBuffer);
    buffer->SetText(text);
    // The list is made for this buffer and then owned by it; the reference stays valid while the
    // buffer lives.
    auto owned = std::make_unique<TBookmarkList>(buffer.get());
    TBookmarkList& list = *owned;
    buffer->SetMarkerList(std::move(owned));
    list.SetMarker(2, 10, 12);
    list.SetMarker(7, 5, 14);
    list.SetMarker(-3, 3, 26);
    TRefPtr<TEditPos> pos(new TEditPos(buffer.get()));
    pos->SetPos(c.at);
    ASSERT_FALSE(pos->Invalid()) << c.what;
    if (c.deleted > 0) {
      ASSERT_TRUE(pos->DeleteText(c.deleted)) << c.what;
    }
    // Only a non-empty string is inserted.
    if (*c.inserted) {
      ASSERT_TRUE(pos->InsertText(c.inserted)) << c.what;
    }
    EXPECT_EQ(c.expected, marksOf(list)) << c.what;
    expectConsistent(list);
  }
}

TEST(BookmarkList, ShiftingKeepsTheOrder) {
  TBookmarkList list;
  // Even i gives bookmark 100 + i, odd i a highlighter marker -1, at offsets 0 to 490.
  for (int i = 0; i < 50; ++i) list.SetMarker(i % 2 ? -1 : 100 + i, i % 7, i * 10);
  list.ShiftMarkers(-125, 100);
  list.ShiftMarkers(40, 0);
  // The last shift deletes from 0 over every marker.
  list.ShiftMarkers(-1000, 0);
  expectConsistent(list);
  EXPECT_EQ(25, list.Count());  // every highlighter marker fell inside a deletion
}

TEST(BookmarkList, RangeAndBeforeLookups) {
  TBookmarkList list;
  list.SetMarker(1, 3, 10);
  list.SetMarker(-4, 8, 20);
  list.SetMarker(2, 5, 30);
  int64_t offset = 25;
  // Searches before offset 25 among identifiers -4 and 2 and writes back the offset found, 20.
  EXPECT_EQ(-4, list.FindMarkerBefore(offset, {-4, 2}));
  EXPECT_EQ(20, offset);
  offset = 11;
  int32_t value = 0;
  // Finds identifier 2 at 30 with value 5 and writes them through offset and value.
  EXPECT_EQ(2, list.FindMarkerInRange(offset, 1, value, 10, -1));
  EXPECT_EQ(30, offset);
  EXPECT_EQ(5, value);
  offset = 11;
  // The same search with 29 as its last argument finds nothing; the miss is -1 both as the result
  // and in offset.
  EXPECT_EQ(-1, list.FindMarkerInRange(offset, 1, value, 10, 29));
  EXPECT_EQ(-1, offset);
  list.RemoveMarkers({1, 2});
  EXPECT_EQ((Marks{{-4, 20, 8}}), marksOf(list));
}

TEST(BookmarkList, SavedStateBasesAreDistinctAndInRange) {
  TBookmarkList list;
  const int32_t a = list.NewSavedStateBase();
  const int32_t b = list.NewSavedStateBase();
  // Bases come in blocks of kSavedStateIdCount, the first at kSavedStateFirstId.
  EXPECT_EQ(kSavedStateFirstId, a);
  EXPECT_EQ(a + kSavedStateIdCount, b);
  for (int i = 0; i < 1000; ++i) {
    const int32_t base = list.NewSavedStateBase();
    EXPECT_GE(base, kSavedStateFirstId);
    // Over 1000 more calls each block stays below kSavedStateIdLimit.
    EXPECT_LT(base + kSavedStateIdCount - 1, kSavedStateIdLimit);
  }
}

TEST(BookmarkList, ClearingEmptiesTheList) {
  TBookmarkList list;
  for (int i = 0; i < 10; ++i) list.SetMarker(i, 0, i);
  // A hint into the list, which clearing must drop.
  list.SetSearchHint(5);
  list.ClearMarkers();
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(nullptr, list.First());
  EXPECT_EQ(nullptr, list.FindMarker(3, -1));
  list.SetMarker(3, 0, 7);  // usable again, no stale hints
  EXPECT_EQ(7, list.FindMarker(3, -1)->Offset);
}

// Texts live beside the nodes: set, replaced, emptied, and freed with their
// markers whichever way those go (the leak checker of the sanitizer build
// sees a text left behind).
TEST(BookmarkList, MarkerTextsFollowTheirMarkers) {
  TBookmarkList list;
  TMarker* named = list.SetMarker(-5, 3, 10);
  EXPECT_TRUE(named->Text.empty());
  named->Text = std::string("proc\tName");
  list.SetMarker(-6, 0, 20)->Text = "other";
  list.SetMarker(2, 0, 30);
  std::vector<std::string> texts;
  list.EnumMarkers([&](int32_t, int64_t, const std::string& text, int32_t) {
    texts.push_back(text);
    return true;
  });
  EXPECT_EQ((std::vector<std::string>{"proc\tName", "other", ""}), texts);
  named->Text = "";
  EXPECT_TRUE(named->Text.empty());
  EXPECT_EQ("", named->Text.str());
  list.SetMarker(-6, 0, 20)->Text = "replaced";
  EXPECT_EQ("replaced", list.FindMarker(-6, 20)->Text.str());
  // Deletes 15 to 30, covering the start of the -6 marker at 20.
  list.ShiftMarkers(-15, 15);  // takes the highlighter marker at 20 with its text
  EXPECT_EQ(nullptr, list.FindMarker(-6, -1));
  list.SetMarker(-7, 0, 40)->Text = "dropped by the clear";
  list.ClearMarkers();
  list.SetMarker(-8, 0, 1)->Text = "freed with the list";
}

// A highlighter's many markers: nodes freed and taken again stay linked in
// order, and a list cleared and filled again gives the same answers.
TEST(BookmarkList, ManyMarkersAddedRemovedAndClearedStayConsistent) {
  TBookmarkList list;
  for (int round = 0; round < 2; ++round) {
    // Identifiers -1, -2, -3 in turn at offsets 0, 10, ..., 199990.
    for (int64_t i = 0; i < 20000; ++i) list.SetMarker(-1 - static_cast<int32_t>(i % 3), static_cast<int32_t>(i), i * 10);
    // Removes the 10000 markers at even i.
    for (int64_t i = 0; i < 20000; i += 2) list.RemoveMarker(-1 - static_cast<int32_t>(i % 3), i * 10);
    // Adds 5000 -9 markers between the others, giving 15000.
    for (int64_t i = 0; i < 20000; i += 4) list.SetMarker(-9, 1, i * 10 + 5);
    expectConsistent(list);
    EXPECT_EQ(15000, list.Count());
    int64_t offset = 1000;
    int32_t value = 0;
    // From 1000 the first -9 is at 1005, the one for i = 100.
    EXPECT_EQ(-9, list.FindMarkerInRange(offset, -9, value, -9, -1));
    EXPECT_EQ(1005, offset);
    list.ClearMarkers();
    EXPECT_EQ(0, list.Count());
  }
}

}  // namespace
