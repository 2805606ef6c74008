// The caret, which the view draws itself: created while the view has the
// focus and its caret keys are on, shown while its cell is in the window,
// blinking at the platform's cursor flash time.
#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>

#include "util/DiagLog.h"
#include "view/CustomScrivel.h"

void TCustomScrivel::SetCaretStyle(TCaretStyle value) {
  if (value == caretStyle_) return;
  // This is read before destroyCaret, because destroyCaret clears cfShown.
  const bool shown = caretFlags_ & cfShown;
  destroyCaret();
  caretStyle_ = value;
  if (shown) ShowCaret(true);
}

void TCustomScrivel::SetCaretKeys(bool value) {
  if (caretKeys_ == value) return;
  caretKeys_ = value;
  // Turning the keys off also hides the caret, since ShowCaret(false) clears cfShown.
  ShowCaret(value);
}

bool TCustomScrivel::caretCreatable() const { return hasFocus() || QApplication::focusWidget() == this; }

QRect TCustomScrivel::CaretRect() const { return caretPaintedRect_; }

void TCustomScrivel::logCaretTrace(const char* text) { LogLine(text); }

void TCustomScrivel::updateCaretRect() {
  const QRect old = caretPaintedRect_;
  caretPaintedRect_ = QRect();
  if (caretFlags_ & cfShown) {
    int x, y;
    if (PixelAtPoint(caret_, x, y)) {
      switch (caretStyle_) {
        // With lineHeight_ 16, the vertical bar is 1×15 at the cell's top-left, and the horizontal
        // style is a one-pixel line at y + 15.
        case cstVertical: caretPaintedRect_ = QRect(x, y, 1, lineHeight_ - 1); break;
        case cstHorizontal: caretPaintedRect_ = QRect(x, y + lineHeight_ - 1, charWidth_, 1); break;
        case cstBox: caretPaintedRect_ = QRect(x, y, charWidth_, lineHeight_ - 1); break;
      }
    }
  }
  // Only when the rectangle changes are the old and new areas repainted, so that a moved caret
  // leaves no trace.
  if (old != caretPaintedRect_) {
    if (old.isValid()) viewport()->update(old);
    if (caretPaintedRect_.isValid()) viewport()->update(caretPaintedRect_);
  }
}

void TCustomScrivel::ShowCaret(bool show, bool forced) {
  LogFmt("ShowCaret(%d,%d)", show ? 1 : 0, forced ? 1 : 0);
  // While the caret is being destroyed, every show or hide request is ignored.
  if (caretFlags_ & cfDestroying) return;
  // Hidden while a mouse selection runs and while the panning icon is shown.
  if (!forced && (!caretKeys_ || selecting_ || panIconShown_)) show = false;
  if (show) {
    if (!(caretFlags_ & cfCreated)) {
      logCaretTrace("... will create caret:");
      // Without the focus, no caret is created and the flags stay as they were.
      if (!caretCreatable()) {
        const QWidget* focus = QApplication::focusWidget();
        LogFmt("Not focused... Wnd=%x, Focus=%x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)),
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(focus)));
        return;
      }
      caretFlags_ |= cfCreated;
      const int flash = QGuiApplication::styleHints()->cursorFlashTime();
      // The timer fires twice per flash period, once for on and once for off; a flash time of zero
      // or less means the caret does not blink.
      if (flash > 0) caretTimer_.start(flash / 2);
    }
    int x, y;
    // The caret is shown only when its cell's pixel lies in both the text area and the viewport;
    // otherwise it stays created but is not shown.
    if (PixelAtPoint(caret_, x, y) && textRect_.contains(x, y) && viewport()->rect().contains(x, y)) {
      LogFmt("Setting CaretPos (%d,%d)", x, y);
      logCaretTrace("Showing caret...");
      caretFlags_ |= cfShown;
      caretBlinkOn_ = true;
    } else {
      logCaretTrace("Failed ColRowToMouse...");
      caretFlags_ &= static_cast<uint8_t>(~cfShown);
    }
  } else {
    if (caretFlags_ & cfShown) logCaretTrace("Hiding caret..");
    caretFlags_ &= static_cast<uint8_t>(~cfShown);
  }
  updateCaretRect();
}

void TCustomScrivel::destroyCaret() {
  caretTimer_.stop();
  // Clearing both flags makes the next ShowCaret(true) create the caret again and restart the
  // blink timer.
  caretFlags_ &= static_cast<uint8_t>(~(cfCreated | cfShown));
  updateCaretRect();
}

void TCustomScrivel::onCaretBlink() {
  caretBlinkOn_ = !caretBlinkOn_;
  if (caretPaintedRect_.isValid()) viewport()->update(caretPaintedRect_);
}

void TCustomScrivel::RefreshCaret() {
  if (caretKeys_) SetCaretPos(CaretPos());
}
