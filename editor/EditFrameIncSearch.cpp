// TEditFrame: incremental search. Typed characters extend the search text
// and the host finds it from the caret; every match is remembered, so
// Backspace returns to the match of the shorter text.
#include <QApplication>

#include "editor/UEditFrame.h"
#include "textbuf/TextEditor.h"

const std::string& TEditFrame::IncSearchText() const { return incSearch_ ? incSearch_->Text : lastIncText_; }

void TEditFrame::ToggleIncSearch() {
  if (incSearch_)
    EndIncSearch(frqIncSearchCancelled);
  else
    StartIncSearch();
}

void TEditFrame::StartIncSearch() {
  if (incSearch_) EndIncSearch(frqIncSearchCancelled);
  incSearch_ = std::make_unique<TIncSearch>();
  incSearch_->CaretKeys = editor_->CaretKeys();
  editor_->SetCaretKeys(true);
  incSearch_->History.push_back({editor_->CaretPos(), 0});
  Request(frqIncSearchChanged);
}

void TEditFrame::EndIncSearch(TFrameRequest how) {
  if (!incSearch_) return;
  std::unique_ptr<TIncSearch> search = std::move(incSearch_);
  lastIncText_ = search->Text;
  editor_->SetCaretKeys(search->CaretKeys);
  if (!editor_->SelectionEmpty()) {
    int64_t end = editor_->SelStart() + editor_->SelLength();
    editor_->SetCaretAndClearSel(end);
  }
  // The host reads the text of the search that ended (it keeps it as a find text).
  Request(how);
  Request(frqClearStatus);
}

bool TEditFrame::IncSearchKey(uint16_t key, TShiftState shift, unsigned char ch) {
  if (!incSearch_) return false;
  TIncSearch& search = *incSearch_;
  if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return false;
  if (shift & ssCtrl) {
    EndIncSearch(frqIncSearchCancelled);
    // Ctrl+E only ends the search; other Ctrl keys go on to their command.
    return key == 'E' && !(shift & (ssShift | ssAlt));
  }
  if (ch >= 32 && !(shift & ssAlt)) {
    const std::string before = search.Text;
    search.Text += static_cast<char>(ch);
    if (Request(frqIncFindForward) == 0) {
      search.Text = before;
      QApplication::beep();
      return true;
    }
    int64_t start = editor_->SelStart();
    search.History.push_back({start, static_cast<int64_t>(search.Text.size())});
    Request(frqIncSearchChanged);
    return true;
  }
  switch (key) {
    case VK_BACK: {
      if (search.History.size() <= 1 || search.Text.empty()) {
        QApplication::beep();
        return true;
      }
      search.History.pop_back();
      search.Text.pop_back();
      const TIncSearch::TStep& top = search.History.back();
      select(top.Offset, top.Length);
      Request(frqIncSearchChanged);
      return true;
    }
    case VK_UP:
    case VK_DOWN:
      if (search.Text.empty()) {
        EndIncSearch(frqIncSearchCancelled);
        return true;
      }
      if (Request(key == VK_UP ? frqIncFindBackward : frqIncFindForward) != 0)
        search.History.back().Offset = editor_->SelStart();
      else
        QApplication::beep();
      return true;
    case VK_RETURN:
    case VK_RIGHT:
      EndIncSearch(frqIncSearchDone);
      return true;
    case VK_LEFT:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE:
      EndIncSearch(frqIncSearchCancelled);
      return true;
    default:
      return false;
  }
}
