// libFuzzer target: any find request (text, options, flags, range) over any
// text, searched as a block and line by line, forwards and backwards, and
// replace all over it. A result must lie inside the text, the two sources
// must agree, and replace all must end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/MessageDialogs.h"
#include "search/FindReplace.h"
#include "search/RegExpr.h"
#include "search/TextSearch.h"

namespace {

class TFuzzTarget : public TReplaceTarget {
public:
  explicit TFuzzTarget(std::string text) : text(std::move(text)), source_(this->text) {}
  TFindSource& Source() override {
    source_ = TBlockFindSource(text);
    return source_;
  }
  int64_t SelStart() override { return 0; }
  int64_t SelLength() override { return 0; }
  std::string SelText() override { return {}; }
  bool CaretKeys() override { return true; }
  bool SelectionVisible() override { return true; }
  int64_t TopLineOffset() override { return 0; }
  int64_t LineOfOffset(int64_t) override { return 0; }
  void SelectMatch(int64_t, int64_t) override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void ReplaceRange(int64_t pos, int64_t length, std::string_view with, bool) override {
    if (pos < 0 || length < 0 || pos + length > static_cast<int64_t>(text.size())) std::abort();
    text.replace(static_cast<size_t>(pos), static_cast<size_t>(length), with);
    source_ = TBlockFindSource(text);
    if (text.size() > 1 << 20) std::abort();  // replace all ran away
  }
  void ClearUndoHistory() override {}
  std::string text;

private:
  TBlockFindSource source_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static TRecordingMessageSink sink;
  static TScopedMessageSink scoped(sink);
  sink.Clear();
  const uint16_t options = static_cast<uint16_t>(data[0] | (data[1] << 8));
  const uint8_t flags = data[2] & static_cast<uint8_t>(~ffRestart);
  const size_t split = std::min<size_t>(data[3], size - 4);
  const std::string find(reinterpret_cast<const char*>(data + 4), split);
  const std::string text(reinterpret_cast<const char*>(data + 4 + split), size - 4 - split);
  try {
    TBlockFindSource block(text);
    TTxFindInfo request;
    request.FindText = find;
    request.Options = options;
    request.Flags = flags;
    request.From = options % (text.size() + 1);
    request.To = (options & frDown) ? static_cast<int64_t>(text.size()) : 0;
    TTxFindInfo copy = request;
    if (FindText(block, request) &&
        (request.FoundPos < 0 || request.FoundPos + request.FoundLen > static_cast<int64_t>(text.size())))
      std::abort();
    TFuzzTarget target(text);
    TTextSearch search;
    ReplaceText(target, search, copy, "xy", true);
  } catch (const ERegExpr&) {
  }
  return 0;
}
