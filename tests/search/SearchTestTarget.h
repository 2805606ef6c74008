/*
 * Provides an in-memory replace target over a std::string for the find and replace tests.
 * TStringTarget owns the text and one of two sources, each holding a reference to that same
 * string, so every edit is seen on the next read. TStringBlockSource exposes the text as a block
 * and leaves line walking to TBlockFindSource; TLineOnlySource does not override TextBlock and
 * copies each line into the caller's scratch. The target records what the replace code does:
 * update depth, selection detach balance, undo snapshots, status texts and ReplaceSpans calls. Its
 * gtest expectations require edits to arrive inside one update bracket and in ascending,
 * non-overlapping spans.
 */
#pragma once
// A search target over a plain string, for the tests of find and replace:
// the text is searched as a block (TBlockFindSource) or, with lineSource,
// through a source that hands out one line at a time, as the views of an
// edit buffer do.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/SearchTarget.h"

// Serves a string line by line, never as a block; each line is copied into
// the scratch buffer, as a source over separately stored lines would.
class TLineOnlySource : public TFindSource {
public:
  explicit TLineOnlySource(const std::string& text) : text_(text) {}
  int64_t TextLength() override { return static_cast<int64_t>(text_.size()); }
  void CopyText(std::string& text) override { text = text_; }
  // Finds the line through a temporary TBlockFindSource, then copies it into scratch and points
  // line.Text at the copy. The caller thus gets a line stored in its own buffer, not in text_.
  bool LineAt(int64_t offset, TFindLine& line, std::string& scratch) override {
    std::string copy;
    TBlockFindSource block(text_);
    if (!block.LineAt(offset, line, copy)) return false;
    scratch.assign(line.Text);
    line.Text = scratch;
    return true;
  }

private:
  // A reference: the source must not outlive the string it was built on, which holds because
  // TStringTarget owns both.
  const std::string& text_;
};

// Serves a string as a block; it follows the string through its edits.
class TStringBlockSource : public TFindSource {
public:
  explicit TStringBlockSource(const std::string& text) : text_(text) {}
  int64_t TextLength() override { return static_cast<int64_t>(text_.size()); }
  const char* TextBlock() override { return text_.data(); }
  void CopyText(std::string& text) override { text = text_; }
  bool LineAt(int64_t offset, TFindLine& line, std::string& scratch) override {
    return TBlockFindSource(text_).LineAt(offset, line, scratch);
  }
  bool NextLine(TFindLine& line, std::string& scratch) override {
    return TBlockFindSource(text_).NextLine(line, scratch);
  }

private:
  const std::string& text_;
};

class TStringTarget : public TReplaceTarget {
public:
  // The sources bind to the member this->text, not the moved-from parameter, so they follow every
  // later edit of the target's text.
  explicit TStringTarget(std::string text, bool lineSource = false) : text(std::move(text)) {
    if (lineSource)
      source_ = std::make_unique<TLineOnlySource>(this->text);
    else
      source_ = std::make_unique<TStringBlockSource>(this->text);
  }

  TFindSource& Source() override { return *source_; }
  int64_t SelStart() override { return selStart; }
  int64_t SelLength() override { return selLength; }
  std::string SelText() override { return text.substr(static_cast<size_t>(selStart), static_cast<size_t>(selLength)); }
  bool CaretKeys() override { return caretKeys; }
  bool SelectionVisible() override { return true; }
  int64_t TopLineOffset() override { return 0; }
  int64_t LineOfOffset(int64_t offset) override {
    return std::count(text.begin(), text.begin() + std::min<int64_t>(offset, text.size()), '\n');
  }
  void SelectMatch(int64_t pos, int64_t length) override {
    selStart = pos;
    selLength = length;
  }

  void BeginUpdate() override { ++updates; }
  void EndUpdate() override { --updates; }
  // When record is set, the text before the edit is kept as an undo snapshot. An unrecorded edit
  // that changes the length is accepted only while no snapshots exist. The caret lands after the
  // inserted text: "xyz" put over 2 characters at 3 leaves selStart at 6.
  void ReplaceRange(int64_t pos, int64_t length, std::string_view with, bool record) override {
    EXPECT_EQ(updates, 1) << "replacements happen inside the update bracket";
    if (record) undoSteps.push_back(text);
    if (!record && static_cast<int64_t>(with.size()) != length) {
      EXPECT_TRUE(undoSteps.empty()) << "a change of length without a record follows a cleared history";
    }
    text.replace(static_cast<size_t>(pos), static_cast<size_t>(length), with);
    selStart = pos + static_cast<int64_t>(with.size());
    selLength = 0;
  }
  bool ReplaceSpans(std::span<const TReplaceSpan> spans, std::string_view with, bool record,
                    int64_t caretAfter) override {
    EXPECT_EQ(updates, 1) << "replacements happen inside the update bracket";
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_TRUE(spans[i].Pos >= 0 && spans[i].Length >= 0 &&
                  spans[i].Pos + spans[i].Length <= static_cast<int64_t>(text.size()));
      if (i > 0) {
        EXPECT_GE(spans[i].Pos, spans[i - 1].Pos + spans[i - 1].Length) << "spans ascend without overlap";
      }
      if (!record && static_cast<int64_t>(with.size()) != spans[i].Length) {
        EXPECT_TRUE(undoSteps.empty()) << "a change of length without a record follows a cleared history";
      }
    }
    // One snapshot for the whole call, taken before any span is applied.
    if (record) undoSteps.push_back(text);
    // Back to front, so each earlier span's offsets stay valid. With spans at 0 and 5 of length 2,
    // the edit at 5 goes first and offset 0 is still right.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
      text.replace(static_cast<size_t>(it->Pos), static_cast<size_t>(it->Length), with);
    selStart = caretAfter;
    selLength = 0;
    ++edits;
    return true;
  }
  void ClearUndoHistory() override { undoSteps.clear(); }
  void DetachSelChange() override { ++detached; }
  void ReattachSelChange() override { --detached; }
  void ShowStatus(const std::string& status) override { statuses.push_back(status); }
  void ProcessMessages() override {
    if (onMessages) onMessages();
  }
  bool ReplaceAborted() override { return aborted; }
  std::chrono::milliseconds MessageInterval() const override { return std::chrono::milliseconds(0); }

  std::string text;
  int64_t selStart = 0;
  int64_t selLength = 0;
  bool caretKeys = true;
  // Depth of the update bracket; ReplaceRange and ReplaceSpans expect exactly 1.
  int updates = 0;
  // Rises on DetachSelChange and falls on ReattachSelChange, so 0 after a run means the calls were
  // balanced.
  int detached = 0;
  int edits = 0;  // ReplaceSpans calls
  // Returned by ReplaceAborted, so a test can make a run stop.
  bool aborted = false;
  std::vector<std::string> undoSteps;
  std::vector<std::string> statuses;
  // Run from ProcessMessages, which lets a test act in the middle of a replace run.
  std::function<void()> onMessages;

private:
  std::unique_ptr<TFindSource> source_;
};
