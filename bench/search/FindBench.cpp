// Times the find command's search on a large text and replace all in the
// editing control; compare_find.py runs it beside grep, sed and vim on the
// same files and prints the figures side by side.
//
// Usage: find_bench TEXT [REPLACE_TEXT]
//   TEXT          searched for the cases below (best of three runs each; "-"
//                 for none),
//                 once as one block (find in files, the viewer) and once
//                 through a source that hands out lines in place (the views
//                 of an edit buffer); prints "case source cpu_s wall_s position".
//   REPLACE_TEXT  loaded into a TTextEditor, where every "QXQ" is replaced
//                 by "Quill"; prints "replace editor cpu_s wall_s count",
//                 before it the search alone ("replace scan_..."), after
//                 it the undo ("replace undo cpu_s wall_s 1" when it gave
//                 back the text).
//
// With QUILL_PERF_CONTROL set to a file descriptor (perf record -D -1
// --control fd:N), only the replace all command is sampled:
//   perf record -D -1 --control fd:9 ... 9>ctl.fifo  with QUILL_PERF_CONTROL=9
#include <QApplication>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageDialogs.h"
#include "search/BufferFindSource.h"
#include "search/EditorReplace.h"
#include "search/FindReplace.h"
#include "search/ScrivelFind.h"
#include "search/TextSearch.h"
#include "textbuf/EditBuffer.h"
#include "textbuf/TextEditor.h"

namespace {

// Turns perf's sampling on or off through its control descriptor, if any.
void perfControl(const char* command) {
  static const int fd = [] {
    const char* value = std::getenv("QUILL_PERF_CONTROL");
    return value ? std::atoi(value) : -1;
  }();
  if (fd < 0) return;
  const std::string line = std::string(command) + "\n";
  if (::write(fd, line.data(), line.size()) < 0) std::perror("QUILL_PERF_CONTROL");
}

double seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

// The lines of a text held in place, as a view over separately stored lines
// hands them out: nothing is copied while searching.
class TInPlaceLines : public TFindSource {
public:
  explicit TInPlaceLines(const std::string& text) : text_(text) {
    TBlockFindSource block(text);
    TFindLine line;
    std::string scratch;
    for (bool more = block.LineAt(0, line, scratch); more; more = block.NextLine(line, scratch)) {
      starts_.push_back(line.Start);
      lengths_.push_back(static_cast<int32_t>(line.Text.size()));
    }
    starts_.push_back(static_cast<int64_t>(text.size()));
  }
  int64_t TextLength() override { return static_cast<int64_t>(text_.size()); }
  void CopyText(std::string& text) override { text = text_; }
  bool LineAt(int64_t offset, TFindLine& line, std::string& scratch) override {
    if (offset < 0 || offset > TextLength() || lengths_.empty()) return false;
    const auto it = std::upper_bound(starts_.begin(), starts_.end() - 1, offset);
    return byIndex(std::max<int64_t>(it - starts_.begin() - 1, 0), line);
  }
  bool NextLine(TFindLine& line, std::string&) override { return byIndex(line.Index + 1, line); }
  bool PreviousLine(TFindLine& line, std::string&) override { return byIndex(line.Index - 1, line); }

private:
  bool byIndex(int64_t index, TFindLine& line) {
    if (index < 0 || index >= static_cast<int64_t>(lengths_.size())) return false;
    line.Index = index;
    line.Start = starts_[static_cast<size_t>(index)];
    line.Next = starts_[static_cast<size_t>(index + 1)];
    line.Text = std::string_view(text_.data() + line.Start, static_cast<size_t>(lengths_[static_cast<size_t>(index)]));
    return true;
  }
  const std::string& text_;
  std::vector<int64_t> starts_;
  std::vector<int32_t> lengths_;
};

struct FindCase {
  const char* name;
  const char* find;
  uint16_t options;
  uint8_t flags;
};

const FindCase kCases[] = {
    {"plain", "QuillNeedle", frDown | frMatchCase, 0},
    {"icase", "quillneedle", frDown, 0},
    {"regex", "Quill[N]e+dle", frDown | frMatchCase, ffRegExp},
    {"regex_icase", "quill[n]e+dle", frDown, ffRegExp},
    {"regex_set_first", "[QX]uill[N]e+dle", frDown | frMatchCase, ffRegExp},
};

void timeFind(const char* sourceName, TFindSource& source) {
  TTextSearch search;
  for (const FindCase& c : kCases) {
    double bestCpu = 1e9, bestWall = 1e9;
    int64_t position = -1;
    for (int run = 0; run < 3; ++run) {
      TTxFindInfo request;
      request.FindText = c.find;
      request.Options = c.options;
      request.Flags = c.flags;
      request.To = source.TextLength();
      const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
      position = search.Find(source, request) ? request.FoundPos : -1;
      bestCpu = std::min(bestCpu, seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
      bestWall = std::min(bestWall, seconds(CLOCK_MONOTONIC) - wall0);
    }
    std::printf("%s %s %.4f %.4f %lld\n", c.name, sourceName, bestCpu, bestWall, static_cast<long long>(position));
    std::fflush(stdout);
  }
}

// Finds every "QXQ" the way replace all walks a text, and answers the count.
int64_t walkMatches(TFindSource& source) {
  TTextSearch search;
  TTxFindInfo request;
  request.FindText = "QXQ";
  request.Options = frDown | frMatchCase;
  int64_t count = 0;
  for (;;) {
    request.To = source.TextLength();
    if (!search.Find(source, request)) return count;
    ++count;
    request.From = request.FoundPos + request.FoundLen;
    request.AfterMatch = true;
  }
}

void timeReplace(const std::string& text) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  TTextEditor editor;
  editor.setAttribute(Qt::WA_DontShowOnScreen);
  editor.resize(800, 600);
  editor.show();
  editor.SetText(text);
  {
    // The search of replace all alone: over the editor's lines as the view
    // hands them out, over the buffer's lines, and over a copy of its text
    // as one block (the copy included).
    double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
    TScrivelFindSource lines(&editor);
    int64_t count = walkMatches(lines);
    std::printf("replace scan_lines %.4f %.4f %lld\n", seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0,
                seconds(CLOCK_MONOTONIC) - wall0, static_cast<long long>(count));
    cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
    TBufferFindSource buffer(*editor.Buffer());
    count = walkMatches(buffer);
    std::printf("replace scan_buffer %.4f %.4f %lld\n", seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0,
                seconds(CLOCK_MONOTONIC) - wall0, static_cast<long long>(count));
    cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
    std::string copy;
    editor.GetAllText(copy);
    TBlockFindSource block(copy);
    count = walkMatches(block);
    std::printf("replace scan_copy %.4f %.4f %lld\n", seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0,
                seconds(CLOCK_MONOTONIC) - wall0, static_cast<long long>(count));
  }
  TEditorReplaceTarget target(&editor);
  TTextSearch search;
  TTxFindInfo request;
  request.FindText = "QXQ";
  request.Options = frDown | frMatchCase;
  request.Flags = ffRestart;
  perfControl("enable");
  const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = seconds(CLOCK_MONOTONIC);
  const int count = ReplaceText(target, search, request, "Quill", true);
  const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = seconds(CLOCK_MONOTONIC) - wall0;
  perfControl("disable");
  std::printf("replace editor %.4f %.4f %d\n", cpu, wall, count);
  std::string result;
  editor.GetAllText(result);
  if (const char* out = std::getenv("QUILL_REPLACE_OUT")) std::ofstream(out, std::ios::binary) << result;
  // The one step of undo that takes it all back.
  const double undoCpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID), undoWall0 = seconds(CLOCK_MONOTONIC);
  const bool undone = editor.Undo();
  std::printf("replace undo %.4f %.4f %d\n", seconds(CLOCK_PROCESS_CPUTIME_ID) - undoCpu0,
              seconds(CLOCK_MONOTONIC) - undoWall0, undone && editor.Buffer()->GetAllText() == text ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: find_bench TEXT [REPLACE_TEXT]\n");
    return 2;
  }
  if (std::string_view(argv[1]) != "-") {
    const std::string text = readFile(argv[1]);
    TBlockFindSource block(text);
    timeFind("block", block);
    TInPlaceLines lines(text);
    timeFind("lines", lines);
  }
  if (argc > 2) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    timeReplace(readFile(argv[2]));
  }
  return 0;
}
