/*
 * Backs a line view with a TTaggedLines string list whose item objects hold each line's tag chain.
 * Every list change rebuilds the TLineLayout, and the offset, point and line conversions all read
 * that layout: offsets count characters plus one line end per line, while points address display
 * lines. Changes that only swap tag chains set ignoreListChange_ so they do not relay out.
 * textSet_ makes the first relayout after SetText or SetStrings also report TextReplaced.
 */
#include "view/LineScrivel.h"

#include <algorithm>


// The chain is read before the item goes and freed once the list no longer points at it.
void TTaggedLines::Delete(int index) {
  TLineTag* chain = static_cast<TLineTag*>(GetObject(index));
  TStringList::Delete(index);
  linetags::Free(chain);
}

void TTaggedLines::Clear() {
  // Chains are gathered before the base Clear drops the items and are freed afterwards.
  std::vector<TLineTag*> chains;
  for (int i = 0; i < Count(); ++i)
    if (auto* chain = static_cast<TLineTag*>(GetObject(i))) chains.push_back(chain);
  TStringList::Clear();
  for (TLineTag*& chain : chains) linetags::Free(chain);
}

TLineScrivel::TLineScrivel(QWidget* parent) : TCustomScrivel(parent) {
  list_.OnChange = [this](TStringList&) { listChanged(); };
  // A single start of 0 is the layout of zero lines, so Total() and offset lookups work before the
  // first Reformat.
  layout_.Starts.push_back(0);
}

TLineScrivel::~TLineScrivel() {
  // Detached first so no change notification reaches the view while it is being destroyed.
  list_.OnChange = nullptr;
  dropTags();
}

void TLineScrivel::listChanged() {
  if (ignoreListChange_) return;
  Reformat();
  // textSet_ turns only the first relayout after a text replacement into a TextReplaced call, then
  // it is cleared.
  if (textSet_) {
    textSet_ = false;
    TextReplaced();
  }
}

void TLineScrivel::setChain(int line, TLineTag* chain) {
  // The guard keeps a notification from PutObject from rebuilding the layout for a tag change
  // alone.
  ignoreListChange_ = true;
  list_.PutObject(line, chain);
  ignoreListChange_ = false;
}

void TLineScrivel::dropTags() {
  ignoreListChange_ = true;
  for (int i = 0; i < list_.Count(); ++i) {
    TLineTag* chain = chainOf(i);
    if (!chain) continue;
    linetags::Free(chain);
    list_.PutObject(i, nullptr);
  }
  ignoreListChange_ = false;
}

void TLineScrivel::SetText(std::string_view text) {
  // Tags belong to the old lines, so each chain is freed and detached before the text changes.
  dropTags();
  textSet_ = true;
  list_.SetText(text);
  if (textSet_) listChanged();  // an unchanged empty list sends no notification
}

void TLineScrivel::SetStrings(const TStrings* list) {
  dropTags();
  if (list == &list_) {
    // The view's own lines stay as they are (clearing first would lose them).
    listChanged();
    TextReplaced();
    return;
  }
  textSet_ = true;
  // Notifications from Clear and each Add are ignored, and the guard is lifted before EndUpdate so
  // its notification relays out once. If none arrives, textSet_ is still true and the view relays
  // out directly.
  ignoreListChange_ = true;
  list_.BeginUpdate();
  list_.Clear();
  if (list)
    for (int i = 0; i < list->Count(); ++i) list_.Add(list->Get(i));
  ignoreListChange_ = false;
  list_.EndUpdate();
  if (textSet_) listChanged();
}

void TLineScrivel::SetDoubleLineEnd(bool value) {
  if (value == DoubleLineEnd()) return;
  // The same points stand for other offsets now.
  const TTextPoint s = SelStartPoint(), e = SelEndPoint(), caret = CaretPoint();
  TCustomScrivel::SetDoubleLineEnd(value);
  // The layout's offsets include the line-end length, so it is rebuilt before the saved points are
  // turned back into a selection.
  Reformat();
  SetSelectionByPoints(&s, &e);
  SetCaretPoint(caret);
}

void TLineScrivel::Reformat() {
  // LayOutLines supplies the wrap width and takes back the widest line as the horizontal scroll
  // range.
  LayOutLines([&](int32_t wrapWidth) {
    BuildLineLayout(
        list_.Count(), [this](int i) { return std::string_view(list_.Item(i)); }, LineEndLength(), wrapWidth,
        TabSize(), layout_);
    return layout_.Longest;
  });
}

int32_t TLineScrivel::DisplayLineLength(int64_t line) {
  if (line < 0 || line >= DisplayLineCount()) return 0;
  return layout_.Entries[static_cast<size_t>(line)].Length;
}

bool TLineScrivel::GetDisplayLine(int64_t line, std::string& text) {
  text.clear();
  if (line < 0 || line >= DisplayLineCount()) return false;
  const TLineViewEntry& e = layout_.Entries[static_cast<size_t>(line)];
  const std::string& s = list_.Item(e.Line);
  // A whole-line entry copies the string as is; a wrapped piece copies only its own characters.
  if (e.Offset == 0 && static_cast<size_t>(e.Length) == s.size())
    text = s;
  else
    text.assign(s, static_cast<size_t>(e.Offset), static_cast<size_t>(e.Length));
  return true;
}

bool TLineScrivel::GetDisplayLineView(int64_t line, std::string_view& text, std::string&) {
  if (line < 0 || line >= DisplayLineCount()) {
    text = {};
    return false;
  }
  const TLineViewEntry& e = layout_.Entries[static_cast<size_t>(line)];
  // The view points into the list's own string, so it stays valid only until that line changes.
  text = std::string_view(list_.Item(e.Line)).substr(static_cast<size_t>(e.Offset), static_cast<size_t>(e.Length));
  return true;
}

int32_t TLineScrivel::LineLength(int64_t line) {
  if (line < 0 || line >= list_.Count()) return 0;
  return static_cast<int32_t>(list_.Item(static_cast<int>(line)).size());
}

bool TLineScrivel::GetLine(int64_t line, std::string& text) {
  text.clear();
  if (line < 0 || line >= list_.Count()) return false;
  text = list_.Item(static_cast<int>(line));
  return true;
}

void TLineScrivel::GetAllText(std::string& text) {
  text.clear();
  for (int i = 0; i < list_.Count(); ++i) {
    text += list_.Item(i);
    // Every line is followed by CR LF, the last one included.
    text += "\r\n";
  }
}

int64_t TLineScrivel::lineOfOffset(int64_t offset) const {
  if (offset < 0 || offset >= layout_.Total()) return -1;
  auto it = std::upper_bound(layout_.Starts.begin(), layout_.Starts.end(), offset);
  return (it - layout_.Starts.begin()) - 1;
}

bool TLineScrivel::OffsetToLine(int64_t offset, int64_t& line, int32_t& column) {
  if (offset < 0 || offset > layout_.Total()) return false;
  // The total is the position after the last line: line Count(), column 0.
  if (offset == layout_.Total()) {
    line = list_.Count();
    column = 0;
    return true;
  }
  line = lineOfOffset(offset);
  // The column may exceed the line length when the offset lies in the line end.
  column = static_cast<int32_t>(offset - lineStart(line));
  return true;
}

bool TLineScrivel::LineToOffset(int32_t column, int64_t line, int64_t& offset) {
  if (line < 0 || line > list_.Count() || column < 0) return false;
  if (line == list_.Count()) {
    offset = layout_.Total();
    return true;
  }
  // Columns past the line's end clamp to its end and never reach into the line end.
  offset = lineStart(line) + std::min<int64_t>(column, LineLength(line));
  return true;
}

bool TLineScrivel::OffsetToPoint(int64_t offset, TTextPoint& point) {
  if (offset < 0 || offset > layout_.Total()) return false;
  if (offset == layout_.Total()) {
    point = {0, DisplayLineCount()};
    return true;
  }
  const int64_t line = lineOfOffset(offset);
  const int32_t column = static_cast<int32_t>(offset - lineStart(line));
  if (column > LineLength(line)) return false;  // inside the line end
  if (!WordWrap()) {
    point = {column, line};
    return true;
  }
  int64_t entry = layout_.FirstEntry[static_cast<size_t>(line)];
  // This line's last entry is the one before the next line's first entry, or the last display
  // line.
  const int64_t lastEntry = line + 1 < static_cast<int64_t>(layout_.FirstEntry.size())
                                ? layout_.FirstEntry[static_cast<size_t>(line + 1)] - 1
                                : DisplayLineCount() - 1;
  // A column at a piece boundary belongs to the next piece.
  while (entry < lastEntry && column >= layout_.Entries[static_cast<size_t>(entry + 1)].Offset) ++entry;
  // Example: a 25-character line wrapped at 10 has pieces at 0, 10 and 20; column 10 gives the
  // second piece, column 0, and column 25 gives the third piece, column 5.
  point = {column - layout_.Entries[static_cast<size_t>(entry)].Offset, entry};
  return true;
}

bool TLineScrivel::PointToOffset(const TTextPoint& point, int64_t& offset) {
  if (point.Line < 0 || point.Col < 0) return false;
  const int64_t count = DisplayLineCount();
  if (point.Line == count) {
    if (point.Col != 0) return false;
    offset = layout_.Total();
    return true;
  }
  if (point.Line > count) return false;
  const TLineViewEntry& e = layout_.Entries[static_cast<size_t>(point.Line)];
  // A column past the piece's end clamps to that end.
  offset = lineStart(e.Line) + e.Offset + std::min(point.Col, e.Length);
  return true;
}

int64_t TLineScrivel::ReadText(char* buffer, int64_t size, int64_t offset) {
  if (!buffer || size < 1) return 0;
  // From here on the buffer holds a terminated string of at most size - 1 bytes.
  buffer[0] = 0;
  int64_t line;
  int32_t column;
  if (!OffsetToLine(offset, line, column)) return 0;
  const char lineEnd[2] = {'\r', '\n'};
  const int32_t le = LineEndLength();
  int64_t written = 0;
  const int64_t room = size - 1;
  for (; line < list_.Count() && written < room; ++line, column = 0) {
    const std::string& s = list_.Item(static_cast<int>(line));
    const int64_t len = static_cast<int64_t>(s.size());
    if (column < len) {
      const int64_t n = std::min(len - column, room - written);
      std::memcpy(buffer + written, s.data() + column, static_cast<size_t>(n));
      written += n;
    }
    // An offset inside a line end starts part way through it. Example: line "abc" with a 2-byte
    // line end, read from column 4, writes only the '\n'.
    for (int32_t k = std::max<int64_t>(column - len, 0); k < le && written < room; ++k)
      buffer[written++] = lineEnd[k];
  }
  buffer[written] = 0;
  // The count excludes the terminator; an offset at the total writes nothing.
  return written;
}

intptr_t TLineScrivel::FindLineTag(int64_t line, int32_t& offset, uint16_t key) {
  // Out-of-range lines give 0.
  if (line < 0 || line >= list_.Count()) return 0;
  return linetags::Find(chainOf(static_cast<int>(line)), offset, key);
}

int64_t TLineScrivel::FindTaggedLine(intptr_t value, uint16_t key, int64_t first, int64_t last) {
  return linetags::FindTaggedLine(list_.Count(), value, key, first, last,
                                  [this](int64_t line) { return chainOf(static_cast<int>(line)); });
}

bool TLineScrivel::AddLineTag(int64_t line, int32_t offset, bool ownsValue, intptr_t value, uint16_t key) {
  if (line < 0 || line >= list_.Count()) return false;
  TLineTag* chain = chainOf(static_cast<int>(line));
  linetags::Add(chain, offset, ownsValue, value, key);
  // The chain pointer is written back after Add so a changed head is kept, and setChain does this
  // without a relayout.
  setChain(static_cast<int>(line), chain);
  return true;
}

bool TLineScrivel::RemoveLineTags(int64_t line, uint16_t key, intptr_t value, int32_t offset) {
  if (line < 0 || line >= list_.Count()) return false;
  TLineTag* chain = chainOf(static_cast<int>(line));
  const bool removed = linetags::Remove(chain, key, value, offset);
  // Stored back as Remove left it, whether or not a tag was removed.
  setChain(static_cast<int>(line), chain);
  return removed;
}
