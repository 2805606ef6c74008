// The main window's search: one TSearchCommands for all documents, with the
// "FindMRU" and "ReplaceMRU" histories, serving the frames' search requests.
#include "editor/DocumentView.h"
#include "editor/UEditForm.h"
#include "editor/UEditFrame.h"
#include "files/SimpleRegIniFile.h"
#include "platform/QtText.h"
#include "search/SearchCommands.h"
#include "textbuf/TextEditor.h"

namespace {

constexpr int kSearchHistoryEntries = 40;

void setUpHistory(TMruManager& history, const char* name, TSimpleRegIniFile& store) {
  history.Name = name;
  history.SetKeepItems(kSearchHistoryEntries);
  history.OnChange = [&store](TMruManager& mru, bool needsSaving) {
    if (!needsSaving) return;
    try {
      mru.Save(store);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quillpad: cannot store the search history: %s\n", e.what());
    }
  };
  try {
    history.Load(store);
  } catch (const std::exception&) {
    // An unreadable history starts empty.
  }
}

}  // namespace

void TFEditForm::createSearch() {
  setUpHistory(findMru_, "FindMRU", *mruStore_);
  setUpHistory(replaceMru_, "ReplaceMRU", *mruStore_);
  search_ = std::make_unique<TSearchCommands>(this);
  search_->Owner = this;
  search_->FindMru = &findMru_;
  search_->ReplaceMru = &replaceMru_;
  // The newest entries are the last find and replace texts.
  if (findMru_.Count() > 0) search_->FindText = findMru_.Get(0);
  if (replaceMru_.Count() > 0) search_->ReplaceText = replaceMru_.Get(0);
  search_->OnStatus = [this](const std::string& text) { SetStatusMessage(ToQString(text)); };
  search_->IncSearchText = [this]() -> std::string {
    return incSearchFrame_ ? incSearchFrame_->IncSearchText() : std::string();
  };
}

intptr_t TFEditForm::searchRequest(TFrameRequest code, TEditFrame* frame) {
  TTextEditor* editor = frame ? frame->Editor() : nullptr;
  if (!editor) return 0;
  switch (code) {
    case frqFind:
      return search_->OpenFind(editor) ? 1 : 0;
    case frqFindNext:
      return search_->FindNext(editor) ? 1 : 0;
    case frqFindPrior: {
      const int reversed = (search_->Options & frDown) ? -1 : 1;
      return search_->FindNext(editor, reversed) ? 1 : 0;
    }
    case frqReplace:
      return search_->OpenReplace(editor) ? 1 : 0;
    case frqHasFindText:
      return search_->FindText.empty() ? 0 : 1;
    case frqFindSelForward:
    case frqFindSelBackward:
      return search_->FindNext(editor, code == frqFindSelForward ? 1 : -1, true) ? 1 : 0;
    case frqIncFindForward:
    case frqIncFindBackward: {
      // The frame's incremental text stands in for the find text while it
      // searches; the request ends with the search.
      incSearchFrame_ = frame;
      const bool found = search_->FindNext(editor, code == frqIncFindForward ? 1 : -1);
      incSearchFrame_ = nullptr;
      return found ? 1 : 0;
    }
    case frqIncSearchDone:
      if (!frame->IncSearchText().empty()) findMru_.Add(frame->IncSearchText());
      return 0;
    default:
      return 0;
  }
}
