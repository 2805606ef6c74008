// Timings of the editing control on a large text, off screen:
//   textbuf_bench --editor <file> [indent lines, default 100000]
// - a keystroke from the key event to the repainted view (median of many);
// - a drag-select move: the selection extended to a new point and painted;
// - a paste of 10 MB from the clipboard;
// - a block indent of the first lines and its undo, each with the number of
//   change notifications the editor sent.
#include "EditorBench.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/QtText.h"
#include "textbuf/BulkBytes.h"
#include "textbuf/TextEditor.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of the process in milliseconds: on a machine shared with
// other work the wall time includes waiting for a core, this does not.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void sendKey(QWidget* w, int qtKey, const QString& text) {
  QKeyEvent e(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
  QApplication::sendEvent(w, &e);
}

// The repaint the edit asked for, done now: what it invalidated is painted,
// as the event loop would (a repaint() would paint the whole window).
void repaintNow(TTextEditor&) { QApplication::processEvents(); }

}  // namespace

int RunEditorBench(const std::string& fileName, int32_t indentLines) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", fileName.c_str());
    return 1;
  }
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();

  int argc = 1;
  char name[] = "textbuf_bench";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto owner = std::make_unique<TTextEditor>();
  TTextEditor& editor = *owner;
  editor.setAttribute(Qt::WA_DontShowOnScreen);
  editor.resize(1000, 700);
  editor.show();
  auto start = Clock::now();
  double cpu = cpuMs();
  editor.SetText(text);
  std::printf("editor SetText: %.0f ms (processor %.0f ms), %d lines, longest line %lld columns\n", msSince(start), cpuMs() - cpu,
              editor.Buffer()->LineCount(), static_cast<long long>(editor.LongestLine()));
  int changes = 0;
  editor.OnChange = [&](TCustomScrivel*) { ++changes; };

  // Keystrokes in the middle of the text, each painted before the next.
  const int32_t middle = editor.Buffer()->LineCount() / 2;
  editor.SetCaretAndClearSel(editor.Buffer()->LineStart(middle) + 4);
  repaintNow(editor);
  std::vector<double> keys, keysCpu;
  for (int i = 0; i < 400; ++i) {
    start = Clock::now();
    const double cpu = cpuMs();
    sendKey(&editor, Qt::Key_A + i % 26, QString(QChar('a' + i % 26)));
    repaintNow(editor);
    keys.push_back(msSince(start));
    keysCpu.push_back(cpuMs() - cpu);
  }
  std::printf("keystroke to repainted view: median %.3f ms (processor %.3f ms), slowest %.3f ms (%zu keys)\n",
              median(keys), median(keysCpu), *std::max_element(keys.begin(), keys.end()), keys.size());

  // Drag-select moves: the selection grows line by line and is painted,
  // first over the lines in the window, then past its bottom edge, where
  // every move scrolls the text by a line.
  std::vector<double> inside, insideCpu, past, pastCpu;
  const int64_t anchor = editor.CaretPos();
  editor.SetTopLine(middle);
  repaintNow(editor);
  for (int i = 1; i <= 200; ++i) {
    const bool scrolls = middle + i >= editor.TopLine() + editor.VisibleLines();
    start = Clock::now();
    const double cpu = cpuMs();
    editor.ExtendSelection(true, editor.Buffer()->LineStart(middle + i) + i % 30);
    repaintNow(editor);
    (scrolls ? past : inside).push_back(msSince(start));
    (scrolls ? pastCpu : insideCpu).push_back(cpuMs() - cpu);
  }
  std::vector<double> all(inside), allCpu(insideCpu);
  all.insert(all.end(), past.begin(), past.end());
  allCpu.insert(allCpu.end(), pastCpu.begin(), pastCpu.end());
  std::printf("drag-select move (extend and repaint): median %.3f ms (processor %.3f ms), slowest %.3f ms; "
              "in the window %.3f ms (processor %.3f ms, %zu moves), past its edge %.3f ms (processor %.3f ms, %zu moves)\n",
              median(all), median(allCpu), *std::max_element(all.begin(), all.end()), median(inside),
              median(insideCpu), inside.size(), median(past), median(pastCpu), past.size());
  editor.SetCaretAndClearSel(anchor);

  // A paste of 10 MB of the text itself, five times, each undone before the
  // next. The first is what a user meets; the later ones may reuse memory
  // that the earlier ones left, and show how much the machine's other work
  // moves the figure.
  const std::string pasted = text.substr(0, std::min<size_t>(text.size(), 10u << 20));
  QApplication::clipboard()->setText(ToQString(pasted));
  std::vector<double> pastes, pastesCpu;
  bool pastedWhole = true;
  for (int round = 0; round < 5; ++round) {
    changes = 0;
    const int64_t lengthBefore = editor.TextLength();
    start = Clock::now();
    const double cpu = cpuMs();
    editor.PasteFromClipboard();
    repaintNow(editor);
    pastes.push_back(msSince(start));
    pastesCpu.push_back(cpuMs() - cpu);
    pastedWhole = pastedWhole && changes == 1 && editor.TextLength() - lengthBefore == static_cast<int64_t>(pasted.size());
    editor.Undo();
  }
  std::printf("paste of %.1f MB: first %.0f ms (processor %.0f ms), median of %zu %.0f ms (processor %.0f ms)%s\n",
              pasted.size() / 1048576.0, pastes.front(), pastesCpu.front(), pastes.size(), median(pastes),
              median(pastesCpu), pastedWhole ? "; one change notification each" : "; WRONG LENGTH OR NOTIFICATIONS");
  {
    // The paste's parts: reading the clipboard, the conversion from Unicode
    // and the insertion.
    double cpu = cpuMs();
    const QString q = QApplication::clipboard()->text();
    const double read = cpuMs() - cpu;
    cpu = cpuMs();
    int64_t unmappable = 0;
    TBulkBytes bytes(static_cast<size_t>(q.size()));
    const size_t length = FromQStringCheckedTo(q, bytes.Data(), unmappable);
    const double convert = cpuMs() - cpu;
    cpu = cpuMs();
    editor.InsertText(bytes.View(length));
    std::printf("  of which reading the clipboard %.0f ms, conversion %.0f ms, insertion %.0f ms (processor)\n", read,
                convert, cpuMs() - cpu);
    editor.Undo();
  }

  // Block indent of the first lines, then its undo.
  const int32_t lines = std::min(indentLines, editor.Buffer()->LineCount() - 1);
  editor.SetSelection(editor.Buffer()->LineStart(lines), 0);
  changes = 0;
  start = Clock::now();
  cpu = cpuMs();
  const bool indented = editor.IndentLines(2);
  repaintNow(editor);
  std::printf("block indent of %d lines: %.0f ms (processor %.0f ms; %d change notification%s)%s\n", lines,
              msSince(start), cpuMs() - cpu, changes, changes == 1 ? "" : "s", indented ? "" : " NOTHING CHANGED");
  changes = 0;
  start = Clock::now();
  cpu = cpuMs();
  const bool undone = editor.Undo();
  repaintNow(editor);
  std::printf("undo of the block indent: %.0f ms (processor %.0f ms; %d change notification%s)%s\n", msSince(start),
              cpuMs() - cpu, changes, changes == 1 ? "" : "s", undone ? "" : " FAILED");

  // Closing: the editor goes, and its buffer with the text and the history.
  start = Clock::now();
  cpu = cpuMs();
  owner.reset();
  std::printf("editor destroyed with its buffer: %.1f ms (processor %.1f ms)\n", msSince(start), cpuMs() - cpu);
  return 0;
}
