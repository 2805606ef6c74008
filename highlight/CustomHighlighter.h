#pragma once
// The base of all highlighters: tells a text view how to colour each painted
// line, run by run. The view calls UpdateAttribs and PaintInit at every paint,
// LineInit and NextRun per line, TextChanged on every change and TextInit
// when its whole text is replaced. A highlighter is use counted: each view it
// is attached to holds one use.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/DrawLineInfo.h"
#include "highlight/HiAttrib.h"
#include "platform/RefCounted.h"

class THighlightedView;
class TTokenLineSource;
class TCustomHighlighter;

// What holds highlighters by kind: an editor frame, a dialog, a view. The
// register's factories look among an owner's highlighters for one to share.
// The owner's end frees the highlighters no view uses; the others go with
// their last use.
class THighlighterOwner {
public:
  THighlighterOwner() = default;
  THighlighterOwner(const THighlighterOwner&) = delete;
  THighlighterOwner& operator=(const THighlighterOwner&) = delete;
  virtual ~THighlighterOwner();
  // The view the owner is, if it is one: highlighters made for it attach at once.
  virtual THighlightedView* OwnerView() { return nullptr; }
  const std::vector<TCustomHighlighter*>& Highlighters() const { return highlighters_; }

private:
  friend class TCustomHighlighter;
  std::vector<TCustomHighlighter*> highlighters_;
};

class TCustomHighlighter : public TRefCounted {
public:
  static constexpr const char kClassName[] = "TCustomHighlighter";

  TCustomHighlighter();
  ~TCustomHighlighter() override;

  // The second phase of creation, after the constructor of the most derived
  // class has run: joins the owner, lets the class set its default styles
  // (InitHighlighter) and attaches to the owner's view when it is one.
  void Setup(THighlighterOwner* owner);

  // ---- virtual operations, in their fixed order
  // Attaches to a view or detaches (none). Attaching takes a use, takes the
  // "Default" colours from the view and analyses the text; detaching forgets
  // the recorded analysis and gives the use back (which may free this).
  virtual void SetView(THighlightedView* view);
  // Rebuilds the attribute list with only "Default"; descendants add theirs.
  virtual void InitAttributes();
  // Whether a token starts at Column of the line `text` (the rest of the line
  // from Column on, `length` characters); if so its length and attribute
  // (none = the view's colours).
  virtual bool GetToken(const char* text, int32_t length, int32_t& tokenLength, THiAttrib*& attrib);
  virtual void PaintInit(THighlightedView* view, TDrawLineInfo& info);
  virtual void LineInit(TDrawLineInfo& info);
  virtual void TextChanged(int64_t offset, int64_t delta);
  virtual void TextInit();
  virtual void TextDone();
  virtual int64_t FindDeclaration(int direction, int64_t offset);
  virtual std::string BracketChars();
  // Called by Setup: default styles and whatever needs the virtual
  // operations of the finished object. Base: nothing.
  virtual void InitHighlighter();
  // (dynamic) An attribute changed: restyle and repaint the view.
  virtual void AttribChanged(THiAttrib* attrib);

  // ---- attributes
  THiAttrib* AddAttrib(std::string_view name);
  THiAttrib* FindAttrib(std::string_view name) const;
  int AttribCount();
  THiAttrib* AttribByIndex(int index);
  void RemoveAttrib(std::string_view name);
  // Inherits unset values from "Default" (which takes the view's colours when
  // attached) and numbers the distinct styles from 16 upward.
  void UpdateAttribs();

  // The run driver: the length of the run starting at `column` of the line
  // in `info`, with its colours applied to `info`; 0 = the rest of the line.
  int32_t NextRun(TDrawLineInfo& info, int32_t column);
  // Whether NextRun joins following tokens that would look the same (and
  // blanks that show no difference) into one run. Off, every token is a run.
  bool MergeRuns = true;

  // Offsets of the bracket pair to underline (-1 = none); the lines of the old
  // and new marks are repainted.
  virtual void SetBracketMarks(int64_t a, int64_t b);
  int64_t BracketMark(int index) const { return index == 0 ? bracket1_ : bracket2_; }

  THighlightedView* View() const { return view_; }
  TDrawLineInfo* CurLine() const { return curLine_; }
  int32_t Column() const { return column_; }
  // Changes whenever an attribute is added to or removed from the list, so
  // that pointers kept to attributes can be found again.
  uint32_t AttribGeneration() const { return attribGeneration_; }
  void SetColumn(int32_t column) { column_ = column; }
  const std::string& HighlighterName() const { return name_; }
  void SetHighlighterName(std::string name) { name_ = std::move(name); }
  THighlighterOwner* Owner() const { return owner_; }
  void SetOwner(THighlighterOwner* owner);
  // Lets factories find their kind among an owner's highlighters.
  intptr_t Tag = 0;

  static constexpr uint8_t kFirstStyleNo = 16;

protected:
  bool Initializing() const { return initializing_; }
  // The attached view's text read line by line (none without a view); the
  // caller receives one use.
  TTokenLineSource* CreateViewLineSource() const;
  // Up to `count` characters of the view's text at the offset.
  std::string ReadViewText(int64_t offset, int32_t count) const;

private:
  friend class THighlighterOwner;
  std::vector<std::unique_ptr<THiAttrib>> attribs_;
  THighlightedView* view_ = nullptr;
  THighlighterOwner* owner_ = nullptr;
  TDrawLineInfo* curLine_ = nullptr;
  int32_t column_ = 0;
  std::string name_;
  int64_t bracket1_ = -1;
  int64_t bracket2_ = -1;
  bool initializing_ = false;
  uint32_t attribGeneration_ = 0;
  // A token read ahead by NextRun, handed out by the next call at its column.
  struct TPendingRun {
    const TDrawLineInfo* Info = nullptr;
    int64_t Line = 0;
    int32_t Column = 0, Length = 0;
    THiAttrib* Attrib = nullptr;
  } pending_;
};
