#pragma once
// The editing control as the target of replace and replace all. While a
// replace command runs, the control takes no keyboard or mouse input, its
// selection-change handler is detached (replace all) and the mouse shows the
// hourglass. When the control goes away during replace all, the target
// stops answering and the loop ends.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "search/BufferFindSource.h"
#include "search/ScrivelFind.h"
#include "textbuf/TextEditor.h"

class TEditPos;

class TEditorReplaceTarget : public TReplaceTarget, public TScrivelSearchTarget, private QObject {
public:
  explicit TEditorReplaceTarget(TTextEditor* editor);
  ~TEditorReplaceTarget() override;

  // The status-bar text of replace all ("R %d").
  std::function<void(const std::string&)> OnStatus;
  // True when the user closed the replace dialog during replace all.
  std::function<bool()> DialogClosed;

  void BeginUpdate() override;
  void EndUpdate() override;
  void ReplaceRange(int64_t pos, int64_t length, std::string_view text, bool record) override;
  // The buffer itself, read line by line where the lines lie. A change of
  // the buffer from elsewhere (another view of it) while replace all looks
  // for its matches aborts it: the matches would no longer fit the text.
  TFindSource& ReplaceAllSource() override;
  // All spans in one edit of the buffer (TBulkReplace).
  bool ReplaceSpans(std::span<const TReplaceSpan> spans, std::string_view text, bool record,
                    int64_t caretAfter) override;
  int64_t LineOfOffset(int64_t offset) override;
  void ClearUndoHistory() override;
  void DetachSelChange() override;
  void ReattachSelChange() override;
  void ShowStatus(const std::string& text) override;
  void ShowProgress(int permille) override;
  void ProcessMessages() override;
  bool ReplaceAborted() override;
  // The slot is kept on the control, so that a second target made for the
  // same control cannot start while one runs.
  bool EnterReplace() override;
  void LeaveReplace() override;

private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  TTextEditor* editor() const;

  QPointer<TTextEditor> editor_;
  TEditBuffer* buffer_ = nullptr;  // held while the update bracket is open
  TEditPos* editPos_ = nullptr;     // makes the replacements of one bracket
  int64_t caretAfter_ = -1;         // the end of the last replacement
  // Notes any change of the buffer while replace all looks for matches.
  class TChangeWatch : public TBufferChangeHandler {
  public:
    void BufferChanged(TEditBuffer*, const TChangeInfo*) override { Changed = true; }
    bool Changed = false;
  };
  std::unique_ptr<TBufferFindSource> scanSource_;
  TChangeWatch changeWatch_;
  bool watching_ = false;
  void stopWatching();
  TCustomScrivel::TNotifyEvent savedSelChange_;
  bool waitCursor_ = false;
  bool grouped_ = false;
  int32_t updateDepth_ = 0;
};
