/*
 * Implements a text view widget on a Qt scroll area: it maps between pixels, display lines and
 * columns, and byte offsets, and holds the selection, caret, colours, gutter settings, marker list
 * and highlighter. Text access here is a set of empty defaults (no lines, failed mappings, no-op
 * editing) that line- or buffer-backed views are expected to supply. Layout changes flow through
 * UpdateMetrics, UpdateTextRect and LayOutLines, and repaints go through Invalidate, whose effect
 * is deferred while a paint lock is held and flushed by the outermost EndPaintLock. Text edits
 * reach the marker list and the highlighter through TextChangedAt and TextReplaced. Exceptions
 * from handlers and the highlighter are logged, not passed on to Qt.
 */
#include "view/CustomScrivel.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstring>

#include "highlight/CustomHighlighter.h"
#include "platform/Exceptions.h"
#include "platform/QtText.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "util/DiagLog.h"
#include "view/GutterOptions.h"
#include "view/MouseMode.h"
#include "view/TabExpansion.h"
#include "view/ViewFont.h"
#include "view/ViewStrings.h"
#include "view/ViewTextPos.h"
#include "view/WinTimer.h"

namespace {

const char kDefaultFontName[] = "Courier New";

// The font a new view starts with: "Courier New" when the machine has it,
// else a fixed-pitch font that stands in for it (see FixedPitchFont).
QFont defaultViewFont() { return FixedPitchFont(QString::fromLatin1(kDefaultFontName)); }

}  // namespace

TCustomScrivel::TCustomScrivel(QWidget* parent)
    : QAbstractScrollArea(parent),
      gutter_(std::make_unique<TGutterOptions>(this)),
      markers_(new TBookmarkList(this)) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // Moves without a button matter too: the cursor over text and gutter, and
  // panning that goes on after a click.
  viewport()->setMouseTracking(true);
  viewport()->setAcceptDrops(true);
  // The paint code must cover every pixel of the viewport, because Qt no longer erases it before
  // painting.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  // Both bars start hidden whatever scrollbars_ says.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TCustomScrivel::onVScrollAction);
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &TCustomScrivel::onHScrollAction);
  connect(&caretTimer_, &QTimer::timeout, this, &TCustomScrivel::onCaretBlink);
  // setFont comes first because UpdateMetrics reads the font's metrics.
  setFont(defaultViewFont());
  UpdateMetrics();
  timer_ = std::make_unique<TWinTimer>();
  timer_->SetWindow(this);
}

TCustomScrivel::~TCustomScrivel() {
  // The flag is set first so that calls made during teardown (SetGutterWidth, for one) skip layout
  // work on a half-destroyed view.
  caretFlags_ |= cfDestroying;
  caretTimer_.stop();
  EndMouseMode();
  timer_->SetWindow(nullptr);
  if (highlighter_) SetHighlighter(nullptr);
  // strings_ is cleared before the adapter is told and deleted, so the view never holds a pointer
  // to a deleted adapter.
  if (TViewStrings* adapter = strings_) {
    strings_ = nullptr;
    adapter->ForgetView();
    delete adapter;
  }
  gutter_->DetachView();
  // A list handed in through SetMarkerList belongs to its giver and is left alone.
  if (ownsMarkers_) delete markers_;
}

TLogSender TCustomScrivel::logSender() const {
  static const std::string className = "TCustomScrivel";
  // The name lives in thread-local storage, not on the stack, so it outlasts this call; the next
  // call on the same thread overwrites it.
  thread_local std::string name;
  name = objectName().toStdString();
  return TLogSender{name, className};
}

TLogSender TCustomScrivel::highlighterLogSender() const {
  static const std::string className = "TCustomHighlighter";
  thread_local std::string name;
  name = highlighter_ ? highlighter_->HighlighterName() : std::string();
  return TLogSender{name, className};
}

// ---------------------------------------------------------------- properties

QColor TCustomScrivel::qcolor(TColor c) const {
  QColor q = ColorToQColor(c, palette());
  // When the colour cannot be resolved, clDefault falls back to the view's background colour and
  // any other colour falls back to clWindow.
  if (!q.isValid()) q = ColorToQColor(c == clDefault ? color_ : clWindow, palette());
  return q;
}

void TCustomScrivel::SetColor(TColor value) {
  // The current-line and gutter colours follow the background only while they were set equal to
  // it.
  if (curLineFollowsColor_) curLineColor_ = value;
  if (gutterFollowsColor_) gutterColor_ = value;
  color_ = value;
  Invalidate();
}

void TCustomScrivel::SetFontColor(TColor value) {
  fontColor_ = value;
  Invalidate();
}

void TCustomScrivel::SetCurLineColor(TColor value) {
  curLineColor_ = value;
  curLineFollowsColor_ = value == color_;
  Invalidate();
}

void TCustomScrivel::SetBorderStyle(TBorderStyle value) {
  borderStyle_ = value;
  // bsSingle gives the sunken panel frame and anything else no frame; the frame changes the
  // viewport size, so the text rectangle is recomputed.
  setFrameStyle(value == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
  UpdateTextRect();
}

void TCustomScrivel::SetScrollbars(TScrollStyle value) {
  scrollbars_ = value;
  UpdateScrollBars();
}

void TCustomScrivel::SetHideScrollbars(bool value) {
  hideScrollbars_ = value;
  UpdateScrollBars();
}

void TCustomScrivel::SetTabSize(int32_t value) {
  tabSize_ = SanitizeTabSize(value);
  Reformat();
}

void TCustomScrivel::SetGutter(const TGutterOptions& value) { gutter_->Assign(value); }

void TCustomScrivel::SetWinFrame(bool value) {
  if (winFrame_ == value) return;
  winFrame_ = value;
  UpdateTextRect();
  Invalidate();
}

void TCustomScrivel::SetWinFrameColor(TColor value) {
  winFrameColor_ = value;
  Invalidate();
}

void TCustomScrivel::SetWordWrap(bool value) {
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  // Wrapped lines fit the width, so a horizontal offset would only hide text.
  if (wordWrap_) leftCol_ = 0;
  Reformat();
}

uint8_t TCustomScrivel::ViewFontStyle() const {
  const QFont& f = font();
  return static_cast<uint8_t>((f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) |
                              (f.underline() ? fsUnderline : 0) | (f.strikeOut() ? fsStrikeOut : 0));
}

// ---------------------------------------------------------------- metrics

void TCustomScrivel::UpdateMetrics() {
  QFontMetrics fm(font());
  // This is the average advance of four glyphs, rounded up. Example: 29 pixels for "xXyY" gives
  // (29 + 3) / 4 = 8.
  charWidth_ = (fm.horizontalAdvance(QStringLiteral("xXyY")) + 3) / 4;
  lineHeight_ = fm.height();
  ascent_ = fm.ascent();
  // The glyphs' own advance is rarely a whole number of pixels: spacing
  // makes every character take exactly one cell, so that text drawn a run at
  // a time stays on the cell grid of the selection, the caret and the mouse.
  paintFont_ = font();
  const qreal advance = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('x'));
  // Example: an 'x' advance of 7.2 pixels and a cell width of 8 give 0.8 pixels of extra spacing
  // per character.
  paintFont_.setLetterSpacing(QFont::AbsoluteSpacing, charWidth_ - advance);
  textRect_ = QRect();  // forces the recomputation to count as a change
  UpdateTextRect();
}

void TCustomScrivel::UpdateTextRect() {
  QRect r = viewport()->rect();
  if (winFrame_) r.adjust(1, 1, -1, -1);
  // The gutter occupies the left edge, so text starts right of it.
  r.setLeft(r.left() + gutterWidth_);
  // Leaving early when nothing changed stops resize, scroll-bar and reformat calls from setting
  // each other off again.
  if (r == textRect_) return;
  textRect_ = r;
  if (wordWrap_) {
    Reformat();
  } else {
    UpdateScrollBars();
    Invalidate();
  }
}

int64_t TCustomScrivel::VisibleLines() const {
  // Only whole lines count. Example: a rectangle 100 pixels high with 16-pixel lines shows 6
  // lines.
  if (lineHeight_ <= 0 || textRect_.height() <= 0) return 0;
  return textRect_.height() / lineHeight_;
}

int32_t TCustomScrivel::VisibleColumns() const {
  if (charWidth_ <= 0 || textRect_.width() <= 0) return 0;
  return textRect_.width() / charWidth_;
}

int64_t TCustomScrivel::PageLines() const {
  // Without metrics, paging uses a fixed default; otherwise it moves at least one line.
  if (lineHeight_ <= 0) return kDefaultPageLines;
  return std::max<int64_t>(VisibleLines(), 1);
}

void TCustomScrivel::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateTextRect();
  updateCaretRect();
}

void TCustomScrivel::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Metrics, then a new layout (word wrap) or new scroll ranges.
    UpdateMetrics();
    if (wordWrap_)
      Reformat();
    else
      UpdateScrollBars();
    Invalidate();
    RefreshCaret();
  } else if (event->type() == QEvent::PaletteChange) {
    Invalidate();
  }
}

void TCustomScrivel::LayOutLines(const std::function<int64_t(int32_t wrapWidth)>& build) {
  // Offsets outlive a layout, points do not: the caret is kept by its offset
  // (read while the former lines still stand) and the points of caret and
  // selection are computed again on the new lines.
  const int64_t caretOffset = CaretPos();
  DropCharTypesCache();
  // Layout is built at most twice: the second pass runs only when showVerticalBarForWrap answers
  // true after the first.
  for (int pass = 0; pass < 2; ++pass) {
    // The wrap width is the visible column count, at least 1; 0 means no wrapping.
    SetLongestLine(build(wordWrap_ ? std::max(VisibleColumns(), 1) : 0));
    if (!showVerticalBarForWrap()) break;
  }
  clampScrollPosition();
  placeSelectionOnNewLines(caretOffset);
  UpdateScrollBars();
  Invalidate();
}

void TCustomScrivel::placeSelectionOnNewLines(int64_t caretOffset) {
  const int64_t size = TextLength();
  if (sel_.Column) {
    // A column selection is its rectangle of points; lines that went away
    // take it back to the last line.
    const int64_t last = std::max<int64_t>(DisplayLineCount() - 1, 0);
    const TTextPoint anchor = sel_.AnchorPt;
    // The corner opposite the anchor is whichever of StartPt and EndPt is not the anchor.
    const TTextPoint other = sel_.AnchorPt == sel_.StartPt ? sel_.EndPt : sel_.StartPt;
    sel_.Column = false;
    SetColumnSelection(anchor.Col, other.Col, std::min(anchor.Line, last), std::min(other.Line, last));
  } else {
    // Example: with 50 bytes of text, Start 60 and Length 10 become start 50 and length 0.
    const int64_t start = std::clamp<int64_t>(sel_.Start, 0, size);
    SetSelectionByPoints(nullptr, nullptr, std::clamp<int64_t>(sel_.Length, 0, size - start), start);
  }
  TTextPoint p;
  if (OffsetToPoint(std::clamp<int64_t>(caretOffset, 0, size), p)) {
    caret_ = p;
    // The caret is shown again only once it has been created.
    if (caretFlags_ & cfCreated) ShowCaret(true);
  }
}

// ---------------------------------------------------------------- paint lock

void TCustomScrivel::Invalidate() {
  // Under the paint lock, only the need to repaint is recorded; EndPaintLock issues it.
  if (paintLock_ > 0) {
    repaintPending_ = true;
    return;
  }
  invalidAll_ = true;
  viewport()->update();
}

void TCustomScrivel::BeginPaintLock() { ++paintLock_; }

void TCustomScrivel::EndPaintLock() {
  // Unbalanced ends are ignored, and only the outermost end flushes pending scroll-bar updates and
  // repaints.
  if (paintLock_ <= 0) return;
  if (--paintLock_ > 0) return;
  if (scrollBarsPending_) UpdateScrollBars();
  if (repaintPending_) {
    repaintPending_ = false;
    viewport()->update();
  }
}

void TCustomScrivel::InvalidateLine(int64_t line) {
  // topLine_ + VisibleLines() is accepted because a partly visible row may lie just below the last
  // full one.
  if (line < topLine_ || line > topLine_ + VisibleLines() || lineHeight_ <= 0) return;
  if (paintLock_ > 0) {
    repaintPending_ = true;
    return;
  }
  const int y = textRect_.top() + static_cast<int>(line - topLine_) * lineHeight_;
  viewport()->update(QRect(0, y, viewport()->width(), lineHeight_));
}

void TCustomScrivel::InvalidateLines(int64_t first, int64_t last) {
  if (lineHeight_ <= 0) return;
  // The range is cut to the visible rows first; if nothing remains, nothing is repainted.
  first = std::max(first, topLine_);
  last = std::min(last, topLine_ + VisibleLines());
  if (first > last) return;
  if (paintLock_ > 0) {
    repaintPending_ = true;
    return;
  }
  const int y = textRect_.top() + static_cast<int>(first - topLine_) * lineHeight_;
  viewport()->update(QRect(0, y, viewport()->width(), static_cast<int>(last - first + 1) * lineHeight_));
}

void TCustomScrivel::InvalidateOffsetLine(int64_t offset) {
  TTextPoint p;
  if (OffsetToPoint(offset, p)) InvalidateLine(p.Line);
}

bool TCustomScrivel::viewportEvent(QEvent* event) {
  // Paint requests while the paint lock is held are answered without painting.
  if (event->type() == QEvent::Paint && paintLock_ > 0) {
    repaintPending_ = true;
    return true;
  }
  const bool handled = QAbstractScrollArea::viewportEvent(event);
  // Showing or hiding a scroll bar resizes only the viewport.
  if (event->type() == QEvent::Resize) UpdateTextRect();
  return handled;
}

// ---------------------------------------------------------------- focus

void TCustomScrivel::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Exceptions from handlers are logged here, so none reaches Qt's event loop.
  try {
    LogLine("WM_SETFOCUS");
    if (OnFocus) OnFocus(this, true);
    if (winFrame_ && winFrameColor_ == clDefault) Invalidate();
    ShowCaret(true);
  } catch (...) {
    const TLogSender sender = logSender();
    LogException(&sender, "WmSetFocus");
  }
}

void TCustomScrivel::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  try {
    LogLine("WM_KILLFOCUS");
    // The caret is hidden before being destroyed, and the focus handler is told only after that.
    ShowCaret(false, true);
    destroyCaret();
    LogLine("Destroyed caret...");
    if (OnFocus) OnFocus(this, false);
    if (winFrame_ && winFrameColor_ == clDefault) Invalidate();
  } catch (...) {
    const TLogSender sender = logSender();
    LogException(&sender, "WmKillFocus");
  }
}

bool TCustomScrivel::focusNextPrevChild(bool next) {
  // While editable, Tab belongs to the text.
  if (editable_) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

// ---------------------------------------------------------------- mapping

int64_t TCustomScrivel::GetTopPos() {
  int32_t col = leftCol_;
  // The left column is a screen column, and tabs make it differ from the character column. If it
  // cannot be mapped, the start of the line is used.
  if (!ScreenToCharCol(col, topLine_)) col = 0;
  int64_t offset;
  if (PointToOffset({col, topLine_}, offset)) return offset;
  return -1;
}

void TCustomScrivel::SetTopPos(int64_t offset) {
  TTextPoint p;
  if (!OffsetToPoint(offset, p)) return;
  const int64_t count = DisplayLineCount();
  // The top line stays within 0 to count - 1, and 0 for an empty view.
  topLine_ = std::clamp<int64_t>(p.Line, 0, std::max<int64_t>(count - 1, 0));
  leftCol_ = 0;
  afterScrollChange(false);
}

bool TCustomScrivel::GetDisplayLineView(int64_t line, std::string_view& text, std::string& scratch) {
  const bool ok = GetDisplayLine(line, scratch);
  text = scratch;
  return ok;
}

bool TCustomScrivel::CharToScreenCol(int32_t& column, int64_t line) {
  std::string scratch;
  std::string_view text;
  // A line that cannot be read is mapped as an empty line.
  if (!GetDisplayLineView(line, text, scratch)) text = {};
  return CharToScreenColumn(text, column, tabSize_);
}

bool TCustomScrivel::ScreenToCharCol(int32_t& column, int64_t line) {
  std::string scratch;
  std::string_view text;
  if (!GetDisplayLineView(line, text, scratch)) text = {};
  return ScreenToCharColumn(text, column, tabSize_);
}

bool TCustomScrivel::PointAtPixel(int x, int y, TTextPoint& point) {
  if (charWidth_ <= 0 || lineHeight_ <= 0) return false;
  // Rounded down, also above and left of the text rectangle.
  auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  const int64_t line = floorDiv(y - textRect_.top(), lineHeight_) + topLine_;
  // Adding half a cell rounds to the nearest cell boundary, so a click in a character's right half
  // lands after it. Example: 8-pixel cells and x 13 pixels into the text give (13 + 4) / 8 =
  // column 2.
  const int64_t screen = floorDiv(x + charWidth_ / 2 - textRect_.left(), charWidth_) + leftCol_;
  if (line < 0 || screen < 0) return false;
  const int64_t count = DisplayLineCount();
  // One line past the end is accepted, but only at column 0, as the position after the last line.
  if (line > count) return false;
  int32_t col = static_cast<int32_t>(std::min<int64_t>(screen, INT32_MAX));
  if (line == count) {
    if (col != 0) return false;
  } else {
    ScreenToCharCol(col, line);
  }
  if (col < 0) return false;
  point = {col, line};
  return true;
}

bool TCustomScrivel::PixelAtPoint(const TTextPoint& point, int& x, int& y) {
  const int64_t visibleLines = VisibleLines();
  if (point.Line < topLine_ || point.Line > topLine_ + visibleLines) return false;
  // The row just below the last full row counts only when a partial row is showing. Example: a
  // height of 100 with 16-pixel lines leaves 4 pixels, so row 6 counts.
  if (point.Line == topLine_ + visibleLines && (lineHeight_ <= 0 || textRect_.height() % lineHeight_ == 0))
    return false;
  int32_t screen = point.Col;
  CharToScreenCol(screen, point.Line);
  // A column exactly at the right edge is accepted, so the caret can stand after the last visible
  // character.
  if (screen < leftCol_ || screen > leftCol_ + VisibleColumns()) return false;
  y = static_cast<int>((point.Line - topLine_) * lineHeight_) + textRect_.top();
  x = (screen - leftCol_) * charWidth_ + textRect_.left();
  return true;
}

int64_t TCustomScrivel::DisplayLineCount() { return 0; }

int32_t TCustomScrivel::DisplayLineLength(int64_t line) {
  std::string text;
  return GetDisplayLine(line, text) ? static_cast<int32_t>(text.size()) : 0;
}

int64_t TCustomScrivel::LineCount() { return DisplayLineCount(); }

int32_t TCustomScrivel::LineLength(int64_t line) {
  std::string text;
  return GetLine(line, text) ? static_cast<int32_t>(text.size()) : 0;
}

bool TCustomScrivel::GetLine(int64_t line, std::string& text) { return GetDisplayLine(line, text); }

void TCustomScrivel::GetAllText(std::string& text) {
  text.clear();
  const int64_t count = LineCount();
  std::string line;
  for (int64_t i = 0; i < count; ++i) {
    // Lines are joined with CRLF, with no separator after the last line.
    if (i > 0) text += "\r\n";
    if (GetLine(i, line)) text += line;
  }
}

const char* TCustomScrivel::GetTextBuffer(int64_t& length) {
  length = 0;
  return nullptr;
}

void TCustomScrivel::SetText(std::string_view) {}
void TCustomScrivel::SetEditable(bool value) { editable_ = value; }
void TCustomScrivel::SetStrings(const TStrings*) {}

void TCustomScrivel::SetSelectionPoints(const TTextPoint& start, const TTextPoint& end, int64_t length,
                                        int64_t startOffset) {
  sel_.StartPt = start;
  sel_.EndPt = end;
  sel_.Length = length;
  sel_.Start = startOffset;
}

void TCustomScrivel::TextReplaced() {
  DropCharTypesCache();
  if (!highlighter_) return;
  try {
    highlighter_->TextInit();
  } catch (...) {
    const TLogSender sender = highlighterLogSender();
    LogException(&sender, "Highlighter.TextInit");
  }
}

void TCustomScrivel::TextChangedAt(int64_t offset, int64_t delta) {
  DropCharTypesCache();
  // Only the view's own list is shifted here; a list given through SetMarkerList is not. A
  // negative offset leaves the markers untouched.
  if (ownsMarkers_ && markers_ && offset >= 0) markers_->ShiftMarkers(delta, offset);
  if (!highlighter_) return;
  try {
    highlighter_->TextChanged(offset, delta);
  } catch (...) {
    const TLogSender sender = highlighterLogSender();
    LogException(&sender, "Highlighter.TextChanged");
  }
}

int64_t TCustomScrivel::ReadText(char* buffer, int64_t size, int64_t) {
  // The buffer gets an empty terminator, and 0 bytes are reported as read.
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}

TViewTextPos* TCustomScrivel::CreateTextPos() { return new TViewTextPos(this); }

bool TCustomScrivel::LoadFromStream(TStream& stream, const std::string&) {
  // Only what follows the stream's current position is read.
  const int64_t size = stream.Size() - stream.Position();
  std::string text;
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    stream.ReadBuffer(text.data(), size);
  }
  SetText(text);
  return true;
}

bool TCustomScrivel::SaveToStream(TStream& stream, const std::string&) {
  std::string text;
  GetAllText(text);
  stream.WriteString(text);
  return true;
}

namespace {
std::string extensionOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  // The dot must come after the last slash. Example: "a/b.txt" gives ".txt", while "a.d/b" gives
  // an empty string.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return fileName.substr(dot);
}
}  // namespace

bool TCustomScrivel::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  return LoadFromStream(stream, extensionOf(fileName));
}

bool TCustomScrivel::SaveToFile(const std::string& fileName) {
  TReplaceStream stream(fileName);
  if (!SaveToStream(stream, extensionOf(fileName))) return false;
  // Commit is reached only when SaveToStream answered true.
  stream.Commit();
  return true;
}

bool TCustomScrivel::OffsetToPoint(int64_t, TTextPoint&) { return false; }
bool TCustomScrivel::PointToOffset(const TTextPoint&, int64_t&) { return false; }
bool TCustomScrivel::OffsetToLine(int64_t, int64_t&, int32_t&) { return false; }
bool TCustomScrivel::LineToOffset(int32_t, int64_t, int64_t&) { return false; }

// ---------------------------------------------------------------- markers

TMarker* TCustomScrivel::FindMarker(int32_t id, int64_t offset) {
  return markers_ ? markers_->FindMarker(id, offset) : nullptr;
}

TMarker* TCustomScrivel::SetMarker(int32_t id, int32_t value, int64_t offset) {
  if (!markers_) return nullptr;
  TMarker* m = markers_->SetMarker(id, value, offset);
  // Only numbered bookmarks are drawn in the gutter, so only they need a repaint, and only when
  // the gutter shows bookmarks.
  if (IsNumberedBookmark(id) && (gutterFlags_ & gfShowBookmarks)) Invalidate();
  return m;
}

void TCustomScrivel::RemoveMarker(int32_t id, int64_t offset) {
  if (!markers_) return;
  markers_->RemoveMarker(id, offset);
  if (IsNumberedBookmark(id) && (gutterFlags_ & gfShowBookmarks)) Invalidate();
}

void TCustomScrivel::ClearMarkers() {
  if (markers_) markers_->ClearMarkers();
  Invalidate();
}

bool TCustomScrivel::GetBookmarkLines(TBookmarkLines* list) {
  if (!markers_) return false;
  // Looked up by identifier: the list may hold many highlighter markers.
  bool found = false;
  for (int32_t id = kFirstNumberedBookmark; id <= kLastNumberedBookmark; ++id) {
    const TMarker* m = markers_->FindMarker(id, -1);
    TTextPoint p;
    if (!m || !OffsetToPoint(m->Offset, p)) continue;
    found = true;
    // With a null list, the call only asks whether any numbered bookmark maps to a line, and
    // answers at the first one found.
    if (!list) return true;
    list->emplace_back(p.Line, id);
  }
  return found;
}

void TCustomScrivel::SetMarkerList(TBookmarkList* list) {
  if (list == markers_) return;
  if (ownsMarkers_) delete markers_;
  if (list) {
    markers_ = list;
    ownsMarkers_ = false;
  } else {
    // A null list gives the view a fresh list of its own.
    markers_ = new TBookmarkList(this);
    ownsMarkers_ = true;
  }
  Invalidate();
}

intptr_t TCustomScrivel::FindLineTag(int64_t, int32_t&, uint16_t) { return 0; }
int64_t TCustomScrivel::FindTaggedLine(intptr_t, uint16_t, int64_t, int64_t) { return -1; }
bool TCustomScrivel::AddLineTag(int64_t, int32_t, bool, intptr_t, uint16_t) { return false; }
bool TCustomScrivel::RemoveLineTags(int64_t, uint16_t, intptr_t, int32_t) { return false; }

// ---------------------------------------------------------------- highlighter

void TCustomScrivel::SetHighlighter(TCustomHighlighter* highlighter) {
  if (highlighter == highlighter_) return;
  TCustomHighlighter* old = highlighter_;
  // highlighter_ is cleared before the old highlighter detaches, so during its SetView the view
  // holds no pointer to it.
  highlighter_ = nullptr;
  if (old) old->SetView(nullptr);  // gives its use back
  if (highlighter) highlighter->SetView(this);  // calls UseHighlighter
  Invalidate();
}

void TCustomScrivel::UseHighlighter(TCustomHighlighter* highlighter, TCustomHighlighter* former) {
  if (!highlighter) {
    // A release is honoured only from the highlighter currently in use; others are ignored.
    if (former && former == highlighter_) {
      highlighter_ = nullptr;
      Invalidate();
    }
    return;
  }
  if (highlighter_ != highlighter) {
    TCustomHighlighter* old = highlighter_;
    highlighter_ = highlighter;
    // The new highlighter is stored before the old one detaches, so any call back during that
    // detach already sees the new one.
    if (old) old->SetView(nullptr);
  }
  Invalidate();
}

bool TCustomScrivel::ShowsBracketMarks() const { return SelectionEmpty() && hasFocus(); }

// ---------------------------------------------------------------- clipboard

void TCustomScrivel::GetSelText(std::string& text) {
  text.clear();
  // An empty selection, or one longer than kMaxSelText, yields an empty text.
  if (sel_.Length <= 0 || sel_.Length > kMaxSelText) return;
  // One extra byte leaves room for a terminator from ReadText, and the string is then cut to the
  // count actually read.
  text.resize(static_cast<size_t>(sel_.Length) + 1);
  const int64_t n = ReadText(text.data(), sel_.Length + 1, sel_.Start);
  text.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
}

void TCustomScrivel::CopyToClipboard() {
  std::string text;
  GetSelText(text);
  if (!text.empty()) CopyTextOut(std::move(text));
}

bool TCustomScrivel::CopyTextOut(std::string text) {
  bool handled = false;
  // A handler that sets handled takes over the copy, and the clipboard is not touched.
  if (OnCopyText) OnCopyText(this, text, handled);
  if (handled) return true;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  const QString qtext = ToQString(text);
  clipboard->setText(qtext);
  // The clipboard may refuse (no display connection, another owner racing).
  return clipboard->text() == qtext;
}

void TCustomScrivel::Cut() {
  std::string text;
  GetSelText(text);
  // The selection goes only once its text is safe on the clipboard.
  if (!text.empty() && CopyTextOut(std::move(text))) DeleteSelection();
}

void TCustomScrivel::PasteFromClipboard() {}
void TCustomScrivel::DeleteSelection() {}

// ---------------------------------------------------------------- strings, assignment

TViewStrings* TCustomScrivel::CreateStringsAdapter() { return new TViewStrings(this); }

TViewStrings* TCustomScrivel::Strings() {
  // The adapter is created on first use; the destructor deletes it, and ForgetStringsAdapter
  // clears the pointer when the adapter goes away first.
  if (!strings_) strings_ = CreateStringsAdapter();
  return strings_;
}

void TCustomScrivel::ForgetStringsAdapter(TViewStrings* adapter) {
  if (strings_ == adapter) strings_ = nullptr;
}

void TCustomScrivel::AssignFromStrings(const TStrings& list) {
  // A line view copies the lines; other views ignore them.
  SetStrings(&list);
}

void TCustomScrivel::AssignToStrings(TStrings& list) {
  // Read first: the list may be the one the view shows.
  std::vector<std::string> lines(static_cast<size_t>(std::max<int64_t>(DisplayLineCount(), 0)));
  for (size_t i = 0; i < lines.size(); ++i) GetDisplayLine(static_cast<int64_t>(i), lines[i]);
  list.BeginUpdate();
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
  list.EndUpdate();
}

void TCustomScrivel::Assign(TCustomScrivel& source) {
  SetSelection(source.SelLength(), source.SelStart());
  const int64_t top = source.GetTopPos();
  if (top >= 0) SetTopPos(top);
  int64_t caret = source.CaretPos();
  if (!source.CaretKeys() && caretKeys_ && (source.caret_.Line < source.TopLine() ||
                                            source.caret_.Line > source.BottomLine())) {
    int64_t offset;
    if (PointToOffset({0, topLine_ + VisibleLines() / 2}, offset)) caret = offset;
  }
  if (caret >= 0) SetCaretPos(caret);
}

void TCustomScrivel::TextModified() {
  DropCharTypesCache();
  // Handlers are called in reverse order of the vector, last added first.
  for (auto it = changeHandlers_.rbegin(); it != changeHandlers_.rend(); ++it)
    if (*it) (*it)(this);
}

void TCustomScrivel::SelectionChanged() {
  if (OnSelChange) OnSelChange(this);
}

void TCustomScrivel::SetGutterWidth(int32_t width) {
  // Negative widths become 0.
  width = std::max(width, 0);
  if (width == gutterWidth_) return;
  gutterWidth_ = width;
  // During destruction only the value is stored.
  if (caretFlags_ & cfDestroying) return;
  UpdateTextRect();
  Invalidate();
}

void TCustomScrivel::SetGutterColor(TColor color) {
  gutterColor_ = color;
  gutterFollowsColor_ = color == color_;
  Invalidate();
}

void TCustomScrivel::SetGutterFlag(uint8_t flag, bool on) {
  const uint8_t before = gutterFlags_;
  gutterFlags_ = on ? (gutterFlags_ | flag) : (gutterFlags_ & static_cast<uint8_t>(~flag));
  // Only a change to the bookmark flag repaints here.
  if (before != gutterFlags_ && flag == gfShowBookmarks) Invalidate();
}

void TCustomScrivel::SetLineEndMark(char mark) {
  lineEndMark_ = mark;
  Invalidate();
}
