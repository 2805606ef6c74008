/*
 * Shows a byte block as lines through the display and logical line tables of MemLineTable,
 * pointing either into the caller's block or into a copy the view owns. SetData replaces the text,
 * drops all line tags and lays the text out again. AppendData instead grows the copy or takes the
 * moved caller block, extends the table from its last line, then re-places caret and selection
 * from offsets read before the growth. Reformat records the wrap width and tab size of each
 * layout, and AppendData extends only while both still match. Line queries use the logical table
 * when wrapping and the display table otherwise, and tags are filed by logical line index.
 */
#include "view/MemScrivel.h"

#include <algorithm>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Streams.h"
#include "view/TabExpansion.h"

TMemScrivel::TMemScrivel(QWidget* parent) : TCustomScrivel(parent) {}

TMemScrivel::~TMemScrivel() { dropTags(); }

void TMemScrivel::dropTags() {
  for (TLineTag*& chain : tags_) linetags::Free(chain);
  tags_.clear();
}

// Raised before any member changes, so a refused block leaves the shown text as it was.
void TMemScrivel::checkDataSize(int64_t size, const char* data) {
  if (size < 0 || (size > 0 && !data)) throw Exception("Invalid text block");
  if (size > kMaxDataSize)
    throw Exception(Format("The text is too large to show (%d bytes; the limit is %d bytes)", size,
                           kMaxDataSize));
}

void TMemScrivel::SetData(const char* data, int64_t size, bool copy) {
  checkDataSize(size, data);
  // A block inside the view's own copy goes away with it: copied as well.
  const char* own = ownsText_ ? ownedText_.get() : nullptr;
  const auto at = reinterpret_cast<uintptr_t>(data);
  if (!copy && own && at >= reinterpret_cast<uintptr_t>(own) && at < reinterpret_cast<uintptr_t>(own) + size_)
    copy = true;
  // The copy is made before the old owned block is released by the assignment below, so a `data`
  // pointing into that block is still readable here.
  std::unique_ptr<char[]> copyBlock;
  if (copy && size > 0) {
    copyBlock.reset(new char[static_cast<size_t>(size)]);
    std::memcpy(copyBlock.get(), data, static_cast<size_t>(size));
  }
  // Tags belong to the old lines and go with them.
  dropTags();
  ownedText_ = std::move(copyBlock);
  // An empty copied block owns nothing: text_ then keeps the caller's pointer with size 0, while
  // copies_ stays set so that later appends copy.
  ownsText_ = copy && size > 0;
  ownedCapacity_ = ownsText_ ? static_cast<size_t>(size) : 0;
  copies_ = copy;
  text_ = ownsText_ ? ownedText_.get() : data;
  size_ = static_cast<int32_t>(size);
  Reformat();
  TextReplaced();
}

void TMemScrivel::SetText(std::string_view text) {
  SetData(text.data(), static_cast<int64_t>(text.size()), true);
}

bool TMemScrivel::LoadFromStream(TStream& stream, const std::string& extension) {
  const int64_t size = stream.Size() - stream.Position();
  if (size > kMaxDataSize)
    throw Exception(Format("The text is too large to show (%d bytes; the limit is %d bytes)", size,
                           kMaxDataSize));
  return TCustomScrivel::LoadFromStream(stream, extension);
}

void TMemScrivel::AppendData(const char* data, int64_t size) {
  checkDataSize(size, data);
  // A shorter block cannot extend the old one, so it is shown anew with the same copy choice as
  // before.
  if (size < size_) {
    SetData(data, size, copies_);
    return;
  }
  const int32_t oldSize = size_;
  // Read on the lines that stand now.
  const int64_t caretOffset = CaretPos();
  // This runs even when no byte was added, so text_ follows a caller block that moved; only after
  // that does an unchanged size return.
  storeAppended(data, size);
  if (size_ == oldSize) return;

  // The max keeps a wrapping view from asking for width 0, which BuildMemLayout reads as no
  // wrapping.
  const int32_t wrapWidth = WordWrap() ? std::max(VisibleColumns(), 1) : 0;
  int64_t firstChanged = 0;
  // Extending is valid only with the parameters the table was built with; otherwise the whole text
  // is laid out again below.
  if (wrapWidth == layoutWrapWidth_ && TabSize() == layoutTabSize_) {
    firstChanged = ExtendMemLayout(text_, oldSize, size_, wrapWidth, TabSize(), layout_);
    SetLongestLine(layout_.Longest);
  }
  // A layout of another width, or wrapped lines that now need the hidden
  // vertical bar (which narrows the text), is made anew.
  const bool barNeeded = WordWrap() && HideScrollbars() && !vbarShown_ &&
                         (Scrollbars() == ssVertical || Scrollbars() == ssBoth) &&
                         DisplayLineCount() > VisibleLines();
  // After a full layout any display line may have moved, so firstChanged 0 makes the caret,
  // selection and repaint work start at the top.
  if (wrapWidth != layoutWrapWidth_ || TabSize() != layoutTabSize_ || barNeeded) {
    Reformat();
    firstChanged = 0;
  }
  DropCharTypesCache();
  placeAfterAppend(caretOffset, oldSize, firstChanged);
  TextChangedAt(oldSize, size_ - oldSize);
  UpdateScrollBars();
  // Lines from the first changed one to the end are repainted; earlier lines kept their entries.
  InvalidateLines(firstChanged, DisplayLineCount());
}

void TMemScrivel::storeAppended(const char* data, int64_t size) {
  const size_t added = static_cast<size_t>(size - size_);
  if (copies_) {
    // Example of the growth: capacity 1000 and a new size of 1100 give max(1100, 1500) = 1500
    // bytes, while a first copy with capacity 0 gets exactly the new size.
    if (static_cast<size_t>(size) > ownedCapacity_) {
      // Grown by half at least, so that a text followed tick by tick is not
      // copied whole at every tick.
      const size_t capacity = std::max(static_cast<size_t>(size), ownedCapacity_ + ownedCapacity_ / 2);
      std::unique_ptr<char[]> grown(new char[capacity]);
      if (size_ > 0) std::memcpy(grown.get(), ownedText_.get(), static_cast<size_t>(size_));
      // Only the bytes past the old size come from `data`; the first size_ bytes are already in
      // the view's own block.
      if (added > 0) std::memcpy(grown.get() + size_, data + size_, added);
      ownedText_ = std::move(grown);
      ownedCapacity_ = capacity;
    } else if (added > 0) {
      // memmove tolerates `data` overlapping the owned block.
      std::memmove(ownedText_.get() + size_, data + size_, added);
    }
    ownsText_ = ownedCapacity_ > 0;
    text_ = ownedText_.get();
  } else {
    // Without a copy, the caller's grown block is shown directly.
    text_ = data;
  }
  size_ = static_cast<int32_t>(size);
}

void TMemScrivel::placeAfterAppend(int64_t caretOffset, int32_t oldSize, int64_t firstChanged) {
  // An offset just after a CR at the old end now lies inside a CR LF: it
  // goes on to the line end's end, where its point was.
  const bool splitLineEnd = oldSize > 0 && text_[oldSize - 1] == '\r' && text_[oldSize] == '\n';
  // Example: old text "ab\r" with the caret at offset 3, the open line after it. Appending "\n"
  // puts offset 3 between CR and LF, so it becomes 4, the new size, which is again the start of
  // the line after the text.
  auto moved = [&](int64_t offset) { return splitLineEnd && offset == oldSize ? offset + 1 : offset; };

  if (ColumnSelection()) {
    const TTextPoint anchor = AnchorPoint();
    const TTextPoint other = anchor == SelStartPoint() ? SelEndPoint() : SelStartPoint();
    // Only a selection that reaches a changed line is recomputed; one above it keeps its offsets
    // and points.
    if (std::max(anchor.Line, other.Line) >= firstChanged) {
      // Its rectangle stands; the offsets it covers are counted again.
      SetColumnSelectionFlag(false);
      SetColumnSelection(anchor.Col, other.Col, anchor.Line, other.Line);
    }
  } else if (SelEndPoint().Line >= firstChanged) {
    // Stream selection: its offsets are mapped onto the new table, and the length end − start is
    // passed before the start.
    const int64_t start = moved(SelStart());
    const int64_t end = moved(SelStart() + SelLength());
    SetSelectionByPoints(nullptr, nullptr, end - start, start);
  }
  TTextPoint p;
  // A negative caretOffset leaves the caret alone, and SetCaretPoint is called only when the point
  // really differs.
  if (caretOffset >= 0 && CaretPoint().Line >= firstChanged && OffsetToPoint(moved(caretOffset), p) &&
      p != CaretPoint())
    SetCaretPoint(p);
}

void TMemScrivel::Reformat() {
  // The callback receives the wrap width the base class settled on; recording it together with the
  // tab size lets AppendData tell whether ExtendMemLayout still fits.
  LayOutLines([this](int32_t wrapWidth) {
    layoutWrapWidth_ = wrapWidth;
    layoutTabSize_ = TabSize();
    BuildMemLayout(text_, size_, wrapWidth, TabSize(), layout_);
    return layout_.Longest;
  });
}

int32_t TMemScrivel::DisplayLineLength(int64_t line) {
  if (line < 0 || line >= DisplayLineCount()) return 0;
  return layout_.Lines[static_cast<size_t>(line)].Chars();
}

bool TMemScrivel::GetDisplayLine(int64_t line, std::string& text) {
  if (line < 0 || line >= DisplayLineCount()) {
    text.clear();
    return false;
  }
  const TMemLine& l = layout_.Lines[static_cast<size_t>(line)];
  text.assign(text_ + l.Start, static_cast<size_t>(l.Chars()));
  return true;
}

// The view points into text_ itself, so the scratch string is never used, and the view stays valid
// only until the text changes.
bool TMemScrivel::GetDisplayLineView(int64_t line, std::string_view& text, std::string&) {
  if (line < 0 || line >= DisplayLineCount()) {
    text = {};
    return false;
  }
  const TMemLine& l = layout_.Lines[static_cast<size_t>(line)];
  text = std::string_view(text_ + l.Start, static_cast<size_t>(l.Chars()));
  return true;
}

// Without wrapping every display line is a logical line, so the display table serves both.
int64_t TMemScrivel::LineCount() { return static_cast<int64_t>(logicalLines().size()); }

int32_t TMemScrivel::LineLength(int64_t line) {
  int64_t a, b;
  if (!LineToOffset(0, line, a)) return 0;
  if (!LineToOffset(0, line + 1, b)) b = size_;
  return static_cast<int32_t>(std::max<int64_t>(b - a, 0));
}

// As with LineLength, the copied text includes the line's line end bytes.
bool TMemScrivel::GetLine(int64_t line, std::string& text) {
  text.clear();
  const auto& lines = logicalLines();
  if (line < 0 || line >= static_cast<int64_t>(lines.size())) return false;
  const int64_t a = lines[static_cast<size_t>(line)].Start;
  const int64_t b = line + 1 < static_cast<int64_t>(lines.size()) ? lines[static_cast<size_t>(line + 1)].Start : size_;
  text.assign(text_ + a, static_cast<size_t>(b - a));
  return true;
}

void TMemScrivel::GetAllText(std::string& text) {
  if (text_ && size_ > 0)
    text.assign(text_, static_cast<size_t>(size_));
  else
    text.clear();
}

const char* TMemScrivel::GetTextBuffer(int64_t& length) {
  length = size_;
  return text_;
}

int64_t TMemScrivel::ReadText(char* buffer, int64_t size, int64_t offset) {
  if (!buffer || size < 1) return 0;
  // The buffer holds an empty string even when nothing is read.
  buffer[0] = 0;
  if (!text_ || offset < 0 || offset >= size_) return 0;
  // Room for the terminator: never more than size − 1 characters.
  const int64_t n = std::min<int64_t>(size - 1, size_ - offset);
  std::memcpy(buffer, text_ + offset, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

bool TMemScrivel::OffsetToPoint(int64_t offset, TTextPoint& point) {
  return MemOffsetToPoint(layout_.Lines, size_, offset, point);
}

bool TMemScrivel::PointToOffset(const TTextPoint& point, int64_t& offset) {
  return MemPointToOffset(layout_.Lines, size_, point, offset);
}

bool TMemScrivel::OffsetToLine(int64_t offset, int64_t& line, int32_t& column) {
  TTextPoint p;
  // Works over the logical table; an offset inside a line end fails, as in MemOffsetToPoint.
  if (!MemOffsetToPoint(logicalLines(), size_, offset, p)) return false;
  line = p.Line;
  column = p.Col;
  return true;
}

bool TMemScrivel::LineToOffset(int32_t column, int64_t line, int64_t& offset) {
  return MemPointToOffset(logicalLines(), size_, {column, line}, offset);
}

intptr_t TMemScrivel::FindLineTag(int64_t line, int32_t& offset, uint16_t key) {
  // tags_ may be shorter than the line count; lines past its end have no tags.
  if (line < 0 || line >= static_cast<int64_t>(tags_.size())) return 0;
  return linetags::Find(tags_[static_cast<size_t>(line)], offset, key);
}

int64_t TMemScrivel::FindTaggedLine(intptr_t value, uint16_t key, int64_t first, int64_t last) {
  return linetags::FindTaggedLine(static_cast<int64_t>(tags_.size()), value, key, first, last,
                                  [this](int64_t line) { return tags_[static_cast<size_t>(line)]; });
}

bool TMemScrivel::AddLineTag(int64_t line, int32_t offset, bool ownsValue, intptr_t value, uint16_t key) {
  if (line < 0) return false;
  const int64_t count = LineCount();
  // A line beyond the last is filed under the index equal to the line count.
  const int64_t index = std::min(line, count);
  if (static_cast<int64_t>(tags_.size()) < count + 1) tags_.resize(static_cast<size_t>(count + 1), nullptr);
  linetags::Add(tags_[static_cast<size_t>(index)], offset, ownsValue, value, key);
  return true;
}

bool TMemScrivel::RemoveLineTags(int64_t line, uint16_t key, intptr_t value, int32_t offset) {
  if (line < 0 || line >= static_cast<int64_t>(tags_.size())) return false;
  return linetags::Remove(tags_[static_cast<size_t>(line)], key, value, offset);
}
