#pragma once
// TLogScrivel: the memory text view over a growing log. Every 500 ms it
// copies what was appended to the log into its own store (under the log's
// lock, so a writer on another thread never tears it) and scrolls to the
// end when new text arrived. A log emptied or refilled between two polls is
// shown from scratch.
#include <QTimer>

#include "view/MemScrivel.h"
#include "viewer/LogStore.h"

class TLogScrivel : public TMemScrivel {
  Q_OBJECT

public:
  static constexpr int kPollMs = 500;

  // The default source is the process-wide diagnostic log.
  explicit TLogScrivel(QWidget* parent = nullptr);
  // Shows another source (tests); none stops polling and empties the view.
  void SetSource(TLogStore::TSizeFn size, TLogStore::TReadFn read);
  // Takes new text; answers whether the shown text changed. Errors are swallowed.
  bool Poll();
  const TLogStore& Store() const { return store_; }

private:
  TLogStore store_;
  TLogStore::TSizeFn size_;
  TLogStore::TReadFn read_;
  QTimer timer_;
};
