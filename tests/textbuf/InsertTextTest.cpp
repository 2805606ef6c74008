// Insertions of texts with line ends: a text of many lines goes into the
// buffer at once, and must leave the same lines, chunk for chunk, as the
// same text inserted one line at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "textbuf/EditBuffer.h"
#include "textbuf/EditPos.h"

namespace {

using TLayout = std::vector<std::vector<TEditBuffer::TChunkInfo>>;

TLayout Layout(const TEditBuffer& buffer) {
  TLayout layout;
  for (int32_t i = 0; i < buffer.LineCount(); ++i) layout.push_back(buffer.LineChunks(i));
  return layout;
}

// The text cut after every line end, a CR LF or LF CR pair counting as one.
std::vector<std::string> CutAfterLineEnds(const std::string& text) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    i += static_cast<size_t>(LineEndLength(RecogniseLineEnd(text.data() + i, i + 1 < text.size()))) - 1;
    pieces.push_back(text.substr(from, i + 1 - from));
    from = i + 1;
  }
  if (from < text.size()) pieces.push_back(text.substr(from));
  return pieces;
}

// Counts the notifications and adds up their deltas.
struct TChangeCounter : TBufferChangeHandler {
  void BufferChanged(TEditBuffer*, const TChangeInfo* change) override {
    ++count;
    if (!change) return;
    first = count == 1 ? *change : first;
    lines += change->LineDelta;
  }
  int count = 0;
  int32_t lines = 0;
  TChangeInfo first;
};

// Thousands of lines of every kind of line end, empty ones, blank runs that
// load as counts, and a line longer than one text chunk holds.
std::string ManyLines() {
  static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\n"};
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    if (i % 7 != 3) text += "line " + std::to_string(i);
    if (i % 11 == 5) text += std::string(40, ' ') + "x";
    if (i == 2000) text += std::string(static_cast<size_t>(kMaxChunkText) + 100, 'w');
    text += ends[i % 5];
  }
  return text + "last";
}

std::string Numbered(int lines, const char* lineEnd) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "text line " + std::to_string(i) + lineEnd;
  return text;
}

TEST(InsertText, ManyLinesAtOnceGiveTheLinesOfOneInsertionPerLine) {
  // Texts of several blocks of the line index, with and without a final
  // line end, and the empty text.
  const std::string bases[] = {Numbered(1500, "\r\n"), Numbered(1500, "\n") + "no line end", ""};
  const std::string texts[] = {"ab\r\ncd",      "ab\ncd\n", "\r\n\r\n\n", "x\n\ry\rz\r\n",
                               "\r\nstarts with a line end", "ends with a lone CR\r", ManyLines()};
  for (const std::string& base : bases) {
    auto loaded = [&] {
      TRefPtr<TEditBuffer> buffer(new TEditBuffer());
      buffer->SetText(base);
      return buffer;
    };
    const auto probe = loaded();
    const int32_t middle = probe->LineCount() / 2;
    std::vector<int32_t> places = {0,
                                   probe->LineStart(middle),
                                   probe->LineStart(middle) + std::min(3, probe->LineTextLength(middle)),
                                   probe->LineStart(middle) + probe->LineTextLength(middle),
                                   probe->TotalLength()};
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const std::string& text : texts) {
      for (const int32_t at : places) {
        SCOPED_TRACE(testing::Message() << "base of " << base.size() << " bytes, text of " << text.size()
                                        << " bytes at " << at);
        auto whole = loaded();
        auto lineByLine = loaded();
        TEditPos pos(whole.get());
        pos.AttachUndo(whole->UndoLog());
        TEditPos reference(lineByLine.get());
        pos.SetPos(at);
        reference.SetPos(at);
        // A tag at the place goes on with the text after it, as typing
        // line ends there would take it.
        if (pos.Line() < whole->LineCount()) {
          ASSERT_TRUE(whole->AddLineTag(pos.Line(), pos.Column(), false, 99, 1));
          ASSERT_TRUE(lineByLine->AddLineTag(pos.Line(), pos.Column(), false, 99, 1));
        }
        TEditPos after(whole.get());
        after.SetPos(whole->TotalLength());
        const int64_t afterWas = after.Position();
        TChangeCounter changes, referenceChanges;
        whole->AddChangeHandler(&changes);
        lineByLine->AddChangeHandler(&referenceChanges);

        ASSERT_TRUE(pos.InsertText(text));
        for (const std::string& piece : CutAfterLineEnds(text)) ASSERT_TRUE(reference.InsertText(piece));

        const std::string expected = base.substr(0, static_cast<size_t>(at)) + text + base.substr(static_cast<size_t>(at));
        ASSERT_EQ(whole->GetAllText(), expected);
        EXPECT_EQ(lineByLine->GetAllText(), expected);
        std::string fault;
        EXPECT_TRUE(whole->CheckIntegrity(&fault)) << fault;
        EXPECT_EQ(Layout(*whole), Layout(*lineByLine));
        EXPECT_EQ(whole->FindTaggedLine(99, 1, 0, whole->LineCount() - 1),
                  lineByLine->FindTaggedLine(99, 1, 0, lineByLine->LineCount() - 1));
        EXPECT_EQ(pos.Line(), reference.Line());
        EXPECT_EQ(pos.Column(), reference.Column());
        EXPECT_EQ(pos.Position(), at + static_cast<int64_t>(text.size()));
        EXPECT_EQ(changes.count, 1);
        EXPECT_EQ(changes.first.Position, at);
        EXPECT_EQ(changes.first.CharDelta, static_cast<int32_t>(text.size()));
        EXPECT_EQ(changes.lines, referenceChanges.lines);
        if (at < afterWas) {
          EXPECT_EQ(after.Position(), afterWas + static_cast<int64_t>(text.size()));
        }

        int32_t start, length;
        ASSERT_TRUE(whole->Undo(nullptr, start, length));
        EXPECT_EQ(whole->GetAllText(), base);
        EXPECT_TRUE(whole->CheckIntegrity(&fault)) << fault;
        ASSERT_TRUE(whole->Redo(nullptr, start, length));
        EXPECT_EQ(whole->GetAllText(), expected);
        whole->RemoveChangeHandler(&changes);
        lineByLine->RemoveChangeHandler(&referenceChanges);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
