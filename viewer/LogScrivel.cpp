/*
 * Shows a growing log in a memory text view. The constructor wires the poll timer and the default
 * log source, SetSource resets the store and the view and polls once before the timer starts, and
 * Poll hands new text to the view.
 */
#include "viewer/LogScrivel.h"

#include "util/DiagLog.h"

TLogScrivel::TLogScrivel(QWidget* parent) : TMemScrivel(parent) {
  SetCaretKeys(true);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  SetSource([] { return LogStreamSize(); }, [](int64_t offset) { return LogStreamRead(offset); });
}

void TLogScrivel::SetSource(TLogStore::TSizeFn size, TLogStore::TReadFn read) {
  size_ = std::move(size);
  read_ = std::move(read);
  store_.Clear();
  // The store was just emptied, so the view must drop its pointer into the old text before the
  // first poll refills it.
  SetData(nullptr, 0, false);
  if (size_ && read_) {
    Poll();
    timer_.start(kPollMs);
  } else {
    timer_.stop();
  }
}

bool TLogScrivel::Poll() {
  if (!size_ || !read_) return false;
  try {
    if (!store_.Poll(size_, read_)) return false;
    // The store's text may have moved as it grew: the view takes it again.
    SetData(store_.Text().data(), static_cast<int64_t>(store_.Text().size()), false);
    // With the caret at the very end, ScrollToSelection brings the newest line into sight.
    SetCaretAndClearSel(TextLength());
    ScrollToSelection(false);
    return true;
  } catch (...) {
    return false;
  }
}
