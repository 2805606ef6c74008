#pragma once
// The search operations of the text views: PrepareFind and Find over any
// TCustomScrivel, through a search source that reads the view's block when
// it holds its text in one piece and its lines otherwise (without copying
// them where the view can hand a line out in place).
#include <QPointer>

#include <cstdint>
#include <string>

#include "search/FindInfo.h"
#include "search/SearchTarget.h"
#include "search/TextSearch.h"
#include "view/CustomScrivel.h"

class TScrivelFindSource : public TFindSource {
public:
  explicit TScrivelFindSource(TCustomScrivel* view) : view_(view) {}

  int64_t TextLength() override { return view_ ? view_->TextLength() : 0; }
  const char* TextBlock() override;
  void CopyText(std::string& text) override;
  bool LineAt(int64_t offset, TFindLine& line, std::string& scratch) override;
  bool NextLine(TFindLine& line, std::string& scratch) override;
  bool PreviousLine(TFindLine& line, std::string& scratch) override;

private:
  bool lineByIndex(int64_t index, TFindLine& line, std::string& scratch);

  QPointer<TCustomScrivel> view_;
};

// A text view as the target of find next.
class TScrivelSearchTarget : public virtual TSearchTarget {
public:
  explicit TScrivelSearchTarget(TCustomScrivel* view) : view_(view), source_(view) {}

  TCustomScrivel* View() const { return view_; }
  TFindSource& Source() override { return source_; }
  int64_t SelStart() override { return view_ ? view_->SelStart() : 0; }
  int64_t SelLength() override { return view_ ? view_->SelLength() : 0; }
  std::string SelText() override;
  bool CaretKeys() override { return view_ && view_->CaretKeys(); }
  bool SelectionVisible() override;
  int64_t TopLineOffset() override;
  int64_t LineOfOffset(int64_t offset) override;
  void SelectMatch(int64_t pos, int64_t length) override;

protected:
  QPointer<TCustomScrivel> view_;

private:
  TScrivelFindSource source_;
};

// The view operations: fill the range of a request from the view's
// selection, caret or top line, and perform it.
void PrepareFind(TCustomScrivel& view, TTxFindInfo& request);
bool Find(TCustomScrivel& view, TTxFindInfo& request);
