// Scrolling of the view: the scroll bars (with their scroll factors for
// texts longer than a bar's range), the scroll-bar and scroll-mode requests,
// moving the top line and the left column, and scrolling a point into view.
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "view/CustomScrivel.h"
#include "view/ScrollFactor.h"

namespace {

// A left column within the 32-bit column range (lines may be longer).
int32_t leftColumnOf(int64_t column) { return static_cast<int32_t>(std::clamp<int64_t>(column, 0, INT32_MAX)); }

// base + delta limited to lo..hi, without overflow for deltas of any size.
int64_t clampedSum(int64_t base, int64_t delta, int64_t lo, int64_t hi) {
  if (delta >= 0) return delta >= hi - base ? hi : std::max(base + delta, lo);
  return delta <= lo - base ? lo : std::min(base + delta, hi);
}

}  // namespace

// Setting a policy lays the scroll area out again, even an unchanged one.
void TCustomScrivel::setBarShown(Qt::Orientation orientation, bool shown) {
  const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (orientation == Qt::Vertical) {
    vbarShown_ = shown;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
  } else {
    hbarShown_ = shown;
    if (horizontalScrollBarPolicy() != policy) setHorizontalScrollBarPolicy(policy);
  }
}

int64_t TCustomScrivel::fitBar(Qt::Orientation orientation, int64_t range, int64_t page, int64_t position) {
  const TScrollBarFit fit = FitScrollBar(range, page, position);
  QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  const QSignalBlocker block(bar);
  bar->setRange(0, std::max(0, fit.Range - fit.Page));
  bar->setPageStep(fit.Page);
  bar->setSingleStep(1);
  bar->setValue(fit.Position);
  // A bar that is not needed is hidden, or shown disabled without HideScrollbars.
  const bool needed = page == 0 || range > page;
  setBarShown(orientation, needed || !hideScrollbars_);
  bar->setEnabled(needed);
  return fit.Factor;
}

void TCustomScrivel::UpdateScrollBars() {
  if (paintLock_ > 0) {
    scrollBarsPending_ = true;
    return;
  }
  if (updatingScrollBars_) return;  // showing a bar resizes the viewport, which lands here again
  updatingScrollBars_ = true;
  scrollBarsPending_ = false;
  // A bar shown or hidden on the way changes the page: then a second pass.
  for (int pass = 0; pass < 2; ++pass) {
    const QRect before = textRect_;
    if (scrollbars_ == ssVertical || scrollbars_ == ssBoth)
      vFactor_ = fitBar(Qt::Vertical, DisplayLineCount(), lineHeight_ > 0 ? VisibleLines() : 1, topLine_);
    else if (vbarShown_)
      setBarShown(Qt::Vertical, false);
    if ((scrollbars_ == ssHorizontal || scrollbars_ == ssBoth) && !wordWrap_)
      hFactor_ = fitBar(Qt::Horizontal, longestLine_, charWidth_ > 0 ? VisibleColumns() : 1, leftCol_);
    else if (hbarShown_)
      setBarShown(Qt::Horizontal, false);
    if (textRect_ == before) break;
  }
  updatingScrollBars_ = false;
}

bool TCustomScrivel::showVerticalBarForWrap() {
  if (!wordWrap_ || !hideScrollbars_ || vbarShown_) return false;
  if (scrollbars_ != ssVertical && scrollbars_ != ssBoth) return false;
  if (DisplayLineCount() <= VisibleLines()) return false;
  setBarShown(Qt::Vertical, true);
  const QRect before = textRect_;
  QRect r = viewport()->rect();
  if (winFrame_) r.adjust(1, 1, -1, -1);
  r.setLeft(r.left() + gutterWidth_);
  textRect_ = r;
  return textRect_ != before;
}

void TCustomScrivel::scrollContentsBy(int, int) {
  // Scroll bar values are set by the view itself; moves go through VScroll/HScroll.
}

void TCustomScrivel::onVScrollAction(int action) {
  QScrollBar* bar = verticalScrollBar();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: VScroll(SB_LINEDOWN); break;
    case QAbstractSlider::SliderSingleStepSub: VScroll(SB_LINEUP); break;
    case QAbstractSlider::SliderPageStepAdd: VScroll(SB_PAGEDOWN); break;
    case QAbstractSlider::SliderPageStepSub: VScroll(SB_PAGEUP); break;
    case QAbstractSlider::SliderToMinimum: VScroll(SB_TOP); break;
    case QAbstractSlider::SliderToMaximum: VScroll(SB_BOTTOM); break;
    case QAbstractSlider::SliderMove:
      // A thumb at the end of its track shows the last page whatever the factor rounding.
      if (bar->sliderPosition() >= bar->maximum() && bar->maximum() > 0)
        VScroll(SB_BOTTOM);
      else
        VScroll(SB_THUMBTRACK, bar->sliderPosition());
      break;
    default: break;
  }
  const int64_t f = std::max<int64_t>(vFactor_, 1);
  bar->setSliderPosition(static_cast<int>(topLine_ / f));
}

void TCustomScrivel::onHScrollAction(int action) {
  QScrollBar* bar = horizontalScrollBar();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: HScroll(SB_LINEDOWN); break;
    case QAbstractSlider::SliderSingleStepSub: HScroll(SB_LINEUP); break;
    case QAbstractSlider::SliderPageStepAdd: HScroll(SB_PAGEDOWN); break;
    case QAbstractSlider::SliderPageStepSub: HScroll(SB_PAGEUP); break;
    case QAbstractSlider::SliderToMinimum: HScroll(SB_TOP); break;
    case QAbstractSlider::SliderToMaximum: HScroll(SB_BOTTOM); break;
    case QAbstractSlider::SliderMove: HScroll(SB_THUMBTRACK, bar->sliderPosition()); break;
    default: break;
  }
  const int64_t f = std::max<int64_t>(hFactor_, 1);
  bar->setSliderPosition(static_cast<int>(leftCol_ / f));
}

void TCustomScrivel::afterScrollChange(bool horizontal) {
  // A caret that exists shows again once it is back in the window, also
  // after it was scrolled out of it.
  const bool shown = caretFlags_ & cfCreated;
  if (!horizontal && shown) ShowCaret(false);
  if (OnScroll) OnScroll(this);
  UpdateScrollBars();
  Invalidate();
  if (shown) ShowCaret(true);
}

void TCustomScrivel::VScroll(int code, int64_t thumbPosition) {
  const int64_t count = DisplayLineCount();
  const int64_t page = lineHeight_ > 0 ? std::max<int64_t>(VisibleLines(), 1) : 1;
  const int64_t old = topLine_;
  int64_t top = topLine_;
  switch (code) {
    case SB_LINEUP:
      if (topLine_ > 0) ScrollBy(0, -1);
      return;
    case SB_LINEDOWN:
      if (topLine_ < count - 1) ScrollBy(0, 1);
      return;
    case SB_PAGEUP: top = std::max<int64_t>(topLine_ - page, 0); break;
    case SB_PAGEDOWN: top = std::max<int64_t>(std::min(topLine_ + page, count - page), 0); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM:
      if (count <= page) return;
      top = count - page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      const int64_t target = ThumbToPosition(thumbPosition, vFactor_, std::max<int64_t>(count - 1, 0));
      if (target > topLine_ - page && target < topLine_ + page) {
        ScrollBy(0, target - topLine_);
        return;
      }
      top = target;
      break;
    }
    default: return;
  }
  if (top == old) return;
  topLine_ = top;
  afterScrollChange(false);
}

void TCustomScrivel::HScroll(int code, int64_t thumbPosition) {
  if (wordWrap_) return;
  const int32_t visible = std::max(VisibleColumns(), 1);
  if (longestLine_ <= visible && leftCol_ == 0) return;
  const int64_t maxLeft = std::max<int64_t>(longestLine_ - 1, 0);
  int64_t left = leftCol_;
  switch (code) {
    case SB_LINEUP: left = leftCol_ - 1; break;
    case SB_LINEDOWN:
      if (leftCol_ + visible >= longestLine_) return;
      left = leftCol_ + 1;
      break;
    case SB_PAGEUP: left = leftCol_ - visible; break;
    case SB_PAGEDOWN: left = leftCol_ + visible; break;
    case SB_TOP: left = 0; break;
    case SB_BOTTOM: left = std::max<int64_t>(longestLine_ - visible, 0); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      const int64_t target = ThumbToPosition(thumbPosition, hFactor_, maxLeft);
      if (target > leftCol_ - visible && target < leftCol_ + visible) {
        ScrollBy(target - leftCol_, 0);
        return;
      }
      left = target;
      break;
    }
    default: return;
  }
  left = std::clamp<int64_t>(left, 0, maxLeft);
  if (left == leftCol_) return;
  leftCol_ = leftColumnOf(left);
  afterScrollChange(true);
}

void TCustomScrivel::SetTopLine(int64_t line) {
  const int64_t count = DisplayLineCount();
  line = std::clamp<int64_t>(line, 0, std::max<int64_t>(count - 1, 0));
  if (line == topLine_) return;
  topLine_ = line;
  afterScrollChange(false);
}

int64_t TCustomScrivel::BottomLine() {
  return std::min(topLine_ + VisibleLines(), DisplayLineCount());
}

void TCustomScrivel::SetLeftCol(int32_t column) {
  const int64_t maxLeft = std::max<int64_t>(longestLine_ - 1, 0);
  const int32_t c = leftColumnOf(std::min<int64_t>(column, maxLeft));
  if (c == leftCol_) return;
  leftCol_ = c;
  afterScrollChange(true);
}

void TCustomScrivel::ScrollBy(int64_t columns, int64_t lines) { scrollBy(columns, lines, true); }

void TCustomScrivel::scrollBy(int64_t columns, int64_t lines, bool paintNow) {
  const int64_t count = DisplayLineCount();
  const int64_t newTop = clampedSum(topLine_, lines, 0, std::max<int64_t>(count - 1, 0));
  const int64_t newLeft = wordWrap_ ? 0 : clampedSum(leftCol_, columns, 0, std::max<int64_t>(longestLine_, 0));
  const int64_t dLines = newTop - topLine_;
  const int64_t dCols = newLeft - leftCol_;
  if (dLines == 0 && dCols == 0) return;
  const bool caretShown = caretFlags_ & cfCreated;
  if (caretShown) ShowCaret(false);
  topLine_ = newTop;
  leftCol_ = leftColumnOf(newLeft);
  // Move what is painted and paint only the uncovered strips. Vertical moves
  // take the gutter along; its marks belong to the lines.
  QRect area = textRect_;
  if (dCols == 0) area.setLeft(textRect_.left() - gutterWidth_);
  // A move of a whole area or more repaints (and keeps the pixel distances in range).
  const bool withinArea = std::abs(dLines) < area.height() && std::abs(dCols) < area.width();
  const int64_t dy = withinArea ? -dLines * lineHeight_ : 0;
  const int64_t dx = withinArea ? -dCols * charWidth_ : 0;
  if (!withinArea || std::abs(dy) >= area.height() || std::abs(dx) >= area.width() || paintLock_ > 0 ||
      !viewport()->isVisible() || invalidAll_) {
    Invalidate();
  } else {
    viewport()->scroll(static_cast<int>(dx), static_cast<int>(dy), area);
    // Lines below the last full one are partly cut: repaint them as well.
    QRegion exposed;
    if (dy < 0) exposed += QRect(area.left(), area.bottom() + 1 + static_cast<int>(dy) - lineHeight_, area.width(), static_cast<int>(-dy) + lineHeight_);
    if (dy > 0) exposed += QRect(area.left(), area.top(), area.width(), static_cast<int>(dy));
    if (dx < 0) exposed += QRect(area.right() + 1 + static_cast<int>(dx) - charWidth_, area.top(), static_cast<int>(-dx) + charWidth_, area.height());
    if (dx > 0) exposed += QRect(area.left(), area.top(), static_cast<int>(dx), area.height());
    // A move along both axes leaves the gutter where it was: its marks are
    // painted for the new lines.
    if (dx != 0 && dy != 0 && gutterWidth_ > 0)
      exposed += QRect(textRect_.left() - gutterWidth_, textRect_.top(), gutterWidth_, textRect_.height());
    if (paintNow)
      viewport()->repaint(exposed);
    else
      viewport()->update(exposed);
  }
  if (caretShown) ShowCaret(true);
  if (OnScroll) OnScroll(this);
  UpdateScrollBars();
}

void TCustomScrivel::ScrollToPoint(const TTextPoint& point, bool centre) {
  const int64_t page = std::max<int64_t>(VisibleLines(), 1);
  int64_t top = topLine_;
  int64_t left = leftCol_;
  if (point.Line < topLine_ || point.Line >= topLine_ + page) {
    if (centre)
      top = std::max<int64_t>(point.Line - page / 2, 0);
    else if (point.Line < topLine_)
      top = point.Line;
    else
      top = point.Line - page + 1;
    top = std::max<int64_t>(top, 0);
  }
  if (!wordWrap_) {
    int32_t screen = point.Col;
    CharToScreenCol(screen, point.Line);
    const int32_t visible = std::max(VisibleColumns(), 1);
    if (screen < leftCol_ || screen >= leftCol_ + visible) {
      if (screen < visible && (centre || screen < leftCol_))
        left = 0;
      else if (screen < leftCol_)
        left = screen;
      else
        left = screen - visible + 1;
    }
  }
  if (top == topLine_ && left == leftCol_) return;
  // A few lines or columns on (a drag-select running past the window's
  // edge): what is painted moves along, and only the uncovered strip is
  // painted anew, together with whatever else waits to be painted. When the
  // whole window waits anyway, moving its pixels would be wasted.
  const int64_t dCols = static_cast<int64_t>(leftColumnOf(left)) - leftCol_;
  if (!centre && !invalidAll_ && std::abs(top - topLine_) < page && std::abs(dCols) < std::max(VisibleColumns(), 1)) {
    scrollBy(dCols, top - topLine_, false);
    return;
  }
  const bool shown = caretFlags_ & cfCreated;
  if (shown) ShowCaret(false);
  topLine_ = top;
  leftCol_ = leftColumnOf(left);
  if (OnScroll) OnScroll(this);
  if (shown) ShowCaret(true);
  UpdateScrollBars();
  Invalidate();
}

void TCustomScrivel::clampScrollPosition() {
  const int64_t count = DisplayLineCount();
  if (topLine_ > 0 && topLine_ >= count) SetTopLine(count - 1);
  if (leftCol_ > 0 && (wordWrap_ || leftCol_ > longestLine_)) {
    leftCol_ = wordWrap_ ? 0 : leftColumnOf(longestLine_ - 1);
    if (OnScroll) OnScroll(this);
  }
}

void TCustomScrivel::GetContentSize(int64_t& width, int64_t& height) {
  // Sizes beyond 64 bits of pixels (2^62 lines and more) stay at the largest value.
  auto product = [](int64_t a, int64_t b) { return b > 0 && a > INT64_MAX / b ? INT64_MAX : a * b; };
  width = product(longestLine_, charWidth_);
  height = product(DisplayLineCount(), lineHeight_);
}
